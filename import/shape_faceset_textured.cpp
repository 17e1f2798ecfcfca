// The lenient profile's IndexedFaceSet under a texture with a
// TextureCoordinate2 in effect: the face set is built here, corner by corner,
// so that each corner carries its texture coordinates (textureCoordIndex, or
// the coordinate indices when it is left at its default), through the
// Texture2Transform nodes in effect. Faces are convex (the ShapeHints
// faceType in effect is CONVEX): each is a fan around its first corner.
// Normals come from the Normal in effect by the normal binding, mapped
// through the inverse transpose of the current matrix; a corner without one
// takes its face's normal. Colours follow the material binding as in the
// builder's path, one face primitive per run of faces of one colour; with
// per-vertex colours the corners go into one vertex buffer with their
// colours, the faces lying over it with their texture coordinates.
#include "import/shape_faceset_textured.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "import/shape_common.h"
#include "import/texture_coords.h"
#include "platform/primitives.h"
#include "platform/reps.h"

namespace zelvrml::detail {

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

// One run of faces of one colour, with per-corner arrays (colours only with
// per-vertex colours).
struct Run {
  ZelRGBA colour;
  std::vector<float> points, normals, st;
  std::vector<ZelRGBA> colours;
  std::vector<int> triangles;
};

// A face over a shared vertex buffer that carries texture coordinates, a
// pair per vertex of the buffer.
class TexturedBufferFace : public Zel3DFaceGP {
 public:
  TexturedBufferFace(ZelVizVertexBuffer* buffer, std::vector<int>&& triangles,
                     const std::vector<float>& st)
      : Zel3DFaceGP(buffer, std::move(triangles)) {
    if (Arrays* a = OwnArrays()) a->textureCoords = st;
  }
};

bool sameColour(const ZelRGBA& a, const ZelRGBA& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

namespace {

// What the walk reads, settled before it.
struct TexturedInputs {
  const int32_t* indices;
  int indexCount;
  const float* points;
  int pointCount;
  const float* st;
  int stCount;
  const float* normals;
  int normalCount;
  const QvMFLong* textureIndex;  // null: the coordinate indices
  const Zel4x4Matrix* matrix;
  int flip;  // corners turned to keep the faces counterclockwise
};

// The inputs, or 0 when the face set is left to the builder.
int gatherInputs(QvIndexedFaceSet& faceSet, QvState* state, ZelVisMapping* mapping,
                 const FaceSetParameters& p, TexturedInputs& in) {
  const QvTextureCoordinate2* coords =
      topNode<QvTextureCoordinate2>(state, QvState::TextureCoordinate2Index);
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  const QvShapeHints* hints = topNode<QvShapeHints>(state, QvState::ShapeHintsIndex);
  if (!coords || !coords->point.values || coords->point.valueCount <= 0 || !coordinates) return 0;
  if (hints && hints->faceType.value != QvConvex) return 0;
  in.indices = faceSet.coordIndex.values;
  in.indexCount = in.indices ? faceSet.coordIndex.valueCount : 0;
  in.points = coordinates->point.values;
  in.pointCount = in.points ? coordinates->point.valueCount : 0;
  in.st = coords->point.values;
  in.stCount = coords->point.valueCount;
  const QvNormal* normalNode = topNode<QvNormal>(state, QvState::NormalIndex);
  in.normals = normalNode ? normalNode->vector.values : nullptr;
  in.normalCount = in.normals ? normalNode->vector.valueCount : 0;
  // textureCoordIndex left at its default (one -1) means the coordinate indices.
  const QvMFLong& t = faceSet.textureCoordIndex;
  const int ownTexIndex = t.values && !(t.valueCount == 1 && t.values[0] == -1) && t.valueCount > 0;
  in.textureIndex = ownTexIndex ? &t : nullptr;
  in.matrix = mapping->GetCurrentMatrix();
  const int mirrored = in.matrix && in.matrix->IsMirroring();
  in.flip = (p.vertexOrder == ZEL_VERTEX_ORDER_CLOCKWISE) != (mirrored != 0);
  return 1;
}

// The face's own normal (Newell's method), for corners without one.
void faceNormal(const TexturedInputs& in, int start, int vertices, int clockwise, double n[3]) {
  n[0] = n[1] = n[2] = 0;
  for (int v = 0; v < vertices; ++v) {
    const float* a = in.points + 3 * static_cast<int64_t>(in.indices[start + v]);
    const float* b = in.points + 3 * static_cast<int64_t>(in.indices[start + (v + 1) % vertices]);
    n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0) {
    for (int i = 0; i < 3; ++i) n[i] /= length;
  }
  if (clockwise) {
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
  }
}

// Appends the corners of face `face` (entries start .. start + vertices - 1)
// to the run, and its fan of triangles.
void appendFace(const TexturedInputs& in, const FaceSetParameters& p, int face, int start,
                int vertices, const ZelRGBA* corners, Run& run) {
  if (corners) run.colours.insert(run.colours.end(), corners, corners + vertices);
  double n[3];
  faceNormal(in, start, vertices, p.vertexOrder == ZEL_VERTEX_ORDER_CLOCKWISE, n);
  const int first = static_cast<int>(run.points.size());
  for (int v = 0; v < vertices; ++v) {
    const int at = start + v;
    const float* point = in.points + 3 * static_cast<int64_t>(in.indices[at]);
    run.points.insert(run.points.end(), {point[0], point[1], point[2]});
    const int normal = p.normalIndexOf(at, face, in.normalCount);
    if (normal >= 0) {
      const float* given = in.normals + 3 * static_cast<int64_t>(normal);
      run.normals.insert(run.normals.end(), {given[0], given[1], given[2]});
    } else {
      run.normals.insert(run.normals.end(), {float(n[0]), float(n[1]), float(n[2])});
    }
    const int t = in.textureIndex ? indexAt(*in.textureIndex, at, -1) : in.indices[at];
    if (inList(t, in.stCount)) {
      run.st.insert(run.st.end(),
                    {in.st[2 * static_cast<int64_t>(t)], in.st[2 * static_cast<int64_t>(t) + 1]});
    } else {
      run.st.insert(run.st.end(), {0.0f, 0.0f});
    }
  }
  for (int v = 1; v + 1 < vertices; ++v) {
    const int a = first, b = first + 3 * v, c = first + 3 * (v + 1);
    if (in.flip) {
      run.triangles.insert(run.triangles.end(), {a, c, b});
    } else {
      run.triangles.insert(run.triangles.end(), {a, b, c});
    }
  }
}

// Walks coordIndex: faces end at each -1 and at the end of the list; faces
// of one colour in a row share a run.
std::vector<Run> collectRuns(const TexturedInputs& in, const FaceSetParameters& p) {
  std::vector<Run> runs;
  std::vector<ZelRGBA> corners;
  int face = 0;
  int vertexSeen = 0;
  int dropped = 0;
  for (int j = 0; j < in.indexCount; ++j) {
    const int start = j;
    int usable = 1;
    while (j < in.indexCount && in.indices[j] != -1) {
      usable &= inList(in.indices[j], in.pointCount);
      ++j;
    }
    const int vertices = j - start;
    const ZelRGBA colour = p.colourOf(face, start, vertices, vertexSeen);
    const ZelRGBA* cornerColours = nullptr;
    if (usable && vertices >= 3 && p.cornerColoursOf) {
      corners.resize(static_cast<size_t>(vertices));
      p.cornerColoursOf(start, vertices, vertexSeen, colour, corners.data());
      cornerColours = corners.data();
    }
    vertexSeen += vertices;
    if (usable && vertices >= 3) {
      if (runs.empty() || !sameColour(runs.back().colour, colour)) {
        runs.emplace_back();
        runs.back().colour = colour;
      }
      appendFace(in, p, face, start, vertices, cornerColours, runs.back());
    }
    if (!usable) ++dropped;
    ++face;
  }
  if (p.droppedFaces) *p.droppedFaces = dropped;
  return runs;
}

// The run's corners placed by the matrix, and its texture coordinates
// through the texture transforms in effect.
void placeRun(const TexturedInputs& in, QvState* state, Run& run) {
  const int count = static_cast<int>(run.points.size() / 3);
  if (in.matrix) {
    for (int i = 0; i < count; ++i) {
      ZelMathPointf q(&run.points[3 * static_cast<size_t>(i)]);
      in.matrix->multiply(q);
      run.points[3 * static_cast<size_t>(i)] = q.x;
      run.points[3 * static_cast<size_t>(i) + 1] = q.y;
      run.points[3 * static_cast<size_t>(i) + 2] = q.z;
    }
    in.matrix->multiplyNormals(run.normals.data(), count);
  }
  transformTextureCoords(state, run.st.data(), count);
}

ZelGraphicAttributeSet runSet(const Run& run, const FaceSetParameters& p) {
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(run.colour.r, run.colour.g, run.colour.b, run.colour.a);
  set.SetTransparent(run.colour.a < kTransparentAlpha);
  set.SetType(static_cast<unsigned>(p.objectType));
  return set;
}

// With per-vertex colours: every run's corners in one vertex buffer with
// their colours, one face per run over it.
ZelSurfacicRep* buildBufferRep(const TexturedInputs& in, QvState* state, const FaceSetParameters& p,
                               std::vector<Run>& runs) {
  size_t corners = 0;
  for (Run& run : runs) {
    placeRun(in, state, run);
    corners += run.points.size() / 3;
  }
  std::vector<float> points, normals, st;
  std::vector<ZelRGBA> colours;
  points.reserve(3 * corners);
  normals.reserve(3 * corners);
  st.reserve(2 * corners);
  colours.reserve(corners);
  std::vector<std::vector<int>> triangles(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    Run& run = runs[r];
    const int base = static_cast<int>(points.size());
    triangles[r] = std::move(run.triangles);
    for (int& offset : triangles[r]) offset += base;
    points.insert(points.end(), run.points.begin(), run.points.end());
    normals.insert(normals.end(), run.normals.begin(), run.normals.end());
    st.insert(st.end(), run.st.begin(), run.st.end());
    colours.insert(colours.end(), run.colours.begin(), run.colours.end());
  }
  ZelVizVertexBuffer* buffer = new ZelVizVertexBuffer(std::move(points), std::move(normals));
  ZelSurfacicRep* rep = new ZelSurfacicRep();
  if (!buffer || !rep) {
    if (buffer) buffer->Release();
    if (rep) rep->Release();
    return nullptr;
  }
  buffer->SetColors(std::move(colours));
  rep->SetVertexBuffer(buffer);
  for (size_t r = 0; r < runs.size(); ++r) {
    const ZelGraphicAttributeSet set = runSet(runs[r], p);
    Zel3DFaceGP* face = new TexturedBufferFace(buffer, std::move(triangles[r]), st);
    if (!face) continue;
    if (rep->GeomNumberOfFaces() == 0) rep->SetGraphicAttributeSet(set);
    rep->AddGeomFace(face, &set);
    face->Release();
  }
  buffer->Release();
  rep->SetEditMode(0);
  return rep;
}

// One face primitive per run, placed by the matrix, on a new rep.
ZelSurfacicRep* buildRep(const TexturedInputs& in, QvState* state, const FaceSetParameters& p,
                         std::vector<Run>& runs) {
  if (p.cornerColoursOf) return buildBufferRep(in, state, p, runs);
  ZelSurfacicRep* rep = new ZelSurfacicRep();
  if (!rep) return nullptr;
  int firstFace = 1;
  for (Run& run : runs) {
    placeRun(in, state, run);
    const ZelGraphicAttributeSet set = runSet(run, p);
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
  return rep;
}

}  // namespace

int convertTexturedFaceSet(QvIndexedFaceSet& faceSet, QvState* state, ZelVisMapping* mapping,
                           const FaceSetParameters& p) {
  if (!lenientProfile() || !state) return 0;
  TexturedInputs in;
  if (!gatherInputs(faceSet, state, mapping, p, in)) return 0;
  ZelGraphicMaterial* material = makeTextureMaterial(state);
  if (!material) return 0;
  std::vector<Run> runs = collectRuns(in, p);
  ZelSurfacicRep* rep = buildRep(in, state, p, runs);
  if (!rep) {
    material->Release();
    return 1;
  }
  nameShapeRep(rep, &faceSet, state);
  applyAmbientColor(rep, state);
  addRepWithMaterial(mapping, rep, material);
  return 1;
}

}  // namespace zelvrml::detail
