// Files that ask for more than can be given: nesting far beyond any real
// model, cyclic USE, image and list sizes that cannot fit in memory, indices
// and counts far outside their lists, oversized tokens, non-finite numbers.
// Each gives the parser's message or is skipped; none crashes, hangs or
// exhausts memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::CollectMessages;
using robustness::CountGeometry;
using robustness::FixturePath;
using robustness::LoadText;
using robustness::ScratchDir;

constexpr int kDeepNesting = 100000;   // far beyond the parser's nesting limit
constexpr int kFineNesting = 200;      // deep, but a plausible model
constexpr size_t kHugeToken = 200000;  // bytes of one number, name or string

enum class Expect { kNoScene, kScene, kEither };

struct LimitCase {
  const char* name;
  std::string body;  // text after the header line, or a whole file starting with "#VRML"
  Expect expect;
  const char* message;  // an error reported that contains this (null: no check)
};

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

const char kTriangle[] = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n";

std::vector<LimitCase> Cases() {
  const std::string big(kHugeToken, '7');
  return {
      {"nesting_beyond_limit",
       Repeat("Separator { ", kDeepNesting) + "Cube { }" + Repeat("}", kDeepNesting),
       Expect::kNoScene, "Nodes nested deeper than 2000 levels"},
      {"nesting_beyond_limit_unclosed", Repeat("Group {\n", kDeepNesting), Expect::kNoScene,
       "Nodes nested deeper than 2000 levels"},
      {"nesting_lod_switch_beyond_limit", Repeat("LOD { Switch { whichChild 0 ", kDeepNesting / 2),
       Expect::kNoScene, "Nodes nested deeper than 2000 levels"},
      {"nesting_within_limit",
       Repeat("Separator { Translation { translation 0.01 0 0 } ", kFineNesting) + "Cube { }" +
           Repeat("}", kFineNesting),
       Expect::kScene, nullptr},
      {"cyclic_use_of_itself", "DEF A Separator { Cube { } USE A }", Expect::kNoScene,
       "inside its own definition"},
      {"cyclic_use_from_a_child", "DEF A Separator { Group { Sphere { } USE A } }",
       Expect::kNoScene, "inside its own definition"},
      {"image_larger_than_memory", "Texture2 { image 32767 32767 4 0xFF 0xFF }", Expect::kNoScene,
       "field \"image\""},
      {"image_byte_count_overflows", "Texture2 { image 30000 30000 2147483647 0x01 }",
       Expect::kNoScene, "field \"image\""},
      {"image_negative_size", "Separator { Texture2 { image -3 4 3 } Cube { } }", Expect::kEither,
       nullptr},
      {"image_pixels_missing", "Separator { Texture2 { image 4 4 3 0xFF 0xFF } Cube { } }",
       Expect::kNoScene, "Couldn't read value for field \"image\""},
      {"point_set_count_beyond_points",
       std::string("Separator { ") + kTriangle + "PointSet { startIndex 2 numPoints 2000000000 } }",
       Expect::kScene, nullptr},
      {"point_set_negative_start",
       std::string("Separator { ") + kTriangle + "PointSet { startIndex -100 numPoints 5 } }",
       Expect::kScene, nullptr},
      {"face_indices_outside_points",
       std::string("Separator { ") + kTriangle +
           "IndexedFaceSet { coordIndex [ 0, 1, 2147483647, -1, -5, 1, 2, -1, 0, 1, 2, -1 ] "
           "normalIndex [ 99999, -7 ] materialIndex [ 2000000000 ] } }",
       Expect::kScene, nullptr},
      {"face_set_per_vertex_normals_short",
       std::string("Separator { ") + kTriangle +
           "Normal { vector [ 0 0 1 ] } NormalBinding { value PER_VERTEX } "
           "MaterialBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 "
           "] } }",
       Expect::kScene, nullptr},
      {"line_indices_outside_points",
       std::string("Separator { ") + kTriangle +
           "MaterialBinding { value PER_VERTEX_INDEXED } "
           "IndexedLineSet { coordIndex [ 0, 2147483647, -1, -9, 1, 2, -1 ] materialIndex [ 5 ] } "
           "}",
       Expect::kScene, nullptr},
      {"huge_number_token", "Cube { width " + big + " }", Expect::kEither, nullptr},
      {"huge_real_token", "Cube { width 0." + big + "e" + big + " }", Expect::kEither, nullptr},
      {"huge_type_name", std::string(kHugeToken, 'A') + " { }", Expect::kNoScene, "Unknown class"},
      {"huge_def_name", "DEF " + std::string(kHugeToken, 'n') + " Cube { }", Expect::kScene,
       nullptr},
      {"huge_string", "Info { string \"" + std::string(kHugeToken, 's') + "\" }", Expect::kScene,
       nullptr},
      {"huge_header_line", "#VRML V1.0 ascii " + std::string(kHugeToken, 'x') + "\nCube { }",
       Expect::kScene, nullptr},
      {"non_finite_coordinates",
       "Separator { Coordinate3 { point [ 1e39 0 0, -1e39 1e39 0, 0 1 1e-50 ] } "
       "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } IndexedLineSet { coordIndex [ 0, 1, 2 ] } "
       "PointSet { } }",
       Expect::kScene, nullptr},
      {"non_finite_transforms",
       "Separator { Transform { scaleFactor 0 0 0 rotation 0 0 0 1e39 } MatrixTransform { matrix "
       "1e39 0 0 0 0 1e39 0 0 0 0 1e39 0 1e39 1e39 1e39 1 } Cube { } Sphere { radius 1e39 } "
       "Cone { bottomRadius -1e39 height 1e39 } Cylinder { radius 1e30 height -1e30 } }",
       Expect::kScene, nullptr},
      {"zero_size_solids",
       "Separator { Cube { width 0 height 0 depth 0 } Sphere { radius 0 } Cone { bottomRadius 0 "
       "height 0 } "
       "Cylinder { radius 0 height 0 } }",
       Expect::kScene, nullptr},
      {"switch_and_lod_indices_outside_children",
       "Separator { Switch { whichChild 2147483647 Cube { } } Switch { whichChild -2147483648 Cube "
       "{ } } "
       "LOD { range [ -1e39, 1e39 ] } }",
       Expect::kScene, nullptr},
      {"end_marker_inside_node", std::string("Separator { Cube { width 1\xff } \xff"),
       Expect::kEither, nullptr},
      {"nul_bytes_inside_node",
       std::string("Separator { Cube { width 1") + std::string(3, '\0') + " } }", Expect::kNoScene,
       nullptr},
  };
}

