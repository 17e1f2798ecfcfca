"""Converts archives of VRML files on a Dask cluster, one task per file.

    python3 -m zelvrml.batch --out-dir converted/ --format glb archive/**/*.wrl
    python3 -m zelvrml.batch --scheduler tcp://host:8786 --files-from list.txt \\
        --out-dir /shared/out --format glb

Without --scheduler (or --scheduler-file) a local cluster of worker
processes is started on 127.0.0.1 (--workers N, default the number of
cores). Dask's workers run the code the scheduler hands them: a scheduler
reachable from other machines belongs on a trusted network or behind TLS
(--tls-ca-file, --tls-cert, --tls-key). Each task writes its
output and returns a record (file, output, ok, seconds, triangles, warnings,
error); records stream to --report as JSON lines. A file that fails, or a
worker that dies, never stops the batch: Dask runs the tasks of a lost worker
again, and a task that keeps losing its workers is recorded as failed.
Outputs keep the inputs' paths relative to --base (default: the inputs'
deepest common folder) under --out-dir. Exit status: 0 when every file was
converted (or skipped), 1 when some failed, 2 for a usage error.
"""

import argparse
import glob
import json
import os
import sys
import time
from typing import Dict, Iterable, List, Optional, Tuple

EXTENSIONS = {"wrl": ".wrl", "glb": ".glb", "gltf": ".gltf", "obj": ".obj", "stl": ".stl"}


class UsageError(Exception):
    pass


def convert_one(job: Dict) -> Dict:
    """Converts one file (runs on a worker): the record of what happened."""
    import zelvrml

    start = time.perf_counter()
    record = {"file": job["file"], "output": job["output"], "ok": False, "skipped": False,
              "seconds": 0.0, "triangles": 0, "warnings": 0, "error": None}
    try:
        os.makedirs(os.path.dirname(job["output"]) or ".", exist_ok=True)
        result = zelvrml.convert(job["input"], job["output"], strict=job.get("strict", False),
                                 unit=job.get("unit", "m"), format=job["format"])
        record["ok"] = True
        record["triangles"] = result["triangles"]
        record["warnings"] = len(result["warnings"])
    except zelvrml.LoadError as e:
        record["error"] = f"{e.message} (line {e.line})" if e.line else e.message
        record["warnings"] = len(e.messages)
    except Exception as e:  # a task reports every failure in its record
        record["error"] = f"{type(e).__name__}: {e}"
    record["seconds"] = round(time.perf_counter() - start, 6)
    return record


def _has_magic(pattern: str) -> bool:
    return any(c in pattern for c in "*?[")


def collect_inputs(patterns: Iterable[str], files_from: Optional[str]) -> List[str]:
    """The inputs in order, each once: patterns the shell left unexpanded are
    expanded here (``**`` reaches into sub-folders)."""
    inputs: List[str] = []
    for pattern in patterns:
        if _has_magic(pattern) and not os.path.exists(pattern):
            found = sorted(glob.glob(pattern, recursive=True))
            inputs.extend(p for p in found if os.path.isfile(p))
        else:
            inputs.append(pattern)
    if files_from:
        stream = sys.stdin if files_from == "-" else open(files_from, encoding="utf-8")
        try:
            for line in stream:
                line = line.rstrip("\r\n")
                if line.strip() and not line.lstrip().startswith("#"):
                    inputs.append(line)
        finally:
            if stream is not sys.stdin:
                stream.close()
    seen = set()
    unique = []
    for path in inputs:
        key = os.path.abspath(path)
        if key not in seen:
            seen.add(key)
            unique.append(path)
    return unique


def output_name(relative: str, fmt: str) -> str:
    """The output's path for an input's relative path: a compressed input
    gives an uncompressed output, the extension becomes the format's."""
    base, ext = os.path.splitext(relative)
    if ext.lower() == ".gz":
        base, ext = os.path.splitext(base)
    return base + EXTENSIONS[fmt]


