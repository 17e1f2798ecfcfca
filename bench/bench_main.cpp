// zelvrml_bench FILE [--benchmark_... flags]
//
// Measures, on one VRML 1.0 file and in one run:
//   Floor            read in 64 KiB blocks, split into tokens, convert every
//                    number with std::from_chars: the speed no parser of this
//                    format can beat on this machine;
//   Parse            QvDB::read alone (node graph built, then destroyed);
//   Load             ZelLoadVrml (parse, conversion, triangulation, normals);
//   SaveSnprintf     the numbers of the saved file written with snprintf
//                    ("%g" / "%d", the output templates' own formatting) into
//                    one buffer: the baseline that the save must not lose to;
//   Save             ZelSaveVrml of the loaded scene into a temporary file;
//   FacetBuilder     the facet mapping builder alone (no file): one list of
//                    n x n quads over an (n+1) x (n+1) grid, normals computed.
// Counters: MB/s (10^6 bytes of input per second; of output for the save and
// its baseline), speed ratios against the floor (parse/floor, load/floor:
// floor time divided by the time measured, computed from the median floor
// time of this run), the save's speed relative to the snprintf baseline,
// peak resident memory of a load over the file size, and the heap held by
// the node graph and by the reps, each over the file size.
//
// Memory is measured with glibc's mallinfo2 (heap in use) and /proc
// (VmRSS, VmHWM, reset through /proc/self/clear_refs before each load).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "export/save.h"
#include "import/load.h"
#include "parser/input.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/reps.h"
#include "platform/system.h"

namespace {

using namespace zel_bench_floor;

constexpr double kMega = 1e6;

std::string gFile;
size_t gFileSize = 0;
std::string gSavePath;

// Mean seconds per iteration of each repetition, per benchmark.
std::map<std::string, std::vector<double>> gTimes;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// A "kB" line of /proc/self/status, in bytes.
size_t StatusBytes(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t value = 0;
  const size_t keyLen = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
      value = std::strtoull(line + keyLen + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}

// Makes VmHWM restart from the current resident size; false when the kernel
// does not allow it.
bool ResetPeakRss() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// ---- parse and load ----------------------------------------------------------

// Reads the whole file into a node graph; returns the root (or null).
QvNode* ParseFile(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return nullptr;
  std::vector<char> streamBuffer(kBlockSize);
  std::setvbuf(f, streamBuffer.data(), _IOFBF, streamBuffer.size());
  QvDB::init();
  QvNode* root = nullptr;
  int ok = 0;
  {
    QvInput in;
    in.setFilePointer(f);
    ok = QvDB::read(&in, root);
  }
  std::fclose(f);
  if (!ok && root) {
    root->removeReference();
    root = nullptr;
  }
  return root;
}

// The loaded scene, kept for the save benchmarks.
Zel3DBagRep* gScene = nullptr;
std::vector<std::pair<bool, double>> gSavedNumbers;  // (is real, value)

Zel3DBagRep* Scene() {
  if (!gScene) gScene = ZelLoadVrml(gFile.c_str());
  return gScene;
}

int SaveScene(Zel3DBagRep* scene) {
  ZelRep* reps[] = {scene};
  return ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(gSavePath.c_str()), 0);
}

// Numbers of the saved file, in order, for the snprintf baseline.
bool CollectSavedNumbers() {
  if (!gSavedNumbers.empty()) return true;
  Zel3DBagRep* scene = Scene();
  if (!scene || SaveScene(scene) != 0) return false;
  FILE* f = std::fopen(gSavePath.c_str(), "rb");
  if (!f) return false;
  std::string text;
  std::vector<char> block(kBlockSize);
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) text.append(block.data(), got);
  std::fclose(f);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const unsigned char cls = kClasses.cls[static_cast<unsigned char>(*p)];
    if (cls != kToken) {
      ++p;
      continue;
    }
    const char* q = p;
    while (q < end && kClasses.cls[static_cast<unsigned char>(*q)] == kToken) ++q;
    const char c = *p;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      const bool real =
          std::find_if(p, q, [](char ch) { return ch == '.' || ch == 'e' || ch == 'E'; }) != q;
      double v = 0;
      std::from_chars(p, q, v);
      gSavedNumbers.emplace_back(real, v);
    }
    p = q;
  }
  return true;
}

void Record(benchmark::State& state, const char* name, double seconds) {
  if (state.iterations() > 0)
    gTimes[name].push_back(seconds / static_cast<double>(state.iterations()));
}

// Speed relative to the floor: floor time over this benchmark's time.
void SetFloorRatio(benchmark::State& state, const char* counter, double seconds) {
  const double floor = Median(gTimes["Floor"]);
  if (floor > 0 && seconds > 0) {
    state.counters[counter] = floor / (seconds / static_cast<double>(state.iterations()));
  }
}

