// QvInput: block reading, put-back, white space and comments, the header
// check, the token readers and the DEF reference dictionary.
#include "parser/input.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <new>

#include <sys/stat.h>

#include "parser/chars.h"
#include "parser/gzip_source.h"
#include "parser/node.h"
#include "platform/messages.h"
#include "platform/settings.h"

using zelvrml::detail::isControl;
using zelvrml::detail::isDigit;
using zelvrml::detail::isHexDigit;
using zelvrml::detail::isIdent;
using zelvrml::detail::isIdentStart;
using zelvrml::detail::isSpace;

namespace {

struct HeaderRow {
  const char* string;
  float version;
};
constexpr HeaderRow kHeaderTable[] = {{"#VRML V1.0 ascii", 1.0f}};

constexpr int kMessageBuffer = 10000;
constexpr int kLocationBuffer = 128;
constexpr int kMaxChunkInMemoryMode = 1 << 30;

// Largest magnitude kept while accumulating digits; beyond it the value only
// clamps, so saturating here gives the same 32-bit result.
constexpr uint64_t kSaturation = UINT64_C(1) << 40;

// Value of the digits in [p, end) in the base, stopping at the first digit
// the base does not allow (as strtol does).
uint64_t convertDigits(const char* p, const char* end, int base) {
  uint64_t value = 0;
  for (; p < end; ++p) {
    int d;
    if (isDigit(*p))
      d = *p - '0';
    else if (isHexDigit(*p))
      d = (*p | 0x20) - 'a' + 10;
    else
      break;
    if (d >= base) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > kSaturation) value = kSaturation;
  }
  return value;
}

// strtol/strtoul with base 0 on a text the integer readers accepted
// ([sign] 0x hex | 0 octal | decimal). Returns the magnitude and the sign.
uint64_t convertBase0(const char* text, bool& negative) {
  negative = false;
  if (*text == '-' || *text == '+') {
    negative = *text == '-';
    ++text;
  }
  const char* end = text + std::strlen(text);
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return convertDigits(text + 2, end, 16);
  if (text[0] == '0') return convertDigits(text + 1, end, 8);
  return convertDigits(text, end, 10);
}

long clampSigned(uint64_t magnitude, bool negative) {
  // 32-bit strtol clamps to its range.
  if (negative) return magnitude > UINT64_C(0x80000000) ? INT32_MIN : -static_cast<long>(magnitude);
  return magnitude > UINT64_C(0x7FFFFFFF) ? INT32_MAX : static_cast<long>(magnitude);
}

unsigned long clampUnsigned(uint64_t magnitude) {
  return magnitude > UINT64_C(0xFFFFFFFF) ? 0xFFFFFFFFul : static_cast<unsigned long>(magnitude);
}

// The "C" locale for the rare conversions that from_chars leaves to strtod.
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

// Token text of a number: at most 31 characters and the terminator. A text
// that does not fit marks the number as unreadable.
struct QvInput::NumberText {
  char text[kNumberBuffer];
  int length = 0;
  bool overflow = false;
  void put(char c) {
    if (length < kNumberBuffer - 1)
      text[length++] = c;
    else
      overflow = true;
  }
  const char* terminate() {
    text[length] = '\0';
    return text;
  }
};

namespace {

// Formats the message and hands it to the message path with its line (0
// and no location for none); the default text is kind ("error" or
// "warning"), message and location.
void emitReadMessage(int severity, const char* kind, int line, const char* format, va_list args) {
  char message[kMessageBuffer];
  std::vsnprintf(message, sizeof message, format, args);
  if (zel_messages::HasHandler()) {
    zel_messages::Emit(severity, line, message, nullptr, nullptr);
    return;
  }
  // Formatted on the stack: a report about memory running out must not need
  // the heap.
  char location[kLocationBuffer] = "";
  if (line > 0) std::snprintf(location, sizeof location, "\tOccurred at line %3d", line);
  char text[kMessageBuffer + kLocationBuffer + 32];
  std::snprintf(text, sizeof text, "VRML read %s: %s\n%s\n", kind, message, location);
  zel_messages::Emit(severity, line, message, text, stderr);
}

}  // namespace

