// The renderer's entry points: the view set-up for each named view and for
// a given camera, then collection, rasterisation and resolve.
#include "render/render.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/settings.h"

#include "render/raster.h"
#include "render/scene_collect.h"

namespace {

using zelvrml::render::Scene;
using zelvrml::render::View;

constexpr float kFitAngle = 0.785398163f;  // 45 degrees, vertical
constexpr float kFitMargin = 1.1f;         // distance beyond the tight fit
constexpr float kNearFraction = 1e-4f;     // nearest drawn depth, as a part of the farthest
constexpr int kMaxSupersampling = 4;
constexpr float kHeadlightAmbient = 0.2f;  // the ambient light that goes with the headlight
// The sample buffer holds at most this many samples: larger pictures take
// fewer samples per pixel (down to one).
constexpr double kMaxSamples = 64.0 * 1024 * 1024;

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool Normalize(float v[3]) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(n > 0) || !std::isfinite(n)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= n;
  return true;
}

// Camera axes looking along -back with `up` as near to up as possible.
void SetAxes(View& view, const float back[3], const float up[3]) {
  for (int k = 0; k < 3; ++k) view.back[k] = back[k];
  Cross(up, view.back, view.right);
  Normalize(view.right);
  Cross(view.back, view.right, view.up);
}

// The depth range of the scene's box along the view: nearest and farthest.
void DepthRange(const Scene& scene, const View& view, float& nearest, float& farthest) {
  nearest = HUGE_VALF;
  farthest = -HUGE_VALF;
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {(corner & 1) ? scene.boxMax[0] : scene.boxMin[0],
                        (corner & 2) ? scene.boxMax[1] : scene.boxMin[1],
                        (corner & 4) ? scene.boxMax[2] : scene.boxMin[2]};
    float depth = 0;
    for (int k = 0; k < 3; ++k) depth -= (p[k] - view.eye[k]) * view.back[k];
    nearest = std::min(nearest, depth);
    farthest = std::max(farthest, depth);
  }
}

void SetNear(const Scene& scene, View& view) {
  float nearest = 0, farthest = 0;
  DepthRange(scene, view, nearest, farthest);
  const float floor = farthest > 0 ? farthest * kNearFraction : 1e-6f;
  view.nearDepth = std::max(floor, nearest * 0.5f);
  if (!std::isfinite(view.nearDepth) || !(view.nearDepth > 0)) view.nearDepth = 1e-6f;
}

// A named view: the direction from the scene's centre towards the eye, and
// the up direction.
bool NamedDirection(int view, float towardsEye[3], float up[3]) {
  static const float kDirections[][6] = {
      {1, 1, 1, 0, 1, 0},   // iso
      {0, 0, 1, 0, 1, 0},   // front
      {0, 0, -1, 0, 1, 0},  // back
      {-1, 0, 0, 0, 1, 0},  // left
      {1, 0, 0, 0, 1, 0},   // right
      {0, 1, 0, 0, 0, -1},  // top
      {0, -1, 0, 0, 0, 1},  // bottom
  };
  if (view < ZEL_RENDER_VIEW_ISO || view > ZEL_RENDER_VIEW_BOTTOM) return false;
  for (int k = 0; k < 3; ++k) {
    towardsEye[k] = kDirections[view][k];
    up[k] = kDirections[view][3 + k];
  }
  Normalize(towardsEye);
  return true;
}

// Fits the scene's bounding box into a 45-degree perspective view: the eye
// looks at the box's centre from the view's direction, just far enough for
// every corner of the box to show, with a small margin.
void FitView(const Scene& scene, int view, float aspect, View& out) {
  float towardsEye[3] = {1, 1, 1}, up[3] = {0, 1, 0};
  NamedDirection(view, towardsEye, up);
  SetAxes(out, towardsEye, up);
  float centre[3], half[3];
  for (int k = 0; k < 3; ++k) {
    centre[k] = 0.5f * (scene.boxMin[k] + scene.boxMax[k]);
    half[k] = 0.5f * (scene.boxMax[k] - scene.boxMin[k]);
  }
  const float scale = std::max({std::fabs(centre[0]), std::fabs(centre[1]), std::fabs(centre[2]),
                                half[0], half[1], half[2]});
  const float tanVertical = std::tan(0.5f * kFitAngle);
  const float tanHorizontal = tanVertical * aspect;
  float distance = 0;
  for (int corner = 0; corner < 8; ++corner) {
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = (corner >> k & 1) ? half[k] : -half[k];
    const float x = d[0] * out.right[0] + d[1] * out.right[1] + d[2] * out.right[2];
    const float y = d[0] * out.up[0] + d[1] * out.up[1] + d[2] * out.up[2];
    const float z = d[0] * out.back[0] + d[1] * out.back[1] + d[2] * out.back[2];
    distance =
        std::max({distance, z + std::fabs(x) / tanHorizontal, z + std::fabs(y) / tanVertical});
  }
  // A flat or point-like scene still gets a finite, positive distance.
  distance = std::max(distance * kFitMargin, std::max(scale * 1e-5f, 1e-6f));
  out.perspective = true;
  out.focal = 1.0f / tanVertical;
  for (int k = 0; k < 3; ++k) out.eye[k] = centre[k] + towardsEye[k] * distance;
  SetNear(scene, out);
}

