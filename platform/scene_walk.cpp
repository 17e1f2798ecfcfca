// World-space walk over a rep tree, as a viewer would show it.
#include "platform/scene_walk.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "platform/font.h"
#include "platform/material.h"

// Turns a rep tree into world-space triangles, segments and points and hands them to a sink, whose
// callbacks have empty bodies here. ZelWalkGeometry starts a Walker, whose Run visits the reps
// depth first, skips hidden ones and combines bag matrices on the way down. For each rep that is
// neither a bag nor a level-of-detail rep, Leaf passes its primitives to Primitive, which picks
// the conversion by kind. Place applies the current world matrix to each point, so Run must set
// that matrix before calling Leaf. Text strokes and cylinder triangles come from two free
// functions that work in the primitive's own coordinates.
ZelGeometrySink::~ZelGeometrySink() = default;
void ZelGeometrySink::OnRep(const ZelRep&, int) {}
void ZelGeometrySink::OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) {
}
void ZelGeometrySink::OnSegment(const ZelMathPointf&, const ZelMathPointf&) {}
void ZelGeometrySink::OnPoint(const ZelMathPointf&) {}
void ZelGeometrySink::OnTextureMaterial(const ZelRep&, const ZelGraphicMaterial&) {}

namespace {

// The walk asks for 32 sides; the other two limits clamp what any caller of ZelTessellateCylinder
// requests.
constexpr int kCylinderSides = 32;
constexpr int kMinimumCylinderSides = 3;
constexpr int kMaximumCylinderSides = 4096;
constexpr double kTwoPi = 6.283185307179586;
// The element lists the walk reads. AddGeomElt accepts every type from 0 to 8, but elements stored
// under 3 to 7 are not emitted.
constexpr int kElementTypes[] = {0, 1, 2, 8};
constexpr int kLineSegments = 0, kLineStrip = 1, kLineLoop = 2;
constexpr int kConstruction2DLine = 2;
constexpr int kStrokeOutline = 2, kStrokeOutlineSubMode = 0;

// Holds the sink by reference, so the sink must outlive the walker. world_ belongs to the rep
// being visited and is overwritten for the next one.
class Walker {
 public:
  Walker(ZelGeometrySink& sink) : sink_(sink) {}

  void Run(const ZelRep* root, const Zel4x4Matrix& base) {
    struct Item {
      const ZelRep* rep;
      Zel4x4Matrix world;
      int depth;
    };
    // Depth first with an explicit stack, so any depth is walked. The
    // containers on the path to the current rep are kept (by depth and in a
    // set): a container that holds itself, directly or further down, is not
    // entered again.
    std::vector<Item> todo;
    std::vector<const ZelRep*> path;
    std::unordered_set<const ZelRep*> onPath;
    todo.push_back(Item{root, base, 0});
    while (!todo.empty()) {
      // Copied out because pop_back destroys the entry and the pushes further down may reallocate
      // the stack.
      Item item = todo.back();
      todo.pop_back();
      const ZelRep* rep = item.rep;
      // Leaves the containers that do not enclose this item, so that path holds exactly its
      // ancestors. With path [R, A], a sibling B of A arrives at depth 1, and A is removed before
      // B is looked at.
      while (path.size() > static_cast<size_t>(item.depth)) {
        onPath.erase(path.back());
        path.pop_back();
      }
      // A hidden rep is dropped before its children are pushed, so its whole subtree disappears
      // and OnRep is not called for it.
      if (!rep || rep->GetGraphicAttributeSet().IsNoShow()) continue;
      const bool container =
          rep->IsAKindOf(Zel3DBagRep::MetaObject()) || rep->IsAKindOf(Zel3DLodRep::MetaObject());
      if (container) {
        // Only a rep that is its own ancestor is refused. One held by two bags is walked once
        // under each, because it leaves onPath in between.
        if (!onPath.insert(rep).second) continue;  // a cycle
        path.push_back(rep);
      }
      sink_.OnRep(*rep, item.depth);
      if (const ZelGraphicMaterial* m = rep->GetGraphicMaterial())
        if (m->GetTextureImage()) sink_.OnTextureMaterial(*rep, *m);
      // Children carry their own matrix in their Item, so only Leaf and the methods below it read
      // this value.
      world_ = item.world;
      if (rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
        const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
        // The bag's matrix applies first, then the placement above it.
        Zel4x4Matrix inner = bag->GetMatrix() ? *bag->GetMatrix() * item.world : item.world;
        // Pushed last to first because the stack reverses the order: child 0 ends up on top, and
        // its subtree is finished before child 1 starts.
        for (int i = bag->GetNumberOfChildren() - 1; i >= 0; --i)
          if (bag->GetChild(i)) todo.push_back(Item{bag->GetChild(i), inner, item.depth + 1});
      } else if (rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
        // Only level 0, the most detailed, is walked; the sags are not consulted. A null first
        // level emits nothing, even if later levels exist.
        const Zel3DLodRep* lod = static_cast<const Zel3DLodRep*>(rep);
        if (lod->GetNumberOfLevels() > 0 && lod->GetLevel(0))
          todo.push_back(Item{lod->GetLevel(0), item.world, item.depth + 1});
      } else {
        Leaf(rep);
      }
    }
  }

