// The facet builder behind ZelVisMapping's facet lists (internal): the list
// as collected by AddPolygon, and the steps that turn it into a surface rep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/arena.h"
#include "platform/attributes.h"
#include "platform/matrix.h"
#include "platform/place_hash.h"
#include "platform/reps.h"
#include "platform/triangulate.h"

namespace zelvrml::builder {

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

struct Polygon {
  ZelRGBA colour;
  int first;  // into FacetList::corners
  int count;
};

// A facet list being collected.
struct FacetList {
  int open = 0;
  int vertexOrder = 0;
  float creaseAngle = 0.5f;
  int pointCount = 0, normalCount = 0;
  const float* points = nullptr;
  const float* normals = nullptr;
  std::vector<Polygon> polygons;
  ScratchArray<int> corners;  // coordinate index per corner
  // Normal index per corner; empty while no corner of the list has one.
  ScratchArray<int> cornerNormals;
  int anyNormalIndex = 0;
  // Per-vertex colours: the list given by SetColorList, and the colour of
  // each corner (the listed one, or its polygon's), empty while no polygon
  // of the list was added with colour indices.
  const ZelRGBA* colours = nullptr;
  int colourCount = 0;
  ScratchArray<ZelRGBA> cornerColours;
  int anyColourIndex = 0;
  // The points and normals the corners use, copied by OwnInputs so that the
  // list no longer reads the caller's arrays.
  std::vector<float> ownPoints, ownNormals;

  // Empties the list (storage is kept) and closes it.
  void Clear();
  // This list becomes a copy of `other` (its storage reused).
  void CopyFrom(const FacetList& other);
  // Adds one polygon (see ZelVisMapping::AddPolygon).
  void AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                  const int* normalIndices, const int* colourIndices = nullptr);
};

// The attribute set of the faces of `colour` in a list of that object type.
ZelGraphicAttributeSet FacetAttributes(const ZelRGBA& colour, int facetObjectType);

// A face of a built list: its range of the buffer's triangles and its set.
struct FaceGroup {
  int first, count;
  ZelGraphicAttributeSet set;
};

struct FacetSphere {
  float centre[3] = {0, 0, 0};
  float radius = 0;
};

// Runs fn(part) for every part in [0, parts), on several threads at once
// when it can; returns when all have run.
class PartRunner {
 public:
  virtual ~PartRunner() = default;
  virtual size_t Threads() const = 0;
  virtual void Run(size_t parts, const std::function<void(size_t)>& fn) = 0;
};

// Turns a facet list into a surface rep, one named step after the other.
// Its work arrays are kept from list to list.
class FacetBuilder {
 public:
  // The rep of `list` placed by `matrix`, or null when it holds no triangle.
  // The list's corners are renumbered in place; the caller clears it after.
  ZelSurfacicRep* Build(FacetList& list, const Zel4x4Matrix& matrix, int facetObjectType);
  // The same in two steps: the vertex buffer of the list (one reference for
  // the caller; null when the list holds no triangle), described until the
  // next list by Groups() and Sphere(); then FillRep, on any rep.
  ZelVizVertexBuffer* BuildBuffer(FacetList& list, const Zel4x4Matrix& matrix, int facetObjectType);
  const std::vector<FaceGroup>& Groups() const { return faceGroups_; }
  const FacetSphere& Sphere() const { return sphere_; }
  // Gives `rep` the buffer, a face per group and the bounding sphere; the
  // rep's own attribute set becomes the first face's when `setAttributes`.
  // False when no face could be made.
  static bool FillRep(ZelSurfacicRep* rep, ZelVizVertexBuffer* buffer, const FaceGroup* groups,
                      size_t count, const FacetSphere& sphere, bool setAttributes);
  // Makes `list` independent of the point and normal arrays it was given:
  // the points and normals its corners use are copied into the list (in the
  // order of first use) and the corners renumbered to them. The list builds
  // into the same rep as before.
  void OwnInputs(FacetList& list);
  // With a runner, the steps that allow it run in parts on its threads (the
  // result is the same); null: everything on the calling thread.
  void SetRunner(PartRunner* runner) { runner_ = runner; }
  // The most corners, points or normals of a list built so far: what the
  // work arrays hold room for (about 100 bytes per corner).
  size_t LargestList() const { return largestList_; }

