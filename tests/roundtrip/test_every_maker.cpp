// A scene that reaches every maker is saved with ZelSaveVrml and read back:
// the parser must accept the whole file without a single message, and the
// import must load it silently again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "export/makers.h"
#include "export/save.h"
#include "import/load.h"
#include "parser/node.h"
#include "platform/font.h"
#include "platform/matrix.h"
#include "platform/messages.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/viewer.h"

namespace {

// Holds the creator's reference of every object made for the scene.
class Scene {
 public:
  ~Scene() {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Release();
  }
  template <class T>
  T* Keep(T* object) {
    owned_.push_back(object);
    return object;
  }
  void Top(ZelRep* rep) { top_.push_back(rep); }
  std::vector<ZelRep*>& TopReps() { return top_; }

 private:
  std::vector<ZelBaseUnknown*> owned_;
  std::vector<ZelRep*> top_;
};

ZelGraphicAttributeSet Rgb(unsigned r, unsigned g, unsigned b) {
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(r, g, b, 255);
  return set;
}

// A unit square in the z = 0 plane as four vertices with +z normals.
const float kSquare[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const float kSquareNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const float kUp[] = {0, 0, 1};
const int kStrip[] = {0, 3, 6, 9};
const int kStripCounts[] = {4};
const int kFan[] = {0, 3, 9, 6};
const int kFanCounts[] = {4};
const int kTriangle[] = {0, 3, 6};

Zel3DFaceGP* SquareFace(Scene& s) {
  return s.Keep(new Zel3DFaceGP(kSquare, 12, kSquareNormals, 12, kTriangle, 1, kStrip, 1,
                                kStripCounts, kFan, 1, kFanCounts, nullptr, 0, 0));
}

Zel3DPlanarFaceGP* PlanarSquare(Scene& s) {
  return s.Keep(new Zel3DPlanarFaceGP(kSquare, 12, kUp, nullptr, 0, kStrip, 1, kStripCounts,
                                      nullptr, 0, nullptr, nullptr, 0, 0));
}

Zel3DEdgeGP* SquareEdge(Scene& s, ZelGraphicPrimitive* a, ZelGraphicPrimitive* b) {
  const int offsets[] = {0, 3, 9};
  return s.Keep(new Zel3DEdgeGP(kSquare, 12, offsets, 3, a, b));
}

Zel3DMarkerGP* Markers(Scene& s) {
  const float points[] = {0, 0, 0, 2, 2, 2};
  return s.Keep(new Zel3DMarkerGP(points, 2, 1));
}

// A surface with a shared vertex buffer: planar, curved, planar faces, edges
// and one element of each written type.
ZelSurfacicRep* BufferedSurface(Scene& s) {
  ZelSurfacicRep* rep = s.Keep(new ZelSurfacicRep);
  ZelVizVertexBuffer* buffer = s.Keep(new ZelVizVertexBuffer(kSquare, 4, kSquareNormals, 4));
  rep->SetVertexBuffer(buffer);
  Zel3DFaceGP* curved =
      s.Keep(new Zel3DFaceGP(buffer, nullptr, 0, kStrip, 1, kStripCounts, nullptr, 0, nullptr));
  ZelGraphicAttributeSet solid = Rgb(0, 255, 0);
  solid.SetType(3);
  rep->AddGeomFace(PlanarSquare(s), &solid);
  ZelGraphicAttributeSet blue = Rgb(0, 0, 255);
  rep->AddGeomFace(curved, &blue);
  rep->AddGeomFace(PlanarSquare(s), nullptr);
  rep->AddGeomEdge(SquareEdge(s, curved, nullptr));
  rep->AddGeomEdge(s.Keep(new Zel3DInternalSmoothEdgeGP(kSquare, 12, kStrip, 2, nullptr, nullptr)));
  rep->AddGeomElt(0, SquareEdge(s, nullptr, nullptr));
  const float line[] = {0, 0, 0, 0, 0, 5};
  rep->AddGeomElt(1, s.Keep(new Zel3DLineGP(line, 2, 1)));
  rep->AddGeomElt(2, s.Keep(new Zel3DPolylineGP(line, 2)));
  rep->AddGeomElt(8, Markers(s));
  return rep;
}

// A surface without a buffer: a face with its own lists, a face that is not
// shown, a missing face and a planar face.
ZelSurfacicRep* PlainSurface(Scene& s) {
  ZelSurfacicRep* rep = s.Keep(new ZelSurfacicRep);
  ZelGraphicAttributeSet red = Rgb(255, 0, 0);
  rep->AddGeomFace(SquareFace(s), &red);
  ZelGraphicAttributeSet hidden = Rgb(9, 9, 9);
  hidden.SetNoShow(1);
  rep->AddGeomFace(SquareFace(s), &hidden);
  rep->AddGeomFace(nullptr, &red);
  const float noNormals[] = {0, 0, 0};
  rep->AddGeomFace(s.Keep(new Zel3DFaceGP(kSquare, 12, noNormals, 0, kTriangle, 1, nullptr, 0,
                                          nullptr, nullptr, 0, nullptr, nullptr, 0, 0)),
                   nullptr);
  rep->AddGeomFace(PlanarSquare(s), nullptr);
  return rep;
}

void BuildEveryMakerScene(Scene& s) {
  // Bag with a matrix, a null child and a colour it imposes on its subtree.
  ZelSurfacicRep* shared = BufferedSurface(s);
  Zel3DBagRep* bag = s.Keep(new Zel3DBagRep);
  bag->SetMatrix(Zel4x4Matrix(ZelMathVectorf(1, 0, 0), ZelMathVectorf(0, 1, 0),
                              ZelMathVectorf(0, 0, 1), ZelMathVectorf(5, 0, 0)));
  bag->SetGraphicAttributeSet(Rgb(10, 20, 30));
  bag->SetInheritanceFlags(ZelRep::kInheritColor);
  bag->AddChild(shared);
  bag->AddChild(nullptr);
  bag->AddChild(PlainSurface(s));  // after the null child: not written
  s.Top(bag);

  // The shared surface again, plainly and under a mirror: USE, then DEF _i.
  s.Top(shared);
  Zel3DBagRep* mirror = s.Keep(new Zel3DBagRep);
  mirror->SetMatrix(Zel4x4Matrix(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0),
                                 ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 0, 0)));
  mirror->AddChild(shared);
  mirror->AddChild(shared);
  s.Top(mirror);
  s.Top(PlainSurface(s));

