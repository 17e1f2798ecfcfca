// zelvrml render: loads files and draws each to a PNG picture.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/save_options.h"
#include "import/load.h"
#include "platform/reps.h"
#include "render/render.h"
#include "tools/batch.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/out_dir.h"
#include "tools/output.h"
#include "tools/reading.h"
#include "tools/report.h"

namespace zelvrml::tool {

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// The strings hold what was typed. RunRender interprets them, and asks Given whether an option was
// there at all, so an empty value can be told from a missing option.
struct RenderOptions {
  std::string size, view, background, outDir, keepTree;
  bool edges = false;
  bool lightOffset = false;
  bool json = false;
  ReadOptions read;
  BatchOptions batch;
};

struct ViewName {
  const char* name;
  int view;
};
// Matched exactly and with case. The usage message in RunRender and the help text list the same
// names by hand, so a new view has to be added in all three places.
const ViewName kViews[] = {
    {"iso", ZEL_RENDER_VIEW_ISO},       {"front", ZEL_RENDER_VIEW_FRONT},
    {"back", ZEL_RENDER_VIEW_BACK},     {"left", ZEL_RENDER_VIEW_LEFT},
    {"right", ZEL_RENDER_VIEW_RIGHT},   {"top", ZEL_RENDER_VIEW_TOP},
    {"bottom", ZEL_RENDER_VIEW_BOTTOM}, {"file", ZEL_RENDER_VIEW_CAMERA},
};

// "WxH" with both from 1 to the renderer's largest size.
bool ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first 'x': "800x600" has x = 3, with three digits on either side. A second 'x'
  // falls to the digit test below, and "x600" or "800x" to the test for an empty side.
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  // Comes before atoi, whose result is undefined for a number too large for int. Five digits give
  // at most 99999; leading zeros count as digits, so "000800x600" is refused.
  if (x > 5 || text.size() - x - 1 > 5) return false;  // more digits than any valid size
  width = std::atoi(text.substr(0, x).c_str());
  height = std::atoi(text.substr(x + 1).c_str());
  // The range is tested after both results have been stored, so on false the caller's width and
  // height may already have changed. RunRender gives up at that point and does not use them.
  return width >= 1 && height >= 1 && width <= kZelRenderMaxSize && height <= kZelRenderMaxSize;
}

