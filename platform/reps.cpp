// Reps: attribute sets, child and primitive lists with reference counting.
#include "platform/reps.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "platform/material.h"

// Keeps the scene tree's representations alive by reference counting: bags hold child reps,
// level-of-detail reps hold alternatives, and the other reps hold graphic primitives, faces, edges
// or a shared vertex buffer. The list-holding classes work through three helpers: Keep takes a
// reference on entry, At reads with a bounds check, and ReleaseAll gives the references back on
// destruction. Null entries are stored too, so an index stays valid across lists that are filled
// side by side, such as levels with sags or primitives with radii. Getters hand out plain pointers
// without adding a reference, so a caller that outlives the rep must take its own.
#define ZEL_REP_GUID(n) \
  0x5a454c20u + (n), 0x0001, 0x0000, { 0, 0, 0, 0, 0, 0, 0, 2 }

// The number is added to the first field of the identifier, so number 9 gives 0x5a454c29. Two
// classes with the same number would get the same identifier, so a new class needs an unused one.
ZEL_DEFINE_META(ZelRep, ZelBaseUnknown, ZEL_REP_GUID(0))
ZEL_DEFINE_META(Zel3DBagRep, ZelRep, ZEL_REP_GUID(1))
ZEL_DEFINE_META(ZelPmxRep, Zel3DBagRep, ZEL_REP_GUID(2))
ZEL_DEFINE_META(Zel3DLodRep, ZelRep, ZEL_REP_GUID(3))
ZEL_DEFINE_META(ZelVizVertexBuffer, ZelBaseUnknown, ZEL_REP_GUID(4))
ZEL_DEFINE_META(ZelGeomRep, ZelRep, ZEL_REP_GUID(5))
ZEL_DEFINE_META(ZelSurfacicRep, ZelGeomRep, ZEL_REP_GUID(6))
ZEL_DEFINE_META(ZelMonoWireRep, ZelGeomRep, ZEL_REP_GUID(9))
ZEL_DEFINE_META(Zel3DCurveRep, ZelRep, ZEL_REP_GUID(10))
ZEL_DEFINE_META(Zel3DCurvedPipeRep, ZelRep, ZEL_REP_GUID(11))
ZEL_DEFINE_META(Zel3DCylinderRep, ZelRep, ZEL_REP_GUID(12))
ZEL_DEFINE_META(Zel3DCustomRep, ZelRep, ZEL_REP_GUID(13))
ZEL_DEFINE_META(Zel3DLineRep, ZelRep, ZEL_REP_GUID(14))
ZEL_DEFINE_META(Zel3DPointRep, ZelRep, ZEL_REP_GUID(15))

