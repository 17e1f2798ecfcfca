// Grouping nodes: the bags they open, DEF/USE reuse, LOD sags, and which
// property nodes stay in effect after each kind of group.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "import/colour.h"
#include "import/state.h"
#include "tests/import/spine_support.h"

using spine_test::describe;
using spine_test::loadText;
using spine_test::Scene;

namespace {

struct StructureCase {
  const char* name;
  const char* vrml;
  const char* expected;  // describe() of the root
};

// The root holds the bag of the file's top group; "B*n" / "@n" mark one bag
// object reached at several places.
const StructureCase kStructureCases[] = {
    {"separator with a cube", "Separator { Material { diffuseColor 1 0 0 } Cube { } }",
     "B(B(B(S)))"},
    {"nested groups", "Separator { Group { Cube { } } Cube { } }", "B(B(B(B(S) S)))"},
    {"empty groups add no bag",
     "Group { } Separator { } Switch { whichChild -3 } TransformSeparator { } WWWAnchor { } Cube { "
     "}",
     "B(B(S))"},
    {"empty LOD adds an empty level-of-detail bag", "LOD { } Cube { }", "B(B(L() S))"},
    {"switch -1 adds nothing", "Switch { Cube { } } Cube { }", "B(B(S))"},
    {"switch -3 converts every child", "Switch { whichChild -3 Cube { } Sphere { } }",
     "B(B(B(S Sph)))"},
    {"switch picks one child", "Switch { whichChild 1 Cube { } Sphere { } }", "B(B(B(Sph)))"},
    {"switch beyond the children adds an empty bag", "Switch { whichChild 2 Cube { } Sphere { } }",
     "B(B(B()))"},
    {"switch -2 adds an empty bag", "Switch { whichChild -2 Cube { } }", "B(B(B()))"},
    {"transform separator", "TransformSeparator { Cube { } }", "B(B(B(S)))"},
    {"anchor always has an instance bag", "WWWAnchor { Cube { } }", "B(B(B(B(S))))"},
    {"group used three times converts once", "DEF G Group { Cube { } } USE G USE G",
     "B(B(B(B*1(S)) B(@1) B(@1)))"},
    {"separator alternates conversion and reuse", "DEF S Separator { Cube { } } USE S USE S USE S",
     "B(B(B(B*1(S)) B(@1) B(B*2(S)) B(@2)))"},
    {"anchor reused", "DEF A WWWAnchor { Cube { } } USE A", "B(B(B(B*1(S)) B(@1)))"},
    {"transform separator reused", "DEF T TransformSeparator { Cube { } } USE T",
     "B(B(B(B*1(S)) B(@1)))"},
    {"switch reused", "DEF W Switch { whichChild 0 Cube { } } USE W", "B(B(B(B*1(S)) B(@1)))"},
    {"switch -1 reused adds nothing", "DEF W Switch { Cube { } } USE W Cube { }", "B(B(S))"},
    {"reuse under a transform", "DEF G Group { Cube { } } Translation { translation 1 0 0 } USE G",
     "B(B(B(B*1(S)) B(@1)))"},
    {"used group inside a separator used twice",
     "DEF S Separator { DEF G Group { Cube { } } USE G } USE S",
     "B(B(B(B*1(B(B*2(S)) B(@2))) B(@1)))"},
    {"nodes that convert to nothing",
     "AsciiText { string \"a\" } Info { } OrthographicCamera { } PerspectiveCamera { } "
     "WWWInline { Cube { } } ZelAssembly { type \"x\" visibility 0 } "
     "Foo { fields [ SFFloat size ] size 2 Cube { } } Cube { }",
     "B(B(S))"},
    {"property nodes add no rep",
     "DirectionalLight { } PointLight { } SpotLight { } FontStyle { } TextureCoordinate2 { } "
     "Texture2Transform { } Coordinate3 { } Normal { } NormalBinding { } MaterialBinding { } "
     "ShapeHints { } Material { } Texture2 { } Cube { }",
     "B(B(S))"},
};

TEST(Groups, BagStructure) {
  for (const StructureCase& c : kStructureCases) {
    Scene scene = loadText(c.vrml);
    ASSERT_TRUE(scene) << c.name;
    EXPECT_EQ(describe(scene.get()), c.expected) << c.name;
  }
}

TEST(Groups, UsedLodSharesItsLevels) {
  Scene scene = loadText("DEF L LOD { range [ 1 ] Cube { } Sphere { } } USE L");
  ASSERT_TRUE(scene);
  const std::string text = describe(scene.get());
  // Instance bag around the level-of-detail bag, then a bag holding it again.
  EXPECT_EQ(text.rfind("B(B(B(L*1(", 0), 0u) << text;
  EXPECT_NE(text.find(") B(@1)))"), std::string::npos) << text;
}

const Zel3DLodRep* firstLod(const ZelRep* rep) {
  if (!rep) return nullptr;
  if (rep->IsAKindOf(Zel3DLodRep::MetaObject())) return static_cast<const Zel3DLodRep*>(rep);
  if (!rep->IsAKindOf(Zel3DBagRep::MetaObject())) return nullptr;
  const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
  for (int i = 0; i < bag->GetNumberOfChildren(); ++i) {
    if (const Zel3DLodRep* lod = firstLod(bag->GetChild(i))) return lod;
  }
  return nullptr;
}

struct SagCase {
  const char* name;
  const char* vrml;
  std::vector<float> sags;
};

TEST(Groups, LodSags) {
  const SagCase cases[] = {
      {"two ranges, three levels",
       "LOD { range [ 10, 20 ] Cube { } Cube { } Cube { } }",
       {0.002f, 0.004f, 0.008f}},
      {"empty range", "LOD { range [ ] Cube { } Cube { } }", {0.0f, 0.0f}},
      {"default range", "LOD { Cube { } Cube { } }", {0.0f, 0.0f}},
      {"more ranges than levels", "LOD { range [ 50, 100, 150 ] Cube { } }", {0.01f}},
  };
  for (const SagCase& c : cases) {
    Scene scene = loadText(c.vrml);
    const Zel3DLodRep* lod = firstLod(scene.get());
    ASSERT_NE(lod, nullptr) << c.name;
    ASSERT_EQ(lod->GetNumberOfLevels(), static_cast<int>(c.sags.size())) << c.name;
    for (int i = 0; i < lod->GetNumberOfLevels(); ++i) {
      EXPECT_FLOAT_EQ(lod->GetLevelSag(i), c.sags[i]) << c.name << ", level " << i;
    }
  }
}

// The last surface rep in depth-first order.
const ZelRep* lastSurface(const ZelRep* rep) {
  if (!rep) return nullptr;
  if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) return rep;
  if (!rep->IsAKindOf(Zel3DBagRep::MetaObject())) return nullptr;
  const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
  for (int i = bag->GetNumberOfChildren() - 1; i >= 0; --i) {
    if (const ZelRep* found = lastSurface(bag->GetChild(i))) return found;
  }
  return nullptr;
}

