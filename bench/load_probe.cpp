// zelvrml_loadprobe MODE FILE [THREADS] [SAVE]
//
// One measurement per process, so that the peak resident memory is the
// load's own and runs of different thread counts can be interleaved:
//   floor   the floor of FILE (blocks, tokens, numbers; see floor.h)
//   load    ZelLoadVrml of FILE with THREADS import threads (default 1);
//           with SAVE, the scene is then written there with ZelSaveVrml
//           (outside the times)
// Prints one JSON object: the mode, the thread count, wall and CPU time of
// the measured step in milliseconds (CPU of all the process's threads), the
// process's peak resident size in bytes (ru_maxrss), the file size and, for
// a load, the number of top-level children of the scene. With the
// environment variable ZELVRML_PROBE_LENIENT=1 the load reads in the
// lenient profile.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/floor.h"
#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

long long PeakRssBytes() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<long long>(ru.ru_maxrss) * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "floor") != 0 && std::strcmp(argv[1], "load") != 0)) {
    std::fprintf(stderr, "usage: zelvrml_loadprobe floor|load FILE [THREADS] [SAVE]\n");
    return 2;
  }
  const bool load = std::strcmp(argv[1], "load") == 0;
  const char* path = argv[2];
  const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
  struct stat st;
  if (stat(path, &st) != 0) {
    std::fprintf(stderr, "zelvrml_loadprobe: cannot read '%s'\n", path);
    return 1;
  }
  ZelSetVrmlImportThreads(threads);
  const char* lenient = std::getenv("ZELVRML_PROBE_LENIENT");
  if (lenient && std::strcmp(lenient, "1") == 0) ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  int children = -1;
  const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
  Zel3DBagRep* scene = nullptr;
  if (load) {
    scene = ZelLoadVrml(path);
    if (!scene) {
      std::fprintf(stderr, "zelvrml_loadprobe: load of '%s' failed\n", path);
      return 1;
    }
    children = scene->GetNumberOfChildren();
  } else {
    zel_bench_floor::FloorTotals totals;
    if (!zel_bench_floor::FloorScan(path, totals)) return 1;
    children = static_cast<int>(totals.numbers % 2);  // keeps the scan
  }
  const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
  const long long peak = PeakRssBytes();
  if (scene && argc > 4) {
    ZelRep* reps[] = {scene};
    if (ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(argv[4]), 0) != 0) {
      std::fprintf(stderr, "zelvrml_loadprobe: save to '%s' failed\n", argv[4]);
      return 1;
    }
  }
  std::printf(
      "{\"mode\": \"%s\", \"threads\": %d, \"wall_ms\": %.2f, \"cpu_ms\": %.2f, "
      "\"peak_rss\": %lld, \"file\": %lld, \"children\": %d}\n",
      argv[1], threads, 1e3 * wall, 1e3 * cpu, peak, static_cast<long long>(st.st_size), children);
  // The scene is left to the process's end: its release is no part of a load.
  std::fflush(stdout);
  std::_Exit(0);
}
