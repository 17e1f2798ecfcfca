// The writer driven directly: every operation's whole output text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "export/options.h"
#include "platform/reps.h"
#include "platform/viewer.h"

namespace {

// The fixed text around every output. The header opens a Separator that kClosing ends. Write()
// checks for both and cuts them off, so the expected texts in the tables hold only what the
// operations wrote.
const std::string kHeader = "#VRML V1.0 ascii\nSeparator{\n";
const std::string kClosing = "\n}\n";
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Reads in binary, so line ends are compared as written. A file that can't be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder for one test's files, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the XXXXXX in this buffer, so it has to be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/zelvrml-writer-XXXXXX";
    const char* made = mkdtemp(pattern);
    // Without a folder of its own the test falls back on /tmp itself. The destructor tests for
    // exactly this value, because removing the path would then delete everything in /tmp.
    path_ = made ? made : "/tmp";
  }
  ~TempFolder() {
    std::string command = "rm -rf '" + path_ + "'";
    if (path_ != "/tmp") (void)std::system(command.c_str());
  }
  // Names need no record here, since the whole folder is removed with its content.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

typedef std::function<void(ZelVrmlOptions&)> Ops;

// Runs the operations on a writer and returns the text between the header
// and the closing (both checked).
std::string Write(const Ops& ops, ZelColorMap* map = nullptr) {
  // Declared outside the inner block so that the folder still exists when the file is read back
  // after the writer is gone.
  TempFolder folder;
  std::string path = folder.File("out.wrl");
  {
    ZelVrmlOptions writer(map, path, 0);
    // Zero means that the file name is usable.
    EXPECT_EQ(writer.IsFileNameCorrect(), 0);
    ops(writer);
    // Close returns 1 when the output was completed. The file is read only after this, since text
    // may still be waiting in the writer's block.
    EXPECT_EQ(writer.Close(), 1);
  }
  std::string text = ReadFile(path);
  // The order of the tests matters: the length is known to cover header and closing before the
  // last test subtracts from it. On a shorter text the unsigned subtraction would wrap round and
  // compare would throw.
  if (text.compare(0, kHeader.size(), kHeader) != 0 ||
      text.size() < kHeader.size() + kClosing.size() ||
      text.compare(text.size() - kClosing.size(), kClosing.size(), kClosing) != 0) {
    ADD_FAILURE() << "header or closing missing in:\n" << text;
    return text;
  }
  // For an empty output the file has 28 characters of header and 3 of closing, so 31 - 28 - 3
  // leaves an empty string.
  return text.substr(kHeader.size(), text.size() - kHeader.size() - kClosing.size());
}

// One row of a table: the operations to run on a fresh writer and the text they must give, without
// header and closing.
struct Case {
  const char* name;
  Ops ops;
  std::string expected;
};

// Each case gets its own writer and file, so matrices left pushed or modes left set don't reach
// the next case. The colour map is shared by all cases of a table.
void RunTable(const std::vector<Case>& cases, ZelColorMap* map = nullptr) {
  for (const Case& c : cases) {
    EXPECT_EQ(Write(c.ops, map), c.expected) << "case: " << c.name;
  }
}

// The colour is packed with red in the highest byte, then green and blue. For 0xFF800040 the text
// is 1 0.501961 0, where 0x80 is 128 / 255. The lowest byte doesn't show in the output: a
// transparent set is written with transparency 0.5 whatever it holds.
ZelGraphicAttributeSet RGBASet(uint32_t rgba, int transparent) {
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.secondWord = rgba;
  set.SetTransparent(transparent);
  return set;
}

// Turns x round and keeps y and z. The determinant is -1, so each push of it flips the writer's
// orientation sign.
Zel4x4Matrix Mirror() {
  return Zel4x4Matrix(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0), ZelMathVectorf(0, 0, 1),
                      ZelMathVectorf(0, 0, 0));
}

// The three axis vectors are written as the first three rows, the translation as the fourth.
const std::string kMirrorText =
    "\nMatrixTransform { matrix\n -1 0 0 0\n0 1 0 0\n 0 0 1 0\n 0 0 0 1\n}\n";

// A rep object only used for its address.
class NamedRep : public ZelRep {};

// The fixed values show up converted in Camera(): lengths are divided by 1000, so 10000 becomes
// 10, and the angle is doubled and turned into radians with 3.1415 for pi, so 22.5 becomes 45 *
// 3.1415 / 180 = 0.785375.
void Viewpoint(ZelVrmlOptions& w, ZelMathVectorf sight, ZelMathVectorf up) {
  Zel3DViewpoint view;
  view.Set(ZelMathPointf(0, 0, 10000), sight, up, 10000, 22.5f);
  w.InsertViewpoint(&view);
}

// Only the orientation varies between the cases: the rotation axis as three numbers, then the
// angle in radians.
std::string Camera(const std::string& orientation) {
  return "DEF PerspectiveCamera0 PerspectiveCamera\n{\n"
         " position      0.000000 0.000000 10.000000\n"
         " orientation   " +
         orientation +
         "\n"
         " focalDistance 10.000000 \n"
         " heightAngle   0.785375 \n}\n";
}

}  // namespace

