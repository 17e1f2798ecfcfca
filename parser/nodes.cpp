// The node catalogue: construction of every node class with its fields in
// declaration order, its defaults and its choice tables; the lookup of a
// class by type name; Texture2's body reading.
#include "parser/nodes.h"

#include <cstring>
#include <new>

namespace {

// The single-precision value nearest pi/4.
constexpr float kQuarterPi = 0.785398163397448309616f;

// First step of every constructor: the class table is created by the first
// construction; later constructions only read it.
void beginConstruction(QvFieldData*& data, int& firstInstance, QvNode* node) {
  if (data == nullptr)
    data = new QvFieldData;
  else
    firstInstance = 0;
  node->builtInType = 1;
}

void addField(QvNode* node, QvFieldData* data, int firstInstance, const char* name,
              QvField& field) {
  if (firstInstance) data->declareField(node, name, &field);
  field.attachTo(node);
}

void setChoices(const QvFieldData* data, const char* typeName, QvSFEnum& field) {
  data->lookupEnumType(typeName, field.choiceCount, field.choiceValues, field.choiceNames);
}

void setRotation(QvSFRotation& r) {
  r.axis[0] = 0.0f;
  r.axis[1] = 0.0f;
  r.axis[2] = 1.0f;
  r.angle = 0.0f;
}

template <class T>
QvNode* create() {
  return new (std::nothrow) T;
}

struct CatalogueRow {
  const char* typeName;
  QvNode* (*make)();
};

// In the order the type names are compared.
const CatalogueRow kCatalogue[] = {{"AsciiText", &create<QvAsciiText>},
                                   {"Cone", &create<QvCone>},
                                   {"Coordinate3", &create<QvCoordinate3>},
                                   {"Cube", &create<QvCube>},
                                   {"Cylinder", &create<QvCylinder>},
                                   {"DirectionalLight", &create<QvDirectionalLight>},
                                   {"FontStyle", &create<QvFontStyle>},
                                   {"Group", &create<QvGroup>},
                                   {"IndexedFaceSet", &create<QvIndexedFaceSet>},
                                   {"IndexedLineSet", &create<QvIndexedLineSet>},
                                   {"Info", &create<QvInfo>},
                                   {"LOD", &create<QvLOD>},
                                   {"Material", &create<QvMaterial>},
                                   {"MaterialBinding", &create<QvMaterialBinding>},
                                   {"MatrixTransform", &create<QvMatrixTransform>},
                                   {"Normal", &create<QvNormal>},
                                   {"NormalBinding", &create<QvNormalBinding>},
                                   {"OrthographicCamera", &create<QvOrthographicCamera>},
                                   {"PerspectiveCamera", &create<QvPerspectiveCamera>},
                                   {"PointLight", &create<QvPointLight>},
                                   {"PointSet", &create<QvPointSet>},
                                   {"Rotation", &create<QvRotation>},
                                   {"Scale", &create<QvScale>},
                                   {"Separator", &create<QvSeparator>},
                                   {"ShapeHints", &create<QvShapeHints>},
                                   {"Sphere", &create<QvSphere>},
                                   {"SpotLight", &create<QvSpotLight>},
                                   {"Switch", &create<QvSwitch>},
                                   {"Texture2", &create<QvTexture2>},
                                   {"Texture2Transform", &create<QvTexture2Transform>},
                                   {"TextureCoordinate2", &create<QvTextureCoordinate2>},
                                   {"Transform", &create<QvTransform>},
                                   {"TransformSeparator", &create<QvTransformSeparator>},
                                   {"Translation", &create<QvTranslation>},
                                   {"WWWAnchor", &create<QvWWWAnchor>},
                                   {"WWWInline", &create<QvWWWInline>},
                                   {"ZelAssembly", &create<QvZelAssembly>}};

}  // namespace