void SetMegabytesPerSecond(benchmark::State& state, size_t bytes) {
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(bytes) / kMega * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_Floor(benchmark::State& state) {
  double seconds = 0;
  FloorTotals totals;
  for (auto _ : state) {
    totals = FloorTotals();
    const double t0 = Now();
    if (!FloorScan(gFile.c_str(), totals)) {
      state.SkipWithError("cannot read the file");
      return;
    }
    seconds += Now() - t0;
    benchmark::DoNotOptimize(totals.sum);
  }
  Record(state, "Floor", seconds);
  SetMegabytesPerSecond(state, gFileSize);
  state.counters["numbers"] = static_cast<double>(totals.numbers);
}

void BM_Parse(benchmark::State& state) {
  double seconds = 0;
  size_t graphBytes = 0;
  for (auto _ : state) {
    const size_t heapBefore = HeapInUse();
    const double t0 = Now();
    QvNode* root = ParseFile(gFile.c_str());
    seconds += Now() - t0;
    if (!root) {
      state.SkipWithError("the file does not parse");
      return;
    }
    state.PauseTiming();
    graphBytes = HeapInUse() - heapBefore;
    state.ResumeTiming();
    root->removeReference();
  }
  Record(state, "Parse", seconds);
  SetMegabytesPerSecond(state, gFileSize);
  SetFloorRatio(state, "parse/floor", seconds);
  state.counters["graph/size"] = static_cast<double>(graphBytes) / static_cast<double>(gFileSize);
}

void BM_Load(benchmark::State& state) {
  double seconds = 0;
  size_t repBytes = 0, peak = 0, peakDelta = 0;
  const bool canResetPeak = ResetPeakRss();
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const size_t rssBefore = StatusBytes("VmRSS");
    ResetPeakRss();
    const size_t heapBefore = HeapInUse();
    state.ResumeTiming();
    const double t0 = Now();
    Zel3DBagRep* root = ZelLoadVrml(gFile.c_str());
    seconds += Now() - t0;
    if (!root) {
      state.SkipWithError("the file does not load");
      return;
    }
    state.PauseTiming();
    repBytes = HeapInUse() - heapBefore;
    peak = StatusBytes("VmHWM");
    peakDelta = peak > rssBefore ? peak - rssBefore : 0;
    state.ResumeTiming();
    root->Release();
  }
  Record(state, "Load", seconds);
  SetMegabytesPerSecond(state, gFileSize);
  SetFloorRatio(state, "load/floor", seconds);
  const double size = static_cast<double>(gFileSize);
  state.counters["reps/size"] = static_cast<double>(repBytes) / size;
  if (canResetPeak) {
    // Peak of the whole process during the load, and the part the load added.
    state.counters["peakRSS/size"] = static_cast<double>(peak) / size;
    state.counters["loadRSS/size"] = static_cast<double>(peakDelta) / size;
  }
}

void BM_SaveSnprintf(benchmark::State& state) {
  if (!CollectSavedNumbers()) {
    state.SkipWithError("the file does not load or save");
    return;
  }
  // Room for the longest "%g" / "%d" text of every number and a blank.
  std::vector<char> out(gSavedNumbers.size() * 16 + 1);
  double seconds = 0;
  size_t written = 0;
  for (auto _ : state) {
    const double t0 = Now();
    char* p = out.data();
    char* const end = p + out.size();
    for (const auto& [real, v] : gSavedNumbers) {
      const int n =
          real ? std::snprintf(p, static_cast<size_t>(end - p), "%g ", v)
               : std::snprintf(p, static_cast<size_t>(end - p), "%d ", static_cast<int>(v));
      if (n > 0 && n < end - p) p += n;
    }
    seconds += Now() - t0;
    written = static_cast<size_t>(p - out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Record(state, "SaveSnprintf", seconds);
  SetMegabytesPerSecond(state, written);
  state.counters["numbers"] = static_cast<double>(gSavedNumbers.size());
}

void BM_Save(benchmark::State& state) {
  Zel3DBagRep* scene = Scene();
  if (!scene) {
    state.SkipWithError("the file does not load");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = Now();
    const int result = SaveScene(scene);
    seconds += Now() - t0;
    if (result != 0) {
      state.SkipWithError("the save failed");
      return;
    }
  }
  Record(state, "Save", seconds);
  SetMegabytesPerSecond(state, FileSize(gSavePath));
  const double baseline = Median(gTimes["SaveSnprintf"]);
  if (baseline > 0 && seconds > 0) {
    state.counters["save/snprintf"] =
        baseline / (seconds / static_cast<double>(state.iterations()));
  }
}

void BM_FacetBuilder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int side = n + 1;
  std::vector<float> grid;
  grid.reserve(static_cast<size_t>(side) * side * 3);
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      grid.push_back(static_cast<float>(i));
      grid.push_back(static_cast<float>(j));
      grid.push_back(0.25f * std::sin(0.05f * static_cast<float>(i)) *
                     std::cos(0.07f * static_cast<float>(j)));
    }
  }
  const ZelRGBA colour = {200, 100, 50, 255};
  const int noNormals[4] = {-1, -1, -1, -1};
  for (auto _ : state) {
    ZelVisMapping mapping;
    Zel3DBagRep* root = new Zel3DBagRep;
    mapping.SetBagRepRoot(root);
    mapping.StartFacetList(1);
    mapping.SetPointList(side * side, grid.data(), 1);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const int a = j * side + i;
        const int quad[4] = {a, a + 1, a + side + 1, a + side};
        mapping.AddPolygon(colour, 4, quad, noNormals, 1);
      }
    }
    ZelSurfacicRep* rep = mapping.EndFacetList(2);
    if (rep) rep->Release();
    root->Release();
  }
  state.counters["quads/s"] =
      benchmark::Counter(static_cast<double>(n) * n * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The benchmarks run in this order, so that the ratios find their reference.
BENCHMARK(BM_Floor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSnprintf)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacetBuilder)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: zelvrml_bench FILE [--benchmark_... flags]\n"
                 "  FILE: a VRML 1.0 file, for instance made by zelvrml_genvrml\n");
    return 2;
  }
  gFile = argv[1];
  gFileSize = FileSize(gFile);
  if (gFileSize == 0) {
    std::fprintf(stderr, "zelvrml_bench: cannot read %s\n", gFile.c_str());
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  gSavePath = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvrml_bench_save_" +
              std::to_string(getpid()) + ".wrl";
  benchmark::AddCustomContext("file", gFile);
  benchmark::AddCustomContext("file_MB", std::to_string(static_cast<double>(gFileSize) / kMega));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gScene) gScene->Release();
  std::remove(gSavePath.c_str());
  return 0;
}
