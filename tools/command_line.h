// The tool's command line, read with CLI11: one app with a subcommand per
// command. Each command registers its options and its positional files on
// its own subcommand; the errors CLI11 finds are reported in the tool's own
// words ("unknown option '--x'", "option '--unit' needs a value") with a
// hint to the command's help, and give exit status 2.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zelvrml::tool {

// One command of the tool, as registered on the app.
struct Command {
  CLI::App* app = nullptr;  // its subcommand
  const char* name = "";
  void (*help)() = nullptr;
  bool helpAsked = false;          // -h or --help
  std::vector<std::string> files;  // positional arguments, in order
  // Runs the command once its options are read; returns the exit status.
  std::function<int(const Command&)> run;
};

// Adds a subcommand with -h/--help and the positional files.
Command& AddCommand(CLI::App& tool, std::deque<Command>& commands, const char* name,
                    const char* description, void (*help)());

// Adds a flag ("--json") or an option with a text value ("--unit", "--size")
// to a command. Values are checked by the command itself, so that every
// message is the tool's own.
void AddFlag(Command& command, const char* names, bool& value, const char* description);
void AddValue(Command& command, const char* names, std::string& value, const char* description);

// True when the option was given on the command line.
bool Given(const Command& command, const char* name);

// Reads the whole command line and runs the chosen command. Everything after
// a lone "--" is a file name, even when it starts with a dash; a lone "-" is
// a file name (standard input or output).
int RunCommandLine(CLI::App& tool, std::deque<Command>& commands, int argc, char** argv,
                   void (*toolHelp)(), const char* version);

}  // namespace zelvrml::tool
