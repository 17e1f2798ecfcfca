#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/run_fuzzers.sh SECONDS [TARGET...]
# TARGET: parse, load, roundtrip, gzip, image (default: all, one after the
# other). parse and load read both profiles (a mode byte in front of each
# input, see fuzz/); gzip reads compressed input; image the texture decoders.
# Exits non-zero when a target reports a finding (crash, sanitizer report,
# leak, timeout, out-of-memory) or cannot be built; the reproducer is left in
# <build>/artifacts/<target>/ and the log in <build>/logs/<target>.log.
# Environment: ZELVRML_FUZZ_BUILD (build folder, default build/fuzz),
# ZELVRML_FUZZ_FORKS (parallel fuzzing processes per target, default 1),
# ZELVRML_JOBS (build jobs). The growing corpus is kept in <build>/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/run_fuzzers.sh SECONDS [parse|load|roundtrip|gzip|image...]" >&2
  exit 2
fi
seconds="$1"; shift
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(parse load roundtrip gzip image)
for t in "${targets[@]}"; do
  case "$t" in
    parse|load|roundtrip|gzip|image) ;;
    *) echo "run_fuzzers.sh: unknown target '$t'" >&2; exit 2 ;;
  esac
done
build="${ZELVRML_FUZZ_BUILD:-build/fuzz}"
forks="${ZELVRML_FUZZ_FORKS:-1}"
jobs="${ZELVRML_JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVRML_BUILD_FUZZERS=ON -DZELVRML_BUILD_TESTS=OFF -DZELVRML_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target $(printf 'zelvrml_fuzz_%s ' "${targets[@]}")

mkdir -p "$build/logs" "$build/scratch"
export TMPDIR="$PWD/$build/scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/zelvrml_fuzz_$t"
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  log="$build/logs/$t.log"
  seeds="$build/seeds/$t"
  case "$t" in roundtrip) kind=plain ;; *) kind="$t" ;; esac
  rm -rf "$seeds"
  scripts/make_fuzz_corpus.sh "$seeds" "$kind" >/dev/null
  mkdir -p "$corpus" "$artifacts"
  touch "$log.start"
  args=(-max_total_time="$seconds" -max_len=65536 -timeout=20
        -rss_limit_mb=2560 -malloc_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1
        -artifact_prefix="$artifacts")
  # The VRML dictionary serves the targets that read VRML text.
  case "$t" in parse|load|roundtrip|gzip) args+=(-dict=fuzz/vrml.dict) ;; esac
  [ "$forks" -gt 1 ] && args+=(-fork="$forks")
  echo "== fuzzing $t for ${seconds}s (forks: $forks)"
  # Fork mode goes on after timeouts and out-of-memory inputs (and after
  # crashes of the seed inputs); a new reproducer file is a finding too.
  before=$(find "$artifacts" -type f | wc -l)
  status=0
  "$exe" "${args[@]}" "$corpus" "$seeds" > "$log" 2>&1 < /dev/null || status=$?
  after=$(find "$artifacts" -type f | wc -l)
  if [ "$status" = 0 ] && [ "$after" -gt "$before" ]; then
    status=1
    find "$artifacts" -type f -newer "$log.start" 2>/dev/null | sed 's/^/   new: /' >&2 || true
  fi
  # The last status line carries the executions and the coverage reached.
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || true
  if [ "$status" != 0 ]; then
    echo "!! $t: finding (exit $status); see $log and $artifacts" >&2
    grep -E 'ERROR:|SUMMARY:|runtime error|zelvrml fuzz finding' "$log" | head -5 >&2 || true
    failed+=("$t")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "run_fuzzers.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "== fuzzers done, no findings"