  // Product-structure bag whose children arrive with PrepareChildren.
  ZelPmxRep* pmx = s.Keep(new ZelPmxRep);
  Zel3DCurveRep* curve = s.Keep(new Zel3DCurveRep);
  const float loop[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  curve->AddPrimitive(s.Keep(new Zel3DLineGP(loop, 3, 2)));
  curve->SetGraphicAttributeSet(Rgb(255, 255, 0));
  pmx->AddPendingChild(curve);
  pmx->AddPendingChild(curve);  // a second occurrence: USE
  s.Top(pmx);

  // Level of detail: only the first level is written.
  Zel3DLodRep* lod = s.Keep(new Zel3DLodRep);
  Zel3DCurveRep* segments = s.Keep(new Zel3DCurveRep);
  segments->AddPrimitive(s.Keep(new Zel3DLineGP(kSquare, 4, 0)));
  lod->AddLevel(segments, 0.1f);
  lod->AddLevel(curve, 1.0f);
  lod->AddLevel(nullptr, 2.0f);
  s.Top(lod);

  s.Top(s.Keep(new Zel3DCurveRep));  // no primitives: nothing at all

  Zel3DCurvedPipeRep* pipe = s.Keep(new Zel3DCurvedPipeRep);
  const float axis[] = {0, 0, 0, 0, 0, 10, 5, 0, 15};
  pipe->AddPrimitive(s.Keep(new Zel3DCurvedPipeGP(axis, 3, 1.0f, 6)));
  s.Top(pipe);
  s.Top(s.Keep(new Zel3DCurvedPipeRep));

  Zel3DCylinderRep* cylinder =
      s.Keep(new Zel3DCylinderRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 0, 4), 0.5f, nullptr));
  s.Top(cylinder);
  s.Top(cylinder);
  s.Top(s.Keep(new Zel3DCylinderRep));

  s.Top(s.Keep(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 2, 3))));
  s.Top(s.Keep(new Zel3DLineRep(s.Keep(new Zel3DLineGP))));  // empty line
  s.Top(s.Keep(new Zel3DPointRep(ZelMathPointf(4, 5, 6), 1)));

  // Custom rep with every kind of primitive, some makers write nothing.
  Zel3DCustomRep* custom = s.Keep(new Zel3DCustomRep);
  ZelFont* font = s.Keep(new ZelStrokeFont);
  const float xy[] = {0, 0, 1, 1, 2, 0};
  const float first[] = {0, 1, 0}, second[] = {1, 0, 0}, third[] = {0, 0, 1}, origin[] = {1, 1, 1};
  custom->AddPrimitive(SquareFace(s), Rgb(255, 0, 255));
  custom->AddPrimitive(PlanarSquare(s), Rgb(0, 255, 255));
  custom->AddPrimitive(s.Keep(new Zel3DPolylineGP(kSquare, 4)), Rgb(1, 2, 3));
  custom->AddPrimitive(Markers(s), Rgb(4, 5, 6));
  custom->AddPrimitive(s.Keep(new Zel2DLineGP(xy, 3, 1)), Rgb(7, 8, 9));
  custom->AddPrimitive(s.Keep(new Zel2DLineGP(xy, 3, 2)), Rgb(7, 8, 9));
  custom->AddPrimitive(s.Keep(new Zel2DGeometricTextGP(ZelUnicodeString("Zel 1.0"), 5.0f, font)),
                       Rgb(10, 11, 12));
  custom->AddPrimitive(s.Keep(new Zel3DCylinderGP(first, second, third, 3.0f, origin)),
                       Rgb(13, 14, 15));
  custom->AddPrimitive(SquareEdge(s, nullptr, nullptr), Rgb(16, 17, 18));
  custom->AddPrimitive(s.Keep(new ZelGraphicPrimitive), Rgb(19, 20, 21));
  custom->AddPrimitive(s.Keep(new Zel3DCurvedPipeGP(axis, 2, 0.5f, 4)), Rgb(22, 23, 24));
  custom->AddPrimitive(s.Keep(new Zel3DLineGP(loop, 3, 1)), Rgb(25, 26, 27));
  s.Top(custom);

  // A custom rep imposing its colour inside a bag that imposes one as well.
  Zel3DBagRep* imposing = s.Keep(new Zel3DBagRep);
  imposing->SetGraphicAttributeSet(Rgb(200, 100, 0));
  imposing->SetInheritanceFlags(ZelRep::kInheritColorAll);
  Zel3DCustomRep* inner = s.Keep(new Zel3DCustomRep);
  inner->SetInheritanceFlags(ZelRep::kInheritColor);
  inner->AddPrimitive(s.Keep(new Zel3DPolylineGP(kSquare, 3)), Rgb(0, 0, 0));
  imposing->AddChild(inner);
  s.Top(imposing);

  ZelMonoWireRep* wire = s.Keep(new ZelMonoWireRep);
  wire->SetInheritanceFlags(0x004);
  wire->SetGraphicAttributeSet(Rgb(1, 1, 1));
  wire->AddGeomElt(0, SquareEdge(s, nullptr, nullptr));
  wire->AddGeomElt(8, Markers(s));
  s.Top(wire);

  // Simple solids have no maker of their own: written as their faces.
  s.Top(s.Keep(new Zel3DSimpleSphereRep(ZelMathPointf(0, 0, 0), 2.0f, 4)));
  s.Top(s.Keep(new Zel3DSimpleConeRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 0, 3), 1.0f, 6)));

  // Reps that write nothing: a hidden bag, a plain rep, a plain geometric rep.
  Zel3DBagRep* hidden = s.Keep(new Zel3DBagRep);
  ZelGraphicAttributeSet hiddenSet;
  hiddenSet.SetNoShow(1);
  hidden->SetGraphicAttributeSet(hiddenSet);
  hidden->AddChild(curve);
  s.Top(hidden);
  s.Top(s.Keep(new ZelRep));
  s.Top(s.Keep(new ZelGeomRep));
  s.Top(nullptr);
}

