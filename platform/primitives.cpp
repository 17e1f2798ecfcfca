// Graphic primitives: storage, geometry getters and the curved pipe's
// computed tessellation.
#include "platform/primitives.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/font.h"
#include "platform/reps.h"

// The number n is added to the first word and is the only part that differs between the classes,
// so each class needs its own: 12 gives 0x5a454c4c, and a new class would take 13.
#define ZEL_PRIMITIVE_GUID(n) \
  0x5a454c40u + (n), 0x0001, 0x0000, { 0, 0, 0, 0, 0, 0, 0, 4 }

ZEL_DEFINE_META(ZelGraphicPrimitive, ZelBaseUnknown, ZEL_PRIMITIVE_GUID(0))
ZEL_DEFINE_META(Zel3DBoundingGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(1))
ZEL_DEFINE_META(Zel3DFaceGP, Zel3DBoundingGP, ZEL_PRIMITIVE_GUID(2))
ZEL_DEFINE_META(Zel3DPlanarFaceGP, Zel3DFaceGP, ZEL_PRIMITIVE_GUID(3))
ZEL_DEFINE_META(Zel3DCurvedPipeGP, Zel3DBoundingGP, ZEL_PRIMITIVE_GUID(4))
ZEL_DEFINE_META(Zel3DEdgeGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(5))
ZEL_DEFINE_META(Zel3DInternalSmoothEdgeGP, Zel3DEdgeGP, ZEL_PRIMITIVE_GUID(6))
ZEL_DEFINE_META(Zel3DLineGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(7))
ZEL_DEFINE_META(Zel3DPolylineGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(8))
ZEL_DEFINE_META(Zel3DMarkerGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(9))
ZEL_DEFINE_META(Zel3DCylinderGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(10))
ZEL_DEFINE_META(Zel2DLineGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(11))
ZEL_DEFINE_META(Zel2DGeometricTextGP, ZelGraphicPrimitive, ZEL_PRIMITIVE_GUID(12))

namespace {

template <typename T>
void CopyArray(std::vector<T>& out, const T* data, int count) {
  // A null pointer or a count of zero or less leaves the vector as it was, which is empty for the
  // members filled by the constructors.
  if (data && count > 0) out.assign(data, data + count);
}

// Sum of the vertex counts of `count` runs (strips or fans), negative counts
// taken as 0.
int SumCounts(const int* counts, int count) {
  // Summed in 64 bits and capped at 0x3fffffff, so large counts cannot wrap round to a negative
  // int. Counts of 4, -1 and 5 give 9, and null counts give 0.
  long long sum = 0;
  for (int i = 0; counts && i < count; ++i) sum += std::max(0, counts[i]);
  return sum > 0x3fffffff ? 0x3fffffff : static_cast<int>(sum);
}

}  // namespace

ZelGraphicPrimitive::ZelGraphicPrimitive() = default;
ZelGraphicPrimitive::~ZelGraphicPrimitive() = default;

namespace {

// The arrays that computing Gets (curved pipes) allocated and no Clear has
// released yet, with whether each holds floats or ints. Clear releases only
// these: arrays of stored geometry that a caller passes are left alone.
struct ComputedArrays {
  // Guards isFloat, since pipes may be tessellated and cleared on several threads at once.
  std::mutex mutex;
  // The element type has to be remembered because Clear sees untyped addresses, and delete[] must
  // be given the type that new[] was.
  std::unordered_map<const void*, bool> isFloat;
};

ComputedArrays& Computed() {
  // Never deleted, so a Clear that runs from a static destructor still finds the map.
  static ComputedArrays* arrays = new ComputedArrays;  // lives until exit
  return *arrays;
}

// False, with nothing recorded, when memory runs out.
bool RecordComputed(std::initializer_list<std::pair<const void*, bool>> arrays) {
  // Takes the mutex itself, so the caller must not hold it already.
  ComputedArrays& computed = Computed();
  std::lock_guard<std::mutex> lock(computed.mutex);
  try {
    for (const auto& a : arrays)
      if (a.first) computed.isFloat[a.first] = a.second;
    return true;
  } catch (...) {
    // Some entries may have gone in before the failure. Removing them leaves the caller as the
    // arrays' only owner, free to delete them.
    for (const auto& a : arrays) computed.isFloat.erase(a.first);
    return false;
  }
}

// Releases `array` when a computing Get allocated it.
void ReleaseComputed(ComputedArrays& computed, const void* array) {
  // The caller holds the mutex; Clear takes it once for all its arrays.
  if (!array) return;
  const auto found = computed.isFloat.find(array);
  // Pointers into a face's own vectors or a vertex buffer are not in the map and are left to their
  // owners.
  if (found == computed.isFloat.end()) return;
  if (found->second)
    delete[] static_cast<const float*>(array);
  else
    delete[] static_cast<const int*>(array);
  // Erased before the mutex is released. Another thread's Get may already have been handed the
  // freed address, but it has to wait for the mutex to record it, so this erase cannot remove its
  // entry.
  computed.isFloat.erase(found);
}

}  // namespace

