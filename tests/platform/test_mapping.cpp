// The facet builder: triangulation, bad indices, normals and creases,
// winding, colours, bag scoping, reuse and levels of detail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/platform/support_geometry.h"

namespace {

// Checks how indexed polygon lists become triangles, normals, faces and bags. Most tests set up a
// Scene, hand points and polygons to BuildList on its mapping, and read the returned rep either
// flattened through Collect or raw through its faces and vertex buffer. The mapping carries state
// between calls, namely the crease angle, the current matrix and the open bag, so a test sets
// these before it builds. A rep belongs to the test that built it and is released there, even
// after a bag has taken it as a child.
constexpr float kPi = 3.14159265358979f;
constexpr float kTolerance = 1e-4f;

// A root bag with a builder on it; everything is released at the end.
struct Scene {
  // Members are initialised in declaration order, so root already exists when this body hands it
  // to the mapping. The destructor body then releases root before the mapping itself is destroyed.
  Scene() { mapping.SetBagRepRoot(root); }
  ~Scene() { root->Release(); }
  Zel3DBagRep* root = new Zel3DBagRep;
  ZelVisMapping mapping;
};

// Puts the outline in the plane z = 0 with point i at index i, so a counterclockwise outline faces
// +z.
std::vector<float> Flat(const std::vector<std::pair<float, float>>& xy) {
  std::vector<float> out;
  for (auto& p : xy) out.insert(out.end(), {p.first, p.second, 0});
  return out;
}

// A comb of `teeth` teeth of height 10 on a base strip of height 1, listed
// counterclockwise: large enough for the ear search's grid.
std::vector<std::pair<float, float>> Comb(int teeth) {
  // Runs along the bottom edge, then back over the teeth from right to left. Comb(2) starts
  // (0,-1), (4,-1), (4,10), (3,10), (3,0), (2,0) and ends at (0,0). That makes 4 * teeth + 2
  // corners and an area of 10 * teeth for the teeth plus 2 * teeth for the base, so 600 for 50
  // teeth.
  std::vector<std::pair<float, float>> outline = {{0, -1}, {2.0f * teeth, -1}};
  for (int k = teeth - 1; k >= 0; --k) {
    outline.push_back({2.0f * k + 2, 10});
    outline.push_back({2.0f * k + 1, 10});
    outline.push_back({2.0f * k + 1, 0});
    outline.push_back({2.0f * k, 0});
  }
  return outline;
}

TEST(Mapping, ConcavePolygonsKeepTheirArea) {
  const struct {
    const char* name;
    std::vector<std::pair<float, float>> outline;
    float area;
  } cases[] = {
      {"comb of 50 teeth", Comb(50), 50 * 10 + 100},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
      {"U shape", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 5},
      {"arrow with the reflex corner first", {{1, 1}, {0, 2}, {1, 0}, {2, 2}}, 1},
      {"star",
       {{-1, 1},
        {-3, 1},
        {-1.5f, -0.5f},
        {-2.5f, -3},
        {0, -1.5f},
        {2.5f, -3},
        {1.5f, -0.5f},
        {3, 1},
        {1, 1},
        {0, 3}},
       15},
      {"collinear corners", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    TestPolygon p;
    // The corners are used in outline order, so the reflex corner of the arrow really is the first
    // one the triangulation meets.
    for (size_t i = 0; i < c.outline.size(); ++i) p.coords.push_back(static_cast<int>(i));
    ZelSurfacicRep* rep = BuildList(s.mapping, Flat(c.outline), {p});
    ASSERT_NE(rep, nullptr);
    CollectingSink got = Collect(rep);
    // A simple polygon of n corners cuts into n - 2 triangles, so no corner may be lost. The
    // collinear outline has five corners and must give three triangles, although (1, 0) does not
    // change its shape. The area check then catches triangles that overlap or leave the outline.
    EXPECT_EQ(got.triangles.size(), c.outline.size() - 2);
    EXPECT_NEAR(TotalArea(got.triangles), c.area, kTolerance);
    for (const Triangle3& t : got.triangles)
      EXPECT_GE(t.AreaNormal().z, 0) << "one winding, facing +z";
    rep->Release();
  }
}

// There are four points and one normal, so coordinate 4 and normal 1 are the first indices past
// their lists. A normal index of -1 means that none is given, which makes -3 invalid. In {0, 1, 1,
// 0} the repeated 1 and the closing 0 drop out, leaving two corners, too few for a triangle.
TEST(Mapping, BadIndicesSkipOnlyTheirPolygon) {
  const std::vector<float> points = Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const std::vector<float> normals = {0, 0, 1};
  const struct {
    const char* name;
    TestPolygon bad;
  } cases[] = {
      {"coordinate beyond the list", {{0, 1, 4}, {}}},
      {"negative coordinate", {{0, -2, 2}, {}}},
      {"normal beyond the list", {{0, 1, 2}, {0, 1, 0}}},
      {"normal below -1", {{0, 1, 2}, {0, -3, 0}}},
      {"fewer than three usable corners", {{0, 1, 1, 0}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // The bad polygon sits between two good triangles. Stopping at it, or leaving some of its
    // corners behind for the next polygon, would change the count of 2.
    ZelSurfacicRep* rep =
        BuildList(s.mapping, points, {{{0, 1, 2}, {}}, c.bad, {{0, 2, 3}, {}}}, 1, normals);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(Collect(rep).triangles.size(), 2u);
    rep->Release();
  }
  // A list that yields no triangle gives null, not an empty rep, so callers must test the result
  // before using it. The same holds for ending a list that was not begun.
  Scene s;
  EXPECT_EQ(BuildList(s.mapping, points, {}), nullptr) << "empty list";
  EXPECT_EQ(BuildList(s.mapping, points, {{{0, 9, 2}, {}}}), nullptr) << "only bad polygons";
  EXPECT_EQ(s.mapping.EndFacetList(2), nullptr) << "no list open";
}

// Given normals that start inside a list, inside a polygon or inside a
// rejected polygon stay with their own corners: the given normal points down,
// a computed one up, and the corners pointing down are counted.
TEST(Mapping, GivenNormalsStayWithTheirCorners) {
  // The polygons run counterclockwise in z = 0, so a computed normal has z = 1 and the given one z
  // = -1. The sign of z alone tells which kind a corner received. In {0, 1, 1, 2} with normals
  // {-1, 0, -1, 0}, the second 1 goes together with its -1 and two corners stay down; dropping
  // only the coordinate would pair the last corner with -1 and leave one.
  const std::vector<float> points = Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const std::vector<float> down = {0, 0, -1};
  const struct {
    const char* name;
    std::vector<TestPolygon> polygons;
    int cornersDown;
  } cases[] = {
      {"normals start inside a polygon", {{{0, 1, 2}, {-1, 0, 0}}}, 2},
      {"a polygon rejected after normals started",
       {{{0, 1, 2}, {0, 0, 0}}, {{0, 1, 4}, {0, 0, 0}}, {{0, 2, 3}, {}}},
       3},
      {"normals start in a rejected polygon",
       {{{0, 1, 9}, {0, 0, 0}}, {{0, 1, 2}, {}}, {{0, 2, 3}, {0, 0, 0}}},
       3},
      {"a repeated corner dropped with its normal", {{{0, 1, 1, 2}, {-1, 0, -1, 0}}}, 2},
      {"a last corner repeating the first", {{{0, 1, 2, 0}, {-1, 0, 0, 0}}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    ZelSurfacicRep* rep = BuildList(s.mapping, points, c.polygons, 1, down);
    ASSERT_NE(rep, nullptr);
    // Counts triangle corners and not vertices, so the result does not depend on how many corners
    // share a vertex.
    int cornersDown = 0;
    for (int f = 0; f < rep->GeomNumberOfFaces(); ++f) {
      int flags, vc, nc, tc, sc, fc;
      const float *v, *n;
      const int *t, *st, *sv, *fa, *fv;
      static_cast<Zel3DFaceGP*>(rep->GeomFace(f))
          ->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
      // Entries of t are offsets into the float arrays, already multiplied by 3, and the same
      // offset serves v and n. So n[t[i] + 2] is the z of that corner's normal.
      for (int i = 0; i < 3 * tc; ++i) cornersDown += n[t[i] + 2] < 0 ? 1 : 0;
    }
    EXPECT_EQ(cornersDown, c.cornersDown);
    rep->Release();
  }
}

// Vertex normals of the rep, one per corner of every triangle, against the
// geometric normal of that triangle.
float SmallestCosineToFace(ZelSurfacicRep* rep) {
  // Takes the face normal from the triangle's winding and keeps the lowest dot product with its
  // three vertex normals. A result of 1 means that normals and winding agree everywhere; a
  // triangle wound against its normals would pull it towards -1.
  const ZelVizVertexBuffer* b = rep->GetVertexBuffer();
  float smallest = 1;
  for (int f = 0; f < rep->GeomNumberOfFaces(); ++f) {
    int flags, vc, nc, tc, sc, fc;
    const float *v, *n;
    const int *t, *st, *sv, *fa, *fv;
    static_cast<Zel3DFaceGP*>(rep->GeomFace(f))
        ->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
    // Compares pointers: the face must lend out the buffer's own array, not a copy.
    EXPECT_EQ(v, b->GetVertices());
    for (int i = 0; i < tc; ++i) {
      ZelMathPointf a(v + t[3 * i]), bb(v + t[3 * i + 1]), c(v + t[3 * i + 2]);
      ZelMathVectorf face = (bb - a).Cross(c - a);
      face.Normalize();
      for (int k = 0; k < 3; ++k)
        smallest = std::fmin(smallest, face.Dot(ZelMathVectorf(n + t[3 * i + k])));
    }
  }
  return smallest;
}

// Neighbouring cube faces meet at 90 degrees, about 1.57 radians, while neighbouring cylinder
// sides differ by 2 * pi / 32, about 0.2. The first two builds use the mapping's default crease
// angle, which must therefore lie between these two values.
TEST(Mapping, CreaseAngleKeepsCubesSharpAndSmoothsCylinders) {
  Scene s;
  // Cube of shared corners.
  std::vector<float> cube;
  // The bits of i are the x, y and z of the corner, so point 5 is (1, 0, 1). The quads below list
  // their corners counterclockwise as seen from outside.
  for (int i = 0; i < 8; ++i)
    cube.insert(cube.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  std::vector<TestPolygon> quads = {{{0, 2, 3, 1}, {}}, {{4, 5, 7, 6}, {}}, {{0, 1, 5, 4}, {}},
                                    {{2, 6, 7, 3}, {}}, {{0, 4, 6, 2}, {}}, {{1, 3, 7, 5}, {}}};
  ZelSurfacicRep* rep = BuildList(s.mapping, cube, quads);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->GetVertexBuffer()->GetVertexCount(), 24) << "three normals per corner";
  EXPECT_NEAR(SmallestCosineToFace(rep), 1, kTolerance) << "every normal is its face's";
  rep->Release();

  // A 32-sided open cylinder of shared rings: one radial normal per point.
  const int sides = 32;
  // Point 2 * i is on the lower ring and 2 * i + 1 straight above it. The minus sign on the sine
  // makes the side quads wind outward; with a plus they would face the axis.
  std::vector<float> ring;
  for (int i = 0; i < sides; ++i) {
    float a = 2 * kPi * i / sides;
    ring.insert(ring.end(), {std::cos(a), 0, -std::sin(a)});
    ring.insert(ring.end(), {std::cos(a), 1, -std::sin(a)});
  }
  std::vector<TestPolygon> sidesList;
  for (int i = 0; i < sides; ++i) {
    // The wrap joins side 31 back to ring points 0 and 1. Without it the seam would have its own
    // points and the smooth count would not be 64.
    int j = (i + 1) % sides;
    sidesList.push_back({{2 * i, 2 * j, 2 * j + 1, 2 * i + 1}, {}});
  }
  rep = BuildList(s.mapping, ring, sidesList);
  ASSERT_NE(rep, nullptr);
  const ZelVizVertexBuffer* b = rep->GetVertexBuffer();
  ASSERT_EQ(b->GetVertexCount(), 2 * sides) << "one smooth normal per point";
  // Each point lies between two equally tilted sides, so their blended normal is radial. As the
  // radius is 1, its x and z equal those of the point itself.
  for (int i = 0; i < b->GetVertexCount(); ++i) {
    const float* p = b->GetVertices() + 3 * i;
    const float* n = b->GetNormals() + 3 * i;
    EXPECT_NEAR(n[0], p[0], kTolerance) << "radial at point " << i;
    EXPECT_NEAR(n[1], 0, kTolerance);
    EXPECT_NEAR(n[2], p[2], kTolerance);
  }
  rep->Release();

  // The angle stays set on the mapping for later lists, so this has to come after the smooth
  // build. Each point then splits into one vertex per adjoining side: 64 points become 128
  // vertices.
  s.mapping.SetCreaseAngle(0);
  rep = BuildList(s.mapping, ring, sidesList);
  EXPECT_EQ(rep->GetVertexBuffer()->GetVertexCount(), 4 * sides) << "crease angle 0 keeps facets";
  rep->Release();
}

// Places shared by many polygons: coincident polygons stack on one set of
// vertices, and a fan's centre smooths by the crease angle as any corner does.
TEST(Mapping, BusyPlacesSmoothLikeAnyOther) {
  // A face of the height-1 cone of 100 sides: its rim edge is a chord.
  const float chord = std::cos(kPi / 100);
  // A cone face rises 1 over a horizontal run of chord, so the z of its unit normal is chord /
  // sqrt(1 + chord * chord), about 0.7069.
  const float steepNz = chord / std::sqrt(1 + chord * chord);
  struct Case {
    const char* name;
    int sides;     // fan triangles around point 0 (0: a stack of coincident ones)
    float height;  // of the fan's centre above its rim
    float crease;
    int vertices;         // expected vertex count
    float lowNz, highNz;  // expected range of z of every centre normal
  };
  // Counts follow from which corners merge: 101 is the centre plus 100 rim points, 200 is 100 rim
  // points plus a centre for each face, and 300 is a centre and two rim corners for each face. On
  // the steep cone neighbouring normals differ by about 0.04 radians but opposite ones by about
  // 1.57. With a crease of 0.5 each centre normal thus blends only part of the fan, and its z must
  // lie strictly between steepNz and 1.
  const Case cases[] = {
      {"5000 triangles on the same three points", 0, 0, 0.5f, 3, 1, 1},
      {"flat fan of 100: one centre vertex", 100, 0, 0.5f, 101, 1, 1},
      {"shallow cone within the crease: one centre vertex", 100, 0.05f, 0.5f, 101, 1, 1},
      {"cone smoothed all round: centre normal up", 100, 1, kPi, 101, 1, 1},
      {"cone, crease 0.5: each centre smoothed with its neighbours", 100, 1, 0.5f, 200,
       steepNz + 10 * kTolerance, 1 - 10 * kTolerance},
      {"cone, crease 0: a sharp centre per face", 100, 1, 0, 300, steepNz, steepNz},
  };
  for (const Case& c : cases) {
    Scene s;
    s.mapping.SetCreaseAngle(c.crease);
    // Point 0 is the fan's centre, or the first corner of the stacked triangle.
    std::vector<float> points = {0, 0, c.sides ? c.height : 0};
    std::vector<TestPolygon> polygons;
    if (c.sides == 0) {
      points.insert(points.end(), {1, 0, 0, 0, 1, 0});
      polygons.assign(5000, TestPolygon{{0, 1, 2}, {}});
    }
    for (int i = 0; i < c.sides; ++i) {
      const float a = 2 * kPi * i / c.sides;
      points.insert(points.end(), {std::cos(a), std::sin(a), 0});
      // The modulo closes the fan: for 100 sides the last triangle is {0, 100, 1}.
      polygons.push_back({{0, 1 + i, 1 + (i + 1) % c.sides}, {}});
    }
    ZelSurfacicRep* rep = BuildList(s.mapping, points, polygons);
    ASSERT_NE(rep, nullptr) << c.name;
    const ZelVizVertexBuffer* b = rep->GetVertexBuffer();
    EXPECT_EQ(b->GetVertexCount(), c.vertices) << c.name;
    for (int i = 0; i < b->GetVertexCount(); ++i) {
      const float* p = b->GetVertices() + 3 * i;
      // Only vertices on the z axis are centres. Exact comparison works because point 0 is written
      // with zeros and rim points lie at distance 1 from the axis.
      if (p[0] != 0 || p[1] != 0) continue;
      const float* n = b->GetNormals() + 3 * i;
      EXPECT_GE(n[2], c.lowNz - kTolerance) << c.name << ", centre vertex " << i;
      EXPECT_LE(n[2], c.highNz + kTolerance) << c.name << ", centre vertex " << i;
      EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, kTolerance) << c.name;
    }
    rep->Release();
  }
}

// Given normals follow the inverse transpose of the matrix, not the matrix itself. Scaling x by 2
// turns (r, r, 0) into (r / 2, r, 0), which normalises to (1, 2, 0) / sqrt(5). The z mirror leaves
// the triangle in place but must flip its computed normal to -z, and the x mirror must leave a
// given +z normal alone.
TEST(Mapping, WindingAndGivenNormalsUnderTransforms) {
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float r = 1 / std::sqrt(2.0f);
  const struct {
    const char* name;
    Zel4x4Matrix matrix;
    int order;
    std::vector<int> coords;
    std::vector<float> normals;  // one given normal for all corners, or none
    ZelMathVectorf expectedNormal;
  } cases[] = {
      {"counterclockwise", Zel4x4Matrix(), 1, {0, 1, 2}, {}, {0, 0, 1}},
      {"clockwise list is turned", Zel4x4Matrix(), 2, {0, 2, 1}, {}, {0, 0, 1}},
      {"mirror keeps faces outward",
       Zel4x4Matrix(ZelMathVectorf(1, 0, 0), ZelMathVectorf(0, 1, 0), ZelMathVectorf(0, 0, -1),
                    ZelMathVectorf()),
       1,
       {0, 1, 2},
       {},
       {0, 0, -1}},
      {"given normal renormalised", Zel4x4Matrix(), 1, {0, 1, 2}, {0, 0, 5}, {0, 0, 1}},
      {"given normal under non-uniform scale",
       Zel4x4Matrix(ZelMathVectorf(2, 0, 0), ZelMathVectorf(0, 1, 0), ZelMathVectorf(0, 0, 1),
                    ZelMathVectorf()),
       1,
       {0, 1, 2},
       {r, r, 0},
       {1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 0}},
      {"given normal under a mirror",
       Zel4x4Matrix(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0), ZelMathVectorf(0, 0, 1),
                    ZelMathVectorf()),
       1,
       {0, 1, 2},
       {0, 0, 1},
       {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    *s.mapping.GetCurrentMatrix() = c.matrix;
    // One normal serves the three corners, so each refers to index 0. With no given normals the
    // index list stays empty and the builder computes them.
    TestPolygon p{c.coords, c.normals.empty() ? std::vector<int>{} : std::vector<int>{0, 0, 0}};
    ZelSurfacicRep* rep = BuildList(s.mapping, tri, {p}, c.order, c.normals);
    ASSERT_NE(rep, nullptr);
    const float* n = rep->GetVertexBuffer()->GetNormals();
    EXPECT_NEAR(n[0], c.expectedNormal.x, kTolerance);
    EXPECT_NEAR(n[1], c.expectedNormal.y, kTolerance);
    EXPECT_NEAR(n[2], c.expectedNormal.z, kTolerance);
    // Skipped for given normals, as they need not match the geometry: (r, r, 0) lies in the plane
    // of the triangle.
    if (c.normals.empty()) {
      EXPECT_NEAR(SmallestCosineToFace(rep), 1, kTolerance) << "winding matches normals";
    }
    rep->Release();
  }
}

// The colour word holds red, green, blue and alpha from the top byte down, so alpha 127 gives
// 0x0000ff7f. 127 is also the highest alpha that counts as transparent. The glass polygon repeats
// the corners of the red one before it and must still get its own face.
TEST(Mapping, FacesCarryPolygonColours) {
  Scene s;
  const std::vector<float> quad = Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ZelRGBA red{255, 0, 0, 255}, glass{0, 0, 255, 127};
  ZelSurfacicRep* rep =
      BuildList(s.mapping, quad,
                {{{0, 1, 2}, {}, red}, {{0, 2, 3}, {}, red}, {{0, 2, 3}, {}, glass}}, 1, {}, 3);
  ASSERT_NE(rep, nullptr);
  ASSERT_EQ(rep->GeomNumberOfFaces(), 2) << "runs of one colour share a face";
  const ZelGraphicAttributeSet* a = rep->GeomFaceAttribut(0);
  const ZelGraphicAttributeSet* b = rep->GeomFaceAttribut(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetColorIndex(), 255u);
  EXPECT_EQ(a->secondWord, 0xff0000ffu);
  EXPECT_EQ(a->IsTransparent(), 0);
  EXPECT_EQ(a->GetType(), 3u);
  EXPECT_EQ(b->secondWord, 0x0000ff7fu);
  EXPECT_EQ(b->IsTransparent(), 1);
  rep->Release();
}

// Polygons of one colour make one face wherever they lie in the list, in
// the order the colours first appear; each face holds exactly its polygons'
// triangles, in the polygons' order, over one shared triangle array.
TEST(Mapping, PolygonsOfOneColourShareOneFace) {
  // A row of unit squares (two triangles each as convex quads), one colour
  // per square; square k spans x from k to k + 1.
  const ZelRGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, glass{0, 0, 255, 100};
  const struct {
    const char* name;
    std::vector<ZelRGBA> colours;         // one per square
    std::vector<std::vector<int>> faces;  // squares of each face, in order
  } cases[] = {
      {"one colour", {red, red, red}, {{0, 1, 2}}},
      {"runs of one colour", {red, red, green, green}, {{0, 1}, {2, 3}}},
      {"colours coming back", {red, green, red, glass, green, red}, {{0, 2, 5}, {1, 4}, {3}}},
      {"every square its own", {glass, green, red}, {{0}, {1}, {2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // Points 2 * k and 2 * k + 1 are the lower and upper end of the vertical line x = k. Square k
    // is thus {2k, 2k + 2, 2k + 3, 2k + 1}, counterclockwise, and shares an edge with the next
    // square.
    const int squares = static_cast<int>(c.colours.size());
    std::vector<float> points;
    for (int k = 0; k <= squares; ++k)
      points.insert(points.end(), {float(k), 0, 0, float(k), 1, 0});
    std::vector<TestPolygon> polygons;
    for (int k = 0; k < squares; ++k)
      polygons.push_back({{2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1}, {}, c.colours[size_t(k)]});
    ZelSurfacicRep* rep = BuildList(s.mapping, points, polygons);
    ASSERT_NE(rep, nullptr);
    ASSERT_EQ(rep->GeomNumberOfFaces(), static_cast<int>(c.faces.size()));
    const ZelVizVertexBuffer* buffer = rep->GetVertexBuffer();
    ASSERT_EQ(buffer->GetTriangleCount(), 2 * squares);
    // The rep as a whole carries the attributes of its first face.
    EXPECT_EQ(rep->GetGraphicAttributeSet(), *rep->GeomFaceAttribut(0));
    // Faces must follow each other in the shared array without gaps. When the colours come back,
    // they hold 6, 4 and 2 triangles and so start at triangles 0, 6 and 10.
    int expectedStart = 0;
    for (size_t f = 0; f < c.faces.size(); ++f) {
      SCOPED_TRACE(f);
      int flags, vc, nc, tc, sc, fc;
      const float *v, *n;
      const int *t, *st, *sv, *fa, *fv;
      const auto* face = static_cast<const Zel3DFaceGP*>(rep->GeomFace(static_cast<int>(f)));
      face->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
      EXPECT_EQ(t, buffer->GetTriangles() + 3 * expectedStart) << "ranges of one array";
      expectedStart += tc;
      EXPECT_EQ(sc, 0);
      EXPECT_EQ(fc, 0);
      ASSERT_EQ(tc, 2 * static_cast<int>(c.faces[f].size()));
      const ZelRGBA colour = c.colours[size_t(c.faces[f][0])];
      const ZelGraphicAttributeSet* set = rep->GeomFaceAttribut(static_cast<int>(f));
      ASSERT_NE(set, nullptr);
      // The casts come before the shifts because a red of 255 shifted left by 24 does not fit in a
      // signed int.
      EXPECT_EQ(set->secondWord, (uint32_t(colour.r) << 24) | (uint32_t(colour.g) << 16) |
                                     (uint32_t(colour.b) << 8) | colour.a);
      EXPECT_EQ(set->IsTransparent(), colour.a < 128 ? 1 : 0);
      // Triangle pairs lie in the squares listed, in order.
      for (int i = 0; i < tc; ++i) {
        // The two triangles of square k have their centres at x = k + 1/3 and k + 2/3, so rounding
        // down gives k. Two triangles per square also make i / 2 the position in the face's list.
        float cx = (v[t[3 * i]] + v[t[3 * i + 1]] + v[t[3 * i + 2]]) / 3;
        EXPECT_EQ(static_cast<int>(std::floor(cx)), c.faces[f][size_t(i / 2)]) << "triangle " << i;
      }
    }
    rep->Release();
  }
}

// The index list has seven entries, two whole triangles and one left over. A range is cut at the
// end of the buffer: first 1 with count 5 gives one triangle. A start past the end or below zero
// gives an empty face; -1 with count 2 is not trimmed to begin at triangle 0.
TEST(Mapping, FaceOverBufferTrianglesStaysInside) {
  std::vector<float> vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  ZelVizVertexBuffer* buffer =
      new ZelVizVertexBuffer(std::move(vertices), {}, std::vector<int>{0, 3, 6, 3, 9, 6, 0});
  ASSERT_EQ(buffer->GetTriangleCount(), 2) << "a partial triangle is dropped";
  const struct {
    int first, count, expected, expectedFirst;
  } cases[] = {{0, 2, 2, 0}, {1, 1, 1, 1}, {1, 5, 1, 1}, {2, 1, 0, 0}, {-1, 2, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.count);
    Zel3DFaceGP* face = new Zel3DFaceGP(buffer, c.first, c.count);
    int flags, vc, nc, tc, sc, fc;
    const float *v, *n;
    const int *t, *st, *sv, *fa, *fv;
    face->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
    EXPECT_EQ(tc, c.expected);
    // Counts floats, not points: four points give 12. It covers the whole buffer even when the
    // face's range is empty.
    EXPECT_EQ(vc, 12);
    EXPECT_EQ(n, nullptr);
    if (c.expected)
      EXPECT_EQ(t, buffer->GetTriangles() + 3 * c.expectedFirst);
    else
      EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(face->GetTextureCoords().empty());
    face->Release();
  }
  // A face may be made without a buffer; it then reports no triangles and a null vertex array.
  Zel3DFaceGP* none = new Zel3DFaceGP(nullptr, 0, 1);
  int flags, vc, nc, tc, sc, fc;
  const float *v, *n;
  const int *t, *st, *sv, *fa, *fv;
  none->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
  EXPECT_EQ(tc, 0);
  EXPECT_EQ(v, nullptr);
  none->Release();
  buffer->Release();
}

// The builder's work arrays outlive a load (they are kept for the next one on
// the thread): a list built after other lists and loads, long or short,
// comes out the same as the first time.
TEST(Mapping, WorkKeptAcrossLoadsLeavesNoTrace) {
  // Makes (n + 1) * (n + 1) points and n * n quads. The uneven heights bend the quads, so normals
  // vary from place to place and leftovers from another list would show.
  auto grid = [](int n, std::vector<float>& points, std::vector<TestPolygon>& polygons) {
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        points.insert(points.end(), {float(i), float(j), 0.1f * float((i * 7 + j * 3) % 5)});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // a is the quad's lower left point, and a row holds n + 1 points. For n = 5 the quad at i
        // = 1, j = 1 has a = 7 and corners 7, 8, 14, 13.
        const int a = j * (n + 1) + i;
        polygons.push_back({{a, a + 1, a + n + 2, a + n + 1}, {}, {255, 0, 0, 255}});
      }
  };
  std::vector<float> smallPoints, bigPoints;
  std::vector<TestPolygon> smallPolygons, bigPolygons;
  grid(5, smallPoints, smallPolygons);
  grid(200, bigPoints, bigPolygons);  // 160 000 corners: past what is kept
  // Flattens vertices, normals and triangle offsets into one list for a single exact comparison.
  // The offsets stay far below 2^24, so float holds them without loss. Each call has a fresh
  // Scene, which leaves the work arrays kept on the thread as the link between builds.
  auto build = [&](const std::vector<float>& points, const std::vector<TestPolygon>& polygons) {
    Scene s;
    ZelSurfacicRep* rep = BuildList(s.mapping, points, polygons);
    EXPECT_NE(rep, nullptr);
    const ZelVizVertexBuffer* b = rep->GetVertexBuffer();
    std::vector<float> out(b->GetVertices(), b->GetVertices() + 3 * b->GetVertexCount());
    out.insert(out.end(), b->GetNormals(), b->GetNormals() + 3 * b->GetNormalCount());
    for (int i = 0; i < 3 * b->GetTriangleCount(); ++i) out.push_back(float(b->GetTriangles()[i]));
    rep->Release();
    return out;
  };
  // Later builds are compared with these first results, and their order matters: a short list
  // after a long one, a long one after a short one, and a short one after another short one.
  const std::vector<float> firstSmall = build(smallPoints, smallPolygons);
  const std::vector<float> firstBig = build(bigPoints, bigPolygons);
  EXPECT_EQ(build(smallPoints, smallPolygons), firstSmall) << "after a long list";
  EXPECT_EQ(build(bigPoints, bigPolygons), firstBig);
  EXPECT_EQ(build(smallPoints, smallPolygons), firstSmall);
  EXPECT_EQ(build(smallPoints, smallPolygons), firstSmall) << "after a short list";
}

// World-space first corner of the first triangle under `rep`.
ZelMathPointf OnlyTriangleCorner(const ZelRep* rep, size_t index = 0) {
  // Returns the triangle at index, not necessarily the only one. If there are too few, it records
  // a failure and returns a default point instead of reading past the end.
  CollectingSink got = Collect(rep);
  EXPECT_GT(got.triangles.size(), index);
  return got.triangles.size() > index ? got.triangles[index].a : ZelMathPointf();
}

TEST(Mapping, BagsScopeTransformsAndReuseShowsTwice) {
  Scene s;
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The bag keeps its own hold on the rep, so it can be released here and still be collected
  // later.
  auto addTriangle = [&]() {
    ZelSurfacicRep* rep = BuildList(s.mapping, tri, {{{0, 1, 2}, {}}});
    s.mapping.AddChildToCurrentBag(rep);
    rep->Release();
  };
  // As the import converts a group used twice: an instance bag placed by the
  // transform in effect, and inside it the content bag that is reused.
  *s.mapping.GetCurrentMatrix() = Zel4x4Matrix(ZelMathVectorf(1, 0, 0));
  Zel3DBagRep* instance = s.mapping.PushBag();
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->GetMatrix(), nullptr) << "a bag pushed after a transform is placed by it";
  EXPECT_TRUE(s.mapping.GetCurrentMatrix()->IsIdentity()) << "a new bag starts with the identity";
  // Pushed while the matrix is the identity, so this bag stores none. That keeps the content free
  // of any placement and lets it be reused elsewhere.
  Zel3DBagRep* content = s.mapping.PushBag();
  EXPECT_EQ(content->GetMatrix(), nullptr);
  *s.mapping.GetCurrentMatrix() = Zel4x4Matrix(ZelMathVectorf(0, 10, 0));
  addTriangle();
  s.mapping.PopBag();
  s.mapping.PopBag();
  EXPECT_EQ(s.mapping.GetCurrentBag(), s.root);
  // Row 3 of the matrix holds the translation, so element (3, 0) is its x.
  EXPECT_EQ(s.mapping.GetCurrentMatrix()->Get(3, 0), 1)
      << "the pop restores the matrix before the push";
  addTriangle();

  // The content bag added again under another transform.
  *s.mapping.GetCurrentMatrix() = Zel4x4Matrix(ZelMathVectorf(100, 0, 0));
  // The triangle was built at y = 10 inside the content bag. It shows at (1, 10) through the
  // instance bag and at (100, 10) here, since adding a child applies the matrix in effect at that
  // moment.
  s.mapping.AddChildToCurrentBag(content);
  s.mapping.PopBag();  // the root is never popped
  EXPECT_EQ(s.mapping.GetCurrentBag(), s.root);

  // Triangles come in the order in which the root got its children: the instance bag, the loose
  // triangle at (1, 0), then the reused content.
  CollectingSink got = Collect(s.root);
  ASSERT_EQ(got.triangles.size(), 3u);
  const float expected[3][2] = {{1, 10}, {1, 0}, {100, 10}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got.triangles[i].a.x, expected[i][0], kTolerance) << "triangle " << i;
    EXPECT_NEAR(got.triangles[i].a.y, expected[i][1], kTolerance) << "triangle " << i;
  }
}

TEST(Mapping, LevelsOfDetailKeepSagsAndPlacement) {
  Scene s;
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  *s.mapping.GetCurrentMatrix() = Zel4x4Matrix(ZelMathVectorf(0, 0, 7));
  // The matrix in effect at the push, z = 7, becomes the placement of the levels pushed under it.
  Zel3DLodRep* lod = s.mapping.PushLoDBag();
  ASSERT_NE(lod, nullptr);
  for (float sag : {0.5f, 2.0f}) {
    // Starts a level, so it comes before that level's matrix and children.
    s.mapping.SetLoDSag(sag);
    *s.mapping.GetCurrentMatrix() = Zel4x4Matrix(ZelMathVectorf(sag, 0, 0));
    ZelSurfacicRep* rep = BuildList(s.mapping, tri, {{{0, 1, 2}, {}}});
    s.mapping.AddChildToCurrentBag(rep);
    rep->Release();
  }
  s.mapping.PopBag();
  ASSERT_EQ(lod->GetNumberOfLevels(), 2);
  EXPECT_EQ(lod->GetLevelSag(0), 0.5f);
  EXPECT_EQ(lod->GetLevelSag(1), 2.0f);
  for (int i = 0; i < 2; ++i) {
    // Collects from the level itself, not from the lod, so z = 7 shows that each level carries the
    // placement. An x of 2 and not 2.5 on the second level shows that the first level's shift did
    // not carry over.
    ZelMathPointf placed = OnlyTriangleCorner(lod->GetLevel(i));
    EXPECT_NEAR(placed.z, 7, kTolerance) << "level " << i << " keeps the placement";
    EXPECT_NEAR(placed.x, lod->GetLevelSag(i), kTolerance) << "level " << i << " starts afresh";
  }
  EXPECT_EQ(Collect(s.root).triangles.size(), 1u) << "a viewer shows the first level";
}

TEST(Mapping, DestructorUnregistersTheCurrentBuilder) {
  {
    ZelVisMapping mapping;
    // Registers a plain pointer to a local mapping. When the scope ends the destructor has to
    // clear it, or the global would point at a dead object.
    ZelVisMapping::SetCurrentMapping(&mapping);
    EXPECT_EQ(ZelVisMapping::GetCurrentMapping(), &mapping);
  }
  EXPECT_EQ(ZelVisMapping::GetCurrentMapping(), nullptr);
  // Without SetBagRepRoot there is no bag to push into and no current matrix, so both calls give
  // null and callers have to check.
  ZelVisMapping none;
  EXPECT_EQ(none.PushBag(), nullptr) << "no root";
  EXPECT_EQ(none.GetCurrentMatrix(), nullptr);
  // No builder is registered here, so these are the fallback values: unit 0 and a crease angle of
  // 0.5.
  EXPECT_EQ(ZelGetVrmlImportUnit(), 0);
  EXPECT_FLOAT_EQ(ZelGetVrmlImportCreaseAngle(), 0.5f);
}

}  // namespace
