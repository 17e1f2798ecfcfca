// The renderer's view of a rep tree: the faces to draw, each over its rep's
// own arrays with the matrix that places it (nothing is copied into world
// space), world-space triangles of the other reps (cylinders, pipes, solids
// of their own), and the segments and points drawn over them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/matrix.h"

class ZelRep;
class ZelTexturePixelImage;
struct ZelRGBA;
struct ZelFaceArrays;

namespace zelvrml::render {

struct Material {
  float rgb[3] = {1, 1, 1};  // linear light
  float alpha = 1;
  const ZelTexturePixelImage* texture = nullptr;  // held by the reps while drawing
  bool repeatS = true, repeatT = true;
  bool twoSided = true;  // open surfaces are lit from both sides
  // The ambient colour (display values 0..1) that the scene's ambient light
  // adds, when the rep has one.
  bool hasAmbient = false;
  float ambient[3] = {0, 0, 0};
};

// One face to draw: its arrays (the rep's, valid while the reps live, or
// computed ones the scene keeps), how its normals, texture coordinates and
// colours are found, its material and its placement.
struct FaceDraw {
  const float* vertices = nullptr;
  int vertexFloats = 0;
  const float* normals = nullptr;
  int normalFloats = 0;  // per vertex when >= vertexFloats, one for the face when >= 3
  const int *triangles = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
            *fanCounts = nullptr;
  int triangleCount = 0, stripCount = 0, fanCount = 0;
  const float* uvs = nullptr;  // the face's own coordinates, two per vertex
  // Without own coordinates on a textured rep: s and t from two axes of the
  // rep's box.
  bool mapped = false;
  int mapS = 0, mapT = 1;
  float mapOrigin[3] = {0, 0, 0};
  float mapScale = 0;
  const ZelRGBA* colours = nullptr;  // per vertex, replacing the material's colour
  uint32_t material = 0;
  uint32_t matrix = 0;  // into Scene::matrices
};

// A triangle already in world space, with the triangle's own normal.
struct WorldTriangle {
  float p[3][3];
  uint32_t material;
};

struct Segment {
  float a[3], b[3];
  uint32_t rgb;  // 0xRRGGBB, sRGB
};

struct Point {
  float p[3];
  uint32_t rgb;
};

struct Scene {
  std::vector<Zel4x4Matrix> matrices;
  std::vector<FaceDraw> faces;
  std::vector<std::unique_ptr<ZelFaceArrays>> computed;  // arrays of computed faces
  std::vector<WorldTriangle> triangles;
  std::vector<Material> materials;
  std::vector<Segment> segments;
  std::vector<Point> points;
  float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
  bool hasBox = false;
  // Triangles, segments and points shown, with every use of shared parts.
  uint64_t shownTriangles = 0, shownSegments = 0, shownPoints = 0;
  // A level-of-detail rep with more than one level was met.
  bool hasLevels = false;

  Scene();
  ~Scene();
  Scene(Scene&&) noexcept;
  Scene& operator=(Scene&&) noexcept;
  bool Empty() const { return shownTriangles == 0 && segments.empty() && points.empty(); }
};

enum CollectResult { kCollected = 0, kOutOfMemory = 1, kOverBudget = 2 };

// Collects what a viewer shows of the reps: bag matrices applied, one level
// of each level-of-detail rep (below), reps and faces with the no-show flag
// left out, the outermost imposed colour applied to its subtree (per-vertex
// colours otherwise). `edges` adds the visible edges of surfaces as dark
// segments. The triangle, segment and point budgets of the settings bound
// what is collected: past one the result is kOverBudget and `error` says
// which. With `eye` (world coordinates) a level-of-detail rep shows the
// level its ranges give for the eye's distance to its centre (the LOD
// node's center, Zel3DLodRep::GetCentre), as VRML viewers choose; without,
// its first level.
CollectResult Collect(ZelRep* const* reps, int count, bool edges, const float* eye, Scene& scene,
                      std::string* error);

// sRGB byte to linear light.
float SrgbToLinear(unsigned value);

}  // namespace zelvrml::render
