// The load entry: failures give null (with "Read was bad\n" when the parse
// fails), the unit factor on the root, the caller's numeric locale, and
// independent scenes from repeated loads.
#include <dirent.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/units.h"
#include "platform/viewer.h"
#include "tests/import/spine_support.h"

using spine_test::describe;
using spine_test::kHeader;
using spine_test::Scene;

namespace {

// With a null locale argument setlocale only reports the current setting. The name is copied
// because a later setlocale call may overwrite the returned text.
std::string numericLocale() {
  const char* name = std::setlocale(LC_NUMERIC, nullptr);
  return name ? name : "";
}

// What one load produced. The messages are copies, so they can be examined after the log that
// collected them is gone.
struct Outcome {
  Scene scene;
  std::vector<spine_test::MessageLog::Message> messages;  // sent during the load
  std::string errors;                                     // their error texts
};

// Loads a file while a MessageLog collects what is reported. The log must exist before the load
// starts, and its contents are copied out before it is destroyed on return.
Outcome loadPath(const std::string& path) {
  spine_test::MessageLog log;
  Outcome o{Scene(ZelLoadVrml(path.c_str())), {}, ""};
  o.messages = log.messages;
  o.errors = log.errors();
  return o;
}

// Writes a file into the test folder and gives its path. Calls with the same name replace the
// earlier file, so a test needing two files at once passes different names.
std::string writeScene(const std::string& bytes, const std::string& name = "load.wrl") {
  return spine_test::writeFile(spine_test::tempDir() + name, bytes);
}

// A load that must give null, and which of the two kinds of failure it is: the file could not be
// opened, or its parse failed.
struct FailureCase {
  const char* name;
  const char* bytes;  // null: the path does not exist
  int readWasBad;     // 1: the load ends with the error "Read was bad"
};

// For each case the test checks the null scene, the messages, the stored last error and the
// unchanged locale. The two kinds of failure report differently: a failed parse ends with a
// closing line after its cause, while a file that cannot be opened gives a single message.
TEST(Load, FailuresGiveNoScene) {
  const FailureCase cases[] = {
      {"missing file", nullptr, 0},
      {"empty file", "", 1},
      {"bad header", "#VRML V2.0 utf8\nGroup { }\n", 1},
      {"header without nodes", "#VRML V1.0 ascii\n# only a comment\n", 1},
      {"file breaks off inside a node", "#VRML V1.0 ascii\nSeparator { Cube { } Sphere { radius",
       1},
      {"error after a complete node", "#VRML V1.0 ascii\nCube { }\nCube { radius 1 }\n", 1},
      {"unknown reference", "#VRML V1.0 ascii\nSeparator { USE nothing }\n", 1},
  };
  for (const FailureCase& c : cases) {
    // The missing path lies in a folder that does not exist either, so no file written by another
    // test can turn up there.
    const std::string path =
        c.bytes ? writeScene(c.bytes) : spine_test::tempDir() + "no/such/folder/missing.wrl";
    const std::string localeBefore = numericLocale();
    Outcome o = loadPath(path);
    EXPECT_FALSE(o.scene) << c.name;
    if (c.readWasBad) {
      // Needed before back() is used, which is undefined on an empty vector.
      ASSERT_FALSE(o.messages.empty()) << c.name;
      EXPECT_EQ(o.messages.back().severity, ZEL_VRML_ERROR) << c.name;
      EXPECT_EQ(o.messages.back().line, 0) << c.name;
      EXPECT_EQ(o.messages.back().text, "Read was bad") << c.name;
      // The last error names the cause (the first error) and its line, not
      // a later summary nor the closing line.
      const spine_test::MessageLog::Message* cause = nullptr;
      // Finds the first error and leaves out the final message, which is the closing "Read was
      // bad" already checked above. A parse failure with no message but the closing one leaves
      // `cause` null and fails the assertion below.
      for (size_t i = 0; i + 1 < o.messages.size() && !cause; ++i)
        if (o.messages[i].severity == ZEL_VRML_ERROR) cause = &o.messages[i];
      // Starts at a value no line has, so a call that does not set it cannot pass by chance.
      int line = -1;
      const char* last = ZelVrmlLastError(&line);
      ASSERT_NE(last, nullptr) << c.name;
      ASSERT_NE(cause, nullptr) << c.name;
      // Compares contents, not pointers, since cause->text is a std::string.
      EXPECT_EQ(last, cause->text) << c.name;
      EXPECT_EQ(line, cause->line) << c.name;
    } else {
      // A file that cannot be opened: one error naming it and the reason.
      const std::string expected = "cannot open '" + path + "': No such file or directory";
      // Exactly one message, so "Read was bad" must not follow when there was nothing to parse.
      ASSERT_EQ(o.messages.size(), 1u) << c.name;
      EXPECT_EQ(o.messages[0].text, expected) << c.name;
      ASSERT_NE(ZelVrmlLastError(nullptr), nullptr) << c.name;
      EXPECT_EQ(ZelVrmlLastError(nullptr), expected) << c.name;
    }
    // Checked on both failure paths: the locale has to be put back after a parse that breaks off
    // as well as when no parse took place.
    EXPECT_EQ(numericLocale(), localeBefore) << c.name;
  }
  // Null paths and a null stream are answered with null instead of being used.
  EXPECT_EQ(ZelLoadVrml(nullptr), nullptr);
  EXPECT_EQ(ZelLoadVrmlWithInfo(nullptr, nullptr), nullptr);
  EXPECT_EQ(ZelLoadVrmlStream(nullptr, "x.wrl", nullptr), nullptr);
}

// Without a handler the load writes "Read was bad\n" on standard output, as
// it always has.
TEST(Load, DefaultOutputOfAFailedParse) {
  const std::string path = writeScene("#VRML V1.0 ascii\nSeparator { Cube { }", "broken.wrl");
  // Both streams are captured, but separately: the expected text has to arrive on standard output
  // alone, without the parser's messages mixed in.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();  // the parser's own messages
  // Unlike in loadPath no MessageLog is present here, so the load falls back to its default
  // output.
  Scene scene(ZelLoadVrml(path.c_str()));
  testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(scene);
  EXPECT_EQ(out, "Read was bad\n");
}

// Each load starts by forgetting the previous load's error.
TEST(Load, EveryLoadClearsTheLastError) {
  // Runs bad, good, bad, missing. The good load must clear the stored error, and the missing file
  // must replace the one left by the second bad load.
  const std::string bad = writeScene("#VRML V1.0 ascii\nCube {", "bad_first.wrl");
  const std::string good = writeScene(std::string(kHeader) + "Cube { }\n", "good_after.wrl");
  EXPECT_FALSE(loadPath(bad).scene);
  EXPECT_NE(ZelVrmlLastError(nullptr), nullptr);
  EXPECT_TRUE(loadPath(good).scene);
  // The preset -1 shows that the line is actually written as 0 when there is no error to report.
  int line = -1;
  EXPECT_EQ(ZelVrmlLastError(&line), nullptr);
  EXPECT_EQ(line, 0);
  EXPECT_FALSE(loadPath(bad).scene);
  EXPECT_FALSE(loadPath(spine_test::tempDir() + "missing.wrl").scene);
  ASSERT_NE(ZelVrmlLastError(nullptr), nullptr);
  // rfind with start position 0 can match at the beginning only, so this is a test for the prefix.
  EXPECT_EQ(std::string(ZelVrmlLastError(nullptr)).rfind("cannot open '", 0), 0u)
      << "the missing file is the cause, not the earlier load's error";
}

TEST(Load, SuccessPrintsNothing) {
  // The expected structure is the cube inside three nested bags; the Material colours the cube but
  // adds no rep of its own.
  Outcome o = loadPath(writeScene(std::string(kHeader) +
                                  "Separator { Material { diffuseColor 1 0 0 } Cube { } }\n"));
  ASSERT_TRUE(o.scene);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_EQ(describe(o.scene.get()), "B(B(B(S)))");
}

// Sets the import-unit setting and "ZelVrmlUnit" for one test, then restores
// the defaults (setting 0, variable unset).
class UnitSettings {
 public:
  // Puts both inputs of the unit choice into a known state. A null `variable` removes ZelVrmlUnit,
  // so a value inherited from the shell that runs the tests cannot change the result; the last
  // argument of setenv makes it replace an existing value.
  UnitSettings(int setting, const char* variable) {
    ZelSetVrmlImportUnit(setting);
    if (variable) {
      setenv("ZelVrmlUnit", variable, 1);
    } else {
      unsetenv("ZelVrmlUnit");
    }
  }
  // Runs at the end of each loop pass, and also when a failed assertion leaves the test early, so
  // later tests start from the defaults.
  ~UnitSettings() {
    ZelSetVrmlImportUnit(0);
    unsetenv("ZelVrmlUnit");
  }
};

// Covers how the setting and the variable combine. Settings 1 and 2 give 10 and 1000, and 0, 3 and
// -1 give 1. The variable matters only when it is exactly "mm", which forces 1: "MM", "mm " with a
// space, "m" and the empty text leave the setting in force.
TEST(Load, UnitFactor) {
  struct UnitCase {
    int setting;
    const char* variable;  // null: unset
    float factor;
  } cases[] = {
      {0, nullptr, 1}, {1, nullptr, 10}, {2, nullptr, 1000}, {3, nullptr, 1}, {-1, nullptr, 1},
      {2, "mm", 1},    {1, "mm", 1},     {0, "mm", 1},       {2, "MM", 1000}, {2, "mm ", 1000},
      {2, "m", 1000},  {2, "", 1000},    {2, "mmm", 1000},   {1, "Mm", 10},
  };
  const std::string path =
      writeScene(std::string(kHeader) + "Separator { Coordinate3 { point 1 2 3 } PointSet { } }\n");
  for (const UnitCase& c : cases) {
    const std::string name = "setting " + std::to_string(c.setting) + ", ZelVrmlUnit " +
                             (c.variable ? "\"" + std::string(c.variable) + "\"" : "unset");
    // Must stay in scope during the load below, because its destructor resets the unit.
    UnitSettings settings(c.setting, c.variable);
    Outcome o = loadPath(path);
    ASSERT_TRUE(o.scene) << name;
    const Zel4x4Matrix* m = o.scene->GetMatrix();
    ASSERT_NE(m, nullptr) << name;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        // A pure scale: the factor on the first three diagonal elements, 1 in the corner and 0
        // elsewhere. For setting 2 the diagonal is 1000, 1000, 1000, 1.
        const float expected = row == column ? (row == 3 ? 1.0f : c.factor) : 0.0f;
        EXPECT_EQ(m->Get(row, column), expected) << name << ", m[" << row << "][" << column << "]";
      }
    }
    // Checks that the factor reaches the geometry and not just the matrix: z = 3 becomes 30 with
    // setting 1 and 3000 with setting 2.
    const spine_test::Geometry g = spine_test::walk(o.scene.get());
    ASSERT_EQ(g.points.size(), 1u) << name;
    EXPECT_FLOAT_EQ(g.points[0].z, 3 * c.factor) << name;
  }
}

