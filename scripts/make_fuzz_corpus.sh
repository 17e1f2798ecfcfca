#!/usr/bin/env bash
# Assembles the fuzzers' seed corpus in DIR (default build/fuzz/seeds):
# examples/, every VRML fixture under tests/data/, and ../shared/corpus/ when
# present beside the checkout. The files are copied into DIR, which lies in a
# build folder and is never committed. Stress fixtures (scenes that a few
# bytes blow up to hundreds of megabytes: the stress/ folders and the USE
# fan-outs) are left out: every fuzz run would spend its time on them.
#   scripts/make_fuzz_corpus.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/fuzz/seeds}"
mkdir -p "$dir"
n=0
add() {  # copies one file under a name made from its path
  local name
  name="$(printf '%s' "${1#../}" | tr '/ ' '__')"
  cp -f "$1" "$dir/$name"
  n=$((n + 1))
}
while IFS= read -r -d '' f; do add "$f"; done < <(
  find examples tests/data -type f \( -name '*.wrl' -o -name '*.vrml' -o -name '*.iv' \) \
    -not -path '*/stress/*' -not -name 'use_fanout_*' -print0 2>/dev/null)
if [ -d ../shared/corpus ]; then
  while IFS= read -r -d '' f; do add "$f"; done < <(
    find ../shared/corpus -type f \( -name '*.wrl' -o -name '*.wrl.gz' \) -size -2M -print0)
else
  echo "make_fuzz_corpus.sh: ../shared/corpus not present; seeds from the project only" >&2
fi
echo "make_fuzz_corpus.sh: $n seed files in $dir"
