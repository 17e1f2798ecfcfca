// The node catalogue: every type name, defaults, choice tables, shared field
// tables and Texture2's reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/parser/support_parse.h"

namespace {

using parsertest::kHeader;
using parsertest::readError;
using parsertest::readText;

// What one node type must look like: its name, whether it can hold children, and its fields.
struct TypeRow {
  const char* typeName;
  // True for types derived from QvGroup. The test also expects the child list to exist for exactly
  // these types.
  bool group;
  // The position matters, since the test compares names by field index.
  std::vector<const char*> fields;  // declaration order
};

// Built once and returned by reference. The rows are alphabetical and must follow the library's
// own order, because the two lists are compared index by index. A new type needs a row here, a row
// in defaultsInVrml and a higher count in the test below.
const std::vector<TypeRow>& catalogue() {
  static const std::vector<TypeRow> rows = {
      {"AsciiText", false, {"string", "spacing", "justification", "width"}},
      {"Cone", false, {"parts", "bottomRadius", "height"}},
      {"Coordinate3", false, {"point"}},
      {"Cube", false, {"width", "height", "depth"}},
      {"Cylinder", false, {"parts", "radius", "height"}},
      {"DirectionalLight", false, {"on", "intensity", "color", "direction"}},
      {"FontStyle", false, {"size", "style", "family"}},
      {"Group", true, {}},
      {"IndexedFaceSet",
       false,
       {"coordIndex", "materialIndex", "normalIndex", "textureCoordIndex"}},
      {"IndexedLineSet",
       false,
       {"coordIndex", "materialIndex", "normalIndex", "textureCoordIndex"}},
      {"Info", false, {"string"}},
      {"LOD", true, {"range", "center"}},
      {"Material",
       false,
       {"ambientColor", "diffuseColor", "specularColor", "emissiveColor", "shininess",
        "transparency"}},
      {"MaterialBinding", false, {"value"}},
      {"MatrixTransform", false, {"matrix"}},
      {"Normal", false, {"vector"}},
      {"NormalBinding", false, {"value"}},
      {"OrthographicCamera", false, {"position", "orientation", "focalDistance", "height"}},
      {"PerspectiveCamera", false, {"position", "orientation", "focalDistance", "heightAngle"}},
      {"PointLight", false, {"on", "intensity", "color", "location"}},
      {"PointSet", false, {"startIndex", "numPoints"}},
      {"Rotation", false, {"rotation"}},
      {"Scale", false, {"scaleFactor"}},
      {"Separator", true, {"renderCulling"}},
      {"ShapeHints", false, {"vertexOrdering", "shapeType", "faceType", "creaseAngle"}},
      {"Sphere", false, {"radius"}},
      {"SpotLight",
       false,
       {"on", "intensity", "color", "location", "direction", "dropOffRate", "cutOffAngle"}},
      {"Switch", true, {"whichChild"}},
      {"Texture2", false, {"filename", "image", "wrapS", "wrapT"}},
      {"Texture2Transform", false, {"translation", "rotation", "scaleFactor", "center"}},
      {"TextureCoordinate2", false, {"point"}},
      {"Transform",
       false,
       {"translation", "rotation", "scaleFactor", "scaleOrientation", "center"}},
      {"TransformSeparator", true, {}},
      {"Translation", false, {"translation"}},
      {"WWWAnchor", true, {"name", "description", "map"}},
      {"WWWInline", true, {"name", "bboxSize", "bboxCenter"}},
      {"ZelAssembly", false, {"type", "definition", "colorInheritence", "visibility"}},
  };
  return rows;
}

TEST(Catalogue, EveryTypeWithItsFields) {
  // Stops the test before the loop over 37 indices could run past the end of the table.
  ASSERT_EQ(catalogue().size(), 37u);
  // The library's own list of type names is the same, in the same order.
  ASSERT_EQ(QvNode::getNumCatalogueTypes(ZEL_VRML_PROFILE_EXACT), 37);
  for (int i = 0; i < 37; ++i)
    EXPECT_STREQ(QvNode::getCatalogueTypeName(ZEL_VRML_PROFILE_EXACT, i), catalogue()[i].typeName);
  // One past the last index gives null, so a caller can detect the end of the list.
  EXPECT_EQ(QvNode::getCatalogueTypeName(ZEL_VRML_PROFILE_EXACT, 37), nullptr);
  for (const TypeRow& row : catalogue()) {
    SCOPED_TRACE(row.typeName);
    // The new node comes with one reference that belongs to the caller, which is why each node
    // made here is released with unref.
    QvNode* node = QvNode::createInstanceFromName(QvName(row.typeName));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isBuiltIn(), 1);
    EXPECT_EQ(node->getRefCount(), 1);
    EXPECT_TRUE(!node->getName());
    EXPECT_EQ(dynamic_cast<QvGroup*>(node) != nullptr, row.group);
    // The list pointer itself is checked, apart from the class: a leaf such as Cube must have
    // none, while an empty Group must already have one.
    EXPECT_EQ(node->children != nullptr, row.group);
    EXPECT_STREQ(node->getTypeName(), row.typeName);
    QvFieldData* data = node->getFieldData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->getNumFields(), static_cast<int>(row.fields.size()));
    for (size_t i = 0; i < row.fields.size(); ++i) {
      EXPECT_TRUE(data->getFieldName(static_cast<int>(i)) == row.fields[i]) << "field " << i;
      // The table belongs to the type and the node supplies the storage, so the same index on
      // another node finds that node's own field.
      QvField* f = data->getField(node, static_cast<int>(i));
      EXPECT_EQ(f->getContainer(), node);
      EXPECT_EQ(f->isDefault(), 1);
    }
    // A second node shares the table and declares nothing more.
    QvNode* second = QvNode::createInstanceFromName(QvName(row.typeName));
    // Guards against a constructor that registers its fields again: a second Cube would then raise
    // the count from 3 to 6.
    EXPECT_EQ(second->getFieldData(), data);
    EXPECT_EQ(data->getNumFields(), static_cast<int>(row.fields.size()));
    // Group and TransformSeparator have no fields, so there is no index 0 to ask for.
    if (!row.fields.empty()) {
      EXPECT_EQ(data->getField(second, 0)->getContainer(), second);
    }
    second->unref();
    node->unref();

