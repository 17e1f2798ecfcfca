// The node catalogue: construction of every node class with its fields in
// declaration order, its defaults and its choice tables; the lookup of a
// class by type name; Texture2's body reading.
#include "parser/nodes.h"

#include <cstring>
#include <new>
#include <unordered_map>

#include "parser/node_tables.h"
#include "platform/settings.h"

namespace {

// The single-precision value nearest pi/4.
constexpr float kQuarterPi = 0.785398163397448309616f;

}  // namespace

namespace zelvrml_parser {

// Called from the constructors of QvMaterialBinding and QvNormalBinding, and only while
// firstInstance is still 1. A field table belongs to one class, so each of the two classes gets
// its own copy of the "Binding" type. A second call on the same table would declare the eight
// names again.
void declareBindingChoices(QvFieldData* data) {
  static const struct {
    const char* name;
    // Typed as QvBinding, so a row can only name an enumerator; the numeric value goes into the
    // table beside the text that stands for it in a file.
    QvBinding value;
  } kChoices[] = {
      {"DEFAULT", QvBindingDefault},      {"OVERALL", QvBindingOverall},
      {"PER_PART", QvBindingPerPart},     {"PER_PART_INDEXED", QvBindingPerPartIndexed},
      {"PER_FACE", QvBindingPerFace},     {"PER_FACE_INDEXED", QvBindingPerFaceIndexed},
      {"PER_VERTEX", QvBindingPerVertex}, {"PER_VERTEX_INDEXED", QvBindingPerVertexIndexed}};
  // Each call adds one name and value pair under the type name "Binding". The same text must be
  // passed to setChoices afterwards, since that is the key by which the choices are found again.
  for (const auto& c : kChoices) data->declareEnumValue("Binding", c.name, c.value);
}

// Same protocol as declareBindingChoices: the caller checks firstInstance first and calls
// setChoices with "CullEnabled" afterwards. QvSeparator does so in this file.
void declareCullChoices(QvFieldData* data) {
  data->declareEnumValue("CullEnabled", "ON", QvCullOn);
  data->declareEnumValue("CullEnabled", "OFF", QvCullOff);
  data->declareEnumValue("CullEnabled", "AUTO", QvCullAuto);
}

}  // namespace zelvrml_parser

