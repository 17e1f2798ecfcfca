// One output file: temporary file and rename for regular targets, direct
// checked writes for FIFOs, character devices and standard output.
#include "export/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Symlinks followed before a target counts as a loop (the system's own bound).
constexpr int kMaxSymlinkHops = 40;
// Attempts at finding an unused temporary file name.
constexpr int kTempNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;     // reduced by the umask, as for any new file
constexpr mode_t kPermissionBits = 0777;  // kept from a replaced file (no set-id bits)

// Temporary files that a signal handler may have to remove. A slot is
// claimed (kClaimed) while its path is copied in and published (kReady)
// afterwards; the handler only reads published slots.
// The table is constant-initialised to zeros (no start-up code touches it),
// so only the slots in use touch their memory.
constexpr int kSignalSlots = 1024;
constexpr int kSlotFree = 0;
constexpr int kSlotClaimed = 1;
constexpr int kSlotReady = 2;

struct SignalSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "signal slots need lock-free atomics");
static_assert(kSlotFree == 0, "free slots are the zero-initialised ones");

SignalSlot g_signalSlots[kSignalSlots];

// Claims a free slot (its path not yet published), or -1 when every slot is
// taken: that file is then not removed on a signal.
int ClaimSignalSlot() {
  for (int i = 0; i < kSignalSlots; ++i) {
    int expected = kSlotFree;
    if (g_signalSlots[i].state.compare_exchange_strong(expected, kSlotClaimed)) return i;
  }
  return -1;
}

// Publishes `path` in a claimed slot, before the file is created: a signal
// that comes right after the creation then finds it. (One that comes just
// before finds nothing to remove.)
void PublishSignalPath(int slot, const std::string& path) {
  if (slot < 0 || slot >= kSignalSlots) return;
  g_signalSlots[slot].state.store(kSlotClaimed);
  if (path.size() >= PATH_MAX) return;
  std::memcpy(g_signalSlots[slot].path, path.c_str(), path.size() + 1);
  g_signalSlots[slot].state.store(kSlotReady);
}

void WithdrawSignalPath(int slot) {
  if (slot >= 0 && slot < kSignalSlots) g_signalSlots[slot].state.store(kSlotClaimed);
}

void ReleaseSignalSlot(int slot) {
  if (slot >= 0 && slot < kSignalSlots) g_signalSlots[slot].state.store(kSlotFree);
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where the text of `path` ends up: the path itself, or for a symlink the
// file at the end of its chain (which may not exist yet: a dangling link is
// kept and its target created). Fills `info` and `exists`; returns 0 or the
// error (ELOOP for a loop).
int ResolveTarget(const std::string& path, std::string& resolved, struct stat& info, bool& exists) {
  resolved = path;
  for (int hop = 0;; ++hop) {
    if (lstat(resolved.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return 0;
    }
    if (hop >= kMaxSymlinkHops) return ELOOP;
    std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(resolved.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    if (static_cast<size_t>(length) >= link.size()) return ENAMETOOLONG;  // changed meanwhile
    std::string next(link.data(), static_cast<size_t>(length));
    if (next.empty()) return ENOENT;
    if (next[0] != '/') next = FolderOf(resolved) + "/" + next;
    resolved = next;
  }
}

// True when SIGXFSZ would end the process (its default action): a write past
// the file size limit then raises it and the temporary file would be left.
bool FileSizeSignalIsDefault() {
  struct sigaction current;
  return sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == SIG_DFL;
}

// Takes back a signal that a write raised while it was blocked, unless it was
// pending before.
void TakeBack(int signal, bool wasPending) {
  if (wasPending) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  const timespec zero = {0, 0};
  while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
  }
}

// Writes all of `data` to `fd`, retrying after interruptions and partial
// writes; a write that makes no progress fails. A reader that went away
// gives EPIPE instead of killing the process: SIGPIPE is held back on this
// thread during the write, and one that the write raised is taken back
// before it is unblocked. The file size limit is handled the same way
// where SIGXFSZ has its default action: the write fails with EFBIG and the
// caller discards the file, instead of the process ending with the
// temporary file left behind. (A handler of the program's own, such as one
// that calls RemoveTemporariesForSignal, still runs.)
int WriteAll(int fd, const char* data, size_t size, bool mayRaiseSigpipe) {
  const bool holdSizeSignal = FileSizeSignalIsDefault();
  sigset_t held, oldSet;
  sigemptyset(&held);
  if (mayRaiseSigpipe) sigaddset(&held, SIGPIPE);
  if (holdSizeSignal) sigaddset(&held, SIGXFSZ);
  const bool holding = mayRaiseSigpipe || holdSizeSignal;
  bool pipeWasPending = false, sizeWasPending = false;
  if (holding) {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0) {
      pipeWasPending = sigismember(&pending, SIGPIPE) == 1;
      sizeWasPending = sigismember(&pending, SIGXFSZ) == 1;
    }
    pthread_sigmask(SIG_BLOCK, &held, &oldSet);
  }
  int result = 0;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errno;
      break;
    }
    if (n == 0) {
      result = EIO;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  if (holding) {
    if (mayRaiseSigpipe && result == EPIPE) TakeBack(SIGPIPE, pipeWasPending);
    if (holdSizeSignal && result == EFBIG) TakeBack(SIGXFSZ, sizeWasPending);
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  }
  return result;
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
// stand for, or -1 for any other name. Such a name is written through the
// descriptor itself (shared offset, append mode kept) instead of reopening
// or replacing what it points to.
int DescriptorName(const char* path) {
  if (std::strcmp(path, "/dev/stdout") == 0) return STDOUT_FILENO;
  if (std::strcmp(path, "/dev/stderr") == 0) return STDERR_FILENO;
  const char* digits = nullptr;
  if (std::strncmp(path, "/dev/fd/", 8) == 0) digits = path + 8;
  if (std::strncmp(path, "/proc/self/fd/", 14) == 0) digits = path + 14;
  if (!digits || !*digits) return -1;
  long fd = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9' || fd > INT_MAX / 10) return -1;
    fd = fd * 10 + (*c - '0');
  }
  return static_cast<int>(fd);
}

}  // namespace

