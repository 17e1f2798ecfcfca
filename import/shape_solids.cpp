// Conversion of the primitive solids. A Cube becomes a surface rep of six
// planar faces built here, corner by corner. A Cone, a Cylinder and a Sphere
// become the framework's ready-made reps when the builder's current matrix
// keeps their shape (it scales the three axes alike and keeps them at right
// angles): the end points of the axis are mapped through it and the radius
// takes its scale factor. Under any other matrix (a non-uniform scale, a
// shear) the solid is tessellated here with the framework's segment counts,
// its points mapped through the whole matrix and its normals through the
// inverse transpose, and added as a surface rep of the same colour, type
// value and texture: a table top written as a flattened cylinder stays flat
// and wide. In the lenient profile a textured solid is tessellated here too,
// so that it carries VRML 1.0's standard texture coordinates.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "import/shape_common.h"
#include "import/texture_coords.h"
#include "platform/attributes.h"
#include "platform/primitives.h"

using namespace zelvrml::detail;

namespace {

// Constants of the framework's planar face constructor for a Cube face.
constexpr int kCubeFaceKind = 3;
constexpr int kCubeFaceFlags = 21;

constexpr int kCubeFaces = 6;
constexpr int kFaceCorners = 4;
constexpr int kFaceFloats = kFaceCorners * 3;

// A Cube face: the signs of the X, Y and Z terms of its four corners, in
// order (counterclockwise seen from outside), and its normal as a signed axis
// (0 X, 1 Y, 2 Z).
struct CubeFace {
  signed char corner[kFaceCorners][3];
  int axis;
  int sign;
};

// Front, back, left, right, top, bottom.
constexpr CubeFace kCubeLayout[kCubeFaces] = {
    {{{+1, +1, +1}, {-1, +1, +1}, {-1, -1, +1}, {+1, -1, +1}}, 2, +1},
    {{{+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}}, 2, -1},
    {{{-1, +1, +1}, {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}}, 0, -1},
    {{{+1, +1, +1}, {+1, -1, +1}, {+1, -1, -1}, {+1, +1, -1}}, 0, +1},
    {{{+1, +1, +1}, {+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}}, 1, +1},
    {{{+1, -1, +1}, {-1, -1, +1}, {-1, -1, -1}, {+1, -1, -1}}, 1, -1},
};

// VRML 1.0's texture coordinates of the four corners of each face, in the
// order above: the whole image on every face, upright seen from outside
// (the top face upright with -z up, the bottom with +z up).
constexpr float kCubeTextureCoords[kCubeFaces][kFaceCorners][2] = {
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
    {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
};

// One fan around the first corner of a face.
constexpr int kFanOffsets[kFaceCorners] = {0, 3, 6, 9};
constexpr int kFanVertexCounts[1] = {kFaceCorners};

// The current matrix's axis images and origin image (the identity without a
// matrix) and its scale factor.
struct Placement {
  ZelMathVectorf X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
  ZelMathPointf O;
  float scale = 1;
};

Placement placementOf(const Zel4x4Matrix* matrix) {
  Placement p;
  if (matrix) {
    matrix->GetComponents(p.X, p.Y, p.Z, p.O);
    p.scale = matrix->GetScaleFactor();
  }
  return p;
}

// The two end points of a Cone's or a Cylinder's axis, (0, -h, 0) and
// (0, h, 0), mapped through the matrix.
void axisEnds(const Zel4x4Matrix& matrix, float halfHeight, ZelMathPointf& bottom,
              ZelMathPointf& top) {
  bottom = ZelMathPointf(0, -halfHeight, 0);
  top = ZelMathPointf(0, halfHeight, 0);
  matrix.multiply(bottom);
  matrix.multiply(top);
}

// Colours the rep's own attribute set from material 0 of the Material in
// effect.
void colourSolid(QvState* state, ZelRep* rep, unsigned typeValue) {
  resolveMaterialColor(state, 0, 0);
  applyCurrentColor(rep->GetGraphicAttributeSet(), typeValue);
}

// ---- Solids tessellated here ----------------------------------------------

constexpr double kPi = 3.14159265358979323846;
// Sides of a cylinder as the framework shows it.
constexpr int kCylinderSides = 32;
// Relative tolerance within which a matrix counts as keeping shapes.
constexpr double kConformalTolerance = 1e-6;
constexpr int kSolidFaceKind = 0;
constexpr int kSolidFaceFlags = 0;

// 1 when the matrix scales the three axes by the same amount (within the
// relative tolerance) and keeps them at right angles: a sphere stays a
// sphere and the framework's ready-made reps fit.
int keepsShape(const Zel4x4Matrix& m) {
  ZelMathVectorf axes[3];
  ZelMathPointf origin;
  m.GetComponents(axes[0], axes[1], axes[2], origin);
  double length[3];
  for (int i = 0; i < 3; ++i) {
    const ZelMathVectorf& a = axes[i];
    length[i] = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    if (!std::isfinite(length[i])) return 1;  // nothing better can be made of it
  }
  const double longest = std::max({length[0], length[1], length[2]});
  if (longest == 0) return 1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(length[i] - longest) > kConformalTolerance * longest) return 0;
    const ZelMathVectorf& a = axes[i];
    const ZelMathVectorf& b = axes[(i + 1) % 3];
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    if (std::fabs(dot) > kConformalTolerance * longest * longest) return 0;
  }
  return 1;
}

