// zelvrml convert: loads files and saves them again as VRML 1.0.
//
// A file is written under a temporary name beside its target and renamed
// onto the target only once the save succeeded, so a failure (or an
// interrupt) never leaves a half-written target behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "export/save.h"
#include "platform/reps.h"
#include "platform/system.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/scene_stats.h"

namespace zeltool {

namespace {

constexpr const char kTempSuffix[] = ".zelvrml-XXXXXX";
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewDirectoryMode = 0777;
constexpr mode_t kPermissionBits = 07777;
constexpr size_t kTempPathRoom = 4096;
// Bags are written in full wherever they are shown, so a scene whose shared
// bags nest (each used ten times by the one above) would make a file of
// billions of lines from a small input. A scene showing more reps than this
// is not written.
constexpr std::uint64_t kMaxWrittenReps = 50000000;

// The temporary file being written, for removal on an interrupt. Only a
// fixed buffer and a flag are touched by the signal handler.
char pendingTemp[kTempPathRoom];
volatile std::sig_atomic_t pendingTempSet = 0;

extern "C" void RemovePendingTempAndExit(int signal) {
  if (pendingTempSet) unlink(pendingTemp);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallInterruptCleanup() {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int s : signals) std::signal(s, RemovePendingTempAndExit);
}

void SetPendingTemp(const std::string& path) {
  pendingTempSet = 0;
  if (path.size() >= kTempPathRoom) return;
  std::memcpy(pendingTemp, path.c_str(), path.size() + 1);
  pendingTempSet = 1;
}

void ClearPendingTemp() { pendingTempSet = 0; }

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

mode_t TargetMode(const std::string& target) {
  struct stat info;
  if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    return info.st_mode & kPermissionBits;
  mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

// A target that is a symbolic link is written through: the file it points
// to is replaced, the link stays.
std::string ResolveLink(const std::string& target) {
  struct stat info;
  if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
  char* real = realpath(target.c_str(), nullptr);
  if (!real) return target;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// Saves the scene into `shownTarget` through a temporary file beside it.
bool WriteScene(Zel3DBagRep* root, const std::string& shownTarget, bool edges) {
  const std::string target = ResolveLink(shownTarget);
  struct stat info;
  if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    PrintError("cannot write '%s': %s", shownTarget.c_str(), std::strerror(EISDIR));
    return false;
  }
  std::string tempPath = DirName(target) + "/." + BaseName(target) + kTempSuffix;
  std::vector<char> buffer(tempPath.begin(), tempPath.end());
  buffer.push_back('\0');
  int fd = mkstemp(buffer.data());
  if (fd < 0) {
    PrintError("cannot write '%s': %s", shownTarget.c_str(), std::strerror(errno));
    return false;
  }
  close(fd);
  tempPath = buffer.data();
  SetPendingTemp(tempPath);

  int failed;
  {
    StdoutToStderr redirect;
    ZelRep* reps[] = {root};
    failed = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(tempPath), edges ? 1 : 0);
  }
  if (failed) {
    unlink(tempPath.c_str());
    ClearPendingTemp();
    PrintError("cannot write '%s': the file could not be written completely", shownTarget.c_str());
    return false;
  }
  chmod(tempPath.c_str(), TargetMode(target));
  if (rename(tempPath.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(tempPath.c_str());
    ClearPendingTemp();
    PrintError("cannot write '%s': %s", shownTarget.c_str(), std::strerror(error));
    return false;
  }
  ClearPendingTemp();
  return true;
}

bool ConvertFile(const std::string& input, const std::string& output, bool edges) {
  if (!CheckReadable(input)) return false;
  double milliseconds = 0;
  Zel3DBagRep* root = LoadScene(input, milliseconds);
  if (!root) {
    PrintError("cannot load '%s': %s", input.c_str(), DescribeLoadFailure(input).c_str());
    return false;
  }
  const std::uint64_t shown = CountShownReps(root);
  if (shown > kMaxWrittenReps) {
    PrintError(
        "cannot write '%s': the scene shows %llu reps through its shared parts, more than the %llu "
        "that a converted file may hold",
        output.c_str(), static_cast<unsigned long long>(shown),
        static_cast<unsigned long long>(kMaxWrittenReps));
    root->Release();
    return false;
  }
  bool written = WriteScene(root, output, edges);
  root->Release();
  return written;
}

}  // namespace

void PrintConvertHelp() {
  std::printf(
      "Usage: zelvrml convert [--edges] [--unit m|mm] IN.wrl OUT.wrl\n"
      "       zelvrml convert [--edges] [--unit m|mm] --out-dir DIR IN.wrl...\n"
      "\n"
      "Loads each VRML 1.0 file and saves the scene again as VRML 1.0. The\n"
      "converted file keeps the input's coordinates. A target is replaced only\n"
      "when the whole file was written. Prints 'IN -> OUT' for each file.\n"
      "\n"
      "Options:\n"
      "  --edges         save the edges of surfaces and wires as well\n"
      "  --unit m|mm     length unit of the files (default m, VRML's own unit);\n"
      "                  sets the import unit and ZelVrmlUnit for the run itself\n"
      "  --out-dir DIR   write each input to DIR under its own file name\n"
      "                  (DIR is created when missing)\n"
      "  -h, --help      show this help\n"
      "\n"
      "Exit status: 0 all files converted, 1 a file could not be read, loaded\n"
      "or written, 2 usage error.\n");
}

int RunConvert(int argc, char** argv) {
  ParsedArgs args;
  if (!ParseArgs("convert", argc, argv, {{"--edges", false}, {"--unit", true}, {"--out-dir", true}},
                 args))
    return kExitUsage;
  if (args.help) {
    PrintConvertHelp();
    return FlushStdout() ? kExitOk : kExitFailure;
  }
  LengthUnit unit = LengthUnit::kMetre;
  if (const std::string* text = args.Value("--unit"))
    if (!ParseLengthUnit(*text, unit))
      return UsageError("convert", "unknown unit '%s' (use m or mm)", text->c_str());
  const bool edges = args.Has("--edges");

  std::vector<std::pair<std::string, std::string>> jobs;  // input, output
  const std::string* outDir = args.Value("--out-dir");
  if (outDir) {
    if (outDir->empty()) return UsageError("convert", "empty folder name for '--out-dir'");
    if (args.positional.empty()) return UsageError("convert", "no input file");
    std::map<std::string, std::string> targets;  // output -> input
    for (const std::string& input : args.positional) {
      std::string name = BaseName(input);
      if (name.empty() || name == "/" || name == "." || name == "..")
        return UsageError("convert", "'%s' does not name a file", input.c_str());
      std::string output = *outDir + "/" + name;
      auto inserted = targets.emplace(output, input);
      if (!inserted.second)
        return UsageError("convert", "'%s' and '%s' would both be written to '%s'",
                          inserted.first->second.c_str(), input.c_str(), output.c_str());
      jobs.emplace_back(input, output);
    }
  } else {
    if (args.positional.size() < 2)
      return UsageError("convert", "need an input and an output file");
    if (args.positional.size() > 2)
      return UsageError("convert", "too many files (use --out-dir DIR for several inputs)");
    jobs.emplace_back(args.positional[0], args.positional[1]);
  }

  ApplyLengthUnit(unit);
  InstallInterruptCleanup();
  if (outDir && !MakeDirectories(*outDir)) {
    PrintError("cannot create folder '%s': %s", outDir->c_str(), std::strerror(errno));
    return kExitFailure;
  }

  std::vector<std::string> inputs;
  for (const auto& job : jobs) inputs.push_back(job.first);
  Progress progress(inputs);
  int status = kExitOk;
  for (size_t i = 0; i < jobs.size(); ++i) {
    progress.Start(i + 1, jobs[i].first);
    bool ok = ConvertFile(jobs[i].first, jobs[i].second, edges);
    progress.Clear();
    if (ok) {
      std::printf("%s -> %s\n", jobs[i].first.c_str(), jobs[i].second.c_str());
      std::fflush(stdout);
    } else {
      status = kExitFailure;
    }
  }
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace zeltool
