// Makers of the primitive classes: each reads one primitive's geometry and
// passes it to the writer's facet, wire, marker or cylinder output. They write
// no Separator and no Material of their own; face makers ask the writer for
// the face's Material from the surface rep's face attribute list.
#include <climits>
#include <memory>
#include <vector>
#include <new>

#include "export/makers.h"
#include "export/options.h"
#include "platform/font.h"
#include "platform/primitives.h"

namespace {

constexpr int kFloatsPerPoint = 3;
// The 2D line type that is never written (a construction line).
constexpr int k2DConstructionLine = 2;
// Outline request of 2D text: stroke contours.
constexpr int kOutlineMode = 2;
constexpr int kOutlineSubMode = 0;
// Triangle counts beyond this cannot be given index buffers (3 ints each).
constexpr long long kMaxTriangles = INT_MAX / 3;

template <class T>
T* ImplAs(const ZelVizBaseCodeExtension* maker) {
  return dynamic_cast<T*>(maker->GetImpl());
}

// The thirteen outputs of Zel3DBoundingGP::Get.
struct FaceGeometry {
  int flags = 0;
  const float* vertices = nullptr;
  int vertexFloatCount = 0;
  const float* normals = nullptr;
  int normalFloatCount = 0;
  const int* triangles = nullptr;
  int triangleCount = 0;
  const int* strips = nullptr;
  int stripCount = 0;
  const int* stripVertexCounts = nullptr;
  const int* fans = nullptr;
  int fanCount = 0;
  const int* fanVertexCounts = nullptr;

  void GetFrom(const Zel3DBoundingGP& face) {
    face.Get(flags, vertices, vertexFloatCount, normals, normalFloatCount, triangles, triangleCount,
             strips, stripCount, stripVertexCounts, fans, fanCount, fanVertexCounts);
  }

  // Counts without their arrays describe nothing that can be read.
  void Sanitize() {
    if (!vertices) vertexFloatCount = 0;
    if (!normals) normalFloatCount = 0;
    if (!triangles || triangleCount < 0) triangleCount = 0;
    if (!strips || !stripVertexCounts || stripCount < 0) stripCount = 0;
    if (!fans || !fanVertexCounts || fanCount < 0) fanCount = 0;
  }
};

// The triangles a run of n vertices makes: n - 2. A run too short to make a
// triangle counts 0, so it never takes room from the runs that do. Planar
// faces and pipes are counted the same way: their index buffers hold exactly
// the triangles written, so a large planar fan needs buffers the size of its
// triangles, not of its vertex count squared.
long long RunTriangles(int n) { return n < 3 ? 0 : static_cast<long long>(n) - 2; }

// The number of triangles announced to InitGL: strips and fans, plus the
// loose triangles.
long long AnnouncedTriangles(const FaceGeometry& g) {
  long long total = g.triangleCount;
  for (int i = 0; i < g.stripCount; ++i) total += RunTriangles(g.stripVertexCounts[i]);
  for (int i = 0; i < g.fanCount; ++i) total += RunTriangles(g.fanVertexCounts[i]);
  return total;
}

// Feeds strips, fans and (optionally) loose triangles to the writer. Vertex
// indices are float offsets / 3; the normal index is the vertex index, or 0
// for a face with one normal.
void FeedRuns(ZelVrmlOptions* writer, const FaceGeometry& g, int singleNormal,
              int withLooseTriangles) {
  const int* offset = g.strips;
  for (int s = 0; s < g.stripCount; ++s) {
    for (int k = 0; k < g.stripVertexCounts[s]; ++k, ++offset) {
      const int v = *offset / kFloatsPerPoint;
      writer->Strip(v, singleNormal ? 0 : v);
    }
    writer->Reset();
  }
  offset = g.fans;
  for (int f = 0; f < g.fanCount; ++f) {
    for (int k = 0; k < g.fanVertexCounts[f]; ++k, ++offset) {
      const int v = *offset / kFloatsPerPoint;
      writer->Fan(v, singleNormal ? 0 : v);
    }
    writer->Reset();
  }
  if (withLooseTriangles && g.triangleCount > 0) {
    for (int i = 0; i < kFloatsPerPoint * g.triangleCount; ++i) {
      const int v = g.triangles[i] / kFloatsPerPoint;
      writer->Triangle(v, singleNormal ? 0 : v);
    }
    writer->Reset();
  }
}

// One IndexedFaceSet from the face's runs; nothing when the runs announce no
// triangle or the index buffers cannot be had. Loose triangles always count
// in the announcement, and are written only `withLooseTriangles`.
int WriteFaceSet(ZelVrmlOptions* writer, const FaceGeometry& g, int singleNormal,
                 int withLooseTriangles) {
  const long long announced = AnnouncedTriangles(g);
  if (announced <= 0 || announced > kMaxTriangles) return 0;
  if (!g.vertices) return 0;
  if (singleNormal && !g.normals) return 0;  // a planar face needs its one normal
  const int normalCount = singleNormal ? 1 : g.normalFloatCount;
  if (!writer->InitGL(g.vertices, g.vertexFloatCount, g.normals, normalCount,
                      static_cast<int>(announced))) {
    return 0;
  }
  FeedRuns(writer, g, singleNormal, withLooseTriangles);
  writer->Free();
  return 1;
}

// Points (x, y, 0) from x, y pairs; null when memory runs out.
std::unique_ptr<float[]> LiftTo3D(const float* xy, int count) {
  std::unique_ptr<float[]> points(
      new (std::nothrow) float[static_cast<size_t>(count) * kFloatsPerPoint]);
  if (!points) return points;
  for (int i = 0; i < count; ++i) {
    points[kFloatsPerPoint * i] = xy[2 * i];
    points[kFloatsPerPoint * i + 1] = xy[2 * i + 1];
    points[kFloatsPerPoint * i + 2] = 0.0f;
  }
  return points;
}

// Hands the face's texture coordinates (a pair per vertex, when it has
// them) to the writer, which writes them while a texture is active.
void OfferTextureCoords(ZelVrmlOptions* writer, const Zel3DFaceGP& face) {
  if (!writer->IsTextureActive()) return;
  const std::vector<float>& coords = face.GetTextureCoords();
  writer->SetFaceTextureCoords(coords.empty() ? nullptr : coords.data(),
                               static_cast<int>(coords.size() / 2));
}

}  // namespace

