// One output file of the writers: written whole or not at all. Uses the
// library's output-file class; every file of a save goes through it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zel_formats {

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // False when the target cannot be written; nothing was changed then.
  bool Open(const std::string& path);
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // True when everything was written and the file is in place.
  bool Commit();
  // Gives the file up; the target stays as it was.
  void Discard();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zel_formats
