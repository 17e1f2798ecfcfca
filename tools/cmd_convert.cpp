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
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/save.h"
#include "formats/save_formats.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/output.h"
#include "tools/reading.h"
#include "tools/scene_stats.h"

namespace zeltool {

namespace {

// Bags are written in full wherever they are shown, so a scene whose shared
// bags nest (each used ten times by the one above) would make a file of
// billions of lines from a small input. A scene showing more reps than this
// is not written.
constexpr std::uint64_t kMaxWrittenReps = 50000000;

enum class Format { kVrml, kGlb, kGltf, kObj, kStl };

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
};

constexpr const char kFormatList[] = "wrl, glb, gltf, obj or stl";

const char* ExtensionOf(Format format) {
  for (const FormatName& f : kFormats)
    if (f.format == format) return f.extension;
  return "";
}

// The path through which a writer that takes a file name writes standard
// output: the output file class writes a pipe or a terminal directly and a
// regular file through the link.
constexpr const char kStandardOutputPath[] = "/dev/stdout";

const FormatName* FormatByName(const std::string& name) {
  for (const FormatName& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

const FormatName* FormatByExtension(const std::string& extension) {
  for (const FormatName& f : kFormats)
    if (extension == f.extension) return &f;
  return nullptr;
}

struct ConvertOptions {
  bool edges = false;
  bool separateBuffer = false;
  bool textureFiles = false;
  std::string unit;
  std::string outDir;
  std::string format;
  ReadOptions read;
};

struct Job {
  std::string input;
  std::string output;
  Format format = Format::kVrml;
};

bool SaveVrml(Zel3DBagRep* root, const Job& job, bool edges) {
  ZelOutputFile out;
  if (!out.Open(job.output.c_str(), true)) {
    PrintError("cannot write '%s': %s", job.output.c_str(), OutputError(out, job.output).c_str());
    return false;
  }
  ZelRep* reps[] = {root};
  if (ZelSaveVrmlToOutput(reps, 1, nullptr, &out, edges ? 1 : 0) != 0 || !out.Commit()) {
    const std::string reason = OutputError(out, job.output);
    out.Discard();
    PrintError("cannot write '%s': %s", job.output.c_str(), reason.c_str());
    return false;
  }
  return true;
}

// Binary glTF and STL go into an output file of the tool's (standard
// output, a FIFO or a file alike); the .gltf and OBJ writers open their
// files by name, and a file target is tried first (and left as it was) so
// that a target that cannot be written gets its reason.
bool SaveIntoOutput(Zel3DBagRep* root, const Job& job) {
  ZelOutputFile out;
  if (!out.Open(job.output.c_str(), true)) {
    PrintError("cannot write '%s': %s", job.output.c_str(), OutputError(out, job.output).c_str());
    return false;
  }
  ZelRep* reps[] = {root};
  const int failed = job.format == Format::kGlb ? ZelSaveGlbToOutput(reps, 1, nullptr, &out, 0)
                                                : ZelSaveStlToOutput(reps, 1, &out, 0);
  if (failed != 0 || !out.Commit()) {
    const std::string reason = OutputError(out, job.output);
    out.Discard();
    PrintError("cannot write '%s': %s", job.output.c_str(), reason.c_str());
    return false;
  }
  return true;
}

bool SaveOtherFormat(Zel3DBagRep* root, const Job& job, const ConvertOptions& options) {
  if (job.format == Format::kGlb || job.format == Format::kStl) {
    if (!SaveIntoOutput(root, job)) return false;
  } else {
    const bool standardOutput = job.output == kStandardStream;
    if (!standardOutput && !IsStreamTarget(job.output)) {
      ZelOutputFile probe;
      if (!probe.Open(job.output.c_str())) {
        PrintError("cannot write '%s': %s", job.output.c_str(),
                   OutputError(probe, job.output).c_str());
        return false;
      }
      probe.Discard();
    }
    const ZelUnicodeString target(standardOutput ? kStandardOutputPath : job.output.c_str());
    ZelRep* reps[] = {root};
    const int failed = job.format == Format::kObj
                           ? ZelSaveObj(reps, 1, target, 0)
                           : ZelSaveGltf(reps, 1, nullptr, target,
                                         options.separateBuffer ? ZEL_GLTF_SEPARATE_BUFFER : 0);
    if (failed) {
      PrintError("cannot write '%s': the file could not be written completely", job.output.c_str());
      return false;
    }
  }
  if (job.format == Format::kStl && ZelStlLastSkippedCount() > 0)
    PrintError("%s: %lld line segments and points left out (STL holds triangles only)",
               job.output.c_str(), ZelStlLastSkippedCount());
  return true;
}

bool SaveScene(Zel3DBagRep* root, const Job& job, const ConvertOptions& options) {
  if (job.format == Format::kVrml) return SaveVrml(root, job, options.edges);
  return SaveOtherFormat(root, job, options);
}

bool ConvertFile(const Job& job, const ReadSettings& settings, MessageLog& log,
                 const ConvertOptions& options) {
  LoadResult result;
  LoadInput(job.input, settings, log, result);
  ReportMessages(job.input, log, settings, result);
  if (!result.root) return false;
  const std::uint64_t shown = CountShownReps(result.root);
  if (shown > kMaxWrittenReps) {
    PrintError(
        "cannot write '%s': the scene shows %llu reps through its shared parts, more than the %llu "
        "that a converted file may hold",
        job.output.c_str(), static_cast<unsigned long long>(shown),
        static_cast<unsigned long long>(kMaxWrittenReps));
    return false;
  }
  log.Clear();
  const bool saved = SaveScene(result.root, job, options);
  // What the writers had to say about the output (an image that could not
  // be written beside it, for instance).
  for (const ToolMessage& m : log.Kept())
    PrintError("%s: %s%s", job.output.c_str(), m.severity == ZEL_VRML_WARNING ? "warning: " : "",
               m.text.c_str());
  if (log.Omitted() > 0)
    PrintError("%s: and %llu more messages", job.output.c_str(),
               static_cast<unsigned long long>(log.Omitted()));
  return saved;
}

// What a format can write to: OBJ and a .gltf with its buffer beside it
// write files beside the target, so they need a file; the glTF writer tells
// JSON from binary by the name; binary data is not written to a terminal.
int CheckTarget(const Job& job, const ConvertOptions& options) {
  const char* name = job.output.c_str();
  const bool stream = IsStreamTarget(job.output);
  const bool writesBeside = job.format == Format::kObj ||
                            (job.format == Format::kGltf && options.separateBuffer) ||
                            (job.format == Format::kVrml && options.textureFiles);
  if (stream && writesBeside)
    return UsageError("convert",
                      "'%s' writes files beside its output: it needs an output file, "
                      "not '%s'",
                      job.format == Format::kVrml ? "--texture-files" : ExtensionOf(job.format),
                      name);
  const bool gltfByName = LowerExtension(job.output) == ExtensionOf(Format::kGltf);
  if (job.format == Format::kGltf && !gltfByName)
    return UsageError("convert",
                      "glTF JSON is written to a name ending in .gltf, not '%s' (use "
                      "--format glb for binary glTF)",
                      name);
  if (job.format == Format::kGlb && gltfByName)
    return UsageError("convert", "binary glTF is not written to a name ending in .gltf: '%s'",
                      name);
  if (options.separateBuffer && job.format != Format::kGltf)
    return UsageError("convert", "'--separate-buffer' is for .gltf targets, not '%s'", name);
  const bool binary = job.format == Format::kGlb || job.format == Format::kStl;
  if (binary && WritesStandardOutput(job.output) && isatty(STDOUT_FILENO))
    return UsageError("convert", "not writing binary %s data to a terminal",
                      ExtensionOf(job.format));
  return kExitOk;
}

int RunConvert(const Command& command, const ConvertOptions& options) {
  LengthUnit unit = LengthUnit::kMetre;
  if (Given(command, "--unit") && !ParseLengthUnit(options.unit, unit))
    return UsageError("convert", "unknown unit '%s' (use m or mm)", options.unit.c_str());
  const FormatName* forced = nullptr;
  if (Given(command, "--format") && !(forced = FormatByName(options.format)))
    return UsageError("convert", "unknown format '%s' (use %s)", options.format.c_str(),
                      kFormatList);
  const bool outDir = Given(command, "--out-dir");
  const std::vector<std::string>& files = command.files;

  std::vector<Job> jobs;
  if (outDir) {
    if (options.outDir.empty()) return UsageError("convert", "empty folder name for '--out-dir'");
    if (files.empty()) return UsageError("convert", "no input file");
    std::map<std::string, std::string> targets;  // output -> input
    for (const std::string& input : files) {
      std::string name = BaseName(input);
      if (name.empty() || name == "/" || name == "." || name == ".." || input == kStandardStream)
        return UsageError("convert", "'%s' does not name a file", input.c_str());
      // A compressed input gives an uncompressed output: "a.wrl.gz" and
      // "a.wrz" become "a.wrl".
      const std::string compressed = LowerExtension(name);
      if (compressed == ".gz") name.erase(name.size() - compressed.size());
      if (compressed == ".wrz")
        name.replace(name.size() - compressed.size(), compressed.size(),
                     ExtensionOf(Format::kVrml));
      if (forced) {
        const std::string extension = LowerExtension(name);
        if (!extension.empty()) name.erase(name.size() - extension.size());
        name += ExtensionOf(forced->format);
      }
      Job job;
      job.input = input;
      job.output = options.outDir + "/" + name;
      job.format = forced ? forced->format : Format::kVrml;
      auto inserted = targets.emplace(job.output, input);
      if (!inserted.second)
        return UsageError("convert", "'%s' and '%s' would both be written to '%s'",
                          inserted.first->second.c_str(), input.c_str(), job.output.c_str());
      jobs.push_back(job);
    }
  } else {
    if (files.size() < 2) return UsageError("convert", "need an input and an output file");
    if (files.size() > 2)
      return UsageError("convert", "too many files (use --out-dir DIR for several inputs)");
    Job job;
    job.input = files[0];
    job.output = files[1];
    struct stat info;
    if (stat(job.output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      PrintError("cannot write '%s': %s", job.output.c_str(), std::strerror(EISDIR));
      return kExitFailure;
    }
    if (forced) {
      job.format = forced->format;
    } else if (const FormatName* byName = FormatByExtension(LowerExtension(job.output))) {
      job.format = byName->format;
    } else if (!IsStreamTarget(job.output)) {
      return UsageError("convert",
                        "cannot tell the format of '%s' from its extension (.wrl, .glb, .gltf, "
                        ".obj, .stl; or --format %s)",
                        job.output.c_str(), kFormatList);
    }
    jobs.push_back(job);
  }
  for (const Job& job : jobs)
    if (int status = CheckTarget(job, options)) return status;
  const ReadSettings settings = SettingsOf(options.read);

  ApplyLengthUnit(unit);
  ZelSetVrmlSaveTextureFiles(options.textureFiles ? 1 : 0);
  if (outDir && !MakeDirectories(options.outDir)) {
    PrintError("cannot create folder '%s': %s", options.outDir.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  InstallInterruptCleanup();
  MessageLog log;
  Progress progress(jobs.size());
  int status = kExitOk;
  for (size_t i = 0; i < jobs.size(); ++i) {
    progress.Start(i + 1, jobs[i].input, InputSize(jobs[i].input));
    bool ok = ConvertFile(jobs[i], settings, log, options);
    progress.Clear();
    if (!ok) {
      status = kExitFailure;
    } else if (!WritesStandardOutput(jobs[i].output)) {
      // Otherwise standard output carries the file itself.
      std::printf("%s -> %s\n", jobs[i].input.c_str(), jobs[i].output.c_str());
      std::fflush(stdout);
    }
  }
  if (!FlushStdout()) return kExitFailure;
  return status;
}

}  // namespace

void PrintConvertHelp() {
  std::printf(
      "Usage: zelvrml convert [OPTIONS] IN OUT\n"
      "       zelvrml convert [OPTIONS] --out-dir DIR IN...\n"
      "\n"
      "Loads each VRML 1.0 file and saves the scene again, in the format of the\n"
      "target's extension: .wrl (VRML 1.0), .glb (binary glTF 2.0), .gltf (glTF\n"
      "JSON with the buffer inside), .obj (Wavefront OBJ with its .mtl and\n"
      "texture images beside it) or .stl (binary STL: triangles only). The\n"
      "converted file keeps the input's coordinates. A regular target is\n"
      "replaced only when the whole file was written; a symbolic link is written\n"
      "through; a FIFO or a device is written directly. IN '-' is standard\n"
      "input, OUT '-' standard output (VRML unless --format says otherwise).\n"
      "Prints 'IN -> OUT' for each file written.\n"
      "\n"
      "Options:\n"
      "  --format F         write format F (wrl, glb, gltf, obj, stl) whatever the\n"
      "                     target's name\n"
      "  --out-dir DIR      write each input to DIR under its own file name, with\n"
      "                     the extension of --format when given (DIR is created\n"
      "                     when missing)\n"
      "  --edges            VRML: save the edges of surfaces and wires as well\n"
      "  --texture-files    VRML: write texture images as files beside the\n"
      "                     output, named in the file (default: inline images)\n"
      "  --separate-buffer  .gltf: write the buffer beside it as a .bin file\n"
      "  --unit m|mm        length unit of the files (default m, VRML's own unit);\n"
      "                     sets the import unit and ZelVrmlUnit for the run itself\n"
      "  --strict           read exactly as VRML 1.0 defines it and fail on\n"
      "                     anything else (default: read leniently, with warnings)\n"
      "  --all-warnings     list every warning (up to 1000), not the first ten\n"
      "  -h, --help         show this help\n"
      "\n"
      "Exit status: 0 all files converted, 1 a file could not be read, loaded\n"
      "or written, 2 usage error (also an unknown target extension).\n");
}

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
  AddReadOptions(command, options->read);
  command.run = [options](const Command& c) { return RunConvert(c, *options); };
}

}  // namespace zeltool
