// Construction of the VRML97-style node types of the lenient profile, and
// their catalogue.
#include "parser/nodes_vrml97.h"

#include <cstdlib>
#include <new>

#include "parser/node_tables.h"

using namespace zelvrml::parser;

namespace {

void makeEmpty(QvMField& list) { list.setCount(0); }

template <class T>
QvNode* create() {
  return new (std::nothrow) T;
}

const CatalogueRow kVrml97Catalogue[] = {
    {QvVRMLGroup::kTypeName, &create<QvVRMLGroup>},
    {QvVRMLTransform::kTypeName, &create<QvVRMLTransform>},
    {QvVRMLSwitch::kTypeName, &create<QvVRMLSwitch>},
    {QvVRMLShape::kTypeName, &create<QvVRMLShape>},
    {QvVRMLAppearance::kTypeName, &create<QvVRMLAppearance>},
    {QvVRMLMaterial::kTypeName, &create<QvVRMLMaterial>},
    {QvVRMLIndexedFaceSet::kTypeName, &create<QvVRMLIndexedFaceSet>},
    {QvVRMLIndexedLineSet::kTypeName, &create<QvVRMLIndexedLineSet>},
    {QvVRMLPointSet::kTypeName, &create<QvVRMLPointSet>},
    {QvVRMLCoordinate::kTypeName, &create<QvVRMLCoordinate>},
    {QvVRMLNormal::kTypeName, &create<QvVRMLNormal>},
    {QvVRMLColor::kTypeName, &create<QvVRMLColor>},
    {QvVRMLTextureCoordinate::kTypeName, &create<QvVRMLTextureCoordinate>},
    {QvVRMLImageTexture::kTypeName, &create<QvVRMLImageTexture>},
    {QvVRMLBox::kTypeName, &create<QvVRMLBox>},
    {QvVRMLCone::kTypeName, &create<QvVRMLCone>},
    {QvVRMLCylinder::kTypeName, &create<QvVRMLCylinder>},
    {QvVRMLSphere::kTypeName, &create<QvVRMLSphere>},
    {QvVRMLElevationGrid::kTypeName, &create<QvVRMLElevationGrid>},
    {QvVRMLExtrusion::kTypeName, &create<QvVRMLExtrusion>},
};

}  // namespace

const CatalogueRow* zelvrml::parser::vrml97Catalogue(int& count) {
  count = static_cast<int>(sizeof kVrml97Catalogue / sizeof kVrml97Catalogue[0]);
  return kVrml97Catalogue;
}

#define QV_CLASS_DATA(className)               \
  QvFieldData* className::fieldData = nullptr; \
  int className::firstInstance = 1;            \
  className::~className() = default

QV_CLASS_DATA(QvVRMLGroup);
QvVRMLGroup::QvVRMLGroup() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "children", childrenField);
  childrenField.useList(children);
}

QV_CLASS_DATA(QvVRMLTransform);
QvVRMLTransform::QvVRMLTransform() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "translation", translation);
  addField(this, fieldData, firstInstance, "rotation", rotation);
  addField(this, fieldData, firstInstance, "scale", scale);
  addField(this, fieldData, firstInstance, "scaleOrientation", scaleOrientation);
  addField(this, fieldData, firstInstance, "center", center);
  addField(this, fieldData, firstInstance, "children", childrenField);
  setVec3(translation.value, 0.0f, 0.0f, 0.0f);
  setRotation(rotation);
  setVec3(scale.value, 1.0f, 1.0f, 1.0f);
  setRotation(scaleOrientation);
  setVec3(center.value, 0.0f, 0.0f, 0.0f);
  childrenField.useList(children);
}

QV_CLASS_DATA(QvVRMLSwitch);
QvVRMLSwitch::QvVRMLSwitch() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "whichChoice", whichChoice);
  addField(this, fieldData, firstInstance, "choice", choice);
  whichChoice.value = -1;
  choice.useList(children);
}

QV_CLASS_DATA(QvVRMLShape);
QvVRMLShape::QvVRMLShape() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "appearance", appearance);
  addField(this, fieldData, firstInstance, "geometry", geometry);
}

QV_CLASS_DATA(QvVRMLAppearance);
QvVRMLAppearance::QvVRMLAppearance() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "material", material);
  addField(this, fieldData, firstInstance, "texture", texture);
  addField(this, fieldData, firstInstance, "textureTransform", textureTransform);
}