// Ends the use of what a Get returned, whether the primitive stores its geometry or computes it.
// All arguments are reset, so a second Clear with the same variables does nothing.
void Zel3DBoundingGP::Clear(int& flags, const float*& vertices, int& vertexFloatCount,
                            const float*& normals, int& normalFloatCount, const int*& triangles,
                            int& triangleCount, const int*& strips, int& stripCount,
                            const int*& stripVertexCounts, const int*& fans, int& fanCount,
                            const int*& fanVertexCounts) {
  {
    ComputedArrays& computed = Computed();
    std::lock_guard<std::mutex> lock(computed.mutex);
    for (const void* array :
         {static_cast<const void*>(vertices), static_cast<const void*>(normals),
          static_cast<const void*>(triangles), static_cast<const void*>(strips),
          static_cast<const void*>(stripVertexCounts), static_cast<const void*>(fans),
          static_cast<const void*>(fanVertexCounts)})
      ReleaseComputed(computed, array);
  }
  flags = 0;
  vertices = normals = nullptr;
  triangles = strips = stripVertexCounts = fans = fanVertexCounts = nullptr;
  vertexFloatCount = normalFloatCount = triangleCount = stripCount = fanCount = 0;
}

// ---------------------------------------------------------------------------
// Faces

Zel3DFaceGP::Zel3DFaceGP(const float* vertices, int vertexFloatCount, const float* normals,
                         int normalFloatCount, const int* triangles, int triangleCount,
                         const int* strips, int stripCount, const int* stripVertexCounts,
                         const int* fans, int fanCount, const int* fanVertexCounts,
                         const float* textureCoords, int kind, int flags)
    : kind_(kind), flags_(flags) {
  // When the allocation fails the face stays without geometry, and Get reports null pointers and
  // zero counts for it.
  Arrays* a = OwnArrays();
  if (!a) return;
  CopyArray(a->vertices, vertices, vertexFloatCount);
  CopyArray(a->normals, normals, normalFloatCount);
  // triangleCount counts triangles, each taking three ints, so 4 triangles copy 12 values.
  if (triangles && triangleCount > 0) CopyArray(a->triangles, triangles, 3 * triangleCount);
  // The strip indices lie end to end, and only the counts tell how many there are, so strips are
  // kept only when both arrays are given.
  if (strips && stripVertexCounts && stripCount > 0) {
    CopyArray(a->stripCounts, stripVertexCounts, stripCount);
    // The length comes from the caller's counts: strips of 4 and 5 vertices copy 9 indices, so the
    // array must hold at least that many.
    CopyArray(a->strips, strips, SumCounts(stripVertexCounts, stripCount));
  }
  if (fans && fanVertexCounts && fanCount > 0) {
    CopyArray(a->fanCounts, fanVertexCounts, fanCount);
    CopyArray(a->fans, fans, SumCounts(fanVertexCounts, fanCount));
  }
  // Two floats for each vertex: 12 vertex floats are 4 vertices and copy 8 texture floats.
  if (textureCoords) CopyArray(a->textureCoords, textureCoords, 2 * (vertexFloatCount / 3));
}

