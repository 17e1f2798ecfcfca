// Small image files made in memory for the image and texture tests: BMP
// written byte by byte, GIF through giflib's encoder, JPEG through
// libjpeg, PNG through the library's own encoder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

#include "platform/image_codec.h"

namespace image_fixtures {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// A BMP file of a Windows 40-byte header: `palette` (RGB triples, may be
// empty), then `pixelData` (rows as stored, already padded). `height` is
// written as given (negative: top-down).
inline Bytes Bmp(int32_t width, int32_t height, int bpp, uint32_t compression,
                 const std::vector<uint32_t>& paletteRgb, const Bytes& pixelData,
                 const std::vector<uint32_t>& masks = {}) {
  Bytes b;
  const uint32_t paletteBytes = static_cast<uint32_t>(4 * paletteRgb.size());
  const uint32_t maskBytes = static_cast<uint32_t>(4 * masks.size());
  const uint32_t offset = 14 + 40 + maskBytes + paletteBytes;
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + static_cast<uint32_t>(pixelData.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bpp));
  Put32(b, compression);
  Put32(b, static_cast<uint32_t>(pixelData.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, static_cast<uint32_t>(paletteRgb.size()));
  Put32(b, 0);
  for (uint32_t m : masks) Put32(b, m);
  for (uint32_t c : paletteRgb) {
    b.push_back(static_cast<unsigned char>(c));        // blue
    b.push_back(static_cast<unsigned char>(c >> 8));   // green
    b.push_back(static_cast<unsigned char>(c >> 16));  // red
    b.push_back(0);
  }
  b.insert(b.end(), pixelData.begin(), pixelData.end());
  return b;
}

// A 24-bit bottom-up BMP of `rgb` pixels (rows from the top).
inline Bytes Bmp24(int width, int height, const Bytes& rgb) {
  Bytes data;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  for (int y = height - 1; y >= 0; --y) {
    const size_t start = data.size();
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
      data.push_back(p[2]);
      data.push_back(p[1]);
      data.push_back(p[0]);
    }
    data.resize(start + stride, 0);
  }
  return Bmp(width, height, 24, 0, {}, data);
}

inline int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  Bytes* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A GIF of `indices` (rows from the top) in `palette` (0xRRGGBB, a power of
// two entries); `transparent` >= 0 adds a graphics control extension. A
// second frame of index 0 follows when `twoFrames` is set.
inline Bytes Gif(int width, int height, const Bytes& indices, std::vector<uint32_t> palette,
                 int transparent = -1, bool interlaced = false, bool twoFrames = false) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (!gif) return {};
  std::vector<GifColorType> colours;
  for (uint32_t c : palette)
    colours.push_back(GifColorType{static_cast<GifByteType>(c >> 16),
                                   static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  const int frames = twoFrames ? 2 : 1;
  for (int f = 0; f < frames; ++f) {
    if (transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
      for (int y = interlaced ? kStart[pass] : 0; y < height; y += interlaced ? kStep[pass] : 1) {
        Bytes row(indices.begin() + static_cast<long>(y) * width,
                  indices.begin() + static_cast<long>(y + 1) * width);
        if (f == 1) row.assign(static_cast<size_t>(width), 0);
        EGifPutLine(gif, row.data(), width);
      }
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

inline Bytes Png(int width, int height, int components, const Bytes& pixels) {
  Bytes out;
  ZelWritePngPixels(pixels.data(), width, height, components, &out);
  return out;
}

inline void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(crc >> (8 * i)));
}

// A PNG written chunk by chunk: `samples(x, y)` gives the bytes of pixel
// (x, y) as stored (bit depths below 8: one byte per pixel, packed here);
// `interlaced` stores it in the seven Adam7 passes.
template <class Samples>
Bytes PngRaw(int width, int height, int depth, int colourType, int bytesPerPixel, const Bytes& plte,
             const Bytes& trns, bool interlaced, Samples samples) {
  Bytes raw;
  static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const int passes = interlaced ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const int x0 = interlaced ? kPass[p][0] : 0, y0 = interlaced ? kPass[p][1] : 0;
    const int dx = interlaced ? kPass[p][2] : 1, dy = interlaced ? kPass[p][3] : 1;
    if (x0 >= width) continue;
    for (int y = y0; y < height; y += dy) {
      raw.push_back(0);  // filter: none
      int bits = 0, acc = 0;
      for (int x = x0; x < width; x += dx) {
        const Bytes px = samples(x, y);
        if (depth < 8) {
          acc = (acc << depth) | px[0];
          bits += depth;
          if (bits == 8) raw.push_back(static_cast<unsigned char>(acc)), bits = 0, acc = 0;
        } else {
          raw.insert(raw.end(), px.begin(), px.begin() + bytesPerPixel);
        }
      }
      if (bits) raw.push_back(static_cast<unsigned char>(acc << (8 - bits)));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<unsigned char>(v >> (8 * i)));
  ihdr.insert(ihdr.end(),
              {static_cast<unsigned char>(depth), static_cast<unsigned char>(colourType), 0, 0,
               static_cast<unsigned char>(interlaced ? 1 : 0)});
  PngChunk(out, "IHDR", ihdr);
  if (!plte.empty()) PngChunk(out, "PLTE", plte);
  if (!trns.empty()) PngChunk(out, "tRNS", trns);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

// A baseline JPEG of RGB (components 3) or grey pixels, quality 95.
inline Bytes Jpeg(int width, int height, int components, const Bytes& pixels) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  // No chroma subsampling: the tiny pictures keep their colours.
  for (int i = 0; i < info.num_components; ++i) {
    info.comp_info[i].h_samp_factor = 1;
    info.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        &pixels[static_cast<size_t>(info.next_scanline) * static_cast<size_t>(width * components)]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A 4 x 2 test picture: top row red, green, blue, white; bottom row black,
// yellow, cyan, magenta.
inline Bytes PictureRgb() {
  return {255, 0, 0, 0,   255, 0, 0, 0,   255, 255, 255, 255,
          0,   0, 0, 255, 255, 0, 0, 255, 255, 255, 0,   255};
}
inline std::vector<uint32_t> PicturePalette() {
  return {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0xffff00, 0x00ffff, 0xff00ff};
}
inline Bytes PictureIndices() { return {0, 1, 2, 3, 4, 5, 6, 7}; }

}  // namespace image_fixtures
