/*
 * Turns a rep tree into flat arrays in two stages. WalkScene drives a Collector through the
 * library's walk, gathering counts, a bounding box, line and point coordinates, and one instance
 * for each leaf that shows something, with its matrix and imposed colour. ExtractMesh later reads
 * one such leaf through MeshReader, which keeps shared vertices, and compares the triangle count
 * with the walk's; on a mismatch it walks the leaf again and emits loose triangles. Instances hold
 * plain pointers to reps, so the rep tree must outlive them.
 */
#include "scene_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/viewer.h"

namespace zelvrml::python {
namespace {

// Inheritance bits by which a rep imposes its colour on its subtree; a
// mono-wire rep imposes it when its flags are exactly kInheritColor.
constexpr unsigned kImposeBits = ZelRep::kInheritColor | ZelRep::kInheritColorAll;
// As the walk tessellates cylinders.
constexpr int kCylinderSides = 32;
constexpr int kElementTypes[] = {0, 1, 2, 8};

// The equality for mono-wire reps is stricter than the mask: with a further flag set beside
// kInheritColor such a rep imposes nothing, while a rep of another kind still does.
bool Imposes(const ZelRep& rep) {
  if (rep.IsAKindOf(ZelMonoWireRep::MetaObject()))
    return rep.GetInheritanceFlags() == ZelRep::kInheritColor;
  return (rep.GetInheritanceFlags() & kImposeBits) != 0;
}

// Tells Collector whether a rep opens a new level for its children or is a leaf that becomes an
// instance.
bool IsContainer(const ZelRep& rep) {
  return rep.IsAKindOf(Zel3DBagRep::MetaObject()) || rep.IsAKindOf(Zel3DLodRep::MetaObject());
}

ZelRGBA Resolve(const ZelGraphicAttributeSet& set, const ZelColorMap& map) {
  return ZelResolveRGBA(set, &map);
}

// worlds_[d] and imposed_[d] are the matrix and imposed colour in force for a rep at depth d; the
// two stacks change together and keep one length. Start must come before the walk and Finish after
// it.
class Collector : public ZelGeometrySink {
 public:
  explicit Collector(SceneGeometry& out) : out_(out) {}

  void Start(const Zel4x4Matrix& base) {
    // Seeds depth 0. OnRep copies back() when it fills levels, so the stacks may not be empty when
    // the walk begins.
    worlds_.assign(1, base);
    imposed_.assign(1, Imposed{});
  }

  void OnRep(const ZelRep& rep, int depth) override {
    // Primitives follow the OnRep of their leaf, so the next rep is the sign that the previous
    // leaf is complete.
    Finish();
    const size_t d = static_cast<size_t>(depth < 0 ? 0 : depth);
    // The walk goes depth first: what is deeper than this rep's parent is
    // done with.
    if (worlds_.size() > d + 1) {
      // Example: a bag at depth 1 leaves three entries, the last for its children. A sibling at
      // depth 1 cuts the stacks back to two, so the bag's matrix and colour do not leak into it.
      worlds_.resize(d + 1);
      imposed_.resize(d + 1);
    }
    // When the depth jumps by more than one level, the levels between inherit the deepest known
    // matrix and colour.
    while (worlds_.size() < d + 1) {
      worlds_.push_back(worlds_.back());
      imposed_.push_back(imposed_.back());
    }
    // The outermost imposing rep wins: once `on` is set, deeper ones are ignored. The test runs
    // for leaves too, so an imposing leaf with nothing imposed above records its own set, which
    // then also overrides its faces' attributes.
    Imposed here = imposed_[d];
    if (!here.on && Imposes(rep)) {
      here.on = true;
      here.set = rep.GetGraphicAttributeSet();
    }
    if (IsContainer(rep)) {
      // A bag's matrix is combined with the placement of its parent, in that order; a bag without
      // a matrix and a level-of-detail rep pass the parent's placement on unchanged.
      Zel4x4Matrix inner = worlds_[d];
      if (rep.IsAKindOf(Zel3DBagRep::MetaObject()))
        if (const Zel4x4Matrix* m = static_cast<const Zel3DBagRep&>(rep).GetMatrix())
          inner = *m * worlds_[d];
      worlds_.push_back(inner);
      imposed_.push_back(here);
      // No leaf is active after a container, so primitives reported before the next leaf would
      // enter the totals and the box but no instance.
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
      // The moved-from instance is replaced by a new one, because its vectors are left in an
      // unspecified state.
      out_.instances.push_back(std::move(current_));
      current_ = RepInstance();
    }
    // Makes a second Finish harmless: the same leaf is not stored twice.
    active_ = false;
  }