def plan(inputs: List[str], out_dir: str, fmt: str, base: Optional[str]) -> List[Dict]:
    """One job a file. Every output lies inside out_dir; two inputs that
    would give one output are a usage error."""
    if not inputs:
        raise UsageError("no input file")
    absolute = [os.path.abspath(p) for p in inputs]
    if base is None:
        base = os.path.commonpath([os.path.dirname(p) for p in absolute])
    base = os.path.abspath(base)
    out_root = os.path.abspath(out_dir)
    jobs = []
    targets: Dict[str, str] = {}
    for given, path in zip(inputs, absolute):
        relative = os.path.relpath(path, base)
        if relative == os.curdir or relative.startswith(os.pardir + os.sep) or relative == os.pardir:
            raise UsageError(f"'{given}' is not inside the base folder '{base}'")
        output = os.path.join(out_root, output_name(relative, fmt))
        if output in targets:
            raise UsageError(f"'{targets[output]}' and '{given}' would both be written to "
                             f"'{output}'")
        targets[output] = given
        # Workers elsewhere may start in other folders: they get absolute paths.
        jobs.append({"file": given, "input": path, "output": output, "format": fmt})
    return jobs


class Progress:
    """A one-line progress display on a terminal (nothing otherwise)."""

    def __init__(self, total: int, stream=sys.stderr):
        self.total = total
        self.stream = stream
        self.shown = stream.isatty()
        self.started = time.monotonic()

    def update(self, done: int, failed: int) -> None:
        if not self.shown:
            return
        rate = done / max(time.monotonic() - self.started, 1e-9)
        self.stream.write(f"\r\033[Kzelvrml.batch: {done}/{self.total} files, {failed} failed, "
                          f"{rate:.1f} files/s")
        self.stream.flush()

    def clear(self) -> None:
        if self.shown:
            self.stream.write("\r\033[K")

    def close(self) -> None:
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


def parse_arguments(argv: Optional[List[str]]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="python3 -m zelvrml.batch",
        description="Converts VRML files on a Dask cluster, one task per file.")
    parser.add_argument("inputs", nargs="*", metavar="FILE",
                        help="input files or patterns (archive/**/*.wrl)")
    parser.add_argument("--files-from", metavar="LIST",
                        help="read input paths from LIST, one a line ('-': standard input; "
                             "blank lines and lines starting with # are left out)")
    parser.add_argument("--out-dir", required=True, metavar="DIR", help="folder of the outputs")
    parser.add_argument("--format", default="glb", choices=sorted(EXTENSIONS),
                        help="output format (default glb)")
    parser.add_argument("--base", metavar="DIR",
                        help="folder the outputs' relative paths start from (default: the "
                             "inputs' deepest common folder)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="an existing Dask scheduler (tcp://host:8786); default: a local "
                             "cluster on 127.0.0.1")
    parser.add_argument("--scheduler-file", metavar="FILE",
                        help="the scheduler file of an existing scheduler (dask scheduler "
                             "--scheduler-file FILE, as on Slurm)")
    parser.add_argument("--tls-ca-file", metavar="FILE",
                        help="with --tls-cert and --tls-key: talk to the scheduler over TLS "
                             "(tls://host:port) with these certificates")
    parser.add_argument("--tls-cert", metavar="FILE", help="this client's certificate")
    parser.add_argument("--tls-key", metavar="FILE", help="this client's private key")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: the cores)")
    parser.add_argument("--report", metavar="FILE",
                        help="write one JSON record a file to FILE as the files finish "
                             "(appended to with --skip-existing)")
    parser.add_argument("--skip-existing", action="store_true",
                        help="leave out files whose output exists (resumes a batch)")
    parser.add_argument("--strict", action="store_true", help="read with the exact profile")
    parser.add_argument("--unit", default="m", choices=["m", "mm"],
                        help="length unit of the files (default m)")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    if args.scheduler and args.scheduler_file:
        parser.error("give --scheduler or --scheduler-file, not both")
    tls = [args.tls_ca_file, args.tls_cert, args.tls_key]
    if any(tls) and not all(tls):
        parser.error("TLS needs --tls-ca-file, --tls-cert and --tls-key together")
    if any(tls) and not (args.scheduler or args.scheduler_file):
        parser.error("TLS is for an existing scheduler (--scheduler tls://...)")
    return args


