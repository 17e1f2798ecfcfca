// The tool's reading profiles: lenient by default with a summary of the
// warnings, --strict for the exact profile with its hint, and the JSON of
// check and info.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/support_run.h"

namespace {

std::string Lenient(const char* name) { return Fixture((std::string("lenient/") + name).c_str()); }

// Splits at newlines and drops them, so "a\nb\n" gives a and b. Text after the last newline is
// left out, which means a final message counts as a line only if it is terminated.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

struct ProfileCase {
  const char* name;
  // The loop takes the last argument as the path that replaces @file, so an option placed after
  // the file would end up in the expected text.
  std::vector<std::string> args;  // the file last
  int status;
  std::vector<std::string> errHas;
  std::vector<std::string> errLacks;
  // This is a bare pointer, so a string built at run time must outlive the table. That is why the
  // hint is a named local declared before the cases.
  const char* lastErrLine;  // "" for no check
};

// Each case runs the tool once and looks at standard error for texts that must appear, texts that
// must not, and optionally the exact last line. The hint about --strict is expected only where the
// lenient profile would get further, so a broken value or a missing file must not produce it.
TEST(ToolLenient, ProfilesMessagesAndHint) {
  const std::string unknown = Lenient("unknown_fields.wrl");
  const std::string broken = Lenient("broken_value.wrl");
  const std::string assembly = Lenient("assembly.wrl");
  const std::string hint = "@file: note: run without --strict to read the rest of the file";
  const std::vector<ProfileCase> cases = {
      {"lenient by default: loads, the first ten warnings with their lines, then the rest counted",
       {"check", unknown},
       0,
       {unknown + ":4: warning: Unknown field \"bevel\" of Cube skipped\n",
        unknown + ":13: warning: "},
       {":14: ", ":15: ", "error"},
       "@file: note: 2 more warnings not shown (-v shows every one)"},
      {"--all-warnings lists every one",
       {"check", "--all-warnings", unknown},
       0,
       {unknown + ":4: warning: ", unknown + ":14: warning: ", unknown + ":15: warning: ", "tag"},
       {"more"},
       ""},
      {"-v lists every one too",
       {"check", "-v", unknown},
       0,
       {unknown + ":15: warning: "},
       {"more"},
       ""},
      {"strict: the exact profile's message once, then the hint as the last line",
       {"check", "--strict", unknown},
       1,
       {unknown + ":4: error: Unknown field \"bevel\"\n"},
       {"warning", "cannot load", "VRML read error", "Occurred at"},
       hint.c_str()},
      {"strict on a fixture of the exact profile: the parser's own text",
       {"check", "--strict", Fixture("parse_error.wrl")},
       1,
       {Fixture("parse_error.wrl") + ":4: error: Unknown field \"radius\"\n"},
       {},
       hint.c_str()},
      {"a value broken beyond skipping fails both profiles: no hint",
       {"check", "--strict", broken},
       1,
       {broken + ":3: error: "},
       {"note"},
       ""},
      {"lenient failure", {"check", broken}, 1, {broken + ":3: error: "}, {"note"}, ""},
      {"no hint for a file that fails only to be opened",
       {"check", "--strict", Fixture("missing.wrl")},
       1,
       {Fixture("missing.wrl") + ": error: cannot open: "},
       {"note"},
       ""},
      {"a VRML 2.0 file fails in both profiles",
       {"info", Fixture("bad_header.wrl")},
       1,
       {Fixture("bad_header.wrl") + ":2: error: The file is VRML 2.0"},
       {},
       ""},
      {"strict: inlines are not followed, and a warning says how many",
       {"info", "--strict", assembly},
       0,
       {assembly +
        ": warning: 2 inlines were not followed (the exact profile reads no WWWInline; run "
        "without --strict to follow them)\n"},
       {"missing_part.wrl"},
       ""},
      {"lenient: the inline that is missing is named",
       {"info", assembly},
       0,
       {assembly + ": warning: ", "missing_part.wrl"},
       {"inlines were not followed"},
       ""},
      {"lenient: the texture that is missing is named",
       {"info", Lenient("missing_texture.wrl")},
       0,
       {Lenient("missing_texture.wrl"), ": warning: ", "nowhere.jpg"},
       {},
       ""},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& s : c.errHas) EXPECT_NE(run.err.find(s), std::string::npos) << run.err;
    for (const std::string& s : c.errLacks)
      EXPECT_EQ(run.err.find(s), std::string::npos) << run.err;
    if (*c.lastErrLine) {
      std::string last = c.lastErrLine;
      const size_t at = last.find("@file");
      // The 5 is the length of "@file". The hint serves several cases, each with its own path.
      if (at != std::string::npos) last.replace(at, 5, c.args.back());
      const std::vector<std::string> lines = Lines(run.err);
      // Calling back() on an empty vector is undefined, so a run that printed nothing has to stop
      // here.
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), last) << run.err;
    }
  }
}