 private:
  struct Imposed {
    bool on = false;
    ZelGraphicAttributeSet set;
  };

  // One coordinate that is NaN or infinite drops the whole point from the box, though the
  // primitive is still counted. The first finite point sets both corners: (5, 5, 5) gives a
  // minimum of 5, not the initial 0. hasBox is set after the loop so that all three axes are
  // seeded.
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

// Normalised cross product of ab and ac, worked in double. For (0,0,0), (1,0,0), (0,1,0) it gives
// (0,0,1), so counterclockwise corners face the viewer.
void FlatNormal(const float* a, const float* b, const float* c, float* n) {
  const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
  double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  // Written as a negation so that a NaN length fails as well. Degenerate triangles get (0,0,1),
  // which keeps the output a unit vector.
  if (!(len > 1e-30) || !std::isfinite(len)) {
    n[0] = 0;
    n[1] = 0;
    n[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(w[k] / len);
}

// Same fallback as FlatNormal; it is reached, for instance, when summed normals cancel out to
// zero.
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
  // `out` must be empty: Run's result is compared with the whole leaf, and links_ is indexed by
  // output vertex. The reader keeps references, so its arguments must outlive it.
  MeshReader(const RepInstance& instance, const ZelColorMap& map, MeshArrays& out)
      : instance_(instance), map_(map), out_(out) {}

  // The number of triangles read.
  long long Run() {
    const ZelRep* rep = instance_.rep;
    // Not part of the chain below: a surfacic rep gives its faces here and may still match one of
    // the later kinds, whose primitives are then added.
    if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) {
      const ZelSurfacicRep* s = static_cast<const ZelSurfacicRep*>(rep);
      for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
        const ZelGraphicAttributeSet* own = s->GeomFaceAttribut(i);
        // A hidden face adds nothing to the count that ExtractMesh compares.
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
    // uvs grows only when a vertex with coordinates is taken, so later vertices may lack a pair.
    // With 10 vertices and the last coordinates at index 5 it holds 12 floats and is filled with
    // zeros to 20.
    if (anyUv_)
      out_.uvs.resize(2 * out_.VertexCount(), 0.0f);
    else
      out_.uvs.clear();
    return triangles_;
  }

 private:
  // An imposed colour replaces the attributes of the face or primitive as well as those of the
  // rep.
  ZelRGBA Colour(const ZelGraphicAttributeSet& own) const {
    return Resolve(instance_.imposed ? instance_.imposedSet : own, map_);
  }

  // The radius matters only to cylinder primitives. A null primitive or one of another kind adds
  // no triangles; if the walk showed some for it, the counts differ and ExtractMesh falls back.
  void Primitive(const ZelGraphicPrimitive* p, float radius, ZelRGBA colour) {
    if (!p) return;
    if (p->IsAKindOf(Zel3DBoundingGP::MetaObject())) {
      Bounding(static_cast<const Zel3DBoundingGP*>(p), colour);
    } else if (p->IsAKindOf(Zel3DCylinderGP::MetaObject())) {
      std::vector<float> t;
      // The number of sides must match the walk's, otherwise the triangle counts disagree and
      // every such leaf loses its shared vertices.
      ZelTessellateCylinder(*static_cast<const Zel3DCylinderGP*>(p), radius, kCylinderSides, t);
      for (size_t i = 0; i + 8 < t.size(); i += 9) LooseTriangle(&t[i], colour);
    }
  }

  // Gives the triangle three vertices of its own, with one flat normal; they are never shared
  // through links_.
  void LooseTriangle(const float* abc, ZelRGBA colour) {
    float n[3];
    FlatNormal(abc, abc + 3, abc + 6, n);
    // Read before the loop, as VertexCount follows positions, which grow with each corner.
    const uint32_t base = static_cast<uint32_t>(out_.VertexCount());
    for (int k = 0; k < 3; ++k) {
      out_.positions.insert(out_.positions.end(), abc + 3 * k, abc + 3 * k + 3);
      out_.normals.insert(out_.normals.end(), n, n + 3);
      out_.colors.push_back(colour);
      out_.indices.push_back(base + static_cast<uint32_t>(k));
    }
    ++triangles_;
  }

  // What the mesh took of one vertex array so far: the newest output vertex
  // of each source vertex (plus one; 0 when not yet taken). Copies of a
  // vertex that faces of other colours share are chained through links_.
  struct Taken {
    std::vector<uint32_t> slot;
    std::vector<float> normals;  // made when the array has none a vertex
  };

  // One integer to compare colours by: channels 1, 2, 3, 4 give 0x01020304.
  static uint32_t Pack(ZelRGBA c) {
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | uint32_t(c.a);
  }

  // Reads one face's arrays, picks the source of its colours, normals and texture coordinates,
  // then maps each triangle corner to an output vertex, sharing vertices between faces that use
  // the same array.
  void Bounding(const Zel3DBoundingGP* face, ZelRGBA colour) {
    int flags = 0, vertexFloats = 0, normalFloats = 0, triangleCount = 0, stripCount = 0,
        fanCount = 0;
    const float *vertices = nullptr, *normals = nullptr;
    const int *triangles = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, vertices, vertexFloats, normals, normalFloats, triangles, triangleCount,
              strips, stripCount, stripCounts, fans, fanCount, fanCounts);
    // A computed array is new on every call: never shared.
    const bool computed = face->IsAKindOf(Zel3DCurvedPipeGP::MetaObject());
    const int vertexCount = vertices ? vertexFloats / 3 : 0;
    if (vertexCount > 0) {
      const ZelRGBA* perVertex = nullptr;
      const float* uvs = nullptr;
      if (face->IsAKindOf(Zel3DFaceGP::MetaObject())) {
        const Zel3DFaceGP* f = static_cast<const Zel3DFaceGP*>(face);
        // Buffer colours are used only when the buffer describes this very array with the same
        // count, so that a vertex number is valid in both. They win over the colour passed in,
        // even an imposed one.
        if (const ZelVizVertexBuffer* b = f->GetVertexBuffer())
          if (b->GetColors() && b->GetVertices() == vertices && b->GetVertexCount() == vertexCount)
            perVertex = b->GetColors();
        const std::vector<float>& own = f->GetTextureCoords();
        if (!own.empty() && own.size() == 2 * static_cast<size_t>(vertexCount)) uvs = own.data();
      }
      // A computed array is released at the end of this call and its address may be handed out
      // again. An entry in taken_ under that address would tie new vertices to old output, so the
      // record is local.
      std::unique_ptr<Taken> fresh;
      if (computed) fresh.reset(new Taken);
      // Successive faces on one array skip the hash lookup. The kept pointer stays good because
      // unordered_map does not move its elements when it grows.
      if (!computed && vertices != lastArray_) {
        lastArray_ = vertices;
        lastTaken_ = &taken_[vertices];
      }
      Taken& taken = computed ? *fresh : *lastTaken_;
      // True for a new array, and for a known address that now has another vertex count; matching
      // then starts over, while vertices already output stay in place.
      if (taken.slot.size() != static_cast<size_t>(vertexCount)) {
        taken.slot.assign(static_cast<size_t>(vertexCount), 0);
        taken.normals.clear();
        Reserve(static_cast<size_t>(vertexCount), static_cast<size_t>(triangleCount));
      }
      const float* vertexNormals = nullptr;
      bool oneNormal = false;
      // Three cases: as many normal floats as vertex floats means one normal a vertex, exactly 3
      // means one for the whole face, and anything else has them summed from triangles and kept in
      // `taken`.
      if (normals && normalFloats == vertexFloats) {
        vertexNormals = normals;
      } else if (normals && normalFloats == 3) {
        vertexNormals = normals;
        oneNormal = true;
      } else {
        if (taken.normals.empty())
          SumNormals(vertices, vertexFloats, triangles, triangleCount, strips, stripCount,
                     stripCounts, fans, fanCount, fanCounts, taken.normals);
        vertexNormals = taken.normals.data();
      }
      // Returns the output vertex for source vertex v in its colour, adding one if needed.
      // Example: v is output 20 in red, so its slot holds 21. Asked for in blue it becomes, say,
      // output 35: the link stores next = 21 and the slot becomes 36. A later red request follows
      // 36, then 21, and returns 20.
      auto take = [&](int v) -> uint32_t {
        const ZelRGBA c = perVertex ? perVertex[v] : colour;
        const uint32_t packed = Pack(c);
        uint32_t& head = taken.slot[static_cast<size_t>(v)];
        for (uint32_t at = head; at != 0; at = links_[at - 1].next)
          if (links_[at - 1].colour == packed) return at - 1;
        const uint32_t index = static_cast<uint32_t>(out_.VertexCount());
        const float* p = vertices + 3 * v;
        out_.positions.insert(out_.positions.end(), p, p + 3);
        float n[3];
        std::memcpy(n, oneNormal ? vertexNormals : vertexNormals + 3 * v, sizeof n);
        // The builder's normals are unit already.
        const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // The negated test also sends a NaN normal to Unit, which replaces it by (0,0,1).
        if (!(std::fabs(squared - 1.0f) < 1e-6f)) Unit(n);
        out_.normals.insert(out_.normals.end(), n, n + 3);
        out_.colors.push_back(c);
        if (uvs) {
          // Vertices without coordinates before the first with: (0, 0).
          out_.uvs.resize(2 * static_cast<size_t>(index), 0.0f);
          out_.uvs.insert(out_.uvs.end(), uvs + 2 * v, uvs + 2 * v + 2);
          anyUv_ = true;
        }
        // The newest copy first: the faces of one colour come together.
        links_.resize(static_cast<size_t>(index) + 1);
        // The old head goes into the link before the slot moves on, or the older copies would be
        // lost.
        links_[index] = Link{head, packed};
        head = index + 1;
        return index;
      };
      ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                         fanCounts, [&](int a, int b, int c) {
                           // Corners are float offsets, not vertex numbers: with 4 vertices 0, 3,
                           // 6 and 9 are valid. One bad corner drops the triangle before any
                           // vertex is taken, so it leaves no unused vertices and is not counted.
                           for (int o : {a, b, c})
                             if (o < 0 || o % 3 != 0 || o / 3 >= vertexCount) return;
                           const uint32_t ia = take(a / 3), ib = take(b / 3), ic = take(c / 3);
                           out_.indices.insert(out_.indices.end(), {ia, ib, ic});
                           ++triangles_;
                         });
    }
    // Must come last, since the arrays are read until here; what the mesh needs has been copied by
    // now. Arrays that were not computed are not released here.
    if (computed)
      Zel3DBoundingGP::Clear(flags, vertices, vertexFloats, normals, normalFloats, triangles,
                             triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                             fanCounts);
  }

