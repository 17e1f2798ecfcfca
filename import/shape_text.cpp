// Conversion of AsciiText, and of Inventor's Text2 and Text3, in the lenient
// profile (in the exact profile AsciiText converts to nothing). Text is laid
// out as VRML 1.0 places it: in the z = 0 plane facing +Z, the first line's
// baseline on y = 0 with its left end (LEFT), middle (CENTER) or right end
// (RIGHT) at the origin, each next line `spacing` x FontStyle `size` lower,
// the em `size` high; a line with a `width` above 0 is scaled in x to it.
//
// The letters are glyphs of the font of the FontStyle in effect (DejaVu
// Serif, Sans or Sans Mono, or a host's own files), filled: each distinct
// glyph of one size and colour becomes one surface rep for the whole load,
// placed by bags: a bag per letter, or per word piece or letter pair that
// the load drew before (one shared bag of its letters), so that a long
// text costs memory only for its placements. Strings are UTF-8; one that
// is not is read as Latin-1. When no font can be opened the letters are
// drawn as stroke lines of the framework's stroke font. A load places at most
// ZelGetVrmlGlyphBudget letters; the rest of the text is cut.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/shape_common.h"
#include "parser/nodes_inventor.h"
#include "platform/font.h"
#include "platform/glyph_font.h"
#include "platform/messages.h"
#include "platform/system.h"

using namespace zelvrml::detail;

namespace {

constexpr float kDefaultFontSize = 10.0f;
// Slant of ITALIC text drawn with the stroke font, in radians.
constexpr float kItalicSlant = 0.2f;
constexpr int kStrokeOutline = 2, kStrokeOutlineSubMode = 0;
constexpr unsigned kWireType = 0;
constexpr int kPreferEmissive = 1;
// Depth of extruded text (Text3 sides and back), as a share of the size.
constexpr float kExtrusionDepth = 0.2f;
// Longest piece of a word shared as one bag when it comes again.
constexpr size_t kSharedPieceLetters = 8;
// Longest part of a string quoted in a warning, in bytes.
constexpr size_t kQuotedLength = 40;

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

void warn(const std::string& text) {
  const std::string line = "VRML warning: " + text + "\n";
  zelvrml::messages::Emit(ZEL_VRML_WARNING, 0, text.c_str(), line.c_str(), stderr);
}

// Code points of a string read as UTF-8; a byte that does not start a valid
// sequence (overlong forms, surrogates and values past U+10FFFF included)
// stands for itself as Latin-1. Returns 0 when there was such a byte.
int decodeText(const unsigned char* p, size_t length, std::vector<unsigned>& out) {
  out.clear();
  int valid = 1;
  const unsigned char* end = p + length;
  while (p < end) {
    const unsigned c = *p;
    int extra = -1;
    unsigned cp = 0, least = 0;
    if (c < 0x80) {
      out.push_back(c);
      ++p;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      extra = 1, cp = c & 0x1f, least = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2, cp = c & 0x0f, least = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3, cp = c & 0x07, least = 0x10000;
    }
    bool ok = extra > 0 && end - p > extra;
    for (int i = 1; ok && i <= extra; ++i) {
      if ((p[i] & 0xc0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i] & 0x3fu);
    }
    if (ok && (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    if (ok) {
      out.push_back(cp);
      p += extra + 1;
    } else {
      out.push_back(c);
      ++p;
      valid = 0;
    }
  }
  return valid;
}

// The start of a string as UTF-8 for a message, its bytes taken as Latin-1.
std::string quoted(const char* text) {
  std::string out;
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, ++n) {
    if (n == kQuotedLength) {
      out += "...";
      break;
    }
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      out += static_cast<char>(0xc0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3f));
    }
  }
  return out;
}

struct GlyphKey {
  const ZelGlyphFace* face;
  unsigned glyph;
  uint32_t size;  // the bits of the size
  ZelGraphicAttributeSet set;
  int parts;
  bool operator==(const GlyphKey& o) const {
    return face == o.face && glyph == o.glyph && size == o.size && set == o.set && parts == o.parts;
  }
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.face);
    for (uint64_t v : {uint64_t{k.glyph}, uint64_t{k.size}, uint64_t{k.set.firstWord},
                       uint64_t{k.set.secondWord}, static_cast<uint64_t>(k.parts)})
      h = (h ^ v) * 0x100000001b3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// What the texts of one load share: the faces found, the glyph reps made,
