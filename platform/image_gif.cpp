// GIF decoding with giflib, from memory: the first frame, interlaced or
// not, with its transparent colour as alpha.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "platform/image_decoders.h"
#include "platform/material.h"

namespace {

// Decodes the first image of a GIF held in memory into RGB pixels, or RGBA when a transparent
// index applies. giflib pulls its bytes through a read callback whose cursor lives in a source
// struct on the decoder's stack. The decoder walks the records in file order, because a graphics
// control extension comes before the image it affects. On reaching an image it checks the size,
// picks a colour table and only then allocates and fills the pixels.
struct GifSource {
  const unsigned char* data;
  size_t size;
  size_t offset;
};

// Gives a short count at the end of the data: with 10 bytes left, a request for 16 copies 10. The
// offset never passes the size, so the subtraction cannot wrap.
int GifRead(GifFileType* gif, GifByteType* out, int length) {
  GifSource* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  size_t count = static_cast<size_t>(length);
  if (count > source->size - source->offset) count = source->size - source->offset;
  std::memcpy(out, source->data + source->offset, count);
  source->offset += count;
  return static_cast<int>(count);
}

// Closes the decoder on every path.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int ignored = 0;
    if (gif) DGifCloseFile(gif, &ignored);
  }
};

// Reads the remaining sub-blocks of an extension; false on an error.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
  // giflib sets the block to null at the extension's terminator, which ends the loop; a null block
  // on entry succeeds at once.
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

std::string GifReason(const char* what, int code) {
  const char* text = GifErrorString(code);
  return std::string(what) + (text ? std::string(" (") + text + ")" : std::string());
}

constexpr int kNoTransparency = -1;

}  // namespace

namespace zelvrml::image {

ZelPixelImage* DecodeGif(const unsigned char* data, size_t size,
                         const zelvrml::image::Bounds& bounds, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty GIF data");
  GifSource source{data, size, 0};
  int code = 0;
  // Declared after the source, so it is destroyed first and giflib closes while its user data
  // still exists.
  GifCloser closer{DGifOpen(&source, GifRead, &code)};
  GifFileType* gif = closer.gif;
  if (!gif) return Fail(error, GifReason("corrupt GIF header", code));

  int transparent = kNoTransparency;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR)
      return Fail(error, GifReason("corrupt or truncated GIF data", gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return Fail(error, "GIF file without an image");
    if (record == EXTENSION_RECORD_TYPE) {
      int extension = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &extension, &block) == GIF_ERROR)
        return Fail(error, GifReason("corrupt or truncated GIF data", gif->Error));
      // Graphics control: flags, delay (2 bytes), transparent index.
      if (extension == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        // block[0] holds the length, so the data starts at block[1]. A later control block without
        // the flag clears an earlier index.
        transparent = (block[1] & 0x01) ? block[4] : kNoTransparency;
      }
      if (!SkipExtension(gif, block))
        return Fail(error, GifReason("corrupt or truncated GIF data", gif->Error));
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR)
      return Fail(error, GifReason("corrupt or truncated GIF data", gif->Error));
    const GifImageDesc& desc = gif->Image;
    // WithinLimit has already set the reason, so null is returned directly.
    if (!WithinLimit(desc.Width, desc.Height, bounds, "GIF", error)) return nullptr;
    // The image's own table takes precedence over the file's global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
      return Fail(error, "GIF image without a colour table");
    const int width = desc.Width;
    const int height = desc.Height;
    const int components = transparent == kNoTransparency ? 3 : 4;
    ZelPixelImage* image = NewImage(width, height, components - 1, error);
    if (!image) return nullptr;
    std::vector<GifByteType> line;
    try {
      // The image is a raw pointer here, so each failure from now on must release it.
      line.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
      image->Release();
      return Fail(error, "out of memory");
    }
    // Interlaced images store every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1};
    // For height 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    const size_t stride = static_cast<size_t>(width) * components;
    unsigned char* pixels = image->GetPixels();
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0;
      const int step = desc.Interlace ? kStep[pass] : 1;
      for (int y = start; y < height; y += step) {
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) {
          image->Release();
          return Fail(error, GifReason("corrupt or truncated GIF data", gif->Error));
        }
        unsigned char* out = pixels + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
          const int index = line[static_cast<size_t>(x)];
          // Indices beyond the table show as its first colour.
          const GifColorType& c = map->Colors[index < map->ColorCount ? index : 0];
          out[0] = c.Red;
          out[1] = c.Green;
          out[2] = c.Blue;
          // Compares the stored index, not the clamped one: with 4 colours and transparent index
          // 7, a pixel of 7 gets colour 0 with alpha 0.
          if (components == 4) out[3] = index == transparent ? 0 : 255;
          out += components;
        }
      }
    }
    return image;
  }
}

}  // namespace zelvrml::image
