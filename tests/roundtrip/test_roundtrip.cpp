// Round trip of whole scenes: load a file, save the scene with "ZelVrmlUnit"
// set to "mm" (so the file keeps the scene's own units), load the saved file
// and compare what a viewer would show of the two scenes: the same world-space
// triangles, segments and points, within 1e-5 of the scene's size. Placement
// by nested bags (transforms, USEd groups, mirrors) is covered by comparing in
// world space. Runs over every example and every test scene.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/save.h"
#include "import/load.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/settings.h"

namespace {

constexpr float kRelativeTolerance = 1e-5f;

struct RepRelease {
  void operator()(ZelRep* rep) const {
    if (rep) rep->Release();
  }
};
using Scene = std::unique_ptr<Zel3DBagRep, RepRelease>;

struct Geometry : ZelGeometrySink {
  std::vector<std::vector<ZelMathPointf>> triangles, segments;
  std::vector<ZelMathPointf> points;
  int textures = 0;
  // Triangles of reps that carry a texture, and the sizes of the distinct
  // texture images (width, height, components).
  size_t texturedTriangles = 0;
  std::set<std::vector<int>> imageSizes;
  bool inTexturedRep = false;
  ZelMathPointf low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};

  void grow(const ZelMathPointf& p) {
    low = ZelMathPointf(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = ZelMathPointf(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  void OnRep(const ZelRep&, int) override { inTexturedRep = false; }
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    if (inTexturedRep) ++texturedTriangles;
    triangles.push_back({a, b, c});
    grow(a), grow(b), grow(c);
  }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    segments.push_back({a, b});
    grow(a), grow(b);
  }
  void OnPoint(const ZelMathPointf& p) override {
    points.push_back(p);
    grow(p);
  }
  void OnTextureMaterial(const ZelRep&, const ZelGraphicMaterial& material) override {
    ++textures;
    inTexturedRep = true;
    const ZelTexturePixelImage* image = material.GetTextureImage();
    imageSizes.insert({image->GetWidth(), image->GetHeight(), image->GetFormat() + 1});
  }
  // The largest extent of the bounding box (1 for a scene without extent).
  float size() const {
    const float extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    return extent > 0 ? extent : 1.0f;
  }
};

Geometry geometryOf(const Zel3DBagRep* scene) {
  Geometry g;
  ZelWalkGeometry(scene, g);
  return g;
}

bool samePoint(const ZelMathPointf& a, const ZelMathPointf& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

// Same element: triangles up to a rotation of their corners (the winding is
// kept), segments in either direction, points as they are.
bool sameElement(const std::vector<ZelMathPointf>& a, const std::vector<ZelMathPointf>& b,
                 float tolerance) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  for (size_t shift = 0; shift < n; ++shift) {
    bool all = true;
    for (size_t k = 0; k < n && all; ++k) all = samePoint(a[k], b[(k + shift) % n], tolerance);
    if (all) return true;
  }
  if (n == 2) return samePoint(a[0], b[1], tolerance) && samePoint(a[1], b[0], tolerance);
  return false;
}

ZelMathPointf centre(const std::vector<ZelMathPointf>& e) {
  ZelMathPointf c;
  for (const ZelMathPointf& p : e) c = ZelMathPointf(c.x + p.x, c.y + p.y, c.z + p.z);
  const float inverse = 1.0f / static_cast<float>(e.size());
  return ZelMathPointf(c.x * inverse, c.y * inverse, c.z * inverse);
}

std::string describe(const std::vector<ZelMathPointf>& e) {
  std::ostringstream out;
  for (const ZelMathPointf& p : e) out << "(" << p.x << " " << p.y << " " << p.z << ")";
  return out.str();
}

// Compares two multisets of elements: every element of `before` is matched
// with a distinct equal element of `after`. Returns the first unmatched
// element, or an empty text.
std::string compareMultisets(const std::vector<std::vector<ZelMathPointf>>& before,
                             const std::vector<std::vector<ZelMathPointf>>& after,
                             float tolerance) {
  // Candidates are found by the x of their centre, sorted.
  std::vector<std::pair<float, size_t>> keys;
  for (size_t i = 0; i < after.size(); ++i) keys.emplace_back(centre(after[i]).x, i);
  std::sort(keys.begin(), keys.end());
  std::vector<char> used(after.size(), 0);
  for (const auto& element : before) {
    const float x = centre(element).x;
    auto it =
        std::lower_bound(keys.begin(), keys.end(), std::make_pair(x - 2 * tolerance, size_t(0)));
    bool found = false;
    for (; it != keys.end() && it->first <= x + 2 * tolerance; ++it) {
      if (used[it->second] || !sameElement(element, after[it->second], tolerance)) continue;
      used[it->second] = 1;
      found = true;
      break;
    }
    if (!found) return describe(element);
  }
  return std::string();
}

std::vector<std::vector<ZelMathPointf>> asElements(const std::vector<ZelMathPointf>& points) {
  std::vector<std::vector<ZelMathPointf>> out;
  for (const ZelMathPointf& p : points) out.push_back({p});
  return out;
}

// Every .wrl file of a folder, sorted.
std::vector<std::string> wrlFiles(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wrl") == 0)
        out.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> scenes() {
  std::vector<std::string> all = wrlFiles(std::string(ZELVRML_SOURCE_DIR) + "/examples");
  for (const std::string& f : wrlFiles(std::string(ZELVRML_TEST_DATA) + "/roundtrip"))
    all.push_back(f);
  return all;
}

// The scenes that the other subsystems' tests use. Some of them are meant
// not to load (bad headers, parse errors: see kFilesThatDoNotLoad); the
// robustness fixtures are stress inputs of their own tests.
std::vector<std::string> fixtures() {
  std::vector<std::string> all;
  if (DIR* dir = opendir(ZELVRML_TEST_DATA)) {
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name[0] != '.' && name != "roundtrip" && name != "robustness") folders.push_back(name);
    }
    closedir(dir);
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders)
      for (const std::string& f : wrlFiles(std::string(ZELVRML_TEST_DATA) + "/" + folder))
        all.push_back(f);
  }
  return all;
}

