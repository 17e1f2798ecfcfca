// Helpers shared by the platform tests: collecting world-space geometry and
// feeding polygon lists to the builder.
#pragma once

#include <vector>

#include "platform/mapping.h"
#include "platform/scene_walk.h"

struct Triangle3 {
  ZelMathPointf a, b, c;
  // Twice the area times the unit normal.
  ZelMathVectorf AreaNormal() const { return (b - a).Cross(c - a); }
};

class CollectingSink : public ZelGeometrySink {
 public:
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    triangles.push_back({a, b, c});
  }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    segments.push_back({a, b, b});
  }
  void OnPoint(const ZelMathPointf& p) override { points.push_back(p); }
  std::vector<Triangle3> triangles, segments;
  std::vector<ZelMathPointf> points;
};

CollectingSink Collect(const ZelRep* rep, const Zel4x4Matrix* base = nullptr);

// One polygon for AddPolygon: coordinate indices, optional normal indices
// (empty: none given) and a colour.
struct TestPolygon {
  std::vector<int> coords;
  std::vector<int> normals;
  ZelRGBA colour{200, 100, 50, 255};
};

// Runs one facet list through `mapping` and returns EndFacetList's rep.
ZelSurfacicRep* BuildList(ZelVisMapping& mapping, const std::vector<float>& points,
                          const std::vector<TestPolygon>& polygons, int vertexOrder = 1,
                          const std::vector<float>& normals = {}, int type = 2);

// Sum of the triangles' areas, and their area normals added up.
float TotalArea(const std::vector<Triangle3>& triangles);
