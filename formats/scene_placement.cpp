// Placements of the writers' nodes: matrices split into translation,
// rotation and scale.
#include <cmath>

#include "formats/scene_mesh.h"

namespace zelvrml::formats {
namespace {

// Axes count as at right angles when the cosine between them is below this.
constexpr double kRightAngleTolerance = 1e-5;

}  // namespace

// The comparison is exact. It can hold for results of DecomposePlacement because that snaps scales
// near 1 and QuaternionFromAxes gives w as exactly 1 when x, y and z are zero. A rotation of (0,
// 0, 0, -1) would not count as identity here.
bool Placement::IsIdentity() const {
  return translation[0] == 0 && translation[1] == 0 && translation[2] == 0 && rotation[0] == 0 &&
         rotation[1] == 0 && rotation[2] == 0 && rotation[3] == 1 && scale[0] == 1 &&
         scale[1] == 1 && scale[2] == 1;
}

// The axes must be unit length, at right angles and right-handed. Each branch solves first for a
// component whose magnitude is at least 0.5, so the divisions below stay well away from zero.
void QuaternionFromAxes(const double x[3], const double y[3], const double z[3], float q[4]) {
  // R has the axes as columns: R[row][col].
  const double r00 = x[0], r10 = x[1], r20 = x[2];
  const double r01 = y[0], r11 = y[1], r21 = y[2];
  const double r02 = z[0], r12 = z[1], r22 = z[2];
  double qx, qy, qz, qw;
  const double trace = r00 + r11 + r22;
  if (trace > 0) {
    // Here s is 1 / (4 * qw). For the identity the trace is 3, so s = 0.25 and qw = 1.
    double s = 0.5 / std::sqrt(trace + 1.0);
    qw = 0.25 / s;
    qx = (r21 - r12) * s;
    qy = (r02 - r20) * s;
    qz = (r10 - r01) * s;
  } else if (r00 > r11 && r00 > r22) {
    // In this and the next two branches s is four times the largest component. A half turn about x
    // has r00 = 1 and r11 = r22 = -1, so s = 4, qx = 1 and qw = 0.
    double s = 2.0 * std::sqrt(1.0 + r00 - r11 - r22);
    qw = (r21 - r12) / s;
    qx = 0.25 * s;
    qy = (r01 + r10) / s;
    qz = (r02 + r20) / s;
  } else if (r11 > r22) {
    double s = 2.0 * std::sqrt(1.0 + r11 - r00 - r22);
    qw = (r02 - r20) / s;
    qx = (r01 + r10) / s;
    qy = 0.25 * s;
    qz = (r12 + r21) / s;
  } else {
    double s = 2.0 * std::sqrt(1.0 + r22 - r00 - r11);
    qw = (r10 - r01) / s;
    qx = (r02 + r20) / s;
    qy = (r12 + r21) / s;
    qz = 0.25 * s;
  }
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (!(n > 0) || !std::isfinite(n)) {
    q[0] = q[1] = q[2] = 0;
    q[3] = 1;
    return;
  }
  // One sign for equal rotations: w >= 0.
  if (qw < 0) n = -n;
  q[0] = static_cast<float>(qx / n);
  q[1] = static_cast<float>(qy / n);
  q[2] = static_cast<float>(qz / n);
  q[3] = static_cast<float>(qw / n);
  if (q[0] == 0 && q[1] == 0 && q[2] == 0) q[3] = 1;
}

// Rows 0 to 2 of the matrix are the images of the axes and row 3 is the translation. On false,
// *placement is left as it was, since the result is built in a local first.
bool DecomposePlacement(const Zel4x4Matrix& m, Placement* placement) {
  double axes[3][3];
  double length[3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      axes[r][c] = m.Get(r, c);
      if (!std::isfinite(axes[r][c])) return false;
    }
    length[r] =
        std::sqrt(axes[r][0] * axes[r][0] + axes[r][1] * axes[r][1] + axes[r][2] * axes[r][2]);
    if (!(length[r] > 1e-30) || !std::isfinite(length[r])) return false;
  }
  for (int c = 0; c < 3; ++c)
    if (!std::isfinite(m.Get(3, c))) return false;
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      double dot = axes[a][0] * axes[b][0] + axes[a][1] * axes[b][1] + axes[a][2] * axes[b][2];
      // Scaling the tolerance by both lengths makes this a test of the cosine, so tiny and huge
      // scales are judged alike.
      if (std::fabs(dot) > kRightAngleTolerance * length[a] * length[b]) return false;
    }
  const double det = axes[0][0] * (axes[1][1] * axes[2][2] - axes[1][2] * axes[2][1]) -
                     axes[0][1] * (axes[1][0] * axes[2][2] - axes[1][2] * axes[2][0]) +
                     axes[0][2] * (axes[1][0] * axes[2][1] - axes[1][1] * axes[2][0]);
  // A mirror takes a negative scale on every axis, which leaves a rotation.
  const double sign = det < 0 ? -1.0 : 1.0;
  double unit[3][3];
  // For diag(-1, 1, 1) the determinant is -1, so the scale becomes (-1, -1, -1) and the unit rows
  // are (1, 0, 0), (0, -1, 0), (0, 0, -1), a half turn about x.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) unit[r][c] = sign * axes[r][c] / length[r];
  Placement p;
  for (int c = 0; c < 3; ++c) p.translation[c] = m.Get(3, c);
  for (int r = 0; r < 3; ++r) p.scale[r] = static_cast<float>(sign * length[r]);
  // Scales within a float's rounding of 1 are 1.
  for (float& s : p.scale)
    if (std::fabs(s - 1.0f) < 4e-7f) s = 1.0f;
  QuaternionFromAxes(unit[0], unit[1], unit[2], p.rotation);
  *placement = p;
  return true;
}

}  // namespace zelvrml::formats
