// Inventor and VRML97-style nodes in the lenient profile: DrawStyle hiding
// shapes, VertexProperty's colours and texture coordinates, the bindings of
// triangle strips, VRML97 colours and texture coordinates, and the children
// of VRML97 groups weighed like those of VRML 1.0 groups.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/primitives.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

using spine_test::Scene;

namespace {

// Loads small scenes written as text and compares what the resulting reps contain with expected
// values: triangle counts, face colours, corner normals and corner texture coordinates. Each test
// holds a Lenient object while it loads, because the import profile is a setting that outlasts a
// call; its destructor selects the exact profile again, also when an ASSERT leaves the test early.
// The tests run over tables whose bodies go through spine_test::loadInSeparator. Normals and
// texture coordinates are flattened into sorted lists of distinct strings, so the comparison does
// not depend on the order of faces or on how corners are shared between them.
class Lenient {
 public:
  Lenient() { ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT); }
  // Sets the exact profile rather than the one in force before, so a second Lenient nested inside
  // the first would end the lenient profile for both as soon as the inner one goes.
  ~Lenient() { ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT); }
  // A copy would run its own destructor and switch the profile back while the first object is
  // still in scope.
  Lenient(const Lenient&) = delete;
  Lenient& operator=(const Lenient&) = delete;
};

// Colours of every face and wire rep of a scene, as "rrggbbaa" words, in
// walk order.
std::string colours(const Scene& scene) { return spine_test::faceColours(scene, false); }

// The walk stores three corners per triangle, so the division gives the number of triangles. A
// Cube counts as 12: six sides of two triangles each.
size_t triangles(const Scene& scene) {
  return spine_test::walk(scene.get()).triangleCorners.size() / 3;
}

// DrawStyle INVISIBLE hides the shapes after it up to the end of its
// Separator; FILLED, LINES and POINTS show them.
TEST(Dialects, DrawStyleInvisibleHidesShapes) {
  // The two rows with a reused VRML97 group belong together. Defined under INVISIBLE and used
  // where shapes show, the group gives 0 + 12 triangles; defined where shapes show and used under
  // INVISIBLE, it gives 12 + 0. Hiding is therefore decided at each place of use, not once at the
  // definition.
  const struct {
    const char* name;
    const char* body;
    // Total for the whole scene, so a row with two visible cubes expects 24.
    size_t triangles;
  } rows[] = {
      {"hidden in its Separator", "Separator { DrawStyle { style INVISIBLE } Cube { } }", 0},
      {"shown after the Separator", "Separator { DrawStyle { style INVISIBLE } } Cube { }", 12},
      {"shown again by FILLED",
       "DrawStyle { style INVISIBLE } Cube { } DrawStyle { style FILLED } Cube { }", 12},
      {"LINES and POINTS show",
       "DrawStyle { style LINES } Cube { } DrawStyle { style POINTS } Cube { }", 24},
      {"hides every kind of shape",
       "DrawStyle { style INVISIBLE } Sphere { } Cone { } Cylinder { }\n"
       "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n"
       "FaceSet { numVertices 3 } TriangleStripSet { numVertices 3 }\n"
       "VRMLShape { geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point [ 0 0 0, 1 0 0, "
       "0 1 0 ] } coordIndex [ 0, 1, 2 ] } }",
       0},
      {"a Group does not end it", "Group { DrawStyle { style INVISIBLE } } Cube { }", 0},
      {"a VRML97 group used again where it shows",
       "Separator { DrawStyle { style INVISIBLE } DEF G VRMLGroup { children Cube { } } } USE G",
       12},
      {"a VRML97 group used again where it is hidden",
       "DEF G VRMLGroup { children Cube { } } DrawStyle { style INVISIBLE } USE G", 12},
      {"a used Separator converts again where it shows",
       "Separator { DrawStyle { style INVISIBLE } DEF S Separator { Cube { } } } USE S", 12},
  };
  // Declared outside the loop so that the profile covers the load of every row.
  Lenient lenient;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The log is not handed to the load, so it has to exist before it to collect the messages. A
    // new one per row keeps the warnings of one row out of the next.
    spine_test::MessageLog log;
    Scene scene = spine_test::loadInSeparator(row.body);
    // The lines below read the scene, so a failed load ends the test here and prints the errors it
    // logged.
    ASSERT_TRUE(scene) << log.errors();
    EXPECT_EQ(log.warnings(), "");
    EXPECT_EQ(triangles(scene), row.triangles);
  }
}

