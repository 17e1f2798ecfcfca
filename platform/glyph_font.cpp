// Outline fonts through FreeType, glyphs flattened and triangulated.
#include "platform/glyph_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <numeric>
#include <unordered_map>

#include "platform/settings.h"
#include "platform/triangulate.h"

namespace {

// The one lock of every FreeType and fontconfig call and of the caches: a
// FreeType library and its faces must not be used by two threads at once.
std::mutex& FontLock() {
  // The mutex is never deleted, so a face released while static objects are being destroyed can
  // still lock it in its destructor.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The process's FreeType library and open faces by path. Made on first use
// and kept to the end of the process (never destroyed, so that no face
// outlives its library during exit).
struct Registry {
  // Null until the first call of Library(). A failed start sets the flag below and is not tried
  // again.
  FT_Library library = nullptr;
  int failed = 0;
  // Each entry holds a reference, so a face in this map stays open for the rest of the process.
  std::map<std::string, std::shared_ptr<ZelGlyphFace>> faces;
  std::map<std::string, int> unreadable;  // paths that did not open
};
// Limits the open faces and the unreadable paths separately. Nothing is evicted: once the face map
// is full, a further face lives only as long as its callers hold it and is opened anew on the next
// request.
constexpr size_t kMaxCachedFaces = 64;
constexpr size_t kMaxCachedShapes = 1 << 16;
// Curves are cut into at most this many segments.
constexpr int kMaxCurveSegments = 64;
// Bridge candidates tried per hole before the nearest corner is taken.
constexpr int kMaxBridgeTries = 48;

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Null when FreeType could not start. The caller holds the font lock, which also guards the
// registry's fields.
FT_Library Library() {
  Registry& r = TheRegistry();
  if (!r.library && !r.failed && FT_Init_FreeType(&r.library) != 0) {
    r.library = nullptr;
    r.failed = 1;
  }
  return r.library;
}

// stat follows links, so a link to a regular file passes, while a folder, a pipe or an empty path
// does not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// DejaVu's files by family and style bits (bold 1, italic 2).
const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
const char* const kDejaVuFiles[3][4] = {
    {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
     "DejaVuSerif-BoldItalic.ttf"},
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
     "DejaVuSans-BoldOblique.ttf"},
    {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
     "DejaVuSansMono-BoldOblique.ttf"},
};
const char* const kDejaVuFamilies[3] = {"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono"};

// The file fontconfig gives for the family and style, or "" (caller holds
// the lock).
std::string FontconfigFile(int family, int style) {
  // -1 means not tried yet, 0 failed, 1 ready. The caller's lock guards this static as well.
  static int ready = -1;
  if (ready < 0) ready = FcInit() ? 1 : 0;
  if (!ready) return std::string();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::string();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kDejaVuFamilies[family]));
  FcPatternAddInteger(pattern, FC_WEIGHT,
                      (style & ZEL_VRML_FONT_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT,
                      (style & ZEL_VRML_FONT_ITALIC) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must come before the match: they apply the configuration's rules and fill
  // in the properties the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  // The match is the nearest font installed, which may be of another family. Its file name belongs
  // to the match, so it is copied before the match is destroyed.
  if (match) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
      file = reinterpret_cast<const char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

struct ZelGlyphFace::Impl {
  FT_Face face = nullptr;
  // Divides font units into ems; OpenLocked refuses faces where it would be zero.
  double unitsPerEm = 1;
  std::unordered_map<unsigned, std::shared_ptr<const ZelGlyphShape>> shapes;
};

ZelGlyphFace::ZelGlyphFace(const std::string& path, Impl* impl) : path_(path), impl_(impl) {}

// Takes the font lock, which is not recursive, so the last reference to a face must not be dropped
// by code that already holds it.
ZelGlyphFace::~ZelGlyphFace() {
  std::lock_guard<std::mutex> hold(FontLock());
  if (impl_->face) FT_Done_Face(impl_->face);
  delete impl_;
}

namespace {

// Opens the face with the lock held.
std::shared_ptr<ZelGlyphFace> OpenLocked(const std::string& path,
                                         std::shared_ptr<ZelGlyphFace> (*make)(const std::string&,
                                                                               FT_Face)) {
  Registry& r = TheRegistry();
  auto known = r.faces.find(path);
  // A known face is returned without looking at the disk again, even if its file has changed or
  // gone since.
  if (known != r.faces.end()) return known->second;
  // A path that once failed to open as a font stays refused. A path that is no regular file is not
  // recorded, so it works as soon as the file appears.
  if (r.unreadable.count(path) || !IsRegularFile(path)) return nullptr;
  FT_Library library = Library();
  if (!library) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || !face) {
    if (r.unreadable.size() < kMaxCachedFaces) r.unreadable[path] = 1;
    return nullptr;
  }
  // A face with bitmaps only has no outlines to flatten, and zero units per em would later be a
  // divisor.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    if (r.unreadable.size() < kMaxCachedFaces) r.unreadable[path] = 1;
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  std::shared_ptr<ZelGlyphFace> made = make(path, face);
  // With the map full the face is still returned, but the caller then holds the only reference.
  if (made && r.faces.size() < kMaxCachedFaces) r.faces[path] = made;
  return made;
}

}  // namespace

std::shared_ptr<ZelGlyphFace> ZelGlyphFace::Open(const std::string& path) {
  std::lock_guard<std::mutex> hold(FontLock());
  // Takes over the open face: it ends up in the Impl, or is closed here when no Impl can be
  // allocated.
  return OpenLocked(path, [](const std::string& p, FT_Face face) {
    Impl* impl = new (std::nothrow) Impl;
    if (!impl) {
      FT_Done_Face(face);
      return std::shared_ptr<ZelGlyphFace>();
    }
    impl->face = face;
    impl->unitsPerEm = face->units_per_EM;
    return std::shared_ptr<ZelGlyphFace>(new ZelGlyphFace(p, impl));
  });
}

// Tries, for the wanted style and then for the plain one, the file set in the settings, the DejaVu
// folder and fontconfig's match, and returns the first that opens. An unknown family becomes 0 and
// unknown style bits are dropped. Null means that none of them opened.
std::shared_ptr<ZelGlyphFace> ZelGlyphFace::Find(int family, int style) {
  if (family < ZEL_VRML_FONT_SERIF || family > ZEL_VRML_FONT_TYPEWRITER) family = 0;
  style &= ZEL_VRML_FONT_BOLD | ZEL_VRML_FONT_ITALIC;
  // Style 3 (bold and italic) tries 3 and then 0; bold alone or italic alone is not tried in
  // between.
  for (int s : {style, 0}) {
    if (const char* own = ZelGetVrmlFontFile(family, s))
      if (auto face = Open(own)) return face;
    if (auto face = Open(std::string(kDejaVuFolder) + kDejaVuFiles[family][s])) return face;
    std::string file;
    {
      // The lock covers the fontconfig call only. Open takes the same lock itself, so holding it
      // any longer would deadlock.
      std::lock_guard<std::mutex> hold(FontLock());
      file = FontconfigFile(family, s);
    }
    // When fontconfig found nothing the path is empty, which Open turns into null.
    if (auto face = Open(file)) return face;
    // With style 0 both loop values are equal, and this avoids a second identical round.
    if (s == 0) break;
  }
  return nullptr;
}

// Returns 0, the font's missing glyph, for a character the face does not map.
unsigned ZelGlyphFace::GetGlyphIndex(unsigned codePoint) {
  std::lock_guard<std::mutex> hold(FontLock());
  return FT_Get_Char_Index(impl_->face, codePoint);
}

// The result is in ems, to be added to the left glyph's advance: -150 font units at 2048 per em
// give about -0.073. Pairs with glyph 0 get no kerning.
float ZelGlyphFace::GetKerning(unsigned left, unsigned right) {
  std::lock_guard<std::mutex> hold(FontLock());
  if (!FT_HAS_KERNING(impl_->face) || !left || !right) return 0;
  FT_Vector kern{0, 0};
  if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_UNSCALED, &kern) != 0) return 0;
  return static_cast<float>(kern.x / impl_->unitsPerEm);
}