// Loose triangles over per-corner points, normals and texture coordinates,
// in the solid's own frame (axis along y, centred at the origin).
struct SolidMesh {
  std::vector<float> points, normals, st;
  std::vector<int> triangles;  // float offsets into points, three per triangle

  int add(double x, double y, double z, double nx, double ny, double nz, double s, double t) {
    const int offset = static_cast<int>(points.size());
    points.insert(points.end(), {float(x), float(y), float(z)});
    normals.insert(normals.end(), {float(nx), float(ny), float(nz)});
    st.insert(st.end(), {float(s), float(t)});
    return offset;
  }
  void triangle(int a, int b, int c) { triangles.insert(triangles.end(), {a, b, c}); }
  int count() const { return static_cast<int>(points.size() / 3); }
};

// The direction of angle a around the y axis: 0 at the back (-z), turning
// counterclockwise seen from above (-x at a quarter turn), so that s = a / 2pi
// is VRML's standard s.
inline double aroundX(double a) { return -std::sin(a); }
inline double aroundZ(double a) { return -std::cos(a); }

// A disc at height y facing up (+1) or down (-1), mapped as VRML maps caps:
// right side up when its face is turned towards the viewer about the x axis.
void addDisc(SolidMesh& m, double radius, double y, int facing, int sides) {
  const int centre = m.add(0, y, 0, 0, facing, 0, 0.5, 0.5);
  std::vector<int> ring(static_cast<size_t>(sides) + 1);
  for (int k = 0; k <= sides; ++k) {
    const double a = 2 * kPi * (k % sides) / sides;
    const double x = aroundX(a), z = aroundZ(a);
    ring[static_cast<size_t>(k)] =
        m.add(radius * x, y, radius * z, 0, facing, 0, 0.5 + 0.5 * x, 0.5 - 0.5 * facing * z);
  }
  for (int k = 0; k < sides; ++k) {
    const int a = ring[static_cast<size_t>(k)], b = ring[static_cast<size_t>(k) + 1];
    if (facing > 0) {
      m.triangle(centre, a, b);
    } else {
      m.triangle(centre, b, a);
    }
  }
}

// `bands` bands from pole to pole and twice as many meridians, as the
// framework's sphere.
void sphereMesh(double radius, SolidMesh& m) {
  const int bands = kSphereParallels, meridians = 2 * kSphereParallels;
  std::vector<int> grid(static_cast<size_t>(bands + 1) * (meridians + 1), -1);
  auto at = [&](int b, int k) -> int& {
    return grid[static_cast<size_t>(b) * (meridians + 1) + k];
  };
  for (int b = 1; b < bands; ++b) {
    const double theta = kPi * b / bands;
    for (int k = 0; k <= meridians; ++k) {
      const double a = 2 * kPi * (k % meridians) / meridians;
      const double nx = std::sin(theta) * aroundX(a), ny = std::cos(theta),
                   nz = std::sin(theta) * aroundZ(a);
      at(b, k) = m.add(radius * nx, radius * ny, radius * nz, nx, ny, nz, double(k) / meridians,
                       1.0 - double(b) / bands);
    }
  }
  for (int k = 0; k < meridians; ++k) {
    const double s = (k + 0.5) / meridians;
    const int north = m.add(0, radius, 0, 0, 1, 0, s, 1);
    m.triangle(north, at(1, k), at(1, k + 1));
    for (int b = 1; b + 1 < bands; ++b) {
      m.triangle(at(b, k), at(b + 1, k), at(b + 1, k + 1));
      m.triangle(at(b, k), at(b + 1, k + 1), at(b, k + 1));
    }
    const int south = m.add(0, -radius, 0, 0, -1, 0, s, 0);
    m.triangle(at(bands - 1, k), south, at(bands - 1, k + 1));
  }
}