// No operation and no call of Close: the destructor alone has to finish the file with its closing
// text.
TEST(Writer, EmptyFileIsHeaderAndClosing) {
  TempFolder folder;
  std::string path = folder.File("empty.wrl");
  { ZelVrmlOptions writer(nullptr, path, 0); }
  EXPECT_EQ(ReadFile(path), kHeader + kClosing);
}

TEST(Writer, CoreTemplates) {
  ZelColorMap map;
  map.SetColor(5, 0.25f, 0.5f, 1.0f);
  static NamedRep a, b;
  ZelGraphicAttributeSet orange = RGBASet(0xFF800040u, 1);
  ZelGraphicAttributeSet blue = RGBASet(0x0000FFFFu, 0);
  // The values show the number format: 0.001 stays as it is, while -3e7 is written as -3e+07.
  const Zel4x4Matrix moved(ZelMathVectorf(0.001f, 0, 0), ZelMathVectorf(0, 0.001f, 0),
                           ZelMathVectorf(0, 0, 0.001f), ZelMathVectorf(1, 2.5f, -3e7f));
  const Zel4x4Matrix mirror = Mirror();
  RunTable(
      {
          {"separator",
           [](ZelVrmlOptions& w) {
             w.OpenSeparator();
             w.CloseLevel();
           },
           "Separator {\n}\n"},
          {"matrix", [&](ZelVrmlOptions& w) { w.PushMatrix(&moved); },
           "\nMatrixTransform { matrix\n 0.001 0 0 0\n0 0.001 0 0\n 0 0 0.001 0\n 1 2.5 -3e+07 "
           "1\n}\n"},
          {"null matrix",
           [](ZelVrmlOptions& w) {
             // A null matrix writes nothing, and the pop that belongs to it writes nothing either.
             w.PushMatrix(nullptr);
             w.PopMatrix();
           },
           ""},
          {"non-finite matrix values are written as 0",
           [&](ZelVrmlOptions& w) {
             const Zel4x4Matrix broken(ZelMathVectorf(kNaN, 0, 0), ZelMathVectorf(0, 1, 0),
                                       ZelMathVectorf(0, 0, 1), ZelMathVectorf(kInf, 2, -kInf));
             w.PushMatrix(&broken);
             // The x axis holds a NaN, so no negative determinant can come out of this matrix, and
             // the sign stays positive.
             EXPECT_EQ(w.GetOrientationSign(), 1);
           },
           "\nMatrixTransform { matrix\n 0 0 0 0\n0 1 0 0\n 0 0 1 0\n 0 2 0 1\n}\n"},
          {"rgba colour, transparent", [&](ZelVrmlOptions& w) { w.SetColor(255, 1, &orange, 0); },
           "Material {\ndiffuseColor 1 0.501961 0\ntransparency 0.5\n}\n"},
          {"rgba colour, emissive", [&](ZelVrmlOptions& w) { w.SetColor(255, 0, &blue, 1); },
           "Material {\nemissiveColor 0 0 1\n}\n"},
          {"colour map", [&](ZelVrmlOptions& w) { w.SetColor(5, 0, nullptr, 0); },
           "Material {\ndiffuseColor 0.25 0.5 1 \n}\n"},
          {"colour map, emissive, transparent",
           [&](ZelVrmlOptions& w) { w.SetColor(5, 1, &orange, 1); },
           "Material {\nemissiveColor 0.25 0.5 1 \ntransparency 0.5\n}\n"},
          {"index 255 without a set", [](ZelVrmlOptions& w) { w.SetColor(255, 1, nullptr, 0); },
           ""},
          {"inheritance mode on",
           [&](ZelVrmlOptions& w) {
             // While inheritance mode is on, neither the packed colour nor the one from the map
             // writes a Material. After it is switched off only the blue set appears, so the
             // skipped colours aren't made up for later.
             w.SetInheritanceMode(1);
             w.SetColor(255, 0, &orange, 0);
             w.SetColor(5, 0, nullptr, 0);
             w.SetInheritanceMode(0);
             w.SetColor(255, 0, &blue, 0);
           },
           "Material {\ndiffuseColor 0 0 1\n}\n"},
          {"shape hints", [](ZelVrmlOptions& w) { w.SetShapeType("SOLID"); },
           "ShapeHints {\nvertexOrdering COUNTERCLOCKWISE\nshapeType SOLID\nfaceType CONVEX\n}\n"},
          {"def and use per orientation",
           [&](ZelVrmlOptions& w) {
             // The result is 1 on the first sight of a rep, when DEF is written and the content
             // has to follow, and 0 when USE was written and the content must be left out. Numbers
             // are given in order of first definition: a gets 1 and b gets 2.
             EXPECT_EQ(w.IsDitoDefined(&a), 1);
             EXPECT_EQ(w.IsDitoDefined(&a), 0);
             EXPECT_EQ(w.IsDitoDefined(&b), 1);
             w.PushMatrix(&mirror);
             // Under a mirror the same rep is defined again, with the same number and an i
             // appended. The two orientations keep separate records, so the earlier DEF _1 doesn't
             // count here.
             EXPECT_EQ(w.IsDitoDefined(&a), 1);
             EXPECT_EQ(w.IsDitoDefined(&a), 0);
             EXPECT_EQ(w.IsDitoDefined(&b), 1);
             w.PopMatrix();
             // Back in the positive orientation, the definition of b made before the mirror is
             // valid again, so USE _2 is written.
             EXPECT_EQ(w.IsDitoDefined(&b), 0);
           },
           "DEF _1 \nUSE _1 \nDEF _2 \n" + kMirrorText + "DEF _1i \nUSE _1i \nDEF _2i \nUSE _2 \n"},
          {"orientation sign",
           [&](ZelVrmlOptions& w) {
             w.PushMatrix(&mirror);
             EXPECT_EQ(w.GetOrientationSign(), -1);
             // The null matrix takes a level on the stack without changing the sign. The first two
             // pops below therefore remove the second mirror and this level, and the sign is still
             // -1 from the first mirror.
             w.PushMatrix(nullptr);
             w.PushMatrix(&mirror);
             // Two mirrors cancel: -1 * -1 = 1.
             EXPECT_EQ(w.GetOrientationSign(), 1);
             w.PopMatrix();
             w.PopMatrix();
             EXPECT_EQ(w.GetOrientationSign(), -1);
             w.PopMatrix();
             w.PopMatrix();  // empty stack: nothing changes
             EXPECT_EQ(w.GetOrientationSign(), 1);
           },
           kMirrorText + kMirrorText},
      },
      &map);
}

