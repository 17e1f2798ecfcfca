// The commands of the zelvrml tool. Each registers itself on the tool's
// command line with its options; its run function returns the process exit
// status (kExitOk, kExitFailure or kExitUsage from tools/cli.h).
#pragma once

#include <deque>
#include <string>

#include "tools/command_line.h"
#include "tools/reading.h"

namespace zeltool {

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

// The options every reading command has: --strict and --all-warnings.
struct ReadOptions {
  bool strict = false;
  bool allWarnings = false;
};
void AddReadOptions(Command& command, ReadOptions& options);
ReadSettings SettingsOf(const ReadOptions& options);

}  // namespace zeltool
