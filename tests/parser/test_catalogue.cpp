// The node catalogue: every type name, defaults, choice tables, shared field
// tables and Texture2's reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/parser/support_parse.h"

namespace {

using parsertest::kHeader;
using parsertest::readError;
using parsertest::readText;

struct TypeRow {
  const char* typeName;
  bool group;
  std::vector<const char*> fields;  // declaration order
};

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
  ASSERT_EQ(catalogue().size(), 37u);
  for (const TypeRow& row : catalogue()) {
    SCOPED_TRACE(row.typeName);
    QvNode* node = QvNode::createInstanceFromName(QvName(row.typeName));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isBuiltIn(), 1);
    EXPECT_EQ(node->getRefCount(), 1);
    EXPECT_TRUE(!node->getName());
    EXPECT_EQ(dynamic_cast<QvGroup*>(node) != nullptr, row.group);
    EXPECT_EQ(node->children != nullptr, row.group);
    EXPECT_EQ(parsertest::typeName(node), row.typeName);
    QvFieldData* data = node->getFieldData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->getNumFields(), static_cast<int>(row.fields.size()));
    for (size_t i = 0; i < row.fields.size(); ++i) {
      EXPECT_TRUE(data->getFieldName(static_cast<int>(i)) == row.fields[i]) << "field " << i;
      QvField* f = data->getField(node, static_cast<int>(i));
      EXPECT_EQ(f->getContainer(), node);
      EXPECT_EQ(f->isDefault(), 1);
    }
    // A second node shares the table and declares nothing more.
    QvNode* second = QvNode::createInstanceFromName(QvName(row.typeName));
    EXPECT_EQ(second->getFieldData(), data);
    EXPECT_EQ(data->getNumFields(), static_cast<int>(row.fields.size()));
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
  for (const char* n : {"group", "cube", "SEPARATOR", "Separator2", "", "VRMLShape"})
    EXPECT_EQ(QvNode::createInstanceFromName(QvName(n)), nullptr) << n;
}

bool same3(const float* v, float a, float b, float c) {
  return v[0] == a && v[1] == b && v[2] == c;
}

