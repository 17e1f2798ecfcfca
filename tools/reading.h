// How the tool reads its inputs: each input is opened once (a file, a FIFO,
// a device, or "-" for standard input) and read once by the stream load,
// which also counts the file's nodes. The library's messages come through
// the message handler into a log, and the tool reports them after the load:
// errors as the parser words them, warnings as a summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "import/load.h"

class Zel3DBagRep;

namespace zeltool {

struct ToolMessage {
  int severity = 0;  // ZEL_VRML_ERROR or ZEL_VRML_WARNING
  int line = 0;      // 0: no line
  std::string text;
};

// Collects the library's messages while it lives (it is the handler for
// that time; the library's default output is back afterwards). Keeps the first
// kKeptMessages messages and counts the rest, so that a file with millions
// of warnings costs no memory.
class MessageLog {
 public:
  static constexpr size_t kKeptMessages = 1000;

  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  void Clear();
  // While muted, messages are neither kept nor counted.
  void SetMuted(bool muted) { muted_ = muted; }
  const std::vector<ToolMessage>& Kept() const { return kept_; }
  std::uint64_t Errors() const { return errors_; }
  std::uint64_t Warnings() const { return warnings_; }
  // Messages counted but not kept.
  std::uint64_t Omitted() const { return omitted_; }

 private:
  static void Handle(void* context, int severity, int line, const char* message);

  std::vector<ToolMessage> kept_;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
  std::uint64_t omitted_ = 0;
  bool muted_ = false;
};

// How inputs are read: the lenient profile unless --strict.
struct ReadSettings {
  bool strict = false;
  bool allWarnings = false;  // list every warning kept, not the first ten
};

// One input as the tool read it.
struct LoadResult {
  LoadResult() = default;
  ~LoadResult();
  LoadResult(const LoadResult&) = delete;
  LoadResult& operator=(const LoadResult&) = delete;

  bool opened = false;          // false: the input could not be opened
  std::string openError;        // why not
  Zel3DBagRep* root = nullptr;  // owned; null when the load failed
  double loadMs = 0;            // the load alone
  std::map<std::string, long> nodeCounts;
  // The file's first camera, when the load met one.
  bool hasCamera = false;
  ZelVrmlCamera camera;
  // A strict load failed and the lenient profile reads the file.
  bool lenientReads = false;
};

// The size of a regular file in bytes, 0 for anything else.
long long InputSize(const std::string& path);

// Opens the input once and loads it with the messages in `log` (cleared
// first). "-" is standard input. An input that cannot be opened or is a
// folder gets "cannot open '<path>': <reason>" on standard error when
// `reportOpenError` is set.
void LoadInput(const std::string& path, const ReadSettings& settings, MessageLog& log,
               LoadResult& result, bool reportOpenError = true);

// Reports the messages of one load on standard error: each error as the
// parser words it ("VRML read error: <text>" and its line), then a summary
// of the warnings (the first ten with their lines, then "and N more"), then,
// after a strict load, the inlines that were not followed. A failed load
// ends with "cannot load '<path>': <its first error>" and, for a strict
// failure that the lenient profile would read, the hint to run without
// --strict.
void ReportMessages(const std::string& path, const MessageLog& log, const ReadSettings& settings,
                    const LoadResult& result);

}  // namespace zeltool
