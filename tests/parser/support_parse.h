// Helpers shared by the parser tests: reading texts and files, collecting the
// messages through the library's message handler, and describing a node
// graph as text.
#pragma once

#include <string>
#include <vector>

#include "parser/node.h"
#include "parser/nodes.h"
#include "tests/parser/support_messages.h"

namespace parsertest {

constexpr const char* kHeader = "#VRML V1.0 ascii\n";

// Collects every message of the library while it exists (the library then
// prints nothing); restores the default output when destroyed.
class MessageCollector {
 public:
  MessageCollector();
  ~MessageCollector();
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;
  const std::vector<Message>& messages() const { return messages_; }
  // The errors as the default output writes them (see readError).
  std::string errors() const;
  // The warnings, one "line: text" per message.
  std::vector<std::string> warnings() const;

 private:
  static void collect(void* context, int severity, int line, const char* text);
  std::vector<Message> messages_;
};

struct ReadResult {
  int ok = 0;
  QvNode* root = nullptr;             // owned; released by the destructor
  std::string errors;                 // the errors, each as readError writes it
  std::vector<std::string> warnings;  // "line: text"
  std::vector<Message> messages;      // everything, in order
  std::string graph;                  // describe(root)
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

// Every node of the graph once, depth first in child order, without
// recursion (graphs made through USE may be far deeper than the nesting).
std::vector<QvNode*> nodesOf(QvNode* root);

template <class T>
T* firstOfType(QvNode* node) {
  for (QvNode* n : nodesOf(node))
    if (T* t = dynamic_cast<T*>(n)) return t;
  return nullptr;
}

std::string readTextFile(const std::string& path);

// The value of a field as text ("SFFloat 2", "MFVec3f [0 0 1]"), exact to
// the float's bits, so that two fields compare by their text.
std::string fieldText(const QvField* field);

}  // namespace parsertest
