// The writers' mesh generation: one mesh's primitives from its reps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/scene_mesh.h"
#include "formats/scene_mesh_internal.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"

namespace zelvrml::formats {

using namespace scene_detail;

// ---------------------------------------------------------------------------
// Mesh generation

class SceneMeshes::Generator {
 public:
  // Makes the primitives of one part of a mesh. All the generators of a mesh share out and used,
  // so parts with the same mode and material add to one primitive. A mirroring bake turns
  // triangles inside out, which flip_ undoes when their indices are written.
  Generator(SceneMeshes& scene, const MeshKey& key, std::vector<MeshPrimitive>& out, size_t& used)
      : scene_(scene), key_(key), out_(out), used_(used) {
    if (key.baked) {
      bake_ = Zel4x4Matrix(key.bake);
      flip_ = bake_.IsMirroring() != 0;
    }
  }

  // Faces and edges of a surface go first through Surface, then the elements and parts of the rep
  // through Primitive. What reaches Primitive as an element takes the edge colour unless a colour
  // is imposed, but keeps the rep's own set for choosing one or two sides.
  void Run() {
    const ZelRep* rep = key_.rep;
    if (rep->IsAKindOf(ZelSurfacicRep::MetaObject()))
      Surface(static_cast<const ZelSurfacicRep*>(rep));
    const ZelGraphicAttributeSet edges = EdgeSet();
    ZelForEachPrimitive(*rep, [&](const ZelPrimitiveUse& use) {
      // An element's material carries neither the rep's material name nor its ambient colour,
      // because Mat consults named_ for both.
      if (use.role == ZEL_ROLE_ELEMENT) {
        named_ = false;
        Primitive(use.primitive, 0, edges, rep->GetGraphicAttributeSet());
        named_ = true;
      } else if (use.role == ZEL_ROLE_PART) {
        const ZelGraphicAttributeSet set = use.own ? *use.own : rep->GetGraphicAttributeSet();
        Primitive(use.primitive, use.radius, Colour(set), set);
      }
      // Faces and edges of surfaces are grouped by material in Surface().
    });
  }

 private:
  // The colour that applies to an element whose own colour is `own`.
  ZelGraphicAttributeSet Colour(const ZelGraphicAttributeSet& own) const {
    // An imposed colour replaces the whole attribute set, not just parts of it; the callers
    // therefore keep the own set separately when they need the face type.
    if (key_.imposed) return ZelGraphicAttributeSet(key_.imposedFirst, key_.imposedSecond);
    return own;
  }
  ZelGraphicAttributeSet RepSet() const { return Colour(key_.rep->GetGraphicAttributeSet()); }
  ZelGraphicAttributeSet EdgeSet() const {
    ZelGraphicAttributeSet edges;
    edges.SetColorIndex(kEdgeColourIndex);
    edges.SetTransparent(0);
    return Colour(edges);
  }

  // The primitive of one mode and material, created on first use.
  MeshPrimitive& Target(int mode, int material) {
    // Entries past used_ are left over from an earlier call and must not match. The returned
    // reference dies when a later Target grows out_, so finish with one primitive before asking
    // for the next.
    for (size_t i = 0; i < used_; ++i)
      if (out_[i].mode == mode && out_[i].material == material) return out_[i];
    if (used_ == out_.size()) out_.emplace_back();
    MeshPrimitive& p = out_[used_++];
    p.Clear();
    p.mode = mode;
    p.material = material;
    return p;
  }

  void Place(const float* in, float* out) const {
    ZelMathPointf p(Finite(in[0]), Finite(in[1]), Finite(in[2]));
    if (key_.baked) bake_.multiply(p);
    out[0] = Finite(p.x);
    out[1] = Finite(p.y);
    out[2] = Finite(p.z);
  }

  void PushPosition(MeshPrimitive& p, const float* xyz) {
    float q[3];
    if (key_.baked) {
      Place(xyz, q);
    } else {
      q[0] = Finite(xyz[0]);
      q[1] = Finite(xyz[1]);
      q[2] = Finite(xyz[2]);
    }
    p.positions.push_back(q[0]);
    p.positions.push_back(q[1]);
    p.positions.push_back(q[2]);
  }

