// The built-in stroke font.
#include "platform/font.h"

#include <cmath>
#include <cstring>

// Turns text into open strokes, using a small table of glyphs on a digit grid. GetOutline decodes
// the UTF-8 text one code point at a time, finds its strokes, then scales, slants and places each
// grid point, adding it to the outline and to the caller's box together. The pen position carries
// over from character to character. The outline starts afresh on each call, while the box is only
// grown.
ZEL_DEFINE_META(ZelFont, ZelBaseUnknown, 0x5a454c80u, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 8})
ZEL_DEFINE_META(ZelStrokeFont, ZelFont, 0x5a454c81u, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 8})

void Zel2DBoundingBox::Add(float x, float y) {
  // The first point sets both ends. The fields start at 0, so comparing alone would pull the
  // origin into the box.
  if (empty_) {
    xmin = xmax = x;
    ymin = ymax = y;
    empty_ = 0;
    return;
  }
  if (x < xmin) xmin = x;
  if (x > xmax) xmax = x;
  if (y < ymin) ymin = y;
  if (y > ymax) ymax = y;
}

ZelFont::ZelFont() = default;
ZelFont::~ZelFont() = default;

namespace {

// Glyphs on a grid 4 units wide and 6 units tall (baseline 0): strokes
// separated by blanks, each stroke a run of digit pairs x y.
struct Glyph {
  char c;
  // For 'A', "002640 1333" is one stroke (0,0) (2,6) (4,0) and a second (1,3) (3,3).
  const char* strokes;
};

const Glyph kGlyphs[] = {
    {'A', "002640 1333"},
    {'B', "00063645443303 3342413000"},
    {'C', "4536160501103041"},
    {'D', "00062644422000"},
    {'E', "40000646 0333"},
    {'F', "000646 0333"},
    {'G', "45361605011030414323"},
    {'H', "0006 4046 0343"},
    {'I', "1636 2620 1030"},
    {'J', "4641301001"},
    {'K', "0006 4602 1340"},
    {'L', "060040"},
    {'M', "0006234640"},
    {'N', "00064046"},
    {'O', "100105163645413010"},
    {'P', "00063645443303"},
    {'Q', "100105163645413010 2240"},
    {'R', "00063645443303 2340"},
    {'S', "453616050413334241301001"},
    {'T', "0646 2620"},
    {'U', "060110304146"},
    {'V', "062046"},
    {'W', "0610233046"},
    {'X', "0046 0640"},
    {'Y', "062346 2320"},
    {'Z', "06464000"},
    {'0', "100105163645413010 0145"},
    {'1', "152620 1030"},
    {'2', "05163645440040"},
    {'3', "0516364544334241301001 1333"},
    {'4', "30360242"},
    {'5', "460603334241301001"},
    {'6', "4536160501103041423303"},
    {'7', "064610"},
    {'8', "13040516364544331302011030414233"},
    {'9', "0110304145361605041343"},
    {'.', "2021"},
    {',', "2110"},
    {'-', "1333"},
    {'+', "1333 2224"},
    {'_', "0040"},
    {':', "2021 2425"},
    {';', "2110 2425"},
    {'/', "0046"},
    {'\\', "0640"},
    {'(', "36252130"},
    {')', "16252110"},
    {'!', "2622 2021"},
    {'?', "0516364544332322 2021"},
    {'\'', "2625"},
    {'"', "1615 3635"},
    {'=', "1232 1434"},
    {'*', "1531 1135 0343"},
    {'#', "1016 3036 0242 0444"},
    {'<', "402244"},
    {'>', "004220"},
};

// The last pair repeats the first, since a contour is not closed by itself.
const char* kUnknownGlyph = "0006464000";  // a box
constexpr float kGridHeight = 6.0f;
constexpr float kAdvance = 6.0f;         // glyph width 4 plus spacing
constexpr float kSmallCapsScale = 0.7f;  // lower case drawn as small capitals
constexpr int kStrokeMode = 2;
constexpr int kStrokeSubMode = 0;
constexpr unsigned kReplacement = 0xfffd;

const char* FindGlyph(unsigned codePoint) {
  if (codePoint < 128) {
    // Safe to narrow only below 128: otherwise 0x141 would be cut to 0x41 and drawn as 'A'.
    char c = static_cast<char>(codePoint);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
      if (g.c == c) return g.strokes;
  }
  return kUnknownGlyph;
}

// Next code point of UTF-8 text; an invalid byte gives the replacement
// character and advances by one.
unsigned NextCodePoint(const unsigned char*& p, const unsigned char* end) {
  // Needs p < end. From here p is past the lead byte, so each early return has advanced by exactly
  // one.
  unsigned c = *p++;
  if (c < 0x80) return c;
  int extra = c >= 0xf0 && c < 0xf8 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
  if (extra < 0 || end - p < extra) return kReplacement;
  // Keeps the payload bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1f leaves 3; the
  // loop then gives (3 << 6) | 0x29 = 0xe9.
  unsigned cp = c & (0x3fu >> extra);
  for (int i = 0; i < extra; ++i) {
    // p has not moved over the following bytes, so the one that broke the sequence is decoded
    // again by itself.
    if ((p[i] & 0xc0) != 0x80) return kReplacement;
    cp = (cp << 6) | (p[i] & 0x3fu);
  }
  p += extra;
  return cp;
}

}  // namespace

