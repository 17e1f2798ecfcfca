// Fields of the lenient profile's node types: fields that hold nodes
// (SFNode, MFNode, as VRML97 and Inventor write them) and the unsigned list
// of Inventor's packed colours (MFUInt32).
//
// Usage: a node field holds references to its nodes (one each) and releases
// them when it is destroyed or given a new value; readers walk them like
// children (QvSFNode::value, QvMFNode::getNum / getNode).
//
// Syntax: an SFNode value is NULL, USE name, or a node (with DEF); an MFNode
// value is one such node, or `[ ]` around any number of them with optional
// commas. Nodes inside fields count towards the nesting limit like children.
#pragma once

#include <cstdint>

#include "parser/fields.h"
#include "parser/node.h"
#include "platform/api.h"

class ZEL_VRML_API QvSFNode : public QvField {
 public:
  QvSFNode() : value(nullptr) {}
  ~QvSFNode() override;
  int parseValue(QvInput* in) override;
  // Takes over one reference of `node` (may be null), releasing the old one.
  void setValue(QvNode* node);

  QvNode* value;
};

class ZEL_VRML_API QvMFNode : public QvField {
 public:
  QvMFNode() : nodes(new QvNodeRefList), ownsList(1) {}
  ~QvMFNode() override;
  int parseValue(QvInput* in) override;
  int getNum() const { return nodes->getLength(); }
  QvNode* getNode(int i) const { return nodes->get(i); }
  // Drops every node.
  void clear();
  // Keeps the nodes in `list` (a group's child list, which owns them)
  // instead of a list of its own.
  void useList(QvNodeRefList* list);

 private:
  QvNodeRefList* nodes;
  int ownsList;
};

// Unsigned 32-bit integers (decimal, 0x hexadecimal or octal); one value 0
// after construction, like the other lists.
class ZEL_VRML_API QvMFUInt32 : public QvMField {
 public:
  QvMFUInt32();
  ~QvMFUInt32() override;
  uint32_t* values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

namespace zelvrml::parser {

// The fields that only the lenient profile's `fields [ ... ]` lists know:
// SFNode, MFNode, MFUInt32, and SFInt32 / MFInt32 as SFLong / MFLong. A new
// heap field, or null for any other type name.
QvField* createLenientFieldOfType(const QvName& typeName);

// Reads one node for a node field: NULL (gives null), USE, or a node with
// its body. 1 with `node` set (null for NULL or a USE that adds nothing), or
// 0 after reporting why.
int readFieldNode(QvInput* in, QvNode*& node);

}  // namespace zelvrml::parser
