// The lenient profile at the node level: what it skips, what it warns about,
// and the graph that results; and, for the same texts, the exact profile's
// messages as they have always been.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "parser/nodes_inventor.h"
#include "parser/nodes_vrml97.h"
#include "tests/parser/support_parse.h"

namespace {

using parsertest::kHeader;
using parsertest::readError;
using parsertest::readText;

// Sets the reading profile for one scope.
class Profile {
 public:
  // The initializer list reads the current profile before the body replaces it, so saved_ holds
  // the caller's value. Swapping the two steps would save the new profile and leave it set for
  // later tests.
  explicit Profile(int profile) : saved_(ZelGetVrmlImportProfile()) {
    ZelSetVrmlImportProfile(profile);
  }
  // Runs also when an ASSERT_ macro returns early from a test, so a failing test does not leak its
  // profile into the next one. Scopes that follow or enclose one another unwind in reverse order,
  // each putting back what it found.
  ~Profile() { ZelSetVrmlImportProfile(saved_); }

 private:
  int saved_;
};

// Closes the error text when a read fails before any top-level node was kept; the graph is then
// empty. An input of comments alone gives it only in the exact profile, while the lenient one
// succeeds with a bare Group and a warning.
const std::string kNoNodes = "VRML files does not contain any recognized nodes";
// Takes the place of kNoNodes when a later top-level node fails after earlier ones were read. The
// result is then ok 0 together with a graph of the nodes before the failure.
const std::string kPartial = "VRML files partialy read";
const std::string kMoreThanOne = "WARNING : This file contains more than one node";

// What one read must give. In the graph text a name after a colon comes from DEF, and a star marks
// a node met again through USE: "DEF A Cube { } USE A" inside a Group gives
// Group(Group(Cube:A,Cube:A*)), the outer Group being the root the reader adds.
struct Outcome {
  int ok;
  std::string graph;
  // The messages joined in the order they were reported and compared as one string, so an
  // additional, missing or reordered message fails the case.
  std::string errors;
  std::vector<std::string> warnings;  // "line: text"; always empty for the exact profile
};

// One text with the result for each profile side by side, so a new row has to state both.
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

// The table is built on the first call, when a test runs, so the message strings and readError it
// relies on are ready by then. Both profile tests read the same rows and neither changes them.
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

// SCOPED_TRACE puts the row's name into a failure message; without it a mismatch inside check
// would not tell which text was read.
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
  // Stops here on a failed read, because the lookup below needs a graph to search.
  ASSERT_EQ(r.ok, 1);
  QvCube* cube = parsertest::firstOfType<QvCube>(r.root);
  ASSERT_NE(cube, nullptr);
  // The three numbers differ from one another, so a value that landed in the wrong field shows.
  // The width comes before the skipped radius, while height and depth prove that the skip stopped
  // right after its closing bracket, although the value holds a pair of braces.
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
  // Opens and closes the same number of inner braces; the brace added after both loops closes Foo
  // itself. A count off by one would either swallow the Cube or leave a stray brace, and the graph
  // below would differ.
  for (int i = 0; i < depth; ++i) text += " a {";
  for (int i = 0; i < depth; ++i) text += "}";
  text += " }\nCube { }";
  parsertest::ReadResult r = readText(text);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.graph, "Group(Foo,Cube)");
  // Brackets and a brace are left open together with Foo's own body. Nothing was completed before
  // the data ended, so no root is handed back.
  parsertest::ReadResult open = readText(std::string(kHeader) + "Foo { [ [ [ {");
  EXPECT_EQ(open.ok, 0);
  EXPECT_EQ(open.root, nullptr);
}

}  // namespace

