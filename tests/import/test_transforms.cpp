// Transform nodes: where the geometry after each transform lands in world
// space, and how far a transform's effect reaches.
#include <string>
#include <vector>

#include "tests/import/spine_support.h"

using spine_test::loadText;
using spine_test::Scene;
using spine_test::str;

namespace {

// Absolute tolerance per coordinate. It absorbs float rounding and the fact that 1.5707963 is only
// close to a quarter turn.
constexpr float kTolerance = 1e-5f;
// The three probe points: the origin and the unit x and y axes.
constexpr const char kProbe[] = " Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } PointSet { }";

// One row of the table: the nodes placed before the probe, and where its three points must land in
// world space. Together the three points show shift, rotation and scale in the x-y plane.
struct TransformCase {
  const char* name;
  const char* before;  // nodes before the probe points
  ZelMathPointf origin, unitX, unitY;
};

// A later node acts on the points first. After a quarter turn about z, a translation by (1, 0, 0)
// takes the origin to (1, 0, 0), and the turn then takes it to (0, 1, 0). A matrix is divided by
// its last element: with 2 there, the bottom row 4 6 8 gives the shift (2, 3, 4), and the y scale
// 4 becomes 2. A centre is subtracted first and added last: for centre (1, 0, 0) and a half turn,
// the origin goes to (-1, 0, 0), (1, 0, 0) and then (2, 0, 0).
const TransformCase kCases[] = {
    {"none", "", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    {"translation", "Translation { translation 1 2 3 }", {1, 2, 3}, {2, 2, 3}, {1, 3, 3}},
    {"two translations add up",
     "Translation { translation 1 0 0 } Translation { translation 1 0 0 }",
     {2, 0, 0},
     {3, 0, 0},
     {2, 1, 0}},
    {"rotation is right-handed",
     "Rotation { rotation 0 0 1 1.5707963 }",
     {0, 0, 0},
     {0, 1, 0},
     {-1, 0, 0}},
    {"translation after a rotation acts in the rotated frame",
     "Rotation { rotation 0 0 1 1.5707963 } Translation { translation 1 0 0 }",
     {0, 1, 0},
     {0, 2, 0},
     {-1, 1, 0}},
    {"rotation with a zero angle",
     "Rotation { rotation 1 0 0 0 }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0}},
    {"rotation with a zero axis", "Rotation { rotation 0 0 0 1 }", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    {"unnormalised axis",
     "Rotation { rotation 0 0 5 3.14159265 }",
     {0, 0, 0},
     {-1, 0, 0},
     {0, -1, 0}},
    {"scale", "Scale { scaleFactor 2 2 2 }", {0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
    {"scale after a translation keeps the origin",
     "Translation { translation 1 0 0 } Scale { scaleFactor 3 2 1 }",
     {1, 0, 0},
     {4, 0, 0},
     {1, 2, 0}},
    {"matrix with w 2 halves every row",
     "MatrixTransform { matrix 2 0 0 0  0 4 0 0  0 0 2 0  4 6 8 2 }",
     {2, 3, 4},
     {3, 3, 4},
     {2, 5, 4}},
    {"matrix with w 0 changes nothing",
     "MatrixTransform { matrix 2 0 0 0  0 2 0 0  0 0 2 0  4 6 8 0 }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0}},
    {"matrix ignores its last column",
     "MatrixTransform { matrix 1 0 0 5  0 1 0 6  0 0 1 7  1 2 3 1 }",
     {1, 2, 3},
     {2, 2, 3},
     {1, 3, 3}},
    {"matrix rows are the axis images",
     "MatrixTransform { matrix 0 1 0 0  -1 0 0 0  0 0 1 0  0 0 0 1 }",
     {0, 0, 0},
     {0, 1, 0},
     {-1, 0, 0}},
    {"transform rotates about its centre",
     "Transform { center 1 0 0 rotation 0 0 1 3.14159265 }",
     {2, 0, 0},
     {1, 0, 0},
     {2, -1, 0}},
    {"transform rotates before it translates",
     "Transform { translation 1 0 0 rotation 0 0 1 1.5707963 }",
     {1, 0, 0},
     {1, 1, 0},
     {0, 0, 0}},
    {"transform scale orientation stretches along y",
     "Transform { scaleFactor 2 1 1 scaleOrientation 0 0 1 1.5707963 }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 2, 0}},
    {"transform scales about its centre",
     "Transform { center 1 1 0 scaleFactor 2 2 2 }",
     {-1, -1, 0},
     {1, -1, 0},
     {-1, 1, 0}},
    {"transform in the frame of an earlier rotation",
     "Rotation { rotation 0 0 1 1.5707963 } Transform { translation 1 0 0 scaleFactor 2 2 2 }",
     {0, 1, 0},
     {0, 3, 0},
     {-2, 1, 0}},
    {"separator ends a transform",
     "Separator { Translation { translation 5 0 0 } }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0}},
    {"group passes its transform on",
     "Group { Translation { translation 5 0 0 } }",
     {5, 0, 0},
     {6, 0, 0},
     {5, 1, 0}},
    {"nested groups pass their transforms on",
     "Group { Group { Scale { scaleFactor 2 2 2 } } Translation { translation 1 0 0 } }",
     {2, 0, 0},
     {4, 0, 0},
     {2, 2, 0}},
    {"a group used again applies its transform again",
     "DEF G Group { Translation { translation 1 0 0 } } USE G",
     {2, 0, 0},
     {3, 0, 0},
     {2, 1, 0}},
    {"a separator around a group ends its transform",
     "Separator { Group { Translation { translation 5 0 0 } } }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0}},
    {"transform separator ends a transform",
     "TransformSeparator { Rotation { rotation 0 0 1 2 } }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0}},
    {"switch ends a transform",
     "Switch { whichChild 0 Scale { scaleFactor 3 3 3 } }",
     {0, 0, 0},
     {1, 0, 0},
     {0, 1, 0}},
};

// Checks each axis by itself, but prints the whole point on failure, so one wrong coordinate can
// be read in context.
void expectNear(const ZelMathPointf& actual, const ZelMathPointf& expected,
                const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << what << ": got " << str(actual);
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << what << ": got " << str(actual);
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << what << ": got " << str(actual);
}

TEST(Transforms, WorldPositionOfTheFollowingGeometry) {
  for (const TransformCase& c : kCases) {
    // The probe follows the nodes at the same level, so it also shows which nodes pass their
    // transform on to later siblings and which keep it inside.
    Scene scene = loadText(std::string(c.before) + kProbe);
    ASSERT_TRUE(scene) << c.name;
    // Gathers the points with the transforms above them applied, so they can be compared as world
    // positions.
    const spine_test::Geometry g = spine_test::walk(scene.get());
    // Exactly one probe of three points is expected; the assertion also guards the indexing below.
    ASSERT_EQ(g.points.size(), 3u) << c.name;
    expectNear(g.points[0], c.origin, std::string(c.name) + ", origin");
    expectNear(g.points[1], c.unitX, std::string(c.name) + ", unit x");
    expectNear(g.points[2], c.unitY, std::string(c.name) + ", unit y");
  }
}

// S is written once and placed three times, and each use must take the transform in effect at that
// place. In the third, (1, 0, 0) is first turned to (0, 1, 0) and then moved to (0, 1, 5), as the
// rotation comes after the translation in the file.
TEST(Transforms, ReusedGroupIsPlacedWhereItIsUsed) {
  Scene scene = loadText(
      "DEF S Separator { Coordinate3 { point 1 0 0 } PointSet { } } "
      "Translation { translation 0 0 5 } USE S Rotation { rotation 0 0 1 1.5707963 } USE S");
  ASSERT_TRUE(scene);
  const spine_test::Geometry g = spine_test::walk(scene.get());
  // One point for each occurrence, in file order.
  ASSERT_EQ(g.points.size(), 3u);
  expectNear(g.points[0], {1, 0, 0}, "first occurrence");
  expectNear(g.points[1], {1, 0, 5}, "after the translation");
  expectNear(g.points[2], {0, 1, 5}, "after the rotation");
}

// The second PointSet has no coordinates of its own and draws the point set inside the
// TransformSeparator. It must appear at the origin, without the shift of 2 along x.
TEST(Transforms, TransformInsideTransformSeparatorReachesItsChildren) {
  Scene scene = loadText(
      "TransformSeparator { Translation { translation 2 0 0 } Coordinate3 { point 0 0 0 } PointSet "
      "{ } } "
      "PointSet { }");
  ASSERT_TRUE(scene);
  const spine_test::Geometry g = spine_test::walk(scene.get());
  // One point from each PointSet; a count of 1 would mean that the coordinates were lost with the
  // transform.
  ASSERT_EQ(g.points.size(), 2u);
  expectNear(g.points[0], {2, 0, 0}, "inside");
  // The Coordinate3 stays in effect after the TransformSeparator; the translation does not.
  expectNear(g.points[1], {0, 0, 0}, "after");
}

}  // namespace
