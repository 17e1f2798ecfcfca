/*
 * Holds the helpers that the tool's commands share: error messages, the length unit setting, path
 * parts, number formatting and the final flush of standard output. PrintError and UsageError both
 * format through VPrintError, which hands one finished text to the report code, so that the
 * progress line is erased first. UsageError also returns the exit status, so a caller can print
 * and return in one statement.
 */
#include "tools/cli.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/settings.h"
#include "platform/units.h"

namespace zelvrml::tool {

const char* const kProgramName = "zelvrml";

// In tools/report.cpp: writes a message, erasing the progress line first.
void WriteToolMessage(const std::string& text);

namespace {

// Formats twice: the first pass only measures, the second writes. The first pass uses up its
// va_list, hence the copy. If measuring fails, the message is just the program name and an empty
// text.
void VPrintError(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  WriteToolMessage(std::string(kProgramName) + ": " + text + "\n");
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

// Sets both the library's import unit and the environment variable. The environment belongs to the
// whole process and changing it is not thread-safe, so call this before worker threads start.
void ApplyLengthUnit(LengthUnit unit) {
  if (unit == LengthUnit::kMetre) {
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_THOUSAND);
    unsetenv(kZelVrmlUnitVariable);
  } else {
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_ONE);
    setenv(kZelVrmlUnitVariable, kZelVrmlUnitMillimetres, 1);
  }
}

float FileUnitScale() { return ZelVrmlSaveUnitFactor(); }

std::string BaseName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? path : "/";
  // Trailing slashes are ignored: "a/b/" has its end at 2 and its slash at 1, which gives "b". A
  // path of slashes alone gives "/".
  size_t slash = path.rfind('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1,
                     slash == std::string::npos ? end + 1 : end - slash);
}

std::string DirName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "." : "/";
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  // Drops repeated slashes before the name: "a//b" gives "a", while "/b" has nothing left before
  // the slash and gives "/".
  size_t dirEnd = path.find_last_not_of('/', slash);
  if (dirEnd == std::string::npos) return "/";
  return path.substr(0, dirEnd + 1);
}

std::string LowerExtension(const std::string& path) {
  const std::string name = BaseName(path);
  const size_t dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string FormatFloat(float value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0.0f) return "0";  // also for -0
  char text[32];
  // Uses the fewest digits, from six up, that read back as the same float: 0.1f stops at "0.1".
  // Nine digits are enough for every float.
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
  // Rounded to ten significant digits, so unlike FormatFloat the text need not read back as the
  // same value.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string FormatMilliseconds(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

bool FlushStdout() {
  // ferror also reports a write that failed earlier, even when this flush succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // Saved first, as the calls that print the message may change errno.
    int error = errno;
    std::fprintf(stderr, "%s: error writing standard output: %s\n", kProgramName,
                 std::strerror(error));
    return false;
  }
  return true;
}

}  // namespace zelvrml::tool