// A host locale whose decimal separator is a comma.
const char* commaLocale() {
  // Tries several names because the installed locales and their spelling differ between systems.
  // On success the function returns with that locale active, and the caller has to reset it.
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      char text[16];
      std::snprintf(text, sizeof text, "%.1f", 1.5);
      // Being able to set the locale is not enough; printing 1.5 proves that its separator really
      // is a comma.
      if (std::string(text) == "1,5") return name;
    }
  }
  // A name that was accepted but failed the comma test may still be active, so the locale is reset
  // before giving up.
  std::setlocale(LC_NUMERIC, "C");
  return nullptr;
}

TEST(Load, CommaLocaleReadsPointsAndIsRestored) {
  const char* locale = commaLocale();
  if (!locale) GTEST_SKIP() << "no comma-decimal locale (such as de_DE.UTF-8) is installed";
  // Takes the name setlocale reports rather than the one passed in, so that the later comparisons
  // have like on both sides.
  const std::string hostLocale = numericLocale();

  // Under a comma locale the C number functions stop at the point and would read 1.5 as 1. The
  // load has to read the file with a point and put the host's locale back, whether it succeeds,
  // breaks off in the parse or finds no file.
  Outcome good = loadPath(writeScene(
      std::string(kHeader) + "Separator { Coordinate3 { point 1.5 0.25 -2.5e1 } PointSet { } }\n"));
  EXPECT_EQ(numericLocale(), hostLocale);
  Outcome bad = loadPath(writeScene("#VRML V1.0 ascii\nCube { width 1.5", "bad.wrl"));
  EXPECT_EQ(numericLocale(), hostLocale);
  Outcome missing = loadPath(spine_test::tempDir() + "missing.wrl");
  EXPECT_EQ(numericLocale(), hostLocale);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  // Looks at the effect as well as the name: printing still uses the comma after the three loads.
  EXPECT_STREQ(text, "1,5");
  // Reset before the assertions below, since a failing ASSERT returns at once and would leave the
  // comma locale to the tests after it.
  std::setlocale(LC_NUMERIC, "C");

  ASSERT_TRUE(good.scene);
  EXPECT_FALSE(bad.scene);
  EXPECT_FALSE(missing.scene);
  const spine_test::Geometry g = spine_test::walk(good.scene.get());
  ASSERT_EQ(g.points.size(), 1u);
  EXPECT_FLOAT_EQ(g.points[0].x, 1.5f);
  EXPECT_FLOAT_EQ(g.points[0].y, 0.25f);
  // The exponent form is covered too: -2.5e1 is -25.
  EXPECT_FLOAT_EQ(g.points[0].z, -25.0f);
}

