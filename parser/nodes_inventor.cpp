// Construction of the Inventor node types of the lenient profile: fields in
// declaration order, defaults and choice tables; and their catalogue.
#include "parser/nodes_inventor.h"

#include <new>

#include "parser/node_tables.h"

using namespace zelvrml::parser;

namespace {

// Unit names with their lengths in metres, in the order of QvUnit.
const struct {
  const char* name;
  // Factor that turns a length in this unit into metres: 12 INCHES is 12 * 0.0254 = 0.3048, the
  // same as 1 FEET. The position of a row is its unit number, so a row added or moved here needs
  // the same change in QvUnit. A row left out would leave a null name at the end of the table,
  // which QvUnits would then declare as a choice.
  double metres;
} kUnits[QvNumUnits] = {{"METERS", 1.0},       {"CENTIMETERS", 0.01},     {"MILLIMETERS", 0.001},
                        {"MICROMETERS", 1e-6}, {"MICRONS", 1e-6},         {"NANOMETERS", 1e-9},
                        {"ANGSTROMS", 1e-10},  {"KILOMETERS", 1000.0},    {"FEET", 0.3048},
                        {"INCHES", 0.0254},    {"POINTS", 0.0254 / 72},   {"YARDS", 0.9144},
                        {"MILES", 1609.344},   {"NAUTICAL_MILES", 1852.0}};

// Fills the table of one class. QvText2 and QvText3 each call this for their own fieldData, since
// the tables are not shared between classes. Each name is passed with its number, so RIGHT
// standing before CENTER does not alter the values: LEFT is 0, CENTER 1, RIGHT 2.
void declareJustification(QvFieldData* data) {
  data->declareEnumValue("Justification", "LEFT", QvJustificationLeft);
  data->declareEnumValue("Justification", "RIGHT", QvJustificationRight);
  data->declareEnumValue("Justification", "CENTER", QvJustificationCenter);
}

// Makes a list empty: the Inventor and VRML97 lists default to no values.
void makeEmpty(QvMField& list) { list.setCount(0); }

// Gives each node class a plain function of one common signature, so that constructors can be kept
// as pointers in the catalogue rows.
template <class T>
QvNode* create() {
  // With nothrow, failing to get memory for the node yields null instead of an exception, so
  // whoever calls through a catalogue row has to check the result.
  return new (std::nothrow) T;
}

// Pairs the type name of each class with the function that builds it. A new node class needs a row
// here as well as its constructor below, otherwise inventorCatalogue does not offer it.
const CatalogueRow kInventorCatalogue[] = {
    {QvFaceSet::kTypeName, &create<QvFaceSet>},
    {QvIndexedTriangleStripSet::kTypeName, &create<QvIndexedTriangleStripSet>},
    {QvTriangleStripSet::kTypeName, &create<QvTriangleStripSet>},
    {QvQuadMesh::kTypeName, &create<QvQuadMesh>},
    {QvVertexProperty::kTypeName, &create<QvVertexProperty>},
    {QvRotationXYZ::kTypeName, &create<QvRotationXYZ>},
    {QvBaseColor::kTypeName, &create<QvBaseColor>},
    {QvUnits::kTypeName, &create<QvUnits>},
    {QvDrawStyle::kTypeName, &create<QvDrawStyle>},
    {QvComplexity::kTypeName, &create<QvComplexity>},
    {QvText2::kTypeName, &create<QvText2>},
    {QvText3::kTypeName, &create<QvText3>},
    {QvFile::kTypeName, &create<QvFile>},
    {QvCallback::kTypeName, &create<QvCallback>},
    {QvLabel::kTypeName, &create<QvLabel>},
    {QvPickStyle::kTypeName, &create<QvPickStyle>},
    {QvLightModel::kTypeName, &create<QvLightModel>},
    {QvInventorSeparator::kTypeName, &create<QvInventorSeparator>},
    {QvInventorIndexedFaceSet::kTypeName, &create<QvInventorIndexedFaceSet>},
    {QvInventorIndexedLineSet::kTypeName, &create<QvInventorIndexedLineSet>},
    {QvInventorPointSet::kTypeName, &create<QvInventorPointSet>},
};

}  // namespace

// Hands out the static table itself, so the caller must not free it; the rows stay valid for the
// life of the program.
const CatalogueRow* zelvrml::parser::inventorCatalogue(int& count) {
  // Derived from the array size, so it follows the table when rows are added; the 21 rows above
  // give 21. This works only where the array itself is visible, not through a pointer to it.
  count = static_cast<int>(sizeof kInventorCatalogue / sizeof kInventorCatalogue[0]);
  return kInventorCatalogue;
}

