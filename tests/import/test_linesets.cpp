// IndexedLineSet and PointSet conversion: one line rep per segment of a
// polyline, one point rep per point, their colours under every
// material binding, their type value, and indices outside the lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "import/colour.h"
#include "import/load.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "tests/import/spine_support.h"

namespace {

using spine_test::Scene;

// Bodies in these tests are plain node lists with no header line and no enclosing node;
// loadInSeparator supplies what surrounds them, so the state nodes of one body cannot reach the
// next one.
Scene loadText(const std::string& body) { return spine_test::loadInSeparator(body); }
using spine_test::repsOf;

// Ten points on the x axis: point i is at (i, 0, 0), so a segment's end
// points name their coordinate indices.
const char* const kTenPoints =
    "Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0, 5 0 0, 6 0 0, 7 0 0, 8 0 0, 9 0 0 ] "
    "}\n";

// Eight distinct colours; colour i is kColours[i].
const char* const kEightColours =
    "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1, 1 1 0, 1 0 1, 0 1 1, 1 1 1, 0.5 0.5 0.5 ] }\n";
const unsigned kColours[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                 {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {127, 127, 127}};

// An expected line rep. Since point i lies at x = i, comparing the x of both ends with `from` and
// `to` is enough to identify the segment.
struct Segment {
  int from, to;  // coordinate indices of the end points
  int colour;    // index into kColours, -1 for the dark grey of no Material
};

// Builds the text for failure traces: both end points, taken from the six consecutive floats of
// the line primitive.
std::string describe(const Zel3DLineRep& rep) {
  const auto* line = static_cast<const Zel3DLineGP*>(rep.GetPrimitive());
  const float* p = line->GetPoints();
  // Six %g values of at most 12 characters each plus the punctuation come to about 80 characters,
  // so 128 holds them.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "(%g %g %g)-(%g %g %g)", p[0], p[1], p[2], p[3], p[4], p[5]);
  return buffer;
}

// Checks a whole attribute set against an entry of kColours, or against the grey 55 55 55 when
// `colour` is negative. Index 255, alpha 255 and type 0 are expected whatever the binding, for
// lines as well as points.
void expectColour(const ZelGraphicAttributeSet& set, int colour) {
  const unsigned grey[3] = {55, 55, 55};
  const unsigned* want = colour < 0 ? grey : kColours[colour];
  EXPECT_EQ(set.GetColorIndex(), 255u);
  EXPECT_EQ(set.GetRed(), want[0]);
  EXPECT_EQ(set.GetGreen(), want[1]);
  EXPECT_EQ(set.GetBlue(), want[2]);
  EXPECT_EQ(set.GetAlpha(), 255u);
  EXPECT_EQ(set.GetType(), 0u);
}

// Runs a table of bodies and compares the line reps one by one, in order, with the expected end
// points and colour. Order matters because the bindings hand out colours by counting segments,
// polylines or positions in coordIndex.
TEST(LineSet, SegmentsAndColours) {
  const std::string points = kTenPoints;
  const std::string colours = kEightColours;
  struct Row {
    const char* name;
    std::string body;
    std::vector<Segment> segments;  // in the order of the reps
  };
  // What is counted differs by binding. PER_PART counts skipped segments too: in [ 0, 99, 2, 3, -1
  // ] the segments 0-99 and 99-2 use slots 0 and 1, so 2-3 gets colour 2. PER_FACE counts a
  // one-point polyline, so 3-4 after the lone 5 gets colour 2. PER_VERTEX_INDEXED counts positions
  // including each -1: point 4 stands at position 5 of its list, and materialIndex[5] is 3.
  const Row rows[] = {
      {"one polyline of three points",
       points + "IndexedLineSet { coordIndex [ 0, 1, 2, -1 ] }",
       {{0, 1, -1}, {1, 2, -1}}},
      {"polyline left open at the end is kept",
       points + "IndexedLineSet { coordIndex [ 0, 1, 2 ] }",
       {{0, 1, -1}, {1, 2, -1}}},
      {"one-point polyline adds nothing",
       points + "IndexedLineSet { coordIndex [ 0, -1, 1, 2, -1 ] }",
       {{1, 2, -1}}},
      {"open polyline after a closed one",
       points + "IndexedLineSet { coordIndex [ 3, 4, -1, 5, 6 ] }",
       {{3, 4, -1}, {5, 6, -1}}},
      {"index beyond the points skips the segments that touch it",
       points + "IndexedLineSet { coordIndex [ 0, 1, 1000000, 2, 3, -1 ] }",
       {{0, 1, -1}, {2, 3, -1}}},
      {"negative index other than -1 skips its segments",
       points + "IndexedLineSet { coordIndex [ 4, -5, 5, 6, -1 ] }",
       {{5, 6, -1}}},
      {"no Coordinate3", "IndexedLineSet { coordIndex [ 0, 1, -1 ] }", {}},
      {"OVERALL: colour 0",
       points + colours +
           "MaterialBinding { value OVERALL }"
           "IndexedLineSet { coordIndex [ 0, 1, 2, -1 ] }",
       {{0, 1, 0}, {1, 2, 0}}},
      {"DEFAULT: colour 0",
       points + colours +
           "MaterialBinding { }"
           "IndexedLineSet { coordIndex [ 0, 1, 2, -1 ] }",
       {{0, 1, 0}, {1, 2, 0}}},
      {"PER_PART: one colour per segment",
       points + colours +
           "MaterialBinding { value PER_PART } IndexedLineSet { coordIndex [ 0, 1, 2, -1, 3, 4, -1 "
           "] }",
       {{0, 1, 0}, {1, 2, 1}, {3, 4, 2}}},
      {"PER_PART: a skipped segment keeps its colour slot",
       points + colours +
           "MaterialBinding { value PER_PART } IndexedLineSet { coordIndex [ 0, 99, 2, 3, -1 ] }",
       {{2, 3, 2}}},
      {"PER_VERTEX: the colour of the end vertex",
       points + colours +
           "MaterialBinding { value PER_VERTEX } IndexedLineSet { coordIndex [ 4, 7, -1 ] }",
       {{4, 7, 7}}},
      {"PER_FACE: one colour per polyline",
       points + colours +
           "MaterialBinding { value PER_FACE }"
           "IndexedLineSet { coordIndex [ 0, 1, 2, -1, 5, -1, 3, 4, -1 ] }",
       {{0, 1, 0}, {1, 2, 0}, {3, 4, 2}}},
      {"PER_FACE_INDEXED: materialIndex of the polyline, then colour 0",
       points + colours +
           "MaterialBinding { value PER_FACE_INDEXED }"
           "IndexedLineSet { coordIndex [ 0, 1, 2, -1, 3, 4, -1, 5, 6, -1 ] materialIndex [ 3, 5 ] "
           "}",
       {{0, 1, 3}, {1, 2, 3}, {3, 4, 5}, {5, 6, 0}}},
      {"PER_PART_INDEXED: materialIndex of the segment, then colour 0",
       points + colours +
           "MaterialBinding { value PER_PART_INDEXED }"
           "IndexedLineSet { coordIndex [ 0, 1, 2, -1, 3, 4, -1 ] materialIndex [ 6, 4 ] }",
       {{0, 1, 6}, {1, 2, 4}, {3, 4, 0}}},
      {"PER_VERTEX_INDEXED: materialIndex at the end vertex's position",
       points + colours +
           "MaterialBinding { value PER_VERTEX_INDEXED }"
           "IndexedLineSet { coordIndex [ 0, 1, 2, -1, 3, 4, -1 ] materialIndex [ 7, 6, 5, 0, 1, 3 "
           "] }",
       {{0, 1, 6}, {1, 2, 5}, {3, 4, 3}}},
      {"PER_VERTEX_INDEXED with the default materialIndex: colour 0",
       points + colours +
           "MaterialBinding { value PER_VERTEX_INDEXED } IndexedLineSet { coordIndex [ 0, 1, -1 ] "
           "}",
       {{0, 1, 0}}},
      {"no Material: dark grey",
       points + "MaterialBinding { value PER_PART } IndexedLineSet { coordIndex [ 0, 1, -1 ] }",
       {{0, 1, -1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto lines = repsOf<Zel3DLineRep>(scene);
    // Stops the row on a different count, because the loop below indexes row.segments with the
    // positions of the reps.
    ASSERT_EQ(lines.size(), row.segments.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("segment " + std::to_string(i) + " " + describe(*lines[i]));
      const auto* line = static_cast<const Zel3DLineGP*>(lines[i]->GetPrimitive());
      ASSERT_NE(line, nullptr);
      ASSERT_EQ(line->GetPointCount(), 2);
      const float* p = line->GetPoints();
      // Exact comparison is fine here: the coordinates are small whole numbers and no transform
      // node stands in these bodies.
      EXPECT_EQ(p[0], float(row.segments[i].from));
      EXPECT_EQ(p[3], float(row.segments[i].to));
      EXPECT_EQ(p[1], 0.0f);
      EXPECT_EQ(p[4], 0.0f);
      expectColour(lines[i]->GetGraphicAttributeSet(), row.segments[i].colour);
    }
  }
}

// The emissive colour wins for wire geometry; a face set keeps the diffuse.
TEST(LineSet, EmissivePreferred) {
  // One Material with a red diffuse and a green emissive colour serves three kinds of shape, so
  // the packed colour word of a rep tells which of the two its conversion took.
  Scene scene = loadText(
      "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } Material { diffuseColor 1 0 0 emissiveColor 0 "
      "1 0 }"
      "IndexedLineSet { coordIndex [ 0, 1, -1 ] } PointSet { numPoints 1 }"
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }");
  ASSERT_TRUE(scene);
  const auto lines = repsOf<Zel3DLineRep>(scene);
  const auto points = repsOf<Zel3DPointRep>(scene);
  const auto surfaces = repsOf<ZelSurfacicRep>(scene);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(points.size(), 1u);
  ASSERT_EQ(surfaces.size(), 1u);
  // The word holds red in its top byte, then green, blue and alpha: 0x00ff00ff is the opaque green
  // of emissiveColor, and 0xff0000ff further down is the opaque red of diffuseColor.
  EXPECT_EQ(lines[0]->GetGraphicAttributeSet().secondWord, 0x00ff00ffu);
  EXPECT_EQ(points[0]->GetGraphicAttributeSet().secondWord, 0x00ff00ffu);
  ASSERT_GT(surfaces[0]->GeomNumberOfFaces(), 0);
  ASSERT_NE(surfaces[0]->GeomFaceAttribut(0), nullptr);
  EXPECT_EQ(surfaces[0]->GeomFaceAttribut(0)->secondWord, 0xff0000ffu);
}

// Line and point reps carry the type value 0, even after a solid face set.
TEST(LineSet, TypeValueAfterSolid) {
  // The solid shapes come first on purpose, so that a type value carried over from them would show
  // up in the line and point reps converted after them.
  Scene scene = loadText(
      "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } ShapeHints { shapeType SOLID }"
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } Sphere { }"
      "IndexedLineSet { coordIndex [ 0, 1, -1 ] } PointSet { }");
  ASSERT_TRUE(scene);
  // Confirms that the global still holds the value left by the solid shapes; without that, the
  // zero checks below would prove nothing about carrying over.
  EXPECT_EQ(facetObjectType, 3);
  const auto lines = repsOf<Zel3DLineRep>(scene);
  const auto points = repsOf<Zel3DPointRep>(scene);
  ASSERT_EQ(lines.size(), 1u);
  // A PointSet with default fields takes the full list, hence three reps for three points.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(lines[0]->GetGraphicAttributeSet().GetType(), 0u);
  for (const auto* p : points) EXPECT_EQ(p->GetGraphicAttributeSet().GetType(), 0u);
}

// Placement by the current matrix; the Coordinate3 itself is not changed.
TEST(LineSet, Placement) {
  // The same Coordinate3 is used twice: inside a Separator moved by 0 0 1, then after that
  // Separator has closed. Had the first conversion moved the stored points, the second line would
  // be displaced as well.
  Scene scene = loadText(
      "Coordinate3 { point [ 1 2 3, 4 5 6 ] }"
      "Separator { Translation { translation 0 0 1 } IndexedLineSet { coordIndex [ 0, 1, -1 ] } "
      "PointSet { } }"
      "IndexedLineSet { coordIndex [ 0, 1, -1 ] }");
  ASSERT_TRUE(scene);
  const auto lines = repsOf<Zel3DLineRep>(scene);
  const auto points = repsOf<Zel3DPointRep>(scene);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(points.size(), 2u);
  // The translation adds 1 to z, so (1, 2, 3) becomes (1, 2, 4) and (4, 5, 6) becomes (4, 5, 7).
  // The second line set keeps the original values.
  const float moved[6] = {1, 2, 4, 4, 5, 7}, unmoved[6] = {1, 2, 3, 4, 5, 6};
  const float* p = static_cast<const Zel3DLineGP*>(lines[0]->GetPrimitive())->GetPoints();
  const float* q = static_cast<const Zel3DLineGP*>(lines[1]->GetPrimitive())->GetPoints();
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(p[k], moved[k]) << k;
    EXPECT_EQ(q[k], unmoved[k]) << k;
  }
  for (int i = 0; i < 2; ++i) {
    const auto* marker = static_cast<const Zel3DMarkerGP*>(points[i]->GetPrimitive());
    ASSERT_EQ(marker->GetPointCount(), 1);
    EXPECT_EQ(marker->GetSymbolType(), 9);
    // `moved` holds both points one after the other, so point i begins at element 3 * i.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(marker->GetPoints()[k], moved[3 * i + k]) << k;
  }
}

// Checks how startIndex and numPoints select points, and that a point's colour follows its own
// coordinate index rather than its place in the selection.
TEST(PointSet, Ranges) {
  struct Row {
    const char* name;
    std::string fields;
    std::string binding;
    std::vector<int> points;  // coordinate indices of the point reps, in order
    std::vector<int> colours;
  };
  // A count past the end is lowered to what is left: start 8 with 5 points leaves 8 and 9. A
  // negative start begins at 0, and numPoints -1 means the rest of the list, while 0 and -2 select
  // nothing. With start 7 and count 2147483647 the sum does not fit in an int, yet 7, 8 and 9 must
  // come out. Under PER_PART, points 8 and 9 lie beyond the eight colours and fall back to colour
  // 0.
  const Row rows[] = {
      {"defaults: every point",
       "",
       "",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"start 8, five points: lowered to the end", "startIndex 8 numPoints 5", "", {8, 9}, {0, 0}},
      {"start -3, all points",
       "startIndex -3 numPoints -1",
       "",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"numPoints -2 takes none", "numPoints -2", "", {}, {}},
      {"numPoints 0 takes none", "startIndex 3 numPoints 0", "", {}, {}},
      {"start beyond the points", "startIndex 12", "", {}, {}},
      {"largest counts do not overflow", "startIndex 2147483647 numPoints 2147483647", "", {}, {}},
      {"start 7 and the largest count",
       "startIndex 7 numPoints 2147483647",
       "",
       {7, 8, 9},
       {0, 0, 0}},
      {"PER_VERTEX: the material of the point's own index",
       "startIndex 2 numPoints 3",
       "MaterialBinding { value PER_VERTEX }",
       {2, 3, 4},
       {2, 3, 4}},
      {"PER_PART: also by the point's index, colour 0 beyond the list",
       "startIndex 6",
       "MaterialBinding { value PER_PART }",
       {6, 7, 8, 9},
       {6, 7, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The coordinates, colours and binding have to precede the PointSet, since a state node
    // affects the shapes that follow it.
    Scene scene = loadText(std::string(kTenPoints) + kEightColours + row.binding + "PointSet { " +
                           row.fields + " }");
    ASSERT_TRUE(scene);
    const auto reps = repsOf<Zel3DPointRep>(scene);
    // The expected `points` and `colours` lists of a row must have equal length; this check covers
    // the first, and both are indexed by i below.
    ASSERT_EQ(reps.size(), row.points.size());
    for (size_t i = 0; i < reps.size(); ++i) {
      SCOPED_TRACE("point rep " + std::to_string(i));
      const auto* marker = static_cast<const Zel3DMarkerGP*>(reps[i]->GetPrimitive());
      EXPECT_EQ(marker->GetPoints()[0], float(row.points[i]));
      expectColour(reps[i]->GetGraphicAttributeSet(), row.colours[i]);
    }
  }
}

// Without usable coordinates a PointSet makes no reps. In the last row the Coordinate3 goes out of
// effect when its Separator closes.
TEST(PointSet, EmptyAndMissingCoordinates) {
  struct Row {
    const char* name;
    const char* body;
  };
  const Row rows[] = {
      {"no Coordinate3", "PointSet { }"},
      {"empty point list", "Coordinate3 { point [ ] } PointSet { startIndex 0 numPoints 4 }"},
      {"Coordinate3 of a closed Separator",
       "Separator { Coordinate3 { point [ 0 0 0 ] } } PointSet { }"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    // Having nothing to draw is not a failure: the load still gives a scene, just one without
    // point reps.
    ASSERT_TRUE(scene);
    EXPECT_TRUE(repsOf<Zel3DPointRep>(scene).empty());
  }
}

}  // namespace
