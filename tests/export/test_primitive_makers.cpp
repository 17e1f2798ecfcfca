// Primitive makers: one primitive at a time written through its maker with a
// real writer, compared as whole texts.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "export/makers.h"
#include "platform/font.h"
#include "platform/primitives.h"
#include "tests/export/makers_harness.h"

namespace {

using namespace makers_test;

// A unit square: 0 (0,0), 1 (1,0), 2 (0,1), 3 (1,1).
const float kSquare[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const float kSquareNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const float kUp[] = {0, 0, 1};
const char* const kSquarePoints[] = {"0 0 0", "1 0 0", "0 1 0", "1 1 0"};

// The closing brackets are added by hand after Points(), because the face and marker texts end the
// coordinate list this way, while the line cases put LineSet() directly after Points().
const std::string kSquareVertexList = Points({"0 0 0", "1 0 0", "0 1 0", "1 1 0"}) + "\t\t]}\n";
const std::string kSquareNormalList = Normals({"0 0 1", "0 0 1", "0 0 1", "0 0 1"});

// Runs of a face: strips, fans and loose triangles, as float offsets.
struct Runs {
  // The strips lie end to end in strips, and stripCounts gives the number of vertices of each;
  // fans work the same way, and triangles holds three offsets per triangle. An offset is three
  // times the vertex index, so 9 means vertex 3. The cases fill these fields by position, so their
  // order matters.
  std::vector<int> strips, stripCounts, fans, fanCounts, triangles;
};

// The face gets the number of strips and fans, not of their offsets, and the loose triangles as
// size / 3. The temporary Runs of a case lives until the end of its full expression, so the offset
// arrays outlast the Write call around it.
ZelGraphicPrimitive* Face(Owned& own, const Runs& r) {
  return own(new Zel3DFaceGP(
      kSquare, 12, kSquareNormals, 12, r.triangles.data(), static_cast<int>(r.triangles.size() / 3),
      r.strips.data(), static_cast<int>(r.stripCounts.size()), r.stripCounts.data(), r.fans.data(),
      static_cast<int>(r.fanCounts.size()), r.fanCounts.data(), nullptr, 0, 0));
}

// One normal stands for the whole face, so no length of a normal array is passed, and the normal
// indices expected from it are 0.
ZelGraphicPrimitive* Planar(Owned& own, const Runs& r) {
  return own(new Zel3DPlanarFaceGP(
      kSquare, 12, kUp, r.triangles.data(), static_cast<int>(r.triangles.size() / 3),
      r.strips.data(), static_cast<int>(r.stripCounts.size()), r.stripCounts.data(), r.fans.data(),
      static_cast<int>(r.fanCounts.size()), r.fanCounts.data(), nullptr, 0, 0));
}

// With own lists, a curved face is expected to write its vertices and normals ahead of its face
// set.
void EditMode1(ZelVrmlOptions& writer) { writer.SetEditMode(ZelVrmlOptions::kOwnLists); }
// With shared lists, a curved face writes index lists alone, which refer to lists that must
// already stand in the text.
void EditMode0(ZelVrmlOptions& writer) { writer.SetEditMode(ZelVrmlOptions::kSharedLists); }

// Face attribute lists handed to the writer; they outlive every write.
ZelGraphicAttributeSet gRed = Rgb(255, 0, 0);
// Entry 0 is hidden blue and entry 1 is visible green. The lambda sets the flag before the entry
// goes into the array; blue in a text would mean that the flag was ignored.
ZelGraphicAttributeSet gHiddenThenGreen[] = {[] {
                                               ZelGraphicAttributeSet set = Rgb(0, 0, 255);
                                               set.SetNoShow(1);
                                               return set;
                                             }(),
                                             Rgb(0, 255, 0)};

// A font that hands out a fixed outline and records what it was asked.
class FixedFont : public ZelFont {
 public:
  // The result is what GetOutline returns; a case passes 0 to play a font that fails although it
  // holds an outline.
  explicit FixedFont(ZelFontOutline outline, int result = 1)
      : outline_(std::move(outline)), result_(result) {}
  int GetOutline(int mode, int subMode, const ZelUnicodeString& text, float height,
                 const ZelTextAttributes& attributes, Zel2DBoundingBox&,
                 ZelFontOutline& outline) override {
    // The record is overwritten by each call, so it shows the last request. std::to_string prints
    // a float with six decimals, which is why 2.5 reads back as 2.500000.
    asked = std::to_string(mode) + "," + std::to_string(subMode) + "," + text.Str() + "," +
            std::to_string(height) + "," + std::to_string(attributes.size) + "," +
            std::to_string(attributes.alignment) + "," + std::to_string(attributes.minimumSize);
    // The outline is handed out even when the result is 0, so the failing case proves that the
    // maker goes by the result and not by an empty outline.
    outline = outline_;
    return result_;
  }
  std::string asked;

 private:
  ZelFontOutline outline_;
  int result_;
};

// The counts give the points of each contour and xy holds two floats per point, contour after
// contour. Nothing compares the two here, so a case can claim more points than it supplies.
ZelFontOutline Outline(std::vector<int> counts, std::vector<float> xy) {
  ZelFontOutline outline;
  // The size must be read before the next line moves the vector away.
  outline.contourCount = static_cast<int>(counts.size());
  outline.pointCounts = std::move(counts);
  outline.xy = std::move(xy);
  return outline;
}

// Ends the point list and opens the PointSet up to its count; a case appends the number and the
// closing brace.
const std::string kMarkerText = "\t\t]}\nPointSet {\n\tstartIndex 0\n\tnumPoints ";

// The write function builds its objects through the Owned it is given and returns the written
// text; name appears in the message when that text differs from expected.
struct Case {
  const char* name;
  std::function<std::string(Owned&)> write;
  std::string expected;
};

// The expected texts are put together here, while the write functions run later, one by one, in
// the test.
std::vector<Case> Cases() {
  std::vector<Case> cases;

  // Offsets 0, 3, 6, 9 are vertices 0 to 3. The first triangle is 0,1,2; the second would be
  // 1,2,3, but its last two vertices are swapped to 1,3,2 so that it turns the same way as the
  // first.
  cases.push_back(
      {"face: a strip of four gives two triangles of one winding",
       [](Owned& own) {
         return Write({Face(own, {{0, 3, 6, 9}, {4}, {}, {}, {}})}, 0, EditMode1);
       },
       kSquareVertexList + kSquareNormalList + FaceSet({"0,1,2", "1,3,2"}, {"0,1,2", "1,3,2"})});

  // The strip gives 0,1,2. The fan 0,1,3,2 gives 0,1,3 and 0,3,2, both from its first vertex. The
  // loose offsets 3, 9, 6 give 1,3,2 as they stand.
  cases.push_back(
      {"face: strips, then fans, then loose triangles in one face set",
       [](Owned& own) {
         return Write({Face(own, {{0, 3, 6}, {3}, {0, 3, 9, 6}, {4}, {3, 9, 6}})}, 0, EditMode1);
       },
       kSquareVertexList + kSquareNormalList +
           FaceSet({"0,1,2", "0,1,3", "0,3,2", "1,3,2"}, {"0,1,2", "0,1,3", "0,3,2", "1,3,2"})});

  // The first strip has two vertices and makes 2 - 2 = 0 triangles, but its two offsets must still
  // be stepped over. The second strip then starts at the third offset and gives the same triangles
  // as the strip of four alone.
  cases.push_back(
      {"face: a short strip beside a long one takes no triangle from it",
       [](Owned& own) {
         return Write({Face(own, {{0, 3, 0, 3, 6, 9}, {2, 4}, {}, {}, {}})}, 0, EditMode1);
       },
       kSquareVertexList + kSquareNormalList + FaceSet({"0,1,2", "1,3,2"}, {"0,1,2", "1,3,2"})});

  // The Material comes before it is known that no triangle follows, so it stands alone in the
  // text, with no lists and no empty face set.
  cases.push_back({"face: only short strips writes just the face's Material",
                   [](Owned& own) {
                     return Write({Face(own, {{0, 3}, {2}, {}, {}, {}})}, 0, [](ZelVrmlOptions& w) {
                       w.SetEditMode(ZelVrmlOptions::kOwnLists);
                       w.SetSurfacicRepAttrinbute(&gRed, 1);
                     });
                   },
                   Diffuse("1 0 0")});

  // The indices are the offsets divided by three, which fits a shared list that holds the same
  // vertices in the same order.
  cases.push_back({"face: shared lists index the rep's vertex list",
                   [](Owned& own) {
                     return Write({Face(own, {{0, 3, 6, 9}, {4}, {}, {}, {}})}, 0, EditMode0);
                   },
                   FaceSet({"0,1,2", "1,3,2"}, {"0,1,2", "1,3,2"})});

  // The hidden face uses up entry 0 and the second face takes entry 1, green. Were the entry not
  // used up, the second face would be hidden too and the text empty.
  cases.push_back(
      {"face not to be shown: nothing, and the next face takes the next colour",
       [](Owned& own) {
         return Write(
             {Face(own, {{}, {}, {}, {}, {0, 3, 6}}), Face(own, {{}, {}, {}, {}, {0, 3, 6}})}, 0,
             [](ZelVrmlOptions& w) {
               w.SetEditMode(ZelVrmlOptions::kOwnLists);
               w.SetSurfacicRepAttrinbute(gHiddenThenGreen, 2);
             });
       },
       Diffuse("0 1 0") + kSquareVertexList + kSquareNormalList + FaceSet({"0,1,2"}, {"0,1,2"})});

  cases.push_back(
      {"planar face: one normal, every normal index 0",
       [](Owned& own) {
         return Write({Planar(own, {{0, 3, 6, 9}, {4}, {}, {}, {}})}, 0, EditMode1);
       },
       kSquareVertexList + Normals({"0 0 1"}) + FaceSet({"0,1,2", "1,3,2"}, {"0,0,0", "0,0,0"})});

  // The shared lists cover the vertices, but the planar face's normal is its own, so it is written
  // in this mode as well. The fan 0, 3, 9 gives the triangle 0,1,3.
  cases.push_back({"planar face over shared lists writes its one normal",
                   [](Owned& own) {
                     return Write({Planar(own, {{}, {}, {0, 3, 9}, {3}, {}})}, 0, EditMode0);
                   },
                   Normals({"0 0 1"}) + FaceSet({"0,1,3"}, {"0,0,0"})});

  // Offsets 0, 3, 9 pick vertices 0, 1 and 3 of the square. They are written as a new list, so the
  // line counts them 0,1,2 and not 0,1,3.
  cases.push_back({"edge: its points by offset, one open line",
                   [](Owned& own) {
                     const int offsets[] = {0, 3, 9};
                     return Write(
                         {own(new Zel3DEdgeGP(kSquare, 12, offsets, 3, nullptr, nullptr))});
                   },
                   Points({"0 0 0", "1 0 0", "1 1 0"}) + LineSet("0,1,2,-1")});

  // The internal edge has two usable points, so the empty text comes from its class and not from a
  // lack of data.
  cases.push_back({"internal smooth edge and the base primitive write nothing",
                   [](Owned& own) {
                     const int offsets[] = {0, 3};
                     return Write({own(new Zel3DInternalSmoothEdgeGP(kSquare, 12, offsets, 2,
                                                                     nullptr, nullptr)),
                                   own(new ZelGraphicPrimitive)});
                   },
                   ""});

  // With three points, type 0 pairs them up and leaves the third out of the line, though it stays
  // in the list. Type 1 joins them in order, and type 2 repeats index 0 to close the loop. Unlike
  // edges and polylines, these lines end with a comma after the -1.
  cases.push_back({"lines: segments, open strip, closed loop, empty",
                   [](Owned& own) {
                     return Write({own(new Zel3DLineGP(kSquare, 3, 0)),
                                   own(new Zel3DLineGP(kSquare, 3, 1)),
                                   own(new Zel3DLineGP(kSquare, 3, 2)), own(new Zel3DLineGP)});
                   },
                   Points({"0 0 0", "1 0 0", "0 1 0"}) + LineSet("0,1,-1,") +
                       Points({"0 0 0", "1 0 0", "0 1 0"}) + LineSet("0,1,2,-1,") +
                       Points({"0 0 0", "1 0 0", "0 1 0"}) + LineSet("0,1,2,0,-1,")});

  cases.push_back(
      {"polyline", [](Owned& own) { return Write({own(new Zel3DPolylineGP(kSquare, 4))}); },
       Points({kSquarePoints[0], kSquarePoints[1], kSquarePoints[2], kSquarePoints[3]}) +
           LineSet("0,1,2,3,-1")});

  // The last constructor argument differs, 0 and 3, yet leaves no trace in the text; just the
  // points and their number are written.
  cases.push_back({"markers: a list and a single point",
                   [](Owned& own) {
                     return Write({own(new Zel3DMarkerGP(kSquare, 2, 0)),
                                   own(new Zel3DMarkerGP(ZelMathPointf(7, 8, 9), 3))});
                   },
                   Points({"0 0 0", "1 0 0"}) + kMarkerText + "2\n}\n" + Points({"7 8 9"}) +
                       kMarkerText + "1\n}\n"});

  // The matrix rows equal b scaled from length 3 to 1, a scaled from 2 to 1, then c, with o as the
  // last row. The lengths of a and b do not reach the text; the height is the 3.0f argument.
  cases.push_back({"cylinder: placed by its axes, radius from the writer",
                   [](Owned& own) {
                     const float a[] = {0, 2, 0}, b[] = {3, 0, 0}, c[] = {0, 0, 1}, o[] = {1, 2, 3};
                     Zel3DCylinderGP* cylinder = own(new Zel3DCylinderGP(a, b, c, 3.0f, o));
                     return Write({cylinder}, 0, [&](ZelVrmlOptions& w) {
                       ZelVrmlVisit(cylinder, &w);  // before any radius was stored
                       // Write visits the cylinder again after this callback, so the text holds it
                       // twice: first with radius 1, then with the stored 0.5.
                       w.SaveCylinderRay(0.5f);
                     });
                   },
                   [] {
                     const std::string placed =
                         "\tMatrixTransform  {\n\tmatrix \t"
                         "\t\t\t1 0 0 0\n\t\t\t0 1 0 0\n\t\t\t0 0 1 0\n\t\t\t1 2 3 1\n"
                         "\t}\n\tCylinder {\n\t\tradius ";
                     return placed + "1\n\t\theight 3\n\t}\n" + placed + "0.5\n\t\theight 3\n\t}\n";
                   }()});

  // Types 1 and 0 become polylines over their x, y pairs. The type 2 line has three good points
  // and still gives nothing, and so does the type 0 line with no points.
  cases.push_back({"2D lines: open types as polylines at z = 0, construction lines not at all",
                   [](Owned& own) {
                     const float xy[] = {0, 0, 1, 1, 2, 0};
                     return Write({own(new Zel2DLineGP(xy, 3, 1)), own(new Zel2DLineGP(xy, 3, 2)),
                                   own(new Zel2DLineGP(xy, 2, 0)), own(new Zel2DLineGP(xy, 0, 0))});
                   },
                   Points({"0 0 0", "1 1 0", "2 0 0"}) + LineSet("0,1,2,-1") +
                       Points({"0 0 0", "1 1 0"}) + LineSet("0,1,-1")});

  // Contour one takes the first two points and contour two the next three. The coordinates are
  // written as the font gave them, not scaled by the height of 5.
  cases.push_back(
      {"2D text: one open polyline per contour",
       [](Owned& own) {
         FixedFont* font = own(new FixedFont(Outline({2, 3}, {0, 0, 1, 0, 0, 1, 1, 1, 1, 2})));
         return Write({own(new Zel2DGeometricTextGP(ZelUnicodeString("Hi"), 5.0f, font))});
       },
       Points({"0 0 0", "1 0 0"}) + LineSet("0,1,-1") + Points({"0 1 0", "1 1 0", "1 2 0"}) +
           LineSet("0,1,2,-1")});

  // After the first contour two of the four points are left, fewer than the five claimed, so that
  // contour is dropped. The third asks for a single point but is not tried, since its place in xy
  // is no longer known.
  cases.push_back(
      {"2D text: an outline claiming more points than it holds ends there",
       [](Owned& own) {
         FixedFont* font = own(new FixedFont(Outline({2, 5, 1}, {0, 0, 1, 0, 0, 1, 1, 1})));
         return Write({own(new Zel2DGeometricTextGP(ZelUnicodeString("Hi"), 5.0f, font))});
       },
       Points({"0 0 0", "1 0 0"}) + LineSet("0,1,-1")});

  cases.push_back({"2D text without a font or without an outline writes nothing",
                   [](Owned& own) {
                     FixedFont* failing = own(new FixedFont(Outline({2}, {0, 0, 1, 0}), 0));
                     return Write(
                         {own(new Zel2DGeometricTextGP(ZelUnicodeString("Hi"), 5.0f, nullptr)),
                          own(new Zel2DGeometricTextGP(ZelUnicodeString("Hi"), 5.0f, failing))});
                   },
                   ""});

  return cases;
}

TEST(PrimitiveMakers, WriteWholeTexts) {
  for (const Case& c : Cases()) {
    // A new Owned per case keeps the objects of one case out of the next.
    Owned own;
    EXPECT_EQ(c.expected, c.write(own)) << "case: " << c.name;
  }
}

TEST(PrimitiveMakers, TextAsksTheFontForStrokesWithTheDefaultRecord) {
  Owned own;
  // An empty outline is enough, since this test looks at the request and ignores the written text.
  FixedFont* font = own(new FixedFont(Outline({}, {})));
  Write({own(new Zel2DGeometricTextGP(ZelUnicodeString("Zel"), 2.5f, font))});
  EXPECT_EQ("2,0,Zel,2.500000,10.000000,3,-10000.000000", font->asked);
}

// A planar fan of many vertices is written whole: its index buffers are sized
// for the n - 2 triangles it makes, not for n (n - 2), which for this fan is
// more than any index buffer may hold.
TEST(PrimitiveMakers, LargePlanarFanIsWrittenWhole) {
  // The fan makes 29998 triangles, that is 89994 corner indices, while n (n - 2) would be
  // 899940000.
  constexpr int kVertices = 30000;
  std::vector<float> ring;
  std::vector<int> fan;
  for (int i = 0; i < kVertices; ++i) {
    const double angle = 6.283185307179586 * i / kVertices;
    ring.insert(ring.end(),
                {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0.0f});
    // Fan entries are float offsets, so vertex i is entered as 3 * i.
    fan.push_back(3 * i);
  }
  const int fanCounts[] = {kVertices};
  Owned own;
  const std::string text =
      Write({own(new Zel3DPlanarFaceGP(ring.data(), 3 * kVertices, kUp, nullptr, 0, nullptr, 0,
                                       nullptr, fan.data(), 1, fanCounts, nullptr, 0, 0))},
            0, EditMode1);
  // The first two triangles show that the fan turns around vertex 0, and their position is where
  // the count below starts.
  const size_t faceSet = text.find("IndexedFaceSet {\n\tcoordIndex [ 0,1,2,-1,\n 0,2,3,-1,\n");
  const size_t normalIndex = text.find("\tnormalIndex [ 0,0,0,-1,\n");
  ASSERT_NE(std::string::npos, faceSet);
  ASSERT_NE(std::string::npos, normalIndex);
  int triangles = 0;
  // Each triangle in coordIndex ends with this mark. The count stops at normalIndex, whose entries
  // end the same way and would double it; when no mark is left, npos also ends the loop.
  for (size_t at = text.find(",-1,\n", faceSet); at < normalIndex; at = text.find(",-1,\n", at + 1))
    ++triangles;
  EXPECT_EQ(kVertices - 2, triangles);
  // The last triangle joins vertices n - 2 and n - 1 and is followed at once by the closing
  // bracket, so the list is not cut short.
  EXPECT_NE(std::string::npos, text.find(" 0,29998,29999,-1,\n]\n\tnormalIndex"));
}

// A pipe's computed geometry becomes one face set of its strips: as many
// triangles as its strips make, with its own lists in edit mode 1.
TEST(PrimitiveMakers, CurvedPipeWritesItsStrips) {
  Owned own;
  const float axis[] = {0, 0, 0, 0, 0, 10, 5, 0, 10};
  Zel3DCurvedPipeGP* pipe = own(new Zel3DCurvedPipeGP(axis, 3, 1.0f, 5));
  int flags, vertexFloats, normalFloats, triangleCount, stripCount, fanCount;
  const float *vertices, *normals;
  const int *triangles, *strips, *stripCounts, *fans, *fanCounts;
  // The expected number comes from the pipe's own geometry, so the test does not depend on how
  // finely the pipe is divided.
  pipe->Get(flags, vertices, vertexFloats, normals, normalFloats, triangles, triangleCount, strips,
            stripCount, stripCounts, fans, fanCount, fanCounts);
  int expectedTriangles = 0;
  // A run of n vertices makes n - 2 triangles. Loose triangles are not added, so the sum is right
  // just for a pipe built from strips and fans.
  for (int i = 0; i < stripCount; ++i) expectedTriangles += stripCounts[i] - 2;
  for (int i = 0; i < fanCount; ++i) expectedTriangles += fanCounts[i] - 2;
  // Clear gets back the pointers that Get filled in, so the counts have to be summed before this
  // call.
  Zel3DBoundingGP::Clear(flags, vertices, vertexFloats, normals, normalFloats, triangles,
                         triangleCount, strips, stripCount, stripCounts, fans, fanCount, fanCounts);
  // Without this check, a pipe with no geometry would pass by comparing zero with zero.
  ASSERT_GT(expectedTriangles, 0);

  const std::string text = Write({pipe}, 0, EditMode1);
  EXPECT_EQ(0u, text.find("Coordinate3 {\n"));
  const size_t faceSet = text.find("IndexedFaceSet {\n\tcoordIndex [");
  const size_t normalIndex = text.find("\tnormalIndex [");
  ASSERT_NE(std::string::npos, faceSet);
  ASSERT_NE(std::string::npos, normalIndex);
  int written = 0;
  for (size_t at = text.find(",-1,\n", faceSet); at < normalIndex; at = text.find(",-1,\n", at + 1))
    ++written;
  EXPECT_EQ(expectedTriangles, written);

  // An axis of one repeated point has no geometry: nothing is written.
  const float still[] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ("", Write({own(new Zel3DCurvedPipeGP(still, 2, 1.0f, 5))}, 0, EditMode1));
}

}  // namespace
