// ZelVisMapping: the facet mapping builder that the VRML import drives.
//
// It keeps a stack of bags (the root at the bottom), each with its current
// matrix: the transform, within that bag, for geometry added now. A bag pushed
// after some transforms is placed by them (the new bag carries the current
// matrix) and starts with the identity inside; PopBag restores the bag and
// matrix in effect before the matching push.
//
// Facet lists: StartFacetList, SetPointList/SetNormalList, AddPolygon per
// polygon, EndFacetList. Polygons are triangulated (concave ones included),
// placed by the current matrix, and given normals: given normals are
// transformed and renormalised; missing ones are computed, smoothed across
// adjacent faces whose angle is below the crease angle in effect when the list
// was started and sharp otherwise. Clockwise lists are turned to the winding
// of counterclockwise ones. A polygon with an index outside its list (or a
// negative one) is skipped; one with fewer than 3 usable vertices adds nothing.
// The work keeps in step with the list's size: a point shared by many polygons
// (a fan's centre, polygons stacked on the same points) is smoothed by groups
// of equal face normals, and where even those are too many for a bounded
// amount of work, each group keeps its own normal.
//
// Ownership: reps returned by PushBag/PushLoDBag belong to their parent bag
// (no reference for the caller). EndFacetList returns a new rep with one
// reference owned by the caller. AddChildToCurrentBag adds a reference.
#pragma once

#include "platform/api.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/attributes.h"
#include "platform/matrix.h"
#include "platform/reps.h"
#include "platform/settings.h"

namespace zel_mapping_detail {

// A growable array of trivially copyable entries whose new entries are left
// unset for the caller to write: no per-entry size check and no zero fill.
// Storage is kept when cleared, for reuse by the next facet list.
template <typename T>
class ScratchArray {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  void clear() { size_ = 0; }
  // n more entries, unset; returns where they start.
  T* Extend(size_t n) {
    if (capacity_ - size_ < n) Grow(size_ + n);
    T* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void Append(const T& value) { *Extend(1) = value; }
  // Room for at least n entries in all.
  void Reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  // Drops the entries from n on (n not above the size).
  void Truncate(size_t n) { size_ = std::min(n, size_); }
  // The first n entries set to value (n may exceed the size).
  void Assign(size_t n, const T& value) {
    size_ = 0;
    std::fill_n(Extend(n), n, value);
  }

 private:
  static constexpr size_t kMinimumCapacity = 16;
  void Grow(size_t needed) {
    const size_t capacity = std::max({needed, 2 * capacity_, kMinimumCapacity});
    std::unique_ptr<T[]> grown(new T[capacity]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_.swap(grown);
    capacity_ = capacity;
  }
  std::unique_ptr<T[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace zel_mapping_detail

class ZEL_PLATFORM_API ZelVisMapping {
 public:
  ZelVisMapping();
  // Leaves the reps alive; unregisters itself when it is the current builder.
  virtual ~ZelVisMapping();
  ZelVisMapping(const ZelVisMapping&) = delete;
  ZelVisMapping& operator=(const ZelVisMapping&) = delete;

  void SetFlagLevelOfDetail(int on) { levelOfDetail_ = on; }
  int GetFlagLevelOfDetail() const { return levelOfDetail_; }

  // The process-wide current builder (null when none).
  static void SetCurrentMapping(ZelVisMapping* mapping);
  static ZelVisMapping* GetCurrentMapping();

  // The angle (radians) for facet lists started after it.
  void SetCreaseAngle(float radians) { creaseAngle_ = radians; }
  float GetCreaseAngle() const { return creaseAngle_; }

  // The root becomes the bottom of the bag stack and the current bag; its
  // current matrix is the identity. Resets any earlier stack.
  void SetBagRepRoot(Zel3DBagRep* root);
  // A new bag, added to the current bag (placed by the current matrix), made
  // current and returned; null without a root.
  Zel3DBagRep* PushBag();
  // The same for a level-of-detail rep. Its levels are made by SetLoDSag.
  Zel3DLodRep* PushLoDBag();
  // Inside a level-of-detail bag: starts a new level with this sag; what is
  // added until the next call goes into that level. Outside one: ignored.
  void SetLoDSag(float sag);
  // The previous bag (and its matrix) becomes current again; the root is
  // never popped.
  void PopBag();
  // Adds the rep to the current bag (or the current level). A bag or level-of-
  // detail rep added while the current matrix is not the identity is wrapped
  // in a new bag carrying that matrix, so that it shows under the transform in
  // effect where it is added.
  void AddChildToCurrentBag(ZelRep* rep);
  // The current matrix of the current bag, modifiable in place; null without
  // a root.
  Zel4x4Matrix* GetCurrentMatrix();
  Zel3DBagRep* GetCurrentBag() const;

  // vertexOrder: 0 unknown, 1 counterclockwise, 2 clockwise. Discards a list
  // started and never ended.
  void StartFacetList(int vertexOrder);
  // count entries of x, y, z; the arrays must stay valid until EndFacetList.
  void SetPointList(int count, const float* xyz, int flags);
  void SetNormalList(int count, const float* xyz, int flags);
  // One polygon: its colour, its vertex count, its coordinate indices and one
  // normal index per vertex (-1: none given). The index arrays are read now.
  void AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                  const int* normalIndices, int flags);
  // A new surface rep (points placed by the current matrix, in no bag) whose
  // faces carry attribute sets with colour index 255, the polygon's RGBA word,
  // the transparency flag (alpha below 128) and `facetObjectType` as type
  // value; null when the list holds no triangle. The rep holds one vertex
  // buffer (a vertex per distinct point and normal) and one face of loose
  // triangles over it per run of consecutive polygons of the same colour;
  // the rep's own attribute set is the first face's.
  ZelSurfacicRep* EndFacetList(int facetObjectType);

 private:
  struct Level {
    ZelRep* rep;          // Zel3DBagRep or Zel3DLodRep
    Zel3DBagRep* target;  // where children go (the LOD's current level)
    Zel4x4Matrix matrix;
    Zel4x4Matrix placement;  // a LOD's placement, given to each of its levels
  };
  // The bag that children of the top level go into; for a level-of-detail rep
  // without a level yet, a first level (sag 0) is made.
  Zel3DBagRep* CurrentTarget();
  void StartLevel(Level& level, float sag);
  void ClearList();
  struct Polygon {
    ZelRGBA colour;
    int first;  // into corners_
    int count;
  };
  std::vector<Level> stack_;
  int levelOfDetail_ = 0;
  float creaseAngle_ = 0.5f;

  // Facet list being collected.
  int listOpen_ = 0;
  int vertexOrder_ = 0;
  float listCreaseAngle_ = 0.5f;
  int pointCount_ = 0, normalCount_ = 0;
  const float* points_ = nullptr;
  const float* normals_ = nullptr;
  std::vector<Polygon> polygons_;
  zel_mapping_detail::ScratchArray<int> corners_;  // coordinate index per corner
  // Normal index per corner; empty while no corner of the list has one.
  zel_mapping_detail::ScratchArray<int> cornerNormals_;
  int anyNormalIndex_ = 0;
  // Per point and per normal of the lists: its number within the list being
  // ended, -1 between lists (kept to avoid clearing long arrays per list).
  std::vector<int> pointSlot_, normalSlot_;
  // Work arrays of EndFacetList, kept from list to list.
  struct FacetWork;
  std::unique_ptr<FacetWork> work_;
};
