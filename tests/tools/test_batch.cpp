// zelvrml over many files and its message options: -q, -v and
// --fail-on-warning, convert --json, --files-from, --shard, -j,
// --skip-existing, --keep-tree, outputs that would replace an input, and the
// progress line under a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/support_run.h"

namespace {

// Keeps only what a newline ends, so "a\nb" gives just "a" and an empty text gives no lines at
// all. A size taken from the result therefore counts finished lines: output cut off before its
// last newline shows up as one line fewer.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// "@name" is the fixture tests/data/tools/name, "%name" a path in the test's
// scratch folder; both also inside a text.
std::string Expand(const std::string& text, const std::string& scratch) {
  std::string out;
  // One pass over the text: what a name expands to goes straight to out and is not scanned again,
  // so a '%' inside the scratch path itself stays as it is. A literal '@' or '%' cannot be written
  // in a table text, since either one starts a name.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@' && text[i] != '%') {
      out += text[i];
      continue;
    }
    size_t end = i + 1;
    // The name ends at the first character outside this set, so in "@cube.wrl: ok\n" it is
    // "cube.wrl" and the colon is copied as plain text. A '-' would end it too, and a full stop
    // right behind a name would be taken into it. The cast is needed because isalnum is undefined
    // for a negative char.
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '_' || text[end] == '.' || text[end] == '/'))
      ++end;
    const std::string name = text.substr(i + 1, end - i - 1);
    out += text[i] == '@' ? Fixture(name.c_str()) : scratch + "/" + name;
    // The loop's ++i then lands on end, the first character after the name. With an empty name end
    // is i + 1, so i keeps its value and the scan still moves on.
    i = end - 1;
  }
  return out;
}

// One run of the tool and what it must leave behind. The arguments and all expected texts go
// through Expand with the same scratch folder, which lets a case name files and quote messages
// about them without knowing an absolute path.
struct InvocationCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;                  // the whole of standard output ("*": not checked)
  std::vector<std::string> errHas;  // lines or parts of lines of standard error
  std::vector<std::string> errLacks;
};

