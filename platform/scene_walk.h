// Walks of a rep tree as a viewer would show it: the shared rep walk with a
// visitor (ZelWalkReps, further below), and on top of it the world-space
// geometry walk (ZelWalkGeometry): bag matrices applied, the first level of a
// level-of-detail rep shown, spheres, cones, cylinders and curved pipes
// through their tessellation, lines, polylines, edges, 2D lines and text
// outlines as segments, markers as points. Reps with the no-show flag are
// skipped. Both keep their own stack, so a graph of any depth is walked; a
// bag that holds itself (directly or further down) is not entered again.
#pragma once

#include "platform/api.h"

#include "platform/matrix.h"
#include "platform/reps.h"

#include <vector>

class ZelGraphicMaterial;

class ZEL_PLATFORM_API ZelGeometrySink {
 public:
  virtual ~ZelGeometrySink();
  // Every rep reached (before its geometry), with its nesting depth.
  virtual void OnRep(const ZelRep& rep, int depth);
  virtual void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c);
  virtual void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b);
  virtual void OnPoint(const ZelMathPointf& p);
  // A rep carrying a material with a texture image.
  virtual void OnTextureMaterial(const ZelRep& rep, const ZelGraphicMaterial& material);
};

// `base` (may be null: identity) is applied last, after the reps' own matrices.
ZEL_PLATFORM_API void ZelWalkGeometry(const ZelRep* root, ZelGeometrySink& sink,
                                      const Zel4x4Matrix* base = nullptr);

// The stroke outline of a 2D text primitive as the walk shows it: `counts`
// gives the points of each contour, `xy` their x, y pairs one contour after
// the other, in the text's z = 0 plane. Both are empty when the text has no
// string or font, or the font gives no outline; the counts always fit `xy`.
ZEL_PLATFORM_API void ZelTextStrokes(const Zel2DGeometricTextGP& text, std::vector<float>& xy,
                                     std::vector<int>& counts);

// Triangulates a cylinder primitive (32 sides, with both caps) in its own
// placement; used by the walk and by hosts that draw cylinders.
ZEL_PLATFORM_API void ZelTessellateCylinder(const Zel3DCylinderGP& cylinder, float radius,
                                            int sides, std::vector<float>& trianglePoints);

// ---------------------------------------------------------------------------
// The one walk of a rep tree that every reader of a scene shares: the savers,
// the renderer, the statistics and the world-space geometry walk below.
//
// The walk goes depth first through bags (their children in order) and
// level-of-detail reps (one level, the first unless the visitor picks
// another), skips every rep that carries the no-show flag, and hands every
// other rep to the visitor. It keeps its own stack, so a graph of any depth
// is walked, and a bag or level-of-detail rep that holds itself (directly or
// further down) is not entered again. Nothing is taken over or released: the
// reps stay the caller's.
//
//   class Counter : public ZelRepVisitor {
//     void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override { ++leaves; }
//   public:
//     int leaves = 0;
//   };
//   Counter counter;
//   ZelWalkReps(&root, 1, counter);
//
// Where a rep is: its world placement (the bag matrices above it, the bag's
// own matrix not included for a bag), the colour imposed on it from above
// (the outermost rep whose inheritance flags impose its colour), its depth
// and the tag of the bag it is in (see OnBag).
struct ZEL_PLATFORM_API ZelRepPlace {
  Zel4x4Matrix world;
  const ZelGraphicAttributeSet* imposed = nullptr;
  int depth = 0;
  long long tag = 0;
  // The colour that applies to an element whose own colour is `own`.
  const ZelGraphicAttributeSet& Colour(const ZelGraphicAttributeSet& own) const {
    return imposed ? *imposed : own;
  }
};

