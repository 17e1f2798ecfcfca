/*
 * Turns one path into a loaded scene and a report on standard error. LoadInput empties the log and
 * runs the library's loader, which calls back into MessageLog::Handle; the scene, its node counts
 * and the reason of a failed open go to the LoadResult. ReportMessages prints from both, so it
 * must run before the next LoadInput clears the log. The import profile and the message handler
 * are settings of the library, not of a single load.
 */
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

namespace zeltool {

namespace {

// Warnings shown with their text after a load; the rest are counted.
constexpr size_t kShownWarnings = 10;
constexpr const char kInlineType[] = "WWWInline";

void PrintReadError(const ToolMessage& m) {
  if (m.line > 0)
    std::fprintf(stderr, "VRML read error: %s\n\tOccurred at line %3d\n", m.text.c_str(), m.line);
  else
    std::fprintf(stderr, "%s\n", m.text.c_str());
}

}  // namespace

MessageLog::MessageLog() { ZelSetVrmlMessageHandler(&MessageLog::Handle, this); }

// Puts back no earlier handler, so two logs must not live at the same time: the end of one would
// cut off the other.
MessageLog::~MessageLog() { ZelSetVrmlMessageHandler(nullptr, nullptr); }

void MessageLog::Clear() {
  kept_.clear();
  errors_ = warnings_ = omitted_ = 0;
}

void MessageLog::Handle(void* context, int severity, int line, const char* message) {
  MessageLog& log = *static_cast<MessageLog*>(context);
  if (log.muted_) return;
  if (severity == ZEL_VRML_WARNING)
    ++log.warnings_;
  else
    ++log.errors_;
  // Errors and warnings share this limit, while the counts above run on past it. After 1200
  // warnings and then one error, 1000 messages are kept, 201 are omitted and errors_ is 1.
  if (log.kept_.size() >= kKeptMessages) {
    ++log.omitted_;
    return;
  }
  // The handler runs inside the library, which expects no exception: a
  // message that cannot be kept is counted.
  try {
    ToolMessage m;
    m.severity = severity == ZEL_VRML_WARNING ? ZEL_VRML_WARNING : ZEL_VRML_ERROR;
    m.line = line > 0 ? line : 0;
    m.text = message ? message : "";
    log.kept_.push_back(std::move(m));
  } catch (...) {
    ++log.omitted_;
  }
}

// LoadInput stores a new root without releasing an old one, so each load needs a fresh LoadResult.
LoadResult::~LoadResult() {
  if (root) root->Release();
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
    if (reportOpenError) PrintError("cannot open '%s': %s", path.c_str(), result.openError.c_str());
    return;
  }
  // Opening a folder for reading can succeed on POSIX systems, so the type is checked here as
  // well. Asking the open file rather than the path rules out a change in between.
  struct stat info;
  const bool known = fstat(fileno(file), &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    result.openError = std::strerror(EISDIR);
    if (reportOpenError) PrintError("cannot open '%s': %s", path.c_str(), result.openError.c_str());
    if (!standardInput) std::fclose(file);
    return;
  }
  result.opened = true;
  ZelSetVrmlImportProfile(settings.strict ? ZEL_VRML_PROFILE_EXACT : ZEL_VRML_PROFILE_LENIENT);
  ZelVrmlLoadInfo loadInfo;
  const auto start = std::chrono::steady_clock::now();
  result.root = ZelLoadVrmlStream(file, path.c_str(), &loadInfo);
  const auto end = std::chrono::steady_clock::now();
  result.loadMs = std::chrono::duration<double, std::milli>(end - start).count();
  result.nodeCounts.swap(loadInfo.nodeCounts);
  result.hasCamera = loadInfo.hasCamera;
  result.camera = loadInfo.camera;

  // Whether the lenient profile reads what the exact one refused: tried only
  // on inputs that can be read again from the start, with its messages muted.
  if (!result.root && settings.strict && known && S_ISREG(info.st_mode) &&
      std::fseek(file, 0, SEEK_SET) == 0) {
    // fseek clears the end-of-file mark but not a read error, which would otherwise carry over
    // into the second attempt.
    std::clearerr(file);
    log.SetMuted(true);
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
    ZelVrmlLoadInfo ignored;
    Zel3DBagRep* lenient = ZelLoadVrmlStream(file, path.c_str(), &ignored);
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
    log.SetMuted(false);
    result.lenientReads = lenient != nullptr;
    if (lenient) lenient->Release();
  }
  if (!standardInput) std::fclose(file);
}

namespace {

// "cannot load '<path>': <the first error>".
void ReportLoadFailure(const std::string& path, const MessageLog& log) {
  for (const ToolMessage& m : log.Kept())
    if (m.severity == ZEL_VRML_ERROR) {
      if (m.line > 0)
        PrintError("cannot load '%s': %s (line %d)", path.c_str(), m.text.c_str(), m.line);
      else
        PrintError("cannot load '%s': %s", path.c_str(), m.text.c_str());
      return;
    }
  // Reached when no error was kept: the load reported none, or warnings had filled the log before
  // the first one came.
  PrintError("cannot load '%s': the file could not be read as VRML 1.0", path.c_str());
}

}  // namespace

void ReportMessages(const std::string& path, const MessageLog& log, const ReadSettings& settings,
                    const LoadResult& result) {
  // Standard output is usually buffered and standard error is not, so without this flush earlier
  // results could appear after these messages.
  std::fflush(stdout);
  for (const ToolMessage& m : log.Kept())
    if (m.severity == ZEL_VRML_ERROR) PrintReadError(m);
  if (log.Warnings() > 0) {
    std::fprintf(stderr, "%s: %s: %llu warning%s\n", kProgramName, path.c_str(),
                 static_cast<unsigned long long>(log.Warnings()), log.Warnings() == 1 ? "" : "s");
    size_t shown = 0;
    for (const ToolMessage& m : log.Kept()) {
      if (m.severity != ZEL_VRML_WARNING || (!settings.allWarnings && shown == kShownWarnings))
        continue;
      ++shown;
      if (m.line > 0)
        std::fprintf(stderr, "  line %d: %s\n", m.line, m.text.c_str());
      else
        std::fprintf(stderr, "  %s\n", m.text.c_str());
    }
    // Covers warnings held back by the display limit as well as those never kept. Of 1200 warnings
    // alone, 10 are listed and 1190 counted here; with allWarnings, 1000 are listed and 200
    // counted.
    if (log.Warnings() > shown)
      std::fprintf(stderr, "  and %llu more\n",
                   static_cast<unsigned long long>(log.Warnings() - shown));
  }
  if (settings.strict && result.root) {
    const auto inlines = result.nodeCounts.find(kInlineType);
    if (inlines != result.nodeCounts.end() && inlines->second > 0)
      std::fprintf(stderr,
                   "%s: %s: %ld inline%s not followed (the exact profile reads no WWWInline; "
                   "run without --strict to follow them)\n",
                   kProgramName, path.c_str(), inlines->second,
                   inlines->second == 1 ? " was" : "s were");
  }
  // An input that never opened is left out, since LoadInput has its own message for that.
  if (result.opened && !result.root) ReportLoadFailure(path, log);
  if (settings.strict && !result.root && result.lenientReads)
    std::fprintf(stderr, "%s: hint: run without --strict to read the rest of '%s'\n", kProgramName,
                 path.c_str());
  std::fflush(stderr);
}

}  // namespace zeltool
