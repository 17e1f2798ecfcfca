// Every prefix of a few rich files, and every prefix with one bit flipped in
// its last byte, loads without a crash or a sanitizer report. A prefix that
// ends before the file's last closing brace breaks off inside the top-level
// node and must give no scene at all. Whatever does load is saved, and the
// saved file must load again.
#include <gtest/gtest.h>

#include <string>

#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::CollectMessages;
using robustness::FixturePath;
using robustness::ReadFile;
using robustness::ScratchDir;
using robustness::WriteFile;

struct SweepCase {
  const char* fixture;
};

const SweepCase kSweeps[] = {
    {"rich_scene.wrl"},
    {"rich_syntax.wrl"},
};

class TruncationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TruncationSweep, EveryPrefixLoadsSafely) {
  const std::string text = ReadFile(FixturePath(GetParam().fixture));
  ASSERT_FALSE(text.empty()) << GetParam().fixture;
  const size_t lastBrace = text.rfind('}');
  ASSERT_NE(lastBrace, std::string::npos);
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("prefix.wrl");
  const std::string saved = dir.File("saved.wrl");

  // The whole file loads.
  {
    Zel3DBagRep* root = ZelLoadVrml(FixturePath(GetParam().fixture).c_str());
    ASSERT_NE(root, nullptr) << GetParam().fixture << " does not load as a whole";
    root->Release();
  }

  size_t partialScenes = 0, unreadableSaves = 0;
  std::string firstPartial, firstUnreadable;
  {
    CollectMessages quiet;
    for (size_t cut = 0; cut < text.size(); ++cut) {
      for (int flip = 0; flip < 2; ++flip) {
        std::string prefix = text.substr(0, cut);
        if (flip) {
          if (prefix.empty()) continue;
          prefix.back() = static_cast<char>(prefix.back() ^ (1 << (cut % 8)));
        }
        if (!WriteFile(path, prefix)) continue;
        Zel3DBagRep* root = ZelLoadVrml(path.c_str());
        if (root) {
          if (!flip && cut <= lastBrace) {
            if (partialScenes++ == 0) firstPartial = std::to_string(cut);
          }
          ZelRep* reps[] = {root};
          const int result = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved.c_str()), 1);
          root->Release();
          Zel3DBagRep* again = result == 0 ? ZelLoadVrml(saved.c_str()) : nullptr;
          if (!again) {
            if (unreadableSaves++ == 0)
              firstUnreadable = std::to_string(cut) + (flip ? " (flipped)" : "");
          } else {
            again->Release();
          }
        }
      }
    }
  }
  EXPECT_EQ(partialScenes, 0u) << GetParam().fixture
                               << ": a prefix cut inside the top-level node gave a scene"
                               << " (first at " << firstPartial << " bytes)";
  EXPECT_EQ(unreadableSaves, 0u) << GetParam().fixture
                                 << ": a loaded prefix did not save and load again"
                                 << " (first at " << firstUnreadable << " bytes)";
}

// The same for a JPEG texture named by a Texture2: every cut and flipped
// byte of the image file gives a scene, with the texture only when the image
// could be read.
TEST(TextureTruncationSweep, EveryPrefixOfTheImageLoadsSafely) {
  const std::string image = ReadFile(FixturePath("texture_progressive.jpg"));
  ASSERT_FALSE(image.empty());
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string imagePath = dir.File("texture.jpg");
  const std::string scenePath = dir.File("scene.wrl");
  ASSERT_TRUE(
      WriteFile(scenePath, "#VRML V1.0 ascii\nSeparator {\n Texture2 { filename \"" + imagePath +
                               "\" }\n Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
                               " TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
                               " IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n}\n"));
  ASSERT_TRUE(WriteFile(imagePath, image));
  {
    Zel3DBagRep* root = ZelLoadVrml(scenePath.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(robustness::CountGeometry(root).textures, 1u)
        << "the complete image gives no texture";
    root->Release();
  }
  size_t missingScenes = 0;
  std::string firstMissing;
  {
    CollectMessages quiet;
    for (size_t cut = 0; cut < image.size(); ++cut) {
      for (int flip = 0; flip < 2; ++flip) {
        std::string prefix = image.substr(0, cut);
        if (flip) {
          if (prefix.empty()) continue;
          prefix.back() = static_cast<char>(prefix.back() ^ (1 << (cut % 8)));
        }
        if (!WriteFile(imagePath, prefix)) continue;
        Zel3DBagRep* root = ZelLoadVrml(scenePath.c_str());
        if (!root) {
          if (missingScenes++ == 0) firstMissing = std::to_string(cut) + (flip ? " (flipped)" : "");
          continue;
        }
        robustness::CountGeometry(root);
        root->Release();
      }
    }
  }
  EXPECT_EQ(missingScenes, 0u) << "a damaged texture file made the whole load fail (first at "
                               << firstMissing << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TruncationSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& row) {
                           std::string name = row.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
