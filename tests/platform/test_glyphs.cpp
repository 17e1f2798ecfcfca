// Glyph outlines into triangles: contours with holes, degenerate contours,
// and every glyph of the DejaVu faces that the texts of real files use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/glyph_font.h"
#include "platform/settings.h"

namespace {

using zelvrml::glyphs::FillContours;

// A square contour from (x, y) with side s, counterclockwise (or clockwise).
void square(std::vector<double>& xy, std::vector<int>& ends, double x, double y, double s,
            bool clockwise) {
  const double ccw[8] = {x, y, x + s, y, x + s, y + s, x, y + s};
  for (int i = 0; i < 4; ++i) {
    const int k = clockwise ? 3 - i : i;
    xy.push_back(ccw[2 * k]);
    xy.push_back(ccw[2 * k + 1]);
  }
  ends.push_back(static_cast<int>(xy.size() / 2));
}

double triangleArea(const ZelGlyphShape& s, size_t t, bool* negative = nullptr) {
  const float* a = &s.xy[2 * static_cast<size_t>(s.triangles[t])];
  const float* b = &s.xy[2 * static_cast<size_t>(s.triangles[t + 1])];
  const float* c = &s.xy[2 * static_cast<size_t>(s.triangles[t + 2])];
  const double area = 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                             (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
  if (negative && area < -1e-9) *negative = true;
  return area;
}

double filledArea(const ZelGlyphShape& s, bool* negative = nullptr) {
  double total = 0;
  for (size_t t = 0; t + 2 < s.triangles.size(); t += 3) total += triangleArea(s, t, negative);
  return total;
}

// The signed area of the shape's contours (holes count negative).
double contourArea(const ZelGlyphShape& s) {
  double total = 0;
  int begin = 0;
  for (int end : s.contourEnds) {
    for (int i = begin; i < end; ++i) {
      const int j = i + 1 < end ? i + 1 : begin;
      total +=
          0.5 * (double(s.xy[2 * i]) * s.xy[2 * j + 1] - double(s.xy[2 * j]) * s.xy[2 * i + 1]);
    }
    begin = end;
  }
  return total;
}

// True when a point lies strictly inside one of the shape's triangles.
bool covered(const ZelGlyphShape& s, double x, double y) {
  for (size_t t = 0; t + 2 < s.triangles.size(); t += 3) {
    const float* p[3];
    for (int k = 0; k < 3; ++k) p[k] = &s.xy[2 * static_cast<size_t>(s.triangles[t + k])];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const float* a = p[k];
      const float* b = p[(k + 1) % 3];
      if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) <= 0) inside = false;
    }
    if (inside) return true;
  }
  return false;
}

