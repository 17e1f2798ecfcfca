// The lenient profile's IndexedFaceSet under a texture with a
// TextureCoordinate2 in effect: the face set is built here, corner by corner,
// so that each corner carries its texture coordinates (textureCoordIndex, or
// the coordinate indices when it is left at its default), through the
// Texture2Transform nodes in effect. Faces are convex (the ShapeHints
// faceType in effect is CONVEX): each is a fan around its first corner.
// Normals come from the Normal in effect by the normal binding, mapped
// through the inverse transpose of the current matrix; a corner without one
// takes its face's normal. Colours follow the material binding as in the
// builder's path, one face primitive per run of faces of one colour.
#include "import/shape_faceset_textured.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "import/shape_common.h"
#include "import/texture_coords.h"
#include "platform/primitives.h"

namespace zelvrml_detail {

namespace {

constexpr int kFaceKind = 0;
constexpr int kFaceFlags = 0;
// Alpha below this marks a face transparent, as the builder marks it.
constexpr unsigned kTransparentAlpha = 128;

int indexAt(const QvMFLong& list, int64_t i, int fallback) {
  return (i >= 0 && i < list.valueCount && list.values) ? list.values[i] : fallback;
}

inline int inList(int32_t c, int count) {
  return static_cast<uint32_t>(c) < static_cast<uint32_t>(count);
}

// One run of faces of one colour, with per-corner arrays.
struct Run {
  ZelRGBA colour;
  std::vector<float> points, normals, st;
  std::vector<int> triangles;
};

bool sameColour(const ZelRGBA& a, const ZelRGBA& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

int convertTexturedFaceSet(QvIndexedFaceSet& faceSet, QvState* state, ZelVisMapping* mapping,
                           const FaceSetParameters& p) {
  if (!lenientProfile() || !state) return 0;
  const QvTextureCoordinate2* coords =
      topNode<QvTextureCoordinate2>(state, QvState::TextureCoordinate2Index);
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  const QvShapeHints* hints = topNode<QvShapeHints>(state, QvState::ShapeHintsIndex);
  if (!coords || !coords->point.values || coords->point.valueCount <= 0 || !coordinates) return 0;
  if (hints && hints->faceType.value != QvConvex) return 0;
  ZelGraphicMaterial* material = makeTextureMaterial(state);
  if (!material) return 0;

  const float* points = coordinates->point.values;
  const int pointCount = points ? coordinates->point.valueCount : 0;
  const int stCount = coords->point.valueCount;
  const QvNormal* normalNode = topNode<QvNormal>(state, QvState::NormalIndex);
  const float* normals = normalNode ? normalNode->vector.values : nullptr;
  const int normalCount = normals ? normalNode->vector.valueCount : 0;
  // textureCoordIndex left at its default (one -1) means the coordinate indices.
  const int ownTexIndex =
      faceSet.textureCoordIndex.values &&
      !(faceSet.textureCoordIndex.valueCount == 1 && faceSet.textureCoordIndex.values[0] == -1) &&
      faceSet.textureCoordIndex.valueCount > 0;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  const int mirrored = matrix && matrix->IsMirroring();
  const int flip = (p.vertexOrder == ZEL_VERTEX_ORDER_CLOCKWISE) != (mirrored != 0);

  std::vector<Run> runs;
  const int32_t* indices = faceSet.coordIndex.values;
  const int indexCount = indices ? faceSet.coordIndex.valueCount : 0;
  int face = 0;
  int vertexSeen = 0;
  for (int j = 0; j < indexCount; ++j) {
    const int start = j;
    int usable = 1;
    while (j < indexCount && indices[j] != -1) {
      usable &= inList(indices[j], pointCount);
      ++j;
    }
    if (j == indexCount) break;  // a face not closed by -1 is dropped
    const int vertices = j - start;
    const ZelRGBA colour = p.colourOf(face, start, vertices, vertexSeen);
    vertexSeen += vertices;
    ++face;
    if (!usable || vertices < 3) continue;

    // The face's own normal (Newell's method), for corners without one.
    double n[3] = {0, 0, 0};
    for (int v = 0; v < vertices; ++v) {
      const float* a = points + 3 * static_cast<int64_t>(indices[start + v]);
      const float* b = points + 3 * static_cast<int64_t>(indices[start + (v + 1) % vertices]);
      n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
      n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
      n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0) {
      for (double& c : n) c /= length;
    }
    if (p.vertexOrder == ZEL_VERTEX_ORDER_CLOCKWISE) {
      for (double& c : n) c = -c;
    }

    if (runs.empty() || !sameColour(runs.back().colour, colour)) {
      runs.emplace_back();
      runs.back().colour = colour;
    }
    Run& run = runs.back();
    const int first = static_cast<int>(run.points.size());
    for (int v = 0; v < vertices; ++v) {
      const int at = start + v;
      const float* point = points + 3 * static_cast<int64_t>(indices[at]);
      run.points.insert(run.points.end(), {point[0], point[1], point[2]});
      const int normal = p.normalIndexOf(at, face - 1, normalCount);
      if (normal >= 0) {
        const float* given = normals + 3 * static_cast<int64_t>(normal);
        run.normals.insert(run.normals.end(), {given[0], given[1], given[2]});
      } else {
        run.normals.insert(run.normals.end(), {float(n[0]), float(n[1]), float(n[2])});
      }
      const int t = ownTexIndex ? indexAt(faceSet.textureCoordIndex, at, -1) : indices[at];
      if (inList(t, stCount)) {
        run.st.insert(run.st.end(), {coords->point.values[2 * static_cast<int64_t>(t)],
                                     coords->point.values[2 * static_cast<int64_t>(t) + 1]});
      } else {
        run.st.insert(run.st.end(), {0.0f, 0.0f});
      }
    }
    for (int v = 1; v + 1 < vertices; ++v) {
      const int a = first, b = first + 3 * v, c = first + 3 * (v + 1);
      if (flip) {
        run.triangles.insert(run.triangles.end(), {a, c, b});
      } else {
        run.triangles.insert(run.triangles.end(), {a, b, c});
      }
    }
  }

  ZelSurfacicRep* rep = new ZelSurfacicRep();
  if (!rep) {
    material->Release();
    return 1;
  }
  int firstFace = 1;
  for (Run& run : runs) {
    const int count = static_cast<int>(run.points.size() / 3);
    if (matrix) {
      for (int i = 0; i < count; ++i) {
        ZelMathPointf q(&run.points[3 * static_cast<size_t>(i)]);
        matrix->multiply(q);
        run.points[3 * static_cast<size_t>(i)] = q.x;
        run.points[3 * static_cast<size_t>(i) + 1] = q.y;
        run.points[3 * static_cast<size_t>(i) + 2] = q.z;
      }
      matrix->multiplyNormals(run.normals.data(), count);
    }
    transformTextureCoords(state, run.st.data(), count);
    ZelGraphicAttributeSet set;
    set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
    set.SetColorRGBA(run.colour.r, run.colour.g, run.colour.b, run.colour.a);
    set.SetTransparent(run.colour.a < kTransparentAlpha);
    set.SetType(static_cast<unsigned>(p.objectType));
    Zel3DFaceGP* primitive =
        new Zel3DFaceGP(run.points.data(), static_cast<int>(run.points.size()), run.normals.data(),
                        static_cast<int>(run.normals.size()), run.triangles.data(),
                        static_cast<int>(run.triangles.size() / 3), nullptr, 0, nullptr, nullptr, 0,
                        nullptr, run.st.data(), kFaceKind, kFaceFlags);
    if (!primitive) continue;
    rep->AddGeomFace(primitive, &set);
    primitive->Release();
    if (firstFace) rep->SetGraphicAttributeSet(set);
    firstFace = 0;
  }
  rep->SetEditMode(0);
  addRepWithMaterial(mapping, rep, material);
  return 1;
}

}  // namespace zelvrml_detail