// Colour 5 can't be looked up without a map, and then the transparency isn't written on its own
// either.
TEST(Writer, ColourMapMissingWritesNothing) {
  EXPECT_EQ(Write([](ZelVrmlOptions& w) { w.SetColor(5, 1, nullptr, 0); }, nullptr), "");
}

// The orientation is the rotation from the default view, which looks along -z with y up. That view
// gives angle 0 about x. Looking along -x is a turn of 90 degrees about y, 1.570796, and looking
// along +z is the half turn, which is written with the fixed value 3.1415.
TEST(Writer, Camera) {
  RunTable({
      {"null viewpoint", [](ZelVrmlOptions& w) { w.InsertViewpoint(nullptr); }, ""},
      {"default view",
       [](ZelVrmlOptions& w) { Viewpoint(w, ZelMathVectorf(0, 0, -1), ZelMathVectorf(0, 1, 0)); },
       Camera("1.000000 0.000000 0.000000 0.000000")},
      {"half turn about y",
       [](ZelVrmlOptions& w) { Viewpoint(w, ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 1, 0)); },
       Camera("0.000000 1.000000 0.000000 3.141500")},
      {"quarter turn about y",
       [](ZelVrmlOptions& w) { Viewpoint(w, ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0)); },
       Camera("0.000000 1.000000 0.000000 1.570796")},
  });
}

// Near-half-turn directions whose rounding puts the trace cosine just below
// -1 (found by search): the camera is still the half turn, with no NaN.
TEST(Writer, CameraCosineOutsideRangeIsClamped) {
  // Hexadecimal literals fix every bit of the floats. The case depends on how these exact values
  // round, and nearby ones need not push the cosine past -1.
  const float sights[][3] = {{-0x1.2d9b8p-13f, 0x1.8fddacp-11f, 1},
                             {-0x1.b8ec78p-13f, 0x1.ca0c2p-13f, 1}};
  const float ups[][3] = {{0x1.e76b9p-11f, 1, -0x1.0006a8p-10f},
                          {0x1.e5c41cp-11f, 1, -0x1.e7bf5ep-11f}};
  for (int i = 0; i < 2; ++i) {
    std::string text = Write([&](ZelVrmlOptions& w) {
      Viewpoint(w, ZelMathVectorf(sights[i]), ZelMathVectorf(ups[i]));
    });
    // The arc cosine of a value below -1 is NaN, which would be printed into the orientation.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    // The leading space and the line end tie the match to the angle at the end of the orientation
    // line. The axis isn't compared, since these directions are only nearly the half turn about y.
    EXPECT_NE(text.find(" 3.141500\n"), std::string::npos) << text;
  }
}