ZelOutputFile::ZelOutputFile() = default;

ZelOutputFile::~ZelOutputFile() {
  if (!committed_) Discard();
  delete[] buffer_;
}

void ZelOutputFile::SetError(const std::string& reason) {
  if (error_.empty()) error_ = reason.empty() ? std::string("write failed") : reason;
}

void ZelOutputFile::SetSystemError(const char* what, int error) {
  std::string text = what;
  text += ": ";
  text += std::strerror(error);
  SetError(text);
}

void ZelOutputFile::Fail(const char* reason) { SetError(reason ? reason : ""); }

bool ZelOutputFile::OpenTemporary(const std::string& target, const struct stat* existing) {
  static std::atomic<unsigned long> sequence{0};
  const std::string folder = FolderOf(target);
  int fd = -1;
  std::string name;
  int error = 0;
  const int slot = ClaimSignalSlot();
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    timespec now = {0, 0};
    clock_gettime(CLOCK_REALTIME, &now);
    name = folder + "/.zelvrml-" + std::to_string(static_cast<long>(getpid())) + "-" +
           std::to_string(++sequence) + "-" + std::to_string(now.tv_nsec % 100000) + ".tmp";
    PublishSignalPath(slot, name);
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) break;
    error = errno;
    WithdrawSignalPath(slot);  // the name is not ours
    if (error != EEXIST) break;
  }
  if (fd < 0) {
    ReleaseSignalSlot(slot);
    SetSystemError((target + ": cannot create a file beside it").c_str(), error ? error : EEXIST);
    return false;
  }
  temporary_ = name;
  signalSlot_ = slot;
  replacing_ = existing != nullptr;
  if (existing) {
    // The replacement keeps the owner (where the user may give it) and the
    // permission bits of the file it replaces.
    if (existing->st_uid != geteuid() || existing->st_gid != getegid()) {
      (void)fchown(fd, existing->st_uid, existing->st_gid);
    }
    (void)fchmod(fd, existing->st_mode & kPermissionBits);
  }
  fd_ = fd;
  mode_ = Mode::kTemporary;
  return true;
}

bool ZelOutputFile::Open(const char* path, bool allowStandardOutput) {
  if (opened_) {
    SetError("the output file is already open");
    return false;
  }
  opened_ = true;
  if (!path || !*path) {
    SetError("no output file name");
    return false;
  }
  buffer_ = new (std::nothrow) char[kBufferSize];
  if (!buffer_) {
    SetSystemError(path, ENOMEM);
    return false;
  }
  if (allowStandardOutput && std::strcmp(path, "-") == 0) {
    target_ = "-";
    fd_ = STDOUT_FILENO;
    mode_ = Mode::kStandardOutput;
    return true;
  }

  struct stat info;
  const int named = DescriptorName(path);
  if (named >= 0) {
    if (fstat(named, &info) != 0) {
      SetSystemError(path, errno);
      return false;
    }
    const int access = fcntl(named, F_GETFL);
    if (access < 0 || (access & O_ACCMODE) == O_RDONLY) {
      SetSystemError(path, access < 0 ? errno : EBADF);
      return false;
    }
    const int fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      SetSystemError(path, errno);
      return false;
    }
    target_ = path;
    fd_ = fd;
    mode_ = Mode::kDirect;
    return true;
  }
  if (stat(path, &info) == 0) {
    if (S_ISREG(info.st_mode)) {
      // A file that the user may not write is not replaced either.
      if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
        SetSystemError(path, errno);
        return false;
      }
      // Through any symlinks to the file itself, which is replaced in its
      // own folder; the links stay.
      char* real = realpath(path, nullptr);
      if (!real) {
        SetSystemError(path, errno);
        return false;
      }
      target_ = real;
      std::free(real);
      return OpenTemporary(target_, &info);
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      // Opened by the given name, so that /dev/stdout and the like reach
      // the descriptor they stand for. A FIFO blocks here until a reader
      // opens it, as for any writer.
      target_ = path;
      int fd;
      do {
        fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        SetSystemError(path, errno);
        return false;
      }
      fd_ = fd;
      mode_ = Mode::kDirect;
      return true;
    }
    if (S_ISDIR(info.st_mode)) {
      SetSystemError(path, EISDIR);
    } else {
      SetError(std::string(path) + ": not a regular file, FIFO or character device");
    }
    return false;
  }
  if (errno != ENOENT) {
    SetSystemError(path, errno);  // a link loop among others
    return false;
  }
  // A missing file, or a dangling symlink: the file is created where the
  // chain of links ends, and the links stay.
  std::string resolved;
  bool exists = false;
  if (const int error = ResolveTarget(path, resolved, info, exists)) {
    SetSystemError(path, error);
    return false;
  }
  if (exists) {
    SetError(std::string(path) + ": changed while it was opened");
    return false;
  }
  target_ = resolved;
  return OpenTemporary(resolved, nullptr);
}

