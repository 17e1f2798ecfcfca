// zelvrml: inspects, checks and converts VRML 1.0 files with ZelVisVRML.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "platform/settings.h"
#include "tools/cli.h"
#include "tools/command_line.h"
#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/report.h"

#ifndef ZELVRML_VERSION
// Must be a string literal, as Main passes it on as a const char*.
#define ZELVRML_VERSION "unknown"
#endif

namespace zelvrml::tool {

void PrintToolHelp() {
  std::printf(
      "Usage: zelvrml COMMAND [OPTIONS] FILE...\n"
      "\n"
      "Reads VRML 1.0 ascii files with ZelVisVRML (leniently by default:\n"
      "--strict for the exact profile), and summarises, checks, converts or draws\n"
      "them.\n"
      "\n"
      "Commands:\n"
      "  info FILE...     summary of each loaded file (--json: JSON lines)\n"
      "  check FILE...    'FILE: ok' or 'FILE: failed' per file (--json: JSON lines)\n"
      "  convert IN OUT   load and save again: .wrl .glb .gltf .obj .stl .ply (or\n"
      "                   --out-dir DIR IN... for several files)\n"
      "  render IN OUT    draw the scene to a PNG picture (or --out-dir DIR IN...)\n"
      "  gallery FILE...  a web page of the files (--out-dir DIR)\n"
      "  help COMMAND     the help of a command (also 'man zelvrml-COMMAND')\n"
      "\n"
      "FILE '-' is standard input, OUT '-' standard output.\n"
      "\n"
      "Messages go to standard error as FILE:LINE: error: TEXT, FILE:LINE:\n"
      "warning: TEXT and FILE: note: TEXT, the form compilers use. Every command\n"
      "takes -q (errors only), -v (every warning and the timings of each file)\n"
      "and --fail-on-warning (exit status 1 when a warning was given). The\n"
      "commands that read many files also take --files-from FILE, --shard K/N\n"
      "and -j N; see the help of each command.\n"
      "\n"
      "Options:\n"
      "  -h, --help              show this help ('zelvrml COMMAND --help' for a\n"
      "                          command)\n"
      "  --version               show the version and those of the libraries\n"
      "\n"
      "Exit status: 0 success, 1 a file could not be read, loaded or written (or\n"
      "a warning with --fail-on-warning), 2 usage error.\n");
}

// The flags are bound to the fields of `options` by reference, so it has to outlive the reading of
// the command line.
void AddReadOptions(Command& command, ReadOptions& options) {
  AddFlag(command, "--strict", options.strict, "read with the exact profile");
  AddFlag(command, "--all-warnings", options.allWarnings, "list every warning");
  AddFlag(command, "-q,--quiet", options.quiet, "errors only");
  AddFlag(command, "-v,--verbose", options.verbose, "every warning and the timings");
  AddFlag(command, "--fail-on-warning", options.failOnWarning, "exit 1 after any warning");
}

namespace {

// One entry of a help listing; PrintOptionHelp lays it out in two columns.
struct OptionHelp {
  const char* names;
  const char* text;  // lines apart by '\n'
};

// Names shorter than `width` share a line with the first line of text; longer ones get a line of
// their own. With width 16, "-q, --quiet" (11 characters) shares its line and "--files-from FILE"
// (17) does not. Text always starts after width + 3 columns.
void PrintOptionHelp(int width, const OptionHelp& option) {
  std::string text = option.text;
  size_t start = 0;
  bool first = true;
  // The test is <= so that an empty text still prints one line with the option names.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (first && static_cast<int>(std::strlen(option.names)) < width)
      std::printf("  %-*s %s\n", width, option.names, line.c_str());
    else if (first)
      std::printf("  %s\n  %-*s %s\n", option.names, width, "", line.c_str());
    else
      std::printf("  %-*s %s\n", width, "", line.c_str());
    first = false;
    // Steps over the newline. After the last line this is size + 1, which ends the loop.
    start = end + 1;
  }
}

}  // namespace