Zel3DFaceGP::Zel3DFaceGP(ZelVizVertexBuffer* buffer, const int* triangles, int triangleCount,
                         const int* strips, int stripCount, const int* stripVertexCounts,
                         const int* fans, int fanCount, const int* fanVertexCounts)
    : buffer_(buffer) {
  // The face shares the buffer's vertices and normals and copies only the index arrays. The
  // reference is taken before the early return below, because the destructor releases the buffer
  // in either case.
  if (buffer_) buffer_->AddRef();
  Arrays* a = OwnArrays();
  if (!a) return;
  if (triangles && triangleCount > 0) CopyArray(a->triangles, triangles, 3 * triangleCount);
  if (strips && stripVertexCounts && stripCount > 0) {
    CopyArray(a->stripCounts, stripVertexCounts, stripCount);
    CopyArray(a->strips, strips, SumCounts(stripVertexCounts, stripCount));
  }
  if (fans && fanVertexCounts && fanCount > 0) {
    CopyArray(a->fanCounts, fanVertexCounts, fanCount);
    CopyArray(a->fans, fans, SumCounts(fanVertexCounts, fanCount));
  }
}

// Takes over the caller's index vector without a copy; vertices and normals come from the shared
// buffer.
Zel3DFaceGP::Zel3DFaceGP(ZelVizVertexBuffer* buffer, std::vector<int>&& triangles)
    : buffer_(buffer) {
  if (buffer_) buffer_->AddRef();
  Arrays* a = OwnArrays();
  if (!a) return;
  a->triangles = std::move(triangles);
  // Drops an incomplete last triangle: 8 indices become 6.
  a->triangles.resize(a->triangles.size() / 3 * 3);
}

// Shows a run of the buffer's own triangles and stores just the run's start and length. It must
// not create arrays_, because Get reads the run only while arrays_ is null.
Zel3DFaceGP::Zel3DFaceGP(ZelVizVertexBuffer* buffer, int firstTriangle, int triangleCount)
    : buffer_(buffer) {
  if (!buffer_) return;
  buffer_->AddRef();
  const int available = buffer_->GetTriangleCount();
  // A start outside the buffer or an empty run sets no range, though the buffer is still held and
  // its vertices are still reported.
  if (firstTriangle < 0 || firstTriangle >= available || triangleCount <= 0) return;
  firstTriangle_ = firstTriangle;
  // Clamped to what is left: with 10 triangles, a start of 8 and a count of 5 give 2. Subtracting
  // avoids the overflow that adding start and count could cause.
  triangleCount_ = std::min(triangleCount, available - firstTriangle);
}

Zel3DFaceGP::~Zel3DFaceGP() {
  // Pointers that Get returned into these arrays end with the face, so callers must keep the face
  // alive while using them.
  delete arrays_;
  if (buffer_) buffer_->Release();
}

Zel3DFaceGP::Arrays* Zel3DFaceGP::OwnArrays() {
  // Created on first use. Once it exists, Get takes the triangles from here and no longer from a
  // buffer range.
  if (!arrays_) arrays_ = new (std::nothrow) Arrays;
  return arrays_;
}

const std::vector<float>& Zel3DFaceGP::GetTextureCoords() const {
  // Static, so the returned reference stays valid for a face without arrays.
  static const std::vector<float> kNone;
  return arrays_ ? arrays_->textureCoords : kNone;
}

namespace {

template <typename T>
const T* DataOrNull(const std::vector<T>& v) {
  // data() of an empty vector need not be null, so emptiness is tested to give callers a plain
  // null.
  return v.empty() ? nullptr : v.data();
}

}  // namespace

