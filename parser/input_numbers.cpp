// QvInput's number readers: integers and reals character by character, the
// in-block fast paths, the bulk list readers and the public overloads.
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "parser/chars.h"
#include "parser/input.h"

using zelvrml::detail::isControl;
using zelvrml::detail::isDigit;
using zelvrml::detail::isHexDigit;
using zelvrml::detail::isIdent;
using zelvrml::detail::isIdentStart;
using zelvrml::detail::isSpace;

namespace {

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