struct ScopeCase {
  const char* name;
  const char* vrml;
  unsigned red, green;  // of the last cube
};

TEST(Groups, PropertyScope) {
  const ScopeCase cases[] = {
      {"separator ends its material", "Separator { Material { diffuseColor 1 0 0 } } Cube { }", 55,
       55},
      {"group keeps its material", "Group { Material { diffuseColor 1 0 0 } } Cube { }", 255, 0},
      {"transform separator keeps its material",
       "TransformSeparator { Material { diffuseColor 1 0 0 } } Cube { }", 255, 0},
      {"switch keeps its material",
       "Switch { whichChild 0 Material { diffuseColor 1 0 0 } } Cube { }", 255, 0},
      {"LOD keeps its material", "LOD { Material { diffuseColor 1 0 0 } } Cube { }", 255, 0},
      {"anchor ends its material", "WWWAnchor { Material { diffuseColor 1 0 0 } } Cube { }", 55,
       55},
      {"separator restores the outer material",
       "Material { diffuseColor 0 1 0 } Separator { Material { diffuseColor 1 0 0 } Cube { } } "
       "Cube { }",
       0, 255},
      {"inner cube sees the inner material",
       "Material { diffuseColor 0 1 0 } Separator { Material { diffuseColor 1 0 0 } Cube { } }",
       255, 0},
      {"reused separator converts with the material in effect",
       "DEF S Separator { Cube { } } Material { diffuseColor 1 0 0 } USE S USE S", 255, 0},
  };
  for (const ScopeCase& c : cases) {
    Scene scene = loadText(c.vrml);
    const ZelRep* cube = lastSurface(scene.get());
    ASSERT_NE(cube, nullptr) << c.name;
    EXPECT_EQ(cube->GetGraphicAttributeSet().GetRed(), c.red) << c.name;
    EXPECT_EQ(cube->GetGraphicAttributeSet().GetGreen(), c.green) << c.name;
  }
}

}  // namespace

