/*
 * Writes one output file, either by forwarding to the library's file class when its header is
 * found, or with POSIX calls on a temporary file. The expected order is Open, then Write calls,
 * then Commit or Discard. In the POSIX branch the descriptor doubles as the open flag, and a
 * failed Write is remembered so that Commit refuses to replace the target.
 */
#include "formats/output.h"

#if __has_include("export/output_file.h")
#include "export/output_file.h"
#define ZEL_FORMATS_HAVE_OUTPUT_FILE 1
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace zel_formats {

#if ZEL_FORMATS_HAVE_OUTPUT_FILE

struct OutputFile::Impl {
  ZelOutputFile file;
};

bool OutputFile::Open(const std::string& path) { return impl_ && impl_->file.Open(path.c_str()); }
bool OutputFile::Write(const void* data, size_t size) {
  return impl_ && impl_->file.Write(data, size);
}
bool OutputFile::Commit() { return impl_ && impl_->file.Commit(); }
void OutputFile::Discard() {
  if (impl_) impl_->file.Discard();
}

#else

// Temporary file beside the target, renamed over it on Commit.
struct OutputFile::Impl {
  int fd = -1;
  std::string target, temporary;
  bool failed = false;
  ~Impl() {
    if (fd >= 0) {
      close(fd);
      unlink(temporary.c_str());
    }
  }
};

bool OutputFile::Open(const std::string& path) {
  if (!impl_ || impl_->fd >= 0 || path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  impl_->target = path;
  impl_->temporary = path + ".tmpXXXXXX";
  // mkstemp replaces the six X's in the string itself, so temporary then holds the real name that
  // Commit and the cleanup need.
  impl_->fd = mkstemp(&impl_->temporary[0]);
  return impl_->fd >= 0;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!impl_ || impl_->fd < 0 || impl_->failed) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(impl_->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      impl_->failed = true;
      return false;
    }
    // A write may take fewer bytes than asked: 4096 of 10000 leaves 5904 for the next round.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit() {
  if (!impl_ || impl_->fd < 0) return false;
  bool ok = !impl_->failed && fsync(impl_->fd) == 0;
  // close stands before the && so that the descriptor is released even when a write or fsync
  // failed.
  ok = (close(impl_->fd) == 0) && ok;
  impl_->fd = -1;
  if (ok) ok = std::rename(impl_->temporary.c_str(), impl_->target.c_str()) == 0;
  if (!ok) unlink(impl_->temporary.c_str());
  return ok;
}

void OutputFile::Discard() {
  if (!impl_ || impl_->fd < 0) return;
  close(impl_->fd);
  impl_->fd = -1;
  unlink(impl_->temporary.c_str());
}

#endif

OutputFile::OutputFile() : impl_(new Impl) {}
// An uncommitted file is discarded by the destruction of its object.
OutputFile::~OutputFile() = default;

}  // namespace zel_formats