// "RRGGBB" (an optional leading '#').
bool ParseColour(std::string text, unsigned& rgb) {
  // The text is a copy, so the '#' can be cut off without touching the caller's option. "#ff8000"
  // becomes "ff8000" and gives 0xff8000, red in the highest byte.
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return false;
  // strtoul would also take a sign, leading spaces or "0x", so each character is checked first.
  // The cast is needed because isxdigit is undefined for negative char values.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  rgb = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

// The picture's name in --out-dir: the input's name without its extensions
// (.wrl, .wrz, .gz, ...) and with .png.
std::string PictureName(const std::string& input) {
  std::string name = input == kStandardStream ? "stdin" : BaseName(input);
  // Two rounds, for a compressed file with a double extension: "part.wrl.gz" loses ".gz", then
  // ".wrl", and gives "part.png". An extension not in the list stays, so "part.v2" gives
  // "part.v2.png".
  for (int i = 0; i < 2; ++i) {
    const std::string extension = LowerExtension(name);
    if (extension == ".gz" || extension == ".wrl" || extension == ".wrz" || extension == ".vrml" ||
        extension == ".iv")
      name.erase(name.size() - extension.size());
  }
  return name + ".png";
}

// One picture's paths and how far it got. RenderFile sets the flags in order and returns at the
// first failure, leaving the later ones false. A picture skipped because it exists has written set
// and the others not.
struct Picture {
  // RunRender fills these two by position, as Picture{input, output}, so they have to stay first
  // and in this order.
  std::string input, output;
  bool loaded = false, drawn = false, written = false;
  double loadMs = 0, renderMs = 0;
  std::uint64_t warnings = 0;
};

bool WritePng(const std::vector<unsigned char>& png, const std::string& path) {
  ZelOutputFile out;
  if (!out.Open(path.c_str(), true)) {
    Report(Severity::kError, path, 0, "cannot write: %s", OutputError(out, path).c_str());
    return false;
  }
  // A picture counts as written only once Commit has succeeded too, so an error that shows up only
  // at the end is still reported as a failure.
  if (!out.Write(png.data(), png.size()) || !out.Commit()) {
    // The reason is read before Discard, so that the clean-up cannot change the error being
    // reported.
    const std::string reason = OutputError(out, path);
    out.Discard();
    Report(Severity::kError, path, 0, "cannot write: %s", reason.c_str());
    return false;
  }
  return true;
}

// Takes one input from load to written picture. It returns nothing: the outcome is in the flags
// and times of the Picture, and each failure after the load is reported here, at the place where
// it happens.
void RenderFile(Picture& picture, const ZelRenderSettings& base, const ReadSettings& read) {
  MessageLog log;
  LoadResult result;
  LoadInput(picture.input, read, log, result);
  ReportMessages(picture.input, log, read, result);
  picture.loaded = result.root != nullptr;
  picture.loadMs = result.loadMs;
  picture.warnings = log.Warnings();
  if (!result.root) return;

  // A copy for each file, since the camera and the lights come from the file while base is shared
  // by the whole batch.
  ZelRenderSettings settings = base;
  // Declared outside the branch because settings.camera points to it, and it has to last until the
  // picture is drawn.
  ZelRenderCamera fileCamera;
  if (settings.view == ZEL_RENDER_VIEW_CAMERA) {
    if (result.hasCamera) {
      fileCamera = ZelRenderCameraOf(result.camera);
      settings.camera = &fileCamera;
    } else {
      // A file without a camera is framed as the default view would.
      Report(Severity::kWarning, picture.input, 0,
             "the file has no camera; drawn from the iso view");
      settings.view = ZEL_RENDER_VIEW_ISO;
    }
  }
  // settings.lights points into this vector, so it must stay alive and unchanged until
  // ZelRenderReps returns. A scene without lights passes null and a count of 0.
  const std::vector<ZelRenderLight> lights = ZelRenderLightsOf(result.lights);
  settings.lights = lights.empty() ? nullptr : lights.data();
  settings.lightCount = static_cast<int>(lights.size());
  const auto start = std::chrono::steady_clock::now();
  ZelRenderImage image;
  ZelRep* reps[] = {result.root};
  const int drawn = ZelRenderReps(reps, 1, settings, &image);
  std::vector<unsigned char> png;
  // Encoding is tried only after a successful draw, so a false value here can also mean that
  // nothing was drawn. That is why the draw result is examined first below.
  const bool encoded = drawn == ZEL_RENDER_OK && ZelEncodeRenderPng(image, &png);
  // Covers drawing and encoding together, and is taken before the failure checks so that the JSON
  // line has a time for a failed picture too.
  picture.renderMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (drawn == ZEL_RENDER_NOTHING_TO_DRAW) {
    Report(Severity::kError, picture.input, 0, "nothing to draw: no picture written");
    return;
  }
  if (drawn != ZEL_RENDER_OK) {
    // The renderer says why: a budget or the pixel limit and the setting
    // that raises it, memory, a camera that gives no view.
    const char* reason = ZelRenderLastError();
    // The renderer's message may be null or empty, in which case the fixed text stands in; null
    // must not reach %s.
    Report(Severity::kError, picture.input, 0, "the picture could not be drawn: %s",
           reason && *reason ? reason : "out of memory");
    return;
  }
  if (!encoded) {
    Report(Severity::kError, picture.input, 0, "the picture could not be encoded as PNG");
    return;
  }
  picture.drawn = true;
  // Writing is timed on its own and appears only in the verbose note; render_ms does not include
  // it.
  const auto writing = std::chrono::steady_clock::now();
  picture.written = WritePng(png, picture.output);
  if (IsVerbose())
    Report(Severity::kNote, picture.input, 0, "load %s ms, render %s ms, write %s ms",
           FormatMilliseconds(picture.loadMs).c_str(), FormatMilliseconds(picture.renderMs).c_str(),
           FormatMilliseconds(
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - writing)
                   .count())
               .c_str());
}

