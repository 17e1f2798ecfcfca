// What `zelvrml info` reports about a file: rep counts and world-space
// geometry of a loaded scene (the node counts come from the load itself).
//
// Usage:
//   SceneStats stats;
//   CollectGeometry(root, 0.001f, stats);          // root from a load
//   CountShownReps(root);                          // reps only, fast
// Neither call takes ownership of anything it is given. Non-finite
// coordinates are counted with their primitive but left out of the box and
// the area, so every reported number is finite.
//
// Scenes that place shared bags many times (a bag of bags of bags, each used
// ten times) can show billions of primitives from a small file. The counts
// are always exact: they are added up once per shared rep, times the number
// of places where it is shown. The box and the area come from a full walk
// while it visits at most kExactWalkBudget reps and primitives; beyond that
// they are combined from each shared rep's own box and area, placed by the
// bag matrices: the box then contains the exact one (it is exact under
// translations and scales along the axes) and the area is exact under
// rotations, translations and uniform scales. `approximate` says so. Counts
// beyond 2^64 - 1 stay at that value and set `saturated`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ZelRep;

namespace zelvrml::tool {

struct SceneStats {
  // Node type name (as written in the file for unknown types) -> count.
  // Each node of the file counts once, however often it is used.
  std::map<std::string, long> nodes;
  // Rep class name -> count, every time the rep is shown.
  std::map<std::string, std::uint64_t> reps;
  std::uint64_t triangles = 0;
  std::uint64_t segments = 0;
  std::uint64_t points = 0;
  bool hasBox = false;
  float boxMin[3] = {0, 0, 0};
  float boxMax[3] = {0, 0, 0};
  double area = 0;
  // Distinct texture images (equal pixels count once).
  long textures = 0;
  // Distinct graphic materials that carry a texture image.
  long texturedReps = 0;
  // The box and the area were combined from shared reps, not walked in full.
  bool approximate = false;
  // A count went beyond what 64 bits hold.
  bool saturated = false;
};

// Reps and primitives that the full world-space walk may visit.
constexpr std::uint64_t kExactWalkBudget = 50000000;

// Counts the scene as a viewer shows it, with `unitScale` applied after the
// root's own matrix, and adds up reps, primitives, box, area and textures
// (see above for scenes too large to walk in full).
void CollectGeometry(const ZelRep* root, float unitScale, SceneStats& stats);

// The number of reps the scene shows, each once per place where it is shown
// (a save writes at least a line for each), without looking at geometry.
// Stops at 2^64 - 1.
std::uint64_t CountShownReps(const ZelRep* root);

}  // namespace zelvrml::tool
