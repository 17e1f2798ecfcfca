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
//
// The walk runs face by face (files of millions of polygons go through it):
// one scan finds the face's end and checks its coordinate indices, then the
// face's normal indices are filled in one go. The normal-index buffer is the
// only allocation, made once per face set and grown by doubling.
#include <cstdint>
#include <cstdlib>

#include "import/shape_common.h"
#include "import/shape_faceset_textured.h"

using namespace zelvrml_detail;

namespace {

// The builder's vertex order for a ShapeHints vertexOrdering value: the two
// number the orders differently (counterclockwise is 2 in the file's choice
// table, 1 for the builder).
ZelVertexOrder builderVertexOrder(int vertexOrdering) {
  switch (vertexOrdering) {
    case QvClockwise:
      return ZEL_VERTEX_ORDER_CLOCKWISE;
    case QvCounterClockwise:
      return ZEL_VERTEX_ORDER_COUNTERCLOCKWISE;
    default:
      return ZEL_VERTEX_ORDER_UNKNOWN;
  }
}

// Values handed to the builder when no ShapeHints is in effect.
constexpr float kDefaultCreaseAngle = 0.5f;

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
  // Room for `count` entries, doubling the capacity as often as needed; 0
  // when the buffer could not grow.
  int reserve(int count) {
    if (count <= capacity_) return 1;
    int grown = capacity_;
    while (grown < count) {
      if (grown > kMaxCapacity / 2) return 0;
      grown *= 2;
    }
    int* bigger = static_cast<int*>(std::realloc(data_, sizeof(int) * static_cast<size_t>(grown)));
    if (!bigger) return 0;
    data_ = bigger;
    capacity_ = grown;
    return 1;
  }
  int* data() { return data_; }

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

// 1 when `c` indexes one of `count` points.
inline int inList(int32_t c, int count) {
  return static_cast<uint32_t>(c) < static_cast<uint32_t>(count);
}

// The mean of the colours of a face's vertices under a per-vertex binding:
// PER_VERTEX takes the vertices in order (`vertexSeen` came before the
// face), PER_VERTEX_INDEXED materialIndex at their positions in coordIndex.
ZelRGBA meanVertexColour(QvState* state, int binding, const QvMFLong& materialIndex, int start,
                         int vertices, int vertexSeen) {
  uint64_t sum[4] = {0, 0, 0, 0};
  for (int v = 0; v < vertices; ++v) {
    const int requested =
        binding == QvBindingPerVertex ? vertexSeen + v : indexAt(materialIndex, start + v, 0);
    resolveMaterialColor(state, requested, 0);
    sum[0] += currentColor.r;
    sum[1] += currentColor.g;
    sum[2] += currentColor.b;
    sum[3] += currentColor.a;
  }
  if (vertices <= 0) return currentColor;
  const uint64_t count = static_cast<uint64_t>(vertices);
  const uint64_t half = count / 2;  // rounds to the nearest byte
  ZelRGBA mean;
  mean.r = static_cast<unsigned char>((sum[0] + half) / count);
  mean.g = static_cast<unsigned char>((sum[1] + half) / count);
  mean.b = static_cast<unsigned char>((sum[2] + half) / count);
  mean.a = static_cast<unsigned char>((sum[3] + half) / count);
  return mean;
}

}  // namespace

