// Depth of the conversion: graphs nested more deeply through USE than the
// reader lets node bodies nest stop the conversion with an error, while the
// deepest nesting of bodies still converts.
#include <string>

#include "import/state.h"
#include "parser/node.h"
#include "tests/import/spine_support.h"

using spine_test::loadText;
using spine_test::MessageLog;
using spine_test::Scene;

namespace {

// `levels` grouping nodes, each opened with `open` ("Separator {"), one
// inside the other around `inner`.
std::string nested(const std::string& open, int levels, const std::string& inner) {
  std::string text;
  text.reserve(static_cast<size_t>(levels) * (open.size() + 3) + inner.size());
  for (int i = 0; i < levels; ++i) text += open + "\n";
  text += inner + "\n";
  for (int i = 0; i < levels; ++i) text += "}\n";
  return text;
}

// In one top-level Separator: stages S1..Sn kept in a Switch that shows none of them, each nesting
// `levels` groups around a USE of the stage before it (a Cube in S1); then
// one USE of the last stage, which the conversion follows through them all.
std::string stagedChain(const std::string& open, int stages, int levels) {
  std::string text = "Separator {\nSwitch {\n";
  for (int s = 1; s <= stages; ++s) {
    const std::string inner = s == 1 ? "Cube { }" : "USE S" + std::to_string(s - 1);
    text += "DEF S" + std::to_string(s) + " " + nested(open, levels, inner);
  }
  text += "}\nUSE S" + std::to_string(stages) + "\n}\n";
  return text;
}

struct DepthCase {
  const char* name;
  std::string nodes;
  int converts;  // 1: a scene with the Cube; 0: the load fails with the depth error
};

TEST(Depth, ConversionThroughUseIsBounded) {
  const int bodyLimit = QvNode::kMaxNestingDepth;
  const DepthCase cases[] = {
      {"the deepest nesting of bodies",
       "Separator { Switch { DEF C Cube { } }\n" + nested("Separator {", bodyLimit - 1, "USE C") +
           "}",
       1},
      {"one level deeper through USE",
       "Separator { Switch { DEF C Cube { } DEF D Separator { USE C } }\n" +
           nested("Separator {", bodyLimit - 1, "USE D") + "}",
       0},
      {"short chain of separators", stagedChain("Separator {", 3, 500), 1},
      {"chain of separators", stagedChain("Separator {", 5, 1000), 0},
      {"chain of levels of detail", stagedChain("LOD {", 5, 1000), 0},
      {"chain of groups", stagedChain("Group {", 5, 1000), 0},
      {"chain of switches", stagedChain("Switch { whichChild 0", 3, 1000), 0},
  };
  for (const DepthCase& c : cases) {
    MessageLog log;
    Scene scene = loadText(c.nodes, "depth.wrl", &log);
    if (c.converts) {
      ASSERT_TRUE(scene) << c.name;
      EXPECT_EQ(spine_test::repsOf<ZelSurfacicRep>(scene).size(), 1u) << c.name;
      EXPECT_EQ(log.errors(), "") << c.name;
    } else {
      EXPECT_FALSE(scene) << c.name;
      EXPECT_EQ(log.errors(), std::string(QvState::kTooDeepMessage) + "\n") << c.name;
      EXPECT_STREQ(ZelVrmlLastError(nullptr), QvState::kTooDeepMessage) << c.name;
    }
  }
}

}  // namespace

namespace {

// The reviewers' file: 70 stages of levels of detail nested 1990 deep, each
// USEing the stage before, a graph 140 000 levels deep. The load fails
// cleanly with the depth error; nothing crashes on the way or when the graph
// and the reps made so far are released.
TEST(Depth, GraphOfAHundredAndFortyThousandLevels) {
  MessageLog log;
  Scene scene = loadText(stagedChain("LOD {", 70, 1990), "deep_use.wrl", &log);
  EXPECT_FALSE(scene);
  EXPECT_EQ(log.errors(), std::string(QvState::kTooDeepMessage) + "\n");
}

}  // namespace
