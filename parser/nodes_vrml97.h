// VRML97 node types that Inventor-based toolkits write into VRML 1.0 files
// with a "VRML" prefix (VRMLShape, VRMLIndexedFaceSet, ...), known to the
// lenient profile only. Their fields follow VRML97: SFNode and MFNode fields
// hold nodes, lists are empty after construction, SFInt32 reads as SFLong.
//
// The grouping types (VRMLGroup, VRMLTransform, VRMLSwitch) are groups:
// the nodes of their "children" (or "choice") field are their child list,
// so every walk over groups sees them. A VRMLSwitch's children are its
// choices, of which whichChoice names the one shown.
#pragma once

#include "parser/fields.h"
#include "parser/fields_node.h"
#include "parser/nodes.h"
#include "platform/api.h"

class ZEL_VRML_API QvVRMLGroup : public QvGroup {
 public:
  QV_NODE_CLASS(QvVRMLGroup, "VRMLGroup");
  QvMFNode childrenField;  // "children": the child list
};

class ZEL_VRML_API QvVRMLTransform : public QvGroup {
 public:
  QV_NODE_CLASS(QvVRMLTransform, "VRMLTransform");
  QvSFVec3f translation;
  QvSFRotation rotation;
  QvSFVec3f scale;
  QvSFRotation scaleOrientation;
  QvSFVec3f center;
  QvMFNode childrenField;  // "children": the child list
};

class ZEL_VRML_API QvVRMLSwitch : public QvGroup {
 public:
  QV_NODE_CLASS(QvVRMLSwitch, "VRMLSwitch");
  QvSFLong whichChoice;
  QvMFNode choice;  // the child list
};

class ZEL_VRML_API QvVRMLShape : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLShape, "VRMLShape");
  QvSFNode appearance;
  QvSFNode geometry;
};

class ZEL_VRML_API QvVRMLAppearance : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLAppearance, "VRMLAppearance");
  QvSFNode material;
  QvSFNode texture;
  QvSFNode textureTransform;
};

class ZEL_VRML_API QvVRMLMaterial : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLMaterial, "VRMLMaterial");
  QvSFColor diffuseColor;
  QvSFFloat ambientIntensity;
  QvSFColor specularColor;
  QvSFColor emissiveColor;
  QvSFFloat shininess;
  QvSFFloat transparency;
};

class ZEL_VRML_API QvVRMLIndexedFaceSet : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLIndexedFaceSet, "VRMLIndexedFaceSet");
  QvSFNode coord;
  QvSFNode normal;
  QvSFNode color;
  QvSFNode texCoord;
  QvMFLong coordIndex;
  QvMFLong normalIndex;
  QvMFLong colorIndex;
  QvMFLong texCoordIndex;
  QvSFBool ccw;
  QvSFBool convex;
  QvSFBool solid;
  QvSFFloat creaseAngle;
  QvSFBool colorPerVertex;
  QvSFBool normalPerVertex;
};

class ZEL_VRML_API QvVRMLIndexedLineSet : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLIndexedLineSet, "VRMLIndexedLineSet");
  QvSFNode coord;
  QvSFNode color;
  QvMFLong coordIndex;
  QvMFLong colorIndex;
  QvSFBool colorPerVertex;
};

class ZEL_VRML_API QvVRMLPointSet : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLPointSet, "VRMLPointSet");
  QvSFNode coord;
  QvSFNode color;
};

class ZEL_VRML_API QvVRMLCoordinate : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLCoordinate, "VRMLCoordinate");
  QvMFVec3f point;
};

class ZEL_VRML_API QvVRMLNormal : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLNormal, "VRMLNormal");
  QvMFVec3f vector;
};

class ZEL_VRML_API QvVRMLColor : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLColor, "VRMLColor");
  QvMFColor color;
};

class ZEL_VRML_API QvVRMLTextureCoordinate : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLTextureCoordinate, "VRMLTextureCoordinate");
  QvMFVec2f point;
};

class ZEL_VRML_API QvVRMLImageTexture : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLImageTexture, "VRMLImageTexture");
  QvMFString url;
  QvSFBool repeatS;
  QvSFBool repeatT;
  // Not a field: the same texture as a Texture2, filled in by the import
  // when a shape uses it.
  QvTexture2 texture2;
};

// SFRotation values in a list: four floats per element (axis, then angle).
class ZEL_VRML_API QvMFRotation : public QvMField {
 public:
  QvMFRotation();
  ~QvMFRotation() override;
  float* values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

// The VRML97 geometry nodes that have no VRML 1.0 list form: Box, Cone,
// Cylinder, Sphere, ElevationGrid and Extrusion, with VRML97's fields and
// defaults.
class ZEL_VRML_API QvVRMLBox : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLBox, "VRMLBox");
  QvSFVec3f size;
};

class ZEL_VRML_API QvVRMLCone : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLCone, "VRMLCone");
  QvSFFloat bottomRadius;
  QvSFFloat height;
  QvSFBool side;
  QvSFBool bottom;
};

class ZEL_VRML_API QvVRMLCylinder : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLCylinder, "VRMLCylinder");
  QvSFFloat radius;
  QvSFFloat height;
  QvSFBool side;
  QvSFBool top;
  QvSFBool bottom;
};

class ZEL_VRML_API QvVRMLSphere : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLSphere, "VRMLSphere");
  QvSFFloat radius;
};

class ZEL_VRML_API QvVRMLElevationGrid : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLElevationGrid, "VRMLElevationGrid");
  QvSFLong xDimension;
  QvSFLong zDimension;
  QvSFFloat xSpacing;
  QvSFFloat zSpacing;
  QvMFFloat height;
  QvSFNode color;
  QvSFNode normal;
  QvSFNode texCoord;
  QvSFBool colorPerVertex;
  QvSFBool normalPerVertex;
  QvSFBool ccw;
  QvSFBool solid;
  QvSFFloat creaseAngle;
};

class ZEL_VRML_API QvVRMLExtrusion : public QvNode {
 public:
  QV_NODE_CLASS(QvVRMLExtrusion, "VRMLExtrusion");
  QvMFVec2f crossSection;
  QvMFVec3f spine;
  QvMFVec2f scale;
  QvMFRotation orientation;
  QvSFBool beginCap;
  QvSFBool endCap;
  QvSFBool ccw;
  QvSFBool convex;
  QvSFFloat creaseAngle;
  QvSFBool solid;
};
