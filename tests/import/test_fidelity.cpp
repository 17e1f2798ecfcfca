// What a file holds reaches the scene: faces and polylines without a closing
// -1, per-vertex and per-point colours, Cone and Cylinder parts, a Group's
// transforms, VRML97-style materials as state nodes, DEF names on the reps,
// and line and point sets as one rep each in the lenient profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import/state.h"
#include "import/traverse_lenient.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

using spine_test::Scene;

namespace {

constexpr int kExact = ZEL_VRML_PROFILE_EXACT;
constexpr int kLenient = ZEL_VRML_PROFILE_LENIENT;

// The reading profile for one scope; the exact profile again afterwards.
class Profile {
 public:
  // The profile is a setting of the library, not an argument of a load, so the object has to be
  // alive before the reading or converting call starts. A Profile declared after the load would
  // have no effect on it.
  explicit Profile(int profile) { ZelSetVrmlImportProfile(profile); }
  // Puts back the exact profile and not the one found on entry. Scopes should therefore not be
  // nested: when an inner one ends, the rest of the outer one would go on in the exact profile.
  ~Profile() { ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT); }
  // A copy would run the destructor a second time and could reset the profile while the first
  // object is still meant to hold it.
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
};

// Wraps the body in a Separator so that its property nodes and its shape share one state. The
// newline after the opening brace puts the body on a line of its own, and the line numbers
// expected in DroppedFacesWarnOnce count on that.
Scene load(int profile, const std::string& body, spine_test::MessageLog* log = nullptr) {
  // Ends when the function returns, so callers examine the returned scene with the exact profile
  // in force again. Only the reading itself runs under the requested one.
  Profile p(profile);
  return spine_test::loadText("Separator {\n" + body + "\n}", "fidelity.wrl", log);
}

const char* profileName(int profile) { return profile == kLenient ? "lenient" : "exact"; }

// Gives eight lower-case digits in the order red, green, blue, alpha, the form of the expected
// strings in the tests: opaque red is "ff0000ff" and opaque yellow "ffff00ff".
std::string hex(const ZelRGBA& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return text;
}

// Same format as the overload for a ZelRGBA, so pointColours can mix colours taken from a point
// with colours taken from a primitive's attributes and still compare them as plain text.
std::string hex(const ZelGraphicAttributeSet& s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", s.GetRed(), s.GetGreen(), s.GetBlue(),
                s.GetAlpha());
  return text;
}

