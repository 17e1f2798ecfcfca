/*
 * Formats and counts messages and keeps one progress line on the same standard error. Report
 * builds a line and passes it to Write, which either appends it to the calling thread's buffer or,
 * under the one lock, erases the progress line, writes and draws it again. Warning counts and the
 * first error belong to the thread, beside an atomic total for the run, so a file's figures must
 * be reset and read on the thread that works on it. Progress objects hold only a flag; what they
 * show lives in one state for the process.
 */
#include "tools/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zelvrml::tool {

namespace {

// The progress line is drawn at most this often (a run of thousands of
// small files would otherwise spend its time drawing).
constexpr double kRedrawSeconds = 0.1;
constexpr size_t kDefaultWidth = 80;

// Atomic because threads read and change these without taking the progress lock.
std::atomic<int> verbosity{static_cast<int>(Verbosity::kNormal)};
std::atomic<bool> failOnWarning{false};
std::atomic<std::uint64_t> runWarnings{0};
thread_local std::uint64_t fileWarnings = 0;
thread_local std::string fileFirstError;
// Not owned: the string must outlive its use here, until SetThreadBuffer is given another or null.
thread_local std::string* threadBuffer = nullptr;

using Clock = std::chrono::steady_clock;

// The one progress line of the process and the lock of standard error.
struct ProgressState {
  std::mutex lock;
  // Active lasts as long as an enabled Progress, while drawn says whether the line is on the
  // screen right now.
  bool active = false;
  bool drawn = false;
  size_t total = 0;
  size_t done = 0;
  std::string current;
  Clock::time_point start;
  Clock::time_point lastDraw;
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

// Asked again at each draw, so a resized window is followed.
size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// Both with the lock held.
void EraseLine(ProgressState& s) {
  if (!s.drawn) return;
  std::fputs("\r\033[K", stderr);
  s.drawn = false;
}

void DrawLine(ProgressState& s, bool force) {
  if (!s.active) return;
  const Clock::time_point now = Clock::now();
  // An erased line is drawn at once whatever the time, since the limit only holds back a line that
  // is still visible.
  if (!force && s.drawn && std::chrono::duration<double>(now - s.lastDraw).count() < kRedrawSeconds)
    return;
  const double seconds = std::chrono::duration<double>(now - s.start).count();
  // One column short of the width, so that the terminal never wraps.
  const std::string text = ProgressText(s.done, s.total, seconds, s.current, TerminalWidth() - 1);
  std::fputs("\r", stderr);
  std::fputs(text.c_str(), stderr);
  // Clears what is left of a longer earlier line after the new text has been written over it.
  std::fputs("\033[K", stderr);
  std::fflush(stderr);
  s.drawn = true;
  s.lastDraw = now;
}

void Write(const std::string& text) {
  if (threadBuffer) {
    threadBuffer->append(text);
    return;
  }
  ProgressState& s = State();
  // The mutex is not recursive, so nothing called while it is held may report a message.
  std::lock_guard<std::mutex> hold(s.lock);
  EraseLine(s);
  // Pushes out earlier standard output first, so that the two streams keep their order on a shared
  // terminal.
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  DrawLine(s, true);
}

std::string Format(const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up the list it is given, and a long text needs args for a second pass.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return "";
  // n leaves out the closing null: 511 characters fit in the array, while 512 take the second pass
  // with a buffer of 513.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

// For example, 125 gives "2 min 05 s" and 3725 gives "1 h 02 min".
std::string Seconds(double s) {
  char text[32];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%.0f s", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(s / 60),
                  static_cast<int>(s) % 60);
  } else {
    std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60) % 60);
  }
  return text;
}

}  // namespace

void SetVerbosity(Verbosity v) { verbosity = static_cast<int>(v); }
Verbosity GetVerbosity() { return static_cast<Verbosity>(verbosity.load()); }
void SetFailOnWarning(bool fail) { failOnWarning = fail; }
bool FailOnWarning() { return failOnWarning; }

