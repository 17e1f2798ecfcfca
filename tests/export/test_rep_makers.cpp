// Rep makers: small scenes of reps written through their makers, compared as
// whole texts.
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/makers.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "tests/export/makers_harness.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The Clang test sits in
// a nested #if because a compiler without __has_feature could not parse it as part of one
// condition.
#define ZEL_TEST_WITH_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_TEST_WITH_LSAN 1
#endif
#endif
#ifdef ZEL_TEST_WITH_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace makers_test;

// Vertices 0, 1 and 2 of the unit square below, nine floats in all.
const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const float kTriangleNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
const float kUp[] = {0, 0, 1};
// Float offsets of vertices 0, 1 and 2. As one loose triangle they give the same 0,1,2 as the
// strip of three; the lookup test also uses the first two as an edge.
const int kLoose[] = {0, 3, 6};
const int kStrip3[] = {0, 3, 6};
const int kCount3[] = {3};
// A unit square: 0 (0,0), 1 (1,0), 2 (0,1), 3 (1,1).
const float kSquare[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const float kSquareNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};

// --- Objects -----------------------------------------------------------------

ZelGraphicPrimitive* Polyline(Owned& own) {
  const float points[] = {0, 0, 0, 1, 0, 0};
  return own(new Zel3DPolylineGP(points, 2));
}

// A face of one loose triangle with a normal per vertex.
ZelGraphicPrimitive* TriangleFace(Owned& own) {
  // Both lengths count floats, nine for three vertices, while the 1 after kLoose counts triangles.
  // There are no strips or fans.
  return own(new Zel3DFaceGP(kTriangle, 9, kTriangleNormals, 9, kLoose, 1, nullptr, 0, nullptr,
                             nullptr, 0, nullptr, nullptr, 0, 0));
}

// A planar face of one strip of three vertices.
ZelGraphicPrimitive* PlanarTriangle(Owned& own, const float* vertices = kTriangle,
                                    int floatCount = 9, const int* strip = kStrip3) {
  // The strip has to hold exactly three offsets, since kCount3 is its length. A caller can pass
  // the whole square and another strip to get either half of it.
  return own(new Zel3DPlanarFaceGP(vertices, floatCount, kUp, nullptr, 0, strip, 1, kCount3,
                                   nullptr, 0, nullptr, nullptr, 0, 0));
}

// The curves made here share one shape, the segment from (0,0,0) to (1,0,0), so a text tells them
// apart by colour and DEF name.
Zel3DCurveRep* Curve(Owned& own, ZelGraphicAttributeSet colour) {
  Zel3DCurveRep* rep = own(new Zel3DCurveRep);
  rep->AddPrimitive(Polyline(own));
  rep->SetGraphicAttributeSet(colour);
  return rep;
}

ZelGraphicAttributeSet Hidden() {
  ZelGraphicAttributeSet set;
  set.SetNoShow(1);
  return set;
}

// The lower side of the square, from vertex 0 to vertex 1.
Zel3DEdgeGP* SquareEdge(Owned& own) {
  const int offsets[] = {0, 3};
  return own(new Zel3DEdgeGP(kSquare, 12, offsets, 2, nullptr, nullptr));
}

// A surface with one triangle face, an edge, a hidden internal edge, and
// elements of types 8 and 1 (added in this order, written by type).
ZelSurfacicRep* SurfaceWithEdges(Owned& own) {
  ZelSurfacicRep* rep = own(new ZelSurfacicRep);
  ZelGraphicAttributeSet red = Rgb(255, 0, 0);
  rep->AddGeomFace(TriangleFace(own), &red);
  rep->AddGeomEdge(SquareEdge(own));
  const int offsets[] = {0, 3};
  // The hidden edge covers the same two points as the visible one, so if it were written, a second
  // line set would appear in the text.
  rep->AddGeomEdge(own(new Zel3DInternalSmoothEdgeGP(kSquare, 12, offsets, 2, nullptr, nullptr)));
  // The marker of type 8 is added before the line of type 1, so a writer that went by the order of
  // adding would fail the edge case.
  rep->AddGeomElt(8, own(new Zel3DMarkerGP(ZelMathPointf(2, 2, 2), 0)));
  const float line[] = {0, 0, 0, 0, 0, 1};
  rep->AddGeomElt(1, own(new Zel3DLineGP(line, 2, 1)));
  return rep;
}

// The marker of type 8 is added before the edge of type 0, yet the expected texts have the edge
// first. The flags decide whether the rep's green or the writer's edge colour is used.
ZelMonoWireRep* Wire(Owned& own, unsigned inheritance) {
  ZelMonoWireRep* rep = own(new ZelMonoWireRep);
  rep->SetGraphicAttributeSet(Rgb(0, 255, 0));
  rep->SetInheritanceFlags(inheritance);
  rep->AddGeomElt(8, own(new Zel3DMarkerGP(ZelMathPointf(2, 2, 2), 0)));
  rep->AddGeomElt(0, SquareEdge(own));
  return rep;
}

// --- Expected texts ------------------------------------------------------------

const std::string kUnknown = ShapeHints("UNKNOWN_SHAPE_TYPE");
const std::string kPolyline = Points({"0 0 0", "1 0 0"}) + LineSet("0,1,-1");
const std::string kTriangleFace = Points({"0 0 0", "1 0 0", "0 1 0"}) + "\t\t]}\n" +
                                  Normals({"0 0 1", "0 0 1", "0 0 1"}) +
                                  FaceSet({"0,1,2"}, {"0,1,2"});
// The same triangle as kTriangleFace, but with one normal in the list and 0 for its three normal
// indices.
const std::string kPlanarTriangle = Points({"0 0 0", "1 0 0", "0 1 0"}) + "\t\t]}\n" +
                                    Normals({"0 0 1"}) + FaceSet({"0,1,2"}, {"0,0,0"});
// The edge Material expected in front of edges when no rep imposes a colour on them.
const std::string kEdgeColour = "Material {\ndiffuseColor 0.25 0.5 0.75 \n}\n";
const std::string kSquareEdge = Points({"0 0 0", "1 0 0"}) + LineSet("0,1,-1");
const std::string kMarker =
    Points({"2 2 2"}) + "\t\t]}\nPointSet {\n\tstartIndex 0\n\tnumPoints 1\n}\n";

