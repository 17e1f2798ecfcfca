// Lenient reading: warnings, the per-file record of skipped text, and the
// raw scanners that pass over node bodies, field values and connections.
#include "parser/skip.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "parser/chars.h"
#include "parser/fields.h"
#include "parser/node.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace zelvrml::parser {

namespace {

using zelvrml::detail::isIdent;
using zelvrml::detail::isIdentStart;
using zelvrml::detail::isSpace;

constexpr size_t kMessageSize = 1024;
// Words longer than this are passed over without being kept whole: no
// field or keyword is that long.
constexpr size_t kLongestWord = 256;

thread_local LenientFileScope* currentScope = nullptr;

// Passes over a comment whose `#` was just taken, up to the end of its line.
void passComment(QvInput* in) {
  char c;
  while (in->get(c)) {
    if (c == '\n') {
      in->incrementLineNumber();
      return;
    }
  }
}

// Passes over a quoted string whose opening quote was just taken; a
// backslash escapes a following quote, as the string reader has it.
void passString(QvInput* in) {
  char c;
  while (in->get(c)) {
    if (c == '\\') {
      char next;
      if (!in->get(next)) return;
      if (next != '"') in->putBack(next);
      continue;
    }
    if (c == '"') return;
    if (c == '\n') in->incrementLineNumber();
  }
}

// The identifier that starts with `first` (just taken); the character after
// it is left unread.
std::string takeWord(QvInput* in, char first) {
  std::string word(1, first);
  char c;
  while (in->get(c) && isIdent(c))
    if (word.size() < kLongestWord) word += c;
  in->putBack(c);
  return word;
}

// Notes the name that follows a DEF inside skipped text: quoted, or up to
// white space, `,` or `]`, as the reader takes node names.
void noteDefinedName(QvInput* in) {
  char c;
  do {
    if (!in->get(c)) return;
    if (c == '\n') in->incrementLineNumber();
  } while (isSpace(c));
  std::string name;
  if (c == '"') {
    while (in->get(c) && c != '"') {
      if (c == '\n') in->incrementLineNumber();
      if (name.size() < kLongestWord) name += c;
    }
  } else {
    name += c;
    while (in->get(c)) {
      if (isSpace(c) || c == ',' || c == ']') {
        in->putBack(c);
        break;
      }
      if (name.size() < kLongestWord) name += c;
    }
  }
  if (LenientFileScope* scope = LenientFileScope::of(in)) scope->noteSkippedName(name);
}

int isFieldOf(const QvFieldData* data, const std::string& word) {
  if (data == nullptr) return 0;
  for (int i = 0; i < data->getNumFields(); ++i)
    if (std::strcmp(data->getFieldName(i).getString(), word.c_str()) == 0) return 1;
  return 0;
}

// One step of the raw scan shared by the skippers: passes over newlines,
// comments and strings and keeps the bracket depth. Returns 1 when `c` was
// such a character (nothing more to do with it).
int passStructure(QvInput* in, char c, long long& depth) {
  switch (c) {
    case '\n':
      in->incrementLineNumber();
      return 1;
    case '#':
      passComment(in);
      return 1;
    case '"':
      passString(in);
      return 1;
    case '{':
    case '[':
      ++depth;
      return 1;
    case ']':
      if (depth > 0) --depth;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int lenientProfile() { return ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT; }

void readWarning(const QvInput* in, int line, const char* format, ...) {
  (void)in;
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char defaultText[kMessageSize + 64];
  std::snprintf(defaultText, sizeof defaultText, "VRML read warning: %s\n\tOccurred at line %3d\n",
                message, line);
  zelvrml::messages::Emit(ZEL_VRML_WARNING, line, message, defaultText, stderr);
}

LenientFileScope::LenientFileScope(const QvInput* in) : in_(in), outer_(currentScope) {
  currentScope = this;
}

LenientFileScope::~LenientFileScope() {
  currentScope = outer_;
  while (deferred_ != nullptr) {
    QvNode* node = deferred_;
    deferred_ = node->nextRelease;
    node->nextRelease = nullptr;
    node->removeReference();
  }
}

void LenientFileScope::releaseAfterRead(QvNode* node) {
  if (node == nullptr) return;
  LenientFileScope* scope = currentScope;
  if (scope == nullptr || node->getRefCount() > 1) {
    node->removeReference();
    return;
  }
  node->nextRelease = scope->deferred_;
  scope->deferred_ = node;
}

LenientFileScope* LenientFileScope::of(const QvInput* in) {
  for (LenientFileScope* s = currentScope; s != nullptr; s = s->outer_)
    if (s->in_ == in) return s;
  return nullptr;
}

void LenientFileScope::noteSkippedName(const std::string& name) { skippedNames_.insert(name); }

int LenientFileScope::isSkippedName(const char* name) const {
  return skippedNames_.count(name) != 0;
}

int LenientFileScope::firstReport(const char* typeName, const char* fieldName) {
  return reported_.insert({typeName, fieldName}).second ? 1 : 0;
}

int skipNodeBody(QvInput* in) {
  long long depth = 0;
  char c;
  while (in->get(c)) {
    if (passStructure(in, c, depth)) continue;
    if (c == '}') {
      if (depth == 0) {
        in->putBack(c);
        return 1;
      }
      --depth;
    } else if (isIdentStart(c)) {
      if (takeWord(in, c) == "DEF") noteDefinedName(in);
    }
  }
  return 0;
}

int nextWordStartsNode(QvInput* in, const char* word) {
  if (std::strcmp(word, "DEF") == 0 || std::strcmp(word, "USE") == 0 ||
      std::strcmp(word, "NULL") == 0)
    return 1;
  char c;
  if (!in->read(c)) return 0;
  in->putBack(c);
  return c == '{';
}

void skipFieldValue(QvInput* in, const QvFieldData* data, int groupChildren) {
  long long depth = 0;
  char c;
  while (in->get(c)) {
    if (passStructure(in, c, depth)) continue;
    if (c == '}') {
      if (depth == 0) {
        in->putBack(c);
        return;
      }
      --depth;
    } else if (isIdentStart(c)) {
      const std::string word = takeWord(in, c);
      if (depth == 0) {
        if (isFieldOf(data, word) || (groupChildren && nextWordStartsNode(in, word.c_str()))) {
          in->putBack(word.c_str());
          return;
        }
      }
      if (word == "DEF") noteDefinedName(in);
    }
  }
}

int skipFieldConnection(QvInput* in) {
  QvName word;
  in->read(word, 1);
  if (word == "USE") {
    QvString name;
    if (!in->read(name)) return 0;
  } else {
    if (word == "DEF") {
      QvString name;
      if (!in->read(name)) return 0;
      if (LenientFileScope* scope = LenientFileScope::of(in))
        scope->noteSkippedName(name.getString());
      in->read(word, 1);
    }
    if (!word) return 0;
    char c;
    if (!in->read(c) || c != '{') return 0;
    if (!skipNodeBody(in)) return 0;
    in->get(c);  // the closing brace
  }
  char c;
  if (in->read(c)) {
    if (c != '.') {
      in->putBack(c);
      return 0;
    }
    QvName field;
    in->read(field, 1);
    if (!field) return 0;
  }
  return 1;
}

}  // namespace zelvrml::parser
