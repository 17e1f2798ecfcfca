// The zelvrml tool run as a process: commands, messages and exit codes.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/support_run.h"

namespace {

// "@name" stands for the fixture tests/data/tools/name, also inside texts.
std::string Expand(const std::string& text) {
  std::string out;
  // Copies the text and replaces names as it goes; the result of a replacement is not scanned
  // again, so an '@' in the fixture folder's own path is left alone.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@') {
      out += text[i];
      continue;
    }
    size_t end = i + 1;
    // A '/' ends the name here, so "@stress/nested_use.wrl" passes just "stress" to Fixture and
    // the rest is copied behind it. "@." gives the name ".", the fixture folder itself, which the
    // case with a folder as input relies on. The cast keeps a negative char away from isalnum.
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '_' || text[end] == '.'))
      ++end;
    out += Fixture(text.substr(i + 1, end - i - 1).c_str());
    // One before end, because the loop's ++i moves on to the first character after the name.
    i = end - 1;
  }
  return out;
}

// Every text here is a part to be found, or not to be found, anywhere in the stream; the whole
// output is not compared. The test adds stricter rules of its own, chosen from the status and the
// arguments.
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> outHas;
  std::vector<std::string> errHas;
  std::vector<std::string> outLacks;
};

TEST(ToolCli, CommandsMessagesAndExitCodes) {
  // In the nested scene 1111111111 cubes of 12 triangles make 13333333332, more than 32 bits can
  // hold, so a counter of that width would show here. Its box is checked in two pieces, up to the
  // 3 and from " 1 1" on, which leaves the digits printed after the 3 open.
  const std::vector<CliCase> cases = {
      {"check: good file", {"check", "@cube.wrl"}, 0, {"@cube.wrl: ok\n"}, {}, {}},
      {"check --strict: bad header",
       {"check", "--strict", "@bad_header.wrl"},
       1,
       {"@bad_header.wrl: failed\n"},
       {"@bad_header.wrl:2: error: File does not have a valid header string\n"},
       {}},
      {"check: a VRML 2.0 file is named as such",
       {"check", "@bad_header.wrl"},
       1,
       {"@bad_header.wrl: failed\n"},
       {"@bad_header.wrl:2: error: The file is VRML 2.0"},
       {}},
      {"check --strict: parse error with its message and line",
       {"check", "--strict", "@parse_error.wrl"},
       1,
       {"@parse_error.wrl: failed\n"},
       {"@parse_error.wrl:4: error: Unknown field \"radius\"\n"},
       {}},
      {"check: missing file",
       {"check", "@missing.wrl"},
       1,
       {"@missing.wrl: failed\n"},
       {"@missing.wrl: error: cannot open: No such file or directory\n"},
       {}},
      {"check: a gzip-compressed file is read whatever its name",
       {"check", "@cube.wrl.gz"},
       0,
       {"@cube.wrl.gz: ok\n"},
       {},
       {}},
      {"check: a folder", {"check", "@."}, 1, {": failed\n"}, {"Is a directory"}, {}},
      {"check: one line per file, failure wins",
       {"check", "--strict", "@cube.wrl", "@parse_error.wrl", "@wires.wrl"},
       1,
       {"@cube.wrl: ok\n@parse_error.wrl: failed\n@wires.wrl: ok\n"},
       {},
       {}},
      {"check: no progress display when standard error is not a terminal",
       {"check", "@cube.wrl", "@cube.wrl", "@cube.wrl", "@cube.wrl", "@cube.wrl", "@cube.wrl",
        "@cube.wrl", "@cube.wrl", "@cube.wrl"},
       0,
       {"@cube.wrl: ok\n"},
       {},
       {}},
      {"info: good file",
       {"info", "@cube.wrl"},
       0,
       {"@cube.wrl: loaded in ", "Cube 1", "triangles: 12, segments: 0, points: 0",
        "bbox:      -1 -1 -1 .. 1 1 1", "area:      24\n", "textures:  0\n"},
       {},
       {}},
      {"info: a scene too large to walk in full says that its box and area are approximate",
       {"info", "@stress/nested_use.wrl"},
       0,
       {"triangles: 13333333332, segments: 0, points: 0\n", "bbox:      1 -1 -1 .. 3",
        " 1 1 (approximate)\n", "(approximate)\n  textures:  0\n"},
       {},
       {}},
      {"info --json: the same note on standard error, the same keys on standard output",
       {"info", "--json", "@stress/nested_use.wrl"},
       0,
       {"\"triangles\":13333333332,"},
       {"@stress/nested_use.wrl: note: bbox and area are approximate"},
       {"approximate"}},
      {"info: bad header",
       {"info", "@bad_header.wrl"},
       1,
       {"@bad_header.wrl: failed\n"},
       {"@bad_header.wrl:2: error: The file is VRML 2.0"},
       {"Read was bad"}},
      {"info: the library's report stays off standard output",
       {"info", "--json", "--strict", "@parse_error.wrl"},
       1,
       {"\"ok\":false"},
       {"@parse_error.wrl:4: error: Unknown field \"radius\"\n"},
       {"Read was bad"}},
      {"info: gzip-compressed file",
       {"info", "@cube.wrl.gz"},
       0,
       {"triangles: 12, segments: 0, points: 0"},
       {},
       {}},
      {"info: missing file",
       {"info", "@missing.wrl"},
       1,
       {},
       {"@missing.wrl: error: cannot open: No such file or directory\n"},
       {}},
      {"usage: no command",
       {},
       2,
       {},
       {"zelvrml: no command given\n", "Try 'zelvrml --help'."},
       {}},
      {"usage: unknown command", {"frobnicate"}, 2, {}, {"unknown command 'frobnicate'"}, {}},
      {"usage: unknown tool option", {"--frob"}, 2, {}, {"unknown option '--frob'"}, {}},
      {"usage: info without file",
       {"info"},
       2,
       {},
       {"no input file", "Try 'zelvrml info --help'."},
       {}},
      {"usage: check without file", {"check"}, 2, {}, {"no input file"}, {}},
      {"usage: unknown command option",
       {"info", "--bogus", "@cube.wrl"},
       2,
       {},
       {"unknown option '--bogus'"},
       {}},
      {"usage: flag given a value",
       {"info", "--json=1", "@cube.wrl"},
       2,
       {},
       {"takes no value"},
       {}},
      {"usage: unknown unit",
       {"info", "--unit", "cm", "@cube.wrl"},
       2,
       {},
       {"unknown unit 'cm'"},
       {}},
      {"usage: option without value",
       {"convert", "@cube.wrl", "--unit"},
       2,
       {},
       {"'--unit' needs a value"},
       {}},
      {"usage: convert with one file",
       {"convert", "@cube.wrl"},
       2,
       {},
       {"need an input and an output"},
       {}},
      {"usage: convert with three files",
       {"convert", "a", "b", "c"},
       2,
       {},
       {"too many files"},
       {}},
      {"usage: convert to an unknown extension",
       {"convert", "@cube.wrl", "out.xyz"},
       2,
       {},
       {"cannot tell the format of 'out.xyz' from its extension"},
       {}},
      {"usage: convert to a name without extension",
       {"convert", "@cube.wrl", "out"},
       2,
       {},
       {"cannot tell the format of 'out'"},
       {}},
      {"usage: unknown format",
       {"convert", "--format", "dxf", "@cube.wrl", "out.wrl"},
       2,
       {},
       {"unknown format 'dxf'"},
       {}},
      {"usage: texture files beside standard output",
       {"convert", "--texture-files", "@cube.wrl", "-"},
       2,
       {},
       {"'--texture-files' writes files beside its output: it needs an output file, not '-'"},
       {}},
      {"usage: --out-dir with standard input",
       {"convert", "--out-dir", "x", "-"},
       2,
       {},
       {"'-' does not name a file"},
       {}},
      {"usage: help of an unknown command",
       {"help", "frob"},
       2,
       {},
       {"unknown command 'frob'"},
       {}},
      {"usage: unknown option after a file, with its value cut off",
       {"check", "@cube.wrl", "--bogus=3"},
       2,
       {},
       {"unknown option '--bogus'\n"},
       {}},
      {"'--' ends the options",
       {"check", "--strict", "--", "@cube.wrl"},
       0,
       {"@cube.wrl: ok\n"},
       {},
       {}},
      {"help: tool", {"--help"}, 0, {"Usage: zelvrml COMMAND", "info", "check", "convert"}, {}, {}},
      {"help: info", {"info", "--help"}, 0, {"Usage: zelvrml info", "--json"}, {}, {}},
      {"help: check", {"check", "-h"}, 0, {"Usage: zelvrml check"}, {}, {}},
      {"help: convert",
       {"help", "convert"},
       0,
       {"Usage: zelvrml convert", "--out-dir", "--edges"},
       {},
       {}},
      {"version, with the libraries'",
       {"--version"},
       0,
       {"zelvrml (ZelVisVRML) ", "\nlibraries: zlib 1.", ", libpng 1.", ", libjpeg", ", giflib ",
        ", FreeType 2."},
       {},
       {}},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Expand(a));
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.status) << "stderr: " << run.err;
    for (const std::string& s : c.outHas)
      EXPECT_NE(run.out.find(Expand(s)), std::string::npos) << run.out;
    for (const std::string& s : c.errHas)
      EXPECT_NE(run.err.find(Expand(s)), std::string::npos) << run.err;
    for (const std::string& s : c.outLacks)
      EXPECT_EQ(run.out.find(Expand(s)), std::string::npos) << run.out;
    // A rule for all usage errors in the table, so that a script reading standard output does not
    // take a message for a result; a new case with status 2 is covered without naming it.
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << "usage errors print nothing on standard output";
    }
    // Counts the arguments as the table has them, before Expand replaces the '@'. An option or a
    // plain name such as "out.wrl" is therefore not taken for an input.
    const auto files = std::count_if(c.args.begin(), c.args.end(),
                                     [](const std::string& a) { return a[0] == '@'; });
    // The order of the conditions matters: the case without a command has no args[0], and the
    // count of files, 0 there, ends the test before it is read. One good file must leave standard
    // error empty, without even a summary.
    if (c.status == 0 && files == 1 && c.args[0] == "check") {
      EXPECT_EQ(run.err, "");
    }
    if (c.status == 0 && files > 1 && c.args[0] == "check") {
      EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress line in a pipe";
      // rfind at position 0 tests the start of the text: nothing may come before the tool's
      // summary.
      EXPECT_EQ(run.err.rfind("zelvrml: ", 0), 0u) << "only the run's summary: " << run.err;
      // The first newline is also the last character, so there is one line. An empty text would
      // pass this check, since npos equals 0 - 1 as a size_t; the check above is what rules it
      // out.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

// Expected summary of a fixture whose geometry is known exactly.
struct JsonCase {
  const char* name;
  std::vector<std::string> args;  // before the file
  const char* fixture;
  // Settings in the form "NAME=value" for the tool's process, handed to RunTool along with the
  // arguments.
  std::vector<std::string> environment;
  // Compared as a whole, so an extra or missing type fails the case. An empty map means that the
  // nodes are not checked, not that there are none.
  std::map<std::string, double> nodes;
  std::map<std::string, double> reps;  // checked for the classes listed
  // Counts are held as doubles because the JSON numbers are read that way. Whole numbers below
  // 2^53 are exact in a double, so even 13333333332 can be compared with EXPECT_EQ.
  double triangles, segments, points;
  std::vector<double> bbox;  // empty: null
  double area;
  double textures;
};

TEST(ToolCli, JsonSummaryOfKnownScenes) {
  // The figures follow from the default cube, which reaches from -1 to 1: six faces of 2 x 2 give
  // an area of 24. Two cubes give 48, and a box that ends at x = 6 puts the second one's centre at
  // 5. The textured square has two triangles and an area of 4. For the nested scene 1111111111 x
  // 24 is 26666666664. Neither a unit on the command line nor one in the environment may change
  // the cube's numbers.
  const std::vector<JsonCase> cases = {
      {"default cube",
       {},
       "cube.wrl",
       {},
       {{"Cube", 1}, {"Material", 1}, {"Separator", 1}},
       {{"Zel3DBagRep", 3}, {"ZelSurfacicRep", 1}},
       12,
       0,
       0,
       {-1, -1, -1, 1, 1, 1},
       24,
       0},
      {"default cube in millimetres",
       {"--unit", "mm"},
       "cube.wrl",
       {},
       {},
       {},
       12,
       0,
       0,
       {-1, -1, -1, 1, 1, 1},
       24,
       0},
      {"the user's ZelVrmlUnit does not change the file's unit",
       {},
       "cube.wrl",
       {"ZelVrmlUnit=mm"},
       {},
       {},
       12,
       0,
       0,
       {-1, -1, -1, 1, 1, 1},
       24,
       0},
      {"a line set and a point set are one rep each",
       {},
       "wires.wrl",
       {},
       {{"Coordinate3", 1},
        {"IndexedLineSet", 1},
        {"PointSet", 1},
        {"Separator", 1},
        {"Translation", 1}},
       {{"Zel3DCustomRep", 2}},
       0,
       2,
       3,
       {0, 0, 1, 2, 3, 1},
       0,
       0},
      {"unknown type under its own name; a shared cube counts once as a node, twice as geometry",
       {},
       "unknown_node.wrl",
       {},
       {{"Cube", 1}, {"Separator", 1}, {"Thing", 1}, {"Translation", 1}},
       {},
       24,
       0,
       0,
       {-1, -1, -1, 6, 1, 1},
       48,
       0},
      {"texture material", {}, "textured.wrl", {}, {}, {}, 2, 0, 0, {-1, -1, 0, 1, 1, 0}, 4, 1},
      {"a billion cubes through nested uses: exact counts, box and area combined from the shared "
       "parts",
       {},
       "stress/nested_use.wrl",
       {},
       {{"Cube", 1}, {"Group", 9}, {"Separator", 2}, {"Translation", 1}},
       {{"ZelSurfacicRep", 1111111111}},
       13333333332.0,
       0,
       0,
       {1, -1, -1, 3, 1, 1},
       26666666664.0,
       0},
      {"no geometry: bbox null",
       {},
       "no_geometry.wrl",
       {},
       {{"Info", 1}, {"Separator", 1}},
       {},
       0,
       0,
       0,
       {},
       0,
       0},
  };
  // In the order of the output, since the members are compared by position below.
  const std::vector<std::string> keys = {
      "file",   "ok",   "load_ms", "nodes",    "reps",          "triangles", "segments",
      "points", "bbox", "area",    "textures", "textured_reps", "warnings"};
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"info", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(Fixture(c.fixture));
    ToolRun run = RunTool(args, c.environment);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.back(), '\n');
    // The first newline is the last character, so the object was not spread over several lines and
    // nothing follows it.
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line per file";
    JsonValue v;
    ASSERT_TRUE(ParseJson(run.out, v)) << run.out;
    ASSERT_EQ(v.kind, JsonValue::kObject);
    // Fatal, because the loop after it reads v.members at each position of keys.
    ASSERT_EQ(v.members.size(), keys.size()) << run.out;
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(v.members[i].first, keys[i]);
    EXPECT_EQ(v.Get("file")->text, Fixture(c.fixture));
    EXPECT_TRUE(v.Get("ok")->boolean);
    EXPECT_EQ(v.Get("load_ms")->kind, JsonValue::kNumber);
    EXPECT_GE(v.Get("load_ms")->number, 0);
    if (!c.nodes.empty()) {
      std::map<std::string, double> nodes;
      // Copying the members into a map drops their order, so this comparison is about names and
      // counts alone.
      for (const auto& m : v.Get("nodes")->members) nodes[m.first] = m.second.number;
      EXPECT_EQ(nodes, c.nodes);
    }
    for (const auto& rep : c.reps) {
      const JsonValue* count = v.Get("reps")->Get(rep.first);
      // A class that is not in the output has no value to read, so this must stop the test before
      // count is used. Classes in the output that the case does not list are ignored.
      ASSERT_NE(count, nullptr) << rep.first << " in " << run.out;
      EXPECT_EQ(count->number, rep.second) << rep.first;
    }
    EXPECT_EQ(v.Get("triangles")->number, c.triangles);
    EXPECT_EQ(v.Get("segments")->number, c.segments);
    EXPECT_EQ(v.Get("points")->number, c.points);
    const JsonValue* bbox = v.Get("bbox");
    if (c.bbox.empty()) {
      EXPECT_EQ(bbox->kind, JsonValue::kNull);
    } else {
      // Six numbers, the lower corner first and then the upper one. The size is settled before the
      // loop indexes the items.
      ASSERT_EQ(bbox->items.size(), 6u) << run.out;
      for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(bbox->items[i].number), c.bbox[i]) << i;
    }
    // The tolerance grows with the area: 0.00025 for 24, about 266667 for the nested scene. The
    // added 1 keeps it above zero for scenes without faces, where it is 0.00001.
    EXPECT_NEAR(v.Get("area")->number, c.area, 1e-5 * (1 + c.area));
    EXPECT_EQ(v.Get("textures")->number, c.textures);
  }
}