class ZEL_PLATFORM_API ZelRepVisitor {
 public:
  virtual ~ZelRepVisitor();
  // A bag reached (its pending children prepared first when it is a
  // ZelPmxRep and the walk prepares them); `at` places the bag itself.
  // `childTag` starts as at.tag and is the tag its children get. False
  // leaves its children out. The default enters every bag.
  virtual bool OnBag(const Zel3DBagRep& bag, const ZelRepPlace& at, long long* childTag);
  // The level of a level-of-detail rep to walk (default 0); a level out of
  // range walks none.
  virtual int OnLod(const Zel3DLodRep& lod, const ZelRepPlace& at);
  // Every rep that is neither a bag nor a level-of-detail rep.
  virtual void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) = 0;
  // False stops the walk (checked after every rep); default true.
  virtual bool KeepGoing();
};

// Options of one walk.
struct ZelRepWalkOptions {
  // Applied last, after the reps' own matrices (null: identity).
  const Zel4x4Matrix* base = nullptr;
  // ZelPmxRep bags have their pending children attached before they are
  // walked (the savers do; a read-only walk may not).
  bool prepareChildren = false;
  // The tag of the top-level reps.
  long long tag = 0;
};

// Walks `count` reps (null entries skipped) as described above.
ZEL_PLATFORM_API void ZelWalkReps(ZelRep* const* reps, int count, ZelRepVisitor& visitor,
                                  const ZelRepWalkOptions& options = ZelRepWalkOptions());

// True when `rep` imposes its colour on its subtree: any colour inheritance
// bit, and for a mono-wire rep exactly the plain colour bit.
ZEL_PLATFORM_API bool ZelRepImposesColour(const ZelRep& rep);

class ZelColorMap;

// The colour an attribute set shows, as bytes: its RGBA word, or for an
// indexed colour the entry of `map` (black without a map) with alpha 128
// when the set is flagged transparent, else 255.
constexpr unsigned char kZelFlaggedAlpha = 128;
ZEL_PLATFORM_API ZelRGBA ZelResolveRGBA(const ZelGraphicAttributeSet& set, const ZelColorMap* map);

// The primitives of one leaf rep by role, in the order every reader uses:
// faces of a surface, edges of a surface, elements of the element lists
// (types 0, 1, 2 and 8), then the primitives of a curve, pipe, cylinder,
// custom, line or point rep.
enum ZelPrimitiveRole {
  ZEL_ROLE_FACE = 0,     // a surface's face; `own` its attribute set or null
  ZEL_ROLE_EDGE = 1,     // a surface's edge
  ZEL_ROLE_ELEMENT = 2,  // an element of an element list
  ZEL_ROLE_PART = 3      // a primitive of any other rep; `own` set for custom reps
};
struct ZEL_PLATFORM_API ZelPrimitiveUse {
  const ZelGraphicPrimitive* primitive = nullptr;
  int role = ZEL_ROLE_PART;
  float radius = 0;  // cylinders
  const ZelGraphicAttributeSet* own = nullptr;
  int index = 0;  // position in its list
};
// Calls visit(use) for every non-null primitive of `rep`; faces with the
// no-show flag are left out unless `hiddenFaces`.
template <class Visit>
void ZelForEachPrimitive(const ZelRep& rep, Visit&& visit, bool hiddenFaces = false);

// The arrays of one Zel3DBoundingGP, filled by Get and released when the
// object goes (only for primitives that compute them on request, such as
// curved pipes): the safe way to read a face's triangles.
//
//   ZelFaceArrays a(face);
//   ZelForEachTriangle(a.triangles, a.triangleCount, ..., visit);
struct ZEL_PLATFORM_API ZelFaceArrays {
  explicit ZelFaceArrays(const Zel3DBoundingGP& face);
  ~ZelFaceArrays();
  ZelFaceArrays(const ZelFaceArrays&) = delete;
  ZelFaceArrays& operator=(const ZelFaceArrays&) = delete;
  // Calls visit(a, b, c) with the float offsets of every triangle of the
  // lists (see ZelForEachTriangle); the caller checks them.
  template <class Visit>
  void ForEachTriangle(Visit&& visit) const {
    ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripVertexCounts, fans,
                       fanCount, fanVertexCounts, visit);
  }

  int flags = 0;
  const float* vertices = nullptr;
  int vertexFloatCount = 0;
  const float* normals = nullptr;
  int normalFloatCount = 0;
  const int* triangles = nullptr;
  int triangleCount = 0;
  const int* strips = nullptr;
  int stripCount = 0;
  const int* stripVertexCounts = nullptr;
  const int* fans = nullptr;
  int fanCount = 0;
  const int* fanVertexCounts = nullptr;

 private:
  bool computed_ = false;
};