void reportReadError(const QvInput* in, const char* format, ...) {
  va_list args;
  va_start(args, format);
  emitReadMessage(ZEL_VRML_ERROR, "error", in != nullptr ? in->getLineNumber() : 0, format, args);
  va_end(args);
}

void reportReadWarning(const QvInput* in, const char* format, ...) {
  va_list args;
  va_start(args, format);
  emitReadMessage(ZEL_VRML_WARNING, "warning", in != nullptr ? in->getLineNumber() : 0, format,
                  args);
  va_end(args);
}

void reportReadWarningAt(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  emitReadMessage(ZEL_VRML_WARNING, "warning", line, format, args);
  va_end(args);
}

QvInput::QvInput()
    : nodeDepth(0),
      file(stdin),
      lineNumber(1),
      fileVersion(1.0f),
      headerRead(0),
      headerValid(0),
      references(kReferenceBuckets),
      putBackIndex(-1),
      bufferPosition(0),
      bufferCount(-1),
      atEndOfFile(0),
      outOfMemory(0),
      lenient(ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT ? 1 : 0),
      dataEnded(0),
      missingCommaLine(0),
      warnedNames(nullptr),
      sourceChecked(0),
      sourceError(0),
      gzip(nullptr),
      memoryData(nullptr),
      memoryLeft(0),
      useMemory(0),
      longText(nullptr),
      longLength(0),
      longCapacity(0),
      block(buffer) {}

QvInput::~QvInput() {
  std::free(longText);
  releaseGzip();
  delete warnedNames;
}

void QvInput::releaseGzip() {
  if (gzip == nullptr) return;
  zel_settings::AddCallGzipBytes(gzip->produced());
  delete gzip;
  gzip = nullptr;
}

int QvInput::firstTimeFor(const QvName& fieldName) {
  if (warnedNames == nullptr) {
    warnedNames = new (std::nothrow) QvDict;
    if (warnedNames == nullptr) return 1;
  }
  return warnedNames->enter(fieldName.key(), nullptr) != 0 ? 1 : 0;
}

void QvInput::setFilePointer(FILE* f) {
  file = f;
  if (useMemory) {
    // The block in use lies in memory that is no longer bound: it must not
    // be served from the stream's buffer.
    bufferCount = -1;
    bufferPosition = 0;
  }
  useMemory = 0;
  block = buffer;
  // A new source is looked at for the gzip magic again.
  releaseGzip();
  sourceChecked = 0;
  lineNumber = 1;
  fileVersion = 1.0f;
  headerRead = 0;
  headerValid = 0;
  putBackIndex = -1;
}

void QvInput::setBuffer(const char* data, size_t size) {
  setFilePointer(nullptr);
  useMemory = 1;
  memoryData = data;
  memoryLeft = data != nullptr ? size : 0;
}

int QvInput::fillBuffer() {
  if (dataEnded) {
    atEndOfFile = 1;
    return 0;
  }
  size_t n = 0;
  if (gzip != nullptr) {
    n = readGzip();
  } else if (useMemory) {
    n = memoryLeft < static_cast<size_t>(kMaxChunkInMemoryMode) ? memoryLeft
                                                                : kMaxChunkInMemoryMode;
    block = memoryData;
    memoryData += n;
    memoryLeft -= n;
  } else if (file != nullptr) {
    n = std::fread(buffer, 1, kBlockSize, file);
    block = buffer;
  }
  if (!sourceChecked) {
    sourceChecked = 1;
    if (zelvrml::detail::GzipSource::isGzip(block, n)) {
      startGzip(n);
      n = readGzip();
    }
  }
  if (!lenient && n > 0) {
    // The exact profile's end marker: the data ends at the first 255.
    const void* marker = std::memchr(block, 0xFF, n);
    if (marker != nullptr) {
      n = static_cast<size_t>(static_cast<const char*>(marker) - block);
      dataEnded = 1;
    }
  }
  if (n == 0) {
    atEndOfFile = 1;
    return 0;
  }
  bufferCount = static_cast<int>(n);
  bufferPosition = 0;
  return 1;
}

