// Text in the lenient profile: AsciiText, Text2 and Text3 drawn as filled
// glyphs of the system's DejaVu fonts, laid out, shared per glyph and bounded.
// The tests skip when no DejaVu font is installed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/glyph_font.h"
#include "platform/mapping.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

using spine_test::Scene;

namespace {

class Lenient {
 public:
  Lenient() { ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT); }
  ~Lenient() { ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT); }
  Lenient(const Lenient&) = delete;
  Lenient& operator=(const Lenient&) = delete;
};

bool haveFonts() {
  for (int family = 0; family < 3; ++family) {
    auto face = ZelGlyphFace::Find(family, 0);
    if (!face || face->GetPath().find("DejaVu") == std::string::npos) return false;
  }
  return true;
}

#define REQUIRE_FONTS() \
  if (!haveFonts()) GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed"

struct Box {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  void add(const ZelMathPointf& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], xyz[k]);
      hi[k] = std::max(hi[k], xyz[k]);
    }
  }
};

struct Drawn {
  Scene scene;
  size_t triangles = 0, segments = 0;
  Box box;
  std::string warnings;
};

Drawn draw(const std::string& body, int profile = ZEL_VRML_PROFILE_LENIENT) {
  ZelSetVrmlImportProfile(profile);
  spine_test::MessageLog log;
  Drawn d;
  d.scene = spine_test::loadText("Separator {\n" + body + "\n}", "text.wrl", &log);
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  d.warnings = log.warnings();
  const spine_test::Geometry g = spine_test::walk(d.scene.get());
  d.triangles = g.triangleCorners.size() / 3;
  d.segments = g.segmentEnds.size() / 2;
  for (const ZelMathPointf& p : g.triangleCorners) d.box.add(p);
  return d;
}

// The surface reps of a scene: every placement, and the distinct reps.
struct Glyphs {
  size_t placed = 0;
  std::set<const ZelSurfacicRep*> distinct;
};
Glyphs glyphsOf(const Scene& scene) {
  Glyphs out;
  for (const ZelSurfacicRep* rep : spine_test::repsOf<ZelSurfacicRep>(scene)) {
    ++out.placed;
    out.distinct.insert(rep);
  }
  return out;
}

std::string asciiText(const std::string& strings, const std::string& more = "") {
  return "AsciiText { string " + strings + " " + more + " }";
}

TEST(Text, StringsAndStylesGiveTheirBoxesAndTriangles) {
  REQUIRE_FONTS();
  // Measured once from DejaVu 2.37 at size 10 (the em), flattened at 1/500
  // em: the box in x and y, and the triangles. Boxes hold to 1% of the size,
  // triangle counts to 15%, so that another DejaVu release still passes.
  struct Row {
    const char* name;
    std::string body;
    float lo[2], hi[2];
    size_t triangles;
  } rows[] = {
      {"serif capitals", asciiText("\"HH\""), {0.551758f, 0}, {16.8896f, 7.29004f}, 52},
      {"lower case with a descender",
       asciiText("\"gyp\""),
       {0.498047f, -2.22168f},
       {17.9492f, 5.33203f},
       172},
      {"a glyph with a hole", asciiText("\"O\""), {0.561523f, -0.141602f}, {7.6416f, 7.42188f}, 66},
      {"accents",
       asciiText("\"\xc3\x89t\xc3\xa9 \xc3\xa0 \xc3\x85\""),
       {0.551758f, -0.141602f},
       {36.875f, 9.28223f},
       242},
      {"Greek",
       asciiText("\"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1\""),
       {0.610352f, -2.08984f},
       {32.4316f, 7.99805f},
       285},
      {"sans",
       "FontStyle { family SANS } " + asciiText("\"Hello\""),
       {0.981445f, -0.141602f},
       {24.7998f, 7.59766f},
       124},
      {"typewriter",
       "FontStyle { family TYPEWRITER } " + asciiText("\"iiii\""),
       {0.869141f, 0},
       {23.3936f, 7.59766f},
       40},
      {"bold",
       "FontStyle { style BOLD } " + asciiText("\"HH\""),
       {0.46875f, 0},
       {18.4473f, 7.29004f},
       52},
      {"italic",
       "FontStyle { style ITALIC } " + asciiText("\"HH\""),
       {-0.151367f, 0},
       {17.6025f, 7.29004f},
       52},
      {"size 2",
       "FontStyle { size 2 } " + asciiText("\"HH\""),
       {0.110352f, 0},
       {3.37793f, 1.45801f},
       52},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Drawn d = draw(row.body);
    ASSERT_TRUE(d.scene);
    EXPECT_EQ(d.warnings, "");
    EXPECT_EQ(d.segments, 0u);
    const float size = row.name == std::string("size 2") ? 2.0f : 10.0f;
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(d.box.lo[k], row.lo[k], 0.01f * size) << "axis " << k;
      EXPECT_NEAR(d.box.hi[k], row.hi[k], 0.01f * size) << "axis " << k;
    }
    EXPECT_EQ(d.box.lo[2], 0.0f);
    EXPECT_EQ(d.box.hi[2], 0.0f);
    EXPECT_NEAR(static_cast<double>(d.triangles), static_cast<double>(row.triangles),
                0.15 * static_cast<double>(row.triangles));
  }
}

