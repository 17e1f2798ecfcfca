/*
 * Walks a rep into a CollectingSink, feeds a ZelVisMapping one facet list in the order start,
 * points, normals, polygons, end, and sums triangle areas.
 */
#include "tests/platform/support_geometry.h"

CollectingSink Collect(const ZelRep* rep, const Zel4x4Matrix* base) {
  CollectingSink sink;
  ZelWalkGeometry(rep, sink, base);
  return sink;
}

ZelSurfacicRep* BuildList(ZelVisMapping& mapping, const std::vector<float>& points,
                          const std::vector<TestPolygon>& polygons, int vertexOrder,
                          const std::vector<float>& normals, int type) {
  mapping.StartFacetList(vertexOrder);
  mapping.SetPointList(static_cast<int>(points.size() / 3), points.data(), 1);
  if (!normals.empty())
    mapping.SetNormalList(static_cast<int>(normals.size() / 3), normals.data(), 1);
  for (const TestPolygon& p : polygons) {
    // Without normals each corner gets index -1, keeping the index array as long as the
    // coordinates: 4 corners pass four -1s.
    std::vector<int> n = p.normals.empty() ? std::vector<int>(p.coords.size(), -1) : p.normals;
    mapping.AddPolygon(p.colour, static_cast<int>(p.coords.size()), p.coords.data(), n.data(), 1);
  }
  return mapping.EndFacetList(type);
}

float TotalArea(const std::vector<Triangle3>& triangles) {
  float area = 0;
  // AreaNormal is twice the area long, hence the half.
  for (const Triangle3& t : triangles) area += 0.5f * t.AreaNormal().Norm();
  return area;
}