namespace {

// The lenient profile's own node types: their names, node fields and
// defaults; the exact profile does not know them.
TEST(LenientNodes, CatalogueNames) {
  // The counts take the profile as an argument and so work before any profile is set. They are
  // fixed numbers on purpose of the check: adding or removing a catalogue type means updating them
  // here.
  EXPECT_EQ(QvNode::getNumCatalogueTypes(ZEL_VRML_PROFILE_EXACT), 37);
  const int n = QvNode::getNumCatalogueTypes(ZEL_VRML_PROFILE_LENIENT);
  EXPECT_EQ(n, 37 + 17 + 20);
  // createInstanceFromName takes no profile argument and follows the current setting, so the
  // lenient one has to be in force for the loop to create the types beyond the first 37.
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  for (int i = 0; i < n; ++i) {
    const char* name = QvNode::getCatalogueTypeName(ZEL_VRML_PROFILE_LENIENT, i);
    ASSERT_NE(name, nullptr) << i;
    QvNode* node = QvNode::createInstanceFromName(QvName(name));
    ASSERT_NE(node, nullptr) << name;
    // Makes the round trip from index to name to node and back to the name, which catches a
    // catalogue entry that creates a different type.
    EXPECT_STREQ(node->getTypeName(), name);
    EXPECT_EQ(node->isBuiltIn(), 1) << name;
    // The created node belongs to the caller, who gives it back here.
    node->unref();
  }
  // The index one past the last entry gives null, so valid indexes run from 0 to n - 1. Index 37,
  // checked next, is the first one after the exact profile's count of 37, which fixes where the
  // additional types begin.
  EXPECT_EQ(QvNode::getCatalogueTypeName(ZEL_VRML_PROFILE_LENIENT, n), nullptr);
  EXPECT_STREQ(QvNode::getCatalogueTypeName(ZEL_VRML_PROFILE_LENIENT, 37), "FaceSet");
}

// Like Case, but with a single expected result, since these rows are read in the lenient profile
// alone.
struct NodeCase {
  const char* name;
  std::string body;
  int ok;
  std::string graph;
  std::string errors;
  std::vector<std::string> warnings;
};

TEST(LenientNodes, NodeFields) {
  // Only nodes that count as group children appear in the graph text: children and choice lists
  // do, while the geometry of a VRMLShape or the node fields of an unknown Foo do not. Errors run
  // from the inside out: a bad USE reports itself, then the field it stood in, then the outcome of
  // the whole read. The vertexProperty row fails on its third node, so it keeps the first two and
  // ends with kPartial.
  const NodeCase rows[] = {
      {"SFNode holding a node, NULL and USE",
       "DEF C VRMLCoordinate { point [ 0 0 0 ] }\n"
       "VRMLShape { appearance NULL geometry VRMLIndexedFaceSet { coord USE C } }",
       1,
       "Group(VRMLCoordinate:C,VRMLShape)",
       "",
       {}},
      {"MFNode list with and without commas, and one node alone",
       "VRMLGroup { children [ VRMLShape { }, VRMLShape { } VRMLGroup { children VRMLShape { } } ] "
       "}",
       1,
       "Group(VRMLGroup(VRMLShape,VRMLShape,VRMLGroup(VRMLShape)))",
       "",
       {}},
      {"DEF inside a list and USE after it",
       "VRMLSwitch { whichChoice 0 choice [ DEF S VRMLShape { } USE S ] }",
       1,
       "Group(VRMLSwitch(VRMLShape:S,VRMLShape:S*))",
       "",
       {}},
      {"empty list",
       "VRMLTransform { translation 1 2 3 children [ ] }",
       1,
       "Group(VRMLTransform)",
       "",
       {}},
      {"USE of a skipped name adds nothing",
       "Foo { DEF X VRMLShape { } }\nVRMLGroup { children [ USE X VRMLShape { } ] }",
       1,
       "Group(Foo,VRMLGroup(VRMLShape))",
       "",
       {"2: Unknown node type \"Foo\" skipped",
        "3: USE of \"X\", defined only in skipped text, adds nothing"}},
      {"a node field may not use its own node",
       "DEF G VRMLGroup { children [ USE G ] }",
       0,
       "",
       readError("USE of \"G\" inside its own definition", 2) +
           readError("Couldn't read value for field \"children\"", 2) + readError(kNoNodes, 2),
       {}},
      {"a word that is no node",
       "VRMLShape { geometry 7 }",
       0,
       "",
       readError("Expected a node, NULL or USE but got '7'", 2) +
           readError("Couldn't read value for field \"geometry\"", 2) + readError(kNoNodes, 2),
       {}},
      {"list without its end",
       "VRMLGroup { children [ VRMLShape { }",
       0,
       "",
       readError("Expected ']' but got EOF in a node list", 2) +
           readError("Couldn't read value for field \"children\"", 2) + readError(kNoNodes, 2),
       {}},
      {"vertexProperty of the VRML 1.0 shapes",
       "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] vertexProperty VertexProperty { vertex [ 0 0 "
       "0, 1 0 0, 0 1 0 ] } }\n"
       "PointSet { vertexProperty NULL } IndexedLineSet { vertexProperty USE nothing }",
       0,
       "Group(IndexedFaceSet,PointSet)",
       readError("Unknown reference \"nothing\"", 3) +
           readError("Couldn't read value for field \"vertexProperty\"", 3) +
           readError(kPartial, 3),
       {}},
      {"a node a field gives up stays for a later USE",
       "VRMLShape { geometry DEF A VRMLPointSet { } geometry NULL }\n"
       "VRMLGroup { children [ DEF B VRMLShape { geometry USE A } ] children [ ] }\n"
       "VRMLGroup { children [ USE B ] } VRMLShape { geometry USE A }",
       1,
       "Group(VRMLShape,VRMLGroup,VRMLGroup(VRMLShape:B),VRMLShape)",
       "",
       {}},
      {"unknown node with node fields",
       "Foo { fields [ SFNode part, MFNode parts ] part Cube { } parts [ Sphere { } ] }",
       1,
       "Group(Foo)",
       "",
       {}},
  };
  // One profile scope covers all rows; they still start from separate reads, so a DEF name in one
  // row is not meant to serve another.
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  for (const NodeCase& c : rows) {
    SCOPED_TRACE(c.name);
    parsertest::ReadResult got = readText(kHeader + c.body);
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.graph, c.graph);
    EXPECT_EQ(got.errors, c.errors);
    EXPECT_EQ(got.warnings, c.warnings);
  }
}

