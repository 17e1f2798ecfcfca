// zelvrml info: loads files and summarises them, as text or as JSON lines.
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/reps.h"
#include "tools/batch.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/reading.h"
#include "tools/report.h"
#include "tools/scene_stats.h"

namespace zelvrml::tool {

namespace {

// Filled by the parser while the command line is read. The unit stays as text here, and RunInfo
// turns it into a LengthUnit so that a bad value becomes a usage error.
struct InfoOptions {
  bool json = false;
  std::string unit;
  ReadOptions read;
  BatchOptions batch;
};

// What is kept of one file once its scene is gone, and the sole input of both JsonLine and Text.
// For a file that did not load, the geometry counts keep their defaults, while the node counts are
// whatever the load left.
struct FileReport {
  std::string file;
  bool ok = false;
  double loadMs = 0;
  std::uint64_t warnings = 0;
  SceneStats stats;
};

template <class Count>
Json JsonCounts(const std::map<std::string, Count>& counts) {
  // The keys of a map are distinct: appended without the object's own
  // lookup, which goes through every key (a file of 100,000 type names).
  Json out = Json::object();
  // The cast reaches the vector under the insertion-ordered object type. Nothing checks for a
  // repeated key at that level, so a source whose keys could repeat would give an object with the
  // same name twice.
  auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  members.reserve(counts.size());
  for (const auto& entry : counts) members.emplace_back(entry.first, Json(entry.second));
  return out;
}

// Gives a failed file the same keys as a loaded one, so a reader can rely on each key being there;
// its bbox is then null and ok is false.
std::string JsonLine(const FileReport& r) {
  const SceneStats& s = r.stats;
  Json bbox = nullptr;
  if (s.hasBox) {
    bbox = Json::array();
    // Flattens the two corners into one array of six, minimum first: i = 1 reads boxMin[1] and i =
    // 4 reads boxMax[1].
    for (int i = 0; i < 6; ++i) bbox.push_back(JsonFloat(i < 3 ? s.boxMin[i] : s.boxMax[i - 3]));
  }
  Json line;
  line["file"] = r.file;
  line["ok"] = r.ok;
  // Goes through the formatted text and back to a number, so that JSON shows the same rounding as
  // the text summary.
  line["load_ms"] = std::strtod(FormatMilliseconds(r.loadMs).c_str(), nullptr);
  line["nodes"] = JsonCounts(s.nodes);
  line["reps"] = JsonCounts(s.reps);
  line["triangles"] = s.triangles;
  line["segments"] = s.segments;
  line["points"] = s.points;
  line["bbox"] = bbox;
  line["area"] = JsonDouble(s.area);
  line["textures"] = s.textures;
  line["textured_reps"] = s.texturedReps;
  line["warnings"] = r.warnings;
  return JsonText(line) + "\n";
}

// Puts the total first and the single counts after it: {A: 2, B: 3} becomes "5 (A 2, B 3)". An
// empty map gives just "0", without brackets.
template <class Count>
std::string TextCounts(const std::map<std::string, Count>& counts) {
  std::uint64_t total = 0;
  std::string list;
  for (const auto& entry : counts) {
    const std::uint64_t n = static_cast<std::uint64_t>(entry.second);
    // Sticks at the largest value instead of wrapping round. With total at UINT64_MAX - 2 and n =
    // 5, total is above UINT64_MAX - 5, so the sum becomes UINT64_MAX; the comparison itself
    // cannot overflow.
    total = total > UINT64_MAX - n ? UINT64_MAX : total + n;
    if (!list.empty()) list += ", ";
    list += entry.first + " " + std::to_string(entry.second);
  }
  std::string out = std::to_string(total);
  if (!list.empty()) out += " (" + list + ")";
  return out;
}

// printf into a string.
void Append(std::string& out, const char* format, ...) ZELTOOL_PRINTF(2, 3);
// Formats twice: the first pass only measures, the second writes into the grown string. A va_list
// cannot be read again after vsnprintf has used it, hence the copy for the measuring pass.
void Append(std::string& out, const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative n is a formatting error and zero is an empty result; both leave the string as it
  // was, and args is still ended below.
  if (n > 0) {
    const size_t at = out.size();
    // vsnprintf also writes a terminating zero, so one more byte is made room for and then cut
    // off. For "abc" the string grows by 4 and ends up 3 longer.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, args);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(args);
}

std::string Text(const FileReport& r) {
  std::string out;
  // A failed file gets this one line; its counts and warnings appear only in the JSON form.
  if (!r.ok) {
    Append(out, "%s: failed\n", r.file.c_str());
    return out;
  }
  const SceneStats& s = r.stats;
  Append(out, "%s: loaded in %s ms\n", r.file.c_str(), FormatMilliseconds(r.loadMs).c_str());
  Append(out, "  nodes:     %s\n", TextCounts(s.nodes).c_str());
  Append(out, "  reps:      %s\n", TextCounts(s.reps).c_str());
  Append(out, "  triangles: %llu, segments: %llu, points: %llu%s\n",
         static_cast<unsigned long long>(s.triangles), static_cast<unsigned long long>(s.segments),
         static_cast<unsigned long long>(s.points),
         s.saturated ? " (at least: too many to count)" : "");
  // One suffix for both the box and the area, as the two come from the same walk of the scene.
  const char* approximate = s.approximate ? " (approximate)" : "";
  if (s.hasBox)
    Append(out, "  bbox:      %s %s %s .. %s %s %s%s\n", FormatFloat(s.boxMin[0]).c_str(),
           FormatFloat(s.boxMin[1]).c_str(), FormatFloat(s.boxMin[2]).c_str(),
           FormatFloat(s.boxMax[0]).c_str(), FormatFloat(s.boxMax[1]).c_str(),
           FormatFloat(s.boxMax[2]).c_str(), approximate);
  else
    Append(out, "  bbox:      none (no geometry)\n");
  Append(out, "  area:      %s%s\n", FormatDouble(s.area).c_str(), approximate);
  Append(out, "  textures:  %ld\n", s.textures);
  Append(out, "  textured:  %ld reps\n", s.texturedReps);
  Append(out, "  warnings:  %llu\n", static_cast<unsigned long long>(r.warnings));
  return out;
}

// Checks the whole command line before it loads anything. The helpers return zero to carry on, and
// any other value is passed up as the exit status.
int RunInfo(const Command& command, const InfoOptions& options) {
  if (int status = ApplyMessageOptions("info", options.read)) return status;
  LengthUnit unit = LengthUnit::kMetre;
  if (Given(command, "--unit") && !ParseLengthUnit(options.unit, unit))
    return UsageError("info", "unknown unit '%s' (use m or mm)", options.unit.c_str());
  std::vector<std::string> all;
  if (int status = ListInputs("info", command, options.batch, all)) return status;
  // Tested before the shard is taken: no input at all is a usage error, but a shard that happens
  // to get no file still goes on to RunBatch with an empty list.
  if (all.empty()) return UsageError("info", "no input file");
  Shard shard;
  int jobs = 1;
  if (int status = BatchSettings("info", command, options.batch, shard, jobs)) return status;
  std::vector<std::string> files;
  for (size_t i : ShardPositions(all.size(), shard)) files.push_back(all[i]);
  const ReadSettings settings = SettingsOf(options.read);

  // Has to come before the batch, because the callback asks FileUnitScale for the scale and is not
  // handed the unit itself.
  ApplyLengthUnit(unit);
  return RunBatch(files, jobs, "loaded", [&](size_t i, FileOutcome& outcome) {
    const std::string& path = files[i];
    FileReport report;
    report.file = path;
    double statsMs = 0;
    {
      // The log and the load result live only in this block. Whatever the report needs must be
      // taken out before it closes, since the output is put together after it.
      MessageLog log;
      LoadResult result;
      LoadInput(path, settings, log, result);
      ReportMessages(path, log, settings, result);
      report.ok = result.root != nullptr;
      report.loadMs = result.loadMs;
      report.warnings = log.Warnings();
      // Moves the map over without copying it. This comes before the test of the root, so a failed
      // load can still report node counts.
      report.stats.nodes.swap(result.nodeCounts);
      const auto start = std::chrono::steady_clock::now();
      if (result.root) CollectGeometry(result.root, FileUnitScale(), report.stats);
      statsMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
      if (IsVerbose() && result.opened)
        Report(Severity::kNote, path, 0, "load %s ms, count %s ms",
               FormatMilliseconds(report.loadMs).c_str(), FormatMilliseconds(statsMs).c_str());
    }
    outcome.ok = report.ok;
    // The JSON object has no key for an approximate or capped result, so these two go out as
    // notes; Text marks them in the summary itself.
    if (options.json && report.stats.approximate)
      Report(Severity::kNote, path, 0,
             "bbox and area are approximate: the scene shows its shared parts too often to walk "
             "in full");
    if (options.json && report.stats.saturated)
      Report(Severity::kNote, path, 0, "counts stop at %llu: the scene shows more than that",
             static_cast<unsigned long long>(UINT64_MAX));
    outcome.out = options.json ? JsonLine(report) : Text(report);
  });
}

}  // namespace

void PrintInfoHelp() {
  std::printf(
      "Usage: zelvrml info [OPTIONS] FILE...\n"
      "\n"
      "Loads each VRML 1.0 file and prints a summary: whether it loaded, the load\n"
      "time, node counts by type (from the load's own parse), rep counts by class,\n"
      "triangles, line segments, points, the world bounding box, the surface area,\n"
      "the number of distinct texture images and of the reps that carry one, and\n"
      "the number of warnings. Geometry is counted as a viewer shows the scene,\n"
      "in the file's own length unit. FILE '-' is standard input.\n"
      "\n"
      "Options:\n"
      "  --json             one JSON object per file and line, with the keys file,\n"
      "                     ok, load_ms, nodes, reps, triangles, segments, points,\n"
      "                     bbox (null without geometry), area, textures,\n"
      "                     textured_reps, warnings\n"
      "  --unit m|mm        length unit of the files (default m); sets the import\n"
      "                     unit and ZelVrmlUnit for the run itself\n"
      "  --strict           read exactly as VRML 1.0 defines it and fail on\n"
      "                     anything else (default: read leniently, with warnings)\n"
      "  --all-warnings     list every warning (up to 1000), not the first ten\n");
  // The shared options are printed between the two pieces of this text, so a new option of this
  // command belongs in the first piece.
  PrintCommonOptionsHelp(18, true, false);
  std::printf(
      "  -h, --help         show this help\n"
      "\n"
      "Exit status: 0 all files loaded, 1 a file could not be read or loaded (or\n"
      "a warning with --fail-on-warning), 2 usage error.\n");
}

void AddInfoCommand(CLI::App& tool, std::deque<Command>& commands) {
  // The parser writes into these fields after this function has returned, and RunInfo reads them
  // later still. The copy of the pointer in command.run keeps them alive until then.
  auto options = std::make_shared<InfoOptions>();
  Command& command = AddCommand(tool, commands, "info", "summarise each file", PrintInfoHelp);
  AddFlag(command, "--json", options->json, "one JSON object per file");
  AddValue(command, "--unit", options->unit, "length unit of the files: m or mm");
  AddReadOptions(command, options->read);
  AddBatchOptions(command, options->batch, false);
  command.run = [options](const Command& c) { return RunInfo(c, *options); };
}

}  // namespace zelvrml::tool