namespace {

using namespace zelvrml_parser;

// Gives each class a plain function whose address fits CatalogueRow::make. The new node starts
// with a reference count of 1, which belongs to the caller.
template <class T>
QvNode* create() {
  // If there is no memory for the node itself the result is null, so callers of make must check
  // it. An allocation inside the constructor, such as the field table in beginConstruction, can
  // still throw; nothrow covers only the node's own storage.
  return new (std::nothrow) T;
}

// In the order the type names are compared.
const CatalogueRow kCatalogue[] = {{QvAsciiText::kTypeName, &create<QvAsciiText>},
                                   {QvCone::kTypeName, &create<QvCone>},
                                   {QvCoordinate3::kTypeName, &create<QvCoordinate3>},
                                   {QvCube::kTypeName, &create<QvCube>},
                                   {QvCylinder::kTypeName, &create<QvCylinder>},
                                   {QvDirectionalLight::kTypeName, &create<QvDirectionalLight>},
                                   {QvFontStyle::kTypeName, &create<QvFontStyle>},
                                   {QvGroup::kTypeName, &create<QvGroup>},
                                   {QvIndexedFaceSet::kTypeName, &create<QvIndexedFaceSet>},
                                   {QvIndexedLineSet::kTypeName, &create<QvIndexedLineSet>},
                                   {QvInfo::kTypeName, &create<QvInfo>},
                                   {QvLOD::kTypeName, &create<QvLOD>},
                                   {QvMaterial::kTypeName, &create<QvMaterial>},
                                   {QvMaterialBinding::kTypeName, &create<QvMaterialBinding>},
                                   {QvMatrixTransform::kTypeName, &create<QvMatrixTransform>},
                                   {QvNormal::kTypeName, &create<QvNormal>},
                                   {QvNormalBinding::kTypeName, &create<QvNormalBinding>},
                                   {QvOrthographicCamera::kTypeName, &create<QvOrthographicCamera>},
                                   {QvPerspectiveCamera::kTypeName, &create<QvPerspectiveCamera>},
                                   {QvPointLight::kTypeName, &create<QvPointLight>},
                                   {QvPointSet::kTypeName, &create<QvPointSet>},
                                   {QvRotation::kTypeName, &create<QvRotation>},
                                   {QvScale::kTypeName, &create<QvScale>},
                                   {QvSeparator::kTypeName, &create<QvSeparator>},
                                   {QvShapeHints::kTypeName, &create<QvShapeHints>},
                                   {QvSphere::kTypeName, &create<QvSphere>},
                                   {QvSpotLight::kTypeName, &create<QvSpotLight>},
                                   {QvSwitch::kTypeName, &create<QvSwitch>},
                                   {QvTexture2::kTypeName, &create<QvTexture2>},
                                   {QvTexture2Transform::kTypeName, &create<QvTexture2Transform>},
                                   {QvTextureCoordinate2::kTypeName, &create<QvTextureCoordinate2>},
                                   {QvTransform::kTypeName, &create<QvTransform>},
                                   {QvTransformSeparator::kTypeName, &create<QvTransformSeparator>},
                                   {QvTranslation::kTypeName, &create<QvTranslation>},
                                   {QvWWWAnchor::kTypeName, &create<QvWWWAnchor>},
                                   {QvWWWInline::kTypeName, &create<QvWWWInline>},
                                   {QvZelAssembly::kTypeName, &create<QvZelAssembly>}};

// Computed from the array, so a new row needs no other change here. With the 37 rows above,
// indices 0 to 36 are VRML 1.0 types and 37 is the first index left for the lenient profile's
// additions.
constexpr int kCatalogueSize = static_cast<int>(sizeof kCatalogue / sizeof kCatalogue[0]);

// The lenient profile's own types, Inventor's first, then the VRML97-style
// ones; those named as VRML 1.0 types come before the VRML 1.0 catalogue.
const CatalogueRow* lenientRows(int part, int& count) {
  // Callers loop over part 0 and 1, and count is set by the function chosen. The order of the two
  // parts matters twice: it decides which row wins in the lenient table and how
  // getCatalogueTypeName numbers the added names.
  return part == 0 ? inventorCatalogue(count) : vrml97Catalogue(count);
}

// The type lookup of one profile: the interned type name to the row that
// makes it, the first row of the profile's order winning.
using TypeTable = std::unordered_map<const QvNameEntry*, const CatalogueRow*>;
// Null until buildNodeTables has finished; createInstanceFromName treats null as a catalogue
// without types. Both pointers are set together at the end of the build, so neither is seen half
// filled by a later lookup.
TypeTable* gExactTypes = nullptr;
// Holds the lenient rows as well as the VRML 1.0 rows whose names the lenient ones have not taken.
TypeTable* gLenientTypes = nullptr;

// Adds rows without replacing anything: emplace leaves an existing key as it is, so the order of
// the calls decides which row a repeated name leads to. The table stores the address of each row,
// not a copy, so the row arrays must outlive the table.
void enterRows(TypeTable& table, const CatalogueRow* rows, int count) {
  // The key is the name's entry, not its text, so a lookup compares pointers. This works because
  // equal names share one entry in the name dictionary.
  for (int i = 0; i < count; ++i) table.emplace(QvName(rows[i].typeName).getEntry(), &rows[i]);
}

// Two constructions of the row's class: its field table made and closed.
void closeClassTable(const CatalogueRow& row) {
  // On the first pass beginConstruction creates the table and the constructor declares its fields
  // and choices; on the second it finds the table and sets firstInstance to 0. The unref drops the
  // only reference, so the first node is already destroyed when the second is made. A single pass
  // would leave the table open, and the next node read from a file would declare everything again.
  for (int k = 0; k < 2; ++k)
    if (QvNode* node = row.make()) node->unref();
}

// Compares the text row by row, so it needs neither the type tables nor the name dictionary. It is
// used to recognise lenient rows that only replace a VRML 1.0 type and must not be listed a second
// time. The match is exact, upper and lower case included.
int isVrml1Name(const char* text) {
  for (const CatalogueRow& row : kCatalogue)
    if (std::strcmp(text, row.typeName) == 0) return 1;
  // Reached only after every row has been compared, so the name is one that the lenient profile
  // adds.
  return 0;
}

}  // namespace

