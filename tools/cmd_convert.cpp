// zelvrml convert: loads files and saves them again, as VRML 1.0 or in
// another format chosen by the target's extension.
//
// The save writes through the library's output file: a regular target is
// replaced only once the whole file was written, a symbolic link is written
// through, a FIFO or a device is written directly, and "-" is standard
// output.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/save_options.h"
#include "export/save.h"
#include "formats/save_formats.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tools/batch.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/out_dir.h"
#include "tools/output.h"
#include "tools/reading.h"
#include "tools/report.h"
#include "tools/scene_stats.h"

namespace zelvrml::tool {

namespace {

// Bags are written in full wherever they are shown, so a scene whose shared
// bags nest (each used ten times by the one above) would make a file of
// billions of lines from a small input. A scene showing more reps than this
// is not written.
constexpr std::uint64_t kMaxWrittenReps = 50000000;

// A new format needs a row in kFormats, or ExtensionOf and FormatNameOf give "" for it. It also
// needs a branch in SaveOtherFormat, where whatever is not STL, PLY or OBJ is written as glTF, and
// a look at WritesSideFiles and CheckTarget.
enum class Format { kVrml, kGlb, kGltf, kObj, kStl, kPly };

// One row serves both lookups: --format is compared with the name, a target's extension with the
// extension.
struct FormatName {
  const char* name;       // for --format
  const char* extension;  // of its files
  Format format;
};

// The first entry of a format gives the extension of its files.
const FormatName kFormats[] = {
    {"wrl", ".wrl", Format::kVrml}, {"vrml", ".vrml", Format::kVrml},
    {"glb", ".glb", Format::kGlb},  {"gltf", ".gltf", Format::kGltf},
    {"obj", ".obj", Format::kObj},  {"stl", ".stl", Format::kStl},
    {"ply", ".ply", Format::kPly},
};

// Used in messages and help. This list and the next are kept by hand beside kFormats; the second
// VRML spelling, "vrml" and ".vrml", is accepted without being listed.
constexpr const char kFormatList[] = "wrl, glb, gltf, obj, stl or ply";
constexpr const char kExtensionList[] = ".wrl, .glb, .gltf, .obj, .stl, .ply";

// The scan stops at the first row, so kVrml gives ".wrl" and not ".vrml"; OutputName relies on
// this when it renames "a.wrz".
const char* ExtensionOf(Format format) {
  for (const FormatName& f : kFormats)
    if (f.format == format) return f.extension;
  return "";
}

// The path through which a writer that takes a file name writes standard
// output: the output file class writes a pipe or a terminal directly and a
// regular file through the link.
constexpr const char kStandardOutputPath[] = "/dev/stdout";

// The comparison is exact, so "--format GLB" finds nothing and becomes a usage error. The result
// points into kFormats and stays valid for the whole run.
const FormatName* FormatByName(const std::string& name) {
  for (const FormatName& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

// Expects lower case with the dot, as LowerExtension returns it, which is how "OUT.GLB" still
// finds its row. An empty extension matches no row.
const FormatName* FormatByExtension(const std::string& extension) {
  for (const FormatName& f : kFormats)
    if (extension == f.extension) return &f;
  return nullptr;
}

// An empty string here does not tell "not given" from "given as empty", so RunConvert asks Given()
// before it uses unit, up, format, outDir or keepTree.
struct ConvertOptions {
  bool edges = false;
  bool separateBuffer = false;
  bool textureFiles = false;
  bool json = false;
  bool allowEmpty = false;
  bool noNames = false;
  std::string unit;
  std::string up;
  std::string outDir;
  std::string keepTree;
  std::string format;
  ReadOptions read;
  BatchOptions batch;
};

// One input and its target. The default format stands when the target is a stream such as "-" and
// no --format was given.
struct Job {
  std::string input;
  std::string output;
  Format format = Format::kVrml;
};

// Gives the first name in the table, so "--format vrml" shows up as "wrl" in the JSON line and in
// the content check.
const char* FormatNameOf(Format format) {
  for (const FormatName& f : kFormats)
    if (f.format == format) return f.name;
  return "";
}

// Whether a format writes files beside its output (whose names come from
// the output's name without its extension).
bool WritesSideFiles(Format format, const ConvertOptions& options) {
  // RunConvert uses this to look for clashing side files. CheckTarget tests the same three cases
  // for stream targets, so a change to one belongs in the other too.
  return format == Format::kObj || (format == Format::kGltf && options.separateBuffer) ||
         (format == Format::kVrml && options.textureFiles);
}

// Why a save into an output file failed: the writer's own reason when it
// gave one, else the output file's.
std::string SaveError(const ZelOutputFile& out, const std::string& output) {
  const char* reason = ZelSaveFormatsLastError();
  if (reason && *reason) return reason;
  return OutputError(out, output);
}

void CannotWrite(const std::string& output, const std::string& reason) {
  Report(Severity::kError, output, 0, "cannot write: %s", reason.c_str());
}

// Open, write, then commit: success is returned only after Commit has succeeded. Unlike the other
// writers, this one takes its failure reasons from the output file alone and does not ask
// ZelSaveFormatsLastError.
bool SaveVrml(Zel3DBagRep* root, const Job& job, bool edges) {
  ZelOutputFile out;
  if (!out.Open(job.output.c_str(), true)) {
    CannotWrite(job.output, OutputError(out, job.output));
    return false;
  }
  ZelRep* reps[] = {root};
  // The short circuit matters: after a failed write Commit is not reached, so an incomplete file
  // does not take the target's place.
  if (ZelSaveVrmlToOutput(reps, 1, nullptr, &out, edges ? 1 : 0) != 0 || !out.Commit()) {
    // The reason is copied out before Discard is called on the same object.
    const std::string reason = OutputError(out, job.output);
    out.Discard();
    CannotWrite(job.output, reason);
    return false;
  }
  return true;
}

// STL and PLY go into an output file of the tool's (standard output, a
// FIFO or a file alike); the glTF and OBJ writers open their files by name,
// and a file target is tried first (and left as it was) so that a target
// that cannot be written gets its reason.
bool SaveIntoOutput(Zel3DBagRep* root, const Job& job) {
  ZelOutputFile out;
  if (!out.Open(job.output.c_str(), true)) {
    CannotWrite(job.output, OutputError(out, job.output));
    return false;
  }
  ZelRep* reps[] = {root};
  int failed = 0;
  // Stays 0 for PLY, so the warning about left-out lines and points can come from an STL save
  // only.
  long long skipped = 0;
  if (job.format == Format::kPly) {
    failed = ZelSavePlyToOutput(reps, 1, &out, 0);
  } else {
    failed = ZelSaveStlToOutput(reps, 1, &out, 0);
    skipped = ZelStlLastSkippedCount();  // this thread's save
  }
  // SaveError is asked here because the writer may have given up for a reason of its own while the
  // output file itself had no trouble.
  if (failed != 0 || !out.Commit()) {
    const std::string reason = SaveError(out, job.output);
    out.Discard();
    CannotWrite(job.output, reason);
    return false;
  }
  // Comes after the commit, so a failed save reports its error without this warning as well.
  if (skipped > 0)
    Report(Severity::kWarning, job.output, 0,
           "%lld line segments and points left out (STL holds triangles only)", skipped);
  return true;
}

// glTF gets every camera of the file, each on a node of its own, the first
// the default view.
bool SaveOtherFormat(Zel3DBagRep* root, const Job& job, const ConvertOptions& options,
                     const std::vector<ZelVrmlCamera>& cameras) {
  if (job.format == Format::kStl || job.format == Format::kPly) {
    if (!SaveIntoOutput(root, job)) return false;
  } else {
    const bool standardOutput = job.output == kStandardStream;
    // Streams are not probed: opening and closing a FIFO just to test it could show its reader an
    // end of file before any data came.
    if (!standardOutput && !IsStreamTarget(job.output)) {
      ZelOutputFile probe;
      if (!probe.Open(job.output.c_str())) {
        CannotWrite(job.output, OutputError(probe, job.output));
        return false;
      }
      // The probe writes nothing and is dropped before the real writer opens the same path. The
      // writer can still fail after a good probe, which the test of failed below handles.
      probe.Discard();
    }
    // These writers take a file name, and to them "-" would be an ordinary one, so standard output
    // is handed over as a path.
    const ZelUnicodeString target(standardOutput ? kStandardOutputPath : job.output.c_str());
    ZelRep* reps[] = {root};
    int failed = 0;
    if (job.format == Format::kObj) {
      failed = ZelSaveObj(reps, 1, target, 0);
    } else {
      // The vector has to outlive the save call, which gets a pointer into it. A scene without
      // cameras passes a null pointer and a count of 0.
      const std::vector<ZelSaveCamera> saved = ZelSaveCamerasOf(cameras);
      failed = ZelSaveGltfWithCameras(reps, 1, nullptr, saved.empty() ? nullptr : saved.data(),
                                      static_cast<int>(saved.size()), target,
                                      options.separateBuffer ? ZEL_GLTF_SEPARATE_BUFFER : 0);
    }
    // The writer's reason may be null or empty; the general text then stands in, so that the
    // "cannot write" line is not left without one.
    if (failed) {
      const char* reason = ZelSaveFormatsLastError();
      CannotWrite(job.output,
                  reason && *reason ? reason : "the file could not be written completely");
      return false;
    }
  }
  return true;
}

// The cameras go along for the formats other than VRML, and of those only the glTF branch uses
// them.
bool SaveScene(const LoadResult& loaded, const Job& job, const ConvertOptions& options) {
  if (job.format == Format::kVrml) return SaveVrml(loaded.root, job, options.edges);
  return SaveOtherFormat(loaded.root, job, options, loaded.cameras);
}

// Uses the steady clock, so a change of the system time during a run does not distort the result.
std::string Milliseconds(std::chrono::steady_clock::time_point since) {
  return FormatMilliseconds(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
}

// Loads and saves one file; fills the result of the file's JSON line.
struct Converted {
  bool ok = false;
  // Counted only under --json, and left at 0 when the file was skipped or did not get as far as
  // the count.
  std::uint64_t triangles = 0;
};

// Loads, checks the size, checks that the format gets something, then saves. Each early return
// leaves ok false, and the output has not been opened by then, so an existing target stays
// untouched.
Converted ConvertFile(const Job& job, const ReadSettings& settings, const ConvertOptions& options) {
  Converted done;
  MessageLog log;
  LoadResult result;
  // The log collects the load's messages and, after the Clear further down, those of the save.
  LoadInput(job.input, settings, log, result);
  ReportMessages(job.input, log, settings, result);
  if (!result.root) return done;
  const auto counting = std::chrono::steady_clock::now();
  // Done before the geometry count and the save, so a scene that is refused costs neither. With
  // bags nested so that each is shown ten times by the one above, seven levels come to about 10
  // million and pass, while eight pass 100 million and are refused. Exactly kMaxWrittenReps is
  // still written.
  const std::uint64_t shown = CountShownReps(result.root);
  if (shown > kMaxWrittenReps) {
    // The text is fixed apart from two numbers of at most 20 digits each, so it fits the buffer.
    char reason[256];
    std::snprintf(reason, sizeof reason,
                  "the scene shows %llu reps through its shared parts, more than the %llu that a "
                  "converted file may hold",
                  static_cast<unsigned long long>(shown),
                  static_cast<unsigned long long>(kMaxWrittenReps));
    CannotWrite(job.output, reason);
    return done;
  }
  // The triangle count appears in the JSON line alone, so the walk over the geometry is saved
  // otherwise.
  if (options.json) {
    SceneStats stats;
    CollectGeometry(result.root, FileUnitScale(), stats);
    done.triangles = stats.triangles;
  }
  // Taken now, although it is printed after the save, so that the content check and the save are
  // not part of it. Under --json it includes the geometry count.
  const std::string countMs = Milliseconds(counting);
  // The answer depends on the format: a scene of lines alone has nothing for STL but can be
  // written as PLY. Testing before the save means that no empty file is made.
  if (!options.allowEmpty) {
    std::string nothing;
    ZelRep* reps[] = {result.root};
    if (!ZelSceneHasContentFor(reps, 1, FormatNameOf(job.format), &nothing)) {
      Report(Severity::kError, job.output, 0, "%s (--allow-empty writes the file all the same)",
             nothing.c_str());
      return done;
    }
  }
  // The load's messages were reported above under the input's name. Without this they would appear
  // again below, under the output's name.
  log.Clear();
  const auto saving = std::chrono::steady_clock::now();
  done.ok = SaveScene(result, job, options);
  // What the writers had to say about the output (an image that could not
  // be written beside it, for instance).
  // The reason of a failed save comes as an error message too: it is shown
  // once, in the "cannot write" line.
  const char* failure = ZelSaveFormatsLastError();
  // Left empty when the save succeeded, for VRML, and when the writer gave no reason; the loop
  // below then shows every kept message. If a PLY save fails with reason R, an error message whose
  // text is exactly R is dropped, since "cannot write: R" has been shown, but a warning with that
  // text still appears.
  const std::string reason = !done.ok && job.format != Format::kVrml && failure ? failure : "";
  for (const ToolMessage& m : log.Kept())
    if (m.severity == ZEL_VRML_WARNING || reason.empty() || m.text != reason)
      Report(m.severity == ZEL_VRML_WARNING ? Severity::kWarning : Severity::kError, job.output, 0,
             "%s", m.text.c_str());
  if (log.Omitted() > 0) {
    // The log gives only a number for the messages it did not keep, so they are all counted as
    // warnings.
    CountWarnings(log.Omitted());
    Report(Severity::kNote, job.output, 0, "and %llu more messages",
           static_cast<unsigned long long>(log.Omitted()));
  }
  if (IsVerbose())
    Report(Severity::kNote, job.input, 0, "load %s ms, count %s ms, save %s ms",
           FormatMilliseconds(result.loadMs).c_str(), countMs.c_str(),
           Milliseconds(saving).c_str());
  return done;
}

// What a format can write to: OBJ and a .gltf with its buffer beside it
// write files beside the target, so they need a file; the glTF writer tells
// JSON from binary by the name; binary data is not written to a terminal.
int CheckTarget(const Job& job, const ConvertOptions& options) {
  // Called for each job of this run before anything is loaded or written, so a bad target among
  // many stops the run while all outputs are still as they were.
  const char* name = job.output.c_str();
  const bool stream = IsStreamTarget(job.output);
  const bool writesBeside = job.format == Format::kObj ||
                            (job.format == Format::kGltf && options.separateBuffer) ||
                            (job.format == Format::kVrml && options.textureFiles);
  // Side files take their names from the output's, and a stream has none to give. The message
  // names the option for VRML and the extension for the others, as OBJ does this by itself.
  if (stream && writesBeside)
    return UsageError("convert",
                      "'%s' writes files beside its output: it needs an output file, "
                      "not '%s'",
                      job.format == Format::kVrml ? "--texture-files" : ExtensionOf(job.format),
                      name);
  // Case does not matter, so "A.GLTF" counts as well. Since "-" has no extension, glTF JSON cannot
  // go to standard output; binary glTF can.
  const bool gltfByName = LowerExtension(job.output) == ExtensionOf(Format::kGltf);
  if (job.format == Format::kGltf && !gltfByName)
    return UsageError("convert",
                      "glTF JSON is written to a name ending in .gltf, not '%s' (use "
                      "--format glb for binary glTF)",
                      name);
  // The reverse case: "--format glb x.gltf" would have the writer choose JSON from the name,
  // against the format asked for.
  if (job.format == Format::kGlb && gltfByName)
    return UsageError("convert", "binary glTF is not written to a name ending in .gltf: '%s'",
                      name);
  if (options.separateBuffer && job.format != Format::kGltf)
    return UsageError("convert", "'--separate-buffer' is for .gltf targets, not '%s'", name);
  // VRML, OBJ and .gltf are text and may be shown on a terminal.
  const bool binary =
      job.format == Format::kGlb || job.format == Format::kStl || job.format == Format::kPly;
  // A pipe or a redirected standard output is let through; only a terminal is refused.
  if (binary && WritesStandardOutput(job.output) && isatty(STDOUT_FILENO))
    return UsageError("convert", "not writing binary %s data to a terminal",
                      ExtensionOf(job.format));
  return kExitOk;
}

// The name of an input's output in --out-dir: its name (or its path under
// --keep-tree's root), a compressed input giving an uncompressed name
// ("a.wrl.gz" and "a.wrz" become "a.wrl"), and the extension of --format
// when given.
std::string OutputName(std::string name, const FormatName* forced) {
  // Read once from the original name, so at most one of the two steps below applies. With --format
  // glb, "a.wrl.gz" becomes "a.wrl" and then "a.glb"; "a.wrz" takes the same way.
  const std::string compressed = LowerExtension(name);
  // The lower-case extension is used for its length only, so the rest keeps its case: "A.WRL.GZ"
  // becomes "A.WRL".
  if (compressed == ".gz") name.erase(name.size() - compressed.size());
  if (compressed == ".wrz")
    name.replace(name.size() - compressed.size(), compressed.size(), ExtensionOf(Format::kVrml));
  if (forced) {
    const std::string extension = LowerExtension(name);
    // A name without an extension is simply extended: "a" becomes "a.glb".
    if (!extension.empty()) name.erase(name.size() - extension.size());
    name += ExtensionOf(forced->format);
  }
  return name;
}

// The output without its extension: the stem of its side files.
std::string SideFileStem(const std::string& output) {
  // "out/a.obj" gives "out/a", and an output without an extension is its own stem.
  const std::string extension = LowerExtension(output);
  return output.substr(0, output.size() - extension.size());
}

// Works in three stages: read the options, build the list of jobs and check it as a whole, then
// apply the process-wide settings and run the batch. Usage errors all belong to the first two
// stages, so they are found before a folder is made or a file written.
int RunConvert(const Command& command, const ConvertOptions& options) {
  if (int status = ApplyMessageOptions("convert", options.read)) return status;
  LengthUnit unit = LengthUnit::kMetre;
  // Parsed only when given, so "--unit ''" is an error and does not quietly mean metres.
  if (Given(command, "--unit") && !ParseLengthUnit(options.unit, unit))
    return UsageError("convert", "unknown unit '%s' (use m or mm)", options.unit.c_str());
  int upAxis = ZEL_VRML_UP_Y;
  if (Given(command, "--up")) {
    // "y" needs no action, as it is the default above. The comparison is exact: "Z" is refused.
    if (options.up == "z")
      upAxis = ZEL_VRML_UP_Z;
    else if (options.up != "y")
      return UsageError("convert", "unknown up axis '%s' (use y or z)", options.up.c_str());
  }
  // Null means that --format was not given and the target decides; the assignment inside the
  // condition below fills it otherwise.
  const FormatName* forced = nullptr;
  if (Given(command, "--format") && !(forced = FormatByName(options.format)))
    return UsageError("convert", "unknown format '%s' (use %s)", options.format.c_str(),
                      kFormatList);
  const bool outDir = Given(command, "--out-dir");
  const bool keepTree = Given(command, "--keep-tree");
  Shard shard;
  int threads = 1;
  if (int status = BatchSettings("convert", command, options.batch, shard, threads)) return status;

  std::vector<Job> jobs;
  std::vector<std::string> inputs;
  if (outDir) {
    if (options.outDir.empty()) return UsageError("convert", "empty folder name for '--out-dir'");
    if (keepTree && options.keepTree.empty())
      return UsageError("convert", "empty folder name for '--keep-tree'");
    if (int status = ListInputs("convert", command, options.batch, inputs)) return status;
    if (inputs.empty()) return UsageError("convert", "no input file");
    // Both maps cover the whole list and not just this shard's part, so every shard of a run
    // refuses the same clash, even when the two inputs would go to different shards.
    std::map<std::string, std::string> targets;  // output -> input
    std::map<std::string, std::string> stems;    // side-file stem -> input
    for (const std::string& input : inputs) {
      std::string name = BaseName(input);
      // Standard input and paths that end in a folder give no name for a file in the output
      // folder.
      if (name.empty() || name == "/" || name == "." || name == ".." || input == kStandardStream)
        return UsageError("convert", "'%s' does not name a file", input.c_str());
      // On success name is replaced by the path below the root: with root "r", "r/a/b.wrl" gives
      // "a/b.wrl", and the output keeps that folder.
      if (keepTree && !PathUnder(options.keepTree, input, name))
        return UsageError("convert", "'%s' is not inside the '--keep-tree' folder '%s'",
                          input.c_str(), options.keepTree.c_str());
      Job job;
      job.input = input;
      job.output = JoinPath(options.outDir, OutputName(name, forced));
      // Without --format the outputs in a folder are VRML, whatever extension the input had; the
      // extension is not looked up here.
      job.format = forced ? forced->format : Format::kVrml;
      // emplace leaves an existing entry alone, so on a clash the iterator leads to the earlier
      // input. "x/a.wrl" and "y/a.wrl" clash this way without --keep-tree, and so does an input
      // listed twice.
      auto inserted = targets.emplace(job.output, input);
      if (!inserted.second)
        return UsageError("convert", "'%s' and '%s' would both be written to '%s'",
                          inserted.first->second.c_str(), input.c_str(), job.output.c_str());
      if (WritesSideFiles(job.format, options)) {
        // Different outputs can still share a stem: with --texture-files, "a.wrl" and "a.vrml" are
        // two targets, but their images would be named from the same "a".
        auto stem = stems.emplace(SideFileStem(job.output), input);
        if (!stem.second)
          return UsageError("convert",
                            "'%s' and '%s' would write side files of the same names ('%s...')",
                            stem.first->second.c_str(), input.c_str(), stem.first->first.c_str());
      }
      jobs.push_back(job);
    }
  } else {
    if (keepTree) return UsageError("convert", "'--keep-tree' goes with '--out-dir'");
    for (const char* option : {"--files-from", "--shard"})
      if (Given(command, option))
        return UsageError("convert", "'%s' goes with '--out-dir'", option);
    const std::vector<std::string>& files = command.files;
    if (files.size() < 2) return UsageError("convert", "need an input and an output file");
    if (files.size() > 2)
      return UsageError("convert", "too many files (use --out-dir DIR for several inputs)");
    Job job;
    job.input = files[0];
    job.output = files[1];
    // The single input goes into the list as well, because the test against overwriting inputs
    // below works on it.
    inputs.push_back(job.input);
    struct stat info;
    // stat follows links, so a link to a folder is refused too; a target that does not exist yet
    // passes. This is a failure (status 1), not a usage error.
    if (stat(job.output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      CannotWrite(job.output, std::strerror(EISDIR));
      return kExitFailure;
    }
    // The order of precedence: --format, then the target's extension, then VRML for a stream.
    // "out.xyz" without --format is therefore refused, while "-" is written as VRML.
    if (forced) {
      job.format = forced->format;
    } else if (const FormatName* byName = FormatByExtension(LowerExtension(job.output))) {
      job.format = byName->format;
    } else if (!IsStreamTarget(job.output)) {
      return UsageError("convert",
                        "cannot tell the format of '%s' from its extension (%s; or --format %s)",
                        job.output.c_str(), kExtensionList, kFormatList);
    }
    jobs.push_back(job);
  }
  std::vector<Job> mine;
  for (size_t i : ShardPositions(jobs.size(), shard)) mine.push_back(jobs[i]);
  for (const Job& job : mine) {
    if (int status = CheckTarget(job, options)) return status;
    // The JSON lines and the converted file would be mixed in one stream.
    if (options.json && WritesStandardOutput(job.output))
      return UsageError("convert", "'--json' writes standard output: the output cannot be '%s'",
                        job.output.c_str());
  }
  {
    std::vector<std::string> outputs;
    for (const Job& job : mine) outputs.push_back(job.output);
    // Compares this shard's outputs with the inputs of all shards, because another shard may still
    // have to read the file that would be replaced.
    if (int status = RefuseInputsAsOutputs("convert", inputs, outputs)) return status;
  }
  const ReadSettings settings = SettingsOf(options.read);

  // This and the calls below set state shared by the whole process, the environment included. They
  // have to be finished before RunBatch may start threads, as changing them during a load or save
  // would affect files in progress.
  ApplyLengthUnit(unit);
  ZelSetVrmlSaveTextureFiles(options.textureFiles ? 1 : 0);
  ZelSetVrmlSaveNames(options.noNames ? 0 : 1);
  ZelSetVrmlSaveUpAxis(upAxis);
  // errno is read straight after the failed call, before anything else can change it.
  if (outDir && !MakeDirectories(options.outDir)) {
    PrintError("cannot create folder '%s': %s", options.outDir.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  // Has to be in place before the batch opens its first output.
  InstallInterruptCleanup();
  // Runs parallel to mine, so the callback's index i finds the job of the same input.
  std::vector<std::string> names;
  for (const Job& job : mine) names.push_back(job.input);
  return RunBatch(names, threads, "converted", [&](size_t i, FileOutcome& outcome) {
    const Job& job = mine[i];
    ResetFileWarnings();
    const auto start = std::chrono::steady_clock::now();
    Converted done;
    // Existence is enough: neither the content nor the age of the output is compared. A stream
    // target exists beforehand and is not skipped for that. access follows links, so a link that
    // leads nowhere counts as missing.
    const bool skip = options.batch.skipExisting && !IsStreamTarget(job.output) &&
                      access(job.output.c_str(), F_OK) == 0;
    if (skip) {
      if (IsVerbose()) Report(Severity::kNote, job.output, 0, "exists: left as it is");
      // A skipped file counts as a success, and its JSON line has "ok" true, "skipped" true and 0
      // triangles.
      done.ok = true;
    } else if (keepTree && !MakeDirectories(DirName(job.output))) {
      Report(Severity::kError, job.output, 0, "cannot create folder '%s': %s",
             DirName(job.output).c_str(), std::strerror(errno));
    } else {
      done = ConvertFile(job, settings, options);
    }
    outcome.ok = done.ok;
    outcome.skipped = skip;
    if (options.json) {
      // Built after the conversion because the warnings and the first error are those gathered
      // while this file was reported on.
      Json line;
      line["input"] = job.input;
      line["output"] = job.output;
      line["ok"] = done.ok;
      line["format"] = FormatNameOf(job.format);
      // Covers the whole handling of the file from load to save, unlike the separate times shown
      // when verbose.
      line["seconds"] = JsonDouble(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      line["triangles"] = done.triangles;
      line["warnings"] = FileWarnings();
      line["error"] = FileFirstError().empty() ? Json(nullptr) : Json(FileFirstError());
      line["skipped"] = skip;
      outcome.out = JsonText(line) + "\n";
    } else if (done.ok && !skip && !WritesStandardOutput(job.output)) {
      // Otherwise standard output carries the file itself.
      outcome.out = job.input + " -> " + job.output + "\n";
    }
  });
}

}  // namespace

// The first text is a printf format with one argument, kFormatList; a literal percent sign added
// to it must be doubled.
void PrintConvertHelp() {
  std::printf(
      "Usage: zelvrml convert [OPTIONS] IN OUT\n"
      "  or:  zelvrml convert [OPTIONS] --out-dir DIR IN...\n"
      "\n"
      "Loads each VRML 1.0 file and saves the scene again, in the format of the\n"
      "target's extension: .wrl (VRML 1.0), .glb (binary glTF 2.0), .gltf (glTF\n"
      "JSON with the buffer inside), .obj (Wavefront OBJ with its .mtl and\n"
      "texture images beside it), .stl (binary STL: triangles only) or .ply\n"
      "(binary PLY: vertices with normals and colours, faces, edges). The\n"
      "converted file keeps the input's coordinates, and the DEF names of the\n"
      "scene; glTF also gets every camera of the input, each on a node of its\n"
      "own, the first one the default view. A regular target is replaced only\n"
      "when the whole file was written; a symbolic link is written through; a\n"
      "FIFO or a device is written directly. An output is never one of the\n"
      "inputs, and the side files of two outputs never share names. A scene from\n"
      "which the format gets nothing (no geometry, or only lines and points for\n"
      "STL) writes no file and fails. IN '-' is standard input, OUT '-' standard\n"
      "output (VRML unless --format says otherwise). Prints 'IN -> OUT' for each\n"
      "file written.\n"
      "\n"
      "Options:\n"
      "  --format F         write format F (%s) whatever the\n"
      "                     target's name\n"
      "  --out-dir DIR      write each input to DIR under its own file name, with\n"
      "                     the extension of --format when given (DIR is created\n"
      "                     when missing)\n"
      "  --keep-tree ROOT   with --out-dir: each output keeps the input's path\n"
      "                     under the folder ROOT (DIR/a/b.wrl for ROOT/a/b.wrl)\n"
      "  --json             one JSON object per file and line instead of 'IN ->\n"
      "                     OUT': input, output, ok, format, seconds, triangles,\n"
      "                     warnings, error (null or the first error), skipped\n"
      "  --allow-empty      write the file even when the format gets nothing from\n"
      "                     the scene\n"
      "  --up y|z           the up axis of the files (default y, VRML's own); z\n"
      "                     turns a Z-up model to Y-up in the output\n"
      "  --no-names         VRML: write generated DEF names, not the scene's own\n"
      "  --edges            VRML: save the edges of surfaces and wires as well\n"
      "  --texture-files    VRML: write texture images as files beside the\n"
      "                     output, named in the file (default: inline images)\n"
      "  --separate-buffer  .gltf: write the buffer beside it as a .bin file\n"
      "  --unit m|mm        length unit of the files (default m, VRML's own unit);\n"
      "                     sets the import unit and ZelVrmlUnit for the run itself\n"
      "  --strict           read exactly as VRML 1.0 defines it and fail on\n"
      "                     anything else (default: read leniently, with warnings)\n"
      "  --all-warnings     list every warning (up to 1000), not the first ten\n",
      kFormatList);
  // The last argument goes with the true that AddConvertCommand gives AddBatchOptions.
  PrintCommonOptionsHelp(18, true, true);
  std::printf(
      "  -h, --help         show this help\n"
      "\n"
      "--files-from and --shard go with --out-dir.\n"
      "\n"
      "Exit status: 0 all files converted, 1 a file could not be read, loaded\n"
      "or written, or gave nothing to write (or a warning with\n"
      "--fail-on-warning), 2 usage error (also an unknown target extension, or\n"
      "an output that is one of the inputs).\n");
}

// Binds the options to a shared object that the run callback keeps alive, as the check command
// does. The option names are repeated as strings in RunConvert's Given() calls, so renaming one
// means changing both places.
void AddConvertCommand(CLI::App& tool, std::deque<Command>& commands) {
  auto options = std::make_shared<ConvertOptions>();
  Command& command =
      AddCommand(tool, commands, "convert", "load and save in another file", PrintConvertHelp);
  AddFlag(command, "--edges", options->edges, "save the edges too");
  AddFlag(command, "--texture-files", options->textureFiles, "texture images as files");
  AddFlag(command, "--separate-buffer", options->separateBuffer, ".gltf: the buffer in a .bin");
  AddValue(command, "--unit", options->unit, "length unit of the files: m or mm");
  AddValue(command, "--out-dir", options->outDir, "folder for the outputs");
  AddValue(command, "--format", options->format, "format of the outputs");
  AddValue(command, "--keep-tree", options->keepTree, "outputs keep their paths under ROOT");
  AddValue(command, "--up", options->up, "the up axis of the files: y or z");
  AddFlag(command, "--json", options->json, "one JSON object per file");
  AddFlag(command, "--allow-empty", options->allowEmpty, "write outputs that hold nothing");
  AddFlag(command, "--no-names", options->noNames, "VRML: no DEF names of the scene");
  AddReadOptions(command, options->read);
  AddBatchOptions(command, options->batch, true);
  command.run = [options](const Command& c) { return RunConvert(c, *options); };
}

}  // namespace zelvrml::tool
