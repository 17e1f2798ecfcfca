// Colour map, viewpoint and viewer.
#include "platform/viewer.h"

// Builds the default colour table, keeps the camera values and ties both to a viewer. The map's
// constructor writes the palette in layers, and later layers overwrite earlier entries. The
// viewpoint normalises its directions when set and derives the right direction on request. The
// viewer creates its map with new and gives it up through Release.
ZEL_DEFINE_META(ZelColorMap, ZelBaseUnknown, 0x5a454c70u, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 7})

namespace {

constexpr int kBasicColours = 8;
constexpr int kCubeSide = 6;
constexpr int kCubeStart = kBasicColours;
constexpr int kGreyStart = kCubeStart + kCubeSide * kCubeSide * kCubeSide;  // 224
constexpr unsigned kEdgeColour = 249;
constexpr unsigned kDefaultColour = 253;  // the colour index of a default attribute set

const float kBasic[kBasicColours][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1},
};

}  // namespace

// The standard palette: eight basic colours, a 6 x 6 x 6 colour cube, then a
// grey ramp; the edge colour (249) is black and the default object colour
// (253) a light grey.
ZelColorMap::ZelColorMap() {
  for (int i = 0; i < kBasicColours; ++i)
    for (int c = 0; c < 3; ++c) rgb_[i][c] = kBasic[i][c];
  for (int i = 0; i < kCubeSide * kCubeSide * kCubeSide; ++i) {
    // Blue runs fastest: i = 100 gives r = 2, g = 4, b = 4, so index 108 holds (0.4, 0.8, 0.8).
    int r = i / (kCubeSide * kCubeSide), g = (i / kCubeSide) % kCubeSide, b = i % kCubeSide;
    float* out = rgb_[kCubeStart + i];
    out[0] = r / float(kCubeSide - 1);
    out[1] = g / float(kCubeSide - 1);
    out[2] = b / float(kCubeSide - 1);
  }
  // 256 - 224 leaves 32 greys in steps of 1/31, from black at 224 to white at 255.
  const int greys = kSize - kGreyStart;
  for (int i = 0; i < greys; ++i) {
    float v = i / float(greys - 1);
    for (int c = 0; c < 3; ++c) rgb_[kGreyStart + i][c] = v;
  }
  // Both indices lie inside the grey ramp, so these calls must follow the loop that fills it.
  SetColor(kEdgeColour, 0, 0, 0);
  SetColor(kDefaultColour, 0.8f, 0.8f, 0.8f);
}

ZelColorMap::~ZelColorMap() = default;

// Each output pointer may be null, so a caller can ask for a single component.
void ZelColorMap::GetColor(unsigned index, float* r, float* g, float* b) const {
  bool inside = index < static_cast<unsigned>(kSize);
  if (r) *r = inside ? rgb_[index][0] : 0.0f;
  if (g) *g = inside ? rgb_[index][1] : 0.0f;
  if (b) *b = inside ? rgb_[index][2] : 0.0f;
}

void ZelColorMap::SetColor(unsigned index, float r, float g, float b) {
  // An index outside the table is ignored without notice; values are stored as given, without
  // clamping to 0..1.
  if (index >= static_cast<unsigned>(kSize)) return;
  rgb_[index][0] = r;
  rgb_[index][1] = g;
  rgb_[index][2] = b;
}

namespace {
constexpr float kDefaultDistance = 10000.0f;
constexpr float kDefaultHalfAngle = 22.5f;
}  // namespace

Zel3DViewpoint::Zel3DViewpoint()
    : eye_(0, 0, kDefaultDistance),
      sight_(0, 0, -1),
      up_(0, 1, 0),
      focus_(kDefaultDistance),
      halfAngle_(kDefaultHalfAngle) {}

void Zel3DViewpoint::Set(const ZelMathPointf& eye, const ZelMathVectorf& sight,
                         const ZelMathVectorf& up, float focusDistance,
                         float halfViewAngleDegrees) {
  eye_ = eye;
  sight_ = ZelMathDirectionf(sight);
  up_ = ZelMathDirectionf(up);
  focus_ = focusDistance;
  halfAngle_ = halfViewAngleDegrees;
}

ZelMathDirectionf Zel3DViewpoint::RightDirection() const {
  // The default view gives (0, 0, -1) x (0, 1, 0) = (1, 0, 0). Set does not make up perpendicular
  // to sight, so the product is normalised again; parallel vectors give the zero direction.
  return ZelMathDirectionf(sight_.Cross(up_));
}

ZelViewer::ZelViewer() : colorMap_(new ZelColorMap) {}

ZelViewer::~ZelViewer() {
  if (colorMap_) colorMap_->Release();
}
