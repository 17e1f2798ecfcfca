// zelvrml convert run as a process: converted files read back with the
// input's geometry, and failures leave no file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/support_run.h"

namespace {

// Counts are held as doubles because they come straight from JSON numbers. -1 marks a field that
// was never filled in, a value no real count or area can take.
struct Geometry {
  double triangles, segments, points;
  std::vector<double> bbox;
  double area;
};

// The summary of a file, through `zelvrml info --json`.
Geometry Summary(const std::string& path, const std::vector<std::string>& options = {}) {
  // The options go between the command and the path, so a caller can have a file read with the
  // same settings that convert was given.
  std::vector<std::string> args = {"info", "--json"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path);
  ToolRun run = RunTool(args);
  // An EXPECT, not an ASSERT: ASSERT macros return without a value, which does not compile in a
  // function that returns a Geometry.
  EXPECT_EQ(run.status, 0) << path << ": " << run.err;
  JsonValue v;
  // If the output is not a JSON object, this placeholder goes back to the caller. Two such
  // placeholders would compare equal, so it is the ADD_FAILURE below that makes the test fail.
  Geometry g{-1, -1, -1, {}, -1};
  if (!ParseJson(run.out, v) || v.kind != JsonValue::kObject) {
    ADD_FAILURE() << "not JSON: " << run.out;
    return g;
  }
  g.triangles = v.Get("triangles")->number;
  g.segments = v.Get("segments")->number;
  g.points = v.Get("points")->number;
  for (const JsonValue& item : v.Get("bbox")->items) g.bbox.push_back(item.number);
  g.area = v.Get("area")->number;
  return g;
}

// Counts must match exactly, while the box and the area get a tolerance because their coordinates
// pass through a written file. The ASSERT on the box size guards the indexing below it. It leaves
// this helper alone, so the calling test carries on.
void ExpectSameGeometry(const Geometry& got, const Geometry& want) {
  EXPECT_EQ(got.triangles, want.triangles);
  EXPECT_EQ(got.segments, want.segments);
  EXPECT_EQ(got.points, want.points);
  ASSERT_EQ(got.bbox.size(), want.bbox.size());
  for (size_t i = 0; i < got.bbox.size(); ++i)
    EXPECT_NEAR(got.bbox[i], want.bbox[i], 1e-4) << "bbox " << i;
  // The tolerance grows with the area but never drops to zero: an expected area of 6 allows 7e-4,
  // and a scene of lines with area 0 still allows 1e-4.
  EXPECT_NEAR(got.area, want.area, 1e-4 * (1 + want.area));
}

// Each case converts into an empty scratch folder, then judges the result in two ways: check must
// accept it, and info must report the same figures for output and input. The numbers are compared
// with the input's own summary, so a fixture can change without any constant here being updated.
TEST(ToolConvert, OutputReadsBackWithTheInputsGeometry) {
  struct Case {
    const char* name;
    const char* fixture;  // "" for the bundled house example
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"cube, metres", "cube.wrl", {}},
      {"cube, millimetres", "cube.wrl", {"--unit", "mm"}},
      {"line and point reps", "wires.wrl", {}},
      {"shared cube under a transform", "unknown_node.wrl", {}},
      {"house example", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // An empty fixture name has a null first character, which selects the example from the source
    // tree instead of the fixture folder.
    const std::string input =
        *c.fixture ? Fixture(c.fixture) : std::string(ZELVRML_SOURCE_DIR) + "/examples/house.wrl";
    const std::string output = dir.Path() + "/out.wrl";
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(input);
    args.push_back(output);
    ToolRun run = RunTool(args);
    // A failed ASSERT leaves the whole test, not just this round of the loop, so later cases do
    // not run. The SCOPED_TRACE above names the case that stopped it.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, input + " -> " + output + "\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.wrl"}) << "no temporary file is left";
    ToolRun check = RunTool({"check", output});
    EXPECT_EQ(check.status, 0) << check.err << ReadFile(output);
    // Both files are read with the options of the conversion. In the millimetre case the unit
    // therefore acts on both sides alike, and a difference can only come from what convert wrote.
    ExpectSameGeometry(Summary(output, c.options), Summary(input, c.options));
  }
}

TEST(ToolConvert, EdgesAreSavedOnRequest) {
  // Imported surfaces carry no edge primitives, so the edge part of the file
  // is empty; the option must still reach the writer and the file read back.
  ScratchDir dir;
  const std::string plain = dir.Path() + "/plain.wrl";
  const std::string edged = dir.Path() + "/edged.wrl";
  ASSERT_EQ(RunTool({"convert", Fixture("cube.wrl"), plain}).status, 0);
  ToolRun run = RunTool({"convert", "--edges", Fixture("cube.wrl"), edged});
  ASSERT_EQ(run.status, 0) << run.err;
  // With no edges to count, a difference between the two files' text is the one sign that the
  // option had an effect. The geometry comparison that follows shows that the difference does no
  // harm.
  EXPECT_NE(ReadFile(edged), ReadFile(plain));
  ExpectSameGeometry(Summary(edged), Summary(plain));
}

TEST(ToolConvert, SeveralInputsIntoAFolder) {
  ScratchDir dir;
  // Neither level of this path exists yet, and the test does not create it, so the files expected
  // below also prove that convert makes missing parent folders for --out-dir.
  const std::string out = dir.Path() + "/new/sub";
  // The bad file stands between two good ones on purpose: wires.wrl can only be converted if the
  // run goes on after a failure.
  ToolRun run = RunTool({"convert", "--out-dir", out, Fixture("cube.wrl"),
                         Fixture("bad_header.wrl"), Fixture("wires.wrl")});
  EXPECT_EQ(run.status, 1) << "one input failed";
  EXPECT_NE(run.err.find(Fixture("bad_header.wrl") + ":2: error: "), std::string::npos) << run.err;
  // Standard output has one line for each file written, in the order of the arguments, and none
  // for the failed input.
  EXPECT_EQ(run.out, Fixture("cube.wrl") + " -> " + out + "/cube.wrl\n" + Fixture("wires.wrl") +
                         " -> " + out + "/wires.wrl\n");
  EXPECT_TRUE(FileExists(out + "/cube.wrl"));
  EXPECT_TRUE(FileExists(out + "/wires.wrl"));
  EXPECT_FALSE(FileExists(out + "/bad_header.wrl"));
  EXPECT_EQ(Summary(out + "/wires.wrl").segments, 2);

  // Both inputs end in cube.wrl and would map to the same name in the output folder. The second
  // one is never created, yet the expected status is 2 and not the 1 of a file that cannot be
  // opened, so the clash has to be found from the names before reading starts.
  ToolRun clash =
      RunTool({"convert", "--out-dir", out, Fixture("cube.wrl"), dir.Path() + "/x/cube.wrl"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("would both be written to"), std::string::npos) << clash.err;
}

// The folder starts with a single bystander file and must hold exactly that file after the
// failure, which rules out a partial target as well as a leftover temporary file. Where the target
// name is an ordinary one, the same failure is then repeated with the bystander itself as the
// target.
TEST(ToolConvert, FailuresLeaveNothingHalfWritten) {
  struct Case {
    const char* name;
    const char* input;    // fixture
    const char* output;   // under the scratch folder; "" = the folder itself
    // A message may contain @in or @out, which the loop replaces with the real path of the input
    // or output, since the scratch path is not known until the case runs.
    const char* message;  // the whole line or, with "*", its start and its end
  };
  const std::vector<Case> cases = {
      {"a value broken beyond skipping", "lenient/broken_value.wrl", "out.wrl",
       "@in:3: error: *Couldn't read value"},
      {"missing input", "missing.wrl", "out.wrl",
       "@in: error: cannot open: No such file or directory"},
      {"missing output folder", "cube.wrl", "nodir/out.wrl",
       "@out: error: cannot write: *No such file or directory"},
      {"output is a folder", "cube.wrl", "", "@out: error: cannot write: Is a directory"},
      {"shared bags shown a billion times would each be written in full", "stress/nested_use.wrl",
       "out.wrl",
       "@out: error: cannot write: the scene shows 3580246913 reps through its shared parts, more "
       "than the 50000000 "
       "that a converted file may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // This file has two jobs: it shows that a failed run leaves its neighbours alone, and it later
    // serves as an existing target that must keep its content.
    const std::string keep = dir.Path() + "/keep.wrl";
    WriteFile(keep, "old content");
    const std::string input = Fixture(c.input);
    const std::string output = *c.output ? dir.Path() + "/" + c.output : dir.Path();
    ToolRun run = RunTool({"convert", input, output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    std::string message = c.message;
    // One placeholder is replaced per message, with @in tried first. For example, "@in:3: error:
    // *Couldn't read value" becomes the fixture's path followed by ":3: error: *Couldn't read
    // value".
    size_t at = message.find("@in");
    if (at != std::string::npos)
      message.replace(at, 3, input);
    else if ((at = message.find("@out")) != std::string::npos)
      message.replace(at, 4, output);
    // "*" stands for any text within the line (the reason's own words).
    const size_t star = message.find('*');
    // Without a star, the position is npos and substr returns the whole message, so the same call
    // covers both the complete and the split form.
    const size_t found = run.err.find(message.substr(0, star));
    EXPECT_NE(found, std::string::npos) << run.err;
    if (found != std::string::npos && star != std::string::npos) {
      // Cutting at the next newline keeps the second half from being matched in a later message.
      // If no newline follows, the length is larger than what remains and substr stops at the end
      // of the text.
      const std::string line = run.err.substr(found, run.err.find('\n', found) - found);
      EXPECT_NE(line.find(message.substr(star + 1)), std::string::npos) << line;
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wrl"});

    // The same failure aimed at an existing file leaves it untouched.
    if (*c.output && std::string(c.output) == "out.wrl") {
      // The repeat is limited to cases whose fault lies in the input or its scene. With the
      // missing folder and the folder as output, the path itself is the fault, and cube.wrl aimed
      // at this file would simply succeed.
      ToolRun again = RunTool({"convert", input, keep});
      EXPECT_EQ(again.status, 1);
      EXPECT_EQ(ReadFile(keep), "old content");
      EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wrl"});
    }
  }
}

// Two kinds of existing target are covered: a plain file, whose content is replaced, and a
// symbolic link, which must survive while the file it points to gets the new content.
TEST(ToolConvert, ReplacesAnExistingTargetAndWritesThroughLinks) {
  ScratchDir dir;
  const std::string target = dir.Path() + "/scene.wrl";
  WriteFile(target, "old content");
  ToolRun run = RunTool({"convert", Fixture("wires.wrl"), target});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"scene.wrl"});
  // Three points identify the scene as wires.wrl, so the old text is really gone and not just
  // followed by new data.
  EXPECT_EQ(Summary(target).points, 3);

  const std::string link = dir.Path() + "/link.wrl";
  // The link text is relative, so it resolves against the link's own folder and not against the
  // working directory of the test or the tool.
  ASSERT_EQ(symlink("scene.wrl", link.c_str()), 0);
  run = RunTool({"convert", Fixture("cube.wrl"), link});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info;
  // lstat describes the link itself. stat would follow it and report a regular file, which would
  // make the check below fail even when the link is intact.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  // The file behind the link held wires.wrl until now, so the cube's 12 triangles can only have
  // arrived through the link.
  EXPECT_EQ(Summary(target).triangles, 12);
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping:
  // the comma in the list would otherwise split the macro's arguments.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"link.wrl", "scene.wrl"}));
}

}  // namespace

namespace {

// The triangle count of a binary STL file (header, count, 50 bytes each),
// or -1 when the size does not match the count.
long StlTriangles(const std::string& bytes) {
  // 84 bytes are the 80-byte header and the 4-byte count, the least a valid file can have.
  // Stopping here also keeps the reads below inside the buffer.
  if (bytes.size() < 84) return -1;
  // Reading through unsigned char avoids sign extension, which would spoil the count for byte
  // values of 128 and above.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 80;
  // The count is little-endian and is put together byte by byte, so the host's byte order does not
  // matter. The top byte is widened first because shifting it as an int could reach the sign bit.
  const unsigned long count =
      p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
  // The size has to match exactly: 12 triangles need 84 + 50 * 12 = 684 bytes, so a truncated file
  // or one with trailing data gives -1.
  return bytes.size() == 84 + 50 * count ? static_cast<long>(count) : -1;
}

// Every case converts the same cube, so what differs in the result comes from the target's name
// and the options. The case with --format stl and a .wrl name shows which one wins when they
// disagree.
TEST(ToolConvert, FormatByTheTargetsExtensionOrByFormat) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* target;
    const char* starts;               // the file's first bytes
    // The comparison with the folder listing depends on order, so the names are given in sorted
    // order.
    std::vector<std::string> beside;  // every file the folder holds afterwards
    const char* has;                  // text the file holds
    bool stl;                         // a binary STL of the cube's 12 triangles
  };
  const std::vector<Case> cases = {
      {"VRML", {}, "out.wrl", "#VRML V1.0 ascii", {"out.wrl"}, "Separator", false},
      {"VRML, upper-case extension", {}, "OUT.WRL", "#VRML V1.0 ascii", {"OUT.WRL"}, "", false},
      {"binary glTF", {}, "out.glb", "glTF", {"out.glb"}, "\"version\":\"2.0\"", false},
      {"glTF JSON", {}, "out.gltf", "{", {"out.gltf"}, "data:application/octet-stream", false},
      {"glTF JSON with its buffer beside it",
       {"--separate-buffer"},
       "out.gltf",
       "{",
       {"out.bin", "out.gltf"},
       "out.bin",
       false},
      {"OBJ with its materials beside it",
       {},
       "out.obj",
       "",
       {"out.mtl", "out.obj"},
       "usemtl",
       false},
      {"STL", {}, "out.stl", "", {"out.stl"}, "", true},
      {"PLY",
       {},
       "out.ply",
       "ply\nformat binary_little_endian 1.0\n",
       {"out.ply"},
       "element face 12\n",
       false},
      {"--format overrides the extension",
       {"--format", "stl"},
       "out.wrl",
       "",
       {"out.wrl"},
       "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string target = dir.Path() + "/" + c.target;
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Fixture("cube.wrl"));
    args.push_back(target);
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Fixture("cube.wrl") + " -> " + target + "\n");
    EXPECT_EQ(dir.List(), c.beside);
    const std::string bytes = ReadFile(target);
    // An empty prefix compares zero bytes and passes, which lets formats without a fixed opening
    // share this line.
    EXPECT_EQ(bytes.compare(0, std::strlen(c.starts), c.starts), 0) << bytes.substr(0, 16);
    if (c.stl) {
      EXPECT_EQ(StlTriangles(bytes), 12) << "the cube's triangles, as info counts them";
    }
    if (*c.has) {
      EXPECT_NE(bytes.find(c.has), std::string::npos) << bytes;
    }
  }
}

// Whether there is anything to write depends on the format as well as the scene: wires.wrl has
// lines and points but no triangles, so it is empty for STL and not for glTF or PLY. --allow-empty
// turns the error into a success, with a warning if something was dropped.
TEST(ToolConvert, NothingToWriteUnlessAllowedEmpty) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* target;
    bool allowEmpty;
    int status;
    const char* errHas;  // after "<target>: "
  };
  // The two STL messages describe the same scene: the error lists 2 segments and 3 points
  // separately, and the warning adds them up to 5.
  const std::vector<Case> cases = {
      {"STL of lines and points", "wires.wrl", "out.stl", false, 1,
       "error: nothing to write: the scene holds 2 line segments and 3 points, and STL holds "
       "only triangles (--allow-empty writes the file all the same)\n"},
      {"STL of lines and points, allowed: the file and a note of what was left out", "wires.wrl",
       "out.stl", true, 0,
       "warning: 5 line segments and points left out (STL holds triangles only)\n"},
      {"an empty scene as VRML", "no_geometry.wrl", "out.wrl", false, 1,
       "error: nothing to write: the scene shows no triangles, line segments or points"},
      {"an empty scene as binary glTF", "no_geometry.wrl", "out.glb", false, 1,
       "error: nothing to write"},
      {"an empty scene as OBJ", "no_geometry.wrl", "out.obj", false, 1, "error: nothing to write"},
      {"an empty scene, allowed", "no_geometry.wrl", "out.wrl", true, 0, ""},
      {"lines and points are something to write as glTF", "wires.wrl", "out.glb", false, 0, ""},
      {"a cube as STL has nothing left out", "cube.wrl", "out.stl", false, 0, ""},
      {"lines and points are PLY edges and vertices", "wires.wrl", "out.ply", false, 0, ""},
      {"an empty scene as PLY", "no_geometry.wrl", "out.ply", false, 1, "error: nothing to write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string target = dir.Path() + "/" + c.target;
    std::vector<std::string> args = {"convert", Fixture(c.fixture), target};
    // The flag comes after the file names here, so these cases also rely on options being accepted
    // behind the positional arguments.
    if (c.allowEmpty) args.push_back("--allow-empty");
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The file must exist exactly when the run succeeds, which checks both directions in one line.
    EXPECT_EQ(FileExists(target), c.status == 0);
    if (c.status != 0) {
      EXPECT_EQ(dir.List(), std::vector<std::string>{}) << "no file written";
    }
    if (*c.errHas) {
      EXPECT_NE(run.err.find(target + ": " + c.errHas), std::string::npos) << run.err;
    } else {
      // With no message expected, standard error must be completely empty, so an unexpected
      // warning fails the case too.
      EXPECT_EQ(run.err, "");
    }
  }
  ScratchDir dir;
  ASSERT_EQ(
      RunTool({"convert", "--allow-empty", Fixture("wires.wrl"), dir.Path() + "/w.stl"}).status, 0);
  // An allowed empty STL is still well formed: 84 bytes with a count of 0. The helper would return
  // -1 for a file of zero length.
  EXPECT_EQ(StlTriangles(ReadFile(dir.Path() + "/w.stl")), 0);
}

