// IndexedFaceSet conversion: faces closed by -1, per-face colours, normal
// bindings, ShapeHints and the crease angle, and indices outside their lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "import/colour.h"
#include "import/load.h"
#include "import/state.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/material.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "tests/import/spine_support.h"

namespace {

using spine_test::Scene;

Scene loadText(const std::string& body) { return spine_test::loadInSeparator(body); }

// The pointers are borrowed from the scene and must not be used after it is gone.
std::vector<const ZelSurfacicRep*> surfacesOf(const Scene& scene) {
  return spine_test::repsOf<ZelSurfacicRep>(scene);
}

// One triangle of a face, with its vertex normals and the face's attributes.
struct Triangle {
  // Corners are in winding order, with strips already put right, so the sign of geometricNormal
  // can be compared between triangles.
  ZelMathPointf p[3];
  ZelMathVectorf n[3];
  ZelGraphicAttributeSet attributes;
  // When this is 0, n holds no normals from the rep and must not be compared.
  int hasNormals = 0;
  ZelMathPointf centroid() const {
    return ZelMathPointf((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3,
                         (p[0].z + p[1].z + p[2].z) / 3);
  }
  // Not of unit length: its size is twice the area of the triangle. The tests use just the sign of
  // a component.
  ZelMathVectorf geometricNormal() const { return (p[1] - p[0]).Cross(p[2] - p[0]); }
};

// Every triangle of the surface, from its loose triangles, strips and fans.
std::vector<Triangle> trianglesOf(const ZelSurfacicRep& rep) {
  std::vector<Triangle> out;
  for (int f = 0; f < rep.GeomNumberOfFaces(); ++f) {
    const ZelGraphicPrimitive* prim = rep.GeomFace(f);
    // Other kinds of primitive carry no triangles for these tests. This check is also what makes
    // the static_cast below valid.
    if (!prim || !prim->IsAKindOf(Zel3DBoundingGP::MetaObject())) continue;
    const auto* face = static_cast<const Zel3DBoundingGP*>(prim);
    int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
    const float *v = nullptr, *n = nullptr;
    const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    // The vertex and normal counts are numbers of floats, so an nCount of 3 is one normal for the
    // whole face. tCount is a number of triangles, and sCount and fCount are numbers of strips and
    // fans.
    face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans, fCount,
              fanCounts);
    const ZelGraphicAttributeSet* attributes = rep.GeomFaceAttribut(f);
    // The arguments are offsets into the float array, not vertex numbers: vertex 2 is offset 6.
    // The same offset finds the normal when there is one per vertex; a single normal is copied to
    // all three corners.
    auto add = [&](int a, int b, int c) {
      Triangle t;
      const int offsets[3] = {a, b, c};
      for (int k = 0; k < 3; ++k) {
        t.p[k] = ZelMathPointf(v + offsets[k]);
        if (n && nCount == vCount)
          t.n[k] = ZelMathVectorf(n + offsets[k]);
        else if (n && nCount == 3)
          t.n[k] = ZelMathVectorf(n);
      }
      t.hasNormals = n != nullptr && (nCount == vCount || nCount == 3);
      // A face without attributes of its own keeps the default-constructed set.
      if (attributes) t.attributes = *attributes;
      out.push_back(t);
    };
    for (int i = 0; i < tCount; ++i) add(tris[3 * i], tris[3 * i + 1], tris[3 * i + 2]);
    int at = 0;
    for (int s = 0; s < sCount; ++s) {
      // A strip of n corners gives n - 2 triangles, and every second one runs the other way round.
      // Its first two corners are exchanged to keep one orientation: the strip a b c d gives (a,
      // b, c) and (c, b, d).
      for (int i = 0; i + 2 < stripCounts[s]; ++i) {
        if (i % 2 == 0)
          add(strips[at + i], strips[at + i + 1], strips[at + i + 2]);
        else
          add(strips[at + i + 1], strips[at + i], strips[at + i + 2]);
      }
      // Strips lie one after another in a single array, so the start of the next one is the sum of
      // the counts before it.
      at += stripCounts[s];
    }
    // Fans have their own array, so the position starts from 0 again.
    at = 0;
    for (int s = 0; s < fCount; ++s) {
      // The first corner is shared by the whole fan: a b c d gives (a, b, c) and (a, c, d).
      for (int i = 1; i + 1 < fanCounts[s]; ++i) add(fans[at], fans[at + i], fans[at + i + 1]);
      at += fanCounts[s];
    }
  }
  return out;
}

std::vector<Triangle> allTriangles(const Scene& scene) {
  std::vector<Triangle> out;
  for (const ZelSurfacicRep* rep : surfacesOf(scene)) {
    std::vector<Triangle> t = trianglesOf(*rep);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// Compares component by component, not by distance. A NaN fails each comparison, so a broken
// normal is reported as different and never passes as equal.
bool near(const ZelMathVectorf& a, const ZelMathVectorf& b, float tolerance = 1e-4f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

// For failure messages. snprintf cuts the text rather than writing past the buffer, and three %g
// values of float size need less than half of it.
std::string text(const ZelMathVectorf& v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", v.x, v.y, v.z);
  return buffer;
}

// Twelve points: triangle i (0..3) of "row" uses points 3i, 3i+1, 3i+2 at
// x = 3i, so that a triangle's face rank is floor(centroid x / 3).
const char* const kRowPoints =
    "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0,  3 0 0, 4 0 0, 3 1 0,"
    "                      6 0 0, 7 0 0, 6 1 0,  9 0 0, 10 0 0, 9 1 0 ] }\n";
const char* const kRowFaces = "coordIndex [ 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1 ]";
// Three colours for four faces: face 3 has no colour of its own, which brings the fallback to
// colour 0 into each test that uses both constants.
const char* const kRgbMaterial = "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] }\n";

// ---------------------------------------------------------------------------
// Faces ended by -1 or by the end of the list, and indices outside the lists.

TEST(FaceSet, FacesAndIndices) {
  // All coordinates are 1 or -1, so the loop at the end of the test can recognise a point that was
  // not taken from this list.
  const std::string cube8 =
      "Coordinate3 { point [ -1 -1 1, 1 -1 1, 1 1 1, -1 1 1, -1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1 ] "
      "}\n";
  // The last quad is left without its closing -1, so that a row can add it or leave the face open.
  // Six quads make 12 triangles either way.
  const std::string cubeFaces =
      "0, 1, 2, 3, -1, 5, 4, 7, 6, -1, 1, 5, 6, 2, -1, 4, 0, 3, 7, -1, 3, 2, 6, 7, -1, 4, 5, 1, 0";
  struct Row {
    const char* name;
    std::string body;
    size_t triangles;  // expected number of triangles; 0 also means no rep
  };
  // A bad index costs its own face and nothing else: of three triangles with the middle one bad,
  // two remain. Index 8 is the first one beyond the eight points. Bad normal indices do not cost
  // the face at all, so those rows still expect one triangle.
  const Row rows[] = {
      {"six quads closed by -1", cube8 + "IndexedFaceSet { coordIndex [ " + cubeFaces + ", -1 ] }",
       12},
      {"last face left open is kept", cube8 + "IndexedFaceSet { coordIndex [ " + cubeFaces + " ] }",
       12},
      {"empty face between two -1",
       cube8 + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, -1, 0, 2, 3, -1 ] }", 2},
      {"index beyond the points skips its face only",
       cube8 + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 1000000, -1, 0, 2, 3, -1 ] }", 2},
      {"negative index other than -1 skips its face only",
       cube8 + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, -7, 3, -1, 0, 2, 3, -1 ] }", 2},
      {"every face bad gives no rep", cube8 + "IndexedFaceSet { coordIndex [ 8, 9, 10, -1 ] }", 0},
      {"empty point list",
       "Coordinate3 { point [ ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }", 0},
      {"empty coordIndex", cube8 + "IndexedFaceSet { coordIndex [ ] }", 0},
      {"no Coordinate3 in effect", "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }", 0},
      {"Coordinate3 inside an earlier Separator is out of effect",
       "Separator { " + cube8 + " } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }", 0},
      {"normal index beyond the normals is not used",
       cube8 + "Normal { vector [ 0 0 1 ] } NormalBinding { value PER_VERTEX_INDEXED }"
               "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] normalIndex [ 0, 1000000, -9, -1 ] }",
       1},
      {"per-face normal index beyond the normals is not used",
       cube8 + "Normal { vector [ 0 0 1 ] } NormalBinding { value PER_FACE_INDEXED }"
               "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] normalIndex [ 1000000 ] }",
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    // Even the rows that expect no rep must load successfully; an unusable face set is not an
    // error of the file.
    ASSERT_TRUE(scene);
    const auto surfaces = surfacesOf(scene);
    // All good faces of a set go into one rep, and no rep is made when none is left.
    EXPECT_EQ(surfaces.size(), row.triangles ? 1u : 0u);
    const auto triangles = allTriangles(scene);
    EXPECT_EQ(triangles.size(), row.triangles);
    for (const Triangle& t : triangles)
      for (const ZelMathPointf& p : t.p)
        EXPECT_TRUE(std::fabs(p.x) == 1 && std::fabs(p.y) == 1 && std::fabs(p.z) == 1)
            << text(p.AsVector());
  }
}

// ---------------------------------------------------------------------------
// Per-face colours: the colour of each of the four faces of kRowFaces.

TEST(FaceSet, FaceColours) {
  struct Rgb {
    unsigned r, g, b;
  };
  // 55 is the grey that the colour resolution gives when no Material is in effect.
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, grey{55, 55, 55};
  struct Row {
    const char* name;
    std::string body;
    // Expected colour by face rank. Ranks whose face produces no triangles are filled with black,
    // which no remaining triangle should ever be compared with.
    std::vector<Rgb> faces;
  };
  const std::string points = kRowPoints;
  const std::string faces = kRowFaces;
  // For the indexed bindings the face rank selects an entry of materialIndex, which selects the
  // colour; with [ 2, 0 ] the faces 2 and 3 have no entry and take colour 0. In the last row the
  // triangle at points 9 to 11 is face 3, because the empty and the skipped face are counted, so
  // it wraps to red. Without the empty face it would be face 2 and blue, and without both it would
  // be face 1 and green.
  const Row rows[] = {
      {"PER_FACE, colour 0 again beyond the three colours",
       points + kRgbMaterial + "MaterialBinding { value PER_FACE } IndexedFaceSet { " + faces +
           " }",
       {red, green, blue, red}},
      {"PER_PART behaves as PER_FACE",
       points + kRgbMaterial + "MaterialBinding { value PER_PART } IndexedFaceSet { " + faces +
           " }",
       {red, green, blue, red}},
      {"PER_FACE_INDEXED, colour 0 beyond materialIndex",
       points + kRgbMaterial + "MaterialBinding { value PER_FACE_INDEXED } IndexedFaceSet { " +
           faces + " materialIndex [ 2, 0 ] }",
       {blue, red, red, red}},
      {"PER_PART_INDEXED behaves as PER_FACE_INDEXED",
       points + kRgbMaterial + "MaterialBinding { value PER_PART_INDEXED } IndexedFaceSet { " +
           faces + " materialIndex [ 1, 2, 1 ] }",
       {green, blue, green, red}},
      {"PER_FACE_INDEXED with the default materialIndex -1",
       points + kRgbMaterial + "MaterialBinding { value PER_FACE_INDEXED } IndexedFaceSet { " +
           faces + " }",
       {red, red, red, red}},
      {"no MaterialBinding: the first colour",
       points + kRgbMaterial + "IndexedFaceSet { " + faces + " }",
       {red, red, red, red}},
      {"PER_VERTEX colours the whole set with the first colour",
       points + kRgbMaterial + "MaterialBinding { value PER_VERTEX } IndexedFaceSet { " + faces +
           " }",
       {red, red, red, red}},
      {"no Material: dark grey",
       points + "MaterialBinding { value PER_FACE } IndexedFaceSet { " + faces + " }",
       {grey, grey, grey, grey}},
      {"empty face and skipped face still count as faces",
       points + kRgbMaterial +
           "MaterialBinding { value PER_FACE }"
           "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, -1, 3, 4, 99, -1, 9, 10, 11, -1 ] }",
       {red, {0, 0, 0}, {0, 0, 0}, red}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto triangles = allTriangles(scene);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(triangles.empty());
    for (const Triangle& t : triangles) {
      // The triangle at x = 6 has its centroid at (6 + 7 + 6) / 3 = 6.33, and 6.33 / 3 = 2.11 is
      // cut to face 2. This finds the face without relying on the order of the triangles.
      const int face = static_cast<int>(t.centroid().x / 3);
      ASSERT_TRUE(face >= 0 && face < 4);
      const Rgb want = row.faces[face];
      EXPECT_EQ(t.attributes.GetColorIndex(), 255u);
      EXPECT_EQ(t.attributes.GetRed(), want.r) << "face " << face;
      EXPECT_EQ(t.attributes.GetGreen(), want.g) << "face " << face;
      EXPECT_EQ(t.attributes.GetBlue(), want.b) << "face " << face;
      EXPECT_EQ(t.attributes.GetAlpha(), 255u) << "face " << face;
    }
  }
}

// ---------------------------------------------------------------------------
// Normal bindings: the normal at each corner, by the corner's point index.

TEST(FaceSet, NormalBindings) {
  // z points down on purpose: the computed normal is (0, 0, 1), so a listed normal can be told
  // from a computed one.
  const ZelMathVectorf up(0, 0, 1), x(1, 0, 0), y(0, 1, 0), z(0, 0, -1);
  const std::string points = kRowPoints;
  // The fourth normal has length 2 but is expected back as y, so listed normals must arrive at
  // unit length.
  const std::string normals = "Normal { vector [ 1 0 0, 0 1 0, 0 0 -1, 0 2 0 ] }\n";
  struct Row {
    const char* name;
    std::string body;
    std::vector<ZelMathVectorf> byPoint;  // expected normal of each of the 12 points
  };
  // The four triangles lie counterclockwise in the plane z = 0, so a normal computed from any of
  // them is up.
  const std::vector<ZelMathVectorf> computed(12, up);
  // normalIndex is read in step with coordIndex, its -1 entries included: in [ 0, 1, 2, -1, 3, 3,
  // 3, -1 ] the corners of face 1 are at positions 4 to 6 and get normal 3. Wherever the list or
  // the normals run out, the computed normal takes over corner by corner, so under PER_VERTEX the
  // triangle of points 3, 4, 5 has y at point 3 and up at the other two.
  const Row rows[] = {
      {"no binding, no Normal: computed",
       points + "IndexedFaceSet { " + std::string(kRowFaces) + " }", computed},
      {"PER_VERTEX: normal c for coordinate c, computed beyond the four normals",
       points + normals + "NormalBinding { value PER_VERTEX } IndexedFaceSet { " + kRowFaces + " }",
       {x, y, z, y, up, up, up, up, up, up, up, up}},
      {"PER_FACE: normal f for face f",
       points + normals + "NormalBinding { value PER_FACE } IndexedFaceSet { " + kRowFaces + " }",
       {x, x, x, y, y, y, z, z, z, y, y, y}},
      {"PER_FACE_INDEXED: normalIndex of the face",
       points + normals + "NormalBinding { value PER_FACE_INDEXED } IndexedFaceSet { " + kRowFaces +
           " normalIndex [ 2, 0 ] }",
       {z, z, z, x, x, x, up, up, up, up, up, up}},
      {"OVERALL: normalIndex 0 everywhere",
       points + normals + "NormalBinding { value OVERALL } IndexedFaceSet { " + kRowFaces +
           " normalIndex [ 1 ] }",
       {y, y, y, y, y, y, y, y, y, y, y, y}},
      {"PER_VERTEX_INDEXED: normalIndex by position in coordIndex",
       points + normals +
           "NormalBinding { value PER_VERTEX_INDEXED }"
           "IndexedFaceSet { " +
           kRowFaces + " normalIndex [ 0, 1, 2, -1, 3, 3, 3, -1 ] }",
       {x, y, z, y, y, y, up, up, up, up, up, up}},
      {"no NormalBinding means PER_VERTEX_INDEXED",
       points + normals + "IndexedFaceSet { " + kRowFaces + " normalIndex [ 2, 2, 2 ] }",
       {z, z, z, up, up, up, up, up, up, up, up, up}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto triangles = allTriangles(scene);
    ASSERT_EQ(triangles.size(), 4u);
    for (const Triangle& t : triangles) {
      ASSERT_TRUE(t.hasNormals);
      for (int k = 0; k < 3; ++k) {
        // Recovers the point index from the position, since the conversion may reorder corners.
        // The corners of a face are at x offsets 0, 1, 0 and y 0, 0, 1, so offset + 2y gives 0, 1,
        // 2. Point 7 is at (7, 0): face 2, corner 1, and 3 * 2 + 1 = 7.
        const int face = static_cast<int>(t.p[k].x / 3);
        const int corner = static_cast<int>(t.p[k].x - 3 * face) + 2 * static_cast<int>(t.p[k].y);
        const int point = 3 * face + corner;
        ASSERT_TRUE(point >= 0 && point < 12);
        EXPECT_TRUE(near(t.n[k], row.byPoint[point])) << "point " << point << ": " << text(t.n[k])
                                                      << " instead of " << text(row.byPoint[point]);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// ShapeHints: vertex order, facet object type and crease angle.

TEST(FaceSet, ShapeHints) {
  // The corners run counterclockwise seen from +z, so an unturned face has a normal along +z.
  const std::string square = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n";
  const std::string faces = "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }";
  struct Row {
    const char* name;
    std::string body;
    int facetType;  // facetObjectType afterwards and type bits of the faces
    float facingZ;  // sign of the triangles' winding normal along z
  };
  // SOLID alone decides between type 2 and 3, and an empty ShapeHints acts like none. The
  // CLOCKWISE rows differ in scope: the hint applies in the same Separator and is gone once its
  // own Separator has closed.
  const Row rows[] = {
      {"no ShapeHints", square + faces, 2, 1},
      {"default ShapeHints", square + "ShapeHints { }" + faces, 2, 1},
      {"SOLID and COUNTERCLOCKWISE",
       square + "ShapeHints { shapeType SOLID vertexOrdering COUNTERCLOCKWISE }" + faces, 3, 1},
      {"SOLID and CLOCKWISE: the list is turned",
       square + "ShapeHints { shapeType SOLID vertexOrdering CLOCKWISE }" + faces, 3, -1},
      {"ShapeHints of a closed Separator is out of effect",
       square + "Separator { ShapeHints { shapeType SOLID vertexOrdering CLOCKWISE } }" + faces, 2,
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The type is a global that survives from one load to the next. Starting from 0, which no row
    // expects, shows that this load has set it.
    facetObjectType = 0;
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    EXPECT_EQ(facetObjectType, row.facetType);
    const auto triangles = allTriangles(scene);
    ASSERT_EQ(triangles.size(), 2u);
    for (const Triangle& t : triangles) {
      EXPECT_EQ(static_cast<int>(t.attributes.GetType()), row.facetType);
      // The product is positive just when both have the same sign, so one comparison covers both
      // directions and also rejects a triangle without area.
      EXPECT_GT(t.geometricNormal().z * row.facingZ, 0.0f);
      // The normals must turn together with the corners, otherwise lighting and winding would
      // disagree about the front side.
      if (t.hasNormals) {
        for (const ZelMathVectorf& n : t.n)
          EXPECT_TRUE(near(n, ZelMathVectorf(0, 0, row.facingZ))) << text(n);
      }
    }
  }
}

// Two triangles folded by one radian along their shared edge: smooth normals
// at the shared corners under a crease angle above it, sharp ones below.
TEST(FaceSet, CreaseAngleSmoothsNormals) {
  // The first triangle has normal (0, 0, 1) and the second (s, 0, c). The cosine of the angle
  // between them is c, so the fold is exactly one radian, above the angles 0.5 and 0.9 and below
  // 1.2.
  const float s = std::sin(1.0f), c = std::cos(1.0f);
  char points[200];
  std::snprintf(points, sizeof points,
                "Coordinate3 { point [ 0 0 0, 0 1 0, 1 0 0, %.7f 0 %.7f ] }\n", -c, s);
  // The shared edge is points 0 and 1. The two faces run along it in opposite directions, which
  // gives them a consistent orientation.
  const std::string faces = "IndexedFaceSet { coordIndex [ 0, 2, 1, -1, 0, 1, 3, -1 ] }";
  struct Row {
    const char* name;
    std::string body;
    bool smooth;
  };
  const Row rows[] = {
      {"default crease angle 0.5: sharp", std::string(points) + faces, false},
      {"crease angle 1.2: smooth", std::string(points) + "ShapeHints { creaseAngle 1.2 }" + faces,
       true},
      {"crease angle 0.9: sharp", std::string(points) + "ShapeHints { creaseAngle 0.9 }" + faces,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = loadText(row.body);
    ASSERT_TRUE(scene);
    const auto triangles = allTriangles(scene);
    ASSERT_EQ(triangles.size(), 2u);
    // Normal of each triangle at the corner (0, 0, 0).
    ZelMathVectorf atOrigin[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(triangles[i].hasNormals);
      // Each triangle has one corner at the origin, but its place among the three is not fixed, so
      // it is searched by position.
      for (int k = 0; k < 3; ++k)
        if (near(triangles[i].p[k].AsVector(), ZelMathVectorf(0, 0, 0)))
          atOrigin[i] = triangles[i].n[k];
    }
    // Comparing the result with the flag tests both ways: smooth normals must agree, and sharp
    // ones must not. Sharp normals differ by s, about 0.84, in x, far beyond the tolerance.
    EXPECT_EQ(near(atOrigin[0], atOrigin[1], 1e-3f), row.smooth)
        << text(atOrigin[0]) << " and " << text(atOrigin[1]);
  }
}

// The crease angle of the last face set stays in the builder for what
// follows, also after the Separator of its ShapeHints; a face set without
// ShapeHints sets the default 0.5 again.
TEST(FaceSet, CreaseAngleStaysInBuilder) {
  struct Row {
    const char* name;
    const char* body;
    float angle;
  };
  // The last row has no points to convert, yet the angle must change, so the builder has to
  // receive it before the missing Coordinate3 ends the conversion.
  const Row rows[] = {
      {"ShapeHints inside a Separator",
       "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } ShapeHints { creaseAngle 1.2 }"
       " IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }",
       1.2f},
      {"a later face set without ShapeHints",
       "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } ShapeHints { creaseAngle 1.2 }"
       " IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }"
       "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] "
       "}",
       0.5f},
      {"a face set without Coordinate3 still sets it",
       "ShapeHints { creaseAngle 0.25 } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }", 0.25f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = std::string("#VRML V1.0 ascii\nGroup {\n") + row.body + "\n}\n";
    // The graph is read and traversed by hand instead of through a load, because the builder must
    // still be there afterwards to be asked for its crease angle.
    QvDB::init();
    QvNode* root = nullptr;
    ASSERT_EQ(QvDB::readBuffer(text.data(), text.size(), root), 1);
    ASSERT_NE(root, nullptr);
    {
      // The block ends the state, the bag and the builder before the graph they were filled from
      // is released below.
      QvState state;
      Scene bag(new Zel3DBagRep());
      ZelVisMapping mapping;
      ZelVisMapping::SetCurrentMapping(&mapping);
      mapping.SetBagRepRoot(bag.get());
      // 3 is none of the expected angles, so a conversion that did not set the angle would be
      // noticed.
      mapping.SetCreaseAngle(3.0f);
      root->traverse(&state);
      EXPECT_FLOAT_EQ(mapping.GetCreaseAngle(), row.angle);
      // The current builder is a global pointer. It is cleared while the local object still
      // exists, so that it does not point to a destroyed one afterwards.
      ZelVisMapping::SetCurrentMapping(nullptr);
    }
    root->unref();
  }
}

// Without a current builder a face set adds nothing and changes nothing.
TEST(FaceSet, NoBuilder) {
  const std::string text =
      "#VRML V1.0 ascii\nGroup { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }"
      " ShapeHints { shapeType SOLID } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }";
  QvDB::init();
  QvNode* root = nullptr;
  ASSERT_EQ(QvDB::readBuffer(text.data(), text.size(), root), 1);
  // Cleared explicitly, so the result does not depend on which test ran before.
  ZelVisMapping::SetCurrentMapping(nullptr);
  facetObjectType = 0;
  {
    QvState state;
    root->traverse(&state);
  }
  // With a builder the SOLID hint would have set 3, so the unchanged 0 shows that the face set
  // stopped before it evaluated its ShapeHints.
  EXPECT_EQ(facetObjectType, 0);
  root->unref();
}

// A face set under a Texture2 with an in-file image gets a texture material.
TEST(FaceSet, Texture) {
  Scene scene = loadText(
      "Texture2 { image 2 1 3 0xff0000 0x00ff00 }"
      "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] "
      "}");
  ASSERT_TRUE(scene);
  const auto surfaces = surfacesOf(scene);
  ASSERT_EQ(surfaces.size(), 1u);
  // This pointer belongs to the rep and is not released here, unlike the result of
  // makeTextureMaterial.
  const ZelGraphicMaterial* material = surfaces[0]->GetGraphicMaterial();
  ASSERT_NE(material, nullptr);
  EXPECT_NE(material->GetTextureImage(), nullptr);
  EXPECT_EQ(surfaces[0]->GetEditMode(), 0);
}

// A whole file of indices outside their lists, in face sets, line sets and
// point sets: the good parts convert, and (under the sanitizers) nothing is
// read outside a list.
TEST(Shapes, BadIndicesFixture) {
  // Counts what the walk reports, whatever primitives the reps use, so the totals do not depend on
  // how faces were split into strips or fans.
  struct Counter : ZelGeometrySink {
    int triangles = 0, segments = 0, points = 0;
    void OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) override {
      ++triangles;
    }
    void OnSegment(const ZelMathPointf&, const ZelMathPointf&) override { ++segments; }
    void OnPoint(const ZelMathPointf&) override { ++points; }
  };
  const std::string path = std::string(ZELVRML_TEST_DATA) + "/import/shapes_bad_indices.wrl";
  Scene scene(ZelLoadVrml(path.c_str()));
  ASSERT_TRUE(scene) << path;
  Counter counter;
  ZelWalkGeometry(scene.get(), counter);
  // The totals are exact in both directions: losing a good element or keeping a bad one changes a
  // count.
  EXPECT_EQ(counter.triangles, 4 + 2 + 3);
  EXPECT_EQ(counter.segments, 3);
  EXPECT_EQ(counter.points, 4 + 0 + 2);
}

}  // namespace
