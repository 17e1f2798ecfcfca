// Pixel images, JPEG file reading, texture images and graphic materials.
#include "platform/material.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/image_codec.h"
#include "platform/image_decoders.h"
#include "platform/messages.h"

// Holds pixel images in memory, reads them from JPEG files, and keeps the texture images and
// graphic materials made from them. A size and format pass one byte-count check before pixels are
// stored from them, and a failed pixel allocation leaves an empty image instead of throwing.
// Pixels reach a texture by copy from an image or raw bytes, or by being taken out of an image,
// which is then empty. A material shares its texture image and mapping operator by reference
// count.
#define ZEL_MATERIAL_GUID(n) \
  0x5a454c60u + (n), 0x0001, 0x0000, { 0, 0, 0, 0, 0, 0, 0, 6 }

// The argument is added to the first field of the id, so 3 gives 0x5a454c63. Two classes with the
// same number would share an id.
ZEL_DEFINE_META(ZelPixelImage, ZelBaseUnknown, ZEL_MATERIAL_GUID(0))
ZEL_DEFINE_META(ZelTexturePixelImage, ZelBaseUnknown, ZEL_MATERIAL_GUID(1))
ZEL_DEFINE_META(ZelMappingOperator, ZelBaseUnknown, ZEL_MATERIAL_GUID(2))
ZEL_DEFINE_META(ZelGraphicMaterial, ZelBaseUnknown, ZEL_MATERIAL_GUID(3))

namespace {

constexpr int kMinFormat = ZelPixelGrey;
constexpr int kMaxFormat = ZelPixelRGBA;
// Images beyond this many bytes are refused rather than allocated.
constexpr size_t kMaxImageBytes = size_t(1) << 30;

// Byte count of an image, or 0 when the size is invalid or too large.
size_t ImageBytes(int width, int height, int format) {
  if (width <= 0 || height <= 0 || format < kMinFormat || format > kMaxFormat) return 0;
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Dividing back detects a wrapped product: with a 32-bit size_t, 65536 x 65536 wraps to 0, and 0
  // / 65536 is not 65536.
  if (bytes / static_cast<size_t>(width) != static_cast<size_t>(height)) return 0;
  size_t components = static_cast<size_t>(format) + 1;
  // The limit is divided so that the multiplication below cannot overflow. With 4 components,
  // 268435456 pixels (16384 x 16384) just fit.
  if (bytes > kMaxImageBytes / components) return 0;
  return bytes * components;
}

}  // namespace

ZelPixelImage::ZelPixelImage(int width, int height, int format)
    : width_(0), height_(0), format_(ZelPixelGrey) {
  size_t bytes = ImageBytes(width, height, format);
  if (bytes) {
    // A failed allocation leaves the image empty (GetByteCount() 0).
    try {
      // Allocates before the size is set, so the fields never describe pixels that are not there.
      pixels_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      return;
    }
    width_ = width;
    height_ = height;
    format_ = format;
  }
}

ZelPixelImage::~ZelPixelImage() = default;

std::vector<unsigned char> ZelPixelImage::TakePixels() {
  std::vector<unsigned char> pixels;
  // The swap hands over the buffer without copying; size and format are then reset to match the
  // empty image.
  pixels.swap(pixels_);
  width_ = height_ = 0;
  format_ = ZelPixelGrey;
  return pixels;
}

// ---------------------------------------------------------------------------
// JPEG reading

ZelPixelImage* ReadJPEGPixelImage(const char* path, int /*flags*/) {
  if (!path || !*path) return nullptr;
  std::string error;
  ZelPixelImage* image =
      ZelReadImageFileAs(path, ZelImageFormatBit(ZEL_IMAGE_JPEG), nullptr, &error);
  // Only a limit error is reported here; after other failures the caller just gets null.
  if (!image && zelvrml::image::IsLimitError(error)) {
    const std::string text = std::string("Texture file \"") + path + "\" not read: " + error;
    const std::string line = "VRML warning: " + text + "\n";
    zelvrml::messages::Emit(ZEL_VRML_WARNING, 0, text.c_str(), line.c_str(), stderr);
  }
  return image;
}

// ---------------------------------------------------------------------------

ZelTexturePixelImage::ZelTexturePixelImage(const ZelPixelImage* image) {
  if (image && image->GetByteCount() > 0) {
    width_ = image->GetWidth();
    height_ = image->GetHeight();
    format_ = image->GetFormat();
    try {
      pixels_.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    } catch (const std::bad_alloc&) {
      width_ = height_ = format_ = 0;
    }
  }
}

ZelTexturePixelImage::ZelTexturePixelImage(ZelPixelImage* image, const char* sourcePath,
                                           int sourceFormat) {
  if (image && image->GetByteCount() > 0) {
    width_ = image->GetWidth();
    height_ = image->GetHeight();
    format_ = image->GetFormat();
    // Must come after the size and format are read, because TakePixels resets them. The emptied
    // image stays the caller's to release.
    pixels_ = image->TakePixels();
  }
  SetSource(sourcePath, sourceFormat);
}

void ZelTexturePixelImage::SetSource(const char* path, int format) {
  try {
    sourcePath_ = path ? path : "";
  } catch (const std::bad_alloc&) {
    sourcePath_.clear();
  }
  sourceFormat_ = format;
}

ZelTexturePixelImage::ZelTexturePixelImage(int width, int height, int format,
                                           const unsigned char* bytes) {
  // The caller's array must hold this many bytes: 2 x 2 pixels with format value 2 read 12.
  size_t count = ImageBytes(width, height, format);
  if (count && bytes) {
    width_ = width;
    height_ = height;
    format_ = format;
    try {
      pixels_.assign(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
      width_ = height_ = format_ = 0;
    }
  }
}

ZelTexturePixelImage::~ZelTexturePixelImage() = default;

ZelMappingOperator::ZelMappingOperator() = default;
ZelMappingOperator::~ZelMappingOperator() = default;

ZelGraphicMaterial::ZelGraphicMaterial() = default;

ZelGraphicMaterial::~ZelGraphicMaterial() {
  if (image_) image_->Release();
  if (operator_) operator_->Release();
}

void ZelGraphicMaterial::SetTextureImage(ZelTexturePixelImage* image) {
  if (image == image_) return;
  // The new image is referenced before the old one is released, in case the old one held its last
  // reference. Null just clears the texture.
  if (image) image->AddRef();
  if (image_) image_->Release();
  image_ = image;
}

void ZelGraphicMaterial::SetMappingOperator(ZelMappingOperator* op) {
  if (op == operator_) return;
  if (op) op->AddRef();
  if (operator_) operator_->Release();
  operator_ = op;
}

void ZelGraphicMaterial::SetTextureWrapping(int direction, int repeat) {
  // Other directions are ignored, and any nonzero repeat reads back as 1.
  if (direction == 0 || direction == 1) wrap_[direction] = repeat ? 1 : 0;
}

int ZelGraphicMaterial::GetTextureWrapping(int direction) const {
  return direction == 0 || direction == 1 ? wrap_[direction] : 0;
}
