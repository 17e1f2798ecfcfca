#include "tools/scene_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/material.h"
#include "platform/matrix.h"
#include "platform/scene_walk.h"
#include "platform/system.h"

namespace zeltool {

namespace {

// ---- Geometry -------------------------------------------------------------

// Sums that stop at the largest value instead of wrapping.
struct Saturating {
  bool saturated = false;
  std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) {
      saturated = true;
      return UINT64_MAX;
    }
    return r;
  }
  std::uint64_t Mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
      saturated = true;
      return UINT64_MAX;
    }
    return r;
  }
};

bool Finite(const ZelMathPointf& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// An axis-aligned box of finite points, and an area that stays finite.
struct Extent {
  bool hasBox = false;
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  double area = 0;

  void Extend(const ZelMathPointf& p) {
    if (!Finite(p)) return;
    const float xyz[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      if (!hasBox || xyz[i] < min[i]) min[i] = xyz[i];
      if (!hasBox || xyz[i] > max[i]) max[i] = xyz[i];
    }
    hasBox = true;
  }
  void AddArea(double a) {
    if (std::isfinite(a) && std::isfinite(area + a)) area += a;
  }
  // Adds `other` placed by `matrix` (null: as it is): the box of its eight
  // corners and its area scaled by `areaScale`.
  void Merge(const Extent& other, const Zel4x4Matrix* matrix, double areaScale) {
    AddArea(other.area * areaScale);
    if (!other.hasBox) return;
    for (int corner = 0; corner < 8; ++corner) {
      ZelMathPointf p((corner & 1) ? other.max[0] : other.min[0],
                      (corner & 2) ? other.max[1] : other.min[1],
                      (corner & 4) ? other.max[2] : other.min[2]);
      if (matrix) matrix->multiply(p);
      Extend(p);
    }
  }
};

// How much a matrix scales areas: |det|^(2/3) of its linear part, exact for
// rotations with a uniform scale.
double AreaScale(const Zel4x4Matrix& m) {
  ZelMathVectorf X, Y, Z;
  ZelMathPointf O;
  m.GetComponents(X, Y, Z, O);
  const double det = double(X.x) * (double(Y.y) * Z.z - double(Y.z) * Z.y) -
                     double(X.y) * (double(Y.x) * Z.z - double(Y.z) * Z.x) +
                     double(X.z) * (double(Y.x) * Z.y - double(Y.y) * Z.x);
  const double scale = std::cbrt(std::fabs(det));
  return std::isfinite(scale) ? scale * scale : 0;
}

// Triangles, segments and points of one walk, with their box and area.
class GeometrySink : public ZelGeometrySink {
 public:
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    ++triangles;
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    extent.Extend(a);
    extent.Extend(b);
    extent.Extend(c);
    double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    extent.AddArea(0.5 * std::sqrt(cx * cx + cy * cy + cz * cz));
  }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    ++segments;
    extent.Extend(a);
    extent.Extend(b);
  }
  void OnPoint(const ZelMathPointf& p) override {
    ++points;
    extent.Extend(p);
  }

  std::uint64_t triangles = 0, segments = 0, points = 0;
  Extent extent;
};

bool IsContainer(const ZelRep& rep) {
  return rep.IsAKindOf(Zel3DBagRep::MetaObject()) || rep.IsAKindOf(Zel3DLodRep::MetaObject());
}

// Where the discovery of the distinct containers stands with a container.
enum class Discovery : std::uint8_t {
  kNew,          // not met yet
  kDiscovering,  // on the current path: meeting it again would be a cycle
  kDone,         // its children and leaves are all counted
};

// A bag or level-of-detail rep, once however often it is shown. Its leaves
// (reps that are neither) are summed into it; contained bags are edges.
struct Container {
  const ZelRep* rep = nullptr;
  std::uint64_t shown = 0;           // places where the scene shows it
  std::vector<std::uint32_t> inner;  // contained containers, once per place
  std::uint32_t cursor = 0;          // next child to look at while discovering
  Discovery state = Discovery::kNew;
  // Its own leaves, in the frame inside its matrix.
  std::uint64_t triangles = 0, segments = 0, points = 0;
  std::uint64_t visits = 0;  // leaves and their primitives
  std::vector<std::pair<const ZelMetaClass*, std::uint64_t>> leafClasses;
  Extent leaves;
  Extent placed;  // everything below, in the frame it is placed in
};

class SceneCounter {
 public:
  // Without `geometry` only reps are counted: no primitive is looked at.
  SceneCounter(SceneStats& stats, bool geometry) : stats_(stats), geometry_(geometry) {}