void Zel3DFaceGP::Get(int& flags, const float*& vertices, int& vertexFloatCount,
                      const float*& normals, int& normalFloatCount, const int*& triangles,
                      int& triangleCount, const int*& strips, int& stripCount,
                      const int*& stripVertexCounts, const int*& fans, int& fanCount,
                      const int*& fanVertexCounts) const {
  // Everything returned is borrowed from the face or its buffer and nothing is copied, so the
  // pointers hold only as long as the face does.
  flags = flags_;
  vertices = normals = nullptr;
  vertexFloatCount = normalFloatCount = 0;
  // The buffer takes precedence for vertices and normals; arrays_ may exist beside it, holding
  // only indices.
  if (buffer_) {
    vertices = buffer_->GetVertices();
    vertexFloatCount = 3 * buffer_->GetVertexCount();
    normals = buffer_->GetNormals();
    normalFloatCount = 3 * buffer_->GetNormalCount();
  } else if (arrays_) {
    vertices = DataOrNull(arrays_->vertices);
    vertexFloatCount = static_cast<int>(arrays_->vertices.size());
    normals = DataOrNull(arrays_->normals);
    normalFloatCount = static_cast<int>(arrays_->normals.size());
  }
  triangles = strips = stripVertexCounts = fans = fanVertexCounts = nullptr;
  triangleCount = stripCount = fanCount = 0;
  // No index arrays of its own: the face either shows a range of the buffer's triangles or has
  // none to report.
  if (!arrays_) {
    if (buffer_ && triangleCount_ > 0) {
      // Three ints per triangle, so a range starting at triangle 8 begins at int 24.
      triangles = buffer_->GetTriangles() + 3 * static_cast<size_t>(firstTriangle_);
      triangleCount = triangleCount_;
    }
    return;
  }
  const Arrays& a = *arrays_;
  triangles = DataOrNull(a.triangles);
  triangleCount = static_cast<int>(a.triangles.size() / 3);
  strips = DataOrNull(a.strips);
  stripVertexCounts = DataOrNull(a.stripCounts);
  // Strips whose counts are all zero or negative have no indices, and are reported as no strips at
  // all.
  stripCount = a.strips.empty() ? 0 : static_cast<int>(a.stripCounts.size());
  fans = DataOrNull(a.fans);
  fanVertexCounts = DataOrNull(a.fanCounts);
  fanCount = a.fans.empty() ? 0 : static_cast<int>(a.fanCounts.size());
}

// The whole face shares one normal, stored as three floats. Get then reports a normalFloatCount of
// 3 however many vertices there are, or 0 when the normal was null.
Zel3DPlanarFaceGP::Zel3DPlanarFaceGP(const float* vertices, int vertexFloatCount,
                                     const float* normal, const int* triangles, int triangleCount,
                                     const int* strips, int stripCount,
                                     const int* stripVertexCounts, const int* fans, int fanCount,
                                     const int* fanVertexCounts, const float* textureCoords,
                                     int kind, int flags)
    : Zel3DFaceGP(vertices, vertexFloatCount, normal, normal ? 3 : 0, triangles, triangleCount,
                  strips, stripCount, stripVertexCounts, fans, fanCount, fanVertexCounts,
                  textureCoords, kind, flags) {}

Zel3DPlanarFaceGP::~Zel3DPlanarFaceGP() = default;

// ---------------------------------------------------------------------------
// Curved pipe

namespace {
// Fewer than three sides would not enclose a cross-section.
constexpr int kMinimumPipeSides = 3;
constexpr double kTwoPi = 6.283185307179586;

// Two unit vectors u, v with u x v = d (d unit).
void PerpendicularFrame(const double d[3], double u[3], double v[3]) {
  // The helper axis is x, unless d lies close to x. For d = (0,0,1) the result is u = (1,0,0) and
  // v = (0,1,0).
  double a[3] = {1, 0, 0};
  // A helper nearly parallel to d would leave almost nothing after the projection. With this limit
  // the length n below stays above 0.43, so the division is well conditioned.
  if (std::fabs(d[0]) > 0.9) {
    a[0] = 0;
    a[1] = 1;
  }
  // u = normalize(a - (a.d) d)
  double ad = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
  for (int k = 0; k < 3; ++k) u[k] = a[k] - ad * d[k];
  double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int k = 0; k < 3; ++k) u[k] /= n;
  // v = d x u
  v[0] = d[1] * u[2] - d[2] * u[1];
  v[1] = d[2] * u[0] - d[0] * u[2];
  v[2] = d[0] * u[1] - d[1] * u[0];
}
}  // namespace

