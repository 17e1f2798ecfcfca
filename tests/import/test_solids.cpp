// Primitive solids: the Cube's six planar faces with their corners, normals
// and colours, Cone, Cylinder and Sphere reps placed by the current matrix,
// and the facet object type each leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import/colour.h"
#include "import/load.h"
#include "platform/material.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "tests/import/spine_support.h"

namespace {

using spine_test::Scene;

Scene loadText(const std::string& body) { return spine_test::loadInSeparator(body); }
using spine_test::repsOf;

// Cubes are plain surface reps; spheres and cones derive from the class too.
std::vector<const ZelSurfacicRep*> cubesOf(const Scene& scene) {
  // Compares the exact class, since a test for kind would let the derived spheres and cones
  // through. A solid tessellated under a stretching matrix is a plain surface rep as well, so this
  // fits only scenes without one.
  std::vector<const ZelSurfacicRep*> out;
  for (const ZelSurfacicRep* rep : repsOf<ZelSurfacicRep>(scene))
    if (rep->GetMetaObject() == ZelSurfacicRep::MetaObject()) out.push_back(rep);
  return out;
}

// Compares axis by axis with an absolute tolerance, which suits coordinates of a few units. A NaN
// fails, because an ordered comparison with it is false.
bool near(const ZelMathPointf& a, const ZelMathPointf& b, float tolerance = 1e-5f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

std::string text(const ZelMathPointf& p) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", p.x, p.y, p.z);
  return buffer;
}

// The stored geometry of a planar face: its corners and its one normal.
struct FaceGeometry {
  std::vector<ZelMathPointf> corners;
  ZelMathPointf normal;
  int fans = 0;
  int fanVertices = 0;
};

// A null primitive or one that is not a planar face gives an empty result, which the caller
// notices as zero corners instead of four.
FaceGeometry geometryOf(const ZelGraphicPrimitive* prim) {
  FaceGeometry g;
  if (!prim || !prim->IsAKindOf(Zel3DPlanarFaceGP::MetaObject())) return g;
  const auto* face = static_cast<const Zel3DPlanarFaceGP*>(prim);
  int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
  const float *v = nullptr, *n = nullptr;
  const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
            *fanCounts = nullptr;
  // vCount and nCount count floats, not points: four corners give 12 and one normal 3.
  face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans, fCount,
            fanCounts);
  for (int i = 0; i + 2 < vCount; i += 3) g.corners.emplace_back(v + i);
  if (n && nCount >= 3) g.normal = ZelMathPointf(n);
  g.fans = fCount;
  g.fanVertices = fCount > 0 ? fanCounts[0] : 0;
  return g;
}

// ---------------------------------------------------------------------------
// Cube

