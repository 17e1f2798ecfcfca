// QvInput: the VRML parser's source of characters and tokens.
//
// Usage: construct, bind exactly one source with setFilePointer (an open
// FILE*, which the caller opens and closes) or setBuffer (memory that must
// outlive the input), then hand it to QvDB::read. The input never closes the
// stream. Readers return 1 on success and 0 on failure; problems in the text
// are reported through reportReadError (and lenient deviations through
// reportReadWarning), which pass the message and the input's line to the
// library's message path (platform/messages.h). With no message handler set
// an error is written as "VRML read error: <message>\n<location>\n" to
// standard error.
//
// Profiles. An input reads in the exact or the lenient profile, taken from
// ZelGetVrmlImportProfile() when it is constructed (setLenient changes it).
// In the exact profile the byte 255 is the end marker: the data ends where a
// 255 is met, wherever that is (inside a token or between tokens). In the
// lenient profile 255 is an ordinary character (Latin-1 and code-page texts
// use it), Open Inventor 2.0/2.1 ASCII headers are read with a warning, and
// files of other formats fail with a message that says what they are.
#ifndef ZELVRML_PARSER_INPUT_H
#define ZELVRML_PARSER_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parser/names.h"
#include "platform/api.h"

class QvNode;

namespace zelvrml {
namespace detail {
class GzipSource;
}
}  // namespace zelvrml

class ZEL_VRML_API QvInput {
 public:
  static constexpr char kEndMarker = static_cast<char>(-1);
  static constexpr int kBlockSize = 65536;
  static constexpr int kReferenceBuckets = 251;

  QvInput();
  ~QvInput();
  QvInput(const QvInput&) = delete;
  QvInput& operator=(const QvInput&) = delete;

  // Binds an open stream; resets line, version, header state and put-back.
  void setFilePointer(FILE* f);
  // Binds size bytes of memory instead of a stream (read in blocks as a
  // stream would be); the memory must stay valid while the input is used.
  void setBuffer(const char* data, size_t size);
  FILE* getCurFile() const { return file; }

  // gzip. A source (stream or memory) whose first two bytes are the gzip
  // magic is decompressed while it is read, in both profiles, whatever its
  // name; the decompressed bytes are read as an uncompressed file would be.
  // The stream is never sought (pipes work). A corrupt or truncated stream,
  // or one that expands beyond ZelGetVrmlGzipLimit() (0: the built-in rule,
  // 4 GiB, and for a source of known size at most 256 times that size but
  // never below 64 MiB), is reported as a read error and the data ends
  // there; hasSourceError() then stays 1 and the read must fail. Within a
  // load the bound (the set limit, or the built-in 4 GiB) holds for all its
  // inputs together: what earlier inputs decompressed is taken off it.
  int isCompressed() const { return gzip != nullptr; }
  int hasSourceError() const { return sourceError; }

  // The reading profile of this input: 1 lenient, 0 exact.
  void setLenient(int on) { lenient = on ? 1 : 0; }
  int isLenient() const { return lenient; }

  // Version of the first header-table row that is a prefix of the text, or 0.
  static float isASCIIHeader(const char* string);
  // 1 when the first line is "#VRML V1.0 ascii" (anything may follow); in
  // the lenient profile also "#Inventor V2.0 ascii" or "#Inventor V2.1
  // ascii" (with a warning).
  int checkHeader();
  int isHeaderValid() const { return headerValid; }
  float getVersion() const { return fileVersion; }

  // Next raw character; 0 with c = kEndMarker at the end of data.
  inline int get(char& c);
  // Steps back over the character just taken; no effect after get reached
  // the end of data (c is then kEndMarker).
  inline void putBack(char c);
  // Makes the text the next characters to be read.
  void putBack(const char* string);
  int eof() const { return atEndOfFile; }

  // Next significant character (white space and comments skipped).
  inline int read(char& c);
  // Quoted or unquoted string; 0 only when no character could be read.
  int read(QvString& s);
  // Identifier (identifierOnly 1, always succeeds, may be empty) or string.
  int read(QvName& n, int identifierOnly = 0);
  // Integers: optional sign for signed types, then decimal, 0x hexadecimal or
  // 0-prefixed octal; 32-bit results clamped as strtol/strtoul clamp.
  int read(int& i);
  int read(long& l);
  int read(unsigned int& i);
  int read(unsigned long& l);
  int read(short& s);
  int read(unsigned short& s);
  // Reals: [sign] digits [. digits] [e|E [sign] digits], at least one digit.
  int read(float& f);
  int read(double& d);