// Fills both type tables and closes the field table of each class in them. Nodes are made through
// row.make and not through createInstanceFromName, so the work does not depend on the tables it is
// still building.
void zelvrml_parser::buildNodeTables() {
  // The try covers the maps, the name entries and the node constructors alike. An exception
  // anywhere in it skips the two assignments at its end, so both global pointers keep their null
  // value.
  try {
    TypeTable* exact = new TypeTable;
    TypeTable* lenient = new TypeTable;
    // The exact profile sees only these rows. A lenient form with the same name never gets into
    // this table, so it cannot change how the exact profile reads a file.
    enterRows(*exact, kCatalogue, kCatalogueSize);
    // The lenient rows have to go in before kCatalogue. If both hold a row for one name, the
    // lenient row is entered first and the later emplace for the VRML 1.0 row does nothing.
    for (int part = 0; part < 2; ++part) {
      int count = 0;
      const CatalogueRow* rows = lenientRows(part, count);
      enterRows(*lenient, rows, count);
      // Done for each row of the part, including one whose name was already taken in the table, so
      // no class is left with an open field table.
      for (int i = 0; i < count; ++i) closeClassTable(rows[i]);
    }
    // Adds the names still free after the two lenient parts. Moving this line above the loop would
    // make the VRML 1.0 row win for each shared name and hide the lenient form's extra fields.
    enterRows(*lenient, kCatalogue, kCatalogueSize);
    // The VRML 1.0 classes are closed even when a lenient form hides them, because the exact table
    // still leads to them.
    for (const CatalogueRow& row : kCatalogue) closeClassTable(row);
    // Publishing comes last, after the work that can throw, so a lookup finds either complete
    // tables or none.
    gExactTypes = exact;
    gLenientTypes = lenient;
  } catch (const std::bad_alloc&) {
    // Without the tables every type reads as unknown.
  }
}

// Null means that the profile in use has no such type, that the tables could not be built, or that
// the node could not be allocated. A node that is returned carries one reference, which the caller
// must release or hand on.
QvNode* QvNode::createInstanceFromName(const QvName& typeName) {
  // Makes sure that the tables exist even if the caller has not gone through QvDB::init.
  init();
  // The profile is asked for on each call and not remembered, so a change of the setting takes
  // effect with the next node created, even in the middle of a file.
  const TypeTable* table =
      ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT ? gLenientTypes : gExactTypes;
  if (!table) return nullptr;
  // Looks up by the interned entry, so the cost does not grow with the length of the type name or
  // with the size of the catalogue as a text search would.
  const auto found = table->find(typeName.getEntry());
  return found == table->end() ? nullptr : found->second->make();
}

// The lenient list: the VRML 1.0 names, then the names only it adds.
int QvNode::getNumCatalogueTypes(int profile) {
  // Each profile value other than the lenient one gets this count, 37 with the rows above.
  int n = kCatalogueSize;
  if (profile != ZEL_VRML_PROFILE_LENIENT) return n;
  for (int part = 0; part < 2; ++part) {
    int count = 0;
    const CatalogueRow* rows = lenientRows(part, count);
    // Adds 1 for a new name and 0 for one that kCatalogue already lists. For example, a part with
    // a row named "Cube" and a row with a new name raises 37 to 38. getCatalogueTypeName must skip
    // by the same test, or the count and the valid indices would drift apart.
    for (int i = 0; i < count; ++i) n += !isVrml1Name(rows[i].typeName);
  }
  return n;
}

