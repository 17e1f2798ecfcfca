// zelvrml check: parses files without converting them.
#include <cstdio>
#include <memory>
#include <string>

#include "parser/node.h"
#include "tools/cli.h"
#include "tools/commands.h"

namespace zeltool {

namespace {

// Parses the whole file; the parser reports its own problems on standard
// error as they are met.
bool ParseFile(const std::string& path) {
  if (!CheckReadable(path)) return false;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  QvDB::init();
  std::unique_ptr<QvInput> in(new QvInput);
  in->setFilePointer(f);
  QvNode* root = nullptr;
  int ok = QvDB::read(in.get(), root);
  in.reset();
  std::fclose(f);
  if (root) root->unref();
  if (!ok) {
    std::string reason = DescribeLoadFailure(path);
    if (reason.compare(0, 4, "gzip") == 0) PrintError("'%s': %s", path.c_str(), reason.c_str());
  }
  return ok != 0;
}

}  // namespace

void PrintCheckHelp() {
  std::printf(
      "Usage: zelvrml check FILE...\n"
      "\n"
      "Parses each VRML 1.0 file without converting it. The parser's messages\n"
      "appear on standard error as they are; standard output gets one line per\n"
      "file, 'FILE: ok' or 'FILE: failed'.\n"
      "\n"
      "Options:\n"
      "  -h, --help    show this help\n"
      "\n"
      "Exit status: 0 all files parsed, 1 a file could not be read or parsed,\n"
      "2 usage error.\n");
}

int RunCheck(int argc, char** argv) {
  ParsedArgs args;
  if (!ParseArgs("check", argc, argv, {}, args)) return kExitUsage;
  if (args.help) {
    PrintCheckHelp();
    return FlushStdout() ? kExitOk : kExitFailure;
  }
  if (args.positional.empty()) return UsageError("check", "no input file");

  Progress progress(args.positional);
  int status = kExitOk;
  for (size_t i = 0; i < args.positional.size(); ++i) {
    const std::string& path = args.positional[i];
    progress.Start(i + 1, path);
    std::fflush(stdout);
    bool ok = ParseFile(path);
    progress.Clear();
    std::fflush(stderr);
    std::printf("%s: %s\n", path.c_str(), ok ? "ok" : "failed");
    std::fflush(stdout);
    if (!ok) status = kExitFailure;
  }
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace zeltool