TEST(Glyphs, ContoursWithHolesFillTheirArea) {
  struct Case {
    const char* name;
    int outerTurn;
    std::vector<std::vector<double>> squares;  // x, y, side, clockwise
    double area;
    int contours;
    std::vector<std::vector<double>> empty;  // points that stay unfilled
  } cases[] = {
      {"one square", 1, {{0, 0, 1, 0}}, 1, 1, {{2, 2}}},
      {"clockwise outer contours (TrueType)", -1, {{0, 0, 1, 1}}, 1, 1, {}},
      {"a hole", 1, {{0, 0, 4, 0}, {1, 1, 2, 1}}, 12, 2, {{2, 2}}},
      {"two holes", 1, {{0, 0, 10, 0}, {1, 1, 2, 1}, {6, 6, 3, 1}}, 87, 3, {{2, 2}, {7.5, 7.5}}},
      {"two letters and their holes, TrueType",
       -1,
       {{0, 0, 4, 1}, {1, 1, 2, 0}, {5, 0, 4, 1}, {6, 1, 2, 0}},
       24,
       4,
       {{2, 2}, {7, 2}}},
      {"an island in a hole", 1, {{0, 0, 10, 0}, {1, 1, 8, 1}, {4, 4, 2, 0}}, 40, 3, {{2, 2}}},
      {"a hole outside every outer contour is dropped", 1, {{0, 0, 1, 0}, {5, 5, 1, 1}}, 1, 1, {}},
      {"a hole on the outer's far left", 1, {{0, 0, 10, 0}, {0.5, 4, 1, 1}}, 99, 2, {{1, 4.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> xy;
    std::vector<int> ends;
    for (const auto& s : c.squares) square(xy, ends, s[0], s[1], s[2], s[3] != 0);
    ZelGlyphShape shape;
    FillContours(xy, ends, c.outerTurn, shape);
    bool negative = false;
    EXPECT_NEAR(filledArea(shape, &negative), c.area, 1e-9);
    EXPECT_FALSE(negative);
    EXPECT_NEAR(contourArea(shape), c.area, 1e-9);
    EXPECT_EQ(static_cast<int>(shape.contourEnds.size()), c.contours);
    for (const auto& p : c.empty) EXPECT_FALSE(covered(shape, p[0], p[1])) << p[0] << " " << p[1];
  }
}

TEST(Glyphs, DegenerateContoursAreDropped) {
  std::vector<double> xy = {0, 0, 1,   0, 1, 1, 0, 1, 0, 0,   // closed again by its first point
                            5, 5, 6,   6,                     // two points
                            7, 7, 8,   8, 9, 9,               // no area
                            3, 3, NAN, 3, 4, 3, 4, 4, 4, 4};  // a NaN and a repeated point
  std::vector<int> ends = {5, 7, 10, 15, 99, 3};
  ZelGlyphShape shape;
  FillContours(xy, ends, 1, shape);
  EXPECT_EQ(shape.contourEnds, (std::vector<int>{4, 7}));
  EXPECT_NEAR(filledArea(shape), 1.5, 1e-9);
  FillContours({}, {}, 1, shape);
  EXPECT_TRUE(shape.triangles.empty());
  EXPECT_TRUE(shape.xy.empty());
}

// Every glyph the corpus and common texts use, in every DejaVu face: the
// triangles cover exactly the area inside the outline, none turned over.
TEST(Glyphs, FontGlyphsAreFilledExactly) {
  std::vector<unsigned> codes;
  for (unsigned c = 0x21; c < 0x7f; ++c) codes.push_back(c);
  for (unsigned c = 0xc0; c < 0x100; ++c) codes.push_back(c);
  for (unsigned c = 0x391; c < 0x3ca; ++c) codes.push_back(c);
  codes.push_back(0x20ac);  // euro sign
  int faces = 0;
  for (int family = 0; family < 3; ++family) {
    for (int style = 0; style < 4; ++style) {
      auto face = ZelGlyphFace::Find(family, style);
      if (!face || face->GetPath().find("DejaVu") == std::string::npos) continue;
      ++faces;
      for (unsigned code : codes) {
        const unsigned glyph = face->GetGlyphIndex(code);
        auto shape = face->GetShape(glyph);
        ASSERT_NE(shape, nullptr);
        SCOPED_TRACE(face->GetPath() + " U+" + std::to_string(code));
        EXPECT_GT(shape->advance, 0.2f);
        EXPECT_LT(shape->advance, 1.5f);
        bool negative = false;
        const double area = filledArea(*shape, &negative);
        EXPECT_GT(area, 0.001);
        EXPECT_NEAR(area, contourArea(*shape), 1e-4);
        EXPECT_FALSE(negative);
      }
      // The same shape again from the cache; the missing glyph is a box.
      EXPECT_EQ(face->GetShape(face->GetGlyphIndex('A')), face->GetShape(face->GetGlyphIndex('A')));
      EXPECT_EQ(face->GetGlyphIndex(0xe000), 0u);
      EXPECT_GT(face->GetShape(0)->TriangleCount(), 0);
    }
  }
  if (faces == 0) GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed";
}

TEST(Glyphs, FilesThatAreNoFontsDoNotOpen) {
  for (const char* path : {"/dev/null", "/nonexistent/font.ttf", "/", "/etc/passwd"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ZelGlyphFace::Open(path), nullptr);
  }
}

}  // namespace