// The first run mixes a file that fails in reading, one that cannot be opened and a good one, to
// show that each still gets its own JSON object. The second reads the first file again without
// --strict, where the same fields become warnings and the file is ok.
TEST(ToolLenient, CheckJsonListsEveryMessage) {
  const std::string unknown = Lenient("unknown_fields.wrl");
  // --strict stands after the first file on purpose, so that file fails only if options are
  // gathered before any file is read.
  ToolRun run = RunTool(
      {"check", "--json", unknown, "--strict", Fixture("missing.wrl"), Fixture("cube.wrl")});
  // --strict applies to every file: the lenient file fails.
  EXPECT_EQ(run.status, 1);
  // The messages are in the JSON; standard error has the run's summary alone.
  EXPECT_EQ(run.err.rfind("zelvrml: 3 files: 1 ok, 2 failed, 0 warnings, ", 0), 0u) << run.err;
  // The first newline must also be the last character, so the summary is a single line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  // One line of JSON belongs to each input, in argument order. The check has to stop the test
  // because the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const std::vector<std::string> keys = {"file", "ok", "messages", "omitted"};

  JsonValue strict;
  ASSERT_TRUE(ParseJson(lines[0], strict)) << lines[0];
  ASSERT_EQ(strict.members.size(), keys.size());
  // Members are compared by position, so the order of the keys is part of what is tested, along
  // with their names.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(strict.members[i].first, keys[i]);
  EXPECT_EQ(strict.Get("file")->text, unknown);
  EXPECT_FALSE(strict.Get("ok")->boolean);
  const JsonValue* messages = strict.Get("messages");
  ASSERT_FALSE(messages->items.empty());
  EXPECT_EQ(messages->items[0].Get("severity")->text, "error");
  EXPECT_EQ(messages->items[0].Get("line")->number, 4);
  EXPECT_EQ(messages->items[0].Get("text")->text, "Unknown field \"bevel\"");

  JsonValue missing;
  ASSERT_TRUE(ParseJson(lines[1], missing));
  EXPECT_FALSE(missing.Get("ok")->boolean);
  ASSERT_EQ(missing.Get("messages")->items.size(), 1u);
  EXPECT_NE(missing.Get("messages")->items[0].Get("text")->text.find("No such file"),
            std::string::npos);

  JsonValue good;
  ASSERT_TRUE(ParseJson(lines[2], good));
  EXPECT_TRUE(good.Get("ok")->boolean);
  EXPECT_TRUE(good.Get("messages")->items.empty());

  run = RunTool({"check", "--json", unknown});
  EXPECT_EQ(run.status, 0) << run.err;
  JsonValue lenient;
  ASSERT_TRUE(ParseJson(run.out, lenient)) << run.out;
  EXPECT_TRUE(lenient.Get("ok")->boolean);
  const std::vector<JsonValue>& warnings = lenient.Get("messages")->items;
  // All twelve are expected here, though the plain text output of check stops at ten: the limit
  // does not apply to the JSON, and so omitted is 0 further down.
  ASSERT_EQ(warnings.size(), 12u) << run.out;
  for (size_t i = 0; i < warnings.size(); ++i) {
    EXPECT_EQ(warnings[i].Get("severity")->text, "warning");
    EXPECT_EQ(warnings[i].Get("line")->number, static_cast<double>(4 + i)) << "each on its line";
    EXPECT_FALSE(warnings[i].Get("text")->text.empty());
  }
  EXPECT_EQ(lenient.Get("omitted")->number, 0);
}

TEST(ToolLenient, InfoCountsWarningsTexturesAndInlines) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    double triangles;  // -1: not checked
    double textures;   // distinct images
    // Counts uses, where textures counts distinct images. In the textures.wrl case an image shown
    // again through an inline adds a third use but no third image, hence 3 against 2.
    double texturedReps;
    double warnings;
  };
  // assembly.wrl gets its triangles through an inline, so it has 12 in the lenient profile and 0
  // in the strict one. The strict case also expects a warning count of 0, although the plain text
  // run in ProfilesMessagesAndHint prints a notice about the inlines it did not follow.
  const std::vector<Case> cases = {
      {"lenient: twelve fields skipped", {Lenient("unknown_fields.wrl")}, -1, 0, 0, 12},
      {"inline followed, the missing one warned about", {Lenient("assembly.wrl")}, 12, 0, 0, 1},
      {"strict: inlines not followed", {"--strict", Lenient("assembly.wrl")}, 0, 0, 0, 0},
      {"textures in the file, by a foreign path, and through an inline (that image again)",
       {Lenient("textures.wrl")},
       3,
       2,
       3,
       0},
      {"a texture that is missing gives none", {Lenient("missing_texture.wrl")}, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"info", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunTool(args);
    // A missing inline or texture is a warning and not a failure, so the status is 0 in all of
    // these cases.
    EXPECT_EQ(run.status, 0) << run.err;
    JsonValue v;
    ASSERT_TRUE(ParseJson(run.out, v)) << run.out;
    if (c.triangles >= 0) {
      EXPECT_EQ(v.Get("triangles")->number, c.triangles);
    }
    EXPECT_EQ(v.Get("textures")->number, c.textures);
    EXPECT_EQ(v.Get("textured_reps")->number, c.texturedReps);
    EXPECT_EQ(v.Get("warnings")->number, c.warnings) << run.err;
  }
}

}  // namespace