// A file name of this process in the temporary folder: test cases may run
// in parallel processes.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "every_maker_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `body` with a message handler set and returns every message the
// library reported meanwhile, one "line: text" per line (the library prints
// nothing while a handler is set).
template <class Body>
std::string Messages(Body body) {
  struct Collected {
    std::string text;
    static void Add(void* context, int, int line, const char* message) {
      static_cast<Collected*>(context)->text += std::to_string(line) + ": " + message + "\n";
    }
  } collected;
  ZelSetVrmlMessageHandler(&Collected::Add, &collected);
  body();
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  return collected.text;
}

// Reads a saved file back with the parser; returns the parser's messages.
std::string ParserMessages(const std::string& text, int& parsed) {
  return Messages([&] {
    QvDB::init();
    QvNode* root = nullptr;
    parsed = QvDB::readBuffer(text.data(), text.size(), root);
    if (root) root->unref();
  });
}

class EveryMaker : public ::testing::TestWithParam<int> {};

TEST_P(EveryMaker, SavedFileReadsBackWithoutAMessage) {
  const int saveEdges = GetParam();
  Scene scene;
  BuildEveryMakerScene(scene);
  ZelViewer viewer;
  const std::string path = TempPath(std::to_string(saveEdges) + ".wrl");
  std::vector<ZelRep*>& reps = scene.TopReps();
  ASSERT_EQ(0, ZelSaveVrml(reps.data(), static_cast<int>(reps.size()), &viewer,
                           ZelUnicodeString(path), saveEdges));
  const std::string text = ReadWhole(path);

  // Every kind of node the makers write is in the file.
  const char* expectedPieces[] = {"DEF PerspectiveCamera0", "ShapeHints",     "SOLID",
                                  "UNKNOWN_SHAPE_TYPE",     "IndexedFaceSet", "NormalBinding",
                                  "IndexedLineSet",         "PointSet",       "Cylinder {",
                                  "emissiveColor",          "USE _",          "i \n"};
  for (const char* piece : expectedPieces) {
    EXPECT_NE(std::string::npos, text.find(piece)) << "missing: " << piece;
  }

  int parsed = 0;
  EXPECT_EQ("", ParserMessages(text, parsed)) << "parser messages on the saved file";
  EXPECT_EQ(1, parsed);

  Zel3DBagRep* loaded = nullptr;
  EXPECT_EQ("", Messages([&] { loaded = ZelLoadVrml(path.c_str()); }));
  EXPECT_NE(nullptr, loaded);
  if (loaded) loaded->Release();
  std::remove(path.c_str());
}

