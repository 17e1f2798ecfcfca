// Whatever loads, saves and loads again with the same geometry: as many
// triangles, segments and points as a viewer would show, for scenes at the
// edges of what the reader accepts.
#include <gtest/gtest.h>

#include <string>

#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::CountGeometry;
using robustness::FixturePath;
using robustness::GeometryCounts;
using robustness::ScratchDir;

struct KeepCase {
  const char* fixture;
};

const KeepCase kKeepCases[] = {
    {"rich_scene.wrl"},
    {"rich_syntax.wrl"},
    // Nested deeper than 1000 levels, well within the reader's limit.
    {"deep_separators_1100.wrl"},
};

TEST(SaveKeepsGeometry, SavedSceneLoadsWithTheSameGeometry) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string saved = dir.File("saved.wrl");
  for (const KeepCase& c : kKeepCases) {
    Zel3DBagRep* root = ZelLoadVrml(FixturePath(c.fixture).c_str());
    ASSERT_NE(root, nullptr) << c.fixture;
    const GeometryCounts before = CountGeometry(root);
    ZelRep* reps[] = {root};
    const int result = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved.c_str()), 0);
    root->Release();
    ASSERT_EQ(result, 0) << c.fixture << ": the save failed";
    Zel3DBagRep* again = ZelLoadVrml(saved.c_str());
    ASSERT_NE(again, nullptr) << c.fixture << ": the saved file does not load";
    const GeometryCounts after = CountGeometry(again);
    again->Release();
    EXPECT_GT(before.triangles, 0u) << c.fixture;
    EXPECT_EQ(after.triangles, before.triangles) << c.fixture << ": triangles";
    EXPECT_EQ(after.segments, before.segments) << c.fixture << ": segments";
    EXPECT_EQ(after.points, before.points) << c.fixture << ": points";
  }
}

}  // namespace