// The real third-party files, when the shared corpus is present.
std::vector<std::string> corpus() { return wrlFiles(std::string(ZELVRML_SHARED_CORPUS) + "/real"); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The files that do not load in the exact profile, by folder and name: a
// bad header, a parse error, and the real files that the exact reading
// refuses (see the corpus's NOTES.md). Any other file must load, and these
// must not: a file that starts or stops loading fails the test until this
// list says so.
const char* const kFilesThatDoNotLoad[] = {
    "real/005_graspit_harvard_faux_commentsonly.wrl",
    "real/010_blender249_kit_sideboard.wrl",
    "real/011_kautham_bronco_pointset.wrl",
    "real/013_off2vrml_glass_1995.wrl",
    "real/015_kautham_kuka_hybrid_toolkit.wrl",
    "real/016_kautham_bronco_hybrid_3mb.wrl",
    "real/024_kautham_ah_support_cylinder_toolkit.wrl",
    "real/025_kautham_ur5_base_axis_cone_cylinder.wrl",
    "real/026_kautham_rtx90_base_mobile_cube.wrl",
    "real/028_handwritten_cube_malformed_nospaces.wrl",
    "real/029_synthia_globalfield_connections_cp1253.wrl",
    "real/030_synthia_globalfield_small_oldrev.wrl",
    "real/035_kautham_tx90_wrist_units_2p7mb.wrl",
    "real/040_geoffpack_w2_asciitext_fontstyle_texture2.wrl",
    "real/043_geoffpack_camera_multiple_perspectivecameras.wrl",
    "real/046_geoffpack_template_all_nodes_header_suffix.wrl",
    "tools/bad_header.wrl",
    "tools/parse_error.wrl",
};

// "folder/name" of a path.
std::string folderAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;
  const size_t parent = path.rfind('/', slash - 1);
  return path.substr(parent == std::string::npos ? 0 : parent + 1);
}

bool expectedNotToLoad(const std::string& path) {
  const std::string key = folderAndName(path);
  for (const char* name : kFilesThatDoNotLoad) {
    if (key == name) return true;
  }
  return false;
}