// The shape hints stand outside the DEF, so a later USE needs them again. The named Separator
// holds the colour, and a second one inside it holds the geometry.
std::string CurveText(const char* name, const char* rgb) {
  return kUnknown + Def(name) + Sep(Diffuse(rgb) + Sep(kPolyline));
}

// The caller supplies the rows with their exact spacing, which is uneven: in the expected texts
// the third and fourth rows start with a blank. Whole texts are compared, so a changed blank
// fails.
std::string Matrix(const char* rows) {
  return std::string("\nMatrixTransform { matrix\n ") + rows + "}\n";
}

// The same pattern as for the primitives: write builds a scene in the given Owned and returns its
// text, to be compared with expected.
struct Case {
  const char* name;
  std::function<std::string(Owned&)> write;
  std::string expected;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;

  // The children are red, null and green. The red curve is written, the null ends the list, and so
  // the green curve is left out. The translation 1 2 3 fills the last matrix row, and the bag
  // itself gets no DEF name.
  cases.push_back(
      {"bag with a matrix stops at its null child",
       [](Owned& own) {
         Zel3DBagRep* bag = own(new Zel3DBagRep);
         bag->SetMatrix(Zel4x4Matrix(ZelMathVectorf(1, 2, 3)));
         bag->AddChild(Curve(own, Rgb(255, 0, 0)));
         bag->AddChild(nullptr);
         bag->AddChild(Curve(own, Rgb(0, 255, 0)));
         return Write({bag});
       },
       Sep(Matrix("1 0 0 0\n0 1 0 0\n 0 0 1 0\n 1 2 3 1\n") + CurveText("_1", "1 0 0"))});