namespace {

// Collects an outline's contours as polylines in em units.
struct Flattener {
  double scale;      // em per font unit
  double tolerance;  // in font units
  std::vector<double> xy;
  // Running point counts, one past each contour's last point: contours of 4 and 3 points give 4,
  // 7.
  std::vector<int> ends;
  // The pen in font units, where the next curve starts. The values in xy are already scaled and
  // would not match the control points.
  double lastX = 0, lastY = 0;

  // Ends the current contour. It does nothing before the first point or when the count has not
  // grown, so MoveTo can call it ahead of the first contour too.
  void Close() {
    if (!ends.empty() || !xy.empty()) {
      const int points = static_cast<int>(xy.size() / 2);
      if (ends.empty() || ends.back() != points) ends.push_back(points);
    }
  }
  void Point(double x, double y) {
    xy.push_back(x * scale);
    xy.push_back(y * scale);
    lastX = x;
    lastY = y;
  }
  // Solves factor * deviation / n^2 <= tolerance for the number of steps n. With factor 0.25,
  // deviation 400 and tolerance 1, n is sqrt(100) = 10. A zero or non-finite deviation gives one
  // straight segment.
  static int Segments(double deviation, double factor, double tolerance) {
    if (!(deviation > 0) || !std::isfinite(deviation)) return 1;
    const double n = std::ceil(std::sqrt(factor * deviation / tolerance));
    return n < 1 ? 1 : n > kMaxCurveSegments ? kMaxCurveSegments : static_cast<int>(n);
  }

