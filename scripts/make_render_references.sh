#!/usr/bin/env bash
# Regenerates the renderer's reference pictures in tests/data/render/ after a
# deliberate change of its output. Look at every picture before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mkdir -p tests/data/render
build/release/tests/render/zelvrml_make_render_references tests/data/render
ls -l tests/data/render