// The settings are those of the whole batch, so width and height are the size asked for, even when
// no picture came out. A skipped picture shows ok with times and warnings of 0, as nothing was
// loaded.
std::string JsonLine(const Picture& p, const ZelRenderSettings& settings) {
  Json line;
  line["file"] = p.input;
  line["ok"] = p.written;
  // Both sides are made Json so that the conditional has a single type; a string and nullptr would
  // not share one that can hold either.
  line["picture"] = p.written ? Json(p.output) : Json(nullptr);
  line["width"] = settings.width;
  line["height"] = settings.height;
  line["load_ms"] = std::strtod(FormatMilliseconds(p.loadMs).c_str(), nullptr);
  line["render_ms"] = std::strtod(FormatMilliseconds(p.renderMs).c_str(), nullptr);
  line["warnings"] = p.warnings;
  return JsonText(line) + "\n";
}

// Settles all options and paths before it creates a folder or loads a file, so a usage error
// leaves the disk as it was. The work itself is done by the callback at the end.
int RunRender(const Command& command, const RenderOptions& options) {
  if (int status = ApplyMessageOptions("render", options.read)) return status;
  ZelRenderSettings settings;
  settings.width = kDefaultWidth;
  settings.height = kDefaultHeight;
  if (Given(command, "--size") && !ParseSize(options.size, settings.width, settings.height))
    return UsageError("render", "'--size' needs WxH with each from 1 to %d, not '%s'",
                      kZelRenderMaxSize, options.size.c_str());
  if (Given(command, "--view")) {
    const ViewName* found = nullptr;
    for (const ViewName& v : kViews)
      if (options.view == v.name) found = &v;
    if (!found)
      return UsageError("render",
                        "unknown view '%s' (use iso, front, back, left, right, top, bottom or "
                        "file)",
                        options.view.c_str());
    settings.view = found->view;
  }
  if (Given(command, "--background") && !ParseColour(options.background, settings.background))
    return UsageError("render", "'--background' needs a colour RRGGBB, not '%s'",
                      options.background.c_str());
  settings.edges = options.edges;
  settings.lightOffset = options.lightOffset;

  Shard shard;
  int jobs = 1;
  if (int status = BatchSettings("render", command, options.batch, shard, jobs)) return status;
  // The full list of pictures, before the shard is taken. Both branches below fill it together
  // with inputs, one entry for each input.
  std::vector<Picture> all;
  std::vector<std::string> inputs;
  const bool outDir = Given(command, "--out-dir");
  const bool keepTree = Given(command, "--keep-tree");
  if (outDir) {
    if (options.outDir.empty()) return UsageError("render", "empty folder name for '--out-dir'");
    if (keepTree && options.keepTree.empty())
      return UsageError("render", "empty folder name for '--keep-tree'");
    if (int status = ListInputs("render", command, options.batch, inputs)) return status;
    if (inputs.empty()) return UsageError("render", "no input file");
    for (const std::string& input : inputs) {
      std::string name = PictureName(input);
      if (keepTree) {
        std::string relative;
        // Standard input has no path, so it cannot have a place under the root. A single input
        // outside the root stops the whole run before anything is drawn.
        if (input == kStandardStream || !PathUnder(options.keepTree, input, relative))
          return UsageError("render", "'%s' is not inside the '--keep-tree' folder '%s'",
                            input.c_str(), options.keepTree.c_str());
        const std::string folder = DirName(relative);
        // PictureName drops the folder, so it is put back here. With the root "in", "in/a/b.wrl"
        // is "a/b.wrl" relative to it and gives "a/b.png"; "in/b.wrl" has the folder "." and gives
        // "b.png".
        name = folder == "." ? PictureName(relative) : folder + "/" + PictureName(relative);
      }
      all.push_back(Picture{input, JoinPath(options.outDir, name)});
    }
  } else {
    if (keepTree) return UsageError("render", "'--keep-tree' goes with '--out-dir'");
    // Both options work on a list of inputs, while this form takes exactly one input and one
    // picture.
    for (const char* option : {"--files-from", "--shard"})
      if (Given(command, option)) return UsageError("render", "'%s' goes with '--out-dir'", option);
    if (command.files.size() < 2) return UsageError("render", "needs an input and a picture");
    if (command.files.size() > 2)
      return UsageError("render", "too many files (use --out-dir DIR for several inputs)");
    all.push_back(Picture{command.files[0], command.files[1]});
    inputs.push_back(command.files[0]);
  }
  std::vector<Picture> pictures;
  for (size_t i : ShardPositions(all.size(), shard)) pictures.push_back(all[i]);
  std::vector<std::string> outputs, names;
  for (const Picture& p : pictures) {
    // Refused only when the output really is a terminal, so piping or redirecting the picture
    // still works.
    if (WritesStandardOutput(p.output) && isatty(STDOUT_FILENO))
      return UsageError("render", "not writing a PNG picture to a terminal");
    // The JSON lines and the PNG bytes would end up mixed in the same stream.
    if (options.json && WritesStandardOutput(p.output))
      return UsageError("render", "'--json' writes standard output: the picture cannot be '%s'",
                        p.output.c_str());
    // outputs and names are filled in the order of pictures. The callback relies on this: index i
    // of names is the same file as pictures[i].
    outputs.push_back(p.output);
    names.push_back(p.input);
  }
  // Compares with all inputs, not just those of this shard, so a picture cannot replace a file
  // that another shard still has to read.
  if (int status = RefuseInputsAsOutputs("render", inputs, outputs)) return status;
  // Comes after the last usage check. The folders under it for --keep-tree are made later, one
  // picture at a time.
  if (outDir && !MakeDirectories(options.outDir)) {
    PrintError("cannot create folder '%s': %s", options.outDir.c_str(), std::strerror(errno));
    return kExitFailure;
  }

  InstallInterruptCleanup();
  const ReadSettings read = SettingsOf(options.read);
  return RunBatch(names, jobs, "drawn", [&](size_t i, FileOutcome& outcome) {
    // Each call works on its own element, and the vector does not grow during the batch, so the
    // reference stays valid.
    Picture& p = pictures[i];
    ResetFileWarnings();
    // Tests only that the path exists, not what is in it or how old it is. Stream targets are left
    // out, because finding one there says nothing about an earlier picture.
    const bool skip = options.batch.skipExisting && !IsStreamTarget(p.output) &&
                      access(p.output.c_str(), F_OK) == 0;
    if (skip) {
      if (IsVerbose()) Report(Severity::kNote, p.output, 0, "exists: left as it is");
      // Counts as written, so that the file is a success in the batch and the JSON line names the
      // picture.
      p.written = true;
    } else if (keepTree && !MakeDirectories(DirName(p.output))) {
      Report(Severity::kError, p.output, 0, "cannot create folder '%s': %s",
             DirName(p.output).c_str(), std::strerror(errno));
    } else {
      RenderFile(p, settings, read);
    }
    // A failed load, draw, folder or write has already been reported and simply leaves written
    // false.
    outcome.ok = p.written;
    outcome.skipped = skip;
    if (options.json)
      outcome.out = JsonLine(p, settings);
    else if (p.written && !skip && !WritesStandardOutput(p.output))
      outcome.out = p.input + " -> " + p.output + "\n";
  });
}

}  // namespace

