// zelvrml: inspects, checks and converts VRML 1.0 files with ZelVisVRML.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tools/cli.h"
#include "tools/commands.h"

#ifndef ZELVRML_VERSION
#define ZELVRML_VERSION "unknown"
#endif

namespace zeltool {

void PrintToolHelp() {
  std::printf(
      "Usage: zelvrml COMMAND [OPTIONS] FILE...\n"
      "\n"
      "Reads VRML 1.0 ascii files with ZelVisVRML.\n"
      "\n"
      "Commands:\n"
      "  info FILE...            summary of each loaded file (--json: JSON lines)\n"
      "  check FILE...           parse only; 'FILE: ok' or 'FILE: failed' per file\n"
      "  convert IN OUT          load and save again (--edges, --unit m|mm)\n"
      "  convert --out-dir DIR IN...\n"
      "\n"
      "Options:\n"
      "  -h, --help              show this help ('zelvrml COMMAND --help' for a command)\n"
      "  --version               show the version\n"
      "\n"
      "Exit status: 0 success, 1 a file could not be read, loaded or written,\n"
      "2 usage error.\n");
}

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  void (*help)();
};

const Command kCommands[] = {
    {"info", RunInfo, PrintInfoHelp},
    {"check", RunCheck, PrintCheckHelp},
    {"convert", RunConvert, PrintConvertHelp},
};

const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands)
    if (std::strcmp(command.name, name) == 0) return &command;
  return nullptr;
}

int Finish(int status) { return FlushStdout() ? status : kExitFailure; }

}  // namespace

}  // namespace zeltool

namespace {

int Main(int argc, char** argv) {
  using namespace zeltool;
  if (argc < 2) return UsageError(nullptr, "no command given");
  const char* first = argv[1];
  if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0) {
    PrintToolHelp();
    return Finish(kExitOk);
  }
  if (std::strcmp(first, "--version") == 0) {
    std::printf("zelvrml (ZelVisVRML) %s\n", ZELVRML_VERSION);
    return Finish(kExitOk);
  }
  if (std::strcmp(first, "help") == 0) {
    if (argc < 3) {
      PrintToolHelp();
      return Finish(kExitOk);
    }
    const Command* command = FindCommand(argv[2]);
    if (!command) return UsageError(nullptr, "unknown command '%s'", argv[2]);
    command->help();
    return Finish(kExitOk);
  }
  if (first[0] == '-') return UsageError(nullptr, "unknown option '%s'", first);
  const Command* command = FindCommand(first);
  if (!command) return UsageError(nullptr, "unknown command '%s'", first);
  return command->run(argc - 2, argv + 2);
}

}  // namespace

int main(int argc, char** argv) {
  // The tool's own containers are the only source of exceptions (memory
  // exhaustion); the library throws none.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    zeltool::PrintError("out of memory");
  } catch (...) {
    zeltool::PrintError("internal error");
  }
  return zeltool::kExitFailure;
}
