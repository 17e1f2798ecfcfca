// Conversion of AsciiText. In the exact profile the node converts to nothing.
// In the lenient profile each string is drawn with the framework's stroke
// font as VRML 1.0 places text: in the z = 0 plane, the first line's
// baseline on y = 0 with its left end (LEFT), middle (CENTER) or right end
// (RIGHT) at the origin, each next line `spacing` x FontStyle `size` lower,
// letters `size` high; a line with a `width` above 0 is stretched to it.
// Every stroke segment becomes a line rep of its own, placed by the current
// matrix and coloured as line sets are, so that text shows and saves.
#include <cmath>
#include <cstdint>

#include "import/shape_common.h"
#include "parser/nodes_inventor.h"
#include "platform/font.h"
#include "platform/system.h"

using namespace zelvrml_detail;

namespace {

constexpr float kDefaultFontSize = 10.0f;
// Slant of ITALIC text, in radians.
constexpr float kItalicSlant = 0.2f;
constexpr int kStrokeOutline = 2, kStrokeOutlineSubMode = 0;
constexpr unsigned kWireType = 0;
constexpr int kPreferEmissive = 1;

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

void QvAsciiText::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  if (!lenientProfile()) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping || !state) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  const QvFontStyle* font = topNode<QvFontStyle>(state, QvState::FontStyleIndex);
  const float size = font ? finiteOr(font->size.value, kDefaultFontSize) : kDefaultFontSize;
  if (!(size > 0)) return;
  const float lineStep = finiteOr(spacing.value, 1.0f) * size;

  ZelTextAttributes attributes;
  attributes.size = size;
  if (font && font->style.value == QvFontStyleItalic) attributes.slant = kItalicSlant;

  resolveMaterialColor(state, 0, kPreferEmissive);
  ZelGraphicAttributeSet set;
  applyCurrentColor(set, kWireType);

  ZelStrokeFont* strokes = new ZelStrokeFont;
  if (!strokes) return;
  const int lines = string.values ? string.valueCount : 0;
  for (int line = 0; line < lines; ++line) {
    const QvString* text = string.values[line];
    if (!text) continue;
    ZelFontOutline outline;
    Zel2DBoundingBox box;
    if (!strokes->GetOutline(kStrokeOutline, kStrokeOutlineSubMode,
                             ZelUnicodeString(text->getString()), size, attributes, box, outline))
      continue;
    // The line's extent from its pen start at x = 0 to its last stroke.
    const float natural = box.IsEmpty() ? 0.0f : box.xmax;
    float stretch = 1.0f;
    if (width.values && line < width.valueCount && width.values[line] > 0 && natural > 0 &&
        std::isfinite(width.values[line]))
      stretch = width.values[line] / natural;
    float shift = 0.0f;
    if (justification.value == QvJustificationCenter) shift = -0.5f * natural * stretch;
    if (justification.value == QvJustificationRight) shift = -natural * stretch;
    const float baseline = -lineStep * static_cast<float>(line);

    size_t at = 0;
    const int contours = static_cast<int>(outline.pointCounts.size());
    for (int c = 0; c < contours && c < outline.contourCount; ++c) {
      const int n = outline.pointCounts[static_cast<size_t>(c)];
      if (n < 0 || at + 2 * static_cast<size_t>(n) > outline.xy.size()) break;
      for (int i = 0; i + 1 < n; ++i) {
        const float* a = &outline.xy[at + 2 * static_cast<size_t>(i)];
        ZelMathPointf from(a[0] * stretch + shift, a[1] + baseline, 0);
        ZelMathPointf to(a[2] * stretch + shift, a[3] + baseline, 0);
        if (matrix) {
          matrix->multiply(from);
          matrix->multiply(to);
        }
        Zel3DLineRep* rep = new Zel3DLineRep(from, to);
        if (!rep) continue;
        mapping->AddChildToCurrentBag(rep);
        rep->SetGraphicAttributeSet(set);
        rep->Release();
      }
      at += 2 * static_cast<size_t>(n);
    }
  }
  strokes->Release();
}

// Inventor's screen-aligned and extruded texts are not drawn yet.
void QvText2::traverse(QvState*) {}
void QvText3::traverse(QvState*) {}