void PrintRenderHelp() {
  // This text is a printf format, so a percent sign has to be doubled. The default size is written
  // out by hand and must follow kDefaultWidth and kDefaultHeight.
  std::printf(
      "Usage: zelvrml render [OPTIONS] IN OUT.png\n"
      "       zelvrml render [OPTIONS] --out-dir DIR IN...\n"
      "\n"
      "Loads each VRML 1.0 file and draws the scene to a PNG picture, without a\n"
      "display: surfaces with their colours, textures and normals, lines and\n"
      "points one pixel wide over them, antialiased (2 x 2 samples per pixel).\n"
      "Transparent faces are drawn with an ordered stipple. A file that does not\n"
      "load or has nothing to draw gives no picture. IN '-' is standard input,\n"
      "OUT '-' standard output.\n"
      "\n"
      "Lighting: the scene's own lights when it has any (DirectionalLight,\n"
      "PointLight, SpotLight; those that are off are left out, and each lights\n"
      "the whole scene), else a headlight along the view; each face shows its\n"
      "diffuse colour times the sum over the lights of colour x intensity x the\n"
      "cosine to the light, plus its Material's ambient colour times the scene's\n"
      "ambient light (0.2 with the headlight, else the sum of the lights),\n"
      "limited to 1: VRML's default material lit head-on by the headlight shows\n"
      "0.8 + 0.2 x 0.2 = 84 %%.\n"
      "\n"
      "Options:\n"
      "  --size WxH         picture size (default 800x600, at most 16384x16384)\n"
      "  --view V           iso (default: from +x +y +z), front, back, left, right,\n"
      "                     top, bottom, or file (the file's first camera)\n"
      "  --background RRGGBB  background colour (default ffffff)\n"
      "  --edges            also draw the outline edges of surfaces\n"
      "  --light-offset     the headlight from a little above and to the left of\n"
      "                     the view, so that faces at equal angles to it differ\n"
      "                     (for thumbnails)\n"
      "  --out-dir DIR      one DIR/NAME.png per input (DIR is created when missing)\n"
      "  --keep-tree ROOT   with --out-dir: each picture keeps the input's path\n"
      "                     under the folder ROOT (DIR/a/b.png for ROOT/a/b.wrl)\n"
      "  --json             one JSON object per file and line: file, ok, picture,\n"
      "                     width, height, load_ms, render_ms, warnings\n"
      "  --strict           read exactly as VRML 1.0 defines it and fail on anything\n"
      "                     else (default: read leniently, with warnings)\n"
      "  --all-warnings     list every warning (up to 1000), not the first ten\n");
  PrintCommonOptionsHelp(18, true, true);
  std::printf(
      "  -h, --help         show this help\n"
      "\n"
      "Exit status: 0 every picture written, 1 a file could not be read, loaded,\n"
      "drawn or written (or a warning with --fail-on-warning), 2 usage error.\n");
}

void AddRenderCommand(CLI::App& tool, std::deque<Command>& commands) {
  auto options = std::make_shared<RenderOptions>();
  Command& command =
      AddCommand(tool, commands, "render", "draw each file to a PNG picture", PrintRenderHelp);
  // The names here must be the very ones RunRender passes to Given. Given answers false for a name
  // it does not know, so a misspelt one would make the option be ignored without a word.
  AddValue(command, "--size", options->size, "picture size WxH");
  AddValue(command, "--view", options->view, "the view");
  AddValue(command, "--background", options->background, "background colour RRGGBB");
  AddFlag(command, "--edges", options->edges, "draw the outline edges");
  AddFlag(command, "--light-offset", options->lightOffset, "the headlight off the view's axis");
  AddValue(command, "--out-dir", options->outDir, "folder for the pictures");
  AddFlag(command, "--json", options->json, "one JSON object per file");
  AddValue(command, "--keep-tree", options->keepTree, "pictures keep their paths under ROOT");
  AddReadOptions(command, options->read);
  AddBatchOptions(command, options->batch, true);
  command.run = [options](const Command& c) { return RunRender(c, *options); };
}

}  // namespace zelvrml::tool