// Accepts indices from 0 up to getNumCatalogueTypes of the same profile, and gives null for
// others. The result points at the row's own text, so the caller must not free it. The index only
// serves for listing: the order differs from the lenient lookup, where the added types come first.
const char* QvNode::getCatalogueTypeName(int profile, int i) {
  if (i < 0) return nullptr;
  // These indices mean the same in both profiles, so a shared name appears at its VRML 1.0 place
  // even where the lenient form is the one created.
  if (i < kCatalogueSize) return kCatalogue[i].typeName;
  if (profile != ZEL_VRML_PROFILE_LENIENT) return nullptr;
  // k is the index that the next kept row will have. It runs on across both parts, so it must be
  // set outside the loop.
  int k = kCatalogueSize;
  for (int part = 0; part < 2; ++part) {
    int count = 0;
    const CatalogueRow* rows = lenientRows(part, count);
    for (int r = 0; r < count; ++r) {
      if (isVrml1Name(rows[r].typeName)) continue;
      // Compares first and then counts the row. With i = 38, the first kept row is tested as 37
      // and passed over, and the second is tested as 38 and returned. Skipped rows do not advance
      // k.
      if (k++ == i) return rows[r].typeName;
    }
  }
  // The index lies beyond the last name, so a caller may also list the names by counting up until
  // null.
  return nullptr;
}

// Null here and 1 in firstInstance are the state that beginConstruction takes for a class not yet
// constructed. The pair belongs to this class alone; each class below has its own, as sharing one
// would mix the fields of two types.
QvFieldData* QvAsciiText::fieldData = nullptr;
int QvAsciiText::firstInstance = 1;

// The steps here are the pattern for the constructors below. beginConstruction must come first,
// because addField and the firstInstance test use what it sets. addField runs for each instance,
// since attachTo ties the field to its node, while the declaration inside it happens only once.
// Default values are written again for each node.
QvAsciiText::QvAsciiText() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "string", string);
  addField(this, fieldData, firstInstance, "spacing", spacing);
  addField(this, fieldData, firstInstance, "justification", justification);
  addField(this, fieldData, firstInstance, "width", width);
  spacing.value = 1.0f;
  justification.value = QvJustificationLeft;
  // Writes the first element without making room for it, so it relies on a newly constructed
  // multi-value field already holding one value. The other values[0] defaults in this file do the
  // same.
  width.values[0] = 0.0f;
  // True only during the class's first construction. Declaring outside this test would add the
  // same choices to the shared table with each new node.
  if (firstInstance) {
    fieldData->declareEnumValue("Justification", "LEFT", QvJustificationLeft);
    fieldData->declareEnumValue("Justification", "CENTER", QvJustificationCenter);
    fieldData->declareEnumValue("Justification", "RIGHT", QvJustificationRight);
  }
  // Must follow the declarations, otherwise the first construction would look up a type that the
  // table does not have yet. It stands outside the test because the choices are copied into the
  // field object, and each node has its own.
  setChoices(fieldData, "Justification", justification);
}

// Destroying a node leaves fieldData in place, as it serves the whole class. closeClassTable
// depends on that: it destroys the first instance before the second one closes the table.
QvAsciiText::~QvAsciiText() = default;

QvFieldData* QvCone::fieldData = nullptr;
int QvCone::firstInstance = 1;

// With radius 1 and height 2 the default cone fits a box of 2 by 2 by 2, the same size as the
// default cube.
QvCone::QvCone() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "parts", parts);
  addField(this, fieldData, firstInstance, "bottomRadius", bottomRadius);
  addField(this, fieldData, firstInstance, "height", height);
  parts.value = QvConeAll;
  bottomRadius.value = 1.0f;
  height.value = 2.0f;
  if (firstInstance) {
    // "Part" here and "Part" in QvCylinder are separate types in separate tables. A cone has no
    // TOP, so that word is not among the choices of its parts field.
    fieldData->declareEnumValue("Part", "SIDES", QvConeSides);
    fieldData->declareEnumValue("Part", "BOTTOM", QvConeBottom);
    fieldData->declareEnumValue("Part", "ALL", QvConeAll);
  }
  setChoices(fieldData, "Part", parts);
}