bool CameraView(const Scene& scene, const ZelRenderCamera& camera, View& out) {
  float back[3], up[3];
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(camera.position[k])) return false;
    out.eye[k] = camera.position[k];
    back[k] = -camera.direction[k];
    up[k] = camera.up[k];
  }
  if (!Normalize(back)) return false;
  // An up direction along the view (or none) falls back to a world axis.
  float side[3];
  Cross(up, back, side);
  if (!Normalize(side)) {
    const float y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const float* fallback = std::fabs(back[1]) < 0.9f ? y : z;
    for (int k = 0; k < 3; ++k) up[k] = fallback[k];
  }
  SetAxes(out, back, up);
  out.perspective = camera.perspective;
  if (camera.perspective) {
    const float a = std::min(
        3.1f, std::max(1e-3f, std::isfinite(camera.heightAngle) ? camera.heightAngle : kFitAngle));
    out.focal = 1.0f / std::tan(0.5f * a);
  } else {
    const float h = std::isfinite(camera.height) && camera.height > 0 ? camera.height : 2.0f;
    out.halfHeight = 0.5f * h;
  }
  SetNear(scene, out);
  return true;
}

int Supersampling(const ZelRenderSettings& settings) {
  int s = settings.supersampling;
  while (s > 1 && static_cast<double>(settings.width) * settings.height * s * s > kMaxSamples) --s;
  return s;
}

}  // namespace

namespace {

thread_local std::string tRenderError;

int RenderFailure(int result, const std::string& reason) {
  tRenderError = reason;
  return result;
}

// The headlight along the view, or from a little above and to the left.
zelvrml::render::Light Headlight(bool offset) {
  zelvrml::render::Light light;
  if (offset) {
    light.towards[0] = -0.2187917f;
    light.towards[1] = 0.3281875f;
    light.towards[2] = 0.9189250f;
  }
  return light;
}

// A light of the scene in camera space.
bool CameraLight(const ZelRenderLight& in, const View& view, zelvrml::render::Light& out) {
  auto toCamera = [&](const float w[3], float c[3], bool point) {
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = point ? w[k] - view.eye[k] : w[k];
    c[0] = d[0] * view.right[0] + d[1] * view.right[1] + d[2] * view.right[2];
    c[1] = d[0] * view.up[0] + d[1] * view.up[1] + d[2] * view.up[2];
    c[2] = d[0] * view.back[0] + d[1] * view.back[1] + d[2] * view.back[2];
  };
  const float intensity =
      std::isfinite(in.intensity) ? std::min(1.0f, std::max(0.0f, in.intensity)) : 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float c = std::isfinite(in.colour[k]) ? std::min(1.0f, std::max(0.0f, in.colour[k])) : 1;
    out.colour[k] = c * intensity;
  }
  if (in.type == ZEL_RENDER_LIGHT_DIRECTIONAL) {
    out.type = zelvrml::render::Light::kDirectional;
    float shines[3];
    toCamera(in.direction, shines, false);
    for (float& v : shines) v = -v;
    if (!Normalize(shines)) return false;
    for (int k = 0; k < 3; ++k) out.towards[k] = shines[k];
    return true;
  }
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(in.location[k])) return false;
  toCamera(in.location, out.position, true);
  if (in.type == ZEL_RENDER_LIGHT_POINT) {
    out.type = zelvrml::render::Light::kPoint;
    return true;
  }
  if (in.type != ZEL_RENDER_LIGHT_SPOT) return false;
  out.type = zelvrml::render::Light::kSpot;
  toCamera(in.direction, out.axis, false);
  if (!Normalize(out.axis)) return false;
  const float angle = std::isfinite(in.cutOffAngle) ? in.cutOffAngle : 0.785398f;
  out.cosCutOff = std::cos(std::min(3.14159265f, std::max(0.0f, angle)));
  const float rate =
      std::isfinite(in.dropOffRate) ? std::min(1.0f, std::max(0.0f, in.dropOffRate)) : 0;
  out.dropOff = 128.0f * rate;
  return true;
}

}  // namespace

const char* ZelRenderLastError() { return tRenderError.c_str(); }