QV_CLASS_DATA(QvVRMLMaterial);
QvVRMLMaterial::QvVRMLMaterial() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "diffuseColor", diffuseColor);
  addField(this, fieldData, firstInstance, "ambientIntensity", ambientIntensity);
  addField(this, fieldData, firstInstance, "specularColor", specularColor);
  addField(this, fieldData, firstInstance, "emissiveColor", emissiveColor);
  addField(this, fieldData, firstInstance, "shininess", shininess);
  addField(this, fieldData, firstInstance, "transparency", transparency);
  setVec3(diffuseColor.value, 0.8f, 0.8f, 0.8f);
  ambientIntensity.value = 0.2f;
  shininess.value = 0.2f;
  transparency.value = 0.0f;
}

QV_CLASS_DATA(QvVRMLIndexedFaceSet);
QvVRMLIndexedFaceSet::QvVRMLIndexedFaceSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coord", coord);
  addField(this, fieldData, firstInstance, "normal", normal);
  addField(this, fieldData, firstInstance, "color", color);
  addField(this, fieldData, firstInstance, "texCoord", texCoord);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "normalIndex", normalIndex);
  addField(this, fieldData, firstInstance, "colorIndex", colorIndex);
  addField(this, fieldData, firstInstance, "texCoordIndex", texCoordIndex);
  addField(this, fieldData, firstInstance, "ccw", ccw);
  addField(this, fieldData, firstInstance, "convex", convex);
  addField(this, fieldData, firstInstance, "solid", solid);
  addField(this, fieldData, firstInstance, "creaseAngle", creaseAngle);
  addField(this, fieldData, firstInstance, "colorPerVertex", colorPerVertex);
  addField(this, fieldData, firstInstance, "normalPerVertex", normalPerVertex);
  makeEmpty(coordIndex);
  makeEmpty(normalIndex);
  makeEmpty(colorIndex);
  makeEmpty(texCoordIndex);
  ccw.value = 1;
  convex.value = 1;
  solid.value = 1;
  creaseAngle.value = 0.0f;
  colorPerVertex.value = 1;
  normalPerVertex.value = 1;
}

QV_CLASS_DATA(QvVRMLIndexedLineSet);
QvVRMLIndexedLineSet::QvVRMLIndexedLineSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coord", coord);
  addField(this, fieldData, firstInstance, "color", color);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "colorIndex", colorIndex);
  addField(this, fieldData, firstInstance, "colorPerVertex", colorPerVertex);
  makeEmpty(coordIndex);
  makeEmpty(colorIndex);
  colorPerVertex.value = 1;
}

QV_CLASS_DATA(QvVRMLPointSet);
QvVRMLPointSet::QvVRMLPointSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coord", coord);
  addField(this, fieldData, firstInstance, "color", color);
}

QV_CLASS_DATA(QvVRMLCoordinate);
QvVRMLCoordinate::QvVRMLCoordinate() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "point", point);
  makeEmpty(point);
}

QV_CLASS_DATA(QvVRMLNormal);
QvVRMLNormal::QvVRMLNormal() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "vector", vector);
  makeEmpty(vector);
}

QV_CLASS_DATA(QvVRMLColor);
QvVRMLColor::QvVRMLColor() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "color", color);
  makeEmpty(color);
}

QV_CLASS_DATA(QvVRMLTextureCoordinate);
QvVRMLTextureCoordinate::QvVRMLTextureCoordinate() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "point", point);
  makeEmpty(point);
}

QV_CLASS_DATA(QvVRMLImageTexture);
QvVRMLImageTexture::QvVRMLImageTexture() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "url", url);
  addField(this, fieldData, firstInstance, "repeatS", repeatS);
  addField(this, fieldData, firstInstance, "repeatT", repeatT);
  makeEmpty(url);
  repeatS.value = 1;
  repeatT.value = 1;
}

// Four floats per element; storage grows as the other plain lists' does.
constexpr int kRotationGrowthMinimum = 4;

QvMFRotation::QvMFRotation() : values(nullptr) {
  void* storage = nullptr;
  resizePlain(storage, 1, 4 * sizeof(float), kRotationGrowthMinimum);
  values = static_cast<float*>(storage);
  if (values) {
    values[0] = values[1] = values[3] = 0.0f;
    values[2] = 1.0f;
  }
}

QvMFRotation::~QvMFRotation() { std::free(values); }

int QvMFRotation::resizeStorage(int n) {
  void* storage = values;
  const int ok = resizePlain(storage, n, 4 * sizeof(float), kRotationGrowthMinimum);
  values = static_cast<float*>(storage);
  return ok;
}

void QvMFRotation::trimStorage() {
  void* storage = values;
  trimPlain(storage, 4 * sizeof(float));
  values = static_cast<float*>(storage);
}