// The side of the framework's cone: one triangle per side up to the apex
// (the apex once per side, with that side's normal).
void coneSide(double radius, double height, SolidMesh& m) {
  const int sides = kConeSides;
  const double h = 0.5 * height;
  const double slant = std::sqrt(height * height + radius * radius);
  auto normal = [&](double a, double* n) {
    n[0] = aroundX(a) * height / slant;
    n[1] = radius / slant;
    n[2] = aroundZ(a) * height / slant;
  };
  std::vector<int> ring(static_cast<size_t>(sides) + 1);
  for (int k = 0; k <= sides; ++k) {
    const double a = 2 * kPi * (k % sides) / sides;
    double n[3];
    normal(a, n);
    ring[static_cast<size_t>(k)] =
        m.add(radius * aroundX(a), -h, radius * aroundZ(a), n[0], n[1], n[2], double(k) / sides, 0);
  }
  for (int k = 0; k < sides; ++k) {
    double n[3];
    normal(2 * kPi * (k + 0.5) / sides, n);
    const int apex = m.add(0, h, 0, n[0], n[1], n[2], (k + 0.5) / sides, 1);
    m.triangle(apex, ring[static_cast<size_t>(k)], ring[static_cast<size_t>(k) + 1]);
  }
}

// The framework's cone: its side and its base disc; `parts` (QvConePart
// bits) selects which of the two.
void coneMesh(double radius, double height, SolidMesh& m, int parts = QvConeAll) {
  if (parts & QvConeSides) coneSide(radius, height, m);
  if ((parts & QvConeBottom) && radius > 0) addDisc(m, radius, -0.5 * height, -1, kConeSides);
}

// The wall of the framework's cylinder: two triangles per side.
void cylinderSide(double radius, double h, SolidMesh& m) {
  const int sides = kCylinderSides;
  std::vector<int> top(static_cast<size_t>(sides) + 1), bottom(top.size());
  for (int k = 0; k <= sides; ++k) {
    const double a = 2 * kPi * (k % sides) / sides;
    const double x = aroundX(a), z = aroundZ(a), s = double(k) / sides;
    top[static_cast<size_t>(k)] = m.add(radius * x, h, radius * z, x, 0, z, s, 1);
    bottom[static_cast<size_t>(k)] = m.add(radius * x, -h, radius * z, x, 0, z, s, 0);
  }
  for (size_t k = 0; k < static_cast<size_t>(sides); ++k) {
    m.triangle(top[k], bottom[k], bottom[k + 1]);
    m.triangle(top[k], bottom[k + 1], top[k + 1]);
  }
}

// The framework's cylinder: the wall and both caps; `parts` (QvCylinderPart
// bits) selects which of them.
void cylinderMesh(double radius, double height, SolidMesh& m, int parts = QvCylinderAll) {
  const double h = 0.5 * height;
  if (parts & QvCylinderSides) cylinderSide(radius, h, m);
  if (parts & QvCylinderTop) addDisc(m, radius, h, 1, kCylinderSides);
  if (parts & QvCylinderBottom) addDisc(m, radius, -h, -1, kCylinderSides);
}

// One part of a tessellated solid (a Cone's side or base, a Cylinder's
// wall or cap, or the whole solid) with its colour.
struct SolidPart {
  SolidMesh mesh;
  ZelGraphicAttributeSet set;
};

// Places the mesh by `matrix`: points through the whole matrix, normals
// through its inverse transpose, corners turned back to counterclockwise
// where the matrix mirrors.
void placeMesh(SolidMesh& m, const Zel4x4Matrix& matrix) {
  const int count = m.count();
  for (int i = 0; i < count; ++i) {
    ZelMathPointf p(&m.points[3 * static_cast<size_t>(i)]);
    matrix.multiply(p);
    m.points[3 * static_cast<size_t>(i)] = p.x;
    m.points[3 * static_cast<size_t>(i) + 1] = p.y;
    m.points[3 * static_cast<size_t>(i) + 2] = p.z;
  }
  matrix.multiplyNormals(m.normals.data(), count);
  if (matrix.IsMirroring()) {
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
      std::swap(m.triangles[t + 1], m.triangles[t + 2]);
  }
}

