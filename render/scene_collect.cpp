// Rep tree to the renderer's world-space scene.
#include "render/scene_collect.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/material.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/viewer.h"

namespace zel_render {

namespace {

constexpr uint32_t kEdgeColour = 0x303030;
constexpr unsigned kOpaque = 255;
constexpr unsigned kClosedSolidType = 3;
// Edges drawn by --edges: where the surface folds by more than 30 degrees.
constexpr float kFoldCosine = 0.8660254f;

struct MaterialKey {
  uint32_t rgba;
  const ZelTexturePixelImage* texture;
  int wrap;
  bool twoSided;
  bool operator<(const MaterialKey& o) const {
    return std::tie(rgba, texture, wrap, twoSided) <
           std::tie(o.rgba, o.texture, o.wrap, o.twoSided);
  }
};

// The colour of an attribute set as 0xRRGGBBAA: the RGBA word, or an entry
// of the default colour map for indexed colours.
uint32_t ColourOf(const ZelGraphicAttributeSet& set, const ZelColorMap* map) {
  if (set.GetColorIndex() == ZelGraphicAttributeSet::kRGBAColorIndex || map == nullptr)
    return set.secondWord;
  float r = 0, g = 0, b = 0;
  map->GetColor(set.GetColorIndex(), &r, &g, &b);
  auto byte = [](float v) {
    return static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
  };
  const uint32_t alpha = set.IsTransparent() ? 128 : kOpaque;
  return (byte(r) << 24) | (byte(g) << 16) | (byte(b) << 8) | alpha;
}

class Collector {
 public:
  Collector(Scene& scene, bool edges) : scene_(scene), edges_(edges) { map_ = new ZelColorMap; }
  ~Collector() {
    if (map_) map_->Release();
  }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  void Run(ZelRep* const* reps, int count) {
    Visitor visitor(*this);
    ZelWalkReps(reps, count, visitor);
  }

 private:
  class Visitor : public ZelRepVisitor {
   public:
    explicit Visitor(Collector& owner) : owner_(owner) {}
    void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override {
      if (rep.IsAKindOf(ZelSurfacicRep::MetaObject()))
        owner_.Surfacic(static_cast<const ZelSurfacicRep&>(rep), at.world, at.imposed);
      else
        owner_.Other(rep, at.world, at.imposed);
    }

   private:
    Collector& owner_;
  };

  // Everything that is not a surface: through the framework's world-space
  // walk of that one rep, with flat normals and the rep's colour.
  class LeafSink : public ZelGeometrySink {
   public:
    LeafSink(Collector& owner, uint32_t rgba) : owner_(owner), rgba_(rgba) {}
    void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b,
                    const ZelMathPointf& c) override {
      if (material_ == kNone) material_ = owner_.MaterialFor(rgba_, nullptr, true);
      const uint32_t first = owner_.VertexCount();
      for (const ZelMathPointf* p : {&a, &b, &c}) owner_.AddVertex(*p, nullptr, nullptr);
      owner_.scene_.triangles.push_back(Triangle{{first, first + 1, first + 2}, material_});
    }
    void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
      Segment s{{a.x, a.y, a.z}, {b.x, b.y, b.z}, rgba_ >> 8};
      owner_.scene_.segments.push_back(s);
      owner_.Grow(a);
      owner_.Grow(b);
    }
    void OnPoint(const ZelMathPointf& p) override {
      owner_.scene_.points.push_back(Point{{p.x, p.y, p.z}, rgba_ >> 8});
      owner_.Grow(p);
    }

   private:
    static constexpr uint32_t kNone = ~0u;
    Collector& owner_;
    uint32_t rgba_;
    uint32_t material_ = kNone;
  };

  void Other(const ZelRep& rep, const Zel4x4Matrix& world, const ZelGraphicAttributeSet* imposed) {
    LeafSink sink(*this, ColourOf(imposed ? *imposed : rep.GetGraphicAttributeSet(), map_));
    ZelWalkGeometry(&rep, sink, &world);
  }