  // Room for `vertices` and `triangles` more, so that most meshes grow once.
  void Reserve(size_t vertices, size_t triangles) {
    // Only an estimate: strips and fans are not included, and copies in several colours need more.
    const size_t n = out_.VertexCount() + vertices;
    Grow(out_.positions, 3 * n);
    Grow(out_.normals, 3 * n);
    Grow(out_.colors, n);
    Grow(links_, n);
    Grow(out_.indices, out_.indices.size() + 3 * triangles);
  }
  // Keeps growth geometric when many small arrays ask for room.
  template <class T>
  static void Grow(std::vector<T>& v, size_t size) {
    // With capacity 100 and a request for 103 this reserves 200. Reserving exactly 103 would
    // reallocate for almost every small face.
    if (v.capacity() < size) v.reserve(std::max(size, 2 * v.capacity()));
  }

  // No normal a vertex: the sum of the normals of the triangles around it.
  static void SumNormals(const float* vertices, int vertexFloats, const int* triangles,
                         int triangleCount, const int* strips, int stripCount,
                         const int* stripCounts, const int* fans, int fanCount,
                         const int* fanCounts, std::vector<float>& sum) {
    // Each triangle adds its unit normal, so its area carries no weight. The sums are not
    // normalised here; `take` does that: (1,0,0) and (0,0,1) sum to (1,0,1) and end as about
    // (0.707, 0, 0.707).
    sum.assign(static_cast<size_t>(vertexFloats / 3) * 3, 0.0f);
    ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                       fanCounts, [&](int a, int b, int c) {
                         for (int o : {a, b, c})
                           if (o < 0 || o % 3 != 0 || o + 2 >= vertexFloats) return;
                         float f[3];
                         FlatNormal(vertices + a, vertices + b, vertices + c, f);
                         for (int o : {a, b, c})
                           for (int k = 0; k < 3; ++k) sum[static_cast<size_t>(o + k)] += f[k];
                       });
  }