  {
    const std::string surface = [](const char* name) {
      return ShapeHints("SOLID") + Def(name) + Sep(Sep(Diffuse("0 0 1") + kPlanarTriangle));
    }("_1");
    const std::string mirrored =
        ShapeHints("SOLID") + Def("_1i") + Sep(Sep(Diffuse("0 0 1") + kPlanarTriangle));
    // The surface is written as _1, then twice under the mirror as _1i, once in full and once as
    // USE. The last visit is outside the mirror again and goes back to _1. A single name would not
    // do, since the mirrored copy is kept apart by its suffix.
    cases.push_back({"a shared surface under a mirror gets a second DEF name",
                     [](Owned& own) {
                       ZelSurfacicRep* rep = own(new ZelSurfacicRep);
                       ZelGraphicAttributeSet solid = Rgb(0, 0, 255);
                       // Type 3 is what gives SOLID in the shape hints; the surfaces that set no
                       // type expect UNKNOWN_SHAPE_TYPE.
                       solid.SetType(3);
                       rep->AddGeomFace(PlanarTriangle(own), &solid);
                       Zel3DBagRep* mirror = own(new Zel3DBagRep);
                       // The x axis is turned round and the others kept, so the determinant is -1
                       // and the matrix mirrors.
                       mirror->SetMatrix(
                           Zel4x4Matrix(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0),
                                        ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 0, 0)));
                       mirror->AddChild(rep);
                       mirror->AddChild(rep);
                       return Write({rep, mirror, rep});
                     },
                     surface +
                         Sep(Matrix("-1 0 0 0\n0 1 0 0\n 0 0 1 0\n 0 0 0 1\n") + mirrored +
                             ShapeHints("SOLID") + Use("_1i")) +
                         ShapeHints("SOLID") + Use("_1")});
  }

  // The primitives are added as line, face, null. Going from the last, the null is passed over
  // without ending the list, unlike in a bag; then comes the face with a diffuse colour and the
  // line with an emissive one.
  cases.push_back({"custom rep writes its primitives from the last, lines emissive",
                   [](Owned& own) {
                     Zel3DCustomRep* custom = own(new Zel3DCustomRep);
                     const float line[] = {0, 0, 0, 0, 0, 1};
                     custom->AddPrimitive(own(new Zel3DLineGP(line, 2, 0)), Rgb(0, 255, 0));
                     custom->AddPrimitive(TriangleFace(own), Rgb(0, 0, 255));
                     custom->AddPrimitive(nullptr, Rgb(1, 1, 1));
                     return Write({custom});
                   },
                   Def("_1") + Sep(Diffuse("0 0 1") + Sep(kTriangleFace) + Emissive("0 1 0") +
                                   Sep(Points({"0 0 0", "0 0 1"}) + LineSet("0,1,-1,")))});

  // The bag's colour wins: 128 / 255 gives 0.501961, and neither the custom rep's yellow nor the
  // polyline's green appears. The curve after the bag has its own red Material, which shows that
  // the imposed colour ended with the bag.
  cases.push_back(
      {"nested imposed colours: one Material at the outermost rep",
       [](Owned& own) {
         Zel3DBagRep* bag = own(new Zel3DBagRep);
         bag->SetGraphicAttributeSet(Rgb(255, 128, 0));
         bag->SetInheritanceFlags(ZelRep::kInheritColor);
         Zel3DCustomRep* custom = own(new Zel3DCustomRep);
         custom->SetGraphicAttributeSet(Rgb(255, 255, 0));
         custom->SetInheritanceFlags(ZelRep::kInheritColorAll);
         custom->AddPrimitive(Polyline(own), Rgb(0, 255, 0));
         bag->AddChild(custom);
         return Write({bag, Curve(own, Rgb(255, 0, 0))});
       },
       Sep(Diffuse("1 0.501961 0") + Def("_1") + Sep(Sep(kPolyline))) + CurveText("_2", "1 0 0")});

  // The levels differ in colour, so the lone red curve shows which was taken. The other two use up
  // no DEF name.
  cases.push_back({"three-level LOD writes its first level only",
                   [](Owned& own) {
                     Zel3DLodRep* lod = own(new Zel3DLodRep);
                     lod->AddLevel(Curve(own, Rgb(255, 0, 0)), 0.1f);
                     lod->AddLevel(Curve(own, Rgb(0, 255, 0)), 1.0f);
                     lod->AddLevel(Curve(own, Rgb(0, 0, 255)), 10.0f);
                     return Write({lod});
                   },
                   CurveText("_1", "1 0 0")});

  // With no shared lists, both faces carry their own vertices and normals, each after its own
  // Material. They stand together in one inner Separator.
  cases.push_back(
      {"surface of planar faces without a vertex buffer",
       [](Owned& own) {
         ZelSurfacicRep* surface = own(new ZelSurfacicRep);
         ZelGraphicAttributeSet red = Rgb(255, 0, 0), green = Rgb(0, 255, 0);
         surface->AddGeomFace(PlanarTriangle(own), &red);
         surface->AddGeomFace(PlanarTriangle(own), &green);
         return Write({surface});
       },
       kUnknown + Def("_1") +
           Sep(Sep(Diffuse("1 0 0") + kPlanarTriangle + Diffuse("0 1 0") + kPlanarTriangle))});

  // The transparent flag adds the line with 0.5, so this Material is spelled out instead of coming
  // from Diffuse().
  cases.push_back(
      {"surface of a curved face without a vertex buffer",
       [](Owned& own) {
         ZelSurfacicRep* surface = own(new ZelSurfacicRep);
         ZelGraphicAttributeSet red = Rgb(255, 0, 0);
         red.SetTransparent(1);
         surface->AddGeomFace(TriangleFace(own), &red);
         return Write({surface});
       },
       kUnknown + Def("_1") +
           Sep(Sep("Material {\ndiffuseColor 1 0 0\ntransparency 0.5\n}\n" + kTriangleFace))});

  // The faces are added green, blue, red and written blue, green, red, each with its own colour. A
  // planar face replaces the current Normal list by a single normal, so a curved face after it
  // could not index the shared normals.
  cases.push_back(
      {"vertex buffer: shared lists, curved face before the planar ones",
       [](Owned& own) {
         ZelSurfacicRep* surface = own(new ZelSurfacicRep);
         ZelVizVertexBuffer* buffer = own(new ZelVizVertexBuffer(kSquare, 4, kSquareNormals, 4));
         surface->SetVertexBuffer(buffer);
         const int lower[] = {0, 3, 6}, upper[] = {3, 9, 6};
         ZelGraphicAttributeSet red = Rgb(255, 0, 0), green = Rgb(0, 255, 0), blue = Rgb(0, 0, 255);
         // Planar faces take no buffer but are built on kSquare, whose vertices match the
         // buffer's, so offset / 3 is also the index into the shared list.
         surface->AddGeomFace(PlanarTriangle(own, kSquare, 12, lower), &green);
         surface->AddGeomFace(
             own(new Zel3DFaceGP(buffer, upper, 1, nullptr, 0, nullptr, nullptr, 0, nullptr)),
             &blue);
         surface->AddGeomFace(PlanarTriangle(own, kSquare, 12, upper), &red);
         return Write({surface});
       },
       kUnknown + Def("_1") +
           Sep(Sep(Points({"0 0 0", "1 0 0", "0 1 0", "1 1 0"}) + "\t\t]}\n" +
                   Normals({"0 0 1", "0 0 1", "0 0 1", "0 0 1"}) + Diffuse("0 0 1") +
                   FaceSet({"1,3,2"}, {"1,3,2"}) + Diffuse("0 1 0") + Normals({"0 0 1"}) +
                   FaceSet({"0,1,2"}, {"0,0,0"}) + Diffuse("1 0 0") + Normals({"0 0 1"}) +
                   FaceSet({"1,3,2"}, {"0,0,0"})))});

  // The attribute entries are red, hidden blue, red for the null face, and green. If the hidden or
  // the null face did not use up its entry, the last face would not come out green.
  cases.push_back(
      {"a hidden face and a missing face keep the later faces' colours",
       [](Owned& own) {
         ZelSurfacicRep* surface = own(new ZelSurfacicRep);
         ZelGraphicAttributeSet red = Rgb(255, 0, 0), green = Rgb(0, 255, 0);
         ZelGraphicAttributeSet hidden = Rgb(0, 0, 255);
         hidden.SetNoShow(1);
         surface->AddGeomFace(TriangleFace(own), &red);
         surface->AddGeomFace(TriangleFace(own), &hidden);
         surface->AddGeomFace(nullptr, &red);
         surface->AddGeomFace(PlanarTriangle(own), &green);
         return Write({surface});
       },
       kUnknown + Def("_1") +
           Sep(Sep(Diffuse("1 0 0") + kTriangleFace + Diffuse("0 1 0") + kPlanarTriangle))});

  // The edge Material follows the Separator of the faces. Then come the visible edge, the line of
  // type 1 and the marker of type 8, all in one Separator.
  cases.push_back(
      {"edges on: edge colour, edges, then elements by type",
       [](Owned& own) { return Write({SurfaceWithEdges(own)}, 1); },
       kUnknown + Def("_1") +
           Sep(Sep(Diffuse("1 0 0") + kTriangleFace) + kEdgeColour +
               Sep(kSquareEdge + Points({"0 0 0", "0 0 1"}) + LineSet("0,1,-1,") + kMarker))});

  // Turning edges off also drops the elements of types 1 and 8 and the edge Material, not just the
  // edge itself.
  cases.push_back({"edges off: faces only",
                   [](Owned& own) { return Write({SurfaceWithEdges(own)}, 0); },
                   kUnknown + Def("_1") + Sep(Sep(Diffuse("1 0 0") + kTriangleFace))});

  // The imposed green stands before the DEF, and the edge colour is then left out, as it would
  // replace the green for the lines.
  cases.push_back({"mono-wire rep imposing its colour, edges on",
                   [](Owned& own) { return Write({Wire(own, 0x004)}, 1); },
                   Diffuse("0 1 0") + Def("_1") + Sep(Sep(kSquareEdge + kMarker))});

  // With 0x404 instead of 0x004 the rep's green does not appear, and the edges take the edge
  // colour inside the named Separator.
  cases.push_back({"mono-wire rep with other flags imposes nothing",
                   [](Owned& own) { return Write({Wire(own, 0x404)}, 1); },
                   Def("_1") + Sep(kEdgeColour + Sep(kSquareEdge + kMarker))});

  // The colour and the DEF are written before it is decided that there is nothing to draw, so the
  // name _1 is taken by an empty Separator.
  cases.push_back({"mono-wire rep, edges off: an empty Separator",
                   [](Owned& own) { return Write({Wire(own, 0x004)}, 0); },
                   Diffuse("0 1 0") + Def("_1") + Sep("")});

  // The two primitives differ in axes and height, so the text shows which was used: height 3
  // belongs to the first, radius 0.75 to the second call.
  cases.push_back(
      {"cylinder rep: first primitive with the last radius",
       [](Owned& own) {
         Zel3DCylinderRep* rep = own(new Zel3DCylinderRep);
         const float a[] = {0, 2, 0}, b[] = {3, 0, 0}, c[] = {0, 0, 1}, o[] = {1, 2, 3};
         rep->AddPrimitive(own(new Zel3DCylinderGP(a, b, c, 3.0f, o)), 0.25f);
         rep->AddPrimitive(own(new Zel3DCylinderGP(b, a, c, 9.0f, o)), 0.75f);
         rep->SetGraphicAttributeSet(Rgb(255, 0, 0));
         return Write({rep});
       },
       Def("_1") +
           Sep(Diffuse("1 0 0") + Sep("\tMatrixTransform  {\n\tmatrix \t"
                                      "\t\t\t1 0 0 0\n\t\t\t0 1 0 0\n\t\t\t0 0 1 0\n\t\t\t1 2 3 1\n"
                                      "\t}\n\tCylinder {\n\t\tradius 0.75\n\t\theight 3\n\t}\n"))});

  // Lines and points are given an emissive colour, where curves and faces get a diffuse one.
  cases.push_back(
      {"line and point reps: one primitive, emissive",
       [](Owned& own) {
         ZelRep* line = own(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 2, 3)));
         line->SetGraphicAttributeSet(Rgb(255, 0, 0));
         ZelRep* point = own(new Zel3DPointRep(ZelMathPointf(4, 5, 6), 1));
         point->SetGraphicAttributeSet(Rgb(0, 255, 0));
         return Write({line, point});
       },
       Def("_1") + Sep(Emissive("1 0 0") + Sep(Points({"0 0 0", "1 2 3"}) + LineSet("0,1,-1,"))) +
           Def("_2") +
           Sep(Emissive("0 1 0") +
               Sep(Points({"4 5 6"}) + "\t\t]}\nPointSet {\n\tstartIndex 0\n\tnumPoints 1\n}\n"))});

  // The curve comes last and is still called _1, so the three empty reps before it used up no
  // name.
  cases.push_back({"reps without primitives leave no DEF behind",
                   [](Owned& own) {
                     return Write({own(new Zel3DCurveRep), own(new Zel3DCurvedPipeRep),
                                   own(new Zel3DCylinderRep), Curve(own, Rgb(255, 0, 0))});
                   },
                   CurveText("_1", "1 0 0")});

  // The second visit repeats the shape hints and refers to the name; colour and geometry are part
  // of the definition and are not written again.
  cases.push_back({"a rep met again is a USE after its shape hints",
                   [](Owned& own) {
                     Zel3DCurveRep* curve = Curve(own, Rgb(255, 0, 0));
                     return Write({curve, curve});
                   },
                   CurveText("_1", "1 0 0") + kUnknown + Use("_1")});

  // The child is handed over as pending and no separate call prepares it, so writing the rep has
  // to do that. The text is that of a bag with one child.
  cases.push_back({"Pmx rep prepares its children and writes them as a bag",
                   [](Owned& own) {
                     ZelPmxRep* pmx = own(new ZelPmxRep);
                     pmx->AddPendingChild(Curve(own, Rgb(255, 0, 0)));
                     return Write({pmx});
                   },
                   Sep(CurveText("_1", "1 0 0"))});

  // Edges are switched on, so that a hidden surface or wire rep that still wrote its edges would
  // be noticed. The last three reps are not hidden; they simply hold nothing to write.
  cases.push_back({"hidden reps, plain reps and an empty LOD write nothing",
                   [](Owned& own) {
                     Zel3DBagRep* bag = own(new Zel3DBagRep);
                     bag->AddChild(Curve(own, Rgb(255, 0, 0)));
                     bag->SetGraphicAttributeSet(Hidden());
                     Zel3DCurveRep* curve = Curve(own, Hidden());
                     ZelSurfacicRep* surface = SurfaceWithEdges(own);
                     surface->SetGraphicAttributeSet(Hidden());
                     ZelMonoWireRep* wire = Wire(own, 0);
                     wire->SetGraphicAttributeSet(Hidden());
                     Zel3DCustomRep* custom = own(new Zel3DCustomRep);
                     custom->AddPrimitive(Polyline(own), Rgb(0, 0, 0));
                     custom->SetGraphicAttributeSet(Hidden());
                     ZelRep* line =
                         own(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 2, 3)));
                     line->SetGraphicAttributeSet(Hidden());
                     return Write({bag, curve, surface, wire, custom, line, own(new ZelRep),
                                   own(new ZelGeomRep), own(new Zel3DLodRep)},
                                  1);
                   },
                   ""});

  return cases;
}