TEST(ToolCli, JsonEscapesFileNamesAndReportsFailures) {
  ScratchDir dir;
  // A quote, a backslash and a tab need escapes in JSON, and the byte 0xff cannot occur in UTF-8
  // at all. The hex escape ends at the dot; a hex digit in that place would be read as part of it.
  const std::string odd = dir.Path() + "/we\"ird\\name\t\xff.wrl";
  WriteFile(odd, ReadFile(Fixture("cube.wrl")));
  ToolRun run = RunTool({"info", "--json", odd, Fixture("missing.wrl")});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(run.out.substr(start, end - start));
  // Both lines are read by index below, so the count must be right first. The missing file has to
  // give a line of its own and not just a message.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  JsonValue good, missing;
  ASSERT_TRUE(ParseJson(lines[0], good)) << lines[0];
  // After parsing, the quote, the backslash and the tab are back as they were in the name. The
  // invalid byte is the one character that does not survive, so the text reported here cannot be
  // used to open this file again.
  EXPECT_EQ(good.Get("file")->text, dir.Path() + "/we\"ird\\name\t<U+FFFD>.wrl");
  EXPECT_TRUE(good.Get("ok")->boolean);
  ASSERT_TRUE(ParseJson(lines[1], missing)) << lines[1];
  EXPECT_FALSE(missing.Get("ok")->boolean);
  // A failed file keeps the keys of a good one, with null for the box and 0 for the counts, so a
  // reader need not test whether they are there.
  EXPECT_EQ(missing.Get("bbox")->kind, JsonValue::kNull);
  EXPECT_EQ(missing.Get("triangles")->number, 0);
}

