// QvNode: reference counting, naming and the node name dictionary; node
// syntax with DEF, USE and NULL; groups and their children; unknown nodes;
// QvDB, the whole-file reader.
#include "parser/node.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "parser/fields.h"
#include "parser/input.h"
#include "parser/node_tables.h"
#include "parser/skip.h"
#include "platform/messages.h"

using zelvrml::parser::LenientFileScope;
using zelvrml::parser::lenientProfile;
using zelvrml::parser::readWarning;

QvDict* QvNode::nameDict = nullptr;
const char* QvDB::versionString = "Reference VRML Parser 1.0";

namespace {

constexpr size_t kMessageSize = 1024;

// Nodes whose last reference went while another node was being destroyed,
// linked through nextRelease, and whether a release is running on this
// thread. The outermost release destroys them one by one, so that releasing
// a graph of any depth takes no recursion.
thread_local QvNode* pendingRelease = nullptr;
thread_local bool releaseRunning = false;

// The name dictionary is shared by every thread: its operations hold this.
std::mutex& nameDictMutex() {
  static std::mutex mutex;
  return mutex;
}

// The name dictionary operations by key, so that callers holding a QvName
// need not intern its text again.
void addNameByKey(QvNode* node, unsigned long key) {
  QvNode::init();
  std::lock_guard<std::mutex> lock(nameDictMutex());
  QvDict* nameDict = QvNode::nameDict;
  void* value;
  QvPointerList* list;
  if (nameDict->find(key, value)) {
    list = static_cast<QvPointerList*>(value);
  } else {
    list = new QvPointerList;
    nameDict->enter(key, list);
  }
  node->nameIndex = list->getLength();
  list->append(node);
}

// 1 when the node was in the list of the name, 0 when it was not.
int takeNameByKey(QvNode* node, unsigned long key) {
  std::lock_guard<std::mutex> lock(nameDictMutex());
  QvDict* nameDict = QvNode::nameDict;
  if (nameDict == nullptr) return 1;
  void* value;
  if (!nameDict->find(key, value)) return 1;
  QvPointerList* list = static_cast<QvPointerList*>(value);
  // The node usually knows its position; the list order carries no meaning,
  // so the last node takes the freed place and removal stays constant time
  // however many nodes share a name.
  int i = node->nameIndex;
  if (i < 0 || i >= list->getLength() || (*list)[i] != node) i = list->find(node);
  if (i < 0) return 0;
  const int last = list->getLength() - 1;
  if (i != last) {
    QvNode* moved = static_cast<QvNode*>((*list)[last]);
    list->set(i, moved);
    moved->nameIndex = i;
  }
  list->truncate(last);
  node->nameIndex = -1;
  return 1;
}

void removeNameByKey(QvNode* node, unsigned long key, const char* text) {
  if (!takeNameByKey(node, key)) {
    char message[kMessageSize];
    std::snprintf(message, sizeof message,
                  "QvNode::remomeName Name %s node %p is not in dictionary", text,
                  static_cast<void*>(node));
    char defaultText[kMessageSize + 1];
    std::snprintf(defaultText, sizeof defaultText, "%s\n", message);
    zelvrml::messages::Emit(ZEL_VRML_WARNING, 0, message, defaultText, stderr);
  }
}

// The node a USE names, with one more reference, or null after reporting
// why not. In the lenient profile a name defined only inside skipped text
// gives null with `skipped` set, after a warning: the USE adds nothing.
QvNode* usedNode(QvInput* in, int& skipped) {
  skipped = 0;
  QvName refName;
  if (!in->read(refName, 0)) {
    reportReadError(in, "Premature end of file after USE");
    return nullptr;
  }
  QvNode* node = in->findReference(refName);
  if (node == nullptr) {
    const LenientFileScope* scope = lenientProfile() ? LenientFileScope::of(in) : nullptr;
    if (scope != nullptr && scope->isSkippedName(refName.getString())) {
      readWarning(in, in->getLineNumber(),
                  "USE of \"%s\", defined only in skipped text, adds nothing", refName.getString());
      skipped = 1;
      return nullptr;
    }
    reportReadError(in, "Unknown reference \"%s\"", refName.getString());
    return nullptr;
  }
  // The node's body is still open: using it here would make it its own
  // descendant, a cycle no traversal could finish.
  if (node->bodyBeingRead) {
    reportReadError(in, "USE of \"%s\" inside its own definition", refName.getString());
    return nullptr;
  }
  node->ref();
  return node;
}

// In the lenient profile, an unknown node whose `isA` field names a
// grouping type of the catalogue is replaced by a node of that type holding
// its children, so that they convert as that type's. Returns the node to
// keep (the same one otherwise).
QvNode* nodeOfItsKind(QvInput* in, QvNode* node, const QvName& definedName) {
  QvUnknownNode* unknown = dynamic_cast<QvUnknownNode*>(node);
  if (unknown == nullptr || unknown->bodySkipped) return node;
  QvFieldData* data = unknown->getFieldData();
  for (int i = 0; i < data->getNumFields(); ++i) {
    if (!(data->getFieldName(i) == "isA")) continue;
    const QvMFString* isA = dynamic_cast<const QvMFString*>(data->getField(unknown, i));
    const QvSFString* single = dynamic_cast<const QvSFString*>(data->getField(unknown, i));
    const int count = isA != nullptr ? isA->valueCount : single != nullptr ? 1 : 0;
    for (int k = 0; k < count; ++k) {
      const QvString& typeText = isA != nullptr ? *isA->values[k] : single->value;
      QvNode* known = QvNode::createInstanceFromName(QvName(typeText.getString()));
      if (known == nullptr) continue;
      if (known->children == nullptr) {  // a leaf type: no children to convert
        known->removeReference();
        continue;
      }
      QvChildList* held = known->children;
      known->children = unknown->children;
      unknown->children = held;
      if (!!definedName) in->addReference(definedName, known);
      unknown->removeReference();
      return known;
    }
  }
  return node;
}

}  // namespace