void QvInput::startGzip(size_t taken) {
  // The compressed size, when known, feeds the built-in limit.
  unsigned long long compressedSize = 0;
  if (useMemory) {
    compressedSize = taken + memoryLeft;
  } else if (file != nullptr) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
      compressedSize = static_cast<unsigned long long>(st.st_size);
  }
  // The bound holds for the whole load: what its earlier inputs (inlined
  // files) decompressed is taken off it.
  const unsigned long long set = ZelGetVrmlGzipLimit();
  const unsigned long long loadLimit =
      set != 0 ? set : zelvrml::detail::GzipSource::defaultLimit(0);
  const unsigned long long used = zel_settings::CallGzipBytes();
  const unsigned long long left = used < loadLimit ? loadLimit - used : 0;
  unsigned long long limit =
      set != 0 ? set : zelvrml::detail::GzipSource::defaultLimit(compressedSize);
  if (limit > left) limit = left;
  gzip = new (std::nothrow)
      zelvrml::detail::GzipSource(useMemory ? nullptr : file, useMemory ? memoryData : nullptr,
                                  useMemory ? memoryLeft : 0, block, taken, limit);
  if (gzip == nullptr) {
    noteOutOfMemory();
    sourceError = 1;
    dataEnded = 1;
    reportReadError(this, "Out of memory while decompressing gzip data");
  }
  if (useMemory) memoryLeft = 0;  // the rest belongs to the decompressor now
}

size_t QvInput::readGzip() {
  block = buffer;
  if (gzip == nullptr) return 0;
  const size_t n = gzip->read(buffer, kBlockSize);
  if (n > 0) return n;
  dataEnded = 1;
  if (gzip->status() != zelvrml::detail::GzipSource::kOk) {
    if (!sourceError) {
      sourceError = 1;
      if (gzip->status() == zelvrml::detail::GzipSource::kOutOfMemory) noteOutOfMemory();
      reportReadError(this, "%s", gzip->message());
    }
  } else if (gzip->hadTrailingData()) {
    reportReadWarning(this, "Data after the end of the gzip stream ignored");
  }
  return 0;
}

int QvInput::takePutBack(char& c) {
  c = putBackString.getString()[putBackIndex++];
  if (c != '\0') return 1;
  putBackString.makeEmpty(1);
  putBackIndex = -1;
  return 0;
}

void QvInput::putBack(const char* string) {
  putBackString = string;
  putBackIndex = 0;
}

float QvInput::isASCIIHeader(const char* string) {
  for (const HeaderRow& row : kHeaderTable)
    if (std::strncmp(string, row.string, std::strlen(row.string)) == 0) return row.version;
  return 0.0f;
}

namespace {

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Open Inventor ASCII headers that the lenient profile reads as VRML 1.0.
struct InventorRow {
  const char* string;
  const char* name;
  float version;
};
constexpr InventorRow kInventorHeaders[] = {{"#Inventor V2.0 ascii", "V2.0", 2.0f},
                                            {"#Inventor V2.1 ascii", "V2.1", 2.1f}};

// What a first line that is not a VRML 1.0 header says the file is, for the
// lenient profile's message; null when it says nothing known. `after` is
// the data that follows the line in the current block (an XML prolog names
// X3D only on a later line).
const char* otherFormat(const char* line, const char* after, size_t afterLength) {
  if (startsWith(line, "#VRML V2.0")) return "VRML 2.0 (VRML97)";
  if (startsWith(line, "#VRML V1.0")) return nullptr;  // a broken 1.0 header
  if (startsWith(line, "#X3D")) return "X3D (classic VRML encoding)";
  if (startsWith(line, "#Inventor") && std::strstr(line, "binary") != nullptr)
    return "binary Open Inventor";
  if (line[0] == '<') {
    const size_t look = afterLength < 4096 ? afterLength : 4096;
    bool x3d = std::strstr(line, "X3D") != nullptr;
    for (size_t i = 0; !x3d && i + 3 <= look; ++i) x3d = std::memcmp(after + i, "X3D", 3) == 0;
    return x3d ? "X3D (XML encoding)" : "XML";
  }
  return nullptr;
}

}  // namespace

