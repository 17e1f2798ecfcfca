// Loading (and saving) the same rich file a few hundred times holds no more
// memory at the end than after the first rounds: nothing of a load or a save
// stays behind. The leak checker of the sanitizer build covers the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::FixturePath;
using robustness::HeapInUse;
using robustness::ScratchDir;

constexpr int kWarmUpRounds = 20;
constexpr int kRounds = 300;
// Allowed growth between the warm-up and the end: allocator noise only.
constexpr size_t kHeapSlack = 16 * 1024;
constexpr size_t kRssSlack = 1024 * 1024;

size_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t value = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      value = std::strtoull(line + 6, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}

struct Round {
  const char* name;
  bool save;  // save the loaded scene before releasing it
};

const Round kRoundKinds[] = {
    {"load", false},
    {"load_and_save", true},
};

TEST(Memory, RepeatedLoadsHoldNothing) {
  const std::string fixture = FixturePath("rich_scene.wrl");
  ScratchDir dir;
  const std::string out = dir.File("saved.wrl");
  for (const Round& kind : kRoundKinds) {
    size_t heapAfterWarmUp = 0, rssAfterWarmUp = 0;
    for (int round = 0; round < kRounds; ++round) {
      if (round == kWarmUpRounds) {
        heapAfterWarmUp = HeapInUse();
        rssAfterWarmUp = ResidentBytes();
      }
      Zel3DBagRep* root = ZelLoadVrml(fixture.c_str());
      ASSERT_NE(root, nullptr) << kind.name << ": round " << round;
      if (kind.save) {
        ZelRep* reps[] = {root};
        ASSERT_EQ(ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(out.c_str()), 1), 0) << kind.name;
      }
      root->Release();
    }
    if (!robustness::HeapFiguresMeaningful()) continue;  // the leak checker judges instead
    const size_t heap = HeapInUse(), rss = ResidentBytes();
    EXPECT_LE(heap, heapAfterWarmUp + kHeapSlack)
        << kind.name << ": heap grew from " << heapAfterWarmUp << " to " << heap << " bytes";
    EXPECT_LE(rss, rssAfterWarmUp + kRssSlack) << kind.name << ": resident memory grew from "
                                               << rssAfterWarmUp << " to " << rss << " bytes";
  }
}

}  // namespace