QvNode* QvNode::createInstanceFromName(const QvName& typeName) {
  const char* text = typeName.getString();
  for (const CatalogueRow& row : kCatalogue)
    if (std::strcmp(text, row.typeName) == 0) return row.make();
  return nullptr;
}

QvFieldData* QvAsciiText::fieldData = nullptr;
int QvAsciiText::firstInstance = 1;

QvAsciiText::QvAsciiText() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "string", string);
  addField(this, fieldData, firstInstance, "spacing", spacing);
  addField(this, fieldData, firstInstance, "justification", justification);
  addField(this, fieldData, firstInstance, "width", width);
  spacing.value = 1.0f;
  justification.value = 0;
  width.values[0] = 0.0f;
  if (firstInstance) {
    fieldData->declareEnumValue("Justification", "LEFT", 0);
    fieldData->declareEnumValue("Justification", "CENTER", 1);
    fieldData->declareEnumValue("Justification", "RIGHT", 2);
  }
  setChoices(fieldData, "Justification", justification);
}

QvAsciiText::~QvAsciiText() = default;

QvFieldData* QvCone::fieldData = nullptr;
int QvCone::firstInstance = 1;

QvCone::QvCone() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "parts", parts);
  addField(this, fieldData, firstInstance, "bottomRadius", bottomRadius);
  addField(this, fieldData, firstInstance, "height", height);
  parts.value = 3;
  bottomRadius.value = 1.0f;
  height.value = 2.0f;
  if (firstInstance) {
    fieldData->declareEnumValue("Part", "SIDES", 1);
    fieldData->declareEnumValue("Part", "BOTTOM", 2);
    fieldData->declareEnumValue("Part", "ALL", 3);
  }
  setChoices(fieldData, "Part", parts);
}

QvCone::~QvCone() = default;

QvFieldData* QvCoordinate3::fieldData = nullptr;
int QvCoordinate3::firstInstance = 1;

QvCoordinate3::QvCoordinate3() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "point", point);
  point.values[0] = 0.0f;
  point.values[1] = 0.0f;
  point.values[2] = 0.0f;
}

QvCoordinate3::~QvCoordinate3() = default;

QvFieldData* QvCube::fieldData = nullptr;
int QvCube::firstInstance = 1;

QvCube::QvCube() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "width", width);
  addField(this, fieldData, firstInstance, "height", height);
  addField(this, fieldData, firstInstance, "depth", depth);
  width.value = 2.0f;
  height.value = 2.0f;
  depth.value = 2.0f;
}

QvCube::~QvCube() = default;

QvFieldData* QvCylinder::fieldData = nullptr;
int QvCylinder::firstInstance = 1;

QvCylinder::QvCylinder() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "parts", parts);
  addField(this, fieldData, firstInstance, "radius", radius);
  addField(this, fieldData, firstInstance, "height", height);
  parts.value = 7;
  radius.value = 1.0f;
  height.value = 2.0f;
  if (firstInstance) {
    fieldData->declareEnumValue("Part", "SIDES", 1);
    fieldData->declareEnumValue("Part", "TOP", 2);
    fieldData->declareEnumValue("Part", "BOTTOM", 4);
    fieldData->declareEnumValue("Part", "ALL", 7);
  }
  setChoices(fieldData, "Part", parts);
}

QvCylinder::~QvCylinder() = default;

QvFieldData* QvDirectionalLight::fieldData = nullptr;
int QvDirectionalLight::firstInstance = 1;

QvDirectionalLight::QvDirectionalLight() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "on", on);
  addField(this, fieldData, firstInstance, "intensity", intensity);
  addField(this, fieldData, firstInstance, "color", color);
  addField(this, fieldData, firstInstance, "direction", direction);
  on.value = 1;
  intensity.value = 1.0f;
  color.value[0] = 1.0f;
  color.value[1] = 1.0f;
  color.value[2] = 1.0f;
  direction.value[0] = 0.0f;
  direction.value[1] = 0.0f;
  direction.value[2] = -1.0f;
}

