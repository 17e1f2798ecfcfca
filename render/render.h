// Pictures of reps: a deterministic software renderer (no GPU, no display).
//
//   ZelRenderSettings settings;             // 800 x 600, iso view, white
//   ZelRenderImage image;
//   ZelRep* reps[] = {root};
//   if (ZelRenderReps(reps, 1, settings, &image) == ZEL_RENDER_OK) {
//     std::vector<unsigned char> png;
//     ZelEncodeRenderPng(image, &png);     // 8-bit sRGB PNG bytes
//   }
//
// Surfaces are drawn with their per-face (or per-vertex, interpolated)
// colours, z-buffered, with the normals the reps carry, and lit as VRML
// viewers light them: by the scene's own lights when the settings give any
// (directional, point and spot lights), else by a headlight, a white
// directional light of intensity 1 shining along the view. The light model
// is Lambert's with an ambient term, applied to the colours as the display
// shows them: a face's shown colour is its diffuse colour times the sum
// over the lights of colour x intensity x the cosine between its normal and
// the direction to the light (two-sided for open surfaces, one-sided for
// closed solids; a spot light inside its cone only, weighted by the cosine
// to its axis raised to 128 x its drop-off rate), plus its rep's ambient
// colour (ZelRep::GetAmbientColor; none, no term) times the scene's ambient
// light, limited to 1. The ambient light is the sum of the scene's lights'
// colour x intensity, or 0.2 white with the headlight. A white (255) face
// without an ambient colour lit head-on by the headlight is 255, a face of
// VRML's default diffuse 0.8 is 0.8 x 255 (0.8 + 0.2 x 0.2 with VRML's
// default ambient colour 0.2).
// Texture materials are sampled bilinearly where faces carry texture
// coordinates. Transparent faces (alpha below 255) are drawn with an ordered
// stipple that the supersampling averages: the result does not depend on
// the order of the faces. Lines and points are drawn one pixel wide over
// the depth-tested surfaces. Colours are treated as sRGB, lit in linear
// light, averaged over the supersamples and written as sRGB.
#pragma once

#include <vector>

#include "platform/api.h"

class ZelRep;

enum ZelRenderView {
  ZEL_RENDER_VIEW_ISO = 0,  // from +x +y +z towards the centre
  ZEL_RENDER_VIEW_FRONT,    // from +z
  ZEL_RENDER_VIEW_BACK,     // from -z
  ZEL_RENDER_VIEW_LEFT,     // from -x
  ZEL_RENDER_VIEW_RIGHT,    // from +x
  ZEL_RENDER_VIEW_TOP,      // from +y, -z up
  ZEL_RENDER_VIEW_BOTTOM,   // from -y, +z up
  ZEL_RENDER_VIEW_CAMERA    // the settings' camera (a file's own camera)
};

// A camera in the coordinates of the reps' world (after every bag matrix),
// as a load reports a file's camera (ZelVrmlLoadInfo::camera).
struct ZelRenderCamera {
  bool perspective = true;
  float position[3] = {0, 0, 1};    // the eye
  float direction[3] = {0, 0, -1};  // where it looks
  float up[3] = {0, 1, 0};          // made square to the direction
  float heightAngle = 0.785398f;    // perspective: vertical field of view, radians
  float height = 2;                 // orthographic: visible height
};

// A light of the scene in the reps' world coordinates.
enum ZelRenderLightType {
  ZEL_RENDER_LIGHT_DIRECTIONAL = 0,
  ZEL_RENDER_LIGHT_POINT = 1,
  ZEL_RENDER_LIGHT_SPOT = 2
};
struct ZelRenderLight {
  int type = ZEL_RENDER_LIGHT_DIRECTIONAL;
  float colour[3] = {1, 1, 1};
  float intensity = 1;              // 0 to 1
  float direction[3] = {0, 0, -1};  // directional and spot: where it shines
  float location[3] = {0, 0, 1};    // point and spot
  float cutOffAngle = 0.785398f;    // spot: half angle of the cone, radians
  float dropOffRate = 0;            // spot: 0 to 1
};

constexpr int kZelRenderMaxSize = 16384;

struct ZelRenderSettings {
  int width = 800, height = 600;  // 1 to kZelRenderMaxSize each
  int view = ZEL_RENDER_VIEW_ISO;
  const ZelRenderCamera* camera = nullptr;  // for ZEL_RENDER_VIEW_CAMERA
  unsigned background = 0xffffff;           // 0xRRGGBB
  bool edges = false;                       // also draw the surfaces' edges
  int supersampling = 2;                    // samples per pixel along each axis, 1 to 4
  // The scene's lights (none: the headlight).
  const ZelRenderLight* lights = nullptr;
  int lightCount = 0;
  // The headlight from a little above and to the left of the view instead of
  // along it, so that faces at equal angles to the view (a cube seen along
  // its diagonal) differ: for thumbnails.
  bool lightOffset = false;
};

// 8-bit sRGB pixels, three bytes each, rows from the top.
struct ZelRenderImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

enum {
  ZEL_RENDER_OK = 0,
  ZEL_RENDER_NOTHING_TO_DRAW = 1,  // no visible triangle, line or point
  ZEL_RENDER_BAD_SETTINGS = 2,     // a size or supersampling out of range, no camera given
  ZEL_RENDER_NO_MEMORY = 3,
  ZEL_RENDER_OVER_BUDGET = 4,  // more triangles, segments or points than the budgets allow
  ZEL_RENDER_TOO_LARGE = 5     // width x height above ZelGetVrmlRenderPixelLimit()
};

// Draws the reps (each with its own matrices; null entries are skipped)
// into `image`. The image is left empty unless the result is ZEL_RENDER_OK.
ZEL_VRML_API int ZelRenderReps(ZelRep* const* reps, int count, const ZelRenderSettings& settings,
                               ZelRenderImage* image);

// Why the calling thread's last ZelRenderReps did not draw, in words (""
// after a picture was drawn): the budget or the pixel limit exceeded and the
// setting that raises it, memory, settings out of range.
ZEL_VRML_API const char* ZelRenderLastError();

// Encodes the image as an 8-bit RGB PNG; the same image always
// gives the same bytes. False (and `png` empty) when libpng fails.
ZEL_VRML_API bool ZelEncodeRenderPng(const ZelRenderImage& image, std::vector<unsigned char>* png);