  // Skips white space and comments; always 1.
  inline int skipWhiteSpace();

  // Bulk reading of number lists, for the list fields: the elements of a
  // list whose `[` has been read, each of perElement reals (or one integer),
  // stored straight into `values` (plain malloc storage of `capacity`
  // elements, grown with realloc as needed). Element after element: the
  // numbers (white space and comments before each skipped), then `,` or
  // `]`; a `]` after a `,` also ends the list. In the lenient profile
  // elements separated by white space alone are read too (the line of the
  // first such place is kept, see takeMissingCommaLine). Conversions are
  // those of read(float&) and read(long&).
  enum ListStatus {
    kListDone,          // `]` read; count elements
    kListValueFailed,   // element count - 1 could not be read
    kListNoSeparator,   // the data ended after element count - 1
    kListBadSeparator,  // badChar followed element count - 1
    kListOutOfMemory,   // no room for element count
  };
  struct ListRead {
    ListStatus status;
    int count;  // elements read, with the slot of a failed one
    char badChar;
  };
  ListRead readRealList(float*& values, int& capacity, int perElement);
  ListRead readIntegerList(int32_t*& values, int& capacity);

  // Lenient lists: the line where values were first separated by white
  // space only since the last call (0 for none); clears it. Lists read with
  // the field readers note it through noteMissingComma.
  int takeMissingCommaLine() {
    const int line = missingCommaLine;
    missingCommaLine = 0;
    return line;
  }
  void noteMissingComma() {
    if (missingCommaLine == 0) missingCommaLine = lineNumber;
  }
  // 1 the first time the field name is given in this file (for warnings
  // reported once per field).
  int firstTimeFor(const QvName& fieldName);

  // "\tOccurred at line %3d" with the current line.
  void getLocationString(QvString& s) const;
  int getLineNumber() const { return lineNumber; }
  void incrementLineNumber() { ++lineNumber; }

  // DEF names of this file.
  void addReference(const QvName& name, QvNode* node);
  QvNode* findReference(const QvName& name) const;

  // Memory ran out while reading (an allocation of a reader or of a field
  // failed); readers then fail, and the messages say that memory ran out.
  void noteOutOfMemory() { outOfMemory = 1; }
  int ranOutOfMemory() const { return outOfMemory; }

  // Depth of node bodies currently open, kept by node reading.
  int nodeDepth;

 private:
  static constexpr int kNumberBuffer = 32;
  static constexpr int kStringChunk = 256;
  static constexpr int kHeaderBuffer = 256;

  struct NumberText;

  // White space as the "C" locale's isspace: space, \t, \n, \v, \f, \r.
  static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  int fillBuffer();
  // Starts decompressing after the first block showed the gzip magic.
  ZEL_VRML_LOCAL void startGzip(size_t taken);
  // The next decompressed block into buffer; 0 at the end or on failure.
  ZEL_VRML_LOCAL size_t readGzip();
  // Ends decompression, counting its bytes for the load.
  ZEL_VRML_LOCAL void releaseGzip();
  // Skips white space inside the current block; 1 when the character after
  // it lies in the block and is not a comment start.
  inline int skipBlanksInBlock();
  // The general forms of read(char&) and skipWhiteSpace.
  int readSignificant(char& c);
  int skipWhiteSpaceAndComments();
  int takePutBack(char& c);
  ZEL_VRML_LOCAL void skipComment();
  // Skipping helpers: the rest of a quoted string (its quote taken) and the
  // rest of a line; 0 when the data ends first.
  ZEL_VRML_LOCAL int skipQuoted();
  ZEL_VRML_LOCAL int skipToLineEnd();
  // Appends n characters of a long string to longText (grown by doubling).
  ZEL_VRML_LOCAL int appendLong(const char* chunk, int n);

