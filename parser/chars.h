// Character classes of the VRML reader, as in the "C" locale, from one table
// so that the per-character path makes no library calls. Bytes above 127
// belong to no class (so they pass the node-name test). Internal to the parser.
#pragma once

#include <cstdint>

namespace zelvrml::detail {

enum CharClass : uint8_t {
  kSpace = 1,        // space, \t, \n, \v, \f, \r
  kControl = 2,      // 0-31 and 127
  kDigit = 4,        // 0-9
  kHexDigit = 8,     // 0-9, a-f, A-F
  kIdentStart = 16,  // letters and _
  kIdent = 32,       // letters, digits and _
  kNodeName = 64,    // letters, digits, and any printable except +'"\{}
};

struct CharTable {
  uint8_t bits[256];
  constexpr CharTable() : bits() {
    for (int c = 0; c < 128; ++c) {
      uint8_t b = 0;
      const bool space = c == ' ' || (c >= '\t' && c <= '\r');
      const bool control = c < 32 || c == 127;
      const bool digit = c >= '0' && c <= '9';
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (space) b |= kSpace;
      if (control) b |= kControl;
      if (digit) b |= kDigit;
      if (hex) b |= kHexDigit;
      if (letter || c == '_') b |= kIdentStart;
      if (letter || digit || c == '_') b |= kIdent;
      const bool excluded = c == '+' || c == '\'' || c == '"' || c == '\\' || c == '{' || c == '}';
      if (letter || digit || (!excluded && !space && !control)) b |= kNodeName;
      bits[c] = b;
    }
    // Bytes above 127 are neither white space nor control characters.
    for (int c = 128; c < 256; ++c) bits[c] = kNodeName;
  }
};

inline constexpr CharTable kCharTable{};

inline bool hasClass(char c, uint8_t mask) {
  return (kCharTable.bits[static_cast<unsigned char>(c)] & mask) != 0;
}
inline bool isSpace(char c) { return hasClass(c, kSpace); }
inline bool isControl(char c) { return hasClass(c, kControl); }
inline bool isDigit(char c) { return hasClass(c, kDigit); }
inline bool isHexDigit(char c) { return hasClass(c, kHexDigit); }
inline bool isIdentStart(char c) { return hasClass(c, kIdentStart); }
inline bool isIdent(char c) { return hasClass(c, kIdent); }
inline bool isNodeName(char c) { return hasClass(c, kNodeName); }

}  // namespace zelvrml::detail
