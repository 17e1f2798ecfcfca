// Rep graphs far deeper than any call stack: releasing them and walking them
// use no recursion per level.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "tests/platform/support_geometry.h"

namespace {

// As deep as the chain of shared stages a hostile file makes through USE.
constexpr int kDepth = 140000;

ZelSurfacicRep* UnitTriangle() {
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  ZelVizVertexBuffer* buffer = new ZelVizVertexBuffer(xyz, 3, nullptr, 0);
  const int triangle[3] = {0, 3, 6};
  Zel3DFaceGP* face =
      new Zel3DFaceGP(buffer, triangle, 1, nullptr, 0, nullptr, nullptr, 0, nullptr);
  rep->SetVertexBuffer(buffer);
  rep->AddGeomFace(face, nullptr);
  face->Release();
  buffer->Release();
  return rep;
}

// Levels of a chain: each holds the one below (twice when shared), as a bag
// or as a level-of-detail rep's level, with a translation of 1 along x.
enum class Link { kBag, kSharedBag, kLevelOfDetail };

ZelRep* Chain(int depth, Link link) {
  ZelRep* below = UnitTriangle();
  Zel4x4Matrix step(ZelMathVectorf(1, 0, 0));
  for (int i = 0; i < depth; ++i) {
    Zel3DBagRep* bag = new Zel3DBagRep;
    bag->SetMatrix(step);
    bag->AddChild(below);
    if (link == Link::kSharedBag) bag->AddChild(below);
    below->Release();
    if (link == Link::kLevelOfDetail) {
      Zel3DLodRep* lod = new Zel3DLodRep;
      lod->AddLevel(bag, 0);
      bag->Release();
      below = lod;
    } else {
      below = bag;
    }
  }
  return below;
}

TEST(DeepGraph, ReleaseNeverNestsDestructors) {
  const struct {
    const char* name;
    Link link;
    long objects;  // per level
  } cases[] = {
      {"bags", Link::kBag, 1},
      {"bags holding the one below twice", Link::kSharedBag, 1},
      {"levels of detail around bags", Link::kLevelOfDetail, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = ZelBaseUnknown::GetLiveObjectCount();
    ZelRep* root = Chain(kDepth, c.link);
    // The triangle's rep, buffer and face, and the levels.
    EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before + 3 + c.objects * kDepth);
    EXPECT_EQ(root->Release(), 0u);
    EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before) << "everything deleted by then";
  }
}

TEST(DeepGraph, ReleaseFromInsideADestructorStillDeletesEverything) {
  // A chain held by a bag that is itself inside another bag: the deferred
  // deletions of the inner chain run before the outermost Release returns.
  const long before = ZelBaseUnknown::GetLiveObjectCount();
  Zel3DBagRep* outer = new Zel3DBagRep;
  Zel3DBagRep* middle = new Zel3DBagRep;
  ZelRep* chain = Chain(1000, Link::kBag);
  middle->AddChild(chain);
  outer->AddChild(middle);
  outer->AddChild(chain);
  chain->Release();
  middle->Release();
  EXPECT_EQ(outer->Release(), 0u);
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before);
}

class DepthSink : public CollectingSink {
 public:
  void OnRep(const ZelRep&, int depth) override {
    ++reps;
    deepest = std::max(deepest, depth);
  }
  long reps = 0;
  int deepest = 0;
};

TEST(DeepGraph, WalkReachesTheBottomOfAnyDepth) {
  ZelRep* root = Chain(kDepth, Link::kLevelOfDetail);
  DepthSink sink;
  ZelWalkGeometry(root, sink);
  EXPECT_EQ(sink.deepest, 2 * kDepth) << "a level of detail and its bag per level";
  EXPECT_EQ(sink.reps, 2L * kDepth + 1);
  ASSERT_EQ(sink.triangles.size(), 1u);
  // Integers up to 2^24 add up exactly in single precision.
  EXPECT_EQ(sink.triangles[0].a.x, static_cast<float>(kDepth));
  EXPECT_EQ(sink.triangles[0].b.x, static_cast<float>(kDepth + 1));
  root->Release();
}

TEST(DeepGraph, WalkEntersABagThatHoldsItselfOnce) {
  // A host can make a cycle; the walk shows what lies on the way once and
  // ends.
  Zel3DBagRep* a = new Zel3DBagRep;
  Zel3DBagRep* b = new Zel3DBagRep;
  ZelSurfacicRep* triangle = UnitTriangle();
  a->AddChild(b);
  b->AddChild(triangle);
  b->AddChild(a);
  b->AddChild(b);
  triangle->Release();
  DepthSink sink;
  ZelWalkGeometry(a, sink);
  EXPECT_EQ(sink.triangles.size(), 1u);
  EXPECT_EQ(sink.reps, 3) << "a, b and the triangle";
  // Siblings that share a bag are both shown: only the path is checked.
  Zel3DBagRep* twice = new Zel3DBagRep;
  twice->AddChild(b);
  twice->AddChild(b);
  DepthSink shared;
  ZelWalkGeometry(twice, shared);
  EXPECT_EQ(shared.triangles.size(), 2u);
  twice->Release();
  // Break the cycle, then release.
  b->RemoveChild(2);
  b->RemoveChild(1);
  EXPECT_EQ(b->GetNumberOfChildren(), 1);
  b->Release();
  EXPECT_EQ(a->Release(), 0u);
}

}  // namespace
