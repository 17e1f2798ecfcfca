// Node graph of the VRML parser: the node base QvNode, groups with their child
// lists, the node made for an unrecognised type, and QvDB, the file reader.
//
// Usage:
//   QvDB::init();
//   QvInput in; in.setFilePointer(fp);        // or in.setBuffer(data, size)
//   QvNode* root = nullptr;
//   int ok = QvDB::read(&in, root);            // root: a QvGroup of the file's nodes
//   ... use root ...
//   if (root) root->unref();                   // releases the whole graph
//
// Ownership: nodes are reference counted, 1 at creation and one more per USE;
// child lists hold one reference per entry. QvDB::read may hand back a partial
// graph together with a result of 0; the caller releases it as well.
// Bad input: every problem is reported through reportReadError and fails the
// read; a USE of a node inside its own body and nesting deeper than
// QvNode::kMaxNestingDepth are refused, so the graph is always acyclic.
// A graph may still be far deeper than the nesting limit through USE (each
// body using a node defined before it); releasing it never recurses: nodes
// whose last reference goes while another node is destroyed are destroyed
// one after the other by the outermost release.
//
// Reading profile: in the lenient profile (ZelGetVrmlImportProfile()) the
// reader skips what it cannot read (unknown node types without a field list,
// unknown fields, field connections) with a warning, and knows the Inventor
// and VRML97-style node types of real files; the exact profile reads
// VRML 1.0 as it always has.
#pragma once

#include <cstddef>
#include <cstdio>

#include "parser/fields.h"
#include "parser/input.h"
#include "parser/names.h"
#include "platform/api.h"

class QvState;
class QvChildList;
class QvFieldData;

class ZEL_VRML_API QvNode {
 public:
  // Node bodies nested deeper than this fail the read.
  static constexpr int kMaxNestingDepth = 2000;

  QvNode();
  virtual ~QvNode();
  QvNode(const QvNode&) = delete;
  QvNode& operator=(const QvNode&) = delete;

  virtual QvFieldData* getFieldData() const = 0;
  // The import's conversion of the node into reps.
  virtual void traverse(QvState* state) = 0;
  // Reads the body between the braces.
  virtual int readInstance(QvInput* in);
  // The node's VRML type name ("Separator", "Cube"); an unknown node gives
  // the type name written in the file.
  virtual const char* getTypeName() const = 0;

  void ref() { ++refCount; }
  // Drops one reference; destroys the node at 0. Nodes released by that
  // destruction are destroyed afterwards, one at a time, never by recursion.
  void removeReference();
  void unref() { removeReference(); }
  int getRefCount() const { return refCount; }

  const QvName& getName() const { return *name; }
  // Gives the node the name, made valid for node names, in nameDict.
  void setName(const QvName& newName);
  int isBuiltIn() const { return builtInType; }

  static void addName(QvNode* node, const char* name);
  static void removeName(QvNode* node, const char* name);
  // Nodes currently carrying the name, or null.
  static const QvPointerList* findNodesNamed(const QvName& name);
  static void init();
  // Releases nameDict and its lists (library unload).
  static void releaseNameDict();

  static int read(QvInput* in, QvNode*& node);
  static int readNode(QvInput* in, QvName& typeName, QvNode*& node);
  static int readNodeInstance(QvInput* in, const QvName& typeName, const QvName& definedName,
                              QvNode*& node);
  static QvNode* readReference(QvInput* in);
  // The same; in the lenient profile a name defined only inside skipped
  // text gives null with `skippedUse` set (after a warning): nothing to add.
  static QvNode* readReference(QvInput* in, int& skippedUse);
  static QvNode* createInstance(QvInput* in, const QvName& typeName);
  // A node of the catalogue type of that name (the lenient profile adds the
  // Inventor and VRML97-style types), or null.
  static QvNode* createInstanceFromName(const QvName& typeName);
  static void flushInput(QvInput* in);

  // The type names of the catalogue of a profile (ZEL_VRML_PROFILE_EXACT or
  // ZEL_VRML_PROFILE_LENIENT), in the order they are looked up.
  static int getNumCatalogueTypes(int profile);
  static const char* getCatalogueTypeName(int profile, int i);

  QvChildList* children;
  int builtInType;
  QvName* name;
  // The import's converted bag for this node; never released by the node.
  void* cachedRep;
  int refCount;
  // Set while the node's body is being read (a USE of it then is refused).
  int bodyBeingRead;
  // Position of the node in nameDict's list for its name, -1 without one.
  int nameIndex;
  // The line of the file where the node's type name was read; 0 for a node
  // not read from a file.
  int sourceLine;
  // Link of the list of nodes waiting to be destroyed (see removeReference).
  QvNode* nextRelease;

  ZEL_VRML_LOCAL static QvDict* nameDict;
};

// A list of nodes that releases one reference of each item when destroyed.
// append hands over a reference; it does not add one.
class ZEL_VRML_API QvNodeRefList : public QvPointerList {
 public:
  ~QvNodeRefList() override;
  QvNode* get(int i) const { return static_cast<QvNode*>(items[i]); }
};

class ZEL_VRML_API QvChildList : public QvNodeRefList {};

// The node type "Group", and the base of every grouping node.
class ZEL_VRML_API QvGroup : public QvNode {
 public:
  static constexpr const char* kTypeName = "Group";
  QvGroup();
  ~QvGroup() override;
  QvFieldData* getFieldData() const override { return fieldData; }
  const char* getTypeName() const override { return kTypeName; }
  ZEL_VRML_LOCAL void traverse(QvState* state) override;
  int readInstance(QvInput* in) override;
  virtual QvChildList* getChildren() const { return children; }
  virtual int readChildren(QvInput* in);

  int getNumChildren() const;
  QvNode* getChild(int i) const;

  ZEL_VRML_LOCAL static QvFieldData* fieldData;
  ZEL_VRML_LOCAL static int firstInstance;
};

// A node of a type that is not in the catalogue, declared by its own
// `fields [ type name, ... ]`. It may hold children; its traversal does nothing.
// In the lenient profile a node of an unknown type without a field list is
// kept as an unknown node too, with its body skipped (bodySkipped 1).
class ZEL_VRML_API QvUnknownNode : public QvGroup {
 public:
  QvUnknownNode();
  ~QvUnknownNode() override;
  QvFieldData* getFieldData() const override { return ownFieldData; }
  ZEL_VRML_LOCAL void traverse(QvState* state) override;
  // The group form, or for a skipped body everything up to its closing brace.
  int readInstance(QvInput* in) override;
  void setTypeName(const char* typeName);
  const char* getTypeName() const override { return typeNameText.getString(); }

  QvString typeNameText;
  QvFieldData* ownFieldData;
  int bodySkipped;
};

class ZEL_VRML_API QvDB {
 public:
  static const char* versionString;
  // Creates the parser's process-wide tables; later calls do nothing.
  static void init();
  // Reads a whole file: checks the header and returns in root a QvGroup of
  // the top-level nodes. 1 only when every node was read up to the end (in
  // the lenient profile also for a file without nodes: an empty group).
  static int read(QvInput* in, QvNode*& root);
  // Convenience forms binding a fresh input to an open stream or to memory.
  static int readFile(FILE* f, QvNode*& root);
  static int readBuffer(const char* data, size_t size, QvNode*& root);
};
