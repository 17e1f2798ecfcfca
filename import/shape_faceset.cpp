// Conversion of an IndexedFaceSet into one surface rep built by the facet
// mapping builder: the coordinate and normal lists in effect are handed over
// as they stand, then one polygon per face, with the face's colour and one
// normal index per vertex. The builder places the points by the current
// matrix and computes the normals that are not given.
//
// A face ends at each -1 and at the end of coordIndex: the last face needs no
// closing -1.
//
// Indices never reach outside their lists: a face with a coordinate index
// beyond the Coordinate3 (or negative other than the -1 that ends it) is
// left out, and a normal index outside the Normal list is passed as -1 (no
// normal given). Such a face still counts for per-face colours and normals,
// so the faces after it keep theirs. The lenient profile warns once per face
// set about the faces it leaves out, at the line of the face set's type name.
//
// Per-vertex material bindings: the exact profile colours the whole set with
// the first material; the lenient profile gives the builder one colour per
// vertex, and each face the mean of its vertices' colours as its own.
//
// The walk runs face by face (files of millions of polygons go through it):
// one scan finds the face's end and checks its coordinate indices, then the
// face's normal (and colour) indices are filled in one go. The index buffers
// are the only allocations, made once per face set and grown by doubling.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/shape_common.h"
#include "import/shape_faceset_textured.h"
#include "platform/messages.h"

using namespace zelvrml::detail;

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

// First capacity of the per-face index buffers; they double when full.
constexpr int kInitialCapacity = 10;

// Indices of the face being collected (normal or colour indices).
class IndexBuffer {
 public:
  IndexBuffer() = default;
  ~IndexBuffer() { std::free(data_); }
  IndexBuffer(const IndexBuffer&) = delete;
  IndexBuffer& operator=(const IndexBuffer&) = delete;

