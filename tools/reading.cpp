#include "tools/reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "import/load.h"
#include "tools/cli.h"
#include "tools/report.h"

namespace zelvrml::tool {

namespace {

// Warnings shown with their text after a load; the rest are counted.
constexpr size_t kShownWarnings = 10;
constexpr const char kInlineType[] = "WWWInline";
// The parser's closing line of a failed read, which only repeats that the
// error before it ended the read.
constexpr const char kReadWasBad[] = "Read was bad";

// The log that the loads of this thread report to.
thread_local MessageLog* threadLog = nullptr;

}  // namespace

MessageLog::MessageLog() {
  // One handler for the whole process, set before the first log exists on
  // any thread; it passes each message to the log of the loading thread.
  static const bool installed = (ZelSetVrmlMessageHandlerEx(&MessageLog::Handle, nullptr), true);
  (void)installed;
  outer_ = threadLog;
  threadLog = this;
}

MessageLog::~MessageLog() { threadLog = outer_; }

void MessageLog::Clear() {
  kept_.clear();
  errors_ = warnings_ = omitted_ = 0;
}

void MessageLog::Handle(void*, const ZelVrmlMessage* message) {
  if (!threadLog || !message) return;
  MessageLog& log = *threadLog;
  if (log.muted_) return;
  const int severity = message->severity;
  if (severity == ZEL_VRML_WARNING)
    ++log.warnings_;
  else
    ++log.errors_;
  if (log.kept_.size() >= kKeptMessages) {
    ++log.omitted_;
    return;
  }
  // The handler runs inside the library, which expects no exception: a
  // message that cannot be kept is counted.
  try {
    ToolMessage m;
    m.severity = severity == ZEL_VRML_WARNING ? ZEL_VRML_WARNING : ZEL_VRML_ERROR;
    m.line = message->line > 0 ? message->line : 0;
    m.text = message->text ? message->text : "";
    if (message->file) m.file = message->file;
    log.kept_.push_back(std::move(m));
  } catch (...) {
    ++log.omitted_;
  }
}

namespace {

thread_local bool sceneLeftToProcessEnd = false;

}  // namespace

void SetSceneLeftToProcessEnd(bool left) {
#if defined(__SANITIZE_ADDRESS__)
  (void)left;  // the leak check wants everything released
#else
  sceneLeftToProcessEnd = left;
#endif
}

LoadResult::~LoadResult() {
  if (root && !sceneLeftToProcessEnd) root->Release();
}

long long InputSize(const std::string& path) {
  struct stat info;
  if (path == kStandardStream || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<long long>(info.st_size);
}

void LoadInput(const std::string& path, const ReadSettings& settings, MessageLog& log,
               LoadResult& result, bool reportOpenError) {
  log.Clear();
  const bool standardInput = path == kStandardStream;
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    result.openError = std::strerror(errno);
    if (reportOpenError)
      Report(Severity::kError, path, 0, "cannot open: %s", result.openError.c_str());
    return;
  }
  struct stat info;
  const bool known = fstat(fileno(file), &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    result.openError = std::strerror(EISDIR);
    if (reportOpenError)
      Report(Severity::kError, path, 0, "cannot open: %s", result.openError.c_str());
    if (!standardInput) std::fclose(file);
    return;
  }
  result.opened = true;
  // The profile is this load's own: files read on other threads at once keep theirs.
  ZelVrmlReadOptions options;
  ZelInitVrmlReadOptions(&options);
  options.profile = settings.strict ? ZEL_VRML_PROFILE_EXACT : ZEL_VRML_PROFILE_LENIENT;
  ZelVrmlLoadInfo loadInfo;
  const auto start = std::chrono::steady_clock::now();
  result.root = ZelLoadVrmlStreamWithOptions(file, path.c_str(), &options, &loadInfo);
  const auto end = std::chrono::steady_clock::now();
  result.loadMs = std::chrono::duration<double, std::milli>(end - start).count();
  result.nodeCounts.swap(loadInfo.nodeCounts);
  result.hasCamera = loadInfo.hasCamera;
  result.camera = loadInfo.camera;
  result.cameras.swap(loadInfo.cameras);
  result.lights.swap(loadInfo.lights);

  // Whether the lenient profile reads what the exact one refused: tried only
  // on inputs that can be read again from the start, with its messages muted.
  if (!result.root && settings.strict && known && S_ISREG(info.st_mode) &&
      std::fseek(file, 0, SEEK_SET) == 0) {
    std::clearerr(file);
    log.SetMuted(true);
    Zel3DBagRep* lenient = nullptr;
    {
      options.profile = ZEL_VRML_PROFILE_LENIENT;
      ZelVrmlLoadInfo ignored;
      lenient = ZelLoadVrmlStreamWithOptions(file, path.c_str(), &options, &ignored);
    }
    log.SetMuted(false);
    result.lenientReads = lenient != nullptr;
    if (lenient) lenient->Release();
  }
  if (!standardInput) std::fclose(file);
}

namespace {

// The file a message is about: an inlined file where the library names one,
// else the input.
const std::string& FileOf(const ToolMessage& m, const std::string& path) {
  return m.file.empty() ? path : m.file;
}

}  // namespace

void ReportMessages(const std::string& path, const MessageLog& log, const ReadSettings& settings,
                    const LoadResult& result) {
  bool errorShown = false;
  for (const ToolMessage& m : log.Kept()) {
    if (m.severity != ZEL_VRML_ERROR) continue;
    if (errorShown && m.line == 0 && m.text == kReadWasBad) continue;
    Report(Severity::kError, FileOf(m, path), m.line, "%s", m.text.c_str());
    errorShown = true;
  }
  if (result.opened && !result.root && !errorShown)
    Report(Severity::kError, path, 0, "cannot load: the file could not be read as VRML 1.0");

  const bool every = settings.allWarnings || IsVerbose();
  std::uint64_t shown = 0;
  for (const ToolMessage& m : log.Kept()) {
    if (m.severity != ZEL_VRML_WARNING || (!every && shown == kShownWarnings)) continue;
    ++shown;
    Report(Severity::kWarning, FileOf(m, path), m.line, "%s", m.text.c_str());
  }
  if (log.Warnings() > shown) {
    const std::uint64_t more = log.Warnings() - shown;
    CountWarnings(more);
    Report(Severity::kNote, path, 0, "%llu more warning%s not shown%s",
           static_cast<unsigned long long>(more), more == 1 ? "" : "s",
           every ? " (only the first 1000 are kept)" : " (-v shows every one)");
  }
  if (settings.strict && result.root) {
    const auto inlines = result.nodeCounts.find(kInlineType);
    if (inlines != result.nodeCounts.end() && inlines->second > 0)
      Report(Severity::kWarning, path, 0,
             "%ld inline%s not followed (the exact profile reads no WWWInline; run without "
             "--strict to follow them)",
             inlines->second, inlines->second == 1 ? " was" : "s were");
  }
  if (settings.strict && !result.root && result.lenientReads)
    Report(Severity::kNote, path, 0, "run without --strict to read the rest of the file");
}

}  // namespace zelvrml::tool