TEST(LenientNodes, ValuesAndDefaults) {
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  // The text sets some fields and leaves their neighbours alone, so the checks below cover both a
  // value that was read and a default that stayed.
  parsertest::ReadResult r = readText(
      std::string(kHeader) +
      "Separator {\n"
      " VertexProperty { vertex [ 1 2 3, 4 5 6 ] orderedRGBA [ 0xff0000ff, 0x00ff0080 ] "
      "materialBinding PER_VERTEX }\n"
      " Units { units INCHES } RotationXYZ { axis Y angle 2 } DrawStyle { style INVISIBLE }\n"
      " VRMLIndexedFaceSet { ccw FALSE solid FALSE coordIndex [ 0, 1, 2 ] }\n"
      " VRMLMaterial { } FaceSet { } VRMLImageTexture { url \"a.jpg\" repeatS FALSE }\n"
      "}");
  ASSERT_EQ(r.ok, 1) << r.errors;
  auto* vp = parsertest::firstOfType<QvVertexProperty>(r.root);
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vp->vertex.valueCount, 2);
  EXPECT_EQ(vp->normal.valueCount, 0);
  ASSERT_EQ(vp->orderedRGBA.valueCount, 2);
  // The value 0xff0000ff is 4278190335, beyond the largest signed 32-bit number, 2147483647. The
  // check therefore needs hexadecimal input to be kept as unsigned, without clamping.
  EXPECT_EQ(vp->orderedRGBA.values[0], 0xff0000ffu);
  EXPECT_EQ(vp->orderedRGBA.values[1], 0x00ff0080u);
  // materialBinding was given in the text, while normalBinding, checked next, was not and shows
  // the default.
  EXPECT_EQ(vp->materialBinding.value, QvBindingPerVertex);
  EXPECT_EQ(vp->normalBinding.value, QvBindingPerVertexIndexed);
  EXPECT_EQ(parsertest::firstOfType<QvUnits>(r.root)->units.value, QvUnitInches);
  // One inch is 0.0254 metres, so the function gives lengths in metres. The comparison is in
  // double precision; a constant rounded to float would miss it.
  EXPECT_DOUBLE_EQ(QvUnitLength(QvUnitInches), 0.0254);
  EXPECT_EQ(parsertest::firstOfType<QvRotationXYZ>(r.root)->axis.value, QvAxisY);
  EXPECT_EQ(parsertest::firstOfType<QvDrawStyle>(r.root)->style.value, QvDrawInvisible);
  EXPECT_EQ(parsertest::firstOfType<QvDrawStyle>(r.root)->linePattern.value, 0xffff);
  auto* faces = parsertest::firstOfType<QvVRMLIndexedFaceSet>(r.root);
  EXPECT_EQ(faces->ccw.value, 0);
  EXPECT_EQ(faces->solid.value, 0);
  // The text turns off ccw and solid only; convex keeps its default of 1, which shows that the
  // flags are stored separately.
  EXPECT_EQ(faces->convex.value, 1);
  EXPECT_EQ(faces->coordIndex.valueCount, 3);
  EXPECT_EQ(faces->normalIndex.valueCount, 0);
  auto* material = parsertest::firstOfType<QvVRMLMaterial>(r.root);
  EXPECT_EQ(material->diffuseColor.value[0], 0.8f);
  EXPECT_EQ(material->ambientIntensity.value, 0.2f);
  auto* faceSet = parsertest::firstOfType<QvFaceSet>(r.root);
  // The default is a list of one element, not an empty list, so code that walks numVertices sees a
  // count of 1 even when the file says nothing.
  EXPECT_EQ(faceSet->numVertices.valueCount, 1);
  EXPECT_EQ(faceSet->numVertices.values[0], -1);
  EXPECT_EQ(faceSet->vertexProperty.value, nullptr);
  auto* texture = parsertest::firstOfType<QvVRMLImageTexture>(r.root);
  // A string without brackets is read as a list of one. The count is asserted first because the
  // next check reads element 0.
  ASSERT_EQ(texture->url.valueCount, 1);
  EXPECT_STREQ(texture->url.values[0]->getString(), "a.jpg");
  EXPECT_EQ(texture->repeatS.value, 0);
  EXPECT_EQ(texture->repeatT.value, 1);
}

