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
#include "platform/api.h"

// Declarations every catalogue class shares: construction with defaults, the
// class-wide field table, the first-construction flag and the traversal.
#define QV_NODE_CLASS(className, vrmlTypeName)                     \
  static constexpr const char* kTypeName = vrmlTypeName;           \
  className();                                                     \
  ~className() override;                                           \
  QvFieldData* getFieldData() const override { return fieldData; } \
  const char* getTypeName() const override { return kTypeName; }   \
  ZEL_VRML_LOCAL void traverse(QvState* state) override;           \
  ZEL_VRML_LOCAL static QvFieldData* fieldData;                    \
  ZEL_VRML_LOCAL static int firstInstance

// Choice values of the enumeration and bit-mask fields, as the file names
// them (the numbers are those of the choice tables, not of the builder: the
// face-set conversion maps QvVertexOrdering to the builder's own codes).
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
// ShapeHints "vertexOrdering": UNKNOWN_ORDERING, CLOCKWISE, COUNTERCLOCKWISE.
enum QvVertexOrdering { QvUnknownOrdering = 0, QvClockwise = 1, QvCounterClockwise = 2 };
enum QvShapeType { QvUnknownShapeType = 0, QvSolid = 1 };
enum QvFaceType { QvUnknownFaceType = 0, QvConvex = 1 };
enum QvWrap { QvWrapRepeat = 0, QvWrapClamp = 1 };
enum QvMap { QvMapNone = 0, QvMapPoint = 1 };

class ZEL_VRML_API QvAsciiText : public QvNode {
 public:
  QV_NODE_CLASS(QvAsciiText, "AsciiText");
  QvMFString string;
  QvSFFloat spacing;
  QvSFEnum justification;
  QvMFFloat width;
};

class ZEL_VRML_API QvCone : public QvNode {
 public:
  QV_NODE_CLASS(QvCone, "Cone");
  QvSFBitMask parts;
  QvSFFloat bottomRadius;
  QvSFFloat height;
};

class ZEL_VRML_API QvCoordinate3 : public QvNode {
 public:
  QV_NODE_CLASS(QvCoordinate3, "Coordinate3");
  QvMFVec3f point;
};

class ZEL_VRML_API QvCube : public QvNode {
 public:
  QV_NODE_CLASS(QvCube, "Cube");
  QvSFFloat width;
  QvSFFloat height;
  QvSFFloat depth;
};

class ZEL_VRML_API QvCylinder : public QvNode {
 public:
  QV_NODE_CLASS(QvCylinder, "Cylinder");
  QvSFBitMask parts;
  QvSFFloat radius;
  QvSFFloat height;
};

class ZEL_VRML_API QvDirectionalLight : public QvNode {
 public:
  QV_NODE_CLASS(QvDirectionalLight, "DirectionalLight");
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f direction;
};

// Members lie as size, family, style; the fields are read as size, style, family.
class ZEL_VRML_API QvFontStyle : public QvNode {
 public:
  QV_NODE_CLASS(QvFontStyle, "FontStyle");
  QvSFFloat size;
  QvSFEnum family;
  QvSFBitMask style;
};

class ZEL_VRML_API QvIndexedFaceSet : public QvNode {
 public:
  QV_NODE_CLASS(QvIndexedFaceSet, "IndexedFaceSet");
  QvMFLong coordIndex;
  QvMFLong materialIndex;
  QvMFLong normalIndex;
  QvMFLong textureCoordIndex;
};

class ZEL_VRML_API QvIndexedLineSet : public QvNode {
 public:
  QV_NODE_CLASS(QvIndexedLineSet, "IndexedLineSet");
  QvMFLong coordIndex;
  QvMFLong materialIndex;
  QvMFLong normalIndex;
  QvMFLong textureCoordIndex;
};

class ZEL_VRML_API QvInfo : public QvNode {
 public:
  QV_NODE_CLASS(QvInfo, "Info");
  QvSFString string;
};

class ZEL_VRML_API QvLOD : public QvGroup {
 public:
  QV_NODE_CLASS(QvLOD, "LOD");
  QvMFFloat range;
  QvSFVec3f center;
};

class ZEL_VRML_API QvMaterial : public QvNode {
 public:
  QV_NODE_CLASS(QvMaterial, "Material");
  QvMFColor ambientColor;
  QvMFColor diffuseColor;
  QvMFColor specularColor;
  QvMFColor emissiveColor;
  QvMFFloat shininess;
  QvMFFloat transparency;
};

class ZEL_VRML_API QvMaterialBinding : public QvNode {
 public:
  QV_NODE_CLASS(QvMaterialBinding, "MaterialBinding");
  QvSFEnum value;
};

class ZEL_VRML_API QvMatrixTransform : public QvNode {
 public:
  QV_NODE_CLASS(QvMatrixTransform, "MatrixTransform");
  QvSFMatrix matrix;
};

class ZEL_VRML_API QvNormal : public QvNode {
 public:
  QV_NODE_CLASS(QvNormal, "Normal");
  QvMFVec3f vector;
};

