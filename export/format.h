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

namespace zelvrml {

// Room for "%g" of any double and "%d" of any long.
constexpr std::size_t kMaxNumberChars = 32;
// Room for "%f" of any double (309 integer digits, point, 6 decimals, sign).
constexpr std::size_t kMaxFixedChars = 320;

char* FormatG(char* out, double value);
char* FormatF(char* out, double value);
char* FormatInt(char* out, long value);

}  // namespace zelvrml