// Real third-party files: every one gives a result line of valid JSON, the
// load and the parse-only check agree, and nothing crashes.
TEST(ToolCli, RealFilesGiveOneValidJsonLineEach) {
  const std::string corpus = std::string(ZELVRML_SHARED_CORPUS) + "/real";
  DIR* dir = opendir(corpus.c_str());
  if (!dir) GTEST_SKIP() << "shared corpus not found at " << corpus;
  std::vector<std::string> files;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The length must be above 4, so a file called just ".wrl" is passed over, and compare is not
    // asked for a position before the start of a short name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wrl") == 0)
      files.push_back(corpus + "/" + name);
  }
  closedir(dir);
  // readdir returns entries in no fixed order. Sorting makes the runs repeatable and their
  // failures easy to compare.
  std::sort(files.begin(), files.end());
  // A folder that exists but has no .wrl file fails the test instead of skipping it; without this
  // the tool would be run with no input and end with a usage error.
  ASSERT_FALSE(files.empty());

  std::vector<std::string> args = {"info", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  ToolRun info = RunTool(args);
  // Real files may fail to load, so 1 is as good as 0. Anything else means a usage error or a
  // process that did not end normally.
  ASSERT_TRUE(info.status == 0 || info.status == 1) << info.status << info.err;
  args[0] = "check";
  // Removes "--json", which stands at index 1, so that check gets exactly the files that info got.
  args.erase(args.begin() + 1);
  ToolRun check = RunTool(args);
  ASSERT_TRUE(check.status == 0 || check.status == 1) << check.status;

  // Marks how much of info's output has been used. Each file takes the next line, which works
  // because the results must come in the order of the arguments.
  size_t start = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    size_t end = info.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    JsonValue v;
    ASSERT_TRUE(ParseJson(info.out.substr(start, end - start), v))
        << info.out.substr(start, end - start);
    start = end + 1;
    EXPECT_EQ(v.Get("file")->text, file);
    const bool loaded = v.Get("ok")->boolean;
    // Looked up by the full path, so this does not depend on the order of check's lines. A file
    // reported as failed has no such line and counts as not parsed.
    const bool parsed = check.out.find(file + ": ok\n") != std::string::npos;
    EXPECT_EQ(loaded, parsed);
    if (loaded && v.Get("nodes")->members.empty()) {
      EXPECT_GT(v.Get("warnings")->number, 0) << "a file without nodes loads with a warning";
    }
  }
  // After the last file the mark must stand at the very end: a surplus line or an unfinished rest
  // would leave it short.
  EXPECT_EQ(start, info.out.size());
}

}  // namespace