TEST(RepMakers, WriteWholeTexts) {
  for (const Case& c : Cases()) {
    // Each case gets its own Owned, so its reps are not kept for the next one.
    Owned own;
    EXPECT_EQ(c.expected, c.write(own)) << "case: " << c.name;
  }
}

// A rep tree that contains itself cannot be written out in full: the inner
// occurrence is left out instead of recursing for ever. (The reference cycle
// such a tree makes can never be freed; the leak checker is told so.)
TEST(RepMakers, ContainersThatContainThemselvesAreWrittenOnce) {
  Owned own;
  Zel3DBagRep* bag = own(new Zel3DBagRep);
  bag->AddChild(Curve(own, Rgb(255, 0, 0)));
  bag->AddChild(bag);
  Zel3DLodRep* lod = own(new Zel3DLodRep);
  // The LOD's one level is the LOD itself, so it adds nothing to the text at all.
  lod->AddLevel(lod, 0.0f);
  Zel3DBagRep* outer = own(new Zel3DBagRep);
  outer->AddChild(lod);
  outer->AddChild(bag);
#ifdef ZEL_TEST_WITH_LSAN
  // An ignored object also covers what it points to, so the curve inside the bag needs no call of
  // its own.
  __lsan_ignore_object(bag);
  __lsan_ignore_object(lod);
#endif
  // One Separator is from the outer bag and one from the bag inside it; the bag's second
  // occurrence, within itself, leaves no trace.
  EXPECT_EQ(Sep(Sep(CurveText("_1", "1 0 0"))), Write({outer}));
}

