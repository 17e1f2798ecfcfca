// QvInput's header check: the VRML 1.0 header line, the Inventor headers of
// the lenient profile, and the names of other formats met instead.
#include <cstring>

#include "parser/chars.h"
#include "parser/input.h"

using zelvrml::detail::isControl;

namespace {

struct HeaderRow {
  const char* string;
  float version;
};
constexpr HeaderRow kHeaderTable[] = {{"#VRML V1.0 ascii", 1.0f}};

}  // namespace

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
