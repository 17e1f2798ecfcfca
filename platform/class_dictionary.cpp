// Enters the framework's classes in the class dictionary when the library
// loads, and removes them when it unloads.
#include "platform/extension.h"
#include "platform/font.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "platform/viewer.h"

namespace {

#define ZEL_FILL(Class) \
  ZelFillDictionary fill##Class(Class::MetaObject()->GetIID(), &Class::MetaObject)

ZEL_FILL(ZelBaseUnknown);
ZEL_FILL(ZelVizBaseCodeExtension);
ZEL_FILL(ZelRep);
ZEL_FILL(Zel3DBagRep);
ZEL_FILL(ZelPmxRep);
ZEL_FILL(Zel3DLodRep);
ZEL_FILL(ZelVizVertexBuffer);
ZEL_FILL(ZelGeomRep);
ZEL_FILL(ZelSurfacicRep);
ZEL_FILL(Zel3DSimpleSphereRep);
ZEL_FILL(Zel3DSimpleConeRep);
ZEL_FILL(ZelMonoWireRep);
ZEL_FILL(Zel3DCurveRep);
ZEL_FILL(Zel3DCurvedPipeRep);
ZEL_FILL(Zel3DCylinderRep);
ZEL_FILL(Zel3DCustomRep);
ZEL_FILL(Zel3DLineRep);
ZEL_FILL(Zel3DPointRep);
ZEL_FILL(ZelGraphicPrimitive);
ZEL_FILL(Zel3DBoundingGP);
ZEL_FILL(Zel3DFaceGP);
ZEL_FILL(Zel3DPlanarFaceGP);
ZEL_FILL(Zel3DCurvedPipeGP);
ZEL_FILL(Zel3DEdgeGP);
ZEL_FILL(Zel3DInternalSmoothEdgeGP);
ZEL_FILL(Zel3DLineGP);
ZEL_FILL(Zel3DPolylineGP);
ZEL_FILL(Zel3DMarkerGP);
ZEL_FILL(Zel3DCylinderGP);
ZEL_FILL(Zel2DLineGP);
ZEL_FILL(Zel2DGeometricTextGP);
ZEL_FILL(ZelPixelImage);
ZEL_FILL(ZelTexturePixelImage);
ZEL_FILL(ZelMappingOperator);
ZEL_FILL(ZelGraphicMaterial);
ZEL_FILL(ZelColorMap);
ZEL_FILL(ZelFont);
ZEL_FILL(ZelStrokeFont);

#undef ZEL_FILL

}  // namespace
