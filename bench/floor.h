// The floor of a VRML load: read in 64 KiB blocks, split into tokens,
// std::from_chars on every number. Shared by the benchmark binaries.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zel_bench_floor {

constexpr size_t kBlockSize = 64 * 1024;
// Exclusive limit on what is carried between blocks: at most 4095 bytes are moved, which bounds
// the buffer FloorScan needs.
constexpr size_t kMaxToken = 4096;

enum CharClass : unsigned char { kToken = 0, kSeparator = 1, kComment = 2, kQuote = 3 };

struct ClassTable {
  unsigned char cls[256];
  ClassTable() {
    // Every byte not listed below, including control bytes and those above 127, counts as part of
    // a token.
    std::memset(cls, kToken, sizeof cls);
    for (const char c : std::string(" \t\r\n\v\f,[]{}"))
      cls[static_cast<unsigned char>(c)] = kSeparator;
    cls[static_cast<unsigned char>('#')] = kComment;
    cls[static_cast<unsigned char>('"')] = kQuote;
  }
};
inline const ClassTable kClasses;

struct FloorTotals {
  size_t tokens = 0;
  size_t numbers = 0;
  double sum = 0;
};

// Needs p < q, since the first character is read at once; that character alone decides whether the
// token counts as a number.
inline void ConvertToken(const char* p, const char* q, FloorTotals& totals) {
  ++totals.tokens;
  const char c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return;
  // std::from_chars accepts a leading minus but not a plus.
  if (c == '+') ++p;
  bool real = false;
  // The integer overload would stop at the point and read 12.5 as 12, so the kind is settled
  // first; 1e5 is real, -12 is not.
  for (const char* r = p; r < q; ++r) {
    if (*r == '.' || *r == 'e' || *r == 'E') {
      real = true;
      break;
    }
  }
  if (real) {
    float v = 0;
    if (std::from_chars(p, q, v).ec == std::errc()) totals.sum += v;
  } else {
    long v = 0;
    if (std::from_chars(p, q, v).ec == std::errc()) totals.sum += static_cast<double>(v);
  }
  // Counted even when the conversion fails; only the sum leaves such a token out.
  ++totals.numbers;
}

// The floor: blocks, tokens, numbers. Comments and quoted strings are
// skipped; a token cut by the end of a block is carried into the next one.
inline bool FloorScan(const char* path, FloorTotals& totals) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // Room for the longest carried token plus one full block: 4095 + 65536 bytes fit in 69632.
  std::vector<char> buffer(kMaxToken + kBlockSize);
  size_t carry = 0;
  // Kept outside the loop because a comment or string can run across blocks.
  bool inComment = false, inString = false;
  for (;;) {
    const size_t got = std::fread(buffer.data() + carry, 1, kBlockSize, f);
    // The empty read still gets a pass, so that a token carried from the previous block is
    // converted.
    const bool last = got == 0;
    const char* p = buffer.data();
    const char* end = p + carry + got;
    carry = 0;
    while (p < end) {
      if (inComment) {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!nl) {
          p = end;
          break;
        }
        p = static_cast<const char*>(nl) + 1;
        inComment = false;
        continue;
      }
      if (inString) {
        while (p < end && *p != '"') p += (*p == '\\' && p + 1 < end) ? 2 : 1;
        if (p == end) break;
        ++p;
        inString = false;
        continue;
      }
      const unsigned char cls = kClasses.cls[static_cast<unsigned char>(*p)];
      if (cls == kSeparator) {
        ++p;
        continue;
      }
      if (cls == kComment) {
        inComment = true;
        ++p;
        continue;
      }
      if (cls == kQuote) {
        inString = true;
        ++p;
        continue;
      }
      const char* q = p;
      while (q < end && kClasses.cls[static_cast<unsigned char>(*q)] == kToken) ++q;
      if (q == end && !last && static_cast<size_t>(q - p) < kMaxToken) {
        // With "12." at the end of a block and "5" opening the next, 3 bytes move to the front and
        // the next read lands at offset 3, making "12.5" whole.
        carry = static_cast<size_t>(q - p);
        std::memmove(buffer.data(), p, carry);
        break;
      }
      ConvertToken(p, q, totals);
      p = q;
    }
    if (last) break;
  }
  std::fclose(f);
  return true;
}

}  // namespace zel_bench_floor
