// libFuzzer target: the image decoders. The input bytes are decoded as the
// texture reader decodes a file (JPEG, PNG, GIF or BMP, chosen by content);
// every decoded image is encoded as PNG and decoded again, and must come
// back with the same pixels. The first input byte, taken off the data,
// selects the allowed formats, so that each decoder also meets data that
// announces it but that another decoder would be asked to read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/settings.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "zelvrml fuzz finding: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

// Images of up to 4 million pixels keep every input fast; the limit's own
// path (refusal from the header) is exercised by larger declared sizes.
constexpr long long kFuzzPixelLimit = 4LL * 1000 * 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZelSetVrmlTexturePixelLimit(kFuzzPixelLimit);
  unsigned allowed = ZEL_IMAGE_ANY_FORMAT;
  if (size > 0 && (data[0] & 0x80)) {
    // One format only: bits 0-1 name it.
    allowed = ZelImageFormatBit(ZEL_IMAGE_JPEG + (data[0] & 3));
  }
  if (size > 0) {
    ++data;
    --size;
  }
  std::string error;
  int format = ZEL_IMAGE_NONE;
  ZelPixelImage* image = ZelDecodeImage(data, size, allowed, &format, &error);
  if (!image) {
    if (error.empty()) Fail("a failed decode without a reason");
    return 0;
  }
  if (image->GetByteCount() != static_cast<size_t>(image->GetWidth()) * image->GetHeight() *
                                   static_cast<size_t>(image->GetComponents()))
    Fail("an image whose byte count does not match its size");
  if (static_cast<long long>(image->GetWidth()) * image->GetHeight() > kFuzzPixelLimit)
    Fail("an image above the pixel limit");

  std::vector<unsigned char> png;
  if (!ZelEncodePng(*image, &png)) Fail("a decoded image that does not encode as PNG");
  ZelPixelImage* again =
      ZelDecodeImage(png.data(), png.size(), ZEL_IMAGE_ANY_FORMAT, nullptr, &error);
  if (!again) Fail("an encoded PNG that does not decode");
  if (again->GetWidth() != image->GetWidth() || again->GetHeight() != image->GetHeight() ||
      again->GetFormat() != image->GetFormat() ||
      std::memcmp(again->GetPixels(), image->GetPixels(), image->GetByteCount()) != 0)
    Fail("PNG round trip changed the pixels");
  again->Release();

  ZelTexturePixelImage texture(image, "fuzz", format);
  image->Release();
  if (texture.GetPixels().size() !=
      static_cast<size_t>(texture.GetWidth()) * texture.GetHeight() * (texture.GetFormat() + 1))
    Fail("a texture whose pixels do not match its size");
  return 0;
}