// A surface rep of the parts placed by `matrix` (null: as they stand), one
// face each in its part's colour; the rep takes the first part's colour.
// Texture coordinates are kept when `textured`, after the Texture2Transform
// in effect.
ZelSurfacicRep* meshRep(std::vector<SolidPart>& parts, const Zel4x4Matrix* matrix,
                        const QvState* state, int textured) {
  ZelSurfacicRep* rep = new ZelSurfacicRep();
  if (!rep) return nullptr;
  if (!parts.empty()) rep->SetGraphicAttributeSet(parts.front().set);
  ZelMathPointf centre;
  if (matrix) matrix->multiply(centre);
  float radius = 0;
  int any = 0;
  for (SolidPart& part : parts) {
    SolidMesh& m = part.mesh;
    const int count = m.count();
    if (count == 0 || m.triangles.empty()) continue;
    any = 1;
    if (matrix) placeMesh(m, *matrix);
    if (textured) transformTextureCoords(state, m.st.data(), count);
    for (int i = 0; i < count; ++i) {
      const ZelMathPointf p(&m.points[3 * static_cast<size_t>(i)]);
      radius = std::max(radius, (p - centre).Norm());
    }
  }
  if (!any) return rep;
  rep->SetGeomSag(0);
  if (Zel3DBoundingSphere* bound = new (std::nothrow) Zel3DBoundingSphere(centre, radius, 0))
    rep->SetBoundingElement(bound);
  for (SolidPart& part : parts) {
    SolidMesh& m = part.mesh;
    if (m.count() == 0 || m.triangles.empty()) continue;
    Zel3DFaceGP* face =
        new Zel3DFaceGP(m.points.data(), static_cast<int>(m.points.size()), m.normals.data(),
                        static_cast<int>(m.normals.size()), m.triangles.data(),
                        static_cast<int>(m.triangles.size() / 3), nullptr, 0, nullptr, nullptr, 0,
                        nullptr, textured ? m.st.data() : nullptr, kSolidFaceKind, kSolidFaceFlags);
    if (!face) continue;
    rep->AddGeomFace(face, &part.set);
    face->Release();
  }
  return rep;
}

// Whether a Cone, Cylinder or Sphere is tessellated here, and the texture
// material it gets (null when none is in effect). The material is made first
// so that a lenient textured solid knows to carry texture coordinates.
struct SolidPlan {
  int tessellate;
  int textured;
  ZelGraphicMaterial* material;
};

SolidPlan planSolid(QvState* state, const Zel4x4Matrix* matrix) {
  SolidPlan plan{0, 0, makeTextureMaterial(state)};
  plan.textured = plan.material && lenientProfile();
  plan.tessellate = plan.textured || (matrix && !keepsShape(*matrix));
  return plan;
}

// Colours `set` from material `k` of the Material in effect.
ZelGraphicAttributeSet solidAttributes(QvState* state, int k = 0,
                                       unsigned typeValue = kClosedSolidType) {
  resolveMaterialColor(state, k, 0);
  ZelGraphicAttributeSet set;
  applyCurrentColor(set, typeValue);
  return set;
}

// Adds the parts as one surface rep with the texture material of the plan.
void addParts(ZelVisMapping* mapping, QvState* state, const QvNode* node,
              const Zel4x4Matrix* matrix, const SolidPlan& plan, std::vector<SolidPart>& parts) {
  ZelSurfacicRep* rep = meshRep(parts, matrix, state, plan.textured);
  if (!rep) {
    if (plan.material) plan.material->Release();
    return;
  }
  nameShapeRep(rep, node, state);
  applyAmbientColor(rep, state);
  addRepWithMaterial(mapping, rep, plan.material);
}

// Adds the mesh as a surface rep in the colour of material 0.
void addSolid(ZelVisMapping* mapping, QvState* state, const QvNode* node,
              const Zel4x4Matrix* matrix, const SolidPlan& plan, SolidMesh& mesh) {
  std::vector<SolidPart> parts(1);
  parts[0].mesh = std::move(mesh);
  parts[0].set = solidAttributes(state);
  addParts(mapping, state, node, matrix, plan, parts);
}