// ---------------------------------------------------------------- base

QvNode::QvNode()
    : children(nullptr),
      builtInType(0),
      name(new QvName),
      cachedRep(nullptr),
      refCount(1),
      bodyBeingRead(0),
      nameIndex(-1),
      sourceLine(0),
      nextRelease(nullptr) {}

QvNode::~QvNode() {
  if (!!*name) removeNameByKey(this, name->key(), name->getString());
  delete name;
  name = nullptr;
  children = nullptr;
  cachedRep = nullptr;
}

void QvNode::removeReference() {
  if (--refCount > 0) return;
  if (releaseRunning) {
    nextRelease = pendingRelease;
    pendingRelease = this;
    return;
  }
  releaseRunning = true;
  delete this;
  while (pendingRelease != nullptr) {
    QvNode* next = pendingRelease;
    pendingRelease = next->nextRelease;
    delete next;
  }
  releaseRunning = false;
}

// The shared tables, built once for the process on whichever thread comes
// first; every later call only reads them.
void QvNode::init() {
  static std::once_flag once;
  std::call_once(once, [] {
    {
      std::lock_guard<std::mutex> lock(nameDictMutex());
      if (nameDict == nullptr) nameDict = new QvDict(QvDict::kDefaultBuckets);
    }
    zelvrml::parser::buildNodeTables();
    QvNameEntry::freezeKeywords();
  });
}

void QvNode::addName(QvNode* node, const char* text) { addNameByKey(node, QvName(text).key()); }

void QvNode::removeName(QvNode* node, const char* text) {
  removeNameByKey(node, QvName(text).key(), text);
}

const QvPointerList* QvNode::findNodesNamed(const QvName& n) {
  std::lock_guard<std::mutex> lock(nameDictMutex());
  if (nameDict == nullptr) return nullptr;
  void* value;
  nameDict->find(n.key(), value);
  return static_cast<const QvPointerList*>(value);
}

void QvNode::releaseNameDict() {
  if (nameDict == nullptr) return;
  nameDict->applyToAll(
      [](unsigned long, void* value, void*) { delete static_cast<QvPointerList*>(value); },
      nullptr);
  delete nameDict;
  nameDict = nullptr;
}

void QvNode::setName(const QvName& newName) {
  if (!!*name) removeNameByKey(this, name->key(), name->getString());
  const char* text = newName.getString();
  bool valid = true;
  if (text[0] != '\0') {
    valid = QvName::isNodeNameStartChar(text[0]) != 0;
    for (const char* p = text + 1; valid && *p != '\0'; ++p)
      valid = QvName::isNodeNameChar(*p) != 0;
  }
  if (valid) {
    *name = newName;
  } else {
    // Rebuild: a leading _ when the first character cannot start a name, and
    // every character that cannot be in a name replaced by _.
    const size_t length = std::strlen(text);
    char* rebuilt = new char[length + 2];
    size_t n = 0;
    if (!QvName::isNodeNameStartChar(text[0])) rebuilt[n++] = '_';
    for (size_t i = 0; i < length; ++i)
      rebuilt[n++] = QvName::isNodeNameChar(text[i]) ? text[i] : '_';
    rebuilt[n] = '\0';
    *name = QvName(rebuilt);
    delete[] rebuilt;
  }
  if (!!*name) addNameByKey(this, name->key());
}

// ---------------------------------------------------------------- reading

