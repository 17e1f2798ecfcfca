#include "scene_arrays.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/viewer.h"

namespace zelvrml_py {
namespace {

// Inheritance bits by which a rep imposes its colour on its subtree; a
// mono-wire rep imposes it when its flags are exactly kInheritColor.
constexpr unsigned kImposeBits = ZelRep::kInheritColor | ZelRep::kInheritColorAll;
// Alpha of an indexed colour with the transparency flag.
constexpr unsigned char kFlaggedAlpha = 128;
// As the walk tessellates cylinders.
constexpr int kCylinderSides = 32;
constexpr int kElementTypes[] = {0, 1, 2, 8};

bool Imposes(const ZelRep& rep) {
  if (rep.IsAKindOf(ZelMonoWireRep::MetaObject()))
    return rep.GetInheritanceFlags() == ZelRep::kInheritColor;
  return (rep.GetInheritanceFlags() & kImposeBits) != 0;
}

bool IsContainer(const ZelRep& rep) {
  return rep.IsAKindOf(Zel3DBagRep::MetaObject()) || rep.IsAKindOf(Zel3DLodRep::MetaObject());
}

ZelRGBA Resolve(const ZelGraphicAttributeSet& set, const ZelColorMap& map) {
  ZelRGBA c;
  if (set.GetColorIndex() == ZelGraphicAttributeSet::kRGBAColorIndex) {
    c.r = static_cast<unsigned char>(set.GetRed());
    c.g = static_cast<unsigned char>(set.GetGreen());
    c.b = static_cast<unsigned char>(set.GetBlue());
    c.a = static_cast<unsigned char>(set.GetAlpha());
    return c;
  }
  float r = 0, g = 0, b = 0;
  map.GetColor(set.GetColorIndex(), &r, &g, &b);
  auto byte = [](float v) {
    if (!(v > 0)) return static_cast<unsigned char>(0);
    if (v >= 1) return static_cast<unsigned char>(255);
    return static_cast<unsigned char>(std::lround(v * 255.0f));
  };
  c.r = byte(r);
  c.g = byte(g);
  c.b = byte(b);
  c.a = set.IsTransparent() ? kFlaggedAlpha : 255;
  return c;
}

class Collector : public ZelGeometrySink {
 public:
  explicit Collector(SceneGeometry& out) : out_(out) {}

  void Start(const Zel4x4Matrix& base) {
    worlds_.assign(1, base);
    imposed_.assign(1, Imposed{});
  }

  void OnRep(const ZelRep& rep, int depth) override {
    Finish();
    const size_t d = static_cast<size_t>(depth < 0 ? 0 : depth);
    // The walk goes depth first: what is deeper than this rep's parent is
    // done with.
    if (worlds_.size() > d + 1) {
      worlds_.resize(d + 1);
      imposed_.resize(d + 1);
    }
    while (worlds_.size() < d + 1) {
      worlds_.push_back(worlds_.back());
      imposed_.push_back(imposed_.back());
    }
    Imposed here = imposed_[d];
    if (!here.on && Imposes(rep)) {
      here.on = true;
      here.set = rep.GetGraphicAttributeSet();
    }
    if (IsContainer(rep)) {
      Zel4x4Matrix inner = worlds_[d];
      if (rep.IsAKindOf(Zel3DBagRep::MetaObject()))
        if (const Zel4x4Matrix* m = static_cast<const Zel3DBagRep&>(rep).GetMatrix())
          inner = *m * worlds_[d];
      worlds_.push_back(inner);
      imposed_.push_back(here);
      return;
    }
    current_.rep = &rep;
    current_.world = worlds_[d];
    current_.imposed = here.on;
    current_.imposedSet = here.set;
    current_.triangles = 0;
    current_.segments.clear();
    current_.points.clear();
    active_ = true;
  }

  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    ++out_.triangles;
    if (active_) ++current_.triangles;
    Add(a);
    Add(b);
    Add(c);
  }

  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    ++out_.segments;
    if (active_) current_.segments.insert(current_.segments.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
    Add(a);
    Add(b);
  }

  void OnPoint(const ZelMathPointf& p) override {
    ++out_.points;
    if (active_) current_.points.insert(current_.points.end(), {p.x, p.y, p.z});
    Add(p);
  }

  // Keeps the current leaf when it showed anything.
  void Finish() {
    if (active_ &&
        (current_.triangles > 0 || !current_.segments.empty() || !current_.points.empty())) {
      out_.instances.push_back(std::move(current_));
      current_ = RepInstance();
    }
    active_ = false;
  }

