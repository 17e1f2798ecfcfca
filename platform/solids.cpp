// The simple sphere and cone reps: tessellated surfaces with normals.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/reps.h"

ZEL_DEFINE_META(Zel3DSimpleSphereRep, ZelSurfacicRep, 0x5a454c27u, 0x0001, 0x0000,
                {0, 0, 0, 0, 0, 0, 0, 2})
ZEL_DEFINE_META(Zel3DSimpleConeRep, ZelSurfacicRep, 0x5a454c28u, 0x0001, 0x0000,
                {0, 0, 0, 0, 0, 0, 0, 2})

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMinimumParallels = 2;
constexpr int kMinimumSides = 3;
// Tessellation parameters beyond this are clamped (a few hundred thousand
// triangles at most).
constexpr int kMaximumParameter = 512;
constexpr int kFaceKind = 0;
constexpr int kFaceFlags = 0;

struct Mesh {
  std::vector<float> vertices, normals;
  std::vector<int> triangles, strips, stripCounts, fans, fanCounts;

  // Adds a vertex and returns its float offset.
  int Add(double x, double y, double z, double nx, double ny, double nz) {
    int offset = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), {float(x), float(y), float(z)});
    normals.insert(normals.end(), {float(nx), float(ny), float(nz)});
    return offset;
  }

  void AddTo(ZelSurfacicRep* rep) const {
    Zel3DFaceGP* face = new Zel3DFaceGP(
        vertices.data(), static_cast<int>(vertices.size()), normals.data(),
        static_cast<int>(normals.size()), triangles.empty() ? nullptr : triangles.data(),
        static_cast<int>(triangles.size() / 3), strips.empty() ? nullptr : strips.data(),
        static_cast<int>(stripCounts.size()), stripCounts.empty() ? nullptr : stripCounts.data(),
        fans.empty() ? nullptr : fans.data(), static_cast<int>(fanCounts.size()),
        fanCounts.empty() ? nullptr : fanCounts.data(), nullptr, kFaceKind, kFaceFlags);
    if (!face) return;
    rep->AddGeomFace(face, nullptr);
    face->Release();
  }
};

// Two unit vectors u, v with u x v = d (d unit).
void Frame(const double d[3], double u[3], double v[3]) {
  double a[3] = {1, 0, 0};
  if (std::fabs(d[0]) > 0.9) {
    a[0] = 0;
    a[1] = 1;
  }
  double ad = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
  for (int k = 0; k < 3; ++k) u[k] = a[k] - ad * d[k];
  double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int k = 0; k < 3; ++k) u[k] /= n;
  v[0] = d[1] * u[2] - d[2] * u[1];
  v[1] = d[2] * u[0] - d[0] * u[2];
  v[2] = d[0] * u[1] - d[1] * u[0];
}

}  // namespace

// Parallels bands from pole to pole and twice as many meridians: a fan around
// each pole and a strip per band in between, every triangle counterclockwise
// seen from outside.
Zel3DSimpleSphereRep::Zel3DSimpleSphereRep(ZelMathPointf centre, float radius, int parallels)
    : centre_(centre), radius_(radius), parameter_(parallels) {
  SetFacesFollowRepAttributes(1);
  if (!(radius > 0) || !std::isfinite(radius)) return;
  const int bands = std::min(std::max(parallels, kMinimumParallels), kMaximumParameter);
  const int meridians = 2 * bands;
  Mesh m;
  m.vertices.reserve(static_cast<size_t>(3 * (bands + 1) * (meridians + 1)));
  m.normals.reserve(m.vertices.capacity());
  // ring[b][k]: latitude b (0 = north pole) and longitude k (k = meridians
  // repeats k = 0 so that strips close).
  auto point = [&](int b, int k) {
    double theta = kPi * b / bands;
    double phi = 2 * kPi * (k % meridians) / meridians;
    double nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta),
           nz = -std::sin(theta) * std::sin(phi);
    return m.Add(centre.x + radius * nx, centre.y + radius * ny, centre.z + radius * nz, nx, ny,
                 nz);
  };
  // North cap: fan around the pole.
  m.fans.push_back(point(0, 0));
  for (int k = 0; k <= meridians; ++k) m.fans.push_back(point(1, k));
  m.fanCounts.push_back(meridians + 2);
  // Bands: strips alternating between the upper and the lower ring.
  for (int b = 1; b + 1 < bands; ++b) {
    for (int k = 0; k <= meridians; ++k) {
      m.strips.push_back(point(b, k));
      m.strips.push_back(point(b + 1, k));
    }
    m.stripCounts.push_back(2 * (meridians + 1));
  }
  // South cap: fan around the pole, turning the other way.
  m.fans.push_back(point(bands, 0));
  for (int k = meridians; k >= 0; --k) m.fans.push_back(point(bands - 1, k));
  m.fanCounts.push_back(meridians + 2);
  m.AddTo(this);
}

