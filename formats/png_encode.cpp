/*
 * Encodes 8-bit pixel rows as a PNG appended to a caller's byte vector. libpng calls AppendBytes
 * for the pieces it produces, and an error while encoding jumps back to the setjmp point in
 * EncodePng, which frees the libpng structures and empties the vector.
 */
#include "formats/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>

namespace zel_formats {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp; warnings are not printed.
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const unsigned char* pixels, int width, int height, int components,
               std::vector<unsigned char>* out) {
  if (!out) return false;
  out->clear();
  if (!pixels || width <= 0 || height <= 0 || components < 1 || components > 4) return false;
  static const int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                     PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // size_t keeps large row offsets out of int arithmetic; a width of 300 with 3 components gives
  // 900 bytes, and row 2 starts at byte 1800.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
  // setjmp gives 0 when first called and a nonzero value after a libpng error, so this block runs
  // only on failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               kColourTypes[components - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + rowBytes * static_cast<size_t>(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace zel_formats