// Each case in the exact profile, with "ZelVrmlUnit" set to "mm", and with
// the library's messages collected instead of printed.
class RoundTrip : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("ZelVrmlUnit");
    hadUnit_ = old != nullptr;
    if (old) oldUnit_ = old;
    setenv("ZelVrmlUnit", "mm", 1);
    oldProfile_ = ZelGetVrmlImportProfile();
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
    ZelSetVrmlMessageHandler(&RoundTrip::Collect, &messages_);
  }
  void TearDown() override {
    ZelSetVrmlMessageHandler(nullptr, nullptr);
    ZelSetVrmlImportProfile(oldProfile_);
    if (hadUnit_)
      setenv("ZelVrmlUnit", oldUnit_.c_str(), 1);
    else
      unsetenv("ZelVrmlUnit");
  }
  const std::string& messages() const { return messages_; }

 private:
  static void Collect(void* context, int, int line, const char* message) {
    std::string& text = *static_cast<std::string*>(context);
    if (text.size() < 4000) text += std::to_string(line) + ": " + message + "\n";
  }
  bool hadUnit_ = false;
  std::string oldUnit_;
  int oldProfile_ = ZEL_VRML_PROFILE_EXACT;
  std::string messages_;
};

TEST_P(RoundTrip, SameGeometryAfterSaveAndLoad) {
  const std::string path = GetParam();
  Scene first(ZelLoadVrml(path.c_str()));
  // Real files and other tests' fixtures may hold no geometry or name
  // textures that cannot be used; the project's own scenes must do neither.
  const std::string roundtripData = std::string(ZELVRML_TEST_DATA) + "/roundtrip/";
  const bool real = path.find("/corpus/") != std::string::npos ||
                    (path.compare(0, std::strlen(ZELVRML_TEST_DATA), ZELVRML_TEST_DATA) == 0 &&
                     path.compare(0, roundtripData.size(), roundtripData) != 0);
  if (expectedNotToLoad(path)) {
    EXPECT_FALSE(first) << path << " loads now: take it off the list of files that do not load";
    return;
  }
  ASSERT_TRUE(first) << "cannot load " << path << ":\n" << messages();

  char saved[] = "/tmp/zelvrml_roundtrip_XXXXXX";
  const int fd = mkstemp(saved);
  ASSERT_GE(fd, 0);
  close(fd);
  ZelRep* reps[] = {first.get()};
  ASSERT_EQ(ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved), 0), 0);
  const std::string savedText = readAll(saved);
  Scene second(ZelLoadVrml(saved));
  unlink(saved);
  ASSERT_TRUE(second) << "the saved file does not load back:\n" << savedText.substr(0, 4000);

  const Geometry before = geometryOf(first.get());
  const Geometry after = geometryOf(second.get());
  if (!real) {
    EXPECT_GT(before.triangles.size() + before.segments.size() + before.points.size(), 0u)
        << "empty scene";
  }
  ASSERT_EQ(after.triangles.size(), before.triangles.size());
  ASSERT_EQ(after.segments.size(), before.segments.size());
  ASSERT_EQ(after.points.size(), before.points.size());

  const float tolerance = kRelativeTolerance * before.size();
  std::string missing = compareMultisets(before.triangles, after.triangles, tolerance);
  EXPECT_EQ(missing, "") << "triangle lost or moved";
  missing = compareMultisets(before.segments, after.segments, tolerance);
  EXPECT_EQ(missing, "") << "segment lost or moved";
  missing = compareMultisets(asElements(before.points), asElements(after.points), tolerance);
  EXPECT_EQ(missing, "") << "point lost or moved";

  // Textures: a file with a usable Texture2 gives texture materials, and
  // the save keeps them: the same triangles are textured after the round
  // trip, with images of the same sizes. (The saved file may spread a rep's
  // faces over several reps, so reps are not counted.)
  if (!real && readAll(path).find("Texture2") != std::string::npos) {
    EXPECT_GT(before.textures, 0);
  }
  EXPECT_EQ(after.texturedTriangles, before.texturedTriangles) << "textured triangles";
  EXPECT_EQ(after.imageSizes, before.imageSizes) << "texture images";
}

std::string sceneName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  const size_t slash = name.rfind('/');
  const size_t parent = slash == std::string::npos ? std::string::npos : name.rfind('/', slash - 1);
  name = name.substr(parent == std::string::npos ? 0 : parent + 1);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RoundTrip, ::testing::ValuesIn(scenes()), sceneName);
INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::ValuesIn(fixtures()), sceneName);
// Files of the real corpus that do not load are listed in kFilesThatDoNotLoad.
INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::ValuesIn(corpus()), sceneName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RoundTrip);

}  // namespace
