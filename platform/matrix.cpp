// Zel4x4Matrix: affine transforms on row vectors (p' = p M).
#include "platform/matrix.h"

#include <cmath>
#include <cstring>

namespace {

void SetIdentity(float m[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void SetRow(float m[4][4], int row, float x, float y, float z, float w) {
  m[row][0] = x;
  m[row][1] = y;
  m[row][2] = z;
  m[row][3] = w;
}

// Determinant of the linear (upper-left 3x3) part, in double precision.
double LinearDeterminant(const float m[4][4]) {
  double a = m[0][0], b = m[0][1], c = m[0][2];
  double d = m[1][0], e = m[1][1], f = m[1][2];
  double g = m[2][0], h = m[2][1], i = m[2][2];
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Cofactor matrix of the linear part: cof[r][c] = (-1)^(r+c) * minor(r, c).
void LinearCofactors(const float m[4][4], double cof[3][3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
      // The cyclic choice of rows and columns already carries the sign.
      cof[r][c] =
          static_cast<double>(m[r0][c0]) * m[r1][c1] - static_cast<double>(m[r0][c1]) * m[r1][c0];
    }
  }
}

}  // namespace

Zel4x4Matrix::Zel4x4Matrix() { SetIdentity(m_); }

Zel4x4Matrix::Zel4x4Matrix(const ZelMathVectorf& X, const ZelMathVectorf& Y,
                           const ZelMathVectorf& Z, const ZelMathVectorf& O) {
  SetRow(m_, 0, X.x, X.y, X.z, 0);
  SetRow(m_, 1, Y.x, Y.y, Y.z, 0);
  SetRow(m_, 2, Z.x, Z.y, Z.z, 0);
  SetRow(m_, 3, O.x, O.y, O.z, 1);
}

Zel4x4Matrix::Zel4x4Matrix(const ZelMathVectorf& t) {
  SetIdentity(m_);
  SetRow(m_, 3, t.x, t.y, t.z, 1);
}

Zel4x4Matrix::Zel4x4Matrix(const ZelMathVectorf& w, const ZelMathPointf& c) {
  SetIdentity(m_);
  double len = std::sqrt(static_cast<double>(w.x) * w.x + static_cast<double>(w.y) * w.y +
                         static_cast<double>(w.z) * w.z);
  if (!(len > 0) || !std::isfinite(len)) return;
  // Right-hand rotation by -|w| about w / |w|, i.e. clockwise seen from w's tip.
  double ux = w.x / len, uy = w.y / len, uz = w.z / len;
  double angle = -len;
  double cs = std::cos(angle), sn = std::sin(angle), t = 1 - cs;
  // Column-vector rotation matrix R (v' = R v).
  double R[3][3] = {
      {t * ux * ux + cs, t * ux * uy - sn * uz, t * ux * uz + sn * uy},
      {t * ux * uy + sn * uz, t * uy * uy + cs, t * uy * uz - sn * ux},
      {t * ux * uz - sn * uy, t * uy * uz + sn * ux, t * uz * uz + cs},
  };
  // Row-vector form: M = R^T.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) m_[r][k] = static_cast<float>(R[k][r]);
  // p' = (p - c) M + c, so the origin maps to c - c M.
  double cc[3] = {c.x, c.y, c.z};
  for (int k = 0; k < 3; ++k) {
    double image = cc[0] * R[k][0] + cc[1] * R[k][1] + cc[2] * R[k][2];
    m_[3][k] = static_cast<float>(cc[k] - image);
  }
}

Zel4x4Matrix::Zel4x4Matrix(const float values[16]) {
  if (!values) {
    SetIdentity(m_);
    return;
  }
  std::memcpy(m_, values, sizeof m_);
}

void Zel4x4Matrix::GetComponents(ZelMathVectorf& X, ZelMathVectorf& Y, ZelMathVectorf& Z,
                                 ZelMathPointf& O) const {
  X = ZelMathVectorf(m_[0][0], m_[0][1], m_[0][2]);
  Y = ZelMathVectorf(m_[1][0], m_[1][1], m_[1][2]);
  Z = ZelMathVectorf(m_[2][0], m_[2][1], m_[2][2]);
  O = ZelMathPointf(m_[3][0], m_[3][1], m_[3][2]);
}

void Zel4x4Matrix::SetComponents(const ZelMathVectorf& X, const ZelMathVectorf& Y,
                                 const ZelMathVectorf& Z, const ZelMathPointf& O) {
  SetRow(m_, 0, X.x, X.y, X.z, 0);
  SetRow(m_, 1, Y.x, Y.y, Y.z, 0);
  SetRow(m_, 2, Z.x, Z.y, Z.z, 0);
  SetRow(m_, 3, O.x, O.y, O.z, 1);
}

Zel4x4Matrix Zel4x4Matrix::operator*(const Zel4x4Matrix& B) const {
  Zel4x4Matrix out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(m_[r][k]) * B.m_[k][c];
      out.m_[r][c] = static_cast<float>(sum);
    }
  }
  return out;
}