// Two columns at x = 0 and 1 and three rows at y = 0, 1 and 2, with index x + 2y. The strip 0, 1,
// 2, 3 thus covers the lower unit square and 2, 3, 4, 5 the upper one, and the two squares share
// points 2 and 3.
const char* const kPoints = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0, 0 2 0, 1 2 0 ] }\n";
// Four opaque colours, one byte per channel with alpha last: index 0 is red, 1 green, 2 blue and 3
// white. The expected words in the tables use the same order of channels.
const char* const kRgbw = "orderedRGBA [ 0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff ]";

// VertexProperty's packed colours with its binding, and VRML97 colours: one
// colour per face ("rrggbbaa"), per-vertex colours giving each face the mean
// of its vertices' colours.
TEST(Dialects, ShapeColours) {
  // The set is left open so that a row can add its fields and the closing brace. Its four indices
  // make two triangles, 0 1 2 and 1 2 3.
  const std::string strip = "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, 3 ] ";
  // Two braces stay open, those of the shape and of its geometry, which is why the rows built on
  // this text end in "} }".
  const std::string vrml97 =
      "VRMLShape { geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point [ 0 0 0, 1 0 0, 0 "
      "1 0 ] } color VRMLColor { color [ 1 0 0, 0 1 0, 0 0 1 ] } coordIndex [ 0, 1, 2 ] ";
  const struct {
    const char* name;
    std::string body;
    // The words follow the faces in walk order. Per vertex, triangle 0 1 2 averages red, green and
    // blue: 255 / 3 = 85 = 0x55 in each channel, hence 555555ff. Triangle 1 2 3 averages green,
    // blue and white: 255 / 3 = 0x55 in red and 510 / 3 = 170 = 0xaa in green and blue, hence
    // 55aaaaff. Under PER_PART the two triangles of the first strip appear as a single word.
    const char* colours;
  } rows[] = {
      {"VertexProperty OVERALL colours the shape",
       "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] vertexProperty VertexProperty {\n"
       "  orderedRGBA [ 0x00ff00ff, 0xff0000ff ] } }",
       "00ff00ff"},
      {"strip PER_FACE: per triangle",
       strip + "vertexProperty VertexProperty { " + kRgbw + " materialBinding PER_FACE } }",
       "ff0000ff 00ff00ff"},
      {"strip PER_FACE_INDEXED: materialIndex per triangle",
       strip + "materialIndex [ 3, 2 ] vertexProperty VertexProperty { " + kRgbw +
           " materialBinding PER_FACE_INDEXED } }",
       "ffffffff 0000ffff"},
      {"strip PER_PART: per strip",
       "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, 3, -1, 2, 3, 4 ] vertexProperty "
       "VertexProperty { " +
           std::string(kRgbw) + " materialBinding PER_PART } }",
       "ff0000ff 00ff00ff"},
      {"strip PER_VERTEX: the mean of the vertices in order",
       strip + "vertexProperty VertexProperty { " + kRgbw + " materialBinding PER_VERTEX } }",
       "555555ff 55aaaaff"},
      {"strip PER_VERTEX_INDEXED: materialIndex at the corners",
       strip + "materialIndex [ 3, 2, 1, 0 ] vertexProperty VertexProperty { " + kRgbw +
           " materialBinding PER_VERTEX_INDEXED } }",
       "55aaaaff 555555ff"},
      {"TriangleStripSet PER_FACE",
       "TriangleStripSet { numVertices 4 vertexProperty VertexProperty { " + std::string(kRgbw) +
           " materialBinding PER_FACE } }",
       "ff0000ff 00ff00ff"},
      {"TriangleStripSet PER_PART",
       "TriangleStripSet { numVertices [ 3, 3 ] vertexProperty VertexProperty { " +
           std::string(kRgbw) + " materialBinding PER_PART } }",
       "ff0000ff 00ff00ff"},
      {"FaceSet PER_VERTEX_INDEXED: the vertices in order",
       "FaceSet { numVertices 3 vertexProperty VertexProperty { " + std::string(kRgbw) +
           " materialBinding PER_VERTEX_INDEXED } }",
       "555555ff"},
      {"FaceSet PER_FACE_INDEXED: the faces in order",
       "FaceSet { numVertices [ 3, 3 ] vertexProperty VertexProperty { " + std::string(kRgbw) +
           " materialBinding PER_FACE_INDEXED } }",
       "ff0000ff 00ff00ff"},
      {"VRMLColor per vertex: the mean", vrml97 + "} }", "555555ff"},
      {"VRMLColor per vertex by colorIndex", vrml97 + "colorIndex [ 2, 2, 1 ] } }", "0055aaff"},
      {"BaseColor replaces the diffuse colour",
       "BaseColor { rgb 0 0 1 } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }", "0000ffff"},
      {"VRMLColor per face by colorIndex", vrml97 + "colorPerVertex FALSE colorIndex [ 1 ] } }",
       "00ff00ff"},
  };
  Lenient lenient;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The VRML97 rows bring their own coordinates, so for them the points put in front have no
    // part in the result.
    Scene scene = spine_test::loadInSeparator(kPoints + row.body);
    ASSERT_TRUE(scene);
    EXPECT_EQ(colours(scene), row.colours);
  }
}