namespace {

// The corners run in zigzag order, so the indices 0,1,2,3 make a proper strip of two triangles
// that covers the square.
const float kSquare[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
// One normal per corner, 12 floats. Passed with a count of 1, the same array stands for a single
// normal.
const float kSquareNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const std::string kSquareList =
    "Coordinate3 {\n\tpoint\t[\n\t\t 0 0 0,\n\t\t 1 0 0,\n\t\t 0 1 0,\n\t\t 1 1 0,\n\t\t]}\n";
const std::string kSquareNormalList =
    "Normal {\n\tvector\t[\n\t\t0 0 1,\n\t\t0 0 1,\n\t\t0 0 1,\n\t\t0 0 1,\n\t\t]}\n";
// The list written for one normal. It is also what a face without any normals gets, as 0 0 1 is
// then filled in.
const std::string kOneNormal = "Normal {\n\tvector\t[\n\t\t0 0 1,\n\t\t]}\n";
// OVERALL lets one normal serve the whole face set. A binding stays in force for the nodes after
// it, so kDefault follows the face set to restore the usual one.
const std::string kOverall = "NormalBinding { \n value OVERALL \n}\n";
const std::string kDefault = "NormalBinding { \n value DEFAULT \n}\n";

// By default each vertex uses the normal of the same number. A normalIndex of 0 or more gives all
// vertices that one normal instead. Reset ends the strip, so the next vertices start a new one.
void StripOf(ZelVrmlOptions& w, std::vector<int> indices, int normalIndex = -1) {
  for (int i : indices) w.Strip(i, normalIndex < 0 ? i : normalIndex);
  w.Reset();
}

// Like StripOf, but the first index is the centre that all triangles of the fan share.
void FanOf(ZelVrmlOptions& w, std::vector<int> indices) {
  for (int i : indices) w.Fan(i, i);
  w.Reset();
}

}  // namespace

// The last argument of InitGL announces the number of triangles, and the counts before it are
// floats, not points. InitGL has to come first, then the strips, fans or triangles, then Free.
// With own lists the points and normals are written before the face set. With shared lists, also
// the mode when none is set, the points are left out.
TEST(Writer, Facets) {
  RunTable({
      {"edit mode 1, no normals, strip of four",
       [](ZelVrmlOptions& w) {
         w.SetEditMode(ZelVrmlOptions::kOwnLists);
         ASSERT_EQ(w.InitGL(kSquare, 12, nullptr, 0, 2), 1);
         // Every second triangle of a strip has its last two vertices swapped to keep the winding:
         // 0,1,2,3 gives 0,1,2 and then 1,3,2, not 1,2,3.
         StripOf(w, {0, 1, 2, 3});
         w.Free();
       },
       kSquareList + kOneNormal + kOverall +
           "IndexedFaceSet {\n\tcoordIndex [ 0,1,2,-1,\n 1,3,2,-1,\n]\n\tnormalIndex [0,-1]\n}" +
           kDefault},
      {"edit mode 1, normals not counted: the first one for the whole face",
       [](ZelVrmlOptions& w) {
         // The count of normals is passed as 0 although the pointer is set: the three floats are
         // still read and bound to the whole face.
         const float up[] = {0, 1, 0};
         w.SetEditMode(ZelVrmlOptions::kOwnLists);
         ASSERT_EQ(w.InitGL(kSquare, 12, up, 0, 1), 1);
         w.Free();
       },
       kSquareList + "Normal {\n\tvector\t[\n\t\t0 1 0,\n\t\t]}\n" + kOverall +
           "IndexedFaceSet {\n\tcoordIndex []\n\tnormalIndex [0,-1]\n}" + kDefault},
      {"edit mode 1, per-vertex normals, strip of five",
       [](ZelVrmlOptions& w) {
         w.SetEditMode(ZelVrmlOptions::kOwnLists);
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 12, 3), 1);
         // Five vertices give 5 - 2 = 3 triangles, as announced. The third one, 2,3,0, is again in
         // the unswapped order.
         StripOf(w, {0, 1, 2, 3, 0});
         w.Free();
       },
       kSquareList + kSquareNormalList +
           "IndexedFaceSet {\n\tcoordIndex [ 0,1,2,-1,\n 1,3,2,-1,\n 2,3,0,-1,\n]\n"
           "\tnormalIndex [ 0,1,2,-1,\n 1,3,2,-1,\n 2,3,0,-1,\n]\n}"},
      {"edit mode 0: fan, reset, strip in one face set; nothing before it",
       [](ZelVrmlOptions& w) {
         w.SetEditMode(ZelVrmlOptions::kSharedLists);
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 12, 2), 1);
         // The Reset inside FanOf separates the two pieces: the strip starts afresh at 0,1,2, with
         // no triangle joining it to the fan. One triangle from each makes up the two announced.
         FanOf(w, {3, 1, 2});
         StripOf(w, {0, 1, 2});
         w.Free();
       },
       "IndexedFaceSet {\n\tcoordIndex [ 3,1,2,-1,\n 0,1,2,-1,\n]\n"
       "\tnormalIndex [ 3,1,2,-1,\n 0,1,2,-1,\n]\n}"},
      {"fan of four",
       [](ZelVrmlOptions& w) {
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 12, 2), 1);
         // A fan needs no swap: the centre 0 is joined with each neighbouring pair, 1,3 and then
         // 3,2.
         FanOf(w, {0, 1, 3, 2});
         w.Free();
       },
       "IndexedFaceSet {\n\tcoordIndex [ 0,1,3,-1,\n 0,3,2,-1,\n]\n"
       "\tnormalIndex [ 0,1,3,-1,\n 0,3,2,-1,\n]\n}"},
      {"edit mode 0, one normal: normal list, all normal indices 0",
       [](ZelVrmlOptions& w) {
         // With a count of 1 the single normal is written even with shared lists, where a full set
         // of normals would not be, and the indices refer to it as 0.
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 1, 2), 1);
         StripOf(w, {0, 1, 2, 3}, 0);
         w.Free();
       },
       kOneNormal + "IndexedFaceSet {\n\tcoordIndex [ 0,1,2,-1,\n 1,3,2,-1,\n]\n"
                    "\tnormalIndex [ 0,0,0,-1,\n 0,0,0,-1,\n]\n}"},
      {"loose triangles, and a strip of two gives none",
       [](ZelVrmlOptions& w) {
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 12, 2), 1);
         // A triangle needs three vertices, so this strip writes nothing and uses up none of the
         // two announced triangles.
         StripOf(w, {0, 1});
         // Every three calls make one triangle, with the vertices in the order given: the second
         // is 2,1,3, without the swap of a strip.
         for (int i : {0, 1, 2, 2, 1, 3}) w.Triangle(i, i);
         w.Reset();
         w.Free();
       },
       "IndexedFaceSet {\n\tcoordIndex [ 0,1,2,-1,\n 2,1,3,-1,\n]\n"
       "\tnormalIndex [ 0,1,2,-1,\n 2,1,3,-1,\n]\n}"},
      {"triangles beyond the announced number are dropped",
       [](ZelVrmlOptions& w) {
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 12, 1), 1);
         // Six vertices would give four triangles and the fan below a fifth, but only the first
         // fits the announced one.
         StripOf(w, {0, 1, 2, 3, 0, 1});
         FanOf(w, {0, 1, 2});
         w.Free();
       },
       "IndexedFaceSet {\n\tcoordIndex [ 0,1,2,-1,\n]\n\tnormalIndex [ 0,1,2,-1,\n]\n}"},
      {"no triangle announced",
       [](ZelVrmlOptions& w) {
         // The strip is dropped and the face set still written, with both index lists empty.
         ASSERT_EQ(w.InitGL(kSquare, 12, kSquareNormals, 12, 0), 1);
         StripOf(w, {0, 1, 2});
         w.Free();
       },
       "IndexedFaceSet {\n\tcoordIndex []\n\tnormalIndex []\n}"},
      {"non-finite components are written as 0",
       [](ZelVrmlOptions& w) {
         const float v[] = {kInf, 2, 3, 4, kNaN, -kInf};
         const float n[] = {kNaN, 1, 0, 0, 0, kInf};
         w.SetEditMode(ZelVrmlOptions::kOwnLists);
         ASSERT_EQ(w.InitGL(v, 6, n, 6, 0), 1);
         w.Free();
       },
       "Coordinate3 {\n\tpoint\t[\n\t\t0 2 3,\n\t\t 4 0 0,\n\t\t]}\n"
       "Normal {\n\tvector\t[\n\t\t0 1 0,\n\t\t0 0 0,\n\t\t]}\n"
       "IndexedFaceSet {\n\tcoordIndex []\n\tnormalIndex []\n}"},
      {"a partial last entry reads no float beyond the count",
       [](ZelVrmlOptions& w) {
         // Four floats are one point and a third of the next. The count is rounded up to two
         // entries, and the missing y and z are written as 0.
         const float v[] = {1, 2, 3, 4};
         w.InitGLForRep(v, 4, v, 4);
       },
       "Coordinate3 {\n\tpoint\t[\n\t\t 1 2 3,\n\t\t 4 0 0,\n\t\t]}\n"
       "Normal {\n\tvector\t[\n\t\t1 2 3,\n\t\t4 0 0,\n\t\t]}\n"},
      {"shared lists of a rep",
       [](ZelVrmlOptions& w) {
         // The three calls give both lists, then only the points because the normals are null,
         // then nothing: without points the normals are left out as well.
         w.InitGLForRep(kSquare, 12, kSquareNormals, 12);
         w.InitGLForRep(kSquare, 12, nullptr, 0);
         w.InitGLForRep(kSquare, 0, kSquareNormals, 12);
       },
       kSquareList + kSquareNormalList + kSquareList},
  });
}

