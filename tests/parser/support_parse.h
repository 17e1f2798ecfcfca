// Helpers shared by the parser tests: reading texts and files, capturing the
// messages on standard error, and describing a node graph as text.
#ifndef ZELVRML_TESTS_PARSER_SUPPORT_PARSE_H
#define ZELVRML_TESTS_PARSER_SUPPORT_PARSE_H

#include <string>

#include "parser/node.h"
#include "parser/nodes.h"

namespace parsertest {

constexpr const char* kHeader = "#VRML V1.0 ascii\n";

struct ReadResult {
  int ok = 0;
  QvNode* root = nullptr;  // owned; released by the destructor
  std::string errors;      // everything written to standard error
  std::string graph;       // describe(root)
  ReadResult() = default;
  ReadResult(ReadResult&& other) noexcept;
  ReadResult& operator=(ReadResult&&) = delete;
  ~ReadResult();
};

// Reads the text with QvDB::read from memory (header not added).
ReadResult readText(const std::string& text);
// Reads a file through a FILE* stream.
ReadResult readFile(const std::string& path);

// Type name of a node: "Separator", the unknown node's own type name, or
// "Group" for a plain group.
std::string typeName(const QvNode* node);
// "Separator(Material,Cube)"; a named node shows as "Cube:name"; nodes
// reached a second time show as "Cube*".
std::string describe(const QvNode* node);

// The text every reportReadError call writes, for a message at a line.
std::string readError(const std::string& message, int line);

template <class T>
T* firstOfType(QvNode* node) {
  if (node == nullptr) return nullptr;
  if (T* t = dynamic_cast<T*>(node)) return t;
  if (QvGroup* g = dynamic_cast<QvGroup*>(node))
    for (int i = 0; i < g->getNumChildren(); ++i)
      if (T* t = firstOfType<T>(g->getChild(i))) return t;
  return nullptr;
}

std::string readTextFile(const std::string& path);

}  // namespace parsertest

#endif
