// zelvrml check: reads files and says whether each one loads, with the
// library's messages.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/messages.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/reading.h"

namespace zeltool {

namespace {

struct CheckOptions {
  bool json = false;
  ReadOptions read;
};

Json MessagesJson(const MessageLog& log, const LoadResult& result, const std::string& path) {
  Json list = Json::array();
  if (!result.opened)
    list.push_back(Json{{"severity", "error"},
                        {"line", 0},
                        {"text", "cannot open '" + path + "': " + result.openError}});
  for (const ToolMessage& m : log.Kept())
    list.push_back(Json{{"severity", m.severity == ZEL_VRML_WARNING ? "warning" : "error"},
                        {"line", m.line},
                        {"text", m.text}});
  return list;
}

// Goes on after a failure: a bad file only sets the status, which no later success resets, so
// good, bad, good ends with 1.
int RunCheck(const Command& command, const CheckOptions& options) {
  if (command.files.empty()) return UsageError("check", "no input file");
  const ReadSettings settings = SettingsOf(options.read);

  MessageLog log;
  Progress progress(command.files.size());
  int status = kExitOk;
  for (size_t i = 0; i < command.files.size(); ++i) {
    const std::string& path = command.files[i];
    progress.Start(i + 1, path, InputSize(path));
    LoadResult result;
    LoadInput(path, settings, log, result, !options.json);
    // Must come before the result is printed: printf doesn't erase the progress line as PrintError
    // does, and both may share a terminal.
    progress.Clear();
    // The loaded scene alone decides, so a file with warnings can still be ok.
    const bool ok = result.root != nullptr;
    if (!ok) status = kExitFailure;
    if (options.json) {
      Json line;
      line["file"] = path;
      line["ok"] = ok;
      line["messages"] = MessagesJson(log, result, path);
      line["omitted"] = log.Omitted();
      std::printf("%s\n", JsonText(line).c_str());
    } else {
      ReportMessages(path, log, settings, result);
      std::printf("%s: %s\n", path.c_str(), ok ? "ok" : "failed");
    }
    // Hands each result to a reading pipe as soon as its file is done. A failure here still
    // counts, as the stream's error flag stays set for FlushStdout below.
    std::fflush(stdout);
  }
  // Lost output outweighs good files: the status is 1 even if every file loaded.
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace

// The text is itself the printf format, so a percent sign added to it has to be doubled.
void PrintCheckHelp() {
  std::printf(
      "Usage: zelvrml check [--json] [--strict] [--all-warnings] FILE...\n"
      "\n"
      "Reads each VRML 1.0 file as a load does and says whether it loads:\n"
      "'FILE: ok' or 'FILE: failed' on standard output, one line per file. The\n"
      "reader's errors appear on standard error with their lines, warnings as a\n"
      "summary. FILE '-' is standard input.\n"
      "\n"
      "Options:\n"
      "  --json          one JSON object per file and line instead:\n"
      "                  {\"file\", \"ok\", \"messages\": [{\"severity\":\n"
      "                  \"error\"|\"warning\", \"line\", \"text\"}], \"omitted\"}\n"
      "                  (messages beyond the first 1000 are only counted)\n"
      "  --strict        read exactly as VRML 1.0 defines it and fail on anything\n"
      "                  else (default: read leniently, skipping what real files\n"
      "                  add, with a warning for each deviation)\n"
      "  --all-warnings  list every warning (up to 1000), not the first ten\n"
      "  -h, --help      show this help\n"
      "\n"
      "Exit status: 0 all files loaded, 1 a file could not be read or loaded,\n"
      "2 usage error.\n");
}

void AddCheckCommand(CLI::App& tool, std::deque<Command>& commands) {
  auto options = std::make_shared<CheckOptions>();
  Command& command =
      AddCommand(tool, commands, "check", "say whether each file loads", PrintCheckHelp);
  AddFlag(command, "--json", options->json, "one JSON object per file");
  AddReadOptions(command, options->read);
  // The lambda's copy of the shared pointer keeps the options alive after this function returns;
  // they are read when run is called, not now.
  command.run = [options](const Command& c) { return RunCheck(c, *options); };
}

}  // namespace zeltool
