// Node reading: DEF, USE and NULL, unknown node types, error recovery and
// messages, refused cycles and nesting, names and the name dictionary.
#include <gtest/gtest.h>

#include <string>

#include "platform/messages.h"

#include "tests/parser/support_parse.h"

namespace {

using parsertest::kHeader;
using parsertest::readError;
using parsertest::readText;

// The closing messages tell the outcomes apart. This one comes when the read fails with no
// complete top-level node, the second when it fails after at least one was kept, and the third
// when it succeeds with several. The tests compare whole texts, so a change in the parser's
// wording must be made here too.
const std::string kNoNodes = "VRML files does not contain any recognized nodes";
const std::string kPartial = "VRML files partialy read";
const std::string kMoreThanOne = "WARNING : This file contains more than one node";

// One case: a body to read and the exact outcome expected. Rows are filled by position, so the
// order of the fields matters.
struct Row {
  const char* name;
  std::string body;  // text after the header line
  int ok;
  // Written as Type:name(children), with the top group outermost. A node met again through USE
  // gets a star instead of being spelled out anew, as in
  // "Group(Cube:A,Separator(Cube:A*,Cube:A*))". Empty when no root came back.
  std::string graph;
  std::string errors;
};

// Reads each body on its own behind the valid header. The checks are EXPECTs, so a failing row
// does not hide the rows after it, and the trace puts the row's name into the failure text.
void runRows(const Row* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    parsertest::ReadResult got = readText(kHeader + r.body);
    EXPECT_EQ(got.ok, r.ok);
    EXPECT_EQ(got.graph, r.graph);
    EXPECT_EQ(got.errors, r.errors);
  }
}

TEST(NodeReading, Graphs) {
  const Row rows[] = {
      {"one separator", "Separator { }", 1, "Group(Separator)", ""},
      {"nested", "Separator { Material { diffuseColor 1 0 0 } Cube { } }\n# end\n", 1,
       "Group(Separator(Material,Cube))", ""},
      {"two top-level nodes", "Cube { }\nSphere { }\n", 1, "Group(Cube,Sphere)",
       readError(kMoreThanOne, 4)},
      {"plain group", "Group { Group { } }", 1, "Group(Group(Group))", ""},
      {"group fields before children", "Separator { renderCulling OFF Cube { } }", 1,
       "Group(Separator(Cube))", ""},
      {"switch", "Switch { whichChild 0 Cube { } Sphere { } }", 1, "Group(Switch(Cube,Sphere))",
       ""},
      {"inline with children", "WWWInline { name \"x.wrl\" Cube { } }", 1, "Group(WWWInline(Cube))",
       ""},
      {"NULL ends children", "Separator { Cube { } NULL }", 1, "Group(Separator(Cube))", ""},
      {"field given twice", "Cube { width 1 width 3 }", 1, "Group(Cube)", ""},
      {"comments inside", "Cube { # c\n width # w\n 3 }", 1, "Group(Cube)", ""},
      {"ignore mark", "Cube { width 1 ~ }", 1, "Group(Cube)", ""},
      {"unknown node with fields", "Foo { fields [ SFFloat size ] size 2 }", 1, "Group(Foo)", ""},
      {"unknown node with children", "Foo { fields [ SFFloat a, MFString names, ] a 1 Cube { } }",
       1, "Group(Foo(Cube))", ""},
      {"unknown node empty fields", "Foo { fields [ ] Cube { } }", 1, "Group(Foo(Cube))", ""},
      {"fields on a built-in leaf", "Cube { fields [ SFFloat width ] width 4 }", 1, "Group(Cube)",
       ""},
  };
  runRows(rows, sizeof rows / sizeof rows[0]);
}

