#!/usr/bin/env bash
# Assembles a fuzz target's seed corpus in DIR (default build/fuzz/seeds/KIND).
#   scripts/make_fuzz_corpus.sh [DIR] [KIND]
# KIND says how the seeds are laid out for the target that reads them:
#   plain      (default; roundtrip) the files as they are
#   parse      each file four times, behind the mode byte of the parse target
#              (0-3: exact/lenient profile, FILE* or memory source)
#   load       each file twice, behind the profile byte (0 exact, 1 lenient)
#   gzip       compressed files behind mode 4/5 (streams as found), and the
#              VRML files behind modes 0-3 (compressed by the target)
#   image      the image files under tests/data behind the byte 0 (any format)
# The VRML files are examples/, every VRML fixture under tests/data/, and
# ../shared/corpus/ when present beside the checkout. Stress fixtures (scenes
# that a few bytes blow up to hundreds of megabytes: the stress/ folders and
# the USE fan-outs) are left out: every fuzz run would spend its time on them.
# The files are written into DIR, which lies in a build folder and is never
# committed.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${2:-plain}"
dir="${1:-build/fuzz/seeds/$kind}"
case "$kind" in
  plain|parse|load|gzip|image) ;;
  *) echo "make_fuzz_corpus.sh: unknown kind '$kind'" >&2; exit 2 ;;
esac
mkdir -p "$dir"
n=0
# Writes one seed: the mode bytes given (octal escapes, may be empty) then
# the file, under a name made from the path and the mode.
seed() {
  local file="$1" prefix="$2" tag="$3" name
  name="$(printf '%s' "${file#../}" | tr '/ ' '__')$tag"
  { printf "$prefix"; cat "$file"; } > "$dir/$name"
  n=$((n + 1))
}
vrml_files() {
  find examples tests/data -type f \( -name '*.wrl' -o -name '*.vrml' -o -name '*.iv' \) \
    -not -path '*/stress/*' -not -name 'use_fanout_*' -print0 2>/dev/null
  if [ -d ../shared/corpus ]; then
    find ../shared/corpus -type f \( -name '*.wrl' -o -name '*.wrl.gz' \) -size -2M -print0
  else
    echo "make_fuzz_corpus.sh: ../shared/corpus not present; seeds from the project only" >&2
  fi
}
is_gzip() { [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = "1f8b" ]; }

if [ "$kind" = image ]; then
  while IFS= read -r -d '' f; do seed "$f" '\000' ""; done < <(
    find tests/data -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \
      -o -iname '*.gif' -o -iname '*.bmp' \) -print0)
else
  while IFS= read -r -d '' f; do
    case "$kind" in
      plain) seed "$f" "" "" ;;
      parse) for m in 0 1 2 3; do seed "$f" "\\00$m" ".m$m"; done ;;
      load) for m in 0 1; do seed "$f" "\\00$m" ".m$m"; done ;;
      gzip)
        if is_gzip "$f"; then
          for m in 4 5 6 7; do seed "$f" "\\00$m" ".m$m"; done
        elif [ "$(stat -c %s "$f")" -lt 65536 ]; then
          # Mode, then the two bytes that place a cut or a damaged byte
          # (none here: mode bits 5-6 clear).
          for m in 0 1 2 3; do seed "$f" "\\00$m\\000\\000" ".m$m"; done
        fi ;;
    esac
  done < <(vrml_files)
fi
echo "make_fuzz_corpus.sh: $n seed files in $dir"
