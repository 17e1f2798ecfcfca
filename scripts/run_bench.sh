#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them on generated VRML 1.0 files.
#   scripts/run_bench.sh            10 MB and 100 MB files of every shape, 5
#                                   repetitions each, medians printed (the
#                                   figures for BENCHMARKS.md); then the
#                                   savers of every format on the first
#                                   shape's file of each size, and the
#                                   renderer
#   scripts/run_bench.sh --smoke    a tiny file of every shape, 1 repetition
#                                   (CI: checks that every benchmark runs on
#                                   every shape, the savers on the first
#                                   shape, the renderer on its smallest
#                                   scene; no timing is judged)
#   scripts/run_bench.sh SIZE_MB... the given sizes, 5 repetitions each
#   scripts/run_bench.sh --threads  the loads of the shared benchmark shapes
#                                   (../shared/bench) at 1 and 4 threads,
#                                   interleaved, 5 repetitions (see
#                                   bench/run_threads.sh)
# Environment: ZELVRML_BENCH_BUILD (build folder, default build/bench),
# ZELVRML_BENCH_DATA (folder for the generated files, default <build>/data),
# ZELVRML_BENCH_REPS (repetitions, default 5), ZELVRML_BENCH_SHAPES (the
# generator's shapes, default "parts colours small mesh mesh-colours"),
# ZELVRML_JOBS (build jobs).
# The generated files are deterministic (seed 1) and are never committed.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZELVRML_BENCH_BUILD:-build/bench}"
jobs="${ZELVRML_JOBS:-$(nproc)}"
reps="${ZELVRML_BENCH_REPS:-5}"
read -r -a shapes <<< "${ZELVRML_BENCH_SHAPES:-parts colours small mesh mesh-colours}"
seed=1
smoke=0
threads=0
sizes=()
for arg in "$@"; do
  case "$arg" in
    --smoke) smoke=1 ;;
    --threads) threads=1 ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *[!0-9.]*|'') echo "run_bench.sh: unknown argument '$arg'" >&2; exit 2 ;;
    *) sizes+=("$arg") ;;
  esac
done
if [ "$smoke" = 1 ]; then
  sizes=(0.5); reps=1
elif [ "${#sizes[@]}" = 0 ]; then
  sizes=(10 100)
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELVRML_BUILD_BENCH=ON \
  -DZELVRML_BUILD_TESTS=OFF -DZELVRML_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target zelvrml_bench zelvrml_genvrml \
  zelvrml_bench_formats zelvrml_bench_render zelvrml_loadprobe -j "$jobs"

if [ "$threads" = 1 ]; then
  exec bench/run_threads.sh "$reps" "this=$build/bench/zelvrml_loadprobe"
fi

data="${ZELVRML_BENCH_DATA:-$build/data}"
mkdir -p "$data"
echo "== machine: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"

for size in "${sizes[@]}"; do
for shape in "${shapes[@]}"; do
  name="bench_${shape}_${size}MB"
  file="$data/${name}_seed${seed}.wrl"
  if [ ! -s "$file" ]; then
    "$build/bench/zelvrml_genvrml" --shape "$shape" "$size" "$seed" "$file"
  fi
  echo "== $shape: $file ($(stat -c %s "$file") bytes), $reps repetition(s)"
  args=(--benchmark_repetitions="$reps" --benchmark_out="$data/$name.json"
        --benchmark_out_format=json --benchmark_counters_tabular=true)
  # The facet builder's own benchmark reads no file: once per size is enough.
  if [ "$shape" != "${shapes[0]}" ]; then
    args+=(--benchmark_filter='^BM_(Floor|Parse|Load|SaveSnprintf|Save)/')
  fi
  if [ "$smoke" = 1 ]; then
    args+=(--benchmark_min_time=0.01)
  else
    args+=(--benchmark_report_aggregates_only=true)
  fi
  # The parser's messages (none for these files) and the load's would go to
  # standard error and standard output; only the report is kept on screen.
  set +e
  "$build/bench/zelvrml_bench" "$file" "${args[@]}" 2> "$data/$name.stderr" |
    { if [ "$smoke" = 1 ]; then cat; else grep -E '^(-|Benchmark|.*_median)' || true; fi; }
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 0 ] || grep -q '"error_occurred": true' "$data/$name.json"; then
    echo "run_bench.sh: a benchmark failed on $file (see $data/$name.stderr)" >&2
    exit 1
  fi
done
done

# Runs one of the other benchmark binaries; its report is kept in
# $data/NAME.json and its standard error in $data/NAME.stderr.
run_other() {
  local name="$1"
  shift
  local args=(--benchmark_repetitions="$reps" --benchmark_out="$data/$name.json"
              --benchmark_out_format=json --benchmark_counters_tabular=true)
  if [ "$smoke" = 1 ]; then
    args+=(--benchmark_min_time=0.01)
  else
    args+=(--benchmark_report_aggregates_only=true)
  fi
  set +e
  "$@" "${args[@]}" 2> "$data/$name.stderr" |
    { if [ "$smoke" = 1 ]; then cat; else grep -E '^(-|Benchmark|.*_median)' || true; fi; }
  local status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 0 ] || grep -q '"error_occurred": true' "$data/$name.json"; then
    echo "run_bench.sh: benchmark $name failed (see $data/$name.stderr)" >&2
    exit 1
  fi
}

# Loads in a process of their own, with 1 and with 4 import threads, on the
# first shape's file of each size (the smoke run checks that they run).
for size in "${sizes[@]}"; do
  file="$data/bench_${shapes[0]}_${size}MB_seed${seed}.wrl"
  echo "== loads with threads: $file"
  for t in 1 4; do "$build/bench/zelvrml_loadprobe" load "$file" "$t"; done
done

# The savers (VRML, glTF, OBJ, STL) on the first shape's scene of each size.
for size in "${sizes[@]}"; do
  file="$data/bench_${shapes[0]}_${size}MB_seed${seed}.wrl"
  echo "== formats: $file, $reps repetition(s)"
  run_other "formats_${shapes[0]}_${size}MB" "$build/formats/zelvrml_bench_formats" "$file"
done

# The renderer draws a generated grid (no file). The smoke run draws only
# its smallest scene (250 000 triangles at 800 x 600).
echo "== render, $reps repetition(s)"
if [ "$smoke" = 1 ]; then
  run_other render "$build/render/zelvrml_bench_render" --benchmark_filter='^BM_Render/354/800/'
else
  run_other render "$build/render/zelvrml_bench_render"
fi
echo "== benchmarks done"