// The world box of everything shown, "x0 y0 z0 x1 y1 z1" ("-" when empty).
std::string box(const spine_test::Geometry& g) {
  // Points, segment ends and triangle corners are pooled, so one box covers scenes that mix faces,
  // lines and markers.
  std::vector<ZelMathPointf> all = g.points;
  all.insert(all.end(), g.segmentEnds.begin(), g.segmentEnds.end());
  all.insert(all.end(), g.triangleCorners.begin(), g.triangleCorners.end());
  // Has to come before the next line, which reads the first element. Rows that expect nothing to
  // be drawn compare against this "-".
  if (all.empty()) return "-";
  ZelMathPointf lo = all[0], hi = all[0];
  for (const ZelMathPointf& p : all) {
    lo = ZelMathPointf(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = ZelMathPointf(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  char text[160];
  // Rounds to four decimals, which hides the small errors of rotations and scales. Adding 0.0f
  // turns a negative zero into a plain one: -0.00001 rounds to -0, which %g would print as "-0"
  // and so fail against an expected "0".
  auto r = [](float v) { return std::round(v * 1e4f) / 1e4f + 0.0f; };
  // %g drops trailing zeros, so a corner at 2.0 prints as "2" and one at -1.5 as "-1.5". The
  // expected boxes have to be written in that short form.
  std::snprintf(text, sizeof text, "%g %g %g %g %g %g", r(lo.x), r(lo.y), r(lo.z), r(hi.x), r(hi.y),
                r(hi.z));
  return text;
}

// Points 0 to 3 are the corners of the unit square, and 4 and 5 extend it to x = 2. The index
// lists 0, 1, 2, 3 and 1, 4, 5, 2 thus make two quads side by side that share the edge from 1 to
// 2.
const char* const kSquare = "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0 ] }\n";
// Red, green, blue and yellow, as materials 0 to 3. There are fewer materials than points in
// kSquare, so points 4 and 5 have none of their own, and several tests below use that.
const char* const kRgb = "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1, 1 1 0 ] }\n";

// ---------------------------------------------------------------------------
// Geometry: triangles, segments, points and box, in both profiles.

TEST(Fidelity, Geometry) {
  struct Row {
    const char* name;
    int profile;
    std::string body;
    size_t triangles, segments, points;
    const char* box;
  };
  const std::string sq = kSquare;
  // The counts follow from the bodies. Two quads give 2 + 2 = 4 triangles; without the open second
  // face there would be 2. The polylines 0-1 and 2-3-5 give 1 + 2 = 3 segments. A cone has 16
  // triangles for its sides and 16 for its bottom, a cylinder 64 for its sides and 32 for each
  // cap, so sides with bottom make 96. A PointSet from index 1 shows 5 of the 6 points, and its
  // box still begins at x = 0 because of point 3.
  const Row rows[] = {
      {"last face without -1 is kept", kExact,
       sq + "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 1, 4, 5, 2 ] }", 4, 0, 0, "0 0 0 2 1 0"},
      {"last face without -1 is kept", kLenient,
       sq + "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 1, 4, 5, 2 ] }", 4, 0, 0, "0 0 0 2 1 0"},
      {"last polyline without -1 is kept", kExact,
       sq + "IndexedLineSet { coordIndex [ 0, 1, -1, 2, 3, 5 ] }", 0, 3, 0, "0 0 0 2 1 0"},
      {"last polyline without -1 is kept", kLenient,
       sq + "IndexedLineSet { coordIndex [ 0, 1, -1, 2, 3, 5 ] }", 0, 3, 0, "0 0 0 2 1 0"},
      {"a Group passes its scale on", kExact, "Group { Transform { scaleFactor 2 2 2 } } Cube { }",
       12, 0, 0, "-2 -2 -2 2 2 2"},
      {"a Group passes its scale on", kLenient,
       "Group { Transform { scaleFactor 2 2 2 } } Cube { }", 12, 0, 0, "-2 -2 -2 2 2 2"},
      {"cone sides only", kLenient, "Cone { parts SIDES }", 16, 0, 0, "-1 -1 -1 1 1 1"},
      {"cone bottom only", kLenient, "Cone { parts BOTTOM }", 16, 0, 0, "-1 -1 -1 1 -1 1"},
      {"cone with every part", kLenient, "Cone { parts ALL }", 32, 0, 0, "-1 -1 -1 1 1 1"},
      {"cylinder top only", kLenient, "Cylinder { parts TOP }", 32, 0, 0, "-1 1 -1 1 1 1"},
      {"cylinder sides and bottom", kLenient, "Cylinder { parts ( SIDES | BOTTOM ) }", 96, 0, 0,
       "-1 -1 -1 1 1 1"},
      {"exact cylinder is whole whatever its parts", kExact, "Cylinder { parts TOP }", 128, 0, 0,
       "-1 -1 -1 1 1 1"},
      {"lenient points in one rep", kLenient,
       sq + "MaterialBinding { value PER_VERTEX } " + kRgb + "PointSet { startIndex 1 }", 0, 0, 5,
       "0 0 0 2 1 0"},
      {"exact points, one rep each", kExact,
       sq + "MaterialBinding { value PER_VERTEX } " + kRgb + "PointSet { startIndex 1 }", 0, 0, 5,
       "0 0 0 2 1 0"},
  };
  for (const Row& row : rows) {
    // The profile is part of the trace because several row names occur twice, once for each
    // profile.
    SCOPED_TRACE(std::string(row.name) + " (" + profileName(row.profile) + ")");
    Scene scene = load(row.profile, row.body);
    // An ASSERT leaves the whole test function, so a row that fails to load also keeps the later
    // rows from running. The EXPECT checks below let the remaining rows go on.
    ASSERT_TRUE(scene);
    const spine_test::Geometry g = spine_test::walk(scene.get());
    // The lists from walk are flat: three corners for a triangle and two ends for a segment, hence
    // the divisions here and on the next line.
    EXPECT_EQ(g.triangleCorners.size() / 3, row.triangles);
    EXPECT_EQ(g.segmentEnds.size() / 2, row.segments);
    EXPECT_EQ(g.points.size(), row.points);
    EXPECT_EQ(box(g), row.box);
  }
}

// The project's example of wires keeps its open polyline: three segments
// more than when it was dropped.
TEST(Fidelity, ExampleWiresKeepTheirOpenPolyline) {
  const std::string path = std::string(ZELVRML_SOURCE_DIR) + "/examples/wires.wrl";
  // The Profile inside the loop body is destroyed at the end of each pass, so the second pass
  // starts from the exact profile and then sets its own.
  for (int profile : {kExact, kLenient}) {
    Profile p(profile);
    spine_test::MessageLog log;
    Scene scene(ZelLoadVrml(path.c_str()));
    ASSERT_TRUE(scene) << path;
    const spine_test::Geometry g = spine_test::walk(scene.get());
    // Both profiles must agree on the counts here, so the expected numbers stand outside any
    // choice by profile; the message tells which pass failed.
    EXPECT_EQ(g.segmentEnds.size() / 2, 6u) << profileName(profile);
    EXPECT_EQ(g.points.size(), 4u) << profileName(profile);
  }
}

// The fixture of open lists and a Group's scale, in both profiles: the last
// face keeps its own colour (blue), the box takes the passed-on scale.
TEST(Fidelity, OpenListsAndGroupScaleFixture) {
  const std::string path = std::string(ZELVRML_TEST_DATA) + "/import/open_lists_group_scale.wrl";
  for (int profile : {kExact, kLenient}) {
    SCOPED_TRACE(profileName(profile));
    Profile p(profile);
    Scene scene(ZelLoadVrml(path.c_str()));
    ASSERT_TRUE(scene);
    const spine_test::Geometry g = spine_test::walk(scene.get());
    // Twelve triangles belong to the cube and two to the faces from the open list. Written as a
    // sum, a wrong total shows more easily which part is at fault.
    EXPECT_EQ(g.triangleCorners.size() / 3, 12u + 2u);
    EXPECT_EQ(g.segmentEnds.size() / 2, 3u);
    EXPECT_EQ(box(g), "-2 -2 -2 2 2 6");
    const std::string colours = spine_test::faceColours(scene, false);
    // Looks for two neighbouring entries, red and then blue, inside the longer list, since the
    // cube's faces add colours of their own to it. If the last face had taken over the red of the
    // one before, this pair would not appear.
    EXPECT_NE(colours.find("ff0000ff 0000ffff"), std::string::npos) << colours;
  }
}

// ---------------------------------------------------------------------------
// Faces left out: one lenient warning per face set, none in the exact profile.

// The texture of the lenient textured face-set path: an image file and
// texture coordinates in effect.
std::string texturedProperties() {
  // Yields exactly two lines of text, each ended by a newline. The textured row of
  // DroppedFacesWarnOnce counts those lines to reach its expected line number, so adding or
  // removing a line here shifts it.
  return "Texture2 { filename \"" + std::string(ZELVRML_TEST_DATA) +
         "/import/spine_red_4x2.jpg\" }\n"
         "TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1 ] }\n";
}

TEST(Fidelity, DroppedFacesWarnOnce) {
  struct Row {
    const char* name;
    std::string body;
    const char* warning;  // lenient; "" for none
    int line;             // of the face set's type name (the body starts on line 3)
  };
  const std::string sq = kSquare;
  const Row rows[] = {
      {"indices past the points",
       sq + "DEF wall IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 9, 2, -1, 7, 8, 9 ] }",
       "IndexedFaceSet 'wall': 2 of 3 faces dropped: coordinate index outside the 6 points\n", 4},
      {"no Coordinate3 in effect", "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 3 ] }",
       "IndexedFaceSet: 2 of 2 faces dropped: no Coordinate3 in effect\n", 3},
      {"textured faces past the points",
       sq + texturedProperties() + "\n\nIndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 1, 6 ] }",
       "IndexedFaceSet: 1 of 2 faces dropped: coordinate index outside the 6 points\n", 8},
      {"every face usable", sq + "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int profile : {kExact, kLenient}) {
      spine_test::MessageLog log;
      Scene scene = load(profile, row.body, &log);
      ASSERT_TRUE(scene);
      // Compares the whole warning text, so a second warning for the same face set fails the row
      // just as a missing one does. In the exact profile the text has to be empty for each row.
      EXPECT_EQ(log.warnings(), profile == kLenient ? row.warning : "") << profileName(profile);
      // Checks the position apart from the text. A row that expects no warning has no message to
      // look at here, so its line number of 0 is not compared.
      for (const spine_test::MessageLog::Message& m : log.messages)
        if (m.severity == ZEL_VRML_WARNING) {
          EXPECT_EQ(m.line, row.line);
        }
    }
  }
}

// ---------------------------------------------------------------------------
// Per-vertex colours of face sets, read back vertex by vertex: the colour of
// each vertex of the rep's buffer, by its x, y position.

std::map<std::string, std::string> vertexColours(const Scene& scene) {
  // The key leaves out z, which suits the flat faces of these tests. Vertices at the same x, y
  // fall on one entry and the last one read wins, so a shared corner shows up once.
  std::map<std::string, std::string> out;
  for (const ZelSurfacicRep* rep : spine_test::repsOf<ZelSurfacicRep>(scene)) {
    const ZelVizVertexBuffer* buffer = rep->GetVertexBuffer();
    // Reps without colours per vertex are passed over. A scene whose faces are coloured only as a
    // whole therefore gives an empty map, and that is what the checks of the exact profile rely
    // on.
    if (!buffer || !buffer->GetColors()) continue;
    for (int i = 0; i < buffer->GetVertexCount(); ++i) {
      // The buffer holds its positions as a flat run of x, y, z, so vertex i begins at element 3 *
      // i.
      const float* v = buffer->GetVertices() + 3 * i;
      char key[32];
      std::snprintf(key, sizeof key, "%g,%g", v[0], v[1]);
      out[key] = hex(buffer->GetColors()[i]);
    }
  }
  return out;
}

TEST(Fidelity, PerVertexFaceColours) {
  const std::string sq = kSquare;
  const std::string quad = "coordIndex [ 0, 1, 2, 3, -1 ]";
  struct Row {
    const char* name;
    std::string body;
    std::map<std::string, std::string> corners;  // lenient; the exact profile has none
  };
  // In each row the material of a corner is found by a different route. With materialIndex [ 3, 3,
  // 1, 0 ] the corner at 0,0 takes material 3, yellow, and the one at 0,1 takes material 0, red.
  // With PER_VERTEX the order in coordIndex counts: [ 3, 2, 1, 0 ] gives the first material, red,
  // to point 3 at 0,1. In [ 1, 9, -4, 2 ] both 9, past the four materials, and -4 end at material
  // 0. The packed orderedRGBA values read in the same digit order as hex writes.
  const Row rows[] = {
      {"PER_VERTEX_INDEXED with the default materialIndex takes coordIndex",
       sq + kRgb + "MaterialBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { " + quad + " }",
       {{"0,0", "ff0000ff"}, {"1,0", "00ff00ff"}, {"1,1", "0000ffff"}, {"0,1", "ffff00ff"}}},
      {"PER_VERTEX_INDEXED with materialIndex",
       sq + kRgb + "MaterialBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { " + quad +
           " materialIndex [ 3, 3, 1, 0 ] }",
       {{"0,0", "ffff00ff"}, {"1,0", "ffff00ff"}, {"1,1", "00ff00ff"}, {"0,1", "ff0000ff"}}},
      {"PER_VERTEX takes the vertices in order",
       sq + kRgb +
           "MaterialBinding { value PER_VERTEX } IndexedFaceSet { coordIndex [ 3, 2, 1, 0 ] }",
       {{"0,1", "ff0000ff"}, {"1,1", "00ff00ff"}, {"1,0", "0000ffff"}, {"0,0", "ffff00ff"}}},
      {"an index without its own material takes material 0",
       sq + kRgb + "MaterialBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { " + quad +
           " materialIndex [ 1, 9, -4, 2 ] }",
       {{"0,0", "00ff00ff"}, {"1,0", "ff0000ff"}, {"1,1", "ff0000ff"}, {"0,1", "0000ffff"}}},
      {"VertexProperty colours per vertex",
       "IndexedFaceSet { " + quad +
           " vertexProperty VertexProperty { vertex [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] "
           "orderedRGBA [ 0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff ] "
           "materialBinding PER_VERTEX_INDEXED } }",
       {{"0,0", "ff0000ff"}, {"1,0", "00ff00ff"}, {"1,1", "0000ffff"}, {"0,1", "ffffffff"}}},
      {"VRMLColor per vertex",
       "VRMLShape { geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point [ 0 0 0, 1 0 0, "
       "1 1 0, 0 1 0 ] } color VRMLColor { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 0 ] } " +
           quad + " } }",
       {{"0,0", "ff0000ff"}, {"1,0", "00ff00ff"}, {"1,1", "0000ffff"}, {"0,1", "ffff00ff"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene lenient = load(kLenient, row.body);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(vertexColours(lenient), row.corners);
    Scene exact = load(kExact, row.body);
    // A row for which the exact profile returns no scene is accepted. Only a scene that did load
    // has to be free of colours per vertex.
    if (exact) {
      EXPECT_TRUE(vertexColours(exact).empty());
    }
  }
}

// The textured face-set path keeps per-vertex colours too: its rep holds one
// buffer of corners with their colours, and each face over it keeps its
// texture coordinates (s, t are the corner's x, y here).
TEST(Fidelity, PerVertexColoursUnderATexture) {
  struct Row {
    const char* name;
    std::string shape;
    std::map<std::string, std::string> corners;
    size_t triangles;
  };
  // Points 4 and 5, at x = 2, index past the four materials and so take material 0, red. The two
  // quads share points 1 and 2, so the eight corners come down to six map entries while the
  // triangles still number four.
  const Row rows[] = {
      {"PER_VERTEX_INDEXED by coordIndex, two faces",
       "MaterialBinding { value PER_VERTEX_INDEXED } "
       "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 1, 4, 5, 2 ] }",
       {{"0,0", "ff0000ff"},
        {"1,0", "00ff00ff"},
        {"1,1", "0000ffff"},
        {"0,1", "ffff00ff"},
        {"2,0", "ff0000ff"},
        {"2,1", "ff0000ff"}},
       4},
      {"PER_VERTEX in order",
       "MaterialBinding { value PER_VERTEX } IndexedFaceSet { coordIndex [ 3, 2, 1, 0 ] }",
       {{"0,1", "ff0000ff"}, {"1,1", "00ff00ff"}, {"1,0", "0000ffff"}, {"0,0", "ffff00ff"}},
       2},
  };
  // Comes after the list in texturedProperties and so replaces it in the state. Its six entries
  // repeat x and y of the six points in kSquare, which lets the loop below compare texture
  // coordinates directly with positions; the earlier list has only four entries.
  const std::string st = "TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1, 2 0, 2 1 ] }\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The order matters because each property acts on the nodes after it: coordinates, materials,
    // texture and texture coordinates must all stand before the shape.
    const std::string body = std::string(kSquare) + kRgb + texturedProperties() + st + row.shape;
    Scene lenient = load(kLenient, body);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(vertexColours(lenient), row.corners);
    const std::vector<const ZelSurfacicRep*> reps = spine_test::repsOf<ZelSurfacicRep>(lenient);
    // Exactly one rep is required, so that reps[0] below stands for the whole face set. ASSERT
    // also keeps an empty list from being indexed.
    ASSERT_EQ(reps.size(), 1u);
    // The texture must have survived along with the colours; the colours alone would also pass on
    // the untextured path.
    EXPECT_NE(reps[0]->GetGraphicMaterial(), nullptr);
    const ZelVizVertexBuffer* buffer = reps[0]->GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    // Without this a rep with no faces would skip the loop and pass with nothing checked.
    ASSERT_GT(reps[0]->GeomNumberOfFaces(), 0);
    for (int f = 0; f < reps[0]->GeomNumberOfFaces(); ++f) {
      const auto* face = static_cast<const Zel3DFaceGP*>(reps[0]->GeomFace(f));
      ASSERT_TRUE(face->IsAKindOf(Zel3DFaceGP::MetaObject()));
      // Faces share the rep's buffer by pointer and have no copy of their own, so the colours read
      // from the rep's buffer are the ones these faces use.
      EXPECT_EQ(face->GetVertexBuffer(), buffer);
      const std::vector<float>& coords = face->GetTextureCoords();
      // Each face carries an s, t pair for each vertex of the shared buffer and not just for its
      // own corners, because both are looked up by the same vertex number.
      ASSERT_EQ(coords.size(), 2 * static_cast<size_t>(buffer->GetVertexCount()));
      for (int v = 0; v < buffer->GetVertexCount(); ++v) {
        // Comparing floats for equality works here since the coordinates are the small whole
        // numbers 0, 1 and 2, which a float holds exactly.
        EXPECT_EQ(coords[2 * v], buffer->GetVertices()[3 * v]);
        EXPECT_EQ(coords[2 * v + 1], buffer->GetVertices()[3 * v + 1]);
      }
    }
    EXPECT_EQ(spine_test::walk(lenient.get()).triangleCorners.size() / 3, row.triangles);
    // The same body in the exact profile must still load, unlike in PerVertexFaceColours, but
    // without colours per vertex.
    Scene exact = load(kExact, body);
    ASSERT_TRUE(exact);
    EXPECT_TRUE(vertexColours(exact).empty());
  }
}

// Indexed per-face bindings with the default materialIndex take the face
// number in the lenient profile (material 0 in the exact one).
TEST(Fidelity, PerFaceIndexedDefaultIndex) {
  // Two faces, the second one open, with four materials and no materialIndex. Face 0 takes red and
  // face 1 green in the lenient profile. The second entry also depends on the face without a
  // closing -1 being kept.
  const std::string body = std::string(kSquare) + kRgb +
                           "MaterialBinding { value PER_FACE_INDEXED } "
                           "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 4, 5 ] }";
  Scene lenient = load(kLenient, body);
  EXPECT_EQ(spine_test::faceColours(lenient, false), "ff0000ff 00ff00ff");
  Scene exact = load(kExact, body);
  EXPECT_EQ(spine_test::faceColours(exact, false), "ff0000ff");
}

// ---------------------------------------------------------------------------
// Lenient line and point sets: one custom rep each; colours read back point
// by point (per-point colours where the primitive has them, else its own).

// "x:colour" for every point of the custom reps' primitives, in order.
std::vector<std::string> pointColours(const Scene& scene) {
  std::vector<std::string> out;
  for (const Zel3DCustomRep* rep : spine_test::repsOf<Zel3DCustomRep>(scene)) {
    for (int i = 0; i < rep->GetNumberOfPrimitives(); ++i) {
      const ZelGraphicPrimitive* prim = rep->GetPrimitive(i);
      // A primitive that is neither a marker nor a line leaves the count at 0, so the loop below
      // adds nothing for it and does not touch the null pointer.
      const float* points = nullptr;
      const ZelRGBA* colours = nullptr;
      int count = 0;
      if (prim->IsAKindOf(Zel3DMarkerGP::MetaObject())) {
        const auto* m = static_cast<const Zel3DMarkerGP*>(prim);
        // GetColors may give null, which means that the points share the colour of the primitive's
        // attributes; the push_back below tests for that.
        points = m->GetPoints(), colours = m->GetColors(), count = m->GetPointCount();
      } else if (prim->IsAKindOf(Zel3DLineGP::MetaObject())) {
        const auto* l = static_cast<const Zel3DLineGP*>(prim);
        points = l->GetPoints(), colours = l->GetColors(), count = l->GetPointCount();
      }
      for (int k = 0; k < count; ++k) {
        char x[32];
        // Only x goes into the text, so a test has to place its points at different x values to
        // tell them apart. Positions are flat x, y, z triples, hence 3 * k.
        std::snprintf(x, sizeof x, "%g:", points[3 * k]);
        // The attributes are stored in the rep by primitive number, so the fallback uses i and not
        // the point number k.
        out.push_back(x + (colours ? hex(colours[k]) : hex(*rep->GetPrimitiveAttribut(i))));
      }
    }
  }
  return out;
}

TEST(Fidelity, LenientWiresAndPoints) {
  // Each point's x equals its index, so an expected "3:ffff00ff" reads as point 3 in yellow.
  const std::string line = "Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0 ] }\n";
  const std::string rgb = kRgb;
  struct Row {
    const char* name;
    std::string body;
    std::vector<std::string> points;  // sorted
    int primitives;
  };
  // The polylines 0-1-2 and 3-4 become three separate segments, so point 1 is listed twice and
  // there are six ends. With PER_PART the segment 0-1 is red and 1-2 green, and each colour needs
  // a primitive. Two materials over five points repeat as red, green, red, green, red, in two
  // primitives, one per colour. With startIndex 3 the material goes by the coordinate's index, not
  // by the place in the set: point 3 is yellow, and point 4, past the four materials, is red
  // again.
  const Row rows[] = {
      {"overall: one primitive of separate segments",
       line + rgb + "IndexedLineSet { coordIndex [ 0, 1, 2, -1, 3, 4 ] }",
       {"0:ff0000ff", "1:ff0000ff", "1:ff0000ff", "2:ff0000ff", "3:ff0000ff", "4:ff0000ff"},
       1},
      {"per part: a primitive per colour run",
       line + rgb + "MaterialBinding { value PER_PART } IndexedLineSet { coordIndex [ 0, 1, 2 ] }",
       {"0:ff0000ff", "1:00ff00ff", "1:ff0000ff", "2:00ff00ff"},
       2},
      {"per vertex: each end its own colour",
       line + rgb +
           "MaterialBinding { value PER_VERTEX_INDEXED } IndexedLineSet { coordIndex [ 0, 3 ] }",
       {"0:ff0000ff", "3:ffff00ff"},
       1},
      {"VRML97-style line set coloured per vertex by coordIndex",
       "VRMLShape { geometry VRMLIndexedLineSet { coord VRMLCoordinate { point [ 0 0 0, 1 0 0, "
       "2 0 0 ] } color VRMLColor { color [ 1 0 0, 0 1 0, 0 0 1 ] } coordIndex [ 2, 0 ] } }",
       {"0:ff0000ff", "2:0000ffff"},
       1},
      {"points repeat the materials in order",
       line + "Material { diffuseColor [ 1 0 0, 0 1 0 ] } MaterialBinding { value PER_VERTEX } "
              "PointSet { }",
       {"0:ff0000ff", "1:00ff00ff", "2:ff0000ff", "3:00ff00ff", "4:ff0000ff"},
       2},
      {"points by coordinate index from startIndex",
       line + rgb + "MaterialBinding { value PER_PART } PointSet { startIndex 3 }",
       {"3:ffff00ff", "4:ff0000ff"},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = load(kLenient, row.body);
    ASSERT_TRUE(scene);
    const auto reps = spine_test::repsOf<Zel3DCustomRep>(scene);
    // Pins the lenient rule of one rep per set; the number of primitives inside it is checked
    // separately because it depends on how the colours fall.
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0]->GetNumberOfPrimitives(), row.primitives);
    std::vector<std::string> got = pointColours(scene);
    // Points are read primitive by primitive, and primitives may be grouped by colour, so the
    // reading order need not be that of the file. Sorting makes the comparison independent of the
    // grouping, which is why the rows list their points sorted.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, row.points);
  }
}

// Points of more colours than get a marker each share one marker with a
// colour per point; every point keeps its own colour.
TEST(Fidelity, ManyPointColours) {
  // The red part steps through 20 values with i and the green part moves on every 20 points, so
  // the pairs repeat only after 400. All 300 points therefore have different colours.
  const int n = 300;
  // Evaluated from left to right: for i = 299 and divisor 20 it is 299 / 20 = 14, then 14 % 20 =
  // 14, then 14 / 19 written as "0.736842". The largest step, 19, gives exactly "1.000000".
  auto component = [](int i, int divisor) { return std::to_string((i / divisor % 20) / 19.0); };
  // The byte the import makes of the component as the file writes it.
  auto byte = [](const std::string& text) {
    // Starts from the text with its six decimals and not from the fraction, so the expected byte
    // is made from the same value that the import reads.
    const float f = std::stof(text);
    // The fraction is cut off, not rounded: 0.736842 * 255 = 187.89 becomes 187, or "bb". A
    // component of 1 or more gives 255.
    return f >= 1.0f ? 255 : static_cast<int>(f * 255.0f);
  };
  std::string points = "Coordinate3 { point [ ";
  std::string colours = "Material { diffuseColor [ ";
  for (int i = 0; i < n; ++i) {
    points += std::to_string(i) + " 0 0, ";
    colours += component(i, 1) + " " + component(i, 20) + " 1, ";
  }
  Scene scene = load(kLenient, points + "] } " + colours +
                                   "] } MaterialBinding { value PER_VERTEX } PointSet { }");
  ASSERT_TRUE(scene);
  std::vector<std::string> got = pointColours(scene);
  // One entry per point and no more; a point drawn by two markers would raise the count.
  ASSERT_EQ(got.size(), static_cast<size_t>(n));
  std::map<int, std::string> byX;
  // std::stoi stops at the colon, so "255:c9a1ffff" gives the key 255 and the substring after the
  // colon gives the colour. Keying by x makes the order of the points in the marker irrelevant.
  for (const std::string& p : got) byX[std::stoi(p)] = p.substr(p.find(':') + 1);
  // Samples the first and last point and the two on either side of index 256. Point 299, for
  // example, has red step 19 and green step 14 and must read "ffbbffff".
  for (int i : {0, 255, 256, 299}) {
    char want[16];
    std::snprintf(want, sizeof want, "%02x%02xffff", byte(component(i, 1)), byte(component(i, 20)));
    EXPECT_EQ(byX[i], want) << "point " << i;
  }
}

// ---------------------------------------------------------------------------
// Colours of parts and of VRML97-style materials used as state nodes.

TEST(Fidelity, PartAndStateColours) {
  struct Row {
    const char* name;
    std::string body;
    const char* colours;  // faceColours, lenient profile
  };
  const std::string rgb = kRgb;
  // Without its top the cylinder still gives its bottom the third material, blue, so a part's
  // material goes by its fixed place and not by a count of the parts drawn. The state material has
  // green 0.5, which becomes 127 or "7f", and transparency 0.25, which leaves alpha 0.75 * 255 =
  // 191 or "bf". The cube shows that colour once for each of its six faces.
  const Row rows[] = {
      {"cylinder parts in the order sides, top, bottom",
       rgb + "MaterialBinding { value PER_PART } Cylinder { }", "ff0000ff 00ff00ff 0000ffff"},
      {"cone parts in the order sides, bottom", rgb + "MaterialBinding { value PER_PART } Cone { }",
       "ff0000ff 00ff00ff"},
      {"a part left out keeps the materials of the others",
       rgb + "MaterialBinding { value PER_PART } Cylinder { parts ( SIDES | BOTTOM ) }",
       "ff0000ff 0000ffff"},
      {"VRMLMaterial as a state node",
       "DEF M VRMLMaterial { diffuseColor 1 0.5 0 transparency 0.25 } Separator { } USE M Cube { }",
       "ff7f00bf ff7f00bf ff7f00bf ff7f00bf ff7f00bf ff7f00bf"},
      {"VRMLAppearance as a state node",
       std::string(kSquare) + "VRMLAppearance { material VRMLMaterial { diffuseColor 0 0 1 } } "
                              "IndexedFaceSet { coordIndex [ 0, 1, 2 ] }",
       "0000ffff"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = load(kLenient, row.body);
    ASSERT_TRUE(scene);
    EXPECT_EQ(spine_test::faceColours(scene, false), row.colours);
  }
}

// ---------------------------------------------------------------------------
// DEF names on the reps made from groups and shapes, and the name of the
// Material that colours a shape.

// "Class:name/material" for every named rep, in walk order.
std::string names(const Scene& scene) {
  std::string out;
  for (const ZelRep* rep : spine_test::repsOf<ZelRep>(scene)) {
    // A rep with neither name is left out, so the unnamed Separator that load puts round the body
    // does not appear in the expected strings. A rep with just a material name stays in, as
    // "Class:/material".
    if (!rep->GetName() && !rep->GetMaterialName()) continue;
    out += std::string(spine_test::className(rep)) + ":" + (rep->GetName() ? rep->GetName() : "");
    if (rep->GetMaterialName()) out += std::string("/") + rep->GetMaterialName();
    out += " ";
  }
  // Each entry ends in a space; the last one is removed so that the result compares equal to the
  // expected text. The test for empty matters because pop_back needs a character to remove.
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(Fidelity, Names) {
  struct Row {
    const char* name;
    int profile;
    std::string body;
    const char* names;
  };
  const std::string sq = kSquare;
  // In the second row the shapes inside the groups have no DEF and stay out of the list, so a
  // group's name does not pass down to its children. An LOD makes a rep of its own class. In the
  // last row the name after the slash is that of the VRMLMaterial, while the name of the VRMLShape
  // goes to the rep made from its geometry.
  const Row rows[] = {
      {"separator, material and cube", kExact,
       "DEF body Separator { DEF paint Material { diffuseColor 1 0 0 } DEF box Cube { } }",
       "Zel3DBagRep:body ZelSurfacicRep:box/paint"},
      {"every group", kExact,
       "DEF g Group { Sphere { } } DEF s Switch { whichChild 0 Cube { } } "
       "DEF t TransformSeparator { Cone { } } DEF a WWWAnchor { Cylinder { } } "
       "DEF l LOD { Cube { } }",
       "Zel3DBagRep:g Zel3DBagRep:s Zel3DBagRep:t Zel3DBagRep:a Zel3DLodRep:l"},
      {"line and point sets", kLenient,
       sq + "DEF wire IndexedLineSet { coordIndex [ 0, 1 ] } DEF dots PointSet { }",
       "Zel3DCustomRep:wire Zel3DCustomRep:dots"},
      {"face set and an Inventor shape", kLenient,
       sq + "DEF plate IndexedFaceSet { coordIndex [ 0, 1, 2 ] } "
            "DEF quads QuadMesh { verticesPerRow 2 verticesPerColumn 2 }",
       "ZelSurfacicRep:plate ZelSurfacicRep:quads"},
      {"VRML97-style group and shape", kLenient,
       "DEF grp VRMLGroup { children DEF leg VRMLShape { appearance VRMLAppearance { material "
       "DEF steel VRMLMaterial { } } geometry VRMLPointSet { coord VRMLCoordinate { point [ 0 0 0 "
       "] } } } }",
       "Zel3DBagRep:grp Zel3DCustomRep:leg/steel"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " (" + profileName(row.profile) + ")");
    Scene scene = load(row.profile, row.body);
    ASSERT_TRUE(scene);
    EXPECT_EQ(names(scene), row.names);
  }
}

// ---------------------------------------------------------------------------
// VRML97-style geometry given by its values, converted as a shape's geometry.

// The node of a lenient text holding one node, with one reference (released
// by the caller), or null.
QvNode* readNode(const std::string& text) {
  // Reading happens under the lenient profile, which ends with this function. The caller gets a
  // plain node and chooses the profile for the conversion itself.
  Profile lenient(kLenient);
  // The text given by the caller is a bare node; the reader needs the header line in front of it
  // to take it as a VRML 1.0 file.
  const std::string file = "#VRML V1.0 ascii\n" + text;
  QvDB::init();
  QvNode* root = nullptr;
  // Both a failed read and a read without a root give null, which the caller has to test before
  // using the node.
  if (!QvDB::readBuffer(file.data(), file.size(), root) || !root) return nullptr;
  QvNode* node = static_cast<QvGroup*>(root)->getChild(0);
  // The reference must be taken before the root is released. The root holds the child, so
  // releasing it first could destroy the node that is about to be returned.
  if (node) node->ref();
  root->unref();
  return node;
}

// The scene that `convert` makes through a builder of its own.
Scene convertWith(const std::function<void(QvState*)>& convert) {
  Profile lenient(kLenient);
  Scene root(new Zel3DBagRep);
  ZelVisMapping mapping;
  // Converters put their reps into the current mapping, so it has to be set, and given its root,
  // before convert runs.
  ZelVisMapping::SetCurrentMapping(&mapping);
  mapping.SetBagRepRoot(root.get());
  {
    // The inner braces end the state before the pending lists are finished, so the traversal is
    // over by the time the mapping completes its reps.
    QvState state;
    convert(&state);
  }
  // Lists that the mapping still holds back reach the scene here; a scene examined without this
  // step could lack geometry.
  mapping.FinishPendingLists();
  // The mapping is a local object, so the global pointer to it has to be cleared before it goes
  // out of scope.
  ZelVisMapping::SetCurrentMapping(nullptr);
  return root;
}

TEST(Fidelity, VrmlGeometry) {
  using zelvrml::lenient::VrmlElevationGrid;
  using zelvrml::lenient::VrmlPrimitive;
  // Both nodes come with a reference held for this test and are released in its last lines. The
  // rows and grids keep only bare pointers to them, so the nodes must outlive each conversion.
  QvNode* red = readNode("VRMLAppearance { material VRMLMaterial { diffuseColor 1 0 0 } }");
  QvNode* colours = readNode("VRMLColor { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 0, 1 0 1, 0 1 1 ] }");
  ASSERT_TRUE(red && colours);
  // Two rows of three heights: 0, 1, 0 at z = 0 and 0, 2, 0 at the next z. The grids store a
  // pointer to this array, so it has to stay alive while they are in use.
  const float heights[] = {0, 1, 0, 0, 2, 0};
  struct Row {
    const char* name;
    std::function<void(QvState*)> convert;
    size_t triangles;
    const char* box;
    const char* colours;
  };
  // The returned function holds its own copy of the primitive, so a row does not depend on the
  // variable it was made from.
  auto primitive = [&](VrmlPrimitive g) {
    return [g, red](QvState* s) { zelvrml::lenient::convertVrmlPrimitive(g, red, nullptr, s); };
  };
  VrmlPrimitive cube;
  cube.size[0] = 2, cube.size[1] = 4, cube.size[2] = 6;
  VrmlPrimitive cone;
  // A part is switched off by setting its flag to 0; the parts not mentioned keep their defaults.
  // Here just the base of the cone is left, 16 triangles in the plane y = -1.
  cone.kind = VrmlPrimitive::kCone, cone.side = 0;
  VrmlPrimitive cylinder;
  cylinder.kind = VrmlPrimitive::kCylinder, cylinder.top = 0, cylinder.bottom = 0;
  VrmlPrimitive sphere;
  sphere.kind = VrmlPrimitive::kSphere, sphere.radius = 2;
  VrmlElevationGrid grid;
  grid.xDimension = 3, grid.zDimension = 2, grid.height = heights, grid.heightCount = 6;
  VrmlElevationGrid perQuad = grid;
  // One colour per quad, with the rows of the grid 2 apart, so the box reaches z = 2 where the
  // plain grid ends at 1.
  perQuad.color = colours, perQuad.colorPerVertex = 0, perQuad.zSpacing = 2;
  // The box of size 2, 4, 6 is centred, so it reaches from -1 -2 -3 to 1 2 3. The sphere has 2 *
  // 64 + 30 * 128 = 3968 triangles. A grid of 3 by 2 points has 2 * 1 quads and so 4 triangles;
  // coloured per quad, it uses the first two of the six colours. Without a material the grid shows
  // "ccccccff".
  const Row rows[] = {
      {"box", primitive(cube), 12, "-1 -2 -3 1 2 3",
       "ff0000ff ff0000ff ff0000ff ff0000ff ff0000ff ff0000ff"},
      {"cone without its side", primitive(cone), 16, "-1 -1 -1 1 -1 1", "ff0000ff"},
      {"cylinder without its caps", primitive(cylinder), 64, "-1 -1 -1 1 1 1", "ff0000ff"},
      {"sphere", primitive(sphere), 2 * 64 + 30 * 128, "-2 -2 -2 2 2 2", nullptr},
      {"elevation grid", [&](QvState* s) { convertVrmlElevationGrid(grid, nullptr, nullptr, s); },
       4, "0 0 0 2 2 1", "ccccccff"},
      {"elevation grid coloured per quad",
       [&](QvState* s) { convertVrmlElevationGrid(perQuad, nullptr, nullptr, s); }, 4,
       "0 0 0 2 2 2", "ff0000ff 00ff00ff"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = convertWith(row.convert);
    const spine_test::Geometry g = spine_test::walk(scene.get());
    EXPECT_EQ(g.triangleCorners.size() / 3, row.triangles);
    EXPECT_EQ(box(g), row.box);
    // A null entry means that the colours of that row are not compared, as for the sphere.
    if (row.colours) {
      EXPECT_EQ(spine_test::faceColours(scene, false), row.colours);
    }
  }

  // Colours per vertex, by the vertex's place in the grid.
  VrmlElevationGrid perVertex = grid;
  perVertex.color = colours;
  Scene scene =
      convertWith([&](QvState* s) { convertVrmlElevationGrid(perVertex, nullptr, nullptr, s); });
  // Filled by hand instead of with vertexColours, whose key leaves out z: the grid points 0,0,0
  // and 0,0,1 would fall on one entry there.
  std::map<std::string, std::string> got;
  for (const ZelSurfacicRep* rep : spine_test::repsOf<ZelSurfacicRep>(scene)) {
    const ZelVizVertexBuffer* buffer = rep->GetVertexBuffer();
    ASSERT_TRUE(buffer && buffer->GetColors());
    for (int i = 0; i < buffer->GetVertexCount(); ++i) {
      const float* v = buffer->GetVertices() + 3 * i;
      char key[64];
      std::snprintf(key, sizeof key, "%g,%g,%g", v[0], v[1], v[2]);
      got[key] = hex(buffer->GetColors()[i]);
    }
  }
  // Colours run along x first and then to the next row in z, in step with the heights. Number 4 of
  // both lists belongs to x = 1, z = 1, which has height 2 and colour "ff00ffff".
  const std::map<std::string, std::string> want = {{"0,0,0", "ff0000ff"}, {"1,1,0", "00ff00ff"},
                                                   {"2,0,0", "0000ffff"}, {"0,0,1", "ffff00ff"},
                                                   {"1,2,1", "ff00ffff"}, {"2,0,1", "00ffffff"}};
  EXPECT_EQ(got, want);
  red->unref();
  colours->unref();
}

// Extrusions: triangles, box, and every triangle turned away from the
// middle of the box (the faces are seen from outside).
TEST(Fidelity, VrmlExtrusion) {
  using zelvrml::lenient::VrmlExtrusion;
  // The cross-section is a list of x, z pairs, and its fifth point repeats the first to close the
  // outline. The spines are x, y, z triples and the scales x, z pairs, one pair for each spine
  // point, so the counts passed below are numbers of points and not of floats.
  const float square[] = {1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
  const float up[] = {0, 0, 0, 0, 1, 0};
  const float along[] = {0, 0, 0, 2, 0, 0};
  const float widening[] = {2, 2, 1, 1};
  VrmlExtrusion standard;
  standard.crossSection = square, standard.crossSectionCount = 5;
  standard.spine = up, standard.spineCount = 2;
  VrmlExtrusion open = standard;
  // Drops the two triangles at each end: 4 sides * 2 + 2 caps * 2 = 12 becomes 8.
  open.beginCap = open.endCap = 0;
  VrmlExtrusion sideways = standard;
  sideways.spine = along;
  VrmlExtrusion frustum = standard;
  // The first pair widens the start of the spine to twice the size, so the box is 4 wide in x and
  // z, while the end at y = 1 keeps the plain square.
  frustum.scale = widening, frustum.scaleCount = 2;
  VrmlExtrusion reversed = standard;
  const float clockwise[] = {1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
  // The outline is walked the other way round and ccw is off; the two changes cancel out, so the
  // faces must still point outwards.
  reversed.crossSection = clockwise, reversed.ccw = 0;
  struct Row {
    const char* name;
    VrmlExtrusion extrusion;
    size_t triangles;
    const char* box;
  };
  const Row rows[] = {
      {"the standard extrusion is a box", standard, 12, "-1 0 -1 1 1 1"},
      {"without caps", open, 8, "-1 0 -1 1 1 1"},
      {"along x", sideways, 12, "0 -1 -1 2 1 1"},
      {"scaled at the first spine point", frustum, 12, "-2 0 -2 2 1 2"},
      {"clockwise cross-section with ccw FALSE", reversed, 12, "-1 0 -1 1 1 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = convertWith([&](QvState* s) {
      zelvrml::lenient::convertVrmlExtrusion(row.extrusion, nullptr, nullptr, s);
    });
    const spine_test::Geometry g = spine_test::walk(scene.get());
    // ASSERT and not EXPECT, because the next step reads the first corner and needs the list not
    // to be empty.
    ASSERT_EQ(g.triangleCorners.size() / 3, row.triangles);
    EXPECT_EQ(box(g), row.box);
    ZelMathPointf lo = g.triangleCorners[0], hi = lo;
    for (const ZelMathPointf& p : g.triangleCorners) {
      lo = ZelMathPointf(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = ZelMathPointf(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Taken from the corners themselves, since box returns rounded text. For these convex shapes
    // the point lies inside, so "away from the middle" is the same as "outwards".
    const ZelMathPointf middle((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    for (size_t t = 0; t + 2 < g.triangleCorners.size(); t += 3) {
      const ZelMathPointf& a = g.triangleCorners[t];
      // The direction of the cross product follows from the order of the corners, so a triangle
      // with its corners reversed gives the opposite normal. It is left unscaled because only the
      // sign of the dot product is used.
      const ZelMathVectorf n = (g.triangleCorners[t + 1] - a).Cross(g.triangleCorners[t + 2] - a);
      const ZelMathPointf c((a.x + g.triangleCorners[t + 1].x + g.triangleCorners[t + 2].x) / 3,
                            (a.y + g.triangleCorners[t + 1].y + g.triangleCorners[t + 2].y) / 3,
                            (a.z + g.triangleCorners[t + 1].z + g.triangleCorners[t + 2].z) / 3);
      // For a top face at y = 1 with the middle at y = 0.5, the vector from the middle to the face
      // points up, and so must the normal. A triangle without area has a zero normal and fails as
      // well.
      EXPECT_GT(n.Dot(c - middle), 0) << "triangle " << t / 3;
    }
  }
}

// The face colours of a scene, each once, in order of first use.
std::string distinctColours(const Scene& scene) {
  std::string out;
  // The space added at the end closes the last word, so the loop finds it like the others. A scene
  // without faces leaves just that space, which gives an empty word and so an empty result.
  std::string all = spine_test::faceColours(scene, false) + " ";
  for (size_t at = 0, end; (end = all.find(' ', at)) != std::string::npos; at = end + 1) {
    const std::string word = all.substr(at, end - at);
    // A plain substring search is enough, since the words have eight digits each and are kept
    // apart by spaces, so a match can only be a whole word. Six equal entries for a box come out
    // as one.
    if (!word.empty() && out.find(word) == std::string::npos)
      out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// VRML97-style geometry nodes read from text: in a VRMLShape with its
// appearance (default material without one), and outside any shape with the
// material in effect; transforms of both kinds place them.
TEST(Fidelity, VrmlGeometryNodes) {
  const std::string red =
      "appearance VRMLAppearance { material VRMLMaterial { diffuseColor 1 0 0 } } ";
  auto shape = [&red](const std::string& geometry) {
    return "VRMLShape { " + red + "geometry " + geometry + " }";
  };
  struct Row {
    const char* name;
    std::string body;
    size_t triangles;
    const char* box;
    const char* colours;
  };
  // Moved by 10, the box reaches from x = 9 to 11. With xSpacing 2 the three grid points span 4. A
  // single scale pair of 0.5 holds for both spine points. Geometry that can't be built, such as 3
  // heights where 6 are needed, one spine point or negative dimensions, has to give an empty scene
  // and not a failed load. In the last row one yellow quad and the cube make 2 + 12 = 14
  // triangles, and the cube must still be blue after the grid's own colours.
  const Row rows[] = {
      {"box", shape("VRMLBox { size 2 4 6 }"), 12, "-1 -2 -3 1 2 3", "ff0000ff"},
      {"box without appearance", "VRMLShape { geometry VRMLBox { } }", 12, "-1 -1 -1 1 1 1",
       "ccccccff"},
      {"box in a VRMLTransform",
       "VRMLTransform { translation 10 0 0 children " + shape("VRMLBox { }") + " }", 12,
       "9 -1 -1 11 1 1", "ff0000ff"},
      {"box placed by a VRML 1.0 scale", "Scale { scaleFactor 2 2 2 } " + shape("VRMLBox { }"), 12,
       "-2 -2 -2 2 2 2", "ff0000ff"},
      {"sphere", shape("VRMLSphere { radius 3 }"), 3968, "-3 -3 -3 3 3 3", "ff0000ff"},
      {"cylinder", shape("VRMLCylinder { radius 2 height 4 }"), 128, "-2 -2 -2 2 2 2", "ff0000ff"},
      {"cylinder side only", shape("VRMLCylinder { top FALSE bottom FALSE }"), 64, "-1 -1 -1 1 1 1",
       "ff0000ff"},
      {"cylinder without parts", shape("VRMLCylinder { side FALSE top FALSE bottom FALSE }"), 0,
       "-", ""},
      {"cone", shape("VRMLCone { bottomRadius 2 height 3 }"), 32, "-2 -1.5 -2 2 1.5 2", "ff0000ff"},
      {"cone base only", shape("VRMLCone { side FALSE }"), 16, "-1 -1 -1 1 -1 1", "ff0000ff"},
      {"elevation grid",
       shape("VRMLElevationGrid { xDimension 3 zDimension 2 xSpacing 2 height [ 0, 1, 0, 0, 2, 0 ] "
             "}"),
       4, "0 0 0 4 2 1", "ff0000ff"},
      {"elevation grid colours per quad",
       shape("VRMLElevationGrid { xDimension 3 zDimension 2 height [ 0, 0, 0, 0, 0, 0 ] "
             "colorPerVertex FALSE color VRMLColor { color [ 0 1 0, 0 0 1 ] } }"),
       4, "0 0 0 2 0 1", "00ff00ff 0000ffff"},
      {"elevation grid short of heights",
       shape("VRMLElevationGrid { xDimension 3 zDimension 2 height [ 0, 1, 0 ] }"), 0, "-", ""},
      {"extrusion by default", shape("VRMLExtrusion { }"), 12, "-1 0 -1 1 1 1", "ff0000ff"},
      {"extrusion along x, scaled",
       shape("VRMLExtrusion { spine [ 0 0 0, 4 0 0 ] scale [ 0.5 0.5 ] beginCap FALSE "
             "endCap FALSE }"),
       8, "0 -0.5 -0.5 4 0.5 0.5", "ff0000ff"},
      {"extrusion of one spine point", shape("VRMLExtrusion { spine [ 0 0 0 ] }"), 0, "-", ""},
      {"extrusion with empty scale and orientation lists",
       shape("VRMLExtrusion { scale [ ] orientation [ ] }"), 12, "-1 0 -1 1 1 1", "ff0000ff"},
      {"extrusion of a one-point cross-section", shape("VRMLExtrusion { crossSection 1 1 }"), 0,
       "-", ""},
      {"elevation grid of negative size",
       shape("VRMLElevationGrid { xDimension -3 zDimension -2 height [ 0, 0, 0, 0, 0, 0 ] }"), 0,
       "-", ""},
      {"loose box takes the material in effect",
       "Material { diffuseColor 0 1 0 } VRMLBox { size 4 4 4 }", 12, "-2 -2 -2 2 2 2", "00ff00ff"},
      {"loose extrusion in a VRMLGroup, default material",
       "VRMLGroup { children VRMLExtrusion { } }", 12, "-1 0 -1 1 1 1", "ccccccff"},
      {"loose geometry leaves the state as it was",
       "Material { diffuseColor 0 0 1 } VRMLElevationGrid { xDimension 2 zDimension 2 height [ "
       "0, 0, 0, 0 ] color VRMLColor { color [ 1 1 0 ] } colorPerVertex FALSE } Cube { }",
       14, "-1 -1 -1 1 1 1", "ffff00ff 0000ffff"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    spine_test::MessageLog log;
    Scene scene = load(kLenient, row.body, &log);
    // Rows that draw nothing must load as well, so a null scene is a failure for them too; the
    // logged errors are printed with it.
    ASSERT_TRUE(scene) << log.errors();
    // Holds for the rows with unusable geometry too: they are left out without a warning.
    EXPECT_EQ(log.warnings(), "");
    const spine_test::Geometry g = spine_test::walk(scene.get());
    EXPECT_EQ(g.triangleCorners.size() / 3, row.triangles);
    EXPECT_EQ(box(g), row.box);
    EXPECT_EQ(distinctColours(scene), row.colours);
  }
}

// A file made of VRMLCylinder nodes (pipes of an Inventor-based exporter)
// draws every cylinder where its transforms place it, in its own colour.
TEST(Fidelity, VrmlCylinderFile) {
  // The first pipe is centred at y = 1 with height 2 and fills y from 0 to 2. The second is moved
  // to x = 2 and turned by a quarter circle about z, so its height of 4 lies along x from 0 to 4,
  // and its radius gives z = 0.5. The third sits at z = -3 with radius 1 and reaches z = -4 and x
  // = -1. Together they make the box "-1 0 -4 4 2 0.5".
  const std::string nodes =
      "Separator {\n"
      "    Translation { translation 0 1 0 }\n"
      "    DEF pipe VRMLShape {\n"
      "        appearance VRMLAppearance {\n"
      "            material VRMLMaterial { diffuseColor 0.6 0.6 0.6 }\n"
      "        }\n"
      "        geometry VRMLCylinder { radius 0.25 height 2 }\n"
      "    }\n"
      "    Separator {\n"
      "        Translation { translation 2 0 0 }\n"
      "        Rotation { rotation 0 0 1 1.5707963 }\n"
      "        VRMLShape {\n"
      "            appearance VRMLAppearance {\n"
      "                material VRMLMaterial { diffuseColor 1 0 0 }\n"
      "            }\n"
      "            geometry VRMLCylinder { radius 0.5 height 4 top FALSE }\n"
      "        }\n"
      "    }\n"
      "    VRMLTransform {\n"
      "        translation 0 0 -3\n"
      "        children [\n"
      "            VRMLShape {\n"
      "                appearance VRMLAppearance {\n"
      "                    material VRMLMaterial { diffuseColor 0 0 1 }\n"
      "                }\n"
      "                geometry VRMLCylinder { radius 1 height 1 side TRUE top TRUE bottom TRUE }\n"
      "            }\n"
      "        ]\n"
      "    }\n"
      "}\n";
  // Set by hand because the text brings its own Separator and goes straight to loadText; load
  // would wrap it in another one.
  Profile lenient(kLenient);
  spine_test::MessageLog log;
  Scene scene = spine_test::loadText(nodes, "vrml_cylinders.wrl", &log);
  ASSERT_TRUE(scene) << log.errors();
  EXPECT_EQ(log.warnings(), "");
  // Whole cylinders stay solids; the one without its top is a surface.
  std::string kinds;
  for (const ZelRep* rep : spine_test::repsOf<ZelRep>(scene))
    if (!rep->IsAKindOf(Zel3DBagRep::MetaObject()))
      kinds += std::string(spine_test::className(rep)) + " ";
  EXPECT_EQ(kinds, "Zel3DCylinderRep ZelSurfacicRep Zel3DCylinderRep ");
  const spine_test::Geometry g = spine_test::walk(scene.get());
  // Only asks that triangles exist at all; how finely each cylinder is divided is left to the
  // other tests.
  EXPECT_GT(g.triangleCorners.size(), 0u);
  EXPECT_EQ(box(g), "-1 0 -4 4 2 0.5");
  // Grey 0.6 * 255 = 153, or "99", for each component. The order is that of the file, so the list
  // also shows that each cylinder kept its own material.
  EXPECT_EQ(distinctColours(scene), "999999ff ff0000ff 0000ffff");
}

// The hybrid files' pattern: a VRML97-style shape whose appearance and
// material are named, then used again as plain state nodes before an
// Inventor strip set and a VRML 1.0 face set: all take the material's
// orange, and the names stay on.
TEST(Fidelity, HybridStateMaterial) {
  // The appearance is named "material" and the VRMLMaterial inside it "color", so the expected
  // names show which of the two a rep receives. The strip set and the face set have no appearance
  // of their own and can get the orange only from the two USE lines.
  const std::string nodes =
      "DEF root Separator {\n"
      "  DEF base Separator {\n"
      "    VRMLShape {\n"
      "      appearance DEF material VRMLAppearance {\n"
      "        material DEF color VRMLMaterial { diffuseColor 1 0.4 0 }\n"
      "      }\n"
      "      geometry VRMLIndexedFaceSet {\n"
      "        coord VRMLCoordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
      "        coordIndex [ 0, 1, 2 ]\n"
      "      }\n"
      "    }\n"
      "    USE material\n"
      "    USE color\n"
      "    IndexedTriangleStripSet {\n"
      "      vertexProperty VertexProperty { vertex [ 2 0 0, 3 0 0, 2 1 0, 3 1 0 ] }\n"
      "      coordIndex [ 0, 1, 2, 3 ]\n"
      "    }\n"
      "    Coordinate3 { point [ 4 0 0, 5 0 0, 4 1 0 ] }\n"
      "    IndexedFaceSet { coordIndex [ 0, 1, 2 ] }\n"
      "  }\n"
      "}\n";
  Profile lenient(kLenient);
  Scene scene = spine_test::loadText(nodes, "hybrid.wrl");
  ASSERT_TRUE(scene);
  // One entry for each of the three shapes. Green 0.4 * 255 = 102, or "66", gives the orange
  // "ff6600ff".
  EXPECT_EQ(spine_test::faceColours(scene, false), "ff6600ff ff6600ff ff6600ff");
  // Nothing stands between the colon and the slash because none of the three shapes has a DEF
  // name; the material's name is kept all the same, also where it came through the state.
  EXPECT_EQ(names(scene),
            "Zel3DBagRep:root Zel3DBagRep:base ZelSurfacicRep:/color ZelSurfacicRep:/color "
            "ZelSurfacicRep:/color");
}

}  // namespace