// the letters placed and the warnings given. It lives as long as the load's
// state, kept among its records (as the object the state releases with
// them) under a key of its own.
class TextLoad : public ZelTexturePixelImage {
 public:
  TextLoad() : ZelTexturePixelImage(nullptr) {}
  ~TextLoad() override {
    for (auto& entry : words)
      if (entry.second.bag) entry.second.bag->Release();
    for (auto& entry : reps) entry.second->Release();
  }

  // The face for FontStyle family and style bits; null when no font opens
  // (warned once per load).
  ZelGlyphFace* face(int family, int style) {
    if (!resolved[family][style]) {
      resolved[family][style] = 1;
      faces[family][style] = ZelGlyphFace::Find(family, style);
    }
    ZelGlyphFace* found = faces[family][style].get();
    if (!found && !fontWarned) {
      fontWarned = 1;
      warn("No font file could be opened for text: it is drawn with the stroke font");
    }
    return found;
  }

  // 1 while `letters` more letters may be placed (counting them); the
  // first refusal is warned, unless `quiet` (the caller then tries fewer).
  int admitGlyphs(long long letters, int quiet = 0) {
    if (letters <= ZelGetVrmlGlyphBudget() - placed) {
      placed += letters;
      return 1;
    }
    if (!budgetWarned && !quiet) {
      budgetWarned = 1;
      warn("Text cut after " + std::to_string(placed) +
           " letters: the load reached its glyph budget (ZelSetVrmlGlyphBudget raises it)");
    }
    return 0;
  }

  // Reads a string's code points, warning once per load of the first
  // string that is not UTF-8.
  void decode(const char* text, std::vector<unsigned>& out) {
    if (!decodeText(reinterpret_cast<const unsigned char*>(text), std::strlen(text), out) &&
        !latinWarned) {
      latinWarned = 1;
      warn("Text \"" + quoted(text) + "\" is not valid UTF-8: its bytes are read as Latin-1");
    }
  }

  // The start of the key of a word: what its glyph reps are made for.
  static std::string wordKeyPrefix(const ZelGlyphFace* face, uint32_t size,
                                   const ZelGraphicAttributeSet& set, int parts) {
    std::string key(reinterpret_cast<const char*>(&face), sizeof face);
    for (uint32_t v : {size, set.firstWord, set.secondWord, static_cast<uint32_t>(parts)})
      key.append(reinterpret_cast<const char*>(&v), sizeof v);
    return key;
  }
  struct Word {
    int seen = 0;
    Zel3DBagRep* bag = nullptr;  // one reference, once the word is shared
  };

  std::shared_ptr<ZelGlyphFace> faces[3][4];
  char resolved[3][4] = {};
  int fontWarned = 0, budgetWarned = 0, latinWarned = 0;
  long long placed = 0;
  std::unordered_map<GlyphKey, ZelSurfacicRep*, GlyphKeyHash> reps;  // one reference each
  std::unordered_map<std::string, Word> words;                       // by prefix and glyphs
};

// Only its address matters: the key of the text records among the state's.
const char kTextLoadKey = 0;

TextLoad* textLoadOf(QvState* state) {
  const QvNode* key = reinterpret_cast<const QvNode*>(&kTextLoadKey);
  ZelTexturePixelImage* kept = nullptr;
  if (state->findTextureImage(key, kept)) return static_cast<TextLoad*>(kept);
  TextLoad* load = new TextLoad;
  if (!load) return nullptr;
  state->keepTextureImage(key, load);
  const bool held = state->findTextureImage(key, kept) && kept == load;
  load->Release();  // the state's reference keeps it
  return held ? load : nullptr;
}