TEST(Cube, CornersAndNormals) {
  // Expected corners are the sign table times the half extents, so a row needs three numbers: for
  // width 4, height 6, depth 8 the first front corner is (2, 3, 4). The order of the corners is
  // checked too, not just the set.
  struct Row {
    const char* name;
    const char* body;
    float hx, hy, hz;  // half extents along x, y, z
  };
  const Row rows[] = {
      {"default Cube", "Cube { }", 1, 1, 1},
      {"Cube of 4 by 6 by 8", "Cube { width 4 height 6 depth 8 }", 2, 3, 4},
      {"Cube under Scale 1 2 1 is twice as tall", "Scale { scaleFactor 1 2 1 } Cube { }", 1, 2, 1},
  };
  // Signs of the corners and the normal of each face, in the order front,
  // back, left, right, top, bottom.
  const float corners[6][4][3] = {
      {{+1, +1, +1}, {-1, +1, +1}, {-1, -1, +1}, {+1, -1, +1}},
      {{+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}},
      {{-1, +1, +1}, {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}},
      {{+1, +1, +1}, {+1, -1, +1}, {+1, -1, -1}, {+1, +1, -1}},
      {{+1, +1, +1}, {+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}},
      {{+1, -1, +1}, {-1, -1, +1}, {-1, -1, -1}, {+1, -1, -1}},
  };
  // Listed in the same face order as corners; both tables have to change together. The corners run
  // counterclockwise seen from the side the normal points to: on the front face (1, 1), (-1, 1),
  // (-1, -1) turn left as seen from +z.
  const ZelMathPointf normals[6] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0},
                                    {1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto cubes = cubesOf(scene);
    ASSERT_EQ(cubes.size(), 1u);
    const ZelSurfacicRep& cube = *cubes[0];
    ASSERT_EQ(cube.GeomNumberOfFaces(), 6);
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE("face " + std::to_string(f + 1));
      const FaceGeometry g = geometryOf(cube.GeomFace(f));
      ASSERT_EQ(g.corners.size(), 4u);
      for (int k = 0; k < 4; ++k) {
        const ZelMathPointf want(corners[f][k][0] * row.hx, corners[f][k][1] * row.hy,
                                 corners[f][k][2] * row.hz);
        EXPECT_TRUE(near(g.corners[k], want)) << "corner " << k << ": " << text(g.corners[k]);
      }
      EXPECT_TRUE(near(g.normal, normals[f])) << text(g.normal);
      EXPECT_EQ(g.fans, 1);
      EXPECT_EQ(g.fanVertices, 4);
    }
    const Zel3DBoundingSphere* bound = cube.GetBoundingElement();
    ASSERT_NE(bound, nullptr);
    // The sphere passes through the corners, so its radius is half the diagonal: sqrt(4 + 9 + 16),
    // about 5.385, for the cube of 4 by 6 by 8.
    EXPECT_NEAR(bound->GetRadius(), std::sqrt(row.hx * row.hx + row.hy * row.hy + row.hz * row.hz),
                1e-5);
    EXPECT_TRUE(near(bound->GetCentre(), ZelMathPointf(0, 0, 0)));
    EXPECT_EQ(cube.GetGeomSag(), 0.0f);
  }
}

TEST(Cube, FaceColours) {
  // The transparency list is shorter than the colour list. Alpha is 255 * (1 - transparency) cut
  // to a whole number, so 0.75 gives 63 for face 1 and 0 gives 255 for face 2; faces 3 to 6 have
  // no entry and fall back to the first, 63.
  const char* const six =
      "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1, 1 1 0, 1 0 1, 0 1 1 ] transparency [ 0.75, 0 "
      "] }";
  struct Row {
    const char* name;
    std::string body;
    unsigned colours[6][4];  // red, green, blue, alpha of each face
    int transparent[6];
  };
  const Row rows[] = {
      {"PER_FACE with six colours",
       std::string(six) + "MaterialBinding { value PER_FACE } Cube { }",
       {{255, 0, 0, 63},
        {0, 255, 0, 255},
        {0, 0, 255, 63},
        {255, 255, 0, 63},
        {255, 0, 255, 63},
        {0, 255, 255, 63}},
       {1, 0, 0, 0, 0, 0}},
      {"PER_VERTEX also colours per face",
       std::string(six) + "MaterialBinding { value PER_VERTEX } Cube { }",
       {{255, 0, 0, 63},
        {0, 255, 0, 255},
        {0, 0, 255, 63},
        {255, 255, 0, 63},
        {255, 0, 255, 63},
        {0, 255, 255, 63}},
       {1, 0, 0, 0, 0, 0}},
      {"OVERALL: the first colour",
       std::string(six) + "MaterialBinding { value OVERALL } Cube { }",
       {{255, 0, 0, 63},
        {255, 0, 0, 63},
        {255, 0, 0, 63},
        {255, 0, 0, 63},
        {255, 0, 0, 63},
        {255, 0, 0, 63}},
       {1, 1, 1, 1, 1, 1}},
      {"no MaterialBinding: the first colour",
       "Material { diffuseColor [ 0 0 1, 1 0 0 ] } Cube { }",
       {{0, 0, 255, 255},
        {0, 0, 255, 255},
        {0, 0, 255, 255},
        {0, 0, 255, 255},
        {0, 0, 255, 255},
        {0, 0, 255, 255}},
       {0, 0, 0, 0, 0, 0}},
      {"three colours and PER_FACE: faces 4 to 6 take the first",
       "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] } MaterialBinding { value PER_FACE } Cube "
       "{ }",
       {{255, 0, 0, 255},
        {0, 255, 0, 255},
        {0, 0, 255, 255},
        {255, 0, 0, 255},
        {255, 0, 0, 255},
        {255, 0, 0, 255}},
       {0, 0, 0, 0, 0, 0}},
      {"no Material: dark grey",
       "MaterialBinding { value PER_FACE } Cube { }",
       {{55, 55, 55, 255},
        {55, 55, 55, 255},
        {55, 55, 55, 255},
        {55, 55, 55, 255},
        {55, 55, 55, 255},
        {55, 55, 55, 255}},
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // This global outlives a load, so each row starts from 0 and does not depend on the row
    // before.
    transparentFlag = 0;
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto cubes = cubesOf(scene);
    ASSERT_EQ(cubes.size(), 1u);
    const ZelSurfacicRep& cube = *cubes[0];
    ASSERT_EQ(cube.GeomNumberOfFaces(), 6);
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE("face " + std::to_string(f + 1));
      const ZelGraphicAttributeSet* set = cube.GeomFaceAttribut(f);
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->GetColorIndex(), 255u);
      EXPECT_EQ(set->GetType(), 3u);
      EXPECT_EQ(set->GetRed(), row.colours[f][0]);
      EXPECT_EQ(set->GetGreen(), row.colours[f][1]);
      EXPECT_EQ(set->GetBlue(), row.colours[f][2]);
      EXPECT_EQ(set->GetAlpha(), row.colours[f][3]);
      EXPECT_EQ(set->IsTransparent(), row.transparent[f]);
      // Untouched bits of the default set stay as they were.
      EXPECT_EQ(set->firstWord & 0x00ffff4fu,
                ZelGraphicAttributeSet::kDefaultFirstWord & 0x00ffff4fu);
    }
    EXPECT_TRUE(cube.GetGraphicAttributeSet() == *cube.GeomFaceAttribut(0));
  }
}