QvDirectionalLight::~QvDirectionalLight() = default;

QvFieldData* QvFontStyle::fieldData = nullptr;
int QvFontStyle::firstInstance = 1;

QvFontStyle::QvFontStyle() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "size", size);
  addField(this, fieldData, firstInstance, "style", style);
  addField(this, fieldData, firstInstance, "family", family);
  size.value = 10.0f;
  style.value = 1;
  family.value = 0;
  if (firstInstance) {
    fieldData->declareEnumValue("Family", "SERIF", 0);
    fieldData->declareEnumValue("Family", "SANS", 1);
    fieldData->declareEnumValue("Family", "TYPEWRITER", 2);
    fieldData->declareEnumValue("Style", "NONE", 1);
    fieldData->declareEnumValue("Style", "BOLD", 2);
    fieldData->declareEnumValue("Style", "ITALIC", 3);
  }
  setChoices(fieldData, "Family", family);
  setChoices(fieldData, "Style", style);
}

QvFontStyle::~QvFontStyle() = default;

QvFieldData* QvIndexedFaceSet::fieldData = nullptr;
int QvIndexedFaceSet::firstInstance = 1;

QvIndexedFaceSet::QvIndexedFaceSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "materialIndex", materialIndex);
  addField(this, fieldData, firstInstance, "normalIndex", normalIndex);
  addField(this, fieldData, firstInstance, "textureCoordIndex", textureCoordIndex);
  coordIndex.values[0] = 0;
  materialIndex.values[0] = -1;
  normalIndex.values[0] = -1;
  textureCoordIndex.values[0] = -1;
}

QvIndexedFaceSet::~QvIndexedFaceSet() = default;

QvFieldData* QvIndexedLineSet::fieldData = nullptr;
int QvIndexedLineSet::firstInstance = 1;

QvIndexedLineSet::QvIndexedLineSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "materialIndex", materialIndex);
  addField(this, fieldData, firstInstance, "normalIndex", normalIndex);
  addField(this, fieldData, firstInstance, "textureCoordIndex", textureCoordIndex);
  coordIndex.values[0] = 0;
  materialIndex.values[0] = -1;
  normalIndex.values[0] = -1;
  textureCoordIndex.values[0] = -1;
}

QvIndexedLineSet::~QvIndexedLineSet() = default;

QvFieldData* QvInfo::fieldData = nullptr;
int QvInfo::firstInstance = 1;

QvInfo::QvInfo() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "string", string);
  string.value = "<Undefined info>";
}

QvInfo::~QvInfo() = default;

QvFieldData* QvLOD::fieldData = nullptr;
int QvLOD::firstInstance = 1;

QvLOD::QvLOD() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "range", range);
  addField(this, fieldData, firstInstance, "center", center);
  range.values[0] = 0.0f;
  center.value[0] = 0.0f;
  center.value[1] = 0.0f;
  center.value[2] = 0.0f;
}

QvLOD::~QvLOD() = default;

QvFieldData* QvMaterial::fieldData = nullptr;
int QvMaterial::firstInstance = 1;

QvMaterial::QvMaterial() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "ambientColor", ambientColor);
  addField(this, fieldData, firstInstance, "diffuseColor", diffuseColor);
  addField(this, fieldData, firstInstance, "specularColor", specularColor);
  addField(this, fieldData, firstInstance, "emissiveColor", emissiveColor);
  addField(this, fieldData, firstInstance, "shininess", shininess);
  addField(this, fieldData, firstInstance, "transparency", transparency);
  ambientColor.values[0] = 0.2f;
  ambientColor.values[1] = 0.2f;
  ambientColor.values[2] = 0.2f;
  diffuseColor.values[0] = 0.2f;
  diffuseColor.values[1] = 0.2f;
  diffuseColor.values[2] = 0.2f;
  specularColor.values[0] = 0.0f;
  specularColor.values[1] = 0.0f;
  specularColor.values[2] = 0.0f;
  emissiveColor.values[0] = 0.0f;
  emissiveColor.values[1] = 0.0f;
  emissiveColor.values[2] = 0.0f;
  shininess.values[0] = 0.2f;
  transparency.values[0] = 0.0f;
}