int QvInput::checkHeader() {
  headerRead = 1;
  headerValid = 0;
  char c;
  int got = get(c);
  if (lenient && got && c == '\xEF' && putBackIndex < 0 && bufferPosition + 2 <= bufferCount &&
      block[bufferPosition] == '\xBB' && block[bufferPosition + 1] == '\xBF') {
    // A UTF-8 byte order mark, written by some editors before the header.
    bufferPosition += 2;
    reportReadWarning(this, "Byte order mark before the header ignored");
    got = get(c);
  }
  char line[kHeaderBuffer];
  line[0] = '\0';
  if (got && (c == '#' || (lenient && c == '<'))) {
    int n = 0;
    line[n++] = c;
    bool ended = false;
    char d = kEndMarker;
    while (n < kHeaderBuffer - 1) {
      if (!get(d) || isControl(d)) {
        ended = true;
        break;
      }
      line[n++] = d;
    }
    line[n] = '\0';
    if (!ended) {
      // An over-long header line: its rest takes no part in the comparison
      // and is skipped like a comment.
      while (get(d) && !isControl(d)) {
      }
    }
    if (d == '\n') ++lineNumber;
    fileVersion = line[0] == '#' ? isASCIIHeader(line) : 0.0f;
    if (fileVersion != 0.0f) headerValid = 1;
    if (!headerValid && lenient) {
      for (const InventorRow& row : kInventorHeaders) {
        if (!startsWith(line, row.string)) continue;
        fileVersion = row.version;
        headerValid = 1;
        reportReadWarning(this, "Open Inventor %s ascii header: read as VRML 1.0", row.name);
        break;
      }
    }
  } else {
    putBack(c);
    fileVersion = 0.0f;
  }
  if (!headerValid && sourceError) return 0;  // the source's failure is the message
  if (!headerValid) {
    const char* what = nullptr;
    if (lenient) {
      const bool inBlock = putBackIndex < 0 && bufferCount > 0;
      what = otherFormat(line, inBlock ? block + bufferPosition : "",
                         inBlock ? static_cast<size_t>(bufferCount - bufferPosition) : 0);
    }
    if (what != nullptr)
      reportReadError(this, "The file is %s, not VRML 1.0: this reader reads VRML 1.0 only", what);
    else
      reportReadError(this, "File does not have a valid header string");
  }
  return headerValid;
}

void QvInput::skipComment() {
  char c;
  while (get(c) && c != '\n') {
  }
  if (atEndOfFile)
    reportReadError(this, "EOF reached before end of comment");
  else
    ++lineNumber;
}

int QvInput::skipWhiteSpaceAndComments() {
  char c;
  while (get(c)) {
    if (isSpace(c)) {
      if (c == '\n') ++lineNumber;
    } else if (c == '#') {
      skipComment();
    } else {
      putBack(c);
      break;
    }
  }
  return 1;
}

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