// ---------------------------------------------------------------------------
// Cone, Cylinder, Sphere

// End points of a cylinder rep's one primitive, from its centre and axis.
void cylinderEnds(const Zel3DCylinderRep& rep, ZelMathPointf& bottom, ZelMathPointf& top) {
  const auto* cylinder = static_cast<const Zel3DCylinderGP*>(rep.GetPrimitive(0));
  float first[3], second[3], third[3], height = 0, origin[3];
  cylinder->Get(first, second, third, height, origin);
  const ZelMathPointf centre(origin);
  // The axis is taken as a unit vector and the origin as the middle, so half the height leads to
  // each end: centre (1, 2, 3), axis y and height 6 give y = -1 and y = 5.
  const ZelMathVectorf half = (0.5f * height) * ZelMathVectorf(first);
  bottom = centre - half;
  top = centre + half;
}

TEST(Solids, Placement) {
  // Under a matrix that keeps a sphere round, the radius grows by the cube root of the
  // determinant: 1.259921 cubed is 2.
  const float third = std::cbrt(2.0f);
  struct Row {
    const char* name;
    const char* body;
    ZelMathPointf first, second;  // cone base and apex, cylinder bottom and top
    float radius;
  };
  // A quarter turn about z takes +y to -x, so the base at (0, -1, 0) goes to (1, 0, 0) and the
  // apex to (-1, 0, 0). Scale 3 makes height 1 into 3, hence ends at -1.5 and 1.5, and radius 0.5
  // into 1.5. The parts field is expected to make no difference.
  const Row cones[] = {
      {"default Cone under Translation 0 5 0",
       "Translation { translation 0 5 0 } Cone { }",
       {0, 4, 0},
       {0, 6, 0},
       1},
      {"Cone under Rotation pi/2 about z lies along x",
       "Rotation { rotation 0 0 1 1.5707963 } Cone { }",
       {1, 0, 0},
       {-1, 0, 0},
       1},
      {"Cone under uniform Scale 3",
       "Scale { scaleFactor 3 3 3 } Cone { bottomRadius 0.5 height 1 }",
       {0, -1.5f, 0},
       {0, 1.5f, 0},
       1.5f},
      {"Cone parts SIDES still whole", "Cone { parts SIDES height 4 }", {0, -2, 0}, {0, 2, 0}, 1},
  };
  for (const Row& row : cones) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto reps = repsOf<Zel3DSimpleConeRep>(scene);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_TRUE(near(reps[0]->GetBaseCentre(), row.first, 1e-5f)) << text(reps[0]->GetBaseCentre());
    EXPECT_TRUE(near(reps[0]->GetApex(), row.second, 1e-5f)) << text(reps[0]->GetApex());
    EXPECT_NEAR(reps[0]->GetRadius(), row.radius, 1e-5);
    EXPECT_EQ(reps[0]->GetParameter(), 16);
  }
  // Transforms nearest the shape act first: with Translation then Scale, the cylinder is doubled
  // about its own centre to height 6 and radius 0.5 and then moved to (1, 2, 3). In the other
  // order the centre would be (2, 4, 6).
  const Row cylinders[] = {
      {"Cylinder under Rotation pi/2 about z lies along x",
       "Rotation { rotation 0 0 1 1.5707963 } Cylinder { }",
       {1, 0, 0},
       {-1, 0, 0},
       1},
      {"Cylinder under Translation and Scale",
       "Translation { translation 1 2 3 } Scale { scaleFactor 2 2 2 }"
       " Cylinder { radius 0.25 height 3 }",
       {1, -1, 3},
       {1, 5, 3},
       0.5f},
      {"Cylinder parts BOTTOM still whole", "Cylinder { parts BOTTOM }", {0, -1, 0}, {0, 1, 0}, 1},
  };
  for (const Row& row : cylinders) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto reps = repsOf<Zel3DCylinderRep>(scene);
    ASSERT_EQ(reps.size(), 1u);
    ASSERT_EQ(reps[0]->GetNumberOfPrimitives(), 1);
    ZelMathPointf bottom, top;
    cylinderEnds(*reps[0], bottom, top);
    EXPECT_TRUE(near(bottom, row.first, 1e-5f)) << text(bottom);
    EXPECT_TRUE(near(top, row.second, 1e-5f)) << text(top);
    EXPECT_NEAR(reps[0]->GetRadius(0), row.radius, 1e-5);
  }
  // The second point stays at its default in these rows because a sphere needs only a centre. The
  // last matrix turns by a quarter about z and scales by 1.259921 on each axis, so it still gives
  // a sphere.
  const Row spheres[] = {
      {"default Sphere", "Sphere { }", {0, 0, 0}, {}, 1},
      {"Sphere under Translation",
       "Translation { translation 1 -2 3 } Sphere { radius 2 }",
       {1, -2, 3},
       {},
       2},
      {"Sphere under uniform Scale", "Scale { scaleFactor 2 2 2 } Sphere { }", {0, 0, 0}, {}, 2},
      {"Sphere under a matrix of determinant 2",
       "MatrixTransform { matrix 0 1.259921 0 0  -1.259921 0 0 0  0 0 1.259921 0  0 0 0 1 } "
       "Sphere { }",
       {0, 0, 0},
       {},
       third},
  };
  for (const Row& row : spheres) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto reps = repsOf<Zel3DSimpleSphereRep>(scene);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_TRUE(near(reps[0]->GetCentre(), row.first, 1e-5f)) << text(reps[0]->GetCentre());
    EXPECT_NEAR(reps[0]->GetRadius(), row.radius, 1e-5);
    EXPECT_EQ(reps[0]->GetParameter(), 32);
  }
}

