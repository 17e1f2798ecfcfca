// zelvrml check: reads files and says whether each one loads, with the
// library's messages.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "tools/batch.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/reading.h"
#include "tools/report.h"

namespace zelvrml::tool {

namespace {

// Parsing fills these fields and RunCheck reads them from the same object, so a default here is
// what a run sees when the option is not given.
struct CheckOptions {
  bool json = false;
  ReadOptions read;
  BatchOptions batch;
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

// Settles everything the command line can get wrong before the first file is read. Each step
// returns 0 to go on or the exit status to leave with.
int RunCheck(const Command& command, const CheckOptions& options) {
  if (int status = ApplyMessageOptions("check", options.read)) return status;
  std::vector<std::string> all;
  if (int status = ListInputs("check", command, options.batch, all)) return status;
  // Tested on the whole list, before sharding: a shard that happens to get no file is not a usage
  // error.
  if (all.empty()) return UsageError("check", "no input file");
  Shard shard;
  int jobs = 1;
  if (int status = BatchSettings("check", command, options.batch, shard, jobs)) return status;
  std::vector<std::string> files;
  for (size_t i : ShardPositions(all.size(), shard)) files.push_back(all[i]);
  const ReadSettings settings = SettingsOf(options.read);

  // The callback refers to locals of this function, so it must not be kept beyond the call. It
  // leaves its result line in outcome.out instead of printing it.
  return RunBatch(files, jobs, "ok", [&](size_t i, FileOutcome& outcome) {
    const std::string& path = files[i];
    // Has to come before the load, so that this file's warnings start from a clean count.
    ResetFileWarnings();
    MessageLog log;
    LoadResult result;
    LoadInput(path, settings, log, result, !options.json);
    // Warnings do not make a file fail; a missing root does, whether the file could not be opened
    // or could not be read as a scene.
    outcome.ok = result.root != nullptr;
    if (options.json) {
      // The messages are in the line; they count as given all the same.
      CountWarnings(log.Warnings());
      Json line;
      line["file"] = path;
      line["ok"] = outcome.ok;
      line["messages"] = MessagesJson(log, result, path);
      // Lets a consumer of the JSON see that the message list was cut short.
      line["omitted"] = log.Omitted();
      outcome.out = JsonText(line) + "\n";
    } else {
      ReportMessages(path, log, settings, result);
      if (IsVerbose() && result.opened)
        Report(Severity::kNote, path, 0, "load %s ms", FormatMilliseconds(result.loadMs).c_str());
      outcome.out = path + (outcome.ok ? ": ok\n" : ": failed\n");
    }
  });
}

}  // namespace

void PrintCheckHelp() {
  std::printf(
      "Usage: zelvrml check [OPTIONS] FILE...\n"
      "\n"
      "Reads each VRML 1.0 file as a load does and says whether it loads:\n"
      "'FILE: ok' or 'FILE: failed' on standard output, one line per file. The\n"
      "reader's messages appear on standard error as FILE:LINE: error: TEXT and\n"
      "FILE:LINE: warning: TEXT, with the reader's own TEXT (the first ten\n"
      "warnings of a file, then how many more). FILE '-' is standard input.\n"
      "\n"
      "Options:\n"
      "  --json             one JSON object per file and line instead:\n"
      "                     {\"file\", \"ok\", \"messages\": [{\"severity\":\n"
      "                     \"error\"|\"warning\", \"line\", \"text\"}], \"omitted\"}\n"
      "                     (messages beyond the first 1000 are only counted)\n"
      "  --strict           read exactly as VRML 1.0 defines it and fail on\n"
      "                     anything else (default: read leniently, skipping what\n"
      "                     real files add, with a warning for each deviation)\n"
      "  --all-warnings     list every warning (up to 1000), not the first ten\n");
  // The last argument goes with the one AddCheckCommand gives AddBatchOptions: both are false here
  // and both true for convert.
  PrintCommonOptionsHelp(18, true, false);
  std::printf(
      "  -h, --help         show this help\n"
      "\n"
      "Exit status: 0 all files loaded, 1 a file could not be read or loaded (or\n"
      "a warning with --fail-on-warning), 2 usage error.\n");
}

// The options live in a shared_ptr because the flags are bound to them and the run callback needs
// them after this function has returned; the callback's copy keeps them alive.
void AddCheckCommand(CLI::App& tool, std::deque<Command>& commands) {
  auto options = std::make_shared<CheckOptions>();
  Command& command =
      AddCommand(tool, commands, "check", "say whether each file loads", PrintCheckHelp);
  AddFlag(command, "--json", options->json, "one JSON object per file");
  AddReadOptions(command, options->read);
  AddBatchOptions(command, options->batch, false);
  command.run = [options](const Command& c) { return RunCheck(c, *options); };
}

}  // namespace zelvrml::tool
