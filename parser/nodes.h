// The node catalogue: one class per VRML 1.0 node type the reader recognises
// (plus ZelAssembly), named Qv + the type name. Fields are public members
// named as the VRML fields, declared in the order the class reads them.
//
// Usage: nodes are created by QvNode::createInstanceFromName (or by reading a
// file with QvDB::read) with the defaults of their type, and are reference
// counted (QvNode). traverse converts a node for the import and is defined by
// the import, not here. QvGroup (type "Group") is declared in parser/node.h.
#ifndef ZELVRML_PARSER_NODES_H
#define ZELVRML_PARSER_NODES_H

#include "parser/fields.h"
#include "parser/node.h"

// Declarations every catalogue class shares: construction with defaults, the
// class-wide field table, the first-construction flag and the traversal.
#define QV_NODE_CLASS(className)                                   \
  className();                                                     \
  ~className() override;                                           \
  QvFieldData* getFieldData() const override { return fieldData; } \
  void traverse(QvState* state) override;                          \
  static QvFieldData* fieldData;                                   \
  static int firstInstance

// Choice values of the enumeration and bit-mask fields.
enum QvJustification {
  QvJustificationLeft = 0,
  QvJustificationCenter = 1,
  QvJustificationRight = 2
};
enum QvConePart { QvConeSides = 1, QvConeBottom = 2, QvConeAll = 3 };
enum QvCylinderPart {
  QvCylinderSides = 1,
  QvCylinderTop = 2,
  QvCylinderBottom = 4,
  QvCylinderAll = 7
};
enum QvFontFamily { QvFontSerif = 0, QvFontSans = 1, QvFontTypewriter = 2 };
enum QvFontStyleBits { QvFontStyleNone = 1, QvFontStyleBold = 2, QvFontStyleItalic = 3 };
enum QvBinding {
  QvBindingDefault = 0,
  QvBindingOverall = 1,
  QvBindingPerPart = 2,
  QvBindingPerPartIndexed = 3,
  QvBindingPerFace = 4,
  QvBindingPerFaceIndexed = 5,
  QvBindingPerVertex = 6,
  QvBindingPerVertexIndexed = 7
};
enum QvCullEnabled { QvCullOff = 0, QvCullOn = 1, QvCullAuto = 2 };
enum QvVertexOrdering { QvUnknownOrdering = 0, QvClockwise = 1, QvCounterClockwise = 2 };
enum QvShapeType { QvUnknownShapeType = 0, QvSolid = 1 };
enum QvFaceType { QvUnknownFaceType = 0, QvConvex = 1 };
enum QvWrap { QvWrapRepeat = 0, QvWrapClamp = 1 };
enum QvMap { QvMapNone = 0, QvMapPoint = 1 };

class QvAsciiText : public QvNode {
 public:
  QV_NODE_CLASS(QvAsciiText);
  QvMFString string;
  QvSFFloat spacing;
  QvSFEnum justification;
  QvMFFloat width;
};

class QvCone : public QvNode {
 public:
  QV_NODE_CLASS(QvCone);
  QvSFBitMask parts;
  QvSFFloat bottomRadius;
  QvSFFloat height;
};

class QvCoordinate3 : public QvNode {
 public:
  QV_NODE_CLASS(QvCoordinate3);
  QvMFVec3f point;
};

class QvCube : public QvNode {
 public:
  QV_NODE_CLASS(QvCube);
  QvSFFloat width;
  QvSFFloat height;
  QvSFFloat depth;
};

class QvCylinder : public QvNode {
 public:
  QV_NODE_CLASS(QvCylinder);
  QvSFBitMask parts;
  QvSFFloat radius;
  QvSFFloat height;
};

class QvDirectionalLight : public QvNode {
 public:
  QV_NODE_CLASS(QvDirectionalLight);
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f direction;
};

// Members lie as size, family, style; the fields are read as size, style, family.
class QvFontStyle : public QvNode {
 public:
  QV_NODE_CLASS(QvFontStyle);
  QvSFFloat size;
  QvSFEnum family;
  QvSFBitMask style;
};

class QvIndexedFaceSet : public QvNode {
 public:
  QV_NODE_CLASS(QvIndexedFaceSet);
  QvMFLong coordIndex;
  QvMFLong materialIndex;
  QvMFLong normalIndex;
  QvMFLong textureCoordIndex;
};

class QvIndexedLineSet : public QvNode {
 public:
  QV_NODE_CLASS(QvIndexedLineSet);
  QvMFLong coordIndex;
  QvMFLong materialIndex;
  QvMFLong normalIndex;
  QvMFLong textureCoordIndex;
};

class QvInfo : public QvNode {
 public:
  QV_NODE_CLASS(QvInfo);
  QvSFString string;
};

class QvLOD : public QvGroup {
 public:
  QV_NODE_CLASS(QvLOD);
  QvMFFloat range;
  QvSFVec3f center;
};