def _start_cluster(workers: int):
    from distributed import LocalCluster

    # Everything on the loopback: the scheduler, the workers and the HTTP
    # endpoints that Dask starts even without a dashboard.
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address="127.0.0.1:0",
                        worker_dashboard_address="127.0.0.1:0", silence_logs=40)


def run(args: argparse.Namespace) -> int:
    try:
        inputs = collect_inputs(args.inputs, args.files_from)
        jobs = plan(inputs, args.out_dir, args.format, args.base)
    except (UsageError, OSError) as e:
        print(f"zelvrml.batch: {e}", file=sys.stderr)
        return 2
    for job in jobs:
        job["strict"] = args.strict
        job["unit"] = args.unit
    report = open(args.report, "a" if args.skip_existing else "w", encoding="utf-8") \
        if args.report else None
    records: List[Dict] = []
    progress = Progress(len(jobs))

    def emit(record: Dict) -> None:
        records.append(record)
        if not record["ok"]:
            progress.clear()
            print(f"zelvrml.batch: {record['file']}: {record['error']}", file=sys.stderr)
        if report:
            report.write(json.dumps(record, sort_keys=True) + "\n")
            report.flush()

    todo = []
    for job in jobs:
        if args.skip_existing and os.path.exists(job["output"]):
            emit({"file": job["file"], "output": job["output"], "ok": True, "skipped": True,
                  "seconds": 0.0, "triangles": 0, "warnings": 0, "error": None})
        else:
            todo.append(job)
    failed = 0
    seconds = 0.0
    progress.update(len(records), failed)
    try:
        if todo:
            failed, seconds = _run_tasks(args, todo, emit, progress, len(records))
    finally:
        progress.close()
        if report:
            report.close()
    done = sum(1 for r in records if r["ok"] and not r["skipped"])
    skipped = sum(1 for r in records if r["skipped"])
    rate = f" in {seconds:.2f} s ({len(todo) / seconds:.1f} files/s)" if todo and seconds > 0 else ""
    print(f"zelvrml.batch: {done} converted, {skipped} skipped, {failed} failed{rate}",
          file=sys.stderr)
    return 1 if failed else 0


def _run_tasks(args, todo, emit, progress, already: int) -> int:
    from distributed import Client, as_completed

    cluster = None
    security = None
    if args.tls_ca_file:
        from distributed.security import Security

        security = Security(tls_ca_file=args.tls_ca_file, tls_client_cert=args.tls_cert,
                            tls_client_key=args.tls_key, require_encryption=True)
    if args.scheduler:
        client = Client(args.scheduler, security=security)
    elif args.scheduler_file:
        client = Client(scheduler_file=args.scheduler_file, security=security)
    else:
        cluster = _start_cluster(args.workers)
        client = Client(cluster)
    failed = 0
    # The conversion itself, from the first task handed to the scheduler.
    start = time.monotonic()
    try:
        by_future = {}
        for job in todo:
            # A task reports its own failures in its record; Dask runs it
            # again when its worker dies (up to its allowed-failures).
            future = client.submit(convert_one, job, pure=False,
                                   key=f"zelvrml-convert-{os.urandom(8).hex()}")
            by_future[future] = job
        finished = already
        for future in as_completed(list(by_future)):
            job = by_future.pop(future)
            try:
                record = future.result()
            except Exception as e:  # a task whose workers kept dying, say
                record = {"file": job["file"], "output": job["output"], "ok": False,
                          "skipped": False, "seconds": 0.0, "triangles": 0, "warnings": 0,
                          "error": f"{type(e).__name__}: {e}"}
            if not record["ok"]:
                failed += 1
            finished += 1
            emit(record)
            progress.update(finished, failed)
            future.release()
        seconds = time.monotonic() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return failed, seconds


def main(argv: Optional[List[str]] = None) -> int:
    return run(parse_arguments(argv))
