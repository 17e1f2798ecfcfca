// zelvrml info: loads files and summarises them, as text or as JSON lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/reps.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/scene_stats.h"

namespace zeltool {

namespace {

struct FileReport {
  std::string file;
  bool ok = false;
  double loadMs = 0;
  SceneStats stats;
};

FileReport Summarise(const std::string& path, LengthUnit unit) {
  FileReport report;
  report.file = path;
  if (!CheckReadable(path)) return report;
  Zel3DBagRep* root = LoadScene(path, report.loadMs);
  if (!root) {
    PrintError("cannot load '%s': %s", path.c_str(), DescribeLoadFailure(path).c_str());
    return report;
  }
  report.ok = true;
  CollectGeometry(root, FileUnitScale(unit), report.stats);
  root->Release();
  CountNodes(path, report.stats);
  return report;
}

template <class Count>
std::string JsonCounts(const std::map<std::string, Count>& counts) {
  std::string out = "{";
  bool first = true;
  for (const auto& entry : counts) {
    if (!first) out += ", ";
    first = false;
    out += JsonString(entry.first);
    out += ": ";
    out += std::to_string(entry.second);
  }
  return out + "}";
}

// Three decimals: finer than the timer is worth, and always finite.
std::string FormatMilliseconds(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

void PrintJson(const FileReport& r) {
  const SceneStats& s = r.stats;
  std::string bbox = "null";
  if (s.hasBox) {
    bbox = "[";
    for (int i = 0; i < 6; ++i) {
      if (i) bbox += ", ";
      bbox += FormatFloat(i < 3 ? s.boxMin[i] : s.boxMax[i - 3]);
    }
    bbox += "]";
  }
  std::printf(
      "{\"file\": %s, \"ok\": %s, \"load_ms\": %s, \"nodes\": %s, \"reps\": %s, "
      "\"triangles\": %llu, \"segments\": %llu, \"points\": %llu, \"bbox\": %s, "
      "\"area\": %s, \"textures\": %ld}\n",
      JsonString(r.file).c_str(), r.ok ? "true" : "false", FormatMilliseconds(r.loadMs).c_str(),
      JsonCounts(s.nodes).c_str(), JsonCounts(s.reps).c_str(),
      static_cast<unsigned long long>(s.triangles), static_cast<unsigned long long>(s.segments),
      static_cast<unsigned long long>(s.points), bbox.c_str(), FormatDouble(s.area).c_str(),
      s.textures);
}

template <class Count>
std::string TextCounts(const std::map<std::string, Count>& counts) {
  std::uint64_t total = 0;
  std::string list;
  for (const auto& entry : counts) {
    const std::uint64_t n = static_cast<std::uint64_t>(entry.second);
    total = total > UINT64_MAX - n ? UINT64_MAX : total + n;
    if (!list.empty()) list += ", ";
    list += entry.first + " " + std::to_string(entry.second);
  }
  std::string out = std::to_string(total);
  if (!list.empty()) out += " (" + list + ")";
  return out;
}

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
}

}  // namespace

void PrintInfoHelp() {
  std::printf(
      "Usage: zelvrml info [--json] [--unit m|mm] FILE...\n"
      "\n"
      "Loads each VRML 1.0 file and prints a summary: whether it loaded, the load\n"
      "time, node counts by type (from a parse of the file), rep counts by class,\n"
      "triangles, line segments, points, the world bounding box, the surface area\n"
      "and the number of texture materials. Geometry is counted as a viewer shows\n"
      "the scene, in the file's own length unit.\n"
      "\n"
      "Options:\n"
      "  --json        one JSON object per file and line, with the keys file, ok,\n"
      "                load_ms, nodes, reps, triangles, segments, points, bbox\n"
      "                (null without geometry), area, textures\n"
      "  --unit m|mm   length unit of the files (default m); sets the import\n"
      "                unit and ZelVrmlUnit for the run itself\n"
      "  -h, --help    show this help\n"
      "\n"
      "Exit status: 0 all files loaded, 1 a file could not be read or loaded,\n"
      "2 usage error.\n");
}

int RunInfo(int argc, char** argv) {
  ParsedArgs args;
  if (!ParseArgs("info", argc, argv, {{"--json", false}, {"--unit", true}}, args))
    return kExitUsage;
  if (args.help) {
    PrintInfoHelp();
    return FlushStdout() ? kExitOk : kExitFailure;
  }
  LengthUnit unit = LengthUnit::kMetre;
  if (const std::string* text = args.Value("--unit"))
    if (!ParseLengthUnit(*text, unit))
      return UsageError("info", "unknown unit '%s' (use m or mm)", text->c_str());
  if (args.positional.empty()) return UsageError("info", "no input file");
  const bool json = args.Has("--json");

  ApplyLengthUnit(unit);
  Progress progress(args.positional);
  int status = kExitOk;
  for (size_t i = 0; i < args.positional.size(); ++i) {
    progress.Start(i + 1, args.positional[i]);
    FileReport report = Summarise(args.positional[i], unit);
    progress.Clear();
    if (!report.ok) status = kExitFailure;
    if (json && report.stats.approximate)
      PrintError(
          "%s: bbox and area are approximate: the scene shows its shared parts too often to walk "
          "in full",
          report.file.c_str());
    if (json && report.stats.saturated)
      PrintError("%s: counts stop at %llu: the scene shows more than that", report.file.c_str(),
                 static_cast<unsigned long long>(UINT64_MAX));
    if (json)
      PrintJson(report);
    else
      PrintText(report);
    std::fflush(stdout);
  }
  progress.Clear();
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace zeltool