TEST(ToolBatch, InvocationsStatusOutputAndMessages) {
  // The shard cases count files from 0: of cube, wires and textured, 0/2 takes numbers 0 and 2,
  // hence cube and textured, and 1/2 takes wires. 3/4 of two files would start at number 3, so the
  // run is empty and still succeeds. Where both lists of message parts are empty, as for shard
  // 0/0, the status and standard output alone decide the case.
  const std::vector<InvocationCase> cases = {
      // Messages: each once, in the compiler form.
      {"a strict failure: the parser's message once, no summary of it, no raw lines",
       {"check", "--strict", "@parse_error.wrl"},
       1,
       "@parse_error.wrl: failed\n",
       {"@parse_error.wrl:4: error: Unknown field \"radius\"\n",
        "@parse_error.wrl: note: run without --strict to read the rest of the file\n"},
       {"VRML read error", "Occurred at", "Read was bad", "cannot load", "zelvrml:"}},
      {"-q: errors only",
       {"check", "-q", "--strict", "@parse_error.wrl"},
       1,
       "*",
       {"@parse_error.wrl:4: error: "},
       {"note:", "warning:"}},
      {"-q hides warnings; the result stays",
       {"check", "-q", "@lenient/unknown_fields.wrl"},
       0,
       "@lenient/unknown_fields.wrl: ok\n",
       {},
       {"warning"}},
      {"-v: every warning and the load's time",
       {"check", "-v", "@lenient/unknown_fields.wrl"},
       0,
       "*",
       {"@lenient/unknown_fields.wrl:15: warning: ", "@lenient/unknown_fields.wrl: note: load "},
       {"more warnings"}},
      {"-v: convert's phases",
       {"convert", "-v", "@cube.wrl", "%out.wrl"},
       0,
       "*",
       {"@cube.wrl: note: load ", " ms, count ", " ms, save "},
       {}},
      {"-q and -v exclude each other",
       {"info", "-q", "-v", "@cube.wrl"},
       2,
       "",
       {"'--quiet' and '--verbose' exclude each other"},
       {}},
      {"--fail-on-warning: a warning fails the run, the file still loads",
       {"check", "--fail-on-warning", "@lenient/unknown_fields.wrl"},
       1,
       "@lenient/unknown_fields.wrl: ok\n",
       {": warning: "},
       {}},
      {"--fail-on-warning counts the warnings -q hides",
       {"check", "-q", "--fail-on-warning", "@lenient/unknown_fields.wrl"},
       1,
       "*",
       {},
       {"warning"}},
      {"--fail-on-warning without warnings",
       {"info", "--fail-on-warning", "@cube.wrl"},
       0,
       "*",
       {},
       {}},
      {"--fail-on-warning: the tool's own warnings count too",
       {"convert", "--fail-on-warning", "--allow-empty", "@wires.wrl", "%w.stl"},
       1,
       "*",
       {"%w.stl: warning: 5 line segments and points left out"},
       {}},
      {"a run of several files ends with its summary",
       {"check", "@cube.wrl", "@lenient/unknown_fields.wrl", "@missing.wrl"},
       1,
       "@cube.wrl: ok\n@lenient/unknown_fields.wrl: ok\n@missing.wrl: failed\n",
       {"zelvrml: 3 files: 2 ok, 1 failed, 12 warnings, "},
       {}},
      {"-q: no summary", {"check", "-q", "@cube.wrl", "@wires.wrl"}, 0, "*", {}, {"files"}},

      // Shards: every N-th file from K.
      {"shard 0/2",
       {"check", "--shard", "0/2", "@cube.wrl", "@wires.wrl", "@textured.wrl"},
       0,
       "@cube.wrl: ok\n@textured.wrl: ok\n",
       {},
       {}},
      {"shard 1/2",
       {"check", "--shard", "1/2", "@cube.wrl", "@wires.wrl", "@textured.wrl"},
       0,
       "@wires.wrl: ok\n",
       {},
       {}},
      {"a shard beyond the files has nothing to do",
       {"check", "--shard", "3/4", "@cube.wrl", "@wires.wrl"},
       0,
       "",
       {},
       {}},
      {"shard K must be below N",
       {"check", "--shard", "2/2", "@cube.wrl"},
       2,
       "",
       {"'--shard' needs K/N with 0 <= K < N, not '2/2'"},
       {}},
      {"shard N is not 0", {"check", "--shard", "0/0", "@cube.wrl"}, 2, "", {}, {}},
      {"shard needs K/N", {"check", "--shard", "1", "@cube.wrl"}, 2, "", {}, {}},
      {"shard of convert needs --out-dir",
       {"convert", "--shard", "0/2", "@cube.wrl", "%o.wrl"},
       2,
       "",
       {"'--shard' goes with '--out-dir'"},
       {}},

      // -j: the results in the order of the files.
      {"-j keeps the order of the files",
       {"check", "-j", "3", "@cube.wrl", "@missing.wrl", "@wires.wrl", "@cube.wrl.gz"},
       1,
       "@cube.wrl: ok\n@missing.wrl: failed\n@wires.wrl: ok\n@cube.wrl.gz: ok\n",
       {"@missing.wrl: error: cannot open: "},
       {}},
      {"-j needs a positive number",
       {"info", "-j", "0", "@cube.wrl"},
       2,
       "",
       {"'-j' needs a number of files from 1 to 1024, not '0'"},
       {}},

      // Convert's axis option.
      {"--up z is accepted", {"convert", "--up", "z", "@cube.wrl", "%up.glb"}, 0, "*", {}, {}},
      {"--up takes y or z",
       {"convert", "--up", "x", "@cube.wrl", "%up.glb"},
       2,
       "",
       {"unknown up axis 'x' (use y or z)"},
       {}},

      // Outputs that are inputs.
      {"convert onto its own input",
       {"convert", "@cube.wrl", "@cube.wrl"},
       2,
       "",
       {"is the input '@cube.wrl': an output never replaces an input"},
       {}},
  };
  for (const InvocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own for each case, so an output written by one convert case cannot be met by
    // the next. It has to exist before the arguments are expanded, because '%' needs its path.
    ScratchDir dir;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Expand(a, dir.Path()));
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Apart from "*" the comparison is exact, so an empty expected text is a demand too: the usage
    // errors and the empty shard must print nothing on standard output.
    if (c.out != "*") {
      EXPECT_EQ(run.out, Expand(c.out, dir.Path()));
    }
    // Each part is searched for on its own from the start of the messages, so neither their order
    // nor the text between them is checked. That leaves room for load times and other figures that
    // change from run to run.
    for (const std::string& s : c.errHas)
      EXPECT_NE(run.err.find(Expand(s, dir.Path())), std::string::npos) << run.err;
    for (const std::string& s : c.errLacks)
      EXPECT_EQ(run.err.find(Expand(s, dir.Path())), std::string::npos) << run.err;
  }
}