// Coordinates that are not finite must not make the file unreadable: every
// maker that writes numbers gets infinities and NaNs.
TEST(EveryMakerNonFinite, SavedFileReadsBackWithoutAMessage) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float points[] = {nan, 0, 0, 0, inf, 0, 0, 0, -inf};
  const float normals[] = {nan, 0, 1, 0, inf, 1, 0, 0, 1};
  const int strip[] = {0, 3, 6}, stripCounts[] = {3}, offsets[] = {0, 3, 6};
  const float xy[] = {nan, 0, inf, 1};
  Scene s;
  Zel3DCustomRep* custom = s.Keep(new Zel3DCustomRep);
  custom->AddPrimitive(s.Keep(new Zel3DPolylineGP(points, 3)), Rgb(1, 2, 3));
  custom->AddPrimitive(s.Keep(new Zel3DLineGP(points, 3, 2)), Rgb(1, 2, 3));
  custom->AddPrimitive(s.Keep(new Zel3DEdgeGP(points, 9, offsets, 3, nullptr, nullptr)),
                       Rgb(1, 2, 3));
  custom->AddPrimitive(s.Keep(new Zel3DMarkerGP(points, 3, 0)), Rgb(1, 2, 3));
  custom->AddPrimitive(s.Keep(new Zel2DLineGP(xy, 2, 0)), Rgb(1, 2, 3));
  custom->AddPrimitive(s.Keep(new Zel3DFaceGP(points, 9, normals, 9, nullptr, 0, strip, 1,
                                              stripCounts, nullptr, 0, nullptr, nullptr, 0, 0)),
                       Rgb(1, 2, 3));
  custom->AddPrimitive(
      s.Keep(new Zel3DPlanarFaceGP(points, 9, normals, nullptr, 0, strip, 1, stripCounts, nullptr,
                                   0, nullptr, nullptr, 0, 0)),
      Rgb(1, 2, 3));
  const float axis[] = {nan, 1, 0}, zero[] = {0, 0, 0}, origin[] = {inf, nan, 0};
  custom->AddPrimitive(s.Keep(new Zel3DCylinderGP(axis, zero, zero, nan, origin)), Rgb(1, 2, 3));
  Zel3DCylinderRep* cylinder = s.Keep(new Zel3DCylinderRep);
  cylinder->AddPrimitive(s.Keep(new Zel3DCylinderGP(axis, zero, zero, inf, origin)), nan);
  Zel3DBagRep* bag = s.Keep(new Zel3DBagRep);
  bag->SetMatrix(Zel4x4Matrix(ZelMathVectorf(nan, 0, 0), ZelMathVectorf(0, inf, 0),
                              ZelMathVectorf(0, 0, 1), ZelMathVectorf(nan, 0, 0)));
  bag->AddChild(custom);
  bag->AddChild(cylinder);
  s.Top(bag);

  const std::string path = TempPath("non_finite.wrl");
  ASSERT_EQ(0, ZelSaveVrml(s.TopReps().data(), static_cast<int>(s.TopReps().size()), nullptr,
                           ZelUnicodeString(path), 1));
  const std::string text = ReadWhole(path);
  int parsed = 0;
  EXPECT_EQ("", ParserMessages(text, parsed)) << text;
  EXPECT_EQ(1, parsed);
  std::remove(path.c_str());
}

