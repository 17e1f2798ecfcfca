#!/usr/bin/env bash
# Validates the glTF that the library writes with the Khronos glTF validator.
#   scripts/validate_gltf.sh           every example and every corpus file that
#                                      loads, as .glb (with a camera), as .gltf
#                                      with an embedded buffer and as .gltf
#                                      with a .bin beside it; and, when the
#                                      build has tests, the scenes of the glTF
#                                      tests (mirrors, skew, textures, camera,
#                                      names, vertex colours, cameras, units)
# Fails (exit 1) on any error or warning of the validator, or when a file
# cannot be written. The validator (npm package gltf-validator, pinned below)
# is installed into <build>/npm on first use; node and npm must be present.
# Environment: ZELVRML_BUILD (build folder, default build/dev), ZELVRML_JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

validator_version="2.0.0-dev.3.10"
build="${ZELVRML_BUILD:-build/dev}"
jobs="${ZELVRML_JOBS:-4}"
corpus="../shared/corpus/real"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target zelvrml_formats_convert -j "$jobs" >/dev/null
convert="$build/formats/zelvrml_formats_convert"

npm_dir="$build/npm"
installed="$npm_dir/node_modules/gltf-validator/package.json"
if [ ! -f "$installed" ] || ! grep -q "\"version\": \"$validator_version\"" "$installed"; then
  echo "== installing gltf-validator@$validator_version into $npm_dir"
  mkdir -p "$npm_dir"
  npm install --prefix "$npm_dir" --no-audit --no-fund --no-save \
    "gltf-validator@$validator_version" >/dev/null
fi

# The validator's JS API over each file: its errors and warnings printed,
# exit status 1 when any file has one.
cat >"$npm_dir/validate_gltf.js" <<'JS'
// node validate_gltf.js VALIDATOR_DIR FILE...
// Validates each glTF file with the Khronos validator's JS API and prints its
// errors and warnings; exit status 1 when any file has one.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.resolve(process.argv[2], 'node_modules', 'gltf-validator'));

async function check(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const folder = path.dirname(file);
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(folder, decodeURIComponent(uri)), (err, data) =>
          err ? reject(err.toString()) : resolve(new Uint8Array(data)));
      }),
  });
  const issues = report.issues;
  const bad = issues.messages.filter((m) => m.severity <= 1);
  for (const m of bad)
    console.log(`${file}: ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ${m.message}`);
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  return bad.length === 0;
}

(async () => {
  let ok = true;
  for (const file of process.argv.slice(3)) {
    try {
      if (!(await check(file))) ok = false;
    } catch (e) {
      console.log(`${file}: validator failed: ${e}`);
      ok = false;
    }
  }
  process.exit(ok ? 0 : 1);
})();
JS

out="$build/gltf_validation"
rm -rf "$out"
mkdir -p "$out"

inputs=(examples/*.wrl)
if [ -d "$corpus" ]; then
  inputs+=("$corpus"/*.wrl)
else
  echo "== $corpus not found: corpus files skipped"
fi

files=()
failed=0
skipped=0
for input in "${inputs[@]}"; do
  name="$(basename "$input" .wrl)"
  case "$input" in examples/*) name="example_$name" ;; esac
  if ! "$convert" --camera "$input" "$out/$name.glb" >"$out/$name.log" 2>&1; then
    if grep -q 'not written' "$out/$name.log"; then
      echo "FAILED to write $out/$name.glb"; failed=1
    else
      # The file does not load: nothing to validate.
      skipped=$((skipped + 1))
    fi
    continue
  fi
  "$convert" "$input" "$out/$name.gltf" >>"$out/$name.log" 2>&1 || { echo "FAILED $name.gltf"; failed=1; }
  "$convert" --separate-buffer "$input" "$out/${name}_bin.gltf" >>"$out/$name.log" 2>&1 ||
    { echo "FAILED ${name}_bin.gltf"; failed=1; }
  files+=("$out/$name.glb" "$out/$name.gltf" "$out/${name}_bin.gltf")
done
echo "== ${#files[@]} glTF files written, $skipped input(s) that do not load skipped"

if grep -q 'ZELVRML_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" --target formats_test_gltf formats_test_fidelity -j "$jobs" >/dev/null
  mkdir -p "$out/tests"
  for test in formats_test_gltf formats_test_fidelity; do
    ZELVRML_FORMATS_KEEP="$(cd "$out/tests" && pwd)" "$build/tests/formats/$test" \
      >"$out/tests/$test.log" 2>&1 || { echo "FAILED $test (see $out/tests/$test.log)"; failed=1; }
  done
  for f in "$out"/tests/*.glb; do [ -e "$f" ] && files+=("$f"); done
  echo "== $(ls "$out"/tests/*.glb 2>/dev/null | wc -l) test scene files added"
fi

if ! node "$npm_dir/validate_gltf.js" "$npm_dir" "${files[@]}" >"$out/report.txt"; then
  grep -v ' 0 errors, 0 warnings' "$out/report.txt" || true
  failed=1
fi
echo "== gltf-validator $validator_version: $(grep -c ' 0 errors, 0 warnings' "$out/report.txt") of ${#files[@]} files without errors or warnings"
exit "$failed"
