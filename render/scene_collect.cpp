// Rep tree to the renderer's scene: faces over the reps' own arrays.
#include "render/scene_collect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/material.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/settings.h"
#include "platform/viewer.h"

namespace zelvrml::render {

// Turns a forest of reps into the flat lists a renderer can draw: faces that point into the reps'
// own arrays, plus world-space triangles, segments and points, with shared materials and matrices.
// Collect walks the reps twice with the same eye: a counting pass into a throwaway scene, then, if
// the budgets hold, a pass that fills the caller's scene. In both passes a visitor picks the
// levels and hands leaves to the Collector, which sends surfaces through Surfacic and Face and the
// rest through a geometry sink. Faces borrow vertex data, so the reps must outlive the scene.
Scene::Scene() = default;
Scene::~Scene() = default;
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

namespace {

// 0xRRGGBB without alpha, the form in which segments and points hold their colour.
constexpr uint32_t kEdgeColour = 0x303030;
constexpr unsigned kOpaque = 255;
// Reps whose attribute set has this type get one-sided materials; other types are two-sided.
constexpr unsigned kClosedSolidType = 3;
// Places of reps a picture may show, whatever they hold.
constexpr uint64_t kMaxPlaces = 20u * 1000u * 1000u;
// A level-of-detail rep keeps each level's range as its sag: range / 5000.
constexpr double kRangePerSag = 5000.0;
// Edges drawn by --edges: where the surface folds by more than 30 degrees.
constexpr float kFoldCosine = 0.8660254f;

// What makes two materials the same. A field that changes how a Material is filled must be here
// and in the comparison, or faces that differ in it would share the first one's entry.
struct MaterialKey {
  uint32_t rgba;
  const ZelTexturePixelImage* texture;
  int wrap;
  bool twoSided;
  uint32_t ambient;
  bool operator<(const MaterialKey& o) const {
    return std::tie(rgba, texture, wrap, twoSided, ambient) <
           std::tie(o.rgba, o.texture, o.wrap, o.twoSided, o.ambient);
  }
};

// The ambient colour of a rep as 0x01RRGGBB, 0 when it has none or a colour
// is imposed on it (the imposed colour is what shows).
uint32_t AmbientOf(const ZelRep& rep, const ZelGraphicAttributeSet* imposed) {
  ZelRGBA c;
  // The top byte marks presence: a black ambient colour gives 0x01000000, which stays distinct
  // from 0, no ambient colour.
  if (imposed || !rep.GetAmbientColor(&c)) return 0;
  return (1u << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

// The colour of an attribute set as 0xRRGGBBAA: the RGBA word, or an entry
// of the default colour map for indexed colours.
uint32_t ColourOf(const ZelGraphicAttributeSet& set, const ZelColorMap* map) {
  // Without a map an indexed set falls back to its RGBA word too, so a caller gets a colour in
  // either case.
  if (set.GetColorIndex() == ZelGraphicAttributeSet::kRGBAColorIndex || map == nullptr)
    return set.secondWord;
  float r = 0, g = 0, b = 0;
  map->GetColor(set.GetColorIndex(), &r, &g, &b);
  auto byte = [](float v) {
    // Clamps before scaling, so 1.3 gives 255 and 0.5 gives 128 (127.5 rounded away from zero).
    // The argument order of max also turns a NaN into 0.
    return static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
  };
  const uint32_t alpha = set.IsTransparent() ? 128 : kOpaque;
  return (byte(r) << 24) | (byte(g) << 16) | (byte(b) << 8) | alpha;
}

// Triangles the lists of a face name (corners outside its vertices are
// left out when it is drawn).
uint64_t ListedTriangles(const ZelFaceArrays& a) {
  // A strip or fan of n vertices names n - 2 triangles, and shorter ones none: 4 single triangles,
  // a strip of 5 and a fan of 6 make 4 + 3 + 4 = 11. Negative counts add nothing, which keeps the
  // unsigned sum from wrapping.
  uint64_t n = static_cast<uint64_t>(std::max(0, a.triangleCount));
  for (int k = 0; a.stripVertexCounts && k < a.stripCount; ++k)
    n += static_cast<uint64_t>(std::max(0, a.stripVertexCounts[k] - 2));
  for (int k = 0; a.fanVertexCounts && k < a.fanCount; ++k)
    n += static_cast<uint64_t>(std::max(0, a.fanVertexCounts[k] - 2));
  return n;
}

// Does the work of one pass over the reps. With countOnly_ set it only adds up totals; otherwise
// it appends to the scene it was given. Its caches (materials, leaf counts, the last boxed array)
// belong to that pass, so a Collector serves one scene. The budgets are read once, at
// construction.
class Collector {
 public:
  Collector(Scene& scene, bool edges) : scene_(scene), edges_(edges) {
    map_ = new ZelColorMap;
    triangleBudget_ = ZelGetVrmlTriangleBudget();
    segmentBudget_ = ZelGetVrmlSegmentBudget();
    pointBudget_ = ZelGetVrmlPointBudget();
  }
  ~Collector() {
    // The colour map is given up through Release(), not delete; copying is disabled so that two
    // collectors cannot release the same one.
    if (map_) map_->Release();
  }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  void Run(ZelRep* const* reps, int count) {
    Visitor visitor(*this);
    ZelWalkReps(reps, count, visitor);
  }
  bool OverBudget() const { return !budgetError_.empty(); }
  // Keeps the pointer, not the three floats: they must stay valid until Run returns. Null means no
  // eye.
  void SetEye(const float* eye) { eye_ = eye; }

  // The level of a level-of-detail rep for the eye: the first whose range
  // the distance is below, the last beyond every range; the first when
  // there is no eye or the rep has no ranges.
  int LevelFor(const Zel3DLodRep& lod, const Zel4x4Matrix& world) {
    const int levels = lod.GetNumberOfLevels();
    // Recorded before the early returns, so the scene tells that it has levels even when no eye
    // was given to choose by.
    if (levels > 1) scene_.hasLevels = true;
    if (!eye_ || levels <= 1) return 0;
    bool ranged = false;
    for (int i = 0; i < levels; ++i) ranged = ranged || lod.GetLevelSag(i) > 0;
    if (!ranged) return 0;
    // Its centre (a host's rep without one: its bounding sphere's, or the
    // centre of its first level's box); the distance in the rep's own
    // units, where its ranges are.
    ZelMathPointf centre;
    // The first two centres are in the rep's own coordinates and need the world matrix.
    // FirstLevelCentre walks with that matrix, so its result is in world coordinates and must not
    // be multiplied again.
    if (lod.GetCentre(&centre)) {
      world.multiply(centre);
    } else if (const Zel3DBoundingSphere* sphere = lod.GetBoundingElement()) {
      centre = sphere->GetCentre();
      world.multiply(centre);
    } else if (!FirstLevelCentre(lod, world, centre)) {
      return 0;
    }
    const double dx = double(eye_[0]) - centre.x, dy = double(eye_[1]) - centre.y,
                 dz = double(eye_[2]) - centre.z;
    // The world distance is divided by the placement's scale to compare with the ranges: 60 away
    // under a scale of 2 counts as 30. A scale that is not positive is taken as 1.
    const double scale = world.GetScaleFactor();
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz) / (scale > 0 ? scale : 1.0);
    if (!std::isfinite(d)) return 0;
    // With sags 0.002 and 0.01 the ranges are 10 and 50, so of three levels a distance of 5 shows
    // level 0, 30 shows level 1 and 60 shows level 2. The last level's own sag is not compared.
    for (int i = 0; i + 1 < levels; ++i)
      if (d < double(lod.GetLevelSag(i)) * kRangePerSag) return i;
    return levels - 1;
  }
  const std::string& BudgetError() const { return budgetError_; }

 private:
  class Visitor : public ZelRepVisitor {
   public:
    explicit Visitor(Collector& owner) : owner_(owner) {}
    // The counting test comes first, so that pass never reaches the methods that store geometry.
    void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override {
      if (owner_.countOnly_)
        owner_.CountLeaf(rep);
      else if (rep.IsAKindOf(ZelSurfacicRep::MetaObject()))
        owner_.Surfacic(static_cast<const ZelSurfacicRep&>(rep), at.world, at.imposed);
      else
        owner_.Other(rep, at.world, at.imposed);
    }
    // Asked by the walk; turns false once an error is recorded, from a budget or from the bound on
    // places.
    bool KeepGoing() override { return !owner_.OverBudget(); }
    // Bags are counted in the counting pass only; leaves count their own place in CountLeaf.
    bool OnBag(const Zel3DBagRep&, const ZelRepPlace&, long long*) override {
      return !owner_.countOnly_ || owner_.CountPlace();
    }
    // Called in both passes. The answer depends only on the rep, its placement and the eye, so the
    // level that was counted is the one that is collected.
    int OnLod(const Zel3DLodRep& lod, const ZelRepPlace& at) override {
      return owner_.LevelFor(lod, at.world);
    }

   private:
    Collector& owner_;
  };

  // Everything that is not a surface: through the framework's world-space
  // walk of that one rep, with flat normals and the rep's colour.
  class LeafSink : public ZelGeometrySink {
   public:
    LeafSink(Collector& owner, uint32_t rgba, uint32_t ambient)
        : owner_(owner), rgba_(rgba), ambient_(ambient) {}
    void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b,
                    const ZelMathPointf& c) override {
      // Made at the first triangle, so a rep of lines or points adds no material to the scene. The
      // index is then reused for the rest of the rep.
      if (material_ == kNone) material_ = owner_.MaterialFor(rgba_, nullptr, true, 3, ambient_);
      WorldTriangle t;
      const ZelMathPointf* corners[3] = {&a, &b, &c};
      for (int i = 0; i < 3; ++i) {
        t.p[i][0] = corners[i]->x;
        t.p[i][1] = corners[i]->y;
        t.p[i][2] = corners[i]->z;
        // The corners are already in world coordinates, because the walk in Other is given the
        // world matrix.
        owner_.Grow(*corners[i]);
      }
      t.material = material_;
      owner_.scene_.triangles.push_back(t);
      owner_.Count(1, 0, 0);
    }
    void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
      // The shift drops the alpha byte: 0xFF8000FF becomes 0xFF8000.
      Segment s{{a.x, a.y, a.z}, {b.x, b.y, b.z}, rgba_ >> 8};
      owner_.scene_.segments.push_back(s);
      owner_.Grow(a);
      owner_.Grow(b);
      owner_.Count(0, 1, 0);
    }
    void OnPoint(const ZelMathPointf& p) override {
      owner_.scene_.points.push_back(Point{{p.x, p.y, p.z}, rgba_ >> 8});
      owner_.Grow(p);
      owner_.Count(0, 0, 1);
    }

   private:
    static constexpr uint32_t kNone = ~0u;
    Collector& owner_;
    uint32_t rgba_;
    uint32_t ambient_;
    uint32_t material_ = kNone;
  };