    // Every type reads with an empty body.
    parsertest::ReadResult r = readText(std::string(kHeader) + row.typeName + " { }");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.errors, "");
  }
  // The lookup needs the exact spelling: wrong case, an added digit and an empty name all give
  // null. VRMLShape is a type of the lenient profile and is not found here either.
  for (const char* n : {"group", "cube", "SEPARATOR", "Separator2", "", "VRMLShape"})
    EXPECT_EQ(QvNode::createInstanceFromName(QvName(n)), nullptr) << n;
}

// Compares exactly, without a tolerance. That suits values such as 0.2, which must be read as the
// same float that the compiler makes of 0.2f.
bool same3(const float* v, float a, float b, float c) {
  return v[0] == a && v[1] == b && v[2] == c;
}

// Every type's defaults written out in VRML, field by field, in declaration
// order: a node read from this text must equal an empty node of the type.
const std::vector<std::pair<const char*, const char*>>& defaultsInVrml() {
  // List fields are given one value without brackets, which reads as a list of length one. Choices
  // are written as words, so these rows also tie each default number to its name.
  static const std::vector<std::pair<const char*, const char*>> rows = {
      {"AsciiText", "string \"\" spacing 1 justification LEFT width 0"},
      {"Cone", "parts ALL bottomRadius 1 height 2"},
      {"Coordinate3", "point 0 0 0"},
      {"Cube", "width 2 height 2 depth 2"},
      {"Cylinder", "parts ALL radius 1 height 2"},
      {"DirectionalLight", "on TRUE intensity 1 color 1 1 1 direction 0 0 -1"},
      {"FontStyle", "size 10 style NONE family SERIF"},
      {"Group", ""},
      {"IndexedFaceSet", "coordIndex 0 materialIndex -1 normalIndex -1 textureCoordIndex -1"},
      {"IndexedLineSet", "coordIndex 0 materialIndex -1 normalIndex -1 textureCoordIndex -1"},
      {"Info", "string \"<Undefined info>\""},
      {"LOD", "range 0 center 0 0 0"},
      {"Material",
       "ambientColor 0.2 0.2 0.2 diffuseColor 0.2 0.2 0.2 specularColor 0 0 0 "
       "emissiveColor 0 0 0 shininess 0.2 transparency 0"},
      {"MaterialBinding", "value DEFAULT"},
      {"MatrixTransform", "matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
      {"Normal", "vector 0 0 1"},
      {"NormalBinding", "value DEFAULT"},
      {"OrthographicCamera", "position 0 0 1 orientation 0 0 1 0 focalDistance 5 height 2"},
      {"PerspectiveCamera",
       "position 0 0 1 orientation 0 0 1 0 focalDistance 5 heightAngle 0.785398163"},
      {"PointLight", "on TRUE intensity 1 color 1 1 1 location 0 0 1"},
      {"PointSet", "startIndex 0 numPoints -1"},
      {"Rotation", "rotation 0 0 1 0"},
      {"Scale", "scaleFactor 1 1 1"},
      {"Separator", "renderCulling AUTO"},
      {"ShapeHints",
       "vertexOrdering UNKNOWN_ORDERING shapeType UNKNOWN_SHAPE_TYPE faceType CONVEX "
       "creaseAngle 0.5"},
      {"Sphere", "radius 1"},
      {"SpotLight",
       "on TRUE intensity 1 color 1 1 1 location 0 0 1 direction 0 0 -1 dropOffRate 0 "
       "cutOffAngle 0.785398163"},
      {"Switch", "whichChild -1"},
      {"Texture2", "filename \"\" image 0 0 0 wrapS REPEAT wrapT REPEAT"},
      {"Texture2Transform", "translation 0 0 rotation 0 scaleFactor 1 1 center 0 0"},
      {"TextureCoordinate2", "point 0 0"},
      {"Transform",
       "translation 0 0 0 rotation 0 0 1 0 scaleFactor 1 1 1 scaleOrientation 0 0 1 0 "
       "center 0 0 0"},
      {"TransformSeparator", ""},
      {"Translation", "translation 0 0 0"},
      {"WWWAnchor", "name \"\" description \"\" map NONE"},
      {"WWWInline", "name \"\" bboxSize 0 0 0 bboxCenter 0 0 0"},
      {"ZelAssembly", "type \"\" definition \"\" colorInheritence 0 visibility 1"},
  };
  return rows;
}

TEST(Catalogue, DefaultsEqualTheirValuesWrittenInVrml) {
  // Only the sizes are compared. The rows are looked up by name afterwards, so their order need
  // not match the catalogue.
  ASSERT_EQ(defaultsInVrml().size(), catalogue().size());
  for (const auto& row : defaultsInVrml()) {
    SCOPED_TRACE(row.first);
    // This node has not been through the reader, so it shows what the constructor sets.
    QvNode* empty = QvNode::createInstanceFromName(QvName(row.first));
    ASSERT_NE(empty, nullptr);
    parsertest::ReadResult r =
        readText(std::string(kHeader) + row.first + " { " + row.second + " }");
    ASSERT_EQ(r.ok, 1) << r.errors;
    EXPECT_EQ(r.errors, "");
    // The root is a group around what was read, and its first child is the node. It belongs to the
    // result r and is not released here, unlike the empty node.
    QvNode* read = static_cast<QvGroup*>(r.root)->getChild(0);
    QvFieldData* data = empty->getFieldData();
    for (int i = 0; i < data->getNumFields(); ++i) {
      SCOPED_TRACE(data->getFieldName(i).getString());
      // Every field was given (a Texture2's file name marks its image default).
      const bool marked = std::string(row.first) == "Texture2" && data->getFieldName(i) == "image";
      // The flag tells whether the text gave the field, not whether the value differs: "width 2"
      // on a Cube clears it although 2 is the default.
      EXPECT_EQ(data->getField(read, i)->isDefault(), marked ? 1 : 0);
      // Floats are written in hexadecimal, so a difference in the last bit shows. For an image the
      // comparison covers its size and byte count.
      EXPECT_EQ(parsertest::fieldText(data->getField(empty, i)),
                parsertest::fieldText(data->getField(read, i)));
    }
    empty->unref();
  }
}

// The few defaults whose text above cannot show them exactly.
TEST(Catalogue, DefaultsBeyondTheirText) {
  // The caller owns the node that this returns and must release it.
  auto make = [](const char* n) { return QvNode::createInstanceFromName(QvName(n)); };
  QvPerspectiveCamera* pc = static_cast<QvPerspectiveCamera*>(make("PerspectiveCamera"));
  QvSpotLight* sl = static_cast<QvSpotLight*>(make("SpotLight"));
  uint32_t bits;
  // Copying the bytes is the well-defined way to look at a float's bits; reading it through a
  // uint32_t pointer would break the aliasing rules.
  std::memcpy(&bits, &pc->heightAngle.value, sizeof bits);
  // The bits of the float nearest to 0.785398163, the angle written in the table above.
  EXPECT_EQ(bits, 0x3F490FDBu);
  std::memcpy(&bits, &sl->cutOffAngle.value, sizeof bits);
  EXPECT_EQ(bits, 0x3F490FDBu);
  pc->unref();
  sl->unref();
  // Every list holds exactly one value after construction.
  for (const TypeRow& row : catalogue()) {
    QvNode* n = make(row.typeName);
    QvFieldData* data = n->getFieldData();
    for (int i = 0; i < data->getNumFields(); ++i) {
      // Null for single-value fields, which are skipped.
      if (QvMField* m = dynamic_cast<QvMField*>(data->getField(n, i))) {
        EXPECT_EQ(m->valueCount, 1) << row.typeName << " " << row.fields[i];
      }
    }
    n->unref();
  }
}

TEST(Catalogue, ChoiceTables) {
  // A value of -1 marks a text whose read must fail. Mask words combine by bits: on a Cylinder
  // (SIDES | TOP) is 3 and BOTTOM is 4, so ALL is 7, while a Cone has no TOP and its ALL is 3. An
  // unknown word has different results in the two kinds of field: for an enum the read reports one
  // error and still succeeds, with value 0 here, while for a bit mask the field, and with it the
  // whole read, fails with three errors.
  struct Row {
    const char* body;  // one node, the first field read is checked
    int value;
    std::string errors;
  } rows[] = {
      {"Cone { parts (SIDES | BOTTOM) }", 3, ""},
      {"Cone { parts ALL }", 3, ""},
      {"Cylinder { parts (SIDES | TOP) }", 3, ""},
      {"Cylinder { parts ALL }", 7, ""},
      {"Cylinder { parts BOTTOM }", 4, ""},
      {"FontStyle { style ITALIC }", 3, ""},
      {"FontStyle { style (NONE | BOLD) }", 3, ""},
      {"FontStyle { family TYPEWRITER }", 2, ""},
      {"MaterialBinding { value PER_VERTEX_INDEXED }", 7, ""},
      {"MaterialBinding { value OVERALL }", 1, ""},
      {"NormalBinding { value PER_FACE }", 4, ""},
      {"Separator { renderCulling OFF }", 0, ""},
      {"Separator { renderCulling ON }", 1, ""},
      {"ShapeHints { vertexOrdering COUNTERCLOCKWISE }", 2, ""},
      {"ShapeHints { shapeType SOLID }", 1, ""},
      {"ShapeHints { faceType UNKNOWN_FACE_TYPE }", 0, ""},
      {"Texture2 { wrapS CLAMP }", 1, ""},
      {"WWWAnchor { map POINT }", 1, ""},
      {"AsciiText { justification RIGHT }", 2, ""},
      {"AsciiText { justification MIDDLE }", 0,
       readError("Unknown QvSFEnum enumeration value \"MIDDLE\"", 2)},
      {"Cone { parts TOP }", -1,
       readError("Unknown QvSFBitMask bit mask value \"TOP\"", 2) +
           readError("Couldn't read value for field \"parts\"", 2) +
           readError("VRML files does not contain any recognized nodes", 2)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    parsertest::ReadResult got = readText(std::string(kHeader) + r.body);
    EXPECT_EQ(got.errors, r.errors);
    // There is no node to look at after a failed read, so the row ends with the error text and the
    // result code.
    if (r.value < 0) {
      EXPECT_EQ(got.ok, 0);
      continue;
    }
    ASSERT_EQ(got.ok, 1);
    QvNode* n = static_cast<QvGroup*>(got.root)->getChild(0);
    // The field named in the body.
    std::string body = r.body;
    // Skips the brace and the one space after it. In "Cone { parts ALL }" the brace is at 5, so
    // the name starts at 7 and runs to the space at 12, giving "parts". A row with different
    // spacing would give a wrong name.
    const size_t open = body.find('{') + 2;
    const std::string fieldName = body.substr(open, body.find(' ', open) - open);
    QvFieldData* data = n->getFieldData();
    QvSFEnum* field = nullptr;
    // Searches by name because the field in the body need not be the type's first one. The cast
    // accepts bit masks as well as plain enums.
    for (int i = 0; i < data->getNumFields(); ++i)
      if (data->getFieldName(i) == fieldName.c_str())
        field = dynamic_cast<QvSFEnum*>(data->getField(n, i));
    // Fails when the name was not found or when the field is of another kind.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, r.value);
  }
}

TEST(Catalogue, ReadValues) {
  // The order of the children matters: the checks below fetch them by position and cast without a
  // test.
  parsertest::ReadResult r = readText(std::string(kHeader) +
                                      "Separator {\n"
                                      "  Material { emissiveColor 1 0 0 }\n"
                                      "  LOD { range [ ] }\n"
                                      "  LOD { }\n"
                                      "  ZelAssembly { type \"bolt\" visibility 0 }\n"
                                      "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] }\n"
                                      "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n"
                                      "  Normal { }\n"
                                      "}\n");
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.errors, "");
  // Two steps down: from the root group to the Separator, whose children are then numbered from 0.
  QvGroup* sep = static_cast<QvGroup*>(static_cast<QvGroup*>(r.root)->getChild(0));
  QvMaterial* m = static_cast<QvMaterial*>(sep->getChild(0));
  // Giving one field leaves the others alone: diffuseColor keeps its default and its flag,
  // although emissiveColor of the same node was read.
  EXPECT_TRUE(same3(m->diffuseColor.values, 0.2f, 0.2f, 0.2f));
  EXPECT_TRUE(same3(m->emissiveColor.values, 1, 0, 0));
  EXPECT_EQ(m->diffuseColor.isDefault(), 1);
  EXPECT_EQ(m->emissiveColor.isDefault(), 0);
  // Empty brackets are a value of their own and leave no entries, whereas the LOD without the
  // field keeps the one entry from construction.
  EXPECT_EQ(static_cast<QvLOD*>(sep->getChild(1))->range.valueCount, 0);
  EXPECT_EQ(static_cast<QvLOD*>(sep->getChild(2))->range.valueCount, 1);
  QvZelAssembly* za = static_cast<QvZelAssembly*>(sep->getChild(3));
  EXPECT_STREQ(za->type.value.getString(), "bolt");
  // Differs from the default of 1, so this proves that the value was read.
  EXPECT_EQ(za->visibility.value, 0);
  EXPECT_EQ(static_cast<QvCoordinate3*>(sep->getChild(4))->point.valueCount, 3);
  QvIndexedFaceSet* ifs = static_cast<QvIndexedFaceSet*>(sep->getChild(5));
  EXPECT_EQ(ifs->coordIndex.valueCount, 4);
  // The closing -1 is stored like the other indices, which is why three corners give a count of 4.
  EXPECT_EQ(ifs->coordIndex.values[3], -1);
  EXPECT_EQ(ifs->materialIndex.valueCount, 1);
  EXPECT_TRUE(same3(static_cast<QvNormal*>(sep->getChild(6))->vector.values, 0, 0, 1));
}

// The flag on image follows the file name and not just whether image was given. The second row is
// the telling one: the image is read and its byte is stored, yet the field still counts as default
// because a file name is present. Without a file name the same image clears the flag.
TEST(Catalogue, Texture2FilenameMarksImageDefault) {
  struct Row {
    const char* body;
    int imageDefault;
    // Width times height times components, so 1 for the 1 by 1 image with one component.
    size_t imageBytes;
  } rows[] = {
      {"Texture2 { filename \"wood.jpg\" }", 1, 0},
      {"Texture2 { filename \"wood.jpg\" image 1 1 1 0xFF }", 1, 1},
      {"Texture2 { image 1 1 1 0xFF }", 0, 1},
      {"Texture2 { }", 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    parsertest::ReadResult got = readText(std::string(kHeader) + r.body);
    ASSERT_EQ(got.ok, 1);
    QvTexture2* t = static_cast<QvTexture2*>(static_cast<QvGroup*>(got.root)->getChild(0));
    EXPECT_EQ(t->image.isDefault(), r.imageDefault);
    // Checked apart from the flag, because a field marked as default may still hold pixels.
    EXPECT_EQ(t->image.getByteCount(), r.imageBytes);
  }
}

}  // namespace
