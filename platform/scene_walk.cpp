// World-space walk over a rep tree, as a viewer would show it.
#include "platform/scene_walk.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "platform/font.h"
#include "platform/material.h"
#include "platform/viewer.h"

// Walks rep trees depth first and turns what they hold into plain geometry. ZelWalkReps owns the
// traversal: it works out placement, tag and imposed colour for each rep it reaches and asks a
// visitor what to enter. Walker is such a visitor; ZelWalkGeometry runs it so that a leaf's
// primitives reach the sink as world-space triangles, segments and points. The helpers at the end
// read face arrays, text strokes, cylinders and colours into simple values.
ZelGeometrySink::~ZelGeometrySink() = default;
void ZelGeometrySink::OnRep(const ZelRep&, int) {}
void ZelGeometrySink::OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) {
}
void ZelGeometrySink::OnSegment(const ZelMathPointf&, const ZelMathPointf&) {}
void ZelGeometrySink::OnPoint(const ZelMathPointf&) {}
void ZelGeometrySink::OnTextureMaterial(const ZelRep&, const ZelGraphicMaterial&) {}

namespace {

constexpr int kCylinderSides = 32;
constexpr int kMinimumCylinderSides = 3;
// Bounds the output of one cylinder: 4096 sides make 16384 triangles, or 147456 floats.
constexpr int kMaximumCylinderSides = 4096;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kLineSegments = 0, kLineStrip = 1, kLineLoop = 2;
constexpr int kConstruction2DLine = 2;
constexpr int kStrokeOutline = 2, kStrokeOutlineSubMode = 0;

// The world-space geometry walk: the shared rep walk, each leaf's
// primitives placed and reported to the sink.
class Walker : public ZelRepVisitor {
 public:
  Walker(ZelGeometrySink& sink) : sink_(sink) {}

  // Leaves the child tag alone and returns true, so the walk goes on into the children.
  bool OnBag(const Zel3DBagRep& bag, const ZelRepPlace& at, long long*) override {
    Reached(bag, at);
    return true;
  }
  // Level 0 is the most detailed one; the other levels are not reported to the sink.
  int OnLod(const Zel3DLodRep& lod, const ZelRepPlace& at) override {
    Reached(lod, at);
    return 0;
  }
  void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override {
    Reached(rep, at);
    // Place reads world_, so it must be set before the leaf's primitives are visited.
    world_ = at.world;
    ZelForEachPrimitive(rep, [&](const ZelPrimitiveUse& use) {
      // A primitive in another role gets radius 0, and ZelTessellateCylinder makes no triangles
      // for that.
      Primitive(use.primitive, use.role == ZEL_ROLE_PART ? use.radius : 0);
    });
  }

 private:
  // Runs before a leaf's geometry is sent, so a sink can tie the triangles, segments and points
  // that follow to the rep last reported.
  void Reached(const ZelRep& rep, const ZelRepPlace& at) {
    sink_.OnRep(rep, at.depth);
    if (const ZelGraphicMaterial* m = rep.GetGraphicMaterial())
      if (m->GetTextureImage()) sink_.OnTextureMaterial(rep, *m);
  }

  ZelMathPointf Place(const float* p) const {
    ZelMathPointf q(p);
    world_.multiply(q);
    return q;
  }

  // a, b and c are float offsets, not vertex numbers, and three floats are read from each. With
  // count 9 the last valid offset is 6; an offset of 7 drops the whole triangle.
  void Triangle(const float* v, int count, int a, int b, int c) {
    for (int o : {a, b, c})
      if (o < 0 || o > count - 3) return;
    sink_.OnTriangle(Place(v + a), Place(v + b), Place(v + c));
  }

  void Surface(const Zel3DBoundingGP* face) {
    // Must outlive the ForEachTriangle call: its destructor may release the arrays that the
    // callback reads.
    const ZelFaceArrays a(*face);
    if (a.vertices)
      a.ForEachTriangle(
          [&](int x, int y, int z) { Triangle(a.vertices, a.vertexFloatCount, x, y, z); });
  }

