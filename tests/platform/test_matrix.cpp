// Matrix conventions: row vectors, A * B applies A first, components, row
// order of the 16 values, signed scale and scale factor, rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/matrix.h"

namespace {

// Checks the matrix class through what it does to points, vectors and normals. Small builders make
// scale, translation and rotation matrices, and one table pairs such matrices with an input point,
// its expected image and the expected scale. Two further tests cover the raw layout of the 16
// values and the separate path for normals. Nothing is shared between tests except the builders
// and the tolerance, so a changed sign or multiplication order shows up in several cases at once.
constexpr float kPi = 3.14159265358979f;
constexpr float kTolerance = 1e-5f;

Zel4x4Matrix Scale(float x, float y, float z) {
  return Zel4x4Matrix(ZelMathVectorf(x, 0, 0), ZelMathVectorf(0, y, 0), ZelMathVectorf(0, 0, z),
                      ZelMathVectorf(0, 0, 0));
}
Zel4x4Matrix Translate(float x, float y, float z) { return Zel4x4Matrix(ZelMathVectorf(x, y, z)); }
// Right-hand rotation by angle about axis, in the form the import passes it.
Zel4x4Matrix Rotate(float angle, ZelMathVectorf axis, ZelMathPointf centre = {}) {
  // The vector's length carries the angle, so the axis must have length 1 first: {1, 2, 3} would
  // otherwise multiply the angle by about 3.74. The axis is a by-value copy, so the caller's
  // vector stays as it was.
  axis.Normalize();
  // The constructor turns the opposite way, hence the minus sign: with it, pi/2 about z takes
  // (1,0,0) to (0,1,0).
  return Zel4x4Matrix((-angle) * axis, centre);
}

struct MatrixCase {
  const char* name;
  std::function<Zel4x4Matrix()> make;
  ZelMathPointf in, out;
  // Cube root of the determinant with its sign kept: Scale(1, 8, 1) gives 2 and Scale(-3, -3, -3)
  // gives -3.
  float signedScale;
};

TEST(Matrix, MapsPointsAndCarriesItsScale) {
  const MatrixCase cases[] = {
      {"identity", [] { return Zel4x4Matrix(); }, {1, 2, 3}, {1, 2, 3}, 1},
      {"translation", [] { return Translate(1, 2, 3); }, {1, 1, 1}, {2, 3, 4}, 1},
      {"rotation pi/2 about z",
       [] {
         return Rotate(kPi / 2, {0, 0, 1});
       },
       {1, 0, 0},
       {0, 1, 0},
       1},
      {"rotation pi/2 about x",
       [] {
         return Rotate(kPi / 2, {1, 0, 0});
       },
       {0, 1, 0},
       {0, 0, 1},
       1},
      {"rotation pi/2 about y",
       [] {
         return Rotate(kPi / 2, {0, 1, 0});
       },
       {0, 0, 1},
       {1, 0, 0},
       1},
      {"rotation about a point",
       [] {
         return Rotate(kPi, {0, 0, 1}, {1, 0, 0});
       },
       {2, 0, 0},
       {0, 0, 0},
       1},
      {"zero rotation vector",
       [] { return Zel4x4Matrix(ZelMathVectorf(0, 0, 0), ZelMathPointf(5, 5, 5)); },
       {1, 2, 3},
       {1, 2, 3},
       1},
      {"uniform scale", [] { return Scale(2, 2, 2); }, {1, 1, 1}, {2, 2, 2}, 2},
      {"non-uniform scale", [] { return Scale(1, 8, 1); }, {1, 1, 1}, {1, 8, 1}, 2},
      {"mirror", [] { return Scale(-1, 1, 1); }, {1, 2, 3}, {-1, 2, 3}, -1},
      {"mirrored uniform scale", [] { return Scale(-3, -3, -3); }, {1, 0, 0}, {-3, 0, 0}, -3},
      {"A * B applies A first: rotate then translate",
       [] {
         return Rotate(kPi / 2, {0, 0, 1}) * Translate(10, 0, 0);
       },
       {1, 0, 0},
       {10, 1, 0},
       1},
      {"A * B applies A first: translate then rotate",
       [] {
         // The swapped order gives another result: (1,0,0) moves to (11,0,0), then turns to
         // (0,11,0), whereas rotating first ends at (10,1,0).
         return Translate(10, 0, 0) * Rotate(kPi / 2, {0, 0, 1});
       },
       {1, 0, 0},
       {0, 11, 0},
       1},
      {"scale then translate",
       [] { return Scale(2, 2, 2) * Translate(1, 0, 0); },
       {1, 1, 1},
       {3, 2, 2},
       2},
      {"inverse undoes",
       [] {
         // The product has determinant 2 * -1 * 3 = -6, so the inverse has to cancel a mirror as
         // well as the uneven scale for the signed scale to come back as 1.
         return (Rotate(0.7f, {1, 2, 3}) * Translate(4, 5, 6) * Scale(2, -1, 3)).Inverse() *
                (Rotate(0.7f, {1, 2, 3}) * Translate(4, 5, 6) * Scale(2, -1, 3));
       },
       {1, 2, 3},
       {1, 2, 3},
       1},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    Zel4x4Matrix m = c.make();
    ZelMathPointf p = c.in;
    // Transforms in place, so it works on a copy of the table's input.
    m.multiply(p);
    EXPECT_NEAR(p.x, c.out.x, kTolerance);
    EXPECT_NEAR(p.y, c.out.y, kTolerance);
    EXPECT_NEAR(p.z, c.out.z, kTolerance);
    EXPECT_NEAR(m.GetSignedScale(), c.signedScale, kTolerance);
    EXPECT_NEAR(m.GetScaleFactor(), std::fabs(c.signedScale), kTolerance);
    EXPECT_EQ(m.IsMirroring(), c.signedScale < 0 ? 1 : 0);
  }
}

TEST(Matrix, ComponentsAreAxisImagesInVrmlRowOrder) {
  Zel4x4Matrix m(ZelMathVectorf(1, 2, 3), ZelMathVectorf(4, 5, 6), ZelMathVectorf(7, 8, 9),
                 ZelMathVectorf(10, 11, 12));
  const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.GetValues()[i], expected[i]) << "value " << i;
  // Row 3, column 1 is value 3 * 4 + 1 = 13 of the array, the translation's y.
  EXPECT_EQ(Zel4x4Matrix(expected).Get(3, 1), 11);