// The VRML97 geometry types: their defaults, and values read into them
// (rotation lists with or without brackets).
TEST(LenientNodes, Vrml97GeometryFields) {
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  parsertest::ReadResult defaults =
      readText(std::string(kHeader) +
               "Separator { VRMLBox { } VRMLCone { } VRMLCylinder { } VRMLSphere { }\n"
               " VRMLElevationGrid { } VRMLExtrusion { } }");
  ASSERT_EQ(defaults.ok, 1) << defaults.errors;
  auto* box = parsertest::firstOfType<QvVRMLBox>(defaults.root);
  EXPECT_EQ(box->size.value[0], 2.0f);
  EXPECT_EQ(box->size.value[2], 2.0f);
  auto* cone = parsertest::firstOfType<QvVRMLCone>(defaults.root);
  EXPECT_EQ(cone->bottomRadius.value, 1.0f);
  EXPECT_EQ(cone->height.value, 2.0f);
  // Each flag is 0 or 1, so the sum reaches 2 only when both are on. The sums further down work
  // the same way: 3 for the cylinder and the extrusion, 4 for the grid.
  EXPECT_EQ(cone->side.value + cone->bottom.value, 2);
  auto* cylinder = parsertest::firstOfType<QvVRMLCylinder>(defaults.root);
  EXPECT_EQ(cylinder->radius.value, 1.0f);
  EXPECT_EQ(cylinder->side.value + cylinder->top.value + cylinder->bottom.value, 3);
  EXPECT_EQ(parsertest::firstOfType<QvVRMLSphere>(defaults.root)->radius.value, 1.0f);
  auto* grid = parsertest::firstOfType<QvVRMLElevationGrid>(defaults.root);
  EXPECT_EQ(grid->xDimension.value, 0);
  EXPECT_EQ(grid->xSpacing.value, 1.0f);
  EXPECT_EQ(grid->height.valueCount, 0);
  EXPECT_EQ(grid->color.value, nullptr);
  EXPECT_EQ(grid->colorPerVertex.value + grid->normalPerVertex.value + grid->ccw.value +
                grid->solid.value,
            4);
  auto* sweep = parsertest::firstOfType<QvVRMLExtrusion>(defaults.root);
  ASSERT_EQ(sweep->crossSection.valueCount, 5);
  // Points are stored flat, two floats each, so indexes 2 and 3 are x and y of the second point:
  // (1, -1).
  EXPECT_EQ(sweep->crossSection.values[2], 1.0f);
  EXPECT_EQ(sweep->crossSection.values[3], -1.0f);
  ASSERT_EQ(sweep->spine.valueCount, 2);
  // Spine points take three floats, so index 4 is 1 * 3 + 1, the y of the second point.
  EXPECT_EQ(sweep->spine.values[4], 1.0f);
  ASSERT_EQ(sweep->scale.valueCount, 1);
  ASSERT_EQ(sweep->orientation.valueCount, 1);
  // A rotation takes four floats, the axis and then the angle: index 2 is the axis's z and index 3
  // the angle, giving a turn of 0 about z.
  EXPECT_EQ(sweep->orientation.values[2], 1.0f);
  EXPECT_EQ(sweep->orientation.values[3], 0.0f);
  EXPECT_EQ(sweep->beginCap.value + sweep->endCap.value + sweep->convex.value, 3);

  parsertest::ReadResult given = readText(
      std::string(kHeader) +
      "Separator { VRMLCylinder { radius 3 top FALSE }\n"
      " VRMLElevationGrid { xDimension 2 zDimension 2 height [ 0 1 2 3 ] color VRMLColor { "
      "color 1 0 0 } colorPerVertex FALSE }\n"
      " DEF a VRMLExtrusion { orientation [ 0 1 0 1.5 1 0 0 0.5 ] spine [ 0 0 0, 0 2 0 ] }\n"
      " DEF b VRMLExtrusion { orientation 1 0 0 3 } }");
  ASSERT_EQ(given.ok, 1) << given.errors;
  cylinder = parsertest::firstOfType<QvVRMLCylinder>(given.root);
  EXPECT_EQ(cylinder->radius.value, 3.0f);
  EXPECT_EQ(cylinder->top.value, 0);
  grid = parsertest::firstOfType<QvVRMLElevationGrid>(given.root);
  EXPECT_EQ(grid->height.valueCount, 4);
  // The field holds a plain node pointer, so the cast is what proves that the VRMLColor in the
  // text was created with its own type.
  EXPECT_NE(dynamic_cast<QvVRMLColor*>(grid->color.value), nullptr);
  EXPECT_EQ(grid->colorPerVertex.value, 0);
  std::vector<QvVRMLExtrusion*> sweeps;
  // firstOfType would find only the first extrusion, so the walk over the nodes collects both;
  // they are expected in the order of the text, "a" before "b".
  for (QvNode* n : parsertest::nodesOf(given.root))
    if (auto* e = dynamic_cast<QvVRMLExtrusion*>(n)) sweeps.push_back(e);
  ASSERT_EQ(sweeps.size(), 2u);
  ASSERT_EQ(sweeps[0]->orientation.valueCount, 2);
  // The eight numbers form two rotations: index 3 is the first angle, index 4 the x of the second
  // axis and index 7 the second angle.
  EXPECT_EQ(sweeps[0]->orientation.values[3], 1.5f);
  EXPECT_EQ(sweeps[0]->orientation.values[4], 1.0f);
  EXPECT_EQ(sweeps[0]->orientation.values[7], 0.5f);
  // Four numbers without brackets make a list of one rotation, whose angle is the last of them.
  ASSERT_EQ(sweeps[1]->orientation.valueCount, 1);
  EXPECT_EQ(sweeps[1]->orientation.values[3], 3.0f);

  // A rotation cut short fails the read with the list's own message.
  parsertest::ReadResult cut =
      readText(std::string(kHeader) + "VRMLExtrusion { orientation [ 0 1 0 1, 1 0 ] }");
  EXPECT_EQ(cut.ok, 0);
  EXPECT_NE(cut.errors, "");
}

