// Image files: safe reading of regular files, choice of the decoder by
// content, and the PNG encoder.
#include "platform/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <png.h>

#include "platform/image_decoders.h"
#include "platform/settings.h"

namespace zelvrml::image {

namespace {
constexpr const char kLimitText[] = " is above the texture pixel limit of ";
constexpr const char kBudgetText[] = " would exceed the texture pixel budget of ";
}  // namespace

bool IsLimitError(const std::string& error) {
  return error.find(kLimitText) != std::string::npos ||
         error.find(kBudgetText) != std::string::npos;
}

// Returns null so that a decoder can set its reason and leave in one statement. A null error is
// allowed and drops the text.
ZelPixelImage* Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return nullptr;
}

bool WithinLimit(long long width, long long height, const Bounds& bounds, const char* format,
                 std::string* error) {
  if (width <= 0 || height <= 0) {
    Fail(error, std::string(format) + " image with no pixels");
    return false;
  }
  const std::string size = std::string(format) + " image of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels";
  const long long limit = bounds.limit;
  if (width > limit || height > limit || width > limit / height) {
    Fail(error, size + kLimitText + std::to_string(limit) + " pixels");
    return false;
  }
  const long long left = bounds.budgetLeft;
  if (width > left || height > left || width > left / height) {
    Fail(error, size + kBudgetText + std::to_string(bounds.budget) +
                    " pixels per load (ZelSetVrmlTexturePixelBudget raises it)");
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

}  // namespace zelvrml::image

using zelvrml::image::Fail;

bool ZelImageErrorIsPixelLimit(const std::string& error) {
  return zelvrml::image::IsLimitError(error);
}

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

ZelPixelImage* Decode(const unsigned char* data, size_t size, unsigned allowed,
                      const zelvrml::image::Bounds& bounds, int* format, std::string* error) {
  const int detected = ZelDetectImageFormat(data, size);
  if (format) *format = detected;
  if (detected == ZEL_IMAGE_NONE) return Fail(error, "not a JPEG, PNG, GIF or BMP image");
  if (!(allowed & ZelImageFormatBit(detected))) {
    static const char* const kNames[] = {"", "JPEG", "PNG", "GIF", "BMP"};
    return Fail(error, std::string(kNames[detected]) + " images are not read here");
  }
  switch (detected) {
    case ZEL_IMAGE_JPEG:
      return zelvrml::image::DecodeJpeg(data, size, bounds, error);
    case ZEL_IMAGE_PNG:
      return zelvrml::image::DecodePng(data, size, bounds, error);
    case ZEL_IMAGE_GIF:
      return zelvrml::image::DecodeGif(data, size, bounds, error);
    default:
      return zelvrml::image::DecodeBmp(data, size, bounds, error);
  }
}

zelvrml::image::Bounds UnbudgetedBounds() {
  const long long limit = ZelGetVrmlTexturePixelLimit();
  return zelvrml::image::Bounds{limit, limit, limit};
}

// Headers, palettes and metadata ahead of the pixel data may take this much
// whatever the image's size; the pixel data itself at most kBytesPerPixel
// per declared pixel (uncompressed 64-bit pixels, or codes that compress
// nothing, stay well below it).
constexpr size_t kHeaderBytes = size_t{16} << 20;
constexpr unsigned long long kBytesPerPixel = 16;
constexpr size_t kReadStep = size_t{64} << 10;

// The bytes of a regular file read on demand, so that only what an image's
// structure asks for is read: a file may carry any amount of data after its
// image, or declare a small image and hold gigabytes.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const char* path, std::string* error) {
    if (!path || !*path) return Fail(error, "no file name"), false;
    if (!MayOpen(path)) return Fail(error, "not a regular file"), false;
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      Fail(error, errno == ENOENT ? "file not found"
                                  : std::string("cannot open: ") + std::strerror(errno));
      return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
      return Fail(error, "not a regular file"), false;
    // The file may change while it is read: no more than its size at the
    // start is taken, and a shorter file is read as it is.
    size_ = st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 0;
    return true;
  }

  // Makes the first `end` bytes available, or as many as the file holds;
  // false when reading fails (the reason in *error).
  bool Fill(unsigned long long end, std::string* error) {
    if (end > size_) end = size_;
    if (end <= data.size() || eof_) return true;
    if (end > std::numeric_limits<size_t>::max() / 2) return Fail(error, "file too large"), false;
    // Grown in steps, so that a huge request is not allocated before the
    // bytes are known to be there.
    const size_t want = static_cast<size_t>(end);
    while (data.size() < want && !eof_) {
      const size_t old = data.size();
      const size_t next = old + std::min(want - old, std::max(kReadStep, old));
      bool allocated = true;
      try {
        data.resize(next);
      } catch (const std::bad_alloc&) {
        allocated = false;
      }
      if (!allocated) {
        data.resize(old);
        return Fail(error, "out of memory"), false;
      }
      size_t done = old;
      while (done < next) {
        const ssize_t got = ::read(fd_, data.data() + done, next - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          const int code = errno;
          data.resize(done);
          return Fail(error, std::string("read failed: ") + std::strerror(code)), false;
        }
        if (got == 0) {
          eof_ = true;
          break;
        }
        done += static_cast<size_t>(got);
      }
      data.resize(done);
    }
    return true;
  }

  // The byte at `at`, or -1 beyond what the file holds (reading on demand).
  int At(unsigned long long at, std::string* error, bool* failed) {
    if (at >= data.size() && !Fill(at + kReadStep, error)) *failed = true;
    return at < data.size() ? data[static_cast<size_t>(at)] : -1;
  }

  std::vector<unsigned char> data;

 private:
  int fd_ = -1;
  unsigned long long size_ = 0;
  bool eof_ = false;
};

