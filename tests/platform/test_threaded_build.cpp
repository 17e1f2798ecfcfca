// Face sets built on worker threads give the scene that one thread builds:
// every corpus file, example and benchmark shape (small sizes) is loaded
// with 1 and with 4 import threads, in both profiles, and the two saves
// must be the same bytes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/save.h"
#include "import/load.h"
#include "platform/mapping.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace {

std::vector<std::string> WrlFiles(const std::string& folder) {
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string TempDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/zelvrml_threads_XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// The save of `path` loaded with `threads` import threads; "" when the file
// does not load (the same must then hold for every thread count).
std::string LoadAndSave(const std::string& path, int threads) {
  ZelSetVrmlImportThreads(threads);
  Zel3DBagRep* scene = ZelLoadVrml(path.c_str());
  ZelSetVrmlImportThreads(1);
  if (!scene) return "";
  const std::string out = TempDir() + "/saved.wrl";
  ZelRep* reps[] = {scene};
  const int failed = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(out.c_str()), 0);
  scene->Release();
  if (failed) return "save failed";
  const std::string text = ReadAll(out);
  std::remove(out.c_str());
  return text;
}

void ExpectSameSaves(const std::vector<std::string>& files) {
  for (const int profile : {ZEL_VRML_PROFILE_EXACT, ZEL_VRML_PROFILE_LENIENT}) {
    ZelSetVrmlImportProfile(profile);
    for (const std::string& f : files) {
      SCOPED_TRACE(f + (profile == ZEL_VRML_PROFILE_EXACT ? " (exact)" : " (lenient)"));
      const std::string one = LoadAndSave(f, 1);
      const std::string four = LoadAndSave(f, 4);
      EXPECT_EQ(one.size(), four.size());
      EXPECT_TRUE(one == four) << "the saves differ";
    }
  }
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
}

// One facet list of a strip of n quads on the builder, its rep added to the
// current bag; returns the rep (the bag holds it). Strips of odd n carry
// colours per vertex; the point, normal and colour arrays are overwritten
// once the list has ended.
ZelSurfacicRep* AddStrip(ZelVisMapping& mapping, int n) {
  std::vector<float> points;
  for (int i = 0; i <= n; ++i)
    points.insert(points.end(), {float(i), 0, 0, float(i), 1, 0.1f * float(i % 3)});
  std::vector<float> normals = {0, 0, 1, 0, 1, 0};
  std::vector<ZelRGBA> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  mapping.StartFacetList(1);
  mapping.SetPointList(static_cast<int>(points.size() / 3), points.data(), 1);
  mapping.SetNormalList(2, normals.data(), 1);
  mapping.SetColorList(3, colours.data());
  for (int i = 0; i < n; ++i) {
    const int quad[] = {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1};
    const int given[] = {i % 5 == 0 ? 0 : -1, -1, -1, i % 7 == 0 ? 1 : -1};
    const int tint[] = {i % 3, (i + 1) % 3, i % 4 == 0 ? 9 : 0, 1};
    mapping.AddPolygon(ZelRGBA{10, 20, 30, 255}, 4, quad, given, n % 2 ? tint : nullptr, 1);
  }
  ZelSurfacicRep* rep = mapping.EndFacetList(2);
  points.assign(points.size(), -7.0f);
  normals.assign(normals.size(), -7.0f);
  colours.assign(colours.size(), ZelRGBA{});
  if (rep) {
    mapping.AddChildToCurrentBag(rep);
    rep->Release();
  }
  return rep;
}

// The strips of n0, n0 + 1, ... quads, built with `threads` threads.
Zel3DBagRep* Strips(int threads, int count, int n0) {
  ZelSetVrmlImportThreads(threads);
  Zel3DBagRep* root = new Zel3DBagRep;
  {
    ZelVisMapping mapping;
    mapping.SetBagRepRoot(root);
    for (int k = 0; k < count; ++k) AddStrip(mapping, n0 + k);
  }
  ZelSetVrmlImportThreads(1);
  return root;
}

template <typename T>
bool SameArray(const T* a, const T* b, size_t n) {
  return (!a && !b) || (a && b && std::memcmp(a, b, n * sizeof(T)) == 0);
}

// Small lists go to the workers in batches, one of 70,000 quads is built in
// parts: the buffers are those of one thread, byte for byte.
TEST(ThreadedBuild, BuffersAreThoseOfOneThread) {
  for (const int n0 : {200, 70000}) {
    SCOPED_TRACE(n0);
    const int count = n0 == 200 ? 60 : 2;
    Zel3DBagRep* one = Strips(1, count, n0);
    Zel3DBagRep* four = Strips(4, count, n0);
    ASSERT_EQ(one->GetNumberOfChildren(), count);
    ASSERT_EQ(four->GetNumberOfChildren(), count);
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE(k);
      auto* a = static_cast<ZelSurfacicRep*>(one->GetChild(k));
      auto* b = static_cast<ZelSurfacicRep*>(four->GetChild(k));
      const ZelVizVertexBuffer* va = a->GetVertexBuffer();
      const ZelVizVertexBuffer* vb = b->GetVertexBuffer();
      ASSERT_NE(va, nullptr);
      ASSERT_NE(vb, nullptr);
      ASSERT_EQ(va->GetVertexCount(), vb->GetVertexCount());
      ASSERT_EQ(va->GetTriangleCount(), vb->GetTriangleCount());
      const size_t v = static_cast<size_t>(va->GetVertexCount());
      EXPECT_TRUE(SameArray(va->GetVertices(), vb->GetVertices(), 3 * v));
      EXPECT_TRUE(SameArray(va->GetNormals(), vb->GetNormals(), 3 * v));
      EXPECT_TRUE(SameArray(va->GetColors(), vb->GetColors(), v));
      EXPECT_EQ(va->GetColors() != nullptr, (n0 + k) % 2 == 1);
      EXPECT_TRUE(SameArray(va->GetTriangles(), vb->GetTriangles(),
                            3 * static_cast<size_t>(va->GetTriangleCount())));
      ASSERT_EQ(a->GeomNumberOfFaces(), b->GeomNumberOfFaces());
      EXPECT_TRUE(a->GetGraphicAttributeSet() == b->GetGraphicAttributeSet());
      ASSERT_NE(b->GetBoundingElement(), nullptr);
      EXPECT_EQ(a->GetBoundingElement()->GetRadius(), b->GetBoundingElement()->GetRadius());
    }
    one->Release();
    four->Release();
  }
}