// A name runs up to white space, so "DEF A} Cube" defines "A}". The node itself carries a name
// made valid: "A}" becomes "A_", "a{b" becomes "a_b" and "1a" becomes "_1a". USE still looks for
// the text as written. A USE of a node whose body is still open is refused, because the graph
// would contain itself, while a finished sibling may be used.
TEST(NodeReading, DefUseAndNames) {
  const Row rows[] = {
      {"def and use", "DEF A Cube { } Separator { USE A USE A }", 1,
       "Group(Cube:A,Separator(Cube:A*,Cube:A*))", readError(kMoreThanOne, 2)},
      {"later DEF wins", "Separator { DEF A Cube { } DEF A Sphere { } USE A }", 1,
       "Group(Separator(Cube:A,Sphere:A,Sphere:A*))", ""},
      {"use name ends at white space only", "Separator { DEF A} Cube { } USE A} }", 1,
       "Group(Separator(Cube:A_,Cube:A_*))", ""},
      {"dot in node name", "DEF my.name Cube { }", 1, "Group(Cube:my.name)", ""},
      {"digit first", "DEF 1a Cube { }", 1, "Group(Cube:_1a)", ""},
      {"brace inside name", "Separator { DEF a{b Cube { } USE a{b }", 1,
       "Group(Separator(Cube:a_b,Cube:a_b*))", ""},
      {"quoted name", "DEF \"two words\" Cube { }", 1, "Group(Cube:two_words)", ""},
      {"unknown reference", "USE B", 0, "",
       readError("Unknown reference \"B\"", 2) + readError(kNoNodes, 2)},
      {"unterminated use inside", "Separator { USE A}", 0, "",
       readError("Unknown reference \"A}\"", 2) + readError(kNoNodes, 2)},
      {"use at end", "Cube { } USE", 0, "Group(Cube)",
       readError("Premature end of file after USE", 2) + readError(kPartial, 2)},
      {"cycle through USE", "DEF A Separator { Cube { } USE A }", 0, "",
       readError("USE of \"A\" inside its own definition", 2) + readError(kNoNodes, 2)},
      {"cycle through an ancestor", "DEF Top Group { Separator { Separator { USE Top } } }", 0, "",
       readError("USE of \"Top\" inside its own definition", 2) + readError(kNoNodes, 2)},
      {"use of a finished sibling", "Separator { DEF S Separator { } Separator { USE S } }", 1,
       "Group(Separator(Separator:S,Separator(Separator:S*)))", ""},
  };
  runRows(rows, sizeof rows / sizeof rows[0]);
}

