// WWWInline in the lenient profile: relative, nested, missing, self-inclusion
// and shared files, URLs, depth, names that stay in their file, and the
// corpus's inline assemblies. The exact profile converts inlines to nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "import/load.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

namespace {

using spine_test::Scene;

void Collect(void* context, int severity, int, const char* message) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      (severity == ZEL_VRML_WARNING ? "warning: " : "error: ") + std::string(message));
}

// A fresh folder with the given files (name -> VRML nodes, header added;
// names may hold sub-folders, made as needed).
std::string MakeFolder(const std::map<std::string, std::string>& files) {
  char pattern[] = "/tmp/zel_inline_XXXXXX";
  const std::string folder = std::string(mkdtemp(pattern)) + "/";
  for (const auto& f : files) {
    for (size_t slash = f.first.find('/'); slash != std::string::npos;
         slash = f.first.find('/', slash + 1))
      mkdir((folder + f.first.substr(0, slash)).c_str(), 0700);
    spine_test::writeFile(folder + f.first, spine_test::kHeader + f.second + "\n");
  }
  return folder;
}

void RemoveFolder(const std::string& folder) {
  EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

struct Loaded {
  Scene scene;
  std::vector<std::string> messages;
};

Loaded Load(const std::string& path, int profile = ZEL_VRML_PROFILE_LENIENT) {
  Loaded out;
  ZelSetVrmlImportProfile(profile);
  ZelSetVrmlMessageHandler(Collect, &out.messages);
  // Parser output that does not go through the handler is dropped.
  testing::internal::CaptureStderr();
  out.scene.reset(ZelLoadVrml(path.c_str()));
  testing::internal::GetCapturedStderr();
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  // The parser's own errors (such as the inlined file's unknown reference)
  // are its business; the tests look at the load's warnings.
  std::vector<std::string> warnings;
  for (const std::string& m : out.messages)
    if (m.compare(0, 9, "warning: ") == 0 && m.find("more than one node") == std::string::npos)
      warnings.push_back(m);
  out.messages = warnings;
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  return out;
}

// The radii of the scene's spheres in walk order: each file of a test marks
// its content with a sphere of its own radius.
std::vector<float> Radii(const Scene& scene) {
  std::vector<float> out;
  for (const auto* sphere : spine_test::repsOf<Zel3DSimpleSphereRep>(scene))
    out.push_back(sphere->GetRadius());
  return out;
}

std::string Inline(const std::string& name) { return "WWWInline { name \"" + name + "\" }\n"; }
std::string Sphere(int radius) { return "Sphere { radius " + std::to_string(radius) + " }\n"; }

TEST(Inline, Table) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;  // main.wrl is loaded
    std::vector<float> radii;
    std::vector<std::string> warnings;
  } cases[] = {
      {"relative",
       {{"main.wrl", Sphere(1) + Inline("part.wrl")}, {"part.wrl", Sphere(2)}},
       {1, 2},
       {}},
      {"sub-folder and nested, each relative to its own file",
       {{"main.wrl", Inline("sub/a.wrl") + Sphere(1)},
        {"sub/a.wrl", Sphere(2) + Inline("b.wrl")},
        {"sub/b.wrl", Sphere(3)},
        {"b.wrl", Sphere(9)}},
       {2, 3, 1},
       {}},
      {"file: URL and case-insensitive name",
       {{"main.wrl", Inline("file:PART.WRL")}, {"part.wrl", Sphere(2)}},
       {2},
       {}},
      {"missing: the rest loads, one warning per file",
       {{"main.wrl", "DEF N " + Inline("none.wrl") + Sphere(1) + "USE N\n" + Inline("none.wrl")}},
       {1},
       {"warning: WWWInline file \"none.wrl\" not found"}},
      {"other scheme",
       {{"main.wrl", Inline("http://host/part.wrl") + Sphere(1)}, {"part.wrl", Sphere(2)}},
       {1},
       {"warning: WWWInline \"http://host/part.wrl\" not followed: only local files are read"}},
      {"empty name", {{"main.wrl", Inline("") + Sphere(1)}}, {1}, {}},
      {"a folder",
       {{"main.wrl", Inline("sub") + Sphere(1)}, {"sub/x.wrl", Sphere(2)}},
       {1},
       {"warning: WWWInline file \"sub\" not read: not a regular file"}},
      {"through others back to itself",
       {{"main.wrl", Inline("a.wrl")},
        {"a.wrl", Sphere(1) + Inline("b.wrl")},
        {"b.wrl", Sphere(2) + Inline("a.wrl")}},
       {1, 2},
       {"warning: WWWInline file \"a.wrl\" inlines itself: not followed again"}},
      {"properties stay inside",
       {{"main.wrl", Inline("part.wrl") + "Sphere { }\n"},
        {"part.wrl", "Scale { scaleFactor 5 5 5 }\n" + Sphere(2)}},
       {10, 1},
       {}},
      // The inlined file does not see the outer file's DEF names.
      {"names stay in their file",
       {{"main.wrl", "DEF Ball Sphere { radius 1 }\n" + Inline("part.wrl")},
        {"part.wrl", Sphere(2) + "USE Ball\n"}},
       {1},
       {"warning: WWWInline file \"part.wrl\" not read: it does not read as VRML 1.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MakeFolder(c.files);
    Loaded loaded = Load(folder + "main.wrl");
    ASSERT_TRUE(loaded.scene);
    EXPECT_EQ(Radii(loaded.scene), c.radii);
    EXPECT_EQ(loaded.messages, c.warnings);
    RemoveFolder(folder);
  }
}

// A file inlined twice (and through a USE of the node) is read once: every
// occurrence shows the same converted bag.
TEST(Inline, SharedFileIsReadOnce) {
  const std::string folder = MakeFolder({{"main.wrl",
                                          "Separator { DEF P WWWInline { name \"part.wrl\" } }\n"
                                          "Translation { translation 5 0 0 }\n" +
                                              Inline("part.wrl") + "USE P\n"},
                                         {"part.wrl", Sphere(2) + Sphere(3)}});
  Loaded loaded = Load(folder + "main.wrl");
  ASSERT_TRUE(loaded.scene);
  EXPECT_TRUE(loaded.messages.empty());
  EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{2, 3, 2, 3, 2, 3}));
  const auto spheres = spine_test::repsOf<Zel3DSimpleSphereRep>(loaded.scene);
  ASSERT_EQ(spheres.size(), 6u);
  EXPECT_EQ(spheres[0], spheres[2]);
  EXPECT_EQ(spheres[0], spheres[4]);
  const std::string shape = spine_test::describe(loaded.scene.get());
  EXPECT_NE(shape.find("@"), std::string::npos) << shape;
  RemoveFolder(folder);
}

