// zelvrml info: loads files and summarises them, as text or as JSON lines.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/reps.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/reading.h"
#include "tools/scene_stats.h"

namespace zeltool {

namespace {

// AddInfoCommand hands out references to these fields as option targets, so the object has to live
// until the command has run.
struct InfoOptions {
  bool json = false;
  std::string unit;
  ReadOptions read;
};

// Filled while the LoadResult still exists and printed after it is gone. A failed load leaves the
// geometry part of stats at its defaults.
struct FileReport {
  std::string file;
  bool ok = false;
  double loadMs = 0;
  std::uint64_t warnings = 0;
  SceneStats stats;
};

// Starting from an explicit object makes an empty map print as {} and not as null. Keys come out
// in the map's sorted order.
template <class Count>
Json JsonCounts(const std::map<std::string, Count>& counts) {
  Json out = Json::object();
  for (const auto& entry : counts) out[entry.first] = entry.second;
  return out;
}

// A failed file gets its line too, with ok false, so a reader can count on one line per input.
void PrintJson(const FileReport& r) {
  const SceneStats& s = r.stats;
  // Stays null unless there is a box, which tells "no geometry" apart from a box of size zero.
  Json bbox = nullptr;
  if (s.hasBox) {
    bbox = Json::array();
    // Six numbers in one array: minimum x, y, z, then maximum x, y, z. For example i = 4 takes
    // boxMax[1].
    for (int i = 0; i < 6; ++i) bbox.push_back(JsonFloat(i < 3 ? s.boxMin[i] : s.boxMax[i - 3]));
  }
  Json line;
  line["file"] = r.file;
  line["ok"] = r.ok;
  // Going through the text form gives the JSON number the same rounding as the text output.
  line["load_ms"] = std::strtod(FormatMilliseconds(r.loadMs).c_str(), nullptr);
  line["nodes"] = JsonCounts(s.nodes);
  line["reps"] = JsonCounts(s.reps);
  line["triangles"] = s.triangles;
  line["segments"] = s.segments;
  line["points"] = s.points;
  line["bbox"] = bbox;
  line["area"] = JsonDouble(s.area);
  line["textures"] = s.textures;
  line["warnings"] = r.warnings;
  std::printf("%s\n", JsonText(line).c_str());
}

// Gives the sum and then the parts: Cone 2 and Cube 3 become "5 (Cone 2, Cube 3)". An empty map
// gives just "0".
template <class Count>
std::string TextCounts(const std::map<std::string, Count>& counts) {
  std::uint64_t total = 0;
  std::string list;
  for (const auto& entry : counts) {
    const std::uint64_t n = static_cast<std::uint64_t>(entry.second);
    // The test comes before the addition, so the sum stops at the maximum and does not wrap. With
    // total at UINT64_MAX - 1 and n = 3, total is above UINT64_MAX - 3 and the result is
    // UINT64_MAX.
    total = total > UINT64_MAX - n ? UINT64_MAX : total + n;
    if (!list.empty()) list += ", ";
    list += entry.first + " " + std::to_string(entry.second);
  }
  std::string out = std::to_string(total);
  if (!list.empty()) out += " (" + list + ")";
  return out;
}

// A failed file gets a single line and no figures. Approximate and saturated results are marked in
// the lines themselves, while the JSON path needs separate messages for them.
void PrintText(const FileReport& r) {
  if (!r.ok) {
    std::printf("%s: failed\n", r.file.c_str());
    return;
  }
  const SceneStats& s = r.stats;
  std::printf("%s: loaded in %s ms\n", r.file.c_str(), FormatMilliseconds(r.loadMs).c_str());
  std::printf("  nodes:     %s\n", TextCounts(s.nodes).c_str());
  std::printf("  reps:      %s\n", TextCounts(s.reps).c_str());
  std::printf("  triangles: %llu, segments: %llu, points: %llu%s\n",
              static_cast<unsigned long long>(s.triangles),
              static_cast<unsigned long long>(s.segments),
              static_cast<unsigned long long>(s.points),
              s.saturated ? " (at least: too many to count)" : "");
  const char* approximate = s.approximate ? " (approximate)" : "";
  if (s.hasBox)
    std::printf("  bbox:      %s %s %s .. %s %s %s%s\n", FormatFloat(s.boxMin[0]).c_str(),
                FormatFloat(s.boxMin[1]).c_str(), FormatFloat(s.boxMin[2]).c_str(),
                FormatFloat(s.boxMax[0]).c_str(), FormatFloat(s.boxMax[1]).c_str(),
                FormatFloat(s.boxMax[2]).c_str(), approximate);
  else
    std::printf("  bbox:      none (no geometry)\n");
  std::printf("  area:      %s%s\n", FormatDouble(s.area).c_str(), approximate);
  std::printf("  textures:  %ld\n", s.textures);
  std::printf("  warnings:  %llu\n", static_cast<unsigned long long>(r.warnings));
}

// Usage errors return before any file is read, so they never follow partial output. After that a
// failing file does not end the loop; it only makes the final status a failure.
int RunInfo(const Command& command, const InfoOptions& options) {
  LengthUnit unit = LengthUnit::kMetre;
  if (Given(command, "--unit") && !ParseLengthUnit(options.unit, unit))
    return UsageError("info", "unknown unit '%s' (use m or mm)", options.unit.c_str());
  if (command.files.empty()) return UsageError("info", "no input file");
  const ReadSettings settings = SettingsOf(options.read);

  // Has to come before the first load, as the unit applies to the whole run.
  ApplyLengthUnit(unit);
  MessageLog log;
  Progress progress(command.files.size());
  int status = kExitOk;
  for (size_t i = 0; i < command.files.size(); ++i) {
    const std::string& path = command.files[i];
    progress.Start(i + 1, path, InputSize(path));
    FileReport report;
    report.file = path;
    {
      // The inner block ends the LoadResult before the report is printed, so whatever is printed
      // later must be moved into the report here.
      LoadResult result;
      LoadInput(path, settings, log, result);
      // The progress display is cleared first so that the messages do not mix with it.
      progress.Clear();
      ReportMessages(path, log, settings, result);
      report.ok = result.root != nullptr;
      report.loadMs = result.loadMs;
      report.warnings = log.Warnings();
      // Swapping avoids copying the map but leaves the result without its counts, so it comes
      // after ReportMessages. It also happens for a failed load, whose counts can still appear in
      // the JSON line.
      report.stats.nodes.swap(result.nodeCounts);
      if (result.root) CollectGeometry(result.root, FileUnitScale(), report.stats);
    }
    if (!report.ok) status = kExitFailure;
    // The JSON object has no key for this, so the reader is told by a message.
    if (options.json && report.stats.approximate)
      PrintError(
          "%s: bbox and area are approximate: the scene shows its shared parts too often to walk "
          "in full",
          report.file.c_str());
    if (options.json && report.stats.saturated)
      PrintError("%s: counts stop at %llu: the scene shows more than that", report.file.c_str(),
                 static_cast<unsigned long long>(UINT64_MAX));
    if (options.json)
      PrintJson(report);
    else
      PrintText(report);
    // Flushed per file, so a program reading from a pipe gets each report as soon as it is ready.
    std::fflush(stdout);
  }
  progress.Clear();
  // Output that could not be written makes the run fail even when every file loaded.
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace

// Written by hand, because AddCommand turns CLI11's own help off. A change to the options below
// has to be repeated here.
void PrintInfoHelp() {
  std::printf(
      "Usage: zelvrml info [--json] [--unit m|mm] [--strict] [--all-warnings]\n"
      "                    FILE...\n"
      "\n"
      "Loads each VRML 1.0 file and prints a summary: whether it loaded, the load\n"
      "time, node counts by type (from the load's own parse), rep counts by class,\n"
      "triangles, line segments, points, the world bounding box, the surface area,\n"
      "the number of texture materials and of warnings. Geometry is counted as a\n"
      "viewer shows the scene, in the file's own length unit. FILE '-' is\n"
      "standard input.\n"
      "\n"
      "Options:\n"
      "  --json          one JSON object per file and line, with the keys file,\n"
      "                  ok, load_ms, nodes, reps, triangles, segments, points,\n"
      "                  bbox (null without geometry), area, textures, warnings\n"
      "  --unit m|mm     length unit of the files (default m); sets the import\n"
      "                  unit and ZelVrmlUnit for the run itself\n"
      "  --strict        read exactly as VRML 1.0 defines it and fail on anything\n"
      "                  else (default: read leniently, with warnings)\n"
      "  --all-warnings  list every warning (up to 1000), not the first ten\n"
      "  -h, --help      show this help\n"
      "\n"
      "Exit status: 0 all files loaded, 1 a file could not be read or loaded,\n"
      "2 usage error.\n");
}

// The lambda's copy of the shared pointer keeps the options alive after this function returns;
// CLI11 writes into them during the parse and RunInfo reads them afterwards.
void AddInfoCommand(CLI::App& tool, std::deque<Command>& commands) {
  auto options = std::make_shared<InfoOptions>();
  Command& command = AddCommand(tool, commands, "info", "summarise each file", PrintInfoHelp);
  AddFlag(command, "--json", options->json, "one JSON object per file");
  AddValue(command, "--unit", options->unit, "length unit of the files: m or mm");
  AddReadOptions(command, options->read);
  command.run = [options](const Command& c) { return RunInfo(c, *options); };
}

}  // namespace zeltool