unsigned long long CapFor(long long width, long long height, long long limit) {
  if (width <= 0 || height <= 0) return kHeaderBytes;
  // An image beyond the limit is refused from its header: its data is not
  // needed.
  const long long pixels =
      width > limit || height > limit || width > limit / height ? 0 : width * height;
  return kHeaderBytes + kBytesPerPixel * static_cast<unsigned long long>(pixels);
}

// Reading helpers over FileBytes: big- and little-endian fields.
struct Scan {
  FileBytes* file;
  std::string* error;
  bool failed = false;
  int U8(unsigned long long at) { return file->At(at, error, &failed); }
  long long Be16(unsigned long long at) {
    const int a = U8(at), b = U8(at + 1);
    return a < 0 || b < 0 ? -1 : (a << 8) | b;
  }
  long long Le16(unsigned long long at) {
    const int a = U8(at), b = U8(at + 1);
    return a < 0 || b < 0 ? -1 : a | (b << 8);
  }
  // -1 when the file ends before the field.
  long long Le32(unsigned long long at) {
    const long long a = Le16(at), b = Le16(at + 2);
    return a < 0 || b < 0 ? -1 : a | (b << 16);
  }
  long long Be32(unsigned long long at) {
    const long long a = Be16(at), b = Be16(at + 2);
    return a < 0 || b < 0 ? -1 : (a << 16) | b;
  }
};