// A failure inside a node drops the whole top-level node being read, so the graph keeps only the
// top-level nodes finished before it. The opening brace is checked before the type is looked up:
// "garbage" at the end of the data lacks its brace, whereas "cube { }" gets as far as the unknown
// class. List values are counted from 1, so "[ 1 2 3," fails at value 2.
TEST(NodeReading, Errors) {
  const Row rows[] = {
      {"only comments", "# nothing\n# here\n", 0, "", readError(kNoNodes, 4)},
      {"empty body after header", "", 0, "", readError(kNoNodes, 2)},
      {"unknown class", "Foo { size 2 }", 0, "",
       readError("Unknown class \"Foo\"", 2) + readError(kNoNodes, 2)},
      {"unknown class after a node", "Cube { } Foo { size 2 }", 0, "Group(Cube)",
       readError("Unknown class \"Foo\"", 2) + readError(kPartial, 2)},
      {"unknown class consumes the brace", "Separator { Foo { } Cube { } } Sphere { }", 0, "",
       readError("Unknown class \"Foo\"", 2) + readError(kNoNodes, 2)},
      {"lower-case type name", "cube { }", 0, "",
       readError("Unknown class \"cube\"", 2) + readError(kNoNodes, 2)},
      {"bad field value", "Cube { width 2 depth }", 0, "",
       readError("Couldn't read value for field \"depth\"", 2) + readError(kNoNodes, 2)},
      {"unknown field", "Cube { radius 1 }", 0, "",
       readError("Unknown field \"radius\"", 2) + readError(kNoNodes, 2)},
      {"node after NULL", "Separator { Cube { } NULL Sphere { } }", 0, "",
       readError("Expected '}'; got 'S'", 2) + readError(kNoNodes, 2)},
      {"fields on a built-in group", "Separator { fields [ SFFloat x ] }", 0, "",
       readError("Expected '{'; got '['", 2) + readError(kNoNodes, 2)},
      {"bad fields list", "Foo { fields [ SFWhatever x ] }", 0, "",
       readError("Bad field specifications for node", 2) + readError(kNoNodes, 2)},
      {"fields list without bracket", "Foo { fields SFFloat x }", 0, "",
       readError("Bad field specifications for node", 2) + readError(kNoNodes, 2)},
      {"missing open brace", "Cube }", 0, "",
       readError("Expected '{'; got '}'", 2) + readError(kNoNodes, 2)},
      {"end before open brace", "Cube", 0, "",
       readError("Expected '{'; got EOF", 2) + readError(kNoNodes, 2)},
      {"end before close brace", "Cube {", 0, "",
       readError("Expected '}'; got EOF", 2) + readError(kNoNodes, 2)},
      {"end inside children", "Separator { Cube { }", 0, "",
       readError("Expected '}'; got EOF", 2) + readError(kNoNodes, 2)},
      {"end inside a list", "Coordinate3 { point [ 1 2 3,", 0, "",
       readError("Couldn't read value 2 of field", 2) +
           readError("Couldn't read value for field \"point\"", 2) + readError(kNoNodes, 2)},
      {"end inside a string", "Info { string \"open", 0, "",
       readError("Expected '}'; got EOF", 2) + readError(kNoNodes, 2)},
      {"end inside an image", "Texture2 { image 2 2 3 0xFF", 0, "",
       readError("Couldn't read value for field \"image\"", 2) + readError(kNoNodes, 2)},
      {"def without name", "DEF", 0, "",
       readError("Premature end of file after DEF", 2) + readError("No name given after DEF", 2) +
           readError("Invalid definition of ", 2) + readError(kNoNodes, 2)},
      {"def with empty name", "DEF \"\" Cube { }", 0, "",
       readError("No name given after DEF", 2) + readError(kNoNodes, 2)},
      {"def name judged after the type name", "DEF \"\"\nCube { }", 0, "",
       readError("No name given after DEF", 3) + readError(kNoNodes, 3)},
      {"def without type", "DEF A { }", 0, "",
       readError("Invalid definition of A", 2) + readError(kNoNodes, 2)},
      {"extra closing brace", "Cube { } }", 0, "Group(Cube)", readError(kPartial, 2)},
      {"trailing word", "Cube { } garbage", 0, "Group(Cube)",
       readError("Expected '{'; got EOF", 2) + readError(kPartial, 2)},
      {"error ends the parse", "Separator { Cube { radius 1 } Sphere { } }\nCone { }", 0, "",
       readError("Unknown field \"radius\"", 2) + readError(kNoNodes, 2)},
      {"byte 255 between nodes ends the data", "Cube { }\xff Sphere { }", 1, "Group(Cube)", ""},
  };
  runRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(NodeReading, HeaderFailureLeavesRootUntouched) {
  // A marker that is only compared and must not be dereferenced. A null here could not show
  // whether a failed header check leaves the caller's pointer alone or clears it.
  QvNode* root = reinterpret_cast<QvNode*>(0x1);
  // Has to exist before the read, since it gathers messages as they are sent.
  parsertest::MessageCollector collector;
  QvInput in;
  const std::string text = "#VRML V2.0 utf8\nGroup { }";
  in.setBuffer(text.data(), text.size());
  EXPECT_EQ(QvDB::read(&in, root), 0);
  EXPECT_EQ(collector.errors(), readError("File does not have a valid header string", 2));
  EXPECT_EQ(root, reinterpret_cast<QvNode*>(0x1));
  root = nullptr;
  // A null input or a null file name is answered with 0 rather than a crash.
  EXPECT_EQ(QvDB::read(nullptr, root), 0);
  EXPECT_EQ(QvDB::readFile(nullptr, root), 0);
  EXPECT_STREQ(QvDB::versionString, "Reference VRML Parser 1.0");
}

TEST(NodeReading, ReferenceCountsAndNameDictionary) {
  parsertest::ReadResult r =
      readText(std::string(kHeader) + "DEF Shared Cube { } Separator { USE Shared USE Shared }");
  ASSERT_NE(r.root, nullptr);
  QvGroup* top = static_cast<QvGroup*>(r.root);
  QvNode* cube = top->getChild(0);
  // One reference from the top group's child list and two from the Separator, one for each USE.
  EXPECT_EQ(cube->getRefCount(), 3);
  const QvPointerList* named = QvNode::findNodesNamed(QvName("Shared"));
  ASSERT_NE(named, nullptr);
  // USE adds references to the same node but no further entry under its name.
  EXPECT_EQ(named->getLength(), 1);
  EXPECT_EQ((*named)[0], cube);
  EXPECT_EQ(cube->cachedRep, nullptr);
  // This drops the only reference to the top group, so the group, the Separator and finally the
  // Cube go. The list outlives its nodes, which is why it can still be asked for its length
  // afterwards.
  r.root->unref();
  r.root = nullptr;
  EXPECT_EQ(named->getLength(), 0);  // destroyed nodes leave the dictionary
}

// The name dictionary is shared by the whole process, so a test that counts entries needs names no
// other live node carries and must release its nodes at the end.
TEST(NodeReading, RenamingAndRemoveNameMessage) {
  QvNode* a = QvNode::createInstanceFromName(QvName("Cube"));
  QvNode* b = QvNode::createInstanceFromName(QvName("Cube"));
  a->setName(QvName("first"));
  a->setName(QvName("second"));
  // Renaming takes the node out of its old list. The emptied list stays registered, so the lookup
  // gives a list of length 0 and not null.
  EXPECT_EQ(QvNode::findNodesNamed(QvName("first"))->getLength(), 0);
  EXPECT_EQ(QvNode::findNodesNamed(QvName("second"))->getLength(), 1);
  b->setName(QvName("second"));
  EXPECT_EQ(QvNode::findNodesNamed(QvName("second"))->getLength(), 2);
  {
    // The inner block ends the collector's life before the last part of the test, which needs to
    // run with no handler in place.
    parsertest::MessageCollector collector;
    QvNode::removeName(a, "first");            // a is not in that list
    QvNode::removeName(a, "never-used-name");  // no list: nothing
    char expected[200];
    // The pointer is printed with %p here as well, because its textual form differs between
    // platforms.
    std::snprintf(expected, sizeof expected,
                  "QvNode::remomeName Name first node %p is not in dictionary",
                  static_cast<void*>(a));
    // An ASSERT, since the lines below index the first message. The count of 1 also shows that the
    // name without a list stayed silent.
    ASSERT_EQ(collector.messages().size(), 1u);
    EXPECT_EQ(collector.messages()[0].text, expected);
    EXPECT_EQ(collector.messages()[0].severity, ZEL_VRML_WARNING);
    // No input is being read at this point, so there is no line to report and 0 stands in for it.
    EXPECT_EQ(collector.messages()[0].line, 0);
  }
  // Without a handler the text goes to standard error as it always has.
  testing::internal::CaptureStderr();
  QvNode::removeName(a, "first");
  char expectedLine[200];
  std::snprintf(expectedLine, sizeof expectedLine,
                "QvNode::remomeName Name first node %p is not in dictionary\n",
                static_cast<void*>(a));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expectedLine);
  a->unref();
  b->unref();
  EXPECT_EQ(QvNode::findNodesNamed(QvName("second"))->getLength(), 0);
}