  void PushNormal(MeshPrimitive& p, const float* n) {
    float m[3] = {n[0], n[1], n[2]};
    if (key_.baked) bake_.multiplyNormals(m, 1);
    // Normals from the builder are unit already (and finite): kept as they are.
    const float squared = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    // Negated so that a NaN also goes to UnitNormal. A normal of (0, 0, 2) has a squared length of
    // 4 and is rescaled, while one within a millionth of 1 is stored as it is.
    if (!(std::fabs(squared - 1.0f) < 1e-6f)) {
      float u[3];
      UnitNormal(m, u);
      std::memcpy(m, u, sizeof(m));
    }
    p.normals.push_back(m[0]);
    p.normals.push_back(m[1]);
    p.normals.push_back(m[2]);
  }

  // --- faces -------------------------------------------------------------

  struct TexMap {
    bool on = false;
    int axisS = 0, axisT = 1;
    float origin[3] = {0, 0, 0};
    float size = 0;
  };

  // The default texture mapping of a rep: the largest extent of its box
  // gives s from 0 to 1, the second largest t at the same scale.
  TexMap DefaultMapping(const ZelSurfacicRep* s) const {
    TexMap map;
    map.on = true;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    // Takes a count of floats, not of vertices; a null array or a trailing incomplete vertex adds
    // nothing, and a non-finite coordinate is skipped without losing the other two.
    auto add = [&](const float* v, int floats) {
      for (int i = 0; v && i + 2 < floats; i += 3)
        for (int k = 0; k < 3; ++k)
          if (std::isfinite(v[i + k])) {
            lo[k] = std::min(lo[k], double(v[i + k]));
            hi[k] = std::max(hi[k], double(v[i + k]));
          }
    };
    if (const ZelVizVertexBuffer* b = s->GetVertexBuffer())
      add(b->GetVertices(), 3 * b->GetVertexCount());
    for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* f = s->GeomFace(i);
      if (!f || !f->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
      const Zel3DFaceGP* face = static_cast<const Zel3DFaceGP*>(f);
      if (face->GetVertexBuffer()) continue;
      int flags, vc, nc, tc, sc, fc;
      const float *v, *n;
      const int *t, *st, *sv, *fa, *fv;
      face->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
      add(v, vc);
    }
    double size[3];
    for (int k = 0; k < 3; ++k) {
      // An axis that never met a finite coordinate still has its high end below its low end, and
      // counts as size 0 from origin 0.
      size[k] = hi[k] >= lo[k] ? hi[k] - lo[k] : 0;
      map.origin[k] = hi[k] >= lo[k] ? static_cast<float>(lo[k]) : 0.0f;
    }
    int order[3] = {0, 1, 2};
    // Stable, so equal extents keep the order x, y, z. A box of 10 by 2 by 5 gives s along x from
    // 0 to 1 and t along z from 0 to 0.5.
    std::stable_sort(order, order + 3, [&](int a, int b) { return size[a] > size[b]; });
    map.axisS = order[0];
    map.axisT = order[1];
    map.size = static_cast<float>(size[order[0]]);
    return map;
  }

  // Expects the coordinates before baking, because map_ was measured on the rep's own; a baked
  // point could fall outside the range from 0 to 1.
  void PushTexcoord(MeshPrimitive& p, const float* xyz, const float* own) {
    float u = 0, v = 0;
    if (own) {
      u = Finite(own[0]);
      v = Finite(own[1]);
    } else if (map_.size > 0) {
      // With x running from 2 to 12, a vertex at 7 gets 0.5. A rep without any extent never gets
      // here, which avoids a division by 0, and its u and v stay 0.
      u = (Finite(xyz[map_.axisS]) - map_.origin[map_.axisS]) / map_.size;
      v = (Finite(xyz[map_.axisT]) - map_.origin[map_.axisT]) / map_.size;
    }
    // VRML's t grows upwards from the image's bottom row; glTF's v downwards
    // from its top row.
    p.texcoords.push_back(Finite(u));
    p.texcoords.push_back(Finite(1.0f - v));
  }

