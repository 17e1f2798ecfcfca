#!/usr/bin/env bash
# Sets everything up and runs the whole test suite twice: a normal build and
# an AddressSanitizer + UndefinedBehaviorSanitizer build; then the tests of
# concurrent calls (and the parser and load tests) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/setup_web.sh build/web   # three.js for the gallery and its browser test
jobs="${ZELVRML_JOBS:-$(nproc)}"

echo "== normal build"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVRML_WERROR=ON \
  -DZELVRML_PYTHON=ON
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== install and find_package from a host project"
rm -rf build/install build/package
cmake --install build/release --prefix "$PWD/build/install" >/dev/null
# The installed Python module loads from the install tree.
PYTHONPATH="$(ls -d "$PWD"/build/install/lib/python3*/dist-packages)" /usr/bin/python3 -c \
  'import zelvrml; assert zelvrml.load("examples/house.wrl").triangle_count == 32' ||
  { echo "package: the installed zelvrml module does not load" >&2; exit 1; }
cmake -S tests/package -B build/package -DCMAKE_PREFIX_PATH="$PWD/build/install" >/dev/null
cmake --build build/package -j "$jobs" >/dev/null
LD_LIBRARY_PATH="$PWD/build/install/lib" build/package/zelvrml_host examples/house.wrl \
  build/package/house.wrl build/package/house.glb
# The shared library exports the API and not the internals.
exported="$(nm -DC --defined-only build/install/lib/libZelVisVRML.so)"
for entry in ZelLoadVrml ZelSaveVrml ZelSaveGltf ZelSaveObj ZelSaveStl ZelRenderReps \
             ZelLoadVrmlStream ZelSetVrmlMessageHandler ZelVrmlLastError ZelLoadVrmlWithOptions \
             ZelLoadVrmlStreamWithOptions ZelInitVrmlReadOptions ZelInitVrmlWriteOptions \
             ZelSaveVrmlWithOptions ZelSaveGltfWithOptions ZelSaveObjWithOptions \
             ZelSaveStlWithOptions ZelRenderRepsWithOptions ZelSetVrmlMessageHandlerEx \
             ZelVrmlLastErrorFile ZelVrmlCameraToViewer; do
  grep -q " T $entry\b" <<<"$exported" ||
    grep -q " T $entry\b" < <(nm -DC --defined-only build/install/lib/libZelPlatform.so) ||
    { echo "package: $entry is not exported" >&2; exit 1; }
done
for internal in 'zelvrml::render::' 'zelvrml::formats::' 'zelvrml::files::' 'QvState::' 'zelvrml::detail::' \
                'reportReadError' 'zel_mapping_detail::' 'traverse\(QvState' '::fieldData' '::firstInstance'; do
  if grep -E " [TWDBR] .*$internal" <<<"$exported" | grep -q .; then
    echo "package: the internal $internal is exported" >&2
    grep -E " [TWDBR] .*$internal" <<<"$exported" | head -5 >&2
    exit 1
  fi
done
echo "package: ok ($(wc -l <<<"$exported") symbols exported, the API and no internals)"

echo "== sanitizer build (ASan + UBSan)"
scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DZELVRML_SANITIZE=ON -DZELVRML_WERROR=ON \
  -DZELVRML_PYTHON=ON \
  -DZELVRML_BUILD_TOOLS=ON
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
echo "== thread sanitizer build (concurrent calls, parser and load tests)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVRML_TSAN=ON \
  -DZELVRML_BUILD_TOOLS=OFF -DZELVRML_WERROR=ON >/dev/null
tsan_tests=(threads/threads_test_threads import/import_test_load import/import_test_inline
            parser/parser_test_names parser/parser_test_nodes)
cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]#*/}"
for t in "${tsan_tests[@]}"; do
  (cd "build/tsan/tests/${t%/*}" &&
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "./${t#*/}" --gtest_brief=1) ||
    { echo "tsan: ${t#*/} failed" >&2; exit 1; }
done
echo "== all tests passed"