// The file's reference dictionary: a DEF'd node is found again by its name
// as written, carries the name made valid, and a later DEF replaces it.
TEST(NodeReading, ReferenceDictionaryOfTheInput) {
  QvInput in;
  QvNode* cube = QvNode::createInstanceFromName(QvName("Cube"));
  QvNode* sphere = QvNode::createInstanceFromName(QvName("Sphere"));
  const QvName written("1st{cube");
  EXPECT_EQ(in.findReference(written), nullptr);
  // Entering the node also names it: "1st{cube" gets an underscore in front of the digit and
  // another in place of the brace.
  in.addReference(written, cube);
  EXPECT_EQ(in.findReference(written), cube);
  EXPECT_STREQ(cube->getName().getString(), "_1st_cube");
  // The dictionary is keyed by the written text alone, so the name made valid finds nothing.
  EXPECT_EQ(in.findReference(QvName("_1st_cube")), nullptr);
  EXPECT_EQ(cube->getRefCount(), 1);  // the dictionary holds no reference
  in.addReference(written, sphere);
  EXPECT_EQ(in.findReference(written), sphere);
  // The input is still alive but does not own the nodes, so nothing may look up this name in it
  // after these releases.
  cube->unref();
  sphere->unref();
}

TEST(NodeReading, ManyNodesShareAName) {
  constexpr int kNodes = 6;
  QvNode* nodes[kNodes];
  for (QvNode*& n : nodes) {
    n = QvNode::createInstanceFromName(QvName("Sphere"));
    n->setName(QvName("shared-name"));
  }
  const QvPointerList* list = QvNode::findNodesNamed(QvName("shared-name"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getLength(), kNodes);
  // Starts in the middle, then takes the first and the last node created, so that removal is tried
  // at different places in the list.
  const int order[kNodes] = {2, 0, 5, 3, 1, 4};
  for (int k = 0; k < kNodes; ++k) {
    nodes[order[k]]->unref();
    nodes[order[k]] = nullptr;
    ASSERT_EQ(list->getLength(), kNodes - k - 1);
    for (QvNode* alive : nodes)
      if (alive != nullptr) {
        // Only membership is checked, as a removal may change a node's position. A missing node
        // would give -1.
        EXPECT_GE(list->find(alive), 0);
      }
  }
}

TEST(NodeReading, UnknownNodeFields) {
  parsertest::ReadResult r = readText(
      std::string(kHeader) +
      "Foo { fields [ SFFloat size, MFString names, SFEnum kind ] size 2 names [a, b] kind X }");
  ASSERT_EQ(r.ok, 1);
  // An unknown enumeration value is reported but does not fail the read: ok is still 1 and the
  // node is kept.
  EXPECT_EQ(r.errors, readError("Unknown QvSFEnum enumeration value \"X\"", 2));
  QvUnknownNode* foo = parsertest::firstOfType<QvUnknownNode>(r.root);
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->isBuiltIn(), 0);
  EXPECT_STREQ(foo->getTypeName(), "Foo");
  QvFieldData* data = foo->getFieldData();
  ASSERT_EQ(data->getNumFields(), 3);
  EXPECT_TRUE(data->getFieldName(0) == "size");
  QvSFFloat* size = dynamic_cast<QvSFFloat*>(data->getField(foo, 0));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value, 2.0f);
  // Fields that a file declares belong to the node that declared them, just like built-in ones.
  EXPECT_EQ(size->getContainer(), foo);
  QvMFString* names = dynamic_cast<QvMFString*>(data->getField(foo, 1));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->valueCount, 2);

  // Two unknown nodes of one type each declare their own fields.
  parsertest::ReadResult two =
      readText(std::string(kHeader) +
               "Group { Bar { fields [ SFLong n ] n 1 } Bar { fields [ SFLong n ] n 2 } }");
  ASSERT_EQ(two.ok, 1);
  // Child 0 of the reader's own top group is the Group written in the text, and the two Bar nodes
  // are its children.
  QvGroup* g = static_cast<QvGroup*>(static_cast<QvGroup*>(two.root)->getChild(0));
  for (int i = 0; i < 2; ++i) {
    QvNode* bar = g->getChild(i);
    QvSFLong* n = dynamic_cast<QvSFLong*>(bar->getFieldData()->getField(bar, 0));
    ASSERT_NE(n, nullptr);
    // The values 1 and 2 would come out equal if both nodes shared one set of fields by type name.
    EXPECT_EQ(n->value, i + 1);
  }
}