class QvMaterial : public QvNode {
 public:
  QV_NODE_CLASS(QvMaterial);
  QvMFColor ambientColor;
  QvMFColor diffuseColor;
  QvMFColor specularColor;
  QvMFColor emissiveColor;
  QvMFFloat shininess;
  QvMFFloat transparency;
};

class QvMaterialBinding : public QvNode {
 public:
  QV_NODE_CLASS(QvMaterialBinding);
  QvSFEnum value;
};

class QvMatrixTransform : public QvNode {
 public:
  QV_NODE_CLASS(QvMatrixTransform);
  QvSFMatrix matrix;
};

class QvNormal : public QvNode {
 public:
  QV_NODE_CLASS(QvNormal);
  QvMFVec3f vector;
};

class QvNormalBinding : public QvNode {
 public:
  QV_NODE_CLASS(QvNormalBinding);
  QvSFEnum value;
};

class QvOrthographicCamera : public QvNode {
 public:
  QV_NODE_CLASS(QvOrthographicCamera);
  QvSFVec3f position;
  QvSFRotation orientation;
  QvSFFloat focalDistance;
  QvSFFloat height;
};

class QvPerspectiveCamera : public QvNode {
 public:
  QV_NODE_CLASS(QvPerspectiveCamera);
  QvSFVec3f position;
  QvSFRotation orientation;
  QvSFFloat focalDistance;
  QvSFFloat heightAngle;
};

class QvPointLight : public QvNode {
 public:
  QV_NODE_CLASS(QvPointLight);
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f location;
};

class QvPointSet : public QvNode {
 public:
  QV_NODE_CLASS(QvPointSet);
  QvSFLong startIndex;
  QvSFLong numPoints;
};

class QvRotation : public QvNode {
 public:
  QV_NODE_CLASS(QvRotation);
  QvSFRotation rotation;
};

class QvScale : public QvNode {
 public:
  QV_NODE_CLASS(QvScale);
  QvSFVec3f scaleFactor;
};

class QvSeparator : public QvGroup {
 public:
  QV_NODE_CLASS(QvSeparator);
  QvSFEnum renderCulling;
};

class QvShapeHints : public QvNode {
 public:
  QV_NODE_CLASS(QvShapeHints);
  QvSFEnum vertexOrdering;
  QvSFEnum shapeType;
  QvSFEnum faceType;
  QvSFFloat creaseAngle;
};

class QvSphere : public QvNode {
 public:
  QV_NODE_CLASS(QvSphere);
  QvSFFloat radius;
};

class QvSpotLight : public QvNode {
 public:
  QV_NODE_CLASS(QvSpotLight);
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f location;
  QvSFVec3f direction;
  QvSFFloat dropOffRate;
  QvSFFloat cutOffAngle;
};

class QvSwitch : public QvGroup {
 public:
  QV_NODE_CLASS(QvSwitch);
  QvSFLong whichChild;
};

// A filename given in the file marks the inline image as default after reading.
class QvTexture2 : public QvNode {
 public:
  QV_NODE_CLASS(QvTexture2);
  int readInstance(QvInput* in) override;
  QvSFString filename;
  QvSFImage image;
  QvSFEnum wrapS;
  QvSFEnum wrapT;
};

class QvTexture2Transform : public QvNode {
 public:
  QV_NODE_CLASS(QvTexture2Transform);
  QvSFVec2f translation;
  QvSFFloat rotation;
  QvSFVec2f scaleFactor;
  QvSFVec2f center;
};

class QvTextureCoordinate2 : public QvNode {
 public:
  QV_NODE_CLASS(QvTextureCoordinate2);
  QvMFVec2f point;
};

class QvTransform : public QvNode {
 public:
  QV_NODE_CLASS(QvTransform);
  QvSFVec3f translation;
  QvSFRotation rotation;
  QvSFVec3f scaleFactor;
  QvSFRotation scaleOrientation;
  QvSFVec3f center;
};

class QvTransformSeparator : public QvGroup {
 public:
  QV_NODE_CLASS(QvTransformSeparator);
};

class QvTranslation : public QvNode {
 public:
  QV_NODE_CLASS(QvTranslation);
  QvSFVec3f translation;
};

class QvWWWAnchor : public QvGroup {
 public:
  QV_NODE_CLASS(QvWWWAnchor);
  QvSFString name;
  QvSFString description;
  QvSFEnum map;
};

class QvWWWInline : public QvGroup {
 public:
  QV_NODE_CLASS(QvWWWInline);
  QvSFString name;
  QvSFVec3f bboxSize;
  QvSFVec3f bboxCenter;
};

class QvZelAssembly : public QvNode {
 public:
  QV_NODE_CLASS(QvZelAssembly);
  QvSFString type;
  QvSFString definition;
  QvSFLong colorInheritence;
  QvSFLong visibility;
};

#endif  // ZELVRML_PARSER_NODES_H
