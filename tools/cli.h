// Shared pieces of the zelvrml command-line tool: exit codes, messages,
// option parsing, the length-unit settings, loading with a clean standard
// output, progress display and number formatting.
//
// Messages go to standard error as "zelvrml: <text>". Results go to standard
// output, one line per file (or one JSON object per line), so that the tool
// pipes well. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class Zel3DBagRep;

namespace zeltool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read, loaded or written
constexpr int kExitUsage = 2;    // the command line is wrong

extern const char* const kProgramName;

#if defined(__GNUC__)
#define ZELTOOL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZELTOOL_PRINTF(fmt, args)
#endif

// "zelvrml: <message>\n" on standard error.
void PrintError(const char* format, ...) ZELTOOL_PRINTF(1, 2);

// "zelvrml: <message>" and a hint to the command's help on standard error;
// returns kExitUsage.
int UsageError(const char* command, const char* format, ...) ZELTOOL_PRINTF(2, 3);

// ---- Command-line options ------------------------------------------------

struct OptionSpec {
  const char* name;  // long form with the dashes, e.g. "--unit"
  bool takesValue;   // "--unit mm" and "--unit=mm"
};

struct ParsedArgs {
  std::vector<std::string> positional;
  // Options in the order given: name and value ("" for flags).
  std::vector<std::pair<std::string, std::string>> options;
  bool help = false;

  bool Has(const char* name) const;
  // The last value given for the option, or null.
  const std::string* Value(const char* name) const;
};

// Parses the arguments of one command. "-h"/"--help" set `help`; "--" ends
// the options; a lone "-" is a positional argument. On an unknown option or
// a missing value, prints the usage error and returns false.
bool ParseArgs(const char* command, int argc, char** argv, const std::vector<OptionSpec>& specs,
               ParsedArgs& out);

// ---- Length unit ---------------------------------------------------------

// The length unit in which the files' coordinates are written.
enum class LengthUnit { kMetre, kMillimetre };

// "m" or "mm"; false for anything else.
bool ParseLengthUnit(const std::string& text, LengthUnit& unit);

// Sets the host import unit and the "ZelVrmlUnit" environment variable so
// that a load followed by a save keeps the file's coordinates:
//   metres:      import scale 1000 (metres to the framework's millimetres),
//                export scale 0.001 (back to metres), variable unset;
//   millimetres: "ZelVrmlUnit" = "mm", import and export scale 1.
void ApplyLengthUnit(LengthUnit unit);

// The scale that takes a loaded scene's world coordinates back to the
// file's own unit (the export's unit scale for the same settings).
float FileUnitScale(LengthUnit unit);

// ---- Files ---------------------------------------------------------------

// Checks that the file exists, is not a directory and can be opened for
// reading. Otherwise prints "cannot open '<path>': <reason>" and returns false.
bool CheckReadable(const std::string& path);

// Size in bytes, or 0 when unknown.
long long FileSize(const std::string& path);

// Why a file that could be opened did not load: a gzip-compressed file, a
// file without the VRML 1.0 header, or a parse error.
std::string DescribeLoadFailure(const std::string& path);

// Loads the file with ZelLoadVrml. The library's own report on standard
// output ("Read was bad") is sent to standard error instead, so that the
// tool's standard output carries results only. `milliseconds` receives the
// load time. The caller owns the result (null on failure).
Zel3DBagRep* LoadScene(const std::string& path, double& milliseconds);

// While an object lives, anything written to standard output goes to
// standard error.
class StdoutToStderr {
 public:
  StdoutToStderr();
  ~StdoutToStderr();
  StdoutToStderr(const StdoutToStderr&) = delete;
  StdoutToStderr& operator=(const StdoutToStderr&) = delete;

 private:
  int savedFd_;
};

// The last component of a path ("a/b/c.wrl" -> "c.wrl").
std::string BaseName(const std::string& path);
// The folder part of a path ("a/b/c.wrl" -> "a/b", "c.wrl" -> ".").
std::string DirName(const std::string& path);

// ---- Progress ------------------------------------------------------------

// A one-line progress display on standard error, shown only when standard
// error is a terminal and the work is long (many files or a large file).
// While it is shown, other output to standard error (the parser's messages)
// is held back and written, unchanged and in order, once the line is erased.
class Progress {
 public:
  explicit Progress(const std::vector<std::string>& files);
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Shows "[index/count] path" (index from 1) before working on a file.
  void Start(size_t index, const std::string& path);
  // Erases the display and writes what was held back.
  void Clear();

 private:
  bool enabled_ = false;
  bool shown_ = false;
  size_t count_ = 0;
  bool manyFiles_ = false;
  FILE* heldBack_ = nullptr;
  int savedStderr_ = -1;
};

// ---- Numbers -------------------------------------------------------------

// The shortest decimal text that reads back as the same float ("1", "0.1",
// "-2.5e+07"). Non-finite values give "0".
std::string FormatFloat(float value);
// Up to 10 significant digits; non-finite values give "0".
std::string FormatDouble(double value);

// Flushes standard output; on a write error prints it and returns false.
bool FlushStdout();

}  // namespace zeltool
