// A picture of a short text against its reference: filled letters, lower
// case, an accent and a hole. ZELVRML_TEXT_PICTURE_OUT=path writes the
// picture made (to make the reference, tests/data/text/short_text.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/glyph_font.h"
#include "platform/settings.h"
#include "render/render.h"
#include "tests/import/spine_support.h"
#include "tests/render/support_render.h"

namespace {

// A channel may be off by up to 24 levels of its 255 before its pixel counts as different, which
// leaves room for small changes in edge shading.
constexpr int kChannelTolerance = 24;
// Of the 160 x 64 = 10240 pixels at most 102 may differ.
constexpr double kDifferingShare = 0.01;

TEST(TextPicture, ShortTextMatchesItsPicture) {
  // The reference was drawn with DejaVu outlines, so a missing face or one from another font file
  // skips the test instead of failing it.
  auto face = ZelGlyphFace::Find(ZEL_VRML_FONT_SANS, ZEL_VRML_FONT_BOLD);
  if (!face || face->GetPath().find("DejaVu") == std::string::npos)
    GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed";
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  // The escaped bytes are UTF-8: c3 a9 is the accented e, ce a9 the Greek capital omega.
  spine_test::Scene scene = spine_test::loadText(
      "Separator { Material { diffuseColor 0.1 0.2 0.7 } FontStyle { family SANS style BOLD }\n"
      "AsciiText { string \"Qg \xc3\xa9\xce\xa9\" justification CENTER } }",
      "picture.wrl");
  // Set back before the first assertion, so that a failed load does not leave later tests in the
  // lenient profile.
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  ASSERT_TRUE(scene);
  ZelRenderSettings settings;
  settings.width = 160;
  settings.height = 64;
  settings.view = ZEL_RENDER_VIEW_FRONT;
  ZelRenderImage image;
  ZelRep* reps[] = {scene.get()};
  ASSERT_EQ(ZelRenderReps(reps, 1, settings, &image), ZEL_RENDER_OK);
  // Written before the reference is read, so a picture can be made while no reference exists.
  if (const char* out = std::getenv("ZELVRML_TEXT_PICTURE_OUT")) {
    std::vector<unsigned char> png;
    ASSERT_TRUE(ZelEncodeRenderPng(image, &png));
    spine_test::writeFile(out, std::string(png.begin(), png.end()));
  }
  const std::string path = std::string(ZELVRML_TEST_DATA) + "/text/short_text.png";
  ZelRenderImage reference;
  ASSERT_TRUE(render_test::ReadPng(path, &reference)) << path << " is missing";
  // The loop below indexes both pictures with one offset, so their sizes must agree first.
  ASSERT_EQ(image.width, reference.width);
  ASSERT_EQ(image.height, reference.height);
  size_t differing = 0;
  for (size_t p = 0; p + 2 < image.rgb.size(); p += 3) {
    bool differs = false;
    for (size_t k = 0; k < 3; ++k)
      differs = differs ||
                std::abs(int(image.rgb[p + k]) - int(reference.rgb[p + k])) > kChannelTolerance;
    differing += differs;
  }
  EXPECT_LE(static_cast<double>(differing),
            kDifferingShare * static_cast<double>(image.rgb.size() / 3));
}

}  // namespace