  int allocate() {
    data_ = static_cast<int*>(std::malloc(sizeof(int) * kInitialCapacity));
    capacity_ = data_ ? kInitialCapacity : 0;
    return data_ != nullptr;
  }
  // Room for `count` entries, doubling the capacity as often as needed; 0
  // when the buffer could not grow.
  int reserve(int count) {
    if (count <= capacity_) return 1;
    int grown = capacity_ > 0 ? capacity_ : kInitialCapacity;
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

// 1 when an index list is left at its default: absent, empty or one -1.
int leftAtDefault(const QvMFLong& list) {
  return !list.values || list.valueCount <= 0 || (list.valueCount == 1 && list.values[0] == -1);
}

// What the ShapeHints in effect give the builder.
struct Hints {
  float creaseAngle = kDefaultCreaseAngle;
  ZelVertexOrder vertexOrder = ZEL_VERTEX_ORDER_COUNTERCLOCKWISE;
  int objectType = ZEL_FACET_OBJECT_SURFACE;
};

Hints readHints(const QvState* state) {
  Hints h;
  if (const QvShapeHints* hints = topNode<QvShapeHints>(state, QvState::ShapeHintsIndex)) {
    h.creaseAngle = hints->creaseAngle.value;
    h.vertexOrder = builderVertexOrder(hints->vertexOrdering.value);
    h.objectType =
        hints->shapeType.value == QvSolid ? ZEL_FACET_OBJECT_SOLID : ZEL_FACET_OBJECT_SURFACE;
  }
  return h;
}

// The normal index of each vertex by the normal binding in effect.
class NormalRule {
 public:
  NormalRule(const QvState* state, const QvMFLong& normalIndex, int normalCount)
      : normalIndex_(normalIndex), normalCount_(normalCount) {
    const QvNormalBinding* node = topNode<QvNormalBinding>(state, QvState::NormalBindingIndex);
    binding_ = node ? node->value.value : QvBindingPerVertexIndexed;
    overall_ = usableNormal(indexAt(normalIndex, 0, -1), normalCount);
  }

  // The normal index of the corner at position `at` of coordIndex (whose
  // coordinate index is `c`) in face `face`, within the Normal list or -1.
  int of(int at, int32_t c, int face) const {
    if (normalCount_ <= 0) return -1;
    switch (binding_) {
      case QvBindingOverall:
        return overall_;
      case QvBindingPerPart:
      case QvBindingPerFace:
        return usableNormal(face, normalCount_);
      case QvBindingPerPartIndexed:
      case QvBindingPerFaceIndexed:
        return usableNormal(indexAt(normalIndex_, face, -1), normalCount_);
      case QvBindingPerVertex:
        return usableNormal(c, normalCount_);
      default:  // DEFAULT, PER_VERTEX_INDEXED: normalIndex by position in coordIndex
        return usableNormal(indexAt(normalIndex_, at, -1), normalCount_);
    }
  }
  // Fills the normal indices of a face's `vertices` corners from `start`.
  void fill(const int32_t* indices, int start, int vertices, int face, int* out) const {
    for (int v = 0; v < vertices; ++v) out[v] = of(start + v, indices[start + v], face);
  }

 private:
  const QvMFLong& normalIndex_;
  int normalCount_;
  int binding_;
  int overall_;
};

// The colours of the faces (and, in the lenient profile, of their vertices)
// by the material binding in effect.
class ColourRule {
 public:
  ColourRule(QvState* state, const QvMFLong& materialIndex)
      : state_(state), materialIndex_(materialIndex) {
    binding_ = materialBinding(state);
    lenient_ = lenientProfile();
    defaultIndex_ = leftAtDefault(materialIndex);
    perVertex_ =
        lenient_ && (binding_ == QvBindingPerVertex || binding_ == QvBindingPerVertexIndexed);
    perFace_ = binding_ == QvBindingPerPart || binding_ == QvBindingPerFace ||
               binding_ == QvBindingPerPartIndexed || binding_ == QvBindingPerFaceIndexed;
    const QvMaterial* material = materialInEffect(state);
    diffuseCount_ = material ? material->diffuseColor.valueCount : 0;
    if (perVertex_) {
      // One resolved colour per material, looked up by the vertices.
      const int count = materialCount(state);
      table_.resize(static_cast<size_t>(count));
      for (int k = 0; k < count; ++k) {
        resolveMaterialColor(state, k, 0);
        table_[static_cast<size_t>(k)] = currentColor;
      }
    } else if (!perFace_) {
      resolveMaterialColor(state, 0, 0);
    }
    overall_ = currentColor;
  }

  int perVertex() const { return perVertex_; }
  const std::vector<ZelRGBA>& table() const { return table_; }

  // Material index of each of the face's vertices (lenient per-vertex
  // bindings): PER_VERTEX the vertices in order, after `vertexSeen` of the
  // faces before; PER_VERTEX_INDEXED materialIndex at their positions, or
  // their coordinate indices when materialIndex is left at its default. An
  // index without its own material takes material 0.
  void fillVertexColours(const int32_t* indices, int start, int vertices, int vertexSeen,
                         int* out) const {
    const int count = static_cast<int>(table_.size());
    for (int v = 0; v < vertices; ++v) {
      int k;
      if (binding_ == QvBindingPerVertex) {
        k = vertexSeen + v;
      } else {
        k = defaultIndex_ ? indices[start + v] : indexAt(materialIndex_, start + v, 0);
      }
      out[v] = (k >= 0 && k < count) ? k : 0;
    }
  }

  // The colour of face `face`; for per-vertex colours the mean of its
  // vertices' colours (`vertexColours`, `vertices` of them).
  ZelRGBA faceColour(int face, const int* vertexColours, int vertices) {
    if (perVertex_) return meanColour(vertexColours, vertices);
    if (!perFace_) return overall_;
    int requested;
    if (binding_ == QvBindingPerPart || binding_ == QvBindingPerFace) {
      requested = face;
    } else if (lenient_ && defaultIndex_) {
      requested = face;  // VRML 1.0: the face number when materialIndex is not given
    } else {
      requested = indexAt(materialIndex_, face, 0);
    }
    // A material index without its own diffuse colour resolves as material
    // 0, so consecutive faces often resolve the same material: the colour
    // already resolved is then kept.
    const int resolved = (requested >= 0 && requested < diffuseCount_) ? requested : 0;
    if (resolved != resolvedMaterial_) {
      resolveMaterialColor(state_, requested, 0);
      resolvedMaterial_ = resolved;
    }
    return currentColor;
  }

 private:
  // The number of materials a per-vertex binding can reach: the diffuse
  // colours in effect (one for none, or for a list left at its default).
  static int materialCount(const QvState* state) {
    const QvMaterial* material = materialInEffect(state);
    if (!material || material->diffuseColor.isDefault() || !material->diffuseColor.values) return 1;
    return material->diffuseColor.valueCount > 0 ? material->diffuseColor.valueCount : 1;
  }

  ZelRGBA meanColour(const int* k, int vertices) const {
    if (vertices <= 0 || table_.empty()) return overall_;
    uint64_t sum[4] = {0, 0, 0, 0};
    for (int v = 0; v < vertices; ++v) {
      const ZelRGBA& c = table_[static_cast<size_t>(k[v])];
      sum[0] += c.r;
      sum[1] += c.g;
      sum[2] += c.b;
      sum[3] += c.a;
    }
    const uint64_t count = static_cast<uint64_t>(vertices);
    const uint64_t half = count / 2;  // rounds to the nearest byte
    ZelRGBA mean;
    mean.r = static_cast<unsigned char>((sum[0] + half) / count);
    mean.g = static_cast<unsigned char>((sum[1] + half) / count);
    mean.b = static_cast<unsigned char>((sum[2] + half) / count);
    mean.a = static_cast<unsigned char>((sum[3] + half) / count);
    return mean;
  }

  QvState* state_;
  const QvMFLong& materialIndex_;
  int binding_ = QvBindingOverall;
  int lenient_ = 0;
  int defaultIndex_ = 1;
  int perVertex_ = 0;
  int perFace_ = 0;
  int diffuseCount_ = 0;
  int resolvedMaterial_ = -1;  // material whose colour is in currentColor, -1 none yet
  ZelRGBA overall_;
  std::vector<ZelRGBA> table_;
};

// Reports, in the lenient profile, the faces of one face set left out.
void warnDroppedFaces(const QvNode& node, int dropped, int faces, int pointCount, int noPoints) {
  if (dropped <= 0 || !lenientProfile()) return;
  const char* name = defName(&node);
  const std::string who = name ? std::string("IndexedFaceSet '") + name + "'" : "IndexedFaceSet";
  char text[256];
  if (noPoints) {
    std::snprintf(text, sizeof text, "%s: %d of %d faces dropped: no Coordinate3 in effect",
                  who.c_str(), dropped, faces);
  } else {
    std::snprintf(text, sizeof text,
                  "%s: %d of %d faces dropped: coordinate index outside the %d points", who.c_str(),
                  dropped, faces, pointCount);
  }
  // The line where the face set's type name stands (0: not read from a file).
  const int at = node.sourceLine;
  std::string line = std::string("VRML warning: ") + text + "\n";
  if (at > 0) {
    char where[48];
    std::snprintf(where, sizeof where, "\tOccurred at line %3d\n", at);
    line += where;
  }
  zelvrml::messages::Emit(ZEL_VRML_WARNING, at, text, line.c_str(), stderr);
}

// The number of faces of coordIndex: runs ended by -1 or by the end of the
// list (an empty run before -1 counts as a face).
int countFaces(const int32_t* indices, int indexCount) {
  int faces = 0;
  for (int j = 0; j < indexCount; ++j) {
    if (indices[j] == -1) ++faces;
  }
  if (indexCount > 0 && indices[indexCount - 1] != -1) ++faces;
  return faces;
}

// The lenient profile's textured face set (see shape_faceset_textured.h),
// with the colours and normals of the rules above. 1 when it was made.
int convertTextured(QvIndexedFaceSet& faceSet, QvState* state, ZelVisMapping* mapping,
                    const Hints& hints, ColourRule& colours, const NormalRule& normals) {
  FaceSetParameters parameters;
  parameters.vertexOrder = hints.vertexOrder;
  parameters.objectType = hints.objectType;
  const int32_t* indices = faceSet.coordIndex.values;
  std::vector<int> vertexColours;
  parameters.colourOf = [&](int f, int start, int vertices, int seen) -> ZelRGBA {
    if (colours.perVertex()) {
      vertexColours.resize(static_cast<size_t>(vertices > 0 ? vertices : 0));
      colours.fillVertexColours(indices, start, vertices, seen, vertexColours.data());
    }
    return colours.faceColour(f, vertexColours.data(), vertices);
  };
  parameters.normalIndexOf = [&](int at, int f, int) -> int {
    return normals.of(at, indices[at], f);
  };
  std::vector<int> cornerIndices;
  if (colours.perVertex()) {
    parameters.cornerColoursOf = [&](int start, int vertices, int seen, const ZelRGBA& face,
                                     ZelRGBA* corners) {
      cornerIndices.resize(static_cast<size_t>(vertices > 0 ? vertices : 0));
      colours.fillVertexColours(indices, start, vertices, seen, cornerIndices.data());
      const std::vector<ZelRGBA>& table = colours.table();
      for (int v = 0; v < vertices; ++v) {
        const size_t k = static_cast<size_t>(cornerIndices[static_cast<size_t>(v)]);
        corners[v] = k < table.size() ? table[k] : face;
      }
    };
  }
  int dropped = 0;
  parameters.droppedFaces = &dropped;
  if (!convertTexturedFaceSet(faceSet, state, mapping, parameters)) return 0;
  const int indexCount = indices ? faceSet.coordIndex.valueCount : 0;
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  const int pointCount =
      coordinates && coordinates->point.values ? coordinates->point.valueCount : 0;
  warnDroppedFaces(faceSet, dropped, countFaces(indices, indexCount), pointCount, 0);
  return 1;
}

// Hands the faces of coordIndex to the builder; returns 0 when a buffer
// could not be allocated (the list is then left unfinished).
int addPolygons(const QvIndexedFaceSet& faceSet, ZelVisMapping* mapping, ColourRule& colours,
                const NormalRule& normals, int pointCount, int& dropped) {
  IndexBuffer normalBuffer, colourBuffer;
  if (!normalBuffer.allocate()) return 0;
  if (colours.perVertex() && !colourBuffer.allocate()) return 0;
  const int32_t* indices = faceSet.coordIndex.values;
  const int indexCount = indices ? faceSet.coordIndex.valueCount : 0;
  int face = 0;        // faces ended so far
  int vertexSeen = 0;  // vertices of the faces before this one (PER_VERTEX)
  for (int j = 0; j < indexCount; ++j) {
    // Entries start .. j-1 are the vertices of the face that entry j (a -1,
    // or the end of the list) ends.
    const int start = j;
    int usable = 1;  // every coordinate index of the face lies in the list
    while (j < indexCount && indices[j] != -1) {
      usable &= inList(indices[j], pointCount);
      ++j;
    }
    const int vertices = j - start;
    int* colourIndices = nullptr;
    if (colours.perVertex()) {
      if (!colourBuffer.reserve(vertices)) return 0;
      colourIndices = colourBuffer.data();
      colours.fillVertexColours(indices, start, vertices, vertexSeen, colourIndices);
      vertexSeen += vertices;
    }
    const ZelRGBA colour = colours.faceColour(face, colourIndices, vertices);
    if (usable) {
      if (!normalBuffer.reserve(vertices)) return 0;
      normals.fill(indices, start, vertices, face, normalBuffer.data());
      if (colourIndices) {
        mapping->AddPolygon(colour, vertices, indices + start, normalBuffer.data(), colourIndices,
                            1);
      } else {
        mapping->AddPolygon(colour, vertices, indices + start, normalBuffer.data(), 1);
      }
    } else {
      ++dropped;
    }
    ++face;
  }
  return 1;
}

// Gives the finished rep its texture and name and adds it to the current bag.
void addFaceSetRep(QvIndexedFaceSet& faceSet, QvState* state, ZelVisMapping* mapping,
                   ZelSurfacicRep* rep) {
  if (ZelGraphicMaterial* texture = makeTextureMaterial(state)) {
    rep->SetGraphicMaterial(texture);
    texture->Release();
  }
  rep->SetEditMode(0);
  nameShapeRep(rep, &faceSet, state);
  applyAmbientColor(rep, state);
  mapping->AddChildToCurrentBag(rep);
  rep->Release();
}

}  // namespace

void QvIndexedFaceSet::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;

