// Calls on several threads at once give exactly what they give one after the
// other: loads of different files converted to every output format, loads
// with different per-call options, and a host thread changing its numeric
// locale while others load and save.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZelVisVRML.h"
#include "export/save_options.h"

namespace {

constexpr int kThreads = 6;
// Corpus files above this size are left to the corpus tests: the thread
// tests run under ThreadSanitizer too.
constexpr long kMaxCorpusFile = 400 * 1024;

std::string readFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
  }
  return bytes;
}

std::string tempDir() {
  static const std::string dir = [] {
    std::string d = testing::TempDir() + "zelvrml_threads_" + std::to_string(getpid()) + "/";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

std::vector<std::string> filesIn(const std::string& folder, const char* suffix, long maxSize) {
  std::vector<std::string> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() < std::strlen(suffix) ||
        name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) != 0)
      continue;
    struct stat st;
    const std::string path = folder + "/" + name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxSize)
      out.push_back(path);
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

// The inputs: the examples and the smaller real files of the corpus.
std::vector<std::string> inputs() {
  std::vector<std::string> files = filesIn(ZELVRML_SOURCE_DIR "/examples", ".wrl", 1L << 30);
  const std::vector<std::string> corpus =
      filesIn(ZELVRML_SHARED_CORPUS "/real", ".wrl", kMaxCorpusFile);
  files.insert(files.end(), corpus.begin(), corpus.end());
  return files;
}

struct Messages {
  std::vector<std::string> lines;
  static void collect(void* context, const ZelVrmlMessage* m) {
    static_cast<Messages*>(context)->lines.push_back(
        std::string(m->severity == ZEL_VRML_ERROR ? "E " : "W ") + std::to_string(m->line) + " " +
        m->text + (m->file ? std::string(" @") + m->file : std::string()));
  }
};

// Everything one input gives: the load's messages and facts, and the bytes
// of each output.
struct Result {
  std::string messages;
  std::string vrml, glb, obj, mtl, stl, png;
  bool loaded = false;
};

bool operator==(const Result& a, const Result& b) {
  return a.loaded == b.loaded && a.messages == b.messages && a.vrml == b.vrml && a.glb == b.glb &&
         a.obj == b.obj && a.mtl == b.mtl && a.stl == b.stl && a.png == b.png;
}

// The parts in which two results differ, for failure messages.
std::string differences(const Result& a, const Result& b) {
  std::string out;
  if (a.loaded != b.loaded) out += " loaded";
  if (a.messages != b.messages) out += " messages:\n" + a.messages + "--\n" + b.messages;
  if (a.vrml != b.vrml) out += " vrml";
  if (a.glb != b.glb) out += " glb";
  if (a.obj != b.obj) out += " obj";
  if (a.mtl != b.mtl) out += " mtl";
  if (a.stl != b.stl) out += " stl";
  if (a.png != b.png) out += " png";
  return out;
}

std::string withoutName(std::string text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
    text.replace(at, name.size(), "NAME");
  return text;
}

// Loads `path` with `read` and writes it in every format into `out` (a
// prefix of paths); a load's file names are stripped from its messages so
// that the results of different folders compare.
Result convert(const std::string& path, const std::string& out, const ZelVrmlReadOptions& read) {
  Result r;
  Messages log;
  ZelVrmlReadOptions options = read;
  options.messageHandler = &Messages::collect;
  options.messageContext = &log;
  ZelVrmlLoadInfo info;
  Zel3DBagRep* root = ZelLoadVrmlWithOptions(path.c_str(), &options, &info);
  for (const std::string& line : log.lines) r.messages += line + "\n";
  for (const auto& count : info.nodeCounts)
    r.messages += count.first + "=" + std::to_string(count.second) + "\n";
  r.messages += info.error + "\n";
  if (!root) return r;
  r.loaded = true;

  ZelVrmlWriteOptions write;
  ZelInitVrmlWriteOptions(&write);
  Messages saveLog;
  write.messageHandler = &Messages::collect;
  write.messageContext = &saveLog;
  ZelRep* reps[] = {root};
  if (ZelSaveVrmlWithOptions(reps, 1, nullptr, ZelUnicodeString((out + ".wrl").c_str()), 0,
                             &write) == 0)
    r.vrml = readFile(out + ".wrl");
  if (ZelSaveGltfWithOptions(reps, 1, nullptr, ZelUnicodeString((out + ".glb").c_str()), 0,
                             &write) == 0)
    r.glb = readFile(out + ".glb");
  if (ZelSaveObjWithOptions(reps, 1, ZelUnicodeString((out + ".obj").c_str()), 0, &write) == 0) {
    // The obj and mtl name their side files after the output.
    const std::string stem = out.substr(out.rfind('/') + 1);
    r.obj = withoutName(readFile(out + ".obj"), stem);
    r.mtl = withoutName(readFile(out + ".mtl"), stem);
  }
  if (ZelSaveStlWithOptions(reps, 1, ZelUnicodeString((out + ".stl").c_str()), 0, &write) == 0)
    r.stl = readFile(out + ".stl");
  ZelRenderSettings settings;
  settings.width = 48;
  settings.height = 36;
  settings.supersampling = 1;
  ZelRenderImage image;
  std::vector<unsigned char> png;
  if (ZelRenderRepsWithOptions(reps, 1, settings, &image, &write) == ZEL_RENDER_OK &&
      ZelEncodeRenderPng(image, &png))
    r.png.assign(png.begin(), png.end());
  for (const std::string& line : saveLog.lines) r.messages += line + "\n";
  root->Release();
  return r;
}