TEST(Catalogue, Defaults) {
  QvDB::init();
  auto make = [](const char* n) { return QvNode::createInstanceFromName(QvName(n)); };

  QvMaterial* m = static_cast<QvMaterial*>(make("Material"));
  EXPECT_TRUE(same3(m->ambientColor.values, 0.2f, 0.2f, 0.2f));
  EXPECT_TRUE(same3(m->diffuseColor.values, 0.2f, 0.2f, 0.2f));
  EXPECT_TRUE(same3(m->specularColor.values, 0, 0, 0));
  EXPECT_TRUE(same3(m->emissiveColor.values, 0, 0, 0));
  EXPECT_EQ(m->shininess.values[0], 0.2f);
  EXPECT_EQ(m->transparency.values[0], 0.0f);
  for (QvMField* f :
       std::vector<QvMField*>{&m->ambientColor, &m->diffuseColor, &m->shininess, &m->transparency})
    EXPECT_EQ(f->valueCount, 1);
  m->unref();

  QvIndexedFaceSet* ifs = static_cast<QvIndexedFaceSet*>(make("IndexedFaceSet"));
  EXPECT_EQ(ifs->coordIndex.valueCount, 1);
  EXPECT_EQ(ifs->coordIndex.values[0], 0);
  EXPECT_EQ(ifs->materialIndex.values[0], -1);
  EXPECT_EQ(ifs->normalIndex.values[0], -1);
  EXPECT_EQ(ifs->textureCoordIndex.values[0], -1);
  ifs->unref();

  QvPerspectiveCamera* pc = static_cast<QvPerspectiveCamera*>(make("PerspectiveCamera"));
  uint32_t bits;
  std::memcpy(&bits, &pc->heightAngle.value, sizeof bits);
  EXPECT_EQ(bits, 0x3F490FDBu);
  EXPECT_TRUE(same3(pc->position.value, 0, 0, 1));
  EXPECT_TRUE(same3(pc->orientation.axis, 0, 0, 1));
  EXPECT_EQ(pc->orientation.angle, 0.0f);
  EXPECT_EQ(pc->focalDistance.value, 5.0f);
  pc->unref();

  QvSpotLight* sl = static_cast<QvSpotLight*>(make("SpotLight"));
  std::memcpy(&bits, &sl->cutOffAngle.value, sizeof bits);
  EXPECT_EQ(bits, 0x3F490FDBu);
  EXPECT_EQ(sl->on.value, 1);
  EXPECT_TRUE(same3(sl->direction.value, 0, 0, -1));
  EXPECT_TRUE(same3(sl->location.value, 0, 0, 1));
  sl->unref();

  QvFontStyle* fs = static_cast<QvFontStyle*>(make("FontStyle"));
  EXPECT_EQ(fs->size.value, 10.0f);
  EXPECT_EQ(fs->style.value, 1);
  EXPECT_EQ(fs->family.value, 0);
  fs->unref();

  QvMatrixTransform* mt = static_cast<QvMatrixTransform*>(make("MatrixTransform"));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mt->matrix.value[r][c], r == c ? 1.0f : 0.0f);
  mt->unref();

  QvInfo* info = static_cast<QvInfo*>(make("Info"));
  EXPECT_STREQ(info->string.value.getString(), "<Undefined info>");
  info->unref();

  QvAsciiText* at = static_cast<QvAsciiText*>(make("AsciiText"));
  EXPECT_EQ(at->string.valueCount, 1);
  EXPECT_STREQ(at->string.values[0]->getString(), "");
  EXPECT_EQ(at->spacing.value, 1.0f);
  EXPECT_EQ(at->width.values[0], 0.0f);
  at->unref();

  struct Simple {
    const char* type;
    int fieldIndex;
    float expected[3];
    int count;  // number of floats to compare
  } simple[] = {
      {"Cone", 1, {1}, 1},
      {"Cone", 2, {2}, 1},
      {"Cube", 0, {2}, 1},
      {"Cube", 2, {2}, 1},
      {"Cylinder", 1, {1}, 1},
      {"Cylinder", 2, {2}, 1},
      {"Sphere", 0, {1}, 1},
      {"ShapeHints", 3, {0.5f}, 1},
      {"OrthographicCamera", 3, {2}, 1},
      {"Scale", 0, {1, 1, 1}, 3},
      {"Translation", 0, {0, 0, 0}, 3},
      {"Coordinate3", 0, {0, 0, 0}, 3},
      {"Normal", 0, {0, 0, 1}, 3},
      {"LOD", 0, {0}, 1},
      {"TextureCoordinate2", 0, {0, 0}, 2},
      {"Texture2Transform", 2, {1, 1}, 2},
      {"Transform", 2, {1, 1, 1}, 3},
      {"DirectionalLight", 2, {1, 1, 1}, 3},
      {"PointLight", 3, {0, 0, 1}, 3},
      {"DirectionalLight", 1, {1}, 1},
  };
  for (const Simple& s : simple) {
    SCOPED_TRACE(testing::Message() << s.type << " field " << s.fieldIndex);
    QvNode* n = make(s.type);
    QvField* f = n->getFieldData()->getField(n, s.fieldIndex);
    const float* v = nullptr;
    if (auto* sf = dynamic_cast<QvSFFloat*>(f)) v = &sf->value;
    if (auto* v3 = dynamic_cast<QvSFVec3f*>(f)) v = v3->value;
    if (auto* c3 = dynamic_cast<QvSFColor*>(f)) v = c3->value;
    if (auto* v2 = dynamic_cast<QvSFVec2f*>(f)) v = v2->value;
    if (auto* m3 = dynamic_cast<QvMFVec3f*>(f)) v = m3->values;
    if (auto* mf = dynamic_cast<QvMFFloat*>(f)) v = mf->values;
    if (auto* m2 = dynamic_cast<QvMFVec2f*>(f)) v = m2->values;
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(v[i], s.expected[i]) << "component " << i;
    n->unref();
  }

  struct IntDefault {
    const char* type;
    int fieldIndex;
    int value;
  } ints[] = {
      {"Cone", 0, 3},
      {"Cylinder", 0, 7},
      {"AsciiText", 2, 0},
      {"MaterialBinding", 0, 0},
      {"NormalBinding", 0, 0},
      {"Separator", 0, 2},
      {"ShapeHints", 0, 0},
      {"ShapeHints", 1, 0},
      {"ShapeHints", 2, 1},
      {"Switch", 0, -1},
      {"PointSet", 0, 0},
      {"PointSet", 1, -1},
      {"Texture2", 2, 0},
      {"Texture2", 3, 0},
      {"WWWAnchor", 2, 0},
      {"ZelAssembly", 2, 0},
      {"ZelAssembly", 3, 1},
      {"PointLight", 0, 1},
      {"DirectionalLight", 0, 1},
  };
  for (const IntDefault& d : ints) {
    SCOPED_TRACE(testing::Message() << d.type << " field " << d.fieldIndex);
    QvNode* n = make(d.type);
    QvField* f = n->getFieldData()->getField(n, d.fieldIndex);
    int v = 12345;
    if (auto* e = dynamic_cast<QvSFEnum*>(f)) v = e->value;
    if (auto* l = dynamic_cast<QvSFLong*>(f)) v = l->value;
    if (auto* b = dynamic_cast<QvSFBool*>(f)) v = b->value;
    EXPECT_EQ(v, d.value);
    n->unref();
  }
}