// The x offset of a line's letters from LEFT, found from their boxes.
float shiftOf(const Drawn& left, const Drawn& other) { return other.box.lo[0] - left.box.lo[0]; }

TEST(Text, LinesAreJustifiedSpacedStretchedAndPlaced) {
  REQUIRE_FONTS();
  const Drawn left = draw(asciiText("\"Hello\""));
  const Drawn center = draw(asciiText("\"Hello\"", "justification CENTER"));
  const Drawn right = draw(asciiText("\"Hello\"", "justification RIGHT"));
  // The pen's advance over the line, which RIGHT moves the line back by.
  const float natural = -shiftOf(left, right);
  EXPECT_GT(natural, left.box.hi[0] - left.box.lo[0]);
  EXPECT_NEAR(shiftOf(left, center), -0.5f * natural, 1e-4f);
  EXPECT_EQ(center.triangles, left.triangles);

  // A width scales the line in x: RIGHT then ends the pen at -width.
  const Drawn wide = draw(asciiText("\"Hello\"", "width 100"));
  const Drawn wideRight = draw(asciiText("\"Hello\"", "width 100 justification RIGHT"));
  EXPECT_NEAR(shiftOf(wide, wideRight), -100.0f, 1e-3f);
  const float scale = 100.0f / natural;
  EXPECT_NEAR(wide.box.lo[0], left.box.lo[0] * scale, 1e-3f);
  EXPECT_NEAR(wide.box.hi[0], left.box.hi[0] * scale, 1e-3f);
  EXPECT_FLOAT_EQ(wide.box.hi[1], left.box.hi[1]);
  // Widths go line by line; 0 and negative widths keep the natural length.
  const Drawn perLine = draw(asciiText("[\"Hello\", \"Hello\"]", "width [0, -3]"));
  EXPECT_NEAR(perLine.box.hi[0], left.box.hi[0], 1e-4f);

  // Each next line is spacing x size lower.
  const Drawn two = draw("FontStyle { size 4 } " + asciiText("[\"H\", \"H\"]", "spacing 2.5"));
  const Drawn one = draw("FontStyle { size 4 } " + asciiText("\"H\""));
  EXPECT_NEAR(two.box.lo[1], one.box.lo[1] - 10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(two.box.hi[1], one.box.hi[1]);
  EXPECT_EQ(two.triangles, 2 * one.triangles);

  // The current matrix places the text.
  const Drawn moved =
      draw("Translation { translation 1 2 5 } Scale { scaleFactor 2 2 2 } " + asciiText("\"H\""));
  const Drawn plain = draw(asciiText("\"H\""));
  EXPECT_NEAR(moved.box.lo[0], 1 + 2 * plain.box.lo[0], 1e-3f);
  EXPECT_NEAR(moved.box.hi[1], 2 + 2 * plain.box.hi[1], 1e-3f);
  EXPECT_EQ(moved.box.lo[2], 5.0f);
  EXPECT_EQ(moved.box.hi[2], 5.0f);

  // Kerning: DejaVu Serif sets "AV" about 0.05 em tighter than its two
  // letters' advances; the monospaced face does not kern.
  auto advance = [](const std::string& font, const char* letters) {
    const std::string text = "\"" + std::string(letters) + "\"";
    return -shiftOf(draw(font + asciiText(text)),
                    draw(font + asciiText(text, "justification RIGHT")));
  };
  const std::string mono = "FontStyle { family TYPEWRITER } ";
  EXPECT_NEAR(advance("", "AV"), advance("", "A") + advance("", "V") - 0.5f, 0.1f);
  EXPECT_NEAR(advance(mono, "AV"), advance(mono, "A") + advance(mono, "V"), 1e-4f);
}

TEST(Text, EachDistinctGlyphIsOneRepPlacedByBags) {
  REQUIRE_FONTS();
  // Spaces place nothing; the same letter in two texts of one size and
  // colour is one rep.
  const Drawn d = draw(asciiText("[\"abab a\", \"b\"]") + " AsciiText { string \"ba\" }");
  const Glyphs g = glyphsOf(d.scene);
  EXPECT_EQ(g.placed, 8u);
  EXPECT_EQ(g.distinct.size(), 2u);
  for (const ZelSurfacicRep* rep : g.distinct) {
    // Front faces only, every normal +Z.
    const ZelVizVertexBuffer* buffer = rep->GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetNormalCount(), buffer->GetVertexCount());
    for (int i = 0; i < buffer->GetNormalCount(); ++i) {
      EXPECT_EQ(buffer->GetNormals()[3 * i + 2], 1.0f);
      EXPECT_EQ(buffer->GetVertices()[3 * i + 2], 0.0f);
    }
    EXPECT_EQ(rep->GetGraphicAttributeSet().GetType(), unsigned{ZEL_FACET_OBJECT_SURFACE});
  }
  // Another size or colour makes its own reps.
  const Drawn other = draw(asciiText("\"ab\"") + " FontStyle { size 3 } " + asciiText("\"ab\"") +
                           " Material { diffuseColor 1 0 0 } " + asciiText("\"ab\""));
  EXPECT_EQ(glyphsOf(other.scene).distinct.size(), 6u);
}

