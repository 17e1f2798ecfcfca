// Every prefix of a few rich files, and every prefix with one bit flipped in
// its last byte, loads without a crash or a sanitizer report. A prefix that
// ends before the file's last closing brace breaks off inside the top-level
// node and must give no scene at all.
#include <gtest/gtest.h>

#include <string>

#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::FixturePath;
using robustness::ReadFile;
using robustness::ScratchDir;
using robustness::SilenceOutput;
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

  // The whole file loads.
  {
    Zel3DBagRep* root = ZelLoadVrml(FixturePath(GetParam().fixture).c_str());
    ASSERT_NE(root, nullptr) << GetParam().fixture << " does not load as a whole";
    root->Release();
  }

  size_t partialScenes = 0;
  std::string firstPartial;
  {
    SilenceOutput quiet;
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
          root->Release();
        }
      }
    }
  }
  EXPECT_EQ(partialScenes, 0u) << GetParam().fixture << ": a prefix cut inside the top-level node gave a scene"
                               << " (first at " << firstPartial << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TruncationSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           std::string name = info.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