// A side count below three is raised to three. Without points the axis stays empty and Get returns
// no geometry.
Zel3DCurvedPipeGP::Zel3DCurvedPipeGP(const float* points, int pointCount, float radius, int sides)
    : radius_(radius), sides_(std::max(sides, kMinimumPipeSides)) {
  if (points && pointCount > 0) CopyArray(axis_, points, 3 * pointCount);
}

Zel3DCurvedPipeGP::~Zel3DCurvedPipeGP() = default;

void Zel3DCurvedPipeGP::Get(int& flags, const float*& vertices, int& vertexFloatCount,
                            const float*& normals, int& normalFloatCount, const int*& triangles,
                            int& triangleCount, const int*& strips, int& stripCount,
                            const int*& stripVertexCounts, const int*& fans, int& fanCount,
                            const int*& fanVertexCounts) const {
  // Tessellates the pipe afresh on each call, with one closed strip per segment and no caps or
  // joints between segments. The four arrays belong to the caller, who gives them back through
  // Clear; nothing else frees them.
  flags = 0;
  vertices = normals = nullptr;
  triangles = strips = stripVertexCounts = fans = fanVertexCounts = nullptr;
  vertexFloatCount = normalFloatCount = triangleCount = stripCount = fanCount = 0;

  // Segments of non-zero length only.
  int pointCount = static_cast<int>(axis_.size() / 3);
  std::vector<int> segments;
  // Written as i + 1 < pointCount, so zero or one point gives no segments.
  for (int i = 0; i + 1 < pointCount; ++i) {
    const float* a = &axis_[3 * i];
    const float* b = a + 3;
    // A repeated point has no direction, and normalising it would divide by zero. For points A, A,
    // B only segment 1 is kept.
    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) segments.push_back(i);
  }
  if (segments.empty()) return;

  const int ring = sides_ + 1;  // the first point repeated closes the strip
  // Each ring position gives one vertex at either end of the segment. Six sides make a ring of 7
  // and a strip of 14 vertices, so two segments need 28 vertices, or 84 floats for the positions
  // and as many for the normals.
  const int perStrip = 2 * ring;
  const size_t total = static_cast<size_t>(perStrip) * segments.size();
  float* vtx = new (std::nothrow) float[3 * total];
  float* nrm = new (std::nothrow) float[3 * total];
  int* idx = new (std::nothrow) int[total];
  int* counts = new (std::nothrow) int[segments.size()];
  // All four allocations are checked together; delete[] accepts null, so those that failed need no
  // special case.
  if (!vtx || !nrm || !idx || !counts) {
    delete[] vtx;
    delete[] nrm;
    delete[] idx;
    delete[] counts;
    return;
  }
  // Counts vertices across all segments, so every strip writes after the one before it.
  size_t out = 0;
  for (size_t s = 0; s < segments.size(); ++s) {
    const float* a = &axis_[3 * segments[s]];
    const float* b = a + 3;
    // Worked out in double, where squaring even the smallest difference between two floats does
    // not vanish, so len is above zero for every segment kept above.
    double d[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) c /= len;
    double u[3], v[3];
    PerpendicularFrame(d, u, v);
    counts[s] = perStrip;
    for (int k = 0; k < ring; ++k) {
      // The modulo gives the closing position exactly angle 0, so its vertices equal the first
      // pair bit for bit; the cosine and sine of a rounded full turn could leave a tiny gap.
      double angle = kTwoPi * (k % sides_) / sides_;
      double cs = std::cos(angle), sn = std::sin(angle);
      // u and v are perpendicular unit vectors, so n is a unit vector pointing straight out from
      // the axis. It serves as the normal and, times the radius, as the offset from the axis.
      double n[3] = {cs * u[0] + sn * v[0], cs * u[1] + sn * v[1], cs * u[2] + sn * v[2]};
      // The far end first: the strip's triangles then face outwards.
      const float* ends[2] = {b, a};
      for (const float* e : ends) {
        for (int c = 0; c < 3; ++c) {
          vtx[3 * out + c] = static_cast<float>(e[c] + radius_ * n[c]);
          nrm[3 * out + c] = static_cast<float>(n[c]);
        }
        // Strip entries are offsets into the float array and not vertex numbers: vertex 5 is
        // entered as 15.
        idx[out] = static_cast<int>(3 * out);
        ++out;
      }
    }
  }
  // Clear frees only recorded arrays, so handing out unrecorded ones would leak them. On failure
  // they are deleted here and the caller sees an empty result.
  if (!RecordComputed({{vtx, true}, {nrm, true}, {idx, false}, {counts, false}})) {
    delete[] vtx;
    delete[] nrm;
    delete[] idx;
    delete[] counts;
    return;
  }
  // The outputs are set only once everything has succeeded; the earlier returns leave them null
  // and zero.
  vertices = vtx;
  normals = nrm;
  vertexFloatCount = normalFloatCount = static_cast<int>(3 * total);
  strips = idx;
  stripVertexCounts = counts;
  stripCount = static_cast<int>(segments.size());
}

