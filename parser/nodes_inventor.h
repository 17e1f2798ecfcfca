// Node types of the Open Inventor 2.x file format that real VRML 1.0 files
// hold, known to the lenient profile only (in the exact profile they stay
// unknown types). Fields are public members named as the file's fields.
//
// The lenient profile also reads Inventor's extra fields of three VRML 1.0
// types: Separator's caching and culling fields (QvInventorSeparator) and
// the vertexProperty field of IndexedFaceSet, IndexedLineSet and PointSet.
// Those classes derive from the VRML 1.0 class and keep its type name, so
// that whatever handles the VRML 1.0 node handles them as well.
#ifndef ZELVRML_PARSER_NODES_INVENTOR_H
#define ZELVRML_PARSER_NODES_INVENTOR_H

#include "parser/fields.h"
#include "parser/fields_node.h"
#include "parser/nodes.h"
#include "platform/api.h"

// Choice values.
enum QvAxis { QvAxisX = 0, QvAxisY = 1, QvAxisZ = 2 };
enum QvUnit {
  QvUnitMeters = 0,
  QvUnitCentimeters,
  QvUnitMillimeters,
  QvUnitMicrometers,
  QvUnitMicrons,
  QvUnitNanometers,
  QvUnitAngstroms,
  QvUnitKilometers,
  QvUnitFeet,
  QvUnitInches,
  QvUnitPoints,
  QvUnitYards,
  QvUnitMiles,
  QvUnitNauticalMiles,
  QvNumUnits
};
enum QvDrawStyleValue { QvDrawFilled = 0, QvDrawLines = 1, QvDrawPoints = 2, QvDrawInvisible = 3 };
enum QvComplexityType { QvObjectSpace = 0, QvScreenSpace = 1, QvBoundingBox = 2 };
enum QvPickStyleValue { QvPickShape = 0, QvPickBoundingBox = 1, QvPickUnpickable = 2 };
enum QvLightModelValue { QvBaseColorModel = 0, QvPhongModel = 1 };

// The length of one unit in metres.
ZEL_VRML_API double QvUnitLength(int unit);

class ZEL_VRML_API QvFaceSet : public QvNode {
 public:
  QV_NODE_CLASS(QvFaceSet, "FaceSet");
  QvSFLong startIndex;
  QvMFLong numVertices;
  QvSFNode vertexProperty;
};

class ZEL_VRML_API QvIndexedTriangleStripSet : public QvNode {
 public:
  QV_NODE_CLASS(QvIndexedTriangleStripSet, "IndexedTriangleStripSet");
  QvMFLong coordIndex;
  QvMFLong materialIndex;
  QvMFLong normalIndex;
  QvMFLong textureCoordIndex;
  QvSFNode vertexProperty;
};

class ZEL_VRML_API QvTriangleStripSet : public QvNode {
 public:
  QV_NODE_CLASS(QvTriangleStripSet, "TriangleStripSet");
  QvSFLong startIndex;
  QvMFLong numVertices;
  QvSFNode vertexProperty;
};

class ZEL_VRML_API QvQuadMesh : public QvNode {
 public:
  QV_NODE_CLASS(QvQuadMesh, "QuadMesh");
  QvSFLong verticesPerColumn;
  QvSFLong verticesPerRow;
  QvSFLong startIndex;
  QvSFNode vertexProperty;
};

// Coordinates, normals, texture coordinates and packed colours (0xRRGGBBAA)
// of the shape whose vertexProperty field holds it. Every list is empty
// after construction.
class ZEL_VRML_API QvVertexProperty : public QvNode {
 public:
  QV_NODE_CLASS(QvVertexProperty, "VertexProperty");
  QvMFVec3f vertex;
  QvMFVec3f normal;
  QvMFVec2f texCoord;
  QvMFUInt32 orderedRGBA;
  QvSFEnum normalBinding;
  QvSFEnum materialBinding;
};

