// Pieces shared by the writers: a buffer of large blocks (no reallocation, so
// a save holds its output once), texture image bytes, and number text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ZelTexturePixelImage;

namespace zel_formats {

class OutputFile;

class ChunkedBuffer {
 public:
  static constexpr size_t kBlockSize = size_t(4) << 20;
  // False once an allocation failed; later appends do nothing.
  bool Ok() const { return ok_; }
  size_t Size() const { return size_; }
  void Append(const void* data, size_t bytes);
  // Zero bytes up to a multiple of `alignment`.
  void Align(size_t alignment);
  bool WriteTo(OutputFile& out) const;
  // The bytes as base64 text.
  bool WriteBase64To(OutputFile& out) const;

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t size_ = 0;
  bool ok_ = true;
};

// The file bytes of a texture image: the JPEG file it was decoded from when
// that file still decodes to exactly these pixels (*jpeg true), else the
// pixels encoded as PNG. False when neither can be had.
bool EncodeTextureImage(const ZelTexturePixelImage& image, std::vector<unsigned char>* bytes,
                        bool* jpeg);

// Shortest text that reads back as the same float ("0" for non-finite).
void AppendFloat(std::string& out, float v);

}  // namespace zel_formats