  void Run(const ZelRep* root, const Zel4x4Matrix& base) {
    if (root->GetGraphicAttributeSet().IsNoShow()) return;
    NoteMaterial(*root);
    if (!IsContainer(*root)) {
      CountLeafAlone(*root, base);
      return;
    }
    Discover(root);
    CountShown();
    stats_.saturated = stats_.saturated || sat_.saturated;
    if (!geometry_) return;
    if (visits_ <= kExactWalkBudget && !sat_.saturated && !cycle_) {
      GeometrySink sink;
      ZelWalkGeometry(root, sink, &base);
      SetExtent(sink.extent);
    } else {
      Extent world;
      PlaceAll();
      world.Merge(containers_[0].placed, &base, AreaScale(base));
      SetExtent(world);
      stats_.approximate = true;
    }
    stats_.saturated = stats_.saturated || sat_.saturated;
  }

  long TextureCount() const { return static_cast<long>(textures_.size()); }

 private:
  static std::string ClassName(const ZelMetaClass* meta) {
    return meta && meta->GetClassName() ? meta->GetClassName() : "?";
  }

  void NoteMaterial(const ZelRep& rep) {
    if (const ZelGraphicMaterial* m = rep.GetGraphicMaterial())
      if (m->GetTextureImage()) textures_.insert(m);
  }

  void SetExtent(const Extent& e) {
    stats_.hasBox = e.hasBox;
    for (int i = 0; i < 3; ++i) {
      stats_.boxMin[i] = e.min[i];
      stats_.boxMax[i] = e.max[i];
    }
    stats_.area = e.area;
  }

  void CountLeafAlone(const ZelRep& leaf, const Zel4x4Matrix& base) {
    GeometrySink sink;
    ZelWalkGeometry(&leaf, sink, &base);
    ++stats_.reps[ClassName(leaf.GetMetaObject())];
    stats_.triangles = sink.triangles;
    stats_.segments = sink.segments;
    stats_.points = sink.points;
    SetExtent(sink.extent);
  }

  std::uint32_t IndexOf(const ZelRep* rep) {
    auto found = index_.find(rep);
    if (found != index_.end()) return found->second;
    const std::uint32_t i = static_cast<std::uint32_t>(containers_.size());
    containers_.emplace_back();
    containers_.back().rep = rep;
    index_.emplace(rep, i);
    return i;
  }

  // The children that the viewer shows: every child of a bag, the first
  // level of a level-of-detail rep.
  static int ChildCount(const ZelRep& rep) {
    if (rep.IsAKindOf(Zel3DBagRep::MetaObject()))
      return static_cast<const Zel3DBagRep&>(rep).GetNumberOfChildren();
    const Zel3DLodRep& lod = static_cast<const Zel3DLodRep&>(rep);
    return lod.GetNumberOfLevels() > 0 ? 1 : 0;
  }
  static const ZelRep* ChildAt(const ZelRep& rep, int i) {
    if (rep.IsAKindOf(Zel3DBagRep::MetaObject()))
      return static_cast<const Zel3DBagRep&>(rep).GetChild(i);
    return static_cast<const Zel3DLodRep&>(rep).GetLevel(0);
  }

  // Depth first over the distinct containers (an explicit stack: scenes may
  // nest deeply), summing each container's leaves once. A container met
  // again while it is being discovered would be a cycle: that edge is left
  // out.
  void Discover(const ZelRep* root) {
    std::vector<std::uint32_t> path;
    path.push_back(IndexOf(root));
    containers_[0].state = Discovery::kDiscovering;
    while (!path.empty()) {
      const std::uint32_t at = path.back();
      const ZelRep& rep = *containers_[at].rep;
      if (static_cast<int>(containers_[at].cursor) >= ChildCount(rep)) {
        containers_[at].state = Discovery::kDone;
        postOrder_.push_back(at);
        path.pop_back();
        continue;
      }
      const ZelRep* child = ChildAt(rep, static_cast<int>(containers_[at].cursor++));
      if (!child || child->GetGraphicAttributeSet().IsNoShow()) continue;
      if (!IsContainer(*child)) {
        AddLeaf(at, *child);
        continue;
      }
      const std::uint32_t next = IndexOf(child);  // may move the containers
      Container& inner = containers_[next];
      if (inner.state == Discovery::kDiscovering) {
        cycle_ = true;
        continue;
      }
      containers_[at].inner.push_back(next);
      if (inner.state == Discovery::kNew) {
        inner.state = Discovery::kDiscovering;
        NoteMaterial(*child);
        path.push_back(next);
      }
    }
  }