class ZEL_VRML_API QvRotationXYZ : public QvNode {
 public:
  QV_NODE_CLASS(QvRotationXYZ, "RotationXYZ");
  QvSFEnum axis;
  QvSFFloat angle;
};

class ZEL_VRML_API QvBaseColor : public QvNode {
 public:
  QV_NODE_CLASS(QvBaseColor, "BaseColor");
  QvMFColor rgb;
  // Not a field: the material in effect with rgb as its diffuse colours,
  // filled in by the import when it meets the node.
  QvMaterial material;
};

class ZEL_VRML_API QvUnits : public QvNode {
 public:
  QV_NODE_CLASS(QvUnits, "Units");
  QvSFEnum units;
};

// linePattern is a 16-bit pattern written as a number.
class ZEL_VRML_API QvDrawStyle : public QvNode {
 public:
  QV_NODE_CLASS(QvDrawStyle, "DrawStyle");
  QvSFEnum style;
  QvSFFloat pointSize;
  QvSFFloat lineWidth;
  QvSFLong linePattern;
};

class ZEL_VRML_API QvComplexity : public QvNode {
 public:
  QV_NODE_CLASS(QvComplexity, "Complexity");
  QvSFEnum type;
  QvSFFloat value;
  QvSFFloat textureQuality;
};

// Justification takes the AsciiText choice values (QvJustification).
class ZEL_VRML_API QvText2 : public QvNode {
 public:
  QV_NODE_CLASS(QvText2, "Text2");
  QvMFString string;
  QvSFFloat spacing;
  QvSFEnum justification;
};

// Inventor's extruded text. Justification takes the AsciiText choice values;
// parts is a mask of QvText3Part bits.
enum QvText3Part {
  QvText3Sides = 0x01,
  QvText3Front = 0x02,
  QvText3Back = 0x04,
  QvText3All = 0x07
};
class ZEL_VRML_API QvText3 : public QvNode {
 public:
  QV_NODE_CLASS(QvText3, "Text3");
  QvMFString string;
  QvSFFloat spacing;
  QvSFEnum justification;
  QvSFBitMask parts;
};

// Inventor's File node: the children read from the named file.
class ZEL_VRML_API QvFile : public QvNode {
 public:
  QV_NODE_CLASS(QvFile, "File");
  QvSFString name;
};

class ZEL_VRML_API QvCallback : public QvNode {
 public:
  QV_NODE_CLASS(QvCallback, "Callback");
};

class ZEL_VRML_API QvLabel : public QvNode {
 public:
  QV_NODE_CLASS(QvLabel, "Label");
  QvSFString label;
};

class ZEL_VRML_API QvPickStyle : public QvNode {
 public:
  QV_NODE_CLASS(QvPickStyle, "PickStyle");
  QvSFEnum style;
};

class ZEL_VRML_API QvLightModel : public QvNode {
 public:
  QV_NODE_CLASS(QvLightModel, "LightModel");
  QvSFEnum model;
};

// The lenient forms of VRML 1.0 types with Inventor's extra fields.
class ZEL_VRML_API QvInventorSeparator : public QvSeparator {
 public:
  QV_NODE_CLASS(QvInventorSeparator, "Separator");
  QvSFEnum renderCaching;
  QvSFEnum boundingBoxCaching;
  QvSFEnum pickCulling;
};

class ZEL_VRML_API QvInventorIndexedFaceSet : public QvIndexedFaceSet {
 public:
  QV_NODE_CLASS(QvInventorIndexedFaceSet, "IndexedFaceSet");
  QvSFNode vertexProperty;
};

class ZEL_VRML_API QvInventorIndexedLineSet : public QvIndexedLineSet {
 public:
  QV_NODE_CLASS(QvInventorIndexedLineSet, "IndexedLineSet");
  QvSFNode vertexProperty;
};

class ZEL_VRML_API QvInventorPointSet : public QvPointSet {
 public:
  QV_NODE_CLASS(QvInventorPointSet, "PointSet");
  QvSFNode vertexProperty;
};

#endif  // ZELVRML_PARSER_NODES_INVENTOR_H
