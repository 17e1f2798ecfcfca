// The 24 VRML makers: one code extension per rep or primitive class, found by
// ZelVizBaseCodeExtension::GetExt under the ZelProtocolVrmlMaker protocol.
//
// Usage: nobody calls a maker by name. To write an object, look up its
// extension under &ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID, call
// MakeVrml(writer) and Release() the extension:
//
//   ZelVizBaseCodeExtension* ext =
//       ZelVizBaseCodeExtension::GetExt(&ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID, rep);
//   if (ZelProtocolVrmlMaker* maker = dynamic_cast<ZelProtocolVrmlMaker*>(ext))
//   maker->MakeVrml(writer); if (ext) ext->Release();
//
// Each maker class registers itself when the module loads through its static
// `registration` (maker name, served class name, "ZelProtocolVrmlMaker",
// Create). A class without a maker of its own is written by the maker of its
// nearest base class; ZelVrmlMakerRep and ZelVrmlMakerGP, the makers of the
// two root classes, write nothing.
//
// Ownership: Create returns a new maker with one reference (null when memory
// runs out); the extension lookup hands it out and the caller releases it.
// Bad input: MakeVrml with a null writer, or on an object that is not of the
// served class, writes nothing. Makers never report anything; the integer
// they return is 1 when they wrote the object and 0 when they skipped it.
#pragma once

#include "export/maker.h"
#include "parser/node.h"
#include "platform/extension.h"

class ZelVrmlOptions;

// Nesting of the saved text. A reader accepts kZelVrmlReadableNesting node
// bodies inside each other; a leaf maker writes at most kZelVrmlLeafNesting
// of them below the Separator it is visited in. Bags, Pmx reps and levels of
// detail are written without recursion (an explicit stack), so that any
// depth is safe; where a bag's Separator would make the text nest deeper than
// a reader accepts, a bag that nothing follows inside its parent is written
// without it (the same scene: the parent's Separator ends right after it).
// Containers nested deeper than kZelVrmlMaxContainerNesting, which only
// graphs deepened through shared parts reach (a load of one file makes at
// most a few containers per level of the file), are left out and the writer
// is marked incomplete (SetIncomplete), so that the save fails.
constexpr int kZelVrmlReadableNesting = QvNode::kMaxNestingDepth;
constexpr int kZelVrmlLeafNesting = 3;
constexpr int kZelVrmlMaxContainerNesting = 4 * QvNode::kMaxNestingDepth;

// Declares one maker class; every maker has exactly this shape.
#define ZEL_DECLARE_VRML_MAKER(Maker)                        \
  class Maker : public ZelProtocolVrmlMaker {                \
   public:                                                   \
    static ZelVizBaseCodeExtensionID registration;           \
    static ZelVizBaseCodeExtension* Create();                \
    Maker() = default;                                       \
    ~Maker() override;                                       \
    const ZelVizBaseCodeExtensionID* GetID() const override; \
    int MakeVrml(ZelVrmlOptions* writer) override;           \
  }

// Rep makers.
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DBagRep);         // Zel3DBagRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMakerPmxRep);           // ZelPmxRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DLODRep);         // Zel3DLodRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DCurveRep);       // Zel3DCurveRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DCurvedPipeRep);  // Zel3DCurvedPipeRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DCylinderRep);    // Zel3DCylinderRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DLineRep);        // Zel3DLineRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DPointRep);       // Zel3DPointRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DCustomRep);      // Zel3DCustomRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMakerMonoWireRep);      // ZelMonoWireRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMakerSurfacicRep);      // ZelSurfacicRep
ZEL_DECLARE_VRML_MAKER(ZelVrmlMakerRep);              // ZelRep: writes nothing

// Primitive makers.
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DFaceGP);                // Zel3DFaceGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DPlanarFaceGP);          // Zel3DPlanarFaceGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DCurvedPipeGP);          // Zel3DCurvedPipeGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DEdgeGP);                // Zel3DEdgeGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DInternalSmoothEdgeGP);  // Zel3DInternalSmoothEdgeGP: nothing
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DLineGP);                // Zel3DLineGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DPolylineGP);            // Zel3DPolylineGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DMarkerGP);              // Zel3DMarkerGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker3DCylinderGP);            // Zel3DCylinderGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker2DLineGP);                // Zel2DLineGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMaker2DGeometricTextGP);       // Zel2DGeometricTextGP
ZEL_DECLARE_VRML_MAKER(ZelVrmlMakerGP);                      // ZelGraphicPrimitive: writes nothing

#undef ZEL_DECLARE_VRML_MAKER