QvMaterial::~QvMaterial() = default;

QvFieldData* QvMaterialBinding::fieldData = nullptr;
int QvMaterialBinding::firstInstance = 1;

QvMaterialBinding::QvMaterialBinding() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "value", value);
  value.value = 0;
  if (firstInstance) {
    fieldData->declareEnumValue("Binding", "DEFAULT", 0);
    fieldData->declareEnumValue("Binding", "OVERALL", 1);
    fieldData->declareEnumValue("Binding", "PER_PART", 2);
    fieldData->declareEnumValue("Binding", "PER_PART_INDEXED", 3);
    fieldData->declareEnumValue("Binding", "PER_FACE", 4);
    fieldData->declareEnumValue("Binding", "PER_FACE_INDEXED", 5);
    fieldData->declareEnumValue("Binding", "PER_VERTEX", 6);
    fieldData->declareEnumValue("Binding", "PER_VERTEX_INDEXED", 7);
  }
  setChoices(fieldData, "Binding", value);
}

QvMaterialBinding::~QvMaterialBinding() = default;

QvFieldData* QvMatrixTransform::fieldData = nullptr;
int QvMatrixTransform::firstInstance = 1;

QvMatrixTransform::QvMatrixTransform() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "matrix", matrix);
}

QvMatrixTransform::~QvMatrixTransform() = default;

QvFieldData* QvNormal::fieldData = nullptr;
int QvNormal::firstInstance = 1;

QvNormal::QvNormal() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "vector", vector);
  vector.values[0] = 0.0f;
  vector.values[1] = 0.0f;
  vector.values[2] = 1.0f;
}

QvNormal::~QvNormal() = default;

QvFieldData* QvNormalBinding::fieldData = nullptr;
int QvNormalBinding::firstInstance = 1;

QvNormalBinding::QvNormalBinding() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "value", value);
  value.value = 0;
  if (firstInstance) {
    fieldData->declareEnumValue("Binding", "DEFAULT", 0);
    fieldData->declareEnumValue("Binding", "OVERALL", 1);
    fieldData->declareEnumValue("Binding", "PER_PART", 2);
    fieldData->declareEnumValue("Binding", "PER_PART_INDEXED", 3);
    fieldData->declareEnumValue("Binding", "PER_FACE", 4);
    fieldData->declareEnumValue("Binding", "PER_FACE_INDEXED", 5);
    fieldData->declareEnumValue("Binding", "PER_VERTEX", 6);
    fieldData->declareEnumValue("Binding", "PER_VERTEX_INDEXED", 7);
  }
  setChoices(fieldData, "Binding", value);
}

QvNormalBinding::~QvNormalBinding() = default;

QvFieldData* QvOrthographicCamera::fieldData = nullptr;
int QvOrthographicCamera::firstInstance = 1;

QvOrthographicCamera::QvOrthographicCamera() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "position", position);
  addField(this, fieldData, firstInstance, "orientation", orientation);
  addField(this, fieldData, firstInstance, "focalDistance", focalDistance);
  addField(this, fieldData, firstInstance, "height", height);
  position.value[0] = 0.0f;
  position.value[1] = 0.0f;
  position.value[2] = 1.0f;
  setRotation(orientation);
  focalDistance.value = 5.0f;
  height.value = 2.0f;
}

QvOrthographicCamera::~QvOrthographicCamera() = default;

QvFieldData* QvPerspectiveCamera::fieldData = nullptr;
int QvPerspectiveCamera::firstInstance = 1;

