// Streaming gzip decompression for QvInput (internal to the parser).
//
// The input hands over the bytes it has already taken from its source (the
// first block, which showed the gzip magic) and then pulls decompressed
// bytes block by block; compressed bytes are read from the stream, or from
// the bound memory, as they are needed, so no whole-file copy is made and
// streams that cannot seek (pipes) work. Concatenated gzip members are read
// one after another, as gzip itself does.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zelvrml::detail {

class GzipSource {
 public:
  enum Status { kOk, kCorrupt, kTruncated, kTooLarge, kOutOfMemory, kReadError };

  // Compressed data from `file` (memory null) or from `memory`/`memorySize`
  // (file null), after the `taken` bytes already read, which are copied.
  // `limit`: largest decompressed size accepted.
  GzipSource(std::FILE* file, const char* memory, size_t memorySize, const char* taken,
             size_t takenSize, unsigned long long limit);
  ~GzipSource();
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  // Decompresses up to `capacity` bytes into out; the count delivered, 0 at
  // the end of the data or after a failure (see status()).
  size_t read(char* out, size_t capacity);

  Status status() const { return status_; }
  // The failure as a sentence for the read error message (empty when ok).
  const char* message() const { return message_; }
  // Bytes after the last gzip member that were not a member (ignored).
  bool hadTrailingData() const { return trailing_; }
  unsigned long long produced() const { return produced_; }

  // The limit of the built-in rule for a stream of compressedSize bytes
  // (0 when unknown): 4 GiB, and for a known size at most 256 times it but
  // never below 64 MiB.
  static unsigned long long defaultLimit(unsigned long long compressedSize);

  // 1 when the bytes start with the gzip magic (1f 8b).
  static int isGzip(const char* data, size_t n) {
    return n >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
  }

 private:
  struct State;

  // Makes more compressed input available; false at its end.
  bool refill();
  void fail(Status s, const char* text);

  State* state_;
  std::FILE* file_;
  const char* memory_;
  size_t memoryLeft_;
  unsigned long long limit_;
  unsigned long long produced_;
  Status status_;
  bool finished_;
  bool trailing_;
  char message_[160];
};

}  // namespace zelvrml::detail
