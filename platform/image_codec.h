// Image files: reading JPEG, PNG, GIF and BMP by their content, and writing
// PNG.
//
//   std::string why;
//   ZelPixelImage* image = ZelReadImageFile("wood.gif", &why);
//   if (!image) std::fprintf(stderr, "%s\n", why.c_str());
//   ...
//   std::vector<unsigned char> png;
//   if (ZelEncodePng(*image, &png)) { /* write png.data(), png.size() */ }
//   image->Release();
//
// Reading opens only regular files, without blocking (a FIFO or a device is
// refused at once), and reads only the bytes the image's structure asks for:
// up to its end mark (JPEG, PNG, the first GIF frame) and never more than the
// size its header declares may take, whatever follows in the file; every
// decoder is bounded by the bytes it was given. Images whose header declares more than
// ZelGetVrmlTexturePixelLimit() pixels are refused before any pixel is
// allocated. Decoded images are 8 bits per component, rows from the top:
// grey, grey + alpha, RGB or RGBA (ZelPixelFormat).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/material.h"

enum ZelImageFormat {
  ZEL_IMAGE_NONE = 0,
  ZEL_IMAGE_JPEG,
  ZEL_IMAGE_PNG,
  ZEL_IMAGE_GIF,
  ZEL_IMAGE_BMP
};

// Bit of a format in a mask of allowed formats.
constexpr unsigned ZelImageFormatBit(int format) { return 1u << format; }
constexpr unsigned ZEL_IMAGE_ANY_FORMAT =
    ZelImageFormatBit(ZEL_IMAGE_JPEG) | ZelImageFormatBit(ZEL_IMAGE_PNG) |
    ZelImageFormatBit(ZEL_IMAGE_GIF) | ZelImageFormatBit(ZEL_IMAGE_BMP);

// The format that the first bytes announce, or ZEL_IMAGE_NONE.
ZEL_PLATFORM_API int ZelDetectImageFormat(const unsigned char* data, size_t size);

// Decodes an image file (a new image with one reference), or null with the
// reason in *error (when error is not null).
ZEL_PLATFORM_API ZelPixelImage* ZelReadImageFile(const char* path, std::string* error);

// The same, limited to the formats of `allowed` (ZelImageFormatBit values);
// *format (when not null) receives the file's format, also on failure when
// it was recognised.
ZEL_PLATFORM_API ZelPixelImage* ZelReadImageFileAs(const char* path, unsigned allowed, int* format,
                                                   std::string* error);

// The same, refusing also an image of more pixels than `budgetLeft`: what is
// left of a load's texture budget of `budget` pixels (named in the reason).
ZEL_PLATFORM_API ZelPixelImage* ZelReadImageFileWithin(const char* path, unsigned allowed,
                                                       long long budgetLeft, long long budget,
                                                       int* format, std::string* error);

// Decodes `size` bytes of memory the same way (the fuzzers' entry point).
ZEL_PLATFORM_API ZelPixelImage* ZelDecodeImage(const unsigned char* data, size_t size,
                                               unsigned allowed, int* format, std::string* error);

// True when `error` (from the readers above) says that the image was refused
// for declaring more pixels than ZelGetVrmlTexturePixelLimit() or the budget
// left.
ZEL_PLATFORM_API bool ZelImageErrorIsPixelLimit(const std::string& error);

// Reads a whole regular file into *out: opened without blocking, refused
// when it is not a regular file or cannot be read.
ZEL_PLATFORM_API bool ZelReadRegularFile(const char* path, std::vector<unsigned char>* out,
                                         std::string* error);

// Reads the JPEG stream at the start of a regular file, from its start
// marker through its end marker, without what may follow it in the file (a
// copy of the picture for a save). False when the file is not a JPEG stream
// that ends with its end marker.
ZEL_PLATFORM_API bool ZelReadJpegStream(const char* path, std::vector<unsigned char>* out,
                                        std::string* error);

// Opens a regular file for reading without ever blocking on a FIFO or a
// device; null (errno set) otherwise. The caller closes the stream.
ZEL_PLATFORM_API std::FILE* ZelOpenRegularFile(const char* path);

// Encodes an image as a PNG file (8-bit grey, grey + alpha, RGB or RGBA).
// False for an empty image or when encoding fails; *out is then cleared.
ZEL_PLATFORM_API bool ZelEncodePng(const ZelPixelImage& image, std::vector<unsigned char>* out);

// Encodes width x height pixels of `components` (1 to 4) bytes each, rows
// from the top, tightly packed, as a PNG file.
ZEL_PLATFORM_API bool ZelWritePngPixels(const unsigned char* pixels, int width, int height,
                                        int components, std::vector<unsigned char>* out);
