// libFuzzer target: load, save, load again. Whatever loads must save (result
// 0), what the save wrote must load again, and the reloaded scene must show
// the same points and no fewer robust triangles and segments than the first
// (checked when the scene is small enough to walk quickly); anything else
// aborts as a finding.
// Every other input also saves edges, so that the edge output is exercised
// (edges add segments, so the geometry check is made without them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "export/save.h"
#include "fuzz/fuzz_support.h"
#include "import/load.h"
#include "platform/reps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = zelvrml_fuzz::ScratchPath("roundtrip_in");
  static const std::string saved = zelvrml_fuzz::ScratchPath("roundtrip_out");
  if (!zelvrml_fuzz::WriteFile(input, data, size)) return 0;
  Zel3DBagRep* root = ZelLoadVrml(input.c_str());
  if (!root) return 0;
  ZelRep* reps[] = {root};
  const int saveEdges = size % 2;
  zelvrml_fuzz::Geometry before, after;
  const bool compare = !saveEdges && zelvrml_fuzz::MeasureGeometry(root, before);
  const int result = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved.c_str()), saveEdges);
  root->Release();
  if (result != 0) zelvrml_fuzz::Fail("a loaded scene could not be saved");
  Zel3DBagRep* again = ZelLoadVrml(saved.c_str());
  if (!again) zelvrml_fuzz::Fail("the saved file does not load");
  if (compare && (!zelvrml_fuzz::MeasureGeometry(again, after) ||
                  !zelvrml_fuzz::SameGeometry(before, after))) {
    std::fprintf(
        stderr,
        "triangles %zu (%zu robust) -> %zu, segments %zu (%zu robust) -> %zu, points %zu -> %zu\n",
        before.triangles, before.robustTriangles, after.triangles, before.segments,
        before.robustSegments, after.segments, before.points, after.points);
    zelvrml_fuzz::Fail("the saved scene shows other geometry than the loaded one");
  }
  again->Release();
  return 0;
}