// Repeated words and runs of one letter are shared bags of letters: each
// letter still lands where the pen puts it.
TEST(Text, RepeatedLettersShareBagsAndKeepTheirPlaces) {
  REQUIRE_FONTS();
  struct Row {
    const char* unit;
    int count;
    const char* more;
  } rows[] = {
      {"ab ", 12, ""},
      {"word ", 5, "justification CENTER width 300"},
      {"a", 40, ""},
      {"xy", 13, "justification RIGHT width 77"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.unit);
    std::string line;
    for (int k = 0; k < row.count; ++k) line += row.unit;
    const Drawn d = draw(asciiText("\"" + line + "\"", row.more));
    const spine_test::Geometry g = spine_test::walk(d.scene.get());
    const size_t per = g.triangleCorners.size() / static_cast<size_t>(row.count);
    ASSERT_GT(per, 0u);
    ASSERT_EQ(per * static_cast<size_t>(row.count), g.triangleCorners.size());
    const ZelMathPointf& first = g.triangleCorners[0];
    const float step = g.triangleCorners[per].x - first.x;
    EXPECT_GT(step, 0.0f);
    for (int k = 0; k < row.count; ++k)
      for (size_t m = 0; m < per; ++m) {
        const ZelMathPointf& p = g.triangleCorners[static_cast<size_t>(k) * per + m];
        const ZelMathPointf& q = g.triangleCorners[m];
        ASSERT_NEAR(p.x, q.x + static_cast<float>(k) * step, 2e-3f) << "unit " << k;
        ASSERT_EQ(p.y, q.y);
        ASSERT_EQ(p.z, q.z);
      }
    // Fewer bags than letters.
    std::set<const Zel3DBagRep*> bags;
    for (const Zel3DBagRep* bag : spine_test::repsOf<Zel3DBagRep>(d.scene)) bags.insert(bag);
    EXPECT_LT(bags.size(), glyphsOf(d.scene).placed);
  }
}

// The letters of a long line stay where their advances put them.
TEST(Text, LongLinesKeepTheirLetterPlaces) {
  REQUIRE_FONTS();
  const float step =
      -shiftOf(draw(asciiText("\"ab ab\"")), draw(asciiText("\"ab ab\"", "justification RIGHT"))) +
      shiftOf(draw(asciiText("\"ab\"")), draw(asciiText("\"ab\"", "justification RIGHT")));
  constexpr int kWords = 10000;
  std::string line;
  for (int k = 0; k < kWords; ++k) line += "ab ";
  const Drawn d = draw(asciiText("\"" + line + "\""));
  const spine_test::Geometry g = spine_test::walk(d.scene.get());
  const size_t per = g.triangleCorners.size() / kWords;
  ASSERT_EQ(per * kWords, g.triangleCorners.size());
  const float last = g.triangleCorners[per * (kWords - 1)].x;
  EXPECT_NEAR(last, g.triangleCorners[0].x + step * (kWords - 1), 0.05f);
}