 private:
  struct Imposed {
    bool on = false;
    ZelGraphicAttributeSet set;
  };

  void Add(const ZelMathPointf& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      if (!out_.hasBox || v[k] < out_.boxMin[k]) out_.boxMin[k] = v[k];
      if (!out_.hasBox || v[k] > out_.boxMax[k]) out_.boxMax[k] = v[k];
    }
    out_.hasBox = true;
  }

  SceneGeometry& out_;
  std::vector<Zel4x4Matrix> worlds_;
  std::vector<Imposed> imposed_;
  RepInstance current_;
  bool active_ = false;
};

// Collects the walk's own triangles of one leaf, for the fallback.
class TriangleSoup : public ZelGeometrySink {
 public:
  explicit TriangleSoup(std::vector<float>& out) : out_(out) {}
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    out_.insert(out_.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
  }

 private:
  std::vector<float>& out_;
};

void FlatNormal(const float* a, const float* b, const float* c, float* n) {
  const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
  double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (!(len > 1e-30) || !std::isfinite(len)) {
    n[0] = 0;
    n[1] = 0;
    n[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(w[k] / len);
}

void Unit(float* n) {
  const double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
  if (!(len > 1e-30) || !std::isfinite(len)) {
    n[0] = 0;
    n[1] = 0;
    n[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(n[k] / len);
}

// Reads the triangles of one leaf rep in its own coordinates.
class MeshReader {
 public:
  MeshReader(const RepInstance& instance, const ZelColorMap& map, MeshArrays& out)
      : instance_(instance), map_(map), out_(out) {}

  // The number of triangles read.
  long long Run() {
    const ZelRep* rep = instance_.rep;
    if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) {
      const ZelSurfacicRep* s = static_cast<const ZelSurfacicRep*>(rep);
      for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
        const ZelGraphicAttributeSet* own = s->GeomFaceAttribut(i);
        if (own && own->IsNoShow()) continue;
        Primitive(s->GeomFace(i), 0, Colour(own ? *own : rep->GetGraphicAttributeSet()));
      }
    }
    const ZelRGBA repColour = Colour(rep->GetGraphicAttributeSet());
    if (rep->IsAKindOf(ZelGeomRep::MetaObject())) {
      const ZelGeomRep* g = static_cast<const ZelGeomRep*>(rep);
      for (int type : kElementTypes)
        for (int i = 0; i < g->GeomNumberOfElt(type); ++i)
          Primitive(g->GeomElt(type, i), 0, repColour);
    } else if (rep->IsAKindOf(Zel3DCurvedPipeRep::MetaObject())) {
      const Zel3DCurvedPipeRep* c = static_cast<const Zel3DCurvedPipeRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i)
        Primitive(c->GetPrimitive(i), 0, repColour);
    } else if (rep->IsAKindOf(Zel3DCylinderRep::MetaObject())) {
      const Zel3DCylinderRep* c = static_cast<const Zel3DCylinderRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i)
        Primitive(c->GetPrimitive(i), c->GetRadius(i), repColour);
    } else if (rep->IsAKindOf(Zel3DCustomRep::MetaObject())) {
      const Zel3DCustomRep* c = static_cast<const Zel3DCustomRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i) {
        const ZelGraphicAttributeSet* own = c->GetPrimitiveAttribut(i);
        Primitive(c->GetPrimitive(i), 0, Colour(own ? *own : rep->GetGraphicAttributeSet()));
      }
    }
    if (!anyUv_) out_.uvs.clear();
    return triangles_;
  }

 private:
  ZelRGBA Colour(const ZelGraphicAttributeSet& own) const {
    return Resolve(instance_.imposed ? instance_.imposedSet : own, map_);
  }

  void Primitive(const ZelGraphicPrimitive* p, float radius, ZelRGBA colour) {
    if (!p) return;
    if (p->IsAKindOf(Zel3DBoundingGP::MetaObject())) {
      Bounding(static_cast<const Zel3DBoundingGP*>(p), colour);
    } else if (p->IsAKindOf(Zel3DCylinderGP::MetaObject())) {
      std::vector<float> t;
      ZelTessellateCylinder(*static_cast<const Zel3DCylinderGP*>(p), radius, kCylinderSides, t);
      for (size_t i = 0; i + 8 < t.size(); i += 9) LooseTriangle(&t[i], colour);
    }
  }

  void LooseTriangle(const float* abc, ZelRGBA colour) {
    float n[3];
    FlatNormal(abc, abc + 3, abc + 6, n);
    const uint32_t base = static_cast<uint32_t>(out_.VertexCount());
    for (int k = 0; k < 3; ++k) {
      out_.positions.insert(out_.positions.end(), abc + 3 * k, abc + 3 * k + 3);
      out_.normals.insert(out_.normals.end(), n, n + 3);
      out_.colors.push_back(colour);
      out_.uvs.insert(out_.uvs.end(), {0.0f, 0.0f});
      out_.indices.push_back(base + static_cast<uint32_t>(k));
    }
    ++triangles_;
  }

  struct ArrayKey {
    const float* vertices;
    uint32_t colour;  // 0 for per-vertex colours
    bool operator<(const ArrayKey& o) const {
      if (vertices != o.vertices) return std::less<const float*>()(vertices, o.vertices);
      return colour < o.colour;
    }
  };

  void Bounding(const Zel3DBoundingGP* face, ZelRGBA colour) {
    int flags = 0, vertexFloats = 0, normalFloats = 0, triangleCount = 0, stripCount = 0,
        fanCount = 0;
    const float *vertices = nullptr, *normals = nullptr;
    const int *triangles = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, vertices, vertexFloats, normals, normalFloats, triangles, triangleCount,
              strips, stripCount, stripCounts, fans, fanCount, fanCounts);
    const bool computed = face->IsAKindOf(Zel3DCurvedPipeGP::MetaObject());
    if (vertices && vertexFloats >= 3) {
      const ZelRGBA* perVertex = nullptr;
      const std::vector<float>* uvs = nullptr;
      if (face->IsAKindOf(Zel3DFaceGP::MetaObject())) {
        const Zel3DFaceGP* f = static_cast<const Zel3DFaceGP*>(face);
        if (const ZelVizVertexBuffer* b = f->GetVertexBuffer())
          if (b->GetColors() && b->GetVertices() == vertices &&
              3 * b->GetVertexCount() == vertexFloats)
            perVertex = b->GetColors();
        const std::vector<float>& own = f->GetTextureCoords();
        if (!own.empty() && own.size() == static_cast<size_t>(vertexFloats / 3) * 2) uvs = &own;
      }
      const uint32_t packed = perVertex ? 0u
                                        : (uint32_t(colour.r) << 24 | uint32_t(colour.g) << 16 |
                                           uint32_t(colour.b) << 8 | uint32_t(colour.a)) |
                                              1u;
      // A computed array is new on every call: never shared.
      ArrayKey key{computed ? nullptr : vertices, packed};
      uint32_t base;
      auto found = computed ? bases_.end() : bases_.find(key);
      if (found != bases_.end()) {
        base = found->second;
      } else {
        base = AppendArray(vertices, vertexFloats, normals, normalFloats, triangles, triangleCount,
                           strips, stripCount, stripCounts, fans, fanCount, fanCounts, perVertex,
                           colour, uvs);
        if (!computed) bases_.emplace(key, base);
      }
      const int vertexCount = vertexFloats / 3;
      ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                         fanCounts, [&](int a, int b, int c) {
                           for (int o : {a, b, c})
                             if (o < 0 || o % 3 != 0 || o / 3 >= vertexCount) return;
                           out_.indices.insert(out_.indices.end(),
                                               {base + static_cast<uint32_t>(a / 3),
                                                base + static_cast<uint32_t>(b / 3),
                                                base + static_cast<uint32_t>(c / 3)});
                           ++triangles_;
                         });
    }
    if (computed)
      Zel3DBoundingGP::Clear(flags, vertices, vertexFloats, normals, normalFloats, triangles,
                             triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                             fanCounts);
  }

  uint32_t AppendArray(const float* vertices, int vertexFloats, const float* normals,
                       int normalFloats, const int* triangles, int triangleCount, const int* strips,
                       int stripCount, const int* stripCounts, const int* fans, int fanCount,
                       const int* fanCounts, const ZelRGBA* perVertex, ZelRGBA colour,
                       const std::vector<float>* uvs) {
    const size_t n = static_cast<size_t>(vertexFloats / 3);
    const uint32_t base = static_cast<uint32_t>(out_.VertexCount());
    out_.positions.insert(out_.positions.end(), vertices, vertices + 3 * n);
    const size_t normalAt = out_.normals.size();
    if (normals && normalFloats == vertexFloats) {
      out_.normals.insert(out_.normals.end(), normals, normals + 3 * n);
    } else if (normals && normalFloats == 3) {
      for (size_t i = 0; i < n; ++i) out_.normals.insert(out_.normals.end(), normals, normals + 3);
    } else {
      // No normal a vertex: the sum of the normals of the triangles around it.
      out_.normals.resize(normalAt + 3 * n, 0.0f);
      float* sum = out_.normals.data() + normalAt;
      ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                         fanCounts, [&](int a, int b, int c) {
                           for (int o : {a, b, c})
                             if (o < 0 || o % 3 != 0 || o + 2 >= vertexFloats) return;
                           float f[3];
                           FlatNormal(vertices + a, vertices + b, vertices + c, f);
                           for (int o : {a, b, c})
                             for (int k = 0; k < 3; ++k) sum[o + k] += f[k];
                         });
    }
    for (size_t i = 0; i < n; ++i) Unit(out_.normals.data() + normalAt + 3 * i);
    if (perVertex)
      out_.colors.insert(out_.colors.end(), perVertex, perVertex + n);
    else
      out_.colors.insert(out_.colors.end(), n, colour);
    if (uvs) {
      out_.uvs.insert(out_.uvs.end(), uvs->begin(), uvs->end());
      anyUv_ = true;
    } else {
      out_.uvs.resize(out_.uvs.size() + 2 * n, 0.0f);
    }
    return base;
  }

  const RepInstance& instance_;
  const ZelColorMap& map_;
  MeshArrays& out_;
  std::map<ArrayKey, uint32_t> bases_;
  long long triangles_ = 0;
  bool anyUv_ = false;
};

