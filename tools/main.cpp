// zelvrml: inspects, checks and converts VRML 1.0 files with ZelVisVRML.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>

#include "platform/settings.h"
#include "tools/cli.h"
#include "tools/command_line.h"
#include "tools/commands.h"

#ifndef ZELVRML_VERSION
#define ZELVRML_VERSION "unknown"
#endif

namespace zeltool {

namespace {}  // namespace

void PrintToolHelp() {
  std::printf(
      "Usage: zelvrml COMMAND [OPTIONS] FILE...\n"
      "\n"
      "Reads VRML 1.0 ascii files with ZelVisVRML (leniently by default:\n"
      "--strict for the exact profile).\n"
      "\n"
      "Commands:\n"
      "  info FILE...            summary of each loaded file (--json: JSON lines)\n"
      "  check FILE...           'FILE: ok' or 'FILE: failed' per file, with the\n"
      "                          reader's messages (--json: JSON lines)\n"
      "  convert IN OUT          load and save again: .wrl, .glb, .gltf, .obj, .stl\n"
      "  convert --out-dir DIR IN...\n"
      "  render IN OUT.png       draw the scene to a PNG picture\n"
      "  render --out-dir DIR IN...\n"
      "  help COMMAND            the help of a command\n"
      "\n"
      "FILE '-' is standard input, OUT '-' standard output.\n"
      "\n"
      "Options:\n"
      "  -h, --help              show this help ('zelvrml COMMAND --help' for a command)\n"
      "  --version               show the version\n"
      "\n"
      "Exit status: 0 success, 1 a file could not be read, loaded or written,\n"
      "2 usage error.\n");
}

void AddReadOptions(Command& command, ReadOptions& options) {
  AddFlag(command, "--strict", options.strict, "read with the exact profile");
  AddFlag(command, "--all-warnings", options.allWarnings, "list every warning");
}

ReadSettings SettingsOf(const ReadOptions& options) {
  ReadSettings settings;
  settings.strict = options.strict;
  settings.allWarnings = options.allWarnings;
  return settings;
}

namespace {

int Main(int argc, char** argv) {
  CLI::App tool("Reads VRML 1.0 ascii files with ZelVisVRML.", kProgramName);
  std::deque<Command> commands;
  AddInfoCommand(tool, commands);
  AddCheckCommand(tool, commands);
  AddConvertCommand(tool, commands);
  AddRenderCommand(tool, commands);
  AddGalleryCommand(tool, commands);
  Command& help = AddCommand(tool, commands, "help", "show the help of a command", PrintToolHelp);
  help.run = [&commands](const Command& c) {
    if (c.files.empty()) {
      PrintToolHelp();
    } else {
      const Command* found = nullptr;
      for (const Command& other : commands)
        if (c.files[0] == other.name) found = &other;
      if (!found) return UsageError(nullptr, "unknown command '%s'", c.files[0].c_str());
      found->help();
    }
    return FlushStdout() ? kExitOk : kExitFailure;
  };
  return RunCommandLine(tool, commands, argc, argv, PrintToolHelp, ZELVRML_VERSION);
}

}  // namespace

}  // namespace zeltool

int main(int argc, char** argv) {
  // The tool's own containers and CLI11 are the only sources of exceptions
  // (memory exhaustion); the library throws none.
  try {
    return zeltool::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    zeltool::PrintError("out of memory");
  } catch (const std::exception& error) {
    zeltool::PrintError("internal error: %s", error.what());
  } catch (...) {
    zeltool::PrintError("internal error");
  }
  return zeltool::kExitFailure;
}