int ZelRenderReps(ZelRep* const* reps, int count, const ZelRenderSettings& settings,
                  ZelRenderImage* image) {
  tRenderError.clear();
  if (!image) return RenderFailure(ZEL_RENDER_BAD_SETTINGS, "no image given");
  image->width = image->height = 0;
  image->rgb.clear();
  if (settings.width < 1 || settings.height < 1 || settings.width > kZelRenderMaxSize ||
      settings.height > kZelRenderMaxSize || settings.supersampling < 1 ||
      settings.supersampling > kMaxSupersampling)
    return RenderFailure(ZEL_RENDER_BAD_SETTINGS,
                         "the picture's size or supersampling is out of range");
  if (settings.view == ZEL_RENDER_VIEW_CAMERA
          ? settings.camera == nullptr
          : (settings.view < ZEL_RENDER_VIEW_ISO || settings.view > ZEL_RENDER_VIEW_BOTTOM))
    return RenderFailure(ZEL_RENDER_BAD_SETTINGS, "no camera given for the camera view");
  const long long limit = ZelGetVrmlRenderPixelLimit();
  const long long pixels = static_cast<long long>(settings.width) * settings.height;
  if (pixels > limit)
    return RenderFailure(ZEL_RENDER_TOO_LARGE,
                         "a picture of " + std::to_string(settings.width) + " x " +
                             std::to_string(settings.height) + " = " + std::to_string(pixels) +
                             " pixels is above the render pixel limit of " + std::to_string(limit) +
                             " (raise it with ZelSetVrmlRenderPixelLimit)");

  Scene scene;
  std::string budget;
  auto collect = [&](const float* eye) {
    switch (zelvrml::render::Collect(reps, count, settings.edges, eye, scene, &budget)) {
      case zelvrml::render::kOutOfMemory:
        return RenderFailure(ZEL_RENDER_NO_MEMORY, "out of memory");
      case zelvrml::render::kOverBudget:
        return RenderFailure(ZEL_RENDER_OVER_BUDGET, budget);
      default:
        return static_cast<int>(ZEL_RENDER_OK);
    }
  };
  if (const int failed = collect(nullptr)) return failed;
  if (scene.Empty() || !scene.hasBox)
    return RenderFailure(ZEL_RENDER_NOTHING_TO_DRAW, "nothing to draw");

  // The view is fitted to the first levels; levels of detail are then
  // chosen by their distance from its eye.
  View view;
  const float aspect = static_cast<float>(settings.width) / static_cast<float>(settings.height);
  if (settings.view == ZEL_RENDER_VIEW_CAMERA) {
    if (!CameraView(scene, *settings.camera, view))
      return RenderFailure(ZEL_RENDER_BAD_SETTINGS, "the camera gives no view");
  } else {
    FitView(scene, settings.view, aspect, view);
  }
  if (scene.hasLevels) {
    const float near = view.nearDepth;
    scene = Scene();
    if (const int failed = collect(view.eye)) return failed;
    if (scene.Empty() || !scene.hasBox)
      return RenderFailure(ZEL_RENDER_NOTHING_TO_DRAW, "nothing to draw");
    SetNear(scene, view);
    view.nearDepth = std::min(view.nearDepth, near);
  }

  std::vector<zelvrml::render::Light> lights;
  for (int i = 0; settings.lights && i < settings.lightCount; ++i) {
    zelvrml::render::Light light;
    if (CameraLight(settings.lights[i], view, light)) lights.push_back(light);
  }
  // The scene's ambient light: the sum of its lights, or a fifth of the
  // headlight.
  float ambient[3] = {0, 0, 0};
  for (const zelvrml::render::Light& light : lights)
    for (int k = 0; k < 3; ++k) ambient[k] += light.colour[k];
  if (settings.lightCount <= 0 || !settings.lights) {
    lights.push_back(Headlight(settings.lightOffset));
    for (float& a : ambient) a = kHeadlightAmbient;
  }

  zelvrml::render::Raster raster(settings.width, settings.height, Supersampling(settings),
                                 settings.background & 0xffffffu);
  if (!raster.Allocate()) return RenderFailure(ZEL_RENDER_NO_MEMORY, "out of memory");
  raster.SetLights(lights);
  raster.SetAmbientLight(ambient);
  raster.DrawTriangles(scene, view);
  raster.Resolve();
  raster.DrawSegments(scene, view);
  raster.DrawPoints(scene, view);
  try {
    raster.Encode(image->rgb);
  } catch (const std::bad_alloc&) {
    image->rgb.clear();
    return RenderFailure(ZEL_RENDER_NO_MEMORY, "out of memory");
  }
  image->width = settings.width;
  image->height = settings.height;
  return ZEL_RENDER_OK;
}