// A surface rep of one glyph at `size`: its front face on z = 0 facing +Z
// and, as `parts` asks (Text3's bits), its back face and sides extruded
// toward -Z. Null when the glyph has no area.
ZelSurfacicRep* makeGlyphRep(const ZelGlyphShape& shape, float size,
                             const ZelGraphicAttributeSet& set, int parts) {
  const int points = shape.PointCount();
  if (shape.triangles.empty() || points == 0) return nullptr;
  const float depth = kExtrusionDepth * size;
  std::vector<float> vertices, normals;
  std::vector<int> triangles;
  auto vertex = [&](float x, float y, float z, float nx, float ny, float nz) {
    vertices.insert(vertices.end(), {x, y, z});
    normals.insert(normals.end(), {nx, ny, nz});
    return static_cast<int>(vertices.size() / 3 - 1);
  };
  auto triangle = [&](int a, int b, int c) {
    triangles.insert(triangles.end(), {3 * a, 3 * b, 3 * c});
  };
  const float* xy = shape.xy.data();
  for (int side : {QvText3Front, QvText3Back}) {
    if (!(parts & side)) continue;
    const float z = side == QvText3Front ? 0.0f : -depth;
    const float nz = side == QvText3Front ? 1.0f : -1.0f;
    const int first = static_cast<int>(vertices.size() / 3);
    for (int i = 0; i < points; ++i) vertex(xy[2 * i] * size, xy[2 * i + 1] * size, z, 0, 0, nz);
    const std::vector<int>& t = shape.triangles;
    for (size_t k = 0; k + 2 < t.size(); k += 3) {
      if (side == QvText3Front)
        triangle(first + t[k], first + t[k + 1], first + t[k + 2]);
      else
        triangle(first + t[k], first + t[k + 2], first + t[k + 1]);
    }
  }
  if (parts & QvText3Sides) {
    int begin = 0;
    for (int end : shape.contourEnds) {
      for (int i = begin; i < end; ++i) {
        const int j = i + 1 < end ? i + 1 : begin;
        const float ax = xy[2 * i] * size, ay = xy[2 * i + 1] * size;
        const float bx = xy[2 * j] * size, by = xy[2 * j + 1] * size;
        const float dx = bx - ax, dy = by - ay, length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0)) continue;
        // The filled side is on the contour's left: outward is its right.
        const float nx = dy / length, ny = -dx / length;
        const int a0 = vertex(ax, ay, 0, nx, ny, 0), b0 = vertex(bx, by, 0, nx, ny, 0);
        const int b1 = vertex(bx, by, -depth, nx, ny, 0), a1 = vertex(ax, ay, -depth, nx, ny, 0);
        triangle(a1, b1, b0);
        triangle(a1, b0, a0);
      }
      begin = end;
    }
  }
  if (triangles.empty()) return nullptr;
  float lo[3] = {vertices[0], vertices[1], vertices[2]}, hi[3] = {lo[0], lo[1], lo[2]};
  for (size_t i = 0; i < vertices.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], vertices[i]);
    hi[i % 3] = std::max(hi[i % 3], vertices[i]);
  }
  const int triangleCount = static_cast<int>(triangles.size() / 3);
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  if (!rep) return nullptr;
  ZelVizVertexBuffer* buffer =
      new ZelVizVertexBuffer(std::move(vertices), std::move(normals), std::move(triangles));
  if (!buffer) {
    rep->Release();
    return nullptr;
  }
  rep->SetVertexBuffer(buffer);
  Zel3DFaceGP* face = new Zel3DFaceGP(buffer, 0, triangleCount);
  buffer->Release();
  if (!face) {
    rep->Release();
    return nullptr;
  }
  rep->SetGraphicAttributeSet(set);
  rep->AddGeomFace(face, &set);
  face->Release();
  const ZelMathPointf centre(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]),
                             0.5f * (lo[2] + hi[2]));
  const float radius = 0.5f * ZelMathVectorf(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]).Norm();
  rep->SetBoundingElement(new (std::nothrow) Zel3DBoundingSphere(centre, radius, 0));
  return rep;
}

// The text fields shared by the three nodes.
struct TextFields {
  const QvMFString* string;
  float spacing;
  int justification;
  const QvMFFloat* width;  // null: no widths
  int parts;
};

// The x offset of a line of natural length `natural` (after its stretch).
float lineShift(int justification, float natural) {
  if (justification == QvJustificationCenter) return -0.5f * natural;
  if (justification == QvJustificationRight) return -natural;
  return 0.0f;
}

float lineStretch(const TextFields& text, int line, float natural) {
  const QvMFFloat* width = text.width;
  if (width && width->values && line < width->valueCount && width->values[line] > 0 &&
      std::isfinite(width->values[line]) && natural > 0)
    return width->values[line] / natural;
  return 1.0f;
}