int QvNode::read(QvInput* in, QvNode*& node) {
  node = nullptr;
  if (in == nullptr) return 1;
  for (;;) {
    QvName word;
    in->read(word, 1);
    if (!word) return 1;
    if (word == "NULL") return 1;
    if (word == "USE") {
      int skipped;
      node = usedNode(in, skipped);
      if (skipped) continue;  // the USE adds nothing: read what follows
      return node != nullptr ? 1 : 0;
    }
    return readNode(in, word, node);
  }
}

QvNode* QvNode::readReference(QvInput* in) {
  int skipped;
  return usedNode(in, skipped);
}

QvNode* QvNode::readReference(QvInput* in, int& skippedUse) { return usedNode(in, skippedUse); }

int QvNode::readNode(QvInput* in, QvName& typeName, QvNode*& node) {
  if (in == nullptr) return 0;
  node = nullptr;
  QvName definedName;
  if (typeName == "DEF") {
    // Both words are read before any of them is judged, so every message
    // carries the line after the type name.
    const int gotName = in->read(definedName, 0);
    in->read(typeName, 1);
    bool reported = false;
    if (!gotName) {
      reportReadError(in, "Premature end of file after %s", "DEF");
      reported = true;
    }
    if (!definedName) {
      reportReadError(in, "No name given after %s", "DEF");
      reported = true;
    }
    if (!typeName) {
      reportReadError(in, "Invalid definition of %s", definedName.getString());
      return 0;
    }
    if (reported) return 0;
  }
  const int typeNameLine = in->getLineNumber();
  if (LenientFileScope* scope = LenientFileScope::of(in)) scope->typeNameLine = typeNameLine;
  if (in->nodeDepth >= kMaxNestingDepth) {
    reportReadError(in, "Nodes nested deeper than %d levels", kMaxNestingDepth);
    return 0;
  }
  char c;
  if (!in->read(c)) {
    reportReadError(in, "Expected '%c'; got EOF", '{');
    return 0;
  }
  if (c != '{') {
    reportReadError(in, "Expected '%c'; got '%c'", '{', c);
    return 0;
  }
  ++in->nodeDepth;
  const int ok = readNodeInstance(in, typeName, definedName, node);
  --in->nodeDepth;
  if (node) node->sourceLine = typeNameLine;
  if (!ok) {
    flushInput(in);
    return 0;
  }
  if (!in->read(c)) {
    reportReadError(in, "Expected '%c'; got EOF", '}');
    return 0;
  }
  if (c != '}') {
    reportReadError(in, "Expected '%c'; got '%c'", '}', c);
    return 0;
  }
  return 1;
}

int QvNode::readNodeInstance(QvInput* in, const QvName& typeName, const QvName& definedName,
                             QvNode*& node) {
  if (in == nullptr) return 0;
  node = createInstance(in, typeName);
  if (node == nullptr) return 0;
  if (!!definedName) in->addReference(definedName, node);
  node->bodyBeingRead = 1;
  const int ok = node->readInstance(in);
  node->bodyBeingRead = 0;
  if (ok && !node->builtInType && lenientProfile()) node = nodeOfItsKind(in, node, definedName);
  return ok;
}

QvNode* QvNode::createInstance(QvInput* in, const QvName& typeName) {
  QvNode* node = createInstanceFromName(typeName);
  if (node != nullptr || in == nullptr) return node;
  if (lenientProfile()) {
    // Only an identifier is taken, so that a body starting with its closing
    // brace (or anything else) stays whole for the skip.
    QvName first;
    in->read(first, 1);
    QvUnknownNode* unknown = new QvUnknownNode;
    unknown->setTypeName(typeName.getString());
    if (first == "fields") {
      in->putBack("fields");
      return unknown;
    }
    if (!!first) in->putBack(first.getString());
    const LenientFileScope* scope = LenientFileScope::of(in);
    readWarning(in, scope != nullptr ? scope->typeNameLine : in->getLineNumber(),
                "Unknown node type \"%s\" skipped", typeName.getString());
    unknown->bodySkipped = 1;
    return unknown;
  }
  QvString word;
  if (!in->read(word) || word != "fields") {
    reportReadError(in, "Unknown class \"%s\"", typeName.getString());
    return nullptr;
  }
  QvUnknownNode* unknown = new QvUnknownNode;
  unknown->setTypeName(typeName.getString());
  in->putBack("fields");
  return unknown;
}

void QvNode::flushInput(QvInput* in) {
  int level = 1;
  char c;
  while (level > 0 && in->get(c)) {
    if (c == '}')
      --level;
    else if (c == '{')
      ++level;
    else if (c == '\n')
      in->incrementLineNumber();
  }
}

int QvNode::readInstance(QvInput* in) {
  QvFieldData* data = getFieldData();
  QvName word;
  in->read(word, 1);
  if (word == "fields") {
    if (data == nullptr) return 1;
    if (!data->readFieldSpecification(in, this)) {
      reportReadError(in, "Bad field specifications for node");
      return 0;
    }
  } else if (!!word) {
    in->putBack(word.getString());
  }
  if (data == nullptr) return 1;
  return data->readFields(in, this, 1);
}