// One run with a good file, a scene of wires that STL cannot hold and a missing file. Every input
// must still get its line, in the order given, and the failures turn the status into 1 without
// stopping the conversion of the cube.
TEST(ToolBatch, ConvertJsonLines) {
  ScratchDir dir;
  const std::string out = dir.Path() + "/out";
  ToolRun run = RunTool({"convert", "--json", "--format", "stl", "--out-dir", out,
                         Fixture("cube.wrl"), Fixture("wires.wrl"), Fixture("missing.wrl")});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  // Fatal on purpose: the loop below uses the line's number as an index into want, which has three
  // entries, so a fourth line would read past its end.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // The order counts as well as the names: the loop compares the members by position, so a new key
  // in the tool's output needs its entry here at the same place.
  const std::vector<std::string> keys = {"input",     "output",   "ok",    "format", "seconds",
                                         "triangles", "warnings", "error", "skipped"};
  struct Want {
    const char* input;
    bool ok;
    double triangles;
    const char* error;  // the start of it, "" for null
  };
  // The cube has six faces of two triangles each, which gives 12. The two failed inputs report 0
  // triangles instead of leaving the key out.
  const Want want[] = {
      {"cube.wrl", true, 12, ""},
      {"wires.wrl", false, 0, "nothing to write: the scene holds 2 line segments"},
      {"missing.wrl", false, 0, "cannot open: No such file or directory"},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    JsonValue v;
    ASSERT_TRUE(ParseJson(lines[i], v));
    // Checked before the loop below, which indexes v.members with the positions of keys.
    ASSERT_EQ(v.members.size(), keys.size());
    for (size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(v.members[k].first, keys[k]);
    EXPECT_EQ(v.Get("input")->text, Fixture(want[i].input));
    EXPECT_EQ(v.Get("ok")->boolean, want[i].ok);
    EXPECT_EQ(v.Get("format")->text, "stl");
    EXPECT_GE(v.Get("seconds")->number, 0);
    EXPECT_EQ(v.Get("triangles")->number, want[i].triangles);
    EXPECT_FALSE(v.Get("skipped")->boolean);
    // rfind with position 0 can match nowhere but at the very start, so this is a prefix test; the
    // rest of the message is free to change. An empty want.error selects the other branch, where
    // the key must be present with a JSON null, not an empty string.
    if (*want[i].error) {
      EXPECT_EQ(v.Get("error")->text.rfind(want[i].error, 0), 0u);
    } else {
      EXPECT_EQ(v.Get("error")->kind, JsonValue::kNull);
    }
  }
  // The messages stay on standard error.
  EXPECT_NE(run.err.find(Fixture("missing.wrl") + ": error: cannot open"), std::string::npos);

  ToolRun both = RunTool({"convert", "--json", Fixture("cube.wrl"), "-"});
  EXPECT_EQ(both.status, 2) << "the JSON and the file would share standard output";
}

TEST(ToolBatch, FilesFromAListOrStandardInput) {
  ScratchDir dir;
  const std::string list = dir.Path() + "/list.txt";
  // The list holds three names. The empty line between the first two must not count as a name, and
  // the last name must count although no newline ends it.
  WriteFile(list, Fixture("cube.wrl") + "\n\n" + Fixture("wires.wrl") + "\n" +
                      Fixture("textured.wrl"));  // no newline at the end
  ToolRun run = RunTool({"check", "--files-from", list, Fixture("cube.wrl.gz")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The file named on the command line comes first, although it stands behind --files-from, and
  // the list's files follow in their own order.
  EXPECT_EQ(run.out, Fixture("cube.wrl.gz") + ": ok\n" + Fixture("cube.wrl") + ": ok\n" +
                         Fixture("wires.wrl") + ": ok\n" + Fixture("textured.wrl") + ": ok\n");

  const std::string names = Fixture("wires.wrl") + "\n" + Fixture("cube.wrl") + "\n";
  ToolStreams streams;
  // The streams hold a pointer to names, so that string has to live until RunTool has returned.
  streams.input = &names;
  // Two names are numbered 0 and 1, and 1/2 leaves number 1 alone. The output is then a single
  // JSON object, which is why it can be parsed whole without Lines.
  run = RunTool({"info", "--json", "--files-from", "-", "--shard", "1/2"}, streams);
  EXPECT_EQ(run.status, 0) << run.err;
  JsonValue v;
  ASSERT_TRUE(ParseJson(run.out, v)) << run.out;
  EXPECT_EQ(v.Get("file")->text, Fixture("cube.wrl")) << "the shard takes the list's second file";

  const std::string outDir = dir.Path() + "/out";
  run = RunTool({"convert", "--out-dir", outDir, "--files-from", list});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 3u) << run.out;

  struct Bad {
    const char* name;
    std::vector<std::string> args;
    // A list that cannot be read is a failed run, 1; a list that is read but makes no sense, or
    // options that do not go together, are usage errors, 2.
    int status;
    const char* errHas;
  };
  WriteFile(dir.Path() + "/empty.txt", "\n\n");
  // One line of 100000 characters without a newline, far above the 4096 bytes of PATH_MAX on
  // Linux.
  WriteFile(dir.Path() + "/long.txt", std::string(100000, 'a'));
  const std::vector<Bad> bad = {
      {"a list that is missing",
       {"check", "--files-from", dir.Path() + "/nope.txt"},
       1,
       "cannot read the file list"},
      {"a list without names",
       {"check", "--files-from", dir.Path() + "/empty.txt"},
       2,
       "the file list is empty"},
      {"a list whose line is longer than any path",
       {"check", "--files-from", dir.Path() + "/long.txt"},
       2,
       "is longer than any path"},
      {"standard input twice",
       {"check", "--files-from", "-", "-"},
       2,
       "standard input cannot be both the file list and an input"},
      {"convert reads a list into --out-dir only",
       {"convert", "--files-from", list, "a", "b"},
       2,
       "'--files-from' goes with '--out-dir'"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    ToolRun r = RunTool(b.args);
    EXPECT_EQ(r.status, b.status) << r.err;
    EXPECT_NE(r.err.find(b.errHas), std::string::npos) << r.err;
  }
}

TEST(ToolBatch, SkipExistingLeavesOutputsAsTheyAre) {
  ScratchDir dir;
  const std::string out = dir.Path() + "/out";
  ASSERT_EQ(RunTool({"convert", "--out-dir", out, Fixture("cube.wrl")}).status, 0);
  // The first run has put a real output here. Replacing it with a short marker makes any later
  // write visible: the file reads "kept" exactly as long as nobody touches it.
  WriteFile(out + "/cube.wrl", "kept");
  ToolRun run = RunTool(
      {"convert", "--skip-existing", "--out-dir", out, Fixture("cube.wrl"), Fixture("wires.wrl")});
  EXPECT_EQ(run.status, 0) << run.err;
  // A skipped file gets no result line; it appears in the summary's count alone.
  EXPECT_EQ(run.out, Fixture("wires.wrl") + " -> " + out + "/wires.wrl\n");
  EXPECT_EQ(ReadFile(out + "/cube.wrl"), "kept");
  EXPECT_NE(run.err.find("2 files: 1 converted, 0 failed, 1 skipped"), std::string::npos)
      << run.err;

  run = RunTool({"convert", "--json", "--skip-existing", "--out-dir", out, Fixture("cube.wrl")});
  JsonValue v;
  ASSERT_TRUE(ParseJson(run.out, v)) << run.out;
  // A skipped input counts as a success, so a reader of the JSON has to look at "skipped" to tell
  // it from a file that was converted in this run.
  EXPECT_TRUE(v.Get("ok")->boolean);
  EXPECT_TRUE(v.Get("skipped")->boolean);

  // Pictures too.
  WriteFile(out + "/cube.png", "kept");
  run = RunTool({"render", "--skip-existing", "--out-dir", out, Fixture("cube.wrl")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(out + "/cube.png"), "kept");

  // Without the option the output is replaced.
  ASSERT_EQ(RunTool({"convert", "--out-dir", out, Fixture("cube.wrl")}).status, 0);
  // This closes the test: it shows that the marker survived above because of --skip-existing, not
  // because convert leaves existing files alone.
  EXPECT_NE(ReadFile(out + "/cube.wrl"), "kept");
}

TEST(ToolBatch, OutDirNeverReplacesAnInput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "%" is the scratch folder
  };
  // All cases lead to one file under two roles, mostly by names that differ as text: through
  // "/./", a hard link or a symbolic link. Comparing the path strings would miss those, so the
  // tool has to recognise the file itself.
  const std::vector<Case> cases = {
      {"the input's own folder", {"convert", "--out-dir", "%", "%a.wrl"}},
      {"the same folder by another name", {"convert", "--out-dir", "%/./", "%a.wrl"}},
      {"a hard link to the input is the output",
       {"convert", "--out-dir", "%/linked", "%a.wrl", "%b.wrl"}},
      {"a symbolic link to the input as the output", {"convert", "%a.wrl", "%link.wrl"}},
      {"render onto its input", {"render", "%picture.png", "%picture.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string& s = dir.Path();
    const std::string cube = ReadFile(Fixture("cube.wrl"));
    WriteFile(s + "/a.wrl", cube);
    WriteFile(s + "/b.wrl", cube);
    // The picture's name holds VRML text, so the render case can give one path both as the scene
    // to read and as the PNG to write.
    WriteFile(s + "/picture.png", cube);
    ASSERT_EQ(mkdir((s + "/linked").c_str(), 0700), 0);
    // linked/b.wrl is a second name for the data of a.wrl. Converting b.wrl into linked would thus
    // overwrite a.wrl, the other input of the same run, and not the file it was made from.
    ASSERT_EQ(link((s + "/a.wrl").c_str(), (s + "/linked/b.wrl").c_str()), 0);
    // A relative target is resolved from the link's own folder, so this points at a.wrl beside it.
    ASSERT_EQ(symlink("a.wrl", (s + "/link.wrl").c_str()), 0);
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      std::string arg = a;
      // Unlike Expand, this replaces a leading '%' only and gives the bare folder for "%" alone.
      // "%a.wrl" becomes the folder plus "/a.wrl"; "%/./" becomes the folder plus "//./", which
      // still names the same folder.
      if (!arg.empty() && arg[0] == '%') arg = s + (arg.size() > 1 ? "/" + arg.substr(1) : "");
      args.push_back(arg);
    }
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("an output never replaces an input"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Checked in each case, because an error message alone would not show that the refusal came
    // before the output was opened and emptied.
    EXPECT_EQ(ReadFile(s + "/a.wrl"), cube) << "the input is untouched";
    EXPECT_EQ(ReadFile(s + "/picture.png"), cube);
  }
}

TEST(ToolBatch, KeepTreeAndSideFileNames) {
  ScratchDir dir;
  const std::string root = dir.Path() + "/models";
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/parts").c_str(), 0700), 0);
  const std::string cube = ReadFile(Fixture("cube.wrl"));
  WriteFile(root + "/top.wrl", cube);
  WriteFile(root + "/parts/top.wrl", cube);
  const std::string out = dir.Path() + "/out";
  // The second input is spelled with "parts/../parts". Its place under the root has to be worked
  // out from the cleaned path, or the output would not land in out/parts.
  ToolRun run = RunTool({"convert", "--out-dir", out, "--keep-tree", root, "--format", "glb",
                         root + "/top.wrl", root + "/parts/../parts/top.wrl"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FileExists(out + "/top.glb"));
  EXPECT_TRUE(FileExists(out + "/parts/top.glb")) << "the same name in two folders: two outputs";
  run = RunTool(
      {"render", "--size", "8x8", "--out-dir", out, "--keep-tree", root, root + "/parts/top.wrl"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FileExists(out + "/parts/top.png"));

  // Here the root is the parts folder and top.wrl lies above it, so there is no relative path to
  // rebuild under the output folder.
  run = RunTool({"convert", "--out-dir", out, "--keep-tree", root + "/parts", root + "/top.wrl"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("is not inside the '--keep-tree' folder"), std::string::npos) << run.err;
  // --keep-tree with a plain output name and no --out-dir is a usage error; the message is left
  // open.
  run = RunTool({"convert", "--keep-tree", root, root + "/top.wrl", out + "/x.wrl"});
  EXPECT_EQ(run.status, 2);

  // Without --keep-tree the two inputs would both be written to top.glb.
  run = RunTool(
      {"convert", "--out-dir", out, "--format", "glb", root + "/top.wrl", root + "/parts/top.wrl"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("would both be written to"), std::string::npos) << run.err;

  // a.wrl and a.vrml write their texture images under one stem a_N.png.
  WriteFile(dir.Path() + "/a.wrl", ReadFile(Fixture("textured.wrl")));
  WriteFile(dir.Path() + "/a.vrml", ReadFile(Fixture("textured.wrl")));
  run = RunTool({"convert", "--texture-files", "--out-dir", out, dir.Path() + "/a.wrl",
                 dir.Path() + "/a.vrml"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("would write side files of the same names"), std::string::npos) << run.err;
  // The clash is found before anything is written, so not even the first of the two inputs has
  // left an output.
  EXPECT_FALSE(FileExists(out + "/a.wrl"));
}

// The progress line is drawn on a terminal only: `script` gives the tool one.
TEST(ToolBatch, ProgressLineOnATerminalOnly) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
  const std::string cube = Fixture("cube.wrl");
  // The single quotes keep a path with spaces in one piece for the shell that script starts. The
  // redirection drops the result lines, so what comes through the terminal is standard error
  // alone.
  const std::string command = std::string(ZELVRML_TOOL_PATH) + " check '" + cube + "' '" + cube +
                              "' '" + cube + "' >/dev/null";
  ToolRun run;
  {
    // -q silences script's own messages, -e passes on the exit status of the command, and the
    // typescript goes to /dev/null. The double quotes hand the whole command to -c as one
    // argument.
    const std::string line = "script -qec \"" + command + "\" /dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) run.err.append(block, got);
    // This is a wait status, not an exit code. Comparing it with 0 still works, because 0 means a
    // normal exit with code 0.
    run.status = pclose(pipe);
  }
  EXPECT_EQ(run.status, 0) << run.err;
  // The carriage return in front is what lets each drawing cover the one before. The count starts
  // at 0 of 3, with the first file's name already shown.
  EXPECT_NE(run.err.find("\rzelvrml: [0/3]: " + cube), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zelvrml: [3/3] "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" files/s"), std::string::npos) << run.err;
  // "\r" goes back to the first column and "\033[K" clears to the end of the line, so the summary
  // starts on an empty line.
  EXPECT_NE(run.err.find("\r\033[K"), std::string::npos) << "erased at the end: " << run.err;
  EXPECT_NE(run.err.find("zelvrml: 3 files: 3 ok, 0 failed, 0 warnings, "), std::string::npos);

  // In a pipe: the summary alone.
  ToolRun piped = RunTool({"check", cube, cube, cube});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find("\033"), std::string::npos) << piped.err;
  // The same three files without a terminal: one finished line, which the two checks above have
  // shown to be free of control characters.
  EXPECT_EQ(Lines(piped.err).size(), 1u) << piped.err;
}

}  // namespace

namespace {

// Every distinct type name of a file is one key of "nodes", in name order.
TEST(ToolBatch, InfoJsonListsEveryTypeName) {
  ScratchDir dir;
  const std::string path = dir.Path() + "/types.wrl";
  std::string text = "#VRML V1.0 ascii\nSeparator {\n";
  const int types = 3000;
  for (int i = 0; i < types; ++i) text += "Type" + std::to_string(i) + " { }\n";
  // Cube and the Separator around everything add two names to the 3000, so "nodes" must have 3002
  // keys.
  WriteFile(path, text + "Cube { }\n}\n");
  ToolRun run = RunTool({"info", "--json", "-q", path});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue v;
  ASSERT_TRUE(ParseJson(run.out, v));
  const JsonValue* nodes = v.Get("nodes");
  ASSERT_EQ(nodes->members.size(), static_cast<size_t>(types + 2));
  // Strictly less rules out both a wrong order and a name listed twice. The order is that of the
  // bytes, not of the numbers: "Type10" comes before "Type2".
  for (size_t i = 1; i < nodes->members.size(); ++i)
    EXPECT_LT(nodes->members[i - 1].first, nodes->members[i].first);
  EXPECT_EQ(nodes->Get("Type2999")->number, 1);
  // One warning for each unknown type. -q keeps them off standard error but must not lower the
  // count.
  EXPECT_EQ(v.Get("warnings")->number, types);
}

}  // namespace

namespace {

// A file beside the output that is named like one of its side files, but
// that the run did not write, is kept; the writer's warning names it.
TEST(ToolBatch, UnrelatedFilesBesideAnOutputAreKept) {
  ScratchDir dir;
  WriteFile(dir.Path() + "/o.mtl", "kept");
  ToolRun run = RunTool({"convert", Fixture("cube.wrl"), dir.Path() + "/o.obj"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.Path() + "/o.mtl"), "kept");
  EXPECT_NE(run.err.find(dir.Path() + "/o.obj: warning: "), std::string::npos) << run.err;
  // o.mtl is still in the way, so the second run warns again, and --fail-on-warning turns the
  // status of 0 seen above into 1.
  run = RunTool({"convert", "--fail-on-warning", Fixture("cube.wrl"), dir.Path() + "/o.obj"});
  EXPECT_EQ(run.status, 1) << "the warning counts: " << run.err;
}

}  // namespace