TEST(ThreadedBuild, RepsAreHandedOutAndFilledLater) {
  ZelSetVrmlImportThreads(4);
  std::vector<ZelSurfacicRep*> reps;
  Zel3DBagRep* root = new Zel3DBagRep;
  {
    ZelVisMapping mapping;
    mapping.SetBagRepRoot(root);
    for (int k = 0; k < 40; ++k) reps.push_back(AddStrip(mapping, 200 + k));
    mapping.StartFacetList(1);
    EXPECT_EQ(mapping.EndFacetList(2), nullptr) << "a list without triangles has no rep";
    ASSERT_EQ(root->GetNumberOfChildren(), 40);
    const ZelGraphicAttributeSet handedOut = reps.back()->GetGraphicAttributeSet();
    EXPECT_EQ(handedOut.GetRed(), 10u) << "the rep carries its colour from the start";
    EXPECT_EQ(handedOut.GetType(), 2u);
    mapping.FinishPendingLists();
    for (int k = 0; k < 40; ++k) {
      SCOPED_TRACE(k);
      ZelSurfacicRep* rep = reps[static_cast<size_t>(k)];
      ASSERT_EQ(root->GetChild(k), rep) << "in the order the lists ended";
      ASSERT_NE(rep->GetVertexBuffer(), nullptr);
      EXPECT_EQ(rep->GetVertexBuffer()->GetTriangleCount(), 2 * (200 + k));
      EXPECT_EQ(rep->GetVertexBuffer()->GetVertices()[0], 0.0f) << "read before the change";
      EXPECT_NE(rep->GetBoundingElement(), nullptr);
      ASSERT_EQ(rep->GeomNumberOfFaces(), 1);
      EXPECT_TRUE(*rep->GeomFaceAttribut(0) == rep->GetGraphicAttributeSet());
    }
    // Lists still pending when the scene is dropped are built and released
    // with the builder.
    root->Release();
    root = new Zel3DBagRep;
    mapping.SetBagRepRoot(root);
    for (int k = 0; k < 40; ++k) AddStrip(mapping, 300);
    root->Release();
    root = nullptr;
  }
  ZelSetVrmlImportThreads(1);
}

TEST(ThreadedBuild, ExamplesAndFixturesSaveAsWithOneThread) {
  std::vector<std::string> files = WrlFiles(std::string(ZELVRML_SOURCE_DIR) + "/examples");
  for (const char* folder : {"/roundtrip", "/import"})
    for (const std::string& f : WrlFiles(std::string(ZELVRML_TEST_DATA) + folder))
      files.push_back(f);
  ASSERT_FALSE(files.empty());
  ExpectSameSaves(files);
}

TEST(ThreadedBuild, CorpusSavesAsWithOneThread) {
  const std::vector<std::string> files = WrlFiles(std::string(ZELVRML_SHARED_CORPUS) + "/real");
  if (files.empty()) GTEST_SKIP() << "the shared corpus is not present at " ZELVRML_SHARED_CORPUS;
  ExpectSameSaves(files);
}

// The benchmark shapes, generated small: a mixed scene of many lists, many
// small shapes, and one mesh large enough to be split between the workers.
TEST(ThreadedBuild, BenchmarkShapesSaveAsWithOneThread) {
  const std::string generators = std::string(ZELVRML_SOURCE_DIR) + "/../shared/bench";
  const char* python = "/usr/bin/python3";
  if (!Exists(generators + "/gen_shapes.py") || !Exists(python))
    GTEST_SKIP() << "the benchmark generators (" << generators << ") or " << python
                 << " are not present";
  const std::string dir = TempDir();
  const struct {
    const char* file;
    std::string command;
  } shapes[] = {
      {"mixed.wrl", "gen_large.py --mb 1.5 --seed 2 --out "},
      {"small.wrl", "gen_shapes.py small --mb 0.5 --out "},
      {"hugecol.wrl", "gen_shapes.py hugecol --mb 3 --out "},
  };
  std::vector<std::string> files;
  for (const auto& s : shapes) {
    const std::string out = dir + "/" + s.file;
    const std::string command = std::string(python) + " " + generators + "/" + s.command + out +
                                " > /dev/null 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    files.push_back(out);
  }
  ExpectSameSaves(files);
  for (const std::string& f : files) std::remove(f.c_str());
}

}  // namespace