bool ZelOutputFile::WriteThrough(const void* data, size_t size) {
  if (const int error = WriteAll(fd_, static_cast<const char*>(data), size, IsDirect())) {
    SetSystemError(target_.c_str(), error);
    return false;
  }
  return true;
}

bool ZelOutputFile::FlushBuffer() {
  if (used_ == 0) return true;
  const size_t size = used_;
  used_ = 0;
  return WriteThrough(buffer_, size);
}

bool ZelOutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || finished_ || committed_ || Failed()) return false;
  if (size == 0) return true;
  if (!data) {
    SetError("write of a null block");
    return false;
  }
  if (size > kBufferSize - used_) {
    if (!FlushBuffer()) return false;
    if (size >= kBufferSize) return WriteThrough(data, size);
  }
  std::memcpy(buffer_ + used_, data, size);
  used_ += size;
  return true;
}

bool ZelOutputFile::Printf(const char* format, ...) {
  if (fd_ < 0 || finished_ || committed_ || Failed() || !format) return false;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  bool ok;
  if (length < 0) {
    SetError("formatting failed");
    ok = false;
  } else if (static_cast<size_t>(length) < sizeof small) {
    ok = Write(small, static_cast<size_t>(length));
  } else {
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    ok = Write(large.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return ok;
}

void ZelOutputFile::CloseQuietly() {
  if (fd_ >= 0 && mode_ != Mode::kStandardOutput) close(fd_);
  fd_ = -1;
}

bool ZelOutputFile::FinishWriting() {
  if (finished_) return !Failed();
  if (fd_ < 0 || committed_ || Failed()) return false;
  finished_ = true;
  bool ok = FlushBuffer();
  // A file that replaces another reaches the disk before the rename, so
  // that a crash right after it cannot leave an empty file where the earlier
  // one was. A new file replaces nothing and is not waited for.
  if (ok && mode_ == Mode::kTemporary && replacing_ && fdatasync(fd_) != 0 && errno != EINVAL &&
      errno != ENOTSUP) {
    SetSystemError(target_.c_str(), errno);
    ok = false;
  }
  if (mode_ != Mode::kStandardOutput && close(fd_) != 0 && errno != EINTR && ok) {
    SetSystemError(target_.c_str(), errno);
    ok = false;
  }
  fd_ = -1;
  return ok;
}

bool ZelOutputFile::Commit() {
  if (committed_) return commitResult_;
  if (!finished_ && fd_ < 0) {
    committed_ = true;
    if (!Failed()) SetError("the output file is not open");
    return false;
  }
  bool ok = !Failed() && FinishWriting();
  if (!ok) {
    Discard();
    return false;
  }
  committed_ = true;
  if (mode_ == Mode::kTemporary) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      SetSystemError(target_.c_str(), errno);
      ok = false;
      unlink(temporary_.c_str());
    }
    ReleaseSignalSlot(signalSlot_);
    signalSlot_ = -1;
    temporary_.clear();
  }
  commitResult_ = ok;
  return ok;
}

void ZelOutputFile::Discard() {
  used_ = 0;
  CloseQuietly();
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  ReleaseSignalSlot(signalSlot_);
  signalSlot_ = -1;
  if (!committed_) {
    committed_ = true;
    commitResult_ = false;
    SetError("the output was discarded");
  }
}

void ZelOutputFile::RemoveTemporariesForSignal() {
  for (int i = 0; i < kSignalSlots; ++i) {
    if (g_signalSlots[i].state.load() == kSlotReady) unlink(g_signalSlots[i].path);
  }
}