// Level i opens on line i + 1, after the header, and all closing braces share line depth + 2. The
// expected line numbers in the nesting test rest on this layout.
std::string nested(int depth) {
  std::string text = kHeader;
  // A level needs 12 characters to open and 1 to close, so 14 for each is enough to avoid
  // reallocation.
  text.reserve(text.size() + depth * 14);
  for (int i = 0; i < depth; ++i) text += "Separator {\n";
  for (int i = 0; i < depth; ++i) text += "}";
  return text;
}

// Tests both sides of the limit: exactly kMaxNestingDepth levels read without a message, and one
// more fails with no root.
TEST(NodeReading, NestingLimit) {
  parsertest::ReadResult deepest = readText(nested(QvNode::kMaxNestingDepth));
  EXPECT_EQ(deepest.ok, 1);
  EXPECT_EQ(deepest.errors, "");

  const int tooDeep = QvNode::kMaxNestingDepth + 1;
  parsertest::ReadResult over = readText(nested(tooDeep));
  EXPECT_EQ(over.ok, 0);
  EXPECT_EQ(over.root, nullptr);
  EXPECT_EQ(over.errors, readError("Nodes nested deeper than 2000 levels", tooDeep + 1) +
                             readError(kNoNodes, tooDeep + 2));

  // Far beyond the limit the read still fails cleanly, with no deep recursion.
  parsertest::ReadResult huge = readText(nested(100000));
  EXPECT_EQ(huge.ok, 0);
  EXPECT_EQ(huge.root, nullptr);
}