void Place(MeshArrays& m, const Zel4x4Matrix& world) {
  for (size_t i = 0; i < m.VertexCount(); ++i) {
    ZelMathPointf p(&m.positions[3 * i]);
    world.multiply(p);
    m.positions[3 * i] = p.x;
    m.positions[3 * i + 1] = p.y;
    m.positions[3 * i + 2] = p.z;
  }
  if (!m.normals.empty())
    world.multiplyNormals(m.normals.data(), static_cast<int>(m.VertexCount()));
  // A mirroring placement turns the triangles around: keep them counterclockwise.
  if (world.IsMirroring())
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
      std::swap(m.indices[t + 1], m.indices[t + 2]);
}

}  // namespace

void MeshArrays::Clear() {
  positions.clear();
  normals.clear();
  uvs.clear();
  indices.clear();
  colors.clear();
}

void WalkScene(const ZelRep* root, float unitScale, SceneGeometry& out) {
  out = SceneGeometry();
  const Zel4x4Matrix base(ZelMathVectorf(unitScale, 0, 0), ZelMathVectorf(0, unitScale, 0),
                          ZelMathVectorf(0, 0, unitScale), ZelMathVectorf(0, 0, 0));
  Collector collector(out);
  collector.Start(base);
  ZelWalkGeometry(root, collector, &base);
  collector.Finish();
}

