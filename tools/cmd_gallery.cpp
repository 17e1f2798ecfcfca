// zelvrml gallery: an archive of VRML files as a web site to browse: an index
// of thumbnails and one page per model with a 3D view of its glTF.
//
// The site (everything inside --out-dir):
//   index.html, gallery-data.js     the grid and its data
//   viewer/                         style, scripts, three.js and its addons
//   models/<id>.html|.png|.glb|.glb.js   each model's page, thumbnail, glTF,
//                                   and the glTF as a script (pages opened
//                                   from disk may not fetch files)
//   .zelvrml-gallery.json           what the gallery wrote, and each input's
//                                   size, time and facts for the next run
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/output_file.h"
#include "formats/save_formats.h"
#include "platform/image_codec.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "render/render.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/gallery/gallery_assets.h"
#include "tools/gallery/gallery_site.h"
#include "tools/output.h"
#include "tools/reading.h"
#include "tools/scene_stats.h"

namespace zelvrml::tool {

namespace {

using gallery::EncodeUrlPath;
using gallery::EscapeHtml;
using gallery::Site;
using nlohmann::json;

// PrintGalleryHelp spells out this size as 320x240, so a change here needs the same change in the
// help text.
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
// Messages listed on a model's page; the rest are counted.
constexpr size_t kListedMessages = 200;
// The manifest is saved again at most this often while models are made, so
// that an interrupted run still knows most files it wrote, without rewriting
// a large manifest after every model.
constexpr double kManifestSeconds = 2.0;
// ThreeVersion reads the version from this file. IsThreePackage does not ask for it, so a folder
// without it is still accepted as a three package, with an empty version.
constexpr const char kThreeVersionFile[] = "package.json";
// The files of one model in models/.
const char* const kModelSuffixes[] = {".html", ".png", ".glb", ".glb.js"};

// The values as typed, filled when the command line is parsed. An empty filesFrom, three or title
// means that the option was not given. size stays text until ParseSize checks it, and outDir is
// checked in RunGallery both for being given and for not being empty.
struct GalleryOptions {
  std::string outDir, filesFrom, size, three, title;
  bool rebuild = false;
  ReadOptions read;
};

// "WxH" with both from 1 to the renderer's largest size.
bool ParseSize(const std::string& text, int& width, int& height) {
  // The first 'x' splits the text, and both sides need at least one character. "320x240" splits at
  // index 3, while "x240" and "320x" are refused. The digit loop below then refuses a second 'x',
  // a sign or a space.
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  // At most five digits a side keep the numbers small enough for atoi, which does not report
  // overflow. The real limits are checked after the conversion.
  if (x > 5 || text.size() - x - 1 > 5) return false;
  width = std::atoi(text.substr(0, x).c_str());
  height = std::atoi(text.substr(x + 1).c_str());
  return width >= 1 && height >= 1 && width <= kZelRenderMaxSize && height <= kZelRenderMaxSize;
}

// ---- three.js ------------------------------------------------------------

struct ThreeFile {
  const char* source;  // inside the three package
  const char* name;    // in the site's viewer/ folder
};
// FindThree accepts a package by this table and CopyThree copies from it. The site names are
// repeated in RunGallery's list of fixed files and in the script tags of ModelPage, so a new entry
// has to be added in those places too.
const ThreeFile kThreeFiles[] = {
    {"build/three.min.js", "three.min.js"},
    {"examples/js/controls/OrbitControls.js", "OrbitControls.js"},
    {"examples/js/loaders/GLTFLoader.js", "GLTFLoader.js"},
};

// All files of the table must be there. A package that lacks even one is passed over, so the
// search goes on to the next candidate instead of failing later in the copy.
bool IsThreePackage(const std::string& dir) {
  for (const ThreeFile& f : kThreeFiles) {
    gallery::FileStamp stamp;
    if (!gallery::StampOf(dir + "/" + f.source, stamp, true)) return false;
  }
  return true;
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  // readlink does not end its result with a zero byte, so one byte of the buffer is held back and
  // the terminator is set by hand. On failure the function returns an empty string, which ends the
  // folder search in FindThree before it starts.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = '\0';
  return DirName(buffer);
}

// The three package: --three, then ZELVRML_THREE_DIR, then web/node_modules
// (as scripts/setup_web.sh installs it) in a folder above the executable, or
// share/zelvrml/web/node_modules beside an installed one. Each may name the
// package itself or a folder holding node_modules/three.
std::string FindThree(const std::string& option, std::vector<std::string>* tried) {
  std::vector<std::string> candidates;
  if (!option.empty()) {
    // An explicit --three is the only place searched: when it does not fit, neither the
    // environment nor the executable's folders are tried, so a mistyped folder is reported rather
    // than replaced by another package.
    candidates = {option, option + "/node_modules/three"};
  } else {
    if (const char* env = std::getenv("ZELVRML_THREE_DIR")) {
      if (*env) candidates = {env, std::string(env) + "/node_modules/three"};
    }
    std::string dir = ExecutableFolder();
    // Looks in the executable's own folder and up to three folders above it. For a tool in
    // /opt/z/build/bin the folders are that one, /opt/z/build, /opt/z and /opt. The comparison
    // with the parent stops the walk at the root, where going up gives the same folder again.
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
      candidates.push_back(dir + "/web/node_modules/three");
      candidates.push_back(dir + "/share/zelvrml/web/node_modules/three");
      const std::string parent = DirName(dir);
      if (parent == dir) break;
      dir = parent;
    }
  }
  for (const std::string& c : candidates) {
    if (IsThreePackage(c)) return c;
    // Rejected candidates are kept in search order; RunGallery names the first of them in its
    // error message.
    tried->push_back(c);
  }
  return std::string();
}

// Returns an empty string when the file cannot be read, is not JSON or has no version string. None
// of these stops the run, as the version serves only as one of the settings compared with the last
// run's.
std::string ThreeVersion(const std::string& dir) {
  std::vector<unsigned char> bytes;
  std::string why;
  if (!ZelReadRegularFile((dir + "/" + kThreeVersionFile).c_str(), &bytes, &why)) return "";
  // With exceptions turned off, bad JSON gives a discarded value, for which is_object() is false,
  // so the check below covers it.
  const json package = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  return package.is_object() && package.contains("version") && package["version"].is_string()
             ? package["version"].get<std::string>()
             : "";
}

// ---- inputs --------------------------------------------------------------

std::string RealPath(const std::string& path) {
  // With a null second argument realpath allocates the result, which has to be freed here. When it
  // fails, as for a file that does not exist, the path is returned as given, so callers still get
  // a usable key.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// The input paths: the arguments, then the lines of --files-from ("-":
// standard input), empty lines skipped.
bool ReadInputList(const Command& command, const GalleryOptions& options,
                   std::vector<std::string>& inputs) {
  inputs = command.files;
  if (options.filesFrom.empty()) return true;
  std::ifstream file;
  std::istream* in = &std::cin;
  if (options.filesFrom != kStandardStream) {
    file.open(options.filesFrom);
    if (!file) {
      PrintError("cannot read '%s': %s", options.filesFrom.c_str(), std::strerror(errno));
      return false;
    }
    in = &file;
  }
  std::string line;
  while (std::getline(*in, line)) {
    // A list with Windows line ends leaves a carriage return on each line, which would otherwise
    // become part of the file name. It is removed before the test for emptiness, so that a blank
    // line of such a list is skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) inputs.push_back(line);
  }
  return true;
}

// The 32-bit FNV-1a hash: each byte is xored in, then the value is multiplied, wrapping modulo
// 2^32. Reading the text as unsigned char matters, as bytes above 127 would otherwise be
// sign-extended and change the result with the platform's char. Ids are built from it, so a
// different hash would rename every model's files.
uint32_t Fnv1a(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// A file name for the input's pages: its name without extensions, letters,
// digits, '-' and '_' only, and a hash of its full path.
std::string IdOf(const std::string& input, const std::string& key) {
  std::string stem = BaseName(input);
  // The name is cut at its first dot, not its last: "chair.v2.wrl" gives "chair". A dot at the
  // start does not count, so ".wrl" keeps its text and becomes "_wrl" below.
  const size_t dot = stem.find('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  std::string id;
  for (char c : stem) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    // Each byte outside the plain set becomes one '_', so a letter of two UTF-8 bytes gives two.
    // The result needs no escaping in a URL or in HTML. The limit of 48 leaves room in the file
    // name for the hash and the suffix.
    id += plain ? c : '_';
    if (id.size() >= 48) break;
  }
  if (id.empty()) id = "model";
  char hash[16];
  // Eight hex digits with leading zeros. The hash is taken from the full path, so a chair.wrl in
  // each of two folders normally gets two ids, and the same file gets the same id at the next run.
  std::snprintf(hash, sizeof hash, "-%08x", static_cast<unsigned>(Fnv1a(key)));
  return id + hash;
}

// The relative path from folder `from` to `to`, both absolute.
std::string RelativePath(const std::string& from, const std::string& to) {
  // Empty parts are dropped, so double slashes and a slash at the end make no difference to the
  // comparison.
  auto split = [](const std::string& p) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
      const size_t slash = p.find('/', start);
      const std::string part =
          p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!part.empty()) parts.push_back(part);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return parts;
  };
  const std::vector<std::string> a = split(from), b = split(to);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  // One "../" for each folder of `from` below the common part, then the rest of `to`. From
  // /a/site/models to /a/vrml/x.wrl only "a" is common, which gives "../../vrml/x.wrl".
  for (size_t i = common; i < a.size(); ++i) out += "../";
  for (size_t i = common; i < b.size(); ++i) out += (i > common ? "/" : "") + b[i];
  return out;
}

// ---- one model -----------------------------------------------------------

struct Model {
  // input is the path as the user gave it, for messages and display. key is its real path, which
  // finds duplicates and names the entry in the manifest. id is the stem of the model's file names
  // in models/.
  std::string input, key, id;
  gallery::FileStamp stamp;
  bool stamped = false;
  json record;  // the index's record of the model, kept in the manifest
};

// Six significant digits are kept. Infinities and NaN are shown as 0, so a page never holds "inf"
// or "nan".
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", std::isfinite(v) ? v : 0.0);
  return text;
}

