// Image files: safe reading of regular files, choice of the decoder by
// content, and the PNG encoder.
#include "platform/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <png.h>

#include "platform/image_decoders.h"
#include "platform/settings.h"

namespace zel_image {

namespace {
// WithinLimit writes this text and IsLimitError searches for it, so a limit error is known by its
// wording alone. Keep both on this one constant.
constexpr const char kLimitText[] = " pixels is above the texture pixel limit of ";
}  // namespace

bool IsLimitError(const std::string& error) { return error.find(kLimitText) != std::string::npos; }

// Returns null so that a decoder can set its reason and leave in one statement. A null error is
// allowed and drops the text.
ZelPixelImage* Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return nullptr;
}

bool WithinLimit(long long width, long long height, long long pixelLimit, const char* format,
                 std::string* error) {
  if (width <= 0 || height <= 0) {
    Fail(error, std::string(format) + " image with no pixels");
    return false;
  }
  // Dividing avoids the overflow that width * height could have; height is above 0 by now. With a
  // limit of 100, 25 x 4 passes as 100 / 4 = 25, and 26 x 4 is refused.
  if (width > pixelLimit || height > pixelLimit || width > pixelLimit / height) {
    Fail(error, std::string(format) + " image of " + std::to_string(width) + " x " +
                    std::to_string(height) + kLimitText + std::to_string(pixelLimit) + " pixels");
    return false;
  }
  return true;
}

ZelPixelImage* NewImage(int width, int height, int pixelFormat, std::string* error) {
  ZelPixelImage* image = new ZelPixelImage(width, height, pixelFormat);
  if (!image) return Fail(error, "out of memory");
  // An image without bytes is taken as a failed pixel allocation. It is released here, so the
  // caller gets either a usable image or null.
  if (image->GetByteCount() == 0) {
    image->Release();
    return Fail(error, "out of memory");
  }
  return image;
}

}  // namespace zel_image

using zel_image::Fail;

bool ZelImageErrorIsPixelLimit(const std::string& error) { return zel_image::IsLimitError(error); }

// Looks at the leading bytes only; a file name's extension plays no part. Each size test comes
// before the bytes it covers are read, so short data falls through to ZEL_IMAGE_NONE.
int ZelDetectImageFormat(const unsigned char* data, size_t size) {
  if (!data) return ZEL_IMAGE_NONE;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return ZEL_IMAGE_JPEG;
  if (size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0) return ZEL_IMAGE_PNG;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return ZEL_IMAGE_GIF;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ZEL_IMAGE_BMP;
  return ZEL_IMAGE_NONE;
}

