// The lenient profile at the node level: what it skips, what it warns about,
// and the graph that results; and, for the same texts, the exact profile's
// messages as they have always been.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/parser/support_parse.h"

namespace {

using parsertest::kHeader;
using parsertest::readError;
using parsertest::readText;

// Sets the reading profile for one scope.
class Profile {
 public:
  explicit Profile(int profile) : saved_(ZelGetVrmlImportProfile()) {
    ZelSetVrmlImportProfile(profile);
  }
  ~Profile() { ZelSetVrmlImportProfile(saved_); }

 private:
  int saved_;
};

const std::string kNoNodes = "VRML files does not contain any recognized nodes";
const std::string kPartial = "VRML files partialy read";
const std::string kMoreThanOne = "WARNING : This file contains more than one node";

struct Outcome {
  int ok;
  std::string graph;
  std::string errors;
  std::vector<std::string> warnings;  // "line: text"; always empty for the exact profile
};

struct Case {
  const char* name;
  std::string body;  // after the header line (line 1)
  Outcome lenient;
  Outcome exact;
};

void check(const Case& c, int profile, const Outcome& want) {
  Profile p(profile);
  parsertest::ReadResult got = readText(kHeader + c.body);
  EXPECT_EQ(got.ok, want.ok);
  EXPECT_EQ(got.graph, want.graph);
  EXPECT_EQ(got.errors, want.errors);
  EXPECT_EQ(got.warnings, want.warnings);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> rows = {
      {"unknown node skipped with strings and comments",
       "Separator {\n Foo { a 1 b [ 1, { 2 } ] c { d { } } e \"} {\" # } \n }\n Cube { }\n}",
       {1, "Group(Separator(Foo,Cube))", "", {"3: Unknown node type \"Foo\" skipped"}},
       {0, "", readError("Unknown class \"Foo\"", 3) + readError(kNoNodes, 4), {}}},
      {"unknown node with an empty body",
       "Separator { Foo { } Cube { } }",
       {1, "Group(Separator(Foo,Cube))", "", {"2: Unknown node type \"Foo\" skipped"}},
       {0, "", readError("Unknown class \"Foo\"", 2) + readError(kNoNodes, 2), {}}},
      {"unknown node type on the line after DEF",
       "DEF thing\nFoo\n{ x 1 }",
       {1, "Group(Foo:thing)", "", {"3: Unknown node type \"Foo\" skipped"}},
       {0, "", readError("Unknown class \"Foo\"", 4) + readError(kNoNodes, 4), {}}},
      {"unknown node with its own fields is read",
       "Foo { fields [ SFFloat size ] size 2 Cube { } }",
       {1, "Group(Foo(Cube))", "", {}},
       {1, "Group(Foo(Cube))", "", {}}},
      {"isA names a grouping type",
       "DEF S Foo { fields [ MFString isA, SFLong n ] isA [ \"Bar\", \"Separator\" ] n 1 Cube { } "
       "}",
       {1, "Group(Separator:S(Cube))", "", {}},
       {1, "Group(Foo:S(Cube))", "", {}}},
      {"isA names a leaf type",
       "Foo { fields [ MFString isA ] isA \"Cube\" Sphere { } }",
       {1, "Group(Foo(Sphere))", "", {}},
       {1, "Group(Foo(Sphere))", "", {}}},
      {"unknown field of a leaf",
       "Cube { radius [ 1, 2 ] { x } width 3\n depth 1 }",
       {1, "Group(Cube)", "", {"2: Unknown field \"radius\" of Cube skipped"}},
       {0, "", readError("Unknown field \"radius\"", 2) + readError(kNoNodes, 3), {}}},
      {"unknown field reported once per type and field",
       "Separator { Cube { radius 1 } Cube { radius 2 }\n Sphere { radius 1 depth 2 } }",
       {1,
        "Group(Separator(Cube,Cube,Sphere))",
        "",
        {"2: Unknown field \"radius\" of Cube skipped",
         "3: Unknown field \"depth\" of Sphere skipped"}},
       {0, "", readError("Unknown field \"radius\"", 2) + readError(kNoNodes, 3), {}}},
      {"unknown field of a group before its children",
       "Separator { renderCulling ON foo 1 2 Cube { } }",
       {1, "Group(Separator(Cube))", "", {"2: Unknown field \"foo\" of Separator skipped"}},
       {0, "", readError("Expected '{'; got '1'", 2) + readError(kNoNodes, 2), {}}},
      {"unknown field of a group without fields",
       "Group { foo 1 DEF A Cube { } USE A }",
       {1, "Group(Group(Cube:A,Cube:A*))", "", {"2: Unknown field \"foo\" of Group skipped"}},
       {0, "", readError("Expected '{'; got '1'", 2) + readError(kNoNodes, 2), {}}},
      {"field connection",
       "AsciiText { string \"2000\" = DEF width GlobalField { type \"SFFloat\" width 2000 } . "
       "width\n"
       " spacing 2 }",
       {1, "Group(AsciiText)", "", {"2: Connection of field \"string\" skipped"}},
       {0, "", readError("Expected '}'; got '='", 2) + readError(kNoNodes, 2), {}}},
      {"field connection to a used node",
       "Cube { width 2 = USE w . width }",
       {1, "Group(Cube)", "", {"2: Connection of field \"width\" skipped"}},
       {0, "", readError("Expected '}'; got '='", 2) + readError(kNoNodes, 2), {}}},
      {"broken field connection",
       "Cube { width 2 = 7 }",
       {0,
        "",
        readError("Couldn't read the connection of field \"width\"", 2) + readError(kNoNodes, 2),
        {"2: Connection of field \"width\" skipped"}},
       {0, "", readError("Expected '}'; got '='", 2) + readError(kNoNodes, 2), {}}},
      {"no nodes",
       "# only a comment\n",
       {1, "Group", "", {"3: The file holds no nodes: the scene is empty"}},
       {0, "", readError(kNoNodes, 3), {}}},
      {"several top-level nodes",
       "Cube { }\nSphere { }\n",
       {1, "Group(Cube,Sphere)", "", {}},
       {1, "Group(Cube,Sphere)", readError(kMoreThanOne, 4), {}}},
      {"USE of a name defined in skipped text",
       "Foo { DEF A Cube { } }\nSeparator { USE A Cube { } }",
       {1,
        "Group(Foo,Separator(Cube))",
        "",
        {"2: Unknown node type \"Foo\" skipped",
         "3: USE of \"A\", defined only in skipped text, adds nothing"}},
       {0, "", readError("Unknown class \"Foo\"", 2) + readError(kNoNodes, 2), {}}},
      {"USE of a name defined in a skipped field value",
       "Cube { extra DEF B Sphere { } }\nUSE B",
       {1,
        "Group(Cube)",
        "",
        {"2: Unknown field \"extra\" of Cube skipped",
         "3: USE of \"B\", defined only in skipped text, adds nothing"}},
       {0, "", readError("Unknown field \"extra\"", 2) + readError(kNoNodes, 2), {}}},
      {"USE of a skipped node itself",
       "DEF B Foo { }\nSeparator { USE B }",
       {1, "Group(Foo:B,Separator(Foo:B*))", "", {"2: Unknown node type \"Foo\" skipped"}},
       {0, "", readError("Unknown class \"Foo\"", 2) + readError(kNoNodes, 3), {}}},
      {"unknown reference still fails",
       "Separator { USE Nowhere }",
       {0, "", readError("Unknown reference \"Nowhere\"", 2) + readError(kNoNodes, 2), {}},
       {0, "", readError("Unknown reference \"Nowhere\"", 2) + readError(kNoNodes, 2), {}}},
      {"unterminated skipped body",
       "Separator { Foo { a [ 1 }",
       {0,
        "",
        readError("Expected '}'; got EOF", 2) + readError(kNoNodes, 2),
        {"2: Unknown node type \"Foo\" skipped"}},
       {0, "", readError("Unknown class \"Foo\"", 2) + readError(kNoNodes, 2), {}}},
      {"broken number in a known field",
       "Cube { width x }",
       {0,
        "",
        readError("Couldn't read value for field \"width\"", 2) + readError(kNoNodes, 2),
        {}},
       {0,
        "",
        readError("Couldn't read value for field \"width\"", 2) + readError(kNoNodes, 2),
        {}}},
  };
  return rows;
}

TEST(LenientProfile, Cases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    check(c, ZEL_VRML_PROFILE_LENIENT, c.lenient);
  }
}