  // Vertex numbers given to the entries of one vertex array in the current
  // primitive: valid where `stamp` equals `current`. Stamps only grow, so a
  // new Begin forgets every earlier number without clearing.
  struct Remap {
    struct Slot {
      // Stamp 0 means never used: after the first Begin current is at least 1, so new slots cannot
      // match. Without a Begin they would, and every vertex would get index 0.
      uint32_t stamp = 0, index = 0;
    };
    std::vector<Slot> slots;
    uint32_t current = 0;
    size_t Size() const { return slots.size(); }
    void Begin(size_t entries) {
      if (slots.size() < entries) slots.resize(entries);
      ++current;
    }
  };

  static constexpr int kNoNormals = 0, kPerVertex = 1, kOneNormal = 2;

  // Gives the primitive's index of the vertex at a float offset, adding the vertex the first time
  // it is met. Each one added gets a position, a normal and whatever else the primitive carries,
  // so that its arrays stay parallel.
  uint32_t Vertex(MeshPrimitive& p, Remap& remap, const float* vertices, const float* normals,
                  int normalMode, const float* ownTexcoords, int offset) {
    const size_t i = static_cast<size_t>(offset / 3);
    // While the buffer is copied whole, the answer is plain arithmetic: offset 12 is vertex 4, and
    // with 100 vertices before the buffer its index is 104.
    if (directBase_ >= 0) return static_cast<uint32_t>(directBase_ + static_cast<long long>(i));
    Remap::Slot& slot = remap.slots[i];
    if (slot.stamp == remap.current) return slot.index;
    const uint32_t index = static_cast<uint32_t>(p.VertexCount());
    PushPosition(p, vertices + offset);
    if (normalMode == kPerVertex) {
      PushNormal(p, normals + offset);
    } else if (normalMode == kOneNormal) {
      PushNormal(p, normals);
    } else {
      // Zeros hold the place, so that normals stay parallel to positions until ComputeNormals adds
      // up into them.
      p.normals.insert(p.normals.end(), {0.0f, 0.0f, 0.0f});
      computed_.push_back(index);
    }
    if (textured_)
      PushTexcoord(p, vertices + offset, ownTexcoords ? ownTexcoords + 2 * i : nullptr);
    if (faceColours_) PushColour(p, faceColours_[i]);
    slot.stamp = remap.current;
    slot.index = index;
    return index;
  }

  static void PushColour(MeshPrimitive& p, const ZelRGBA& c) {
    p.colours.insert(p.colours.end(), {c.r, c.g, c.b, c.a});
  }

  // Room for `more` elements, growing geometrically (faces come one by one).
  template <class T>
  static void Grow(std::vector<T>& v, size_t more) {
    // Reserving just what each face needs would copy the whole array again for nearly every face;
    // at least doubling keeps the total copying proportional to the final size.
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
  }

  // The triangles of one face; `shared` when its vertex array is the rep's
  // buffer, whose vertex numbers were begun for this primitive already.
  void Face(const Zel3DBoundingGP* face, MeshPrimitive& p, bool shared) {
    const ZelFaceArrays arrays(*face);
    const float* vertices = arrays.vertices;
    const float* normals = arrays.normals;
    const int vertexCount = arrays.vertexFloatCount, normalCount = arrays.normalFloatCount;
    const int triangleCount = arrays.triangleCount;
    if (vertices && vertexCount >= 3) {
      const int entries = vertexCount / 3;
      int normalMode = kNoNormals;
      // Four vertices need 12 normal floats for one each; with 3 to 11 the first three serve all
      // vertices, and with fewer the normals are computed.
      if (normals && normalCount >= 3 * entries)
        normalMode = kPerVertex;
      else if (normals && normalCount >= 3)
        normalMode = kOneNormal;
      const float* ownTexcoords = nullptr;
      if (textured_ && face->IsAKindOf(Zel3DFaceGP::MetaObject())) {
        const std::vector<float>& tc = static_cast<const Zel3DFaceGP*>(face)->GetTextureCoords();
        // Coordinates that don't cover every vertex are ignored, and the default mapping is used
        // instead.
        if (!tc.empty() && tc.size() >= 2 * static_cast<size_t>(entries)) ownTexcoords = tc.data();
      }
      // The shared map keeps its numbers from face to face, so a buffer vertex used by several
      // faces of a material is added once. A face with an array of its own starts the local map
      // anew, as its offsets mean different vertices each time.
      Remap& remap = shared ? sharedRemap_ : localRemap_;
      if (!shared || remap.Size() < static_cast<size_t>(entries)) {
        // A shared face never grows the buffer; anything else starts afresh.
        remap.Begin(static_cast<size_t>(entries));
      }
      Grow(p.positions, 3 * static_cast<size_t>(entries));
      Grow(p.normals, 3 * static_cast<size_t>(entries));
      Grow(p.indices, 3 * static_cast<size_t>(std::max(0, triangleCount)));
      const size_t firstIndex = p.indices.size();
      const uint32_t firstVertex = static_cast<uint32_t>(p.VertexCount());
      computed_.clear();
      auto triangle = [&](int a, int b, int c) {
        // All three offsets are checked before any vertex is added, so a bad triangle leaves
        // nothing behind. With 12 floats the valid offsets are 0, 3, 6 and 9.
        for (int o : {a, b, c})
          if (o < 0 || o > vertexCount - 3 || o % 3 != 0) return;
        uint32_t ia = Vertex(p, remap, vertices, normals, normalMode, ownTexcoords, a);
        uint32_t ib = Vertex(p, remap, vertices, normals, normalMode, ownTexcoords, b);
        uint32_t ic = Vertex(p, remap, vertices, normals, normalMode, ownTexcoords, c);
        // Swapping two corners restores the counterclockwise order that a mirroring matrix
        // reverses.
        if (flip_) std::swap(ib, ic);
        p.indices.push_back(ia);
        p.indices.push_back(ib);
        p.indices.push_back(ic);
      };
      arrays.ForEachTriangle(triangle);
      if (!computed_.empty()) ComputeNormals(p, firstIndex, firstVertex);
    }
  }