  void Surfacic(const ZelSurfacicRep& rep, const Zel4x4Matrix& world,
                const ZelGraphicAttributeSet* imposed) {
    const ZelGraphicMaterial* material = rep.GetGraphicMaterial();
    const ZelTexturePixelImage* texture = material ? material->GetTextureImage() : nullptr;
    int wrap = 0;
    if (texture) wrap = material->GetTextureWrapping(0) | (material->GetTextureWrapping(1) << 1);
    const bool twoSided = rep.GetGraphicAttributeSet().GetType() != kClosedSolidType;
    if (texture) DefaultMapping(rep);
    const size_t firstTriangle = scene_.triangles.size();
    for (int i = 0; i < rep.GeomNumberOfFaces(); ++i) {
      const ZelGraphicAttributeSet* set = rep.GeomFaceAttribut(i);
      if (set && set->IsNoShow()) continue;
      const ZelGraphicPrimitive* face = rep.GeomFace(i);
      if (!face || !face->IsAKindOf(Zel3DBoundingGP::MetaObject())) continue;
      const ZelGraphicAttributeSet& colourSet =
          imposed ? *imposed : (set ? *set : rep.GetGraphicAttributeSet());
      const uint32_t m = MaterialFor(ColourOf(colourSet, map_), texture, twoSided, wrap);
      Face(*static_cast<const Zel3DBoundingGP*>(face), world, m, texture != nullptr);
    }
    if (!edges_) return;
    FeatureEdges(firstTriangle);
    for (int i = 0; i < rep.GeomNumberOfEdges(); ++i) {
      const ZelGraphicPrimitive* p = rep.GeomEdge(i);
      if (!p || !p->IsAKindOf(Zel3DEdgeGP::MetaObject()) ||
          p->IsAKindOf(Zel3DInternalSmoothEdgeGP::MetaObject()))
        continue;
      ZelGraphicPrimitive *first = nullptr, *second = nullptr;
      const float* points = nullptr;
      const int* offsets = nullptr;
      int count = 0;
      static_cast<const Zel3DEdgeGP*>(p)->Get(first, second, points, offsets, count);
      for (int k = 0; points && offsets && k + 1 < count; ++k) {
        ZelMathPointf a(points + offsets[k]), b(points + offsets[k + 1]);
        world.multiply(a);
        world.multiply(b);
        scene_.segments.push_back(Segment{{a.x, a.y, a.z}, {b.x, b.y, b.z}, kEdgeColour});
      }
    }
  }

