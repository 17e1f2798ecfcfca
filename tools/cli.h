// Shared pieces of the zelvrml command-line tool: exit codes, messages,
// the length-unit settings, paths and number formatting.
//
// Messages about the run go to standard error as "zelvrml: <text>", those
// about one file in the form of tools/report.h. Results go to standard
// output, one line per file (or one JSON object per line), so that the tool
// pipes well.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zelvrml::tool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read, loaded or written
constexpr int kExitUsage = 2;    // the command line is wrong

extern const char* const kProgramName;

// The name under which standard input and standard output are given.
constexpr const char kStandardStream[] = "-";

#if defined(__GNUC__)
#define ZELTOOL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZELTOOL_PRINTF(fmt, args)
#endif

// "zelvrml: <message>\n" on standard error (shown even when quiet).
void PrintError(const char* format, ...) ZELTOOL_PRINTF(1, 2);

// "zelvrml: <message>" and a hint to the command's help on standard error;
// returns kExitUsage.
int UsageError(const char* command, const char* format, ...) ZELTOOL_PRINTF(2, 3);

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
// file's own unit (the export's unit scale for the settings applied).
float FileUnitScale();

// ---- Paths ---------------------------------------------------------------

// The last component of a path ("a/b/c.wrl" -> "c.wrl").
std::string BaseName(const std::string& path);
// The folder part of a path ("a/b/c.wrl" -> "a/b", "c.wrl" -> ".").
std::string DirName(const std::string& path);
// The extension of the last component in lower case, with its dot
// (".wrl"), or "" when it has none.
std::string LowerExtension(const std::string& path);

// ---- Numbers -------------------------------------------------------------

// The shortest decimal text that reads back as the same float ("1", "0.1",
// "-2.5e+07"). Non-finite values give "0".
std::string FormatFloat(float value);
// Up to 10 significant digits; non-finite values give "0".
std::string FormatDouble(double value);
// Three decimals, never negative or non-finite.
std::string FormatMilliseconds(double ms);

// Flushes standard output; on a write error prints it and returns false.
bool FlushStdout();

}  // namespace zelvrml::tool

// The messages of one file and the progress line.
#include "tools/report.h"  // IWYU pragma: export