  // FreeType reports no end of a contour, so each move closes the one before; GetShape closes the
  // last. Returning 0 lets the decomposition go on.
  static int MoveTo(const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    f->Close();
    f->Point(static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    static_cast<Flattener*>(user)->Point(static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    const double x0 = f->lastX, y0 = f->lastY;
    const double x1 = static_cast<double>(control->x), y1 = static_cast<double>(control->y);
    const double x2 = static_cast<double>(to->x), y2 = static_cast<double>(to->y);
    // The chord error of n equal steps is |p0 - 2 p1 + p2| / (4 n^2).
    const int n = Segments(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), 0.25, f->tolerance);
    // Starts at 1 because the curve's start is already stored. The last step has t = 1 and lands
    // exactly on the end point.
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1 - t;
      f->Point(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    const double x0 = f->lastX, y0 = f->lastY;
    const double x1 = static_cast<double>(c1->x), y1 = static_cast<double>(c1->y);
    const double x2 = static_cast<double>(c2->x), y2 = static_cast<double>(c2->y);
    const double x3 = static_cast<double>(to->x), y3 = static_cast<double>(to->y);
    // The chord error of a cubic in n equal steps is at most 0.75 * d / n^2, with d the larger of
    // the two second differences of its control points.
    const double d = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                              std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int n = Segments(d, 0.75, f->tolerance);
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
      f->Point(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
    }
    return 0;
  }
};

}  // namespace

// Builds a glyph's shape once and then shares it. Null when the glyph cannot be loaded, which is
// not remembered. A glyph without an outline, such as a space, gets a shape with just its advance.
std::shared_ptr<const ZelGlyphShape> ZelGlyphFace::GetShape(unsigned glyphIndex) {
  std::lock_guard<std::mutex> hold(FontLock());
  auto known = impl_->shapes.find(glyphIndex);
  if (known != impl_->shapes.end()) return known->second;
  FT_Face face = impl_->face;
  // Unscaled loading needs no size set on the face and gives the advance and the points in font
  // units.
  if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) !=
      0)
    return nullptr;
  auto shape = std::make_shared<ZelGlyphShape>();
  const double scale = 1.0 / impl_->unitsPerEm;
  shape->advance = static_cast<float>(static_cast<double>(face->glyph->advance.x) * scale);
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
    FT_Outline* outline = &face->glyph->outline;
    Flattener f;
    f.scale = scale;
    // The constant is in ems, while Segments compares deviations in font units.
    f.tolerance = kZelGlyphTolerance * impl_->unitsPerEm;
    // Zeroing the struct leaves its shift and delta at 0, so the callbacks receive plain font
    // units.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Flattener::MoveTo;
    funcs.line_to = &Flattener::LineTo;
    funcs.conic_to = &Flattener::ConicTo;
    funcs.cubic_to = &Flattener::CubicTo;
    if (FT_Outline_Decompose(outline, &funcs, &f) == 0) {
      f.Close();
      // TrueType outlines fill clockwise contours, PostScript ones
      // counterclockwise ones.
      const int outerTurn = FT_Outline_Get_Orientation(outline) == FT_ORIENTATION_TRUETYPE ? -1 : 1;
      zelvrml::glyphs::FillContours(std::move(f.xy), f.ends, outerTurn, *shape);
    }
  }
  // A full cache is emptied as a whole. Shapes that callers still hold stay alive through their
  // own references.
  if (impl_->shapes.size() >= kMaxCachedShapes) impl_->shapes.clear();
  impl_->shapes[glyphIndex] = shape;
  return shape;
}

