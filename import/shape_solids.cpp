// Conversion of the primitive solids. A Cube becomes a surface rep of six
// planar faces built here, corner by corner; a Cone, a Cylinder and a Sphere
// become the framework's ready-made reps. Each is placed by the builder's
// current matrix: the Cube's corners and the end points of a Cone's or a
// Cylinder's axis are mapped through it, while radii take only its scale
// factor (a sphere stays a sphere under a non-uniform scale).
#include <new>

#include "import/shape_common.h"
#include "platform/attributes.h"
#include "platform/primitives.h"

using namespace zelvrml_detail;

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

}  // namespace

void QvCube::traverse(QvState* state) {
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

  ZelSurfacicRep* rep = new ZelSurfacicRep();
  if (!rep) return;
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

    Zel3DPlanarFaceGP* face = new Zel3DPlanarFaceGP(
        corners, kFaceFloats, normalFloats, nullptr, 0, nullptr, 0, nullptr, kFanOffsets, 1,
        kFanVertexCounts, nullptr, kCubeFaceKind, kCubeFaceFlags);
    if (!face) continue;
    rep->AddGeomFace(face, &attributes);
    face->Release();
  }
  addTexturedRep(mapping, state, rep);
}

void QvCone::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  if (!matrix) return;

  const float radius = matrix->GetScaleFactor() * bottomRadius.value;
  ZelMathPointf base, apex;
  axisEnds(*matrix, height.value * 0.5f, base, apex);
  Zel3DSimpleConeRep* rep = new Zel3DSimpleConeRep(base, apex, radius, kConeSides);
  if (!rep) return;
  facetObjectType = kClosedSolidType;
  colourSolid(state, rep, kClosedSolidType);
  addTexturedRep(mapping, state, rep);
}

void QvCylinder::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  if (!matrix) return;

  const float r = matrix->GetScaleFactor() * radius.value;
  ZelMathPointf bottom, top;
  axisEnds(*matrix, height.value * 0.5f, bottom, top);
  Zel3DCylinderRep* rep = new Zel3DCylinderRep(bottom, top, r, nullptr);
  if (!rep) return;
  colourSolid(state, rep, kClosedSolidType);
  addTexturedRep(mapping, state, rep);
}

void QvSphere::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Placement p = placementOf(mapping->GetCurrentMatrix());

  Zel3DSimpleSphereRep* rep =
      new Zel3DSimpleSphereRep(p.O, p.scale * radius.value, kSphereParallels);
  if (!rep) return;
  facetObjectType = kClosedSolidType;
  colourSolid(state, rep, kClosedSolidType);
  addTexturedRep(mapping, state, rep);
}