QvCone::~QvCone() = default;

QvFieldData* QvCoordinate3::fieldData = nullptr;
int QvCoordinate3::firstInstance = 1;

QvCoordinate3::QvCoordinate3() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "point", point);
  // The field stores its points as a flat run of floats, three to a point. The default is
  // therefore one point at the origin, not three values of their own.
  point.values[0] = 0.0f;
  point.values[1] = 0.0f;
  point.values[2] = 0.0f;
}

QvCoordinate3::~QvCoordinate3() = default;

QvFieldData* QvCube::fieldData = nullptr;
int QvCube::firstInstance = 1;

// No choices are declared, so the constructor ends after the defaults. The three edge lengths are
// single values, written to value and not to values[0].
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
  parts.value = QvCylinderAll;
  radius.value = 1.0f;
  height.value = 2.0f;
  if (firstInstance) {
    fieldData->declareEnumValue("Part", "SIDES", QvCylinderSides);
    // TOP is the one choice that the cone's "Part" type lacks.
    fieldData->declareEnumValue("Part", "TOP", QvCylinderTop);
    fieldData->declareEnumValue("Part", "BOTTOM", QvCylinderBottom);
    fieldData->declareEnumValue("Part", "ALL", QvCylinderAll);
  }
  setChoices(fieldData, "Part", parts);
}

QvCylinder::~QvCylinder() = default;

QvFieldData* QvDirectionalLight::fieldData = nullptr;
int QvDirectionalLight::firstInstance = 1;

// The default light is switched on, white, at full intensity, and shines along the negative z
// axis.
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
  style.value = QvFontStyleNone;
  family.value = QvFontSerif;
  // One table can hold several choice types, told apart by the type name. The order in which the
  // types are declared does not have to follow that of the fields.
  if (firstInstance) {
    fieldData->declareEnumValue("Family", "SERIF", QvFontSerif);
    fieldData->declareEnumValue("Family", "SANS", QvFontSans);
    fieldData->declareEnumValue("Family", "TYPEWRITER", QvFontTypewriter);
    fieldData->declareEnumValue("Style", "NONE", QvFontStyleNone);
    fieldData->declareEnumValue("Style", "BOLD", QvFontStyleBold);
    fieldData->declareEnumValue("Style", "ITALIC", QvFontStyleItalic);
  }
  // Each field must be given its own type name. Exchanging the two would compile, but "BOLD" would
  // then be looked up among the families.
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
  // 0 is a real index, the first point, whereas -1 in the three fields below cannot be the index
  // of anything. Code that reads those fields can thus tell a missing list from one that starts at
  // item 0.
  coordIndex.values[0] = 0;
  materialIndex.values[0] = -1;
  normalIndex.values[0] = -1;
  textureCoordIndex.values[0] = -1;
}

QvIndexedFaceSet::~QvIndexedFaceSet() = default;

QvFieldData* QvIndexedLineSet::fieldData = nullptr;
int QvIndexedLineSet::firstInstance = 1;

// Field names and defaults match those of QvIndexedFaceSet, but they are declared separately,
// because the tables are per class. A change to one is not carried over to the other.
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
  // Text that a node keeps when its body gives no string.
  string.value = "<Undefined info>";
}

QvInfo::~QvInfo() = default;

QvFieldData* QvLOD::fieldData = nullptr;
int QvLOD::firstInstance = 1;

