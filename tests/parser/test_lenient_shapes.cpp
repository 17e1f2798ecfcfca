// Conversion of the lenient profile's Inventor and VRML97-style nodes: per
// node a small scene and what it gives (triangles, segments, points and
// their box), a VRML97 shape against the same shape written as VRML 1.0,
// and the exact profile, which keeps them unknown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "import/state.h"
#include "parser/node.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

namespace {

using spine_test::Scene;

// Switches the import profile to lenient for as long as an object of this class lives and puts the
// earlier value back in the destructor. The profile is a setting shared by the tests in the
// process, so it has to be restored on every way out of a test, including the early returns made
// by ASSERT macros and GTEST_SKIP. ExactProfileKeepsThemUnknown relies on this, as it asserts the
// exact profile and sets nothing itself.
class Lenient {
 public:
  // The initializer reads the current profile before the body replaces it; reading it after the
  // call would save the lenient value and leave later tests with it.
  Lenient() : saved_(ZelGetVrmlImportProfile()) {
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  }
  ~Lenient() { ZelSetVrmlImportProfile(saved_); }

 private:
  int saved_;
};

// Both corners start at zero, so a row that expects no geometry can write {} for its box.
struct Box {
  float lo[3] = {0, 0, 0};
  float hi[3] = {0, 0, 0};
};

// Folds the points of all three lists into one box. The first point found, in whichever list, sets
// both corners, so the zeros of a fresh Box do not pull the origin in: (1,2,3) and (4,5,6) give lo
// (1,2,3) and hi (4,5,6), not lo (0,0,0). With three empty lists the box stays all zero.
Box boxOf(const std::vector<ZelMathPointf>& a, const std::vector<ZelMathPointf>& b,
          const std::vector<ZelMathPointf>& c) {
  Box box;
  bool first = true;
  for (const auto* list : {&a, &b, &c}) {
    for (const ZelMathPointf& p : *list) {
      const float v[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        // The two tests are independent, not an if/else, because the first point has to set lo and
        // hi alike.
        if (first || v[k] < box.lo[k]) box.lo[k] = v[k];
        if (first || v[k] > box.hi[k]) box.hi[k] = v[k];
      }
      // Cleared only after the axis loop, as y and z of the first point must seed the box just as
      // x does.
      first = false;
    }
  }
  return box;
}

// One table entry: the node under test, its scene text and the expected counts and box. The counts
// are of whole triangles and segments, while the walk returns their corners and ends, so the test
// multiplies by 3 and 2.
struct Row {
  const char* node;
  std::string scene;  // inside one top-level Separator
  size_t triangles;
  size_t segments;
  size_t points;
  Box box;
};

// An absolute tolerance that must stay well below the smallest box in the table, the cube in
// millimetres with its sides at 0.001 from the centre.
const float kEps = 1e-4f;

TEST(LenientShapes, EveryNodeConverts) {
  // Points 0 to 3 are a unit square and 4 to 6 a separate triangle at x 2 to 3, so the box tells
  // which points a node used. With startIndex 4 only the triangle remains and the box starts at x
  // = 2; a strip of five points takes points 0 to 4 and ends at x = 2. Changing these points
  // changes the expected values of many rows.
  const std::string square =
      "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 3 0 0, 3 1 0 ] }\n";
  // A square of side 2. In the VRMLTransform row its corners 0, 1 and 2 are scaled by 2 and then
  // moved by 10 in x, and the Translation before the group adds 5 in z: x runs from 10 to 14, y
  // from 0 to 4, z is 5.
  const std::string vrmlCoords = "coord VRMLCoordinate { point [ 0 0 0, 2 0 0, 2 2 0, 0 2 0 ] }\n";
  // A face of n corners counts as n - 2 triangles, so faces of 4 and 3 corners give 3; a line
  // through n points gives n - 1 segments. A mesh of 3 by 2 points has 2 quads and gives 4
  // triangles. The 4 by 4 mesh needs 16 points, has 7 and gives none. The quarter turn about Z
  // maps (x, y) to (-y, x), which puts the unit square at x -1 to 0. Two Units in a row must give
  // 0.001; multiplied together they would give 0.00001.
  const Row rows[] = {
      {"FaceSet", square + "FaceSet { numVertices [ 4, 3 ] }", 3, 0, 0, {{0, 0, 0}, {3, 1, 0}}},
      {"FaceSet from startIndex, -1 takes the rest",
       square + "FaceSet { startIndex 4 numVertices -1 }",
       1,
       0,
       0,
       {{2, 0, 0}, {3, 1, 0}}},
      {"FaceSet with VertexProperty",
       square + "FaceSet { numVertices 3 vertexProperty VertexProperty { vertex [ 0 0 0, 5 0 0, 0 "
                "5 0 ] } }",
       1,
       0,
       0,
       {{0, 0, 0}, {5, 5, 0}}},
      {"TriangleStripSet",
       square + "TriangleStripSet { numVertices 5 }",
       3,
       0,
       0,
       {{0, 0, 0}, {2, 1, 0}}},
      {"IndexedTriangleStripSet",
       square + "IndexedTriangleStripSet { coordIndex [ 0, 1, 3, 2, -1, 4, 5, 6 ] }",
       3,
       0,
       0,
       {{0, 0, 0}, {3, 1, 0}}},
      {"QuadMesh",
       "Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 0 1 0, 1 1 0, 2 1 0 ] }\n"
       "QuadMesh { verticesPerRow 3 verticesPerColumn 2 }",
       4,
       0,
       0,
       {{0, 0, 0}, {2, 1, 0}}},
      {"QuadMesh larger than its coordinates",
       square + "QuadMesh { verticesPerRow 4 verticesPerColumn 4 }",
       0,
       0,
       0,
       {}},
      {"IndexedFaceSet with VertexProperty",
       square + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] vertexProperty VertexProperty {\n"
                " vertex [ 0 0 0, 0 0 4, 0 4 4 ] orderedRGBA 0xff0000ff } }",
       1,
       0,
       0,
       {{0, 0, 0}, {0, 4, 4}}},
      {"IndexedLineSet with VertexProperty",
       "IndexedLineSet { coordIndex [ 0, 1, 2, -1 ] vertexProperty VertexProperty { vertex [ 0 0 "
       "0, 1 0 0, 1 7 0 ] } }",
       0,
       2,
       0,
       {{0, 0, 0}, {1, 7, 0}}},
      {"PointSet with VertexProperty",
       "PointSet { vertexProperty VertexProperty { vertex [ 1 2 3, 4 5 6 ] } }",
       0,
       0,
       2,
       {{1, 2, 3}, {4, 5, 6}}},
      {"RotationXYZ",
       square + "RotationXYZ { axis Z angle 1.57079633 } FaceSet { numVertices 4 }",
       2,
       0,
       0,
       {{-1, 0, 0}, {0, 1, 0}}},
      {"Units",
       "Units { units CENTIMETERS } Cube { }",
       12,
       0,
       0,
       {{-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}}},
      {"Units replace the Units before them",
       "Units { units CENTIMETERS } Units { units MILLIMETERS } Cube { }",
       12,
       0,
       0,
       {{-0.001f, -0.001f, -0.001f}, {0.001f, 0.001f, 0.001f}}},
      {"Units end with their Separator",
       "Separator { Units { units KILOMETERS } } Cube { }",
       12,
       0,
       0,
       {{-1, -1, -1}, {1, 1, 1}}},
      {"BaseColor", "BaseColor { rgb 1 0 0 } Cube { }", 12, 0, 0, {{-1, -1, -1}, {1, 1, 1}}},
      {"Separator with Inventor fields",
       "Separator { renderCaching ON boundingBoxCaching OFF renderCulling AUTO pickCulling OFF "
       "Cube { } }",
       12,
       0,
       0,
       {{-1, -1, -1}, {1, 1, 1}}},
      {"nodes without geometry",
       "DrawStyle { style LINES lineWidth 2 linePattern 0xff00 } Complexity { value 0.8 }\n"
       "Callback { } Label { label \"x\" }\n"
       "PickStyle { style UNPICKABLE } LightModel { model BASE_COLOR } Cube { }",
       12,
       0,
       0,
       {{-1, -1, -1}, {1, 1, 1}}},
      {"VRMLShape with VRMLIndexedFaceSet",
       "VRMLShape { appearance VRMLAppearance { material VRMLMaterial { diffuseColor 1 0 0 } }\n"
       " geometry VRMLIndexedFaceSet { " +
           vrmlCoords + " coordIndex [ 0, 1, 2, 3 ] } }",
       2,
       0,
       0,
       {{0, 0, 0}, {2, 2, 0}}},
      {"VRMLGroup and VRMLTransform",
       "Translation { translation 0 0 5 }\n"
       "VRMLGroup { children [ VRMLTransform { translation 10 0 0 scale 2 2 2 children\n"
       "  VRMLShape { geometry VRMLIndexedFaceSet { " +
           vrmlCoords + " coordIndex [ 0, 1, 2, -1 ] } } } ] }",
       1,
       0,
       0,
       {{10, 0, 5}, {14, 4, 5}}},
      {"VRMLSwitch shows its choice",
       "VRMLSwitch { whichChoice 1 choice [\n"
       "  VRMLShape { geometry VRMLIndexedFaceSet { " +
           vrmlCoords +
           " coordIndex [ 0, 1, 2 ] } }\n"
           "  VRMLShape { geometry VRMLIndexedFaceSet { " +
           vrmlCoords + " coordIndex [ 0, 1, 2, 3 ] } } ] }",
       2,
       0,
       0,
       {{0, 0, 0}, {2, 2, 0}}},
      {"VRMLSwitch without a choice", "VRMLSwitch { choice VRMLShape { } }", 0, 0, 0, {}},
      {"VRMLIndexedLineSet",
       "VRMLShape { geometry VRMLIndexedLineSet { " + vrmlCoords + " coordIndex [ 0, 1, 2 ] } }",
       0,
       2,
       0,
       {{0, 0, 0}, {2, 2, 0}}},
      {"VRMLPointSet with colours",
       "VRMLShape { geometry VRMLPointSet { " + vrmlCoords +
           " color VRMLColor { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 1 ] } } }",
       0,
       0,
       4,
       {{0, 0, 0}, {2, 2, 0}}},
      {"VRMLShape sharing nodes by USE",
       "VRMLShape { geometry DEF F VRMLIndexedFaceSet { " + vrmlCoords +
           " coordIndex [ 0, 1, 2, -1 ] } }\n"
           "Translation { translation 0 0 1 } VRMLShape { geometry USE F }",
       2,
       0,
       0,
       {{0, 0, 0}, {2, 2, 1}}},
  };
  Lenient lenient;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.node);
    spine_test::MessageLog log;
    Scene scene = spine_test::loadText("Separator {\n" + r.scene + "\n}", "lenient.wrl", &log);
    // Records the failure and goes on, where an ASSERT would return and leave the remaining rows
    // untested.
    if (scene == nullptr) {
      ADD_FAILURE() << log.errors();
      continue;
    }
    // Counts alone would not show a node or field that was skipped with a warning, for instance in
    // the rows where a plain Cube supplies all the geometry.
    EXPECT_EQ(log.warnings(), "");
    const spine_test::Geometry g = spine_test::walk(scene.get());
    EXPECT_EQ(g.triangleCorners.size(), 3 * r.triangles);
    EXPECT_EQ(g.segmentEnds.size(), 2 * r.segments);
    EXPECT_EQ(g.points.size(), r.points);
    // An empty scene has no box to compare; the three counts above have already checked it.
    if (r.triangles + r.segments + r.points == 0) continue;
    const Box box = boxOf(g.triangleCorners, g.segmentEnds, g.points);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(box.lo[k], r.box.lo[k], kEps) << "axis " << k;
      EXPECT_NEAR(box.hi[k], r.box.hi[k], kEps) << "axis " << k;
    }
  }
}

