// Walks a rep tree as a viewer would show it and reports world-space
// geometry: bag matrices are applied, only the first level of a level-of-
// detail rep is shown, spheres, cones, cylinders and curved pipes through
// their tessellation, lines, polylines, edges, 2D lines and text outlines as
// segments, markers as points. Reps with the no-show flag are skipped.
// The walk keeps its own stack, so a graph of any depth is walked; a bag
// that holds itself (directly or further down) is not entered again.
#pragma once

#include "platform/api.h"

#include "platform/matrix.h"
#include "platform/reps.h"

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