// Units are powers of 1024 with one decimal: 1536 gives "1.5 KB". Below 1024 the exact count is
// shown.
std::string Bytes(long long n) {
  char text[64];
  if (n < 1024)
    std::snprintf(text, sizeof text, "%lld bytes", n);
  else if (n < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f KB", n / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.1f MB", n / (1024.0 * 1024.0));
  return text;
}

// `up` is the way from the page back to the site's root: empty for index.html and "../" for the
// pages in models/. It goes into the link as it is, while the title is escaped here, so callers
// pass the title as plain text.
std::string PageHead(const std::string& title, const std::string& up) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"zelvrml gallery\">\n<title>" +
         EscapeHtml(title) + "</title>\n<script>\n" + gallery::kErrorHook +
         "</script>\n<link rel=\"stylesheet\" href=\"" + up + "viewer/gallery.css\">\n</head>\n";
}

// What BuildModel learns of a file and ModelPage prints. The defaults describe a file that did not
// load, for which the page shows the error and the messages but no scene tables.
struct Facts {
  bool loaded = false;
  std::string error;
  SceneStats stats;
  long nodes = 0;
  std::uint64_t warnings = 0, errors = 0, omitted = 0;
  std::vector<ToolMessage> messages;
  double loadMs = 0;
  bool hasCamera = false;
  ZelVrmlCamera camera;
};

