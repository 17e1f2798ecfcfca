// Messages of the zelvrml tool on standard error, in the form compilers use
// so that editors and CI annotate them:
//
//   FILE:LINE: error: TEXT        FILE: warning: TEXT        FILE: note: TEXT
//
// Messages that concern no file keep the "zelvrml: TEXT" form (PrintError in
// tools/cli.h). The verbosity decides what is shown: quiet shows errors only,
// normal adds warnings (the first ten of a file's load) and notes, verbose
// adds every warning and the timings of each file. Warnings are counted
// whether shown or not, for --fail-on-warning and the run's summary.
//
// While a file is worked on by a thread of a parallel run, its messages are
// kept in that thread's buffer (SetThreadBuffer) and printed in file order
// afterwards; otherwise they are written at once, erasing the progress line
// first and drawing it again after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/cli.h"

namespace zelvrml::tool {

enum class Verbosity { kQuiet, kNormal, kVerbose };

void SetVerbosity(Verbosity verbosity);
Verbosity GetVerbosity();
inline bool IsQuiet() { return GetVerbosity() == Verbosity::kQuiet; }
inline bool IsVerbose() { return GetVerbosity() == Verbosity::kVerbose; }

// --fail-on-warning: a run that gave a warning ends with exit status 1.
void SetFailOnWarning(bool fail);
bool FailOnWarning();

enum class Severity { kError, kWarning, kNote };

// "FILE:LINE: error: TEXT" (line 0: "FILE: error: TEXT"). Errors are always
// shown; warnings and notes unless quiet. A warning is counted.
void Report(Severity severity, const std::string& file, int line, const char* format, ...)
    ZELTOOL_PRINTF(4, 5);

// Counts warnings that were given but not shown one by one (a load's
// warnings beyond the first ten).
void CountWarnings(std::uint64_t count);

// Warnings counted on this thread since ResetFileWarnings (one file's), and
// the text of the first error reported on it since then ("" for none).
std::uint64_t FileWarnings();
const std::string& FileFirstError();
void ResetFileWarnings();
// Warnings counted in the whole run, on every thread.
std::uint64_t RunWarnings();

// While set (not null), this thread's messages are appended to `buffer`
// instead of being written.
void SetThreadBuffer(std::string* buffer);
// Writes text kept in a buffer to standard error.
void WriteMessages(const std::string& text);

// ---- Progress ------------------------------------------------------------

// The progress line of a multi-file run on standard error: files done of the
// total, the rate, the estimated time left and the file being worked on. It
// is drawn only when standard error is a terminal, the run has more than one
// file and the tool is not quiet; messages erase it and draw it again.
class Progress {
 public:
  explicit Progress(size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  bool Shown() const { return enabled_; }
  void Started(const std::string& path);
  void Finished();
  // The same for a caller that counts itself: file `index` (from 1) of the
  // total starts, and Clear() erases the line until it is drawn again.
  void Start(size_t index, const std::string& path, long long bytes);
  void Clear();

 private:
  bool enabled_ = false;
};

// What the progress line shows, for the files done of `total` after
// `seconds`, working on `current`; at most `width` characters.
std::string ProgressText(size_t done, size_t total, double seconds, const std::string& current,
                         size_t width);

}  // namespace zelvrml::tool