namespace {

// Null entries are skipped, and the list ends up empty, so a second call releases nothing.
template <typename T>
void ReleaseAll(std::vector<T*>& list) {
  for (T* item : list)
    if (item) item->Release();
  list.clear();
}

// A null item is appended as well: dropping it would shift later entries against a parallel list
// such as sags_ or radii_.
template <typename T>
void Keep(std::vector<T*>& list, T* item) {
  if (item) item->AddRef();
  list.push_back(item);
}

// A null result means either an index out of range or a stored null entry; callers that must tell
// them apart need the list's size. No reference is added.
template <typename T>
T* At(const std::vector<T*>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

ZelRep::ZelRep() = default;

// The material is shared and only loses this rep's reference, while the bounding sphere and the
// two names belong to the rep alone and are deleted.
ZelRep::~ZelRep() {
  if (material_) material_->Release();
  delete bounding_;
  delete[] name_;
  delete[] materialName_;
}

namespace {
// Replaces `slot` with a copy of `name` (none for null or "").
void copyName(char*& slot, const char* name) {
  delete[] slot;
  slot = nullptr;
  if (!name || !*name) return;
  const size_t length = std::strlen(name);
  // The extra character holds the terminating zero, which the copy below takes along: "abc" needs
  // 4 characters.
  slot = new char[length + 1];
  std::memcpy(slot, name, length + 1);
}
}  // namespace

void ZelRep::SetName(const char* name) { copyName(name_, name); }
void ZelRep::SetMaterialName(const char* name) { copyName(materialName_, name); }

void ZelRep::SetGraphicMaterial(ZelGraphicMaterial* material) {
  if (material == material_) return;
  // The new material is referenced before the old one is released, in case the old one holds the
  // last other reference to it.
  if (material) material->AddRef();
  if (material_) material_->Release();
  material_ = material;
}

// The rep takes the sphere over and deletes it later, so the caller must not delete it or give it
// to a second rep. Passing the current sphere again returns early; otherwise it would be deleted
// and then kept.
void ZelRep::SetBoundingElement(Zel3DBoundingSphere* sphere) {
  if (sphere == bounding_) return;
  delete bounding_;
  bounding_ = sphere;
}

Zel3DBagRep::Zel3DBagRep() = default;
Zel3DBagRep::~Zel3DBagRep() { ReleaseAll(children_); }

void Zel3DBagRep::SetMatrix(const Zel4x4Matrix& matrix) {
  matrix_ = matrix;
  hasMatrix_ = 1;
}

// Null removes the matrix: the stored value goes back to a default-constructed one and the flag is
// cleared.
void Zel3DBagRep::SetMatrix(const Zel4x4Matrix* matrix) {
  if (matrix) {
    SetMatrix(*matrix);
  } else {
    matrix_ = Zel4x4Matrix();
    hasMatrix_ = 0;
  }
}

void Zel3DBagRep::AddChild(ZelRep* child) { Keep(children_, child); }
ZelRep* Zel3DBagRep::GetChild(int i) const { return At(children_, i); }

void Zel3DBagRep::RemoveChild(int i) {
  if (i < 0 || i >= static_cast<int>(children_.size())) return;
  ZelRep* child = children_[static_cast<size_t>(i)];
  // The entry leaves the list before its reference is dropped, so the list never holds a pointer
  // to a destroyed child. Later children move down by one index; a loop that removes several
  // should run from the end.
  children_.erase(children_.begin() + i);
  if (child) child->Release();
}

ZelPmxRep::ZelPmxRep() = default;
// Children still waiting, because PrepareChildren was not called after they were added, are
// released here.
ZelPmxRep::~ZelPmxRep() { ReleaseAll(pending_); }

void ZelPmxRep::AddPendingChild(ZelRep* child) { Keep(pending_, child); }

void ZelPmxRep::PrepareChildren() {
  // The child list takes its own reference; the pending one is dropped.
  for (ZelRep* child : pending_) AddChild(child);
  // Releasing only after the loop keeps each child's count above zero during the move. The pending
  // list is then empty, so calling again without new pending children adds nothing.
  ReleaseAll(pending_);
}

Zel3DLodRep::Zel3DLodRep() = default;
Zel3DLodRep::~Zel3DLodRep() { ReleaseAll(levels_); }

// Level and sag are appended together, so index i means the same level in both lists, even when
// the level is null.
void Zel3DLodRep::AddLevel(ZelRep* level, float sag) {
  Keep(levels_, level);
  sags_.push_back(sag);
}

ZelRep* Zel3DLodRep::GetLevel(int i) const { return At(levels_, i); }

float Zel3DLodRep::GetLevelSag(int i) const {
  return i >= 0 && i < static_cast<int>(sags_.size()) ? sags_[static_cast<size_t>(i)] : 0.0f;
}

// ---------------------------------------------------------------------------

ZelVizVertexBuffer::ZelVizVertexBuffer(const float* vertices, int vertexCount, const float* normals,
                                       int normalCount) {
  // Counts here are numbers of points, not floats: 4 vertices copy 12 floats. The cast comes
  // before the pointer offset is formed, so the multiplication is not done in int.
  if (vertices && vertexCount > 0)
    vertices_.assign(vertices, vertices + 3 * static_cast<size_t>(vertexCount));
  if (normals && normalCount > 0)
    normals_.assign(normals, normals + 3 * static_cast<size_t>(normalCount));
}

ZelVizVertexBuffer::ZelVizVertexBuffer(std::vector<float>&& vertices, std::vector<float>&& normals)
    : vertices_(std::move(vertices)), normals_(std::move(normals)) {
  // Integer division drops an incomplete last triple: 7 floats become 7 / 3 * 3 = 6.
  vertices_.resize(vertices_.size() / 3 * 3);
  normals_.resize(normals_.size() / 3 * 3);
}

ZelVizVertexBuffer::ZelVizVertexBuffer(std::vector<float>&& vertices, std::vector<float>&& normals,
                                       std::vector<int>&& triangles)
    : ZelVizVertexBuffer(std::move(vertices), std::move(normals)) {
  triangles_ = std::move(triangles);
  // Three offsets make one triangle, so leftover offsets are cut off in the same way.
  triangles_.resize(triangles_.size() / 3 * 3);
}

ZelVizVertexBuffer::~ZelVizVertexBuffer() = default;

void ZelVizVertexBuffer::SetColors(std::vector<ZelRGBA>&& colors) {
  // One colour per vertex is required: 12 vertex floats accept exactly 4 colours. A list of
  // another size also discards the colours set earlier.
  if (colors.size() * 3 != vertices_.size()) {
    colors_.clear();
    return;
  }
  colors_ = std::move(colors);
}

ZelGeomRep::ZelGeomRep() = default;

ZelGeomRep::~ZelGeomRep() {
  if (!elements_) return;
  for (auto& list : elements_->lists) ReleaseAll(list);
  delete elements_;
}

void ZelGeomRep::AddGeomElt(int type, ZelGraphicPrimitive* element) {
  if (type < 0 || type >= kElementTypes) return;
  // The per-type lists are allocated with the first element, so a rep without elements carries
  // only a null pointer. If memory runs out, the element is not added and no reference is taken.
  if (!elements_) elements_ = new (std::nothrow) Elements;
  if (!elements_) return;
  Keep(elements_->lists[type], element);
}

int ZelGeomRep::GeomNumberOfElt(int type) const {
  if (type < 0 || type >= kElementTypes) return 0;
  return elements_ ? static_cast<int>(elements_->lists[type].size()) : 0;
}

ZelGraphicPrimitive* ZelGeomRep::GeomElt(int type, int i) const {
  if (type < 0 || type >= kElementTypes) return nullptr;
  return elements_ ? At(elements_->lists[type], i) : nullptr;
}

ZelSurfacicRep::ZelSurfacicRep() = default;

ZelSurfacicRep::~ZelSurfacicRep() {
  for (Face& f : faces_)
    if (f.primitive) f.primitive->Release();
  faces_.clear();
  ReleaseAll(edges_);
  if (buffer_) buffer_->Release();
}

void ZelSurfacicRep::AddGeomFace(ZelGraphicPrimitive* face,
                                 const ZelGraphicAttributeSet* attributes) {
  if (face) face->AddRef();
  // The flag records whether the face came with its own attributes; without them a default set is
  // stored that GeomFaceAttribut does not return.
  Face f{face, attributes ? *attributes : ZelGraphicAttributeSet(), attributes ? 1 : 0};
  faces_.push_back(f);
}

// Only ever grows the capacity; it adds no faces. Reserving before a long run of AddGeomFace
// avoids moving the stored faces repeatedly.
void ZelSurfacicRep::ReserveGeomFaces(int count) {
  if (count > 0 && static_cast<size_t>(count) > faces_.capacity())
    faces_.reserve(static_cast<size_t>(count));
}

ZelGraphicPrimitive* ZelSurfacicRep::GeomFace(int i) const {
  return i >= 0 && i < static_cast<int>(faces_.size()) ? faces_[static_cast<size_t>(i)].primitive
                                                       : nullptr;
}

// A face's own attributes win; otherwise the rep's set is returned when faces follow the rep, else
// null. Writing through the result may therefore change the whole rep. A pointer to a face's own
// set can become invalid when another face is added, because the list may move its entries.
ZelGraphicAttributeSet* ZelSurfacicRep::GeomFaceAttribut(int i) {
  if (i < 0 || i >= static_cast<int>(faces_.size())) return nullptr;
  Face& f = faces_[static_cast<size_t>(i)];
  if (f.hasAttributes) return &f.attributes;
  return facesFollowRep_ ? &GetGraphicAttributeSet() : nullptr;
}

const ZelGraphicAttributeSet* ZelSurfacicRep::GeomFaceAttribut(int i) const {
  return const_cast<ZelSurfacicRep*>(this)->GeomFaceAttribut(i);
}

void ZelSurfacicRep::AddGeomEdge(ZelGraphicPrimitive* edge) { Keep(edges_, edge); }
ZelGraphicPrimitive* ZelSurfacicRep::GeomEdge(int i) const { return At(edges_, i); }

void ZelSurfacicRep::SetVertexBuffer(ZelVizVertexBuffer* buffer) {
  if (buffer == buffer_) return;
  // Same order as for the material: reference the new buffer first, then release the old one.
  if (buffer) buffer->AddRef();
  if (buffer_) buffer_->Release();
  buffer_ = buffer;
}

ZelMonoWireRep::ZelMonoWireRep() = default;
ZelMonoWireRep::~ZelMonoWireRep() = default;

// ---------------------------------------------------------------------------

Zel3DCurveRep::Zel3DCurveRep() = default;
Zel3DCurveRep::~Zel3DCurveRep() { ReleaseAll(primitives_); }
void Zel3DCurveRep::AddPrimitive(ZelGraphicPrimitive* primitive) { Keep(primitives_, primitive); }
ZelGraphicPrimitive* Zel3DCurveRep::GetPrimitive(int i) const { return At(primitives_, i); }

Zel3DCurvedPipeRep::Zel3DCurvedPipeRep() = default;
Zel3DCurvedPipeRep::~Zel3DCurvedPipeRep() { ReleaseAll(primitives_); }
void Zel3DCurvedPipeRep::AddPrimitive(ZelGraphicPrimitive* primitive) {
  Keep(primitives_, primitive);
}
ZelGraphicPrimitive* Zel3DCurvedPipeRep::GetPrimitive(int i) const { return At(primitives_, i); }

Zel3DCylinderRep::Zel3DCylinderRep() = default;

Zel3DCylinderRep::Zel3DCylinderRep(const ZelMathPointf& bottom, const ZelMathPointf& top,
                                   float radius, const ZelGraphicAttributeSet* attributes) {
  if (attributes) SetGraphicAttributeSet(*attributes);
  // The cylinder's own axis A runs from the bottom to the top; B and C
  // complete it so that the rows (B, A, C) form a right-handed frame.
  ZelMathVectorf axis = top - bottom;
  float height = axis.Norm();
  // Coinciding or non-finite end points give no usable direction, so the y axis stands in and the
  // height becomes 0. The test !(height > 0) also catches NaN, which a plain height <= 0 would let
  // through.
  ZelMathVectorf A =
      height > 0 && std::isfinite(height) ? (1.0f / height) * axis : ZelMathVectorf(0, 1, 0);
  if (!(height > 0) || !std::isfinite(height)) height = 0;
  // The helper must not be nearly parallel to A, or B would shrink towards zero before it is
  // normalized. From |A.x| = 0.9 on, the z component of A is at most about 0.44, so the z axis is
  // a good choice there.
  ZelMathVectorf helper = std::fabs(A.x) < 0.9f ? ZelMathVectorf(1, 0, 0) : ZelMathVectorf(0, 0, 1);
  // Removing the part of the helper along A leaves a vector perpendicular to it. From (0,0,0) to
  // (0,0,4): A = (0,0,1), B = (1,0,0), C = B x A = (0,-1,0), height 4 and origin (0,0,2).
  ZelMathVectorf B = helper - A.Dot(helper) * A;
  B.Normalize();
  ZelMathVectorf C = B.Cross(A);
  C.Normalize();
  float first[3] = {A.x, A.y, A.z};
  float second[3] = {B.x, B.y, B.z};
  float third[3] = {C.x, C.y, C.z};
  float origin[3] = {0.5f * (bottom.x + top.x), 0.5f * (bottom.y + top.y),
                     0.5f * (bottom.z + top.z)};
  Zel3DCylinderGP* cylinder = new Zel3DCylinderGP(first, second, third, height, origin);
  if (cylinder) {
    AddPrimitive(cylinder, radius);
    // The list now holds its own reference, so the one from construction is given up. The radius
    // is not part of the primitive and lives only in this rep.
    cylinder->Release();
  }
}

Zel3DCylinderRep::~Zel3DCylinderRep() { ReleaseAll(primitives_); }

void Zel3DCylinderRep::AddPrimitive(ZelGraphicPrimitive* primitive, float radius) {
  Keep(primitives_, primitive);
  radii_.push_back(radius);
}

ZelGraphicPrimitive* Zel3DCylinderRep::GetPrimitive(int i) const { return At(primitives_, i); }

float Zel3DCylinderRep::GetRadius(int i) const {
  return i >= 0 && i < static_cast<int>(radii_.size()) ? radii_[static_cast<size_t>(i)] : 0.0f;
}

Zel3DCustomRep::Zel3DCustomRep() = default;
Zel3DCustomRep::~Zel3DCustomRep() { ReleaseAll(primitives_); }

// The attributes are copied beside the primitive at the same index, so later changes to the
// caller's set have no effect here.
void Zel3DCustomRep::AddPrimitive(ZelGraphicPrimitive* primitive,
                                  const ZelGraphicAttributeSet& attributes) {
  Keep(primitives_, primitive);
  attributes_.push_back(attributes);
}

ZelGraphicPrimitive* Zel3DCustomRep::GetPrimitive(int i) const { return At(primitives_, i); }

const ZelGraphicAttributeSet* Zel3DCustomRep::GetPrimitiveAttribut(int i) const {
  return i >= 0 && i < static_cast<int>(attributes_.size()) ? &attributes_[static_cast<size_t>(i)]
                                                            : nullptr;
}

// The reference from creating the line becomes the rep's own, hence no AddRef; the constructor
// taking an existing line adds one, since the caller keeps its reference.
Zel3DLineRep::Zel3DLineRep(const ZelMathPointf& a, const ZelMathPointf& b)
    : primitive_(new Zel3DLineGP(a, b)) {}

Zel3DLineRep::Zel3DLineRep(Zel3DLineGP* line) : primitive_(line) {
  if (primitive_) primitive_->AddRef();
}

Zel3DLineRep::~Zel3DLineRep() {
  if (primitive_) primitive_->Release();
}

Zel3DPointRep::Zel3DPointRep(const ZelMathPointf& point, int symbolType)
    : primitive_(new Zel3DMarkerGP(point, symbolType)) {}

Zel3DPointRep::~Zel3DPointRep() {
  if (primitive_) primitive_->Release();
}
