// BMP decoding, from memory: Windows and OS/2 headers; 1, 4 and 8-bit
// palette images, uncompressed or run-length encoded (RLE8, RLE4); 16, 24
// and 32-bit images, with bit-field masks where given. Every read is checked
// against the data's size.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/image_decoders.h"
#include "platform/material.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;      // OS/2 1.x
constexpr uint32_t kShortOs2HeaderSize = 16;  // OS/2 2.x, shortened
constexpr uint32_t kInfoHeaderSize = 40;      // Windows 3 and later
constexpr uint32_t kMaxHeaderSize = 4096;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Bounded little-endian reads from the data.
struct Bytes {
  const unsigned char* data;
  size_t size;
  bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  uint32_t U8(size_t o) const { return data[o]; }
  uint32_t U16(size_t o) const { return uint32_t(data[o]) | (uint32_t(data[o + 1]) << 8); }
  uint32_t U32(size_t o) const { return U16(o) | (U16(o + 2) << 16); }
};

struct Colour {
  unsigned char r, g, b;
};

// One channel of a bit-field mask: where it starts, how wide it is.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    if (!m) return;
    while (!((m >> shift) & 1u)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1u)) ++bits;
  }
  unsigned char Get(uint32_t value) const {
    if (!bits) return 0;
    const uint64_t v = (value & mask) >> shift;
    const uint64_t top = (uint64_t(1) << bits) - 1;
    return static_cast<unsigned char>((v & top) * 255u / top);
  }
};

struct Header {
  int64_t width = 0;
  int64_t height = 0;  // positive; topDown tells the row order
  bool topDown = false;
  uint32_t bpp = 0;
  uint32_t compression = kRgb;
  uint32_t colourCount = 0;
  size_t paletteOffset = 0;
  size_t paletteEntrySize = 4;
  size_t pixelOffset = 0;
  bool hasMasks = false;
  uint32_t masks[4] = {0, 0, 0, 0};
};

std::string Corrupt(const char* what) { return std::string("corrupt BMP data (") + what + ")"; }

// Reads the headers; false with *reason on what cannot be read.
bool ReadHeader(const Bytes& in, Header* h, std::string* reason) {
  if (!in.Has(0, kFileHeaderSize + 4)) return (*reason = Corrupt("truncated header"), false);
  h->pixelOffset = in.U32(10);
  const uint32_t headerSize = in.U32(kFileHeaderSize);
  if (headerSize < kCoreHeaderSize || headerSize > kMaxHeaderSize)
    return (*reason = Corrupt("unknown header size"), false);
  const size_t d = kFileHeaderSize;
  if (!in.Has(d, headerSize)) return (*reason = Corrupt("truncated header"), false);
  if (headerSize == kCoreHeaderSize) {
    h->width = in.U16(d + 4);
    h->height = in.U16(d + 6);
    h->bpp = in.U16(d + 10);
    h->paletteEntrySize = 3;
  } else {
    if (headerSize < kShortOs2HeaderSize) return (*reason = Corrupt("unknown header size"), false);
    h->width = static_cast<int32_t>(in.U32(d + 4));
    int64_t height = static_cast<int32_t>(in.U32(d + 8));
    h->bpp = in.U16(d + 14);
    if (headerSize >= kInfoHeaderSize) {
      h->compression = in.U32(d + 16);
      h->colourCount = in.U32(d + 32);
    }
    if (height < 0) {
      h->topDown = true;
      height = -height;
    }
    h->height = height;
  }
  h->paletteOffset = d + headerSize;
  if (h->compression == kBitFields || h->compression == kAlphaBitFields) {
    // Masks are part of the larger headers, or follow the 40-byte one.
    const int count = h->compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
    size_t at = d + kInfoHeaderSize;
    if (!in.Has(at, 4 * static_cast<size_t>(count)))
      return (*reason = Corrupt("truncated colour masks"), false);
    for (int i = 0; i < count; ++i) h->masks[i] = in.U32(at + 4 * static_cast<size_t>(i));
    if (headerSize == kInfoHeaderSize) h->paletteOffset += 4 * static_cast<size_t>(count);
    h->hasMasks = true;
  } else if (headerSize >= 56 && h->bpp == 32 && h->compression == kRgb) {
    // A V4 or V5 header names an alpha mask even for plain 32-bit pixels.
    h->masks[3] = in.U32(d + 52);
  }
  return true;
}

