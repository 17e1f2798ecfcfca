// Scenes a writer must survive: very deep bag chains, bags shared so often
// that the tree would explode, non-finite matrices and coordinates, face
// offsets outside their arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/save_formats.h"
#include "platform/reps.h"
#include "support_formats.h"

namespace {

TEST(HostileScenes, DeepChainsAreWalkedWithoutRecursion) {
  const int depth = 200000;
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  ZelRep* top = cube;
  const Zel4x4Matrix step = Translation(1, 0, 0);
  for (int i = 0; i < depth; ++i) {
    Zel3DBagRep* bag = new Zel3DBagRep;
    bag->SetMatrix(step);
    bag->AddChild(top);
    top->Release();
    top = bag;
  }
  ZelRep* reps[] = {top};
  for (const char* name : {"deep.glb", "deep.obj", "deep.stl"}) {
    const std::string path = TempPath(name);
    int failed = 1;
    if (std::string(name).find(".glb") != std::string::npos)
      failed = ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString(path), 0);
    else if (std::string(name).find(".obj") != std::string::npos)
      failed = ZelSaveObj(reps, 1, ZelUnicodeString(path), 0);
    else
      failed = ZelSaveStl(reps, 1, ZelUnicodeString(path), 0);
    EXPECT_EQ(failed, 0) << name;
    std::remove(path.c_str());
  }
  std::remove(TempPath("deep.mtl").c_str());
  // The chain's release is the framework's; release it level by level so
  // that this test does not depend on how deep that may recurse.
  while (top && top->IsAKindOf(Zel3DBagRep::MetaObject())) {
    Zel3DBagRep* bag = static_cast<Zel3DBagRep*>(top);
    ZelRep* child = bag->GetNumberOfChildren() ? bag->GetChild(0) : nullptr;
    if (child) child->AddRef();
    bag->Release();
    top = child;
  }
  if (top) top->Release();
}

TEST(HostileScenes, ExplodingSharingFailsCleanly) {
  // Each level holds the one below twice: 2^40 paths to the cube.
  ZelRep* level = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  for (int i = 0; i < 40; ++i) {
    Zel3DBagRep* bag = new Zel3DBagRep;
    bag->AddChild(level);
    bag->AddChild(level);
    level->Release();
    level = bag;
  }
  ZelRep* reps[] = {level};
  const std::string path = TempPath("explode.glb");
  EXPECT_EQ(ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString(path), 0), 1);
  EXPECT_EQ(ZelSaveStl(reps, 1, ZelUnicodeString(path), 0), 1);
  EXPECT_TRUE(ReadBytes(path).empty());  // nothing written
  level->Release();
}

TEST(HostileScenes, NonFiniteValuesAndBadOffsetsGiveValidFiles) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A face with a NaN corner, a zero normal and offsets beyond its array.
  const float v[9] = {0, 0, 0, 1, 0, 0, nan, 1, 0};
  const float n[9] = {0, 0, 0, 0, 0, 1, 0, 0, 1};
  const int triangles[9] = {0, 3, 6, 0, 3, 99, -3, 0, 3};
  Zel3DFaceGP* face = new Zel3DFaceGP(v, 9, n, 9, triangles, 3, nullptr, 0, nullptr, nullptr, 0,
                                      nullptr, nullptr, 0, 0);
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  rep->AddGeomFace(face, nullptr);
  face->Release();
  Zel3DBagRep* bad = new Zel3DBagRep;  // a matrix with an infinite axis
  bad->SetMatrix(Zel4x4Matrix(ZelMathVectorf(inf, 0, 0), ZelMathVectorf(0, 1, 0),
                              ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 0, 0)));
  bad->AddChild(rep);
  ZelRep* reps[] = {rep, bad};
  const std::string path = TempPath("nonfinite.gltf");
  ASSERT_EQ(ZelSaveGltf(reps, 2, nullptr, ZelUnicodeString(path), 0), 0);
  GltfFile f = ReadGltf(path);
  ASSERT_TRUE(f.ok) << f.error;
  for (size_t a = 0; a < f.doc["accessors"].size(); ++a)
    for (float x : ReadAccessor(f, int(a))) EXPECT_TRUE(std::isfinite(x));
  // One triangle of the three is usable.
  EXPECT_EQ(f.doc["accessors"][f.doc["meshes"][0]["primitives"][0]["indices"].get<int>()]["count"],
            3);
  std::remove(path.c_str());
  rep->Release();
  bad->Release();
}

}  // namespace