// A file inlining itself directly stops at the repeat; a chain of files
// stops at the depth bound; a FIFO is not waited for.
TEST(Inline, SelfDepthAndFifo) {
  {
    const std::string folder = MakeFolder({{"main.wrl", Sphere(1) + Inline("main.wrl")}});
    Loaded loaded = Load(folder + "main.wrl");
    ASSERT_TRUE(loaded.scene);
    // The loaded file is known: its inline of itself adds no copy.
    EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{1}));
    EXPECT_EQ(loaded.messages,
              (std::vector<std::string>{
                  "warning: WWWInline file \"main.wrl\" inlines itself: not followed again"}));
    RemoveFolder(folder);
  }
  {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 12; ++i)
      files["f" + std::to_string(i) + ".wrl"] =
          Sphere(i + 1) + Inline("f" + std::to_string(i + 1) + ".wrl");
    const std::string folder = MakeFolder(files);
    Loaded loaded = Load(folder + "f0.wrl");
    ASSERT_TRUE(loaded.scene);
    EXPECT_EQ(Radii(loaded.scene).size(), 9u) << "the file and 8 nested inlines";
    EXPECT_EQ(loaded.messages,
              (std::vector<std::string>{"warning: WWWInline file \"f9.wrl\" not followed: inlines "
                                        "nest deeper than 8"}));
    RemoveFolder(folder);
  }
  {
    const std::string folder = MakeFolder({{"main.wrl", Inline("pipe.wrl") + Sphere(1)}});
    ASSERT_EQ(mkfifo((folder + "pipe.wrl").c_str(), 0600), 0);
    Loaded loaded = Load(folder + "main.wrl");
    ASSERT_TRUE(loaded.scene);
    EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{1}));
    EXPECT_EQ(loaded.messages,
              (std::vector<std::string>{"warning: WWWInline file \"pipe.wrl\" not read: not a "
                                        "regular file"}));
    RemoveFolder(folder);
  }
}