std::string ModelPage(const Model& m, const Facts& f, const std::string& title,
                      const std::string& original, bool hasGlb) {
  // The record must be filled before this call. The lookups below are on a const json, where
  // asking for a missing key is not allowed and adds nothing.
  const json& r = m.record;
  // The hex escapes are UTF-8 bytes, matching the charset that PageHead declares. The space after
  // the last one matters: a hex escape takes in every hex digit that follows it.
  std::string page = PageHead(r["name"].get<std::string>() + " \xe2\x80\x94 " + title, "../");
  page += "<body data-status=\"loading\">\n<header><h1>" +
          EscapeHtml(r["name"].get<std::string>()) +
          "</h1><div class=\"sub\"><a href=\"../index.html\">\xe2\x86\x90 " + EscapeHtml(title) +
          "</a> \xc2\xb7 " + EscapeHtml(m.input) + "</div></header>\n<div class=\"model\">\n";
  page += "<div id=\"view\">";
  if (hasGlb)
    page +=
        "<div class=\"tools\"><button id=\"reset\">start view</button> <button id=\"fit\">fit "
        "all</button></div><div class=\"note\">drag: orbit \xc2\xb7 wheel: zoom \xc2\xb7 right "
        "drag: pan</div>";
  page += "</div>\n<aside>\n<h2>File</h2>\n<table>\n";
  // The name is escaped here but the value is taken as HTML, because some rows hold links or
  // badges. Callers have to escape any text in the value themselves.
  auto row = [&page](const std::string& name, const std::string& valueHtml) {
    page += "<tr><td>" + EscapeHtml(name) + "</td><td>" + valueHtml + "</td></tr>\n";
  };
  row("status", "<span class=\"badge s-" + r["status"].get<std::string>() + "\">" +
                    r["status"].get<std::string>() + "</span>");
  row("size", EscapeHtml(Bytes(r["size"].get<long long>())));
  // `original` arrives already encoded as a URL path. The HTML escaping on top of that is for the
  // attribute it stands in.
  row("original",
      "<a href=\"" + EscapeHtml(original) + "\">" + EscapeHtml(BaseName(m.input)) + "</a>");
  if (hasGlb)
    row("glTF",
        "<a href=\"" + EscapeHtml(m.id) + ".glb\" download>" + EscapeHtml(m.id) + ".glb</a>");
  if (!f.error.empty()) row("error", "<span class=\"error\">" + EscapeHtml(f.error) + "</span>");
  row("load", EscapeHtml(FormatMilliseconds(f.loadMs)) + " ms");
  page += "</table>\n";
  if (f.loaded) {
    const SceneStats& s = f.stats;
    page += "<h2>Scene</h2>\n<table>\n";
    row("nodes", std::to_string(f.nodes));
    // The total is the sum over the rep classes, the same counts that are listed one by one
    // further down.
    std::uint64_t reps = 0;
    for (const auto& kv : s.reps) reps += kv.second;
    row("reps", std::to_string(reps));
    row("triangles", std::to_string(s.triangles));
    row("segments", std::to_string(s.segments));
    row("points", std::to_string(s.points));
    if (s.hasBox) {
      row("bbox min",
          EscapeHtml(Number(s.boxMin[0]) + " " + Number(s.boxMin[1]) + " " + Number(s.boxMin[2])));
      row("bbox max",
          EscapeHtml(Number(s.boxMax[0]) + " " + Number(s.boxMax[1]) + " " + Number(s.boxMax[2])));
    }
    row("area", EscapeHtml(Number(s.area)) + (s.approximate ? " (approximate)" : ""));
    row("textures", std::to_string(s.textures));
    row("camera", f.hasCamera ? (f.camera.perspective ? "perspective" : "orthographic") : "none");
    page += "</table>\n<h2>Node types</h2>\n<ul>\n";
    for (const auto& kv : s.nodes)
      page += "<li>" + EscapeHtml(kv.first) + ": " + std::to_string(kv.second) + "</li>\n";
    page += "</ul>\n<h2>Rep classes</h2>\n<ul>\n";
    for (const auto& kv : s.reps)
      page += "<li>" + EscapeHtml(kv.first) + ": " + std::to_string(kv.second) + "</li>\n";
    page += "</ul>\n";
  }
  page += "<h2>Messages (" + std::to_string(f.warnings) + " warnings, " + std::to_string(f.errors) +
          " errors)</h2>\n<ul class=\"messages\">\n";
  size_t listed = 0;
  for (const ToolMessage& msg : f.messages) {
    if (listed++ >= kListedMessages) break;
    page += "<li>" + std::string(msg.severity == ZEL_VRML_WARNING ? "warning" : "error");
    if (msg.line > 0) page += ", line " + std::to_string(msg.line);
    page += ": " + EscapeHtml(msg.text) + "</li>\n";
  }
  const std::uint64_t more =
      f.omitted + (f.messages.size() > listed ? f.messages.size() - listed : 0);
  if (more > 0) page += "<li>and " + std::to_string(more) + " more</li>\n";
  page += "</ul>\n</aside>\n</div>\n<pre id=\"zel-errors\"></pre>\n";

  // The page's script gets the name and whether the load failed. The camera is added only when the
  // file has one, so its absence tells the script that there is no given starting view.
  json data = {{"name", r["name"]}, {"failed", !f.loaded}};
  if (f.hasCamera) {
    // The camera in the glTF's coordinates: the file's own unit.
    const float scale = FileUnitScale();
    const ZelVrmlCamera& c = f.camera;
    // Only the position is scaled. The direction and up vectors say which way the camera points,
    // and a change of length unit does not alter that.
    data["camera"] = {
        {"perspective", c.perspective},
        {"position", {c.position[0] * scale, c.position[1] * scale, c.position[2] * scale}},
        {"direction", {c.direction[0], c.direction[1], c.direction[2]}},
        {"up", {c.up[0], c.up[1], c.up[2]}},
        {"heightAngle", c.heightAngle}};
  }
  // ScriptJson, not a plain dump, is used because the text stands inside a script element, where a
  // name from the file must not end the element early.
  page += "<script>window.ZEL_MODEL = " + gallery::ScriptJson(data) + ";</script>\n";
  // The order of these tags matters: the controls and the loader add themselves to the THREE
  // object that three.min.js creates, and the model's data must be set before model.js runs.
  // Without a glTF only model.js is loaded.
  if (hasGlb) {
    page +=
        "<script src=\"../viewer/three.min.js\"></script>\n"
        "<script src=\"../viewer/OrbitControls.js\"></script>\n"
        "<script src=\"../viewer/GLTFLoader.js\"></script>\n"
        "<script src=\"" +
        EscapeHtml(m.id) + ".glb.js\"></script>\n";
  }
  page += "<script src=\"../viewer/model.js\"></script>\n</body>\n</html>\n";
  return page;
}