Zel3DSimpleSphereRep::~Zel3DSimpleSphereRep() = default;

// The side as one triangle per side from the base ring to the apex (the apex
// repeated per side with the normal of that side), and the base as a fan.
Zel3DSimpleConeRep::Zel3DSimpleConeRep(ZelMathPointf baseCentre, ZelMathPointf apex,
                                       float baseRadius, int sides)
    : base_(baseCentre), apex_(apex), radius_(baseRadius), parameter_(sides) {
  SetFacesFollowRepAttributes(1);
  double axis[3] = {double(apex.x) - baseCentre.x, double(apex.y) - baseCentre.y,
                    double(apex.z) - baseCentre.z};
  double height = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (!(height > 0) || !std::isfinite(height) || !(baseRadius >= 0) || !std::isfinite(baseRadius))
    return;
  for (double& c : axis) c /= height;
  double u[3], v[3];
  Frame(axis, u, v);
  const int n = std::min(std::max(sides, kMinimumSides), kMaximumParameter);
  const double r = baseRadius;
  // The side normal leans towards the apex: radial * h + axis * r, normalised.
  const double slant = std::sqrt(height * height + r * r);
  auto direction = [&](double phi, int c) { return std::cos(phi) * u[c] + std::sin(phi) * v[c]; };
  Mesh side;
  std::vector<int> ring;
  for (int k = 0; k <= n; ++k) {
    double phi = 2 * kPi * (k % n) / n;
    double radial[3] = {direction(phi, 0), direction(phi, 1), direction(phi, 2)};
    double normal[3];
    for (int c = 0; c < 3; ++c) normal[c] = (radial[c] * height + axis[c] * r) / slant;
    ring.push_back(side.Add(baseCentre.x + r * radial[0], baseCentre.y + r * radial[1],
                            baseCentre.z + r * radial[2], normal[0], normal[1], normal[2]));
  }
  for (int k = 0; k < n; ++k) {
    double half = 2 * kPi * (k + 0.5) / n;
    double normal[3];
    for (int c = 0; c < 3; ++c) normal[c] = (direction(half, c) * height + axis[c] * r) / slant;
    int top = side.Add(apex.x, apex.y, apex.z, normal[0], normal[1], normal[2]);
    side.triangles.insert(side.triangles.end(),
                          {ring[static_cast<size_t>(k)], ring[static_cast<size_t>(k) + 1], top});
  }
  side.AddTo(this);

  if (r > 0) {
    Mesh bottom;
    bottom.fans.push_back(
        bottom.Add(baseCentre.x, baseCentre.y, baseCentre.z, -axis[0], -axis[1], -axis[2]));
    for (int k = n; k >= 0; --k) {
      double phi = 2 * kPi * (k % n) / n;
      double radial[3];
      for (int c = 0; c < 3; ++c) radial[c] = std::cos(phi) * u[c] + std::sin(phi) * v[c];
      bottom.fans.push_back(bottom.Add(baseCentre.x + r * radial[0], baseCentre.y + r * radial[1],
                                       baseCentre.z + r * radial[2], -axis[0], -axis[1], -axis[2]));
    }
    bottom.fanCounts.push_back(n + 2);
    bottom.AddTo(this);
  }
}

Zel3DSimpleConeRep::~Zel3DSimpleConeRep() = default;