// A face with per-vertex normals: vertex and normal indices are equal.
int ZelVrmlMaker3DFaceGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DFaceGP* face = ImplAs<Zel3DFaceGP>(this);
  if (!writer || !face) return 0;
  FaceGeometry g;
  g.GetFrom(*face);
  g.Sanitize();
  if (writer->WriteFaceGpAttribute() == ZelVrmlOptions::kFaceNotShown) return 0;
  OfferTextureCoords(writer, *face);
  return WriteFaceSet(writer, g, 0, 1);
}

// A planar face: one normal (the first of its array) for every corner.
int ZelVrmlMaker3DPlanarFaceGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DPlanarFaceGP* face = ImplAs<Zel3DPlanarFaceGP>(this);
  if (!writer || !face) return 0;
  if (writer->WriteFaceGpAttribute() == ZelVrmlOptions::kFaceNotShown) return 0;
  FaceGeometry g;
  g.GetFrom(*face);
  g.Sanitize();
  OfferTextureCoords(writer, *face);
  return WriteFaceSet(writer, g, 1, 1);
}

// A pipe's geometry is computed by Get and always handed back with Clear.
// Loose triangles are not part of a pipe and are not written.
int ZelVrmlMaker3DCurvedPipeGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DCurvedPipeGP* pipe = ImplAs<Zel3DCurvedPipeGP>(this);
  if (!writer || !pipe) return 0;
  FaceGeometry raw;
  raw.GetFrom(*pipe);
  FaceGeometry g = raw;
  g.Sanitize();
  const int written = WriteFaceSet(writer, g, 0, 0);
  Zel3DBoundingGP::Clear(raw.flags, raw.vertices, raw.vertexFloatCount, raw.normals,
                         raw.normalFloatCount, raw.triangles, raw.triangleCount, raw.strips,
                         raw.stripCount, raw.stripVertexCounts, raw.fans, raw.fanCount,
                         raw.fanVertexCounts);
  return written;
}