// What stays the same for all models of a run. The site and the log are borrowed from RunGallery,
// which outlives every use. The one log serves each model in turn, so its contents are copied into
// Facts before the next load.
struct Run {
  Site* site;
  int width, height;
  ReadSettings read;
  std::string title;
  std::string modelsFolder;  // real path of <out-dir>/models
  MessageLog* log;
};

// Loads, draws and saves one model and writes its page. False when a file of
// the site could not be written (the run then stops); a model that does not
// load is still a page.
bool BuildModel(Run& run, Model& m, std::string* why) {
  Facts f;
  {
    LoadResult result;
    // Only regular files are read: a FIFO or a device in an archive's list
    // would wait or never end.
    struct stat info;
    const int found = stat(m.input.c_str(), &info);
    if (found == 0 && S_ISREG(info.st_mode)) {
      LoadInput(m.input, run.read, *run.log, result, false);
    } else {
      // LoadInput does not run on this branch, so the shared log is emptied here. Otherwise the
      // counts read below could be those of the model before.
      run.log->Clear();
      result.openError = found != 0 ? std::strerror(errno) : "not a regular file";
    }
    f.loaded = result.root != nullptr;
    f.loadMs = result.loadMs;
    f.warnings = run.log->Warnings();
    f.errors = run.log->Errors();
    f.omitted = run.log->Omitted();
    f.messages = run.log->Kept();
    f.hasCamera = result.hasCamera;
    f.camera = result.camera;
    for (const auto& kv : result.nodeCounts) f.nodes += kv.second;
    // The node counts come from the reader, so they are set even when nothing could be built from
    // the file. The geometry figures are added to the same stats only after a load that worked.
    f.stats.nodes = result.nodeCounts;
    if (!result.opened) {
      f.error = result.openError.empty() ? "cannot open the file" : result.openError;
    } else if (!f.loaded) {
      // A file that opened but gave no root is explained by its first message that is not a
      // warning, with the line when it is known. The fixed text below covers a failure without any
      // such message.
      for (const ToolMessage& msg : f.messages)
        if (msg.severity != ZEL_VRML_WARNING) {
          f.error = msg.text + (msg.line > 0 ? " (line " + std::to_string(msg.line) + ")" : "");
          break;
        }
      if (f.error.empty()) f.error = "the file did not load";
    }
    if (f.loaded) CollectGeometry(result.root, FileUnitScale(), f.stats);

    bool thumbnail = false, glb = false;
    if (f.loaded) {
      ZelRenderSettings settings;
      settings.width = run.width;
      settings.height = run.height;
      ZelRenderImage image;
      ZelRep* reps[] = {result.root};
      std::vector<unsigned char> png;
      // A picture that cannot be drawn or encoded is no failure of the run: the record then has a
      // null thumbnail. Only a failed write to the site ends the run.
      if (ZelRenderReps(reps, 1, settings, &image) == ZEL_RENDER_OK &&
          ZelEncodeRenderPng(image, &png)) {
        if (!run.site->Write("models/" + m.id + ".png", std::string(png.begin(), png.end()), why))
          return false;
        thumbnail = true;
      }
      ZelOutputFile out;
      const std::string glbName = "models/" + m.id + ".glb";
      if (!run.site->Open(glbName, out, why)) return false;
      if (ZelSaveGlbToOutput(reps, 1, nullptr, &out, 0) == 0) {
        if (!run.site->Finish(glbName, out, why)) return false;
        std::vector<unsigned char> bytes;
        std::string reason;
        // The finished .glb is read back and stored again as Base64 in a script that sets a global
        // variable. Base64 makes four characters of three bytes, so the script is about a third
        // larger. `glb` becomes true only when both files are there, as the page's viewer depends
        // on the script.
        if (ZelReadRegularFile(run.site->PathOf(glbName).c_str(), &bytes, &reason)) {
          if (!run.site->Write(glbName + ".js",
                               "window.ZEL_GLB = \"" + gallery::Base64(bytes) + "\";\n", why))
            return false;
          glb = true;
        }
      } else {
        // A failed export gives up the output file and is reported, but the model still gets its
        // page, without the 3D view and the glTF link.
        out.Discard();
        PrintError("%s: no glTF: %s", m.input.c_str(), OutputError(out, m.input).c_str());
      }
    }
    const char* status = !f.loaded ? "failed" : (f.warnings > 0 ? "warnings" : "ok");
    std::uint64_t triangles = f.stats.triangles;
    // This record goes both into gallery-data.js and into the manifest, from where a later run
    // takes it unchanged. It has to be set before ModelPage, which reads the name, status and size
    // from it.
    m.record = {{"id", m.id},
                {"name", BaseName(m.input)},
                {"path", m.input},
                {"size", m.stamped ? m.stamp.size : 0},
                {"status", status},
                {"triangles", triangles},
                {"warnings", f.warnings},
                {"error", f.error},
                {"thumbnail", thumbnail ? json(m.id + ".png") : json(nullptr)}};
    // Both ends are real paths, so a symbolic link in either does not spoil the common part or the
    // count of "../" steps.
    const std::string original = EncodeUrlPath(RelativePath(run.modelsFolder, RealPath(m.input)));
    if (!run.site->Write("models/" + m.id + ".html", ModelPage(m, f, run.title, original, glb),
                         why))
      return false;
    if (!f.loaded) PrintError("%s: not loaded: %s", m.input.c_str(), f.error.c_str());
  }
  return true;
}