// Bags nested in each other read back without a message at any depth a
// save writes (deeper than a reader accepts, those that nothing follows are
// written without their Separator); a tree deeper than a save writes fails
// the save instead of writing a file that lacks part of it.
TEST(EveryMakerDeep, DeepBagsReadBackOrFailTheSave) {
  struct Row {
    const char* name;
    int depth;
    int result;
  } rows[] = {
      {"as deep as a reader accepts", QvNode::kMaxNestingDepth, 0},
      {"beyond what a reader accepts", QvNode::kMaxNestingDepth + 500, 0},
      {"beyond what a save writes", kZelVrmlMaxContainerNesting + 1, 1},
  };
  for (const Row& row : rows) {
    Scene s;
    Zel3DBagRep* top = s.Keep(new Zel3DBagRep);
    Zel3DBagRep* bag = top;
    for (int i = 1; i < row.depth; ++i) {
      Zel3DBagRep* child = s.Keep(new Zel3DBagRep);
      bag->AddChild(child);
      bag = child;
    }
    bag->AddChild(PlainSurface(s));
    s.Top(top);
    const std::string path = TempPath("deep.wrl");
    std::remove(path.c_str());
    ASSERT_EQ(row.result, ZelSaveVrml(s.TopReps().data(), 1, nullptr, ZelUnicodeString(path), 1))
        << row.name;
    if (row.result == 0) {
      const std::string text = ReadWhole(path);
      int parsed = 0;
      EXPECT_EQ("", ParserMessages(text, parsed)) << row.name;
      EXPECT_EQ(1, parsed) << row.name;
      EXPECT_NE(std::string::npos, text.find("IndexedFaceSet")) << row.name << ": surface lost";
    } else {
      EXPECT_NE(0, access(path.c_str(), F_OK)) << row.name << ": a file was written";
    }
    std::remove(path.c_str());
  }
}

// Counts the reps of a class in a loaded tree.
int CountKind(ZelRep* rep, const ZelMetaClass* meta) {
  if (!rep) return 0;
  int n = rep->IsAKindOf(meta) ? 1 : 0;
  if (Zel3DBagRep* bag = dynamic_cast<Zel3DBagRep*>(rep)) {
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i) n += CountKind(bag->GetChild(i), meta);
  }
  return n;
}

