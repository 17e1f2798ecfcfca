#!/usr/bin/env bash
# Interleaved loads of the shared benchmark shapes at 1 and 4 threads.
#   bench/run_threads.sh REPS LABEL=PROBE [LABEL=PROBE...]
# Each PROBE is a built zelvrml_loadprobe (for instance one of main before a
# change and one after). The shapes are generated into bench/generated/
# (git-ignored) by the generators of ../shared/bench/ when missing. Each
# repetition runs, for every shape in turn, the floor, then for every probe
# a load with 1 thread and one with 4, each in a process of its own; the
# medians (CPU and wall) and the peak resident size over the file are
# printed per probe, and every run is kept in bench/generated/runs.jsonl.
# ZELVRML_BENCH_MB=2 makes files of 2 MB instead (a quick check).
set -euo pipefail
cd "$(dirname "$0")/.."
reps="$1"
shift
gen=bench/generated
shared=../shared/bench
mkdir -p "$gen"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
mb="${ZELVRML_BENCH_MB:-}"
if [ -n "$mb" ]; then
  mixed=$gen/mixed_${mb}mb.wrl small=$gen/small_${mb}mb.wrl huge=$gen/hugecol_${mb}mb.wrl
else
  mixed=$gen/mixed_100mb.wrl small=$gen/small_50mb.wrl huge=$gen/hugecol_50mb.wrl
fi
[ -s "$mixed" ] || "$py" "$shared/gen_large.py" --mb "${mb:-100}" --seed 2 --out "$mixed" >/dev/null 2>&1
[ -s "$small" ] || "$py" "$shared/gen_shapes.py" small --mb "${mb:-50}" --out "$small" >/dev/null
[ -s "$huge" ] || "$py" "$shared/gen_shapes.py" hugecol --mb "${mb:-50}" --out "$huge" >/dev/null
out="$gen/runs.jsonl"
: > "$out"
for ((r = 1; r <= reps; r++)); do
  for f in "$mixed" "$small" "$huge"; do
    shape=$(basename "$f" .wrl)
    first=1
    for labelled in "$@"; do
      label="${labelled%%=*}" probe="${labelled#*=}"
      if [ "$first" = 1 ]; then
        line=$("$probe" floor "$f" 1)
        echo "{\"shape\": \"$shape\", \"label\": \"floor\", \"rep\": $r, ${line#\{}" >> "$out"
        first=0
      fi
      for threads in 1 4; do
        line=$("$probe" load "$f" "$threads")
        echo "{\"shape\": \"$shape\", \"label\": \"$label\", \"rep\": $r, ${line#\{}" >> "$out"
      done
    done
  done
done
"$py" - "$out" <<'PY'
import json, statistics, sys
runs = [json.loads(l) for l in open(sys.argv[1])]
order = lambda key: list(dict.fromkeys(r[key] for r in runs))
def med(shape, label, threads, key):
    return statistics.median(r[key] for r in runs if r["shape"] == shape and r["label"] == label
                             and r["threads"] == threads)
print("| shape | version | floor ms | load 1: CPU ms | wall ms | load 4: CPU ms | wall ms "
      "| 1 thread: load / floor | 4 threads: wall speed-up | peak RSS / file: 1 | 4 |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for s in order("shape"):
    fl = med(s, "floor", 1, "cpu_ms")
    size = next(r["file"] for r in runs if r["shape"] == s)
    for label in (l for l in order("label") if l != "floor"):
        c1, w1 = med(s, label, 1, "cpu_ms"), med(s, label, 1, "wall_ms")
        c4, w4 = med(s, label, 4, "cpu_ms"), med(s, label, 4, "wall_ms")
        p1, p4 = med(s, label, 1, "peak_rss") / size, med(s, label, 4, "peak_rss") / size
        print(f"| {s} | {label} | {fl:.0f} | {c1:.0f} | {w1:.0f} | {c4:.0f} | {w4:.0f} "
              f"| {fl / c1:.2f} | {w1 / w4:.2f} | {p1:.2f} | {p4:.2f} |")
PY