// The grid is empty in the HTML. gallery-data.js comes before viewer/index.js so that the data is
// set when that script runs. The count is that of the models after inputs named twice are dropped.
std::string IndexPage(const std::string& title, size_t count) {
  std::string page = PageHead(title, "");
  page += "<body data-status=\"loading\">\n<header><h1>" + EscapeHtml(title) +
          "</h1><div class=\"sub\">" + std::to_string(count) +
          " files \xc2\xb7 made by zelvrml gallery</div></header>\n"
          "<div class=\"controls\">\n"
          "<label>name <input type=\"search\" id=\"filter\" placeholder=\"filter\"></label>\n"
          "<label>status <select id=\"status\"><option value=\"all\">all</option>"
          "<option value=\"ok\">ok</option><option value=\"warnings\">warnings</option>"
          "<option value=\"failed\">failed</option></select></label>\n"
          "<label>sort <select id=\"sort\"><option value=\"name\">name</option>"
          "<option value=\"size\">size</option><option value=\"triangles\">triangles</option>"
          "<option value=\"warnings\">warnings</option><option value=\"status\">status</option>"
          "</select></label>\n"
          "<span class=\"count\" id=\"count\"></span><span class=\"pager\" id=\"pager\"></span>\n"
          "</div>\n<div class=\"grid\" id=\"grid\"></div>\n<pre id=\"zel-errors\"></pre>\n"
          "<script src=\"gallery-data.js\"></script>\n"
          "<script src=\"viewer/index.js\"></script>\n</body>\n</html>\n";
  return page;
}