// ---------------------------------------------------------------- lists and groups

QvNodeRefList::~QvNodeRefList() {
  for (int i = 0; i < count; ++i)
    if (items[i] != nullptr) static_cast<QvNode*>(items[i])->removeReference();
}

QvFieldData* QvGroup::fieldData = nullptr;
int QvGroup::firstInstance = 1;

QvGroup::QvGroup() {
  children = new QvChildList;
  zelvrml::parser::beginConstruction(fieldData, firstInstance, this);
}

QvGroup::~QvGroup() {
  delete children;
  children = nullptr;
}

int QvGroup::getNumChildren() const { return children->getLength(); }

QvNode* QvGroup::getChild(int i) const { return children->get(i); }

int QvGroup::readInstance(QvInput* in) {
  QvFieldData* data = getFieldData();
  if (!builtInType) {
    QvName word;
    in->read(word, 1);
    if (word == "fields") {
      if (data == nullptr) return 0;
      if (!data->readFieldSpecification(in, this)) {
        reportReadError(in, "Bad field specifications for node");
        return 0;
      }
    } else if (!!word) {
      in->putBack(word.getString());
    }
  }
  if (data == nullptr) return 0;
  if (!data->readFields(in, this, 0)) return 0;
  return readChildren(in);
}

int QvGroup::readChildren(QvInput* in) {
  for (;;) {
    QvNode* child = nullptr;
    if (!QvNode::read(in, child)) {
      if (child != nullptr) child->removeReference();
      return 0;
    }
    if (child == nullptr) return 1;
    children->append(child);
  }
}

// ---------------------------------------------------------------- unknown nodes

QvUnknownNode::QvUnknownNode() : ownFieldData(new QvFieldData), bodySkipped(0) { builtInType = 0; }

QvUnknownNode::~QvUnknownNode() {
  for (int i = 0; i < ownFieldData->getNumFields(); ++i) delete ownFieldData->getField(this, i);
  delete ownFieldData;
  ownFieldData = nullptr;
}

void QvUnknownNode::setTypeName(const char* typeName) { typeNameText = typeName; }

int QvUnknownNode::readInstance(QvInput* in) {
  if (!bodySkipped) return QvGroup::readInstance(in);
  // At the end of the data the missing brace is reported by the caller.
  zelvrml::parser::skipNodeBody(in);
  return 1;
}

// ---------------------------------------------------------------- QvDB

void QvDB::init() { QvNode::init(); }

int QvDB::read(QvInput* in, QvNode*& root) {
  if (in == nullptr) return 0;
  if (!in->checkHeader()) return 0;
  init();
  const int lenient = lenientProfile();
  LenientFileScope scope(in);
  QvGroup* top = new QvGroup;
  QvNode* node = nullptr;
  bool stopped = false;
  while (!in->eof()) {
    const int ok = QvNode::read(in, node);
    // Lenient: nothing left to read (only comments, or a USE that added
    // nothing at the end) ends the file as well.
    if (ok && node == nullptr && lenient && in->eof()) break;
    if (!ok || node == nullptr) {
      stopped = true;
      break;
    }
    top->getChildren()->append(node);
    node = nullptr;
    in->skipWhiteSpace();
  }
  if (top->getNumChildren() == 0 && lenient && !stopped) {
    readWarning(in, in->getLineNumber(), "The file holds no nodes: the scene is empty");
    root = top;
    return 1;
  }
  if (top->getNumChildren() == 0) {
    reportReadError(in, "VRML files does not contain any recognized nodes");
    top->removeReference();
    if (node != nullptr) node->removeReference();
    root = nullptr;
    return 0;
  }
  int result = 1;
  if (stopped) {
    reportReadError(in, "VRML files partialy read");
    if (node != nullptr) node->removeReference();
    result = 0;
  }
  // A compressed source can fail after its whole text was delivered (a bad
  // checksum or a cut trailer): the error is reported, and the read fails.
  if (in->hasSourceError()) result = 0;
  if (top->getNumChildren() != 1 && !lenient)
    reportReadError(in, "WARNING : This file contains more than one node");
  root = top;
  return result;
}

int QvDB::readFile(FILE* f, QvNode*& root) {
  root = nullptr;
  if (f == nullptr) return 0;
  QvInput* in = new QvInput;
  in->setFilePointer(f);
  const int result = read(in, root);
  delete in;
  return result;
}

int QvDB::readBuffer(const char* data, size_t size, QvNode*& root) {
  root = nullptr;
  QvInput* in = new QvInput;
  in->setBuffer(data, size);
  const int result = read(in, root);
  delete in;
  return result;
}
