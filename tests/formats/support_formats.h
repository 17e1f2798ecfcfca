// Readers of our own for the files the format writers produce (glTF through
// nlohmann-json and the binary chunk by offsets, OBJ, binary STL), the
// world-space geometry of each, and small rep scenes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/matrix.h"
#include "platform/reps.h"

struct Tri {
  float v[3][3];
};
struct Seg {
  float v[2][3];
};

// World-space geometry as read back from a file or taken from the walk.
struct Geometry {
  std::vector<Tri> triangles;
  std::vector<Seg> segments;
  std::vector<std::vector<float>> points;
  // Triangles in the orientation the format shows (glTF: turned around
  // under a mirroring node), with the file's normals where it has them:
  // the mean vertex normal of each triangle (zero when none).
  std::vector<std::vector<float>> meanNormals;
  float Size() const;  // largest extent of the box of everything
};

// A glTF file read back: the document and the buffer's bytes.
struct GltfFile {
  nlohmann::json doc;
  std::vector<unsigned char> bin;
  bool ok = false;
  std::string error;
};
GltfFile ReadGltf(const std::string& path);
// Elements of an accessor as floats (indices too), after checking its view.
std::vector<float> ReadAccessor(const GltfFile& file, int accessor);
// Every mesh instance placed by its node's world matrix (translation,
// rotation, scale).
Geometry GltfGeometry(const GltfFile& file);
Geometry ObjGeometry(const std::string& path, std::vector<std::string>* usemtl = nullptr);
// Facet normals go to meanNormals.
Geometry StlGeometry(const std::string& path, unsigned* declaredCount = nullptr);
// The walk of platform/scene_walk with the save's unit scale.
Geometry WalkGeometry(ZelRep** reps, int count);

// Empty when equal as multisets (each triangle's corners in any order),
// within `tolerance`; else a description of the first difference.
std::string CompareTriangles(std::vector<Tri> a, std::vector<Tri> b, float tolerance);
std::string CompareSegments(std::vector<Seg> a, std::vector<Seg> b, float tolerance);

std::vector<unsigned char> ReadBytes(const std::string& path);
std::string TempPath(const std::string& name);

// Scene building.
ZelGraphicAttributeSet Rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255,
                            unsigned type = 3);
// A unit cube of six planar faces (own arrays) centred at `c` with half size h.
ZelSurfacicRep* MakeCube(float cx, float cy, float cz, float h, const ZelGraphicAttributeSet& set);
// Two triangles over one shared vertex buffer, one face each, of two colours.
ZelSurfacicRep* MakeTwoColourQuad(const ZelGraphicAttributeSet& first,
                                  const ZelGraphicAttributeSet& second);
Zel4x4Matrix Translation(float x, float y, float z);