// The scene contains a shared Separator, a transform and a solid, so parts kept from one load to
// the next would show up as shared children or as damage after the first scene is released.
TEST(Load, SameFileTwiceGivesIndependentScenes) {
  const std::string path =
      writeScene(std::string(kHeader) +
                 "Group { DEF S Separator { Coordinate3 { point [ 0 0 0, 1 1 1 ] } PointSet { } } "
                 "Translation { translation 0 0 2 } USE S Cube { } }\n");
  Outcome first = loadPath(path);
  Outcome second = loadPath(path);
  ASSERT_TRUE(first.scene);
  ASSERT_TRUE(second.scene);
  EXPECT_NE(first.scene.get(), second.scene.get());
  // The structure and geometry of the first scene are recorded now, because they are compared with
  // the second scene after the first no longer exists.
  const std::string structure = describe(first.scene.get());
  const spine_test::Geometry before = spine_test::walk(first.scene.get());
  EXPECT_EQ(describe(second.scene.get()), structure);
  // No rep of one scene belongs to the other: the second stays whole when the
  // first is released.
  ASSERT_GT(first.scene->GetNumberOfChildren(), 0);
  EXPECT_NE(first.scene->GetChild(0), second.scene->GetChild(0));
  // Releases the first scene while the second is alive; everything after this line reads the
  // second one only.
  first.scene.reset();
  const spine_test::Geometry after = spine_test::walk(second.scene.get());
  EXPECT_EQ(describe(second.scene.get()), structure);
  ASSERT_EQ(after.points.size(), before.points.size());
  // Sizes must match before the loop, which indexes both point lists with the same i.
  ASSERT_EQ(after.triangleCorners.size(), before.triangleCorners.size());
  for (size_t i = 0; i < after.points.size(); ++i) {
    EXPECT_EQ(spine_test::str(after.points[i]), spine_test::str(before.points[i])) << "point " << i;
  }
}

