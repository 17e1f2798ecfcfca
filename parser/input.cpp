// QvInput: its sources (stream, memory, gzip) and blocks, put-back, the
// message path of the readers, and the DEF reference dictionary. The header
// check, the text readers and the number readers are in input_header.cpp,
// input_text.cpp and input_numbers.cpp.
#include "parser/input.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "parser/gzip_source.h"
#include "parser/node.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace {

constexpr int kMessageBuffer = 10000;
constexpr int kLocationBuffer = 128;
constexpr int kMaxChunkInMemoryMode = 1 << 30;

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
