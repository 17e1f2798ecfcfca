// Zel4x4Matrix: the framework's affine 4x4 transform.
//
// Convention: points are row vectors, p' = p M, so the product A * B applies A
// first and then B. The components of a matrix are the images X, Y, Z of the
// unit axes (the first three rows) and the image O of the origin (the fourth
// row). The 16 stored values are in VRML's row order: X.x X.y X.z 0, Y..., Z...,
// O.x O.y O.z 1.
#pragma once

#include "platform/api.h"

#include "platform/vecmath.h"

class ZEL_PLATFORM_API Zel4x4Matrix {
 public:
  // Identity.
  Zel4x4Matrix();
  // From the images of the three axes and of the origin.
  Zel4x4Matrix(const ZelMathVectorf& X, const ZelMathVectorf& Y, const ZelMathVectorf& Z,
               const ZelMathVectorf& O);
  // Translation by t.
  explicit Zel4x4Matrix(const ZelMathVectorf& t);
  // Rotation by |w| radians about the axis along w through c, turning
  // clockwise when seen from the tip of w. So w = (-angle) * axis gives the
  // right-hand rotation by angle about axis: with angle pi/2 about z, (1,0,0)
  // goes to (0,1,0). A zero w gives the identity.
  Zel4x4Matrix(const ZelMathVectorf& w, const ZelMathPointf& c);
  // From 16 values in row order.
  explicit Zel4x4Matrix(const float values[16]);

  void GetComponents(ZelMathVectorf& X, ZelMathVectorf& Y, ZelMathVectorf& Z,
                     ZelMathPointf& O) const;
  void SetComponents(const ZelMathVectorf& X, const ZelMathVectorf& Y, const ZelMathVectorf& Z,
                     const ZelMathPointf& O);

  // A * B: A first, then B.
  Zel4x4Matrix operator*(const Zel4x4Matrix& B) const;

  // Maps a point in place (translation applied).
  void multiply(ZelMathPointf& p) const;
  // Maps a vector in place (no translation).
  void multiplyVector(ZelMathVectorf& v) const;
  // Maps a normal in place by the inverse transpose of the linear part and
  // renormalises it; correct under non-uniform scaling and mirroring.
  void multiplyNormal(ZelMathVectorf& n) const;
  // multiplyNormal on `count` normals of three floats each, in place; the
  // inverse transpose is computed once for the whole array.
  void multiplyNormals(float* xyz, int count) const;

  // The 16 values in row order.
  const float* GetValues() const { return &m_[0][0]; }
  float Get(int row, int column) const { return m_[row][column]; }

  // Cube root of the determinant of the linear part: negative exactly when the
  // matrix reverses orientation; 1 for a rotation, s for a uniform scale s.
  float GetSignedScale() const;
  // The factor by which lengths such as radii are multiplied: |signed scale|.
  float GetScaleFactor() const;
  // 1 when the linear part reverses orientation.
  int IsMirroring() const { return GetSignedScale() < 0; }
  int IsIdentity() const;
  // Inverse of an affine matrix; the identity when it is singular.
  Zel4x4Matrix Inverse() const;

 private:
  float m_[4][4];
};