// Makes the parser go through more than one filling of its input, so numbers and words can fall
// across a boundary. The count and the last point show whether anything was lost or doubled.
TEST(Load, FileLargerThanTheStreamBuffer) {
  constexpr int kPoints = 6000;  // about 100 KiB of text
  std::string text = std::string(kHeader) + "Separator { Coordinate3 { point [\n";
  // The y and z values are the same for all points while x counts upward, so the last point can be
  // recognised. Fractions in quarters and eighths are exact in a float.
  for (int i = 0; i < kPoints; ++i) text += std::to_string(i) + ".25 1.5 -2.125,\n";
  text += "] } PointSet { } }\n";
  // Guards the purpose of the test: if the text were shortened below 65536 bytes, it would no
  // longer exceed the buffer.
  ASSERT_GT(text.size(), 0x10000u);
  Outcome o = loadPath(writeScene(text, "large.wrl"));
  ASSERT_TRUE(o.scene);
  const spine_test::Geometry g = spine_test::walk(o.scene.get());
  ASSERT_EQ(g.points.size(), static_cast<size_t>(kPoints));
  // The last point is number 5999, so its x is 5999.25.
  EXPECT_FLOAT_EQ(g.points.back().x, kPoints - 1 + 0.25f);
  EXPECT_FLOAT_EQ(g.points.back().z, -2.125f);
}

}  // namespace

namespace {

// Every real file either loads or, exactly when the parse fails, gives null
// after "Read was bad\n"; the sanitizer build shows that none reads or writes
// out of bounds.
TEST(Load, RealFiles) {
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/real/";
  // Opens a known file of the folder to find out whether the corpus is there; without it the test
  // is skipped instead of failing.
  std::FILE* probe = std::fopen((dir + "NOTES.md").c_str(), "r");
  if (!probe) GTEST_SKIP() << "the shared corpus of real files is not present at " << dir;
  std::fclose(probe);
  int loaded = 0;
  for (int number = 1; number <= 53; ++number) {
    char prefix[8];
    // Three digits and an underscore, such as "007_", make the four characters compared below and
    // fit the buffer with their terminator.
    std::snprintf(prefix, sizeof prefix, "%03d_", number);
    std::string path;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* entry = readdir(d)) {
        if (std::strncmp(entry->d_name, prefix, 4) == 0) path = dir + entry->d_name;
      }
      closedir(d);
    }
    // Numbers without a file are passed over, so gaps in the numbering are allowed.
    if (path.empty()) continue;
    int parsed = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
      QvNode* root = nullptr;
      spine_test::MessageLog dropped;
      // Parses the file on its own first. That result is the reference for the load: a scene must
      // come out exactly when this parse succeeds, and "Read was bad" exactly when it fails.
      parsed = QvDB::readFile(f, root);
      if (root) root->unref();
      std::fclose(f);
    }
    Outcome o = loadPath(path);
    EXPECT_EQ(o.scene != nullptr, parsed != 0) << path;
    const bool readWasBad = !o.messages.empty() && o.messages.back().text == "Read was bad";
    EXPECT_EQ(readWasBad, !parsed) << path;
    loaded += o.scene != nullptr;
  }
  // Keeps the test from passing when no file was found or none could be loaded.
  EXPECT_GT(loaded, 0);
}

}  // namespace

