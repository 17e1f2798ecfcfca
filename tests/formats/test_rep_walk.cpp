// The shared rep walk: which reps a visitor is handed, where, and under which
// imposed colour; and the face arrays that release computed geometry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/save_formats.h"
#include "import/load.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "support_formats.h"

namespace {

// Records every leaf as "name@depth:tag:x" (x the world translation's x),
// with the imposed colour's red where there is one.
class Recorder : public ZelRepVisitor {
 public:
  bool OnBag(const Zel3DBagRep& bag, const ZelRepPlace& at, long long* childTag) override {
    *childTag = at.tag + 10;
    return !(bag.GetName() && std::string(bag.GetName()) == "closed");
  }
  int OnLod(const Zel3DLodRep&, const ZelRepPlace&) override { return level; }
  void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override {
    std::string s = rep.GetName() ? rep.GetName() : "?";
    s += "@" + std::to_string(at.depth) + ":" + std::to_string(at.tag) + ":" +
         std::to_string(static_cast<int>(at.world.Get(3, 0)));
    if (at.imposed) s += " red" + std::to_string(at.imposed->GetRed());
    leaves.push_back(s);
  }
  bool KeepGoing() override { return stopAfter < 0 || static_cast<int>(leaves.size()) < stopAfter; }
  int level = 0;
  int stopAfter = -1;
  std::vector<std::string> leaves;
};

// A new cube named `name`, handed to its holder (which keeps its own
// reference).
void AddNamed(Zel3DBagRep* bag, Zel3DLodRep* lod, const char* name) {
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  cube->SetName(name);
  if (bag) bag->AddChild(cube);
  if (lod) lod->AddLevel(cube, 0);
  cube->Release();
}

TEST(RepWalk, VisitorSeesLeavesInOrderWithPlaceTagAndImposedColour) {
  // root(+1) { a, closed { hidden }, imposing(+2, red 200) { b }, lod { fine, coarse }, cycle }
  Zel3DBagRep* root = new Zel3DBagRep;
  root->SetMatrix(Translation(1, 0, 0));
  AddNamed(root, nullptr, "a");
  Zel3DBagRep* closed = new Zel3DBagRep;
  closed->SetName("closed");
  AddNamed(closed, nullptr, "inside closed");
  root->AddChild(closed);
  Zel3DBagRep* imposing = new Zel3DBagRep;
  imposing->SetMatrix(Translation(2, 0, 0));
  imposing->SetGraphicAttributeSet(Rgba(200, 0, 0));
  imposing->SetInheritanceFlags(ZelRep::kInheritColor);
  AddNamed(imposing, nullptr, "b");
  ZelSurfacicRep* hidden = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  hidden->SetName("hidden");
  hidden->GetGraphicAttributeSet().SetNoShow(1);
  imposing->AddChild(hidden);
  hidden->Release();
  root->AddChild(imposing);
  Zel3DLodRep* lod = new Zel3DLodRep;
  AddNamed(nullptr, lod, "fine");
  AddNamed(nullptr, lod, "coarse");
  root->AddChild(lod);
  root->AddChild(root);  // a bag that holds itself is not entered again
  for (ZelRep* r :
       {static_cast<ZelRep*>(closed), static_cast<ZelRep*>(imposing), static_cast<ZelRep*>(lod)})
    r->Release();

  struct Case {
    const char* name;
    int level, stopAfter;
    std::vector<std::string> leaves;
  };
  const std::vector<Case> cases = {
      {"first level", 0, -1, {"a@1:10:1", "b@2:20:3 red200", "fine@2:10:1"}},
      {"second level", 1, -1, {"a@1:10:1", "b@2:20:3 red200", "coarse@2:10:1"}},
      {"a level out of range walks none", 5, -1, {"a@1:10:1", "b@2:20:3 red200"}},
      {"the visitor stops the walk", 0, 1, {"a@1:10:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.level = c.level;
    r.stopAfter = c.stopAfter;
    ZelRep* reps[] = {nullptr, root};
    ZelWalkReps(reps, 2, r);
    EXPECT_EQ(r.leaves, c.leaves);
  }
  // The cycle stays in the graph: break it before releasing.
  root->RemoveChild(root->GetNumberOfChildren() - 1);
  root->Release();
}

TEST(RepWalk, ColourImposedByMonoWireOnlyWithThePlainBit) {
  struct Case {
    unsigned flags;
    bool imposes;
  };
  for (const Case& c : std::vector<Case>{{ZelRep::kInheritColor, true},
                                         {ZelRep::kInheritColor | ZelRep::kInheritColorAll, false},
                                         {ZelRep::kInheritColorAll, false},
                                         {0, false}}) {
    ZelMonoWireRep* wire = new ZelMonoWireRep;
    wire->SetInheritanceFlags(c.flags);
    EXPECT_EQ(ZelRepImposesColour(*wire), c.imposes) << c.flags;
    wire->Release();
  }
  Zel3DBagRep* bag = new Zel3DBagRep;
  bag->SetInheritanceFlags(ZelRep::kInheritColorAll);
  EXPECT_TRUE(ZelRepImposesColour(*bag));
  bag->Release();
}

TEST(RepWalk, FaceArraysReleaseComputedGeometryAndLeaveStoredAlone) {
  const float axis[] = {0, 0, 0, 0, 0, 1, 0, 1, 1};
  Zel3DCurvedPipeGP* pipe = new Zel3DCurvedPipeGP(axis, 3, 0.5f, 8);
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  for (int round = 0; round < 2; ++round) {
    {
      ZelFaceArrays a(*pipe);  // the sanitizers see a leak if it is not released
      int triangles = 0;
      a.ForEachTriangle([&](int, int, int) { ++triangles; });
      EXPECT_EQ(triangles, 2 * 2 * 8);
    }
    {
      ZelFaceArrays a(*static_cast<const Zel3DBoundingGP*>(cube->GeomFace(0)));
      EXPECT_NE(a.vertices, nullptr);
    }
    // Stored arrays are still there for the second round.
    ZelFaceArrays again(*static_cast<const Zel3DBoundingGP*>(cube->GeomFace(0)));
    EXPECT_NE(again.vertices, nullptr);
  }
  pipe->Release();
  cube->Release();
}

// Calls Get and Clear on every face of the leaves it is handed, as a host
// may do with any face it reads.
class GetAndClear : public ZelRepVisitor {
 public:
  void OnLeaf(const ZelRep& rep, const ZelRepPlace&) override {
    ZelForEachPrimitive(
        rep,
        [&](const ZelPrimitiveUse& use) {
          if (!use.primitive->IsAKindOf(Zel3DBoundingGP::MetaObject())) return;
          int flags, vc, nc, tc, sc, fc;
          const float *v, *n;
          const int *t, *st, *sv, *fa, *fv;
          static_cast<const Zel3DBoundingGP*>(use.primitive)
              ->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
          if (v) ++faces;
          Zel3DBoundingGP::Clear(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
          EXPECT_EQ(v, nullptr);
          EXPECT_EQ(vc, 0);
        },
        true);
  }
  int faces = 0;
};

// Clear after every Get, stored faces included, leaves the scene whole: a
// later save writes the same file as before.
TEST(RepWalk, ClearAfterEveryGetKeepsStoredFaces) {
  Zel3DBagRep* root =
      ZelLoadVrml((std::string(ZELVRML_SOURCE_DIR) + "/examples/house.wrl").c_str());
  ASSERT_NE(root, nullptr);
  const float axis[] = {0, 0, 0, 0, 0, 1, 0, 1, 1};
  Zel3DCurvedPipeRep* pipes = new Zel3DCurvedPipeRep;
  Zel3DCurvedPipeGP* pipe = new Zel3DCurvedPipeGP(axis, 3, 0.5f, 8);
  pipes->AddPrimitive(pipe);
  pipe->Release();
  root->AddChild(pipes);
  pipes->Release();
  ZelRep* reps[] = {root};
  const std::string before = TempPath("before_clear.glb"), after = TempPath("after_clear.glb");
  ASSERT_EQ(ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString(before), 0), 0);
  for (int round = 0; round < 2; ++round) {
    GetAndClear host;
    ZelWalkReps(reps, 1, host);
    EXPECT_GT(host.faces, 1);
  }
  ASSERT_EQ(ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString(after), 0), 0)
      << ZelSaveFormatsLastError();
  EXPECT_EQ(ReadBytes(after), ReadBytes(before));
  std::remove(before.c_str());
  std::remove(after.c_str());
  root->Release();
}

}  // namespace
