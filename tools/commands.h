// The commands of the zelvrml tool. Each registers itself on the tool's
// command line with its options; its run function returns the process exit
// status (kExitOk, kExitFailure or kExitUsage from tools/cli.h).
#pragma once

#include <deque>
#include <string>

#include "tools/command_line.h"
#include "tools/reading.h"

namespace zelvrml::tool {

void AddInfoCommand(CLI::App& tool, std::deque<Command>& commands);
void AddCheckCommand(CLI::App& tool, std::deque<Command>& commands);
void AddConvertCommand(CLI::App& tool, std::deque<Command>& commands);
void AddRenderCommand(CLI::App& tool, std::deque<Command>& commands);
void AddGalleryCommand(CLI::App& tool, std::deque<Command>& commands);

// Help texts, written to standard output.
void PrintToolHelp();
void PrintInfoHelp();
void PrintCheckHelp();
void PrintConvertHelp();
void PrintRenderHelp();
void PrintGalleryHelp();

// The options every reading command has: --strict, --all-warnings, -q, -v
// and --fail-on-warning.
struct ReadOptions {
  bool strict = false;
  bool allWarnings = false;
  bool quiet = false;
  bool verbose = false;
  bool failOnWarning = false;
};
void AddReadOptions(Command& command, ReadOptions& options);
// Checks the options (-q and -v exclude each other: 0 or the exit status),
// sets the verbosity and --fail-on-warning for the run.
int ApplyMessageOptions(const char* name, const ReadOptions& options);
ReadSettings SettingsOf(const ReadOptions& options);

// Prints the help lines of the options that AddReadOptions adds except
// --strict and --all-warnings (-q, -v, --fail-on-warning), and with `batch`
// those of AddBatchOptions, the option names in a column `width` wide.
void PrintCommonOptionsHelp(int width, bool batch, bool writesOutputs);

// The lines of the tool's --version: the tool's and each library's version.
std::string VersionText(const char* version);

}  // namespace zelvrml::tool
