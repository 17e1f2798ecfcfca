// zelvrml convert: loads files and saves them again, as VRML 1.0 or in
// another format chosen by the target's extension.
//
// The save writes through the library's output file: a regular target is
// replaced only once the whole file was written, a symbolic link is written
// through, a FIFO or a device is written directly, and "-" is standard
// output.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/save.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/reading.h"
#include "tools/scene_stats.h"

namespace zeltool {

namespace {

constexpr mode_t kNewDirectoryMode = 0777;
// Bags are written in full wherever they are shown, so a scene whose shared
// bags nest (each used ten times by the one above) would make a file of
// billions of lines from a small input. A scene showing more reps than this
// is not written.
constexpr std::uint64_t kMaxWrittenReps = 50000000;

enum class Format { kVrml };

struct FormatName {
  const char* name;       // for --format
  const char* extension;  // of its files
  Format format;
};

const FormatName kFormats[] = {
    {"wrl", ".wrl", Format::kVrml},
    {"vrml", ".wrl", Format::kVrml},
};

const FormatName* FormatByName(const std::string& name) {
  for (const FormatName& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

const FormatName* FormatByExtension(const std::string& extension) {
  for (const FormatName& f : kFormats)
    if (extension == f.extension) return &f;
  return nullptr;
}

struct ConvertOptions {
  bool edges = false;
  bool textureFiles = false;
  std::string unit;
  std::string outDir;
  std::string format;
  ReadOptions read;
};

struct Job {
  std::string input;
  std::string output;
  Format format = Format::kVrml;
};

// A target that is written as it is, whatever its name: standard output, a
// FIFO or a device (links followed).
bool IsStreamTarget(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

// "-", or a name of the file that standard output is (/dev/stdout, a
// FIFO or a terminal that standard output also goes to).
bool WritesStandardOutput(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat target, output;
  return stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         target.st_dev == output.st_dev && target.st_ino == output.st_ino;
}

// The reason of a failed output without a leading "<path>: ", which the
// tool's own message already names.
std::string OutputError(const ZelOutputFile& out, const std::string& path) {
  std::string reason = out.ErrorText();
  const std::string prefixes[] = {path + ": ", std::string(out.TargetPath()) + ": "};
  for (const std::string& prefix : prefixes)
    if (prefix.size() > 2 && reason.compare(0, prefix.size(), prefix) == 0)
      reason.erase(0, prefix.size());
  return reason.empty() ? "the file could not be written completely" : reason;
}

// mkdir -p; false with errno set when a folder cannot be made.
bool MakeDirectories(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  std::string parent = DirName(path);
  if (parent != path && !MakeDirectories(parent)) return false;
  if (mkdir(path.c_str(), kNewDirectoryMode) == 0 || errno == EEXIST) return true;
  return false;
}

extern "C" void RemoveTemporariesAndDie(int signal) {
  ZelOutputFile::RemoveTemporariesForSignal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered once the handler returns
}

// An interrupted convert removes the temporary file of the save in progress
// and then dies of the signal, as interrupted programs do. A signal that
// the caller ignores (nohup) stays ignored.
void InstallInterruptCleanup() {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

bool SaveScene(Zel3DBagRep* root, const Job& job, bool edges) {
  ZelOutputFile out;
  if (!out.Open(job.output.c_str(), true)) {
    PrintError("cannot write '%s': %s", job.output.c_str(), OutputError(out, job.output).c_str());
    return false;
  }
  ZelRep* reps[] = {root};
  int failed = 1;
  switch (job.format) {
    case Format::kVrml:
      failed = ZelSaveVrmlToOutput(reps, 1, nullptr, &out, edges ? 1 : 0);
      break;
  }
  if (failed || !out.Commit()) {
    const std::string reason = OutputError(out, job.output);
    out.Discard();
    PrintError("cannot write '%s': %s", job.output.c_str(), reason.c_str());
    return false;
  }
  return true;
}

bool ConvertFile(const Job& job, const ReadSettings& settings, MessageLog& log, bool edges) {
  LoadResult result;
  LoadInput(job.input, settings, log, result);
  ReportMessages(job.input, log, settings, result);
  if (!result.root) return false;
  const std::uint64_t shown = CountShownReps(result.root);
  if (shown > kMaxWrittenReps) {
    PrintError(
        "cannot write '%s': the scene shows %llu reps through its shared parts, more than the %llu "
        "that a converted file may hold",
        job.output.c_str(), static_cast<unsigned long long>(shown),
        static_cast<unsigned long long>(kMaxWrittenReps));
    return false;
  }
  return SaveScene(result.root, job, edges);
}

int RunConvert(const Command& command, const ConvertOptions& options) {
  LengthUnit unit = LengthUnit::kMetre;
  if (Given(command, "--unit") && !ParseLengthUnit(options.unit, unit))
    return UsageError("convert", "unknown unit '%s' (use m or mm)", options.unit.c_str());
  const FormatName* forced = nullptr;
  if (Given(command, "--format") && !(forced = FormatByName(options.format)))
    return UsageError("convert", "unknown format '%s' (use wrl)", options.format.c_str());
  const bool outDir = Given(command, "--out-dir");
  const std::vector<std::string>& files = command.files;

  std::vector<Job> jobs;
  if (outDir) {
    if (options.outDir.empty()) return UsageError("convert", "empty folder name for '--out-dir'");
    if (files.empty()) return UsageError("convert", "no input file");
    std::map<std::string, std::string> targets;  // output -> input
    for (const std::string& input : files) {
      std::string name = BaseName(input);
      if (name.empty() || name == "/" || name == "." || name == ".." || input == kStandardStream)
        return UsageError("convert", "'%s' does not name a file", input.c_str());
      if (forced) {
        const std::string extension = LowerExtension(name);
        if (!extension.empty()) name.erase(name.size() - extension.size());
        name += forced->extension;
      }
      Job job;
      job.input = input;
      job.output = options.outDir + "/" + name;
      job.format = forced ? forced->format : Format::kVrml;
      auto inserted = targets.emplace(job.output, input);
      if (!inserted.second)
        return UsageError("convert", "'%s' and '%s' would both be written to '%s'",
                          inserted.first->second.c_str(), input.c_str(), job.output.c_str());
      jobs.push_back(job);
    }
  } else {
    if (files.size() < 2) return UsageError("convert", "need an input and an output file");
    if (files.size() > 2)
      return UsageError("convert", "too many files (use --out-dir DIR for several inputs)");
    Job job;
    job.input = files[0];
    job.output = files[1];
    struct stat info;
    if (stat(job.output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      PrintError("cannot write '%s': %s", job.output.c_str(), std::strerror(EISDIR));
      return kExitFailure;
    }
    if (forced) {
      job.format = forced->format;
    } else if (const FormatName* byName = FormatByExtension(LowerExtension(job.output))) {
      job.format = byName->format;
    } else if (!IsStreamTarget(job.output)) {
      return UsageError("convert",
                        "cannot tell the format of '%s' from its extension (use .wrl, or "
                        "--format wrl)",
                        job.output.c_str());
    }
    jobs.push_back(job);
  }
  if (options.textureFiles)
    for (const Job& job : jobs)
      if (IsStreamTarget(job.output))
        return UsageError("convert", "'--texture-files' needs an output file, not '%s'",
                          job.output.c_str());
  if (int status = ApplyReadOptions(command, options.read)) return status;
  ReadSettings settings;
  settings.strict = options.read.strict;

  ApplyLengthUnit(unit);
  ZelSetVrmlSaveTextureFiles(options.textureFiles ? 1 : 0);
  if (outDir && !MakeDirectories(options.outDir)) {
    PrintError("cannot create folder '%s': %s", options.outDir.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  InstallInterruptCleanup();
  MessageLog log;
  Progress progress(jobs.size());
  int status = kExitOk;
  for (size_t i = 0; i < jobs.size(); ++i) {
    progress.Start(i + 1, jobs[i].input, InputSize(jobs[i].input));
    bool ok = ConvertFile(jobs[i], settings, log, options.edges);
    progress.Clear();
    if (!ok) {
      status = kExitFailure;
    } else if (!WritesStandardOutput(jobs[i].output)) {
      // Otherwise standard output carries the file itself.
      std::printf("%s -> %s\n", jobs[i].input.c_str(), jobs[i].output.c_str());
      std::fflush(stdout);
    }
  }
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace

void PrintConvertHelp() {
  std::printf(
      "Usage: zelvrml convert [OPTIONS] IN OUT\n"
      "       zelvrml convert [OPTIONS] --out-dir DIR IN...\n"
      "\n"
      "Loads each VRML 1.0 file and saves the scene again, in the format of the\n"
      "target's extension (.wrl). The converted file keeps the input's\n"
      "coordinates. A regular target is replaced only when the whole file was\n"
      "written; a symbolic link is written through; a FIFO or a device is\n"
      "written directly. IN '-' is standard input, OUT '-' standard output (VRML\n"
      "unless --format says otherwise). Prints 'IN -> OUT' for each file.\n"
      "\n"
      "Options:\n"
      "  --format F       write format F whatever the target's name: wrl\n"
      "  --edges          save the edges of surfaces and wires as well\n"
      "  --texture-files  write texture images as files beside the output,\n"
      "                   named in the VRML file (default: inline images)\n"
      "  --unit m|mm      length unit of the files (default m, VRML's own unit);\n"
      "                   sets the import unit and ZelVrmlUnit for the run itself\n"
      "  --out-dir DIR    write each input to DIR under its own file name, with\n"
      "                   the extension of --format when given (DIR is created\n"
      "                   when missing)\n"
      "  --strict         read exactly as VRML 1.0 defines it and fail on anything\n"
      "                   else (default: read leniently, with warnings)\n"
      "  -j, --jobs N     threads for the facet work of a load (default 1)\n"
      "  -h, --help       show this help\n"
      "\n"
      "Exit status: 0 all files converted, 1 a file could not be read, loaded\n"
      "or written, 2 usage error.\n");
}

void AddConvertCommand(CLI::App& tool, std::deque<Command>& commands) {
  auto options = std::make_shared<ConvertOptions>();
  Command& command =
      AddCommand(tool, commands, "convert", "load and save in another file", PrintConvertHelp);
  AddFlag(command, "--edges", options->edges, "save the edges too");
  AddFlag(command, "--texture-files", options->textureFiles, "texture images as files");
  AddValue(command, "--unit", options->unit, "length unit of the files: m or mm");
  AddValue(command, "--out-dir", options->outDir, "folder for the outputs");
  AddValue(command, "--format", options->format, "format of the outputs");
  AddReadOptions(command, options->read);
  command.run = [options](const Command& c) { return RunConvert(c, *options); };
}

}  // namespace zeltool