// Each corner of the surfaces as "position normal" (world space), once per
// distinct pair, sorted.
std::vector<std::string> cornerNormals(const Scene& scene) {
  std::vector<std::string> out;
  for (const ZelSurfacicRep* surface : spine_test::repsOf<ZelSurfacicRep>(scene)) {
    for (int f = 0; f < surface->GeomNumberOfFaces(); ++f) {
      const ZelGraphicPrimitive* primitive = surface->GeomFace(f);
      // The static_cast below is valid only for this kind of primitive, so the kind is checked
      // first and other primitives, or a null one, are passed over.
      if (!primitive || !primitive->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
      const auto* face = static_cast<const Zel3DFaceGP*>(primitive);
      int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
      const float *v = nullptr, *n = nullptr;
      const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
                *fanCounts = nullptr;
      face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans,
                fCount, fanCounts);
      // Both counts are numbers of floats, not of vertices. Only faces with one normal per vertex
      // are listed; a face that stores its normals in another way is missing from the result and
      // shows up as a mismatch with the expected list.
      if (!v || !n || nCount != vCount) continue;
      for (int i = 0; i + 2 < vCount; i += 3) {
        char text[128];
        // The strings are compared literally, so the format is part of the expected values: %g
        // writes 1 and not 1.0, and would write a negative zero as -0, which does not match 0.
        std::snprintf(text, sizeof text, "%g %g %g / %g %g %g", v[i], v[i + 1], v[i + 2], n[i],
                      n[i + 1], n[i + 2]);
        out.push_back(text);
      }
    }
  }
  // std::unique removes only equal neighbours, so the sort has to come first. It also fixes the
  // order in which the expected lists must be written: by characters, not by numeric value.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Normals of triangle strips: PER_PART binds one per strip, PER_FACE one per
// triangle, PER_PART_INDEXED and PER_FACE_INDEXED through normalIndex.
TEST(Dialects, StripNormals) {
  // The -1 ends the first strip. Points 2 and 3 lie in both strips, so they appear once with the
  // normal of each.
  const std::string twoStrips = "coordIndex [ 0, 1, 2, 3, -1, 2, 3, 4, 5 ] ";
  const std::string oneStrip = "coordIndex [ 0, 1, 2, 3 ] ";
  const std::string normals = "normal [ 0 0 1, 1 0 0, 0 1 0 ] ";
  // The first strip gives normal 0 to points 0 to 3 and the second gives normal 1 to points 2 to
  // 5, which makes 4 + 4 = 8 distinct pairs.
  const std::vector<std::string> perStrip = {"0 0 0 / 0 0 1", "0 1 0 / 0 0 1", "0 1 0 / 1 0 0",
                                             "0 2 0 / 1 0 0", "1 0 0 / 0 0 1", "1 1 0 / 0 0 1",
                                             "1 1 0 / 1 0 0", "1 2 0 / 1 0 0"};
  // Triangle 0 1 2 takes normal 0 and triangle 1 2 3 takes normal 1. Points 1 and 2 belong to
  // both, so four points give six pairs.
  const std::vector<std::string> perTriangle = {"0 0 0 / 0 0 1", "0 1 0 / 0 0 1", "0 1 0 / 1 0 0",
                                                "1 0 0 / 0 0 1", "1 0 0 / 1 0 0", "1 1 0 / 1 0 0"};
  const struct {
    const char* name;
    std::string set;
    // Must be in the sorted order that cornerNormals returns. As an example, normalIndex [ 2, 0 ]
    // per face gives triangle 0 1 2 the normal 0 1 0 and triangle 1 2 3 the normal 0 0 1.
    std::vector<std::string> corners;
  } rows[] = {
      {"PER_PART",
       twoStrips + "vertexProperty VertexProperty { " + normals + "normalBinding PER_PART } ",
       perStrip},
      {"PER_PART_INDEXED",
       twoStrips + "normalIndex [ 1, 2 ] vertexProperty VertexProperty { " + normals +
           "normalBinding PER_PART_INDEXED } ",
       {"0 0 0 / 1 0 0", "0 1 0 / 0 1 0", "0 1 0 / 1 0 0", "0 2 0 / 0 1 0", "1 0 0 / 1 0 0",
        "1 1 0 / 0 1 0", "1 1 0 / 1 0 0", "1 2 0 / 0 1 0"}},
      {"PER_FACE",
       oneStrip + "vertexProperty VertexProperty { " + normals + "normalBinding PER_FACE } ",
       perTriangle},
      {"PER_FACE_INDEXED",
       oneStrip + "normalIndex [ 2, 0 ] vertexProperty VertexProperty { " + normals +
           "normalBinding PER_FACE_INDEXED } ",
       {"0 0 0 / 0 1 0", "0 1 0 / 0 0 1", "0 1 0 / 0 1 0", "1 0 0 / 0 0 1", "1 0 0 / 0 1 0",
        "1 1 0 / 0 0 1"}},
  };
  Lenient lenient;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = spine_test::loadInSeparator(std::string(kPoints) + "IndexedTriangleStripSet { " +
                                              row.set + "}");
    ASSERT_TRUE(scene);
    EXPECT_EQ(cornerNormals(scene), row.corners);
  }
  // TriangleStripSet: the same strips of consecutive coordinates.
  Scene scene = spine_test::loadInSeparator(
      "TriangleStripSet { numVertices [ 4, 4 ] vertexProperty VertexProperty {\n"
      " vertex [ 0 0 0, 1 0 0, 0 1 0, 1 1 0, 0 1 0, 1 1 0, 0 2 0, 1 2 0 ]\n " +
      normals + "normalBinding PER_PART } }");
  ASSERT_TRUE(scene);
  // Strips without indices take their points one after the other, so the vertex list repeats 0 1 0
  // and 1 1 0 at the start of the second strip. The eight pairs are then the same as for the
  // indexed strips.
  EXPECT_EQ(cornerNormals(scene), perStrip);
}

