// Loaded VRML scenes: every export shows the same world-space triangles as
// the framework's walk (within 1e-5 of the scene's size), and shared shapes
// stay shared in glTF.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "formats/save_formats.h"
#include "import/load.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/units.h"
#include "support_formats.h"

namespace {

struct Loaded {
  explicit Loaded(const std::string& path) : root(ZelLoadVrml(path.c_str())) {}
  ~Loaded() {
    if (root) root->Release();
  }
  Zel3DBagRep* root;
};

// Saves `root` in the three formats and compares each with the walk.
void ExpectAllFormatsShowTheWalk(Zel3DBagRep* root, const std::string& label) {
  SCOPED_TRACE(label);
  ZelRep* reps[] = {root};
  Geometry walk = WalkGeometry(reps, 1);
  const float tolerance = 1e-5f * std::max(walk.Size(), 1e-6f);
  const std::string glb = TempPath("walk.glb"), obj = TempPath("walk.obj"),
                    stl = TempPath("walk.stl");
  ASSERT_EQ(ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString(glb), 0), 0);
  ASSERT_EQ(ZelSaveObj(reps, 1, ZelUnicodeString(obj), 0), 0);
  ASSERT_EQ(ZelSaveStl(reps, 1, ZelUnicodeString(stl), 0), 0);
  GltfFile gltf = ReadGltf(glb);
  ASSERT_TRUE(gltf.ok) << gltf.error;
  Geometry fromGltf = GltfGeometry(gltf), fromObj = ObjGeometry(obj), fromStl = StlGeometry(stl);
  EXPECT_EQ(CompareTriangles(fromGltf.triangles, walk.triangles, tolerance), "") << "glTF";
  EXPECT_EQ(CompareTriangles(fromObj.triangles, walk.triangles, tolerance), "") << "OBJ";
  EXPECT_EQ(CompareTriangles(fromStl.triangles, walk.triangles, tolerance), "") << "STL";
  EXPECT_EQ(CompareSegments(fromGltf.segments, walk.segments, tolerance), "") << "glTF";
  EXPECT_EQ(CompareSegments(fromObj.segments, walk.segments, tolerance), "") << "OBJ";
  EXPECT_EQ(fromGltf.points.size(), walk.points.size());
  EXPECT_EQ(fromObj.points.size(), walk.points.size());
  EXPECT_EQ(ZelStlLastSkippedCount(), (long long)(walk.segments.size() + walk.points.size()));
  for (const std::string& p : {glb, obj, stl, TempPath("walk.mtl")}) std::remove(p.c_str());
  for (int i = 0; i < 8; ++i)
    std::remove(TempPath("walk_texture" + std::to_string(i) + ".png").c_str());
}

class Metres : public ::testing::Test {
 protected:
  // Files in metres, the scene in millimetres, read leniently: as the tool
  // reads them.
  void SetUp() override {
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_THOUSAND);
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  }
  void TearDown() override {
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_ONE);
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  }
};

TEST_F(Metres, SharedShapesStayOneMeshAndShowTheWalk) {
  Loaded scene(std::string(ZELVRML_TEST_DATA) + "/formats/shared_shapes.wrl");
  ASSERT_NE(scene.root, nullptr);
  ExpectAllFormatsShowTheWalk(scene.root, "shared_shapes.wrl");
  ZelRep* reps[] = {scene.root};
  const std::string glb = TempPath("shared.glb");
  ASSERT_EQ(ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString(glb), 0), 0);
  GltfFile f = ReadGltf(glb);
  std::remove(glb.c_str());
  ASSERT_TRUE(f.ok);
  // The bolt (cube and cylinder, blue) is shown four times through bags
  // that the load shares (it may convert a USE again): every showing is a
  // node holding a mesh that another showing holds too.
  int sharedHolders = 0;
  for (size_t m = 0; m < f.doc["meshes"].size(); ++m) {
    int holders = 0;
    for (const auto& node : f.doc["nodes"])
      if (node.value("mesh", -1) == int(m)) ++holders;
    if (holders >= 2) sharedHolders += holders;
  }
  EXPECT_EQ(sharedHolders, 4);
  EXPECT_LE(f.doc["meshes"].size(), 3u);  // the bolts at most twice, and the rest
  // The mirror is a node scale of -1 on every axis, never a turned mesh.
  bool mirrored = false;
  for (const auto& node : f.doc["nodes"])
    if (node.contains("scale") && node["scale"][0].get<float>() < 0) mirrored = true;
  EXPECT_TRUE(mirrored);
}

TEST_F(Metres, ExamplesShowTheWalk) {
  const char* examples[] = {"cube", "groups", "house", "primitives", "textured", "wires"};
  for (const char* name : examples) {
    Loaded scene(std::string(ZELVRML_SOURCE_DIR) + "/examples/" + name + ".wrl");
    ASSERT_NE(scene.root, nullptr) << name;
    ExpectAllFormatsShowTheWalk(scene.root, name);
  }
}

TEST_F(Metres, CorpusFilesThatLoadShowTheWalk) {
  const std::string folder = std::string(ZELVRML_SHARED_CORPUS) + "/real";
  DIR* dir = opendir(folder.c_str());
  if (!dir) GTEST_SKIP() << "corpus not found at " << folder;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".wrl") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  int loaded = 0;
  for (const std::string& name : names) {
    Loaded scene(folder + "/" + name);
    if (!scene.root) continue;
    ++loaded;
    ExpectAllFormatsShowTheWalk(scene.root, name);
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
