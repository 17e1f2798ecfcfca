// The renderer's rasteriser: a supersampled colour and depth buffer that
// takes the collected scene's triangles, then a resolve to the output size
// where segments and points are drawn one pixel wide over the surfaces.
#pragma once

#include <cstdint>
#include <vector>

#include "render/scene_collect.h"

namespace zelvrml::render {

// Where the scene is seen from: camera space has the eye at the origin,
// looking along -z with +y up.
struct View {
  float eye[3] = {0, 0, 0};
  float right[3] = {1, 0, 0}, up[3] = {0, 1, 0}, back[3] = {0, 0, 1};  // camera axes in world
  bool perspective = true;
  float focal = 1;          // perspective: 1 / tan(vertical angle / 2)
  float halfHeight = 1;     // orthographic: half the visible height
  float nearDepth = 0.01f;  // nothing nearer than this is drawn (distance along the view)
};

// A light in camera space: directional (towards the light), point or spot
// (at a place); its colour already times its intensity.
struct Light {
  enum Type { kDirectional = 0, kPoint = 1, kSpot = 2 };
  int type = kDirectional;
  float colour[3] = {1, 1, 1};
  float towards[3] = {0, 0, 1};   // directional: unit, from the surface to the light
  float position[3] = {0, 0, 0};  // point and spot
  float axis[3] = {0, 0, -1};     // spot: unit, where it shines
  float cosCutOff = -1;           // spot: cosine of the cone's half angle
  float dropOff = 0;              // spot: exponent of the cosine inside the cone
};

class Raster {
 public:
  // A corner of a triangle being drawn (camera space).
  struct Corner;
  // Output size, samples per pixel along each axis, background 0xRRGGBB.
  Raster(int width, int height, int supersampling, uint32_t background);

  // Allocates the buffers; false when memory runs out.
  bool Allocate();
  // The lights of the surfaces (none: surfaces show their colour unlit).
  void SetLights(const std::vector<Light>& lights) { lights_ = lights; }
  // The scene's ambient light per channel, which surfaces with an ambient
  // colour reflect (default none).
  void SetAmbientLight(const float rgb[3]) {
    for (int k = 0; k < 3; ++k) ambientLight_[k] = rgb[k];
  }
  void DrawTriangles(const Scene& scene, const View& view);
  // Averages the samples into the output pixels (linear light) and keeps
  // the farthest surface depth of each pixel for the lines.
  void Resolve();
  void DrawSegments(const Scene& scene, const View& view);
  void DrawPoints(const Scene& scene, const View& view);
  // The output as 8-bit sRGB, three bytes a pixel, rows from the top.
  void Encode(std::vector<unsigned char>& rgb) const;

 private:
  struct Projected {
    float x, y;       // sample-buffer coordinates (pixel centres at +0.5)
    float closeness;  // grows towards the eye: 1/depth (perspective) or -depth
    float invDepth;   // 1/depth for perspective-correct attributes, 1 when orthographic
  };
  // Camera-space point to buffer coordinates at the given scale.
  Projected Project(const float camera[3], int width, int height) const;
  void ToCamera(const float world[3], float camera[3]) const;
  // One triangle in camera space, clipped against the near plane.
  void Clipped(const Corner in[3], const Material& material, bool coloured);
  void Fill(const Corner c[3], const float faceNormal[3], const Material& material, bool coloured);
  // The light that reaches a point of a surface with normal `n`, per channel.
  void Illumination(const float point[3], const float n[3], bool twoSided, float out[3]) const;

  std::vector<Light> lights_;
  float ambientLight_[3] = {0, 0, 0};
  int width_, height_, samples_;
  int bufferWidth_, bufferHeight_;
  float background_[3];
  const View* view_ = nullptr;
  std::vector<float> colour_;  // linear rgb per sample
  std::vector<float> depth_;   // closeness per sample
  std::vector<float> pixels_;  // linear rgb per output pixel
  std::vector<float> pixelDepth_;
};

}  // namespace zelvrml::render