// Turns each triangle into one text made of its sorted corners, then sorts these texts, so that
// two scenes compare equal whatever the order of their triangles or the corner each one starts
// from. The direction in which the corners run is lost too. Repeated triangles stay in the list
// and count.
std::vector<std::string> sortedCorners(const spine_test::Geometry& g) {
  std::vector<std::string> out;
  // Written as i + 2 < size because size() is unsigned: size() - 2 would wrap to a huge number for
  // an empty list.
  for (size_t i = 0; i + 2 < g.triangleCorners.size(); i += 3) {
    std::vector<std::string> t = {spine_test::str(g.triangleCorners[i]),
                                  spine_test::str(g.triangleCorners[i + 1]),
                                  spine_test::str(g.triangleCorners[i + 2])};
    std::sort(t.begin(), t.end());
    out.push_back(t[0] + t[1] + t[2]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A VRML97-style shape gives the triangles of the same shape in VRML 1.0.
TEST(LenientShapes, Vrml97ShapeMatchesVrml1) {
  Lenient lenient;
  const std::string points = "0 0 0, 2 0 0, 2 2 0, 0 2 0, 0 0 2, 2 0 2";
  // Two quads that share the edge from point 0 to point 1, one in the plane z = 0 and one in y =
  // 0. Each gives 2 triangles, hence the 4 expected below.
  const std::string indices = "0, 1, 2, 3, -1, 0, 1, 5, 4, -1";
  Scene vrml97 = spine_test::loadText(
      "VRMLShape { geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point [ " + points +
          " ] } coordIndex [ " + indices + " ] } }",
      "shape97.wrl");
  Scene vrml1 = spine_test::loadText("Separator { Coordinate3 { point [ " + points +
                                         " ] } IndexedFaceSet { coordIndex [ " + indices + " ] } }",
                                     "shape1.wrl");
  ASSERT_NE(vrml97, nullptr);
  ASSERT_NE(vrml1, nullptr);
  const std::vector<std::string> a = sortedCorners(spine_test::walk(vrml97.get()));
  // Pins the count first, since two scenes without any triangles would also compare equal.
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a, sortedCorners(spine_test::walk(vrml1.get())));
}

// A file with a valid header and no nodes is an empty scene, with a warning.
TEST(LenientShapes, FileWithoutNodesIsAnEmptyScene) {
  Lenient lenient;
  spine_test::MessageLog log;
  Scene scene = spine_test::loadText("# nothing but a comment", "empty.wrl", &log);
  ASSERT_NE(scene, nullptr) << log.errors();
  EXPECT_EQ(log.warnings(), "The file holds no nodes: the scene is empty\n");
  const spine_test::Geometry g = spine_test::walk(scene.get());
  EXPECT_TRUE(g.triangleCorners.empty() && g.segmentEnds.empty() && g.points.empty());
}

// Stages of VRML97 groups nested almost to the limit, each defined inside a
// choice that its switch does not show and each using the stage before: the
// first conversion of the last stage would run 40 x 1999 groups deep. The
// load ends without exhausting the stack, keeping what lies within its depth.
TEST(LenientShapes, GroupsDeeperThanTheNestingThroughUse) {
  Lenient lenient;
  // A stage holds this many groups, the DEFined one and depth - 1 inside it; the switch around
  // them brings the nesting to kMaxNestingDepth.
  const int depth = QvNode::kMaxNestingDepth - 1;
  std::string text =
      "DEF S0 VRMLShape { geometry VRMLPointSet { coord VRMLCoordinate { point [ 1 2 3 ] } } }\n";
  // Stage s refers to stage s - 1, so the stages must be written in rising order for each USE to
  // follow its DEF.
  for (int s = 1; s <= 40; ++s) {
    text += "VRMLSwitch { choice DEF S" + std::to_string(s) + " VRMLGroup { children [";
    for (int i = 1; i < depth; ++i) text += " VRMLGroup { children";
    text += " USE S" + std::to_string(s - 1) + " ";
    // Must run as often as the loop that opens the inner groups, or the braces no longer balance;
    // the text after it closes the DEFined group and the switch.
    for (int i = 1; i < depth; ++i) text += "}";
    text += "] } }\n";
  }
  {
    // One stage is within the depth: its point is shown.
    spine_test::MessageLog log;
    // The text still holds all forty definitions; only the last line, the USE, differs between the
    // two loads.
    Scene scene = spine_test::loadText(text + "USE S1\n", "deep97.wrl", &log);
    ASSERT_NE(scene, nullptr) << log.errors();
    EXPECT_GE(spine_test::walk(scene.get()).points.size(), 1u);
  }
  // Forty stages nest far deeper than any body: the load fails cleanly, as
  // for VRML 1.0 groups, instead of exhausting the stack.
  spine_test::MessageLog log;
  Scene scene = spine_test::loadText(text + "USE S40\n", "deep97.wrl", &log);
  EXPECT_EQ(scene, nullptr);
  EXPECT_NE(log.errors().find(QvState::kTooDeepMessage), std::string::npos) << log.errors();
}

// The exact profile does not know these types.
TEST(LenientShapes, ExactProfileKeepsThemUnknown) {
  // There is no guard object here: the test needs the exact profile to be in force already and
  // stops at once if another test left a different one.
  ASSERT_EQ(ZelGetVrmlImportProfile(), ZEL_VRML_PROFILE_EXACT);
  // Covers both unknown node types and unknown fields in known types, Separator and
  // IndexedFaceSet. Each must fail the load with some error, whose wording is left open.
  for (const char* body : {"FaceSet { }", "VRMLShape { }", "Separator { renderCaching ON }",
                           "IndexedFaceSet { vertexProperty NULL }"}) {
    SCOPED_TRACE(body);
    spine_test::MessageLog log;
    Scene scene = spine_test::loadText(body, "exact.wrl", &log);
    EXPECT_EQ(scene, nullptr);
    EXPECT_NE(log.errors(), "");
  }
}

}  // namespace

namespace {

// The corpus files that keep their geometry in Inventor and VRML97-style
// nodes load with all of it and no warning: their triangle counts (every
// strip triangle, face and primitive of the file; a few degenerate strip
// triangles give none) and boxes.
TEST(LenientShapes, HybridCorpusFilesKeepTheirGeometry) {
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/real/";
  struct File {
    const char* name;
    size_t triangles;
    size_t points;
    Box box;
  } files[] = {
      {"015_kautham_kuka_hybrid_toolkit.wrl",
       35372,
       0,
       {{-80.9982f, -207.29f, 0}, {207.29f, 207.981f, 1385.29f}}},
      {"016_kautham_bronco_hybrid_3mb.wrl",
       43606,
       0,
       {{-92.8829f, -23.2894f, -315.75f}, {73.761f, 53.4436f, -203.161f}}},
      {"024_kautham_ah_support_cylinder_toolkit.wrl", 1304, 0, {{-35, -35, -27}, {35, 35, 16}}},
      {"025_kautham_ur5_base_axis_cone_cylinder.wrl",
       2463,
       0,
       {{-73.5f, -81.4226f, -5}, {207.29f, 207.29f, 207.29f}}},
      {"026_kautham_rtx90_base_mobile_cube.wrl", 3810, 0, {{-200, -200, -100}, {200, 200, 247}}},
      {"035_kautham_tx90_wrist_units_2p7mb.wrl",
       12886,
       0,
       {{0.0656904f, 1.8348f, 0}, {0.422242f, 2.25577f, 1.428f}}},
      {"010_blender249_kit_sideboard.wrl",
       380,
       0,
       {{-6.75737f, 3.9183f, 0.037028f}, {-5.50657f, 4.91929f, 0.932018f}}},
      {"013_off2vrml_glass_1995.wrl",
       1536,
       0,
       {{-0.299545f, -0.299545f, 0}, {0.299545f, 0.299545f, 1.79255f}}},
  };
  Lenient lenient;
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir + f.name;
    // An unreadable or empty file counts as a missing corpus. The skip returns from the whole
    // test, so the files after it are not tried either.
    if (spine_test::readFile(path).empty()) GTEST_SKIP() << "real corpus not found under " << dir;
    spine_test::MessageLog log;
    Scene scene(ZelLoadVrml(path.c_str()));
    ASSERT_NE(scene, nullptr) << log.errors();
    EXPECT_EQ(log.warnings(), "");
    const spine_test::Geometry g = spine_test::walk(scene.get());
    EXPECT_EQ(g.triangleCorners.size() / 3, f.triangles);
    const Box b = boxOf(g.triangleCorners, g.segmentEnds, g.points);
    for (int k = 0; k < 3; ++k) {
      // The tolerance grows with the value, as the boxes range from hundredths to over a thousand
      // units and are written with about six digits: near 0 it is 0.001, at 1385.29 about 1.39.
      // The added 1 keeps it from vanishing where the expected value is 0.
      EXPECT_NEAR(b.lo[k], f.box.lo[k], 1e-3f * (1 + std::fabs(f.box.lo[k]))) << "axis " << k;
      EXPECT_NEAR(b.hi[k], f.box.hi[k], 1e-3f * (1 + std::fabs(f.box.hi[k]))) << "axis " << k;
    }
  }
}

}  // namespace