int QvMFRotation::parseOneValue(QvInput* in, int index) {
  if (in == nullptr) return 0;
  float* v = values + 4 * static_cast<size_t>(index);
  for (int k = 0; k < 4; ++k)
    if (!in->read(v[k])) return 0;
  return 1;
}

namespace {

void setVec2List(QvMFVec2f& list, const float* xy, int n) {
  list.setCount(n);
  if (list.valueCount != n || !list.values) return;
  for (int i = 0; i < 2 * n; ++i) list.values[i] = xy[i];
}

}  // namespace

QV_CLASS_DATA(QvVRMLBox);
QvVRMLBox::QvVRMLBox() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "size", size);
  setVec3(size.value, 2.0f, 2.0f, 2.0f);
}

QV_CLASS_DATA(QvVRMLCone);
QvVRMLCone::QvVRMLCone() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "bottomRadius", bottomRadius);
  addField(this, fieldData, firstInstance, "height", height);
  addField(this, fieldData, firstInstance, "side", side);
  addField(this, fieldData, firstInstance, "bottom", bottom);
  bottomRadius.value = 1.0f;
  height.value = 2.0f;
  side.value = 1;
  bottom.value = 1;
}

QV_CLASS_DATA(QvVRMLCylinder);
QvVRMLCylinder::QvVRMLCylinder() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "radius", radius);
  addField(this, fieldData, firstInstance, "height", height);
  addField(this, fieldData, firstInstance, "side", side);
  addField(this, fieldData, firstInstance, "top", top);
  addField(this, fieldData, firstInstance, "bottom", bottom);
  radius.value = 1.0f;
  height.value = 2.0f;
  side.value = 1;
  top.value = 1;
  bottom.value = 1;
}

QV_CLASS_DATA(QvVRMLSphere);
QvVRMLSphere::QvVRMLSphere() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "radius", radius);
  radius.value = 1.0f;
}

QV_CLASS_DATA(QvVRMLElevationGrid);
QvVRMLElevationGrid::QvVRMLElevationGrid() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "xDimension", xDimension);
  addField(this, fieldData, firstInstance, "zDimension", zDimension);
  addField(this, fieldData, firstInstance, "xSpacing", xSpacing);
  addField(this, fieldData, firstInstance, "zSpacing", zSpacing);
  addField(this, fieldData, firstInstance, "height", height);
  addField(this, fieldData, firstInstance, "color", color);
  addField(this, fieldData, firstInstance, "normal", normal);
  addField(this, fieldData, firstInstance, "texCoord", texCoord);
  addField(this, fieldData, firstInstance, "colorPerVertex", colorPerVertex);
  addField(this, fieldData, firstInstance, "normalPerVertex", normalPerVertex);
  addField(this, fieldData, firstInstance, "ccw", ccw);
  addField(this, fieldData, firstInstance, "solid", solid);
  addField(this, fieldData, firstInstance, "creaseAngle", creaseAngle);
  xDimension.value = 0;
  zDimension.value = 0;
  xSpacing.value = 1.0f;
  zSpacing.value = 1.0f;
  makeEmpty(height);
  colorPerVertex.value = 1;
  normalPerVertex.value = 1;
  ccw.value = 1;
  solid.value = 1;
  creaseAngle.value = 0.0f;
}

QV_CLASS_DATA(QvVRMLExtrusion);
QvVRMLExtrusion::QvVRMLExtrusion() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "crossSection", crossSection);
  addField(this, fieldData, firstInstance, "spine", spine);
  addField(this, fieldData, firstInstance, "scale", scale);
  addField(this, fieldData, firstInstance, "orientation", orientation);
  addField(this, fieldData, firstInstance, "beginCap", beginCap);
  addField(this, fieldData, firstInstance, "endCap", endCap);
  addField(this, fieldData, firstInstance, "ccw", ccw);
  addField(this, fieldData, firstInstance, "convex", convex);
  addField(this, fieldData, firstInstance, "creaseAngle", creaseAngle);
  addField(this, fieldData, firstInstance, "solid", solid);
  // The unit square, closed; a spine of one unit up +y; no scale or turn.
  const float square[10] = {1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
  setVec2List(crossSection, square, 5);
  spine.setCount(2);
  if (spine.valueCount == 2 && spine.values) {
    setVec3(spine.values, 0.0f, 0.0f, 0.0f);
    setVec3(spine.values + 3, 0.0f, 1.0f, 0.0f);
  }
  const float one[2] = {1, 1};
  setVec2List(scale, one, 1);
  beginCap.value = 1;
  endCap.value = 1;
  ccw.value = 1;
  convex.value = 1;
  creaseAngle.value = 0.0f;
  solid.value = 1;
}