void QvIndexedFaceSet::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;

  float creaseAngle = kDefaultCreaseAngle;
  ZelVertexOrder vertexOrder = ZEL_VERTEX_ORDER_COUNTERCLOCKWISE;
  int objectType = ZEL_FACET_OBJECT_SURFACE;
  if (const QvShapeHints* hints = topNode<QvShapeHints>(state, QvState::ShapeHintsIndex)) {
    creaseAngle = hints->creaseAngle.value;
    vertexOrder = builderVertexOrder(hints->vertexOrdering.value);
    objectType =
        hints->shapeType.value == QvSolid ? ZEL_FACET_OBJECT_SOLID : ZEL_FACET_OBJECT_SURFACE;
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

  const QvNormalBinding* normalBindingNode =
      topNode<QvNormalBinding>(state, QvState::NormalBindingIndex);
  const int normalBinding =
      normalBindingNode ? normalBindingNode->value.value : QvBindingPerVertexIndexed;
  const int binding = materialBinding(state);

  const int overallNormal = usableNormal(indexAt(normalIndex, 0, -1), normalCount);

  int perFaceColour = 0;
  // The lenient profile colours faces of per-vertex bindings with the mean of
  // their vertices' colours: the builder carries one colour per polygon.
  const int perVertexColour =
      lenientProfile() && (binding == QvBindingPerVertex || binding == QvBindingPerVertexIndexed);
  int vertexSeen = 0;  // vertices of the faces before this one (PER_VERTEX)
  switch (binding) {
    case QvBindingDefault:
    case QvBindingOverall:
    case QvBindingPerVertex:
    case QvBindingPerVertexIndexed:
      if (!perVertexColour) resolveMaterialColor(state, 0, 0);
      break;
    case QvBindingPerPart:
    case QvBindingPerFace:
    case QvBindingPerPartIndexed:
    case QvBindingPerFaceIndexed:
      perFaceColour = 1;
      break;
    default:
      break;
  }
  // Per-face colours: a material index without its own diffuse colour
  // resolves as material 0, so consecutive faces often resolve the same
  // material; the colour (and transparency) already resolved is then kept
  // instead of resolving it again, which gives the same values.
  const QvMaterial* material = topNode<QvMaterial>(state, QvState::MaterialIndex);
  const int diffuseCount = material ? material->diffuseColor.valueCount : 0;
  int resolvedMaterial = -1;  // material whose colour is in currentColor, -1 none yet

  const int32_t* indices = coordIndex.values;
  const int indexCount = indices ? coordIndex.valueCount : 0;

  // The lenient profile builds a face set with texture coordinates itself.
  if (lenientProfile()) {
    const ZelRGBA overallColour = currentColor;
    FaceSetParameters parameters;
    parameters.vertexOrder = vertexOrder;
    parameters.objectType = objectType;
    parameters.colourOf = [&](int f, int start, int vertices, int seen) -> ZelRGBA {
      if (perVertexColour)
        return meanVertexColour(state, binding, materialIndex, start, vertices, seen);
      if (!perFaceColour) return overallColour;
      const int requested = (binding == QvBindingPerPart || binding == QvBindingPerFace)
                                ? f
                                : indexAt(materialIndex, f, 0);
      resolveMaterialColor(state, requested, 0);
      return currentColor;
    };
    parameters.normalIndexOf = [&](int at, int f, int count) -> int {
      if (count <= 0) return -1;
      switch (normalBinding) {
        case QvBindingOverall:
          return overallNormal;
        case QvBindingPerPart:
        case QvBindingPerFace:
          return usableNormal(f, count);
        case QvBindingPerPartIndexed:
        case QvBindingPerFaceIndexed:
          return usableNormal(indexAt(normalIndex, f, -1), count);
        case QvBindingPerVertex:
          return usableNormal(indices[at], count);
        default:
          return usableNormal(indexAt(normalIndex, at, -1), count);
      }
    };
    if (convertTexturedFaceSet(*this, state, mapping, parameters)) return;
  }

  int face = 0;  // faces closed so far
  for (int j = 0; j < indexCount; ++j) {
    // Entries start .. j-1 are the vertices of the face that entry j closes.
    const int start = j;
    int usable = 1;  // every coordinate index of the face lies in the list
    while (j < indexCount && indices[j] != -1) {
      usable &= inList(indices[j], pointCount);
      ++j;
    }
    if (j == indexCount) break;  // a face not closed by -1 is dropped
    const int vertices = j - start;

    int* n = nullptr;
    if (usable) {
      if (!normals.reserve(vertices)) return;
      n = normals.data();
      int shared = -1;        // the face's normal index under the per-face rules
      int perVertex = 0;      // the rule gives each vertex its own normal index
      if (normalCount > 0) {  // without normals every rule gives -1
        switch (normalBinding) {
          case QvBindingOverall:
            shared = overallNormal;
            break;
          case QvBindingPerPart:
          case QvBindingPerFace:
            shared = usableNormal(face, normalCount);
            break;
          case QvBindingPerPartIndexed:
          case QvBindingPerFaceIndexed:
            shared = usableNormal(indexAt(normalIndex, face, -1), normalCount);
            break;
          case QvBindingPerVertex:
            perVertex = 1;
            for (int v = 0; v < vertices; ++v) n[v] = usableNormal(indices[start + v], normalCount);
            break;
          default:  // DEFAULT, PER_VERTEX_INDEXED: normalIndex by position in coordIndex
            perVertex = 1;
            for (int v = 0; v < vertices; ++v)
              n[v] = usableNormal(indexAt(normalIndex, start + v, -1), normalCount);
            break;
        }
      }
      if (!perVertex) {
        for (int v = 0; v < vertices; ++v) n[v] = shared;
      }
    }

    if (perFaceColour) {
      const int requested = (binding == QvBindingPerPart || binding == QvBindingPerFace)
                                ? face
                                : indexAt(materialIndex, face, 0);
      const int resolved = (requested >= 0 && requested < diffuseCount) ? requested : 0;
      if (resolved != resolvedMaterial) {
        resolveMaterialColor(state, requested, 0);
        resolvedMaterial = resolved;
      }
    }
    if (perVertexColour) {
      currentColor = meanVertexColour(state, binding, materialIndex, start, vertices, vertexSeen);
      vertexSeen += vertices;
    }
    if (usable) mapping->AddPolygon(currentColor, vertices, indices + start, n, 1);
    ++face;
  }

  ZelSurfacicRep* rep = mapping->EndFacetList(objectType);
  if (!rep) return;
  if (ZelGraphicMaterial* texture = makeTextureMaterial(state)) {
    rep->SetGraphicMaterial(texture);
    texture->Release();
  }
  rep->SetEditMode(0);
  mapping->AddChildToCurrentBag(rep);
  rep->Release();
}
