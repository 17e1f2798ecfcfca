// The commands of the zelvrml tool. Each takes the arguments after its own
// name and returns the process exit status (kExitOk, kExitFailure or
// kExitUsage from tools/cli.h).
#pragma once

namespace zeltool {

int RunInfo(int argc, char** argv);
int RunCheck(int argc, char** argv);
int RunConvert(int argc, char** argv);

// Help texts, written to standard output.
void PrintToolHelp();
void PrintInfoHelp();
void PrintCheckHelp();
void PrintConvertHelp();

}  // namespace zeltool