int QvInput::appendLong(const char* chunk, int n) {
  const size_t needed = longLength + static_cast<size_t>(n) + 1;
  if (needed > longCapacity) {
    size_t capacity = longCapacity > 0 ? longCapacity : static_cast<size_t>(kStringChunk) * 4;
    while (capacity < needed) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(longText, capacity));
    if (grown == nullptr) return 0;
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

// ---------------------------------------------------------------- numbers

int QvInput::readDigits(NumberText& text) {
  int stored = 0;
  if (putBackIndex < 0) {
    // Fast path over the current block; the same characters are taken as by
    // the loop below.
    const char* p = block + bufferPosition;
    const char* const end = block + (bufferCount > 0 ? bufferCount : 0);
    while (p < end && isDigit(*p)) {
      text.put(*p++);
      ++stored;
    }
    if (p < end) {
      bufferPosition = static_cast<int>(p - block);
      return stored;
    }
    if (bufferCount > 0) bufferPosition = bufferCount;
  }
  char c;
  while (get(c)) {
    if (!isDigit(c)) {
      putBack(c);
      break;
    }
    text.put(c);
    ++stored;
  }
  return stored;
}

int QvInput::readHexDigits(NumberText& text) {
  int stored = 0;
  char c;
  while (get(c)) {
    if (!isHexDigit(c)) {
      putBack(c);
      break;
    }
    text.put(c);
    ++stored;
  }
  return stored;
}

int QvInput::readChar(NumberText& text, char charToRead) {
  char c;
  get(c);
  if (c == charToRead) {
    text.put(c);
    return 1;
  }
  putBack(c);
  return 0;
}

int QvInput::readUnsignedIntegerString(NumberText& text) {
  char c;
  get(c);
  if (c == '0') {
    text.put(c);
    if (readChar(text, 'x')) {
      if (readHexDigits(text) == 0) return 0;
    } else {
      readDigits(text);
    }
  } else {
    putBack(c);
    if (readDigits(text) == 0) return 0;
  }
  return text.overflow ? 0 : 1;
}

int QvInput::readInteger(long& l) {
  NumberText text;
  char c;
  get(c);
  if (c == '-') {
    text.put(c);
  } else {
    putBack(c);
    readChar(text, '+');
  }
  if (!readUnsignedIntegerString(text)) return 0;
  bool negative;
  const uint64_t magnitude = convertBase0(text.terminate(), negative);
  l = clampSigned(magnitude, negative);
  return 1;
}

int QvInput::readUnsignedInteger(unsigned long& l) {
  NumberText text;
  if (!readUnsignedIntegerString(text)) return 0;
  bool negative;
  const uint64_t magnitude = convertBase0(text.terminate(), negative);
  l = clampUnsigned(magnitude);
  return 1;
}

int QvInput::readReal(double& d) {
  NumberText text;
  char c;
  get(c);
  if (c == '-') {
    text.put(c);
  } else {
    putBack(c);
    readChar(text, '+');
  }
  int digits = readDigits(text);
  if (get(c)) {
    if (c == '.') {
      text.put(c);
      digits += readDigits(text);
    } else {
      putBack(c);
    }
  }
  if (digits == 0) return 0;
  if (readChar(text, 'e') || readChar(text, 'E')) {
    if (!readChar(text, '-')) readChar(text, '+');
    if (readDigits(text) == 0) return 0;
  }
  if (text.overflow) return 0;
  const char* s = text.terminate();
  const char* first = *s == '+' ? s + 1 : s;
  const std::from_chars_result r = std::from_chars(first, s + text.length, d);
  if (r.ec != std::errc()) {
    // Overflow and underflow: the result atof gives in the "C" locale.
    d = strtod_l(s, nullptr, cLocale());
  }
  return 1;
}

// ---------------------------------------------------------------- number fast paths
//
// A number lying wholly inside the current block is scanned in place. The
// scan takes exactly the characters the character-wise readers would take;
// it hands the case back to them (kFallBack) when the text reaches the end of
// the block or is too long for the number buffer.

namespace {
constexpr int kFallBack = -1;
constexpr int kMaxExactDigits = 19;  // fits a 64-bit mantissa
constexpr uint64_t kExactMantissa = UINT64_C(1) << 53;
constexpr int kMaxExactPower = 22;
constexpr int kExponentLimit = 100000;  // beyond it only the sign of the exponent matters
constexpr double kPowersOfTen[kMaxExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace

// Inlined into the readers and the list loops, which call them per number.
#if defined(__GNUC__)
#define ZELVRML_HOT inline __attribute__((always_inline))
#else
#define ZELVRML_HOT inline
#endif

ZELVRML_HOT int QvInput::scanInteger(int isSigned, long& sl, unsigned long& ul) {
  if (putBackIndex >= 0 || bufferCount <= 0) return kFallBack;
  const char* const start = block + bufferPosition;
  const char* const end = block + bufferCount;
  auto usable = [end](const char* q) { return q < end; };
  const char* p = start;
  if (!usable(p)) return kFallBack;
  bool negative = false;
  if (isSigned && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (!usable(p)) return kFallBack;
  const char* digits = p;
  int base = 10;
  if (*p == '0') {
    ++p;
    if (!usable(p)) return kFallBack;
    if (*p == 'x') {
      base = 16;
      digits = ++p;
      while (usable(p) && isHexDigit(*p)) ++p;
    } else {
      base = 8;
      while (usable(p) && isDigit(*p)) ++p;
    }
  } else {
    // Plain decimal, the common case: the value is gathered while scanning.
    uint64_t value = 0;
    while (p < end && isDigit(*p)) {
      value = value * 10 + static_cast<uint64_t>(*p++ - '0');
      if (value > kSaturation) value = kSaturation;
    }
    if (!usable(p) || p - start > kNumberBuffer - 1) return kFallBack;
    bufferPosition = static_cast<int>(p - block);
    if (p == digits) return 0;
    if (isSigned)
      sl = clampSigned(value, negative);
    else
      ul = clampUnsigned(value);
    return 1;
  }
  if (!usable(p) || p - start > kNumberBuffer - 1) return kFallBack;
  bufferPosition = static_cast<int>(p - block);
  if (p == digits) return 0;  // no digit (a lone "0" has its digit before digits)
  const uint64_t magnitude = convertDigits(digits, p, base);
  if (isSigned)
    sl = clampSigned(magnitude, negative);
  else
    ul = clampUnsigned(magnitude);
  return 1;
}

ZELVRML_HOT int QvInput::scanReal(double& d) {
  if (putBackIndex >= 0 || bufferCount <= 0) return kFallBack;
  const char* const start = block + bufferPosition;
  const char* const end = block + bufferCount;
  auto usable = [end](const char* q) { return q < end; };
  const char* p = start;
  if (!usable(p)) return kFallBack;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // The digits also give the value when it is exactly representable.
  uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  while (p < end && isDigit(*p)) {
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    ++digits;
  }
  if (!usable(p)) return kFallBack;
  if (*p == '.') {
    ++p;
    const char* fraction = p;
    while (p < end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    fractionDigits = static_cast<int>(p - fraction);
    digits += fractionDigits;
    if (!usable(p)) return kFallBack;
  }
  if (digits > kMaxExactDigits) return kFallBack;  // the mantissa may have wrapped
  if (digits == 0) {
    bufferPosition = static_cast<int>(p - block);
    return 0;
  }
  int exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (!usable(p)) return kFallBack;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* exponentStart = p;
    while (p < end && isDigit(*p)) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (!usable(p) || p - start > kNumberBuffer - 1) return kFallBack;
    if (p == exponentStart) {
      bufferPosition = static_cast<int>(p - block);
      return 0;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (p - start > kNumberBuffer - 1) return kFallBack;
  bufferPosition = static_cast<int>(p - block);
  // A mantissa below 2^53 and a power of ten up to 10^22 are both exact, so
  // one multiplication or division gives the correctly rounded value, the
  // same that atof gives. Other texts go through from_chars.
  const int scale = exponent - fractionDigits;
  if (mantissa <= kExactMantissa && scale >= -kMaxExactPower && scale <= kMaxExactPower) {
    double value = static_cast<double>(mantissa);
    value = scale >= 0 ? value * kPowersOfTen[scale] : value / kPowersOfTen[-scale];
    d = negative ? -value : value;
    return 1;
  }
  const char* first = *start == '+' ? start + 1 : start;
  const std::from_chars_result r = std::from_chars(first, p, d);
  if (r.ec != std::errc()) {
    char text[kNumberBuffer];
    const size_t n = static_cast<size_t>(p - start);
    std::memcpy(text, start, n);
    text[n] = '\0';
    d = strtod_l(text, nullptr, cLocale());
  }
  return 1;
}

int QvInput::readSignedValue(long& l) {
  skipWhiteSpace();
  unsigned long unused;
  const int fast = scanInteger(1, l, unused);
  return fast != kFallBack ? fast : readInteger(l);
}

int QvInput::readUnsignedValue(unsigned long& l) {
  skipWhiteSpace();
  long unused;
  const int fast = scanInteger(0, unused, l);
  return fast != kFallBack ? fast : readUnsignedInteger(l);
}

int QvInput::readRealValue(double& d) {
  skipWhiteSpace();
  const int fast = scanReal(d);
  return fast != kFallBack ? fast : readReal(d);
}

// ---------------------------------------------------------------- number lists
//
// One loop per list: the numbers are scanned in the block and stored into
// the typed array, the separators read in place; the character-wise
// readers take over only where a number or a separator crosses a block
// boundary (or a comment lies between).

int QvInput::growList(void*& values, int& capacity, int needed, size_t elementSize) {
  if (needed <= capacity && values != nullptr) return 1;
  long long grown = capacity < 16 ? 16 : static_cast<long long>(capacity) * 2;
  if (grown < needed) grown = needed;
  if (grown > INT32_MAX) grown = INT32_MAX;
  if (static_cast<unsigned long long>(grown) > SIZE_MAX / elementSize) return 0;
  void* p = std::realloc(values, static_cast<size_t>(grown) * elementSize);
  if (p == nullptr) {
    // Try the exact need before giving up.
    if (grown == needed) return 0;
    p = std::realloc(values, static_cast<size_t>(needed) * elementSize);
    if (p == nullptr) return 0;
    grown = needed;
  }
  values = p;
  capacity = static_cast<int>(grown);
  return 1;
}

void QvInput::skipBeforeNumber() {
  if (skipBlanksInBlock()) return;
  skipWhiteSpaceAndComments();
}

namespace {

// After an element: the separator. Returns the list status to stop with,
// or -1 to go on with the next element; `done` is set at the `]`.
template <class Input>
inline int readListSeparator(Input& in, int lenient, char& bad, bool& done) {
  char c;
  if (!in.read(c)) return QvInput::kListNoSeparator;
  if (c == ',') {
    if (in.read(c)) {
      if (c == ']') {
        done = true;
        return QvInput::kListDone;
      }
      in.putBack(c);
    }
    return -1;
  }
  if (c == ']') {
    done = true;
    return QvInput::kListDone;
  }
  if (lenient) {
    // Values separated by white space alone: read on.
    in.putBack(c);
    in.noteMissingComma();
    return -1;
  }
  bad = c;
  return QvInput::kListBadSeparator;
}

}  // namespace

QvInput::ListRead QvInput::readRealList(float*& values, int& capacity, int perElement) {
  ListRead r{kListDone, 0, 0};
  if (perElement < 1) perElement = 1;
  const int maxElements = INT32_MAX / perElement;
  for (int n = 0;; ++n) {
    if (n >= maxElements) {
      r.status = kListOutOfMemory;
      r.count = n;
      return r;
    }
    if (n >= capacity || values == nullptr) {
      void* storage = values;
      if (!growList(storage, capacity, n + 1, sizeof(float) * static_cast<size_t>(perElement))) {
        r.status = kListOutOfMemory;
        r.count = n;  // no slot for element n
        return r;
      }
      values = static_cast<float*>(storage);
    }
    float* out = values + static_cast<size_t>(n) * static_cast<size_t>(perElement);
    for (int k = 0; k < perElement; ++k) {
      skipBeforeNumber();
      double d;
      int ok = scanReal(d);
      if (ok == kFallBack) ok = readReal(d);
      if (!ok) {
        r.status = kListValueFailed;
        r.count = n + 1;
        return r;
      }
      out[k] = static_cast<float>(d);
    }
    bool done = false;
    const int stop = readListSeparator(*this, lenient, r.badChar, done);
    if (stop >= 0) {
      r.status = static_cast<ListStatus>(stop);
      r.count = n + 1;
      return r;
    }
  }
}

QvInput::ListRead QvInput::readIntegerList(int32_t*& values, int& capacity) {
  ListRead r{kListDone, 0, 0};
  for (int n = 0;; ++n) {
    if (n >= capacity || values == nullptr) {
      if (n == INT32_MAX) {
        r.status = kListOutOfMemory;
        r.count = n;
        return r;
      }
      void* storage = values;
      if (!growList(storage, capacity, n + 1, sizeof(int32_t))) {
        r.status = kListOutOfMemory;
        r.count = n;  // no slot for element n
        return r;
      }
      values = static_cast<int32_t*>(storage);
    }
    skipBeforeNumber();
    // Plain decimal integers (no leading 0, so neither octal nor hex) that
    // end inside the block, the common case of index lists.
    if (putBackIndex < 0 && bufferCount > 0) {
      const char* p = block + bufferPosition;
      const char* const end = block + bufferCount;
      const char* const start = p;
      const bool negative = p < end && *p == '-';
      if (negative) ++p;
      if (p < end && *p >= '1' && *p <= '9') {
        uint64_t value = 0;
        const char* const digits = p;
        while (p < end && isDigit(*p)) value = value * 10 + static_cast<uint64_t>(*p++ - '0');
        if (p < end && p - digits <= kMaxExactDigits && p - start <= kNumberBuffer - 1) {
          bufferPosition = static_cast<int>(p - block);
          values[n] = static_cast<int32_t>(clampSigned(value, negative));
          bool done = false;
          const int stop = readListSeparator(*this, lenient, r.badChar, done);
          if (stop >= 0) {
            r.status = static_cast<ListStatus>(stop);
            r.count = n + 1;
            return r;
          }
          continue;
        }
      }
    }
    long l;
    unsigned long unused;
    int ok = scanInteger(1, l, unused);
    if (ok == kFallBack) ok = readInteger(l);
    if (!ok) {
      r.status = kListValueFailed;
      r.count = n + 1;
      return r;
    }
    values[n] = static_cast<int32_t>(l);
    bool done = false;
    const int stop = readListSeparator(*this, lenient, r.badChar, done);
    if (stop >= 0) {
      r.status = static_cast<ListStatus>(stop);
      r.count = n + 1;
      return r;
    }
  }
}

int QvInput::read(long& l) { return readSignedValue(l); }

int QvInput::read(int& i) {
  long l;
  if (!readSignedValue(l)) return 0;
  i = static_cast<int>(l);
  return 1;
}

int QvInput::read(unsigned long& l) { return readUnsignedValue(l); }

int QvInput::read(unsigned int& i) {
  unsigned long l;
  if (!readUnsignedValue(l)) return 0;
  i = static_cast<unsigned int>(l);
  return 1;
}

int QvInput::read(short& s) {
  long l;
  if (!readSignedValue(l)) return 0;
  s = static_cast<short>(static_cast<uint16_t>(static_cast<unsigned long>(l) & 0xFFFFu));
  return 1;
}

int QvInput::read(unsigned short& s) {
  unsigned long l;
  if (!readUnsignedValue(l)) return 0;
  s = static_cast<unsigned short>(l & 0xFFFFu);
  return 1;
}

int QvInput::read(double& d) { return readRealValue(d); }

int QvInput::read(float& f) {
  double d;
  if (!readRealValue(d)) return 0;
  f = static_cast<float>(d);
  return 1;
}

// ---------------------------------------------------------------- locations, references

void QvInput::getLocationString(QvString& s) const {
  char text[kLocationBuffer];
  std::snprintf(text, sizeof text, "\tOccurred at line %3d", lineNumber);
  s = text;
}

void QvInput::addReference(const QvName& name, QvNode* node) {
  if (references.enter(name.key(), node) < 0) {
    noteOutOfMemory();
    reportReadError(this, "Out of memory storing the DEF name \"%s\"", name.getString());
  }
  if (node != nullptr) node->setName(name);
}

QvNode* QvInput::findReference(const QvName& name) const {
  void* value;
  references.find(name.key(), value);
  return static_cast<QvNode*>(value);
}