TEST(Catalogue, ChoiceTables) {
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
    if (r.value < 0) {
      EXPECT_EQ(got.ok, 0);
      continue;
    }
    ASSERT_EQ(got.ok, 1);
    QvNode* n = static_cast<QvGroup*>(got.root)->getChild(0);
    // The field named in the body.
    std::string body = r.body;
    const size_t open = body.find('{') + 2;
    const std::string fieldName = body.substr(open, body.find(' ', open) - open);
    QvFieldData* data = n->getFieldData();
    QvSFEnum* field = nullptr;
    for (int i = 0; i < data->getNumFields(); ++i)
      if (data->getFieldName(i) == fieldName.c_str())
        field = dynamic_cast<QvSFEnum*>(data->getField(n, i));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, r.value);
  }
}

TEST(Catalogue, ReadValues) {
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
  QvGroup* sep = static_cast<QvGroup*>(static_cast<QvGroup*>(r.root)->getChild(0));
  QvMaterial* m = static_cast<QvMaterial*>(sep->getChild(0));
  EXPECT_TRUE(same3(m->diffuseColor.values, 0.2f, 0.2f, 0.2f));
  EXPECT_TRUE(same3(m->emissiveColor.values, 1, 0, 0));
  EXPECT_EQ(m->diffuseColor.isDefault(), 1);
  EXPECT_EQ(m->emissiveColor.isDefault(), 0);
  EXPECT_EQ(static_cast<QvLOD*>(sep->getChild(1))->range.valueCount, 0);
  EXPECT_EQ(static_cast<QvLOD*>(sep->getChild(2))->range.valueCount, 1);
  QvZelAssembly* za = static_cast<QvZelAssembly*>(sep->getChild(3));
  EXPECT_STREQ(za->type.value.getString(), "bolt");
  EXPECT_EQ(za->visibility.value, 0);
  EXPECT_EQ(static_cast<QvCoordinate3*>(sep->getChild(4))->point.valueCount, 3);
  QvIndexedFaceSet* ifs = static_cast<QvIndexedFaceSet*>(sep->getChild(5));
  EXPECT_EQ(ifs->coordIndex.valueCount, 4);
  EXPECT_EQ(ifs->coordIndex.values[3], -1);
  EXPECT_EQ(ifs->materialIndex.valueCount, 1);
  EXPECT_TRUE(same3(static_cast<QvNormal*>(sep->getChild(6))->vector.values, 0, 0, 1));
}

TEST(Catalogue, Texture2FilenameMarksImageDefault) {
  struct Row {
    const char* body;
    int imageDefault;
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
    EXPECT_EQ(t->image.getByteCount(), r.imageBytes);
  }
}

}  // namespace