// Node bodies nested in the deepest place of a text (braces counted).
int MaxNesting(const std::string& text) {
  int depth = 0, deepest = 0;
  for (char c : text) {
    // The depth is raised before it is compared, so the brace just opened counts: "{{}}" gives 2
    // and a text without braces gives 0.
    if (c == '{') deepest = std::max(deepest, ++depth);
    if (c == '}') --depth;
  }
  return deepest;
}

// Bags keep their Separators as deep as a reader accepts the text. Deeper,
// a bag that nothing follows inside its parent is written without one (the
// same scene), so a chain of bags of any depth still reads back; bags with
// something after them keep theirs, and the text nests deeper.
TEST(RepMakers, DeepBagsStayWithinTheReaderNestingWherePossible) {
  // Bags with a Separator each fit up to here: header, bags, a curve.
  const int fitting = kZelVrmlReadableNesting - 1 - kZelVrmlLeafNesting;
  // In a chain, the bags beyond the fitting number lose their Separator, so 3000 bags leave
  // exactly fitting of them. Where a curve follows the nested bag, none is flattened.
  struct Row {
    const char* name;
    int depth;
    int curveAfterEachBag;
    int flattened;  // bags written without a Separator
  } rows[] = {
      {"a chain that fits", fitting, 0, 0},
      {"a chain beyond what fits", 3000, 0, 3000 - fitting},
      {"bags followed by curves", kZelVrmlReadableNesting + 100, 1, 0},
  };
  for (const Row& row : rows) {
    Owned own;
    Zel3DBagRep* top = own(new Zel3DBagRep);
    Zel3DBagRep* bag = top;
    // The loop starts at 1 because top is already the first bag, so row.depth counts the bags
    // including it.
    for (int i = 1; i < row.depth; ++i) {
      Zel3DBagRep* child = own(new Zel3DBagRep);
      bag->AddChild(child);
      // The curve goes in after the child bag. Without the child's Separator, what is set inside
      // the child would still be in force for this curve.
      if (row.curveAfterEachBag) bag->AddChild(Curve(own, Rgb(255, 0, 0)));
      bag = child;
    }
    // The innermost bag gets a curve in each row; with a curve after each nested bag that makes
    // (depth - 1) + 1 = depth curves.
    bag->AddChild(Curve(own, Rgb(255, 0, 0)));
    // Starts at a value the check below rejects, so a callback that did not run is noticed.
    int incomplete = -1;
    // The scene is visited by hand instead of being passed to Write, because the state of the
    // writer can be read here, right after the visit.
    const std::string text = Write({}, 0, [&](ZelVrmlOptions& writer) {
      ZelVrmlVisit(top, &writer);
      incomplete = writer.IsIncomplete();
      EXPECT_EQ(writer.GetContainerDepth(), 0) << row.name << ": containers left open";
    });
    EXPECT_EQ(0, incomplete) << row.name;
    const std::string curve = CurveText("_1", "1 0 0");
    // The pattern also matches a Separator that follows a DEF, so both Separators of a curve are
    // counted.
    size_t separators = 0, curves = 0;
    for (size_t at = text.find("Separator {\n"); at != std::string::npos;
         at = text.find("Separator {\n", at + 1))
      ++separators;
    for (size_t at = text.find("IndexedLineSet"); at != std::string::npos;
         at = text.find("IndexedLineSet", at + 1))
      ++curves;
    // The curves are separate reps, so each is written in full and none turns into a USE.
    const size_t curveCount = row.curveAfterEachBag ? row.depth : 1;
    EXPECT_EQ(curves, curveCount) << row.name;
    // One Separator per bag that was not flattened, plus two for each curve: a chain that fits has
    // fitting + 2.
    EXPECT_EQ(separators, row.depth - row.flattened + 2 * curveCount) << row.name;
    if (!row.curveAfterEachBag) {
      std::string expected = curve;
      for (int i = 0; i < row.depth - row.flattened; ++i) expected = Sep(expected);
      // Compared through EXPECT_TRUE, so a failure prints the row's name instead of two texts
      // nested hundreds or thousands deep.
      EXPECT_TRUE(expected == text) << row.name << ": not the chain of Separators and the curve";
      // The header is put back in front because the texts compared here do not have it, while its
      // braces count towards what a reader has to accept.
      EXPECT_LE(MaxNesting(kHeader + text), kZelVrmlReadableNesting) << row.name;
    } else {
      // Here the limit must be passed: these bags cannot give up their Separators, so the text is
      // complete but nests too deep.
      EXPECT_GT(MaxNesting(kHeader + text), kZelVrmlReadableNesting) << row.name;
    }
  }
}

// A bag that a DEF names keeps its Separator however deep it is, and a bag
// with a matrix or a colour written without one still carries them.
TEST(RepMakers, FlattenedBagsKeepTheirMatrixAndColour) {
  Owned own;
  const int fitting = kZelVrmlReadableNesting - 1 - kZelVrmlLeafNesting;
  Zel3DBagRep* top = own(new Zel3DBagRep);
  Zel3DBagRep* bag = top;
  // This chain uses up the nesting that fits, so the bag placed inside its last one has to do
  // without a Separator.
  for (int i = 1; i < fitting; ++i) {
    Zel3DBagRep* child = own(new Zel3DBagRep);
    bag->AddChild(child);
    bag = child;
  }
  Zel3DBagRep* placed = own(new Zel3DBagRep);
  const Zel4x4Matrix move(ZelMathVectorf(1, 0, 0), ZelMathVectorf(0, 1, 0), ZelMathVectorf(0, 0, 1),
                          ZelMathVectorf(1, 2, 3));
  placed->SetMatrix(&move);
  placed->SetGraphicAttributeSet(Rgb(0, 255, 0));
  // The bag imposes its green, so the red of the curve below it is not expected anywhere in the
  // text.
  placed->SetInheritanceFlags(ZelRep::kInheritColor);
  bag->AddChild(placed);
  placed->AddChild(Curve(own, Rgb(255, 0, 0)));
  // The matrix, the colour and the curve follow one another directly in the innermost Separator,
  // with none for the placed bag. That bag is the last child of its parent, so nothing after it
  // picks up the matrix.
  std::string expected = Matrix("1 0 0 0\n0 1 0 0\n 0 0 1 0\n 1 2 3 1\n") + Diffuse("0 1 0") +
                         kUnknown + Def("_1") + Sep(Sep(kPolyline));
  for (int i = 0; i < fitting; ++i) expected = Sep(expected);
  EXPECT_TRUE(expected == Write({top})) << "the placed bag lost its matrix or colour";
}