  const RepInstance& instance_;
  const ZelColorMap& map_;
  MeshArrays& out_;
  // Keyed by the address of the source array, so an entry means something only while that array
  // lives; the reader lasts for one ExtractMesh call.
  std::unordered_map<const float*, Taken> taken_;
  const float* lastArray_ = nullptr;
  Taken* lastTaken_ = nullptr;
  // For each output vertex taken from an array: the next older copy of its
  // source vertex (plus one; 0 for none) and its colour.
  struct Link {
    uint32_t next;
    uint32_t colour;
  };
  // Indexed by output vertex. Loose cylinder vertices get no link of their own, so `take` resizes
  // to the new index instead of appending, which keeps the two aligned.
  std::vector<Link> links_;
  long long triangles_ = 0;
  bool anyUv_ = false;
};

// Applies a matrix to positions and normals in place. Under a mirroring matrix a triangle (0,1,2)
// becomes (0,2,1).
void Place(MeshArrays& m, const Zel4x4Matrix& world) {
  if (world.IsIdentity()) return;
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

// Clearing a vector keeps its capacity, so one MeshArrays can serve many leaves with few
// allocations.
void MeshArrays::Clear() {
  positions.clear();
  normals.clear();
  uvs.clear();
  indices.clear();
  colors.clear();
}

void WalkScene(const ZelRep* root, float unitScale, SceneGeometry& out) {
  out = SceneGeometry();
  // A uniform scale without translation: with unitScale 0.001 a coordinate of 1000 becomes 1.
  const Zel4x4Matrix base(ZelMathVectorf(unitScale, 0, 0), ZelMathVectorf(0, unitScale, 0),
                          ZelMathVectorf(0, 0, unitScale), ZelMathVectorf(0, 0, 0));
  Collector collector(out);
  collector.Start(base);
  // The walk and the collector need the same base, otherwise the instances' matrices would not
  // match the coordinates the walk reports.
  ZelWalkGeometry(root, collector, &base);
  // No further rep arrives to close the last leaf.
  collector.Finish();
}

void ExtractMesh(const RepInstance& instance, const ZelColorMap& colourMap, bool world,
                 MeshArrays& out) {
  out.Clear();
  // Leaves that show only lines or points yield an empty mesh.
  if (!instance.rep || instance.triangles <= 0) return;
  MeshReader reader(instance, colourMap, out);
  // Equal counts are taken as proof that the reader understood all of the leaf's primitives.
  if (reader.Run() == instance.triangles) {
    if (world) Place(out, instance.world);
    return;
  }
  // The walk's own triangles, placed, with flat normals.
  out.Clear();
  std::vector<float> soup;
  TriangleSoup sink(soup);
  // Starts at the leaf with its stored matrix, so the soup is already in scene coordinates.
  ZelWalkGeometry(instance.rep, sink, &instance.world);
  // The soup carries no attributes, so the whole leaf takes one colour.
  const ZelRGBA colour = InstanceColour(instance, colourMap);
  // Counted before the soup is moved into positions.
  const size_t count = soup.size() / 9;
  out.positions = std::move(soup);
  out.normals.resize(out.positions.size());
  out.colors.assign(3 * count, colour);
  out.indices.resize(3 * count);
  // No sharing here: triangle 2 owns floats 18 to 26 and indices 6, 7 and 8.
  for (size_t t = 0; t < count; ++t) {
    float n[3];
    const float* abc = &out.positions[9 * t];
    FlatNormal(abc, abc + 3, abc + 6, n);
    for (int k = 0; k < 3; ++k) {
      std::memcpy(&out.normals[9 * t + 3 * k], n, sizeof n);
      out.indices[3 * t + k] = static_cast<uint32_t>(3 * t + k);
    }
  }
  // The reverse of the normal path, where positions begin in rep coordinates: here the placement
  // is undone when the caller wants them unplaced.
  if (!world) {
    const Zel4x4Matrix back = instance.world.Inverse();
    Place(out, back);
  }
}

// Ignores attributes of single faces; an instance without a rep gives a default colour.
ZelRGBA InstanceColour(const RepInstance& instance, const ZelColorMap& colourMap) {
  if (!instance.rep) return ZelRGBA();
  return Resolve(instance.imposed ? instance.imposedSet : instance.rep->GetGraphicAttributeSet(),
                 colourMap);
}

}  // namespace zelvrml::python