namespace {

// One probe Separator used under every grouping node and after different
// transforms: the bags it gets, which occurrences share converted content,
// and where each occurrence lands in world space.
TEST(Groups, ProbeUsedUnderEveryGroup) {
  const std::string path = std::string(ZELVRML_TEST_DATA) + "/import/spine_all_groups.wrl";
  Scene scene(ZelLoadVrml(path.c_str()));
  ASSERT_TRUE(scene);
  EXPECT_EQ(describe(scene.get()),
            "B(B(B("
            "B(B*1(P P)) B(@1) "    // converted, then reused after the translation
            "B(B(B*2(P P))) "       // Group: converted
            "B(B(@2)) "             // TransformSeparator: reused
            "B(B(B(B*3(P P)))) "    // Switch child 1: converted inside its Separator
            "L(B(B(@3)) B(B(S))) "  // LOD: level 0 reuses, level 1 holds the cube
            "B(B(B(B*4(P P)))) "    // WWWAnchor: instance bag, converted
            "B(@4))))");            // after the matrix: reused
  // The Group's quarter turn stays in effect after it.
  const std::vector<std::string> expected = {
      "(0, 0, 0)",  "(1, 0, 0)",  "(10, 0, 0)", "(11, 0, 0)", "(10, 0, 0)", "(10, 1, 0)",
      "(10, 0, 0)", "(10, 2, 0)", "(5, 0, 0)",  "(5, 1, 0)",  "(10, 0, 0)", "(10, 1, 0)",
      "(10, 0, 0)", "(10, 1, 0)", "(10, 0, 3)", "(10, 1, 3)"};
  const spine_test::Geometry g = spine_test::walk(scene.get());
  ASSERT_EQ(g.points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Rounded to 5 digits: a quarter turn leaves tiny residues near zero.
    char text[64];
    std::snprintf(text, sizeof text, "(%.5g, %.5g, %.5g)",
                  std::round(g.points[i].x * 1e4f) / 1e4f + 0.0f,
                  std::round(g.points[i].y * 1e4f) / 1e4f + 0.0f,
                  std::round(g.points[i].z * 1e4f) / 1e4f + 0.0f);
    EXPECT_EQ(text, expected[i]) << "point " << i;
  }
}

}  // namespace

namespace {

void collectSurfaces(const ZelRep* rep, std::set<const ZelRep*>& bags,
                     std::set<const ZelRep*>& surfaces) {
  if (!rep) return;
  if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) {
    surfaces.insert(rep);
  } else if (rep->IsAKindOf(Zel3DBagRep::MetaObject()) && bags.insert(rep).second) {
    const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i)
      collectSurfaces(bag->GetChild(i), bags, surfaces);
  }
}

// Separators used ten times at each of eight levels: converting every second
// occurrence again would make 5^8 (about 390000) cubes; the allowance for
// repeated conversions keeps the number of converted cubes bounded while every occurrence
// still shows its cube.
TEST(Groups, NestedUsedSeparatorsStayBounded) {
  constexpr int kLevels = 8;
  std::string text = "Separator { DEF L0 Separator { Cube { } }\n";
  for (int level = 1; level <= kLevels; ++level) {
    text += "DEF L" + std::to_string(level) + " Separator {";
    for (int i = 0; i < 10; ++i) text += " USE L" + std::to_string(level - 1);
    text += " }\n";
  }
  text += "}";
  Scene scene = loadText(text);
  ASSERT_TRUE(scene);
  std::set<const ZelRep*> bags, surfaces;
  collectSurfaces(scene.get(), bags, surfaces);
  EXPECT_GT(surfaces.size(), 1000u);
  EXPECT_LT(surfaces.size(), 100000u);
}

}  // namespace