  // Normals of the vertices that had none: the sum of the normals of their
  // triangles (area-weighted), made unit.
  // Only the vertices from `firstVertex` on (those of this face) take part.
  void ComputeNormals(MeshPrimitive& p, size_t firstIndex, uint32_t firstVertex) {
    for (size_t t = firstIndex; t + 2 < p.indices.size(); t += 3) {
      const float* a = &p.positions[3 * size_t(p.indices[t])];
      const float* b = &p.positions[3 * size_t(p.indices[t + 1])];
      const float* c = &p.positions[3 * size_t(p.indices[t + 2])];
      double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      // The length of the cross product is twice the triangle's area, which is the weighting;
      // edges of 2 and 3 at a right angle give 6. Positions are already baked and corners flipped
      // where needed, so these normals need no transform of their own.
      double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                     u[0] * v[1] - u[1] * v[0]};
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t vertex = p.indices[t + k];
        // A shared vertex that an earlier face brought in has its final normal already.
        if (vertex < firstVertex) continue;
        for (size_t j = 0; j < 3; ++j)
          p.normals[3 * size_t(vertex) + j] += static_cast<float>(n[j]);
      }
    }
    for (uint32_t i : computed_) {
      float* n = &p.normals[3 * size_t(i)];
      float u[3];
      UnitNormal(n, u);
      std::memcpy(n, u, sizeof(u));
    }
    computed_.clear();
  }

  // Works in passes: choose a material for each visible face, fill the triangle primitives one
  // material at a time, then add whatever is not a face, and the edges last. Finishing a material
  // before the next keeps one vertex numbering open at a time and the Target reference valid.
  void Surface(const ZelSurfacicRep* s) {
    const ZelGraphicMaterial* gm = s->GetGraphicMaterial();
    int texture = gm ? scene_.TextureFor(*gm) : -1;
    textured_ = texture >= 0;
    if (textured_) map_ = DefaultMapping(s);
    const ZelVizVertexBuffer* buffer = s->GetVertexBuffer();
    // Per-vertex colours of the buffer, unless a colour is imposed.
    const ZelRGBA* colours = buffer && !key_.imposed ? buffer->GetColors() : nullptr;
    auto sharesBuffer = [&](const ZelGraphicPrimitive* f) {
      return buffer && f->IsAKindOf(Zel3DFaceGP::MetaObject()) &&
             static_cast<const Zel3DFaceGP*>(f)->GetVertexBuffer() == buffer;
    };
    // Faces by material, in order of first use; faces over the rep's shared
    // buffer keep their shared vertices within one material.
    struct Entry {
      int material;
      int face;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(std::max(0, s->GeomNumberOfFaces())));
    std::vector<int> materialOrder;
    for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* f = s->GeomFace(i);
      if (!f) continue;
      const ZelGraphicAttributeSet* own = s->GeomFaceAttribut(i);
      // A face without a set of its own takes the rep's below; only a face's own set can hide it
      // here.
      if (own && own->IsNoShow()) continue;
      const ZelGraphicAttributeSet base = own ? *own : s->GetGraphicAttributeSet();
      int material = -1;
      // Vertex colours are asked for only on faces over the rep's buffer, because the colours are
      // indexed by that buffer's vertices.
      if (f->IsAKindOf(Zel3DBoundingGP::MetaObject()))
        material = FaceMaterial(base, texture, colours && sharesBuffer(f));
      entries.push_back(Entry{material, i});
      if (material >= 0 &&
          std::find(materialOrder.begin(), materialOrder.end(), material) == materialOrder.end())
        materialOrder.push_back(material);
    }
    // One colour over the rep's buffer (the common case): the buffer's
    // vertices are the primitive's, in their order, without renumbering.
    bool whole = buffer && materialOrder.size() == 1 && buffer->GetVertexCount() > 0 &&
                 buffer->GetNormalCount() == buffer->GetVertexCount();
    // One triangle face with another vertex array is enough to rule this out, as its offsets don't
    // refer to the copied vertices.
    for (const Entry& e : entries)
      if (whole && e.material >= 0 && !sharesBuffer(s->GeomFace(e.face))) whole = false;
    if (whole) {
      MeshPrimitive& p = Target(kModeTriangles, materialOrder[0]);
      const size_t n = static_cast<size_t>(buffer->GetVertexCount());
      directBase_ = static_cast<long long>(p.VertexCount());
      Grow(p.positions, 3 * n);
      Grow(p.normals, 3 * n);
      if (textured_) Grow(p.texcoords, 2 * n);
      const float* v = buffer->GetVertices();
      const float* normals = buffer->GetNormals();
      if (colours) Grow(p.colours, 4 * n);
      // Faces over the buffer may carry their own coordinates, a pair per
      // buffer vertex: the first such face gives them.
      const float* ownTexcoords = nullptr;
      for (size_t k = 0; textured_ && !ownTexcoords && k < entries.size(); ++k) {
        const ZelGraphicPrimitive* f = s->GeomFace(entries[k].face);
        if (entries[k].material < 0 || !f->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
        const std::vector<float>& tc = static_cast<const Zel3DFaceGP*>(f)->GetTextureCoords();
        if (tc.size() >= 2 * n) ownTexcoords = tc.data();
      }
      for (size_t i = 0; i < n; ++i) {
        PushPosition(p, v + 3 * i);
        PushNormal(p, normals + 3 * i);
        if (textured_) PushTexcoord(p, v + 3 * i, ownTexcoords ? ownTexcoords + 2 * i : nullptr);
        if (colours) PushColour(p, colours[i]);
      }
      // The vertices are in place, so these calls add only indices.
      for (const Entry& e : entries)
        if (e.material >= 0)
          Face(static_cast<const Zel3DBoundingGP*>(s->GeomFace(e.face)), p, true);
      // Back to renumbering for everything that follows; clearing the order makes the loop below
      // do nothing, since its faces are done.
      directBase_ = -1;
      materialOrder.clear();
    }
    for (int material : materialOrder) {
      MeshPrimitive& p = Target(kModeTriangles, material);
      bool sharedOpen = false;
      for (const Entry& e : entries) {
        if (e.material != material) continue;
        const ZelGraphicPrimitive* f = s->GeomFace(e.face);
        const bool shared = sharesBuffer(f);
        // Indices belong to one primitive, so the numbering starts anew for each material: a
        // buffer vertex on the border of two materials is added to both.
        if (shared && !sharedOpen) {
          sharedRemap_.Begin(static_cast<size_t>(buffer->GetVertexCount()));
          sharedOpen = true;
        }
        faceColours_ = shared ? colours : nullptr;
        Face(static_cast<const Zel3DBoundingGP*>(f), p, shared);
        // A face added later through Primitive has a material without vertex colours and must not
        // push any.
        faceColours_ = nullptr;
      }
    }
    // Primitives that are not faces (lines among faces, say) follow.
    for (const Entry& e : entries)
      if (e.material < 0) {
        const ZelGraphicAttributeSet* own = s->GeomFaceAttribut(e.face);
        ZelGraphicAttributeSet base = own ? *own : s->GetGraphicAttributeSet();
        Primitive(s->GeomFace(e.face), 0, Colour(base), base);
      }
    textured_ = false;
    const ZelGraphicAttributeSet edges = EdgeSet();
    named_ = false;
    for (int i = 0; i < s->GeomNumberOfEdges(); ++i)
      Primitive(s->GeomEdge(i), 0, edges, s->GetGraphicAttributeSet());
    named_ = true;
  }

  // The sides come from the face's own type even when the colour is imposed: only a closed solid
  // is single-sided.
  int FaceMaterial(const ZelGraphicAttributeSet& own, int texture, bool vertexColours) {
    const ZelGraphicAttributeSet colour = Colour(own);
    const bool doubleSided = own.GetType() != kClosedSolidType;
    return Mat(colour, doubleSided, false, texture, vertexColours);
  }

  // The material of a colour, named after the rep's material (not for the
  // edge colour of surfaces and element lists).
  int Mat(const ZelGraphicAttributeSet& colour, bool doubleSided, bool unlit, int texture,
          bool vertexColours = false) {
    // The rep's ambient colour goes with its own colour, not an imposed one.
    ZelRGBA ambient;
    const bool hasAmbient =
        named_ && !unlit && !key_.imposed && key_.rep->GetAmbientColor(&ambient);
    return scene_.MaterialFor(colour, doubleSided, unlit, texture,
                              named_ ? key_.rep->GetMaterialName() : nullptr, vertexColours,
                              hasAmbient ? &ambient : nullptr);
  }

  // --- other primitives -------------------------------------------------

  // With per-point colours of the current line (pointColours_), the points
  // are those of that line: their colours follow them.
  void Segment(MeshPrimitive& p, const float* a, const float* b) {
    PushPosition(p, a);
    PushPosition(p, b);
    // The colour is found from the pointer's distance to the line's first point, so a and b must
    // point into that array: 6 floats on is colour 2. Polyline2D passes local copies, which works
    // because no colours are set then.
    if (pointColours_) {
      PushColour(p, pointColours_[(a - pointBase_) / 3]);
      PushColour(p, pointColours_[(b - pointBase_) / 3]);
    }
  }

  void Polyline(MeshPrimitive& p, const float* points, int count, bool closed) {
    for (int i = 0; points && i + 1 < count; ++i) Segment(p, points + 3 * i, points + 3 * i + 3);
    // Three points closed give 0-1, 1-2 and 2-0; with two the closing segment would only repeat
    // the first.
    if (closed && points && count > 2) Segment(p, points + 3 * (count - 1), points);
  }

  void Polyline2D(MeshPrimitive& p, const float* xy, int count) {
    for (int i = 0; xy && i + 1 < count; ++i) {
      float a[3] = {xy[2 * i], xy[2 * i + 1], 0};
      float b[3] = {xy[2 * i + 2], xy[2 * i + 3], 0};
      Segment(p, a, b);
    }
  }

  void Cylinder(const Zel3DCylinderGP& c, float radius, const ZelGraphicAttributeSet& colour,
                const ZelGraphicAttributeSet& own) {
    std::vector<float>& t = scratch_;
    ZelTessellateCylinder(c, radius, kCylinderSides, t);
    if (t.size() < 9) return;
    float first[3], second[3], third[3], origin[3], height = 0;
    c.Get(first, second, third, height, origin);
    double axis[3] = {first[0], first[1], first[2]};
    Normalize3(axis);
    MeshPrimitive& p =
        Target(kModeTriangles, Mat(colour, own.GetType() != kClosedSolidType, false, -1));
    // Nine floats make one triangle. Vertices aren't shared between triangles, because a rim
    // vertex needs the cap's normal in one and the radial normal in another.
    for (size_t i = 0; i + 8 < t.size(); i += 9) {
      const float* v[3] = {&t[i], &t[i + 3], &t[i + 6]};
      double u1[3], u2[3], n[3];
      for (int k = 0; k < 3; ++k) {
        u1[k] = double(v[1][k]) - v[0][k];
        u2[k] = double(v[2][k]) - v[0][k];
      }
      n[0] = u1[1] * u2[2] - u1[2] * u2[1];
      n[1] = u1[2] * u2[0] - u1[0] * u2[2];
      n[2] = u1[0] * u2[1] - u1[1] * u2[0];
      Normalize3(n);
      // The flat normal runs along the axis on a cap (about 1) and across it on the side (about
      // 0); the absolute value covers both ends.
      const bool cap = std::fabs(n[0] * axis[0] + n[1] * axis[1] + n[2] * axis[2]) > kCapCosine;
      const uint32_t base = static_cast<uint32_t>(p.VertexCount());
      for (int k = 0; k < 3; ++k) {
        PushPosition(p, v[k]);
        float normal[3];
        if (cap) {
          for (int j = 0; j < 3; ++j) normal[j] = static_cast<float>(n[j]);
        } else {
          // Radial: the vertex less its projection on the axis.
          double d[3] = {double(v[k][0]) - origin[0], double(v[k][1]) - origin[1],
                         double(v[k][2]) - origin[2]};
          // With the axis along z through 0, (3, 4, 5) has 5 along it, which leaves (3, 4, 0) and,
          // after PushNormal without a bake, (0.6, 0.8, 0). Neighbouring side triangles get equal
          // normals where they meet, so the side looks smooth.
          double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
          for (int j = 0; j < 3; ++j) normal[j] = static_cast<float>(d[j] - along * axis[j]);
        }
        PushNormal(p, normal);
      }
      if (flip_)
        p.indices.insert(p.indices.end(), {base, base + 2, base + 1});
      else
        p.indices.insert(p.indices.end(), {base, base + 1, base + 2});
    }
  }

  // One primitive of any class; `colour` is the colour that applies to it,
  // `own` the attribute set it comes with (for the face type).
  void Primitive(const ZelGraphicPrimitive* prim, float radius,
                 const ZelGraphicAttributeSet& colour, const ZelGraphicAttributeSet& own) {
    if (!prim) return;
    // The first matching class wins, so the order of the tests counts: internal smooth edges are
    // caught before the edge test and add nothing, like a null or a class not named here.
    if (prim->IsAKindOf(Zel3DBoundingGP::MetaObject())) {
      MeshPrimitive& p =
          Target(kModeTriangles, Mat(colour, own.GetType() != kClosedSolidType, false, -1));
      Face(static_cast<const Zel3DBoundingGP*>(prim), p, false);
    } else if (prim->IsAKindOf(Zel3DInternalSmoothEdgeGP::MetaObject())) {
      // not shown
    } else if (prim->IsAKindOf(Zel3DEdgeGP::MetaObject())) {
      ZelGraphicPrimitive *a = nullptr, *b = nullptr;
      const float* points = nullptr;
      const int* offsets = nullptr;
      int count = 0;
      static_cast<const Zel3DEdgeGP*>(prim)->Get(a, b, points, offsets, count);
      MeshPrimitive& p = Target(kModeLines, Mat(colour, false, true, -1));
      // Offsets count floats and each one names a point, so n offsets give n - 1 segments.
      for (int i = 0; points && offsets && i + 1 < count; ++i)
        Segment(p, points + offsets[i], points + offsets[i + 1]);
    } else if (prim->IsAKindOf(Zel3DLineGP::MetaObject())) {
      const Zel3DLineGP* l = static_cast<const Zel3DLineGP*>(prim);
      const float* pts = l->GetPoints();
      const int n = l->GetPointCount();
      // Set before Mat, which needs to know whether the material is to be white, and before
      // Segment, which reads the colours. They are reset after the line, or the next segments from
      // another array would index them wrongly.
      pointColours_ = key_.imposed || !pts ? nullptr : l->GetColors();
      pointBase_ = pts;
      MeshPrimitive& p = Target(kModeLines, Mat(colour, false, true, -1, pointColours_ != nullptr));
      if (l->GetLineType() == kLineSegments) {
        // Points go in pairs and an odd last one is dropped: 5 points give 2 segments.
        for (int i = 0; pts && i + 1 < n; i += 2) Segment(p, pts + 3 * i, pts + 3 * i + 3);
      } else if (l->GetLineType() == kLineStrip || l->GetLineType() == kLineLoop) {
        Polyline(p, pts, n, l->GetLineType() == kLineLoop);
      }
      pointColours_ = nullptr;
    } else if (prim->IsAKindOf(Zel3DPolylineGP::MetaObject())) {
      const Zel3DPolylineGP* l = static_cast<const Zel3DPolylineGP*>(prim);
      MeshPrimitive& p = Target(kModeLines, Mat(colour, false, true, -1));
      Polyline(p, l->GetPoints(), l->GetPointCount(), false);
    } else if (prim->IsAKindOf(Zel3DMarkerGP::MetaObject())) {
      const Zel3DMarkerGP* m = static_cast<const Zel3DMarkerGP*>(prim);
      const ZelRGBA* colours = key_.imposed ? nullptr : m->GetColors();
      MeshPrimitive& p = Target(kModePoints, Mat(colour, false, true, -1, colours != nullptr));
      for (int i = 0; m->GetPoints() && i < m->GetPointCount(); ++i) {
        PushPosition(p, m->GetPoints() + 3 * i);
        if (colours) PushColour(p, colours[i]);
      }
    } else if (prim->IsAKindOf(Zel3DCylinderGP::MetaObject())) {
      Cylinder(*static_cast<const Zel3DCylinderGP*>(prim), radius, colour, own);
    } else if (prim->IsAKindOf(Zel2DLineGP::MetaObject())) {
      const Zel2DLineGP* l = static_cast<const Zel2DLineGP*>(prim);
      if (l->GetType() == kConstruction2DLine) return;
      MeshPrimitive& p = Target(kModeLines, Mat(colour, false, true, -1));
      Polyline2D(p, l->GetPoints(), l->GetPointCount());
    } else if (prim->IsAKindOf(Zel2DGeometricTextGP::MetaObject())) {
      std::vector<float> xy;
      std::vector<int> counts;
      ZelTextStrokes(*static_cast<const Zel2DGeometricTextGP*>(prim), xy, counts);
      if (counts.empty()) return;
      MeshPrimitive& p = Target(kModeLines, Mat(colour, false, true, -1));
      size_t at = 0;
      for (int n : counts) {
        Polyline2D(p, xy.data() + at, n);
        at += 2 * static_cast<size_t>(n);
      }
    }
  }

  SceneMeshes& scene_;
  const MeshKey& key_;
  std::vector<MeshPrimitive>& out_;
  size_t& used_;
  Zel4x4Matrix bake_;
  bool flip_ = false;
  bool textured_ = false;
  TexMap map_;
  Remap sharedRemap_, localRemap_;
  // While the whole shared buffer is the primitive's: its first vertex.
  long long directBase_ = -1;
  // Vertices of the current face whose normals are still sums; empty between faces.
  std::vector<uint32_t> computed_;
  std::vector<float> scratch_;
  // Per-vertex colours of the face being added (its buffer's), or null.
  const ZelRGBA* faceColours_ = nullptr;
  // Per-point colours of the line being added, and its first point.
  const ZelRGBA* pointColours_ = nullptr;
  const float* pointBase_ = nullptr;
  // Materials take the rep's material name.
  bool named_ = true;
};

// An index out of range simply empties out. A material registered for a primitive that is dropped
// below stays in the table.
void SceneMeshes::GenerateMesh(int mesh, std::vector<MeshPrimitive>& out) {
  size_t used = 0;
  if (mesh >= 0 && mesh < MeshCount()) {
    for (const MeshKey& key : meshes_[static_cast<size_t>(mesh)]) {
      Generator generator(*this, key, out, used);
      generator.Run();
    }
  }
  // Drop what stayed empty; keep the filled primitives in first-use order.
  size_t kept = 0;
  for (size_t i = 0; i < used; ++i) {
    MeshPrimitive& p = out[i];
    // Triangles can have vertices without indices, when a whole buffer was copied and no triangle
    // of its faces was valid; points and lines have no indices at all.
    const bool empty = p.positions.empty() || (p.mode == kModeTriangles && p.indices.empty());
    if (empty) continue;
    if (kept != i) std::swap(out[kept], p);
    ++kept;
  }
  for (size_t i = kept; i < out.size(); ++i) out[i].Clear();
  out.resize(kept);
}

}  // namespace zelvrml::formats
