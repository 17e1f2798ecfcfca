// zelvrml_bench_formats FILE [--benchmark_... flags]
//
// Measures the savers on the scene of one VRML 1.0 file (loaded once, in
// metres as the tool reads it):
//   SaveVrml   ZelSaveVrml into a temporary file: the reference;
//   SaveGlb    ZelSaveGltf into a temporary .glb;
//   SaveGltf   ZelSaveGltf into a .gltf with the buffer embedded as base64;
//   SaveObj    ZelSaveObj (with its .mtl);
//   SaveStl    ZelSaveStl.
// Counters: MB/s (10^6 bytes of the VRML input per second, so that the
// savers compare on the same scene), out_MB (size of the main file written),
// peak_MB (resident memory added by the save at its peak: VmHWM, reset
// through /proc/self/clear_refs before the save, less the resident size
// before it) and peak/out (that peak over the size of the file written).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "export/save.h"
#include "formats/save_formats.h"
#include "import/load.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/units.h"

namespace {

constexpr double kMega = 1e6;

std::string gFile;
size_t gFileSize = 0;
std::string gTemp;
Zel3DBagRep* gScene = nullptr;

size_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

size_t StatusBytes(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t kb = 0;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof(line), f))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':')
      kb = std::strtoull(line + n + 1, nullptr, 10);
  std::fclose(f);
  return kb * 1024;
}

bool ResetPeakRss() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Zel3DBagRep* Scene() {
  if (!gScene) {
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_THOUSAND);
    gScene = ZelLoadVrml(gFile.c_str());
  }
  return gScene;
}

void RunSave(benchmark::State& state, const std::string& suffix,
             const std::function<int(ZelRep**, const ZelUnicodeString&)>& save) {
  ZelRep* reps[] = {Scene()};
  if (!reps[0]) {
    state.SkipWithError("the file does not load");
    return;
  }
  const std::string path = gTemp + suffix;
  double seconds = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    // Freed memory goes back to the system first, so that the peak counts
    // what this save takes and not what an earlier one left in the heap.
    malloc_trim(0);
    const size_t before = StatusBytes("VmRSS");
    ResetPeakRss();
    state.ResumeTiming();
    const double t0 = Now();
    const int failed = save(reps, ZelUnicodeString(path));
    seconds += Now() - t0;
    state.PauseTiming();
    const size_t high = StatusBytes("VmHWM");
    peak = high > before ? double(high - before) : 0;
    if (failed) state.SkipWithError("the save failed");
    state.ResumeTiming();
  }
  const double out = double(FileSize(path));
  state.counters["MB/s"] =
      benchmark::Counter(double(gFileSize) / kMega * double(state.iterations()) / seconds);
  state.counters["out_MB"] = out / kMega;
  state.counters["peak_MB"] = peak / kMega;
  state.counters["peak/out"] = out > 0 ? peak / out : 0;
  std::remove(path.c_str());
}

void BM_SaveVrml(benchmark::State& state) {
  RunSave(state, ".wrl", [](ZelRep** reps, const ZelUnicodeString& name) {
    return ZelSaveVrml(reps, 1, nullptr, name, 0);
  });
}
void BM_SaveGlb(benchmark::State& state) {
  RunSave(state, ".glb", [](ZelRep** reps, const ZelUnicodeString& name) {
    return ZelSaveGltf(reps, 1, nullptr, name, 0);
  });
}
void BM_SaveGltf(benchmark::State& state) {
  RunSave(state, ".gltf", [](ZelRep** reps, const ZelUnicodeString& name) {
    return ZelSaveGltf(reps, 1, nullptr, name, 0);
  });
}
void BM_SaveObj(benchmark::State& state) {
  RunSave(state, ".obj",
          [](ZelRep** reps, const ZelUnicodeString& name) { return ZelSaveObj(reps, 1, name, 0); });
}
void BM_SaveStl(benchmark::State& state) {
  RunSave(state, ".stl",
          [](ZelRep** reps, const ZelUnicodeString& name) { return ZelSaveStl(reps, 1, name, 0); });
}

}  // namespace

BENCHMARK(BM_SaveVrml)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGlb)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGltf)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveObj)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStl)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: zelvrml_bench_formats FILE [--benchmark_... flags]\n");
    return 2;
  }
  gFile = argv[1];
  gFileSize = FileSize(gFile);
  if (gFileSize == 0) {
    std::fprintf(stderr, "zelvrml_bench_formats: cannot read %s\n", gFile.c_str());
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  gTemp = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvrml_bench_formats_" +
          std::to_string(getpid());
  benchmark::AddCustomContext("file", gFile);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gScene) gScene->Release();
  std::remove((gTemp + ".mtl").c_str());
  return 0;
}
