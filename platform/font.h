// Fonts for 2D geometric text: a host implements ZelFont; ZelStrokeFont is a
// small built-in font (digits, Latin letters with lower case drawn as small
// capitals, space and common punctuation, all as open strokes) so that text
// works end to end.
#pragma once

#include "platform/api.h"

#include <cstdint>
#include <vector>

#include "platform/system.h"

// Axis-aligned 2D box; empty until a point is added.
class ZEL_PLATFORM_API Zel2DBoundingBox {
 public:
  Zel2DBoundingBox() = default;
  void Add(float x, float y);
  int IsEmpty() const { return empty_; }
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;

 private:
  int empty_ = 1;
};

// Text attributes handed to a font with an outline request. The default
// record is: position 0 0, size 10, direction 1, alignment 3, two reserved
// 16-bit values 0, then slant 0, minimum size -10000, width factor 1, the
// rotation 0, offset 0 0, scale 1 1 1, colour 1, spacing 0 0, line factor 1,
// and two reserved 32-bit values 0.
struct ZEL_PLATFORM_API ZelTextAttributes {
  float position[2] = {0, 0};
  float size = 10;
  int16_t direction = 1;
  int16_t alignment = 3;
  int16_t reserved16[2] = {0, 0};
  float slant = 0;
  float minimumSize = -10000;
  float widthFactor = 1;
  float rotation = 0;
  float offset[2] = {0, 0};
  float scale[3] = {1, 1, 1};
  float colour = 1;
  float spacing[2] = {0, 0};
  float lineFactor = 1;
  int32_t reserved32[2] = {0, 0};
};

// The outline of a text: contours of x, y points, one after the other.
struct ZEL_PLATFORM_API ZelFontOutline {
  int contourCount = 0;
  std::vector<int> pointCounts;  // one per contour
  std::vector<float> xy;         // all points as consecutive x, y pairs
};

class ZEL_PLATFORM_API ZelFont : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelFont();
  ~ZelFont() override;
  // Fills `outline` with the contours of `text` drawn at `height`, and grows
  // `box` by them. `mode` and `subMode` select the kind of outline (2, 0:
  // strokes). Returns 0 when the font cannot draw the text (the outline is
  // then empty).
  virtual int GetOutline(int mode, int subMode, const ZelUnicodeString& text, float height,
                         const ZelTextAttributes& attributes, Zel2DBoundingBox& box,
                         ZelFontOutline& outline) = 0;
};

class ZEL_PLATFORM_API ZelStrokeFont : public ZelFont {
  ZEL_DECLARE_META()
 public:
  ZelStrokeFont();
  ~ZelStrokeFont() override;
  // Characters the font does not know are drawn as a box.
  int GetOutline(int mode, int subMode, const ZelUnicodeString& text, float height,
                 const ZelTextAttributes& attributes, Zel2DBoundingBox& box,
                 ZelFontOutline& outline) override;
};
