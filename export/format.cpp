// printf-identical number formatting built on std::to_chars, which is exact
// and ignores the process locale.
#include "export/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zelvrml {
namespace {

constexpr int kGeneralPrecision = 6;  // "%g"
constexpr int kFixedPrecision = 6;    // "%f"

// Fast "%g": the value scaled to six significant digits in one correctly
// rounded double operation. Decimal exponents in this range keep the power
// of ten exact (10^22 is the largest exact one).
constexpr int kFastMinExponent = -15;
constexpr int kFastMaxExponent = 15;
constexpr int kMaxExactPower = 22;
constexpr double kSixDigitsLow = 99999.5;    // below: the exponent guess was one too high
constexpr double kSixDigitsHigh = 999999.5;  // at or above: rounds up to seven digits
// The scaled value carries at most half a unit of its last bit (about 6e-11
// at 1e6); a fraction this close to one half is left to the exact path.
constexpr double kTieMargin = 1e-6;
constexpr long kSmallestSixDigits = 100000;
constexpr long kLargestSixDigits = 999999;

// 10^p for p from -kMaxExactPower to kMaxExactPower, indexed by p +
// kMaxExactPower. The positive powers are exact; the negative ones are the
// nearest doubles, so a product with one of them is off from the exact
// a * 10^p by at most about two units of its last bit (some 3e-10 below 1e6),
// far inside kTieMargin; a multiplication is several times cheaper than the
// division by the exact power.
constexpr double kScales[2 * kMaxExactPower + 1] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
    1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
    1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};

// 10^k for k from kFastMinExponent to kFastMaxExponent + 1: the first value
// of each decade.
constexpr double kDecades[] = {1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
                               1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1, 1e0,
                               1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,  1e8,
                               1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15, 1e16};
static_assert(sizeof kDecades / sizeof kDecades[0] == kFastMaxExponent - kFastMinExponent + 2,
              "one entry per decade of the fast range");

// log10(2) in the 2^-12 fixed point used to guess the decimal exponent.
constexpr int kLog10Of2Fixed = 1233;
constexpr int kLog10Shift = 12;
constexpr int kMantissaBits = 52;
constexpr uint64_t kExponentMask = 0x7ff;
constexpr int kExponentBias = 1023;

// a * 10^power, within a few units of the last bit (|power| <= 22).
inline double ScaleByPowerOfTen(double a, int power) { return a * kScales[power + kMaxExactPower]; }

// SixDigits for a value whose scaled form lies next to 99999.5 or 999999.5,
// where the decade itself is a rounding decision: the careful steps.
__attribute__((noinline)) int SixDigitsNearDecade(double a, double scaled, int e, long& digits,
                                                  int& exponent) {
  // Right at the boundaries: leave it to the exact path.
  if (std::fabs(scaled - kSixDigitsHigh) < kTieMargin ||
      std::fabs(scaled - kSixDigitsLow) < kTieMargin) {
    return 0;
  }
  if (scaled >= kSixDigitsHigh) {
    // The decade was one too low, or the value rounds up to the next power.
    double rescaled = ScaleByPowerOfTen(a, 4 - e);
    if (rescaled >= kSixDigitsLow) {
      ++e;
      scaled = rescaled;
    }
  } else if (scaled < kSixDigitsLow) {
    // The decade was one too high.
    --e;
    scaled = ScaleByPowerOfTen(a, 5 - e);
    if (scaled < kSixDigitsLow || scaled >= kSixDigitsHigh - kTieMargin) return 0;
  }
  double whole = static_cast<double>(static_cast<long>(scaled));  // floor: scaled is positive
  double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < kTieMargin) return 0;
  long d = static_cast<long>(whole) + (fraction > 0.5 ? 1 : 0);
  if (d > kLargestSixDigits) {
    d /= 10;
    ++e;
  }
  if (d < kSmallestSixDigits || d > kLargestSixDigits) return 0;
  digits = d;
  exponent = e;
  return 1;
}

