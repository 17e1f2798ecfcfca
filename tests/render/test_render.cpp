// The renderer: pictures of small scenes against reference pictures, and
// the results for what cannot be drawn.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZelVisVRML.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "tests/render/support_render.h"

namespace {

// A channel may differ by this much (rounding, a changed edge sample)...
constexpr int kChannelTolerance = 16;
// ...and this share of the pixels may differ by more (a moved silhouette):
// a missing face or a wrong colour changes far more.
constexpr double kDifferingShare = 0.005;

class Reference : public ::testing::TestWithParam<render_test::SceneCase> {};

TEST_P(Reference, MatchesItsPicture) {
  const render_test::SceneCase& c = GetParam();
  ZelRenderImage image;
  ASSERT_EQ(render_test::RenderCase(c, &image), ZEL_RENDER_OK);
  ZelRenderImage reference;
  const std::string path = std::string(ZELVRML_TEST_DATA) + "/render/" + c.name + ".png";
  ASSERT_TRUE(render_test::ReadPng(path, &reference))
      << path << " is missing: scripts/make_render_references.sh makes it";
  ASSERT_EQ(image.width, reference.width);
  ASSERT_EQ(image.height, reference.height);
  int differing = 0;
  for (size_t p = 0; p + 2 < image.rgb.size(); p += 3) {
    bool differs = false;
    for (size_t k = 0; k < 3; ++k)
      differs = differs ||
                std::abs(int(image.rgb[p + k]) - int(reference.rgb[p + k])) > kChannelTolerance;
    differing += differs;
  }
  EXPECT_LE(differing, kDifferingShare * image.width * image.height)
      << c.name << ": " << differing << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Scenes, Reference, ::testing::ValuesIn(render_test::Cases()),
                         [](const ::testing::TestParamInfo<render_test::SceneCase>& row) {
                           return std::string(row.param.name);
                         });

// The centre of the front view of the red cube is lit red on white.
TEST(Render, RedCubeFacingTheHeadlightIsRed) {
  const render_test::SceneCase& front = render_test::Cases()[1];
  ZelRenderImage image;
  ASSERT_EQ(render_test::RenderCase(front, &image), ZEL_RENDER_OK);
  const size_t centre = 3 * (static_cast<size_t>(image.height / 2) * image.width + image.width / 2);
  EXPECT_GT(image.rgb[centre], 200);
  EXPECT_LT(image.rgb[centre + 1], 40);
  EXPECT_LT(image.rgb[centre + 2], 40);
  EXPECT_EQ(image.rgb[0], 255);  // the corner shows the white background
  EXPECT_EQ(image.rgb[1], 255);
}

TEST(Render, SameSceneGivesTheSameBytes) {
  ZelRenderImage a, b;
  ASSERT_EQ(render_test::RenderCase(render_test::Cases()[8], &a), ZEL_RENDER_OK);
  ASSERT_EQ(render_test::RenderCase(render_test::Cases()[8], &b), ZEL_RENDER_OK);
  std::vector<unsigned char> pa, pb;
  ASSERT_TRUE(ZelEncodeRenderPng(a, &pa));
  ASSERT_TRUE(ZelEncodeRenderPng(b, &pb));
  EXPECT_EQ(pa, pb);
}

TEST(Render, NothingToDrawAndBadSettings) {
  Zel3DBagRep* empty = new Zel3DBagRep;
  ZelRep* reps[] = {empty};
  ZelRenderImage image;
  ZelRenderSettings settings;
  settings.width = 16;
  settings.height = 16;
  EXPECT_EQ(ZelRenderReps(reps, 1, settings, &image), ZEL_RENDER_NOTHING_TO_DRAW);
  EXPECT_TRUE(image.rgb.empty());

  struct Bad {
    int width, height, supersampling, view;
  };
  for (const Bad& bad : {Bad{0, 10, 2, ZEL_RENDER_VIEW_ISO}, Bad{10, 16385, 2, ZEL_RENDER_VIEW_ISO},
                         Bad{10, 10, 0, ZEL_RENDER_VIEW_ISO}, Bad{10, 10, 5, ZEL_RENDER_VIEW_ISO},
                         Bad{10, 10, 2, 99}, Bad{10, 10, 2, ZEL_RENDER_VIEW_CAMERA}}) {
    ZelRenderSettings s;
    s.width = bad.width;
    s.height = bad.height;
    s.supersampling = bad.supersampling;
    s.view = bad.view;
    EXPECT_EQ(ZelRenderReps(reps, 1, s, &image), ZEL_RENDER_BAD_SETTINGS)
        << bad.width << "x" << bad.height << " ss " << bad.supersampling << " view " << bad.view;
  }
  empty->Release();
}

}  // namespace

namespace {

// Every example and every corpus file that loads (leniently) is drawn, or
// has nothing to draw; nothing else happens to any of them.
TEST(Render, EveryLoadableFileIsDrawn) {
  std::vector<std::string> files;
  for (const char* folder : {ZELVRML_SOURCE_DIR "/examples", ZELVRML_SHARED_CORPUS "/real",
                             ZELVRML_SHARED_CORPUS "/gzip"})
    if (DIR* dir = opendir(folder)) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(".wrl") != std::string::npos || name.find(".wrz") != std::string::npos)
          files.push_back(std::string(folder) + "/" + name);
      }
      closedir(dir);
    }
  if (files.size() < 10) GTEST_SKIP() << "the shared corpus is not beside the checkout";
  std::sort(files.begin(), files.end());
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  ZelSetVrmlMessageHandler([](void*, int, int, const char*) {}, nullptr);
  int drawn = 0;
  for (const std::string& path : files) {
    Zel3DBagRep* root = ZelLoadVrml(path.c_str());
    if (!root) continue;
    ZelRenderSettings settings;
    settings.width = 48;
    settings.height = 36;
    settings.edges = true;
    ZelRenderImage image;
    ZelRep* reps[] = {root};
    const int result = ZelRenderReps(reps, 1, settings, &image);
    EXPECT_TRUE(result == ZEL_RENDER_OK || result == ZEL_RENDER_NOTHING_TO_DRAW) << path;
    drawn += result == ZEL_RENDER_OK;
    root->Release();
  }
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  EXPECT_GT(drawn, 40);
}

}  // namespace