QvLOD::QvLOD() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "range", range);
  addField(this, fieldData, firstInstance, "center", center);
  // range is a list and center a single vector, hence values[0] for one and value[0] to value[2]
  // for the other. The list starts with a single entry of 0.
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
  // A colour takes three consecutive floats, so elements 0 to 2 make up one colour. shininess and
  // transparency take one float per entry, so all six fields start with exactly one entry.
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
  // The default is set from the enumerator directly, so it does not need the choice table and may
  // come before the declarations.
  value.value = QvBindingDefault;
  if (firstInstance) declareBindingChoices(fieldData);
  setChoices(fieldData, "Binding", value);
}

QvMaterialBinding::~QvMaterialBinding() = default;

QvFieldData* QvMatrixTransform::fieldData = nullptr;
int QvMatrixTransform::firstInstance = 1;

// Assigns no default: matrix keeps the content that the field's own constructor gave it.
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
  // One normal of unit length along positive z, stored as three floats in the same way as the
  // points of QvCoordinate3.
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
  value.value = QvBindingDefault;
  if (firstInstance) declareBindingChoices(fieldData);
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
  // The camera stands at z = 1 and, with the rotation of angle 0, looks along negative z. A focal
  // distance of 5 puts the focus at z = 1 - 5 = -4.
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
  // An angle in radians, 45 degrees. At the default focal distance of 5 it spans a height of 2 * 5
  // * tan(22.5 degrees), about 4.14.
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
  // A point light has a position but no direction; the default places it at z = 1, where the
  // default cameras stand.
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
  // Not a count: in VRML 1.0, -1 stands for all the points from startIndex to the end of the
  // current coordinates.
  numPoints.value = -1;
}

QvPointSet::~QvPointSet() = default;

QvFieldData* QvRotation::fieldData = nullptr;
int QvRotation::firstInstance = 1;

QvRotation::QvRotation() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "rotation", rotation);
  // Angle 0 about the z axis, which turns nothing. The axis still has length 1, so a reader of the
  // field does not meet a zero vector.
  setRotation(rotation);
}

QvRotation::~QvRotation() = default;

QvFieldData* QvScale::fieldData = nullptr;
int QvScale::firstInstance = 1;

QvScale::QvScale() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "scaleFactor", scaleFactor);
  // The neutral value of a scale is 1 on each axis; 0 would flatten the geometry that follows.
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
  renderCulling.value = QvCullAuto;
  // The separator's own table receives the choices, so the shared helper is given this class's
  // fieldData. As in the binding nodes, setChoices has to come after it.
  if (firstInstance) declareCullChoices(fieldData);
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
  vertexOrdering.value = QvUnknownOrdering;
  shapeType.value = QvUnknownShapeType;
  faceType.value = QvConvex;
  // In radians, about 28.6 degrees.
  creaseAngle.value = 0.5f;
  if (firstInstance) {
    // Three choice types share this table. The words for the unknown case differ between them, so
    // each field accepts only its own.
    fieldData->declareEnumValue("VertexOrdering", "UNKNOWN_ORDERING", QvUnknownOrdering);
    fieldData->declareEnumValue("VertexOrdering", "CLOCKWISE", QvClockwise);
    fieldData->declareEnumValue("VertexOrdering", "COUNTERCLOCKWISE", QvCounterClockwise);
    fieldData->declareEnumValue("ShapeType", "UNKNOWN_SHAPE_TYPE", QvUnknownShapeType);
    fieldData->declareEnumValue("ShapeType", "SOLID", QvSolid);
    fieldData->declareEnumValue("FaceType", "UNKNOWN_FACE_TYPE", QvUnknownFaceType);
    fieldData->declareEnumValue("FaceType", "CONVEX", QvConvex);
  }
  // One call per enum field, each with the type name used in the declarations above. A field left
  // out would have no words to match when a file is read.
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
  // The defaults combine those of the other two lights: on, white and placed like a point light,
  // and pointing along negative z like a directional light.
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
  // 45 degrees in radians, the same constant as the height angle of QvPerspectiveCamera; changing
  // the constant would change both nodes.
  cutOffAngle.value = kQuarterPi;
}

QvSpotLight::~QvSpotLight() = default;

QvFieldData* QvSwitch::fieldData = nullptr;
int QvSwitch::firstInstance = 1;

