/*
 * Sorts output targets into streams and ordinary files, shortens the reasons of failed writes,
 * makes folders and removes temporary files when a signal ends the tool. The target checks go by
 * what stat finds, not only by the name "-". The clean-up works only for signals that arrive after
 * InstallInterruptCleanup has run.
 */
#include "tools/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "export/output_file.h"
#include "tools/cli.h"

namespace zelvrml::tool {

namespace {

// The umask takes bits away from this: under 022 a new folder gets 0755.
constexpr mode_t kNewDirectoryMode = 0777;

extern "C" void RemoveTemporariesAndDie(int signal) {
  ZelOutputFile::RemoveTemporariesForSignal();
  // Without the default action back in place, raise would lead into this handler again instead of
  // ending the process.
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered once the handler returns
}

}  // namespace

bool IsStreamTarget(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

bool WritesStandardOutput(const std::string& path) {
  if (path == kStandardStream) return true;
  struct stat target, output;
  return stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         target.st_dev == output.st_dev && target.st_ino == output.st_ino;
}

std::string OutputError(const ZelOutputFile& out, const std::string& path) {
  std::string reason = out.ErrorText();
  const std::string prefixes[] = {path + ": ", std::string(out.TargetPath()) + ": "};
  for (const std::string& prefix : prefixes)
    if (prefix.size() > 2 && reason.compare(0, prefix.size(), prefix) == 0)
      reason.erase(0, prefix.size());
  return reason.empty() ? "the file could not be written completely" : reason;
}

bool MakeDirectories(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    // The stat call succeeded, so errno has to be set by hand for the caller.
    errno = ENOTDIR;
    return false;
  }
  std::string parent = DirName(path);
  if (parent != path && !MakeDirectories(parent)) return false;
  // Another thread or process may have made the folder since the stat above, so EEXIST counts as
  // success.
  if (mkdir(path.c_str(), kNewDirectoryMode) == 0 || errno == EEXIST) return true;
  return false;
}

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

}  // namespace zelvrml::tool