// Every node keeps the line of its type name, in both profiles: DEF on the
// line before, a node used again keeps its own, nodes inside node fields.
TEST(NodeLines, TypeNameLine) {
  const std::string text = std::string(kHeader) +
                           "Separator {\n"         // 2
                           "  DEF c\n"             // 3
                           "  Cube {\n"            // 4
                           "  }\n"                 // 5
                           "  USE c Sphere { }\n"  // 6
                           "}\n";
  for (int profile : {ZEL_VRML_PROFILE_EXACT, ZEL_VRML_PROFILE_LENIENT}) {
    SCOPED_TRACE(profile);
    Profile p(profile);
    parsertest::ReadResult r = readText(text);
    ASSERT_EQ(r.ok, 1) << r.errors;
    EXPECT_EQ(parsertest::firstOfType<QvSeparator>(r.root)->sourceLine, 2);
    EXPECT_EQ(parsertest::firstOfType<QvCube>(r.root)->sourceLine, 4);
    EXPECT_EQ(parsertest::firstOfType<QvSphere>(r.root)->sourceLine, 6);
  }
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  parsertest::ReadResult r = readText(std::string(kHeader) +
                                      "VRMLShape { geometry\n"  // 2
                                      "  VRMLBox { } }\n");     // 3
  ASSERT_EQ(r.ok, 1) << r.errors;
  auto* shape = parsertest::firstOfType<QvVRMLShape>(r.root);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->sourceLine, 2);
  ASSERT_NE(shape->geometry.value, nullptr);
  // A node inside a field takes the line of its own type name, 3, and not the 2 of the shape that
  // holds it.
  EXPECT_EQ(shape->geometry.value->sourceLine, 3);
  QvNode* made = QvNode::createInstanceFromName(QvName("Cube"));
  ASSERT_NE(made, nullptr);
  // A node made by code and not read from a text has no line, which is stored as 0.
  EXPECT_EQ(made->sourceLine, 0);
  made->unref();
}