  void AddLeaf(std::uint32_t at, const ZelRep& leaf) {
    NoteMaterial(leaf);
    GeometrySink sink;
    if (geometry_) ZelWalkGeometry(&leaf, sink, nullptr);
    Container& c = containers_[at];
    c.triangles = sat_.Add(c.triangles, sink.triangles);
    c.segments = sat_.Add(c.segments, sink.segments);
    c.points = sat_.Add(c.points, sink.points);
    c.visits = sat_.Add(
        c.visits, sat_.Add(1, sat_.Add(sink.triangles, sat_.Add(sink.segments, sink.points))));
    const ZelMetaClass* meta = leaf.GetMetaObject();
    auto entry = std::find_if(
        c.leafClasses.begin(), c.leafClasses.end(),
        [meta](const std::pair<const ZelMetaClass*, std::uint64_t>& e) { return e.first == meta; });
    if (entry == c.leafClasses.end()) {
      c.leafClasses.emplace_back(meta, 1);
    } else {
      entry->second = sat_.Add(entry->second, 1);
    }
    c.leaves.Merge(sink.extent, nullptr, 1);
  }

  // Places shown, parents before children, then the totals.
  void CountShown() {
    containers_[0].shown = 1;
    for (auto it = postOrder_.rbegin(); it != postOrder_.rend(); ++it) {
      const Container& c = containers_[*it];
      for (std::uint32_t next : c.inner)
        containers_[next].shown = sat_.Add(containers_[next].shown, c.shown);
    }
    std::map<const ZelMetaClass*, std::uint64_t> classes;
    for (const Container& c : containers_) {
      const std::uint64_t n = c.shown;
      std::uint64_t& own = classes[c.rep->GetMetaObject()];
      own = sat_.Add(own, n);
      for (const auto& leafClass : c.leafClasses) {
        std::uint64_t& count = classes[leafClass.first];
        count = sat_.Add(count, sat_.Mul(n, leafClass.second));
      }
      stats_.triangles = sat_.Add(stats_.triangles, sat_.Mul(n, c.triangles));
      stats_.segments = sat_.Add(stats_.segments, sat_.Mul(n, c.segments));
      stats_.points = sat_.Add(stats_.points, sat_.Mul(n, c.points));
      visits_ = sat_.Add(visits_, sat_.Mul(n, sat_.Add(1, c.visits)));
    }
    for (const auto& entry : classes) {
      std::uint64_t& count = stats_.reps[ClassName(entry.first)];
      count = sat_.Add(count, entry.second);
    }
  }

  // Each container's box and area in the frame it is placed in, children
  // before parents.
  void PlaceAll() {
    for (std::uint32_t at : postOrder_) {
      Container& c = containers_[at];
      Extent inside = c.leaves;
      for (std::uint32_t next : c.inner) inside.Merge(containers_[next].placed, nullptr, 1);
      const Zel4x4Matrix* matrix = nullptr;
      if (c.rep->IsAKindOf(Zel3DBagRep::MetaObject()))
        matrix = static_cast<const Zel3DBagRep*>(c.rep)->GetMatrix();
      c.placed = Extent();
      c.placed.Merge(inside, matrix, matrix ? AreaScale(*matrix) : 1);
    }
  }

  SceneStats& stats_;
  const bool geometry_;
  Saturating sat_;
  std::vector<Container> containers_;
  std::unordered_map<const ZelRep*, std::uint32_t> index_;
  std::vector<std::uint32_t> postOrder_;
  std::uint64_t visits_ = 0;
  bool cycle_ = false;  // a container holds itself: never walked in full
  std::set<const ZelGraphicMaterial*> textures_;
};

}  // namespace

void CollectGeometry(const ZelRep* root, float unitScale, SceneStats& stats) {
  if (!root) return;
  const Zel4x4Matrix base(ZelMathVectorf(unitScale, 0, 0), ZelMathVectorf(0, unitScale, 0),
                          ZelMathVectorf(0, 0, unitScale), ZelMathVectorf(0, 0, 0));
  SceneCounter counter(stats, true);
  counter.Run(root, base);
  stats.textures += counter.TextureCount();
}

std::uint64_t CountShownReps(const ZelRep* root) {
  if (!root) return 0;
  SceneStats stats;
  SceneCounter counter(stats, false);
  counter.Run(root, Zel4x4Matrix());
  std::uint64_t total = 0;
  for (const auto& entry : stats.reps)
    total = total > UINT64_MAX - entry.second ? UINT64_MAX : total + entry.second;
  return total;
}

}  // namespace zeltool