// An inlined file is read as a loaded file is: gzip-compressed too.
TEST(Inline, GzippedFile) {
  const std::string folder = MakeFolder({{"main.wrl", Inline("part.wrz") + Sphere(1)}});
  gzFile gz = gzopen((folder + "part.wrz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  const std::string text = std::string(spine_test::kHeader) + Sphere(2);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  Loaded loaded = Load(folder + "main.wrl");
  ASSERT_TRUE(loaded.scene);
  EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{2, 1}));
  EXPECT_TRUE(loaded.messages.empty());
  RemoveFolder(folder);
}

// One file under several names (itself, a symbolic link, a hard link) is
// one file: the loaded file inlining itself by each name adds no copy, and
// a part reached by two names is read once.
TEST(Inline, FilesAreKnownByIdentity) {
  const std::string folder =
      MakeFolder({{"main.wrl", Sphere(1) + Inline("main.wrl") + Inline("link.wrl") +
                                   Inline("hard.wrl") + Inline("part.wrl") + Inline("part2.wrl")},
                  {"part.wrl", Sphere(2)}});
  ASSERT_EQ(symlink("main.wrl", (folder + "link.wrl").c_str()), 0);
  ASSERT_EQ(link((folder + "main.wrl").c_str(), (folder + "hard.wrl").c_str()), 0);
  ASSERT_EQ(link((folder + "part.wrl").c_str(), (folder + "part2.wrl").c_str()), 0);
  Loaded loaded = Load(folder + "main.wrl");
  ASSERT_TRUE(loaded.scene);
  EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{1, 2, 2}));
  const auto spheres = spine_test::repsOf<Zel3DSimpleSphereRep>(loaded.scene);
  ASSERT_EQ(spheres.size(), 3u);
  EXPECT_EQ(spheres[1], spheres[2]) << "the part's two names show one conversion";
  EXPECT_EQ(loaded.messages,
            (std::vector<std::string>{
                "warning: WWWInline file \"main.wrl\" inlines itself: not followed again",
                "warning: WWWInline file \"link.wrl\" inlines itself: not followed again",
                "warning: WWWInline file \"hard.wrl\" inlines itself: not followed again"}));
  RemoveFolder(folder);
}

// Inventor's File node reads its file as WWWInline does, in the lenient
// profile.
TEST(Inline, InventorFileNode) {
  const std::string folder =
      MakeFolder({{"main.wrl", "File { name \"part.iv\" }\n" + Sphere(1) +
                                   "File { name \"none.iv\" }\nFile { name \"main.wrl\" }\n"},
                  {"part.iv", Sphere(2) + "File { name \"sub/deep.iv\" }\n"},
                  {"sub/deep.iv", Sphere(3)}});
  Loaded loaded = Load(folder + "main.wrl");
  ASSERT_TRUE(loaded.scene);
  EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{2, 3, 1}));
  EXPECT_EQ(loaded.messages,
            (std::vector<std::string>{
                "warning: File node \"none.iv\" not found",
                "warning: File node \"main.wrl\" inlines itself: not followed again"}));
  RemoveFolder(folder);
}