ZelStrokeFont::ZelStrokeFont() = default;
ZelStrokeFont::~ZelStrokeFont() = default;

int ZelStrokeFont::GetOutline(int mode, int subMode, const ZelUnicodeString& text, float height,
                              const ZelTextAttributes& attributes, Zel2DBoundingBox& box,
                              ZelFontOutline& outline) {
  // Cleared before the checks, so a refused request also leaves an empty outline.
  outline = ZelFontOutline();
  if (mode != kStrokeMode || subMode != kStrokeSubMode) return 0;
  // Written as !(height > 0) so that NaN is refused too.
  if (!(height > 0) || !std::isfinite(height)) return 0;
  const float unit = height / kGridHeight;
  const float width = std::isfinite(attributes.widthFactor) && attributes.widthFactor > 0
                          ? attributes.widthFactor
                          : 1.0f;
  const float slant = std::isfinite(attributes.slant) ? std::tan(attributes.slant) : 0.0f;
  const float spacing = std::isfinite(attributes.spacing[0]) ? attributes.spacing[0] : 0.0f;
  float penX = std::isfinite(attributes.position[0]) ? attributes.position[0] : 0.0f;
  const float baseY = std::isfinite(attributes.position[1]) ? attributes.position[1] : 0.0f;

  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.ConvertToChar());
  const unsigned char* end = p + text.GetLength();
  while (p < end) {
    unsigned cp = NextCodePoint(p, end);
    if (cp == ' ') {
      // A blank moves the pen but adds no contour, so text of blanks alone returns 0. The spacing
      // is added as given, not scaled by height or width.
      penX += kAdvance * unit * width + spacing;
      continue;
    }
    // Only the glyph shrinks, not the advance. At height 12 the unit is 2: 'a' rises 6 * 0.7 * 2 =
    // 8.4 but still moves the pen by 12.
    const float scale = (cp >= 'a' && cp <= 'z') ? kSmallCapsScale : 1.0f;
    const char* s = FindGlyph(cp);
    while (*s) {
      int points = 0;
      // s[1] is read only when s[0] is a digit, so the test cannot run past the terminator.
      while (s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9') {
        float gx = static_cast<float>(s[0] - '0') * scale;
        float gy = static_cast<float>(s[1] - '0') * scale;
        float y = baseY + gy * unit;
        // The slant shifts a point by its height above the baseline, which itself stays put. The
        // width factor does not change the shift.
        float x = penX + (gx * width + gy * slant) * unit;
        outline.xy.push_back(x);
        outline.xy.push_back(y);
        box.Add(x, y);
        ++points;
        s += 2;
      }
      if (points > 0) {
        outline.pointCounts.push_back(points);
        ++outline.contourCount;
      }
      while (*s == ' ') ++s;
    }
    penX += kAdvance * unit * width + spacing;
  }
  return outline.contourCount > 0 ? 1 : 0;
}