 private:
  // Works on a copy, since multiply changes the point it is given and the primitive's arrays are
  // const.
  ZelMathPointf Place(const float* p) const {
    ZelMathPointf q(p);
    world_.multiply(q);
    return q;
  }

  // Surfaces pass through the first two tests: faces and edges come first, then their typed
  // elements, because a ZelSurfacicRep is also a ZelGeomRep. That is why the second test is not an
  // else. Primitives outside a Zel3DCylinderRep are passed radius 0.
  void Leaf(const ZelRep* rep) {
    if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) {
      const ZelSurfacicRep* s = static_cast<const ZelSurfacicRep*>(rep);
      for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
        // A face without a set is drawn. If the faces follow the rep, this is the rep's own set,
        // which Run has already found visible.
        const ZelGraphicAttributeSet* set = s->GeomFaceAttribut(i);
        if (set && set->IsNoShow()) continue;
        Primitive(s->GeomFace(i), 0);
      }
      for (int i = 0; i < s->GeomNumberOfEdges(); ++i) Primitive(s->GeomEdge(i), 0);
    }
    if (rep->IsAKindOf(ZelGeomRep::MetaObject())) {
      const ZelGeomRep* g = static_cast<const ZelGeomRep*>(rep);
      for (int type : kElementTypes)
        for (int i = 0; i < g->GeomNumberOfElt(type); ++i) Primitive(g->GeomElt(type, i), 0);
    } else if (rep->IsAKindOf(Zel3DCurveRep::MetaObject())) {
      const Zel3DCurveRep* c = static_cast<const Zel3DCurveRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i) Primitive(c->GetPrimitive(i), 0);
    } else if (rep->IsAKindOf(Zel3DCurvedPipeRep::MetaObject())) {
      const Zel3DCurvedPipeRep* c = static_cast<const Zel3DCurvedPipeRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i) Primitive(c->GetPrimitive(i), 0);
    } else if (rep->IsAKindOf(Zel3DCylinderRep::MetaObject())) {
      const Zel3DCylinderRep* c = static_cast<const Zel3DCylinderRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i)
        Primitive(c->GetPrimitive(i), c->GetRadius(i));
    } else if (rep->IsAKindOf(Zel3DCustomRep::MetaObject())) {
      const Zel3DCustomRep* c = static_cast<const Zel3DCustomRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i) Primitive(c->GetPrimitive(i), 0);
    } else if (rep->IsAKindOf(Zel3DLineRep::MetaObject())) {
      Primitive(static_cast<const Zel3DLineRep*>(rep)->GetPrimitive(), 0);
    } else if (rep->IsAKindOf(Zel3DPointRep::MetaObject())) {
      Primitive(static_cast<const Zel3DPointRep*>(rep)->GetPrimitive(), 0);
    }
  }

  // The corners are float offsets into v, not vertex numbers, and count is in floats as well. With
  // count 9 the last usable offset is 6, since a corner reads three floats; an offset of 7 drops
  // the whole triangle.
  void Triangle(const float* v, int count, int a, int b, int c) {
    for (int o : {a, b, c})
      if (o < 0 || o > count - 3) return;
    sink_.OnTriangle(Place(v + a), Place(v + b), Place(v + c));
  }

  void Surface(const Zel3DBoundingGP* face) {
    int flags = 0, vertexCount = 0, normalCount = 0, triangleCount = 0, stripCount = 0,
        fanCount = 0;
    const float *vertices = nullptr, *normals = nullptr;
    const int *triangles = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, vertices, vertexCount, normals, normalCount, triangles, triangleCount, strips,
              stripCount, stripCounts, fans, fanCount, fanCounts);
    if (vertices)
      ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                         fanCounts,
                         [&](int a, int b, int c) { Triangle(vertices, vertexCount, a, b, c); });
    // For curved pipes the arrays obtained from Get are handed to Clear, so this has to follow the
    // last read of the vertices.
    if (face->IsAKindOf(Zel3DCurvedPipeGP::MetaObject()))
      Zel3DBoundingGP::Clear(flags, vertices, vertexCount, normals, normalCount, triangles,
                             triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                             fanCounts);
  }

  // Four points give three segments, or four when closed. The closing segment needs more than two
  // points, otherwise a two-point loop would draw the same segment twice.
  void Polyline(const float* points, int count, bool closed) {
    for (int i = 0; points && i + 1 < count; ++i)
      sink_.OnSegment(Place(points + 3 * i), Place(points + 3 * i + 3));
    if (closed && points && count > 2)
      sink_.OnSegment(Place(points + 3 * (count - 1)), Place(points));
  }

  // The flat points get z = 0 and then go through the world matrix like 3D ones.
  void Polyline2D(const float* xy, int count) {
    for (int i = 0; xy && i + 1 < count; ++i) {
      float a[3] = {xy[2 * i], xy[2 * i + 1], 0};
      float b[3] = {xy[2 * i + 2], xy[2 * i + 3], 0};
      sink_.OnSegment(Place(a), Place(b));
    }
  }

  // The first matching kind wins, so the order of the tests matters. The smooth-edge test must
  // stay ahead of the Zel3DEdgeGP one, or a smooth edge that also counts as an edge would be
  // drawn. The radius is used by cylinders only.
  void Primitive(const ZelGraphicPrimitive* p, float radius) {
    if (!p) return;
    if (p->IsAKindOf(Zel3DBoundingGP::MetaObject())) {
      Surface(static_cast<const Zel3DBoundingGP*>(p));
    } else if (p->IsAKindOf(Zel3DInternalSmoothEdgeGP::MetaObject())) {
      // not shown
    } else if (p->IsAKindOf(Zel3DEdgeGP::MetaObject())) {
      ZelGraphicPrimitive *a = nullptr, *b = nullptr;
      const float* points = nullptr;
      const int* offsets = nullptr;
      int count = 0;
      static_cast<const Zel3DEdgeGP*>(p)->Get(a, b, points, offsets, count);
      // The offsets already count floats, so they are added to points without a factor of three.
      // Consecutive offsets form a strip.
      for (int i = 0; points && offsets && i + 1 < count; ++i)
        sink_.OnSegment(Place(points + offsets[i]), Place(points + offsets[i + 1]));
    } else if (p->IsAKindOf(Zel3DLineGP::MetaObject())) {
      const Zel3DLineGP* l = static_cast<const Zel3DLineGP*>(p);
      const float* pts = l->GetPoints();
      int n = l->GetPointCount();
      if (l->GetLineType() == kLineSegments) {
        // Points are taken in separate pairs: five points give segments 0-1 and 2-3, and the
        // unpaired last point is ignored.
        for (int i = 0; pts && i + 1 < n; i += 2)
          sink_.OnSegment(Place(pts + 3 * i), Place(pts + 3 * i + 3));
      } else if (l->GetLineType() == kLineStrip || l->GetLineType() == kLineLoop) {
        Polyline(pts, n, l->GetLineType() == kLineLoop);
      }
    } else if (p->IsAKindOf(Zel3DPolylineGP::MetaObject())) {
      const Zel3DPolylineGP* l = static_cast<const Zel3DPolylineGP*>(p);
      Polyline(l->GetPoints(), l->GetPointCount(), false);
    } else if (p->IsAKindOf(Zel3DMarkerGP::MetaObject())) {
      const Zel3DMarkerGP* m = static_cast<const Zel3DMarkerGP*>(p);
      for (int i = 0; m->GetPoints() && i < m->GetPointCount(); ++i)
        sink_.OnPoint(Place(m->GetPoints() + 3 * i));
    } else if (p->IsAKindOf(Zel3DCylinderGP::MetaObject())) {
      std::vector<float> t;
      ZelTessellateCylinder(*static_cast<const Zel3DCylinderGP*>(p), radius, kCylinderSides, t);
      // Nine floats make one triangle. A radius that the tessellation refuses leaves t empty, and
      // nothing is emitted.
      for (size_t i = 0; i + 8 < t.size(); i += 9)
        sink_.OnTriangle(Place(&t[i]), Place(&t[i + 3]), Place(&t[i + 6]));
    } else if (p->IsAKindOf(Zel2DLineGP::MetaObject())) {
      const Zel2DLineGP* l = static_cast<const Zel2DLineGP*>(p);
      if (l->GetType() != kConstruction2DLine) Polyline2D(l->GetPoints(), l->GetPointCount());
    } else if (p->IsAKindOf(Zel2DGeometricTextGP::MetaObject())) {
      std::vector<float> xy;
      std::vector<int> counts;
      ZelTextStrokes(*static_cast<const Zel2DGeometricTextGP*>(p), xy, counts);
      size_t at = 0;
      for (int n : counts) {
        Polyline2D(xy.data() + at, n);
        // Advances by two floats per point, so counts of 3 and 4 start at 0 and 6. No bounds check
        // is needed here because ZelTextStrokes keeps the counts and the length of xy in
        // agreement.
        at += 2 * static_cast<size_t>(n);
      }
    }
  }

  ZelGeometrySink& sink_;
  Zel4x4Matrix world_;
};

}  // namespace