// A loaded sphere and cone are simple solid reps, which have no maker of
// their own: they are saved as the faces of a surface and read back cleanly.
TEST(EveryMakerLoaded, SpheresAndConesAreSavedAsTheirFaces) {
  const std::string source = TempPath("solids.wrl");
  {
    std::ofstream out(source, std::ios::binary);
    out << "#VRML V1.0 ascii\nSeparator { Sphere { radius 2 } Translation { translation 5 0 0 } "
           "Cone { } }\n";
  }
  Zel3DBagRep* loaded = ZelLoadVrml(source.c_str());
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(1, CountKind(loaded, Zel3DSimpleSphereRep::MetaObject()));
  EXPECT_EQ(1, CountKind(loaded, Zel3DSimpleConeRep::MetaObject()));

  const std::string saved = TempPath("solids_saved.wrl");
  ZelRep* reps[] = {loaded};
  ASSERT_EQ(0, ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved), 0));
  loaded->Release();
  const std::string text = ReadWhole(saved);
  size_t faceSets = 0;
  for (size_t at = text.find("IndexedFaceSet {"); at != std::string::npos;
       at = text.find("IndexedFaceSet {", at + 1)) {
    ++faceSets;
  }
  EXPECT_GT(faceSets, 2u) << text.substr(0, 2000);
  EXPECT_NE(std::string::npos, text.find("DEF _2 ")) << "two surface reps expected";
  int parsed = 0;
  EXPECT_EQ("", ParserMessages(text, parsed));
  EXPECT_EQ(1, parsed);
  std::remove(source.c_str());
  std::remove(saved.c_str());
}

