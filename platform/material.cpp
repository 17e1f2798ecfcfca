// Pixel images, JPEG decoding, texture images and graphic materials.
#include "platform/material.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <jerror.h>

#define ZEL_MATERIAL_GUID(n) \
  0x5a454c60u + (n), 0x0001, 0x0000, { 0, 0, 0, 0, 0, 0, 0, 6 }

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
  if (bytes / static_cast<size_t>(width) != static_cast<size_t>(height)) return 0;
  size_t components = static_cast<size_t>(format) + 1;
  if (bytes > kMaxImageBytes / components) return 0;
  return bytes * components;
}

}  // namespace

ZelPixelImage::ZelPixelImage(int width, int height, int format)
    : width_(0), height_(0), format_(ZelPixelGrey) {
  size_t bytes = ImageBytes(width, height, format);
  if (bytes) {
    pixels_.assign(bytes, 0);
    width_ = width;
    height_ = height;
    format_ = format;
  }
}

ZelPixelImage::~ZelPixelImage() = default;

// ---------------------------------------------------------------------------
// JPEG reading

namespace {

// libjpeg's default error handler ends the process; this one jumps back to
// the reader, which then gives up on the file.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

// Warnings (corrupt but decodable data) are not printed.
void JpegOutputMessage(j_common_ptr) {}

// Data ending early makes libjpeg insert a fake end marker and warn; such a
// file is truncated, so that warning counts as failure. Other warnings (stray
// bytes between markers, common in real files) are let through.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

constexpr int kCmykComponents = 4;

// Converts CMYK rows (as Adobe writes them, inverted) to RGB in place;
// `count` pixels, four bytes in, three bytes out.
void CmykToRgb(unsigned char* row, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* in = row + kCmykComponents * i;
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    unsigned char* out = row + 3 * i;
    out[0] = static_cast<unsigned char>(c * k / 255);
    out[1] = static_cast<unsigned char>(m * k / 255);
    out[2] = static_cast<unsigned char>(y * k / 255);
  }
}

// Decodes into `image`; kept apart from ReadJPEGPixelImage so that no object
// with a destructor lives across setjmp.
ZelPixelImage* DecodeJpeg(std::FILE* file) {
  jpeg_decompress_struct info;
  JpegError error;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutputMessage;
  error.manager.emit_message = JpegEmitMessage;
  ZelPixelImage* volatile image = nullptr;

  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (image) image->Release();
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (info.num_components == 1) {
    info.out_color_space = JCS_GRAYSCALE;
  } else if (cmyk) {
    info.out_color_space = JCS_CMYK;
  } else {
    info.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&info);
  int format = info.output_components == 1 ? ZelPixelGrey : ZelPixelRGB;
  const int expected = info.output_components == 1 ? 1 : (cmyk ? kCmykComponents : 3);
  if (info.output_width >
          static_cast<JDIMENSION>(std::numeric_limits<int>::max() / kCmykComponents) ||
      info.output_height > static_cast<JDIMENSION>(std::numeric_limits<int>::max()) ||
      info.output_components != expected) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  int width = static_cast<int>(info.output_width);
  int height = static_cast<int>(info.output_height);
  if (!ImageBytes(width, height, format)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  image = new ZelPixelImage(width, height, format);
  if (!image || image->GetByteCount() == 0) {
    if (image) image->Release();
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(image->GetComponents());
  unsigned char* pixels = image->GetPixels();
  // A CMYK row is decoded into a scratch row of four bytes per pixel.
  static thread_local std::vector<unsigned char> scratch;
  if (cmyk) scratch.resize(static_cast<size_t>(width) * kCmykComponents);
  while (info.output_scanline < info.output_height) {
    unsigned char* target = pixels + stride * info.output_scanline;
    JSAMPROW row = cmyk ? scratch.data() : target;
    if (jpeg_read_scanlines(&info, &row, 1) != 1)
      JpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    if (cmyk) {
      CmykToRgb(scratch.data(), static_cast<size_t>(width));
      std::memcpy(target, scratch.data(), static_cast<size_t>(width) * 3);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace

ZelPixelImage* ReadJPEGPixelImage(const char* path, int /*flags*/) {
  if (!path || !*path) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  ZelPixelImage* image = DecodeJpeg(file);
  std::fclose(file);
  return image;
}

// ---------------------------------------------------------------------------

ZelTexturePixelImage::ZelTexturePixelImage(const ZelPixelImage* image) {
  if (image && image->GetByteCount() > 0) {
    width_ = image->GetWidth();
    height_ = image->GetHeight();
    format_ = image->GetFormat();
    pixels_.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
  }
}

ZelTexturePixelImage::ZelTexturePixelImage(int width, int height, int format,
                                           const unsigned char* bytes) {
  size_t count = ImageBytes(width, height, format);
  if (count && bytes) {
    width_ = width;
    height_ = height;
    format_ = format;
    pixels_.assign(bytes, bytes + count);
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
  if (direction == 0 || direction == 1) wrap_[direction] = repeat ? 1 : 0;
}

int ZelGraphicMaterial::GetTextureWrapping(int direction) const {
  return direction == 0 || direction == 1 ? wrap_[direction] : 0;
}