void ZelWalkGeometry(const ZelRep* root, ZelGeometrySink& sink, const Zel4x4Matrix* base) {
  if (!root) return;
  Walker walker(sink);
  walker.Run(root, base ? *base : Zel4x4Matrix());
}

// Both outputs are cleared first, so missing text, a missing font or a failed outline returns them
// empty rather than with old contents.
void ZelTextStrokes(const Zel2DGeometricTextGP& primitive, std::vector<float>& xy,
                    std::vector<int>& counts) {
  xy.clear();
  counts.clear();
  const ZelUnicodeString* text = nullptr;
  float height = 0;
  ZelFont* font = nullptr;
  primitive.GetText(text, height, font);
  if (!text || !font) return;
  ZelTextAttributes attributes;
  Zel2DBoundingBox box;
  ZelFontOutline outline;
  if (!font->GetOutline(kStrokeOutline, kStrokeOutlineSubMode, *text, height, attributes, box,
                        outline))
    return;
  size_t at = 0;
  for (int c = 0; c < outline.contourCount && c < static_cast<int>(outline.pointCounts.size());
       ++c) {
    // A negative count is stored as 0, so the contour keeps its place in counts but adds no
    // points.
    const int n = std::max(0, outline.pointCounts[static_cast<size_t>(c)]);
    // Stops at the first contour that runs past the data. With 16 floats and counts 3, 4 and 5,
    // the first two use 14, the third would need 24, and xy is later cut to 14.
    if (at + 2 * static_cast<size_t>(n) > outline.xy.size()) break;
    counts.push_back(n);
    at += 2 * static_cast<size_t>(n);
  }
  xy.assign(outline.xy.begin(), outline.xy.begin() + static_cast<std::ptrdiff_t>(at));
}