int ZelVrmlMaker3DEdgeGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DEdgeGP* edge = ImplAs<Zel3DEdgeGP>(this);
  if (!writer || !edge) return 0;
  ZelGraphicPrimitive* firstAdjacent = nullptr;
  ZelGraphicPrimitive* secondAdjacent = nullptr;
  const float* points = nullptr;
  const int* offsets = nullptr;
  int count = 0;
  edge->Get(firstAdjacent, secondAdjacent, points, offsets, count);
  writer->Make3DEdgeGP(points, offsets, count);
  return 1;
}

// Internal edges of smooth surfaces are not shown and not written.
int ZelVrmlMaker3DInternalSmoothEdgeGP::MakeVrml(ZelVrmlOptions*) { return 0; }

// A line in its empty state has no points and writes nothing.
int ZelVrmlMaker3DLineGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DLineGP* line = ImplAs<Zel3DLineGP>(this);
  if (!writer || !line) return 0;
  if (!line->GetPoints()) {
    writer->Make3DLineGP(nullptr, 0, 0);
    return 0;
  }
  writer->Make3DLineGP(line->GetPoints(), line->GetPointCount(), line->GetLineType());
  return 1;
}

int ZelVrmlMaker3DPolylineGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DPolylineGP* polyline = ImplAs<Zel3DPolylineGP>(this);
  if (!writer || !polyline) return 0;
  writer->Make3DPolyLineGP(polyline->GetPoints(), polyline->GetPointCount());
  return 1;
}

int ZelVrmlMaker3DMarkerGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DMarkerGP* marker = ImplAs<Zel3DMarkerGP>(this);
  if (!writer || !marker) return 0;
  writer->Make3DMarkerGP(marker->GetPoints(), marker->GetPointCount());
  return 1;
}

// The radius comes from the cylinder rep above, stored in the writer.
int ZelVrmlMaker3DCylinderGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DCylinderGP* cylinder = ImplAs<Zel3DCylinderGP>(this);
  if (!writer || !cylinder) return 0;
  float first[kFloatsPerPoint], second[kFloatsPerPoint], third[kFloatsPerPoint];
  float origin[kFloatsPerPoint];
  float height = 0;
  cylinder->Get(first, second, third, height, origin);
  writer->Make3DCylinderGP(first, second, third, height, writer->GetCylinderRay(), origin);
  return 1;
}

// Open 2D lines become one polyline in the z = 0 plane.
int ZelVrmlMaker2DLineGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel2DLineGP* line = ImplAs<Zel2DLineGP>(this);
  if (!writer || !line) return 0;
  if (line->GetType() == k2DConstructionLine) return 0;
  const int count = line->GetPointCount();
  if (!line->GetPoints() || count <= 0) return 0;
  std::unique_ptr<float[]> points = LiftTo3D(line->GetPoints(), count);
  if (!points) return 0;
  writer->Make3DPolyLineGP(points.get(), count);
  return 1;
}

// The font's stroke outline of the text, one open polyline per contour in the
// z = 0 plane. Contours that claim more points than the outline holds end the
// output.
int ZelVrmlMaker2DGeometricTextGP::MakeVrml(ZelVrmlOptions* writer) {
  Zel2DGeometricTextGP* text = ImplAs<Zel2DGeometricTextGP>(this);
  if (!writer || !text) return 0;
  ZelTextAttributes attributes;
  Zel2DBoundingBox box;
  const ZelUnicodeString* string = nullptr;
  float height = 0;
  ZelFont* font = nullptr;
  text->GetText(string, height, font);
  if (!font || !string) return 0;
  ZelFontOutline outline;
  if (!font->GetOutline(kOutlineMode, kOutlineSubMode, *string, height, attributes, box, outline)) {
    return 0;
  }
  const size_t pairs = outline.xy.size() / 2;
  const size_t contours = outline.contourCount > 0 ? static_cast<size_t>(outline.contourCount) : 0;
  size_t used = 0;
  for (size_t c = 0; c < contours && c < outline.pointCounts.size(); ++c) {
    const int count = outline.pointCounts[c];
    if (count <= 0) continue;
    if (static_cast<size_t>(count) > pairs - used) break;
    std::unique_ptr<float[]> points = LiftTo3D(outline.xy.data() + 2 * used, count);
    if (!points) return 0;
    writer->Make3DPolyLineGP(points.get(), count);
    used += static_cast<size_t>(count);
  }
  return 1;
}

// The root primitive class has nothing to write.
int ZelVrmlMakerGP::MakeVrml(ZelVrmlOptions*) { return 0; }