TEST(ExactProfile, SameTextsGiveTodaysMessages) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    check(c, ZEL_VRML_PROFILE_EXACT, c.exact);
  }
}

// The values around a skipped field are read as usual.
TEST(LenientProfile, FieldsAroundASkippedValue) {
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  parsertest::ReadResult r =
      readText(std::string(kHeader) + "Cube { width 3 radius [ 1 2 { } ] height 4 depth 5 }");
  ASSERT_EQ(r.ok, 1);
  QvCube* cube = parsertest::firstOfType<QvCube>(r.root);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->width.value, 3.0f);
  EXPECT_EQ(cube->height.value, 4.0f);
  EXPECT_EQ(cube->depth.value, 5.0f);
}

// Skipping is a counting scan: a skipped body far deeper than the nesting
// limit is passed over without recursion, and an unclosed one at the end of
// the data fails as a missing brace.
TEST(LenientProfile, DeepSkippedBodies) {
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  const int depth = 200000;
  std::string text = std::string(kHeader) + "Foo {";
  for (int i = 0; i < depth; ++i) text += " a {";
  for (int i = 0; i < depth; ++i) text += "}";
  text += " }\nCube { }";
  parsertest::ReadResult r = readText(text);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.graph, "Group(Foo,Cube)");
  parsertest::ReadResult open = readText(std::string(kHeader) + "Foo { [ [ [ {");
  EXPECT_EQ(open.ok, 0);
  EXPECT_EQ(open.root, nullptr);
}

}  // namespace