// World-space box and area of a scene's triangles.
struct Measure {
  // Infinite limits let the first point set both ends. A scene without triangles keeps them, and
  // the box checks then fail.
  float low[3] = {INFINITY, INFINITY, INFINITY};
  float high[3] = {-INFINITY, -INFINITY, -INFINITY};
  double area = 0;
  size_t triangles = 0;
  int outward = 1;  // every triangle runs counterclockwise seen from outside the centre
};

// The centre must lie inside the solid, or outward says nothing; it is the caller's task to pick
// it.
Measure measure(const Scene& scene, const ZelMathPointf& centre) {
  Measure m;
  const spine_test::Geometry g = spine_test::walk(scene.get());
  for (size_t i = 0; i + 2 < g.triangleCorners.size(); i += 3) {
    const ZelMathPointf& a = g.triangleCorners[i];
    const ZelMathPointf& b = g.triangleCorners[i + 1];
    const ZelMathPointf& c = g.triangleCorners[i + 2];
    for (const ZelMathPointf* p : {&a, &b, &c}) {
      const float xyz[3] = {p->x, p->y, p->z};
      for (int k = 0; k < 3; ++k) {
        m.low[k] = std::min(m.low[k], xyz[k]);
        m.high[k] = std::max(m.high[k], xyz[k]);
      }
    }
    // The length of the cross product is twice the triangle's area, and its direction is the side
    // from which a, b, c run counterclockwise.
    const ZelMathVectorf cross = (b - a).Cross(c - a);
    m.area += 0.5 * cross.Norm();
    const ZelMathPointf mid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
    // Dividing by the norm would give the distance of the triangle's middle from the centre along
    // its normal; multiplying the limit instead avoids a division by zero. A triangle with no area
    // has a zero cross product and passes.
    if (cross.Dot(mid - centre) < -1e-6f * cross.Norm()) m.outward = 0;
    ++m.triangles;
  }
  return m;
}