// ---------------------------------------------------------------------------
// Edges and lines

Zel3DEdgeGP::Zel3DEdgeGP(const float* points, int pointFloatCount, const int* offsets, int count,
                         ZelGraphicPrimitive* firstAdjacent, ZelGraphicPrimitive* secondAdjacent) {
  // The points must be stored first, because the offsets below are checked against their size.
  CopyArray(points_, points, pointFloatCount);
  if (offsets && count > 0) {
    offsets_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // An offset is the float index of a point's x, and y and z must fit after it. With 9 floats,
      // offset 6 is kept and 7 is dropped, so the edge may hold fewer offsets than were passed.
      if (offsets[i] >= 0 && offsets[i] + 2 < static_cast<int>(points_.size()))
        offsets_.push_back(offsets[i]);
    }
  }
  // The edge holds a reference to each neighbour, and either may be null. One primitive given as
  // both neighbours is referenced twice and released twice.
  adjacent_[0] = firstAdjacent;
  adjacent_[1] = secondAdjacent;
  for (ZelGraphicPrimitive* p : adjacent_)
    if (p) p->AddRef();
}

Zel3DEdgeGP::~Zel3DEdgeGP() {
  for (ZelGraphicPrimitive* p : adjacent_)
    if (p) p->Release();
}

void Zel3DEdgeGP::Get(ZelGraphicPrimitive*& firstAdjacent, ZelGraphicPrimitive*& secondAdjacent,
                      const float*& points, const int*& offsets, int& count) const {
  // The neighbours are returned without an added reference, so a caller that keeps one beyond the
  // edge's life must add its own.
  firstAdjacent = adjacent_[0];
  secondAdjacent = adjacent_[1];
  points = points_.empty() ? nullptr : points_.data();
  offsets = offsets_.empty() ? nullptr : offsets_.data();
  count = static_cast<int>(offsets_.size());
}

Zel3DInternalSmoothEdgeGP::~Zel3DInternalSmoothEdgeGP() = default;

Zel3DLineGP::Zel3DLineGP() = default;

Zel3DLineGP::Zel3DLineGP(const float* points, int pointCount, int lineType) : lineType_(lineType) {
  // pointCount counts points of three floats each.
  if (points && pointCount > 0) CopyArray(points_, points, 3 * pointCount);
}

Zel3DLineGP::Zel3DLineGP(std::vector<float>&& points, int lineType)
    : points_(std::move(points)), lineType_(lineType) {
  // Drops the floats of an incomplete last point: 7 floats become 6, or two points.
  points_.resize(points_.size() / 3 * 3);
}

Zel3DLineGP::Zel3DLineGP(const ZelMathPointf& a, const ZelMathPointf& b)
    : points_{a.x, a.y, a.z, b.x, b.y, b.z}, lineType_(0) {}

Zel3DLineGP::~Zel3DLineGP() = default;