// A number outside the table counts as metres instead of reading past the array: QvUnitLength(8)
// gives 0.3048 for FEET, while -1 and QvNumUnits both give 1.0.
double QvUnitLength(int unit) { return unit >= 0 && unit < QvNumUnits ? kUnits[unit].metres : 1.0; }

// Defines the statics of one class. Each class gets its own pair, so its first construction is
// tracked apart from that of the others. The last line has no semicolon because the place of use
// supplies it.
#define QV_CLASS_DATA(className)               \
  QvFieldData* className::fieldData = nullptr; \
  int className::firstInstance = 1;            \
  className::~className() = default

QV_CLASS_DATA(QvFaceSet);
// Shows the order the other constructors follow. beginConstruction comes first because fieldData
// starts as null and is needed by what comes after; then the fields are added in declaration
// order, and then the defaults are set. Inside the body, fieldData and firstInstance mean the
// statics of this class.
QvFaceSet::QvFaceSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "startIndex", startIndex);
  addField(this, fieldData, firstInstance, "numVertices", numVertices);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
  startIndex.value = 0;
  // Overwrites the first element of a list that already holds one value, so the default is a list
  // with the single entry -1, not an empty list.
  numVertices.values[0] = -1;
}

QV_CLASS_DATA(QvIndexedTriangleStripSet);
// The four index lists each default to one entry. Only coordIndex starts at 0; the other three
// start at -1.
QvIndexedTriangleStripSet::QvIndexedTriangleStripSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "materialIndex", materialIndex);
  addField(this, fieldData, firstInstance, "normalIndex", normalIndex);
  addField(this, fieldData, firstInstance, "textureCoordIndex", textureCoordIndex);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
  coordIndex.values[0] = 0;
  materialIndex.values[0] = -1;
  normalIndex.values[0] = -1;
  textureCoordIndex.values[0] = -1;
}

QV_CLASS_DATA(QvTriangleStripSet);
// Same fields and defaults as QvFaceSet, but they must be added again because this class has a
// table of its own.
QvTriangleStripSet::QvTriangleStripSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "startIndex", startIndex);
  addField(this, fieldData, firstInstance, "numVertices", numVertices);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
  startIndex.value = 0;
  numVertices.values[0] = -1;
}

QV_CLASS_DATA(QvQuadMesh);
// The default mesh size is 1 by 1, with startIndex at 0.
QvQuadMesh::QvQuadMesh() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "verticesPerColumn", verticesPerColumn);
  addField(this, fieldData, firstInstance, "verticesPerRow", verticesPerRow);
  addField(this, fieldData, firstInstance, "startIndex", startIndex);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
  verticesPerColumn.value = 1;
  verticesPerRow.value = 1;
  startIndex.value = 0;
}

QV_CLASS_DATA(QvVertexProperty);
// Unlike the index lists above, the four lists here start with no values, so a reader of this node
// must check the count before using element 0.
QvVertexProperty::QvVertexProperty() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "vertex", vertex);
  addField(this, fieldData, firstInstance, "normal", normal);
  addField(this, fieldData, firstInstance, "texCoord", texCoord);
  addField(this, fieldData, firstInstance, "orderedRGBA", orderedRGBA);
  addField(this, fieldData, firstInstance, "normalBinding", normalBinding);
  addField(this, fieldData, firstInstance, "materialBinding", materialBinding);
  makeEmpty(vertex);
  makeEmpty(normal);
  makeEmpty(texCoord);
  makeEmpty(orderedRGBA);
  // The two bindings differ by default: normals use PerVertexIndexed (7), materials use Overall
  // (1). Neither starts as QvBindingDefault (0).
  normalBinding.value = QvBindingPerVertexIndexed;
  materialBinding.value = QvBindingOverall;
  // The names belong to the class, so they are declared only in the first construction; without
  // the test they would be declared again for every node. Both bindings then draw on the one
  // "Binding" table.
  if (firstInstance) declareBindingChoices(fieldData);
  setChoices(fieldData, "Binding", normalBinding);
  setChoices(fieldData, "Binding", materialBinding);
}

