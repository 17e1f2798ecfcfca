#!/usr/bin/env bash
# Interleaved loads of the shared benchmark shapes at 1 and 4 threads.
#   bench/run_threads.sh PROBE [REPS] [LABEL]
# PROBE is a built zelvrml_loadprobe; the shapes are generated into
# bench/generated/ (git-ignored) by the generators of ../shared/bench/ when
# missing. Each repetition runs, for every shape in turn, the floor, a load
# with 1 thread and one with 4, each in a process of its own; the medians
# (CPU and wall) and the peak resident size over the file are printed, and
# every run is kept in bench/generated/runs-LABEL.jsonl.
# ZELVRML_BENCH_SHAPES_SMALL=1 makes 2 MB files instead (a quick check).
set -euo pipefail
cd "$(dirname "$0")/.."
probe="$1"
reps="${2:-5}"
label="${3:-run}"
gen=bench/generated
shared=../shared/bench
mkdir -p "$gen"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if [ "${ZELVRML_BENCH_SHAPES_SMALL:-0}" = 1 ]; then
  mixed=$gen/mixed_2mb.wrl small=$gen/small_2mb.wrl huge=$gen/hugecol_2mb.wrl mb=2
else
  mixed=$gen/mixed_100mb.wrl small=$gen/small_50mb.wrl huge=$gen/hugecol_50mb.wrl mb=
fi
[ -s "$mixed" ] || "$py" "$shared/gen_large.py" --mb "${mb:-100}" --seed 2 --out "$mixed" >/dev/null
[ -s "$small" ] || "$py" "$shared/gen_shapes.py" small --mb "${mb:-50}" --out "$small" >/dev/null
[ -s "$huge" ] || "$py" "$shared/gen_shapes.py" hugecol --mb "${mb:-50}" --out "$huge" >/dev/null
out="$gen/runs-$label.jsonl"
: > "$out"
for ((r = 1; r <= reps; r++)); do
  for f in "$mixed" "$small" "$huge"; do
    shape=$(basename "$f" .wrl)
    for run in "floor 1" "load 1" "load 4"; do
      set -- $run
      line=$("$probe" "$1" "$f" "$2")
      echo "{\"shape\": \"$shape\", \"rep\": $r, ${line#\{}" >> "$out"
    done
  done
done
"$py" - "$out" <<'PY'
import json, statistics, sys
runs = [json.loads(l) for l in open(sys.argv[1])]
shapes = sorted({r["shape"] for r in runs}, key=lambda s: [r["shape"] for r in runs].index(s))
def med(shape, mode, threads, key):
    v = [r[key] for r in runs if r["shape"] == shape and r["mode"] == mode and r["threads"] == threads]
    return statistics.median(v)
print("| shape | floor ms (cpu) | load 1 cpu ms | load 1 wall ms | load 4 cpu ms | load 4 wall ms | load 1 / floor (cpu) | 4 vs 1 (wall) | peak RSS / file, 1 | 4 |")
print("|---|---|---|---|---|---|---|---|---|---|")
for s in shapes:
    fl = med(s, "floor", 1, "cpu_ms")
    c1, w1 = med(s, "load", 1, "cpu_ms"), med(s, "load", 1, "wall_ms")
    c4, w4 = med(s, "load", 4, "cpu_ms"), med(s, "load", 4, "wall_ms")
    size = [r["file"] for r in runs if r["shape"] == s][0]
    p1, p4 = med(s, "load", 1, "peak_rss") / size, med(s, "load", 4, "peak_rss") / size
    print(f"| {s} | {fl:.0f} | {c1:.0f} | {w1:.0f} | {c4:.0f} | {w4:.0f} | {fl / c1:.2f} | {w1 / w4:.2f} | {p1:.2f} | {p4:.2f} |")
PY