// With --out-dir there is no target name to take the format from, so --format decides both the
// content and the extension that replaces the input's own. Without it the output is VRML, and the
// name ends in .wrl.
TEST(ToolConvert, OutDirTakesTheExtensionOfFormat) {
  ScratchDir dir;
  const std::string out = dir.Path() + "/out";
  ToolRun run = RunTool(
      {"convert", "--out-dir", out, "--format", "glb", Fixture("cube.wrl"), Fixture("wires.wrl")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Fixture("cube.wrl") + " -> " + out + "/cube.glb\n" + Fixture("wires.wrl") +
                         " -> " + out + "/wires.glb\n");
  EXPECT_EQ(ReadFile(out + "/cube.glb").compare(0, 4, "glTF"), 0);

  // A compressed input gives an uncompressed VRML name.
  run = RunTool({"convert", "--out-dir", out, Fixture("cube.wrl.gz")});
  EXPECT_EQ(run.out, Fixture("cube.wrl.gz") + " -> " + out + "/cube.wrl\n") << run.err;

  ToolRun usage = RunTool({"convert", "--out-dir", out, "--format", "dxf", Fixture("cube.wrl")});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("unknown format 'dxf' (use wrl, glb, gltf, obj, stl or ply)"),
            std::string::npos)
      << usage.err;
}

