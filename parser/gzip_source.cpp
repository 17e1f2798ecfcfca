// Streaming gzip decompression for QvInput.
#include "parser/gzip_source.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace zelvrml::detail {

namespace {

constexpr size_t kInputSize = 65536;
// Memory is handed to zlib in pieces that fit its 32-bit counts.
constexpr size_t kMemoryPiece = size_t(1) << 30;
constexpr unsigned long long kMaxLimit = 4ull << 30;   // 4 GiB
constexpr unsigned long long kMinLimit = 64ull << 20;  // 64 MiB
constexpr unsigned long long kRatioLimit = 256;        // times the compressed size
constexpr int kGzipWindow = 15 + 16;                   // gzip wrapper only

}  // namespace

// z.next_in can point into input, so a State must stay at one address while in use. initialized
// records that inflateInit2 succeeded and inflateEnd is due.
struct GzipSource::State {
  z_stream z;
  bool initialized = false;
  unsigned char input[kInputSize];
};

// The ratio applies between the two bounds: 1 MiB gives 256 MiB, 100 KiB would give 25 MiB and is
// raised to 64 MiB, and 16 MiB or more gives 4 GiB. Comparing against the quotient first keeps the
// product from overflowing.
unsigned long long GzipSource::defaultLimit(unsigned long long compressedSize) {
  if (compressedSize == 0) return kMaxLimit;
  unsigned long long limit = kMaxLimit;
  if (compressedSize < kMaxLimit / kRatioLimit) limit = compressedSize * kRatioLimit;
  if (limit < kMinLimit) limit = kMinLimit;
  return limit;
}

// Input comes from file when it is not null, otherwise from memory; taken holds the bytes already
// consumed from that source, which are decoded first. Setup failures are recorded in status_
// rather than thrown, and read() then returns 0.
GzipSource::GzipSource(std::FILE* file, const char* memory, size_t memorySize, const char* taken,
                       size_t takenSize, unsigned long long limit)
    : state_(new (std::nothrow) State),
      file_(file),
      memory_(memory),
      memoryLeft_(memory != nullptr ? memorySize : 0),
      limit_(limit),
      produced_(0),
      status_(kOk),
      finished_(false),
      trailing_(false),
      message_() {
  if (state_ == nullptr) {
    fail(kOutOfMemory, "Out of memory while decompressing gzip data");
    return;
  }
  // inflateInit2 reads the allocator members and the input fields, so they must be set beforehand;
  // null allocators select zlib's own.
  std::memset(&state_->z, 0, sizeof state_->z);
  z_stream& z = state_->z;
  if (file_ != nullptr) {
    // Bytes taken from a stream are at most one block: they are copied.
    const size_t n = takenSize < kInputSize ? takenSize : kInputSize;
    std::memcpy(state_->input, taken, n);
    z.next_in = state_->input;
    z.avail_in = static_cast<uInt>(n);
  } else {
    // Bytes taken from memory stay where they are; the memory that follows
    // them is contiguous with them.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(taken));
    z.avail_in = static_cast<uInt>(takenSize < kMemoryPiece ? takenSize : kMemoryPiece);
  }
  const int r = inflateInit2(&z, kGzipWindow);
  if (r != Z_OK) {
    fail(r == Z_MEM_ERROR ? kOutOfMemory : kCorrupt,
         r == Z_MEM_ERROR ? "Out of memory while decompressing gzip data"
                          : "The gzip decompressor could not be set up");
    return;
  }
  state_->initialized = true;
}

GzipSource::~GzipSource() {
  if (state_ != nullptr && state_->initialized) inflateEnd(&state_->z);
  delete state_;
}

void GzipSource::fail(Status s, const char* text) {
  // The first failure wins. This lets read() report truncation after any failed refill() without
  // hiding a read error that refill() has just recorded.
  if (status_ != kOk) return;
  status_ = s;
  std::snprintf(message_, sizeof message_, "%s", text);
}