namespace {

// Reads the stream's remaining bytes into the load from another thread's
// writes: the pipe is read once, to its end, and stays the caller's.
TEST(LoadStream, ReadsAPipeOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text =
      std::string(kHeader) + "Separator { Coordinate3 { point [ 0 0 0, 1 2 3 ] } PointSet { } }\n";
  // Writes from a second thread because a pipe holds a limited amount: a writer in the same thread
  // could block with nobody reading.
  std::thread writer([&] {
    size_t done = 0;
    // write may accept fewer bytes than asked for, so the loop continues from `done` until the
    // text is out or an error occurs.
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Closing the write end is what gives the reader its end of file; otherwise the load would
    // keep waiting for more.
    close(fds[1]);
  });
  std::FILE* in = fdopen(fds[0], "r");
  ASSERT_NE(in, nullptr);
  ZelVrmlLoadInfo info;
  // Declared outside the block so that the scene outlives the message log.
  Scene scene;
  {
    spine_test::MessageLog log;
    scene.reset(ZelLoadVrmlStream(in, "-", &info));
    EXPECT_TRUE(log.messages.empty());
  }
  // The thread uses `text` and `fds` by reference and has to finish before they go out of scope.
  writer.join();
  ASSERT_TRUE(scene);
  EXPECT_EQ(spine_test::walk(scene.get()).points.size(), 2u);
  EXPECT_EQ(info.nodeCounts,
            (std::map<std::string, long>{{"Coordinate3", 1}, {"PointSet", 1}, {"Separator", 1}}));
  EXPECT_NE(std::fgetc(in), 0) << "the stream is still open";
  // Closes the descriptor through the stream; success shows that the load had not closed it
  // already.
  EXPECT_EQ(std::fclose(in), 0);
}

// A stream is read from where the caller left it; the caller's stream stays
// open, at its end.
TEST(LoadStream, StartsWhereTheCallerStandsAndLeavesTheStreamOpen) {
  const std::string body = std::string(kHeader) + "Cube { }\n";
  // The first line would make the header invalid, so the load can succeed only if it starts at the
  // current position and does not rewind.
  const std::string path = writeScene("prefix line\n" + body, "prefixed.wrl");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char prefix[32];
  // Consumes the line with its newline, 12 characters in all, which leaves the stream at the
  // header.
  ASSERT_NE(std::fgets(prefix, sizeof prefix, f), nullptr);
  Scene scene(ZelLoadVrmlStream(f, path.c_str(), nullptr));
  EXPECT_TRUE(scene);
  // The load has read to the end but left the stream usable for the caller.
  EXPECT_EQ(std::fgetc(f), EOF);
  EXPECT_EQ(std::fclose(f), 0);
}

// Relative texture names are looked for beside the named file; a stream named
// "-" (or not named) has only the working directory.
TEST(LoadStream, PathGivesTheFolderOfTextures) {
  // The bytes come from a file in the test folder, while the name passed along points into the
  // data folder. Finding the texture therefore shows that the search uses the given name and not
  // the place of the open file.
  const std::string data = std::string(ZELVRML_TEST_DATA) + "/import/";
  const std::string text =
      std::string(kHeader) + "Separator { Texture2 { filename \"spine_red_4x2.jpg\" } Cube { } }\n";
  const std::string path = writeScene(text, "textured.wrl");
  struct Case {
    const char* name;
    std::string streamPath;
    size_t textures;
  } cases[] = {
      {"named beside the texture", data + "some_scene.wrl", 1},
      {"standard input", "-", 0},
      {"no name", "", 0},
  };
  for (const Case& c : cases) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    Scene scene(
        ZelLoadVrmlStream(f, c.streamPath.empty() ? nullptr : c.streamPath.c_str(), nullptr));
    std::fclose(f);
    // A texture that cannot be found does not fail the load; the cube is still converted, without
    // an image.
    ASSERT_TRUE(scene) << c.name;
    EXPECT_EQ(spine_test::walk(scene.get()).textures.size(), c.textures) << c.name;
  }
}

struct CountCase {
  const char* name;
  const char* nodes;
  std::map<std::string, long> counts;
};

// Compares complete maps, so a node type too many is noticed as well as a wrong count. A node
// counts where it is defined and not where USE repeats it. In the failed parse the first Cube
// counts, but neither the broken Cube nor the Separator around it, which was never completed.
TEST(LoadInfo, NodeCountsOfTheLoadsOwnParse) {
  const CountCase cases[] = {
      {"one of each",
       "Separator { Material { } Cube { } }",
       {{"Separator", 1}, {"Material", 1}, {"Cube", 1}}},
      {"a node used again counts once",
       "Separator { DEF C Cube { } USE C USE C DEF G Group { USE C } USE G }",
       {{"Separator", 1}, {"Cube", 1}, {"Group", 1}}},
      {"unknown nodes by their own name, children included",
       "Separator { Foo { fields [ SFFloat a ] a 1 Sphere { } } Foo { fields [ ] } }",
       {{"Separator", 1}, {"Foo", 2}, {"Sphere", 1}}},
      {"several top-level nodes", "Cube { } Cube { } Info { }", {{"Cube", 2}, {"Info", 1}}},
      {"a failed parse counts the nodes read before the failure",
       "Cube { } Separator { Cube { radius 1 } }",
       {{"Cube", 1}}},
      {"a file without nodes counts nothing", "", {}},
  };
  for (const CountCase& c : cases) {
    const std::string path = writeScene(std::string(kHeader) + c.nodes + "\n", "counts.wrl");
    ZelVrmlLoadInfo info;
    // Has to be gone after the load: the counts replace what the caller's structure held and are
    // not added to it.
    info.nodeCounts["stale"] = 7;  // what a caller's earlier load left
    spine_test::MessageLog log;
    Scene scene(ZelLoadVrmlWithInfo(path.c_str(), &info));
    EXPECT_EQ(info.nodeCounts, c.counts) << c.name;
    // Ties the counts to the outcome: a scene comes back exactly when the parse did not report
    // failure.
    EXPECT_EQ(scene != nullptr, log.errors().find("Read was bad") == std::string::npos) << c.name;
  }
}

