// Supersampled z-buffer rasteriser with the scene's lights (or a headlight), ordered-stipple
// transparency and bilinear texture sampling.
#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/primitives.h"

namespace zelvrml::render {

namespace {

// Light is added in the display's (sRGB) values, as VRML viewers do: a
// linear value is scaled by the light raised to this power.
constexpr float kDisplayGamma = 2.2f;
// An ordered 4 x 4 threshold matrix: a sample of a face with opacity a is
// covered when a * 16 exceeds its entry, so the supersampled average shows
// the face at about its opacity whatever order faces are drawn in.
constexpr int kStipple[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// A line or point shows over a surface whose depth it matches within this
// fraction, so that edges lying on a face are not hidden by it.
constexpr float kLineDepthTolerance = 0.01f;
// Steps of 1/4096 are fine enough for the dark end, where sRGB is steepest: one step there is
// 12.92 * 255 / 4096, about 0.8 of an output level, so no 8-bit value is skipped.
constexpr int kEncodeLevels = 4096;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is instead of being divided by zero; as a normal it then gives a dot
// product of 0 with a light.
void Normalize(float v[3]) {
  const float n = std::sqrt(Dot(v, v));
  if (n > 0) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

// Repeating keeps the fraction, so 2.25 gives 0.25 and -0.25 gives 0.75; otherwise the value is
// held to 0..1. Non-finite input becomes 0 because Sample casts the result to int, which is
// undefined for NaN or infinity.
float Wrap(float v, bool repeat) {
  if (!std::isfinite(v)) return 0;
  if (repeat) return v - std::floor(v);
  return std::min(1.0f, std::max(0.0f, v));
}

// One texel as linear rgb and opacity.
void Texel(const ZelTexturePixelImage& image, int x, int y, float out[4]) {
  // Bytes per texel: 1 is grey, 2 grey and opacity, 3 rgb, 4 rgb and opacity. The caller must have
  // checked x, y and the size of the pixel array, as nothing is checked here.
  const int components = image.GetFormat() + 1;
  const size_t at =
      (static_cast<size_t>(y) * static_cast<size_t>(image.GetWidth()) + static_cast<size_t>(x)) *
      static_cast<size_t>(components);
  const unsigned char* p = image.GetPixels().data() + at;
  if (components <= 2) {
    out[0] = out[1] = out[2] = SrgbToLinear(p[0]);
    out[3] = components == 2 ? p[1] / 255.0f : 1.0f;
  } else {
    out[0] = SrgbToLinear(p[0]);
    out[1] = SrgbToLinear(p[1]);
    out[2] = SrgbToLinear(p[2]);
    out[3] = components == 4 ? p[3] / 255.0f : 1.0f;
  }
}

// Bilinear sample at texture coordinates s, t (t = 0 is the bottom row).
// True when the sample modulates the face's colour (grey images) rather
// than replacing it.
bool Sample(const Material& m, float s, float t, float out[4]) {
  const ZelTexturePixelImage& image = *m.texture;
  const int w = image.GetWidth(), h = image.GetHeight();
  const int components = image.GetFormat() + 1;
  // This test is what keeps Texel's reads inside the pixel array. The ones returned with true
  // multiply the face's colour and opacity by 1.
  if (w <= 0 || h <= 0 || components < 1 || components > 4 ||
      image.GetPixels().size() <
          static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(components)) {
    // An image without its pixels leaves the face's own colour.
    for (int k = 0; k < 4; ++k) out[k] = 1;
    return true;
  }
  // Texel centres lie at half positions, hence the -0.5. With w = 4, s = 0.125 gives x = 0, texel
  // 0 alone; s = 0 gives x = -0.5, an even blend of texels -1 and 0, which `index` brings back
  // into range.
  const float x = Wrap(s, m.repeatS) * static_cast<float>(w) - 0.5f;
  // Decoded files hold their rows from the top; in-file images keep the
  // file's order, rows from the bottom.
  const bool bottomUp = image.GetSourceFormat() == ZEL_IMAGE_NONE;
  const float rowT = bottomUp ? Wrap(t, m.repeatT) : 1.0f - Wrap(t, m.repeatT);
  const float y = rowT * static_cast<float>(h) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  auto index = [](int v, int size, bool repeat) {
    // The remainder of a negative number is negative or zero in C++, so size is added and the
    // remainder taken again: -1 with size 4 gives 3, joining the image's opposite edges.
    if (repeat) return ((v % size) + size) % size;
    return std::min(size - 1, std::max(0, v));
  };
  const int x0 = index(static_cast<int>(fx), w, m.repeatS),
            x1 = index(static_cast<int>(fx) + 1, w, m.repeatS);
  const int y0 = index(static_cast<int>(fy), h, m.repeatT),
            y1 = index(static_cast<int>(fy) + 1, h, m.repeatT);
  float a[4], b[4], c[4], d[4];
  Texel(image, x0, y0, a);
  Texel(image, x1, y0, b);
  Texel(image, x0, y1, c);
  Texel(image, x1, y1, d);
  // Blends along the row by ax, then between the rows by ay. The colours are already linear here,
  // so the blend is one of light and not of sRGB codes.
  for (int k = 0; k < 4; ++k)
    out[k] = (a[k] * (1 - ax) + b[k] * ax) * (1 - ay) + (c[k] * (1 - ax) + d[k] * ax) * ay;
  return components <= 2;
}

}  // namespace

// Sets sizes and background but no buffers: Allocate has to succeed before anything is drawn.
// Width and height must be positive, since Project divides by them.
Raster::Raster(int width, int height, int supersampling, uint32_t background)
    : width_(width),
      height_(height),
      samples_(supersampling),
      bufferWidth_(width * supersampling),
      bufferHeight_(height * supersampling) {
  // The buffers hold linear light, so the background is decoded here and goes back through Encode
  // with the rest of the picture.
  background_[0] = SrgbToLinear((background >> 16) & 0xffu);
  background_[1] = SrgbToLinear((background >> 8) & 0xffu);
  background_[2] = SrgbToLinear(background & 0xffu);
}

bool Raster::Allocate() {
  try {
    const size_t samples = static_cast<size_t>(bufferWidth_) * static_cast<size_t>(bufferHeight_);
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    colour_.resize(3 * samples);
    // Minus infinity is farther than any finite closeness, so the first surface at a sample passes
    // the depth test. Resolve also reads it as "no surface here".
    depth_.assign(samples, -HUGE_VALF);
    pixels_.resize(3 * pixels);
    pixelDepth_.assign(pixels, -HUGE_VALF);
    for (size_t i = 0; i < samples; ++i)
      for (int k = 0; k < 3; ++k) colour_[3 * i + static_cast<size_t>(k)] = background_[k];
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Uses view_, which the Draw methods set before calling. As `back` points away from the scene,
// what lies in front of the eye gets a negative z, and depth is -z.
void Raster::ToCamera(const float world[3], float camera[3]) const {
  const float d[3] = {world[0] - view_->eye[0], world[1] - view_->eye[1], world[2] - view_->eye[2]};
  camera[0] = Dot(d, view_->right);
  camera[1] = Dot(d, view_->up);
  camera[2] = Dot(d, view_->back);
}

// In perspective the depth must be positive, which callers ensure by clipping or rejecting against
// nearDepth first. Fill passes the sample buffer's size, lines and points the output size;
// closeness does not depend on that size, so the two can be compared.
Raster::Projected Raster::Project(const float camera[3], int width, int height) const {
  const float depth = -camera[2];
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  float xn, yn;
  Projected p;
  if (view_->perspective) {
    xn = view_->focal * camera[0] / (depth * aspect);
    yn = view_->focal * camera[1] / depth;
    // 1/depth, unlike depth itself, varies linearly across the screen, so Fill and DrawSegments
    // can interpolate it with plain screen-space weights.
    p.closeness = 1.0f / depth;
    p.invDepth = 1.0f / depth;
  } else {
    xn = camera[0] / (view_->halfHeight * aspect);
    yn = camera[1] / view_->halfHeight;
    p.closeness = -depth;
    p.invDepth = 1.0f;
  }
  p.x = (xn * 0.5f + 0.5f) * static_cast<float>(width);
  // Rows run downwards while yn runs upwards: yn = 1 lands on y = 0 and yn = -1 on y = height.
  p.y = (0.5f - yn * 0.5f) * static_cast<float>(height);
  return p;
}

// Lerp reads all the fields when a triangle is clipped, so whoever builds a corner must set them
// all, with zeros for what the face lacks.
struct Raster::Corner {
  float camera[3];
  float normal[3];
  float uv[2];
  float colour[3];  // linear, where the face has per-vertex colours
};

namespace {

// Works in camera space, before projection, where attributes vary linearly along an edge. The
// blended normal is not unit length; Fill normalises it per sample.
Raster::Corner Lerp(const Raster::Corner& a, const Raster::Corner& b, float t) {
  Raster::Corner r;
  for (int k = 0; k < 3; ++k) {
    r.camera[k] = a.camera[k] + (b.camera[k] - a.camera[k]) * t;
    r.normal[k] = a.normal[k] + (b.normal[k] - a.normal[k]) * t;
    r.colour[k] = a.colour[k] + (b.colour[k] - a.colour[k]) * t;
  }
  for (int k = 0; k < 2; ++k) r.uv[k] = a.uv[k] + (b.uv[k] - a.uv[k]) * t;
  return r;
}

}  // namespace

void Raster::DrawTriangles(const Scene& scene, const View& view) {
  // The view is kept by pointer, not copied, for the helpers called below; the caller's object has
  // to live through the call.
  view_ = &view;
  auto toCameraNormal = [&](const ZelMathVectorf& n, float out[3]) {
    const float w[3] = {n.x, n.y, n.z};
    out[0] = Dot(w, view.right);
    out[1] = Dot(w, view.up);
    out[2] = Dot(w, view.back);
  };
  // Faces over their reps' arrays, each vertex placed as it is drawn.
  for (const FaceDraw& d : scene.faces) {
    const Material& material = scene.materials[d.material];
    const Zel4x4Matrix& world = scene.matrices[d.matrix];
    // Normals follow the vertices one to one, or one normal serves the
    // whole (planar) face; otherwise each triangle takes its own.
    const bool perVertex = d.normals && d.normalFloats >= d.vertexFloats;
    const bool single = d.normals && !perVertex && d.normalFloats >= 3;
    // Stays zero when the face has no usable normals. Fill takes three zero normals as the sign to
    // use the triangle's own normal instead.
    float faceNormal[3] = {0, 0, 0};
    if (single) {
      ZelMathVectorf n(d.normals);
      world.multiplyNormal(n);
      toCameraNormal(n, faceNormal);
    }
    auto corner = [&](int offset, Corner& c) {
      // Offsets count floats, not vertices: offset 6 is vertex 2, with its texture coordinates at
      // uvs[4] and uvs[5]. A bad offset returns false, and the whole triangle is then left out.
      if (offset < 0 || offset > d.vertexFloats - 3 || offset % 3 != 0) return false;
      const size_t i = static_cast<size_t>(offset / 3);
      ZelMathPointf p(d.vertices + offset);
      world.multiply(p);
      const float w[3] = {p.x, p.y, p.z};
      ToCamera(w, c.camera);
      if (perVertex) {
        ZelMathVectorf n(d.normals + offset);
        world.multiplyNormal(n);
        toCameraNormal(n, c.normal);
      } else {
        for (int k = 0; k < 3; ++k) c.normal[k] = faceNormal[k];
      }
      c.uv[0] = c.uv[1] = 0;
      if (d.uvs) {
        c.uv[0] = d.uvs[2 * i];
        c.uv[1] = d.uvs[2 * i + 1];
      } else if (d.mapped) {
        // Mapped from the vertex before the world matrix is applied, so the texture stays fixed to
        // the shape when the shape is moved or turned.
        c.uv[0] = (d.vertices[offset + d.mapS] - d.mapOrigin[d.mapS]) * d.mapScale;
        c.uv[1] = (d.vertices[offset + d.mapT] - d.mapOrigin[d.mapT]) * d.mapScale;
      }
      if (d.colours) {
        c.colour[0] = SrgbToLinear(d.colours[i].r);
        c.colour[1] = SrgbToLinear(d.colours[i].g);
        c.colour[2] = SrgbToLinear(d.colours[i].b);
      } else {
        c.colour[0] = c.colour[1] = c.colour[2] = 0;
      }
      return true;
    };
    ZelForEachTriangle(d.triangles, d.triangleCount, d.strips, d.stripCount, d.stripCounts, d.fans,
                       d.fanCount, d.fanCounts, [&](int a, int b, int c) {
                         Corner in[3];
                         if (corner(a, in[0]) && corner(b, in[1]) && corner(c, in[2]))
                           Clipped(in, material, d.colours != nullptr);
                       });
  }
  // The other reps' triangles, in world space already, with flat normals.
  for (const WorldTriangle& t : scene.triangles) {
    Corner in[3];
    for (int i = 0; i < 3; ++i) {
      ToCamera(t.p[i], in[i].camera);
      // Zero normals make Fill use the flat triangle normal; the zero colours are not shown,
      // because `coloured` is passed as false and the material's colour is taken.
      for (int k = 0; k < 3; ++k) in[i].normal[k] = in[i].colour[k] = 0;
      in[i].uv[0] = in[i].uv[1] = 0;
    }
    Clipped(in, scene.materials[t.material], false);
  }
}

void Raster::Clipped(const Corner in[3], const Material& material, bool coloured) {
  for (int i = 0; i < 3; ++i)
    for (float c : in[i].camera)
      if (!std::isfinite(c)) return;
  // The triangle's own normal, for faces without normals.
  float e1[3], e2[3], faceNormal[3];
  // Taken from the whole triangle before clipping, so both pieces of a clipped one are shaded
  // alike. Its direction follows the corner order: it points towards the eye when the corners run
  // anticlockwise as seen, which matters for materials that are not two-sided.
  for (int k = 0; k < 3; ++k) {
    e1[k] = in[1].camera[k] - in[0].camera[k];
    e2[k] = in[2].camera[k] - in[0].camera[k];
  }
  faceNormal[0] = e1[1] * e2[2] - e1[2] * e2[1];
  faceNormal[1] = e1[2] * e2[0] - e1[0] * e2[2];
  faceNormal[2] = e1[0] * e2[1] - e1[1] * e2[0];
  Normalize(faceNormal);
  // Clip against the near plane (depth >= nearDepth): at most four corners.
  Corner out[4];
  int n = 0;
  // Walks the three edges, keeping corners in front of the plane and adding a point where an edge
  // crosses it. With da = 1 and db = -3 the crossing is at t = 1/4. One corner behind gives four
  // corners, two behind give three, and all behind give none. The signs differ at a crossing, so
  // da - db is not zero.
  for (int i = 0; i < 3; ++i) {
    const Corner& a = in[i];
    const Corner& b = in[(i + 1) % 3];
    const float da = -a.camera[2] - view_->nearDepth, db = -b.camera[2] - view_->nearDepth;
    if (da >= 0) out[n++] = a;
    if ((da >= 0) != (db >= 0)) out[n++] = Lerp(a, b, da / (da - db));
  }
  // Splits the outline into a fan around its first corner: four corners make two triangles, and an
  // empty outline makes none.
  for (int i = 1; i + 1 < n; ++i) {
    const Corner c[3] = {out[0], out[i], out[i + 1]};
    Fill(c, faceNormal, material, coloured);
  }
}

void Raster::Illumination(const float point[3], const float n[3], bool twoSided,
                          float out[3]) const {
  out[0] = out[1] = out[2] = 0;
  for (const Light& light : lights_) {
    float towards[3];
    if (light.type == Light::kDirectional) {
      for (int k = 0; k < 3; ++k) towards[k] = light.towards[k];
    } else {
      for (int k = 0; k < 3; ++k) towards[k] = light.position[k] - point[k];
      Normalize(towards);
    }
    const float facing = Dot(n, towards);
    // A two-sided face is lit equally from either side; a one-sided face turned away from the
    // light gets nothing from it.
    float share = twoSided ? std::fabs(facing) : std::max(0.0f, facing);
    if (light.type == Light::kSpot) {
      // `towards` runs from the surface to the light, so it is negated to compare with the
      // direction the spot shines. A wider angle has a smaller cosine: with cosCutOff = 0.5 (60
      // degrees), a point 80 degrees off the axis has about 0.17 and is skipped.
      const float along = -Dot(towards, light.axis);
      if (along < light.cosCutOff) continue;
      if (light.dropOff > 0) share *= std::pow(std::max(0.0f, along), light.dropOff);
    }
    for (int k = 0; k < 3; ++k) out[k] += light.colour[k] * share;
  }
}

void Raster::Fill(const Corner c[3], const float faceNormal[3], const Material& material,
                  bool coloured) {
  Projected p[3];
  for (int i = 0; i < 3; ++i) p[i] = Project(c[i].camera, bufferWidth_, bufferHeight_);
  // Twice the signed area. Its sign depends on the winding and cancels when the weights are
  // divided by it, so both windings are drawn. The negated test also turns away NaN.
  const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (!(std::fabs(area) > 1e-12f) || !std::isfinite(area)) return;
  const float minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
  const float minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
  const int x0 = std::max(0, static_cast<int>(std::floor(std::max(minX, -1.0f))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::max(minY, -1.0f))));
  const int x1 =
      std::min(bufferWidth_ - 1, static_cast<int>(std::ceil(std::min(maxX, float(bufferWidth_)))));
  const int y1 = std::min(bufferHeight_ - 1,
                          static_cast<int>(std::ceil(std::min(maxY, float(bufferHeight_)))));
  if (x0 > x1 || y0 > y1) return;
  const bool textured = material.texture != nullptr;
  const bool hasNormals = Dot(c[0].normal, c[0].normal) > 0 || Dot(c[1].normal, c[1].normal) > 0 ||
                          Dot(c[2].normal, c[2].normal) > 0;
  // The surface point matters to point and spot lights alone, so its interpolation is skipped when
  // all lights are directional.
  bool placedLights = false;
  for (const Light& light : lights_)
    placedLights = placedLights || light.type != Light::kDirectional;
  const float inverseArea = 1.0f / area;
  // Edge functions: weight of corner i is the area opposite to it.
  auto edge = [&](int a, int b, float x, float y) {
    return (p[b].x - p[a].x) * (y - p[a].y) - (p[b].y - p[a].y) * (x - p[a].x);
  };
  // An edge function changes by a constant for each step in x, so a row needs additions only. For
  // corners (0,0), (4,0), (0,4) the area is 16 and sample (1.5, 0.5) has w = 8, 6, 2, weights 0.5,
  // 0.375, 0.125; one step right takes w[0] from 8 to 4. Each row starts afresh, so rounding does
  // not build up down the triangle.
  const float stepX[3] = {-(p[2].y - p[1].y), -(p[0].y - p[2].y), -(p[1].y - p[0].y)};
  for (int y = y0; y <= y1; ++y) {
    const float sy = static_cast<float>(y) + 0.5f;
    const float sx0 = static_cast<float>(x0) + 0.5f;
    float w[3] = {edge(1, 2, sx0, sy), edge(2, 0, sx0, sy), edge(0, 1, sx0, sy)};
    for (int x = x0; x <= x1; ++x, w[0] += stepX[0], w[1] += stepX[1], w[2] += stepX[2]) {
      const float b0 = w[0] * inverseArea, b1 = w[1] * inverseArea, b2 = w[2] * inverseArea;
      if (b0 < 0 || b1 < 0 || b2 < 0) continue;
      const float closeness = b0 * p[0].closeness + b1 * p[1].closeness + b2 * p[2].closeness;
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(bufferWidth_) + static_cast<size_t>(x);
      // At equal closeness the surface drawn first stays. Being negated, the test also skips a
      // NaN.
      if (!(closeness > depth_[at])) continue;
      // Perspective-correct weights for the attributes.
      float q0 = b0 * p[0].invDepth, q1 = b1 * p[1].invDepth, q2 = b2 * p[2].invDepth;
      const float sum = q0 + q1 + q2;
      if (!(sum > 0)) continue;
      q0 /= sum;
      q1 /= sum;
      q2 /= sum;
      float rgb[3] = {material.rgb[0], material.rgb[1], material.rgb[2]};
      if (coloured)
        for (int k = 0; k < 3; ++k)
          rgb[k] = q0 * c[0].colour[k] + q1 * c[1].colour[k] + q2 * c[2].colour[k];
      float alpha = material.alpha;
      if (textured) {
        const float s = q0 * c[0].uv[0] + q1 * c[1].uv[0] + q2 * c[2].uv[0];
        const float t = q0 * c[0].uv[1] + q1 * c[1].uv[1] + q2 * c[2].uv[1];
        float texel[4];
        const bool grey = Sample(material, s, t, texel);
        // A grey texture tints the material or vertex colour, while a colour texture replaces it.
        // The texture's opacity multiplies the material's in both cases.
        for (int k = 0; k < 3; ++k) rgb[k] = grey ? rgb[k] * texel[k] : texel[k];
        alpha *= texel[3];
      }
      // At alpha 0.5 the left side is 8, so entries 0 to 7 pass: half the samples. This has to
      // come before the depth is written, or the holes would hide surfaces behind them.
      if (alpha < 1.0f && !(alpha * 16.0f > static_cast<float>(kStipple[y & 3][x & 3]) + 0.5f))
        continue;
      float n[3];
      if (hasNormals) {
        for (int k = 0; k < 3; ++k)
          n[k] = q0 * c[0].normal[k] + q1 * c[1].normal[k] + q2 * c[2].normal[k];
        Normalize(n);
      } else {
        for (int k = 0; k < 3; ++k) n[k] = faceNormal[k];
      }
      float point[3] = {0, 0, 0};
      if (placedLights)
        for (int k = 0; k < 3; ++k)
          point[k] = q0 * c[0].camera[k] + q1 * c[1].camera[k] + q2 * c[2].camera[k];
      float light[3];
      Illumination(point, n, material.twoSided, light);
      depth_[at] = closeness;
      for (int k = 0; k < 3; ++k) {
        // The display value times the light, plus the ambient colour times
        // the scene's ambient light, back in linear light.
        float lit;
        // Ambient light is added in display values, so the colour leaves linear light and returns
        // to it. Without ambient the two powers reduce to one: light 0.5 scales the linear value
        // by 0.5 to the power 2.2, about 0.22. Full light of 1 needs no power at all.
        if (material.hasAmbient && ambientLight_[k] > 0) {
          const float shown = std::pow(rgb[k], 1.0f / kDisplayGamma) * light[k] +
                              material.ambient[k] * ambientLight_[k];
          lit = std::pow(std::min(1.0f, shown), kDisplayGamma);
        } else {
          lit = light[k] == 1.0f ? rgb[k] : rgb[k] * std::pow(light[k], kDisplayGamma);
        }
        // Several lights can add up to more than 1. Clamping each sample before Resolve averages
        // them keeps an overlit sample from outweighing its share of the pixel.
        colour_[3 * at + static_cast<size_t>(k)] = std::min(1.0f, lit);
      }
    }
  }
}

// Run after DrawTriangles and before DrawSegments and DrawPoints: it overwrites pixels_, so lines
// drawn earlier would be lost, and it sets the depths they are tested against.
void Raster::Resolve() {
  const float share = 1.0f / static_cast<float>(samples_ * samples_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      float sum[3] = {0, 0, 0};
      // The farthest surface sample of the pixel: a line on a steep face
      // is then not hidden by the nearer samples of the same face.
      float farthest = HUGE_VALF;
      for (int sy = 0; sy < samples_; ++sy)
        for (int sx = 0; sx < samples_; ++sx) {
          const size_t at =
              static_cast<size_t>(y * samples_ + sy) * static_cast<size_t>(bufferWidth_) +
              static_cast<size_t>(x * samples_ + sx);
          for (int k = 0; k < 3; ++k) sum[k] += colour_[3 * at + static_cast<size_t>(k)];
          // Smaller closeness is farther, hence the minimum. Samples without a surface are passed
          // over, so a partly covered pixel keeps the depth of its surface.
          if (depth_[at] > -HUGE_VALF) farthest = std::min(farthest, depth_[at]);
        }
      const size_t pixel =
          static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
      for (int k = 0; k < 3; ++k) pixels_[3 * pixel + static_cast<size_t>(k)] = sum[k] * share;
      // A pixel with no surface gets minus infinity, which hides no line or point.
      pixelDepth_[pixel] = farthest < HUGE_VALF ? farthest : -HUGE_VALF;
    }
}

// Draws straight into the output pixels and leaves pixelDepth_ alone, so segments do not hide one
// another by depth: the later one wins where they cross.
void Raster::DrawSegments(const Scene& scene, const View& view) {
  view_ = &view;
  for (const Segment& s : scene.segments) {
    float a[3], b[3];
    ToCamera(s.a, a);
    ToCamera(s.b, b);
    bool finite = true;
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(a[k]) && std::isfinite(b[k]);
    if (!finite) continue;
    const float da = -a[2] - view.nearDepth, db = -b[2] - view.nearDepth;
    if (da < 0 && db < 0) continue;
    if (da < 0 || db < 0) {
      // Works whichever end is behind: da = -1 and db = 3 give t = 1/4, measured from a. It is
      // computed before the loop because `moved` overwrites one of the ends; within the loop, each
      // axis reads its own component before replacing it.
      const float t = da / (da - db);
      float* moved = da < 0 ? a : b;
      for (int k = 0; k < 3; ++k) moved[k] = a[k] + (b[k] - a[k]) * t;
    }
    const Projected pa = Project(a, width_, height_), pb = Project(b, width_, height_);
    const float dx = pb.x - pa.x, dy = pb.y - pa.y;
    const float length = std::max(std::fabs(dx), std::fabs(dy));
    if (!std::isfinite(length)) continue;
    // Steps of at most one pixel, but never more than the picture can show.
    const float limit = 4.0f * static_cast<float>(width_ + height_);
    // The limit is applied before the cast, as an end near the eye can project to a huge distance.
    // For an 800 x 600 picture it is 5600 steps.
    const int steps = static_cast<int>(std::ceil(std::min(length, limit)));
    const float colour[3] = {SrgbToLinear((s.rgb >> 16) & 0xffu),
                             SrgbToLinear((s.rgb >> 8) & 0xffu), SrgbToLinear(s.rgb & 0xffu)};
    for (int i = 0; i <= steps; ++i) {
      // A segment seen end on has no steps and still leaves one dot, at t = 0.
      const float t = steps > 0 ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f;
      const float x = pa.x + dx * t, y = pa.y + dy * t;
      if (!(x >= 0 && y >= 0 && x < static_cast<float>(width_) && y < static_cast<float>(height_)))
        continue;
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
      const float closeness = pa.closeness + (pb.closeness - pa.closeness) * t;
      const float surface = pixelDepth_[at];
      // The tolerance moves the line towards the eye: closeness 0.5 counts as 0.505, so a surface
      // at 0.504 does not hide it but one at 0.51 does. fabs keeps that direction in orthographic
      // views, where closeness is negative: -10 counts as -9.9.
      if (closeness + kLineDepthTolerance * std::fabs(closeness) < surface) continue;
      for (int k = 0; k < 3; ++k) pixels_[3 * at + static_cast<size_t>(k)] = colour[k];
    }
  }
}

// Like segments, points need Resolve to have run and do not write depth; a point covers one pixel
// and replaces whatever line colour is there if it passes the surface test.
void Raster::DrawPoints(const Scene& scene, const View& view) {
  view_ = &view;
  for (const Point& point : scene.points) {
    float c[3];
    ToCamera(point.p, c);
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) continue;
    // A point has no length to clip, so one nearer than the near plane is dropped, which also
    // keeps Project from dividing by zero.
    if (-c[2] < view.nearDepth) continue;
    const Projected p = Project(c, width_, height_);
    if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(width_) &&
          p.y < static_cast<float>(height_)))
      continue;
    const size_t at =
        static_cast<size_t>(p.y) * static_cast<size_t>(width_) + static_cast<size_t>(p.x);
    if (p.closeness + kLineDepthTolerance * std::fabs(p.closeness) < pixelDepth_[at]) continue;
    pixels_[3 * at] = SrgbToLinear((point.rgb >> 16) & 0xffu);
    pixels_[3 * at + 1] = SrgbToLinear((point.rgb >> 8) & 0xffu);
    pixels_[3 * at + 2] = SrgbToLinear(point.rgb & 0xffu);
  }
}

void Raster::Encode(std::vector<unsigned char>& rgb) const {
  // Built once, on the first call, and shared by later ones. The extra entry is for full white,
  // index 4096; linear 0.5 is entry 2048 and encodes to 188.
  static const std::vector<unsigned char> table = [] {
    std::vector<unsigned char> t(kEncodeLevels + 1);
    for (int i = 0; i <= kEncodeLevels; ++i) {
      const double c = static_cast<double>(i) / kEncodeLevels;
      const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
      t[static_cast<size_t>(i)] = static_cast<unsigned char>(std::lround(s * 255.0));
    }
    return t;
  }();
  // Can throw std::bad_alloc, which ZelRenderReps catches and reports as out of memory.
  rgb.resize(pixels_.size());
  for (size_t i = 0; i < pixels_.size(); ++i) {
    // The clamp keeps the rounded index within 0..4096, the bounds of the table.
    const float v = std::min(1.0f, std::max(0.0f, pixels_[i]));
    rgb[i] = table[static_cast<size_t>(std::lround(v * kEncodeLevels))];
  }
}

}  // namespace zelvrml::render
