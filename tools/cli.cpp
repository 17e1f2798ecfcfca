#include "tools/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "import/load.h"
#include "platform/mapping.h"

namespace zeltool {

const char* const kProgramName = "zelvrml";

namespace {

// Host import-unit code that makes the import scale by 1000.
constexpr int kImportUnitThousand = 2;
// Host import-unit code that keeps the file's numbers (scale 1).
constexpr int kImportUnitOne = 0;
// Export unit scale without "ZelVrmlUnit" = "mm".
constexpr float kExportScaleMetres = 0.001f;
constexpr const char* kUnitVariable = "ZelVrmlUnit";

// Progress is worth showing from this many files, or for one file this large.
constexpr size_t kManyFiles = 8;
constexpr long long kLargeFileBytes = 8LL * 1024 * 1024;

constexpr const char kVrmlHeader[] = "#VRML V1.0 ascii";
constexpr unsigned char kGzipMagic0 = 0x1f;
constexpr unsigned char kGzipMagic1 = 0x8b;

// The display that messages must erase first, if one is shown.
Progress* activeProgress = nullptr;

void VPrintError(const char* format, va_list args) {
  if (activeProgress) activeProgress->Clear();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: ", kProgramName);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& spec : specs)
    if (name == spec.name) return &spec;
  return nullptr;
}

}  // namespace

void PrintError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}

int UsageError(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
  if (command)
    std::fprintf(stderr, "Try '%s %s --help'.\n", kProgramName, command);
  else
    std::fprintf(stderr, "Try '%s --help'.\n", kProgramName);
  return kExitUsage;
}

bool ParsedArgs::Has(const char* name) const {
  for (const auto& option : options)
    if (option.first == name) return true;
  return false;
}

const std::string* ParsedArgs::Value(const char* name) const {
  const std::string* found = nullptr;
  for (const auto& option : options)
    if (option.first == name) found = &option.second;
  return found;
}

bool ParseArgs(const char* command, int argc, char** argv, const std::vector<OptionSpec>& specs,
               ParsedArgs& out) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      out.help = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }
    const OptionSpec* spec = FindSpec(specs, name);
    if (!spec) {
      UsageError(command, "unknown option '%s'", name.c_str());
      return false;
    }
    if (spec->takesValue && !inlineValue) {
      if (i + 1 >= argc) {
        UsageError(command, "option '%s' needs a value", name.c_str());
        return false;
      }
      value = argv[++i];
    } else if (!spec->takesValue && inlineValue) {
      UsageError(command, "option '%s' takes no value", name.c_str());
      return false;
    }
    out.options.emplace_back(name, value);
  }
  return true;
}

bool ParseLengthUnit(const std::string& text, LengthUnit& unit) {
  if (text == "m") {
    unit = LengthUnit::kMetre;
    return true;
  }
  if (text == "mm") {
    unit = LengthUnit::kMillimetre;
    return true;
  }
  return false;
}

void ApplyLengthUnit(LengthUnit unit) {
  if (unit == LengthUnit::kMetre) {
    ZelSetVrmlImportUnit(kImportUnitThousand);
    unsetenv(kUnitVariable);
  } else {
    ZelSetVrmlImportUnit(kImportUnitOne);
    setenv(kUnitVariable, "mm", 1);
  }
}

float FileUnitScale(LengthUnit unit) {
  return unit == LengthUnit::kMetre ? kExportScaleMetres : 1.0f;
}

bool CheckReadable(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    PrintError("cannot open '%s': %s", path.c_str(), std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    PrintError("cannot open '%s': %s", path.c_str(), std::strerror(EISDIR));
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    PrintError("cannot open '%s': %s", path.c_str(), std::strerror(errno));
    return false;
  }
  std::fclose(f);
  return true;
}

long long FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<long long>(info.st_size);
}