struct Noted {
  int severity;
  int line;
  std::string text, file;
};

void CollectEx(void* context, const ZelVrmlMessage* m) {
  static_cast<std::vector<Noted>*>(context)->push_back(
      Noted{m->severity, m->line, m->text, m->file ? m->file : ""});
}

// Messages about an inlined file's text name that file, with its own lines;
// the load's own messages name the loaded file. Without a handler the
// default output adds a line naming the inlined file.
TEST(Inline, MessagesNameTheirFile) {
  const std::string folder = MakeFolder({{"main.wrl", Inline("bad.wrl") + Inline("odd.wrl") +
                                                          "\nSphere { radius 1 unknownField 2 }\n"},
                                         {"odd.wrl", "\n\nSphere { radius 2 alsoUnknown 3 }\n"}});
  spine_test::writeFile(folder + "bad.wrl", "#VRML V9.9 ascii\nGroup { }\n");
  std::vector<Noted> noted;
  ZelVrmlReadOptions options;
  ZelInitVrmlReadOptions(&options);
  options.profile = ZEL_VRML_PROFILE_LENIENT;
  options.messageHandler = CollectEx;
  options.messageContext = &noted;
  Scene scene(ZelLoadVrmlWithOptions((folder + "main.wrl").c_str(), &options, nullptr));
  ASSERT_TRUE(scene);
  const std::string main = folder + "main.wrl";
  auto find = [&](const std::string& part) -> const Noted* {
    for (const Noted& n : noted)
      if (n.text.find(part) != std::string::npos) return &n;
    return nullptr;
  };
  const Noted* header = find("valid header");
  ASSERT_NE(header, nullptr) << [&] {
    std::string all;
    for (const Noted& n : noted) all += n.text + " @" + n.file + "\n";
    return all;
  }();
  EXPECT_EQ(header->severity, ZEL_VRML_ERROR);
  EXPECT_EQ(header->file.substr(header->file.rfind('/') + 1), "bad.wrl");
  const Noted* notRead = find("\"bad.wrl\" not read");
  ASSERT_NE(notRead, nullptr);
  EXPECT_EQ(notRead->file, main);
  const Noted* odd = find("alsoUnknown");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->file.substr(odd->file.rfind('/') + 1), "odd.wrl");
  EXPECT_EQ(odd->line, 4);  // after the header line
  const Noted* own = find("unknownField");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->file, main);
  EXPECT_EQ(own->line, 5);

  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  testing::internal::CaptureStderr();
  Scene again(ZelLoadVrml(main.c_str()));
  const std::string printed = testing::internal::GetCapturedStderr();
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  EXPECT_NE(printed.find("valid header string\n\tOccurred at line   2\n\tIn file \"" + folder),
            std::string::npos)
      << printed;
  RemoveFolder(folder);
}

void WriteGzip(const std::string& path, const std::string& text) {
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
}

// The decompressed-size bound holds for a whole load: the inlined files'
// decompressed bytes add up, and hard links to one file are read once.
TEST(Inline, GzipBoundHoldsPerLoad) {
  // Each part decompresses to a little more than 4000 bytes.
  const std::string padding = "# " + std::string(4000, 'x') + "\n";
  const std::string folder =
      MakeFolder({{"main.wrl", Inline("a.wrz") + Inline("b.wrz") + Inline("a2.wrz") + Sphere(1)}});
  WriteGzip(folder + "a.wrz", spine_test::kHeader + padding + Sphere(2));
  WriteGzip(folder + "b.wrz", spine_test::kHeader + padding + Sphere(3));
  ASSERT_EQ(link((folder + "a.wrz").c_str(), (folder + "a2.wrz").c_str()), 0);
  ZelSetVrmlGzipLimit(6000);
  Loaded loaded = Load(folder + "main.wrl");
  ZelSetVrmlGzipLimit(0);
  ASSERT_TRUE(loaded.scene);
  EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{2, 2, 1}))
      << "b.wrz alone fits the bound, not after a.wrz; a2.wrz is a.wrz";
  EXPECT_EQ(loaded.messages,
            (std::vector<std::string>{
                "warning: WWWInline file \"b.wrz\" not read: it does not read as VRML 1.0"}));
  ZelSetVrmlGzipLimit(6000);
  Loaded alone = Load(folder + "b.wrz");
  ZelSetVrmlGzipLimit(0);
  EXPECT_TRUE(alone.scene);
  RemoveFolder(folder);
}