// The load's camera placed on a viewer for the savers, and a failed load's
// cause in the load info.
TEST(LoadInfo, CameraToViewerAndTheCauseOfAFailure) {
  const std::string path = writeScene(
      std::string(kHeader) +
          "Separator { Translation { translation 1 0 0 }\n"
          "PerspectiveCamera { position 0 0 5 orientation 0 1 0 1.5707963 heightAngle 0.5 }\n"
          "Cube { } }\n",
      "camera.wrl");
  ZelVrmlLoadInfo info;
  Scene scene(ZelLoadVrmlWithInfo(path.c_str(), &info));
  ASSERT_TRUE(scene);
  ASSERT_TRUE(info.hasCamera);
  EXPECT_TRUE(info.error.empty());
  ZelViewer viewer;
  // A focus distance of 0 leaves the viewer's default in place, as checked further down, while the
  // later call with 42 sets it.
  ZelVrmlCameraToViewer(info.camera, 0, &viewer);
  const Zel3DViewpoint& view = viewer.GetMain3DViewpoint();
  EXPECT_NEAR(view.EyePoint().x, 1, 1e-5);  // the translation applies
  EXPECT_NEAR(view.EyePoint().z, 5, 1e-5);
  // Turned a quarter about +y, the camera looks along -x.
  EXPECT_NEAR(view.SightDirection().x, -1, 1e-5);
  EXPECT_NEAR(view.UpDirection().y, 1, 1e-5);
  // The viewpoint takes half the opening angle in degrees: heightAngle 0.5 gives 0.25 radians,
  // about 14.3 degrees.
  EXPECT_NEAR(view.HalfViewAngle(), 0.25 * 180 / 3.14159265, 1e-4);
  EXPECT_EQ(view.FocusDistance(), Zel3DViewpoint().FocusDistance());
  ZelVrmlCameraToViewer(info.camera, 42, &viewer);
  EXPECT_EQ(viewer.GetMain3DViewpoint().FocusDistance(), 42);
  // A null viewer is accepted and the call simply returns.
  ZelVrmlCameraToViewer(info.camera, 1, nullptr);

  spine_test::MessageLog log;
  const std::string bad = writeScene("#VRML V1.0 ascii\n\nCube { radius 1 }\n", "bad_info.wrl");
  // Reuses the info filled by the successful load, so the camera found there must be cleared and
  // the cause of this failure put in.
  Scene none(ZelLoadVrmlWithInfo(bad.c_str(), &info));
  EXPECT_FALSE(none);
  EXPECT_FALSE(info.hasCamera);
  EXPECT_EQ(info.error, "Unknown field \"radius\"");
  EXPECT_EQ(info.errorLine, 3);
  EXPECT_EQ(info.errorFile, bad);
}

// Every camera and light of a file, in file order and in world coordinates:
// the transforms in effect where each stands apply, a Separator's do not
// reach past it, and a Switch's hidden children give none.
struct Vec {
  float x, y, z;
};

// A camera as the load info should report it, after the transforms in effect where it stands.
struct ExpectedCamera {
  const char* name;
  bool perspective;
  Vec position, direction;
  float heightOrAngle;  // the height of an orthographic camera, else the angle
  bool shown;
};

// A light as the load info should report it. For a directional light the location is not compared,
// and for a point light the direction is not.
struct ExpectedLight {
  const char* name;
  int type;
  bool on;
  Vec location, direction;
  float intensity;
};

// A body with the cameras and lights expected from it, in file order.
struct FactsCase {
  const char* name;
  const char* body;
  std::vector<ExpectedCamera> cameras;
  std::vector<ExpectedLight> lights;
  bool sharedPart;  // its lights may be reported again after these
};

// Compares three consecutive floats with an absolute tolerance of 1e-4 and names the quantity in
// the failure text.
void expectNear(const float* got, Vec want, const char* what) {
  EXPECT_NEAR(got[0], want.x, 1e-4) << what;
  EXPECT_NEAR(got[1], want.y, 1e-4) << what;
  EXPECT_NEAR(got[2], want.z, 1e-4) << what;
}

