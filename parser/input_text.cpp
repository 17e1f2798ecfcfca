// QvInput's text readers: white space and comments, skipping, quoted and
// unquoted strings, and names.
#include <cstdlib>
#include <cstring>
#include <new>

#include "parser/chars.h"
#include "parser/input.h"

using zelvrml::detail::isControl;
using zelvrml::detail::isDigit;
using zelvrml::detail::isHexDigit;
using zelvrml::detail::isIdent;
using zelvrml::detail::isIdentStart;
using zelvrml::detail::isSpace;

// Consumes the newline as well and counts it here, so callers must not count it again. Input that
// ends inside the comment is reported as a read error, and no line is added.
void QvInput::skipComment() {
  char c;
  while (get(c) && c != '\n') {
  }
  if (atEndOfFile)
    reportReadError(this, "EOF reached before end of comment");
  else
    ++lineNumber;
}

// Returns 1 even when the input runs out, so the result doesn't tell whether anything follows.
int QvInput::skipWhiteSpaceAndComments() {
  char c;
  while (get(c)) {
    if (isSpace(c)) {
      if (c == '\n') ++lineNumber;
    } else if (c == '#') {
      skipComment();
    } else {
      // The first significant character goes back, so the next reader starts on it.
      putBack(c);
      break;
    }
  }
  return 1;
}

// Does the same skipping but hands over the significant character itself, consumed.
int QvInput::readSignificant(char& c) {
  while (get(c)) {
    if (isSpace(c)) {
      if (c == '\n') ++lineNumber;
    } else if (c == '#') {
      skipComment();
    } else {
      return 1;
    }
  }
  // Overwrites whatever was read last, so a caller that looks only at c can't take a skipped blank
  // for a token.
  c = kEndMarker;
  return 0;
}

// ---------------------------------------------------------------- skipping

int QvInput::skipQuoted() {
  // The opening quote has been taken; the rules are those of read(QvString&).
  char c;
  while (get(c)) {
    if (c == '\\') {
      if (!get(c)) return 0;
      // Only \" is an escape. Any other character is examined again, so a newline after a
      // backslash is still counted, and in \\" the second backslash escapes the quote and the
      // string goes on.
      if (c != '"') putBack(c);
    } else if (c == '"') {
      return 1;
    } else if (c == '\n') {
      ++lineNumber;
    }
  }
  return 0;
}

int QvInput::skipToLineEnd() {
  char c;
  while (get(c))
    if (c == '\n') {
      ++lineNumber;
      return 1;
    }
  return 0;
}

// Adds n characters to the scratch text and keeps it terminated; needed includes the terminator.
// Returns 0 if memory runs out.
int QvInput::appendLong(const char* chunk, int n) {
  const size_t needed = longLength + static_cast<size_t>(n) + 1;
  if (needed > longCapacity) {
    size_t capacity = longCapacity > 0 ? longCapacity : static_cast<size_t>(kStringChunk) * 4;
    while (capacity < needed) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(longText, capacity));
    if (grown == nullptr) return 0;
    // Stored only after success: a failed realloc leaves the old block valid and still owned by
    // longText.
    longText = grown;
    longCapacity = capacity;
  }
  std::memcpy(longText + longLength, chunk, static_cast<size_t>(n));
  longLength += static_cast<size_t>(n);
  longText[longLength] = '\0';
  return 1;
}

int QvInput::read(QvString& s) {
  skipWhiteSpace();
  s.makeEmpty(1);
  char c;
  if (!get(c)) return 0;

  // Characters are collected in a stack chunk; a string longer than one
  // chunk continues in longText and is assigned once at the end.
  char chunk[kStringChunk];
  int n = 0;
  bool isLong = false;
  bool ok = true;
  auto store = [&](char ch) {
    // The last slot stays free for the terminator. The first flush resets longLength, so text from
    // an earlier string can't leak in.
    if (n == kStringChunk - 1) {
      if (!isLong) longLength = 0;
      isLong = true;
      if (!appendLong(chunk, n)) ok = false;
      n = 0;
    }
    chunk[n++] = ch;
  };

  if (c == '"') {
    while (ok && get(c)) {
      if (c == '\\') {
        char next;
        if (!get(next)) {
          store('\\');
          break;
        }
        if (next == '"') {
          store('"');
          continue;
        }
        store('\\');
        putBack(next);
        continue;
      }
      if (c == '"') break;
      if (c == '\n') ++lineNumber;
      store(c);
    }
  } else {
    putBack(c);
    while (ok && get(c)) {
      // The delimiter goes back unread: in [a,b] the list code still sees the comma, and a newline
      // is left to be counted by whoever consumes it.
      if (isSpace(c) || c == ',' || c == ']') {
        putBack(c);
        break;
      }
      store(c);
    }
  }
  chunk[n] = '\0';
  if (isLong) {
    if (ok) ok = appendLong(chunk, n) != 0;
    if (ok) {
      s = longText;
      // An assignment that runs out of memory leaves s empty, which shows up as a length mismatch.
      ok = static_cast<size_t>(s.getLength()) == longLength;
    }
    if (!ok) {
      s.makeEmpty(1);
      noteOutOfMemory();
    }
    longLength = 0;
    // Keep a moderate scratch block for the next long string only.
    if (longCapacity > static_cast<size_t>(kBlockSize)) {
      std::free(longText);
      longText = nullptr;
      longCapacity = 0;
    }
    return ok ? 1 : 0;
  }
  s = chunk;
  return 1;
}

int QvInput::read(QvName& name, int identifierOnly) {
  if (!identifierOnly) {
    QvString s;
    if (!read(s)) return 0;
    name = QvName(s);
    if (QvNameEntry::takeAllocationFailure()) {
      noteOutOfMemory();
      return 0;
    }
    return 1;
  }
  skipWhiteSpace();
  char text[kStringChunk];
  int n = 0;
  char c;
  if (get(c)) {
    if (isIdentStart(c)) {
      text[n++] = c;
      // Characters beyond the buffer are consumed but dropped, so an overlong name is cut and its
      // tail isn't read as another token.
      while (get(c) && isIdent(c))
        if (n < kStringChunk - 1) text[n++] = c;
    }
    putBack(c);
  }
  text[n] = '\0';
  name = QvName(text);
  // Out of memory: the name read is empty, which ends what is being read.
  if (QvNameEntry::takeAllocationFailure()) noteOutOfMemory();
  return 1;
}