QvPerspectiveCamera::QvPerspectiveCamera() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "position", position);
  addField(this, fieldData, firstInstance, "orientation", orientation);
  addField(this, fieldData, firstInstance, "focalDistance", focalDistance);
  addField(this, fieldData, firstInstance, "heightAngle", heightAngle);
  position.value[0] = 0.0f;
  position.value[1] = 0.0f;
  position.value[2] = 1.0f;
  setRotation(orientation);
  focalDistance.value = 5.0f;
  heightAngle.value = kQuarterPi;
}

QvPerspectiveCamera::~QvPerspectiveCamera() = default;

QvFieldData* QvPointLight::fieldData = nullptr;
int QvPointLight::firstInstance = 1;

QvPointLight::QvPointLight() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "on", on);
  addField(this, fieldData, firstInstance, "intensity", intensity);
  addField(this, fieldData, firstInstance, "color", color);
  addField(this, fieldData, firstInstance, "location", location);
  on.value = 1;
  intensity.value = 1.0f;
  color.value[0] = 1.0f;
  color.value[1] = 1.0f;
  color.value[2] = 1.0f;
  location.value[0] = 0.0f;
  location.value[1] = 0.0f;
  location.value[2] = 1.0f;
}

QvPointLight::~QvPointLight() = default;

QvFieldData* QvPointSet::fieldData = nullptr;
int QvPointSet::firstInstance = 1;

QvPointSet::QvPointSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "startIndex", startIndex);
  addField(this, fieldData, firstInstance, "numPoints", numPoints);
  startIndex.value = 0;
  numPoints.value = -1;
}

QvPointSet::~QvPointSet() = default;

QvFieldData* QvRotation::fieldData = nullptr;
int QvRotation::firstInstance = 1;

QvRotation::QvRotation() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "rotation", rotation);
  setRotation(rotation);
}

QvRotation::~QvRotation() = default;

QvFieldData* QvScale::fieldData = nullptr;
int QvScale::firstInstance = 1;

QvScale::QvScale() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "scaleFactor", scaleFactor);
  scaleFactor.value[0] = 1.0f;
  scaleFactor.value[1] = 1.0f;
  scaleFactor.value[2] = 1.0f;
}

QvScale::~QvScale() = default;

QvFieldData* QvSeparator::fieldData = nullptr;
int QvSeparator::firstInstance = 1;

QvSeparator::QvSeparator() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "renderCulling", renderCulling);
  renderCulling.value = 2;
  if (firstInstance) {
    fieldData->declareEnumValue("CullEnabled", "ON", 1);
    fieldData->declareEnumValue("CullEnabled", "OFF", 0);
    fieldData->declareEnumValue("CullEnabled", "AUTO", 2);
  }
  setChoices(fieldData, "CullEnabled", renderCulling);
}

QvSeparator::~QvSeparator() = default;

QvFieldData* QvShapeHints::fieldData = nullptr;
int QvShapeHints::firstInstance = 1;

QvShapeHints::QvShapeHints() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "vertexOrdering", vertexOrdering);
  addField(this, fieldData, firstInstance, "shapeType", shapeType);
  addField(this, fieldData, firstInstance, "faceType", faceType);
  addField(this, fieldData, firstInstance, "creaseAngle", creaseAngle);
  vertexOrdering.value = 0;
  shapeType.value = 0;
  faceType.value = 1;
  creaseAngle.value = 0.5f;
  if (firstInstance) {
    fieldData->declareEnumValue("VertexOrdering", "UNKNOWN_ORDERING", 0);
    fieldData->declareEnumValue("VertexOrdering", "CLOCKWISE", 1);
    fieldData->declareEnumValue("VertexOrdering", "COUNTERCLOCKWISE", 2);
    fieldData->declareEnumValue("ShapeType", "UNKNOWN_SHAPE_TYPE", 0);
    fieldData->declareEnumValue("ShapeType", "SOLID", 1);
    fieldData->declareEnumValue("FaceType", "UNKNOWN_FACE_TYPE", 0);
    fieldData->declareEnumValue("FaceType", "CONVEX", 1);
  }
  setChoices(fieldData, "VertexOrdering", vertexOrdering);
  setChoices(fieldData, "ShapeType", shapeType);
  setChoices(fieldData, "FaceType", faceType);
}