// How many times `leafToken` is shown by a VRML text once every USE is
// replaced by what its name defines. Fails the test on a name used before
// its definition or defined twice.
long long ShownCount(const std::string& text, const std::string& leafToken) {
  // Blanks are put around the braces so that reading by whitespace yields them as tokens of their
  // own, even in "}}".
  std::string spaced;
  for (char c : text) {
    if (c == '{' || c == '}') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  std::istringstream in(spaced);
  // One frame per open brace: name is set if a DEF introduced it, and count adds up the leaves
  // shown inside so far.
  struct Frame {
    std::string name;
    long long count = 0;
  };
  // The first frame stands for the whole text and is not popped, so leaves outside all braces are
  // counted too.
  std::vector<Frame> frames(1);
  std::map<std::string, long long> defined;
  // Holds a DEF's name until the next opening brace takes it; the node type in between is skipped
  // as an ordinary token.
  std::string token, pendingName;
  while (in >> token) {
    if (token == "DEF") {
      in >> pendingName;
      if (defined.count(pendingName)) ADD_FAILURE() << pendingName << " defined twice";
    } else if (token == "USE") {
      in >> token;
      if (!defined.count(token)) ADD_FAILURE() << token << " used before its definition";
      // A USE adds the whole count of its definition, so shared trees are counted without being
      // expanded. For "DEF a X { L L } USE a" and leaf L, the definition gives 2 and the USE 2
      // more, 4 in all. After an unknown name this adds 0 and the count goes on.
      frames.back().count += defined[token];
    } else if (token == "{") {
      frames.push_back({pendingName, 0});
      pendingName.clear();
    } else if (token == "}" && frames.size() > 1) {
      const Frame done = frames.back();
      frames.pop_back();
      // The name is recorded when its body closes, so a USE inside its own definition is reported
      // as coming too early.
      if (!done.name.empty()) defined[done.name] = done.count;
      frames.back().count += done.count;
    } else if (token == leafToken) {
      // The leaf must stand as a whole token; a longer word that contains it does not count.
      ++frames.back().count;
    }
  }
  return frames.front().count;
}

// Bags that share each other over many levels: once the save has written
// more bag instances than its budget, a bag that occurs again is named and
// used, under each orientation sign and inheritance mode of its own, and the
// file still shows every instance of the leaf.
TEST(RepMakers, RepeatedBagsAreNamedBeyondTheBudget) {
  // Ten references to the level below, five times over, give 10^5 = 100000 leaves. The bag
  // instances grow as 1, 11, 111 and so on to 111111.
  constexpr int kLevels = 6, kFanout = 10;
  Owned own;
  Zel3DBagRep* level = own(new Zel3DBagRep);
  level->AddChild(Curve(own, Rgb(255, 0, 0)));
  long long leaves = 1, bagInstances = 1;
  for (int l = 1; l < kLevels; ++l) {
    Zel3DBagRep* up = own(new Zel3DBagRep);
    // The same bag is added ten times, so just six bag objects and one curve stand behind all
    // these instances.
    for (int k = 0; k < kFanout; ++k) up->AddChild(level);
    level = up;
    leaves *= kFanout;
    bagInstances = bagInstances * kFanout + 1;
  }
  // Should the budget grow beyond this scene, no bag would need a name and the checks below would
  // mean nothing; then the levels or the fanout have to grow as well.
  ASSERT_GT(bagInstances, static_cast<long long>(ZelVrmlOptions::kBagInstanceBudget));
  Zel3DBagRep* mirror = own(new Zel3DBagRep);
  // A mirror with determinant -1, as in the surface case, so the shared tree is met with the other
  // orientation sign.
  mirror->SetMatrix(Zel4x4Matrix(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0),
                                 ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 0, 0)));
  mirror->AddChild(level);
  Zel3DBagRep* imposing = own(new Zel3DBagRep);
  imposing->SetGraphicAttributeSet(Rgb(0, 0, 255));
  imposing->SetInheritanceFlags(ZelRep::kInheritColor);
  imposing->AddChild(level);

  // The size of one tree written alone is the measure for the size of the four together.
  const std::size_t oneTree = Write({level}).size();
  const std::string text = Write({level, mirror, imposing, level});
  // The tree is shown four times, plain, mirrored, under an imposed colour and plain again, so
  // 400000 curves are expected.
  EXPECT_EQ(4 * leaves, ShownCount(text, "IndexedLineSet"));
  // Written in full, the four trees would take four times one.
  EXPECT_LT(text.size(), oneTree + oneTree / 2);
  // The curve took _1, so the first bag to be named is _2. The suffix i marks the mirrored form
  // and c the one under an imposed colour; the three need separate definitions because their
  // contents are written differently.
  EXPECT_NE(std::string::npos, text.find("DEF _2 \nSeparator {")) << "bag not named";
  EXPECT_NE(std::string::npos, text.find("DEF _2i \nSeparator {")) << "mirrored bag not named";
  EXPECT_NE(std::string::npos, text.find("DEF _2c \nSeparator {"))
      << "bag under a colour not named";
}

