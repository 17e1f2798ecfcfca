// The load entry: failures give null (with "Read was bad\n" when the parse
// fails), the unit factor on the root, the caller's numeric locale, and
// independent scenes from repeated loads.
#include <dirent.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parser/node.h"
#include "platform/mapping.h"
#include "tests/import/spine_support.h"

using spine_test::describe;
using spine_test::kHeader;
using spine_test::Scene;

namespace {

std::string numericLocale() {
  const char* name = std::setlocale(LC_NUMERIC, nullptr);
  return name ? name : "";
}

struct Outcome {
  Scene scene;
  std::string out;  // standard output during the load
};

Outcome loadPath(const std::string& path) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome o{Scene(ZelLoadVrml(path.c_str())), ""};
  testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

std::string writeScene(const std::string& bytes, const std::string& name = "load.wrl") {
  return spine_test::writeFile(spine_test::tempDir() + name, bytes);
}

struct FailureCase {
  const char* name;
  const char* bytes;  // null: the path does not exist
  const char* out;
};

TEST(Load, FailuresGiveNoScene) {
  const FailureCase cases[] = {
      {"missing file", nullptr, ""},
      {"empty file", "", "Read was bad\n"},
      {"bad header", "#VRML V2.0 utf8\nGroup { }\n", "Read was bad\n"},
      {"header without nodes", "#VRML V1.0 ascii\n# only a comment\n", "Read was bad\n"},
      {"file breaks off inside a node", "#VRML V1.0 ascii\nSeparator { Cube { } Sphere { radius",
       "Read was bad\n"},
      {"error after a complete node", "#VRML V1.0 ascii\nCube { }\nCube { radius 1 }\n",
       "Read was bad\n"},
      {"unknown reference", "#VRML V1.0 ascii\nSeparator { USE nothing }\n", "Read was bad\n"},
  };
  for (const FailureCase& c : cases) {
    const std::string path =
        c.bytes ? writeScene(c.bytes) : spine_test::tempDir() + "no/such/folder/missing.wrl";
    const std::string localeBefore = numericLocale();
    Outcome o = loadPath(path);
    EXPECT_FALSE(o.scene) << c.name;
    EXPECT_EQ(o.out, c.out) << c.name;
    EXPECT_EQ(numericLocale(), localeBefore) << c.name;
  }
  EXPECT_EQ(ZelLoadVrml(nullptr), nullptr);
}

TEST(Load, SuccessPrintsNothing) {
  Outcome o = loadPath(writeScene(std::string(kHeader) +
                                  "Separator { Material { diffuseColor 1 0 0 } Cube { } }\n"));
  ASSERT_TRUE(o.scene);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(describe(o.scene.get()), "B(B(B(S)))");
}

// Sets the import-unit setting and "ZelVrmlUnit" for one test, then restores
// the defaults (setting 0, variable unset).
class UnitSettings {
 public:
  UnitSettings(int setting, const char* variable) {
    ZelSetVrmlImportUnit(setting);
    if (variable) {
      setenv("ZelVrmlUnit", variable, 1);
    } else {
      unsetenv("ZelVrmlUnit");
    }
  }
  ~UnitSettings() {
    ZelSetVrmlImportUnit(0);
    unsetenv("ZelVrmlUnit");
  }
};

TEST(Load, UnitFactor) {
  struct UnitCase {
    int setting;
    const char* variable;  // null: unset
    float factor;
  } cases[] = {
      {0, nullptr, 1}, {1, nullptr, 10}, {2, nullptr, 1000}, {3, nullptr, 1}, {-1, nullptr, 1},
      {2, "mm", 1},    {1, "mm", 1},     {0, "mm", 1},       {2, "MM", 1000}, {2, "mm ", 1000},
      {2, "m", 1000},  {2, "", 1000},    {2, "mmm", 1000},   {1, "Mm", 10},
  };
  const std::string path =
      writeScene(std::string(kHeader) + "Separator { Coordinate3 { point 1 2 3 } PointSet { } }\n");
  for (const UnitCase& c : cases) {
    const std::string name = "setting " + std::to_string(c.setting) + ", ZelVrmlUnit " +
                             (c.variable ? "\"" + std::string(c.variable) + "\"" : "unset");
    UnitSettings settings(c.setting, c.variable);
    Outcome o = loadPath(path);
    ASSERT_TRUE(o.scene) << name;
    const Zel4x4Matrix* m = o.scene->GetMatrix();
    ASSERT_NE(m, nullptr) << name;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        const float expected = row == column ? (row == 3 ? 1.0f : c.factor) : 0.0f;
        EXPECT_EQ(m->Get(row, column), expected) << name << ", m[" << row << "][" << column << "]";
      }
    }
    const spine_test::Geometry g = spine_test::walk(o.scene.get());
    ASSERT_EQ(g.points.size(), 1u) << name;
    EXPECT_FLOAT_EQ(g.points[0].z, 3 * c.factor) << name;
  }
}

// A host locale whose decimal separator is a comma.
const char* commaLocale() {
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      char text[16];
      std::snprintf(text, sizeof text, "%.1f", 1.5);
      if (std::string(text) == "1,5") return name;
    }
  }
  std::setlocale(LC_NUMERIC, "C");
  return nullptr;
}