// Loads each body inside one outer Separator and compares the reported lists item by item, then
// checks that the single-camera fields agree with the list.
TEST(LoadInfo, EveryCameraAndLightInWorldCoordinates) {
  constexpr float kQuarter = 0.785398f;
  const int kDir = ZEL_VRML_LIGHT_DIRECTIONAL, kPoint = ZEL_VRML_LIGHT_POINT,
            kSpot = ZEL_VRML_LIGHT_SPOT;
  const Vec kDown{0, 0, -1}, kOrigin{0, 0, 0}, kHome{0, 0, 1};
  // In the second case the scale of 2 acts inside the translation by 1: Side at x = 1 lands at 1 *
  // 2 + 1 = 3, its height 3 becomes 6, and Spot at z = 1 lands at (1, 0, 2). Directions come out
  // with unit length, so 0 0 -4 gives 0 0 -1. In the Switch case the first two report nothing, as
  // they show no child or a Cube; the third shows a camera, so its three cameras are listed with
  // one marked as shown, and its PointLight is left out.
  const FactsCase cases[] = {
      {"none", "Cube { }\n", {}, {}, false},
      {"placed by the transforms before them",
       "Separator { Translation { translation 1 0 0 }\n"
       "DEF Front PerspectiveCamera { position 0 0 5 heightAngle 0.5 }\n"
       "Scale { scaleFactor 2 2 2 }\n"
       "DEF Side OrthographicCamera { position 1 0 0 orientation 0 1 0 1.5707963 height 3 }\n"
       "DEF Sun DirectionalLight { direction 0 0 -4 intensity 0.5 }\n"
       "PointLight { location 0 1 0 }\n"
       "DEF Spot SpotLight { on FALSE location 0 0 1 direction 3 0 0 }\n"
       "Cube { } }\n",
       {{"Front", true, {1, 0, 5}, kDown, 0.5f, true},
        {"Side", false, {3, 0, 0}, {-1, 0, 0}, 6, true}},
       {{"Sun", kDir, true, kHome, kDown, 0.5f},
        {"", kPoint, true, {1, 2, 0}, kDown, 1},
        {"Spot", kSpot, false, {1, 0, 2}, {1, 0, 0}, 1}},
       false},
      {"a Separator's transform stays inside it",
       "Separator { Translation { translation 0 5 0 } PointLight { location 0 0 0 } }\n"
       "Translation { translation 0 0 7 } PerspectiveCamera { }\n"
       "DirectionalLight { }\n"
       "Cube { }\n",
       {{"", true, {0, 0, 8}, kDown, kQuarter, true}},
       {{"", kPoint, true, {0, 5, 0}, kDown, 1}, {"", kDir, true, kHome, kDown, 1}},
       false},
      {"the shown child of a Switch, or all its cameras when it shows one",
       "Switch { whichChild -1 PerspectiveCamera { } PointLight { } }\n"
       "Switch { whichChild 0 Cube { } PerspectiveCamera { } }\n"
       "Translation { translation 0 0 1 }\n"
       "Switch { whichChild 1 PerspectiveCamera { position 1 1 1 } DEF Shown\n"
       "  OrthographicCamera { } PointLight { } DEF Last PerspectiveCamera { } }\n",
       {{"", true, {1, 1, 2}, kDown, kQuarter, false},
        {"Shown", false, {0, 0, 2}, kDown, 2, true},
        {"Last", true, {0, 0, 2}, kDown, kQuarter, false}},
       {},
       false},
      {"lights in a shared part: at the first place it is shown",
       "DEF Part Separator { DEF Lamp PointLight { location 0 0 0 } Cube { } }\n"
       "Translation { translation 10 0 0 } USE Part\n",
       {},
       {{"Lamp", kPoint, true, kOrigin, kDown, 1}},
       true},
  };
  for (const FactsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        writeScene(std::string(kHeader) + "Separator {\n" + c.body + "}\n", "facts.wrl");
    ZelVrmlLoadInfo info;
    Scene scene(ZelLoadVrmlWithInfo(path.c_str(), &info));
    ASSERT_TRUE(scene);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(info.cameras.size(), c.cameras.size());
    for (size_t i = 0; i < c.cameras.size(); ++i) {
      const ExpectedCamera& want = c.cameras[i];
      const ZelVrmlCamera& got = info.cameras[i];
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.perspective, want.perspective);
      EXPECT_EQ(got.shown, want.shown);
      expectNear(got.position, want.position, "camera position");
      expectNear(got.direction, want.direction, "camera direction");
      // The expected number has two meanings: an angle for a perspective camera and a height for
      // an orthographic one.
      EXPECT_NEAR(want.perspective ? got.heightAngle : got.height, want.heightOrAngle, 1e-4);
    }
    // The first-camera fields give the first camera shown.
    const ExpectedCamera* first = nullptr;
    // Works out the expected first camera from the table. In the Switch case that is Shown, the
    // second entry, because the camera before it is listed but hidden.
    for (const ExpectedCamera& want : c.cameras)
      if (want.shown && !first) first = &want;
    EXPECT_EQ(info.hasCamera, first != nullptr);
    if (info.hasCamera && first) {
      EXPECT_EQ(info.camera.name, first->name);
      expectNear(info.camera.position, first->position, "the first camera shown");
    }
    // A light in a shared part may be reported again where the part is
    // converted again; its first report is where the part is first shown.
    if (c.sharedPart)
      ASSERT_GE(info.lights.size(), c.lights.size());
    else
      ASSERT_EQ(info.lights.size(), c.lights.size());
    // Goes through the expected lights only; further reports from a shared part follow them and
    // are not compared.
    for (size_t i = 0; i < c.lights.size(); ++i) {
      const ExpectedLight& want = c.lights[i];
      const ZelVrmlLight& got = info.lights[i];
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.type, want.type);
      EXPECT_EQ(got.on, want.on);
      EXPECT_NEAR(got.intensity, want.intensity, 1e-6);
      if (want.type != kDir) expectNear(got.location, want.location, "light location");
      if (want.type != kPoint) expectNear(got.direction, want.direction, "light direction");
    }
  }
}