std::string DescribeLoadFailure(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::strerror(errno);
  char head[sizeof kVrmlHeader] = {0};
  size_t got = std::fread(head, 1, sizeof kVrmlHeader - 1, f);
  std::fclose(f);
  if (got >= 2 && static_cast<unsigned char>(head[0]) == kGzipMagic0 &&
      static_cast<unsigned char>(head[1]) == kGzipMagic1)
    return "gzip-compressed file (unpack it first, e.g. with gunzip)";
  if (got < sizeof kVrmlHeader - 1 || std::memcmp(head, kVrmlHeader, sizeof kVrmlHeader - 1) != 0)
    return "not a VRML 1.0 ascii file";
  return "the file could not be parsed";
}

StdoutToStderr::StdoutToStderr() : savedFd_(-1) {
  std::fflush(stdout);
  savedFd_ = dup(STDOUT_FILENO);
  if (savedFd_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    close(savedFd_);
    savedFd_ = -1;
  }
}

StdoutToStderr::~StdoutToStderr() {
  std::fflush(stdout);
  if (savedFd_ >= 0) {
    dup2(savedFd_, STDOUT_FILENO);
    close(savedFd_);
  }
}

Zel3DBagRep* LoadScene(const std::string& path, double& milliseconds) {
  StdoutToStderr redirect;
  auto start = std::chrono::steady_clock::now();
  Zel3DBagRep* root = ZelLoadVrml(path.c_str());
  auto end = std::chrono::steady_clock::now();
  milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
  return root;
}

std::string BaseName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? path : "/";
  size_t slash = path.rfind('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1,
                     slash == std::string::npos ? end + 1 : end - slash);
}

std::string DirName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "." : "/";
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  size_t dirEnd = path.find_last_not_of('/', slash);
  if (dirEnd == std::string::npos) return "/";
  return path.substr(0, dirEnd + 1);
}

Progress::Progress(const std::vector<std::string>& files) : count_(files.size()) {
  if (!isatty(STDERR_FILENO)) return;
  manyFiles_ = files.size() >= kManyFiles;
  bool largeFile = false;
  for (const std::string& file : files)
    if (FileSize(file) >= kLargeFileBytes) largeFile = true;
  enabled_ = manyFiles_ || largeFile;
}

void Progress::Start(size_t index, const std::string& path) {
  if (!enabled_) return;
  Clear();
  std::fflush(stdout);
  if (manyFiles_)
    std::fprintf(stderr, "%s: [%zu/%zu] %s ...", kProgramName, index, count_, path.c_str());
  else
    std::fprintf(stderr, "%s: working on %s ...", kProgramName, path.c_str());
  std::fflush(stderr);
  shown_ = true;
  activeProgress = this;
  heldBack_ = std::tmpfile();
  if (!heldBack_) return;
  savedStderr_ = dup(STDERR_FILENO);
  if (savedStderr_ < 0 || dup2(fileno(heldBack_), STDERR_FILENO) < 0) {
    if (savedStderr_ >= 0) close(savedStderr_);
    savedStderr_ = -1;
    std::fclose(heldBack_);
    heldBack_ = nullptr;
  }
}

void Progress::Clear() {
  if (heldBack_) {
    std::fflush(stderr);
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
    savedStderr_ = -1;
  }
  if (shown_) {
    // Carriage return and erase to the end of the line.
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }
  if (heldBack_) {
    std::rewind(heldBack_);
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, heldBack_)) > 0)
      std::fwrite(block, 1, got, stderr);
    std::fclose(heldBack_);
    heldBack_ = nullptr;
  }
  std::fflush(stderr);
  if (activeProgress == this) activeProgress = nullptr;
}

std::string FormatFloat(float value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0.0f) return "0";  // also for -0
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string FormatDouble(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0.0) return "0";
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

bool FlushStdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int error = errno;
    std::fprintf(stderr, "%s: error writing standard output: %s\n", kProgramName,
                 std::strerror(error));
    return false;
  }
  return true;
}

}  // namespace zeltool