void Zel4x4Matrix::multiply(ZelMathPointf& p) const {
  float x = p.x, y = p.y, z = p.z;
  p.x = x * m_[0][0] + y * m_[1][0] + z * m_[2][0] + m_[3][0];
  p.y = x * m_[0][1] + y * m_[1][1] + z * m_[2][1] + m_[3][1];
  p.z = x * m_[0][2] + y * m_[1][2] + z * m_[2][2] + m_[3][2];
}

void Zel4x4Matrix::multiplyVector(ZelMathVectorf& v) const {
  float x = v.x, y = v.y, z = v.z;
  v.x = x * m_[0][0] + y * m_[1][0] + z * m_[2][0];
  v.y = x * m_[0][1] + y * m_[1][1] + z * m_[2][1];
  v.z = x * m_[0][2] + y * m_[1][2] + z * m_[2][2];
}

namespace {

// Row vector `in` times the inverse transpose (cof / det), renormalised; a
// zero or non-finite result gives the zero vector.
void MapNormal(const double cof[3][3], double s, const float in3[3], float out3[3]) {
  double in[3] = {in3[0], in3[1], in3[2]};
  double out[3];
  for (int c = 0; c < 3; ++c)
    out[c] = (in[0] * cof[0][c] + in[1] * cof[1][c] + in[2] * cof[2][c]) * s;
  double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (len > 0 && std::isfinite(len)) {
    for (int c = 0; c < 3; ++c) out3[c] = static_cast<float>(out[c] / len);
  } else {
    out3[0] = out3[1] = out3[2] = 0;
  }
}

}  // namespace

void Zel4x4Matrix::multiplyNormal(ZelMathVectorf& n) const {
  // n' = n L^-T for row vectors. L^-T = cof(L) / det(L); dividing by the
  // determinant keeps the normal on the same side of the surface under
  // mirroring. A singular matrix falls back to the cofactors alone.
  double cof[3][3];
  LinearCofactors(m_, cof);
  double det = LinearDeterminant(m_);
  double s = det != 0 ? 1.0 / det : 1.0;
  float in[3] = {n.x, n.y, n.z}, out[3];
  MapNormal(cof, s, in, out);
  n = ZelMathVectorf(out[0], out[1], out[2]);
}

void Zel4x4Matrix::multiplyNormals(float* xyz, int count) const {
  if (!xyz || count <= 0) return;
  double cof[3][3];
  LinearCofactors(m_, cof);
  double det = LinearDeterminant(m_);
  double s = det != 0 ? 1.0 / det : 1.0;
  for (int i = 0; i < count; ++i) {
    float* n = xyz + 3 * static_cast<size_t>(i);
    float in[3] = {n[0], n[1], n[2]};
    MapNormal(cof, s, in, n);
  }
}

float Zel4x4Matrix::GetSignedScale() const {
  return static_cast<float>(std::cbrt(LinearDeterminant(m_)));
}

float Zel4x4Matrix::GetScaleFactor() const { return std::fabs(GetSignedScale()); }

int Zel4x4Matrix::IsIdentity() const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m_[r][c] != (r == c ? 1.0f : 0.0f)) return 0;
  return 1;
}

Zel4x4Matrix Zel4x4Matrix::Inverse() const {
  double det = LinearDeterminant(m_);
  Zel4x4Matrix out;
  if (det == 0 || !std::isfinite(det)) return out;
  double cof[3][3];
  LinearCofactors(m_, cof);
  // L^-1 = cof^T / det.
  double inv[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inv[r][c] = cof[c][r] / det;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m_[r][c] = static_cast<float>(inv[r][c]);
  // Translation: -O L^-1.
  for (int c = 0; c < 3; ++c) {
    double t = m_[3][0] * inv[0][c] + m_[3][1] * inv[1][c] + m_[3][2] * inv[2][c];
    out.m_[3][c] = static_cast<float>(-t);
  }
  return out;
}