// The order printed is batch options, --skip-existing, then message options. The column width is
// the caller's, so that these lines can align with its own.
void PrintCommonOptionsHelp(int width, bool batch, bool writesOutputs) {
  const OptionHelp batchOptions[] = {
      {"--files-from FILE",
       "read the inputs from FILE too, one path a line ('-':\nstandard input), after those "
       "given as arguments"},
      {"--shard K/N",
       "work only on the files at K, K+N, K+2N, ... of the list\n(0 <= K < N: one job of an "
       "array each)"},
      {"-j, --jobs N",
       "use N threads: N files at once, or a single file's\nface sets built on N threads "
       "(default: the number\nof cores)"},
  };
  const OptionHelp skip = {"--skip-existing",
                           "leave out the inputs whose output exists (to resume)"};
  const OptionHelp messages[] = {
      {"-q, --quiet", "errors only on standard error"},
      {"-v, --verbose", "every warning, and the time of each phase of a file"},
      {"--fail-on-warning", "exit status 1 when any warning was given"},
  };
  if (batch)
    for (const OptionHelp& o : batchOptions) PrintOptionHelp(width, o);
  // Skipping depends on an output file that may already exist, so a batch command without outputs
  // does not list it.
  if (batch && writesOutputs) PrintOptionHelp(width, skip);
  for (const OptionHelp& o : messages) PrintOptionHelp(width, o);
}

// Refuses the conflicting pair before it changes any setting. A result other than kExitOk is meant
// to be returned by the command as its exit status.
int ApplyMessageOptions(const char* name, const ReadOptions& options) {
  if (options.quiet && options.verbose)
    return UsageError(name, "'--quiet' and '--verbose' exclude each other");
  // At most one of the two flags is set here, so the order of the tests does not matter.
  SetVerbosity(options.quiet     ? Verbosity::kQuiet
               : options.verbose ? Verbosity::kVerbose
                                 : Verbosity::kNormal);
  SetFailOnWarning(options.failOnWarning);
  return kExitOk;
}

// Carries over only what affects reading; the other three flags are applied by
// ApplyMessageOptions.
ReadSettings SettingsOf(const ReadOptions& options) {
  ReadSettings settings;
  settings.strict = options.strict;
  settings.allWarnings = options.allWarnings;
  return settings;
}

namespace {

// Registers the commands, then lets RunCommandLine pick and run one; its result is the exit
// status.
int Main(int argc, char** argv) {
  // The command line lives until the process ends: nothing of it is taken
  // apart on the way out.
  static CLI::App& tool =
      *new CLI::App("Reads VRML 1.0 ascii files with ZelVisVRML.", kProgramName);
  // A deque keeps references to its elements valid while more are added at the end. The reference
  // `help` below, and others that AddCommand returned, rely on this; a vector could move its
  // elements.
  static std::deque<Command>& commands = *new std::deque<Command>;
  AddInfoCommand(tool, commands);
  AddCheckCommand(tool, commands);
  AddConvertCommand(tool, commands);
  AddRenderCommand(tool, commands);
  AddGalleryCommand(tool, commands);
  Command& help = AddCommand(tool, commands, "help", "show the help of a command", PrintToolHelp);
  // `commands` is a static local, so the lambda can use it without capturing it. It is searched
  // only when help runs, after every command has been registered.
  help.run = [](const Command& c) {
    if (c.files.empty()) {
      PrintToolHelp();
    } else {
      // Only the first argument is looked up. "help help" finds this command itself and prints the
      // tool's help.
      const Command* found = nullptr;
      for (const Command& other : commands)
        if (c.files[0] == other.name) found = &other;
      if (!found) return UsageError(nullptr, "unknown command '%s'", c.files[0].c_str());
      found->help();
    }
    // Help that could not be written out counts as a failure.
    return FlushStdout() ? kExitOk : kExitFailure;
  };
  return RunCommandLine(tool, commands, argc, argv, PrintToolHelp, ZELVRML_VERSION);
}

}  // namespace

}  // namespace zelvrml::tool

// The status starts as a failure, so any exception caught below leaves it that way. A failed final
// flush of standard output turns a success into a failure but keeps another status, such as the
// one for a usage error.
int main(int argc, char** argv) {
  // The tool's own containers and CLI11 are the only sources of exceptions
  // (memory exhaustion); the library throws none.
  int status = zelvrml::tool::kExitFailure;
  // The handlers go from special to general: bad_alloc derives from std::exception and would be
  // reported as an internal error if the order were reversed.
  try {
    status = zelvrml::tool::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    zelvrml::tool::PrintError("out of memory");
  } catch (const std::exception& error) {
    zelvrml::tool::PrintError("internal error: %s", error.what());
  } catch (...) {
    zelvrml::tool::PrintError("internal error");
  }
  // Everything the tool made is released with the process: the streams are
  // flushed and the process ends without running destructors of static
  // objects or freeing what is left.
  if (std::fflush(stdout) != 0 && status == zelvrml::tool::kExitOk)
    status = zelvrml::tool::kExitFailure;
  std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
  // Returning from main runs the exit handlers, which _Exit would skip along with the leak report.
  return status;  // the leak check runs at exit
#else
  // _Exit is not bound to flush open streams, so both flushes must come before it.
  std::_Exit(status);
#endif
}