void Zel3DLineGP::SetColors(std::vector<ZelRGBA>&& colors) {
  // Colours go one to a point, so 6 floats need exactly 2 colours. With any other number the line
  // ends up without colours, losing those set before as well.
  if (colors.size() * 3 != points_.size()) {
    colors_.clear();
    return;
  }
  colors_ = std::move(colors);
}

Zel3DPolylineGP::Zel3DPolylineGP(const float* points, int pointCount) {
  if (points && pointCount > 0) CopyArray(points_, points, 3 * pointCount);
}

Zel3DPolylineGP::~Zel3DPolylineGP() = default;

Zel3DMarkerGP::Zel3DMarkerGP(const float* points, int pointCount, int symbolType)
    : symbolType_(symbolType) {
  if (points && pointCount > 0) CopyArray(points_, points, 3 * pointCount);
}

Zel3DMarkerGP::Zel3DMarkerGP(std::vector<float>&& points, int symbolType)
    : points_(std::move(points)), symbolType_(symbolType) {
  // Whole points only, so that SetColors can match one colour to three floats.
  points_.resize(points_.size() / 3 * 3);
}

Zel3DMarkerGP::Zel3DMarkerGP(const ZelMathPointf& point, int symbolType)
    : points_{point.x, point.y, point.z}, symbolType_(symbolType) {}

Zel3DMarkerGP::~Zel3DMarkerGP() = default;

void Zel3DMarkerGP::SetColors(std::vector<ZelRGBA>&& colors) {
  // The same rule as for lines: one colour per marker point, and a mismatch also clears the
  // earlier colours.
  if (colors.size() * 3 != points_.size()) {
    colors_.clear();
    return;
  }
  colors_ = std::move(colors);
}

// ---------------------------------------------------------------------------
// Cylinder, 2D primitives

Zel3DCylinderGP::Zel3DCylinderGP(const float* first, const float* second, const float* third,
                                 float height, const float* origin)
    : axes_{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, height_(height), origin_{0, 0, 0} {
  // An axis passed as null keeps its default, which is y for the first, x for the second and z for
  // the third. Given axes are stored as they are, neither normalised nor checked for being
  // perpendicular.
  const float* given[3] = {first, second, third};
  for (int a = 0; a < 3; ++a)
    if (given[a])
      for (int c = 0; c < 3; ++c) axes_[a][c] = given[a][c];
  if (origin)
    for (int c = 0; c < 3; ++c) origin_[c] = origin[c];
}

Zel3DCylinderGP::~Zel3DCylinderGP() = default;

void Zel3DCylinderGP::Get(float first[3], float second[3], float third[3], float& height,
                          float origin[3]) const {
  // Each output array may be null when the caller does not need it; the height is always written.
  for (int c = 0; c < 3; ++c) {
    if (first) first[c] = axes_[0][c];
    if (second) second[c] = axes_[1][c];
    if (third) third[c] = axes_[2][c];
    if (origin) origin[c] = origin_[c];
  }
  height = height_;
}

Zel2DLineGP::Zel2DLineGP(const float* xy, int pointCount, int type) : type_(type) {
  // Points here have two floats each, so 3 points copy 6 values.
  if (xy && pointCount > 0) CopyArray(xy_, xy, 2 * pointCount);
}

Zel2DLineGP::~Zel2DLineGP() = default;

Zel2DGeometricTextGP::Zel2DGeometricTextGP(const ZelUnicodeString& text, float height,
                                           ZelFont* font)
    : text_(text), height_(height), font_(font) {
  // The font is shared: this reference keeps it alive as long as the text and is given back in the
  // destructor. A null font is allowed.
  if (font_) font_->AddRef();
}

Zel2DGeometricTextGP::~Zel2DGeometricTextGP() {
  if (font_) font_->Release();
}

void Zel2DGeometricTextGP::GetText(const ZelUnicodeString*& text, float& height,
                                   ZelFont*& font) const {
  // The text pointer refers to the primitive's own member and the font gains no reference, so both
  // are to be used only while the primitive lives.
  text = &text_;
  height = height_;
  font = font_;
}
