// Scene geometry as flat arrays for the module, taken through the library's
// world-space walk (platform/scene_walk.h).
//
//   SceneGeometry geometry;
//   WalkScene(root, unitScale, geometry);     // box, counts, lines, points, leaf reps
//   MeshArrays mesh;
//   for (const RepInstance& leaf : geometry.instances)
//     if (leaf.triangles > 0) ExtractMesh(leaf, colourMap, true, mesh);
//
// The walk decides what is shown and where (bag matrices, the first level of
// a level-of-detail rep, no-show reps left out); each leaf rep it reaches is
// one instance. A leaf's triangles are read from the rep's own faces, with
// their shared vertices, normals, texture coordinates and colours; a leaf
// whose faces do not give the walk's own triangles (a primitive of a kind the
// reader does not know) gets the walk's triangles instead, as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/attributes.h"
#include "platform/matrix.h"

class ZelColorMap;
class ZelRep;

namespace zelvrml::python {

// One leaf rep where the walk shows it.
struct RepInstance {
  const ZelRep* rep = nullptr;
  Zel4x4Matrix world;  // rep coordinates to the scene's (unit scale included)
  bool imposed = false;
  ZelGraphicAttributeSet imposedSet;  // the colour a bag above imposes
  long long triangles = 0;            // as the walk shows them
  std::vector<float> segments;        // scene coordinates, 6 floats a segment
  std::vector<float> points;          // scene coordinates, 3 floats a point
};

struct SceneGeometry {
  std::vector<RepInstance> instances;  // leaves that show anything
  long long triangles = 0, segments = 0, points = 0;
  bool hasBox = false;  // finite coordinates only
  float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
};

// Walks `root` (its own matrix, then a uniform `unitScale`).
void WalkScene(const ZelRep* root, float unitScale, SceneGeometry& out);

// Triangles of one instance: positions and unit normals (3 floats a vertex),
// RGBA colours a vertex, texture coordinates (2 floats a vertex, VRML's s and
// t; empty when no face has its own) and indices (3 a triangle,
// counterclockwise). `world` places them by the instance's matrix; else they
// stay in the rep's coordinates.
struct MeshArrays {
  std::vector<float> positions, normals, uvs;
  std::vector<uint32_t> indices;
  std::vector<ZelRGBA> colors;
  void Clear();
  size_t VertexCount() const { return positions.size() / 3; }
};
void ExtractMesh(const RepInstance& instance, const ZelColorMap& colourMap, bool world,
                 MeshArrays& out);

// The colour a rep's own attribute set gives under the instance's imposed
// colour (lines and points take it).
ZelRGBA InstanceColour(const RepInstance& instance, const ZelColorMap& colourMap);

}  // namespace zelvrml::python