// The palette: up to 256 entries, as many as the data holds.
int ReadPalette(const Bytes& in, const Header& h, Colour* palette) {
  if (h.bpp > 8) return 0;
  uint32_t count = h.colourCount ? h.colourCount : (1u << h.bpp);
  if (count > 256) count = 256;
  // The table ends where the pixels begin.
  if (h.pixelOffset >= h.paletteOffset) {
    const size_t room = (h.pixelOffset - h.paletteOffset) / h.paletteEntrySize;
    if (room < count) count = static_cast<uint32_t>(room);
  }
  int n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = h.paletteOffset + h.paletteEntrySize * i;
    if (!in.Has(at, 3)) break;
    palette[i] =
        Colour{static_cast<unsigned char>(in.U8(at + 2)), static_cast<unsigned char>(in.U8(at + 1)),
               static_cast<unsigned char>(in.U8(at))};
    ++n;
  }
  return n;
}

// Writes palette entry `index` (black when the palette has no such entry).
inline void PutIndex(unsigned char* out, const Colour* palette, int count, uint32_t index) {
  if (index < static_cast<uint32_t>(count)) {
    out[0] = palette[index].r;
    out[1] = palette[index].g;
    out[2] = palette[index].b;
  } else {
    out[0] = out[1] = out[2] = 0;
  }
}

// Run-length data of RLE8 (`nibbles` false) or RLE4: pixels the data does
// not set stay black.
bool DecodeRle(const Bytes& in, const Header& h, bool nibbles, const Colour* palette, int count,
               ZelPixelImage* image) {
  const int64_t width = h.width, height = h.height;
  unsigned char* pixels = image->GetPixels();
  const size_t stride = static_cast<size_t>(width) * 3;
  auto put = [&](int64_t x, int64_t line, uint32_t index) {
    if (x < 0 || x >= width || line < 0 || line >= height) return;
    const int64_t row = h.topDown ? line : height - 1 - line;
    PutIndex(pixels + stride * static_cast<size_t>(row) + 3 * static_cast<size_t>(x), palette,
             count, index);
  };
  size_t at = h.pixelOffset;
  int64_t x = 0, line = 0;
  while (line < height) {
    if (!in.Has(at, 2)) return true;  // data ends early: the rest stays black
    const uint32_t first = in.U8(at), second = in.U8(at + 1);
    at += 2;
    if (first > 0) {
      for (uint32_t i = 0; i < first; ++i, ++x) {
        const uint32_t index = nibbles ? ((i & 1u) ? (second & 0x0f) : (second >> 4)) : second;
        put(x, line, index);
      }
      continue;
    }
    if (second == 0) {  // end of line
      x = 0;
      ++line;
    } else if (second == 1) {  // end of bitmap
      return true;
    } else if (second == 2) {  // delta
      if (!in.Has(at, 2)) return true;
      x += in.U8(at);
      line += in.U8(at + 1);
      at += 2;
    } else {  // absolute run of `second` pixels, padded to two bytes
      const size_t bytes = nibbles ? (second + 1) / 2 : second;
      if (!in.Has(at, bytes)) return true;
      for (uint32_t i = 0; i < second; ++i, ++x) {
        const uint32_t b = in.U8(at + (nibbles ? i / 2 : i));
        put(x, line, nibbles ? ((i & 1u) ? (b & 0x0f) : (b >> 4)) : b);
      }
      at += bytes + (bytes & 1u);
    }
  }
  return true;
}

}  // namespace