bool CopyThree(Site& site, const std::string& three, std::string* why) {
  for (const ThreeFile& f : kThreeFiles) {
    std::vector<unsigned char> bytes;
    std::string reason;
    const std::string source = three + "/" + f.source;
    if (!ZelReadRegularFile(source.c_str(), &bytes, &reason)) {
      *why = "cannot read '" + source + "': " + reason;
      return false;
    }
    if (!site.Write(std::string("viewer/") + f.name, std::string(bytes.begin(), bytes.end()), why))
      return false;
  }
  return true;
}

// Runs the command in stages: check the options and inputs, find three.js, prepare the folder and
// its manifest, write the fixed files, give each input an id, make or keep each model, then write
// the index. Usage errors come before anything is created. An input that does not load is counted
// but does not change the exit status.
int RunGallery(const Command& command, const GalleryOptions& options) {
  if (int status = ApplyMessageOptions("gallery", options.read)) return status;
  if (!Given(command, "--out-dir")) return UsageError("gallery", "'--out-dir DIR' is required");
  if (options.outDir.empty()) return UsageError("gallery", "empty folder name for '--out-dir'");
  int width = kDefaultWidth, height = kDefaultHeight;
  if (Given(command, "--size") && !ParseSize(options.size, width, height))
    return UsageError("gallery", "'--size' needs WxH with each from 1 to %d, not '%s'",
                      kZelRenderMaxSize, options.size.c_str());
  std::vector<std::string> inputs;
  if (!ReadInputList(command, options, inputs)) return kExitFailure;
  if (inputs.empty()) return UsageError("gallery", "no input file");
  // Every input is stamped, identified and linked by its path, and standard input has none.
  for (const std::string& input : inputs)
    if (input == kStandardStream)
      return UsageError("gallery", "standard input cannot be an input of a gallery");

  std::vector<std::string> tried;
  // Looked up before the output folder is created, so a missing package leaves nothing behind on
  // the disk.
  const std::string three = FindThree(options.three, &tried);
  if (three.empty()) {
    PrintError(
        "three.js not found (looked in %s): run scripts/setup_web.sh, or name the three package "
        "with --three DIR or ZELVRML_THREE_DIR",
        tried.empty() ? "no place" : tried.front().c_str());
    return kExitFailure;
  }
  if (!MakeDirectories(options.outDir)) {
    PrintError("cannot create folder '%s': %s", options.outDir.c_str(), std::strerror(errno));
    return kExitFailure;
  }
  const auto start = std::chrono::steady_clock::now();
  InstallInterruptCleanup();
  ApplyLengthUnit(LengthUnit::kMetre);
  Site site(options.outDir);
  // Must come before the first MayWrite, which tells the gallery's own files from others by this
  // record. It also brings back the settings and entries of the last run that are compared below.
  site.LoadManifest();
  std::string why;

  // The site's fixed files are checked before any work: a folder that holds
  // other files of these names is left alone.
  for (const char* name :
       {"index.html", "gallery-data.js", "viewer/gallery.css", "viewer/index.js", "viewer/model.js",
        "viewer/three.min.js", "viewer/OrbitControls.js", "viewer/GLTFLoader.js"})
    if (!site.MayWrite(name, &why)) {
      PrintError("%s", why.c_str());
      return kExitFailure;
    }

  for (const char* folder : {"viewer", "models"})
    if (!site.MakeFolder(folder, &why)) {
      PrintError("%s", why.c_str());
      return kExitFailure;
    }

  const ReadSettings read = SettingsOf(options.read);
  const std::string title = options.title.empty() ? "VRML gallery" : options.title;
  const json settings = {{"width", width},
                         {"height", height},
                         {"strict", read.strict},
                         {"three", ThreeVersion(three)},
                         {"unit", FileUnitScale()}};
  // Other settings make every model again.
  const bool sameSettings = !options.rebuild && site.settings == settings;
  // The old entries are copied before they are cleared. Entries are put back one by one as models
  // are kept or made, so an input that is no longer named drops out of the manifest.
  const json previous = site.entries;
  site.settings = settings;
  site.entries = json::object();

  const std::string assets[][2] = {{"viewer/gallery.css", gallery::kStyleSheet},
                                   {"viewer/index.js", gallery::kIndexScript},
                                   {"viewer/model.js", gallery::kModelScript}};
  bool written = CopyThree(site, three, &why);
  // Once one write has failed, `written` stays false and the later writes are not tried, so `why`
  // still tells the first failure.
  for (const auto& a : assets) written = written && site.Write(a[0], a[1], &why);
  // Saved before any model is made, so that a run interrupted early still knows the fixed files as
  // its own and the next run may replace them.
  written = written && site.SaveManifest(&why);
  if (!written) {
    PrintError("%s", why.c_str());
    return kExitFailure;
  }

  // RealPath needs a folder that exists, so this comes after MakeFolder has made models/. The log
  // is declared on the next line and set in the structure after that.
  Run run{&site, width, height, read, title, RealPath(site.PathOf("models")), nullptr};
  MessageLog log;
  run.log = &log;
  std::vector<Model> models;
  std::set<std::string> keys, ids;
  for (const std::string& input : inputs) {
    Model m;
    m.input = input;
    // Two spellings of one file, such as a relative path and a symbolic link to it, have the same
    // real path and make one model. The first spelling is the one shown.
    m.key = RealPath(input);
    if (!keys.insert(m.key).second) continue;  // named twice
    // A file that cannot be stamped stays in the list and gets a page with its error. It is made
    // again at every run, since keeping a model needs a stamp.
    m.stamped = gallery::StampOf(input, m.stamp, true);
    // A name that another input has, or that files the gallery did not
    // write already use, gives way to the next free one.
    auto taken = [&site, &ids](const std::string& id) {
      if (ids.count(id)) return true;
      std::string ignored;
      for (const char* suffix : kModelSuffixes)
        if (!site.MayWrite("models/" + id + suffix, &ignored)) return true;
      return false;
    };
    m.id = IdOf(input, m.key);
    // Numbers start at 2 and are added after the hash: when "chair-1a2b3c4d" is taken,
    // "chair-1a2b3c4d-2" is tried next. An id is free only if all file names made from it are, so
    // one foreign .png is enough to move on.
    for (int n = 2; taken(m.id); ++n) m.id = IdOf(input, m.key) + "-" + std::to_string(n);
    ids.insert(m.id);
    models.push_back(m);
  }

  Progress progress(models.size());
  size_t reused = 0, failed = 0;
  auto lastSave = std::chrono::steady_clock::now();
  for (size_t i = 0; i < models.size(); ++i) {
    Model& m = models[i];
    progress.Start(i + 1, m.input, m.stamped ? m.stamp.size : 0);
    // An input of the same size and time as at the last run, whose files are
    // all as the gallery left them, is kept.
    const auto known = previous.find(m.key);
    // The order of the tests matters: `known` must be an object before value() may be called, and
    // "record" must exist before it is looked up, as `previous` is const. The default of -1 for a
    // missing size or time does not match a real stamp. The id is compared because the kept files
    // carry it in their names.
    bool keep = sameSettings && m.stamped && known != previous.end() && known->is_object() &&
                known->value("size", -1LL) == m.stamp.size &&
                known->value("mtime", -1LL) == m.stamp.mtimeNs && known->contains("record") &&
                (*known)["record"].value("id", "") == m.id && known->contains("files") &&
                (*known)["files"].is_array();
    // One file of the entry that is gone or was changed is enough to make the whole model again.
    if (keep)
      for (const json& f : (*known)["files"]) keep = keep && f.is_string() && site.Owns(f);
    if (keep) {
      m.record = (*known)["record"];
      site.entries[m.key] = *known;
      ++reused;
    } else {
      if (!BuildModel(run, m, &why)) {
        progress.Clear();
        site.SaveManifest(&why);
        PrintError("%s", why.c_str());
        return kExitFailure;
      }
      // Only files that the site owns are listed. A model that has no picture or glTF can
      // therefore still be kept at the next run, as the check there asks only for the files in
      // this list.
      json files = json::array();
      for (const char* suffix : kModelSuffixes) {
        const std::string name = "models/" + m.id + suffix;
        if (site.Owns(name)) files.push_back(name);
      }
      // -1 stands for an input without a stamp.
      site.entries[m.key] = {{"size", m.stamped ? m.stamp.size : -1},
                             {"mtime", m.stamped ? m.stamp.mtimeNs : -1},
                             {"record", m.record},
                             {"files", files}};
      const auto now = std::chrono::steady_clock::now();
      // With models that take half a second each, the manifest is saved after about every fourth.
      // Models finished since the last save are covered by the save at the end of the run.
      if (std::chrono::duration<double>(now - lastSave).count() >= kManifestSeconds) {
        lastSave = now;
        if (!site.SaveManifest(&why)) {
          progress.Clear();
          PrintError("%s", why.c_str());
          return kExitFailure;
        }
      }
    }
    // Counted from the record, so a file that failed at an earlier run and was kept unchanged
    // still counts as not loaded.
    if (m.record.value("status", "") == "failed") ++failed;
    progress.Clear();
  }

  // Kept and new models are listed alike from their records, in the order of the inputs.
  json data = {{"title", title}, {"width", width}, {"height", height}, {"files", json::array()}};
  for (const Model& m : models) data["files"].push_back(m.record);
  // The manifest is saved last, so that it also covers the two files written just before it. A
  // failed write skips the steps after it.
  written = site.Write("gallery-data.js",
                       "window.ZEL_GALLERY = " + gallery::ScriptJson(data) + ";\n", &why) &&
            site.Write("index.html", IndexPage(title, models.size()), &why) &&
            site.SaveManifest(&why);
  if (!written) {
    PrintError("%s", why.c_str());
    return kExitFailure;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // "Not loaded" overlaps the other two counts: ten files with seven kept and one failed print 3
  // made, 7 unchanged and 1 not loaded.
  std::printf("gallery: %zu files (%zu made, %zu unchanged, %zu not loaded) -> %s in %.2f s\n",
              models.size(), models.size() - reused, reused, failed,
              site.PathOf("index.html").c_str(), seconds);
  // The summary may still be in stdout's buffer. A failed flush, as on a full disk behind a
  // redirect, makes the command fail although the site is complete.
  if (!FlushStdout()) return kExitFailure;
  return kExitOk;
}

}  // namespace