 private:
  // Reverses the corners of every polygon (clockwise or mirrored lists).
  void ReverseWinding(FacetList& list);
  // Numbers the points and normals the polygons use and renumbers the
  // corners to them; true when some corner has no given normal.
  bool NumberUsedPointsAndNormals(FacetList& list);
  void PlacePoints(const FacetList& list, const Zel4x4Matrix& matrix, bool identity);
  void ComputeFaceNormals(const FacetList& list);
  // Polygon pi's unit normal (zero when its area is zero or not finite).
  Vec3d UnitNormal(size_t pi) const {
    return unitNormal_.empty() ? ComputeUnitNormal(pi) : unitNormal_[pi];
  }
  Vec3d ComputeUnitNormal(size_t pi) const;
  // Joins corners at one place and lists the polygons around each place.
  void BuildPlaceAdjacency(const FacetList& list);
  void TransformGivenNormals(const FacetList& list, const Zel4x4Matrix& matrix, bool identity);
  // The normal of the corner `corner` of polygon pi, smoothed across the
  // polygons around its place, into n.
  void SmoothedNormal(size_t pi, int c, float n[3]);
  // One vertex per distinct (point, normal) or, with per-vertex colours,
  // (point, normal, colour); every corner's point number is replaced by its
  // vertex number.
  void MakeVertices(FacetList& list);
  // The vertices when every place shares one normal (see the definition);
  // false, and nothing done, otherwise.
  bool MakePointVertices();
  // Frees the arrays that only the vertices needed (large lists).
  void ReleaseVertexWork(FacetList& list);
  // Numbers the attribute sets of the polygons in the order they first
  // appear: groupSets_ and each group's triangle count.
  void GroupPolygons(const FacetList& list, int facetObjectType);
  // Triangulates every polygon into one array, grouped by attribute set,
  // and makes the vertex buffer holding that array; a face group per
  // attribute set over its part of it.
  ZelVizVertexBuffer* MakeBuffer(const FacetList& list, int facetObjectType);
  // Work arrays of one thread's part of a step.
  struct PartScratch {
    std::vector<int> around;  // distinct polygons of one place
    std::vector<Vec3d> aroundUnit;
    std::vector<int> local;
    std::vector<double> xy;
    Triangulator triangulator;
  };
  PartScratch& ScratchOf(size_t part);
  // Splits [0, count) into parts for the runner (one part without one, or
  // for short ranges) and calls fn(begin, end, part) for each.
  template <typename Fn>
  void ForParts(size_t count, const Fn& fn);
  // The number of parts for `count` items, their work arrays made.
  size_t PartsFor(size_t count);
  // Classifies every place that is not busy, ahead of the smoothing.
  void ClassifyPlaces();
  // Writes the triangles of every polygon (see MakeBuffer) into `triangles`.
  void TriangulateAll(const FacetList& list, int* triangles);
  // Writes polygon pi's count - 2 triangles (vertex offsets) to `out`.
  void TriangulatePolygon(const FacetList& list, size_t pi, int* out, PartScratch& scratch);
  static FacetSphere BoundingSphereOf(const ZelVizVertexBuffer* buffer);

  // A place of at most kDirectDegree corners: shared when every polygon
  // there lies within the crease angle of every other and their normals add
  // up to a direction (then stored), else smoothed corner by corner.
  unsigned char ClassifyPlace(int pl, int begin, int end, double cosCrease, PartScratch& scratch);
  // Appends to busyNormal_ the normals of the positions [begin, end) of busy
  // place pl.
  void SmoothBusyPlace(int pl, int begin, int end, double cosCrease, double crease);

  // Per point and per normal of the lists: its number within the list being
  // ended, -1 between lists (kept to avoid clearing long arrays per list).
  std::vector<int> pointSlot_, normalSlot_;
  size_t largestList_ = 0;
  ScratchArray<int> usedPoints_, usedNormals_;
  size_t slotCount_ = 0;  // the points used (usedPoints_ may be released)
  bool anyMissing_ = false;
  std::vector<float> world_, givenNormals_;
  // Per polygon its area-weighted normal and, for lists that are not long,
  // its unit normal (see UnitNormal).
  std::vector<Vec3d> areaNormal_, unitNormal_;
  PlaceTable places_;
  int placeCount_ = 0;
  std::vector<int> placeOfPoint_, adjacencyStart_, adjacency_;
  bool placeIsPoint_ = false;
  bool classifiedAhead_ =
      false;  // ClassifyPlaces ran for this list  // placeOfPoint_ is the identity (and empty)
  int PlaceOf(int point) const {
    return placeIsPoint_ ? point : placeOfPoint_[static_cast<size_t>(point)];
  }
  // Per place: its state (kPlace...) and, for a shared one, its normal.
  std::vector<float> placeNormal_;
  std::vector<unsigned char> placeState_;
  double cosCrease_ = 1, crease_ = 0;
  // Busy places: where each one's normals start in busyNormal_ (-1: not yet
  // smoothed; the array is made when a list has a busy place), and the
  // smoothed normal per adjacency position of each smoothed one.
  std::vector<int> busyBase_;
  std::vector<float> busyNormal_;
  std::vector<int> order_;
  std::vector<Vec3d> positionUnit_;
  std::vector<std::array<uint64_t, 3>> positionKey_;
  struct Cluster {
    Vec3d unit, area;
    int begin, end;  // into order_
  };
  std::vector<Cluster> clusters_;
  std::vector<Vec3d> clusterSum_;
  long long smoothBudget_ = 0;
  std::vector<int> chainHead_;
  ScratchArray<int> chainNext_;
  // The list's vertices and their normals, handed to the rep's buffer.
  std::vector<float> vertices_, normals_;
  std::vector<ZelRGBA> vertexColours_;
  std::vector<unsigned char> chainLength_;
  VertexTable overflow_;
  std::vector<ZelGraphicAttributeSet> groupSets_;
  std::vector<FaceGroup> faceGroups_;
  FacetSphere sphere_;
  std::vector<size_t> groupTriangles_, groupCursor_;
  KeyNumbers groupOfColour_;
  PartRunner* runner_ = nullptr;
  std::vector<std::unique_ptr<PartScratch>> scratch_;
  std::vector<size_t> partGroupCursor_;
};

}  // namespace zelvrml::builder