namespace {

// False for an existing name that is not a regular file: devices are never
// opened (opening some has effects of its own). The descriptor is checked
// again once open, since the name may change in between.
bool MayOpen(const char* path) {
  struct stat st;
  // A failing stat lets the name pass, so that the open that follows reports the real error, such
  // as a missing file.
  return ::stat(path, &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

// Returns null with errno set on failure. Otherwise the caller owns the stream and closes it with
// fclose.
std::FILE* ZelOpenRegularFile(const char* path) {
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  if (!MayOpen(path)) {
    errno = EINVAL;
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO without a writer (or some devices) would
  // otherwise wait forever; it does not change reads of a regular file.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EINVAL;
    return nullptr;
  }
  // The flag was needed for the open alone, so it is taken off before the stream is handed out.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds; after a failure it must still be
  // closed here.
  if (!file) ::close(fd);
  return file;
}

// Replaces the contents of out, and leaves it empty on every failure. An empty file is a success
// with no bytes.
bool ZelReadRegularFile(const char* path, std::vector<unsigned char>* out, std::string* error) {
  if (!out) return false;
  out->clear();
  if (!path || !*path) {
    Fail(error, "no file name");
    return false;
  }
  if (!MayOpen(path)) {
    Fail(error, "not a regular file");
    return false;
  }
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Fail(error,
         errno == ENOENT ? "file not found" : std::string("cannot open: ") + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(error, "not a regular file");
    return false;
  }
  if (st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > std::numeric_limits<size_t>::max() / 2) {
    ::close(fd);
    Fail(error, "file too large");
    return false;
  }
  const size_t expected = static_cast<size_t>(st.st_size);
  // The file may change while it is read: no more than its size at the
  // start is taken, and a shorter file is read as it is.
  bool allocated = true;
  // The descriptor has no owner that would close it, so an exception must not leave this function
  // before close is called.
  try {
    out->resize(expected);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    ::close(fd);
    Fail(error, "out of memory");
    return false;
  }
  size_t done = 0;
  while (done < expected) {
    const ssize_t got = ::read(fd, out->data() + done, expected - done);
    // A read interrupted by a signal has taken nothing, so it is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Kept before close and the string work, either of which may overwrite errno.
      const int code = errno;
      ::close(fd);
      out->clear();
      Fail(error, std::string("read failed: ") + std::strerror(code));
      return false;
    }
    // End of file before the expected size: the file has shrunk, and the resize below cuts off the
    // unread tail.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  out->resize(done);
  return true;
}

namespace {

ZelPixelImage* Decode(const unsigned char* data, size_t size, unsigned allowed, int* format,
                      std::string* error) {
  const int detected = ZelDetectImageFormat(data, size);
  // Reported before the allowed check, so a caller learns the format of an image that is refused
  // for it.
  if (format) *format = detected;
  if (detected == ZEL_IMAGE_NONE) return Fail(error, "not a JPEG, PNG, GIF or BMP image");
  if (!(allowed & ZelImageFormatBit(detected))) {
    // Indexed by the detected format, so the order must follow the values of the ZEL_IMAGE_
    // constants.
    static const char* const kNames[] = {"", "JPEG", "PNG", "GIF", "BMP"};
    return Fail(error, std::string(kNames[detected]) + " images are not read here");
  }
  // Read on every decode, so a changed setting applies from the next image on.
  const long long limit = ZelGetVrmlTexturePixelLimit();
  switch (detected) {
    case ZEL_IMAGE_JPEG:
      return zel_image::DecodeJpeg(data, size, limit, error);
    case ZEL_IMAGE_PNG:
      return zel_image::DecodePng(data, size, limit, error);
    case ZEL_IMAGE_GIF:
      return zel_image::DecodeGif(data, size, limit, error);
    // ZEL_IMAGE_NONE has already returned above, which leaves BMP.
    default:
      return zel_image::DecodeBmp(data, size, limit, error);
  }
}

}  // namespace

ZelPixelImage* ZelDecodeImage(const unsigned char* data, size_t size, unsigned allowed, int* format,
                              std::string* error) {
  try {
    return Decode(data, size, allowed, format, error);
  } catch (const std::bad_alloc&) {
    // A reason could not be written: the image is refused all the same.
    if (error) error->clear();
    return nullptr;
  }
}

ZelPixelImage* ZelReadImageFileAs(const char* path, unsigned allowed, int* format,
                                  std::string* error) {
  // Set first because the read can fail before Decode gets to report a format.
  if (format) *format = ZEL_IMAGE_NONE;
  std::vector<unsigned char> bytes;
  if (!ZelReadRegularFile(path, &bytes, error)) return nullptr;
  return ZelDecodeImage(bytes.data(), bytes.size(), allowed, format, error);
}

ZelPixelImage* ZelReadImageFile(const char* path, std::string* error) {
  return ZelReadImageFileAs(path, ZEL_IMAGE_ANY_FORMAT, nullptr, error);
}

// ---------------------------------------------------------------------------
// PNG encoding

namespace {

// libpng is C code, so no exception may pass through it. bad_alloc becomes a flag, and png_error
// is called only after the handler has ended, because it jumps out of this function and does not
// return.
void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  bool full = false;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    full = true;
  }
  if (full) png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

void PngWarning(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return. This one jumps to the setjmp in
// EncodePng; the message is dropped, and callers see only false.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Kept apart so that no object with a destructor lives across setjmp.
bool EncodePng(const unsigned char* pixels, png_uint_32 width, png_uint_32 height, int components,
               std::vector<unsigned char>* out) {
  static const int kColourTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                      PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Reached a second time, with a nonzero value, when PngError jumps here from any libpng call
  // below. png and info are not changed after this point, so both still hold their values for the
  // clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngAppend, PngFlush);
  // PNG allows sides up to 2^31 - 1; libpng's default cap of a million
  // would refuse a wide image that a decoder gave.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Always 8 bits per channel. The colour type follows from the component count: 3 picks index 2,
  // RGB.
  png_set_IHDR(png, info, width, height, 8, kColourTypes[components - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are tightly packed: 5 pixels of 3 components take 15 bytes, with no padding. The caller
  // must supply height such rows.
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
  for (png_uint_32 y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + stride * y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool ZelWritePngPixels(const unsigned char* pixels, int width, int height, int components,
                       std::vector<unsigned char>* out) {
  if (!out) return false;
  out->clear();
  // PNG allows sides up to 2^31 - 1; the row length must fit in memory.
  if (!pixels || width <= 0 || height <= 0 || components < 1 || components > 4) return false;
  // Dividing by 4, the largest component count, keeps the stride in EncodePng from overflowing.
  if (static_cast<size_t>(width) > std::numeric_limits<size_t>::max() / 4) return false;
  if (!EncodePng(pixels, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 components, out)) {
    // A failed encoding may have appended some bytes already; they are dropped so that no partial
    // PNG is left.
    out->clear();
    return false;
  }
  return true;
}

bool ZelEncodePng(const ZelPixelImage& image, std::vector<unsigned char>* out) {
  // Cleared here as well, since an image without pixels returns before ZelWritePngPixels would do
  // it.
  if (out) out->clear();
  if (image.GetByteCount() == 0) return false;
  return ZelWritePngPixels(image.GetPixels(), image.GetWidth(), image.GetHeight(),
                           image.GetComponents(), out);
}