// Each call of WriteFaceGpAttribute uses up one entry of the list set before, so the calls have to
// keep step with the faces of the rep.
TEST(Writer, FaceAttributeList) {
  ZelColorMap map;
  map.SetColor(7, 0.5f, 0.25f, 0);
  ZelGraphicAttributeSet faces[3];
  faces[0] = RGBASet(0xFF000000u, 0);
  faces[1] = RGBASet(0x00FF0000u, 0);
  // A hidden face returns kFaceNotShown and writes no Material, but its entry is still used up.
  // The next call therefore gets the third entry, not this one again.
  faces[1].SetNoShow(1);
  // This entry takes its colour from the map, the first two from their packed value.
  faces[2].SetColorIndex(7);
  faces[2].SetTransparent(1);
  std::string text = Write(
      [&](ZelVrmlOptions& w) {
        EXPECT_EQ(w.WriteFaceGpAttribute(), ZelVrmlOptions::kFaceColorHandled);  // no list: nothing
        w.SetSurfacicRepAttrinbute(faces, 3);
        EXPECT_EQ(w.WriteFaceGpAttribute(), ZelVrmlOptions::kFaceColorHandled);
        EXPECT_EQ(w.WriteFaceGpAttribute(),
                  ZelVrmlOptions::kFaceNotShown);  // not shown: no Material, entry used
        EXPECT_EQ(w.WriteFaceGpAttribute(), ZelVrmlOptions::kFaceColorHandled);
        EXPECT_EQ(w.WriteFaceGpAttribute(),
                  ZelVrmlOptions::kFaceListExhausted);  // exhausted: the list ends
        // The exhausted result comes once. After it the writer behaves as if no list were set: the
        // face counts as handled and nothing is written.
        EXPECT_EQ(w.WriteFaceGpAttribute(), ZelVrmlOptions::kFaceColorHandled);
        w.SetSurfacicRepAttrinbute(faces, 3);
        // The list is taken away before its first entry is used, so the red Material appears only
        // once in the text.
        w.UnSetSurfacicRepAttrinbute();
        EXPECT_EQ(w.WriteFaceGpAttribute(), ZelVrmlOptions::kFaceColorHandled);
      },
      &map);
  EXPECT_EQ(text,
            "Material {\ndiffuseColor 1 0 0\n}\n"
            "Material {\ndiffuseColor 0.5 0.25 0 \ntransparency 0.5\n}\n");
}

