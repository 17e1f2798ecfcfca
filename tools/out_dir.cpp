/*
 * Derives paths below an output folder and stops a run whose outputs would replace its inputs.
 * PathUnder compares paths as text once both are absolute and normalized, while
 * RefuseInputsAsOutputs asks the file system for device and inode, so links to one file count as
 * that file.
 */
#include "tools/out_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "tools/cli.h"

namespace zelvrml::tool {

namespace fs = std::filesystem;

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

bool PathUnder(const std::string& root, const std::string& input, std::string& relative) {
  std::error_code error;
  const fs::path base = fs::absolute(fs::path(root), error).lexically_normal();
  if (error) return false;
  const fs::path file = fs::absolute(fs::path(input), error).lexically_normal();
  if (error) return false;
  const fs::path inside = file.lexically_relative(base);
  if (inside.empty() || inside == "." || inside.filename().empty()) return false;
  // For root /w/models, the input /w/other/c.wrl gives ../other/c.wrl and is refused here. The
  // whole first step is compared, so a file inside the root named ..a.wrl still passes.
  const std::string first = inside.begin()->string();
  if (first == ".." || first == ".") return false;
  relative = inside.string();
  return true;
}

int RefuseInputsAsOutputs(const char* command, const std::vector<std::string>& inputs,
                          const std::vector<std::string>& outputs) {
  // Only regular files: a device or a FIFO given twice is no file replaced.
  std::map<std::pair<dev_t, ino_t>, const std::string*> files;
  struct stat info;
  // When two inputs are the same file, emplace keeps the first name, which the message then
  // quotes.
  for (const std::string& input : inputs)
    if (input != kStandardStream && stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      files.emplace(std::make_pair(info.st_dev, info.st_ino), &input);
  if (files.empty()) return kExitOk;
  // An output that does not exist yet fails stat and is passed over.
  for (const std::string& output : outputs) {
    if (output == kStandardStream || stat(output.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    const auto found = files.find(std::make_pair(info.st_dev, info.st_ino));
    if (found != files.end())
      return UsageError(command, "'%s' is the input '%s': an output never replaces an input",
                        output.c_str(), found->second->c_str());
  }
  return kExitOk;
}

}  // namespace zelvrml::tool