// These combinations are wrong whatever the input holds, so they end with the usage status 2
// instead of the 1 of a failed conversion, and the folder stays empty.
TEST(ToolConvert, TargetsAFormatCannotWrite) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* errHas;
  };
  const std::vector<Case> cases = {
      {"glTF JSON needs its extension", {"--format", "gltf", "@out.json"}, "ending in .gltf"},
      {"glTF JSON to standard output", {"--format", "gltf", "-"}, "ending in .gltf, not '-'"},
      {"binary glTF under a .gltf name", {"--format", "glb", "@out.gltf"}, "binary glTF"},
      {"OBJ writes beside its output", {"--format", "obj", "-"}, "needs an output file"},
      {"a separate buffer is for .gltf", {"--separate-buffer", "@out.glb"}, "for .gltf targets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args = {"convert", Fixture("cube.wrl")};
    for (const std::string& a : c.args)
      args.push_back(a[0] == '@' ? dir.Path() + "/" + a.substr(1) : a);
    // The fixture was put in front of the options and has to move behind them, just before the
    // target. For convert, cube, --format, gltf, target, the rotated range is the middle three
    // entries, which become --format, gltf, cube, while the target stays last.
    std::rotate(args.begin() + 1, args.begin() + 2, args.end() - 1);
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
  }
}

}  // namespace