// Lenient profile: the parts of a Cone or Cylinder that its `parts` field
// selects, and whether they take a material each (MaterialBinding PER_PART:
// material i for part i in the order given). The exact profile always
// converts whole solids in one colour.
struct PartChoice {
  int parts;    // the bits selected
  int perPart;  // 1: one material per part
  int whole;    // 1: every part, in one colour (the ready-made form fits)
};

PartChoice choosePart(const QvState* state, unsigned partsValue, int all) {
  PartChoice c{all, 0, 1};
  if (!lenientProfile()) return c;
  const int binding = materialBinding(state);
  c.parts = static_cast<int>(partsValue) & all;
  c.perPart = binding == QvBindingPerPart || binding == QvBindingPerPartIndexed;
  c.whole = c.parts == all && !c.perPart;
  return c;
}

// Tessellates the selected parts (in `order`, the order of their
// materials) and adds them; a solid with parts left out is an open surface.
template <class MakePart>
void addChosenParts(ZelVisMapping* mapping, QvState* state, const QvNode* node,
                    const Zel4x4Matrix* matrix, const SolidPlan& plan, const PartChoice& choice,
                    const int* order, int orderCount, int all, MakePart makePart) {
  const unsigned type =
      choice.parts == all ? kClosedSolidType : static_cast<unsigned>(ZEL_FACET_OBJECT_SURFACE);
  std::vector<SolidPart> parts;
  if (!choice.perPart) {
    parts.resize(1);
    makePart(choice.parts, parts[0].mesh);
    parts[0].set = solidAttributes(state, 0, type);
  } else {
    for (int i = 0; i < orderCount; ++i) {
      if (!(choice.parts & order[i])) continue;
      parts.emplace_back();
      makePart(order[i], parts.back().mesh);
      parts.back().set = solidAttributes(state, i, type);
    }
  }
  addParts(mapping, state, node, matrix, plan, parts);
}

}  // namespace

void QvCube::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Placement p = placementOf(mapping->GetCurrentMatrix());

  const ZelMathVectorf hx = (width.value * 0.5f) * p.X;
  const ZelMathVectorf hy = (height.value * 0.5f) * p.Y;
  const ZelMathVectorf hz = (depth.value * 0.5f) * p.Z;
  const ZelMathVectorf normals[3] = {p.X, p.Y, p.Z};

  const QvMaterialBinding* bindingNode =
      topNode<QvMaterialBinding>(state, QvState::MaterialBindingIndex);
  const int perFace = bindingNode && bindingNode->value.value != QvBindingDefault &&
                      bindingNode->value.value != QvBindingOverall;

  // In the lenient profile a textured Cube carries its texture coordinates.
  ZelGraphicMaterial* material = makeTextureMaterial(state);
  const int textured = material && lenientProfile();

  ZelSurfacicRep* rep = new ZelSurfacicRep();
  if (!rep) {
    if (material) material->Release();
    return;
  }
  rep->SetGeomSag(0);
  if (Zel3DBoundingSphere* bound =
          new (std::nothrow) Zel3DBoundingSphere(p.O, (hx + hy + hz).Norm(), 0))
    rep->SetBoundingElement(bound);

  for (int i = 0; i < kCubeFaces; ++i) {
    const CubeFace& layout = kCubeLayout[i];
    float corners[kFaceFloats];
    for (int k = 0; k < kFaceCorners; ++k) {
      const ZelMathPointf corner = p.O + float(layout.corner[k][0]) * hx +
                                   float(layout.corner[k][1]) * hy +
                                   float(layout.corner[k][2]) * hz;
      corners[3 * k] = corner.x;
      corners[3 * k + 1] = corner.y;
      corners[3 * k + 2] = corner.z;
    }
    ZelMathVectorf axis = normals[layout.axis];
    if (layout.sign < 0) axis = -axis;
    const ZelMathDirectionf normal(axis);
    const float normalFloats[3] = {normal.x, normal.y, normal.z};

    resolveMaterialColor(state, perFace ? i : 0, 0);
    ZelGraphicAttributeSet attributes;
    applyCurrentColor(attributes, kClosedSolidType);
    if (i == 0) rep->SetGraphicAttributeSet(attributes);

    float st[kFaceCorners * 2];
    if (textured) {
      for (int k = 0; k < kFaceCorners; ++k) {
        st[2 * k] = kCubeTextureCoords[i][k][0];
        st[2 * k + 1] = kCubeTextureCoords[i][k][1];
      }
      transformTextureCoords(state, st, kFaceCorners);
    }
    Zel3DPlanarFaceGP* face = new Zel3DPlanarFaceGP(
        corners, kFaceFloats, normalFloats, nullptr, 0, nullptr, 0, nullptr, kFanOffsets, 1,
        kFanVertexCounts, textured ? st : nullptr, kCubeFaceKind, kCubeFaceFlags);
    if (!face) continue;
    rep->AddGeomFace(face, &attributes);
    face->Release();
  }
  nameShapeRep(rep, this, state);
  applyAmbientColor(rep, state);
  addRepWithMaterial(mapping, rep, material);
}