TEST(Load, CommaLocaleReadsPointsAndIsRestored) {
  const char* locale = commaLocale();
  if (!locale) GTEST_SKIP() << "no comma-decimal locale (such as de_DE.UTF-8) is installed";
  const std::string hostLocale = numericLocale();

  Outcome good = loadPath(writeScene(
      std::string(kHeader) + "Separator { Coordinate3 { point 1.5 0.25 -2.5e1 } PointSet { } }\n"));
  EXPECT_EQ(numericLocale(), hostLocale);
  Outcome bad = loadPath(writeScene("#VRML V1.0 ascii\nCube { width 1.5", "bad.wrl"));
  EXPECT_EQ(numericLocale(), hostLocale);
  Outcome missing = loadPath(spine_test::tempDir() + "missing.wrl");
  EXPECT_EQ(numericLocale(), hostLocale);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1,5");
  std::setlocale(LC_NUMERIC, "C");

  ASSERT_TRUE(good.scene);
  EXPECT_FALSE(bad.scene);
  EXPECT_FALSE(missing.scene);
  const spine_test::Geometry g = spine_test::walk(good.scene.get());
  ASSERT_EQ(g.points.size(), 1u);
  EXPECT_FLOAT_EQ(g.points[0].x, 1.5f);
  EXPECT_FLOAT_EQ(g.points[0].y, 0.25f);
  EXPECT_FLOAT_EQ(g.points[0].z, -25.0f);
}

TEST(Load, SameFileTwiceGivesIndependentScenes) {
  const std::string path =
      writeScene(std::string(kHeader) +
                 "Group { DEF S Separator { Coordinate3 { point [ 0 0 0, 1 1 1 ] } PointSet { } } "
                 "Translation { translation 0 0 2 } USE S Cube { } }\n");
  Outcome first = loadPath(path);
  Outcome second = loadPath(path);
  ASSERT_TRUE(first.scene);
  ASSERT_TRUE(second.scene);
  EXPECT_NE(first.scene.get(), second.scene.get());
  const std::string structure = describe(first.scene.get());
  const spine_test::Geometry before = spine_test::walk(first.scene.get());
  EXPECT_EQ(describe(second.scene.get()), structure);
  // No rep of one scene belongs to the other: the second stays whole when the
  // first is released.
  ASSERT_GT(first.scene->GetNumberOfChildren(), 0);
  EXPECT_NE(first.scene->GetChild(0), second.scene->GetChild(0));
  first.scene.reset();
  const spine_test::Geometry after = spine_test::walk(second.scene.get());
  EXPECT_EQ(describe(second.scene.get()), structure);
  ASSERT_EQ(after.points.size(), before.points.size());
  ASSERT_EQ(after.triangleCorners.size(), before.triangleCorners.size());
  for (size_t i = 0; i < after.points.size(); ++i) {
    EXPECT_EQ(spine_test::str(after.points[i]), spine_test::str(before.points[i])) << "point " << i;
  }
}

TEST(Load, FileLargerThanTheStreamBuffer) {
  constexpr int kPoints = 6000;  // about 100 KiB of text
  std::string text = std::string(kHeader) + "Separator { Coordinate3 { point [\n";
  for (int i = 0; i < kPoints; ++i) text += std::to_string(i) + ".25 1.5 -2.125,\n";
  text += "] } PointSet { } }\n";
  ASSERT_GT(text.size(), 0x10000u);
  Outcome o = loadPath(writeScene(text, "large.wrl"));
  ASSERT_TRUE(o.scene);
  const spine_test::Geometry g = spine_test::walk(o.scene.get());
  ASSERT_EQ(g.points.size(), static_cast<size_t>(kPoints));
  EXPECT_FLOAT_EQ(g.points.back().x, kPoints - 1 + 0.25f);
  EXPECT_FLOAT_EQ(g.points.back().z, -2.125f);
}

}  // namespace

namespace {

// Every real file either loads or, exactly when the parse fails, gives null
// after "Read was bad\n"; the sanitizer build shows that none reads or writes
// out of bounds.
TEST(Load, RealFiles) {
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/real/";
  std::FILE* probe = std::fopen((dir + "NOTES.md").c_str(), "r");
  if (!probe) GTEST_SKIP() << "the shared corpus of real files is not present at " << dir;
  std::fclose(probe);
  int loaded = 0;
  for (int number = 1; number <= 53; ++number) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%03d_", number);
    std::string path;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* entry = readdir(d)) {
        if (std::strncmp(entry->d_name, prefix, 4) == 0) path = dir + entry->d_name;
      }
      closedir(d);
    }
    if (path.empty()) continue;
    int parsed = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
      QvNode* root = nullptr;
      testing::internal::CaptureStderr();
      parsed = QvDB::readFile(f, root);
      testing::internal::GetCapturedStderr();
      if (root) root->unref();
      std::fclose(f);
    }
    Outcome o = loadPath(path);
    EXPECT_EQ(o.scene != nullptr, parsed != 0) << path;
    EXPECT_EQ(o.out, parsed ? "" : "Read was bad\n") << path;
    loaded += o.scene != nullptr;
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