// Where a JPEG stream ends: just after its end marker, or `cap` when the
// stream runs on beyond it, or the end of the file when it has no end
// marker (the decoder then reports the truncation).
unsigned long long JpegEnd(Scan& in, long long limit) {
  unsigned long long cap = kHeaderBytes;
  unsigned long long at = 2;  // after the start marker
  while (at < cap && !in.failed) {
    // Stray bytes before a marker (also a stuffed 0xff 0x00) are skipped, as
    // the decoder skips them.
    int lead = in.U8(at);
    while (lead >= 0 && lead != 0xff && at < cap) lead = in.U8(++at);
    if (lead < 0) return at;
    int marker = in.U8(at + 1);
    while (marker == 0xff && at < cap) marker = in.U8(++at + 1);  // fill bytes
    if (marker < 0) return at;
    if (marker == 0) {
      at += 2;
      continue;
    }
    if (marker == 0xd9) return at + 2;
    if ((marker >= 0xd0 && marker <= 0xd8) || marker == 0x01) {
      at += 2;
      continue;
    }
    long long length = in.Be16(at + 2);
    if (length < 0) return at;
    if (length < 2) length = 2;  // the decoder skips nothing more either
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) cap = std::max(cap, CapFor(in.Be16(at + 7), in.Be16(at + 5), limit));
    at += 2 + static_cast<unsigned long long>(length);
    if (marker != 0xda) continue;
    // Entropy-coded data up to the next marker other than a restart.
    for (;; ++at) {
      if (at >= cap || in.failed) return cap;
      const int c = in.U8(at);
      if (c < 0) return at;
      if (c != 0xff) continue;
      const int next = in.U8(at + 1);
      if (next < 0) return at + 1;
      if (next != 0 && (next < 0xd0 || next > 0xd7)) break;
      ++at;
    }
  }
  return std::min(at, cap);
}

// Where a PNG file's image ends: just after its IEND chunk.
unsigned long long PngEnd(Scan& in, long long limit) {
  unsigned long long cap = kHeaderBytes;
  unsigned long long at = 8;  // after the signature
  while (at < cap && !in.failed) {
    const long long length = in.Be32(at);
    if (length < 0 || length > 0x7fffffffLL) return at;
    const long long type = in.Be32(at + 4);
    if (type == 0x49484452LL)  // IHDR
      cap = std::max(cap, CapFor(in.Be32(at + 8), in.Be32(at + 12), limit));
    at += 12 + static_cast<unsigned long long>(length);
    if (type == 0x49454e44LL) return at;  // IEND
  }
  return std::min(at, cap);
}

// Where a GIF file's first image ends (only that frame is decoded).
unsigned long long GifEnd(Scan& in, long long limit) {
  unsigned long long cap = CapFor(in.Le16(6), in.Le16(8), limit);
  const int flags = in.U8(10);
  if (flags < 0) return 13;
  unsigned long long at = 13 + ((flags & 0x80) ? 3ull << ((flags & 7) + 1) : 0);
  auto blocks = [&](unsigned long long from) {
    while (from < cap && !in.failed) {
      const int n = in.U8(from);
      if (n < 0) return from;
      from += 1 + static_cast<unsigned long long>(n);
      if (n == 0) return from;
    }
    return std::min(from, cap);
  };
  while (at < cap && !in.failed) {
    const int kind = in.U8(at);
    if (kind == 0x21) {
      at = blocks(at + 2);
    } else if (kind == 0x2c) {
      cap = std::max(cap, CapFor(in.Le16(at + 5), in.Le16(at + 7), limit));
      const int local = in.U8(at + 9);
      if (local < 0) return at;
      at += 10 + ((local & 0x80) ? 3ull << ((local & 7) + 1) : 0);
      return blocks(at + 1);  // after the code size
    } else {
      return at + 1;  // the trailer, or corrupt data
    }
  }
  return std::min(at, cap);
}

// A BMP file's pixels follow its headers and palette without an end mark:
// the bound is where they start plus what the declared size may take.
unsigned long long BmpEnd(Scan& in, long long limit) {
  const long long offset = in.Le32(10);
  const long long header = in.Le32(14);
  long long width, height;
  if (header == 12) {
    width = in.Le16(18);
    height = in.Le16(20);
  } else {
    // Signed 32-bit fields (a negative height: rows from the top).
    const long long w = in.Le32(18), h = in.Le32(22);
    width = w < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(w));
    height = h < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(h));
  }
  const unsigned long long start =
      offset > 0
          ? std::min<unsigned long long>(static_cast<unsigned long long>(offset), kHeaderBytes)
          : kHeaderBytes;
  return start + CapFor(width, height < 0 ? -height : height, limit) - kHeaderBytes + kReadStep;
}

