// Pieces shared by the writers' scene walk and its mesh generation.
#pragma once

#include <cmath>

namespace zelvrml::formats {
namespace scene_detail {

constexpr int kCylinderSides = 32;
constexpr int kLineSegments = 0, kLineStrip = 1, kLineLoop = 2;
constexpr int kConstruction2DLine = 2;
// Colour-map entry of edges and wire elements, as in a VRML save.
constexpr unsigned kEdgeColourIndex = 249;
// Attribute type value of a closed solid: its faces are seen from outside.
constexpr unsigned kClosedSolidType = 3;
// A cylinder triangle is a cap when its normal is this close to the axis.
constexpr double kCapCosine = 0.999;

inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

inline void Normalize3(double v[3]) {
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0 && std::isfinite(n)) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

// A unit normal from three floats, or (0, 0, 1) when they give no direction.
inline void UnitNormal(const float* in, float* out) {
  double v[3] = {in[0], in[1], in[2]};
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(n > 1e-30) || !std::isfinite(n)) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k] / n);
}

}  // namespace scene_detail
}  // namespace zelvrml::formats