QV_CLASS_DATA(QvRotationXYZ);
QvRotationXYZ::QvRotationXYZ() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "axis", axis);
  addField(this, fieldData, firstInstance, "angle", angle);
  axis.value = QvAxisX;
  // A zero angle means no rotation, whichever axis is chosen.
  angle.value = 0.0f;
  if (firstInstance) {
    fieldData->declareEnumValue("Axis", "X", QvAxisX);
    fieldData->declareEnumValue("Axis", "Y", QvAxisY);
    fieldData->declareEnumValue("Axis", "Z", QvAxisZ);
  }
  // Stands outside the test on firstInstance because axis is a member of this node: every new node
  // has to be tied to the choices, while the names are declared once. It comes after the
  // declarations so that the "Axis" table is filled by then.
  setChoices(fieldData, "Axis", axis);
}

QV_CLASS_DATA(QvBaseColor);
QvBaseColor::QvBaseColor() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "rgb", rgb);
  // Fills the single colour the list holds by default with a light grey, the same 0.8 in all three
  // components.
  setVec3(rgb.values, 0.8f, 0.8f, 0.8f);
}

QV_CLASS_DATA(QvUnits);
QvUnits::QvUnits() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "units", units);
  units.value = QvUnitMeters;
  // The loop index serves as the choice value, which is why kUnits must follow the order of
  // QvUnit. INCHES is row 9, so it is declared as 9, and QvUnitLength(9) then gives 0.0254.
  if (firstInstance)
    for (int u = 0; u < QvNumUnits; ++u) fieldData->declareEnumValue("Units", kUnits[u].name, u);
  setChoices(fieldData, "Units", units);
}

QV_CLASS_DATA(QvDrawStyle);
QvDrawStyle::QvDrawStyle() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "style", style);
  addField(this, fieldData, firstInstance, "pointSize", pointSize);
  addField(this, fieldData, firstInstance, "lineWidth", lineWidth);
  addField(this, fieldData, firstInstance, "linePattern", linePattern);
  style.value = QvDrawFilled;
  pointSize.value = 0.0f;
  lineWidth.value = 0.0f;
  // The low sixteen bits are all set, 65535 in decimal, which is more than a signed 16-bit number
  // can hold.
  linePattern.value = 0xffff;
  if (firstInstance) {
    fieldData->declareEnumValue("Style", "FILLED", QvDrawFilled);
    fieldData->declareEnumValue("Style", "LINES", QvDrawLines);
    fieldData->declareEnumValue("Style", "POINTS", QvDrawPoints);
    fieldData->declareEnumValue("Style", "INVISIBLE", QvDrawInvisible);
  }
  setChoices(fieldData, "Style", style);
}

QV_CLASS_DATA(QvComplexity);
QvComplexity::QvComplexity() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "type", type);
  addField(this, fieldData, firstInstance, "value", value);
  addField(this, fieldData, firstInstance, "textureQuality", textureQuality);
  type.value = QvObjectSpace;
  // The first "value" is the node's field of that name, the second is the number stored inside
  // that field.
  value.value = 0.5f;
  textureQuality.value = 0.5f;
  if (firstInstance) {
    fieldData->declareEnumValue("Type", "OBJECT_SPACE", QvObjectSpace);
    fieldData->declareEnumValue("Type", "SCREEN_SPACE", QvScreenSpace);
    fieldData->declareEnumValue("Type", "BOUNDING_BOX", QvBoundingBox);
  }
  setChoices(fieldData, "Type", type);
}

QV_CLASS_DATA(QvText2);
// No default is assigned to string here, so it keeps what its own constructor gave it.
QvText2::QvText2() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "string", string);
  addField(this, fieldData, firstInstance, "spacing", spacing);
  addField(this, fieldData, firstInstance, "justification", justification);
  spacing.value = 1.0f;
  justification.value = QvJustificationLeft;
  if (firstInstance) declareJustification(fieldData);
  setChoices(fieldData, "Justification", justification);
}

QV_CLASS_DATA(QvText3);
QvText3::QvText3() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "string", string);
  addField(this, fieldData, firstInstance, "spacing", spacing);
  addField(this, fieldData, firstInstance, "justification", justification);
  addField(this, fieldData, firstInstance, "parts", parts);
  spacing.value = 1.0f;
  justification.value = QvJustificationLeft;
  parts.value = QvText3Front;
  // Two choice tables go into the same fieldData, kept apart by their names "Justification" and
  // "Part"; the name given to setChoices must match the one used in the declaration.
  if (firstInstance) {
    declareJustification(fieldData);
    fieldData->declareEnumValue("Part", "SIDES", QvText3Sides);
    fieldData->declareEnumValue("Part", "FRONT", QvText3Front);
    fieldData->declareEnumValue("Part", "BACK", QvText3Back);
    fieldData->declareEnumValue("Part", "ALL", QvText3All);
  }
  setChoices(fieldData, "Justification", justification);
  setChoices(fieldData, "Part", parts);
}

