// JPEG decoding with libjpeg-turbo, from memory: baseline or progressive,
// grey, colour or Adobe CMYK.
#include <csetjmp>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/image_decoders.h"
#include "platform/material.h"

namespace {

// libjpeg's default error handler ends the process; this one jumps back to
// the decoder, which then gives up on the data.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->text);
  std::longjmp(error->jump, 1);
}

// Warnings (corrupt but decodable data) are not printed.
void JpegOutputMessage(j_common_ptr) {}

// Data ending early makes libjpeg insert a fake end marker and warn; such
// data is truncated, so that warning counts as failure. Other warnings
// (stray bytes between markers, common in real files) are let through.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

// A progressive file may hold any number of scans, each a pass over the
// whole image; real encoders write a few dozen at most.
constexpr int kMaxScans = 1000;

void JpegProgress(j_common_ptr info) {
  if (info->is_decompressor) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxScans) {
      JpegError* error = reinterpret_cast<JpegError*>(info->err);
      std::strcpy(error->text, "too many scans");
      std::longjmp(error->jump, 1);
    }
  }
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

enum class Outcome { kOk, kCorrupt, kLimit, kMemory, kUnsupported };

// Decodes into a new image; no object with a destructor lives across
// setjmp here (the scratch row is owned by the caller).
Outcome Decode(const unsigned char* data, size_t size, const zelvrml::image::Bounds& bounds,
               std::vector<unsigned char>* scratch, ZelPixelImage** result, std::string* limit,
               char* text) {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_progress_mgr progress;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutputMessage;
  error.manager.emit_message = JpegEmitMessage;
  error.text[0] = '\0';
  ZelPixelImage* volatile image = nullptr;

  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (image) image->Release();
    std::memcpy(text, error.text, JMSG_LENGTH_MAX);
    return Outcome::kCorrupt;
  }
  jpeg_create_decompress(&info);
  progress.progress_monitor = JpegProgress;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!zelvrml::image::WithinLimit(info.image_width, info.image_height, bounds, "JPEG", limit)) {
    jpeg_destroy_decompress(&info);
    return Outcome::kLimit;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (info.num_components == 1) {
    info.out_color_space = JCS_GRAYSCALE;
  } else if (cmyk) {
    info.out_color_space = JCS_CMYK;
  } else {
    info.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&info);
  const int format = info.output_components == 1 ? ZelPixelGrey : ZelPixelRGB;
  const int expected = info.output_components == 1 ? 1 : (cmyk ? kCmykComponents : 3);
  if (info.output_width >
          static_cast<JDIMENSION>(std::numeric_limits<int>::max() / kCmykComponents) ||
      info.output_height > static_cast<JDIMENSION>(std::numeric_limits<int>::max()) ||
      info.output_components != expected) {
    jpeg_destroy_decompress(&info);
    return Outcome::kUnsupported;
  }
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  image = new ZelPixelImage(width, height, format);
  if (!image || image->GetByteCount() == 0) {
    if (image) image->Release();
    jpeg_destroy_decompress(&info);
    return Outcome::kMemory;
  }
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(image->GetComponents());
  unsigned char* pixels = image->GetPixels();
  // A CMYK row is decoded into a scratch row of four bytes per pixel.
  unsigned char* row4 = nullptr;
  if (cmyk) {
    const size_t need = static_cast<size_t>(width) * kCmykComponents;
    if (scratch->size() < need) {
      // resize may throw; the jump buffer is still valid, so no jump is
      // taken across it: an allocation failure ends the decode here.
      bool failed = false;
      try {
        scratch->resize(need);
      } catch (...) {
        failed = true;
      }
      if (failed) {
        image->Release();
        jpeg_destroy_decompress(&info);
        return Outcome::kMemory;
      }
    }
    row4 = scratch->data();
  }
  while (info.output_scanline < info.output_height) {
    unsigned char* target = pixels + stride * info.output_scanline;
    JSAMPROW row = cmyk ? row4 : target;
    if (jpeg_read_scanlines(&info, &row, 1) != 1)
      JpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    if (cmyk) {
      CmykToRgb(row4, static_cast<size_t>(width));
      std::memcpy(target, row4, static_cast<size_t>(width) * 3);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *result = image;
  return Outcome::kOk;
}

}  // namespace

namespace zelvrml::image {

ZelPixelImage* DecodeJpeg(const unsigned char* data, size_t size,
                          const zelvrml::image::Bounds& bounds, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty JPEG data");
  if (size > std::numeric_limits<unsigned long>::max()) return Fail(error, "JPEG data too large");
  std::vector<unsigned char> scratch;
  std::string limit;
  char text[JMSG_LENGTH_MAX] = {0};
  ZelPixelImage* image = nullptr;
  switch (Decode(data, size, bounds, &scratch, &image, &limit, text)) {
    case Outcome::kOk:
      return image;
    case Outcome::kLimit:
      return Fail(error, limit);
    case Outcome::kMemory:
      return Fail(error, "out of memory");
    case Outcome::kUnsupported:
      return Fail(error, "unsupported JPEG colour layout");
    default:
      return Fail(error, std::string("corrupt or truncated JPEG data") +
                             (text[0] ? std::string(" (") + text + ")" : std::string()));
  }
}

}  // namespace zelvrml::image