  ZEL_VRML_LOCAL int readDigits(NumberText& text);
  ZEL_VRML_LOCAL int readHexDigits(NumberText& text);
  ZEL_VRML_LOCAL int readChar(NumberText& text, char charToRead);
  ZEL_VRML_LOCAL int readUnsignedIntegerString(NumberText& text);
  ZEL_VRML_LOCAL int readInteger(long& l);
  ZEL_VRML_LOCAL int readUnsignedInteger(unsigned long& l);
  ZEL_VRML_LOCAL int readReal(double& d);
  // In-block fast forms of the number readers; -1 hands over to them.
  ZEL_VRML_LOCAL int scanInteger(int isSigned, long& sl, unsigned long& ul);
  ZEL_VRML_LOCAL int scanReal(double& d);
  // The white-space skip and conversion shared by the overloads of each kind.
  ZEL_VRML_LOCAL int readSignedValue(long& l);
  ZEL_VRML_LOCAL int readUnsignedValue(unsigned long& l);
  ZEL_VRML_LOCAL int readRealValue(double& d);
  // Makes room for `needed` elements of elementSize bytes in a list read.
  ZEL_VRML_LOCAL static int growList(void*& values, int& capacity, int needed, size_t elementSize);
  // Skips white space and comments before a number of a list, fast inside
  // the block.
  ZEL_VRML_LOCAL void skipBeforeNumber();

  FILE* file;
  int lineNumber;
  float fileVersion;
  int headerRead;
  int headerValid;
  QvDict references;
  QvString putBackString;
  int putBackIndex;
  int bufferPosition;
  int bufferCount;
  int atEndOfFile;
  int outOfMemory;
  int lenient;
  // Set when no block may be read any more (exact profile: a 255 was met;
  // a failed gzip stream).
  int dataEnded;
  int missingCommaLine;
  QvDict* warnedNames;  // created when first needed
  int sourceChecked;    // the first block was looked at for the gzip magic
  int sourceError;
  zelvrml::detail::GzipSource* gzip;
  const char* memoryData;
  size_t memoryLeft;
  int useMemory;
  // Text of strings longer than one chunk while they are collected.
  char* longText;
  size_t longLength;
  size_t longCapacity;
  // The block characters are served from: buffer, or the bound memory.
  const char* block;
  char buffer[kBlockSize];
};

// Reports a problem in the text as an error (ZEL_VRML_ERROR) with the line of
// in (0 for a null input). With no message handler it writes
// "VRML read error: %s\n%s\n" (message, location of in, or an empty location
// for a null input) to standard error. printf-style format; messages are cut
// to 9999 characters.
void reportReadError(const QvInput* in, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Reports a deviation that reading goes past (ZEL_VRML_WARNING), the same
// way; the default output is "VRML read warning: %s\n%s\n" on standard error.
void reportReadWarning(const QvInput* in, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// The same for a deviation met earlier, at the given line.
void reportReadWarningAt(int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

inline int QvInput::get(char& c) {
  if (putBackIndex >= 0 && takePutBack(c)) return 1;
  if (bufferPosition >= bufferCount) {
    if (!fillBuffer()) {
      c = kEndMarker;
      return 0;
    }
  }
  c = block[bufferPosition++];
  return 1;
}

inline int QvInput::skipBlanksInBlock() {
  if (putBackIndex >= 0 || bufferCount <= 0) return 0;
  const char* p = block + bufferPosition;
  const char* const end = block + bufferCount;
  int lines = 0;
  while (p < end && isBlank(*p)) lines += *p++ == '\n';
  lineNumber += lines;
  bufferPosition = static_cast<int>(p - block);
  return p < end && *p != '#';
}

inline int QvInput::read(char& c) {
  if (skipBlanksInBlock()) {
    c = block[bufferPosition++];
    return 1;
  }
  return readSignificant(c);
}

inline int QvInput::skipWhiteSpace() {
  return skipBlanksInBlock() ? 1 : skipWhiteSpaceAndComments();
}

inline void QvInput::putBack(char c) {
  // After the end of data nothing was taken. A 255 read as a character (in
  // the lenient profile) is put back like any other.
  if (c == kEndMarker && putBackIndex < 0 && atEndOfFile) return;
  if (putBackIndex >= 0)
    --putBackIndex;
  else
    --bufferPosition;
}

#endif  // ZELVRML_PARSER_INPUT_H
