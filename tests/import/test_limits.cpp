// The allowance for repeated conversion work: what a load converts again
// through USE once the allowance is spent, and how far ordinary reuse goes.
#include <set>
#include <string>

#include "import/state.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/material.h"
#include "tests/import/spine_support.h"

using spine_test::describe;
using spine_test::loadText;
using spine_test::Scene;

namespace {

// Parses the nodes and converts them like a load, with `repeatWork` units of
// the state's allowance for repeated work already spent; `inspect` sees the
// root and the state after the conversion.
template <typename Inspect>
void convertWithRepeatWork(const std::string& nodes, long long repeatWork, Inspect inspect) {
  const std::string text = "#VRML V1.0 ascii\n" + nodes + "\n";
  QvDB::init();
  QvNode* graph = nullptr;
  int parsed = 0;
  {
    spine_test::MessageLog dropped;  // the warning for several top-level nodes
    parsed = QvDB::readBuffer(text.data(), text.size(), graph);
  }
  ASSERT_TRUE(parsed && graph) << nodes;
  {
    QvState state;
    state.repeatWork = repeatWork;
    Scene root(new Zel3DBagRep);
    ZelVisMapping mapping;
    mapping.SetBagRepRoot(root.get());
    ZelVisMapping::SetCurrentMapping(&mapping);
    graph->traverse(&state);
    ZelVisMapping::SetCurrentMapping(nullptr);
    inspect(root.get(), state);
  }
  graph->unref();
}

// The work the state counts for the first conversion of the nodes.
long long firstWorkOf(const std::string& nodes) {
  long long work = -1;
  convertWithRepeatWork(nodes, 0, [&](const ZelRep*, const QvState& state) {
    EXPECT_EQ(state.repeatWork, 0) << nodes;
    work = state.firstWork;
  });
  return work;
}

std::string convertWithAllowanceSpent(const std::string& nodes) {
  std::string result = "parse failed";
  convertWithRepeatWork(nodes, 1LL << 60,
                        [&](const ZelRep* root, const QvState&) { result = describe(root); });
  return result;
}

struct SpentCase {
  const char* name;
  const char* vrml;
  const char* expected;  // describe() of the root
};

TEST(RepeatedWork, ConversionsOnceTheAllowanceIsSpent) {
  const SpentCase cases[] = {
      {"shapes used again add nothing",
       "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
       "DEF F IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } DEF C Cube { } DEF S Sphere { } DEF K "
       "Cone { } "
       "DEF Y Cylinder { } DEF L IndexedLineSet { coordIndex [ 0, 1, -1 ] } DEF P PointSet { "
       "numPoints 1 } "
       "USE F USE C USE S USE K USE Y USE L USE P",
       "B(B(S S Sph Cone Cyl Ln P))"},
      {"first conversions are never limited", "Cube { } Cube { } Sphere { }", "B(B(S S Sph))"},
      {"point sets making the same points again add nothing",
       "Coordinate3 { point [ 0 0 0, 1 0 0 ] } PointSet { } PointSet { }", "B(B(P P))"},
      {"point sets sharing one list out make every point",
       "Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0 ] } PointSet { numPoints 1 } PointSet { "
       "startIndex 1 }",
       "B(B(P P P))"},
      {"a used separator keeps showing the bag it converted last",
       "DEF S Separator { Cube { } } USE S Material { diffuseColor 1 0 0 } USE S USE S",
       "B(B(B(B*1(S)) B(@1) B(@1) B(@1)))"},
      {"a shape used again inside a separator adds nothing there",
       "DEF C Cube { } DEF S Separator { USE C } USE S USE S", "B(B(S B(B*1()) B(@1) B(@1)))"},
  };
  for (const SpentCase& c : cases) {
    EXPECT_EQ(convertWithAllowanceSpent(c.vrml), c.expected) << c.name;
  }
}

int countSpheres(const ZelRep* rep, std::set<const ZelRep*>& seen) {
  if (!rep || !seen.insert(rep).second) return 0;
  if (rep->IsAKindOf(Zel3DSimpleSphereRep::MetaObject())) return 1;
  int count = 0;
  if (rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
    const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i)
      count += countSpheres(bag->GetChild(i), seen);
  }
  return count;
}

int spheresIn(const ZelRep* root) {
  std::set<const ZelRep*> seen;
  return countSpheres(root, seen);
}

// Each use of a Sphere node asks for a tessellated sphere (about 110 KB).
// With all but the work of about 100 spheres of the allowance spent, 300 uses
// convert a bounded part of them; with the allowance intact, ordinary reuse of
// a few hundred uses converts every one.
TEST(RepeatedWork, SphereUsedHundredsOfTimesStaysBounded) {
  std::string uses;
  for (int i = 0; i < 300; ++i) uses += "USE S\n";
  const std::string scene = "Separator { DEF S Sphere { }\n" + uses + "}";

  // What one sphere weighs, as the state itself counts a first conversion.
  const long long perSphere =
      firstWorkOf("Separator { Sphere { } }") - firstWorkOf("Separator { }");
  ASSERT_GT(perSphere, 1000) << "a tessellated sphere is real work";
  int converted = 0;
  // The allowance left for about 100 spheres (the scene's own first work, one
  // sphere, raises the limit by a little).
  convertWithRepeatWork(scene, QvState::kShapeRepeatAllowance - 100 * perSphere,
                        [&](const ZelRep* root, const QvState&) { converted = spheresIn(root); });
  EXPECT_GT(converted, 90) << "the allowance left still converts";
  EXPECT_LT(converted, 120) << "the uses beyond the allowance add nothing";

  Scene ordinary = loadText(scene);
  ASSERT_TRUE(ordinary);
  EXPECT_EQ(spheresIn(ordinary.get()), 301);
}

void collectTextureImages(const ZelRep* rep, std::set<const ZelRep*>& seen,
                          std::set<const void*>& materials, std::set<const void*>& images) {
  if (!rep || !seen.insert(rep).second) return;
  if (const ZelGraphicMaterial* m = rep->GetGraphicMaterial()) {
    materials.insert(m);
    images.insert(m->GetTextureImage());
  }
  if (rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
    const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i)
      collectTextureImages(bag->GetChild(i), seen, materials, images);
  }
}

// Each shape under a Texture2 gets a material of its own, and all of them
// share the one image read for the node (instead of reading and copying it
// once per shape).
TEST(RepeatedWork, ShapesUnderOneTextureShareItsImage) {
  const std::string jpeg = std::string(ZELVRML_TEST_DATA) + "/import/spine_red_4x2.jpg";
  Scene scene =
      loadText("Separator { Texture2 { filename \"" + jpeg + "\" } Cube { } Sphere { } Cube { } }");
  ASSERT_TRUE(scene);
  std::set<const ZelRep*> seen;
  std::set<const void*> materials, images;
  collectTextureImages(scene.get(), seen, materials, images);
  EXPECT_EQ(materials.size(), 3u);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NE(*images.begin(), nullptr);
}

}  // namespace