void ExtractMesh(const RepInstance& instance, const ZelColorMap& colourMap, bool world,
                 MeshArrays& out) {
  out.Clear();
  if (!instance.rep || instance.triangles <= 0) return;
  MeshReader reader(instance, colourMap, out);
  if (reader.Run() == instance.triangles) {
    if (world) Place(out, instance.world);
    return;
  }
  // The walk's own triangles, placed, with flat normals.
  out.Clear();
  std::vector<float> soup;
  TriangleSoup sink(soup);
  ZelWalkGeometry(instance.rep, sink, &instance.world);
  const ZelRGBA colour = InstanceColour(instance, colourMap);
  const size_t count = soup.size() / 9;
  out.positions = std::move(soup);
  out.normals.resize(out.positions.size());
  out.colors.assign(3 * count, colour);
  out.indices.resize(3 * count);
  for (size_t t = 0; t < count; ++t) {
    float n[3];
    const float* abc = &out.positions[9 * t];
    FlatNormal(abc, abc + 3, abc + 6, n);
    for (int k = 0; k < 3; ++k) {
      std::memcpy(&out.normals[9 * t + 3 * k], n, sizeof n);
      out.indices[3 * t + k] = static_cast<uint32_t>(3 * t + k);
    }
  }
  if (!world) {
    const Zel4x4Matrix back = instance.world.Inverse();
    Place(out, back);
  }
}

ZelRGBA InstanceColour(const RepInstance& instance, const ZelColorMap& colourMap) {
  if (!instance.rep) return ZelRGBA();
  return Resolve(instance.imposed ? instance.imposedSet : instance.rep->GetGraphicAttributeSet(),
                 colourMap);
}

}  // namespace zelvrml_py