QV_CLASS_DATA(QvFile);
QvFile::QvFile() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "name", name);
}

QV_CLASS_DATA(QvCallback);
// Has no fields to add, yet beginConstruction must still run, since fieldData would otherwise
// remain null for this class.
QvCallback::QvCallback() { beginConstruction(fieldData, firstInstance, this); }

QV_CLASS_DATA(QvLabel);
QvLabel::QvLabel() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "label", label);
}

QV_CLASS_DATA(QvPickStyle);
QvPickStyle::QvPickStyle() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "style", style);
  style.value = QvPickShape;
  // QvDrawStyle also names its table "Style" but with other choices. The two do not mix, because
  // each class declares into its own fieldData.
  if (firstInstance) {
    fieldData->declareEnumValue("Style", "SHAPE", QvPickShape);
    fieldData->declareEnumValue("Style", "BOUNDING_BOX", QvPickBoundingBox);
    fieldData->declareEnumValue("Style", "UNPICKABLE", QvPickUnpickable);
  }
  setChoices(fieldData, "Style", style);
}

QV_CLASS_DATA(QvLightModel);
QvLightModel::QvLightModel() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "model", model);
  // Nodes that do not name a model get PHONG, although BASE_COLOR is declared first; the default
  // comes from this assignment and not from the order of the choices.
  model.value = QvPhongModel;
  if (firstInstance) {
    fieldData->declareEnumValue("Model", "BASE_COLOR", QvBaseColorModel);
    fieldData->declareEnumValue("Model", "PHONG", QvPhongModel);
  }
  setChoices(fieldData, "Model", model);
}

QV_CLASS_DATA(QvInventorSeparator);
// Sets three of the four culling and caching fields to AUTO. renderCulling is not assigned, so it
// keeps the value it had when this body began.
QvInventorSeparator::QvInventorSeparator() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "renderCaching", renderCaching);
  addField(this, fieldData, firstInstance, "boundingBoxCaching", boundingBoxCaching);
  addField(this, fieldData, firstInstance, "renderCulling", renderCulling);
  addField(this, fieldData, firstInstance, "pickCulling", pickCulling);
  renderCaching.value = QvCullAuto;
  boundingBoxCaching.value = QvCullAuto;
  pickCulling.value = QvCullAuto;
  // One table serves all four fields. renderCulling is added and tied to it like the rest, since
  // this class's fieldData is separate from that of QvSeparator.
  if (firstInstance) declareCullChoices(fieldData);
  setChoices(fieldData, "CullEnabled", renderCaching);
  setChoices(fieldData, "CullEnabled", boundingBoxCaching);
  setChoices(fieldData, "CullEnabled", renderCulling);
  setChoices(fieldData, "CullEnabled", pickCulling);
}

// The VRML 1.0 fields again, in their order, then vertexProperty.
QV_CLASS_DATA(QvInventorIndexedFaceSet);
// Every field is added here because the class has its own table; one left out would be absent from
// it. The index lists are not given values, unlike in QvIndexedTriangleStripSet, so they keep
// those they had when this body began.
QvInventorIndexedFaceSet::QvInventorIndexedFaceSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "materialIndex", materialIndex);
  addField(this, fieldData, firstInstance, "normalIndex", normalIndex);
  addField(this, fieldData, firstInstance, "textureCoordIndex", textureCoordIndex);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
}

QV_CLASS_DATA(QvInventorIndexedLineSet);
// Adds the same five fields in the same order as QvInventorIndexedFaceSet, into a separate table;
// a change to one constructor does not reach the other.
QvInventorIndexedLineSet::QvInventorIndexedLineSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "coordIndex", coordIndex);
  addField(this, fieldData, firstInstance, "materialIndex", materialIndex);
  addField(this, fieldData, firstInstance, "normalIndex", normalIndex);
  addField(this, fieldData, firstInstance, "textureCoordIndex", textureCoordIndex);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
}

QV_CLASS_DATA(QvInventorPointSet);
// startIndex and numPoints come in the order QvPointSet declares them, with vertexProperty last.
// None is assigned here, so each keeps the value it had when this body began.
QvInventorPointSet::QvInventorPointSet() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "startIndex", startIndex);
  addField(this, fieldData, firstInstance, "numPoints", numPoints);
  addField(this, fieldData, firstInstance, "vertexProperty", vertexProperty);
}