  ZelMathVectorf X, Y, Z;
  ZelMathPointf O;
  Rotate(kPi / 2, {0, 0, 1}).GetComponents(X, Y, Z, O);
  EXPECT_NEAR(X.y, 1, kTolerance);  // the x axis goes to y
  EXPECT_NEAR(Y.x, -1, kTolerance);
  EXPECT_NEAR(Z.z, 1, kTolerance);

  Zel4x4Matrix set;
  set.SetComponents(ZelMathVectorf(0, 1, 0), ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 0, 1),
                    ZelMathPointf(5, 0, 0));
  ZelMathPointf p(1, 0, 0);
  // The row-vector sum is 1 * (0,1,0) + (5,0,0) = (5,1,0).
  set.multiply(p);
  EXPECT_NEAR(p.x, 5, kTolerance);
  EXPECT_NEAR(p.y, 1, kTolerance);
  ZelMathVectorf v(1, 0, 0);
  set.multiplyVector(v);  // no translation for vectors
  EXPECT_NEAR(v.x, 0, kTolerance);
  EXPECT_NEAR(v.y, 1, kTolerance);
}

TEST(Matrix, NormalsStayPerpendicularAndOnTheirSide) {
  struct NormalCase {
    const char* name;
    Zel4x4Matrix m;
    ZelMathVectorf n, expected;
  };
  const float r = 1 / std::sqrt(2.0f);
  // Expected normals have unit length. For the uneven scale, the inverse transpose turns (r, r, 0)
  // into (r/2, r, 0), which normalises to (1, 2, 0) / sqrt(5).
  const NormalCase cases[] = {
      {"rotation", Rotate(kPi / 2, {0, 0, 1}), {1, 0, 0}, {0, 1, 0}},
      // The plane x + y = 0 (normal (1,1,0)) scaled by 2 in x keeps a
      // perpendicular normal only through the inverse transpose.
      {"non-uniform scale",
       Scale(2, 1, 1),
       {r, r, 0},
       {1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 0}},
      {"mirror keeps the outside", Scale(-1, 1, 1), {1, 0, 0}, {-1, 0, 0}},
      {"renormalised", Scale(3, 3, 3), {0, 0, 1}, {0, 0, 1}},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZelMathVectorf n = c.n;
    c.m.multiplyNormal(n);
    EXPECT_NEAR(n.x, c.expected.x, kTolerance);
    EXPECT_NEAR(n.y, c.expected.y, kTolerance);
    EXPECT_NEAR(n.z, c.expected.z, kTolerance);
  }
}

}  // namespace
