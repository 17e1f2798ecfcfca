// Viewpoint to PerspectiveCamera: the rotation's axis and angle from the
// trace of its matrix, with the two branches where the trace formula fails.
#include "export/camera.h"

#include <cmath>

namespace {

constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kCameraPi = 3.1415;  // the camera's angle conversion uses this value
constexpr double kDegreesPerHalfTurn = 180.0;
constexpr double kMinimumSineSquared = 0.00001;
constexpr float kSmallAngleSquared = 0.5f;

}  // namespace

ZelVrmlSaveCamera ZelVrmlCameraFromViewpoint(const ZelMathPointf& P, float F, float A,
                                             const ZelMathDirectionf& s, const ZelMathDirectionf& u,
                                             const ZelMathDirectionf& r) {
  ZelVrmlSaveCamera camera;
  // Rotation whose columns are r, u and -s, from the trace. Rounding can push
  // the cosine just outside [-1, 1]; it is clamped so that acos stays defined.
  float c = (r.x + u.y - s.z - 1.0f) * 0.5f;
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  const float theta = std::acos(c);
  const float sigma = std::sin(theta);
  // The square in single precision, compared with the double bound.
  if (static_cast<double>(sigma * sigma) >= kMinimumSineSquared) {
    camera.axis[0] = (s.y + u.z) / (2.0f * sigma);
    camera.axis[1] = (-s.x - r.z) / (2.0f * sigma);
    camera.axis[2] = (r.y - u.x) / (2.0f * sigma);
    camera.angle = theta;
  } else if (theta * theta < kSmallAngleSquared) {
    camera.axis[0] = 1.0f;
    camera.axis[1] = 0.0f;
    camera.axis[2] = 0.0f;
    camera.angle = 0.0f;
  } else {
    // Half turn: R = 2kk' - I, so the diagonal gives the axis components'
    // sizes and the off-diagonal products 2 ki kj their signs relative to
    // the largest component, which is taken positive. The square roots take
    // no negative rounding residue.
    auto root = [](float v) { return std::sqrt(v > 0.0f ? v : 0.0f); };
    float k[3] = {root((1.0f + r.x) * 0.5f), root((1.0f + u.y) * 0.5f), root((1.0f - s.z) * 0.5f)};
    const float kxky = r.y, kxkz = r.z, kykz = u.z;  // each 2 ki kj
    if (k[0] >= k[1] && k[0] >= k[2]) {
      if (kxky < 0.0f) k[1] = -k[1];
      if (kxkz < 0.0f) k[2] = -k[2];
    } else if (k[1] >= k[2]) {
      if (kxky < 0.0f) k[0] = -k[0];
      if (kykz < 0.0f) k[2] = -k[2];
    } else {
      if (kxkz < 0.0f) k[0] = -k[0];
      if (kykz < 0.0f) k[1] = -k[1];
    }
    camera.axis[0] = k[0];
    camera.axis[1] = k[1];
    camera.axis[2] = k[2];
    camera.angle = static_cast<float>(kCameraPi);
  }
  camera.position[0] = P.x / kMillimetresPerMetre;
  camera.position[1] = P.y / kMillimetresPerMetre;
  camera.position[2] = P.z / kMillimetresPerMetre;
  camera.focalDistance = F / kMillimetresPerMetre;
  camera.heightAngle = 2 * A * kCameraPi / kDegreesPerHalfTurn;
  return camera;
}