QvShapeHints::~QvShapeHints() = default;

QvFieldData* QvSphere::fieldData = nullptr;
int QvSphere::firstInstance = 1;

QvSphere::QvSphere() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "radius", radius);
  radius.value = 1.0f;
}

QvSphere::~QvSphere() = default;

QvFieldData* QvSpotLight::fieldData = nullptr;
int QvSpotLight::firstInstance = 1;

QvSpotLight::QvSpotLight() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "on", on);
  addField(this, fieldData, firstInstance, "intensity", intensity);
  addField(this, fieldData, firstInstance, "color", color);
  addField(this, fieldData, firstInstance, "location", location);
  addField(this, fieldData, firstInstance, "direction", direction);
  addField(this, fieldData, firstInstance, "dropOffRate", dropOffRate);
  addField(this, fieldData, firstInstance, "cutOffAngle", cutOffAngle);
  on.value = 1;
  intensity.value = 1.0f;
  color.value[0] = 1.0f;
  color.value[1] = 1.0f;
  color.value[2] = 1.0f;
  location.value[0] = 0.0f;
  location.value[1] = 0.0f;
  location.value[2] = 1.0f;
  direction.value[0] = 0.0f;
  direction.value[1] = 0.0f;
  direction.value[2] = -1.0f;
  dropOffRate.value = 0.0f;
  cutOffAngle.value = kQuarterPi;
}

QvSpotLight::~QvSpotLight() = default;

QvFieldData* QvSwitch::fieldData = nullptr;
int QvSwitch::firstInstance = 1;

QvSwitch::QvSwitch() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "whichChild", whichChild);
  whichChild.value = -1;
}

QvSwitch::~QvSwitch() = default;

QvFieldData* QvTexture2::fieldData = nullptr;
int QvTexture2::firstInstance = 1;

QvTexture2::QvTexture2() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "filename", filename);
  addField(this, fieldData, firstInstance, "image", image);
  addField(this, fieldData, firstInstance, "wrapS", wrapS);
  addField(this, fieldData, firstInstance, "wrapT", wrapT);
  filename.value = "";
  wrapS.value = 0;
  wrapT.value = 0;
  if (firstInstance) {
    fieldData->declareEnumValue("Wrap", "REPEAT", 0);
    fieldData->declareEnumValue("Wrap", "CLAMP", 1);
  }
  setChoices(fieldData, "Wrap", wrapS);
  setChoices(fieldData, "Wrap", wrapT);
}

QvTexture2::~QvTexture2() = default;

QvFieldData* QvTexture2Transform::fieldData = nullptr;
int QvTexture2Transform::firstInstance = 1;

QvTexture2Transform::QvTexture2Transform() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "translation", translation);
  addField(this, fieldData, firstInstance, "rotation", rotation);
  addField(this, fieldData, firstInstance, "scaleFactor", scaleFactor);
  addField(this, fieldData, firstInstance, "center", center);
  translation.value[0] = 0.0f;
  translation.value[1] = 0.0f;
  rotation.value = 0.0f;
  scaleFactor.value[0] = 1.0f;
  scaleFactor.value[1] = 1.0f;
  center.value[0] = 0.0f;
  center.value[1] = 0.0f;
}

QvTexture2Transform::~QvTexture2Transform() = default;

QvFieldData* QvTextureCoordinate2::fieldData = nullptr;
int QvTextureCoordinate2::firstInstance = 1;

QvTextureCoordinate2::QvTextureCoordinate2() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "point", point);
  point.values[0] = 0.0f;
  point.values[1] = 0.0f;
}