void Report(Severity severity, const std::string& file, int line, const char* format, ...) {
  // Counted before the quiet check, so that --fail-on-warning also works when warnings are hidden.
  if (severity == Severity::kWarning) CountWarnings(1);
  if (severity != Severity::kError && IsQuiet()) return;
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  // Kept without file, line or severity, and also when the message itself goes to a thread's
  // buffer.
  if (severity == Severity::kError && fileFirstError.empty()) fileFirstError = text;
  std::string message = file.empty() ? std::string(kProgramName) : file;
  if (line > 0) message += ":" + std::to_string(line);
  message += severity == Severity::kError     ? ": error: "
             : severity == Severity::kWarning ? ": warning: "
                                              : ": note: ";
  message += text;
  message += '\n';
  Write(message);
}

void CountWarnings(std::uint64_t count) {
  fileWarnings += count;
  runWarnings += count;
}

std::uint64_t FileWarnings() { return fileWarnings; }
const std::string& FileFirstError() { return fileFirstError; }
void ResetFileWarnings() {
  fileWarnings = 0;
  fileFirstError.clear();
}
std::uint64_t RunWarnings() { return runWarnings; }

void SetThreadBuffer(std::string* buffer) { threadBuffer = buffer; }

// Call this with the thread's own buffer unset, or the text lands in that buffer instead of on
// standard error.
void WriteMessages(const std::string& text) {
  if (!text.empty()) Write(text);
}

// Called by PrintError of tools/cli.h, so that every message erases the
// progress line.
void WriteToolMessage(const std::string& text) { Write(text); }

Progress::Progress(size_t total) {
  // When this is false, the other methods return without touching the shared state.
  enabled_ = total > 1 && !IsQuiet() && isatty(STDERR_FILENO) == 1;
  if (!enabled_) return;
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.active = true;
  s.drawn = false;
  s.total = total;
  s.done = 0;
  s.current.clear();
  s.start = Clock::now();
}

Progress::~Progress() {
  if (!enabled_) return;
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  EraseLine(s);
  std::fflush(stderr);
  // From here on Write no longer draws the line again after a message.
  s.active = false;
}

void Progress::Started(const std::string& path) {
  if (!enabled_) return;
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // With several threads at work, the line names the file that started last.
  s.current = path;
  DrawLine(s, false);
}

void Progress::Finished() {
  if (!enabled_) return;
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.done;
  // The last file forces a draw, so the final count appears even within the redraw interval.
  DrawLine(s, s.done == s.total);
}

void Progress::Start(size_t index, const std::string& path, long long) {
  if (!enabled_) return;
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // Sets the count instead of adding to it: when file 3 starts, 2 are done.
  s.done = index > 0 ? index - 1 : 0;
  s.current = path;
  DrawLine(s, false);
}

void Progress::Clear() {
  if (!enabled_) return;
  ProgressState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // The state stays active, so the next message or started file brings the line back.
  EraseLine(s);
  std::fflush(stderr);
}

std::string ProgressText(size_t done, size_t total, double seconds, const std::string& current,
                         size_t width) {
  std::string text =
      std::string(kProgramName) + ": [" + std::to_string(done) + "/" + std::to_string(total) + "]";
  // Until a file is finished there is no rate to divide by. With 20 of 50 done after 10 seconds
  // the text gains " 2.0 files/s, 15 s left".
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    char figure[48];
    std::snprintf(figure, sizeof figure, rate >= 10 ? " %.0f files/s" : " %.1f files/s", rate);
    text += figure;
    if (done < total) text += ", " + Seconds(static_cast<double>(total - done) / rate) + " left";
  }
  if (!current.empty() && done < total) {
    text += ": ";
    // The end of a long path says most about it.
    const size_t room = width > text.size() ? width - text.size() : 0;
    if (current.size() <= room) {
      text += current;
    } else if (room > 3) {
      // With room for 20 characters, a path of 30 becomes "..." and its last 17.
      text += "..." + current.substr(current.size() - (room - 3));
    }
  }
  // On a narrow terminal the counts and rate alone can exceed the width.
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace zelvrml::tool