constexpr double kPi = 3.14159265358979323846;
// Area of a regular n-gon of circumradius 1, and its perimeter.
double polygonArea(int n) { return 0.5 * n * std::sin(2 * kPi / n); }
// Each side is a chord of length 2 sin(pi / n). For n = 32 the sum is about 6.273, a little under
// the circle's 6.283, which is why the expected areas use polygons and not pi.
double polygonPerimeter(int n) { return 2 * n * std::sin(kPi / n); }

// Cone, Cylinder and Sphere under a matrix that does not keep their shape are
// tessellated through the whole matrix (box and area of the flattened,
// stretched or sheared solid); under one that does, they stay the
// framework's ready-made reps.
TEST(Solids, UnderMatricesThatChangeTheirShape) {
  // A cylinder of radius 2 and height 0.1 with 32 sides; a cone of radius 2
  // and height 0.2 with 16.
  const double flatCylinder = 2 * 4 * polygonArea(32) + 0.1 * 2 * polygonPerimeter(32);
  // Slant height of one flat side, from the apex to the middle of a base edge, not to a corner.
  // That middle is 2 cos(pi / 16) from the axis and the height is 0.2, which gives about 1.972.
  const double coneSlant = std::sqrt(0.2 * 0.2 + 4 * std::cos(kPi / 16) * std::cos(kPi / 16));
  const double flatCone = 4 * polygonArea(16) + 0.5 * coneSlant * 2 * polygonPerimeter(16);
  struct Row {
    const char* name;
    const char* body;
    const char* repClass;  // class of the one rep made
    float low[3], high[3];
    double area;  // 0: not checked
    size_t triangles;
  };
  // Which rep is made depends on the matrix: turning, uniform scaling and uniform mirroring keep
  // the ready-made class, unequal scaling and shear do not. For the sheared Cylinder, x grows by
  // y, so the rim point (1, 1) goes to x = 2. In the last row the stretch of y comes before the
  // turn, so the long side ends up on x. A cylinder's 128 triangles are 2 for each of 32 sides and
  // 32 for each end.
  const Row rows[] = {
      {"table top: Cylinder under Scale 2 0.05 2",
       "Scale { scaleFactor 2 0.05 2 } Cylinder { }",
       "ZelSurfacicRep",
       {-2, -0.05f, -2},
       {2, 0.05f, 2},
       flatCylinder,
       128},
      {"Cylinder under uniform Scale keeps its rep",
       "Scale { scaleFactor 2 2 2 } Cylinder { }",
       "Zel3DCylinderRep",
       {-2, -2, -2},
       {2, 2, 2},
       0,
       128},
      {"rotated Cylinder keeps its rep",
       "Rotation { rotation 0 0 1 1.5707963 } Cylinder { }",
       "Zel3DCylinderRep",
       {-1, -1, -1},
       {1, 1, 1},
       0,
       128},
      {"base plate: Cone under Scale 2 0.1 2",
       "Scale { scaleFactor 2 0.1 2 } Cone { }",
       "ZelSurfacicRep",
       {-2, -0.1f, -2},
       {2, 0.1f, 2},
       flatCone,
       32},
      {"elliptic petal: Sphere under Scale 1 2 0.5",
       "Scale { scaleFactor 1 2 0.5 } Sphere { }",
       "ZelSurfacicRep",
       {-1, -2, -0.5f},
       {1, 2, 0.5f},
       0,
       3968},
      {"mirrored and stretched Sphere",
       "Scale { scaleFactor -3 1 1 } Sphere { }",
       "ZelSurfacicRep",
       {-3, -1, -1},
       {3, 1, 1},
       0,
       3968},
      {"mirrored uniformly keeps its rep",
       "Scale { scaleFactor -1 -1 -1 } Sphere { }",
       "Zel3DSimpleSphereRep",
       {-1, -1, -1},
       {1, 1, 1},
       0,
       3968},
      {"sheared Cylinder",
       "MatrixTransform { matrix 1 0 0 0  1 1 0 0  0 0 1 0  0 0 0 1 } Cylinder { height 2 }",
       "ZelSurfacicRep",
       {-2, -1, -1},
       {2, 1, 1},
       0,
       128},
      {"stretched after a rotation",
       "Rotation { rotation 0 0 1 1.5707963 } "
       "Scale { scaleFactor 1 3 1 } Cylinder { }",
       "ZelSurfacicRep",
       {-3, -1, -1},
       {3, 1, 1},
       0,
       128},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene =
        loadText(std::string("Material { diffuseColor 0 0.5 1 transparency 0.5 } ") + row.body);
    ASSERT_TRUE(scene);
    std::vector<const ZelRep*> leaves;
    // The list of all reps holds the grouping bags too; without them the solid itself must be the
    // only rep, whichever class was chosen.
    for (const ZelRep* rep : repsOf<ZelRep>(scene))
      if (!rep->IsAKindOf(Zel3DBagRep::MetaObject())) leaves.push_back(rep);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_STREQ(spine_test::className(leaves[0]), row.repClass);
    const ZelGraphicAttributeSet& set = leaves[0]->GetGraphicAttributeSet();
    EXPECT_EQ(set.GetType(), 3u);
    EXPECT_EQ(set.IsTransparent(), 1);
    // Colour 0 0.5 1 becomes the bytes 00, 7f, ff and transparency 0.5 the alpha 7f, as 127.5 is
    // cut to 127.
    EXPECT_EQ(set.secondWord, 0x007fff7fu);
    const Measure m = measure(scene, ZelMathPointf(0, 0, 0));
    EXPECT_EQ(m.triangles, row.triangles);
    for (int k = 0; k < 3; ++k) {
      // The box reaches the full radius although the solid has flat sides, since 32 and 16 are
      // multiples of 4 and corners fall on both axes.
      EXPECT_NEAR(m.low[k], row.low[k], 1e-4) << "axis " << k;
      EXPECT_NEAR(m.high[k], row.high[k], 1e-4) << "axis " << k;
    }
    if (row.area > 0) {
      EXPECT_NEAR(m.area, row.area, 1e-4 * row.area);
    }
    // The mirrored rows are the hard ones: a negative determinant, such as -3 * 1 * 1, reverses
    // the turn of the triangles, so their corner order has to be swapped back.
    EXPECT_TRUE(m.outward);
    if (std::string(row.repClass) == "ZelSurfacicRep") {
      const auto* surface = static_cast<const ZelSurfacicRep*>(leaves[0]);
      ASSERT_EQ(surface->GeomNumberOfFaces(), 1);
      ASSERT_NE(surface->GeomFaceAttribut(0), nullptr);
      EXPECT_EQ(*surface->GeomFaceAttribut(0), set);
    }
  }
}