TEST(Inline, ExactProfileConvertsToNothing) {
  const std::string folder = MakeFolder(
      {{"main.wrl", Sphere(1) + Inline("part.wrl") + Inline("none.wrl")}, {"part.wrl", Sphere(2)}});
  Loaded loaded = Load(folder + "main.wrl", ZEL_VRML_PROFILE_EXACT);
  ASSERT_TRUE(loaded.scene);
  EXPECT_EQ(Radii(loaded.scene), (std::vector<float>{1}));
  EXPECT_TRUE(loaded.messages.empty());
  RemoveFolder(folder);
}

std::string CorpusFile(const char* prefix) {
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/real/";
  const std::string command = "ls '" + dir + "' 2>/dev/null | grep '^" + prefix + "'";
  std::string name;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char line[512];
    if (std::fgets(line, sizeof line, p)) name = line;
    pclose(p);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name.empty() ? std::string() : dir + name;
}

void Copy(const std::string& from, const std::string& to) {
  spine_test::writeFile(to, spine_test::readFile(from));
}

// The hand assembly names Palma.wrl, Indice.wrl, Corazon.wrl and Pulgar.wrl,
// the finger Falange_Distal.wrl and Falange_Proximal.wrl; only the palm is
// kept (as 023). Alone they load with one warning per missing part; with the
// palm copied beside them under its name, it is part of the scene.
TEST(Inline, CorpusAssemblies) {
  const std::string hand = CorpusFile("021_");
  const std::string finger = CorpusFile("022_");
  const std::string palm = CorpusFile("023_");
  if (hand.empty() || finger.empty() || palm.empty()) GTEST_SKIP() << "corpus not found";
  const std::string folder = MakeFolder({});
  Copy(hand, folder + "hand.wrl");
  Copy(finger, folder + "Indice.wrl");

  Loaded alone = Load(folder + "hand.wrl");
  ASSERT_TRUE(alone.scene);
  EXPECT_EQ(alone.messages,
            (std::vector<std::string>{"warning: WWWInline file \"Palma.wrl\" not found",
                                      "warning: WWWInline file \"Falange_Distal.wrl\" not found",
                                      "warning: WWWInline file \"Falange_Proximal.wrl\" not found",
                                      "warning: WWWInline file \"Corazon.wrl\" not found",
                                      "warning: WWWInline file \"Pulgar.wrl\" not found"}));
  EXPECT_TRUE(spine_test::repsOf<ZelSurfacicRep>(alone.scene).empty());

  Loaded palmAlone = Load(palm);
  ASSERT_TRUE(palmAlone.scene);
  const size_t palmSurfaces = spine_test::repsOf<ZelSurfacicRep>(palmAlone.scene).size();
  ASSERT_GT(palmSurfaces, 0u);

  Copy(palm, folder + "Palma.wrl");
  Loaded assembled = Load(folder + "hand.wrl");
  ASSERT_TRUE(assembled.scene);
  EXPECT_EQ(spine_test::repsOf<ZelSurfacicRep>(assembled.scene).size(), palmSurfaces);
  EXPECT_EQ(assembled.messages.size(), 4u);
  RemoveFolder(folder);
}

}  // namespace