// The root's unit scale applies to positions and orthographic heights, and
// a failed load reports nothing.
TEST(LoadInfo, CamerasAndLightsTakeTheUnitScale) {
  // The values have different kinds on purpose: positions and the orthographic height are lengths
  // and grow with the unit, while the direction, colour, angle and drop-off rate must stay as
  // written.
  const std::string path =
      writeScene(std::string(kHeader) +
                     "Separator { OrthographicCamera { position 1 2 3 height 2 }\n"
                     "SpotLight { location 0 0 1 direction 0 -1 0 "
                     "cutOffAngle 0.3 dropOffRate 0.25 color 1 0 0 }\n"
                     "Cube { } }\n",
                 "unit_facts.wrl");
  ZelVrmlReadOptions options;
  ZelInitVrmlReadOptions(&options);
  // Passes the unit through the options of this one load, so there is no global setting to restore
  // afterwards.
  options.unit = ZEL_VRML_IMPORT_UNIT_THOUSAND;
  ZelVrmlLoadInfo info;
  Scene scene(ZelLoadVrmlWithOptions(path.c_str(), &options, &info));
  ASSERT_TRUE(scene);
  ASSERT_EQ(info.cameras.size(), 1u);
  expectNear(info.cameras[0].position, {1000, 2000, 3000}, "position");
  // The tolerance is wider than in expectNear because floats near 2000 are already more than 1e-4
  // apart.
  EXPECT_NEAR(info.cameras[0].height, 2000, 1e-2);
  ASSERT_EQ(info.lights.size(), 1u);
  const ZelVrmlLight& spot = info.lights[0];
  expectNear(spot.location, {0, 0, 1000}, "location");
  expectNear(spot.direction, {0, -1, 0}, "direction stays unit");
  expectNear(spot.colour, {1, 0, 0}, "colour");
  EXPECT_FLOAT_EQ(spot.cutOffAngle, 0.3f);
  EXPECT_FLOAT_EQ(spot.dropOffRate, 0.25f);

  spine_test::MessageLog log;
  const std::string bad =
      writeScene(std::string(kHeader) +
                     "Separator { PointLight { } PerspectiveCamera { } Cube { radius 1 } }\n",
                 "bad_facts.wrl");
  // `info` still holds a camera and a light from the first load, and this file has one of each
  // before its error. Both lists must be empty all the same.
  Scene none(ZelLoadVrmlWithInfo(bad.c_str(), &info));
  EXPECT_FALSE(none);
  EXPECT_TRUE(info.cameras.empty());
  EXPECT_TRUE(info.lights.empty());
}

// A Switch listing many cameras, used again and again under other states:
// its list is reported once, each further conversion adds only the camera
// it shows, so what a load reports stays within the file's own size.
TEST(LoadInfo, AListOfCamerasUsedAgainIsReportedOnce) {
  // Guards against growth by multiplication: reporting the full list at the definition and at each
  // of the 200 uses would give 201 * 200 = 40200 cameras.
  constexpr int kCameras = 200, kUses = 200;
  std::string body = "Separator {\nDEF Views Switch { whichChild 0";
  for (int i = 0; i < kCameras; ++i) body += " PerspectiveCamera { }";
  body += " }\n";
  // The blue value alternates between 0 and 1, so each use comes under a different material than
  // the one before it and an earlier conversion cannot simply be taken over unchanged.
  for (int i = 0; i < kUses; ++i)
    body += "Material { diffuseColor 0 0 " + std::to_string(i % 2) + " } USE Views\n";
  body += "Cube { } }\n";
  const std::string path = writeScene(std::string(kHeader) + body, "camera_list.wrl");
  ZelVrmlLoadInfo info;
  Scene scene(ZelLoadVrmlWithInfo(path.c_str(), &info));
  ASSERT_TRUE(scene);
  EXPECT_GE(info.cameras.size(), static_cast<size_t>(kCameras));
  // The list once makes 200, and at most one shown camera for each use adds another 200, so 400 is
  // the limit.
  EXPECT_LE(info.cameras.size(), static_cast<size_t>(kCameras + kUses));
  EXPECT_TRUE(info.hasCamera);
}

}  // namespace
