// Internal helpers of the node catalogue, shared by the files that define
// node classes: the construction protocol of a class's field table, the
// choice tables that several classes declare, and the lookup of the lenient
// profile's extra node types. Not part of the library's interface.
#ifndef ZELVRML_PARSER_NODE_TABLES_H
#define ZELVRML_PARSER_NODE_TABLES_H

#include "parser/fields.h"
#include "parser/node.h"

namespace zelvrml_parser {

// First step of every constructor: the class table is created by the first
// construction and closed by the second; later constructions only read it.
// QvDB::init makes both constructions of every catalogue class once, under
// a once-flag, so that constructions on several threads never write here.
inline void beginConstruction(QvFieldData*& data, int& firstInstance, QvNode* node) {
  if (data == nullptr)
    data = new QvFieldData;
  else if (firstInstance)
    firstInstance = 0;
  node->builtInType = 1;
}

inline void addField(QvNode* node, QvFieldData* data, int firstInstance, const char* name,
                     QvField& field) {
  if (firstInstance) data->declareField(node, name, &field);
  field.attachTo(node);
}

inline void setChoices(const QvFieldData* data, const char* typeName, QvSFEnum& field) {
  data->lookupEnumType(typeName, field.choiceCount, field.choiceValues, field.choiceNames);
}

inline void setRotation(QvSFRotation& r) {
  r.axis[0] = 0.0f;
  r.axis[1] = 0.0f;
  r.axis[2] = 1.0f;
  r.angle = 0.0f;
}

inline void setVec3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// The eight choices of the "Binding" type (QvBinding), in their order.
void declareBindingChoices(QvFieldData* data);
// ON, OFF, AUTO of the "CullEnabled" type (QvCullEnabled).
void declareCullChoices(QvFieldData* data);

struct CatalogueRow {
  const char* typeName;
  QvNode* (*make)();
};

// The node types that only the lenient profile knows (Inventor and
// VRML97-style nodes, and the lenient forms of VRML 1.0 types with extra
// fields), looked up before the VRML 1.0 catalogue.
const CatalogueRow* inventorCatalogue(int& count);
const CatalogueRow* vrml97Catalogue(int& count);

// Builds the class tables of every catalogue class and the type lookup of
// both profiles; called once, by QvNode::init.
void buildNodeTables();

}  // namespace zelvrml_parser

#endif  // ZELVRML_PARSER_NODE_TABLES_H