namespace {

// A used Separator whose first conversion is large but whose uses repeat
// little work: every occurrence converts as it would without the allowance
// for repeated work. The third occurrence converts again, with the Material
// in effect there.
TEST(Groups, LargeUsedSeparatorStillConvertsAgain) {
  constexpr int kInfoNodes = 70000;  // weighed like any node, converted to nothing
  std::string body;
  body.reserve(kInfoNodes * 8);
  for (int i = 0; i < kInfoNodes; ++i) body += "Info { } ";
  Scene scene = loadText("DEF S Separator { " + body +
                         "Cube { } } USE S Material { diffuseColor 1 0 0 } USE S");
  ASSERT_TRUE(scene);
  EXPECT_EQ(describe(scene.get()), "B(B(B(B*1(S)) B(@1) B(B(S))))");
  const ZelRep* cube = lastSurface(scene.get());
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GetGraphicAttributeSet().GetRed(), 255u);
}

}  // namespace

namespace {

// Triangles of a scene as text, one "(x, y, z) (x, y, z) (x, y, z)" per line.
std::string triangleText(const Scene& scene) {
  const spine_test::Geometry g = spine_test::walk(scene.get());
  std::string out;
  for (size_t i = 0; i + 2 < g.triangleCorners.size(); i += 3)
    out += spine_test::str(g.triangleCorners[i]) + " " + spine_test::str(g.triangleCorners[i + 1]) +
           " " + spine_test::str(g.triangleCorners[i + 2]) + "\n";
  return out;
}

// Face colours of the scene's surface reps, in walk order, as "rrggbb" words.
std::string faceColours(const Scene& scene) {
  std::string out;
  for (const ZelSurfacicRep* rep : spine_test::repsOf<ZelSurfacicRep>(scene)) {
    for (int i = 0; i < rep->GeomNumberOfFaces(); ++i) {
      const ZelGraphicAttributeSet* set = rep->GeomFaceAttribut(i);
      char word[16];
      std::snprintf(word, sizeof word, "%02x%02x%02x%s ", set ? set->GetRed() : 0,
                    set ? set->GetGreen() : 0, set ? set->GetBlue() : 0,
                    set && set->IsTransparent() ? "t" : "");
      out += word;
    }
  }
  return out;
}

struct InheritedCase {
  const char* name;
  std::string vrml;       // the scene with the group used again
  std::string reference;  // the same scene with every use written out in full ("": none)
  const char* structure;  // describe() of the scene
};

// A group used again converts again when what it reads from outside differs
// from the conversion it would reuse (the result equals the scene written
// out in full), and shares the converted bag when it is the same.
TEST(Groups, ReuseFollowsTheInheritedState) {
  const char* const kLeg = "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }";
  const std::string a = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } ";
  const std::string b = "Coordinate3 { point [ 5 0 0, 6 0 0, 5 2 0 ] } ";
  const std::string leg = kLeg;
  const std::string red = "Material { diffuseColor 1 0 0 } ";
  const std::string green = "Material { diffuseColor 0 1 0 } ";
  const std::string hints = "ShapeHints { creaseAngle 1.2 } ";
  const InheritedCase cases[] = {
      {"separator under two coordinate lists",
       "Separator { " + a + "DEF L Separator { " + leg + " } } Separator { " + b + "USE L }",
       "Separator { " + a + "Separator { " + leg + " } } Separator { " + b + "Separator { " + leg +
           " } }",
       "B(B(B(B(B(S))) B(B(B(S)))))"},
      {"separator under the same coordinate list shares its bag",
       a + "DEF L Separator { " + leg + " } USE L",
       a + "Separator { " + leg + " } Separator { " + leg + " }", "B(B(B(B*1(S)) B(@1)))"},
      {"group under two materials", a + red + "DEF G Group { " + leg + " } " + green + "USE G",
       a + red + "Group { " + leg + " } " + green + "Group { " + leg + " }",
       "B(B(B(B(S)) B(B(S))))"},
      {"group back under the first state reuses the first bag",
       a + "DEF G Group { " + leg + " } Separator { " + red + "USE G } USE G", "",
       "B(B(B(B*1(S)) B(B(B(S))) B(@1)))"},
      {"group under the same material again",
       a + red + "DEF G Group { " + leg + " } Separator { USE G } USE G", "",
       "B(B(B(B*1(S)) B(B(@1)) B(@1)))"},
      {"inner group of a separator used under two lists",
       "Separator { " + a + "DEF S Separator { Group { " + leg + " } } } Separator { " + b +
           "USE S }",
       "Separator { " + a + "Separator { Group { " + leg + " } } } Separator { " + b +
           "Separator { Group { " + leg + " } } }",
       "B(B(B(B(B(B(S)))) B(B(B(B(S))))))"},
      {"transparency flag left for a shape without a material",
       "DEF G Group { Cube { } } Separator { Material { transparency 0.8 } Cube { } } USE G",
       "Group { Cube { } } Separator { Material { transparency 0.8 } Cube { } } Group { Cube { } }",
       "B(B(B(B(S)) B(S) B(B(S))))"},
      {"crease angle left by an earlier face set",
       a + "DEF G Group { " + leg + " } Separator { " + hints + leg + " } USE G", "",
       "B(B(B(B(S)) B(S) B(B(S))))"},
      {"switch, anchor and transform separator",
       "Separator { " + a +
           "DEF W Switch { whichChild 0 DEF T TransformSeparator { DEF N WWWAnchor { " + leg +
           " } } } } Separator { " + b + "USE W }",
       "Separator { " + a + "Switch { whichChild 0 TransformSeparator { WWWAnchor { " + leg +
           " } } } } Separator { " + b + "Switch { whichChild 0 TransformSeparator { WWWAnchor { " +
           leg + " } } } }",
       "B(B(B(B(B(B(B(B(S)))))) B(B(B(B(B(B(S))))))))"},
  };
  for (const InheritedCase& c : cases) {
    SCOPED_TRACE(c.name);
    transparentFlag = 0;  // what earlier loads left (a process-wide value)
    Scene scene = loadText(c.vrml);
    ASSERT_TRUE(scene);
    EXPECT_EQ(describe(scene.get()), c.structure);
    if (c.reference.empty()) continue;
    transparentFlag = 0;
    Scene reference = loadText(c.reference);
    ASSERT_TRUE(reference);
    EXPECT_EQ(triangleText(scene), triangleText(reference));
    EXPECT_EQ(faceColours(scene), faceColours(reference));
  }
}

