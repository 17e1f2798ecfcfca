#!/usr/bin/env bash
# Sets everything up, builds the tool and runs it on a bundled example:
# a summary of the file, then conversions to VRML and glTF, the VRML output
# summarised again, and a picture of the scene.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
example="${1:-examples/house.wrl}"
tool=build/release/tools/zelvrml
"$tool" info "$example"
"$tool" convert "$example" build/release/converted.wrl
"$tool" info --json build/release/converted.wrl
"$tool" convert "$example" build/release/converted.glb
"$tool" render "$example" build/release/converted.png