// The last argument of Make3DLineGP chooses how the points are joined: 0 in pairs, 1 as an open
// strip, 2 as a closed loop. Any other value tried here, such as 3, writes the points with an
// empty index list. The count is in points, unlike the float counts of InitGL.
TEST(Writer, Wires) {
  const float three[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  // Ends right after the opening bracket, so each case adds just its own indices and the closing.
  const std::string threeList =
      "Coordinate3 {\n\tpoint\t[\n\t\t 0 0 0,\n\t\t 1 0 0,\n\t\t 1 1 0,\n\t\t]}\n"
      "IndexedLineSet {\n\tcoordIndex\t[";
  RunTable({
      {"segments, odd last point unused", [&](ZelVrmlOptions& w) { w.Make3DLineGP(three, 3, 0); },
       threeList + "0,1,-1,]\n}\n"},
      {"segments, even count",
       [&](ZelVrmlOptions& w) {
         const float four[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
         // Pairs don't share points: 0,1 and 2,3, each ended by -1.
         w.Make3DLineGP(four, 4, 0);
       },
       "Coordinate3 {\n\tpoint\t[\n\t\t 0 0 0,\n\t\t 1 0 0,\n\t\t 1 1 0,\n\t\t 0 1 0,\n\t\t]}\n"
       "IndexedLineSet {\n\tcoordIndex\t[0,1,-1,2,3,-1,]\n}\n"},
      {"open strip", [&](ZelVrmlOptions& w) { w.Make3DLineGP(three, 3, 1); },
       threeList + "0,1,2,-1,]\n}\n"},
      {"closed loop", [&](ZelVrmlOptions& w) { w.Make3DLineGP(three, 3, 2); },
       threeList + "0,1,2,0,-1,]\n}\n"},
      {"unknown line type", [&](ZelVrmlOptions& w) { w.Make3DLineGP(three, 3, 3); },
       threeList + "]\n}\n"},
      {"line guards",
       [&](ZelVrmlOptions& w) {
         // Null points, a null offset list and counts of zero or less write nothing at all, not
         // even an empty node.
         w.Make3DLineGP(nullptr, 0, 0);
         w.Make3DLineGP(three, 0, 1);
         w.Make3DLineGP(three, -2, 1);
         w.Make3DPolyLineGP(nullptr, 3);
         w.Make3DEdgeGP(three, nullptr, 2);
         w.Make3DMarkerGP(three, 0);
       },
       ""},
      {"non-finite line points are written as 0",
       [&](ZelVrmlOptions& w) {
         const float p[] = {kNaN, 0, 0, 1, kInf, 0};
         // Only the bad component is replaced: the second point 1, infinity, 0 becomes 1 0 0.
         w.Make3DLineGP(p, 2, 0);
         w.Make3DPolyLineGP(p, 1);
       },
       "Coordinate3 {\n\tpoint\t[\n\t\t 0 0 0,\n\t\t 1 0 0,\n\t\t]}\n"
       "IndexedLineSet {\n\tcoordIndex\t[0,1,-1,]\n}\n"
       "Coordinate3 {\n\tpoint\t[\n\t\t 0 0 0,\n\t\t]}\n"
       "IndexedLineSet {\n\tcoordIndex\t[0,-1]\n}\n"},
      {"polyline of one point", [&](ZelVrmlOptions& w) { w.Make3DPolyLineGP(three + 3, 1); },
       "Coordinate3 {\n\tpoint\t[\n\t\t 1 0 0,\n\t\t]}\n"
       "IndexedLineSet {\n\tcoordIndex\t[0,-1]\n}\n"},
      {"polyline", [&](ZelVrmlOptions& w) { w.Make3DPolyLineGP(three, 3); },
       threeList + "0,1,2,-1]\n}\n"},
      {"edge through offsets",
       [&](ZelVrmlOptions& w) {
         // The offsets count floats, so 6 is the third point, 0 the first and 3 the second. The
         // points are copied out in that order, which lets the line indices simply run 0,1,2.
         const int offsets[] = {6, 0, 3};
         w.Make3DEdgeGP(three, offsets, 3);
       },
       "Coordinate3 {\n\tpoint\t[\n\t\t 1 1 0,\n\t\t 0 0 0,\n\t\t 1 0 0,\n\t\t]}\n"
       "IndexedLineSet {\n\tcoordIndex\t[0,1,2,-1]\n}\n"},
      {"markers, a NaN point at the origin",
       [&](ZelVrmlOptions& w) {
         // Unlike line points, a marker with one bad component moves to the origin as a whole: 4,
         // NaN, 6 becomes 0 0 0, and the count stays 3.
         const float p[] = {1.5f, 2, 3, 4, kNaN, 6, -1e-5f, 7, 8};
         w.Make3DMarkerGP(p, 3);
       },
       "Coordinate3 {\n\tpoint\t[\n\t\t 1.5 2 3,\n\t\t 0 0 0,\n\t\t -1e-05 7 8,\n\t\t]}\n"
       "PointSet {\n\tstartIndex 0\n\tnumPoints 3\n}\n"},
  });
}

// A VRML cylinder stands along its local y axis, so the first vector passed, a, becomes the second
// row of the matrix, with b and c as the first and third. The rows are scaled to length 1: 0 2 0
// is written as 0 1 0.
TEST(Writer, Cylinders) {
  const Zel4x4Matrix mirror = Mirror();
  auto cylinder = [](ZelVrmlOptions& w) {
    float a[] = {0, 2, 0}, b[] = {3, 0, 0}, c[] = {0, 0, 1}, origin[] = {1, 2, 3};
    w.Make3DCylinderGP(a, b, c, 4.5f, 0.25f, origin);
  };
  // Starts with the brace that closes the MatrixTransform. Radius and height come from the
  // arguments alone, not from the lengths of the axes.
  const std::string cylinderText = "\t}\n\tCylinder {\n\t\tradius 0.25\n\t\theight 4.5\n\t}\n";
  RunTable({
      {"positive orientation", cylinder,
       "\tMatrixTransform  {\n\tmatrix \t"
       "\t\t\t1 0 0 0\n\t\t\t0 1 0 0\n\t\t\t0 0 1 0\n\t\t\t1 2 3 1\n" +
           cylinderText},
      {"negative orientation",
       [&](ZelVrmlOptions& w) {
         // The mirror makes the total orientation negative, so b and c change places to make it
         // positive again: the first row is 0 0 1 and the third 1 0 0. The matrix is left pushed,
         // which doesn't stop the file from closing properly.
         w.PushMatrix(&mirror);
         cylinder(w);
       },
       kMirrorText +
           "\tMatrixTransform  {\n\tmatrix \t"
           "\t\t\t0 0 1 0\n\t\t\t0 1 0 0\n\t\t\t1 0 0 0\n\t\t\t1 2 3 1\n" +
           cylinderText},
      {"mirrored axes under a mirror",
       [&](ZelVrmlOptions& w) {
         w.PushMatrix(&mirror);
         // With b turned round the axes are already mirrored. Together with the pushed mirror the
         // total is positive, so nothing is swapped.
         float a[] = {0, 2, 0}, b[] = {-3, 0, 0}, c[] = {0, 0, 1}, origin[] = {1, 2, 3};
         w.Make3DCylinderGP(a, b, c, 4.5f, 0.25f, origin);
       },
       kMirrorText +
           "\tMatrixTransform  {\n\tmatrix \t"
           "\t\t\t-1 0 0 0\n\t\t\t0 1 0 0\n\t\t\t0 0 1 0\n\t\t\t1 2 3 1\n" +
           cylinderText},
      {"null origin",
       [](ZelVrmlOptions& w) {
         // Without an origin the whole cylinder is left out, not placed at 0 0 0.
         float a[] = {0, 1, 0};
         w.Make3DCylinderGP(a, a, a, 1, 1, nullptr);
       },
       ""},
  });
}

// The radius can be read before any cylinder was saved and is then 1. The last constructor
// argument is what EdgeToSave returns.
TEST(Writer, CylinderRadiusStartsDefined) {
  TempFolder folder;
  // Declared after the folder, so the writer closes its file before the folder is removed.
  ZelVrmlOptions writer(nullptr, folder.File("r.wrl"), 1);
  EXPECT_EQ(writer.GetCylinderRay(), 1.0f);
  writer.SaveCylinderRay(2.5f);
  EXPECT_EQ(writer.GetCylinderRay(), 2.5f);
  EXPECT_EQ(writer.EdgeToSave(), 1);
}

// Face sets whose index lists are a large part of an output block, placed
// so that the block fills up before, inside and after the coordinate list:
// the normal indices, equal to the coordinate indices, are the same text, and
// a list that differs from them is written on its own.
TEST(Writer, LargeFaceSetIsComplete) {
  const float marker[] = {1.25f, 1.25f, 1.25f};
  const std::string markerLine = "\t\t 1.25 1.25 1.25,\n";  // 19 bytes; a block is 256 KiB
  struct Row {
    const char* name;
    // At 19 bytes each, 11000 markers take 209000 of the 262144 bytes of a block, leaving about 53
    // KB, so it fills up inside the coordinate list. With 8000 markers about 110 KB are left, and
    // it fills up inside the normal list.
    int markersBefore;
    int triangles;  // 5000 give about 80 KB of index text per list
    // Set to 1, every vertex gets normal 0. The two index lists then differ, and the normal list
    // can't be a repeat of the coordinate text.
    int normalIndexIsZero;
  } rows[] = {
      {"per-vertex normals", 0, 5000, 0},
      {"block full inside the coordinate list", 11000, 5000, 0},
      {"block full inside the normal list", 8000, 5000, 0},
      {"coordinate list longer than a block", 0, 20000, 0},
      {"one normal for all", 11000, 5000, 1},
  };
  for (const Row& row : rows) {
    // A fan of n triangles has n + 2 vertices. Their values don't matter, since the shared lists
    // mode writes only the indices.
    std::vector<float> vertices(3 * static_cast<size_t>(row.triangles + 2), 0.5f);
    std::string triples, flatTriples;
    // A fan around vertex 0: the triples 0, i + 1, i + 2.
    for (int i = 0; i < row.triangles; ++i) {
      char line[64];
      // For i = 0 this gives 0,1,2 and for i = 1 it gives 0,2,3, the order in which the writer
      // splits a fan.
      std::snprintf(line, sizeof line, " %d,%d,%d,-1,\n", 0, i + 1, i + 2);
      triples += line;
      flatTriples += " 0,0,0,-1,\n";
    }
    std::vector<float> markers;
    std::string prefix;
    if (row.markersBefore > 0) {
      for (int i = 0; i < row.markersBefore; ++i) markers.insert(markers.end(), marker, marker + 3);
      prefix = "Coordinate3 {\n\tpoint\t[\n";
      for (int i = 0; i < row.markersBefore; ++i) prefix += markerLine;
      prefix += "\t\t]}\nPointSet {\n\tstartIndex 0\n\tnumPoints " +
                std::to_string(row.markersBefore) + "\n}\n";
    }
    std::string text = Write([&](ZelVrmlOptions& w) {
      // With no markers the count is 0 and nothing is written, which matches the empty prefix.
      w.Make3DMarkerGP(markers.data(), row.markersBefore);
      ASSERT_EQ(w.InitGL(vertices.data(), static_cast<int>(vertices.size()), kSquareNormals, 12,
                         row.triangles),
                1);
      for (int i = 0; i < row.triangles + 2; ++i) w.Fan(i, row.normalIndexIsZero ? 0 : i);
      w.Reset();
      w.Free();
    });
    const std::string expected = prefix + "IndexedFaceSet {\n\tcoordIndex [" + triples +
                                 "]\n\tnormalIndex [" +
                                 (row.normalIndexIsZero ? flatTriples : triples) + "]\n}";
    // Compared as a plain condition so that a failure names the case without printing texts of
    // several hundred kilobytes.
    EXPECT_TRUE(text == expected) << "case: " << row.name;
  }
}

// Output far larger than one block keeps every character in order.
TEST(Writer, LargeOutputIsComplete) {
  std::vector<float> points;
  std::string expected = "Coordinate3 {\n\tpoint\t[\n";
  // Enough for more than 1 MB of text, so several blocks of 256 KiB are filled and written.
  const int kPoints = 60000;
  for (int i = 0; i < kPoints; ++i) {
    // The same float values go to the writer and into the expected text, so both print alike. The
    // minus applies to the integer i, so the first y is 0 and not -0.
    float x = i * 0.37f, y = -i / 7.0f, z = static_cast<float>(i % 13);
    points.insert(points.end(), {x, y, z});
    char line[128];
    std::snprintf(line, sizeof line, "\t\t %g %g %g,\n", x, y, z);
    expected += line;
  }
  expected +=
      "\t\t]}\nPointSet {\n\tstartIndex 0\n\tnumPoints " + std::to_string(kPoints) + "\n}\n";
  EXPECT_EQ(Write([&](ZelVrmlOptions& w) { w.Make3DMarkerGP(points.data(), kPoints); }), expected);
}