QvSwitch::QvSwitch() {
  beginConstruction(fieldData, firstInstance, this);
  addField(this, fieldData, firstInstance, "whichChild", whichChild);
  // Child indices start at 0, so -1 names no child; in VRML 1.0 it means that none of them is
  // traversed.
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
  // Sets the text only. readInstance later asks filename.isDefault(), so what counts there is
  // whether the field is still marked as default, not which text it holds.
  filename.value = "";
  wrapS.value = QvWrapRepeat;
  wrapT.value = QvWrapRepeat;
  if (firstInstance) {
    fieldData->declareEnumValue("Wrap", "REPEAT", QvWrapRepeat);
    fieldData->declareEnumValue("Wrap", "CLAMP", QvWrapClamp);
  }
  // Both fields use the one "Wrap" type, which is declared once but must be copied into each field
  // separately.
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
  // In the plane a rotation is a single angle without an axis, so it is a plain number here and
  // setRotation does not apply.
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
  // Two floats make one texture point, against three in QvCoordinate3, though both fields are
  // named point.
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
  // Together the five defaults leave geometry unchanged. With angle 0 and factors of 1, center and
  // scaleOrientation have no effect either, so a node that sets only translation gives a plain
  // shift.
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

// The class declares no fields of its own but still needs the call: it creates the empty table,
// closes it on the second construction and marks the node as built in.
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
  // This name is a field of the class and hides the QvNode member of that spelling, which points
  // to the node's own name. Code that wants the latter has to use getName() or QvNode::name.
  addField(this, fieldData, firstInstance, "name", name);
  addField(this, fieldData, firstInstance, "description", description);
  addField(this, fieldData, firstInstance, "map", map);
  name.value = "";
  description.value = "";
  map.value = QvMapNone;
  // The choices are declared after all defaults, which is fine because QvMapNone is an enumerator
  // and is not looked up by its word.
  if (firstInstance) {
    fieldData->declareEnumValue("Map", "NONE", QvMapNone);
    fieldData->declareEnumValue("Map", "POINT", QvMapPoint);
  }
  setChoices(fieldData, "Map", map);
}

QvWWWAnchor::~QvWWWAnchor() = default;

QvFieldData* QvWWWInline::fieldData = nullptr;
int QvWWWInline::firstInstance = 1;

QvWWWInline::QvWWWInline() {
  beginConstruction(fieldData, firstInstance, this);
  // Hides QvNode::name in the same way as the field in QvWWWAnchor.
  addField(this, fieldData, firstInstance, "name", name);
  addField(this, fieldData, firstInstance, "bboxSize", bboxSize);
  addField(this, fieldData, firstInstance, "bboxCenter", bboxCenter);
  name.value = "";
  // A size of 0 on each axis is an empty box; in VRML 1.0 that is how a node says that no bounding
  // box was given.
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
  // The quoted text is the name under which the field is declared in the table, so its spelling is
  // part of what a file must contain. Renaming the member alone is harmless; changing the string
  // is a change of format.
  addField(this, fieldData, firstInstance, "colorInheritence", colorInheritence);
  addField(this, fieldData, firstInstance, "visibility", visibility);
  type.value = "";
  definition.value = "";
  // The two flags start at opposite values: colour inheritance off, visibility on.
  colorInheritence.value = 0;
  visibility.value = 1;
}

QvZelAssembly::~QvZelAssembly() = default;

// Reads the body in the usual way and then settles which source the texture has. The base method
// is named explicitly, since an unqualified call would come back to this one.
int QvTexture2::readInstance(QvInput* in) {
  // A failed read ends here and leaves the image's default mark as the reader left it. The choice
  // below waits for the complete body, so it does not matter whether filename or image comes first
  // in the file.
  if (!QvNode::readInstance(in)) return 0;
  // A file name given in the file takes the place of the inline image.
  if (!filename.isDefault()) image.setDefault(1);
  // A body with neither field also succeeds; both then stay marked as default.
  return 1;
}