// The table of the fixture: its flattened top keeps the width of the file
// (a box of 4 x 0.1 x 4 above the legs), and its four legs stand at the four
// corners, none a copy of another.
TEST(Solids, TableWithAFlatTopAndReusedLegs) {
  Scene scene(ZelLoadVrml(
      (std::string(ZELVRML_TEST_DATA) + "/import/table_reused_legs_flat_top.wrl").c_str()));
  ASSERT_TRUE(scene);
  const Measure m = measure(scene, ZelMathPointf(0, 0.5f, 0));
  const float low[3] = {-2, 0, -2}, high[3] = {2, 1.05f, 2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(m.low[k], low[k], 1e-4) << "axis " << k;
    EXPECT_NEAR(m.high[k], high[k], 1e-4) << "axis " << k;
  }
  // Four legs of two triangles each, and the top's 128 triangles.
  EXPECT_EQ(m.triangles, 128u + 4 * 2);
  // Two ends of radius 2, each 4 times the unit polygon, and a rim of height 0.1 along the doubled
  // perimeter, about 26.23 together. The four legs add 0.1 each.
  const double top = 2 * 4 * polygonArea(32) + 0.1 * 2 * polygonPerimeter(32);
  EXPECT_NEAR(m.area, top + 4 * 0.1, 1e-4 * top);
  std::set<std::string> corners;
  const spine_test::Geometry g = spine_test::walk(scene.get());
  // The set keeps equal corners once, so a corner shared by a leg's two triangles counts a single
  // time. Legs standing in the same place would give fewer than 4 * 2 = 8.
  for (const ZelMathPointf& p : g.triangleCorners)
    if (p.y == 0) corners.insert(text(p));
  EXPECT_EQ(corners.size(), 8u) << "each leg has two foot corners of its own";
}