namespace {

TEST(ToolConvert, TextureImagesInlineOrAsFilesBesideTheOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files;  // the folder afterwards
    const char* written;             // in the Texture2 node
  };
  const std::vector<Case> cases = {
      {"inline image by default", {}, {"out.wrl"}, "image 2 2 3"},
      {"an image file with --texture-files",
       {"--texture-files"},
       {"out.wrl", "out_1.png"},
       "filename \"out_1.png\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string target = dir.Path() + "/out.wrl";
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Fixture("textured.wrl"));
    args.push_back(target);
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.List(), c.files);
    EXPECT_NE(ReadFile(target).find(c.written), std::string::npos) << ReadFile(target);
    ToolRun info = RunTool({"info", "--json", target});
    JsonValue v;
    ASSERT_TRUE(ParseJson(info.out, v)) << info.out;
    EXPECT_EQ(v.Get("textures")->number, 1) << "the texture reads back";
    // Zero warnings matters most for the case with the image file: a texture that cannot be found
    // is reported as a warning, so the name written in the node must lead back to the image.
    EXPECT_EQ(v.Get("warnings")->number, 0) << info.err;
  }
}

}  // namespace

namespace {

// The positions of the "v" lines of an OBJ file.
std::vector<std::vector<double>> ObjVertices(const std::string& path) {
  std::vector<std::vector<double>> vertices;
  const std::string text = ReadFile(path);
  // Lines are found by their closing newline, so text after the last newline would not be read.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    double x, y, z;
    // The space after the v keeps out normals and texture coordinates, which start with vn and vt.
    // A line that does not yield three numbers is skipped.
    if (text.compare(start, 2, "v ") == 0 &&
        std::sscanf(text.c_str() + start, "v %lf %lf %lf", &x, &y, &z) == 3)
      vertices.push_back({x, y, z});
  }
  return vertices;
}