// The colour imposed by a rep is switched off again by the same rep, also
// when it ends early with a USE.
TEST(RepMakers, ImposedColourEndsWithItsRep) {
  Owned own;
  Zel3DCustomRep* custom = own(new Zel3DCustomRep);
  custom->SetGraphicAttributeSet(Rgb(255, 0, 0));
  custom->SetInheritanceFlags(ZelRep::kInheritColor);
  // The primitive's green must not appear, since the rep imposes its red.
  custom->AddPrimitive(Polyline(own), Rgb(0, 255, 0));
  // Starts at -1, so the check for 0 also fails if the callback did not run.
  int modeAfterUse = -1;
  const std::string text = Write({custom}, 0, [&](ZelVrmlOptions& writer) {
    ZelVrmlVisit(custom, &writer);
    ZelVrmlVisit(custom, &writer);
    // Read after the second visit, which ends early with a USE. Write then visits the rep a third
    // time, which is why the expected text has two USE entries.
    modeAfterUse = writer.GetInheritanceMode();
  });
  EXPECT_EQ(0, modeAfterUse);
  const std::string once = Diffuse("1 0 0") + Def("_1") + Sep(Sep(kPolyline));
  // The imposed Material stands before the DEF and is not part of it, so it has to be repeated in
  // front of each USE.
  EXPECT_EQ(once + Diffuse("1 0 0") + Use("_1") + Diffuse("1 0 0") + Use("_1"), text);
}

// A curved pipe rep writes its pipe as a face set of its own lists, in
// the pipe's colour; the edit mode stays 1 after it.
TEST(RepMakers, CurvedPipeRepWritesItsPipe) {
  Owned own;
  Zel3DCurvedPipeRep* rep = own(new Zel3DCurvedPipeRep);
  const float axis[] = {0, 0, 0, 0, 0, 10};
  rep->AddPrimitive(own(new Zel3DCurvedPipeGP(axis, 2, 1.0f, 4)));
  rep->SetGraphicAttributeSet(Rgb(255, 0, 0));
  int editMode = -1;
  // Visited by hand so that the edit mode can be read straight after the rep has been written.
  const std::string text = Write({}, 0, [&](ZelVrmlOptions& writer) {
    ZelVrmlVisit(rep, &writer);
    editMode = writer.GetEditMode();
  });
  EXPECT_EQ(ZelVrmlOptions::kOwnLists, editMode);
  // Just the beginning is compared, up to the opening of the vertex list, as the coordinates
  // depend on how the pipe is divided. The rep sets no type and still gets SOLID hints.
  const std::string start = ShapeHints("SOLID") + Def("_1") + "Separator {\n" + Diffuse("1 0 0") +
                            "Separator {\nCoordinate3 {\n";
  EXPECT_EQ(start, text.substr(0, start.size()));
  EXPECT_NE(std::string::npos, text.find("IndexedFaceSet {"));
  // The end shows that the face set and both Separators are closed, with nothing written after
  // them.
  EXPECT_EQ("}}\n}\n", text.substr(text.size() - 5));
}

// Spheres and cones have no maker of their own: the surface maker writes
// their faces, one face set each.
TEST(RepMakers, SimpleSolidsAreWrittenAsTheirFaces) {
  Owned own;
  // Both are handled through their base class ZelSurfacicRep, which supplies the number of faces
  // to compare with.
  ZelSurfacicRep* solids[] = {
      own(new Zel3DSimpleSphereRep(ZelMathPointf(0, 0, 0), 2.0f, 4)),
      own(new Zel3DSimpleConeRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 0, 3), 1.0f, 6))};
  for (ZelSurfacicRep* solid : solids) {
    const std::string text = Write({solid});
    // A solid without faces would otherwise pass with zero face sets.
    ASSERT_GT(solid->GeomNumberOfFaces(), 0);
    size_t faceSets = 0;
    for (size_t at = text.find("IndexedFaceSet {"); at != std::string::npos;
         at = text.find("IndexedFaceSet {", at + 1)) {
      ++faceSets;
    }
    EXPECT_EQ(static_cast<size_t>(solid->GeomNumberOfFaces()), faceSets);
    // Each solid is written by a Write call of its own, so both are named _1.
    EXPECT_NE(std::string::npos, text.find(Def("_1") + "Separator {\nSeparator {\n"));
  }
}

