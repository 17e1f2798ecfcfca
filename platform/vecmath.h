// Mathematics layer: single-precision points, vectors and unit directions.
// Each holds three floats x, y, z in this order, so an array of them is a
// plain float array.
#pragma once

#include "platform/api.h"

#include <cmath>

class ZEL_PLATFORM_API ZelMathVectorf {
 public:
  float x = 0, y = 0, z = 0;
  ZelMathVectorf() = default;
  ZelMathVectorf(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  explicit ZelMathVectorf(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

  ZelMathVectorf operator+(const ZelMathVectorf& o) const { return {x + o.x, y + o.y, z + o.z}; }
  ZelMathVectorf operator-(const ZelMathVectorf& o) const { return {x - o.x, y - o.y, z - o.z}; }
  ZelMathVectorf operator-() const { return {-x, -y, -z}; }
  ZelMathVectorf& operator+=(const ZelMathVectorf& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  ZelMathVectorf& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  float Dot(const ZelMathVectorf& o) const { return x * o.x + y * o.y + z * o.z; }
  ZelMathVectorf Cross(const ZelMathVectorf& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  float Norm() const { return std::sqrt(x * x + y * y + z * z); }
  // Scales to unit length; a zero vector stays zero. Returns the old length.
  float Normalize() {
    float n = Norm();
    if (n > 0) {
      x /= n;
      y /= n;
      z /= n;
    }
    return n;
  }
};

inline ZelMathVectorf operator*(float s, const ZelMathVectorf& v) {
  return {s * v.x, s * v.y, s * v.z};
}
inline ZelMathVectorf operator*(const ZelMathVectorf& v, float s) {
  return {s * v.x, s * v.y, s * v.z};
}

// A unit vector: built from three floats or a vector, it is normalised
// (a zero vector gives the zero direction).
class ZEL_PLATFORM_API ZelMathDirectionf : public ZelMathVectorf {
 public:
  ZelMathDirectionf() : ZelMathVectorf(0, 0, 1) {}
  ZelMathDirectionf(float ax, float ay, float az) : ZelMathVectorf(ax, ay, az) { Normalize(); }
  explicit ZelMathDirectionf(const ZelMathVectorf& v) : ZelMathVectorf(v) { Normalize(); }
};

class ZEL_PLATFORM_API ZelMathPointf {
 public:
  float x = 0, y = 0, z = 0;
  ZelMathPointf() = default;
  ZelMathPointf(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  explicit ZelMathPointf(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

  ZelMathPointf operator+(const ZelMathVectorf& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ZelMathPointf operator-(const ZelMathVectorf& v) const { return {x - v.x, y - v.y, z - v.z}; }
  ZelMathPointf& operator+=(const ZelMathVectorf& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  ZelMathVectorf operator-(const ZelMathPointf& o) const { return {x - o.x, y - o.y, z - o.z}; }
  ZelMathVectorf AsVector() const { return {x, y, z}; }
};

static_assert(sizeof(ZelMathPointf) == 3 * sizeof(float), "points are three packed floats");
static_assert(sizeof(ZelMathVectorf) == 3 * sizeof(float), "vectors are three packed floats");