// The normals of a tessellated solid go through the inverse transpose: on an
// ellipsoid they are the normalised gradient, pointing outwards.
TEST(Solids, TessellatedNormalsFollowTheSurface) {
  Scene scene = loadText("Scale { scaleFactor 1 2 0.5 } Sphere { }");
  ASSERT_TRUE(scene);
  const auto surfaces = repsOf<ZelSurfacicRep>(scene);
  ASSERT_EQ(surfaces.size(), 1u);
  ASSERT_EQ(surfaces[0]->GeomNumberOfFaces(), 1);
  const auto* face = static_cast<const Zel3DBoundingGP*>(surfaces[0]->GeomFace(0));
  int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
  const float *v = nullptr, *n = nullptr;
  const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
            *fanCounts = nullptr;
  face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans, fCount,
            fanCounts);
  ASSERT_EQ(vCount, nCount);
  ASSERT_GT(vCount, 0);
  double worst = 1;
  for (int i = 0; i < vCount; i += 3) {
    // Gradient of x^2 + y^2 / 4 + z^2 / 0.25.
    ZelMathVectorf gradient(v[i], v[i + 1] / 4, v[i + 2] / 0.25f);
    // The common factor 2 of the gradient is left out, as normalising removes it: the point (0, 2,
    // 0) gives (0, 0.5, 0) and then (0, 1, 0).
    gradient.Normalize();
    const ZelMathVectorf normal(n + i);
    EXPECT_NEAR(normal.Norm(), 1, 1e-5);
    worst = std::min(worst, double(gradient.Dot(normal)));
  }
  // The smallest cosine between a stored normal and the true one; 0.9999 allows about 0.8 degrees.
  // Normals moved by the plain matrix would fail: the sphere point (0.707, 0.707, 0) would get a
  // direction like (1, 2, 0) instead of (1, 0.5, 0), with a cosine of 0.8. One pointing inwards
  // gives about -1.
  EXPECT_GT(worst, 0.9999);
}