namespace zelvrml::glyphs {
namespace {

// A cleaned contour: at least three points, no point equal to its neighbour, and the first not
// repeated at the end.
struct Contour {
  std::vector<double> xy;
  double area = 0;  // signed: positive counterclockwise
  double maxX = 0;
  int first = 0;  // its first point in the shape
};

// Shoelace sum. j starts at the last point so that the closing edge counts; the unit square taken
// counterclockwise gives +1.
double SignedArea(const std::vector<double>& p) {
  const size_t n = p.size() / 2;
  double a = 0;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    a += p[2 * j] * p[2 * i + 1] - p[2 * i] * p[2 * j + 1];
  return 0.5 * a;
}

// Counts the edges crossed by a ray towards +x. The test on y counts a corner at the ray's height
// once and skips horizontal edges, so the division never has a zero divisor.
bool Inside(const std::vector<double>& p, double x, double y) {
  const size_t n = p.size() / 2;
  bool in = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

void Reverse(std::vector<double>& p) {
  const size_t n = p.size() / 2;
  for (size_t i = 0; i < n / 2; ++i) {
    std::swap(p[2 * i], p[2 * (n - 1 - i)]);
    std::swap(p[2 * i + 1], p[2 * (n - 1 - i) + 1]);
  }
}

// Twice the signed area of o, a, b: positive when b lies to the left of the line from o to a.
double Cross(const double* o, const double* a, const double* b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

bool Same(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1]; }

// Bridges holes into one outer contour: a ring of point numbers of `pts`.
class Bridger {
 public:
  Bridger(const std::vector<double>& pts, std::vector<int> ring)
      : pts_(pts), ring_(std::move(ring)) {}

  const double* P(int v) const { return &pts_[2 * static_cast<size_t>(v)]; }

  // Splices hole `hole` (point numbers, clockwise) into the ring; `others`
  // are the holes not yet spliced.
  void Splice(const std::vector<int>& hole, const std::vector<const std::vector<int>*>& others) {
    // The bridge starts at the hole's rightmost point, the lowest one among equals.
    size_t m = 0;
    for (size_t i = 1; i < hole.size(); ++i)
      if (P(hole[i])[0] > P(hole[m])[0] ||
          (P(hole[i])[0] == P(hole[m])[0] && P(hole[i])[1] < P(hole[m])[1]))
        m = i;
    const double* pm = P(hole[m]);
    std::vector<size_t> order(ring_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    auto dist = [&](size_t k) {
      const double* pv = P(ring_[k]);
      return (pv[0] - pm[0]) * (pv[0] - pm[0]) + (pv[1] - pm[1]) * (pv[1] - pm[1]);
    };
    // Only the nearest corners are sorted, which limits the number of visibility tests, each of
    // which walks all the loops.
    const size_t tries = std::min(order.size(), static_cast<size_t>(kMaxBridgeTries));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(tries),
                      order.end(), [&](size_t a, size_t b) { return dist(a) < dist(b); });
    // Stays the nearest corner when no tried corner is visible, so the hole is spliced in any
    // case.
    size_t chosen = order[0];
    for (size_t t = 0; t < tries; ++t) {
      if (Visible(order[t], pm, hole, others)) {
        chosen = order[t];
        break;
      }
    }
    // The bridge is walked there and back, so both its ends appear twice. Ring 0 1 2 3 with chosen
    // = 1 and hole 4 5 6 with m = 1 becomes 0 1 5 6 4 5 1 2 3.
    std::vector<int> spliced;
    spliced.reserve(ring_.size() + hole.size() + 2);
    spliced.insert(spliced.end(), ring_.begin(),
                   ring_.begin() + static_cast<std::ptrdiff_t>(chosen) + 1);
    for (size_t i = 0; i <= hole.size(); ++i) spliced.push_back(hole[(m + i) % hole.size()]);
    spliced.push_back(ring_[chosen]);
    spliced.insert(spliced.end(), ring_.begin() + static_cast<std::ptrdiff_t>(chosen) + 1,
                   ring_.end());
    ring_.swap(spliced);
  }

  const std::vector<int>& Ring() const { return ring_; }

 private:
  // The segment from the ring's corner k to the hole point pm lies inside
  // the area: it leaves the corner into its inner angle and crosses no edge.
  bool Visible(size_t k, const double* pm, const std::vector<int>& hole,
               const std::vector<const std::vector<int>*>& others) const {
    const size_t n = ring_.size();
    const double* pv = P(ring_[k]);
    // A ring corner at the same place as the hole point needs a bridge of no length, which crosses
    // nothing.
    if (Same(pv, pm)) return true;
    const double* prev = P(ring_[(k + n - 1) % n]);
    const double* next = P(ring_[(k + 1) % n]);
    // The ring runs counterclockwise, so the inside is on the left. At a convex corner the hole
    // point must be left of both edges, at a reflex one left of either.
    const bool inAngle = Cross(prev, pv, next) >= 0
                             ? Cross(prev, pv, pm) > 0 && Cross(pv, next, pm) > 0
                             : Cross(prev, pv, pm) > 0 || Cross(pv, next, pm) > 0;
    if (!inAngle) return false;
    auto blocks = [&](const std::vector<int>& loop) {
      const size_t count = loop.size();
      for (size_t i = 0; i < count; ++i) {
        const double* a = P(loop[i]);
        const double* b = P(loop[(i + 1) % count]);
        // A corner on the bridge.
        if (!Same(a, pv) && !Same(a, pm) && Cross(pv, pm, a) == 0 &&
            std::min(pv[0], pm[0]) <= a[0] && a[0] <= std::max(pv[0], pm[0]) &&
            std::min(pv[1], pm[1]) <= a[1] && a[1] <= std::max(pv[1], pm[1]))
          return true;
        // Edges that meet an end of the bridge are no crossing. Places are compared, not point
        // numbers, as different points may coincide.
        if (Same(a, pv) || Same(b, pv) || Same(a, pm) || Same(b, pm)) continue;
        // A true crossing has each segment's ends strictly on opposite sides of the other; the
        // corner test above handles edges that just touch the bridge.
        const double d1 = Cross(pv, pm, a), d2 = Cross(pv, pm, b);
        const double d3 = Cross(a, b, pv), d4 = Cross(a, b, pm);
        if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) &&
            ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
          return true;
      }
      return false;
    };
    // The ring already contains the holes spliced before, so only this hole and the waiting ones
    // need a test of their own.
    if (blocks(ring_) || blocks(hole)) return false;
    for (const std::vector<int>* other : others)
      if (blocks(*other)) return false;
    return true;
  }

  // A reference: the point array must outlive the Bridger and must not grow meanwhile, as P
  // returns pointers into it.
  const std::vector<double>& pts_;
  std::vector<int> ring_;
};

}  // namespace

// Cleans the contours, sorts them into outer ones and holes, writes the kept ones to the shape,
// then joins each outer contour and its holes into one ring and triangulates that. The values in
// ends are running point counts. The shape's old points and triangles are replaced; its advance is
// left alone.
void FillContours(std::vector<double> xy, const std::vector<int>& ends, int outerTurn,
                  ZelGlyphShape& shape) {
  // In square ems; at 2048 units per em this is about 0.0004 square font units, so only slivers
  // are dropped.
  constexpr double kMinArea = 1e-10;
  std::vector<Contour> contours;
  int begin = 0;
  const int total = static_cast<int>(xy.size() / 2);
  for (int end : ends) {
    if (end <= begin || end > total) continue;
    Contour c;
    for (int i = begin; i < end; ++i) {
      const double x = xy[2 * static_cast<size_t>(i)], y = xy[2 * static_cast<size_t>(i) + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      const size_t n = c.xy.size();
      if (n >= 2 && c.xy[n - 2] == x && c.xy[n - 1] == y) continue;
      c.xy.push_back(x);
      c.xy.push_back(y);
    }
    begin = end;
    // FreeType closes a contour by a line back to its start, and that repeated point would make an
    // edge of no length.
    while (c.xy.size() >= 4 && c.xy[0] == c.xy[c.xy.size() - 2] && c.xy[1] == c.xy.back())
      c.xy.resize(c.xy.size() - 2);
    if (c.xy.size() < 6) continue;
    c.area = SignedArea(c.xy);
    // Written as a negation so that an area that is not a number is dropped too.
    if (!(std::fabs(c.area) > kMinArea)) continue;
    contours.push_back(std::move(c));
  }

  // Outer contours counterclockwise, holes clockwise.
  std::vector<size_t> outers, holes;
  for (size_t i = 0; i < contours.size(); ++i) {
    Contour& c = contours[i];
    // With outerTurn -1, an area of -0.3 marks an outer contour, reversed to +0.3, and +0.1 a
    // hole, reversed to -0.1.
    const bool outer = (c.area > 0) == (outerTurn > 0);
    if ((c.area > 0) != outer) {
      Reverse(c.xy);
      c.area = -c.area;
    }
    (outer ? outers : holes).push_back(i);
  }
  // Each hole goes to the smallest outer contour around it; others are dropped.
  std::vector<std::vector<size_t>> holesOf(contours.size());
  std::vector<char> kept(contours.size(), 0);
  for (size_t o : outers) kept[o] = 1;
  for (size_t h : holes) {
    const Contour& hole = contours[h];
    // The contour count stands for no outer contour found.
    size_t best = contours.size();
    for (size_t o : outers) {
      const Contour& outer = contours[o];
      // Hole areas are negative here, so this skips outer contours no larger than the hole.
      if (outer.area <= -hole.area) continue;
      if (!Inside(outer.xy, hole.xy[0], hole.xy[1])) continue;
      // The smallest one wins, so for a letter inside a ring the letter's hole goes to the letter
      // and not to the ring.
      if (best == contours.size() || outer.area < contours[best].area) best = o;
    }
    if (best < contours.size()) {
      holesOf[best].push_back(h);
      kept[h] = 1;
    }
  }

  shape.xy.clear();
  shape.contourEnds.clear();
  shape.triangles.clear();
  for (size_t i = 0; i < contours.size(); ++i) {
    if (!kept[i]) continue;
    Contour& c = contours[i];
    // Dropped contours leave no gap in the shape's numbering, so each kept one notes where its
    // points start; the triangles rely on it.
    c.first = static_cast<int>(shape.xy.size() / 2);
    c.maxX = c.xy[0];
    for (size_t k = 0; k < c.xy.size(); ++k) {
      shape.xy.push_back(static_cast<float>(c.xy[k]));
      if (k % 2 == 0) c.maxX = std::max(c.maxX, c.xy[k]);
    }
    shape.contourEnds.push_back(static_cast<int>(shape.xy.size() / 2));
  }
  // The points again in double, numbered as in the shape.
  std::vector<double> pts(shape.xy.begin(), shape.xy.end());
  auto loopOf = [&](size_t i) {
    std::vector<int> loop(contours[i].xy.size() / 2);
    std::iota(loop.begin(), loop.end(), contours[i].first);
    return loop;
  };

  zelvrml::builder::Triangulator triangulator;
  std::vector<double> ringXy;
  std::vector<int> local;
  for (size_t o : outers) {
    std::vector<size_t>& mine = holesOf[o];
    // The hole reaching furthest right goes first, so a later hole's bridge may end on a corner of
    // one already spliced.
    std::sort(mine.begin(), mine.end(),
              [&](size_t a, size_t b) { return contours[a].maxX > contours[b].maxX; });
    std::vector<std::vector<int>> loops;
    for (size_t h : mine) loops.push_back(loopOf(h));
    Bridger bridger(pts, loopOf(o));
    for (size_t k = 0; k < loops.size(); ++k) {
      std::vector<const std::vector<int>*> others;
      // These pointers stay valid because loops is complete before the first splice and does not
      // grow afterwards.
      for (size_t j = k + 1; j < loops.size(); ++j) others.push_back(&loops[j]);
      bridger.Splice(loops[k], others);
    }
    const std::vector<int>& ring = bridger.Ring();
    ringXy.clear();
    // Bridge ends occur twice in the ring, so the triangulator's indices are ring positions, not
    // point numbers.
    for (int v : ring) {
      ringXy.push_back(pts[2 * static_cast<size_t>(v)]);
      ringXy.push_back(pts[2 * static_cast<size_t>(v) + 1]);
    }
    local.clear();
    triangulator.Run(ringXy, local);
    // Maps ring positions back to the shape's points: in the ring 0 1 5 6 4 5 1 2 3, position 2 is
    // point 5. Both copies of a bridge end thus share one point.
    for (int v : local)
      if (v >= 0 && static_cast<size_t>(v) < ring.size())
        shape.triangles.push_back(ring[static_cast<size_t>(v)]);
    // Keeps the index count a multiple of three, so 8 would become 6.
    shape.triangles.resize(shape.triangles.size() / 3 * 3);
  }
}

}  // namespace zelvrml::glyphs
