// PNG decoding with libpng, from memory: every colour type and bit depth,
// interlaced or not, reduced to 8 bits per component; palette transparency
// becomes an alpha channel.
#include <csetjmp>
#include <cstring>
#include <string>

#include <png.h>

#include "platform/image_decoders.h"
#include "platform/material.h"

namespace {

struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t offset;
};

struct PngState {
  PngSource source;
  char text[128];
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  PngSource* source = &static_cast<PngState*>(png_get_io_ptr(png))->source;
  if (length > source->size - source->offset) png_error(png, "truncated PNG data");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  PngState* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (state) {
    std::strncpy(state->text, message ? message : "", sizeof state->text - 1);
    state->text[sizeof state->text - 1] = '\0';
  }
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

enum class Outcome { kOk, kCorrupt, kLimit, kMemory };

// Ancillary chunks (text, profiles) may not grow past this.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

Outcome Decode(PngState* state, const zelvrml::image::Bounds& bounds, ZelPixelImage** result,
               std::string* limit) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
  if (!png) return Outcome::kMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Outcome::kMemory;
  }
  ZelPixelImage* volatile image = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (image) image->Release();
    return Outcome::kCorrupt;
  }
  png_set_read_fn(png, state, PngRead);
  // Sides up to PNG's own 2^31 - 1: the pixel limit, checked from the header
  // before any pixel is allocated, bounds the memory instead.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, 1000);
  // A file's CRC errors in ancillary chunks are tolerated, as viewers do.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!zelvrml::image::WithinLimit(width, height, bounds, "PNG", limit)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::kLimit;
  }
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if (channels < 1 || channels > 4 || png_get_bit_depth(png, info) != 8) {
    png_error(png, "unexpected PNG pixel layout");
  }
  image = new ZelPixelImage(static_cast<int>(width), static_cast<int>(height), channels - 1);
  if (!image || image->GetByteCount() == 0) {
    if (image) image->Release();
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::kMemory;
  }
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * static_cast<size_t>(channels))
    png_error(png, "unexpected PNG row size");
  // Rows are decoded straight into the image's own storage, one at a time
  // (an interlaced image in each of its passes, libpng merging the pass
  // into the row), so no row table of the image's height is needed.
  unsigned char* pixels = image->GetPixels();
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels + stride * y, nullptr);
  }
  // The end chunk is not needed: a file cut after its image data is used.
  png_destroy_read_struct(&png, &info, nullptr);
  *result = image;
  return Outcome::kOk;
}

}  // namespace

namespace zelvrml::image {

ZelPixelImage* DecodePng(const unsigned char* data, size_t size,
                         const zelvrml::image::Bounds& bounds, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty PNG data");
  PngState state{{data, size, 0}, {0}};
  std::string limit;
  ZelPixelImage* image = nullptr;
  switch (Decode(&state, bounds, &image, &limit)) {
    case Outcome::kOk:
      return image;
    case Outcome::kLimit:
      return Fail(error, limit);
    case Outcome::kMemory:
      return Fail(error, "out of memory");
    default:
      return Fail(error, std::string("corrupt or truncated PNG data") +
                             (state.text[0] ? std::string(" (") + state.text + ")" : ""));
  }
}

}  // namespace zelvrml::image