// World-space totals of what a viewer would show.
class Totals : public ZelGeometrySink {
 public:
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    ++triangles;
    area += 0.5 * (b - a).Cross(c - a).Norm();
    Grow(a), Grow(b), Grow(c);
  }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    ++segments;
    length += (b - a).Norm();
    Grow(a), Grow(b);
  }
  void OnPoint(const ZelMathPointf& p) override {
    ++points;
    Grow(p);
  }
  int triangles = 0, segments = 0, points = 0;
  double area = 0, length = 0;
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};

 private:
  void Grow(const ZelMathPointf& p) {
    const float c[] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], c[i]);
      high[i] = std::max(high[i], c[i]);
    }
  }
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, hadOld_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (hadOld_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

// A scene of every writing maker without the parts that a file leaves out on
// purpose (later levels, children after a null one, primitives after the
// first of a curve or cylinder rep, hidden faces).
void BuildShownScene(Scene& s) {
  Zel3DBagRep* bag = s.Keep(new Zel3DBagRep);
  bag->SetMatrix(Zel4x4Matrix(ZelMathVectorf(0, 1, 0), ZelMathVectorf(-1, 0, 0),
                              ZelMathVectorf(0, 0, 1), ZelMathVectorf(5, 0, 0)));
  ZelSurfacicRep* shared = BufferedSurface(s);
  bag->AddChild(shared);
  s.Top(bag);
  Zel3DBagRep* mirror = s.Keep(new Zel3DBagRep);
  mirror->SetMatrix(Zel4x4Matrix(ZelMathVectorf(-2, 0, 0), ZelMathVectorf(0, 2, 0),
                                 ZelMathVectorf(0, 0, 2), ZelMathVectorf(0, 0, 7)));
  mirror->AddChild(shared);
  s.Top(mirror);

  ZelPmxRep* pmx = s.Keep(new ZelPmxRep);
  Zel3DCurveRep* curve = s.Keep(new Zel3DCurveRep);
  const float loop[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  curve->AddPrimitive(s.Keep(new Zel3DLineGP(loop, 3, 2)));
  pmx->AddPendingChild(curve);
  s.Top(pmx);
  Zel3DLodRep* lod = s.Keep(new Zel3DLodRep);
  Zel3DCurveRep* segments = s.Keep(new Zel3DCurveRep);
  segments->AddPrimitive(s.Keep(new Zel3DLineGP(kSquare, 4, 0)));
  lod->AddLevel(segments, 0.1f);
  s.Top(lod);

  Zel3DCurvedPipeRep* pipe = s.Keep(new Zel3DCurvedPipeRep);
  const float axis[] = {0, 0, 0, 0, 0, 10, 5, 0, 15};
  pipe->AddPrimitive(s.Keep(new Zel3DCurvedPipeGP(axis, 3, 1.0f, 6)));
  s.Top(pipe);
  s.Top(
      s.Keep(new Zel3DCylinderRep(ZelMathPointf(1, 0, 0), ZelMathPointf(1, 0, 4), 0.5f, nullptr)));
  s.Top(s.Keep(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 2, 3))));
  s.Top(s.Keep(new Zel3DPointRep(ZelMathPointf(4, 5, 6), 1)));

  Zel3DCustomRep* custom = s.Keep(new Zel3DCustomRep);
  const float xy[] = {0, 0, 1, 1, 2, 0};
  custom->AddPrimitive(SquareFace(s), Rgb(255, 0, 255));
  custom->AddPrimitive(PlanarSquare(s), Rgb(0, 255, 255));
  custom->AddPrimitive(s.Keep(new Zel3DPolylineGP(kSquare, 4)), Rgb(1, 2, 3));
  custom->AddPrimitive(Markers(s), Rgb(4, 5, 6));
  custom->AddPrimitive(s.Keep(new Zel2DLineGP(xy, 3, 1)), Rgb(7, 8, 9));
  custom->AddPrimitive(s.Keep(new Zel2DGeometricTextGP(ZelUnicodeString("Zel 1.0"), 5.0f,
                                                       s.Keep(new ZelStrokeFont))),
                       Rgb(10, 11, 12));
  custom->AddPrimitive(SquareEdge(s, nullptr, nullptr), Rgb(16, 17, 18));
  custom->AddPrimitive(s.Keep(new Zel3DLineGP(loop, 3, 1)), Rgb(25, 26, 27));
  s.Top(custom);

  ZelMonoWireRep* wire = s.Keep(new ZelMonoWireRep);
  wire->AddGeomElt(0, SquareEdge(s, nullptr, nullptr));
  wire->AddGeomElt(8, Markers(s));
  s.Top(wire);
  s.Top(s.Keep(new Zel3DSimpleSphereRep(ZelMathPointf(0, 0, 20), 2.0f, 4)));
  s.Top(s.Keep(new Zel3DSimpleConeRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 0, 3), 1.0f, 6)));
}

// What the saved file shows, once loaded again, is what the scene showed:
// the same triangles, segments and points at the same places.
TEST(EveryMakerGeometry, LoadedFileShowsWhatTheSceneShowed) {
  ScopedEnv unit("ZelVrmlUnit", "mm");
  Scene scene;
  BuildShownScene(scene);
  const std::string path = TempPath("geometry.wrl");
  ASSERT_EQ(0, ZelSaveVrml(scene.TopReps().data(), static_cast<int>(scene.TopReps().size()),
                           nullptr, ZelUnicodeString(path), 1));
  // Walked after the save, which has attached the Pmx rep's children.
  Totals before;
  for (ZelRep* rep : scene.TopReps()) ZelWalkGeometry(rep, before);
  Zel3DBagRep* loaded = ZelLoadVrml(path.c_str());
  ASSERT_NE(nullptr, loaded);
  Totals after;
  ZelWalkGeometry(loaded, after);
  loaded->Release();

  EXPECT_EQ(before.triangles, after.triangles);
  EXPECT_EQ(before.segments, after.segments);
  EXPECT_EQ(before.points, after.points);
  EXPECT_NEAR(before.area, after.area, 1e-4 * before.area);
  EXPECT_NEAR(before.length, after.length, 1e-4 * before.length);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(before.low[i], after.low[i], 1e-3) << "axis " << i;
    EXPECT_NEAR(before.high[i], after.high[i], 1e-3) << "axis " << i;
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(EdgesOffAndOn, EveryMaker, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return row.param ? std::string("WithEdges")
                                            : std::string("WithoutEdges");
                         });

}  // namespace
