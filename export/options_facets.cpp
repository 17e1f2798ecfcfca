// Facet output of the VRML writer: the vertex and normal lists, the
// assembly of strips, fans and triangles into index triples, the face set,
// and the per-face Materials of a surface rep.
#include <climits>
#include <cstring>
#include <new>

#include "export/format.h"
#include "export/options.h"

namespace {

// Room reserved for one index triple line.
constexpr std::size_t kTripleLineRoom = 3 * zelvrml::kMaxNumberChars + 8;
// A default normal for a face that announces none.
const float kFallbackNormal[3] = {0.0f, 0.0f, 1.0f};

}  // namespace

// ceil(floatCount / 3) entries; a last, partial entry gets 0 for the floats
// that the array does not hold.
void ZelVrmlOptions::WriteVertexList(const float* vertices, int floatCount) {
  PutLiteral("Coordinate3 {\n\tpoint\t[\n");
  int full = floatCount / 3;
  for (int i = 0; i < full; ++i) PutFacetVertex(vertices + 3 * i);
  if (floatCount % 3) {
    float last[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < floatCount % 3; ++k) last[k] = vertices[3 * full + k];
    PutFacetVertex(last);
  }
  PutLiteral("\t\t]}\n");
}

// As WriteVertexList; a count of exactly 1 stands for one normal of three
// floats.
void ZelVrmlOptions::WriteNormalList(const float* normals, int floatCount) {
  PutLiteral("Normal {\n\tvector\t[\n");
  if (floatCount == 1) {
    PutFacetNormal(normals);
  } else {
    int full = floatCount / 3;
    for (int i = 0; i < full; ++i) PutFacetNormal(normals + 3 * i);
    if (floatCount % 3) {
      float last[3] = {0.0f, 0.0f, 0.0f};
      for (int k = 0; k < floatCount % 3; ++k) last[k] = normals[3 * full + k];
      PutFacetNormal(last);
    }
  }
  PutLiteral("\t\t]}\n");
}

void ZelVrmlOptions::InitGLForRep(const float* vertices, int vertexFloatCount, const float* normals,
                                  int normalFloatCount) {
  if (!file || vertexFloatCount <= 0 || !vertices) return;
  WriteVertexList(vertices, vertexFloatCount);
  if (normalFloatCount > 0 && normals) WriteNormalList(normals, normalFloatCount);
}

void ZelVrmlOptions::BeginVertexColours(const ZelRGBA* colours, int count) {
  if (!file || !colours || count <= 0) return;
  bool transparent = false;
  PutLiteral("Material {\n\tdiffuseColor\t[\n");
  for (int i = 0; i < count; ++i) {
    const float rgb[3] = {colours[i].r / 255.0f, colours[i].g / 255.0f, colours[i].b / 255.0f};
    PutFacetVertex(rgb);
    transparent = transparent || colours[i].a < 255;
  }
  PutLiteral("\t\t]\n");
  if (transparent) {
    PutLiteral("\ttransparency\t[\n");
    for (int i = 0; i < count; ++i) {
      PutF(1.0 - colours[i].a / 255.0);
      PutLiteral(",\n");
    }
    PutLiteral("\t\t]\n");
  }
  PutLiteral("}\nMaterialBinding { \n value PER_VERTEX_INDEXED \n}\n");
  vertexColoured_ = true;
}

void ZelVrmlOptions::EndVertexColours() {
  if (!vertexColoured_) return;
  vertexColoured_ = false;
  if (file) PutLiteral("MaterialBinding { \n value DEFAULT \n}\n");
}

void ZelVrmlOptions::ReleaseIndexBuffers() {
  delete[] coordIndices;
  delete[] normalIndices;
  coordIndices = nullptr;
  normalIndices = nullptr;
}

int ZelVrmlOptions::InitGL(const float* vertices, int vertexFloatCount, const float* normals,
                           int normalFloatCount, int triangleCount) {
  ReleaseIndexBuffers();
  vertexCoordCount = vertexFloatCount > 0 && vertices ? vertexFloatCount : 0;
  normalCoordCount = normalFloatCount > 0 && normals ? normalFloatCount : 0;
  triangleCapacity = triangleCount > 0 ? triangleCount : 0;
  if (triangleCapacity > 0) {
    if (triangleCapacity > INT_MAX / 3) {
      triangleCapacity = 0;
      return 0;
    }
    coordIndices = new (std::nothrow) int[3 * static_cast<std::size_t>(triangleCapacity)];
    normalIndices = new (std::nothrow) int[3 * static_cast<std::size_t>(triangleCapacity)];
    if (!coordIndices || !normalIndices) {
      ReleaseIndexBuffers();
      triangleCapacity = 0;
      return 0;
    }
  }

  if (file) {
    if (editMode == kOwnLists) {
      if (vertexCoordCount) {
        WriteVertexList(vertices, vertexCoordCount);
      } else {
        WriteVertexList(nullptr, 0);
      }
      if (normalCoordCount) {
        WriteNormalList(normals, normalCoordCount);
      } else {
        // A face without normals: the first normal of the array for the whole
        // face set, or a fixed one when there is no array at all.
        PutLiteral("Normal {\n\tvector\t[\n");
        PutFacetNormal(normals ? normals : kFallbackNormal);
        PutLiteral("\t\t]}\n");
        PutLiteral("NormalBinding { \n value OVERALL \n}\n");
      }
      WriteTextureCoordinates();
    } else {
      if (normalCoordCount == 1) WriteNormalList(normals, 1);
      // A face over the shared lists may still carry its own texture
      // coordinates, a pair per shared vertex.
      WriteTextureCoordinates();
    }
  }

  for (int k = 0; k < 3; ++k) {
    pendingVertices[k] = kEmptySlot;
    pendingNormals[k] = kEmptySlot;
  }
  stripParity = 0;
  coordIndexCount = 0;
  normalIndexCount = 0;
  return 1;
}