// The default size and title and the limit of 200 messages are written out in this text, so they
// have to follow the values used in the code.
void PrintGalleryHelp() {
  std::printf(
      "Usage: zelvrml gallery [OPTIONS] --out-dir DIR FILE...\n"
      "\n"
      "Makes a web site of VRML 1.0 files in DIR: index.html shows a grid of\n"
      "thumbnails (drawn by the tool's renderer) with each file's name, size,\n"
      "triangles, warnings and status, to filter by name and status and to sort;\n"
      "each file has a page with a 3D view of its glTF (orbit, zoom, pan; the\n"
      "file's first camera as the starting view), its facts and messages, and\n"
      "links to the .glb and the original file. Files that do not load are\n"
      "listed with their first error. The pages work opened from disk as well\n"
      "as from a web server, with no network.\n"
      "\n"
      "Running again on the same DIR redoes only the files whose size or time\n"
      "changed. Nothing is written outside DIR, and no file is replaced that the\n"
      "gallery did not write (it keeps a record in DIR/.zelvrml-gallery.json).\n"
      "\n"
      "Options:\n"
      "  --out-dir DIR      the site's folder (created when missing)\n"
      "  --files-from LIST  also the files named in LIST, one per line ('-':\n"
      "                     standard input)\n"
      "  --size WxH         thumbnail size (default 320x240)\n"
      "  --title TEXT       the site's title (default \"VRML gallery\")\n"
      "  --three DIR        the three.js package (default: ZELVRML_THREE_DIR, else\n"
      "                     web/node_modules/three as scripts/setup_web.sh installs it\n"
      "                     in the build tree)\n"
      "  --rebuild          make every file's pages again\n"
      "  --strict           read exactly as VRML 1.0 defines it and fail on anything\n"
      "                     else (default: read leniently, with warnings)\n"
      "  --all-warnings     accepted for symmetry: pages list up to 200 messages\n"
      "  -h, --help         show this help\n"
      "\n"
      "Exit status: 0 the site was written (files that did not load included),\n"
      "1 the site could not be written or three.js was not found, 2 usage error.\n");
}

void AddGalleryCommand(CLI::App& tool, std::deque<Command>& commands) {
  // The options are filled during parsing, after this function has returned. AddValue and AddFlag
  // are given the fields themselves, so the object must stay in place: the run callback below
  // holds a shared pointer that keeps it alive as long as the command.
  auto options = std::make_shared<GalleryOptions>();
  Command& command =
      AddCommand(tool, commands, "gallery",
                 "a web page of the files, with a picture and a 3D view of each", PrintGalleryHelp);
  AddValue(command, "--out-dir", options->outDir, "the site's folder");
  AddValue(command, "--files-from", options->filesFrom, "a list of input files");
  AddValue(command, "--size", options->size, "thumbnail size WxH");
  AddValue(command, "--title", options->title, "the site's title");
  AddValue(command, "--three", options->three, "the three.js package");
  AddFlag(command, "--rebuild", options->rebuild, "make every page again");
  AddReadOptions(command, options->read);
  command.run = [options](const Command& c) { return RunGallery(c, *options); };
}

}  // namespace zelvrml::tool