template <class Visit>
void ZelForEachPrimitive(const ZelRep& rep, Visit&& visit, bool hiddenFaces) {
  auto use = [&](const ZelGraphicPrimitive* p, int role, float radius,
                 const ZelGraphicAttributeSet* own, int index) {
    if (!p) return;
    ZelPrimitiveUse u;
    u.primitive = p;
    u.role = role;
    u.radius = radius;
    u.own = own;
    u.index = index;
    visit(u);
  };
  if (rep.IsAKindOf(ZelSurfacicRep::MetaObject())) {
    const ZelSurfacicRep& s = static_cast<const ZelSurfacicRep&>(rep);
    for (int i = 0; i < s.GeomNumberOfFaces(); ++i) {
      const ZelGraphicAttributeSet* own = s.GeomFaceAttribut(i);
      if (!hiddenFaces && own && own->IsNoShow()) continue;
      use(s.GeomFace(i), ZEL_ROLE_FACE, 0, own, i);
    }
    for (int i = 0; i < s.GeomNumberOfEdges(); ++i)
      use(s.GeomEdge(i), ZEL_ROLE_EDGE, 0, nullptr, i);
  }
  if (rep.IsAKindOf(ZelGeomRep::MetaObject())) {
    const ZelGeomRep& g = static_cast<const ZelGeomRep&>(rep);
    for (int type : {0, 1, 2, 8})
      for (int i = 0; i < g.GeomNumberOfElt(type); ++i)
        use(g.GeomElt(type, i), ZEL_ROLE_ELEMENT, 0, nullptr, i);
  } else if (rep.IsAKindOf(Zel3DCurveRep::MetaObject())) {
    const Zel3DCurveRep& c = static_cast<const Zel3DCurveRep&>(rep);
    for (int i = 0; i < c.GetNumberOfPrimitives(); ++i)
      use(c.GetPrimitive(i), ZEL_ROLE_PART, 0, nullptr, i);
  } else if (rep.IsAKindOf(Zel3DCurvedPipeRep::MetaObject())) {
    const Zel3DCurvedPipeRep& c = static_cast<const Zel3DCurvedPipeRep&>(rep);
    for (int i = 0; i < c.GetNumberOfPrimitives(); ++i)
      use(c.GetPrimitive(i), ZEL_ROLE_PART, 0, nullptr, i);
  } else if (rep.IsAKindOf(Zel3DCylinderRep::MetaObject())) {
    const Zel3DCylinderRep& c = static_cast<const Zel3DCylinderRep&>(rep);
    for (int i = 0; i < c.GetNumberOfPrimitives(); ++i)
      use(c.GetPrimitive(i), ZEL_ROLE_PART, c.GetRadius(i), nullptr, i);
  } else if (rep.IsAKindOf(Zel3DCustomRep::MetaObject())) {
    const Zel3DCustomRep& c = static_cast<const Zel3DCustomRep&>(rep);
    for (int i = 0; i < c.GetNumberOfPrimitives(); ++i)
      use(c.GetPrimitive(i), ZEL_ROLE_PART, 0, c.GetPrimitiveAttribut(i), i);
  } else if (rep.IsAKindOf(Zel3DLineRep::MetaObject())) {
    use(static_cast<const Zel3DLineRep&>(rep).GetPrimitive(), ZEL_ROLE_PART, 0, nullptr, 0);
  } else if (rep.IsAKindOf(Zel3DPointRep::MetaObject())) {
    use(static_cast<const Zel3DPointRep&>(rep).GetPrimitive(), ZEL_ROLE_PART, 0, nullptr, 0);
  }
}
