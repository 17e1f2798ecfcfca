/*
 * Registers the commands with CLI11 and turns the argument list into a single call of the chosen
 * one, with most errors worded by the tool. CLI11 keeps references to the Command records and to
 * the variables given to AddFlag and AddValue, so these must outlive RunCommandLine. Registration
 * comes first; then the arguments after "--" are set aside, the rest is parsed, and errors and
 * help are dealt with before the command runs. Given lets a command tell an option that was typed
 * from one left at its default.
 */
#include "tools/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>

#include "tools/cli.h"
#include "tools/commands.h"

namespace zelvrml::tool {

namespace {

constexpr const char kEndOfOptions[] = "--";

// The option of `app` named by `arg` ("--unit", "--unit=mm", "-j"), or null.
const CLI::Option* OptionOf(const CLI::App& app, const std::string& arg, std::string& name,
                            bool& inlineValue) {
  const size_t equals = arg.find('=');
  // Only the long form is split at '=': "--unit=mm" gives "--unit" with an inline value, while
  // "-j=4" is looked up whole.
  inlineValue = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
  name = inlineValue ? arg.substr(0, equals) : arg;
  // A lone "-" is a file name for standard input, so it is not looked up as an option.
  if (name.size() < 2 || name[0] != '-') return nullptr;
  return app.get_option_no_throw(name);
}

// Says which option CLI11 found without its value or with one it may not
// have, in the tool's words.
int ReportMismatch(const Command& command, const std::vector<std::string>& args,
                   const char* fallback) {
  // Goes through the arguments again and reports the first that cannot be right: "--json=1",
  // "--unit" as the last word, or "--unit=" with nothing after the '='. If none fits, the parser's
  // own message is used.
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name;
    bool inlineValue = false;
    const CLI::Option* option = OptionOf(*command.app, args[i], name, inlineValue);
    if (!option) continue;
    const bool takesValue = option->get_expected_min() > 0;
    if (!takesValue && inlineValue)
      return UsageError(command.name, "option '%s' takes no value", name.c_str());
    if (takesValue && !inlineValue && i + 1 == args.size())
      return UsageError(command.name, "option '%s' needs a value", name.c_str());
    if (takesValue && inlineValue && args[i].size() == name.size() + 1)
      return UsageError(command.name, "option '%s' needs a value", name.c_str());
  }
  return UsageError(command.name, "%s", fallback);
}

std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

}  // namespace

Command& AddCommand(CLI::App& tool, std::deque<Command>& commands, const char* name,
                    const char* description, void (*help)()) {
  commands.emplace_back();
  // The reference is kept by the caller and by CLI11. Adding at the end of a deque does not move
  // its elements, which a vector would do.
  Command& command = commands.back();
  command.name = name;
  command.help = help;
  command.app = tool.add_subcommand(name, description);
  // Removes CLI11's built-in help, which would end the parse by an exception; the flag added below
  // only sets helpAsked.
  command.app->set_help_flag();
  // Unknown options are collected, not thrown, so that RunCommandLine can name them itself.
  command.app->allow_extras();
  command.app->add_flag("-h,--help", command.helpAsked, "show this help");
  command.app->add_option("files", command.files, "input (and output) files");
  return command;
}

void AddFlag(Command& command, const char* names, bool& value, const char* description) {
  // Makes "--json=false" a parse error, which ReportMismatch then words as an option that takes no
  // value.
  command.app->add_flag(names, value, description)->disable_flag_override();
}

void AddValue(Command& command, const char* names, std::string& value, const char* description) {
  command.app->add_option(names, value, description);
}

bool Given(const Command& command, const char* name) {
  const CLI::Option* option = command.app->get_option_no_throw(name);
  return option && option->count() > 0;
}

int RunCommandLine(CLI::App& tool, std::deque<Command>& commands, int argc, char** argv,
                   void (*toolHelp)(), const char* version) {
  bool helpAsked = false;
  bool versionAsked = false;
  tool.set_help_flag();
  tool.allow_extras();
  tool.require_subcommand(0, 1);
  tool.add_flag("-h,--help", helpAsked, "show this help");
  tool.add_flag("--version", versionAsked, "show the version");

  // CLI11 gives the arguments after "--" to the top level; they are files of
  // the command here.
  std::vector<std::string> args;
  std::vector<std::string> afterEnd;
  bool ended = false;
  for (int i = 1; i < argc; ++i) {
    // Only the first "--" is a marker; a later one is kept as a file name.
    if (!ended && std::strcmp(argv[i], kEndOfOptions) == 0) {
      ended = true;
      continue;
    }
    (ended ? afterEnd : args).push_back(argv[i]);
  }
  std::vector<char*> front;
  front.push_back(argv[0]);
  // These pointers lead into the strings of args, which must not change until the parse is over.
  for (std::string& arg : args) front.push_back(&arg[0]);

  const Command* chosen = nullptr;
  try {
    tool.parse(static_cast<int>(front.size()), front.data());
  } catch (const CLI::ParseError& error) {
    for (const Command& command : commands)
      if (command.app->parsed()) {
        std::vector<std::string> own;
        // Keeps only the words after the command's name, as those before it are options of the
        // tool and unknown to the command.
        bool seen = false;
        for (const std::string& arg : args) {
          if (seen) own.push_back(arg);
          if (!seen && arg == command.name) seen = true;
        }
        return ReportMismatch(command, own, error.what());
      }
    return UsageError(nullptr, "%s", error.what());
  }
  for (const Command& command : commands)
    if (command.app->parsed()) chosen = &command;

  const std::vector<std::string> extras = tool.remaining();
  if (!extras.empty()) {
    if (extras[0].size() > 1 && extras[0][0] == '-')
      return UsageError(nullptr, "unknown option '%s'", OptionName(extras[0]).c_str());
    return UsageError(nullptr, "unknown command '%s'", extras[0].c_str());
  }
  // With no command, --help wins over --version, and words after "--" are not taken as a command
  // name.
  if (!chosen) {
    if (helpAsked) {
      toolHelp();
      return FlushStdout() ? kExitOk : kExitFailure;
    }
    if (versionAsked) {
      std::fputs(VersionText(version).c_str(), stdout);
      return FlushStdout() ? kExitOk : kExitFailure;
    }
    if (!afterEnd.empty()) return UsageError(nullptr, "unknown command '%s'", afterEnd[0].c_str());
    return UsageError(nullptr, "no command given");
  }
  if (helpAsked || versionAsked)
    return UsageError(nullptr, "'%s' goes before the command", helpAsked ? "--help" : "--version");
  // Checked before the command's help, so "info --help --bogus" reports the unknown option.
  const std::vector<std::string> unknown = chosen->app->remaining();
  if (!unknown.empty())
    return UsageError(chosen->name, "unknown option '%s'", OptionName(unknown[0]).c_str());
  if (chosen->helpAsked) {
    chosen->help();
    return FlushStdout() ? kExitOk : kExitFailure;
  }
  Command& command = const_cast<Command&>(*chosen);
  // Appended behind the files given before "--", so the order typed is kept; render depends on it
  // to tell the input from the picture.
  command.files.insert(command.files.end(), afterEnd.begin(), afterEnd.end());
  return command.run(command);
}

}  // namespace zelvrml::tool
