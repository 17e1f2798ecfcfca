// Helpers shared by the libFuzzer targets: a per-process scratch file that
// holds the current input, because the load entry reads from a path.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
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

// What a viewer shows of a scene: triangles, segments and points, and how
// many triangles and segments are robust: large and well shaped enough that
// writing their coordinates with 6 significant digits cannot make them
// degenerate (such thin or tiny ones may vanish in a save and load).
struct Geometry {
  size_t triangles = 0, segments = 0, points = 0;
  size_t robustTriangles = 0, robustSegments = 0;
};

class GeometryCounter : public ZelGeometrySink {
 public:
  explicit GeometryCounter(Geometry& g) : g_(g) {}
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    ++g_.triangles;
    const double ab = Distance(a, b), bc = Distance(b, c), ca = Distance(c, a);
    const double longest = std::max(ab, std::max(bc, ca));
    const double shortest = std::min(ab, std::min(bc, ca));
    const double ux = b.x - double{a.x}, uy = b.y - double{a.y}, uz = b.z - double{a.z};
    const double vx = c.x - double{a.x}, vy = c.y - double{a.y}, vz = c.z - double{a.z};
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const double twiceArea = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (std::isfinite(twiceArea) && shortest > kRelativeSize * Magnitude(a, b, c) &&
        twiceArea > kShape * longest * longest) {
      ++g_.robustTriangles;
    }
  }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    ++g_.segments;
    const double length = Distance(a, b);
    if (std::isfinite(length) && length > kRelativeSize * Magnitude(a, b, b)) ++g_.robustSegments;
  }
  void OnPoint(const ZelMathPointf&) override { ++g_.points; }

 private:
  static constexpr double kRelativeSize = 1e-3;  // against the largest coordinate
  static constexpr double kShape = 1e-2;         // twice the area against the longest edge squared
  static double Distance(const ZelMathPointf& a, const ZelMathPointf& b) {
    const double x = b.x - double{a.x}, y = b.y - double{a.y}, z = b.z - double{a.z};
    return std::sqrt(x * x + y * y + z * z);
  }
  static double Magnitude(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) {
    double m = 0;
    for (const ZelMathPointf* p : {&a, &b, &c}) {
      m = std::max(m, std::max(std::fabs(double{p->x}),
                               std::max(std::fabs(double{p->y}), std::fabs(double{p->z}))));
    }
    return m;
  }
  Geometry& g_;
};

// The save may drop only what is not robust, and never add anything.
inline bool SameGeometry(const Geometry& before, const Geometry& after) {
  return after.points == before.points && after.triangles <= before.triangles &&
         after.triangles >= before.robustTriangles && after.segments <= before.segments &&
         after.segments >= before.robustSegments;
}

// Number of reps a viewer's walk visits, shared containers once per use
// (memoised, so a small file with many USEs is sized without walking it);
// stops growing at `cap`.
inline size_t WalkSize(const ZelRep* rep, std::unordered_map<const ZelRep*, size_t>& memo,
                       size_t cap) {
  if (!rep) return 0;
  const auto found = memo.find(rep);
  if (found != memo.end()) return found->second;
  size_t n = 1;
  if (const auto* bag = dynamic_cast<const Zel3DBagRep*>(rep)) {
    for (int i = 0; i < bag->GetNumberOfChildren() && n < cap; ++i)
      n += WalkSize(bag->GetChild(i), memo, cap);
  } else if (const auto* lod = dynamic_cast<const Zel3DLodRep*>(rep)) {
    for (int i = 0; i < lod->GetNumberOfLevels() && n < cap; ++i)
      n += WalkSize(lod->GetLevel(i), memo, cap);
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
