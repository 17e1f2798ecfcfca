// ZelGraphicAttributeSet: the 8-byte attribute record of a rep or a face.
//
// First word: colour index in bits 24-31 (0-254 index the colour map, 255 means
// the RGBA word applies), transparency flag in bit 7, no-show flag in bit 3, a
// 2-bit type value in bits 4-5 (3 marks a closed solid). Second word: red in
// bits 24-31, then green, blue and alpha.
#pragma once

#include "platform/api.h"

#include <cstdint>

// An RGBA colour as four bytes, red first.
struct ZEL_PLATFORM_API ZelRGBA {
  unsigned char r = 0, g = 0, b = 0, a = 0;
};

class ZEL_PLATFORM_API ZelGraphicAttributeSet {
 public:
  static constexpr uint32_t kDefaultFirstWord = 0xfd040400u;
  static constexpr uint32_t kDefaultSecondWord = 0x000000ffu;
  static constexpr unsigned kRGBAColorIndex = 255;

  uint32_t firstWord = kDefaultFirstWord;
  uint32_t secondWord = kDefaultSecondWord;

  ZelGraphicAttributeSet() = default;
  ZelGraphicAttributeSet(uint32_t first, uint32_t second) : firstWord(first), secondWord(second) {}

  unsigned GetColorIndex() const { return firstWord >> 24; }
  void SetColorIndex(unsigned index) {
    firstWord = (firstWord & 0x00ffffffu) | ((index & 0xffu) << 24);
  }
  int IsTransparent() const { return (firstWord >> 7) & 1u; }
  void SetTransparent(int on) { SetBit(7, on); }
  int IsNoShow() const { return (firstWord >> 3) & 1u; }
  void SetNoShow(int on) { SetBit(3, on); }
  unsigned GetType() const { return (firstWord >> 4) & 3u; }
  void SetType(unsigned type) { firstWord = (firstWord & ~0x30u) | ((type & 3u) << 4); }

  void SetColorRGBA(unsigned r, unsigned g, unsigned b, unsigned a) {
    secondWord = ((r & 0xffu) << 24) | ((g & 0xffu) << 16) | ((b & 0xffu) << 8) | (a & 0xffu);
  }
  unsigned GetRed() const { return secondWord >> 24; }
  unsigned GetGreen() const { return (secondWord >> 16) & 0xffu; }
  unsigned GetBlue() const { return (secondWord >> 8) & 0xffu; }
  unsigned GetAlpha() const { return secondWord & 0xffu; }

  bool operator==(const ZelGraphicAttributeSet& o) const {
    return firstWord == o.firstWord && secondWord == o.secondWord;
  }

 private:
  void SetBit(int bit, int on) {
    if (on)
      firstWord |= (1u << bit);
    else
      firstWord &= ~(1u << bit);
  }
};
static_assert(sizeof(ZelGraphicAttributeSet) == 8, "attribute sets are two 32-bit words");
