// Number formatting of the VRML writer: the exact characters of printf's
// "%g", "%f" and "%d" under the "C" locale, without the locale lookups and
// parsing of printf.
//
// Usage: each function writes into `out`, which must have room for
// kMaxNumberChars characters (kMaxFixedChars for FormatF), and returns the
// end of what it wrote (no terminating NUL). Any double is accepted, infinities and NaNs included
// ("inf", "-inf", "nan", "-nan", as glibc prints them).
#pragma once

#include <cstddef>
#include <cstring>

namespace zelvrml {

// Room for "%g" of any double and "%d" of any long.
constexpr std::size_t kMaxNumberChars = 32;
// Room for "%f" of any double (309 integer digits, point, 6 decimals, sign).
constexpr std::size_t kMaxFixedChars = 320;

char* FormatG(char* out, double value);
char* FormatF(char* out, double value);

namespace detail {
// "00" to "99": two decimal digits per lookup.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr unsigned long kOneDigitLimit = 10;
constexpr unsigned long kTwoDigitLimit = 100;
constexpr unsigned long kSixDigitLimit = 1000000;
constexpr int kMaxLongDigits = 20;  // of an unsigned 64-bit value
}  // namespace detail

// "%d" (or "%ld"). Inline: the index lists of face sets are mostly small
// non-negative numbers, written millions of times per file.
inline char* FormatInt(char* out, long value) {
  unsigned long u = static_cast<unsigned long>(value);
  if (value < 0) {
    *out++ = '-';
    u = 0UL - u;
  }
  if (u < detail::kOneDigitLimit) {
    *out = static_cast<char>('0' + u);
    return out + 1;
  }
  if (u < detail::kTwoDigitLimit) {
    std::memcpy(out, detail::kDigitPairs + 2 * u, 2);
    return out + 2;
  }
  // Count the digits, then write them from the end, two at a time.
  int length;
  if (u < detail::kSixDigitLimit) {
    length = 3 + (u >= 1000) + (u >= 10000) + (u >= 100000);
  } else {
    length = 6;
    for (unsigned long limit = detail::kSixDigitLimit;
         length < detail::kMaxLongDigits && u >= limit; limit *= 10) {
      ++length;
    }
  }
  char* p = out + length;
  while (u >= detail::kTwoDigitLimit) {
    p -= 2;
    std::memcpy(p, detail::kDigitPairs + 2 * (u % detail::kTwoDigitLimit), 2);
    u /= detail::kTwoDigitLimit;
  }
  if (u >= detail::kOneDigitLimit) {
    std::memcpy(p - 2, detail::kDigitPairs + 2 * u, 2);
  } else {
    p[-1] = static_cast<char>('0' + u);
  }
  return out + length;
}

}  // namespace zelvrml
