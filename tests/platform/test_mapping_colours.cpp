// The facet builder's per-vertex colours: one colour per vertex of the
// buffer, vertices split by colour, indices outside the colour list, lists
// without colour indices unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/support_geometry.h"

namespace {

// Grey is the default face colour and is in none of the colour lists given below, so a grey vertex
// shows that the builder fell back to the face colour instead of reading the list.
const ZelRGBA kGrey{128, 128, 128, 255};
const ZelRGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

bool Same(const ZelRGBA& a, const ZelRGBA& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::string Text(const ZelRGBA& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a);
}

// One AddPolygon call. When not empty, `colours` needs one entry per entry of `coords`, because
// Build passes a single corner count for both arrays.
struct ColouredPolygon {
  std::vector<int> coords;
  std::vector<int> colours;  // empty: added without colour indices
  ZelRGBA face = kGrey;
};

// Owns one reference to the root bag and one to the rep that EndFacetList returns. Pass it by
// reference: a copy would release both a second time.
struct Built {
  Built() { mapping.SetBagRepRoot(root); }
  // The body runs before the members are destroyed, so the builder is still alive while the rep
  // and the root are released.
  ~Built() {
    if (rep) rep->Release();
    root->Release();
  }
  Zel3DBagRep* root = new Zel3DBagRep;
  ZelVisMapping mapping;
  ZelSurfacicRep* rep = nullptr;
  // Null until Build has stored a rep, so the tests assert on it before reading the buffer.
  const ZelVizVertexBuffer* Buffer() const { return rep ? rep->GetVertexBuffer() : nullptr; }
};

// Runs one whole facet list in the order the builder is used here: start, points, colours,
// polygons, end. `points` is flat x, y, z, so its size must be a multiple of three.
void Build(Built& b, const std::vector<float>& points, const std::vector<ZelRGBA>& colours,
           const std::vector<ColouredPolygon>& polygons, int vertexOrder = 1) {
  b.mapping.StartFacetList(vertexOrder);
  b.mapping.SetPointList(static_cast<int>(points.size() / 3), points.data(), 1);
  b.mapping.SetColorList(static_cast<int>(colours.size()), colours.data());
  for (const ColouredPolygon& p : polygons) {
    // Every corner gets normal index -1, and no normal list is set. The array lives for one turn
    // of the loop, so AddPolygon has to be finished with it on return; points and colours outlive
    // EndFacetList.
    const std::vector<int> normals(p.coords.size(), -1);
    b.mapping.AddPolygon(p.face, static_cast<int>(p.coords.size()), p.coords.data(), normals.data(),
                         p.colours.empty() ? nullptr : p.colours.data(), 1);
  }
  b.rep = b.mapping.EndFacetList(2);
}

// The point of `points` at the position of vertex offset `offset`, or -1.
int PointAt(const std::vector<float>& points, const float* vertices, int offset) {
  // `offset` counts floats, not vertices: 6 reads floats 6 to 8. The match is bitwise, so the
  // coordinates must come through the builder unchanged, and of two identical points the lower
  // index is returned.
  for (size_t i = 0; i < points.size() / 3; ++i)
    if (std::memcmp(&points[3 * i], vertices + offset, 3 * sizeof(float)) == 0)
      return static_cast<int>(i);
  return -1;
}

// Four corners of a unit square, counter-clockwise in the z = 0 plane. Valid point and colour
// indices are both 0 to 3, which makes 9 a bad point and -1, 4 and 99 bad colours in the cases
// below.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<ZelRGBA> kFour = {kRed, kGreen, kBlue, kWhite};

TEST(MappingColours, EachCornerKeepsItsColour) {
  // expected[t][point]: the colour of that point's corner in triangle t
  // (every polygon here makes one triangle, and all share one face colour,
  // so triangles come in polygon order).
  using Expected = std::vector<std::vector<std::pair<int, ZelRGBA>>>;
  // `vertices` counts distinct pairs of point and colour. Two triangles sharing the diagonal 0-2
  // need 4 vertices when the colours agree there, but 6 when one is all red and the other all
  // green, since points 0 and 2 are then stored twice.
  const struct {
    const char* name;
    std::vector<ColouredPolygon> polygons;
    int vertexOrder;
    int vertices;
    Expected expected;
  } cases[] = {
      {"corners of one colour share a vertex",
       {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}},
       1,
       4,
       {{{0, kRed}, {1, kGreen}, {2, kBlue}}, {{0, kRed}, {2, kBlue}, {3, kWhite}}}},
      {"a point of two colours has two vertices",
       {{{0, 1, 2}, {0, 0, 0}}, {{0, 2, 3}, {1, 1, 1}}},
       1,
       6,
       {{{0, kRed}, {1, kRed}, {2, kRed}}, {{0, kGreen}, {2, kGreen}, {3, kGreen}}}},
      {"indices outside the list take the face colour",
       {{{0, 1, 2}, {-1, 4, 99}}, {{0, 2, 3}, {0, 1, 2}}},
       1,
       6,
       {{{0, kGrey}, {1, kGrey}, {2, kGrey}}, {{0, kRed}, {2, kGreen}, {3, kBlue}}}},
      {"a polygon without colour indices takes its face colour",
       {{{0, 1, 2}, {}}, {{0, 2, 3}, {0, 2, 3}}},
       1,
       6,
       {{{0, kGrey}, {1, kGrey}, {2, kGrey}}, {{0, kRed}, {2, kBlue}, {3, kWhite}}}},
      {"the face colour comes first, colour indices later",
       {{{0, 2, 3}, {0, 2, 3}}, {{0, 1, 2}, {}}},
       1,
       6,
       {{{0, kRed}, {2, kBlue}, {3, kWhite}}, {{0, kGrey}, {1, kGrey}, {2, kGrey}}}},
      {"a clockwise list turns the colours with their corners",
       {{{0, 3, 2}, {0, 3, 2}}, {{0, 2, 1}, {0, 2, 1}}},
       2,
       4,
       {{{0, kRed}, {3, kWhite}, {2, kBlue}}, {{0, kRed}, {2, kBlue}, {1, kGreen}}}},
      {"a repeated corner drops its colour too",
       {{{0, 1, 1, 2}, {0, 1, 2, 3}}},
       1,
       3,
       {{{0, kRed}, {1, kGreen}, {2, kWhite}}}},
      {"a rejected polygon leaves the next one's colours in place",
       {{{0, 1, 9}, {1, 1, 1}}, {{0, 1, 2}, {2, 1, 0}}},
       1,
       3,
       {{{0, kBlue}, {1, kGreen}, {2, kRed}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Built b;
    Build(b, kSquare, kFour, c.polygons, c.vertexOrder);
    ASSERT_NE(b.rep, nullptr);
    const ZelVizVertexBuffer* buffer = b.Buffer();
    ASSERT_NE(buffer, nullptr);
    // Each case has at least one polygon with colour indices, so a colour array must exist even
    // where other polygons have none.
    ASSERT_NE(buffer->GetColors(), nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), c.vertices);
    // A rejected polygon has no entry in `expected`. The check is fatal because the loop below
    // reads three indices for each expected triangle.
    ASSERT_EQ(buffer->GetTriangleCount(), static_cast<int>(c.expected.size()));
    const int* triangles = buffer->GetTriangles();
    for (size_t t = 0; t < c.expected.size(); ++t) {
      for (int k = 0; k < 3; ++k) {
        // Triangle entries are float offsets into the vertex array, while colours are stored one
        // per vertex: offset 9 is vertex 3, hence the division by 3.
        const int offset = triangles[3 * t + static_cast<size_t>(k)];
        const int point = PointAt(kSquare, buffer->GetVertices(), offset);
        const ZelRGBA got = buffer->GetColors()[offset / 3];
        // Corners are looked up by point, so a triangle may start at any of its corners. `found`
        // stays false for a point of another triangle, or for -1 from PointAt, which would
        // otherwise pass without any colour being compared.
        bool found = false;
        for (const auto& e : c.expected[t])
          if (e.first == point) {
            found = true;
            EXPECT_TRUE(Same(got, e.second)) << "triangle " << t << " point " << point << ": "
                                             << Text(got) << " expected " << Text(e.second);
          }
        EXPECT_TRUE(found) << "triangle " << t << " has point " << point;
      }
    }
  }
}

// Lists without colour indices build the same buffer whether or not a
// colour list was given; one colour for every corner keeps the vertices.
TEST(MappingColours, WithoutColourIndicesTheBufferIsUnchanged) {
  // A bent strip: two rows of quads at 45 degrees, so that the crease splits
  // the points of the fold into two vertices each.
  const std::vector<float> points = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1,
                                     0, 2, 1, 0, 0, 2, 1, 1, 2, 1, 2, 2, 1};
  // Points are numbered three to a row, so 3, 4 and 5 lie on the fold and belong to quads of both
  // the flat and the sloping row.
  const std::vector<std::vector<int>> quads = {
      {0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
  // Indexed polygons use colour 1, green, at all four corners; otherwise the empty list makes
  // Build pass null.
  auto polygons = [&](bool indexed) {
    std::vector<ColouredPolygon> out;
    for (const auto& q : quads)
      out.push_back({q, indexed ? std::vector<int>(4, 1) : std::vector<int>{}});
    return out;
  };
  // The reference is built by hand, with no SetColorList call, no colour indices and null normals
  // instead of Build's -1 entries.
  Built plain;
  plain.mapping.StartFacetList(1);
  plain.mapping.SetPointList(static_cast<int>(points.size() / 3), points.data(), 1);
  for (const auto& q : quads) plain.mapping.AddPolygon(kGrey, 4, q.data(), nullptr, 1);
  plain.rep = plain.mapping.EndFacetList(2);
  Built listed, single;
  Build(listed, points, kFour, polygons(false));
  Build(single, points, kFour, polygons(true));
  for (const Built* b : {&plain, &listed, &single}) ASSERT_NE(b->Buffer(), nullptr);
  const ZelVizVertexBuffer* a = plain.Buffer();
  EXPECT_GT(a->GetVertexCount(), 9) << "the fold splits its points";
  EXPECT_EQ(a->GetColors(), nullptr);
  EXPECT_EQ(listed.Buffer()->GetColors(), nullptr);
  for (const Built* b : {&listed, &single}) {
    const ZelVizVertexBuffer* o = b->Buffer();
    // Equal counts are asserted first, as they bound the byte comparisons that follow. Those also
    // require the same order of vertices and triangles.
    ASSERT_EQ(o->GetVertexCount(), a->GetVertexCount());
    ASSERT_EQ(o->GetTriangleCount(), a->GetTriangleCount());
    const size_t floats = 3 * static_cast<size_t>(a->GetVertexCount());
    EXPECT_EQ(std::memcmp(o->GetVertices(), a->GetVertices(), floats * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(o->GetNormals(), a->GetNormals(), floats * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(o->GetTriangles(), a->GetTriangles(),
                          3 * static_cast<size_t>(a->GetTriangleCount()) * sizeof(int)),
              0);
  }
  ASSERT_NE(single.Buffer()->GetColors(), nullptr);
  // The faces are grey, so green can only have come from the colour indices.
  for (int v = 0; v < single.Buffer()->GetVertexCount(); ++v)
    EXPECT_TRUE(Same(single.Buffer()->GetColors()[v], kGreen)) << "vertex " << v;
}

// A fan whose centre takes many colours: more vertices of one point than
// its chain holds, found again when a colour repeats.
TEST(MappingColours, ACentreOfManyColours) {
  // Each of the 12 colours returns on 48 / 12 = 4 triangles, so the centre must end with 12
  // vertices, not 48.
  constexpr int kTriangles = 48, kDistinct = 12;
  std::vector<float> points = {0, 0, 0};
  std::vector<ZelRGBA> colours;
  for (int k = 0; k < kDistinct; ++k)
    colours.push_back(ZelRGBA{static_cast<unsigned char>(10 * k), 0, 0, 255});
  std::vector<ColouredPolygon> fan;
  // The loop includes kTriangles and so makes 49 rim points: the last triangle, k = 47, uses
  // points 48 and 49 instead of wrapping round to point 1.
  for (int k = 0; k <= kTriangles; ++k) {
    const float a = 6.2831853f * static_cast<float>(k) / kTriangles;
    points.insert(points.end(), {std::cos(a), std::sin(a), 0});
  }
  // Only the centre has a colour index; the -1 at both rim corners selects the grey face colour,
  // so neighbouring triangles can share rim vertices.
  for (int k = 0; k < kTriangles; ++k) fan.push_back({{0, k + 1, k + 2}, {k % kDistinct, -1, -1}});
  Built b;
  Build(b, points, colours, fan);
  ASSERT_NE(b.Buffer(), nullptr);
  const ZelVizVertexBuffer* buffer = b.Buffer();
  // The rim's points all take the face colour (the last shares the first's
  // place but is a point of its own).
  EXPECT_EQ(buffer->GetVertexCount(), kDistinct + kTriangles + 1);
  ASSERT_EQ(buffer->GetTriangleCount(), kTriangles);
  for (int t = 0; t < kTriangles; ++t) {
    const int* tri = buffer->GetTriangles() + 3 * t;
    for (int k = 0; k < 3; ++k) {
      const int point = PointAt(points, buffer->GetVertices(), tri[k]);
      // Relies on triangles keeping polygon order: triangle 13 has centre colour 13 % 12 = 1,
      // which is {10, 0, 0, 255}.
      const ZelRGBA want = point == 0 ? colours[static_cast<size_t>(t % kDistinct)] : kGrey;
      EXPECT_TRUE(Same(buffer->GetColors()[tri[k] / 3], want)) << "triangle " << t;
    }
  }
}

}  // namespace