void QvCone::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  if (!matrix) return;

  const SolidPlan plan = planSolid(state, matrix);
  facetObjectType = kClosedSolidType;
  const PartChoice choice = choosePart(state, parts.value, QvConeAll);
  if (plan.tessellate || !choice.whole) {
    const int usable = bottomRadius.value >= 0 && height.value > 0 &&
                       std::isfinite(bottomRadius.value) && std::isfinite(height.value);
    static const int kOrder[] = {QvConeSides, QvConeBottom};
    addChosenParts(mapping, state, this, matrix, plan, choice, kOrder, 2, QvConeAll,
                   [&](int which, SolidMesh& mesh) {
                     if (usable) coneMesh(bottomRadius.value, height.value, mesh, which);
                   });
    return;
  }
  const float radius = matrix->GetScaleFactor() * bottomRadius.value;
  ZelMathPointf base, apex;
  axisEnds(*matrix, height.value * 0.5f, base, apex);
  Zel3DSimpleConeRep* rep = new Zel3DSimpleConeRep(base, apex, radius, kConeSides);
  if (!rep) {
    if (plan.material) plan.material->Release();
    return;
  }
  colourSolid(state, rep, kClosedSolidType);
  nameShapeRep(rep, this, state);
  applyAmbientColor(rep, state);
  addRepWithMaterial(mapping, rep, plan.material);
}

void QvCylinder::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  if (!matrix) return;

  const SolidPlan plan = planSolid(state, matrix);
  const PartChoice choice = choosePart(state, parts.value, QvCylinderAll);
  if (plan.tessellate || !choice.whole) {
    const int usable =
        radius.value > 0 && std::isfinite(radius.value) && std::isfinite(height.value);
    static const int kOrder[] = {QvCylinderSides, QvCylinderTop, QvCylinderBottom};
    addChosenParts(mapping, state, this, matrix, plan, choice, kOrder, 3, QvCylinderAll,
                   [&](int which, SolidMesh& mesh) {
                     if (usable) cylinderMesh(radius.value, height.value, mesh, which);
                   });
    return;
  }
  const float r = matrix->GetScaleFactor() * radius.value;
  ZelMathPointf bottom, top;
  axisEnds(*matrix, height.value * 0.5f, bottom, top);
  Zel3DCylinderRep* rep = new Zel3DCylinderRep(bottom, top, r, nullptr);
  if (!rep) {
    if (plan.material) plan.material->Release();
    return;
  }
  colourSolid(state, rep, kClosedSolidType);
  nameShapeRep(rep, this, state);
  applyAmbientColor(rep, state);
  addRepWithMaterial(mapping, rep, plan.material);
}

void QvSphere::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();

  const SolidPlan plan = planSolid(state, matrix);
  facetObjectType = kClosedSolidType;
  if (plan.tessellate) {
    SolidMesh mesh;
    if (radius.value > 0 && std::isfinite(radius.value)) sphereMesh(radius.value, mesh);
    addSolid(mapping, state, this, matrix, plan, mesh);
    return;
  }
  const Placement p = placementOf(matrix);
  Zel3DSimpleSphereRep* rep =
      new Zel3DSimpleSphereRep(p.O, p.scale * radius.value, kSphereParallels);
  if (!rep) {
    if (plan.material) plan.material->Release();
    return;
  }
  colourSolid(state, rep, kClosedSolidType);
  nameShapeRep(rep, this, state);
  applyAmbientColor(rep, state);
  addRepWithMaterial(mapping, rep, plan.material);
}
