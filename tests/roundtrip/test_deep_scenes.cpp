// Deep scenes that a load produces save, and the saved file loads back with
// the same geometry: Separators and WWWAnchors nested up to the reader's
// limit (an anchor makes two bags), Separators with something after each,
// levels of detail in levels of detail. A rep graph deepened through shared
// bags far beyond any file fails the save cleanly, without a crash. The
// files are generated here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "export/makers.h"
#include "export/output_file.h"
#include "export/save.h"
#include "import/load.h"
#include "parser/node.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "deep_scenes_" + std::to_string(getpid()) + "_" + name;
}

// Collects the library's messages while alive (nothing is printed).
class Messages {
 public:
  Messages() { ZelSetVrmlMessageHandler(&Messages::Collect, this); }
  ~Messages() { ZelSetVrmlMessageHandler(nullptr, nullptr); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  const std::string& Text() const { return text_; }

 private:
  static void Collect(void* context, int, int line, const char* message) {
    std::string& text = static_cast<Messages*>(context)->text_;
    text += std::to_string(line) + ": " + message + "\n";
  }
  std::string text_;
};

struct Triangles : ZelGeometrySink {
  size_t count = 0;
  void OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) override {
    ++count;
  }
};

size_t TriangleCount(const Zel3DBagRep* scene) {
  Triangles t;
  ZelWalkGeometry(scene, t);
  return t.count;
}

Zel3DBagRep* LoadText(const std::string& text, const std::string& path) {
  std::ofstream(path, std::ios::binary) << text;
  return ZelLoadVrml(path.c_str());
}

const char kHeader[] = "#VRML V1.0 ascii\n";
const int kReaderLimit = QvNode::kMaxNestingDepth;

TEST(DeepScenes, EveryDeepSceneThatLoadsSavesAndLoadsBack) {
  struct Case {
    const char* name;
    std::string text;
    size_t triangles;
  } cases[] = {
      {"1991 nested Separators", Repeat("Separator { ", 1991) + "Cube { }" + Repeat(" }", 1991),
       12},
      {"996 nested WWWAnchors",
       Repeat("WWWAnchor { name \"a.wrl\" ", 996) + "Cube { }" + Repeat(" }", 996), 12},
      {"Separators as deep as a file may nest them",
       Repeat("Separator { ", kReaderLimit - 1) + "Cube { }" + Repeat(" }", kReaderLimit - 1), 12},
      {"WWWAnchors as deep as a file may nest them",
       Repeat("WWWAnchor { ", kReaderLimit - 1) + "Cube { }" + Repeat(" }", kReaderLimit - 1), 12},
      // A Cube after every inner Separator: those keep their Separators,
      // the two bags of the load around them do not need theirs.
      {"Separators each followed by a Cube",
       Repeat("Separator { ", kReaderLimit - 4) + "Cube { }" +
           Repeat(" } Cube { }", kReaderLimit - 5) + " }",
       12 * static_cast<size_t>(kReaderLimit - 4)},
      {"levels of detail inside levels of detail",
       Repeat("LOD { range [ 10 ] ", 1500) + "Cube { } Sphere { }" + Repeat(" }", 1500), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Messages messages;
    const std::string input = TempPath("input.wrl"), saved = TempPath("saved.wrl");
    Zel3DBagRep* first = LoadText(kHeader + c.text + "\n", input);
    ASSERT_NE(first, nullptr) << messages.Text().substr(0, 2000);
    EXPECT_EQ(TriangleCount(first), c.triangles);

    ZelOutputFile out;
    ASSERT_TRUE(out.Open(saved.c_str()));
    ZelRep* reps[] = {first};
    EXPECT_EQ(ZelSaveVrmlToOutput(reps, 1, nullptr, &out, 0), 0) << out.ErrorText();
    EXPECT_TRUE(out.Commit()) << out.ErrorText();
    first->Release();

    Zel3DBagRep* second = ZelLoadVrml(saved.c_str());
    EXPECT_NE(second, nullptr) << "the saved file does not load back: " << messages.Text();
    if (second) {
      EXPECT_EQ(TriangleCount(second), c.triangles);
      second->Release();
    }
    EXPECT_EQ(messages.Text(), "");
    std::remove(input.c_str());
    std::remove(saved.c_str());
  }
}

// 70 stages of 2000 nested bags, each stage's deepest bag holding the stage
// above twice: 140 000 levels through shared bags, as a file whose DEFs each
// USE the one before makes them. The save refuses it with a reason and
// leaves no file; it neither crashes nor walks the 2^70 paths.
TEST(DeepScenes, GraphDeepenedThroughSharedBagsFailsTheSaveCleanly) {
  constexpr int kStages = 70;
  constexpr int kStageDepth = 2000;
  std::vector<Zel3DBagRep*> bags;  // the test's own reference of every bag
  bags.reserve(static_cast<size_t>(kStages) * kStageDepth);
  Zel3DBagRep* below = nullptr;
  for (int stage = 0; stage < kStages; ++stage) {
    Zel3DBagRep* top = new Zel3DBagRep;
    bags.push_back(top);
    Zel3DBagRep* bag = top;
    for (int i = 1; i < kStageDepth; ++i) {
      Zel3DBagRep* child = new Zel3DBagRep;
      bags.push_back(child);
      bag->AddChild(child);
      bag = child;
    }
    if (below) {
      bag->AddChild(below);
      bag->AddChild(below);
    }
    below = top;
  }
  const std::string path = TempPath("shared.wrl");
  ZelOutputFile out;
  ASSERT_TRUE(out.Open(path.c_str()));
  ZelRep* reps[] = {below};
  EXPECT_EQ(ZelSaveVrmlToOutput(reps, 1, nullptr, &out, 0), 1);
  EXPECT_FALSE(out.Commit());
  EXPECT_NE(std::string(out.ErrorText()).find(std::to_string(kZelVrmlMaxContainerNesting)),
            std::string::npos)
      << out.ErrorText();
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "a file was left";
  // Released from the top down (the last stage first, each stage from its
  // top), every bag is destroyed while the test still holds its children, so
  // no release recurses through the levels.
  for (int stage = kStages - 1; stage >= 0; --stage) {
    for (int i = 0; i < kStageDepth; ++i)
      bags[static_cast<size_t>(stage) * kStageDepth + i]->Release();
  }
}

}  // namespace