ZelVrmlReadOptions readOptions(int profile, int unit) {
  ZelVrmlReadOptions o;
  ZelInitVrmlReadOptions(&o);
  o.profile = profile;
  o.unit = unit;
  return o;
}

// Runs job(i) for i in 0..count-1 on kThreads threads, each taking the next
// index in turn.
template <class Job>
void onThreads(int count, Job job) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < count; i = next++) job(i);
    });
  for (std::thread& t : threads) t.join();
}

TEST(Threads, ConcurrentConversionsEqualSequentialOnes) {
  const std::vector<std::string> files = inputs();
  ASSERT_FALSE(files.empty());
  if (files.size() < 10) GTEST_LOG_(INFO) << "the shared corpus is absent: examples only";
  const ZelVrmlReadOptions lenient = readOptions(ZEL_VRML_PROFILE_LENIENT, 0);
  const int n = static_cast<int>(files.size());
  std::vector<Result> sequential(n), concurrent(n);
  for (int i = 0; i < n; ++i)
    sequential[i] = convert(files[i], tempDir() + "s" + std::to_string(i), lenient);
  onThreads(n, [&](int i) {
    concurrent[i] = convert(files[i], tempDir() + "c" + std::to_string(i), lenient);
  });
  int loaded = 0;
  for (int i = 0; i < n; ++i) {
    loaded += sequential[i].loaded;
    EXPECT_TRUE(concurrent[i] == sequential[i])
        << files[i] << differences(concurrent[i], sequential[i]);
  }
  EXPECT_GT(loaded, n / 2);
}

// The same files with different profiles and units on different threads at
// once: each call keeps its own.
TEST(Threads, PerCallOptionsStayWithTheirCall) {
  std::vector<std::string> files = filesIn(ZELVRML_SOURCE_DIR "/examples", ".wrl", 1L << 30);
  ASSERT_FALSE(files.empty());
  // A file that only the lenient profile reads, so that the profiles differ.
  const std::string lenientOnly = tempDir() + "lenient_only.wrl";
  if (std::FILE* f = std::fopen(lenientOnly.c_str(), "wb")) {
    std::fputs("#VRML V1.0 ascii\nSeparator { DrawStyle { style LINES } Cube { } }\n", f);
    std::fclose(f);
  }
  files.push_back(lenientOnly);
  struct Variant {
    int profile, unit;
  };
  const Variant variants[] = {{ZEL_VRML_PROFILE_EXACT, 0},
                              {ZEL_VRML_PROFILE_LENIENT, 0},
                              {ZEL_VRML_PROFILE_EXACT, 1},
                              {ZEL_VRML_PROFILE_LENIENT, 2}};
  const int perFile = static_cast<int>(sizeof variants / sizeof variants[0]);
  const int n = static_cast<int>(files.size()) * perFile;
  auto run = [&](int i, const char* tag) {
    const Variant& v = variants[i % perFile];
    return convert(files[i / perFile], tempDir() + tag + std::to_string(i),
                   readOptions(v.profile, v.unit));
  };
  std::vector<Result> sequential(n), concurrent(n);
  for (int i = 0; i < n; ++i) sequential[i] = run(i, "ps");
  onThreads(n, [&](int i) { concurrent[i] = run(i, "pc"); });
  for (int i = 0; i < n; ++i)
    EXPECT_TRUE(concurrent[i] == sequential[i]) << files[i / perFile] << " variant " << i % perFile
                                                << differences(concurrent[i], sequential[i]);
  // The options took effect: the unit scales the saved file, the profile
  // decides whether the lenient-only file loads.
  const int cube = 0;  // examples/cube.wrl comes first
  EXPECT_NE(sequential[cube * perFile].vrml, sequential[cube * perFile + 2].vrml);
  const int last = static_cast<int>(files.size()) - 1;
  EXPECT_FALSE(sequential[last * perFile].loaded);
  EXPECT_TRUE(sequential[last * perFile + 1].loaded);
}

// A host thread that switches its numeric locale to one with a decimal comma
// while other threads load and save changes nothing in what they write.
TEST(Threads, NumericLocaleOfAnotherThreadChangesNothing) {
  const std::string path = ZELVRML_SOURCE_DIR "/examples/house.wrl";
  const ZelVrmlReadOptions exact = readOptions(ZEL_VRML_PROFILE_EXACT, 0);
  const Result before = convert(path, tempDir() + "locale_before", exact);
  ASSERT_TRUE(before.loaded);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  std::setlocale(LC_NUMERIC, "C");
  std::atomic<bool> done{false};
  std::thread host([&] {
    // The global locale of the process, as a host would set it.
    while (!done) {
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
      std::setlocale(LC_NUMERIC, "C");
    }
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  });
  std::vector<Result> during(8);
  onThreads(static_cast<int>(during.size()), [&](int i) {
    during[i] = convert(path, tempDir() + "locale_" + std::to_string(i), exact);
  });
  done = true;
  host.join();
  // And once more with the comma locale in effect for the whole process.
  const Result after = convert(path, tempDir() + "locale_after", exact);
  std::setlocale(LC_NUMERIC, "C");
  for (const Result& r : during) EXPECT_TRUE(r == before);
  EXPECT_TRUE(after == before);
}

}  // namespace