TEST(ToolConvert, UpAxisZTurnsTheModelToYUp) {
  ScratchDir dir;
  const std::string asIs = dir.Path() + "/y.obj", turned = dir.Path() + "/z.obj";
  ASSERT_EQ(RunTool({"convert", Fixture("wires.wrl"), asIs}).status, 0);
  ToolRun run = RunTool({"convert", "--up", "z", Fixture("wires.wrl"), turned});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto before = ObjVertices(asIs), after = ObjVertices(turned);
  // Without this, two files with no vertices would pass, because the loop below would have nothing
  // to compare.
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(after.size(), before.size());
  // Z up becomes Y up: (x, y, z) -> (x, z, -y).
  for (size_t i = 0; i < before.size(); ++i) {
    // Vertices are paired by index, so both exports must list them in the same order. For example,
    // (1, 2, 3) has to come out as (1, 3, -2). A zero y turns into -0.0, which still compares
    // equal to 0.
    EXPECT_DOUBLE_EQ(after[i][0], before[i][0]) << i;
    EXPECT_DOUBLE_EQ(after[i][1], before[i][2]) << i;
    EXPECT_DOUBLE_EQ(after[i][2], -before[i][1]) << i;
  }
}

// glTF gets every camera of the file on a node of its own, named after its
// DEF name: first the view the file shows (a reader's default view), then
// the others in file order. Binary glTF on standard output gets them too.
TEST(ToolConvert, GltfGetsEveryCameraOfTheFile) {
  ScratchDir dir;
  const std::string input = dir.Path() + "/views.wrl";
  // whichChild counts from zero, so 1 selects the unnamed orthographic camera, the second child.
  // The shown view is thus neither first in the file nor named, which makes a plain file order
  // distinguishable from the expected one.
  WriteFile(input,
            "#VRML V1.0 ascii\n"
            "Separator {\n"
            "  DEF Views Switch { whichChild 1\n"
            "    DEF Front PerspectiveCamera { position 0 0 5 }\n"
            "    OrthographicCamera { position 5 0 0 orientation 0 1 0 1.5707963 height 4 }\n"
            "    DEF Top PerspectiveCamera { position 0 5 0 orientation 1 0 0 -1.5707963 }\n"
            "  }\n"
            "  Cube { }\n"
            "}\n");
  const std::string target = dir.Path() + "/views.gltf";
  ToolRun run = RunTool({"convert", input, target});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue doc;
  ASSERT_TRUE(ParseJson(ReadFile(target), doc));
  const JsonValue* cameras = doc.Get("cameras");
  ASSERT_NE(cameras, nullptr);
  ASSERT_EQ(cameras->items.size(), 3u);
  // The selected camera moves to the front, and Front and Top follow in file order.
  const char* types[] = {"orthographic", "perspective", "perspective"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(cameras->items[i].Get("type"), nullptr);
    EXPECT_EQ(cameras->items[i].Get("type")->text, types[i]);
  }
  // Each camera on its own node, the names kept, in the file's order.
  std::vector<std::string> names;
  const JsonValue* nodes = doc.Get("nodes");
  ASSERT_NE(nodes, nullptr);
  // The outer loop runs over camera indices, so the names come out in camera order wherever the
  // nodes stand. A camera on two nodes would add an extra name and a camera on none would leave
  // one out, so comparing the list also checks that each has exactly one node.
  for (size_t camera = 0; camera < 3; ++camera)
    for (const JsonValue& node : nodes->items)
      if (node.Get("camera") && node.Get("camera")->number == camera)
        names.push_back(node.Get("name") ? node.Get("name")->text : "");
  EXPECT_EQ(names, (std::vector<std::string>{"", "Front", "Top"}));

  // On standard output the file's bytes must come first, with no progress line ahead of them. The
  // JSON part of a binary glTF is plain text, so the camera type can be searched for directly.
  ToolRun piped = RunTool({"convert", "--format", "glb", input, "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.compare(0, 4, "glTF"), 0);
  EXPECT_NE(piped.out.find("\"orthographic\""), std::string::npos);

  // A file without cameras gets none.
  const std::string plain = dir.Path() + "/cube.gltf";
  ASSERT_EQ(RunTool({"convert", Fixture("cube.wrl"), plain}).status, 0);
  JsonValue plainDoc;
  ASSERT_TRUE(ParseJson(ReadFile(plain), plainDoc));
  EXPECT_EQ(plainDoc.Get("cameras"), nullptr);
}

}  // namespace
