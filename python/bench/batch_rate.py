"""Files per second of `python3 -m zelvrml.batch` with 1, 2 and 4 workers.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/batch_rate.py \\
        ../shared/corpus/real/*.wrl [--workers 1 2 4] [--repeat 3] [--format glb]

Each run converts every file into a fresh folder on a local cluster; the
figures are the medians of the conversion phase (from the first task to the
last record, as the batch reports it) and of the whole command (start-up of
the cluster included).
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="+")
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--format", default="glb")
    args = parser.parse_args()
    for workers in args.workers:
        phase, whole = [], []
        for _ in range(args.repeat):
            with tempfile.TemporaryDirectory() as out:
                start = time.monotonic()
                done = subprocess.run(
                    [sys.executable, "-m", "zelvrml.batch", "--workers", str(workers),
                     "--out-dir", out, "--format", args.format] + args.files,
                    capture_output=True, text=True)
                whole.append(time.monotonic() - start)
                found = re.search(r"in ([0-9.]+) s", done.stderr)
                if not found:
                    sys.exit(f"no timing in: {done.stderr}")
                phase.append(float(found.group(1)))
        n = len(args.files)
        print(f"{workers} workers: {n / statistics.median(phase):.1f} files/s converting, "
              f"{n / statistics.median(whole):.1f} files/s with the cluster's start-up "
              f"({os.cpu_count()} cores)")


if __name__ == "__main__":
    main()
