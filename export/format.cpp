// printf-identical number formatting built on std::to_chars, which is exact
// and ignores the process locale.
#include "export/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zelvrml {
namespace {

constexpr int kGeneralPrecision = 6;  // "%g"
constexpr int kFixedPrecision = 6;    // "%f"

// glibc's spelling of the non-finite values.
char* FormatNonFinite(char* out, double value) {
  const char* text;
  if (std::isnan(value)) {
    text = std::signbit(value) ? "-nan" : "nan";
  } else {
    text = value < 0 ? "-inf" : "inf";
  }
  std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace

char* FormatG(char* out, double value) {
  if (!std::isfinite(value)) return FormatNonFinite(out, value);
  if (value == 0) {
    // The common case, and "-0" for a negative zero as printf writes it.
    if (std::signbit(value)) {
      out[0] = '-';
      out[1] = '0';
      return out + 2;
    }
    out[0] = '0';
    return out + 1;
  }
  return std::to_chars(out, out + kMaxNumberChars, value, std::chars_format::general,
                       kGeneralPrecision)
      .ptr;
}

char* FormatF(char* out, double value) {
  if (!std::isfinite(value)) return FormatNonFinite(out, value);
  return std::to_chars(out, out + kMaxFixedChars, value, std::chars_format::fixed,
                       kFixedPrecision)
      .ptr;
}

char* FormatInt(char* out, long value) {
  return std::to_chars(out, out + kMaxNumberChars, value).ptr;
}

}  // namespace zelvrml