  const Hints hints = readHints(state);
  facetObjectType = hints.objectType;
  mapping->SetCreaseAngle(hints.creaseAngle);
  mapping->StartFacetList(hints.vertexOrder);

  const int32_t* indices = coordIndex.values;
  const int indexCount = indices ? coordIndex.valueCount : 0;
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  if (!coordinates) {
    const int faces = countFaces(indices, indexCount);
    warnDroppedFaces(*this, faces, faces, 0, 1);
    return;
  }
  const int pointCount = coordinates->point.values ? coordinates->point.valueCount : 0;
  mapping->SetPointList(pointCount, coordinates->point.values, 1);

  int normalCount = 0;
  if (const QvNormal* normalNode = topNode<QvNormal>(state, QvState::NormalIndex)) {
    normalCount = normalNode->vector.values ? normalNode->vector.valueCount : 0;
    mapping->SetNormalList(normalCount, normalNode->vector.values, 1);
  }
  const NormalRule normals(state, normalIndex, normalCount);
  ColourRule colours(state, materialIndex);

  // The lenient profile builds a face set with texture coordinates itself.
  if (lenientProfile() && convertTextured(*this, state, mapping, hints, colours, normals)) return;

  if (colours.perVertex()) {
    mapping->SetColorList(static_cast<int>(colours.table().size()), colours.table().data());
  }
  int dropped = 0;
  if (!addPolygons(*this, mapping, colours, normals, pointCount, dropped)) return;
  warnDroppedFaces(*this, dropped, countFaces(indices, indexCount), pointCount, 0);

  ZelSurfacicRep* rep = mapping->EndFacetList(hints.objectType);
  if (!rep) return;
  addFaceSetRep(*this, state, mapping, rep);
}