namespace zelvrml::image {

ZelPixelImage* DecodeBmp(const unsigned char* data, size_t size,
                         const zelvrml::image::Bounds& bounds, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty BMP data");
  const Bytes in{data, size};
  Header h;
  std::string reason;
  if (!ReadHeader(in, &h, &reason)) return Fail(error, reason);
  if (!WithinLimit(h.width, h.height, bounds, "BMP", error)) return nullptr;

  const uint32_t c = h.compression;
  const uint32_t bpp = h.bpp;
  const bool rle = c == kRle8 || c == kRle4;
  if (rle && !((c == kRle8 && bpp == 8) || (c == kRle4 && bpp == 4)))
    return Fail(error, Corrupt("run-length coding that does not match the bit depth"));
  if ((c == kBitFields || c == kAlphaBitFields) && bpp != 16 && bpp != 32)
    return Fail(error, Corrupt("bit fields with a bit depth other than 16 or 32"));
  if (c != kRgb && !rle && c != kBitFields && c != kAlphaBitFields)
    return Fail(error, "unsupported BMP compression " + std::to_string(c));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(error, "unsupported BMP bit depth " + std::to_string(bpp));

  Colour palette[256];
  const int paletteCount = ReadPalette(in, h, palette);
  if (bpp <= 8 && paletteCount == 0) return Fail(error, Corrupt("no colour table"));

  const int width = static_cast<int>(h.width);
  const int height = static_cast<int>(h.height);
  // Uncompressed rows are padded to four bytes; all of them must be there
  // (checked before any pixel is allocated).
  const uint64_t rowBytes = (static_cast<uint64_t>(h.width) * bpp + 31) / 32 * 4;
  if (!rle) {
    if (h.height > 1 && rowBytes > UINT64_MAX / static_cast<uint64_t>(h.height))
      return Fail(error, Corrupt("pixel data shorter than the image"));
    const uint64_t need = rowBytes * static_cast<uint64_t>(h.height - 1) +
                          (static_cast<uint64_t>(h.width) * bpp + 7) / 8;
    if (h.pixelOffset > size || need > size - h.pixelOffset)
      return Fail(error, Corrupt("pixel data shorter than the image"));
  } else if (h.pixelOffset >= size) {
    return Fail(error, Corrupt("no pixel data"));
  }

  // Bit fields of 16 and 32-bit pixels.
  Channel channel[4];
  bool alpha = false;
  if (bpp == 16 || bpp == 32) {
    uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    if (!h.hasMasks) {
      if (bpp == 16) {
        masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
      } else {
        masks[0] = 0x00ff0000, masks[1] = 0x0000ff00, masks[2] = 0x000000ff;
      }
    }
    if (bpp == 32 && !h.hasMasks && !masks[3]) {
      // Plain 32-bit pixels: the fourth byte is alpha only when some pixel
      // uses it (many writers leave it 0 for opaque images).
      for (int64_t y = 0; y < h.height && !masks[3]; ++y) {
        const unsigned char* row = data + h.pixelOffset + rowBytes * static_cast<uint64_t>(y);
        for (int64_t x = 0; x < h.width; ++x) {
          if (row[4 * x + 3]) {
            masks[3] = 0xff000000u;
            break;
          }
        }
      }
    }
    for (int i = 0; i < 4; ++i) channel[i].Set(masks[i]);
    alpha = channel[3].bits > 0;
  }
  const int components = alpha ? 4 : 3;
  ZelPixelImage* image = NewImage(width, height, components - 1, error);
  if (!image) return nullptr;
  if (rle) {
    DecodeRle(in, h, c == kRle4, palette, paletteCount, image);
    return image;
  }

  unsigned char* pixels = image->GetPixels();
  const size_t stride = static_cast<size_t>(width) * components;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + h.pixelOffset + rowBytes * static_cast<uint64_t>(y);
    const int outRow = h.topDown ? y : height - 1 - y;
    unsigned char* out = pixels + stride * static_cast<size_t>(outRow);
    for (int x = 0; x < width; ++x, out += components) {
      switch (bpp) {
        case 1:
          PutIndex(out, palette, paletteCount, (row[x >> 3] >> (7 - (x & 7))) & 1u);
          break;
        case 4:
          PutIndex(out, palette, paletteCount, (x & 1) ? (row[x >> 1] & 0x0f) : (row[x >> 1] >> 4));
          break;
        case 8:
          PutIndex(out, palette, paletteCount, row[x]);
          break;
        case 24:
          out[0] = row[3 * x + 2];
          out[1] = row[3 * x + 1];
          out[2] = row[3 * x];
          break;
        default: {
          const uint32_t v = bpp == 16 ? uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8)
                                       : uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) |
                                             (uint32_t(row[4 * x + 2]) << 16) |
                                             (uint32_t(row[4 * x + 3]) << 24);
          out[0] = channel[0].Get(v);
          out[1] = channel[1].Get(v);
          out[2] = channel[2].Get(v);
          if (alpha) out[3] = channel[3].Get(v);
        }
      }
    }
  }
  return image;
}

}  // namespace zelvrml::image