// Strip, Fan, Triangle and Reset are defined inline in the header.

// " %d,%d,%d,-1,\n" for every complete triple of `indices`.
void ZelVrmlOptions::PutIndexTriples(const int* indices, int count) {
  if (!indices) return;
  for (int i = 0; i + 2 < count; i += 3) {
    Reserve(kTripleLineRoom);
    char* out = block_ + blockUsed_;
    char* const start = out;
    *out++ = ' ';
    out = zelvrml::FormatInt(out, indices[i]);
    *out++ = ',';
    out = zelvrml::FormatInt(out, indices[i + 1]);
    *out++ = ',';
    out = zelvrml::FormatInt(out, indices[i + 2]);
    std::memcpy(out, ",-1,\n", 5);
    out += 5;
    blockUsed_ += static_cast<std::size_t>(out - start);
  }
}

// "\ttextureCoordIndex [" and the coordinate triples again, when the face
// set wrote its own texture coordinates (one pair per vertex).
void ZelVrmlOptions::PutTextureIndex(int coordCount) {
  if (!faceHasTextureCoords_) return;
  PutLiteral("\ttextureCoordIndex [");
  PutIndexTriples(coordIndices, coordCount);
  PutLiteral("]\n");
}

void ZelVrmlOptions::Free() {
  if (file) {
    const int coordCount = coordIndices ? coordIndexCount : 0;
    PutLiteral("IndexedFaceSet {\n\tcoordIndex [");
    const std::size_t flushesBefore = flushCount_;
    const std::size_t coordStart = blockUsed_;
    PutIndexTriples(coordIndices, coordCount);
    const std::size_t coordEnd = blockUsed_;
    PutLiteral("]\n");
    if (normalCoordCount == 0 && editMode != kSharedLists) {
      PutLiteral("\tnormalIndex [0,-1]\n");
      PutTextureIndex(coordCount);
      PutLiteral("}");
      PutLiteral("NormalBinding { \n value DEFAULT \n}\n");
    } else {
      PutLiteral("\tnormalIndex [");
      const int normalCount = normalIndices ? normalIndexCount : 0;
      // Per-vertex normals mostly repeat the coordinate indices: their text
      // is then copied from the block instead of formatted again.
      const std::size_t length = coordEnd - coordStart;
      if (normalCount == coordCount && flushCount_ == flushesBefore &&
          kBlockSize - blockUsed_ >= length &&
          (coordCount == 0 ||
           std::memcmp(normalIndices, coordIndices,
                       sizeof(int) * static_cast<std::size_t>(coordCount)) == 0)) {
        std::memcpy(block_ + blockUsed_, block_ + coordStart, length);
        blockUsed_ += length;
      } else {
        PutIndexTriples(normalIndices, normalCount);
      }
      PutLiteral("]\n");
      PutTextureIndex(coordCount);
      PutLiteral("}");
    }
  }
  faceHasTextureCoords_ = 0;
  faceTextureCoords_ = nullptr;
  faceTextureVertexCount_ = 0;
  ReleaseIndexBuffers();
  coordIndexCount = 0;
  normalIndexCount = 0;
  triangleCapacity = 0;
}

void ZelVrmlOptions::SetSurfacicRepAttrinbute(ZelGraphicAttributeSet* attributes, int count) {
  faceAttributes = attributes;
  faceAttributeCount = count > 0 ? count : 0;
  faceAttributeIndex = 0;
}

void ZelVrmlOptions::UnSetSurfacicRepAttrinbute() {
  faceAttributes = nullptr;
  faceAttributeCount = 0;
  faceAttributeIndex = 0;
}

int ZelVrmlOptions::WriteFaceGpAttribute() {
  if (faceAttributes && faceAttributeCount != 0) {
    if (faceAttributeIndex >= faceAttributeCount || faceAttributeIndex < 0) {
      UnSetSurfacicRepAttrinbute();
      return kFaceListExhausted;
    }
    ZelGraphicAttributeSet* entry = &faceAttributes[faceAttributeIndex];
    ++faceAttributeIndex;
    // A face that is not shown gets no Material; its entry is used up so the
    // faces after it keep their own colours.
    if (entry->IsNoShow()) return kFaceNotShown;
    // Per-vertex colours stand for the faces' own.
    if (!vertexColoured_) SetColor(entry->GetColorIndex(), entry->IsTransparent(), entry, 0);
    return kFaceColorHandled;
  }
  ++faceAttributeIndex;
  return kFaceColorHandled;
}