TEST(Text, Text2IsFlatTextAndText3ExtrudesItsParts) {
  REQUIRE_FONTS();
  const Drawn ascii = draw(asciiText("\"Hi\"", "justification CENTER"));
  const Drawn text2 = draw("Text2 { string \"Hi\" justification CENTER }");
  const Drawn front = draw("Text3 { string \"Hi\" justification CENTER }");
  for (const Drawn* d : {&text2, &front}) {
    EXPECT_EQ(d->triangles, ascii.triangles);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(d->box.lo[k], ascii.box.lo[k]);
      EXPECT_FLOAT_EQ(d->box.hi[k], ascii.box.hi[k]);
    }
  }
  // The back faces and sides go size / 5 deep toward -Z.
  const Drawn all = draw("Text3 { string \"Hi\" justification CENTER parts ALL }");
  const Drawn back = draw("Text3 { string \"Hi\" justification CENTER parts BACK }");
  EXPECT_EQ(back.triangles, ascii.triangles);
  EXPECT_FLOAT_EQ(back.box.lo[2], -2.0f);
  EXPECT_FLOAT_EQ(all.box.lo[2], -2.0f);
  EXPECT_FLOAT_EQ(all.box.hi[2], 0.0f);
  EXPECT_GT(all.triangles, 2 * ascii.triangles);
  // Normals of the extruded glyph: +Z in front, -Z at the back, in the
  // plane on the sides, and each side normal points away from the letter.
  const Glyphs g = glyphsOf(all.scene);
  ASSERT_FALSE(g.distinct.empty());
  int front_ = 0, back_ = 0, sides = 0;
  for (const ZelSurfacicRep* rep : g.distinct) {
    const ZelVizVertexBuffer* b = rep->GetVertexBuffer();
    for (int i = 0; i < b->GetNormalCount(); ++i) {
      const float* n = b->GetNormals() + 3 * i;
      if (n[2] == 1.0f) ++front_;
      if (n[2] == -1.0f) ++back_;
      if (n[2] == 0.0f) {
        ++sides;
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1], 1.0f, 1e-5f);
      }
    }
  }
  EXPECT_EQ(front_, back_);
  EXPECT_GT(sides, front_);
  // No parts, or hidden by a DrawStyle: nothing drawn.
  EXPECT_EQ(draw("Text3 { string \"Hi\" parts 0 }").triangles, 0u);
  for (const char* node : {"Text2", "Text3", "AsciiText"})
    EXPECT_EQ(
        draw(std::string("DrawStyle { style INVISIBLE } ") + node + " { string \"Hi\" }").triangles,
        0u)
        << node;
}

TEST(Text, InvalidUtf8IsLatin1AndMissingGlyphsAreBoxes) {
  REQUIRE_FONTS();
  const Drawn utf8 = draw(asciiText("\"caf\xc3\xa9\""));
  const Drawn latin1 = draw(asciiText("[\"caf\xe9\", \"\xd0\xc1\xd5\"]"));
  const Drawn same = draw(asciiText("[\"caf\xc3\xa9\", \"\xc3\x90\xc3\x81\xc3\x95\"]"));
  EXPECT_EQ(latin1.triangles, same.triangles);
  EXPECT_FLOAT_EQ(latin1.box.lo[1], same.box.lo[1]);
  EXPECT_FLOAT_EQ(latin1.box.hi[0], same.box.hi[0]);
  EXPECT_GT(latin1.triangles, utf8.triangles);
  // One warning per load, naming the first such string as UTF-8.
  EXPECT_EQ(latin1.warnings,
            "Text \"caf\xc3\xa9\" is not valid UTF-8: its bytes are read as Latin-1\n");
  EXPECT_EQ(utf8.warnings, "");
  // Overlong forms, surrogates and cut sequences are not UTF-8 either.
  for (const char* bad : {"\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"a\xe2\x82\""}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(draw(asciiText(bad)).warnings, "");
  }
  // A character the font lacks (a private-use one) is the missing-glyph box,
  // as are others it lacks: one shared rep.
  const Drawn missing = draw(asciiText("\"\xee\x80\x80\xee\x80\x81\""));
  const Glyphs g = glyphsOf(missing.scene);
  EXPECT_EQ(g.placed, 2u);
  EXPECT_EQ(g.distinct.size(), 1u);
  EXPECT_GT(missing.triangles, 0u);
}

