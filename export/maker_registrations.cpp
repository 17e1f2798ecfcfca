// Registration of the 24 makers with the code-extension registry. Each maker's
// identifier is a static constructed when the module loads (and destroyed when
// it unloads): maker name, served class name, protocol name, creation function.
// The class names are the meta-class names of the served classes, spelled
// exactly (the level-of-detail maker is "LOD", its class "Lod").
#include "export/makers.h"

namespace {
constexpr const char* kProtocolName = "ZelProtocolVrmlMaker";
}  // namespace

// Defines the statics and the three small members shared by every maker.
#define ZEL_DEFINE_VRML_MAKER(Maker, ServedClass)                                   \
  ZelVizBaseCodeExtensionID Maker::registration(#Maker, ServedClass, kProtocolName, \
                                                &Maker::Create);                    \
  ZelVizBaseCodeExtension* Maker::Create() { return new Maker; }                    \
  Maker::~Maker() = default;                                                        \
  const ZelVizBaseCodeExtensionID* Maker::GetID() const { return &registration; }

ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker2DGeometricTextGP, "Zel2DGeometricTextGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker2DLineGP, "Zel2DLineGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DBagRep, "Zel3DBagRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DCurveRep, "Zel3DCurveRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DCurvedPipeGP, "Zel3DCurvedPipeGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DCurvedPipeRep, "Zel3DCurvedPipeRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DCustomRep, "Zel3DCustomRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DCylinderGP, "Zel3DCylinderGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DCylinderRep, "Zel3DCylinderRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DEdgeGP, "Zel3DEdgeGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DFaceGP, "Zel3DFaceGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DInternalSmoothEdgeGP, "Zel3DInternalSmoothEdgeGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DLODRep, "Zel3DLodRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DLineGP, "Zel3DLineGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DLineRep, "Zel3DLineRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DMarkerGP, "Zel3DMarkerGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DPlanarFaceGP, "Zel3DPlanarFaceGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DPointRep, "Zel3DPointRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMaker3DPolylineGP, "Zel3DPolylineGP")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMakerPmxRep, "ZelPmxRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMakerGP, "ZelGraphicPrimitive")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMakerMonoWireRep, "ZelMonoWireRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMakerRep, "ZelRep")
ZEL_DEFINE_VRML_MAKER(ZelVrmlMakerSurfacicRep, "ZelSurfacicRep")

#undef ZEL_DEFINE_VRML_MAKER