// A chain of VRML97 groups, each holding the previous one through USE
// nested almost to the limit: far deeper than the nesting through node
// fields, read and released without recursion.
TEST(LenientNodes, DeepChainThroughNodeFields) {
  Profile p(ZEL_VRML_PROFILE_LENIENT);
  // One below the limit, so the text of a single link stays within what the reader accepts.
  const int depth = QvNode::kMaxNestingDepth - 1;
  std::string text = std::string(kHeader) + "DEF S0 VRMLShape { }\n";
  // A link is one named group plus depth - 1 groups nested in it, so it is depth groups deep, and
  // the innermost holds the previous link through USE. The text never nests deeper than that, but
  // after 30 links the graph is 30 * depth groups deep. Both inner loops must run equally often,
  // or the braces no longer match.
  for (int s = 1; s <= 30; ++s) {
    text += "DEF S" + std::to_string(s) + " VRMLGroup { children [";
    for (int i = 1; i < depth; ++i) text += " VRMLGroup { children";
    text += " USE S" + std::to_string(s - 1) + " ";
    for (int i = 1; i < depth; ++i) text += "}";
    text += "] }\n";
  }
  parsertest::ReadResult r = readText(text);
  ASSERT_EQ(r.ok, 1) << r.errors.substr(0, 300);
  // The root has the shape S0 and the 30 links S1 to S30 as direct children, which makes 31.
  EXPECT_EQ(static_cast<QvGroup*>(r.root)->getNumChildren(), 31);
  // Releases the whole chain within the test; the pointer is cleared next because the graph behind
  // it is gone.
  r.root->unref();
  r.root = nullptr;
  // S15 sits in the middle of the chain. An empty lookup shows that its node was really released
  // and its name dropped, not just the root.
  EXPECT_EQ(QvNode::findNodesNamed(QvName("S15"))->getLength(), 0);
}

TEST(LenientNodes, ExactProfileDoesNotKnowThem) {
  Profile p(ZEL_VRML_PROFILE_EXACT);
  // The sample takes types from both name styles, with and without the VRML prefix. Null is the
  // answer for a name the current profile does not know.
  for (const char* type : {"FaceSet", "VertexProperty", "VRMLShape", "VRMLGroup", "Units"}) {
    EXPECT_EQ(QvNode::createInstanceFromName(QvName(type)), nullptr) << type;
  }
  // IndexedFaceSet itself exists in both profiles, but its vertexProperty field is known only in
  // the lenient one. Here the field is an error even with the value NULL, and the whole node is
  // lost.
  parsertest::ReadResult r =
      readText(std::string(kHeader) + "IndexedFaceSet { vertexProperty NULL }");
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.errors, readError("Unknown field \"vertexProperty\"", 2) + readError(kNoNodes, 2));
}

}  // namespace
