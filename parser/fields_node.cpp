// Node fields and the unsigned list of the lenient profile's node types.
#include "parser/fields_node.h"

#include <cstdlib>
#include <cstring>

#include "parser/input.h"
#include "parser/skip.h"

namespace zelvrml::parser {

// An empty word means that the next character cannot start a name, so it is read only to be quoted
// in the message and then put back. On success node may still be null, so callers must test it
// before use.
int readFieldNode(QvInput* in, QvNode*& node) {
  node = nullptr;
  QvName word;
  in->read(word, 1);
  if (!word) {
    char c;
    if (in->read(c)) {
      reportReadError(in, "Expected a node, NULL or USE but got '%c'", c);
      in->putBack(c);
    } else {
      reportReadError(in, "Expected a node, NULL or USE but got EOF");
    }
    return 0;
  }
  if (word == "NULL") return 1;
  if (word == "USE") {
    int skipped = 0;
    node = QvNode::readReference(in, skipped);
    // A USE that gives no node still counts as read when readReference sets skipped; otherwise a
    // null result fails the read.
    return node != nullptr || skipped ? 1 : 0;
  }
  if (!QvNode::readNode(in, word, node)) {
    // The failed read may have left a node behind, and callers drop their pointer on 0, so its
    // reference is released here.
    LenientFileScope::releaseAfterRead(node);
    node = nullptr;
    return 0;
  }
  return 1;
}

QvField* createLenientFieldOfType(const QvName& typeName) {
  const char* t = typeName.getString();
  if (std::strcmp(t, "SFNode") == 0) return new QvSFNode;
  if (std::strcmp(t, "MFNode") == 0) return new QvMFNode;
  if (std::strcmp(t, "MFUInt32") == 0) return new QvMFUInt32;
  if (std::strcmp(t, "SFInt32") == 0) return new QvSFLong;
  if (std::strcmp(t, "MFInt32") == 0) return new QvMFLong;
  return nullptr;
}

}  // namespace zelvrml::parser

QvSFNode::~QvSFNode() { setValue(nullptr); }

// The new pointer is stored before the old node is released, so value never refers to a node that
// is being released.
void QvSFNode::setValue(QvNode* node) {
  QvNode* old = value;
  value = node;
  zelvrml::parser::LenientFileScope::releaseAfterRead(old);
}

// The node is read into a local first, so a failed read leaves the previous value in place, unlike
// QvMFNode::parseValue, which clears its list at the start.
int QvSFNode::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  QvNode* node = nullptr;
  if (!zelvrml::parser::readFieldNode(in, node)) return 0;
  setValue(node);
  return 1;
}

QvMFNode::~QvMFNode() {
  if (ownsList) delete nodes;
}

void QvMFNode::clear() {
  for (int i = 0; i < nodes->getLength(); ++i)
    zelvrml::parser::LenientFileScope::releaseAfterRead(nodes->get(i));
  nodes->truncate(0);
}

// clear() empties the list held so far, even a borrowed one; the nodes in the new list are
// untouched. With ownsList at 0 the destructor leaves the list to its owner.
void QvMFNode::useList(QvNodeRefList* list) {
  clear();
  if (ownsList) delete nodes;
  nodes = list;
  ownsList = 0;
}

int QvMFNode::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  clear();
  char c;
  if (!in->read(c)) {
    reportReadError(in, "Expected a node, NULL or USE but got EOF");
    return 0;
  }
  if (c != '[') {
    in->putBack(c);
    QvNode* node = nullptr;
    if (!zelvrml::parser::readFieldNode(in, node)) return 0;
    if (node != nullptr) nodes->append(node);
    return 1;
  }
  for (;;) {
    if (!in->read(c)) {
      reportReadError(in, "Expected '%c' but got EOF in a node list", ']');
      return 0;
    }
    if (c == ']') return 1;
    // Commas are skipped wherever they stand, so `[ , NULL,, USE a ]` is accepted. NULL appends
    // nothing, so getNum() can be smaller than the number of items written.
    if (c == ',') continue;
    in->putBack(c);
    QvNode* node = nullptr;
    if (!zelvrml::parser::readFieldNode(in, node)) return 0;
    if (node != nullptr) nodes->append(node);
  }
}

QvMFUInt32::QvMFUInt32() : values(nullptr) {
  void* storage = nullptr;
  resizePlain(storage, 1, sizeof(uint32_t), 64);
  values = static_cast<uint32_t*>(storage);
  if (values != nullptr) values[0] = 0;
}

QvMFUInt32::~QvMFUInt32() { std::free(values); }

int QvMFUInt32::resizeStorage(int n) {
  // resizePlain takes a void*&, which a uint32_t* cannot bind to, hence the local. It is copied
  // back even when ok is 0, so values always matches what resizePlain left.
  void* storage = values;
  const int ok = resizePlain(storage, n, sizeof(uint32_t), 64);
  values = static_cast<uint32_t*>(storage);
  return ok;
}

void QvMFUInt32::trimStorage() {
  void* storage = values;
  trimPlain(storage, sizeof(uint32_t));
  values = static_cast<uint32_t*>(storage);
}

// The slot at index must already exist, because no bounds are checked here.
int QvMFUInt32::parseOneValue(QvInput* in, int index) {
  unsigned long v;
  if (in == nullptr || !in->read(v)) return 0;
  values[index] = static_cast<uint32_t>(v);
  return 1;
}
