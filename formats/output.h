// One output file of the writers, through the library's output-file class:
// written whole or not at all. Either owned (opened by name here) or the
// caller's (then never committed or discarded here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/output_file.h"
#include "formats/format_common.h"

namespace zelvrml::formats {

class OutputFile {
 public:
  OutputFile() : file_(&own_) {}
  // Writes into the caller's open file.
  explicit OutputFile(ZelOutputFile* external) : file_(external), external_(true) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // False when the target cannot be written; nothing was changed then.
  bool Open(const std::string& path) { return !external_ && own_.Open(path.c_str()); }
  // Every file of a save counts against the save's output byte budget:
  // past it the write fails with the budget's message.
  bool Write(const void* data, size_t size) {
    if (!file_ || !file_->IsOpen() || file_->Failed()) return false;
    if (!CountWrittenBytes(size)) {
      file_->Fail("the output byte budget is exceeded");
      return false;
    }
    return file_->Write(data, size);
  }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // True when everything was written and the file is in place (the caller's
  // file: true when nothing failed so far).
  bool Commit() { return external_ ? file_ && !file_->Failed() : own_.Commit(); }
  // "cannot open 'path': reason" / "could not write 'path': reason", for the
  // save's failure message.
  std::string OpenError(const std::string& path) const {
    return "cannot open '" + path + "' for writing: " + Reason();
  }
  std::string WriteError(const std::string& path) const {
    return "could not write '" + path + "': " + Reason();
  }
  // The writer's own failure, kept as the file's (see ZelOutputFile::Fail).
  void Fail(const char* reason) {
    if (file_) file_->Fail(reason);
  }
  bool IsDirect() const { return file_ && file_->IsDirect(); }
  // Where the text goes: the file a symbolic link points to ("" before Open).
  std::string TargetPath() const { return file_ ? file_->TargetPath() : std::string(); }

  // Gives an owned file up; the target stays as it was.
  void Discard() {
    if (!external_) own_.Discard();
  }

 private:
  std::string Reason() const {
    const char* text = file_ ? file_->ErrorText() : "";
    return text && text[0] ? text : "unknown error";
  }
  ZelOutputFile own_;  // an uncommitted file is discarded when destroyed
  ZelOutputFile* file_;
  bool external_ = false;
};

}  // namespace zelvrml::formats
