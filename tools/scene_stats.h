// What `zelvrml info` reports about a file: node counts from a parse, and
// rep counts and world-space geometry from a loaded scene.
//
// Usage:
//   SceneStats stats;
//   CountNodes(path, stats);                       // parse only
//   CollectGeometry(root, 0.001f, stats);          // root from ZelLoadVrml
// Neither call takes ownership of anything it is given. Non-finite
// coordinates are counted with their primitive but left out of the box and
// the area, so every reported number is finite.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ZelRep;

namespace zeltool {

struct SceneStats {
  // Node type name (as written in the file for unknown types) -> count.
  // Each node of the file counts once, however often it is used.
  std::map<std::string, long> nodes;
  // Rep class name -> count, every time the rep is shown.
  std::map<std::string, long> reps;
  std::uint64_t triangles = 0;
  std::uint64_t segments = 0;
  std::uint64_t points = 0;
  bool hasBox = false;
  float boxMin[3] = {0, 0, 0};
  float boxMax[3] = {0, 0, 0};
  double area = 0;
  // Distinct graphic materials that carry a texture image.
  long textures = 0;
};

// Parses the file (no conversion) with the parser's messages silenced, and
// counts its nodes by type. Returns false when the file could not be opened
// or parsed completely; the counts then hold what was read.
bool CountNodes(const std::string& path, SceneStats& stats);

// Walks the scene as a viewer shows it, with `unitScale` applied after the
// root's own matrix, and adds up reps, primitives, box, area and textures.
void CollectGeometry(const ZelRep* root, float unitScale, SceneStats& stats);


}  // namespace zeltool