// Each corner of the textured faces as "x y z / s t", once per distinct
// pair, sorted; empty when no face carries texture coordinates.
std::vector<std::string> cornerTextureCoords(const Scene& scene) {
  std::vector<std::string> out;
  for (const ZelSurfacicRep* surface : spine_test::repsOf<ZelSurfacicRep>(scene)) {
    for (int f = 0; f < surface->GeomNumberOfFaces(); ++f) {
      const ZelGraphicPrimitive* primitive = surface->GeomFace(f);
      if (!primitive || !primitive->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
      const auto* face = static_cast<const Zel3DFaceGP*>(primitive);
      int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
      const float *v = nullptr, *n = nullptr;
      const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
                *fanCounts = nullptr;
      face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans,
                fCount, fanCounts);
      // Two floats per vertex, s and t, in the order of the vertices: a face with 12 position
      // floats has four vertices and needs 8 values here.
      const std::vector<float>& st = face->GetTextureCoords();
      // Passes over faces without texture coordinates, and keeps the loop below from reading past
      // the end of a list of another length.
      if (!v || st.size() != static_cast<size_t>(2 * (vCount / 3))) continue;
      // Here i counts vertices, unlike in cornerNormals, where it steps through the floats.
      for (int i = 0; i < vCount / 3; ++i) {
        char text[128];
        std::snprintf(text, sizeof text, "%g %g %g / %g %g", v[3 * i], v[3 * i + 1], v[3 * i + 2],
                      st[2 * static_cast<size_t>(i)], st[2 * static_cast<size_t>(i) + 1]);
        out.push_back(text);
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// VertexProperty's texCoord and VRMLTextureCoordinate give the corners'
// texture coordinates: by the shape's texture coordinate indices at each
// corner's position, or by its coordinate indices when there are none.
TEST(Dialects, TextureCoordinates) {
  const std::string image = "Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff }\n";
  // The VertexProperty is closed but the set is not, so a row can still add textureCoordIndex
  // before the last brace.
  const std::string strip =
      "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, 3 ] vertexProperty VertexProperty {\n"
      " texCoord [ 0 0, 1 0, 0 1, 1 1 ] } ";
  const std::string png =
      std::string("appearance VRMLAppearance { texture VRMLImageTexture { url \"") +
      ZELVRML_TEST_DATA + "/platform/images/picture.png\" } }\n";
  const std::string faces =
      "VRMLShape { " + png +
      " geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
      " texCoord VRMLTextureCoordinate { point [ 0 0, 1 0, 0 1 ] } coordIndex [ 0, 1, 2 ] ";
  const struct {
    const char* name;
    std::string body;
    // With textureCoordIndex [ 3, 2, 1, 0 ], the first corner, point 0 0 0, takes entry 3 of the
    // texture coordinates, 1 1. Without that list the coordinate index 0 is used instead and the
    // same point gets entry 0, 0 0.
    std::vector<std::string> corners;
  } rows[] = {
      {"VertexProperty texCoord by textureCoordIndex",
       image + kPoints + strip + "textureCoordIndex [ 3, 2, 1, 0 ] }",
       {"0 0 0 / 1 1", "0 1 0 / 1 0", "1 0 0 / 0 1", "1 1 0 / 0 0"}},
      {"VertexProperty texCoord by coordIndex",
       image + kPoints + strip + "}",
       {"0 0 0 / 0 0", "0 1 0 / 0 1", "1 0 0 / 1 0", "1 1 0 / 1 1"}},
      {"VRMLTextureCoordinate by texCoordIndex",
       faces + "texCoordIndex [ 2, 0, 1 ] } }",
       {"0 0 0 / 0 1", "0 1 0 / 1 0", "1 0 0 / 0 0"}},
      {"VRMLTextureCoordinate by coordIndex",
       faces + "} }",
       {"0 0 0 / 0 0", "0 1 0 / 0 1", "1 0 0 / 1 0"}},
  };
  Lenient lenient;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    spine_test::MessageLog log;
    Scene scene = spine_test::loadInSeparator(row.body);
    ASSERT_TRUE(scene) << log.errors();
    EXPECT_EQ(log.warnings(), "");
    EXPECT_EQ(cornerTextureCoords(scene), row.corners);
  }
}

// Indices outside their lists, empty or short strips and lists of the wrong
// length load without reaching outside any list; the triangles that can be
// made are kept.
TEST(Dialects, BadIndicesStayInTheirLists) {
  // The VertexProperty stays open for the bindings of the row. It holds a single normal and a
  // single texture coordinate, so index 0 is the only one inside those lists.
  const std::string vp = "vertexProperty VertexProperty { " + std::string(kRgbw) +
                         " normal [ 0 0 1 ] texCoord [ 0 0 ] ";
  const struct {
    const char* name;
    std::string body;
    // Only triangles whose three points exist are counted. In [ 0, 1, 2, 77, -2 ] that is 0 1 2
    // alone. A start at 4 leaves just two of the six points, too few for a triangle. In the VRML97
    // row the last face counts although no -1 closes it.
    size_t triangles;
  } rows[] = {
      {"strip material and normal indices out of range",
       "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, 3 ] materialIndex [ 99, -7 ]\n"
       " normalIndex [ 5, -3, 1000000 ] textureCoordIndex [ -9, 44 ] " +
           vp + "materialBinding PER_VERTEX_INDEXED normalBinding PER_VERTEX_INDEXED } }",
       2},
      {"strip per-part indices beyond the strips",
       "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, -1, -1, 3, 4, 5 ] materialIndex [ 9 ]\n"
       " normalIndex [ -5 ] " +
           vp + "materialBinding PER_PART_INDEXED normalBinding PER_PART_INDEXED } }",
       2},
      {"strips too short for a triangle",
       "IndexedTriangleStripSet { coordIndex [ 0, -1, 1, 2, -1, -1 ] " + vp +
           "materialBinding PER_VERTEX normalBinding PER_VERTEX } }",
       0},
      {"strip coordinates outside the list",
       "IndexedTriangleStripSet { coordIndex [ 0, 1, 2, 77, -2 ] " + vp +
           "materialBinding PER_FACE normalBinding PER_FACE } }",
       1},
      {"TriangleStripSet longer than its coordinates",
       "TriangleStripSet { startIndex 4 numVertices [ 5, 3 ] " + vp +
           "materialBinding PER_VERTEX normalBinding PER_PART } }",
       0},
      {"VRML97 colour and texture indices out of range",
       "VRMLShape { appearance VRMLAppearance { texture VRMLImageTexture { url \"" +
           std::string(ZELVRML_TEST_DATA) +
           "/platform/images/picture.png\" } }\n"
           " geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] "
           "}\n"
           " color VRMLColor { color [ 1 0 0 ] } colorIndex [ 4, -6 ]\n"
           " texCoord VRMLTextureCoordinate { point [ 0 0 ] } texCoordIndex [ 8, -4 ]\n"
           " coordIndex [ 0, 1, 2, -1, 2, 1, 0 ] } }",
       2},
  };
  Lenient lenient;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = spine_test::loadInSeparator(kPoints + row.body);
    ASSERT_TRUE(scene);
    // Only the number of triangles is compared; the table does not fix which colour or normal
    // stands in for a bad index.
    EXPECT_EQ(triangles(scene), row.triangles);
  }
}

}  // namespace