TEST(Limits, OversizedRequestsAreRefusedOrSkipped) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  for (const LimitCase& c : Cases()) {
    CollectMessages err;
    const bool whole = c.body.compare(0, 5, "#VRML") == 0;
    Zel3DBagRep* root = LoadText((whole ? "" : "#VRML V1.0 ascii\n") + c.body + "\n", dir);
    const std::string messages = err.Text();
    const bool loaded = root != nullptr;
    if (root) {
      CountGeometry(root);  // walk everything the load produced
      root->Release();
    }
    if (c.expect == Expect::kNoScene) {
      EXPECT_FALSE(loaded) << c.name << ": gave a scene";
    }
    if (c.expect == Expect::kScene) {
      EXPECT_TRUE(loaded) << c.name << ": gave no scene; messages:\n" << messages.substr(0, 2000);
    }
    if (c.message) {
      EXPECT_GT(err.Errors(), 0u) << c.name << ": no error reported";
      EXPECT_NE(messages.find(c.message), std::string::npos)
          << c.name << ": expected \"" << c.message << "\" among the messages, got:\n"
          << messages.substr(0, 2000);
    }
  }
}

// Ten USEs per level of a Separator nine levels deep: a file of 1 KB whose
// conversion must stay within ordinary memory, not grow by a factor per level.
TEST(Limits, NestedUseOfSeparatorsStaysBounded) {
  if (!robustness::HeapFiguresMeaningful()) {
    GTEST_SKIP() << "the address-space limit does not apply under AddressSanitizer";
  }
  constexpr rlim_t kAddressSpace = rlim_t{1536} * 1024 * 1024;
  const std::string fixture = FixturePath("use_fanout_separator.wrl");
  const int code = robustness::RunInChild([&fixture]() {
    const rlimit limit = {kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    Zel3DBagRep* root = ZelLoadVrml(fixture.c_str());
    if (!root) return 1;
    root->Release();
    return 0;
  });
  EXPECT_EQ(code, 0) << "use_fanout_separator.wrl: "
                     << (code == 1 ? "gave no scene"
                                   : "ran out of a 1.5 GB address space or crashed");
}

// Scenes of shared bags nine levels deep (10^9 instances of one cube from a
// file of 1 KB) save within ordinary time and disk space. Written out in full
// they would take tens of gigabytes; the Separator scene keeps about 390 000
// distinct reps after the load's allowance for repeated work, and a save that
// writes each of them once needs about 160 MB.
TEST(Limits, SaveOfSharedBagsStaysBounded) {
  constexpr rlim_t kMaxOutput = rlim_t{256} * 1024 * 1024;
  constexpr rlim_t kMaxCpuSeconds = 60;
  const char* const fixtures[] = {"use_fanout_group.wrl", "use_fanout_separator.wrl"};
  for (const char* name : fixtures) {
    ScratchDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string fixture = FixturePath(name);
    const std::string saved = dir.File("saved.wrl");
    const int code = robustness::RunInChild([&fixture, &saved]() {
      Zel3DBagRep* root = ZelLoadVrml(fixture.c_str());
      if (!root) return 1;
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit output = {kMaxOutput, kMaxOutput};
      const rlimit cpu = {kMaxCpuSeconds, kMaxCpuSeconds};
      if (setrlimit(RLIMIT_FSIZE, &output) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) return 2;
      ZelRep* reps[] = {root};
      const int result = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved.c_str()), 0);
      root->Release();
      return result == 0 ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << name << ": "
                       << (code == 1   ? "gave no scene"
                           : code == 3 ? "the save needed more than 256 MB"
                                       : "the save ran out of 60 s of CPU time or crashed");
  }
}

}  // namespace
