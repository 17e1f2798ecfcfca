// Conversion of an IndexedFaceSet into one surface rep built by the facet
// mapping builder: the coordinate and normal lists in effect are handed over
// as they stand, then one polygon per face closed by -1, with the face's
// colour and one normal index per vertex. The builder places the points by
// the current matrix and computes the normals that are not given.
//
// Indices never reach outside their lists: a face with a coordinate index
// beyond the Coordinate3 (or negative other than the -1 that closes it) is
// left out, and a normal index outside the Normal list is passed as -1 (no
// normal given). Such a face still counts for per-face colours and normals,
// so the faces after it keep theirs.
#include <cstdlib>

#include "import/shape_common.h"

using namespace zelvrml_detail;

namespace {

// Values handed to the builder when no ShapeHints is in effect.
constexpr float kDefaultCreaseAngle = 0.5f;
constexpr int kVertexOrderUnknown = 0;
constexpr int kVertexOrderCounterclockwise = 1;
constexpr int kVertexOrderClockwise = 2;
constexpr int kFacetTypeSurface = 2;
constexpr int kFacetTypeSolid = 3;

// First capacity of the per-face normal-index buffer; it doubles when full.
constexpr int kInitialNormalCapacity = 10;

// Normal indices of the face being collected.
class NormalIndexBuffer {
 public:
  NormalIndexBuffer() = default;
  ~NormalIndexBuffer() { std::free(data_); }
  NormalIndexBuffer(const NormalIndexBuffer&) = delete;
  NormalIndexBuffer& operator=(const NormalIndexBuffer&) = delete;

  int allocate() {
    data_ = static_cast<int*>(std::malloc(sizeof(int) * kInitialNormalCapacity));
    capacity_ = data_ ? kInitialNormalCapacity : 0;
    return data_ != nullptr;
  }
  // Appends at position `count`; 0 when the buffer could not grow.
  int store(int count, int value) {
    if (count >= capacity_) {
      if (capacity_ > kMaxCapacity / 2) return 0;
      const int grown = capacity_ * 2;
      int* bigger = static_cast<int*>(std::realloc(data_, sizeof(int) * static_cast<size_t>(grown)));
      if (!bigger) return 0;
      data_ = bigger;
      capacity_ = grown;
    }
    data_[count] = value;
    return 1;
  }
  const int* data() const { return data_; }

 private:
  static constexpr int kMaxCapacity = 1 << 30;
  int* data_ = nullptr;
  int capacity_ = 0;
};

// Entry `i` of an index list, or `fallback` when the list is shorter.
int indexAt(const QvMFLong& list, int i, int fallback) {
  return (i >= 0 && i < list.valueCount && list.values) ? list.values[i] : fallback;
}

// A normal index the builder can use: within the Normal list, else -1.
int usableNormal(int index, int normalCount) {
  return (index >= 0 && index < normalCount) ? index : -1;
}

}  // namespace

void QvIndexedFaceSet::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;

  float creaseAngle = kDefaultCreaseAngle;
  int vertexOrder = kVertexOrderCounterclockwise;
  int objectType = kFacetTypeSurface;
  if (const QvShapeHints* hints = topNode<QvShapeHints>(state, QvState::ShapeHintsIndex)) {
    creaseAngle = hints->creaseAngle.value;
    switch (hints->vertexOrdering.value) {
      case QvClockwise: vertexOrder = kVertexOrderClockwise; break;
      case QvCounterClockwise: vertexOrder = kVertexOrderCounterclockwise; break;
      default: vertexOrder = kVertexOrderUnknown; break;
    }
    objectType = hints->shapeType.value == QvSolid ? kFacetTypeSolid : kFacetTypeSurface;
  }
  facetObjectType = objectType;
  mapping->SetCreaseAngle(creaseAngle);
  mapping->StartFacetList(vertexOrder);

  NormalIndexBuffer normals;
  if (!normals.allocate()) return;

  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  if (!coordinates) return;
  const int pointCount = coordinates->point.values ? coordinates->point.valueCount : 0;
  mapping->SetPointList(pointCount, coordinates->point.values, 1);

  int normalCount = 0;
  if (const QvNormal* normalNode = topNode<QvNormal>(state, QvState::NormalIndex)) {
    normalCount = normalNode->vector.values ? normalNode->vector.valueCount : 0;
    mapping->SetNormalList(normalCount, normalNode->vector.values, 1);
  }

  const QvNormalBinding* normalBindingNode = topNode<QvNormalBinding>(state, QvState::NormalBindingIndex);
  const int normalBinding = normalBindingNode ? normalBindingNode->value.value : QvBindingPerVertexIndexed;
  const int binding = materialBinding(state);

  const int overallNormal = usableNormal(indexAt(normalIndex, 0, -1), normalCount);

  switch (binding) {
    case QvBindingDefault:
    case QvBindingOverall:
    case QvBindingPerVertex:
    case QvBindingPerVertexIndexed:
      resolveMaterialColor(state, 0, 0);
      break;
    default:
      break;
  }

  const int32_t* indices = coordIndex.values;
  const int indexCount = indices ? coordIndex.valueCount : 0;
  int face = 0;          // faces closed so far
  int vertices = 0;      // vertices collected for the current face
  int faceStart = 0;     // position of the current face's first entry
  int faceUsable = 1;    // every coordinate index of the face lies in the list
  int firstNormal = -1;  // normal index of the face's first vertex
  for (int j = 0; j < indexCount; ++j) {
    const int c = indices[j];
    if (c != -1) {
      if (c < 0 || c >= pointCount) faceUsable = 0;
      int n = -1;
      switch (normalBinding) {
        case QvBindingOverall:
          n = overallNormal;
          break;
        case QvBindingPerVertex:
          n = usableNormal(c, normalCount);
          break;
        case QvBindingPerPart:
        case QvBindingPerFace:
          n = vertices == 0 ? usableNormal(face, normalCount) : firstNormal;
          break;
        case QvBindingPerPartIndexed:
        case QvBindingPerFaceIndexed:
          n = vertices == 0 ? usableNormal(indexAt(normalIndex, face, -1), normalCount) : firstNormal;
          break;
        default:  // DEFAULT, PER_VERTEX_INDEXED
          n = usableNormal(indexAt(normalIndex, j, -1), normalCount);
          break;
      }
      if (vertices == 0) firstNormal = n;
      if (!normals.store(vertices, n)) return;
      ++vertices;
      continue;
    }

    switch (binding) {
      case QvBindingPerPart:
      case QvBindingPerFace:
        resolveMaterialColor(state, face, 0);
        break;
      case QvBindingPerPartIndexed:
      case QvBindingPerFaceIndexed:
        resolveMaterialColor(state, indexAt(materialIndex, face, 0), 0);
        break;
      default:
        break;
    }
    if (faceUsable) mapping->AddPolygon(currentColor, vertices, indices + faceStart, normals.data(), 1);
    ++face;
    vertices = 0;
    faceStart = j + 1;
    faceUsable = 1;
  }

  ZelSurfacicRep* rep = mapping->EndFacetList(objectType);
  if (!rep) return;
  rep->SetEditMode(0);
  addTexturedRep(mapping, state, rep);
}
