#include "formats/format_common.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "formats/output.h"
#include "platform/material.h"

#include "platform/image_codec.h"

namespace zel_formats {

void ChunkedBuffer::Append(const void* data, size_t bytes) {
  if (!ok_) return;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const size_t at = size_ % kBlockSize;
    if (at == 0 && size_ / kBlockSize == blocks_.size()) {
      unsigned char* block = new (std::nothrow) unsigned char[kBlockSize];
      if (!block) {
        ok_ = false;
        return;
      }
      try {
        blocks_.emplace_back(block);
      } catch (...) {
        delete[] block;
        ok_ = false;
        return;
      }
    }
    const size_t n = std::min(bytes, kBlockSize - at);
    std::memcpy(blocks_[size_ / kBlockSize].get() + at, p, n);
    p += n;
    bytes -= n;
    size_ += n;
  }
}

void ChunkedBuffer::Align(size_t alignment) {
  static const unsigned char zeros[16] = {0};
  const size_t pad = (alignment - size_ % alignment) % alignment;
  Append(zeros, pad);
}

bool ChunkedBuffer::WriteTo(OutputFile& out) const {
  size_t left = size_;
  for (const auto& block : blocks_) {
    const size_t n = std::min(left, kBlockSize);
    if (!out.Write(block.get(), n)) return false;
    left -= n;
  }
  return ok_;
}

bool ChunkedBuffer::WriteBase64To(OutputFile& out) const {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Text goes out in pieces of this size.
  constexpr size_t kPiece = 64 * 1024;
  std::string text;
  text.reserve(kPiece + 8);
  unsigned char group[3];
  int filled = 0;
  auto flushGroup = [&](int n) {
    const unsigned v = (unsigned(group[0]) << 16) | (unsigned(n > 1 ? group[1] : 0) << 8) |
                       unsigned(n > 2 ? group[2] : 0);
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    text += n > 2 ? kAlphabet[v & 63] : '=';
  };
  size_t left = size_;
  for (const auto& block : blocks_) {
    const size_t n = std::min(left, kBlockSize);
    for (size_t i = 0; i < n; ++i) {
      group[filled++] = block[i];
      if (filled == 3) {
        flushGroup(3);
        filled = 0;
        if (text.size() >= kPiece) {
          if (!out.Write(text)) return false;
          text.clear();
        }
      }
    }
    left -= n;
  }
  if (filled > 0) flushGroup(filled);
  return out.Write(text) && ok_;
}

bool EncodeTextureImage(const ZelTexturePixelImage& image, std::vector<unsigned char>* bytes,
                        bool* jpeg) {
  *jpeg = false;
  if (image.GetSourceFormat() == ZEL_IMAGE_JPEG && image.GetSourcePath()[0] != '\0') {
    std::string error;
    if (ZelReadRegularFile(image.GetSourcePath(), bytes, &error)) {
      int format = 0;
      ZelPixelImage* again = ZelDecodeImage(bytes->data(), bytes->size(),
                                            ZelImageFormatBit(ZEL_IMAGE_JPEG), &format, nullptr);
      const bool same =
          again && again->GetWidth() == image.GetWidth() &&
          again->GetHeight() == image.GetHeight() && again->GetFormat() == image.GetFormat() &&
          again->GetByteCount() == image.GetPixels().size() &&
          std::memcmp(again->GetPixels(), image.GetPixels().data(), image.GetPixels().size()) == 0;
      if (again) again->Release();
      if (same) {
        *jpeg = true;
        return true;
      }
    }
  }
  const int components = image.GetFormat() + 1;
  if (image.GetSourceFormat() != ZEL_IMAGE_NONE)
    return ZelWritePngPixels(image.GetPixels().data(), image.GetWidth(), image.GetHeight(),
                             components, bytes);
  // In-file images keep the VRML file's order, bottom row first; image files
  // hold their rows from the top.
  const size_t row = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(components);
  const size_t rows = static_cast<size_t>(image.GetHeight());
  std::vector<unsigned char> flipped(row * rows);
  const unsigned char* pixels = image.GetPixels().data();
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(&flipped[(rows - 1 - y) * row], pixels + y * row, row);
  return ZelWritePngPixels(flipped.data(), image.GetWidth(), image.GetHeight(), components, bytes);
}

void AppendFloat(std::string& out, float v) {
  if (!std::isfinite(v)) v = 0;
  if (v == 0) v = 0;  // no "-0"
  char text[32];
  auto result = std::to_chars(text, text + sizeof(text), v);
  out.append(text, result.ptr);
}

}  // namespace zel_formats