// Reads the bytes of the image file that its decoder needs: the stream up to
// its end mark (JPEG, PNG, the first GIF frame), never more than its
// declared size allows.
bool ReadImageBytes(const char* path, long long limit, std::vector<unsigned char>* out,
                    std::string* error) {
  FileBytes file;
  if (!file.Open(path, error) || !file.Fill(16, error)) return false;
  Scan in{&file, error};
  unsigned long long end = file.data.size();
  switch (ZelDetectImageFormat(file.data.data(), file.data.size())) {
    case ZEL_IMAGE_JPEG:
      end = JpegEnd(in, limit);
      break;
    case ZEL_IMAGE_PNG:
      end = PngEnd(in, limit);
      break;
    case ZEL_IMAGE_GIF:
      end = GifEnd(in, limit);
      break;
    case ZEL_IMAGE_BMP:
      end = BmpEnd(in, limit);
      break;
    default:
      break;
  }
  if (in.failed || !file.Fill(end, error)) return false;
  if (end < file.data.size()) file.data.resize(static_cast<size_t>(end));
  file.data.shrink_to_fit();
  out->swap(file.data);
  return true;
}

ZelPixelImage* ReadImage(const char* path, unsigned allowed, const zelvrml::image::Bounds& bounds,
                         int* format, std::string* error) {
  if (format) *format = ZEL_IMAGE_NONE;
  std::vector<unsigned char> bytes;
  if (!ReadImageBytes(path, bounds.limit, &bytes, error)) return nullptr;
  return Decode(bytes.data(), bytes.size(), allowed, bounds, format, error);
}

}  // namespace

ZelPixelImage* ZelDecodeImage(const unsigned char* data, size_t size, unsigned allowed, int* format,
                              std::string* error) {
  try {
    return Decode(data, size, allowed, UnbudgetedBounds(), format, error);
  } catch (const std::bad_alloc&) {
    // A reason could not be written: the image is refused all the same.
    if (error) error->clear();
    return nullptr;
  }
}

ZelPixelImage* ZelReadImageFileWithin(const char* path, unsigned allowed, long long budgetLeft,
                                      long long budget, int* format, std::string* error) {
  try {
    const zelvrml::image::Bounds bounds{ZelGetVrmlTexturePixelLimit(), budgetLeft, budget};
    return ReadImage(path, allowed, bounds, format, error);
  } catch (const std::bad_alloc&) {
    if (error) error->clear();
    return nullptr;
  }
}

ZelPixelImage* ZelReadImageFileAs(const char* path, unsigned allowed, int* format,
                                  std::string* error) {
  try {
    return ReadImage(path, allowed, UnbudgetedBounds(), format, error);
  } catch (const std::bad_alloc&) {
    if (error) error->clear();
    return nullptr;
  }
}

ZelPixelImage* ZelReadImageFile(const char* path, std::string* error) {
  return ZelReadImageFileAs(path, ZEL_IMAGE_ANY_FORMAT, nullptr, error);
}

bool ZelReadJpegStream(const char* path, std::vector<unsigned char>* out, std::string* error) {
  if (!out) return false;
  out->clear();
  try {
    FileBytes file;
    if (!file.Open(path, error) || !file.Fill(16, error)) return false;
    if (ZelDetectImageFormat(file.data.data(), file.data.size()) != ZEL_IMAGE_JPEG) {
      Fail(error, "not a JPEG image");
      return false;
    }
    Scan in{&file, error};
    const unsigned long long end = JpegEnd(in, ZelGetVrmlTexturePixelLimit());
    if (in.failed || !file.Fill(end, error)) return false;
    // Only a stream that closes with its end marker is whole.
    if (end < 2 || end > file.data.size() || file.data[end - 2] != 0xff ||
        file.data[end - 1] != 0xd9) {
      Fail(error, "JPEG stream without its end marker");
      return false;
    }
    file.data.resize(static_cast<size_t>(end));
    file.data.shrink_to_fit();
    out->swap(file.data);
    return true;
  } catch (const std::bad_alloc&) {
    out->clear();
    Fail(error, "out of memory");
    return false;
  }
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
