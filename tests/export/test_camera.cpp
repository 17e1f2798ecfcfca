// The camera arithmetic of the save: exact values of the fixed cases, and
// for rotations all round the sphere, an orientation that turns VRML's
// default camera into the viewpoint's.
#include "export/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

ZelMathVectorf Rotate(const ZelMathVectorf& v, const ZelMathVectorf& k, double angle) {
  // Rodrigues' formula, in double.
  const double c = std::cos(angle), s = std::sin(angle);
  const double kv = k.x * v.x + k.y * v.y + k.z * v.z;
  const double cx = k.y * v.z - k.z * v.y, cy = k.z * v.x - k.x * v.z, cz = k.x * v.y - k.y * v.x;
  return ZelMathVectorf(static_cast<float>(v.x * c + cx * s + k.x * kv * (1 - c)),
                        static_cast<float>(v.y * c + cy * s + k.y * kv * (1 - c)),
                        static_cast<float>(v.z * c + cz * s + k.z * kv * (1 - c)));
}

struct Viewpoint {
  ZelMathDirectionf sight, up, right;
};

// The viewpoint that VRML's default camera becomes under the rotation.
Viewpoint Rotated(const ZelMathVectorf& axis, double angle) {
  const ZelMathVectorf s = Rotate(ZelMathVectorf(0, 0, -1), axis, angle);
  const ZelMathVectorf u = Rotate(ZelMathVectorf(0, 1, 0), axis, angle);
  return {ZelMathDirectionf(s), ZelMathDirectionf(u), ZelMathDirectionf(s.Cross(u))};
}

ZelVrmlSaveCamera Camera(const Viewpoint& v) {
  return ZelVrmlCameraFromViewpoint(ZelMathPointf(0, 0, 0), 0, 0, v.sight, v.up, v.right);
}

// The written orientation applied to the default camera reproduces the view.
void ExpectReproduces(const Viewpoint& v, const char* what) {
  const ZelVrmlSaveCamera c = Camera(v);
  ZelMathVectorf axis(c.axis[0], c.axis[1], c.axis[2]);
  // Near the small-angle bound single precision leaves the axis slightly off
  // unit length; readers normalise it.
  ASSERT_NEAR(axis.Normalize(), 1.0, 0.05) << what;
  const ZelMathVectorf s = Rotate(ZelMathVectorf(0, 0, -1), axis, c.angle);
  const ZelMathVectorf u = Rotate(ZelMathVectorf(0, 1, 0), axis, c.angle);
  // 3.1415 stands for pi in the half-turn branch: a few 1e-4 of error there.
  constexpr double kTolerance = 2e-3;
  EXPECT_NEAR(s.x, v.sight.x, kTolerance) << what;
  EXPECT_NEAR(s.y, v.sight.y, kTolerance) << what;
  EXPECT_NEAR(s.z, v.sight.z, kTolerance) << what;
  EXPECT_NEAR(u.x, v.up.x, kTolerance) << what;
  EXPECT_NEAR(u.y, v.up.y, kTolerance) << what;
  EXPECT_NEAR(u.z, v.up.z, kTolerance) << what;
}

TEST(Camera, FixedCases) {
  struct Case {
    const char* name;
    Viewpoint view;
    float axis[3];
    float angle;
  } cases[] = {
      {"default view", {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {1, 0, 0}, 0},
      {"half turn about y", {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {0, 1, 0}, 3.1415f},
      {"half turn about x", {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, {1, 0, 0}, 3.1415f},
      {"half turn about z", {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {0, 0, 1}, 3.1415f},
      {"quarter turn about y", {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0}, 1.5707964f},
      {"quarter turn about -x", {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}, {-1, 0, 0}, 1.5707964f},
  };
  for (const Case& c : cases) {
    const ZelVrmlSaveCamera camera = Camera(c.view);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(camera.axis[i], c.axis[i], 1e-6) << c.name << " " << i;
    EXPECT_NEAR(camera.angle, c.angle, 1e-6) << c.name;
    ExpectReproduces(c.view, c.name);
  }
}

TEST(Camera, PositionDistanceAndAngleInMetresAndRadians) {
  const ZelVrmlSaveCamera c = ZelVrmlCameraFromViewpoint(
      ZelMathPointf(1500, -250, 10000), 10000, 22.5f, ZelMathDirectionf(0, 0, -1),
      ZelMathDirectionf(0, 1, 0), ZelMathDirectionf(1, 0, 0));
  EXPECT_DOUBLE_EQ(c.position[0], 1.5);
  EXPECT_DOUBLE_EQ(c.position[1], -0.25);
  EXPECT_DOUBLE_EQ(c.position[2], 10.0);
  EXPECT_DOUBLE_EQ(c.focalDistance, 10.0);
  EXPECT_NEAR(c.heightAngle, 0.785375, 1e-9);  // 2 x 22.5 x 3.1415 / 180
}

// Half turns about axes with components of both signs: the axis must keep
// the signs the rotation has, not only their sizes.
TEST(Camera, HalfTurnsAboutOddAxesKeepTheirSigns) {
  const ZelMathVectorf axes[] = {{1, -2, 0}, {0, 1, -3}, {-2, 1, 1}, {1, 1, -1}, {3, -1, 2}};
  for (ZelMathVectorf axis : axes) {
    axis.Normalize();
    for (double angle : {M_PI, M_PI - 1e-4, M_PI + 1e-4}) {
      ExpectReproduces(Rotated(axis, angle), "half turn");
    }
  }
}

TEST(Camera, RotationsAllRoundTheSphere) {
  std::mt19937 random(20261224);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f);
  std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
  for (int i = 0; i < 2000; ++i) {
    ZelMathVectorf axis(component(random), component(random), component(random));
    if (axis.Normalize() < 1e-3f) continue;
    ExpectReproduces(Rotated(axis, angle(random)), "random rotation");
  }
}

TEST(Camera, CosineRoundedPastOneStaysDefined) {
  // Directions a little longer than unit push the trace's cosine above 1.
  ZelMathDirectionf s, u, r;
  s.x = 0, s.y = 0, s.z = -1.0000005f;
  u.x = 0, u.y = 1.0000005f, u.z = 0;
  r.x = 1.0000005f, r.y = 0, r.z = 0;
  const ZelVrmlSaveCamera c = ZelVrmlCameraFromViewpoint(ZelMathPointf(0, 0, 0), 1, 1, s, u, r);
  EXPECT_EQ(c.angle, 0.0f);
  EXPECT_EQ(c.axis[0], 1.0f);
}

}  // namespace