  // The world centre of the box of a level-of-detail rep's first level.
  static bool FirstLevelCentre(const Zel3DLodRep& lod, const Zel4x4Matrix& world,
                               ZelMathPointf& centre) {
    class Box : public ZelGeometrySink {
     public:
      void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b,
                      const ZelMathPointf& c) override {
        Add(a);
        Add(b);
        Add(c);
      }
      void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
        Add(a);
        Add(b);
      }
      void OnPoint(const ZelMathPointf& p) override { Add(p); }
      void Add(const ZelMathPointf& p) {
        // One infinite or NaN coordinate drops the whole point; it would otherwise spoil the
        // centre taken from the box.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        const float xyz[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], xyz[k]);
          hi[k] = std::max(hi[k], xyz[k]);
        }
        any = true;
      }
      float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
      bool any = false;
    };
    Box box;
    ZelWalkGeometry(lod.GetLevel(0), box, &world);
    // Without a finite point the box is still inverted (lo infinite, hi minus infinite) and has no
    // centre, so LevelFor falls back to the first level.
    if (!box.any) return false;
    centre = ZelMathPointf(0.5f * (box.lo[0] + box.hi[0]), 0.5f * (box.lo[1] + box.hi[1]),
                           0.5f * (box.lo[2] + box.hi[2]));
    return true;
  }

  // What one leaf shows, counted once per rep and added for every place:
  // the first pass, which holds nothing per place, so that a scene past the
  // budgets is refused before anything is collected.
  // Places of reps, bags included, cost time even when they show nothing:
  // they are bounded. False past the bound.
  bool CountPlace() {
    // Incremented before the test, so the place numbered kMaxPlaces still passes and the next is
    // refused. An error already recorded is kept.
    if (++places_ <= kMaxPlaces) return true;
    if (budgetError_.empty())
      budgetError_ = "the scene shows more than " + std::to_string(kMaxPlaces) +
                     " reps (a shared part counts once per place)";
    return false;
  }

  // Works out a rep's totals at its first place and looks them up by address afterwards: a part of
  // 12 triangles shown in 1000 places is examined once and adds 12000.
  void CountLeaf(const ZelRep& rep) {
    if (!CountPlace()) return;
    auto found = leafCounts_.find(&rep);
    if (found == leafCounts_.end()) {
      class Counter : public ZelGeometrySink {
       public:
        void OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) override {
          ++c[0];
        }
        void OnSegment(const ZelMathPointf&, const ZelMathPointf&) override { ++c[1]; }
        void OnPoint(const ZelMathPointf&) override { ++c[2]; }
        uint64_t c[3] = {0, 0, 0};
      };
      Counter counter;
      if (rep.IsAKindOf(ZelSurfacicRep::MetaObject())) {
        const ZelSurfacicRep& s = static_cast<const ZelSurfacicRep&>(rep);
        // These tests for hidden, missing and other kinds of faces mirror the ones in Surfacic.
        // Change both together, or the counting pass would judge a different set of faces from the
        // one collected.
        for (int i = 0; i < s.GeomNumberOfFaces(); ++i) {
          const ZelGraphicAttributeSet* set = s.GeomFaceAttribut(i);
          const ZelGraphicPrimitive* face = s.GeomFace(i);
          if ((set && set->IsNoShow()) || !face || !face->IsAKindOf(Zel3DBoundingGP::MetaObject()))
            continue;
          counter.c[0] +=
              ListedTriangles(ZelFaceArrays(*static_cast<const Zel3DBoundingGP*>(face)));
        }
      } else {
        // No matrix is passed: a placement does not change how many primitives there are.
        ZelWalkGeometry(&rep, counter);
      }
      found = leafCounts_
                  .emplace(&rep, std::array<uint64_t, 3>{counter.c[0], counter.c[1], counter.c[2]})
                  .first;
    }
    Count(found->second[0], found->second[1], found->second[2]);
  }

  // Adds to the scene's totals first, then tests them. A total equal to its budget passes, and
  // only the first budget exceeded is reported, in the order triangles, segments, points. The
  // totals keep growing after an error, but the message stays.
  void Count(uint64_t triangles, uint64_t segments, uint64_t points) {
    scene_.shownTriangles += triangles;
    scene_.shownSegments += segments;
    scene_.shownPoints += points;
    if (!budgetError_.empty()) return;
    auto check = [&](uint64_t count, long long budget, const char* what, const char* name,
                     const char* setting) {
      if (budget > 0 && count <= static_cast<uint64_t>(budget)) return;
      budgetError_ = std::string("the scene shows more than ") + std::to_string(budget) + " " +
                     what + ", the " + name + " budget (raise it with " + setting + ")";
    };
    check(scene_.shownTriangles, triangleBudget_, "triangles", "triangle",
          "ZelSetVrmlTriangleBudget");
    if (budgetError_.empty())
      check(scene_.shownSegments, segmentBudget_, "line segments", "segment",
            "ZelSetVrmlSegmentBudget");
    if (budgetError_.empty())
      check(scene_.shownPoints, pointBudget_, "points", "point", "ZelSetVrmlPointBudget");
  }

  void Other(const ZelRep& rep, const Zel4x4Matrix& world, const ZelGraphicAttributeSet* imposed) {
    // An imposed attribute set replaces the rep's own colour, and AmbientOf then drops the ambient
    // colour as well.
    LeafSink sink(*this, ColourOf(imposed ? *imposed : rep.GetGraphicAttributeSet(), map_),
                  AmbientOf(rep, imposed));
    ZelWalkGeometry(&rep, sink, &world);
  }

  // The index of a placement in the scene's list; faces of one rep share it.
  uint32_t MatrixIndex(const Zel4x4Matrix& world) {
    // Compares with the last matrix only, bit for bit, which catches neighbouring leaves of one
    // placement without a search. A placement that comes back later gets a second entry, which
    // costs memory but changes nothing drawn.
    if (!scene_.matrices.empty() &&
        std::memcmp(scene_.matrices.back().GetValues(), world.GetValues(), 16 * sizeof(float)) == 0)
      return static_cast<uint32_t>(scene_.matrices.size() - 1);
    scene_.matrices.push_back(world);
    return static_cast<uint32_t>(scene_.matrices.size() - 1);
  }

  void Surfacic(const ZelSurfacicRep& rep, const Zel4x4Matrix& world,
                const ZelGraphicAttributeSet* imposed) {
    const ZelGraphicMaterial* material = rep.GetGraphicMaterial();
    const ZelTexturePixelImage* texture = material ? material->GetTextureImage() : nullptr;
    int wrap = 0;
    // Bit 0 is the wrapping of s and bit 1 that of t: 3 repeats both ways, 1 repeats s only.
    // MaterialFor unpacks them.
    if (texture) wrap = material->GetTextureWrapping(0) | (material->GetTextureWrapping(1) << 1);
    const bool twoSided = rep.GetGraphicAttributeSet().GetType() != kClosedSolidType;
    FaceDraw mapping;
    // Worked out once for the rep, not per face, so that faces without coordinates share one
    // continuous mapping.
    if (texture) DefaultMapping(rep, mapping);
    const ZelVizVertexBuffer* buffer = rep.GetVertexBuffer();
    // An imposed colour must cover the whole rep, so it switches the per-vertex colours off.
    const ZelRGBA* colours = buffer && !imposed ? buffer->GetColors() : nullptr;
    const uint32_t matrix = MatrixIndex(world);
    const uint32_t ambient = AmbientOf(rep, imposed);
    // Taken before the loop adds faces: FeatureEdges looks at the faces from here to the end of
    // the list, which are those of this rep.
    const size_t firstFace = scene_.faces.size();
    for (int i = 0; i < rep.GeomNumberOfFaces(); ++i) {
      const ZelGraphicAttributeSet* set = rep.GeomFaceAttribut(i);
      if (set && set->IsNoShow()) continue;
      const ZelGraphicPrimitive* face = rep.GeomFace(i);
      if (!face || !face->IsAKindOf(Zel3DBoundingGP::MetaObject())) continue;
      // The colour comes from the imposed set, else the face's own set, else the rep's.
      const ZelGraphicAttributeSet& colourSet =
          imposed ? *imposed : (set ? *set : rep.GetGraphicAttributeSet());
      const uint32_t m = MaterialFor(ColourOf(colourSet, map_), texture, twoSided, wrap, ambient);
      // The colours are indexed like the vertices of the rep's buffer, so only a face drawing from
      // that same buffer may use them; for another face the indices would mean other vertices.
      const bool ownsBuffer = colours && face->IsAKindOf(Zel3DFaceGP::MetaObject()) &&
                              static_cast<const Zel3DFaceGP*>(face)->GetVertexBuffer() == buffer;
      Face(*static_cast<const Zel3DBoundingGP*>(face), matrix, m, texture != nullptr, mapping,
           ownsBuffer ? colours : nullptr);
      if (OverBudget()) return;
    }
    if (!edges_) return;
    FeatureEdges(firstFace);
    for (int i = 0; i < rep.GeomNumberOfEdges(); ++i) {
      const ZelGraphicPrimitive* p = rep.GeomEdge(i);
      // Edges of the internal smooth kind are left out.
      if (!p || !p->IsAKindOf(Zel3DEdgeGP::MetaObject()) ||
          p->IsAKindOf(Zel3DInternalSmoothEdgeGP::MetaObject()))
        continue;
      ZelGraphicPrimitive *first = nullptr, *second = nullptr;
      const float* points = nullptr;
      const int* offsets = nullptr;
      int count = 0;
      static_cast<const Zel3DEdgeGP*>(p)->Get(first, second, points, offsets, count);
      // Offsets count floats, not vertices: 0, 3, 6 is a line through three points and gives two
      // segments. Fewer than two offsets give none.
      for (int k = 0; points && offsets && k + 1 < count; ++k) {
        ZelMathPointf a(points + offsets[k]), b(points + offsets[k + 1]);
        world.multiply(a);
        world.multiply(b);
        scene_.segments.push_back(Segment{{a.x, a.y, a.z}, {b.x, b.y, b.z}, kEdgeColour});
      }
    }
  }

  void Face(const Zel3DBoundingGP& face, uint32_t matrix, uint32_t material, bool textured,
            const FaceDraw& mapping, const ZelRGBA* colours) {
    // Stored arrays stay valid while the reps live; computed ones are kept.
    std::unique_ptr<ZelFaceArrays> arrays(new ZelFaceArrays(face));
    // A face without one whole vertex is dropped here, so the code below may rely on vertexCount
    // being at least 1.
    if (!arrays->vertices || arrays->vertexFloatCount < 3) return;
    FaceDraw d;
    d.vertices = arrays->vertices;
    d.vertexFloats = arrays->vertexFloatCount;
    d.normals = arrays->normals;
    // The float count is forced to 0 when there are no normals, so the pointer and the count
    // agree.
    d.normalFloats = arrays->normals ? arrays->normalFloatCount : 0;
    d.triangles = arrays->triangles;
    d.triangleCount = arrays->triangleCount;
    d.strips = arrays->strips;
    d.stripCount = arrays->stripCount;
    d.stripCounts = arrays->stripVertexCounts;
    d.fans = arrays->fans;
    d.fanCount = arrays->fanCount;
    d.fanCounts = arrays->fanVertexCounts;
    const int vertexCount = d.vertexFloats / 3;
    if (textured && face.IsAKindOf(Zel3DFaceGP::MetaObject())) {
      const std::vector<float>& coords = static_cast<const Zel3DFaceGP&>(face).GetTextureCoords();
      // Two floats per vertex: 100 vertices need 200. A shorter array is ignored and the face
      // falls back to the default mapping below, since reading it would run past its end.
      if (coords.size() >= 2 * static_cast<size_t>(vertexCount)) d.uvs = coords.data();
    }
    if (textured && !d.uvs) {
      d.mapped = true;
      d.mapS = mapping.mapS;
      d.mapT = mapping.mapT;
      std::memcpy(d.mapOrigin, mapping.mapOrigin, sizeof(d.mapOrigin));
      d.mapScale = mapping.mapScale;
    }
    d.colours = colours;
    d.material = material;
    d.matrix = matrix;
    // The box: every vertex of the array, once for faces that share one.
    if (d.vertices != boxedVertices_ || matrix != boxedMatrix_) {
      const Zel4x4Matrix& world = scene_.matrices[matrix];
      for (int v = 0; v < vertexCount; ++v) {
        ZelMathPointf p(d.vertices + 3 * v);
        world.multiply(p);
        Grow(p);
      }
      // The address can stand for the array because stored arrays live as long as their reps and
      // computed ones are held by the scene, so it is not reused during the pass. Only the last
      // pair is remembered.
      boxedVertices_ = d.vertices;
      boxedMatrix_ = matrix;
    }
    Count(ListedTriangles(*arrays), 0, 0);
    scene_.faces.push_back(d);
    // The FaceDraw holds raw pointers into these computed arrays. Moving the unique_ptr leaves the
    // object where it is, so the pointers stay valid as long as the scene keeps it.
    if (face.IsAKindOf(Zel3DCurvedPipeGP::MetaObject()))
      scene_.computed.push_back(std::move(arrays));
  }

  // The outline of a surface's triangles: edges on its border and edges
  // where neighbouring triangles meet at a fold sharper than kFoldAngle.
  // Corners are matched by position, since faces keep their own vertices.
  void FeatureEdges(size_t firstFace) {
    struct Corner {
      float x, y, z;
      // Equality is exact, without a tolerance: two faces share an edge only if its corners come
      // out at equal world coordinates. Otherwise both sides count as border and are drawn.
      bool operator==(const Corner& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CornerHash {
      size_t operator()(const Corner& c) const {
        uint32_t b[3];
        std::memcpy(b, &c, sizeof b);
        return (static_cast<size_t>(b[0]) * 73856093u) ^ (static_cast<size_t>(b[1]) * 19349663u) ^
               (static_cast<size_t>(b[2]) * 83492791u);
      }
    };
    struct EdgeUse {
      Corner a, b;  // the corners of one use, for drawing
      int count;
      float normal[3];
      bool fold;
    };
    std::unordered_map<Corner, uint32_t, CornerHash> ids;
    // An ordered map over ids given out in order of first appearance, so the same faces produce
    // the segments in the same order on every run, which an unordered map would not promise.
    std::map<std::pair<uint32_t, uint32_t>, EdgeUse> uses;
    auto id = [&](const Corner& c) {
      // The size is read before the insertion, so new corners get 0, 1, 2 and so on; a known
      // corner keeps its id.
      return ids.emplace(c, static_cast<uint32_t>(ids.size())).first->second;
    };
    for (size_t f = firstFace; f < scene_.faces.size(); ++f) {
      const FaceDraw& d = scene_.faces[f];
      const Zel4x4Matrix& world = scene_.matrices[d.matrix];
      auto corner = [&](int offset, Corner& out) {
        // Offsets count floats and must start a whole vertex: with 12 floats only 0, 3, 6 and 9
        // pass. A triangle with a bad corner is skipped.
        if (offset < 0 || offset > d.vertexFloats - 3 || offset % 3 != 0) return false;
        ZelMathPointf p(d.vertices + offset);
        world.multiply(p);
        out = Corner{p.x, p.y, p.z};
        return true;
      };
      ZelForEachTriangle(
          d.triangles, d.triangleCount, d.strips, d.stripCount, d.stripCounts, d.fans, d.fanCount,
          d.fanCounts, [&](int oa, int ob, int oc) {
            Corner c[3];
            if (!corner(oa, c[0]) || !corner(ob, c[1]) || !corner(oc, c[2])) return;
            float e1[3] = {c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
            float e2[3] = {c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Written as a negation so that a NaN length is rejected along with zero: such
            // triangles have no normal to compare.
            if (!(length > 0)) return;
            for (float& v : n) v /= length;
            for (int k = 0; k < 3; ++k) {
              const Corner &ca = c[k], &cb = c[(k + 1) % 3];
              uint32_t ia = id(ca), ib = id(cb);
              if (ia == ib) continue;
              // Neighbouring triangles usually run along a shared edge in opposite directions;
              // ordering the ids makes both find the same entry.
              if (ia > ib) std::swap(ia, ib);
              auto found = uses.find({ia, ib});
              if (found == uses.end()) {
                uses.emplace(std::make_pair(ia, ib), EdgeUse{ca, cb, 1, {n[0], n[1], n[2]}, false});
              } else {
                EdgeUse& u = found->second;
                ++u.count;
                // Either winding of the neighbour counts as the same surface.
                const float cosine =
                    std::fabs(u.normal[0] * n[0] + u.normal[1] * n[1] + u.normal[2] * n[2]);
                // The normal kept is that of the first triangle on the edge. Two cube faces meet
                // at cosine 0 and fold; facets 15 degrees apart have cosine 0.966 and stay smooth.
                if (cosine < kFoldCosine) u.fold = true;
              }
            }
          });
    }
    for (const auto& entry : uses) {
      const EdgeUse& u = entry.second;
      // Leaves edges with one triangle (border), with three or more, or with a fold. On a cube of
      // 12 triangles the 6 face diagonals have two coplanar users and are skipped, and the 12 real
      // edges are drawn.
      if (u.count == 2 && !u.fold) continue;
      scene_.segments.push_back(Segment{{u.a.x, u.a.y, u.a.z}, {u.b.x, u.b.y, u.b.z}, kEdgeColour});
    }
  }

  // The framework's default texture mapping, for faces that carry no
  // coordinates of their own: s runs along the longest side of the rep's
  // box from 0 to 1, t along the second longest from 0 to the ratio of the
  // two sides.
  void DefaultMapping(const ZelSurfacicRep& rep, FaceDraw& out) {
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (int i = 0; i < rep.GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* face = rep.GeomFace(i);
      if (!face || !face->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
      const ZelFaceArrays a(*static_cast<const Zel3DFaceGP*>(face));
      for (int v = 0; a.vertices && v + 2 < a.vertexFloatCount; v += 3)
        for (int k = 0; k < 3; ++k)
          if (std::isfinite(a.vertices[v + k])) {
            lo[k] = std::min(lo[k], a.vertices[v + k]);
            hi[k] = std::max(hi[k], a.vertices[v + k]);
          }
    }
    int order[3] = {0, 1, 2};
    // A stable sort settles ties in favour of the earlier axis, so a cube maps s to x and t to y.
    // A box of 4 x 2 x 1 gives s along x, t along y and a scale of 0.25 for both, so t ends at
    // 0.5.
    std::stable_sort(order, order + 3, [&](int x, int y) { return hi[x] - lo[x] > hi[y] - lo[y]; });
    out.mapS = order[0];
    out.mapT = order[1];
    const float size = hi[out.mapS] - lo[out.mapS];
    // A rep without finite vertices or extent gets scale 0 instead of a division by zero or
    // infinity.
    out.mapScale = size > 0 && std::isfinite(size) ? 1.0f / size : 0.0f;
    for (int k = 0; k < 3; ++k) out.mapOrigin[k] = std::isfinite(lo[k]) ? lo[k] : 0.0f;
  }

  void Grow(const ZelMathPointf& p) {
    // A point with a NaN or infinite coordinate is left out whole, so one bad vertex cannot make
    // the scene's box unusable.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const float xyz[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      if (!scene_.hasBox || xyz[k] < scene_.boxMin[k]) scene_.boxMin[k] = xyz[k];
      if (!scene_.hasBox || xyz[k] > scene_.boxMax[k]) scene_.boxMax[k] = xyz[k];
    }
    // Set after the loop: while it is false, the first point must initialise both bounds on all
    // three axes.
    scene_.hasBox = true;
  }

  uint32_t MaterialFor(uint32_t rgba, const ZelTexturePixelImage* texture, bool twoSided,
                       int wrap = 3, uint32_t ambient = 0) {
    // Without a texture the wrapping has no effect, so it is stored as 0 and untextured faces
    // share a material whatever wrap was passed.
    const MaterialKey key{rgba, texture, texture ? wrap : 0, twoSided, ambient};
    auto found = materials_.find(key);
    if (found != materials_.end()) return found->second;
    Material m;
    m.rgb[0] = SrgbToLinear(rgba >> 24);
    m.rgb[1] = SrgbToLinear((rgba >> 16) & 0xffu);
    m.rgb[2] = SrgbToLinear((rgba >> 8) & 0xffu);
    m.alpha = static_cast<float>(rgba & 0xffu) / 255.0f;
    m.texture = texture;
    m.repeatS = (wrap & 1) != 0;
    m.repeatT = (wrap & 2) != 0;
    m.twoSided = twoSided;
    if (ambient) {
      m.hasAmbient = true;
      // Unlike the diffuse colour above, the ambient colour is not converted to linear light, only
      // scaled to 0 to 1: a byte of 128 is 0.502 here but about 0.216 in rgb.
      m.ambient[0] = static_cast<float>((ambient >> 16) & 0xffu) / 255.0f;
      m.ambient[1] = static_cast<float>((ambient >> 8) & 0xffu) / 255.0f;
      m.ambient[2] = static_cast<float>(ambient & 0xffu) / 255.0f;
    }
    const uint32_t index = static_cast<uint32_t>(scene_.materials.size());
    scene_.materials.push_back(m);
    materials_.emplace(key, index);
    return index;
  }

  Scene& scene_;
  bool edges_;
  const float* eye_ = nullptr;

 public:
  bool countOnly_ = false;

 private:
  // Filled in the counting pass only. The keys are addresses, so the reps must not be freed during
  // it.
  std::unordered_map<const ZelRep*, std::array<uint64_t, 3>> leafCounts_;
  uint64_t places_ = 0;
  ZelColorMap* map_ = nullptr;
  std::map<MaterialKey, uint32_t> materials_;
  const float* boxedVertices_ = nullptr;
  uint32_t boxedMatrix_ = ~0u;
  long long triangleBudget_ = 0, segmentBudget_ = 0, pointBudget_ = 0;
  std::string budgetError_;
};

}  // namespace

// Looks up the sRGB curve in a table built at the first call; initialisation of a local static is
// thread-safe. 255 gives 1, and 10 lies on the straight part: 10 / 255 / 12.92 is about 0.003.
// Only the low 8 bits of the value count.
float SrgbToLinear(unsigned value) {
  static const std::vector<float> table = [] {
    std::vector<float> t(256);
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[static_cast<size_t>(i)] =
          static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table[value & 0xffu];
}

// Returns kCollected with the scene filled, or another result with the scene reset to empty. The
// scene is not cleared on entry: items are added to what it already holds. The error text is
// written only for kOverBudget, and may be null.
CollectResult Collect(ZelRep* const* reps, int count, bool edges, const float* eye, Scene& scene,
                      std::string* error) {
  try {
    {
      // The totals of the counting pass land in this temporary scene, so the caller's scene does
      // not count everything twice. The block ends its life, and that of the leaf counts, before
      // the real pass needs memory.
      Scene counted;
      Collector counter(counted, edges);
      counter.SetEye(eye);
      counter.countOnly_ = true;
      counter.Run(reps, count);
      if (counter.OverBudget()) {
        if (error) *error = counter.BudgetError();
        scene = Scene();
        return kOverBudget;
      }
    }
    Collector collector(scene, edges);
    collector.SetEye(eye);
    collector.Run(reps, count);
    // The collecting pass counts again as it stores, so it stops on the same budgets even if its
    // totals differ from the first pass.
    if (collector.OverBudget()) {
      if (error) *error = collector.BudgetError();
      scene = Scene();
      return kOverBudget;
    }
    return kCollected;
  } catch (const std::bad_alloc&) {
    // Frees what was collected so far; the faces would otherwise be a partial picture.
    scene = Scene();
    return kOutOfMemory;
  }
}

}  // namespace zelvrml::render