  void Polyline(const float* points, int count, bool closed) {
    for (int i = 0; points && i + 1 < count; ++i)
      sink_.OnSegment(Place(points + 3 * i), Place(points + 3 * i + 3));
    // Two points get no closing segment, since it would only repeat the first one backwards. Three
    // closed points give 0-1, 1-2 and 2-0.
    if (closed && points && count > 2)
      sink_.OnSegment(Place(points + 3 * (count - 1)), Place(points));
  }

  void Polyline2D(const float* xy, int count) {
    // Points are x, y pairs laid in the z = 0 plane, then placed by the same world matrix as 3D
    // geometry.
    for (int i = 0; xy && i + 1 < count; ++i) {
      float a[3] = {xy[2 * i], xy[2 * i + 1], 0};
      float b[3] = {xy[2 * i + 2], xy[2 * i + 3], 0};
      sink_.OnSegment(Place(a), Place(b));
    }
  }

  void Primitive(const ZelGraphicPrimitive* p, float radius) {
    if (!p) return;
    // The first matching test wins, so a primitive that answers to several of these types takes
    // the earliest branch. Keep that in mind when reordering or adding a type.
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
      // Offsets count floats and are used as they stand: 0, 6, 3 joins vertex 0 to 2, then 2 to 1.
      for (int i = 0; points && offsets && i + 1 < count; ++i)
        sink_.OnSegment(Place(points + offsets[i]), Place(points + offsets[i + 1]));
    } else if (p->IsAKindOf(Zel3DLineGP::MetaObject())) {
      const Zel3DLineGP* l = static_cast<const Zel3DLineGP*>(p);
      const float* pts = l->GetPoints();
      int n = l->GetPointCount();
      if (l->GetLineType() == kLineSegments) {
        // Points are taken in separate pairs: five points give segments 0-1 and 2-3, and the fifth
        // is left out.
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
        // Each contour is drawn open. Counts are in points while xy holds two floats per point, so
        // after a contour of 3 the next one starts at float 6.
        Polyline2D(xy.data() + at, n);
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
  // The cast only meets ZelWalkReps' signature. The one call there meant to alter a rep is
  // PrepareChildren, which runs under options.prepareChildren.
  ZelRep* reps[] = {const_cast<ZelRep*>(root)};
  ZelRepWalkOptions options;
  options.base = base;
  ZelWalkReps(reps, 1, walker, options);
}

// ---------------------------------------------------------------------------
// The shared rep walk

ZelRepVisitor::~ZelRepVisitor() = default;
bool ZelRepVisitor::OnBag(const Zel3DBagRep&, const ZelRepPlace&, long long*) { return true; }
int ZelRepVisitor::OnLod(const Zel3DLodRep&, const ZelRepPlace&) { return 0; }
bool ZelRepVisitor::KeepGoing() { return true; }

// A wire body must carry exactly kInheritColor, while for other reps either bit is enough. Flags
// 0x404 therefore impose the colour of a surface but not of a wire.
bool ZelRepImposesColour(const ZelRep& rep) {
  if (rep.IsAKindOf(ZelMonoWireRep::MetaObject()))
    return rep.GetInheritanceFlags() == ZelRep::kInheritColor;
  return (rep.GetInheritanceFlags() & (ZelRep::kInheritColor | ZelRep::kInheritColorAll)) != 0;
}

void ZelWalkReps(ZelRep* const* reps, int count, ZelRepVisitor& visitor,
                 const ZelRepWalkOptions& options) {
  if (!reps || count <= 0) return;
  struct Item {
    ZelRep* rep;
    ZelRepPlace place;
  };
  // Depth first with an explicit stack, so any depth is walked. The
  // containers on the path to the current rep are kept (by depth and in a
  // set): a container that holds itself, directly or further down, is not
  // entered again.
  std::vector<Item> todo;
  std::vector<const ZelRep*> path;
  std::unordered_set<const ZelRep*> onPath;
  const Zel4x4Matrix base = options.base ? *options.base : Zel4x4Matrix();
  // Pushed last to first, because the stack pops from the end and the reps must be visited in
  // array order.
  for (int i = count - 1; i >= 0; --i) {
    if (!reps[i]) continue;
    Item item{reps[i], ZelRepPlace()};
    item.place.world = base;
    item.place.tag = options.tag;
    todo.push_back(item);
  }
  while (!todo.empty()) {
    Item item = todo.back();
    todo.pop_back();
    ZelRep* rep = item.rep;
    // Cuts the path back to this rep's ancestors, one per depth level. If the last container
    // entered was at depth 3, the path holds four; a rep at depth 1 then leaves just its parent.
    // Only the path is checked for cycles, so a rep shared by two bags is still walked under both.
    while (path.size() > static_cast<size_t>(item.place.depth)) {
      onPath.erase(path.back());
      path.pop_back();
    }
    // Hides the whole subtree: the visitor is not told of the rep and nothing below it is pushed.
    if (rep->GetGraphicAttributeSet().IsNoShow()) continue;
    ZelRepPlace& at = item.place;
    // The outermost imposing rep wins, because children inherit this pointer and it is set only
    // while null. It points into the rep itself, so it is valid only as long as that rep lives.
    if (!at.imposed && ZelRepImposesColour(*rep)) at.imposed = &rep->GetGraphicAttributeSet();
    const bool bag = rep->IsAKindOf(Zel3DBagRep::MetaObject());
    const bool lod = !bag && rep->IsAKindOf(Zel3DLodRep::MetaObject());
    if (bag || lod) {
      if (!onPath.insert(rep).second) continue;  // a cycle
      path.push_back(rep);
    }
    if (bag) {
      // Has to come before OnBag and the child loop, so that both see the complete child list.
      if (options.prepareChildren && rep->IsAKindOf(ZelPmxRep::MetaObject()))
        static_cast<ZelPmxRep*>(rep)->PrepareChildren();
      const Zel3DBagRep* b = static_cast<const Zel3DBagRep*>(rep);
      // Starts as the bag's own tag, so a visitor that doesn't write it passes that tag on to the
      // children.
      long long childTag = at.tag;
      if (visitor.OnBag(*b, at, &childTag)) {
        Item child{nullptr, at};
        // The bag's matrix applies first, then the placement above it.
        if (b->GetMatrix()) child.place.world = *b->GetMatrix() * at.world;
        // Must grow by one for each container pushed on the path, or the trimming above would
        // remove the wrong ancestors.
        child.place.depth = at.depth + 1;
        child.place.tag = childTag;
        for (int i = b->GetNumberOfChildren() - 1; i >= 0; --i) {
          child.rep = b->GetChild(i);
          if (child.rep) todo.push_back(child);
        }
      }
    } else if (lod) {
      const Zel3DLodRep* l = static_cast<const Zel3DLodRep*>(rep);
      const int level = visitor.OnLod(*l, at);
      // A level out of range, such as -1, lets the visitor skip everything below the LOD rep.
      if (level >= 0 && level < l->GetNumberOfLevels() && l->GetLevel(level)) {
        Item child{l->GetLevel(level), at};
        // World matrix, tag and imposed colour pass to the level unchanged; only the depth grows.
        child.place.depth = at.depth + 1;
        todo.push_back(child);
      }
    } else {
      visitor.OnLeaf(*rep, at);
    }
    // Asked after each rep handled, but not after hidden reps or repeated containers, which skip
    // this line.
    if (!visitor.KeepGoing()) return;
  }
}

ZelFaceArrays::ZelFaceArrays(const Zel3DBoundingGP& face)
    : computed_(face.IsAKindOf(Zel3DCurvedPipeGP::MetaObject())) {
  face.Get(flags, vertices, vertexFloatCount, normals, normalFloatCount, triangles, triangleCount,
           strips, stripCount, stripVertexCounts, fans, fanCount, fanVertexCounts);
}

// Only a curved pipe's arrays are given back through Clear; for other faces they are left alone.
// Pointers taken from this object must not be used after it is gone.
ZelFaceArrays::~ZelFaceArrays() {
  if (computed_)
    Zel3DBoundingGP::Clear(flags, vertices, vertexFloatCount, normals, normalFloatCount, triangles,
                           triangleCount, strips, stripCount, stripVertexCounts, fans, fanCount,
                           fanVertexCounts);
}

void ZelTextStrokes(const Zel2DGeometricTextGP& primitive, std::vector<float>& xy,
                    std::vector<int>& counts) {
  // Cleared first, so each early return leaves both lists empty.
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
    // A negative count becomes an empty contour, which still gets its entry in counts.
    const int n = std::max(0, outline.pointCounts[static_cast<size_t>(c)]);
    // Stops at the first contour that would run past the points. Counts 4 and 3 with 12 floats
    // keep only the first, since 8 + 6 is over 12.
    if (at + 2 * static_cast<size_t>(n) > outline.xy.size()) break;
    counts.push_back(n);
    at += 2 * static_cast<size_t>(n);
  }
  // Trims xy to the accepted contours, so it holds exactly two floats for each point in counts.
  xy.assign(outline.xy.begin(), outline.xy.begin() + static_cast<std::ptrdiff_t>(at));
}

void ZelTessellateCylinder(const Zel3DCylinderGP& cylinder, float radius, int sides,
                           std::vector<float>& trianglePoints) {
  trianglePoints.clear();
  // Written as a negated test so that a NaN radius is refused along with zero and negative ones.
  if (!(radius > 0) || !std::isfinite(radius)) return;
  sides = std::min(std::max(sides, kMinimumCylinderSides), kMaximumCylinderSides);
  float first[3], second[3], third[3], origin[3], height = 0;
  cylinder.Get(first, second, third, height, origin);
  ZelMathVectorf axis(first), u(second), w(third);
  axis.Normalize();
  u.Normalize();
  w.Normalize();
  if (!std::isfinite(height)) return;
  // The circle turns from u to w so that, seen from the top, the side runs
  // counterclockwise: u x w must point along the axis.
  if (u.Cross(w).Dot(axis) < 0) std::swap(u, w);
  ZelMathPointf centre(origin);
  // The origin is the middle of the cylinder: a height of 10 puts the discs 5 below and 5 above it
  // along the axis.
  ZelMathPointf bottom = centre - (0.5f * height) * axis;
  ZelMathPointf top = centre + (0.5f * height) * axis;
  auto ring = [&](const ZelMathPointf& c, int k) {
    // The modulo makes the last ring point equal the first exactly. With 32 sides, k = 32 gives
    // angle 0 again instead of a rounded full turn, so no gap opens at the seam.
    double a = kTwoPi * (k % sides) / sides;
    return c + (radius * static_cast<float>(std::cos(a))) * u +
           (radius * static_cast<float>(std::sin(a))) * w;
  };
  auto emit = [&](const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) {
    trianglePoints.insert(trianglePoints.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
  };
  // Four triangles per side, nine floats each: 1152 floats for 32 sides.
  trianglePoints.reserve(static_cast<size_t>(sides) * 4 * 9);
  for (int k = 0; k < sides; ++k) {
    ZelMathPointf b0 = ring(bottom, k), b1 = ring(bottom, k + 1), t0 = ring(top, k),
                  t1 = ring(top, k + 1);
    // Two triangles for the side wall, then one for each disc. The bottom one runs b1 to b0, the
    // reverse of the top, so that both discs face outward.
    emit(b0, b1, t1);
    emit(b0, t1, t0);
    emit(top, t0, t1);
    emit(bottom, b1, b0);
  }
}

ZelRGBA ZelResolveRGBA(const ZelGraphicAttributeSet& set, const ZelColorMap* map) {
  ZelRGBA c;
  if (set.GetColorIndex() == ZelGraphicAttributeSet::kRGBAColorIndex) {
    c.r = static_cast<unsigned char>(set.GetRed());
    c.g = static_cast<unsigned char>(set.GetGreen());
    c.b = static_cast<unsigned char>(set.GetBlue());
    c.a = static_cast<unsigned char>(set.GetAlpha());
    return c;
  }
  // Without a map the colour stays at these zeros, which gives black.
  float r = 0, g = 0, b = 0;
  if (map) map->GetColor(set.GetColorIndex(), &r, &g, &b);
  auto byte = [](float v) {
    // Catches NaN as well as zero and negatives. In between, values round to nearest: 0.5 gives
    // 127.5, which becomes 128.
    if (!(v > 0)) return static_cast<unsigned char>(0);
    if (v >= 1) return static_cast<unsigned char>(255);
    return static_cast<unsigned char>(std::lround(v * 255.0f));
  };
  c.r = byte(r);
  c.g = byte(g);
  c.b = byte(b);
  // The map lookup yields no alpha, so it comes from the set's transparency flag alone.
  c.a = set.IsTransparent() ? kZelFlaggedAlpha : 255;
  return c;
}