// Returns false both at the end of input and on a read error; status_ tells them apart. Unused
// input is kept, since loading more would overwrite it.
bool GzipSource::refill() {
  z_stream& z = state_->z;
  if (z.avail_in > 0) return true;
  if (file_ != nullptr) {
    const size_t n = std::fread(state_->input, 1, kInputSize, file_);
    if (n == 0) {
      if (std::ferror(file_)) fail(kReadError, "Read error in the gzip-compressed input");
      return false;
    }
    z.next_in = state_->input;
    z.avail_in = static_cast<uInt>(n);
    return true;
  }
  if (memoryLeft_ == 0) return false;
  const size_t n = memoryLeft_ < kMemoryPiece ? memoryLeft_ : kMemoryPiece;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(memory_));
  z.avail_in = static_cast<uInt>(n);
  memory_ += n;
  memoryLeft_ -= n;
  return true;
}

// Returns as soon as some bytes are decoded, so a result shorter than capacity is not the end. A
// result of 0 for a nonzero capacity means the end or a failure, which status_ distinguishes.
size_t GzipSource::read(char* out, size_t capacity) {
  if (finished_ || status_ != kOk || capacity == 0) return 0;
  z_stream& z = state_->z;
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(capacity);
  while (z.avail_out == capacity && !finished_ && status_ == kOk) {
    if (z.avail_in == 0 && !refill()) {
      fail(kTruncated,
           "The gzip-compressed data ends before its end of stream (the file is truncated)");
      break;
    }
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_OK || r == Z_BUF_ERROR) {
      // Z_BUF_ERROR means no progress was possible. With input used up the loop simply refills,
      // but with input and output space both left it can never advance, so it is treated as
      // corruption.
      if (r == Z_BUF_ERROR && z.avail_in > 0 && z.avail_out > 0)
        fail(kCorrupt, "The gzip-compressed data is corrupt");
      continue;
    }
    if (r == Z_STREAM_END) {
      // One member done: another may follow (concatenated gzip files);
      // anything else after it is ignored.
      if (z.avail_in == 0 && !refill()) {
        finished_ = true;
        break;
      }
      if (z.avail_in == 1 && file_ != nullptr) {
        // Keep the lone byte and read on behind it, to see two bytes.
        state_->input[0] = *z.next_in;
        const size_t more = std::fread(state_->input + 1, 1, kInputSize - 1, file_);
        z.next_in = state_->input;
        z.avail_in = static_cast<uInt>(1 + more);
      } else if (z.avail_in == 1 && memoryLeft_ > 0) {
        // One less than a full piece leaves room for the lone byte, so the total stays within
        // kMemoryPiece. next_in need not move, as the new bytes directly follow that byte.
        const size_t more = memoryLeft_ < kMemoryPiece - 1 ? memoryLeft_ : kMemoryPiece - 1;
        z.avail_in = static_cast<uInt>(1 + more);
        memory_ += more;
        memoryLeft_ -= more;
      }
      // These two bytes open a gzip member. inflateReset leaves next_in and avail_in alone, so
      // decoding continues at the new header; if the finished member was empty, the loop goes
      // straight on to the next one.
      if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
        if (inflateReset(&z) != Z_OK) fail(kCorrupt, "The gzip-compressed data is corrupt");
        continue;
      }
      trailing_ = true;
      finished_ = true;
      break;
    }
    if (r == Z_MEM_ERROR) {
      fail(kOutOfMemory, "Out of memory while decompressing gzip data");
    } else {
      char text[sizeof message_];
      std::snprintf(text, sizeof text, "The gzip-compressed data is corrupt (%s)",
                    z.msg != nullptr ? z.msg : "invalid data");
      fail(kCorrupt, text);
    }
  }
  const size_t n = capacity - z.avail_out;
  produced_ += n;
  // produced_ adds up the output of the whole source, across members. Reaching the limit exactly
  // is accepted; the block that crosses it is withheld, though its bytes are already in out.
  if (produced_ > limit_) {
    char text[sizeof message_];
    std::snprintf(text, sizeof text,
                  "The gzip-compressed data expands to more than %llu bytes, the limit for "
                  "decompressed input",
                  limit_);
    fail(kTooLarge, text);
    return 0;
  }
  // Bytes decoded before a failure are delivered; the failure shows at the
  // next read.
  return n;
}

}  // namespace zelvrml::detail
