// ZelOutputFile: writes one output file so that a failure never leaves a
// broken or replaced target behind.
//
// Usage:
//   ZelOutputFile out;
//   if (!out.Open(path)) { report(out.ErrorText()); return; }   // nothing changed
//   out.Write(text, length);               // any number of writes
//   if (!out.Commit()) { report(out.ErrorText()); }             // target as it was
//
// What Open does with the target:
// - a regular file or a missing name: the text goes to a temporary file in
//   the same folder, which is renamed over the target only after every write
//   and the close succeeded (and, when it replaces a file, the sync to
//   disk); a replaced file keeps its permission bits and, where the system
//   allows it, its owner;
// - a symlink: written through to what it points to (atomically, as above,
//   when that is a regular file or missing); the link itself stays;
// - a FIFO or a character device (a terminal, /dev/null): written directly,
//   every write checked;
// - "-" with allowStandardOutput: standard output, written directly;
// - /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N: written directly
//   into that descriptor (its offset and append mode kept), whatever it is
//   open on;
// - anything else (a directory, a socket, a block device, a link loop, a
//   file the user may not write): refused, nothing is changed.
//
// Writes are collected in a block buffer and handed to the system in large
// pieces; the first failure is kept (ErrorText) and every later operation
// does nothing. An object destroyed without a successful Commit discards its
// temporary file. A direct target cannot be taken back: after a failure it
// holds what was written before it.
//
// Signals: RemoveTemporariesForSignal() may be called from a SIGINT, SIGTERM,
// SIGHUP or SIGXFSZ handler; it unlinks the temporary files of every open
// object and does nothing else. Where SIGXFSZ keeps its default action
// (ending the process), writes hold it back: a file over the size limit
// fails with "File too large" and its temporary file is removed. Objects are
// not shared between threads.
#pragma once

#include <cstddef>
#include <string>

#include "platform/api.h"

struct stat;

class ZEL_VRML_API ZelOutputFile {
 public:
  ZelOutputFile();
  // An uncommitted file is discarded: temporary removed, target untouched.
  ~ZelOutputFile();
  ZelOutputFile(const ZelOutputFile&) = delete;
  ZelOutputFile& operator=(const ZelOutputFile&) = delete;

  // Prepares the target as described above. False: it cannot be written,
  // nothing was changed, ErrorText() says why. One Open per object.
  bool Open(const char* path, bool allowStandardOutput = false);
  // Appends `size` bytes. False once anything has failed.
  bool Write(const void* data, size_t size);
  // printf-style formatted text; false once anything has failed.
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the writing: what is buffered is written and the file closed (and
  // synced when it replaces one), but not yet put in place; Commit() then
  // only renames it. For callers that prepare many files and put them in
  // place together without holding a descriptor for each. False once
  // anything has failed.
  bool FinishWriting();
  // Writes what is buffered, syncs and closes the file (as FinishWriting)
  // and, for a temporary file, renames it over the target. True only when everything was written
  // and the file is in place. Later calls return the same result.
  bool Commit();
  // Gives the file up: a temporary file is removed and the target is left as
  // it was. Nothing after it is written.
  void Discard();
  // Marks the output as failed with `reason` (kept when it is the first
  // failure); Commit then fails and a temporary file is discarded. For
  // writers that find they cannot write everything they were given.
  void Fail(const char* reason);

  // The reason of the first failure (a system error text or our own words),
  // "" when nothing failed.
  const char* ErrorText() const { return error_.c_str(); }
  bool Failed() const { return !error_.empty(); }
  bool IsOpen() const { return fd_ >= 0 && !finished_; }
  // The file that receives the text once committed (a symlink resolved to
  // what it points to); "" before Open, "-" for standard output.
  const char* TargetPath() const { return target_.c_str(); }
  // True when the target is written directly (FIFO, device, standard output).
  bool IsDirect() const { return mode_ == Mode::kDirect || mode_ == Mode::kStandardOutput; }

  // Async-signal-safe: unlinks the temporary files of all open objects.
  static void RemoveTemporariesForSignal();

 private:
  enum class Mode { kNone, kTemporary, kDirect, kStandardOutput };
  // Text is handed to the system in blocks of this size; larger writes go
  // straight through.
  static constexpr size_t kBufferSize = 64 * 1024;

  bool FlushBuffer();
  bool WriteThrough(const void* data, size_t size);
  void SetError(const std::string& reason);
  void SetSystemError(const char* what, int error);
  bool OpenTemporary(const std::string& target, const struct stat* existing);
  void CloseQuietly();

  Mode mode_ = Mode::kNone;
  int fd_ = -1;
  std::string target_;
  std::string temporary_;
  bool replacing_ = false;  // the temporary file replaces an existing one
  int signalSlot_ = -1;     // registration of the temporary file for signal handlers
  char* buffer_ = nullptr;
  size_t used_ = 0;
  std::string error_;
  bool opened_ = false;
  bool finished_ = false;
  bool committed_ = false;
  bool commitResult_ = false;
};