// Writes nine floats per triangle and four triangles per side. An unusable radius or height leaves
// the output empty, since it is cleared first.
void ZelTessellateCylinder(const Zel3DCylinderGP& cylinder, float radius, int sides,
                           std::vector<float>& trianglePoints) {
  trianglePoints.clear();
  // Written as !(radius > 0) so that NaN is refused together with zero and negative values.
  if (!(radius > 0) || !std::isfinite(radius)) return;
  sides = std::min(std::max(sides, kMinimumCylinderSides), kMaximumCylinderSides);
  float first[3], second[3], third[3], origin[3], height = 0;
  cylinder.Get(first, second, third, height, origin);
  // Get's first vector is the axis and the other two span the circle. For axis (0,0,1), u (1,0,0)
  // and w (0,-1,0), u x w is (0,0,-1), so the two are swapped below.
  ZelMathVectorf axis(first), u(second), w(third);
  axis.Normalize();
  u.Normalize();
  w.Normalize();
  if (!std::isfinite(height)) return;
  // The circle turns from u to w so that, seen from the top, the side runs
  // counterclockwise: u x w must point along the axis.
  if (u.Cross(w).Dot(axis) < 0) std::swap(u, w);
  ZelMathPointf centre(origin);
  ZelMathPointf bottom = centre - (0.5f * height) * axis;
  ZelMathPointf top = centre + (0.5f * height) * axis;
  // The modulo maps k = sides back to angle 0, so the last side ends on exactly the point where
  // the first began. With 32 sides, k = 8 is a quarter turn, which lies on w.
  auto ring = [&](const ZelMathPointf& c, int k) {
    double a = kTwoPi * (k % sides) / sides;
    return c + (radius * static_cast<float>(std::cos(a))) * u +
           (radius * static_cast<float>(std::sin(a))) * w;
  };
  auto emit = [&](const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) {
    trianglePoints.insert(trianglePoints.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
  };
  // 32 sides need 32 * 4 * 9 = 1152 floats, reserved at once.
  trianglePoints.reserve(static_cast<size_t>(sides) * 4 * 9);
  for (int k = 0; k < sides; ++k) {
    ZelMathPointf b0 = ring(bottom, k), b1 = ring(bottom, k + 1), t0 = ring(top, k),
                  t1 = ring(top, k + 1);
    // Two triangles form the side panel and one each closes the top and bottom. The bottom one
    // takes its ring points in reverse, so that it faces away from the body like the others.
    emit(b0, b1, t1);
    emit(b0, t1, t0);
    emit(top, t0, t1);
    emit(bottom, b1, b0);
  }
}