QvTextureCoordinate2::~QvTextureCoordinate2() = default;

QvFieldData* QvTransform::fieldData = nullptr;
int QvTransform::firstInstance = 1;

QvTransform::QvTransform() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "translation", translation);
  addField(this, fieldData, firstInstance, "rotation", rotation);
  addField(this, fieldData, firstInstance, "scaleFactor", scaleFactor);
  addField(this, fieldData, firstInstance, "scaleOrientation", scaleOrientation);
  addField(this, fieldData, firstInstance, "center", center);
  translation.value[0] = 0.0f;
  translation.value[1] = 0.0f;
  translation.value[2] = 0.0f;
  setRotation(rotation);
  scaleFactor.value[0] = 1.0f;
  scaleFactor.value[1] = 1.0f;
  scaleFactor.value[2] = 1.0f;
  setRotation(scaleOrientation);
  center.value[0] = 0.0f;
  center.value[1] = 0.0f;
  center.value[2] = 0.0f;
}

QvTransform::~QvTransform() = default;

QvFieldData* QvTransformSeparator::fieldData = nullptr;
int QvTransformSeparator::firstInstance = 1;

QvTransformSeparator::QvTransformSeparator() { beginConstruction(fieldData, firstInstance, this); }

QvTransformSeparator::~QvTransformSeparator() = default;

QvFieldData* QvTranslation::fieldData = nullptr;
int QvTranslation::firstInstance = 1;

QvTranslation::QvTranslation() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "translation", translation);
  translation.value[0] = 0.0f;
  translation.value[1] = 0.0f;
  translation.value[2] = 0.0f;
}

QvTranslation::~QvTranslation() = default;

QvFieldData* QvWWWAnchor::fieldData = nullptr;
int QvWWWAnchor::firstInstance = 1;

QvWWWAnchor::QvWWWAnchor() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "name", name);
  addField(this, fieldData, firstInstance, "description", description);
  addField(this, fieldData, firstInstance, "map", map);
  name.value = "";
  description.value = "";
  map.value = 0;
  if (firstInstance) {
    fieldData->declareEnumValue("Map", "NONE", 0);
    fieldData->declareEnumValue("Map", "POINT", 1);
  }
  setChoices(fieldData, "Map", map);
}

QvWWWAnchor::~QvWWWAnchor() = default;

QvFieldData* QvWWWInline::fieldData = nullptr;
int QvWWWInline::firstInstance = 1;

QvWWWInline::QvWWWInline() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "name", name);
  addField(this, fieldData, firstInstance, "bboxSize", bboxSize);
  addField(this, fieldData, firstInstance, "bboxCenter", bboxCenter);
  name.value = "";
  bboxSize.value[0] = 0.0f;
  bboxSize.value[1] = 0.0f;
  bboxSize.value[2] = 0.0f;
  bboxCenter.value[0] = 0.0f;
  bboxCenter.value[1] = 0.0f;
  bboxCenter.value[2] = 0.0f;
}

QvWWWInline::~QvWWWInline() = default;

QvFieldData* QvZelAssembly::fieldData = nullptr;
int QvZelAssembly::firstInstance = 1;

QvZelAssembly::QvZelAssembly() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "type", type);
  addField(this, fieldData, firstInstance, "definition", definition);
  addField(this, fieldData, firstInstance, "colorInheritence", colorInheritence);
  addField(this, fieldData, firstInstance, "visibility", visibility);
  type.value = "";
  definition.value = "";
  colorInheritence.value = 0;
  visibility.value = 1;
}

QvZelAssembly::~QvZelAssembly() = default;

int QvTexture2::readInstance(QvInput* in) {
  if (!QvNode::readInstance(in)) return 0;
  // A file name given in the file takes the place of the inline image.
  if (!filename.isDefault()) image.setDefault(1);
  return 1;
}
