// Helpers shared by the libFuzzer targets: a per-process scratch file that
// holds the current input, because the load entry reads from a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/reps.h"
#include "platform/scene_walk.h"

namespace zelvrml_fuzz {

// A path in $TMPDIR (or /tmp) unique to this process; `tag` tells the files
// of one target apart.
inline std::string ScratchPath(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zelvrml_fuzz_" + tag + "_" +
         std::to_string(static_cast<long>(getpid())) + ".wrl";
}

// Replaces the file's contents with the bytes; false when it cannot.
inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Stops the run with a message that libFuzzer records as a finding.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "zelvrml fuzz finding: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

// What a viewer shows of a scene: triangles, segments and points.
struct Geometry {
  size_t triangles = 0, segments = 0, points = 0;
  bool operator==(const Geometry& o) const {
    return triangles == o.triangles && segments == o.segments && points == o.points;
  }
};

class GeometryCounter : public ZelGeometrySink {
 public:
  explicit GeometryCounter(Geometry& g) : g_(g) {}
  void OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) override { ++g_.triangles; }
  void OnSegment(const ZelMathPointf&, const ZelMathPointf&) override { ++g_.segments; }
  void OnPoint(const ZelMathPointf&) override { ++g_.points; }

 private:
  Geometry& g_;
};

// Number of reps a viewer's walk visits, shared containers once per use
// (memoised, so a small file with many USEs is sized without walking it);
// stops growing at `cap`.
inline size_t WalkSize(const ZelRep* rep, std::unordered_map<const ZelRep*, size_t>& memo, size_t cap) {
  if (!rep) return 0;
  const auto found = memo.find(rep);
  if (found != memo.end()) return found->second;
  size_t n = 1;
  if (const auto* bag = dynamic_cast<const Zel3DBagRep*>(rep)) {
    for (int i = 0; i < bag->GetNumberOfChildren() && n < cap; ++i) n += WalkSize(bag->GetChild(i), memo, cap);
  } else if (const auto* lod = dynamic_cast<const Zel3DLodRep*>(rep)) {
    for (int i = 0; i < lod->GetNumberOfLevels() && n < cap; ++i) n += WalkSize(lod->GetLevel(i), memo, cap);
  }
  if (n > cap) n = cap;
  memo.emplace(rep, n);
  return n;
}

// The scene's geometry, or false when walking it would take too long.
inline bool MeasureGeometry(const ZelRep* root, Geometry& g) {
  constexpr size_t kMaxWalk = 20000;
  std::unordered_map<const ZelRep*, size_t> memo;
  if (WalkSize(root, memo, kMaxWalk) >= kMaxWalk) return false;
  GeometryCounter counter(g);
  ZelWalkGeometry(root, counter);
  return true;
}

}  // namespace zelvrml_fuzz
