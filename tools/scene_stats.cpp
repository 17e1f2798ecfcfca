#include "tools/scene_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/material.h"
#include "platform/matrix.h"
#include "platform/scene_walk.h"
#include "platform/system.h"

namespace zelvrml::tool {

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

double TriangleArea(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) {
  double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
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
    extent.AddArea(TriangleArea(a, b, c));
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

// Surface reps of the plain class whose faces are all ready-made triangle
// lists are counted and measured face by face, straight from the face's
// arrays, instead of through a call per triangle. Anything else (edges,
// elements, solids of their own class, pipes computed on request) goes
// through the scene walk.
bool IsPlainSurface(const ZelRep& rep) {
  if (rep.GetMetaObject() != ZelSurfacicRep::MetaObject()) return false;
  const ZelSurfacicRep& s = static_cast<const ZelSurfacicRep&>(rep);
  if (s.GeomNumberOfEdges() != 0) return false;
  for (int type = 0; type < ZelGeomRep::kElementTypes; ++type)
    if (s.GeomNumberOfElt(type) != 0) return false;
  for (int i = 0; i < s.GeomNumberOfFaces(); ++i) {
    const ZelGraphicPrimitive* face = s.GeomFace(i);
    if (!face || face->GetMetaObject() == Zel3DFaceGP::MetaObject()) continue;  // the usual case
    if (!face->IsAKindOf(Zel3DBoundingGP::MetaObject()) ||
        face->IsAKindOf(Zel3DCurvedPipeGP::MetaObject()))
      return false;
  }
  return true;
}

// The triangles of the faces of a plain surface: their number, and with an
// extent their box and area placed by `world` (null: as they are). Corners
// outside the vertex array leave their triangle out, as the scene walk does.
class FaceScanner {
 public:
  // An upper bound of the triangles, from the faces' list lengths alone.
  static std::uint64_t CountListed(const ZelSurfacicRep& surface) {
    std::uint64_t triangles = 0;
    for (int i = 0; i < surface.GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* face = surface.GeomFace(i);
      if (!face) continue;
      int flags = 0, floats = 0, normalCount = 0, listed = 0, stripCount = 0, fanCount = 0;
      const float *vertices = nullptr, *normals = nullptr;
      const int *list = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
                *fanCounts = nullptr;
      static_cast<const Zel3DBoundingGP*>(face)->Get(flags, vertices, floats, normals, normalCount,
                                                     list, listed, strips, stripCount, stripCounts,
                                                     fans, fanCount, fanCounts);
      triangles += static_cast<std::uint64_t>(std::max(0, listed));
      for (int k = 0; stripCounts && k < stripCount; ++k)
        triangles += static_cast<std::uint64_t>(std::max(0, stripCounts[k] - 2));
      for (int k = 0; fanCounts && k < fanCount; ++k)
        triangles += static_cast<std::uint64_t>(std::max(0, fanCounts[k] - 2));
    }
    return triangles;
  }

  std::uint64_t Scan(const ZelSurfacicRep& surface, const Zel4x4Matrix* world, Extent* extent) {
    placedFrom_ = nullptr;  // another placement: nothing placed yet
    std::uint64_t triangles = 0;
    for (int i = 0; i < surface.GeomNumberOfFaces(); ++i) {
      const ZelGraphicAttributeSet* set = surface.GeomFaceAttribut(i);
      if (set && set->IsNoShow()) continue;
      if (const ZelGraphicPrimitive* face = surface.GeomFace(i))
        triangles += ScanFace(*static_cast<const Zel3DBoundingGP*>(face), world, extent);
    }
    return triangles;
  }

 private:
  std::uint64_t ScanFace(const Zel3DBoundingGP& face, const Zel4x4Matrix* world, Extent* extent) {
    int flags = 0, floats = 0, normalCount = 0, triangleCount = 0, stripCount = 0, fanCount = 0;
    const float *vertices = nullptr, *normals = nullptr;
    const int *list = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face.Get(flags, vertices, floats, normals, normalCount, list, triangleCount, strips, stripCount,
             stripCounts, fans, fanCount, fanCounts);
    if (!vertices || floats < 3) return 0;
    points_ = vertices;
    floats_ = floats;
    world_ = extent ? world : nullptr;
    if (world_ && (vertices != placedFrom_ || floats > static_cast<int>(stamp_.size()))) {
      // Faces of one surface often share one vertex array: its placed
      // points stay valid from face to face.
      placedFrom_ = vertices;
      NextGeneration(static_cast<size_t>(floats));
    }
    extent_ = extent;
    count_ = 0;
    measured_ = false;
    area_ = 0;
    for (int i = 0; i < 3; ++i) {
      min_[i] = std::numeric_limits<float>::infinity();
      max_[i] = -std::numeric_limits<float>::infinity();
    }
    ZelForEachTriangle(list, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                       fanCounts, [this](int a, int b, int c) { Triangle(a, b, c); });
    Flush();
    return count_;
  }

  void Triangle(int a, int b, int c) {
    const int last = floats_ - 3;
    if (a < 0 || a > last || b < 0 || b > last || c < 0 || c > last) return;
    ++count_;
    if (!extent_) return;
    const float* pa = Point(a);
    const float* pb = Point(b);
    const float* pc = Point(c);
    // Nine finite floats never add up to a non-finite double.
    const double sum =
        double(pa[0]) + pa[1] + pa[2] + pb[0] + pb[1] + pb[2] + pc[0] + pc[1] + pc[2];
    if (!std::isfinite(sum)) return;
    for (int i = 0; i < 3; ++i) {
      min_[i] = std::min(min_[i], std::min(pa[i], std::min(pb[i], pc[i])));
      max_[i] = std::max(max_[i], std::max(pa[i], std::max(pb[i], pc[i])));
    }
    measured_ = true;
    const double ux = double(pb[0]) - pa[0], uy = double(pb[1]) - pa[1], uz = double(pb[2]) - pa[2];
    const double vx = double(pc[0]) - pa[0], vy = double(pc[1]) - pa[1], vz = double(pc[2]) - pa[2];
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    area_ += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }

  // The point at a float offset of the face's vertices, placed by the world
  // matrix once per generation, only when a triangle uses it.
  const float* Point(int offset) {
    if (!world_) return points_ + offset;
    float* placed = placed_.data() + offset;
    if (stamp_[offset] != generation_) {
      ZelMathPointf p(points_[offset], points_[offset + 1], points_[offset + 2]);
      world_->multiply(p);
      placed[0] = p.x;
      placed[1] = p.y;
      placed[2] = p.z;
      stamp_[offset] = generation_;
    }
    return placed;
  }

  void NextGeneration(size_t floats) {
    if (floats > stamp_.size()) {
      stamp_.resize(floats, 0);
      placed_.resize(floats);
    }
    if (++generation_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0);
      generation_ = 1;
    }
  }

  // Hands the face's box and area to the extent.
  void Flush() {
    if (!extent_ || !measured_) return;
    extent_->Extend(ZelMathPointf(min_[0], min_[1], min_[2]));
    extent_->Extend(ZelMathPointf(max_[0], max_[1], max_[2]));
    extent_->AddArea(area_);
  }

  // Placed points by float offset, valid where the stamp is the generation.
  std::vector<float> placed_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t generation_ = 0;
  const float* placedFrom_ = nullptr;  // the vertex array placed_ holds
  const Zel4x4Matrix* world_ = nullptr;
  const float* points_ = nullptr;
  int floats_ = 0;
  Extent* extent_ = nullptr;
  std::uint64_t count_ = 0;
  // The face's box and area so far.
  bool measured_ = false;
  float min_[3] = {0, 0, 0};
  float max_[3] = {0, 0, 0};
  double area_ = 0;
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
  Extent leaves;  // of the leaves that the scene walk measured
  // Plain surfaces, measured only when needed: the triangles listed by their
  // faces (for the walk budget) and, once measured, those that count.
  std::vector<const ZelSurfacicRep*> plainLeaves;
  std::uint64_t listedTriangles = 0;
  std::uint64_t plainTriangles = 0;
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
      std::uint64_t plain = 0;
      SetExtent(WalkPlaced(root, base, plain));
      stats_.triangles = sat_.Add(otherTriangles_, plain);
    } else {
      Extent world;
      PlaceAll();
      std::uint64_t total = otherTriangles_;
      for (const Container& c : containers_)
        total = sat_.Add(total, sat_.Mul(c.shown, c.plainTriangles));
      stats_.triangles = total;
      world.Merge(containers_[0].placed, &base, AreaScale(base));
      SetExtent(world);
      stats_.approximate = true;
    }
    stats_.saturated = stats_.saturated || sat_.saturated;
  }

  long TexturedMaterialCount() const { return static_cast<long>(textures_.size()); }
  // Distinct images among the textures: equal pixels count once.
  long ImageCount() const {
    std::vector<const ZelTexturePixelImage*> distinct;
    std::multimap<std::uint64_t, const ZelTexturePixelImage*> byHash;
    for (const ZelGraphicMaterial* m : textures_) {
      const ZelTexturePixelImage* image = m->GetTextureImage();
      const std::vector<unsigned char>& pixels = image->GetPixels();
      std::uint64_t h = 1469598103934665603ull ^ (std::uint64_t(image->GetWidth()) << 32) ^
                        std::uint64_t(image->GetHeight()) ^
                        (std::uint64_t(image->GetFormat()) << 60);
      for (unsigned char c : pixels) h = (h ^ c) * 1099511628211ull;
      bool seen = false;
      auto range = byHash.equal_range(h);
      for (auto it = range.first; it != range.second && !seen; ++it)
        seen = it->second == image ||
               (it->second->GetWidth() == image->GetWidth() &&
                it->second->GetHeight() == image->GetHeight() &&
                it->second->GetFormat() == image->GetFormat() && it->second->GetPixels() == pixels);
      if (!seen) byHash.emplace(h, image);
    }
    return static_cast<long>(byHash.size());
  }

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

  // Every rep in world space, as the viewer shows it: the same matrices in
  // the same order as the scene walk, plain surfaces face by face.
  Extent WalkPlaced(const ZelRep* root, const Zel4x4Matrix& base, std::uint64_t& plainTriangles) {
    class Placed : public ZelRepVisitor {
     public:
      Placed(FaceScanner& scanner, std::uint64_t& plain) : scanner_(scanner), plain_(plain) {}
      void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override {
        if (IsPlainSurface(rep))
          plain_ += scanner_.Scan(static_cast<const ZelSurfacicRep&>(rep), &at.world, &sink.extent);
        else
          ZelWalkGeometry(&rep, sink, &at.world);
      }
      GeometrySink sink;

     private:
      FaceScanner& scanner_;
      std::uint64_t& plain_;
    };
    Placed placed(scanner_, plainTriangles);
    ZelRep* reps[] = {const_cast<ZelRep*>(root)};
    ZelRepWalkOptions options;
    options.base = &base;
    ZelWalkReps(reps, 1, placed, options);
    return placed.sink.extent;
  }

  void AddLeaf(std::uint32_t at, const ZelRep& leaf) {
    NoteMaterial(leaf);
    GeometrySink sink;
    std::uint64_t listed = 0;
    if (geometry_ && IsPlainSurface(leaf)) {
      const ZelSurfacicRep& surface = static_cast<const ZelSurfacicRep&>(leaf);
      listed = FaceScanner::CountListed(surface);
      containers_[at].plainLeaves.push_back(&surface);
    } else if (geometry_) {
      ZelWalkGeometry(&leaf, sink, nullptr);
    }
    Container& c = containers_[at];
    c.listedTriangles = sat_.Add(c.listedTriangles, listed);
    c.triangles = sat_.Add(c.triangles, sink.triangles);
    c.segments = sat_.Add(c.segments, sink.segments);
    c.points = sat_.Add(c.points, sink.points);
    c.visits = sat_.Add(c.visits, sat_.Add(1, sat_.Add(sat_.Add(listed, sink.triangles),
                                                       sat_.Add(sink.segments, sink.points))));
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
      otherTriangles_ = sat_.Add(otherTriangles_, sat_.Mul(n, c.triangles));
      // Until the plain surfaces are measured: the triangles their faces list.
      stats_.triangles =
          sat_.Add(stats_.triangles, sat_.Mul(n, sat_.Add(c.triangles, c.listedTriangles)));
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
      c.plainTriangles = 0;
      for (const ZelSurfacicRep* leaf : c.plainLeaves)
        c.plainTriangles = sat_.Add(c.plainTriangles, scanner_.Scan(*leaf, nullptr, &inside));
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
  FaceScanner scanner_;
  Saturating sat_;
  std::vector<Container> containers_;
  std::unordered_map<const ZelRep*, std::uint32_t> index_;
  std::vector<std::uint32_t> postOrder_;
  std::uint64_t visits_ = 0;
  std::uint64_t otherTriangles_ = 0;  // shown triangles of reps that are not plain surfaces
  bool cycle_ = false;                // a container holds itself: never walked in full
  std::set<const ZelGraphicMaterial*> textures_;
};

}  // namespace

void CollectGeometry(const ZelRep* root, float unitScale, SceneStats& stats) {
  if (!root) return;
  const Zel4x4Matrix base(ZelMathVectorf(unitScale, 0, 0), ZelMathVectorf(0, unitScale, 0),
                          ZelMathVectorf(0, 0, unitScale), ZelMathVectorf(0, 0, 0));
  SceneCounter counter(stats, true);
  counter.Run(root, base);
  stats.textures += counter.ImageCount();
  stats.texturedReps += counter.TexturedMaterialCount();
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

}  // namespace zelvrml::tool