// A chain of stages, each nesting LODs almost to the limit around a USE of
// the stage before: the graph is 70 x 1999 levels deep through USE although
// no body is nested beyond the limit. Reading it and releasing it take no
// recursion through the graph.
std::string deepUseChain(int stages, int depth) {
  std::string text = kHeader;
  text += "DEF S0 Cube { }\n";
  for (int s = 1; s <= stages; ++s) {
    text += "DEF S" + std::to_string(s) + " LOD {";
    // Starts at 1 because the LOD that carries the DEF is already the first level.
    for (int i = 1; i < depth; ++i) text += " LOD {";
    // The space after the name is required. A name ends only at white space, so without it the
    // closing braces would become part of the name and the reference would be unknown.
    text += " USE S" + std::to_string(s - 1) + " ";
    text.append(static_cast<size_t>(depth), '}');
    text += "\n";
  }
  return text;
}

TEST(NodeReading, GraphDeeperThanTheNestingThroughUse) {
  // 1999 levels, which keeps each stage's own body within the limit. The depth of the graph comes
  // only from the links between stages.
  const int depth = QvNode::kMaxNestingDepth - 1;
  parsertest::ReadResult r = readText(deepUseChain(70, depth));
  ASSERT_EQ(r.ok, 1) << r.errors;
  ASSERT_NE(r.root, nullptr);
  QvGroup* top = static_cast<QvGroup*>(r.root);
  // The Cube S0 and the 70 stages are all top-level nodes, so the child at index s is stage s.
  ASSERT_EQ(top->getNumChildren(), 71);
  // Every stage is held by the top group and by the stage after it.
  for (int s = 0; s < 70; ++s) EXPECT_EQ(top->getChild(s)->getRefCount(), 2) << s;
  EXPECT_EQ(top->getChild(70)->getRefCount(), 1);
  // Shared nodes count once: the top group, the Cube and 70 x 1999 LODs give 139932 nodes.
  EXPECT_EQ(parsertest::nodesOf(r.root).size(), 1u + 1u + 70u * depth);
  // Releasing the top group destroys the whole graph and empties the names.
  r.root->unref();
  r.root = nullptr;
  // The first, a middle and the last stage stand for the chain. Each name keeps its list, now
  // empty.
  for (const char* n : {"S0", "S35", "S70"}) {
    const QvPointerList* named = QvNode::findNodesNamed(QvName(n));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getLength(), 0) << n;
  }
}

// Releasing the last reference of the deepest stage first (the reverse order
// of the top group) works the same way.
TEST(NodeReading, DeepGraphReleasedFromItsEnd) {
  parsertest::ReadResult r = readText(deepUseChain(20, QvNode::kMaxNestingDepth - 1));
  ASSERT_EQ(r.ok, 1);
  QvGroup* top = static_cast<QvGroup*>(r.root);
  QvNode* last = top->getChild(20);
  // A second reference to S20, beside the one from the top group, keeps it alive when the root is
  // released.
  last->ref();
  r.root->unref();  // every stage but the last goes with the top group's list...
  r.root = nullptr;
  EXPECT_EQ(last->getRefCount(), 1);  // ...except what the last one still holds
  // Dropping the last reference to S20 frees its LODs down to the USE of S19, and so on through
  // the stages. S0 is the far end, so its empty list shows that the release got all the way.
  last->unref();
  EXPECT_EQ(QvNode::findNodesNamed(QvName("S0"))->getLength(), 0);
}

}  // namespace
