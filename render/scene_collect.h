// The renderer's view of a rep tree: world-space triangles with their
// normals, texture coordinates and materials, and the segments and points
// drawn over them.
#pragma once

#include <cstdint>
#include <vector>

class ZelRep;
class ZelTexturePixelImage;

namespace zel_render {

struct Material {
  float rgb[3] = {1, 1, 1};  // linear light
  float alpha = 1;
  const ZelTexturePixelImage* texture = nullptr;  // held by the reps while drawing
  bool repeatS = true, repeatT = true;
  bool twoSided = true;  // open surfaces are lit from both sides
};

struct Triangle {
  uint32_t v[3];  // vertex numbers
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
  std::vector<float> positions;  // three floats a vertex
  std::vector<float> normals;    // three floats a vertex; all zero: use the triangle's own
  std::vector<float> uvs;        // two floats a vertex (0 0 where the face has none)
  std::vector<Triangle> triangles;
  std::vector<Material> materials;
  std::vector<Segment> segments;
  std::vector<Point> points;
  float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
  bool hasBox = false;

  bool Empty() const { return triangles.empty() && segments.empty() && points.empty(); }
};

// Collects what a viewer shows of the reps: bag matrices applied, the first
// level of each level-of-detail rep, reps and faces with the no-show flag
// left out, the outermost imposed colour applied to its subtree. `edges`
// adds the visible edges of surfaces as dark segments. False when memory
// ran out.
bool Collect(ZelRep* const* reps, int count, bool edges, Scene& scene);

// sRGB byte to linear light.
float SrgbToLinear(unsigned value);

}  // namespace zel_render
