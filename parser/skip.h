// Lenient reading of the node syntax: the warnings of the lenient profile,
// the per-file record of what was skipped, and the scanners that skip a node
// body, a field value or a field connection without reading it as nodes.
// Internal to the parser.
//
// The scanners take raw characters: strings (with their escapes) and
// comments are passed over whole, so that a brace inside them does not
// count; braces and brackets are matched by counting, without recursion,
// however deep they nest. Newlines are counted for the input's line.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "parser/input.h"
#include "parser/names.h"

class QvFieldData;
class QvNode;

namespace zelvrml::parser {

// 1 when the reading profile in effect is the lenient one.
int lenientProfile();

// Reports a warning of the lenient profile at `line` through the message
// path; without a handler it is written to standard error as
// "VRML read warning: <message>\n\tOccurred at line <line>\n".
void readWarning(const QvInput* in, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// What the lenient reading of one file remembers: the names defined inside
// skipped text, the unknown fields already reported, and the line of the
// type name being read. One scope per QvDB::read; scopes nest.
class LenientFileScope {
 public:
  explicit LenientFileScope(const QvInput* in);
  ~LenientFileScope();
  LenientFileScope(const LenientFileScope&) = delete;
  LenientFileScope& operator=(const LenientFileScope&) = delete;

  // The scope of the file `in` is being read from, or null.
  static LenientFileScope* of(const QvInput* in);

  void noteSkippedName(const std::string& name);
  int isSkippedName(const char* name) const;
  // 1 the first time the pair is seen in this file.
  int firstReport(const char* typeName, const char* fieldName);

  int typeNameLine = 0;

  // Nodes whose last reference a node field dropped while the file is read
  // (a field given again, a node that failed): the file's DEF names may
  // still name them or their descendants, so they are released only when
  // the read ends. Without a read in progress the node is released at once.
  static void releaseAfterRead(QvNode* node);

 private:
  const QvInput* in_;
  LenientFileScope* outer_;
  std::set<std::string> skippedNames_;
  std::set<std::pair<std::string, std::string>> reported_;
  QvNode* deferred_ = nullptr;  // linked through QvNode::nextRelease
};

// Skips the rest of a node body: everything up to the brace that closes it,
// which is left unread. Names given by DEF inside are noted as skipped.
// 0 when the data ended first.
int skipNodeBody(QvInput* in);

// Skips the value of an unknown field of a node whose fields `data` names:
// up to the next word that is one of those fields, or the brace that closes
// the body (both left unread). With `groupChildren` set, a word followed by
// `{`, or DEF, USE or NULL, ends the value too: it starts a child.
void skipFieldValue(QvInput* in, const QvFieldData* data, int groupChildren);

// Skips a field connection whose `=` was just read: the node it names
// (`DEF name Type { ... }`, `Type { ... }` or `USE name`), then `.` and the
// connected field's name. 0 when its text does not have that form.
int skipFieldConnection(QvInput* in);

// 1 when the next word of the input, followed by `{`, starts a node: a word
// that is DEF, USE or NULL, or is followed by `{`. The input is unchanged.
int nextWordStartsNode(QvInput* in, const char* word);

}  // namespace zelvrml::parser