class ZEL_VRML_API QvNormalBinding : public QvNode {
 public:
  QV_NODE_CLASS(QvNormalBinding, "NormalBinding");
  QvSFEnum value;
};

class ZEL_VRML_API QvOrthographicCamera : public QvNode {
 public:
  QV_NODE_CLASS(QvOrthographicCamera, "OrthographicCamera");
  QvSFVec3f position;
  QvSFRotation orientation;
  QvSFFloat focalDistance;
  QvSFFloat height;
};

class ZEL_VRML_API QvPerspectiveCamera : public QvNode {
 public:
  QV_NODE_CLASS(QvPerspectiveCamera, "PerspectiveCamera");
  QvSFVec3f position;
  QvSFRotation orientation;
  QvSFFloat focalDistance;
  QvSFFloat heightAngle;
};

class ZEL_VRML_API QvPointLight : public QvNode {
 public:
  QV_NODE_CLASS(QvPointLight, "PointLight");
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f location;
};

class ZEL_VRML_API QvPointSet : public QvNode {
 public:
  QV_NODE_CLASS(QvPointSet, "PointSet");
  QvSFLong startIndex;
  QvSFLong numPoints;
};

class ZEL_VRML_API QvRotation : public QvNode {
 public:
  QV_NODE_CLASS(QvRotation, "Rotation");
  QvSFRotation rotation;
};

class ZEL_VRML_API QvScale : public QvNode {
 public:
  QV_NODE_CLASS(QvScale, "Scale");
  QvSFVec3f scaleFactor;
};

class ZEL_VRML_API QvSeparator : public QvGroup {
 public:
  QV_NODE_CLASS(QvSeparator, "Separator");
  QvSFEnum renderCulling;
};

class ZEL_VRML_API QvShapeHints : public QvNode {
 public:
  QV_NODE_CLASS(QvShapeHints, "ShapeHints");
  QvSFEnum vertexOrdering;
  QvSFEnum shapeType;
  QvSFEnum faceType;
  QvSFFloat creaseAngle;
};

class ZEL_VRML_API QvSphere : public QvNode {
 public:
  QV_NODE_CLASS(QvSphere, "Sphere");
  QvSFFloat radius;
};

class ZEL_VRML_API QvSpotLight : public QvNode {
 public:
  QV_NODE_CLASS(QvSpotLight, "SpotLight");
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f location;
  QvSFVec3f direction;
  QvSFFloat dropOffRate;
  QvSFFloat cutOffAngle;
};

class ZEL_VRML_API QvSwitch : public QvGroup {
 public:
  QV_NODE_CLASS(QvSwitch, "Switch");
  QvSFLong whichChild;
};

// A filename given in the file marks the inline image as default after reading.
class ZEL_VRML_API QvTexture2 : public QvNode {
 public:
  QV_NODE_CLASS(QvTexture2, "Texture2");
  int readInstance(QvInput* in) override;
  QvSFString filename;
  QvSFImage image;
  QvSFEnum wrapS;
  QvSFEnum wrapT;
};

class ZEL_VRML_API QvTexture2Transform : public QvNode {
 public:
  QV_NODE_CLASS(QvTexture2Transform, "Texture2Transform");
  QvSFVec2f translation;
  QvSFFloat rotation;
  QvSFVec2f scaleFactor;
  QvSFVec2f center;
};

class ZEL_VRML_API QvTextureCoordinate2 : public QvNode {
 public:
  QV_NODE_CLASS(QvTextureCoordinate2, "TextureCoordinate2");
  QvMFVec2f point;
};

class ZEL_VRML_API QvTransform : public QvNode {
 public:
  QV_NODE_CLASS(QvTransform, "Transform");
  QvSFVec3f translation;
  QvSFRotation rotation;
  QvSFVec3f scaleFactor;
  QvSFRotation scaleOrientation;
  QvSFVec3f center;
};

class ZEL_VRML_API QvTransformSeparator : public QvGroup {
 public:
  QV_NODE_CLASS(QvTransformSeparator, "TransformSeparator");
};

class ZEL_VRML_API QvTranslation : public QvNode {
 public:
  QV_NODE_CLASS(QvTranslation, "Translation");
  QvSFVec3f translation;
};

class ZEL_VRML_API QvWWWAnchor : public QvGroup {
 public:
  QV_NODE_CLASS(QvWWWAnchor, "WWWAnchor");
  QvSFString name;
  QvSFString description;
  QvSFEnum map;
};

class ZEL_VRML_API QvWWWInline : public QvGroup {
 public:
  QV_NODE_CLASS(QvWWWInline, "WWWInline");
  QvSFString name;
  QvSFVec3f bboxSize;
  QvSFVec3f bboxCenter;
};

class ZEL_VRML_API QvZelAssembly : public QvNode {
 public:
  QV_NODE_CLASS(QvZelAssembly, "ZelAssembly");
  QvSFString type;
  QvSFString definition;
  QvSFLong colorInheritence;
  QvSFLong visibility;
};

#endif  // ZELVRML_PARSER_NODES_H