  // The outline of a surface's triangles: edges on its border and edges
  // where neighbouring triangles meet at a fold sharper than kFoldAngle.
  // Corners are matched by position, since faces keep their own vertices.
  void FeatureEdges(size_t firstTriangle) {
    struct Corner {
      float x, y, z;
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
      uint32_t a, b;  // vertex numbers of one use, for drawing
      int count;
      float normal[3];
      bool fold;
    };
    std::unordered_map<Corner, uint32_t, CornerHash> ids;
    std::map<std::pair<uint32_t, uint32_t>, EdgeUse> uses;
    const float* pos = scene_.positions.data();
    auto id = [&](uint32_t v) {
      const Corner c{pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]};
      return ids.emplace(c, static_cast<uint32_t>(ids.size())).first->second;
    };
    for (size_t t = firstTriangle; t < scene_.triangles.size(); ++t) {
      const Triangle& tri = scene_.triangles[t];
      float e1[3], e2[3], n[3];
      for (int k = 0; k < 3; ++k) {
        e1[k] = pos[3 * tri.v[1] + k] - pos[3 * tri.v[0] + k];
        e2[k] = pos[3 * tri.v[2] + k] - pos[3 * tri.v[0] + k];
      }
      n[0] = e1[1] * e2[2] - e1[2] * e2[1];
      n[1] = e1[2] * e2[0] - e1[0] * e2[2];
      n[2] = e1[0] * e2[1] - e1[1] * e2[0];
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(length > 0)) continue;
      for (float& c : n) c /= length;
      for (int k = 0; k < 3; ++k) {
        const uint32_t va = tri.v[k], vb = tri.v[(k + 1) % 3];
        uint32_t ia = id(va), ib = id(vb);
        if (ia == ib) continue;
        if (ia > ib) std::swap(ia, ib);
        auto found = uses.find({ia, ib});
        if (found == uses.end()) {
          uses.emplace(std::make_pair(ia, ib), EdgeUse{va, vb, 1, {n[0], n[1], n[2]}, false});
        } else {
          EdgeUse& u = found->second;
          ++u.count;
          // Either winding of the neighbour counts as the same surface.
          const float cosine =
              std::fabs(u.normal[0] * n[0] + u.normal[1] * n[1] + u.normal[2] * n[2]);
          if (cosine < kFoldCosine) u.fold = true;
        }
      }
    }
    for (const auto& entry : uses) {
      const EdgeUse& u = entry.second;
      if (u.count == 2 && !u.fold) continue;
      Segment s{{pos[3 * u.a], pos[3 * u.a + 1], pos[3 * u.a + 2]},
                {pos[3 * u.b], pos[3 * u.b + 1], pos[3 * u.b + 2]},
                kEdgeColour};
      scene_.segments.push_back(s);
    }
  }

  // The framework's default texture mapping, for faces that carry no
  // coordinates of their own: s runs along the longest side of the rep's
  // box from 0 to 1, t along the second longest from 0 to the ratio of the
  // two sides.
  void DefaultMapping(const ZelSurfacicRep& rep) {
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (int i = 0; i < rep.GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* face = rep.GeomFace(i);
      if (!face || !face->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
      int flags = 0, vertexFloats = 0, normalFloats = 0, n1 = 0, n2 = 0, n3 = 0;
      const float *vertices = nullptr, *normals = nullptr;
      const int *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
      static_cast<const Zel3DFaceGP*>(face)->Get(flags, vertices, vertexFloats, normals,
                                                 normalFloats, a, n1, b, n2, c, d, n3, e);
      for (int v = 0; vertices && v + 2 < vertexFloats; v += 3)
        for (int k = 0; k < 3; ++k)
          if (std::isfinite(vertices[v + k])) {
            lo[k] = std::min(lo[k], vertices[v + k]);
            hi[k] = std::max(hi[k], vertices[v + k]);
          }
    }
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int x, int y) { return hi[x] - lo[x] > hi[y] - lo[y]; });
    mapS_ = order[0];
    mapT_ = order[1];
    const float size = hi[mapS_] - lo[mapS_];
    mapScale_ = size > 0 && std::isfinite(size) ? 1.0f / size : 0.0f;
    for (int k = 0; k < 3; ++k) mapOrigin_[k] = std::isfinite(lo[k]) ? lo[k] : 0.0f;
  }

  void Face(const Zel3DBoundingGP& face, const Zel4x4Matrix& world, uint32_t material,
            bool textured) {
    const ZelFaceArrays arrays(face);
    const float* vertices = arrays.vertices;
    const float* normals = arrays.normals;
    const int vertexFloats = arrays.vertexFloatCount, normalFloats = arrays.normalFloatCount;
    if (vertices && vertexFloats >= 3) {
      const int vertexCount = vertexFloats / 3;
      const float* uv = nullptr;
      if (textured && face.IsAKindOf(Zel3DFaceGP::MetaObject())) {
        const std::vector<float>& coords = static_cast<const Zel3DFaceGP&>(face).GetTextureCoords();
        if (coords.size() >= 2 * static_cast<size_t>(vertexCount)) uv = coords.data();
      }
      // Normals follow the vertices one to one, or one normal serves the
      // whole (planar) face; otherwise each triangle takes its own.
      const bool perVertex = normals && normalFloats >= vertexFloats;
      const bool single = normals && !perVertex && normalFloats >= 3;
      ZelMathVectorf faceNormal;
      if (single) {
        faceNormal = ZelMathVectorf(normals);
        world.multiplyNormal(faceNormal);
      }
      const uint32_t base = VertexCount();
      for (int v = 0; v < vertexCount; ++v) {
        ZelMathPointf p(vertices + 3 * v);
        world.multiply(p);
        ZelMathVectorf n;
        if (perVertex) {
          n = ZelMathVectorf(normals + 3 * v);
          world.multiplyNormal(n);
        } else if (single) {
          n = faceNormal;
        }
        float mapped[2] = {0, 0};
        if (textured && !uv) {
          mapped[0] = (vertices[3 * v + mapS_] - mapOrigin_[mapS_]) * mapScale_;
          mapped[1] = (vertices[3 * v + mapT_] - mapOrigin_[mapT_]) * mapScale_;
        }
        AddVertex(p, (perVertex || single) ? &n : nullptr,
                  uv ? uv + 2 * v : (textured ? mapped : nullptr));
      }
      auto corner = [&](int offset, uint32_t& out) {
        if (offset < 0 || offset > vertexFloats - 3 || offset % 3 != 0) return false;
        out = base + static_cast<uint32_t>(offset / 3);
        return true;
      };
      auto emit = [&](int a, int b, int c) {
        Triangle t{{0, 0, 0}, material};
        if (corner(a, t.v[0]) && corner(b, t.v[1]) && corner(c, t.v[2]))
          scene_.triangles.push_back(t);
      };
      arrays.ForEachTriangle(emit);
    }
  }

  uint32_t VertexCount() const { return static_cast<uint32_t>(scene_.positions.size() / 3); }

  void AddVertex(const ZelMathPointf& p, const ZelMathVectorf* n, const float* uv) {
    scene_.positions.insert(scene_.positions.end(), {p.x, p.y, p.z});
    if (n)
      scene_.normals.insert(scene_.normals.end(), {n->x, n->y, n->z});
    else
      scene_.normals.insert(scene_.normals.end(), {0.0f, 0.0f, 0.0f});
    if (uv)
      scene_.uvs.insert(scene_.uvs.end(), {uv[0], uv[1]});
    else
      scene_.uvs.insert(scene_.uvs.end(), {0.0f, 0.0f});
    Grow(p);
  }

  void Grow(const ZelMathPointf& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const float xyz[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      if (!scene_.hasBox || xyz[k] < scene_.boxMin[k]) scene_.boxMin[k] = xyz[k];
      if (!scene_.hasBox || xyz[k] > scene_.boxMax[k]) scene_.boxMax[k] = xyz[k];
    }
    scene_.hasBox = true;
  }

  uint32_t MaterialFor(uint32_t rgba, const ZelTexturePixelImage* texture, bool twoSided,
                       int wrap = 3) {
    const MaterialKey key{rgba, texture, texture ? wrap : 0, twoSided};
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
    const uint32_t index = static_cast<uint32_t>(scene_.materials.size());
    scene_.materials.push_back(m);
    materials_.emplace(key, index);
    return index;
  }

  Scene& scene_;
  bool edges_;
  ZelColorMap* map_ = nullptr;
  std::map<MaterialKey, uint32_t> materials_;
  int mapS_ = 0, mapT_ = 1;
  float mapScale_ = 0, mapOrigin_[3] = {0, 0, 0};
};

}  // namespace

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

bool Collect(ZelRep* const* reps, int count, bool edges, Scene& scene) {
  try {
    Collector collector(scene, edges);
    collector.Run(reps, count);
    return true;
  } catch (const std::bad_alloc&) {
    scene = Scene();
    return false;
  }
}

}  // namespace zel_render
