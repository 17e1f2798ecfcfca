// zelvrml gallery, run as the user runs it: the pages it writes for a few
// corpus files and a broken one, what a second run redoes, the files it
// refuses to replace, and the site in a real headless browser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/image_codec.h"
#include "platform/material.h"

namespace {

using nlohmann::json;

// The macro has to be a string literal, since it is joined to "/real/" at compile time; the
// trailing slash lets callers append a bare file name.
const std::string kCorpus = ZELVRML_SHARED_CORPUS "/real/";
// The first entry has two more jobs: HaveCorpus probes for it, and the second-run test follows the
// time stamp of its model. Reordering the list changes both.
const char* const kCorpusFiles[] = {"008_milkshape_rolly_chair.wrl", "006_stella_poly.wrl",
                                    "040_geoffpack_w2_asciitext_fontstyle_texture2.wrl"};

// A file that cannot be opened gives an empty string, not an error, so a missing output shows up
// as a failed comparison in the caller. Binary mode keeps the byte count exact, which the size
// check relies on.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces an existing file but does not create folders, so callers make the parent folder first.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Nanoseconds, so that a file rewritten within the same second as the first run still shows a
// different time. A missing file gives -1.
long long MtimeNs(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
}

// A uniquely named folder that lives as long as the object and is deleted with its contents.
// Several can be alive at once, as in the test that moves the site from one to another.
struct Scratch {
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zel_gallery_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Scratch() {
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path.c_str());
  }
  std::string path;
};

struct Result {
  int status = -1;  // exit status, -1 when killed or not run
  std::string out, err;
};

// Runs a program with its output in files; killed after `seconds`.
Result RunProgram(const std::vector<std::string>& args, int seconds = 120) {
  Result result;
  // Files rather than pipes: the parent reads nothing until the child has ended, and a child with
  // much output would block for good on a full pipe.
  char outName[] = "/tmp/zel_gallery_out_XXXXXX", errName[] = "/tmp/zel_gallery_err_XXXXXX";
  const int outFd = mkstemp(outName), errFd = mkstemp(errName);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    std::vector<char*> argv;
    // execvp wants non-const pointers but leaves the strings alone. They point into `args`, which
    // the child has as its own copy after the fork.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; 127 is the shell's status for a command not found. _exit,
    // unlike exit, skips the exit handlers and static destructors that the child inherited from
    // the test process.
    _exit(127);
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // With WNOHANG, waitpid returns 0 while the child is still running, so this polls about every 20
  // ms until the child ends or the deadline passes.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      // Waits for the killed child so that it does not stay a zombie, and fills in `status`. That
      // now reports a signal, so WIFEXITED is false below and the result keeps its -1.
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = Read(outName);
  result.err = Read(errName);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return result;
}

bool HaveCorpus() { return Exists(kCorpus + kCorpusFiles[0]); }

// A stand-in for the three.js package: the files the gallery copies.
std::string StubThree(const std::string& folder) {
  const std::string three = folder + "/three";
  // Parents come before their children because mkdir creates one level per call.
  for (const char* dir :
       {"", "/build", "/examples", "/examples/js", "/examples/js/controls", "/examples/js/loaders"})
    mkdir((three + dir).c_str(), 0755);
  Write(three + "/package.json", "{\"version\": \"0.0.0-stub\"}");
  for (const char* file : {"/build/three.min.js", "/examples/js/controls/OrbitControls.js",
                           "/examples/js/loaders/GLTFLoader.js"})
    Write(three + file, "// stub\n");
  // The scripts hold just a comment, so a site made with this folder can be checked for its files
  // but not displayed. The browser test therefore does not pass --three.
  return three;
}

// gallery-data.js as JSON.
json GalleryData(const std::string& site) {
  // Turns the script back into plain JSON by cutting the assignment in front and the semicolon and
  // newlines behind: `window.ZEL_GALLERY = {"width":160};` becomes `{"width":160}`. A missing
  // prefix gives a null value and bad JSON a discarded one, without an exception; neither passes
  // is_object().
  std::string text = Read(site + "/gallery-data.js");
  const std::string prefix = "window.ZEL_GALLERY = ";
  if (text.compare(0, prefix.size(), prefix) != 0) return json();
  text.erase(0, prefix.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == ';')) text.pop_back();
  return json::parse(text, nullptr, false);
}