// Every maker is registered under its own name for the class it serves, in
// the maker protocol, and its creation function makes a maker that names
// that registration.
TEST(MakerRegistrations, NamesClassesAndCreators) {
  // The served class is given twice, as a literal and by its meta object, so a class renamed on
  // one side alone fails the test.
  struct Row {
    const ZelVizBaseCodeExtensionID* id;
    const char* maker;
    const char* served;
    const ZelMetaClass* meta;  // the served class
  };
  // The names do not follow one pattern, for example ZelVrmlMaker3DLODRep serves Zel3DLodRep, so
  // they are listed in full. A new maker needs a row here to be checked.
  const Row rows[] = {
      {&ZelVrmlMaker2DGeometricTextGP::registration, "ZelVrmlMaker2DGeometricTextGP",
       "Zel2DGeometricTextGP", Zel2DGeometricTextGP::MetaObject()},
      {&ZelVrmlMaker2DLineGP::registration, "ZelVrmlMaker2DLineGP", "Zel2DLineGP",
       Zel2DLineGP::MetaObject()},
      {&ZelVrmlMaker3DBagRep::registration, "ZelVrmlMaker3DBagRep", "Zel3DBagRep",
       Zel3DBagRep::MetaObject()},
      {&ZelVrmlMaker3DCurveRep::registration, "ZelVrmlMaker3DCurveRep", "Zel3DCurveRep",
       Zel3DCurveRep::MetaObject()},
      {&ZelVrmlMaker3DCurvedPipeGP::registration, "ZelVrmlMaker3DCurvedPipeGP", "Zel3DCurvedPipeGP",
       Zel3DCurvedPipeGP::MetaObject()},
      {&ZelVrmlMaker3DCurvedPipeRep::registration, "ZelVrmlMaker3DCurvedPipeRep",
       "Zel3DCurvedPipeRep", Zel3DCurvedPipeRep::MetaObject()},
      {&ZelVrmlMaker3DCustomRep::registration, "ZelVrmlMaker3DCustomRep", "Zel3DCustomRep",
       Zel3DCustomRep::MetaObject()},
      {&ZelVrmlMaker3DCylinderGP::registration, "ZelVrmlMaker3DCylinderGP", "Zel3DCylinderGP",
       Zel3DCylinderGP::MetaObject()},
      {&ZelVrmlMaker3DCylinderRep::registration, "ZelVrmlMaker3DCylinderRep", "Zel3DCylinderRep",
       Zel3DCylinderRep::MetaObject()},
      {&ZelVrmlMaker3DEdgeGP::registration, "ZelVrmlMaker3DEdgeGP", "Zel3DEdgeGP",
       Zel3DEdgeGP::MetaObject()},
      {&ZelVrmlMaker3DFaceGP::registration, "ZelVrmlMaker3DFaceGP", "Zel3DFaceGP",
       Zel3DFaceGP::MetaObject()},
      {&ZelVrmlMaker3DInternalSmoothEdgeGP::registration, "ZelVrmlMaker3DInternalSmoothEdgeGP",
       "Zel3DInternalSmoothEdgeGP", Zel3DInternalSmoothEdgeGP::MetaObject()},
      {&ZelVrmlMaker3DLODRep::registration, "ZelVrmlMaker3DLODRep", "Zel3DLodRep",
       Zel3DLodRep::MetaObject()},
      {&ZelVrmlMaker3DLineGP::registration, "ZelVrmlMaker3DLineGP", "Zel3DLineGP",
       Zel3DLineGP::MetaObject()},
      {&ZelVrmlMaker3DLineRep::registration, "ZelVrmlMaker3DLineRep", "Zel3DLineRep",
       Zel3DLineRep::MetaObject()},
      {&ZelVrmlMaker3DMarkerGP::registration, "ZelVrmlMaker3DMarkerGP", "Zel3DMarkerGP",
       Zel3DMarkerGP::MetaObject()},
      {&ZelVrmlMaker3DPlanarFaceGP::registration, "ZelVrmlMaker3DPlanarFaceGP", "Zel3DPlanarFaceGP",
       Zel3DPlanarFaceGP::MetaObject()},
      {&ZelVrmlMaker3DPointRep::registration, "ZelVrmlMaker3DPointRep", "Zel3DPointRep",
       Zel3DPointRep::MetaObject()},
      {&ZelVrmlMaker3DPolylineGP::registration, "ZelVrmlMaker3DPolylineGP", "Zel3DPolylineGP",
       Zel3DPolylineGP::MetaObject()},
      {&ZelVrmlMakerPmxRep::registration, "ZelVrmlMakerPmxRep", "ZelPmxRep",
       ZelPmxRep::MetaObject()},
      {&ZelVrmlMakerGP::registration, "ZelVrmlMakerGP", "ZelGraphicPrimitive",
       ZelGraphicPrimitive::MetaObject()},
      {&ZelVrmlMakerMonoWireRep::registration, "ZelVrmlMakerMonoWireRep", "ZelMonoWireRep",
       ZelMonoWireRep::MetaObject()},
      {&ZelVrmlMakerRep::registration, "ZelVrmlMakerRep", "ZelRep", ZelRep::MetaObject()},
      {&ZelVrmlMakerSurfacicRep::registration, "ZelVrmlMakerSurfacicRep", "ZelSurfacicRep",
       ZelSurfacicRep::MetaObject()},
  };
  for (const Row& row : rows) {
    // EXPECT_STREQ compares the characters; comparing the pointers would depend on where the
    // literals are stored.
    EXPECT_STREQ(row.maker, row.id->GetExtensionName()) << row.maker;
    EXPECT_STREQ(row.served, row.id->GetClassName()) << row.maker;
    EXPECT_STREQ(row.meta->GetClassName(), row.id->GetClassName()) << row.maker;
    EXPECT_STREQ("ZelProtocolVrmlMaker", row.id->GetProtocolName()) << row.maker;
    // This stops the test, because the next line calls the creator.
    ASSERT_NE(nullptr, row.id->GetCreator()) << row.maker;
    // The first pair of parentheses fetches the creation function, the second calls it.
    ZelVizBaseCodeExtension* maker = row.id->GetCreator()();
    ASSERT_NE(nullptr, maker) << row.maker;
    // The address is compared, so the maker has to name this very registration and not an equal
    // copy.
    EXPECT_EQ(row.id, maker->GetID()) << row.maker;
    EXPECT_NE(nullptr, dynamic_cast<ZelProtocolVrmlMaker*>(maker)) << row.maker;
    // Looked up for nothing, a maker writes nothing and says so.
    EXPECT_EQ(0, static_cast<ZelProtocolVrmlMaker*>(maker)->MakeVrml(nullptr)) << row.maker;
    // The test holds the maker it had created and gives it up here, after the last use.
    maker->Release();
  }
}

// The lookup finds the maker of the object's own class, or of its nearest
// base class with one.
TEST(MakerRegistrations, LookupFallsBackToTheBaseClass) {
  Owned own;
  struct Row {
    ZelBaseUnknown* object;
    const ZelVizBaseCodeExtensionID* expected;
  };
  // The sphere and the ZelGeomRep have no maker of their own and fall back to those of
  // ZelSurfacicRep and ZelRep. The last three have one, and the lookup must not go past it to a
  // more general maker.
  const Row rows[] = {
      {own(new Zel3DSimpleSphereRep(ZelMathPointf(0, 0, 0), 1.0f, 3)),
       &ZelVrmlMakerSurfacicRep::registration},
      {own(new ZelGeomRep), &ZelVrmlMakerRep::registration},
      {own(new ZelPmxRep), &ZelVrmlMakerPmxRep::registration},
      {own(new Zel3DInternalSmoothEdgeGP(kSquare, 12, kLoose, 2, nullptr, nullptr)),
       &ZelVrmlMaker3DInternalSmoothEdgeGP::registration},
      {own(new Zel3DPlanarFaceGP(kTriangle, 9, kUp, kLoose, 1, nullptr, 0, nullptr, nullptr, 0,
                                 nullptr, nullptr, 0, 0)),
       &ZelVrmlMaker3DPlanarFaceGP::registration},
  };
  for (const Row& row : rows) {
    ZelVizBaseCodeExtension* ext =
        ZelVizBaseCodeExtension::GetExt(&ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID, row.object);
    ASSERT_NE(nullptr, ext) << row.expected->GetExtensionName();
    // The registration tells which maker was found, as its ID is the address of the static
    // registration object.
    EXPECT_EQ(row.expected, ext->GetID()) << row.expected->GetExtensionName();
    // The extension from GetExt is released once per row, after its ID has been compared.
    ext->Release();
  }
}

}  // namespace