TEST(Text, TheGlyphBudgetCutsTheText) {
  REQUIRE_FONTS();
  ZelSetVrmlGlyphBudget(5);
  const Drawn d = draw(asciiText("[\"abc def\", \"ghi\"]") + " AsciiText { string \"jkl\" }");
  ZelSetVrmlGlyphBudget(0);
  EXPECT_EQ(glyphsOf(d.scene).placed, 5u);
  EXPECT_EQ(d.warnings,
            "Text cut after 5 letters: the load reached its glyph budget (ZelSetVrmlGlyphBudget "
            "raises it)\n");
  EXPECT_EQ(ZelGetVrmlGlyphBudget(), ZEL_VRML_DEFAULT_GLYPH_BUDGET);
  EXPECT_EQ(glyphsOf(draw(asciiText("\"abc def\"")).scene).placed, 6u);
}

TEST(Text, TheExactProfileConvertsAsciiTextToNothing) {
  const Drawn d = draw(asciiText("\"HH\"") + " Cube { }", ZEL_VRML_PROFILE_EXACT);
  ASSERT_TRUE(d.scene);
  EXPECT_EQ(spine_test::describe(d.scene.get()), "B(B(B(S)))");
}

TEST(Text, AHostsFontFileReplacesTheSystemOne) {
  REQUIRE_FONTS();
  const std::string mono = ZelGlyphFace::Find(ZEL_VRML_FONT_TYPEWRITER, 0)->GetPath();
  const Drawn typewriter = draw("FontStyle { family TYPEWRITER } " + asciiText("\"Hi\""));
  ZelSetVrmlFontFile(ZEL_VRML_FONT_SERIF, 0, mono.c_str());
  const Drawn serif = draw(asciiText("\"Hi\""));
  // A file that is no font leaves the system's.
  ZelSetVrmlFontFile(ZEL_VRML_FONT_SERIF, 0, "/dev/null");
  const Drawn fallback = draw(asciiText("\"Hi\""));
  ZelSetVrmlFontFile(ZEL_VRML_FONT_SERIF, 0, nullptr);
  const Drawn system = draw(asciiText("\"Hi\""));
  EXPECT_EQ(serif.triangles, typewriter.triangles);
  EXPECT_FLOAT_EQ(serif.box.hi[0], typewriter.box.hi[0]);
  EXPECT_EQ(fallback.triangles, system.triangles);
  EXPECT_NE(system.box.hi[0], typewriter.box.hi[0]);
}

TEST(Text, LoadsOnSeveralThreadsDrawTheSameText) {
  REQUIRE_FONTS();
  Lenient lenient;
  const std::string path = spine_test::writeFile(
      spine_test::tempDir() + "threads.wrl",
      std::string(spine_test::kHeader) +
          "Separator { FontStyle { family SANS style BOLD } AsciiText { string "
          "\"\xce\x91\xce\xb2\xce\xb3 Threads 0123456789 \xc3\xa4\xc3\xb6\xc3\xbc\" } }\n");
  const size_t expected =
      spine_test::walk(Scene(ZelLoadVrml(path.c_str())).get()).triangleCorners.size();
  ASSERT_GT(expected, 0u);
  std::atomic<int> same{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        Scene scene(ZelLoadVrml(path.c_str()));
        if (spine_test::walk(scene.get()).triangleCorners.size() == expected) ++same;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(same.load(), 20);
}

// The corpus files with text load and draw it: cutting their text to one
// letter takes triangles away.
TEST(Text, CorpusFilesDrawTheirText) {
  REQUIRE_FONTS();
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/real/";
  for (const char* name :
       {"040_geoffpack_w2_asciitext_fontstyle_texture2.wrl",
        "042_geoffpack_test1_switch_defuse.wrl", "044_geoffpack_lab_walk_wwwinline.wrl",
        "045_geoffpack_my_world.wrl", "047_yellowpages_australia_1995.wrl"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    if (spine_test::readFile(path).empty()) GTEST_SKIP() << "real corpus not found under " << dir;
    Lenient lenient;
    spine_test::MessageLog log;
    Scene full(ZelLoadVrml(path.c_str()));
    ZelSetVrmlGlyphBudget(1);
    Scene cut(ZelLoadVrml(path.c_str()));
    ZelSetVrmlGlyphBudget(0);
    ASSERT_TRUE(full);
    ASSERT_TRUE(cut);
    EXPECT_GT(spine_test::walk(full.get()).triangleCorners.size(),
              spine_test::walk(cut.get()).triangleCorners.size());
    EXPECT_GT(glyphsOf(full).placed, 1u);
  }
}

}  // namespace