// Gives each test its own scratch folder with the stub package, a broken scene and a site path
// where nothing exists yet. Make() reads `site` and `inputs` at the time of the call, so a test
// can point `site` elsewhere between runs or rewrite an input in place.
class Gallery : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCorpus()) GTEST_SKIP() << "the shared corpus is absent (" << kCorpus << ")";
    site = scratch.path + "/site";
    three = StubThree(scratch.path);
    broken = scratch.path + "/broken.wrl";
    // Both braces are left open, so the file has a valid header but cannot be parsed to its end.
    Write(broken, "#VRML V1.0 ascii\nSeparator { Cube { width 1 \n");
    for (const char* f : kCorpusFiles) inputs.push_back(kCorpus + f);
    inputs.push_back(broken);
  }
  Result Make(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {ZELVRML_TOOL_PATH, "gallery", "--out-dir", site,
                                     "--three",         three};
    // Extra options go before the input files on the command line.
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    return RunProgram(args);
  }
  Scratch scratch;
  std::string site, three, broken;
  std::vector<std::string> inputs;
};

TEST_F(Gallery, PagesNameEveryFileWithItsFactsAndLinks) {
  // Width and height differ so that swapping them would be noticed, and the title holds the
  // characters that HTML must escape.
  const Result r = Make({"--size", "160x120", "--title", "Chairs & <stars>"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The broken file is counted twice: it is among the 4 made, because it gets a page, and it is
  // the 1 not loaded. It does not make the exit status non-zero.
  EXPECT_NE(r.out.find("gallery: 4 files (4 made, 0 unchanged, 1 not loaded)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("broken.wrl: not loaded"), std::string::npos) << r.err;
  const std::string index = Read(site + "/index.html");
  EXPECT_NE(index.find("<title>Chairs &amp; &lt;stars&gt;</title>"), std::string::npos);
  EXPECT_NE(index.find("src=\"gallery-data.js\""), std::string::npos);
  const json data = GalleryData(site);
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(data["width"], 160);
  ASSERT_EQ(data["files"].size(), 4u);
  for (const json& f : data["files"]) {
    const std::string name = f["name"], id = f["id"];
    SCOPED_TRACE(name);
    const std::string page = Read(site + "/models/" + id + ".html");
    EXPECT_NE(page.find("<h1>" + name + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("href=\"../index.html\""), std::string::npos);
    // A file that fails to load still has an entry and a page showing the error, but no thumbnail
    // and no model.
    if (name == "broken.wrl") {
      EXPECT_EQ(f["status"], "failed");
      EXPECT_FALSE(f["error"].get<std::string>().empty());
      EXPECT_TRUE(f["thumbnail"].is_null());
      EXPECT_NE(page.find("class=\"error\""), std::string::npos);
      EXPECT_FALSE(Exists(site + "/models/" + id + ".glb"));
      continue;
    }
    EXPECT_NE(f["status"], "failed");
    EXPECT_GT(f["triangles"].get<long long>(), 0);
    EXPECT_EQ(f["size"].get<long long>(), static_cast<long long>(Read(f["path"]).size()));
    // The thumbnail is a picture of the size asked for.
    std::string why;
    ZelPixelImage* thumb = ZelReadImageFile((site + "/models/" + id + ".png").c_str(), &why);
    ASSERT_NE(thumb, nullptr) << why;
    EXPECT_EQ(thumb->GetWidth(), 160);
    EXPECT_EQ(thumb->GetHeight(), 120);
    thumb->Release();
    // The glTF, and the same bytes as a script for pages opened from disk.
    const std::string glb = Read(site + "/models/" + id + ".glb");
    EXPECT_EQ(glb.compare(0, 4, "glTF"), 0);
    EXPECT_NE(page.find("href=\"" + id + ".glb\""), std::string::npos);
    EXPECT_NE(page.find("src=\"" + id + ".glb.js\""), std::string::npos);
    // The script holds the model in base64. The bytes "gl" that start a binary glTF encode to text
    // starting "Z2", and the expected prefix with those two letters is 20 characters long.
    EXPECT_EQ(Read(site + "/models/" + id + ".glb.js").compare(0, 20, "window.ZEL_GLB = \"Z2"), 0);
    // The link to the original resolves to the input.
    const std::string mark = "<td>original</td><td><a href=\"";
    const size_t at = page.find(mark);
    ASSERT_NE(at, std::string::npos);
    // The text from the end of `mark` to the next quote. The link is relative to the page, hence
    // the models folder in front of it below.
    const std::string href =
        page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
    EXPECT_EQ(Read(site + "/models/" + href), Read(f["path"]));
    // The facts: the triangles as info counts them.
    const Result info = RunProgram({ZELVRML_TOOL_PATH, "info", "--json", f["path"]});
    const json facts = json::parse(info.out, nullptr, false);
    ASSERT_TRUE(facts.is_object()) << info.out;
    EXPECT_EQ(f["triangles"], facts["triangles"]);
    EXPECT_NE(page.find("<td>triangles</td><td>" + facts["triangles"].dump() + "</td>"),
              std::string::npos);
  }
  // The viewer's files are in the site; nothing else was written beside it.
  for (const char* f : {"viewer/three.min.js", "viewer/OrbitControls.js", "viewer/GLTFLoader.js",
                        "viewer/model.js", "viewer/index.js", "viewer/gallery.css"})
    EXPECT_TRUE(Exists(site + "/" + f)) << f;
  // -A also lists names starting with a dot, so a leftover hidden temporary file would break the
  // exact match.
  const Result list = RunProgram({"ls", "-A", scratch.path});
  EXPECT_EQ(list.out, "broken.wrl\nsite\nthree\n");
}

TEST_F(Gallery, SecondRunRedoesOnlyWhatChanged) {
  ASSERT_EQ(Make().status, 0);
  const json data = GalleryData(site);
  ASSERT_EQ(data["files"].size(), 4u);
  std::string chairPage;
  for (const json& f : data["files"])
    if (f["name"] == kCorpusFiles[0])
      chairPage = site + "/models/" + f["id"].get<std::string>() + ".glb";
  // Both times must be taken before the second run; equal times afterwards show that the files
  // were not rewritten, beyond what the tool reports.
  const long long before = MtimeNs(chairPage);
  const long long indexBefore = MtimeNs(site + "/index.html");

  Result again = Make();
  ASSERT_EQ(again.status, 0) << again.err;
  // The broken file is unchanged too: a failed load is remembered and not tried again while the
  // input stays the same.
  EXPECT_NE(again.out.find("(0 made, 4 unchanged, 1 not loaded)"), std::string::npos) << again.out;
  EXPECT_EQ(MtimeNs(chairPage), before);
  EXPECT_EQ(MtimeNs(site + "/index.html"), indexBefore);

  // A changed input is made again, the others are kept.
  Write(broken, "#VRML V1.0 ascii\nSeparator { Cube { } }\n");
  again = Make();
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("(1 made, 3 unchanged, 0 not loaded)"), std::string::npos) << again.out;
  EXPECT_EQ(MtimeNs(chairPage), before);
  // Other thumbnails make every page again.
  again = Make({"--size", "100x100"});
  EXPECT_NE(again.out.find("(4 made, 0 unchanged"), std::string::npos) << again.out;
}

// Four cases in turn, each needing a site in a known state: the first ends by deleting the planted
// page so that the second can build normally, and the later ones move `site` to a new folder.
TEST_F(Gallery, FilesTheGalleryDidNotWriteAreNotReplaced) {
  // A folder holding a page of its own: refused before any work.
  mkdir(site.c_str(), 0755);
  Write(site + "/index.html", "mine");
  Result r = Make();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("index.html' exists and was not written by the gallery"), std::string::npos)
      << r.err;
  EXPECT_EQ(Read(site + "/index.html"), "mine");
  // No models folder means the refusal came before any output was made.
  EXPECT_FALSE(Exists(site + "/models"));
  unlink((site + "/index.html").c_str());

  // A gallery file changed by someone else is theirs now.
  ASSERT_EQ(Make().status, 0);
  Write(site + "/viewer/index.js", "// edited\n");
  r = Make();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read(site + "/viewer/index.js"), "// edited\n");

  // Another file at a model's name: the model takes a free name.
  Scratch other;
  site = other.path + "/site";
  ASSERT_EQ(Make().status, 0);
  const json data = GalleryData(site);
  // The ids are chosen by the tool, so a first gallery is built to learn one. A foreign picture is
  // then planted under that id in a new site, where the model has to take the id with "-2" added.
  const std::string id = data["files"][0]["id"];
  Scratch fresh;
  site = fresh.path + "/site";
  mkdir(site.c_str(), 0755);
  mkdir((site + "/models").c_str(), 0755);
  Write(site + "/models/" + id + ".png", "not ours");
  r = Make();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(site + "/models/" + id + ".png"), "not ours");
  EXPECT_EQ(GalleryData(site)["files"][0]["id"], id + "-2");

  // Sub-folders that are links (out of the site) are refused.
  Scratch linked;
  site = linked.path + "/site";
  mkdir(site.c_str(), 0755);
  mkdir((linked.path + "/elsewhere").c_str(), 0755);
  ASSERT_EQ(symlink((linked.path + "/elsewhere").c_str(), (site + "/models").c_str()), 0);
  r = Make();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;
  // An empty listing shows that nothing was written through the link.
  EXPECT_EQ(RunProgram({"ls", "-A", linked.path + "/elsewhere"}).out, "");
}

// ---------------------------------------------------------------------------
// In a real browser.

std::string FindChromium() {
  for (const char* name : {"chromium-headless-shell", "chromium"}) {
    // `command -v` is built into the shell, hence the sh; it prints the program's path, or fails
    // when there is none.
    const Result r = RunProgram({"sh", "-c", std::string("command -v ") + name}, 10);
    if (r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
  }
  return std::string();
}

struct Browser {
  std::string program, profile;
  std::vector<std::string> Args(const std::string& extra, const std::string& url) const {
    std::vector<std::string> args = {program};
    // Chromium refuses to start as root with its sandbox on, which is the usual case in
    // containers.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    // The virtual time budget lets the page's timers and loading run on before the DOM or picture
    // is taken; SwiftShader draws WebGL in software, so no graphics card is needed.
    for (const char* a : {"--headless", "--disable-gpu", "--enable-unsafe-swiftshader",
                          "--disable-background-networking", "--disable-component-update",
                          "--disable-sync", "--no-first-run", "--hide-scrollbars",
                          "--virtual-time-budget=15000", "--window-size=1200,900"})
      args.push_back(a);
    args.push_back("--user-data-dir=" + profile);
    args.push_back(extra);
    args.push_back(url);
    return args;
  }
  std::string Dom(const std::string& url) const { return RunProgram(Args("--dump-dom", url)).out; }
  // The caller must Release the image. The browser's exit status is not looked at; a failed run
  // shows as a null image, which the tests assert against.
  ZelPixelImage* Screenshot(const std::string& url, const std::string& png) const {
    RunProgram(Args("--screenshot=" + png, url));
    std::string why;
    return ZelReadImageFile(png.c_str(), &why);
  }
};

// A plain text search in the first matching tag, giving an empty string when the tag or attribute
// is absent. The space before the name stops "status" from matching inside "data-status"; the 3
// added to the name's length covers that space, the equals sign and the opening quote.
std::string Attribute(const std::string& dom, const std::string& tag, const std::string& name) {
  const size_t open = dom.find("<" + tag);
  if (open == std::string::npos) return "";
  const size_t end = dom.find('>', open);
  const std::string element = dom.substr(open, end - open);
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

// Pixels in the rectangle that differ from `rgb` by more than a little.
long DifferentPixels(const ZelPixelImage& image, int x0, int y0, int x1, int y1, unsigned rgb) {
  // The rectangle leaves out x1 and y1 and is cut to the image's right and bottom edges. Colour
  // differences are summed over up to three channels: against 0xeef0f3 (238, 240, 243), a pixel 8
  // lower in each sums to 24 and is not counted, while 9 lower sums to 27 and is.
  const int c = image.GetComponents();
  long count = 0;
  for (int y = y0; y < y1 && y < image.GetHeight(); ++y)
    for (int x = x0; x < x1 && x < image.GetWidth(); ++x) {
      const unsigned char* p =
          image.GetPixels() + (static_cast<size_t>(y) * image.GetWidth() + x) * c;
      const int want[3] = {int(rgb >> 16), int((rgb >> 8) & 255), int(rgb & 255)};
      int diff = 0;
      for (int k = 0; k < 3 && k < c; ++k) diff += std::abs(p[k] - want[k]);
      if (diff > 24) ++count;
    }
  return count;
}

TEST(GalleryBrowser, IndexAndModelPageWorkFromDisk) {
  if (!HaveCorpus()) GTEST_SKIP() << "the shared corpus is absent (" << kCorpus << ")";
  const std::string chromium = FindChromium();
  if (chromium.empty())
    GTEST_SKIP() << "no headless Chromium (chromium-headless-shell or chromium) on PATH";
  Scratch scratch;
  const std::string site = scratch.path + "/site";
  std::vector<std::string> args = {ZELVRML_TOOL_PATH, "gallery", "--out-dir", site};
  for (const char* f : kCorpusFiles) args.push_back(kCorpus + f);
  const Result made = RunProgram(args);
  // Only a missing three.js skips the test; any other failure of the tool is caught by the
  // assertion that follows.
  if (made.status != 0 && made.err.find("three.js not found") != std::string::npos)
    GTEST_SKIP() << "three.js is not installed (scripts/setup_web.sh): " << made.err;
  ASSERT_EQ(made.status, 0) << made.err;

  Browser browser{chromium, scratch.path + "/profile"};
  const std::string index = "file://" + site + "/index.html";
  const std::string dom = browser.Dom(index);
  ASSERT_FALSE(dom.empty()) << "the browser gave no page";
  // Comparing with "0" also fails when the attribute is missing, so a page whose script never ran
  // does not pass as free of errors.
  EXPECT_EQ(Attribute(dom, "html", "data-errors"), "0") << dom.substr(dom.find("zel-errors"), 400);
  EXPECT_EQ(Attribute(dom, "body", "data-status"), "ready");
  EXPECT_EQ(Attribute(dom, "body", "data-cards"), "3");
  EXPECT_EQ(Attribute(dom, "body", "data-thumbnails-loaded"), "3");
  EXPECT_EQ(Attribute(dom, "body", "data-thumbnails-broken"), "0");
  ZelPixelImage* shot = browser.Screenshot(index, scratch.path + "/index.png");
  ASSERT_NE(shot, nullptr);
  // The first row of cards shows drawings, not empty white boxes.
  EXPECT_GT(DifferentPixels(*shot, 20, 140, 1180, 340, 0xffffff), 5000);
  shot->Release();

  const json data = GalleryData(site);
  ASSERT_EQ(data["files"].size(), 3u);
  const std::string page =
      "file://" + site + "/models/" + data["files"][0]["id"].get<std::string>() + ".html";
  const std::string modelDom = browser.Dom(page);
  EXPECT_EQ(Attribute(modelDom, "html", "data-errors"), "0")
      << modelDom.substr(modelDom.find("zel-errors"), 400);
  EXPECT_EQ(Attribute(modelDom, "body", "data-status"), "rendered");
  shot = browser.Screenshot(page, scratch.path + "/model.png");
  ASSERT_NE(shot, nullptr);
  // The 3D view (left of the facts) is not just its background.
  EXPECT_GT(DifferentPixels(*shot, 0, 120, 800, 860, 0xeef0f3), 10000);
  shot->Release();
}

}  // namespace