// The four legs of a table: one DEFed Separator of two legs taking its points
// from the Coordinate3 in effect, used under a second list, gives four
// distinct legs, while the same scene with one shared list keeps sharing.
TEST(Groups, TableLegsUnderTwoCoordinateLists) {
  const std::string legs =
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } IndexedFaceSet { coordIndex [ 3, 4, 5, -1 ] }";
  Scene scene = loadText(
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 2 0 0, 3 0 0, 2 1 0 ] } "
      "DEF LEGS Separator { " +
      legs +
      " } } Separator { Coordinate3 { point [ 0 0 4, 1 0 4, 0 1 4, 2 0 4, 3 0 4, 2 1 4 ] } "
      "USE LEGS }");
  ASSERT_TRUE(scene);
  const spine_test::Geometry g = spine_test::walk(scene.get());
  ASSERT_EQ(g.triangleCorners.size(), 12u);
  std::set<std::string> distinct;
  for (size_t i = 0; i < g.triangleCorners.size(); i += 3)
    distinct.insert(spine_test::str(g.triangleCorners[i]));
  EXPECT_EQ(distinct.size(), 4u) << triangleText(scene);
}

// A group used under more states than it keeps conversions of still converts
// correctly under each of them.
TEST(Groups, ManyInheritedStatesStayCorrect) {
  std::string vrml = "DEF G Separator { IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }\n";
  std::string reference;
  for (int i = 0; i < 3 * QvState::kConversionsPerGroup; ++i) {
    const std::string x = std::to_string(i % (2 * QvState::kConversionsPerGroup));
    const std::string list =
        "Coordinate3 { point [ " + x + " 0 0, " + x + " 1 0, " + x + " 0 1 ] } ";
    vrml += list + "USE G\n";
    reference += list + "Separator { IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }\n";
  }
  Scene scene = loadText("Separator { Coordinate3 { point [ 9 9 9, 9 8 9, 9 9 8 ] } " + vrml + "}");
  Scene expected = loadText(
      "Separator { Coordinate3 { point [ 9 9 9, 9 8 9, 9 9 8 ] } "
      "Separator { IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }\n" +
      reference + "}");
  ASSERT_TRUE(scene);
  ASSERT_TRUE(expected);
  EXPECT_EQ(triangleText(scene), triangleText(expected));
}

}  // namespace
