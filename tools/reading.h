// How the tool reads its inputs: each input is opened once (a file, a FIFO,
// a device, or "-" for standard input) and read once by the stream load,
// which also counts the file's nodes. The library's messages come through
// the message handler into a log, and the tool reports them after the load
// in the form of tools/report.h ("FILE:LINE: error: TEXT", the parser's
// own TEXT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "import/load.h"

class Zel3DBagRep;

namespace zelvrml::tool {

struct ToolMessage {
  int severity = 0;  // ZEL_VRML_ERROR or ZEL_VRML_WARNING
  int line = 0;      // 0: no line
  std::string text;
  std::string file;  // the file it is about when the library names one (an inlined file)
};

// Collects the library's messages of the loads on its thread while it lives
// (the tool's handler passes each message to the log of the thread that
// loads). Keeps the first kKeptMessages messages and counts the rest, so
// that a file with millions of warnings costs no memory.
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
  static void Handle(void* context, const ZelVrmlMessage* message);

  MessageLog* outer_ = nullptr;  // the log of this thread before this one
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

// While set on a thread, the scene of a LoadResult that goes is not
// released: the run ends with that file, and the process's end frees it at
// no cost (set for the last file of a run; never in a leak-checking build).
void SetSceneLeftToProcessEnd(bool left);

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
  // Every camera and light of the file, in world coordinates (see
  // ZelVrmlLoadInfo).
  std::vector<ZelVrmlCamera> cameras;
  std::vector<ZelVrmlLight> lights;
  // A strict load failed and the lenient profile reads the file.
  bool lenientReads = false;
};

// The size of a regular file in bytes, 0 for anything else.
long long InputSize(const std::string& path);

// Opens the input once and loads it with the messages in `log` (cleared
// first). "-" is standard input. An input that cannot be opened or is a
// folder gets "<path>: error: cannot open: <reason>" when `reportOpenError`
// is set. Loads may run on several threads at once, each with its own log.
void LoadInput(const std::string& path, const ReadSettings& settings, MessageLog& log,
               LoadResult& result, bool reportOpenError = true);

// Reports the messages of one load, each once: every error as
// "<path>:<line>: error: <the parser's text>" (the parser's closing "Read
// was bad" after its cause is left out), the warnings as
// "<path>:<line>: warning: <text>" (the first ten, or all with
// --all-warnings or -v, then a note of how many more), after a strict load a
// warning for the inlines not followed, and for a strict failure that the
// lenient profile would read a note to run without --strict. A failed load
// without any error of the parser gets "<path>: error: cannot load: ...".
void ReportMessages(const std::string& path, const MessageLog& log, const ReadSettings& settings,
                    const LoadResult& result);

}  // namespace zelvrml::tool
