#!/usr/bin/env bash
# Installs the web viewer's dependency for `zelvrml gallery`: three.js, at
# the pinned version, from the npm registry into a folder of the build tree
# (default build/web, so build/web/node_modules/three). The gallery finds it
# there beside its build, or wherever ZELVRML_THREE_DIR names. Needs npm
# (Debian's nodejs, installed by scripts/setup.sh). Safe to run again: an
# install of the pinned version is kept.
#   scripts/setup_web.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
THREE_VERSION="0.147.0"
dir="${1:-build/web}"

installed="$dir/node_modules/three/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$THREE_VERSION\"" "$installed"; then
  echo "setup_web: three $THREE_VERSION already in $dir"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "setup_web: npm not found (scripts/setup.sh installs nodejs)" >&2
  exit 1
fi
mkdir -p "$dir"
# A package.json of our own keeps npm from looking for one further up.
if [ ! -f "$dir/package.json" ]; then
  printf '{\n  "name": "zelvrml-gallery-web",\n  "private": true\n}\n' >"$dir/package.json"
fi
npm install --prefix "$dir" --no-audit --no-fund --save-exact --ignore-scripts \
  "three@$THREE_VERSION"
test -f "$dir/node_modules/three/build/three.min.js"
echo "setup_web: three $THREE_VERSION installed in $dir"