// The six digits of |value| (100000 to 999999) and its decimal exponent, or
// 0 when the fast path cannot decide the rounding exactly.
inline int SixDigits(double a, long& digits, int& exponent) {
  // floor(log2(a)) from the exponent bits (subnormals land far outside the
  // fast range), then floor(log10(a)) or one less.
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int binaryExponent =
      static_cast<int>((bits >> kMantissaBits) & kExponentMask) - kExponentBias;
  int e = (binaryExponent * kLog10Of2Fixed) >> kLog10Shift;
  if (e < kFastMinExponent || e > kFastMaxExponent) return 0;
  // floor(log10(a)) is e or e + 1: one comparison decides (a value right at
  // a power of ten is sorted out by SixDigitsNearDecade).
  e += a >= kDecades[e + 1 - kFastMinExponent] ? 1 : 0;
  const double scaled = ScaleByPowerOfTen(a, 5 - e);
  if (!(scaled > kSixDigitsLow + kTieMargin && scaled < kSixDigitsHigh - kTieMargin)) {
    return SixDigitsNearDecade(a, scaled, e, digits, exponent);
  }
  // Inside the decade: round to six digits, the rounding of one half left
  // to the exact path. The result lies in 100000 to 999999.
  const long whole = static_cast<long>(scaled);  // floor: scaled is positive
  const double fraction = scaled - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) < kTieMargin) return 0;
  digits = whole + (fraction > 0.5 ? 1 : 0);
  exponent = e;
  return 1;
}

// Writes the six digits in "%g" layout: fixed when -4 <= exponent < 6,
// exponential otherwise, trailing zeros removed. Pieces are moved with
// fixed-size copies into the caller's room (kMaxNumberChars) and the end
// pointer advanced by the length actually meant.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the digit layout below assumes a little-endian machine"
#endif
constexpr uint32_t kPairsHigh = 10000;
constexpr uint32_t kPairsMid = 100;
constexpr int kCopyWidth = 8;
constexpr uint64_t kSixZeroChars = 0x303030303030ull;  // "000000" as d holds it
constexpr int kBitsPerWord = 64;
constexpr char kZeroPoint[kCopyWidth + 1] = "0.000000";

// Two digit characters as they lie in memory, as a number.
inline uint64_t DigitPair(uint32_t value) {
  uint16_t pair;
  std::memcpy(&pair, zelvrml::detail::kDigitPairs + 2 * value, sizeof pair);
  return pair;
}

// Writes the 8 bytes of `text` at `out` (first character in the low byte).
inline void Store8(char* out, uint64_t text) { std::memcpy(out, &text, kCopyWidth); }

char* LayOutGeneral(char* out, long digits, int exponent) {
  // The six digit characters in one register, the first in the low byte, so
  // that every piece below is one shift and one 8-byte store.
  const uint32_t six = static_cast<uint32_t>(digits);  // unsigned: cheaper divisions
  const uint64_t d = DigitPair(six / kPairsHigh) | DigitPair((six / kPairsMid) % kPairsMid) << 16 |
                     DigitPair(six % kPairsMid) << 32;
  // Digits up to the last one that is not '0': the highest byte of d that
  // differs from '0' (the first digit is never 0, so there is one).
  const uint64_t nonZero = d ^ kSixZeroChars;
  const int significant = (kBitsPerWord - __builtin_clzll(nonZero) + 7) / 8;
  if (exponent >= -4 && exponent < kGeneralPrecision) {
    if (exponent >= 0) {
      // Integer digits, then the point and the rest; the point is kept only
      // when digits follow it.
      const int integerDigits = exponent + 1;
      const int fractionDigits = significant - integerDigits;
      Store8(out, d);
      out[integerDigits] = '.';
      Store8(out + integerDigits + 1, d >> (8 * integerDigits));
      return out + integerDigits + (fractionDigits > 0 ? fractionDigits + 1 : 0);
    }
    // "0." and -exponent - 1 zeros, then the digits.
    std::memcpy(out, kZeroPoint, kCopyWidth);
    out += 1 - exponent;
    Store8(out, d);
    return out + significant;
  }
  *out++ = static_cast<char>(d & 0xff);
  if (significant > 1) {
    *out++ = '.';
    Store8(out, d >> 8);
    out += significant - 1;
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + (magnitude / 10) % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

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
  long digits;
  int exponent;
  if (SixDigits(std::fabs(value), digits, exponent)) {
    if (value < 0) *out++ = '-';
    return LayOutGeneral(out, digits, exponent);
  }
  return std::to_chars(out, out + kMaxNumberChars, value, std::chars_format::general,
                       kGeneralPrecision)
      .ptr;
}

char* FormatF(char* out, double value) {
  if (!std::isfinite(value)) return FormatNonFinite(out, value);
  return std::to_chars(out, out + kMaxFixedChars, value, std::chars_format::fixed, kFixedPrecision)
      .ptr;
}

}  // namespace zelvrml
