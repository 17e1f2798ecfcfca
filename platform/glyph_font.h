// Outline fonts for filled text. Font files are read with FreeType; each
// glyph is flattened into closed polygons (its holes included), with a
// tolerance relative to the em, and triangulated once for the process.
//
// Faces and glyphs are shared by every load and thread: each call locks the
// one font lock, so loads on several threads may use them at once.
#pragma once

#include "platform/api.h"

#include <memory>
#include <string>
#include <vector>

// One glyph in em units: the em is 1 high, the pen starts at x = 0 on the
// baseline y = 0.
struct ZEL_PLATFORM_API ZelGlyphShape {
  float advance = 0;             // pen advance to the next glyph
  std::vector<float> xy;         // the points of every contour, as x, y pairs
  std::vector<int> contourEnds;  // contour k ends before point contourEnds[k]
  // The filled area: three point numbers per triangle, counterclockwise.
  // The contours run with the filled side on their left (outer contours
  // counterclockwise, holes clockwise).
  std::vector<int> triangles;
  int PointCount() const { return static_cast<int>(xy.size() / 2); }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
};

// The flattening tolerance, as a share of the em.
constexpr float kZelGlyphTolerance = 0.002f;

class ZEL_PLATFORM_API ZelGlyphFace {
 public:
  // The face of FontStyle family `family` (ZEL_VRML_FONT_SERIF, _SANS,
  // _TYPEWRITER) and style bits `style` (ZEL_VRML_FONT_BOLD, _ITALIC): the
  // host's file (ZelSetVrmlFontFile) when it opens, else DejaVu Serif, Sans or
  // Sans Mono from the Debian font folder or through fontconfig; a style the
  // system lacks gives the family's regular face. Null when no font opens.
  static std::shared_ptr<ZelGlyphFace> Find(int family, int style);
  // The face in one font file (its first face); null when the file cannot
  // be read as a scalable font. Faces are kept by path for the process.
  static std::shared_ptr<ZelGlyphFace> Open(const std::string& path);

  ~ZelGlyphFace();
  ZelGlyphFace(const ZelGlyphFace&) = delete;
  ZelGlyphFace& operator=(const ZelGlyphFace&) = delete;

  const std::string& GetPath() const { return path_; }
  // The glyph of a Unicode code point; 0 (the font's missing-glyph box) when
  // the font has none.
  unsigned GetGlyphIndex(unsigned codePoint);
  // The kerning between two glyphs, in em (0 when the font has none).
  float GetKerning(unsigned left, unsigned right);
  // The glyph's flattened, triangulated shape; null when it cannot be read.
  std::shared_ptr<const ZelGlyphShape> GetShape(unsigned glyphIndex);

  struct Impl;

 private:
  ZelGlyphFace(const std::string& path, Impl* impl);
  std::string path_;
  Impl* impl_;
};

namespace zelvrml::glyphs {

// Turns closed contours (x, y pairs; contour k ends before point ends[k])
// with their fill direction into a shape's contours and triangles: contours
// turning against `outerTurn` (+1 counterclockwise, -1 clockwise) are holes of
// the smallest outer contour around them, bridged into it and triangulated
// with it. Degenerate contours are dropped. Exposed for tests.
ZEL_PLATFORM_API void FillContours(std::vector<double> xy, const std::vector<int>& ends,
                                   int outerTurn, ZelGlyphShape& shape);

}  // namespace zelvrml::glyphs