// The letters of `text` drawn with the framework's stroke font, every stroke
// segment a line rep placed by the current matrix.
void drawStrokes(QvState* state, TextLoad* load, const TextFields& text, float size,
                 const QvFontStyle* font) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  const float lineStep = text.spacing * size;
  ZelTextAttributes attributes;
  attributes.size = size;
  if (font && font->style.value == QvFontStyleItalic) attributes.slant = kItalicSlant;

  resolveMaterialColor(state, 0, kPreferEmissive);
  ZelGraphicAttributeSet set;
  applyCurrentColor(set, kWireType);

  ZelStrokeFont* strokes = new ZelStrokeFont;
  if (!strokes) return;
  const int lines = text.string->values ? text.string->valueCount : 0;
  for (int line = 0; line < lines; ++line) {
    const QvString* string = text.string->values[line];
    if (!string) continue;
    ZelFontOutline outline;
    Zel2DBoundingBox box;
    if (!strokes->GetOutline(kStrokeOutline, kStrokeOutlineSubMode,
                             ZelUnicodeString(string->getString()), size, attributes, box, outline))
      continue;
    // The line's extent from its pen start at x = 0 to its last stroke.
    const float natural = box.IsEmpty() ? 0.0f : box.xmax;
    const float stretch = lineStretch(text, line, natural);
    const float shift = lineShift(text.justification, natural * stretch);
    const float baseline = -lineStep * static_cast<float>(line);
    if (load && !load->admitGlyphs(string->getLength())) break;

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

// One letter of a laid-out line.
struct PlacedGlyph {
  unsigned glyph;
  float kern;                  // the kerning before it, in em
  const ZelGlyphShape* shape;  // kept by the text's table of characters
};

void drawText(QvState* state, const TextFields& text) {
  if (shapesHidden(state)) return;
  if (!lenientProfile()) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping || !state || !text.string || !text.parts) return;
  const QvFontStyle* font = topNode<QvFontStyle>(state, QvState::FontStyleIndex);
  const float size = font ? finiteOr(font->size.value, kDefaultFontSize) : kDefaultFontSize;
  if (!(size > 0)) return;
  TextLoad* load = textLoadOf(state);
  if (!load) return;
  int family = font ? font->family.value : QvFontSerif;
  if (family < QvFontSerif || family > QvFontTypewriter) family = QvFontSerif;
  int style = 0;
  if (font && font->style.value == QvFontStyleBold) style = ZEL_VRML_FONT_BOLD;
  if (font && font->style.value == QvFontStyleItalic) style = ZEL_VRML_FONT_ITALIC;
  ZelGlyphFace* face = load->face(family, style);
  if (!face) {
    drawStrokes(state, load, text, size, font);
    return;
  }

  resolveMaterialColor(state, 0, 0);
  ZelGraphicAttributeSet set;
  applyCurrentColor(set, ZEL_FACET_OBJECT_SURFACE);
  uint32_t sizeBits = 0;
  std::memcpy(&sizeBits, &size, sizeof sizeBits);

  const float lineStep = text.spacing * size;
  const int lines = text.string->values ? text.string->valueCount : 0;
  std::vector<unsigned> codes;
  std::vector<PlacedGlyph> glyphs;
  std::unordered_map<unsigned, std::pair<unsigned, std::shared_ptr<const ZelGlyphShape>>> known;
  int pushed = 0, cut = 0;
  for (int line = 0; line < lines && !cut; ++line) {
    const QvString* string = text.string->values[line];
    if (!string) continue;
    load->decode(string->getString(), codes);
    glyphs.clear();
    // Pen positions add up in double, so that the letters of a long line
    // keep their places.
    double pen = 0;
    unsigned previous = 0;
    for (unsigned code : codes) {
      auto entry = known.find(code);
      if (entry == known.end()) {
        const unsigned glyph = face->GetGlyphIndex(code);
        entry = known.emplace(code, std::make_pair(glyph, face->GetShape(glyph))).first;
      }
      const unsigned glyph = entry->second.first;
      const std::shared_ptr<const ZelGlyphShape>& shape = entry->second.second;
      if (!shape) continue;
      const float kern = face->GetKerning(previous, glyph);
      glyphs.push_back(PlacedGlyph{glyph, kern, shape.get()});
      pen += static_cast<double>(kern) + shape->advance;
      previous = glyph;
    }
    const float natural = static_cast<float>(pen * size);
    const float stretch = lineStretch(text, line, natural);
    const float shift = lineShift(text.justification, natural * stretch);
    const float baseline = -lineStep * static_cast<float>(line);
    // A bag placing `child` at x, scaled by xScale in x, on baseline y.
    auto placed = [](ZelRep* child, double x, float xScale, float y) -> Zel3DBagRep* {
      Zel3DBagRep* place = new Zel3DBagRep;
      if (!place) return nullptr;
      place->SetMatrix(Zel4x4Matrix(ZelMathVectorf(xScale, 0, 0), ZelMathVectorf(0, 1, 0),
                                    ZelMathVectorf(0, 0, 1),
                                    ZelMathVectorf(static_cast<float>(x), y, 0)));
      place->AddChild(child);
      return place;
    };
    auto glyphRep = [&](const PlacedGlyph& g) -> ZelSurfacicRep* {
      const GlyphKey key{face, g.glyph, sizeBits, set, text.parts};
      auto found = load->reps.find(key);
      if (found != load->reps.end()) return found->second;
      ZelSurfacicRep* rep = makeGlyphRep(*g.shape, size, set, text.parts);
      if (rep) load->reps.emplace(key, rep);
      return rep;
    };
    auto addToText = [&](Zel3DBagRep* place) {
      if (!place) return 0;
      if (!pushed) {
        // One bag for the text, placed by the current matrix.
        if (!mapping->PushBag()) {
          place->Release();
          return 0;
        }
        pushed = 1;
      }
      mapping->AddChildToCurrentBag(place);
      place->Release();
      return 1;
    };
    // Where the pen puts x (in em) in the line.
    auto lineX = [&](double x) { return x * size * stretch + shift; };
    auto placeGlyph = [&](const PlacedGlyph& g, double x) {
      if (ZelSurfacicRep* rep = glyphRep(g))
        return addToText(placed(rep, lineX(x), stretch, baseline));
      return 1;
    };
    // The pen's step from letter k to the next.
    auto step = [&](size_t k) {
      return static_cast<double>(glyphs[k].shape->advance) +
             (k + 1 < glyphs.size() ? glyphs[k + 1].kern : 0.0f);
    };
    // Letters glyphs[a, b) at pen positions xs[0, b - a) as one bag shared
    // by their uses, when the load met the same letters before: 1 when they
    // were placed so.
    auto placeShared = [&](size_t a, size_t b, const double* xs, int& failed) {
      std::string key = TextLoad::wordKeyPrefix(face, sizeBits, set, text.parts);
      for (size_t k = a; k < b; ++k)
        key.append(reinterpret_cast<const char*>(&glyphs[k].glyph), sizeof glyphs[k].glyph);
      TextLoad::Word& word = load->words[key];
      if (word.seen && !word.bag) {
        word.bag = new Zel3DBagRep;
        for (size_t k = a; word.bag && k < b; ++k)
          if (ZelSurfacicRep* rep = glyphRep(glyphs[k]))
            if (Zel3DBagRep* letter = placed(rep, (xs[k - a] - xs[0]) * size, 1, 0)) {
              word.bag->AddChild(letter);
              letter->Release();
            }
      }
      word.seen = 1;
      if (!word.bag) return 0;
      if (!addToText(placed(word.bag, lineX(xs[0]), stretch, baseline))) failed = 1;
      return 1;
    };
    // Words (runs of letters between spaces) go in pieces of up to
    // kSharedPieceLetters letters: a piece met before is one shared bag,
    // else its letter pairs are, so that repeated words, runs of one letter
    // and even random letters cost less than a bag per letter.
    size_t i = 0;
    int failed = 0;
    double x = glyphs.empty() ? 0.0 : glyphs[0].kern;  // the pen at letter i
    double xs[kSharedPieceLetters];
    while (i < glyphs.size() && !cut && !failed) {
      if (glyphs[i].shape->triangles.empty()) {  // a space
        x += step(i);
        ++i;
        continue;
      }
      size_t j = i;
      while (j < glyphs.size() && j - i < kSharedPieceLetters &&
             !glyphs[j].shape->triangles.empty()) {
        xs[j - i] = x;
        x += step(j);
        ++j;
      }
      const size_t letters = j - i;
      if (letters >= 2 && load->admitGlyphs(static_cast<long long>(letters), 1)) {
        if (!placeShared(i, j, xs, failed)) {
          size_t k = i;
          for (; letters > 2 && k + 1 < j && !failed; k += 2)
            if (!placeShared(k, k + 2, xs + (k - i), failed))
              failed =
                  !placeGlyph(glyphs[k], xs[k - i]) || !placeGlyph(glyphs[k + 1], xs[k + 1 - i]);
          for (; k < j && !failed; ++k) failed = !placeGlyph(glyphs[k], xs[k - i]);
        }
      } else {
        for (size_t k = i; k < j && !cut && !failed; ++k) {
          if (!load->admitGlyphs(1))
            cut = 1;
          else
            failed = !placeGlyph(glyphs[k], xs[k - i]);
        }
      }
      i = j;
    }
    if (failed) break;
  }
  if (pushed) mapping->PopBag();
}

}  // namespace

void QvAsciiText::traverse(QvState* state) {
  drawText(state, TextFields{&string, finiteOr(spacing.value, 1.0f), justification.value, &width,
                             QvText3Front});
}

// A flat file has no screen-aligned text: Text2 is drawn as AsciiText is.
void QvText2::traverse(QvState* state) {
  drawText(state, TextFields{&string, finiteOr(spacing.value, 1.0f), justification.value, nullptr,
                             QvText3Front});
}

// The front face, or the extruded parts that `parts` names.
void QvText3::traverse(QvState* state) {
  drawText(state, TextFields{&string, finiteOr(spacing.value, 1.0f), justification.value, nullptr,
                             parts.value & QvText3All});
}
