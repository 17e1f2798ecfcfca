#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh DIR [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
jobs="${ZELVRML_JOBS:-$(nproc)}"
cmake -S . -B "$dir" "$@"
cmake --build "$dir" -j "$jobs"