// Colour of the ready-made reps: material 0, emissive not preferred, type 3.
TEST(Solids, Colour) {
  // These solids have one colour each, so PER_FACE is expected to change nothing and the first
  // material counts. Its diffuse red must win over the emissive blue, the opposite of the rule for
  // lines and points.
  const char* const material =
      "Material { diffuseColor [ 1 0 0, 0 1 0 ] emissiveColor [ 0 0 1, 0 0 1 ] "
      "transparency 0.5 } MaterialBinding { value PER_FACE }";
  const char* const shapes[] = {"Cone { }", "Cylinder { }", "Sphere { }"};
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    Scene scene = loadText(std::string(material) + shape);
    ASSERT_TRUE(scene);
    std::vector<const ZelRep*> reps;
    for (const auto* r : repsOf<Zel3DSimpleConeRep>(scene)) reps.push_back(r);
    for (const auto* r : repsOf<Zel3DCylinderRep>(scene)) reps.push_back(r);
    for (const auto* r : repsOf<Zel3DSimpleSphereRep>(scene)) reps.push_back(r);
    ASSERT_EQ(reps.size(), 1u);
    const ZelGraphicAttributeSet& set = reps[0]->GetGraphicAttributeSet();
    EXPECT_EQ(set.GetColorIndex(), 255u);
    EXPECT_EQ(set.GetType(), 3u);
    EXPECT_EQ(set.IsTransparent(), 1);
    EXPECT_EQ(set.GetRed(), 255u);
    EXPECT_EQ(set.GetGreen(), 0u);
    EXPECT_EQ(set.GetBlue(), 0u);
    EXPECT_EQ(set.GetAlpha(), 127u);
  }
}

// After a Sphere or a Cone the facet object type is 3; a Cube or a Cylinder
// leaves the value of the face set before it.
TEST(Solids, FacetObjectTypeAfterEachSolid) {
  // The face set leaves the value 2, so a solid that sets nothing is seen as 2 and not as a
  // leftover from an earlier test.
  const std::string surfaceFirst =
      "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }";
  struct Row {
    const char* solid;
    int after;
  };
  const Row rows[] = {{"Sphere { }", 3}, {"Cone { }", 3}, {"Cube { }", 2}, {"Cylinder { }", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.solid);
    Scene scene = loadText(surfaceFirst + row.solid);
    ASSERT_TRUE(scene);
    EXPECT_EQ(facetObjectType, row.after);
  }
}

// Every solid under a usable Texture2 gets its own new texture material.
TEST(Solids, Texture) {
  Scene scene = loadText(
      "Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff wrapS CLAMP }"
      "Cube { } Cone { } Cylinder { } Sphere { }");
  ASSERT_TRUE(scene);
  std::vector<const ZelRep*> reps;
  for (const auto* r : cubesOf(scene)) reps.push_back(r);
  for (const auto* r : repsOf<Zel3DSimpleConeRep>(scene)) reps.push_back(r);
  for (const auto* r : repsOf<Zel3DCylinderRep>(scene)) reps.push_back(r);
  for (const auto* r : repsOf<Zel3DSimpleSphereRep>(scene)) reps.push_back(r);
  ASSERT_EQ(reps.size(), 4u);
  std::vector<const ZelGraphicMaterial*> materials;
  for (const ZelRep* rep : reps) {
    const ZelGraphicMaterial* material = rep->GetGraphicMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetTextureImage(), nullptr);
    EXPECT_EQ(material->GetTextureImage()->GetFormat(), 2);
    // Only wrapS is given as CLAMP, so direction 0 reads 0; direction 1 keeps the default REPEAT
    // of wrapT and reads 1.
    EXPECT_EQ(material->GetTextureWrapping(0), 0);
    EXPECT_EQ(material->GetTextureWrapping(1), 1);
    // Compared with the materials of all solids before it, so no two of the four may share one.
    for (const ZelGraphicMaterial* other : materials) EXPECT_NE(material, other);
    materials.push_back(material);
  }
}

}  // namespace
