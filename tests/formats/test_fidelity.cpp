// What each output keeps of a scene: names, per-vertex colours, the unit and
// the up axis, cameras, the colour rule of textures, one mesh for identical
// copies, PLY's contents, budgets, side files and the nothing-to-write rule.
// Files are read back by our own readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "export/save.h"
#include "import/load.h"
#include "formats/save_formats.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "support_formats.h"

using nlohmann::json;

namespace {

// Owns one reference to each rep and releases it at the end of the test, also when an ASSERT
// returns early. Pushing a rep hands over the reference the test holds. Pass a Scene by reference:
// a copy would release the same reps twice.
struct Scene {
  std::vector<ZelRep*> reps;
  ~Scene() {
    for (ZelRep* r : reps)
      if (r) r->Release();
  }
  ZelRep** data() { return reps.data(); }
  int size() const { return static_cast<int>(reps.size()); }
};

// Takes over one reference of every child, so a new rep can be passed straight in, while a rep
// shown in several bags needs an AddRef for each further one. Name and matrix may be null and are
// then left unset. The caller owns the returned bag.
Zel3DBagRep* Bag(const char* name, const Zel4x4Matrix* m, std::initializer_list<ZelRep*> children) {
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (name) bag->SetName(name);
  if (m) bag->SetMatrix(*m);
  for (ZelRep* c : children) {
    bag->AddChild(c);
    c->Release();
  }
  return bag;
}

ZelRGBA Colour(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
  ZelRGBA c;
  c.r = r;
  c.g = g;
  c.b = b;
  c.a = a;
  return c;
}

// A quad over a shared buffer whose four vertices are red, green, blue and
// white.
ZelSurfacicRep* ColouredQuad() {
  // Both faces get a colour that none of the vertices has, so output that used the face colour
  // would be noticed.
  ZelSurfacicRep* quad = MakeTwoColourQuad(Rgba(10, 20, 30), Rgba(10, 20, 30));
  std::vector<ZelRGBA> colours = {Colour(255, 0, 0), Colour(0, 255, 0), Colour(0, 0, 255),
                                  Colour(255, 255, 255)};
  // One colour per vertex in buffer order: (0, 0) red, (10, 0) green, (10, 10) blue, (0, 10)
  // white.
  quad->GetVertexBuffer()->SetColors(std::move(colours));
  return quad;
}

// Red at the origin and blue at x = 1. The position tests further down rely on these ends.
Zel3DLineRep* ColouredLine() {
  Zel3DLineGP* gp = new Zel3DLineGP(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 0, 0));
  gp->SetColors(std::vector<ZelRGBA>{Colour(255, 0, 0), Colour(0, 0, 255)});
  Zel3DLineRep* line = new Zel3DLineRep(gp);
  gp->Release();
  return line;
}

// ZELVRML_FORMATS_KEEP names a folder that keeps the glTF files for the
// validator (scripts/validate_gltf.sh).
void KeepOrRemove(const std::string& path, const std::string& name) {
  // The counter runs through the whole test process, so kept files with equal names do not replace
  // each other.
  if (const char* keep = std::getenv("ZELVRML_FORMATS_KEEP")) {
    static int kept = 0;
    const std::string copy = std::string(keep) + "/fidelity" + std::to_string(++kept) + "_" + name;
    std::rename(path.c_str(), copy.c_str());
  }
  // After a successful rename nothing is left at this path and the call has no effect. If the
  // rename failed, for instance across file systems, the temporary file still goes.
  std::remove(path.c_str());
}

// Saves, reads back and then gives up the file, in this order because KeepOrRemove moves or
// deletes it. EXPECT is used since a fatal googletest assertion cannot stand in a function that
// returns a value.
GltfFile SaveGlb(Scene& scene, const std::string& name) {
  const std::string path = TempPath(name);
  EXPECT_EQ(ZelSaveGltf(scene.data(), scene.size(), nullptr, ZelUnicodeString(path), 0), 0)
      << ZelSaveFormatsLastError();
  GltfFile f = ReadGltf(path);
  KeepOrRemove(path, name);
  EXPECT_TRUE(f.ok) << f.error;
  return f;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// search for its text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// OBJ and its MTL as text (both removed).
struct ObjText {
  std::string obj, mtl;
};
// The .mtl is looked for under the same stem beside the .obj. Side files such as textures are not
// removed here; the test that causes them must do it.
ObjText SaveObj(Scene& scene, const std::string& stem) {
  const std::string obj = TempPath(stem + ".obj"), mtl = TempPath(stem + ".mtl");
  EXPECT_EQ(ZelSaveObj(scene.data(), scene.size(), ZelUnicodeString(obj), 0), 0)
      << ZelSaveFormatsLastError();
  ObjText t{ReadText(obj), ReadText(mtl)};
  std::remove(obj.c_str());
  std::remove(mtl.c_str());
  return t;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- PLY reader --------------------------------------------------------

struct PlyVertex {
  // Matches one vertex record of the body: 12 bytes of position, 12 of normal and 4 of colour, 28
  // in all.
  float p[3], n[3];
  unsigned char rgba[4];
};
struct PlyFile {
  bool ok = false;
  std::string error;
  std::vector<PlyVertex> vertices;
  std::vector<std::vector<int>> faces;
  std::vector<std::pair<int, int>> edges;
};

// Reads the files ZelSavePly writes: the header's elements and properties
// are checked against the layout it promises, then the binary body.
PlyFile ReadPly(const std::string& path) {
  PlyFile f;
  const std::vector<unsigned char> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("end_header\n");
  // Both the opening line and the end marker must be there, because everything after depends on
  // where the header ends.
  if (text.compare(0, 4, "ply\n") != 0 || end == std::string::npos) {
    f.error = "no PLY header";
    return f;
  }
  std::istringstream header(text.substr(0, end));
  std::string line, element;
  size_t vertices = 0, faces = 0, edges = 0;
  std::vector<std::string> properties;
  while (std::getline(header, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "format" && line != "format binary_little_endian 1.0") f.error = line;
    if (word == "element") {
      size_t n = 0;
      // Remembers the current element, to which the property lines that follow belong. Any element
      // other than vertex and face is counted as edges; a foreign one is then caught by the
      // comparison of properties.
      s >> element >> n;
      (element == "vertex" ? vertices : element == "face" ? faces : edges) = n;
    }
    // Nine characters are "property ", so under the vertex element "property float x" is stored as
    // "vertex:float x".
    if (word == "property") properties.push_back(element + ":" + line.substr(9));
  }
  const std::vector<std::string> expected = {"vertex:float x",
                                             "vertex:float y",
                                             "vertex:float z",
                                             "vertex:float nx",
                                             "vertex:float ny",
                                             "vertex:float nz",
                                             "vertex:uchar red",
                                             "vertex:uchar green",
                                             "vertex:uchar blue",
                                             "vertex:uchar alpha",
                                             "face:list uchar int vertex_indices"};
  std::vector<std::string> want = expected;
  // The edge properties are expected just when the header declares at least one edge.
  if (edges) want.insert(want.end(), {"edge:int vertex1", "edge:int vertex2"});
  // The whole list is compared, order included, since the fixed offsets used for the body hold for
  // this layout alone.
  if (properties != want) f.error = "unexpected properties";
  if (!f.error.empty()) return f;
  // The body starts right after "end_header\n", which is 11 characters long.
  size_t at = end + 11;
  auto need = [&](size_t n) { return at + n <= bytes.size(); };
  // Reads and moves on without a check of its own; each caller asks need() for the bytes first.
  auto i32 = [&]() {
    int32_t v;
    std::memcpy(&v, &bytes[at], 4);
    at += 4;
    return v;
  };
  for (size_t i = 0; i < vertices; ++i) {
    // The comma expression stores the message and then returns f, with ok still false.
    if (!need(28)) return f.error = "short vertices", f;
    PlyVertex v;
    std::memcpy(v.p, &bytes[at], 12);
    std::memcpy(v.n, &bytes[at + 12], 12);
    std::memcpy(v.rgba, &bytes[at + 24], 4);
    at += 28;
    f.vertices.push_back(v);
  }
  for (size_t i = 0; i < faces; ++i) {
    if (!need(1)) return f.error = "short faces", f;
    // The corner count is a single byte, so a triangle takes 1 + 3 * 4 = 13 bytes.
    const int n = bytes[at++];
    if (!need(4 * size_t(n))) return f.error = "short faces", f;
    std::vector<int> face;
    for (int k = 0; k < n; ++k) face.push_back(i32());
    // Checked here so that the tests can index the vertex list with face corners directly.
    for (int c : face)
      if (c < 0 || size_t(c) >= vertices) return f.error = "corner outside", f;
    f.faces.push_back(face);
  }
  for (size_t i = 0; i < edges; ++i) {
    if (!need(8)) return f.error = "short edges", f;
    // Two declarators are evaluated in order, so a gets the first integer. Both calls as arguments
    // of emplace_back would have no fixed order.
    const int a = i32(), b = i32();
    f.edges.emplace_back(a, b);
  }
  // Every byte must be accounted for, which catches a header whose counts are too small for the
  // body.
  if (at != bytes.size()) return f.error = "trailing bytes", f;
  f.ok = true;
  return f;
}

// The counterpart of SaveGlb for PLY: the file is removed before the result is checked, so a
// failure leaves nothing behind.
PlyFile SavePly(Scene& scene, const std::string& name) {
  const std::string path = TempPath(name);
  EXPECT_EQ(ZelSavePly(scene.data(), scene.size(), ZelUnicodeString(path), 0), 0)
      << ZelSaveFormatsLastError();
  PlyFile f = ReadPly(path);
  std::remove(path.c_str());
  EXPECT_TRUE(f.ok) << f.error;
  return f;
}

// ---- Names ---------------------------------------------------------------

TEST(OutputNames, GroupShapeAndMaterialNamesReachGltfAndObj) {
  Scene scene;
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(200, 10, 10));
  cube->SetName("link3");
  cube->SetMaterialName("steel");
  ZelSurfacicRep* other = MakeCube(5, 0, 0, 1, Rgba(10, 200, 10));
  other->SetName("lid with spaces");
  const Zel4x4Matrix m = Translation(1, 0, 0);
  scene.reps.push_back(Bag("base", &m, {cube, other}));
  GltfFile f = SaveGlb(scene, "names.glb");
  std::vector<std::string> nodes, meshes, materials;
  for (const json& n : f.doc["nodes"]) nodes.push_back(n.value("name", ""));
  for (const json& n : f.doc["meshes"]) meshes.push_back(n.value("name", ""));
  for (const json& n : f.doc["materials"]) materials.push_back(n.value("name", ""));
  // Node 0 is the unnamed root. Both cubes sit in the bag's single mesh, which takes the name of
  // the first, so the second cube's name appears in neither list.
  EXPECT_EQ(nodes, (std::vector<std::string>{"", "base"}));
  EXPECT_EQ(meshes, (std::vector<std::string>{"link3"}));
  EXPECT_EQ(materials, (std::vector<std::string>{"steel", ""}));

  ObjText t = SaveObj(scene, "names");
  // The leading line break ties the match to the start of a line, and the two lines must follow
  // each other.
  EXPECT_TRUE(Has(t.obj, "\no base\ng base\n")) << t.obj.substr(0, 200);
  EXPECT_TRUE(Has(t.obj, "usemtl steel\n"));
  EXPECT_TRUE(Has(t.mtl, "newmtl steel\n"));
  // A material without a name is called after its index: the second one becomes material1.
  EXPECT_TRUE(Has(t.mtl, "newmtl material1\n"));
}

TEST(OutputNames, SharedShapeNodesAndTokensOfObjNames) {
  // A shape shown by two bags of different content gets a node of its own
  // in each, named after it; OBJ names lose their white space.
  Scene scene;
  ZelSurfacicRep* shared = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  shared->SetName("bolt head");
  // Two bags take a reference each, and MakeCube supplied just one.
  shared->AddRef();
  const Zel4x4Matrix a = Translation(0, 0, 0), b = Translation(5, 0, 0);
  scene.reps.push_back(Bag(nullptr, &a, {shared, MakeCube(0, 3, 0, 1, Rgba(1, 2, 3))}));
  scene.reps.push_back(Bag(nullptr, &b, {shared}));
  GltfFile f = SaveGlb(scene, "shared_names.glb");
  int named = 0;
  for (const json& n : f.doc["nodes"]) named += n.value("name", "") == "bolt head";
  // The second bag holds nothing but the shared cube, yet its shape still has to appear on a node
  // under its own name, as in the first.
  EXPECT_EQ(named, 2);
  ObjText t = SaveObj(scene, "shared_names");
  EXPECT_TRUE(Has(t.obj, "o bolt_head\ng bolt_head\n"));
}

TEST(OutputNames, APartPlacedTwiceKeepsItsNameOnBothNodes) {
  // place (moved) { part { cube } }, shown twice: both part nodes named,
  // both holding one mesh.
  Scene scene;
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  Zel3DBagRep* part = Bag("part", nullptr, {cube});
  for (float x : {0.0f, 5.0f}) {
    const Zel4x4Matrix m = Translation(x, 0, 0);
    // Every round gives one reference to the new bag, so the test's own remains and is dropped
    // after the loop.
    part->AddRef();
    scene.reps.push_back(Bag(nullptr, &m, {part}));
  }
  part->Release();
  GltfFile f = SaveGlb(scene, "part.glb");
  int named = 0;
  for (const json& n : f.doc["nodes"])
    if (n.value("name", "") == "part") {
      ++named;
      // The same index on both nodes shows that the geometry is stored once and shown twice.
      EXPECT_EQ(n["mesh"], 0);
    }
  EXPECT_EQ(named, 2);
}

// ---- Per-vertex colours -----------------------------------------------------

TEST(VertexColours, SurfacesAndLinesCarryThemInEveryFormat) {
  Scene scene;
  scene.reps.push_back(ColouredQuad());
  scene.reps.push_back(ColouredLine());
  GltfFile f = SaveGlb(scene, "colours.glb");
  int coloured = 0;
  for (const json& mesh : f.doc["meshes"])
    for (const json& p : mesh["primitives"]) {
      // Primitives without colours are passed over here; the count after the loop makes sure that
      // both the quad and the line had them.
      if (!p["attributes"].contains("COLOR_0")) continue;
      ++coloured;
      const json& accessor = f.doc["accessors"][p["attributes"]["COLOR_0"].get<int>()];
      EXPECT_EQ(accessor["type"], "VEC4");
      // 5121 is the unsigned byte type; normalized makes 255 mean 1.0. ReadAccessor returns the
      // raw bytes, hence the comparisons with 255 below.
      EXPECT_EQ(accessor["componentType"], 5121);
      EXPECT_EQ(accessor["normalized"], true);
      const std::vector<float> colours = ReadAccessor(f, p["attributes"]["COLOR_0"]);
      const std::vector<float> positions = ReadAccessor(f, p["attributes"]["POSITION"]);
      // Fatal, because the loop uses one vertex number for both arrays.
      ASSERT_EQ(colours.size() / 4, positions.size() / 3);
      // The colour goes with its vertex: red at the origin, blue at (10, 10)
      // on the quad (x 1 on the line).
      for (size_t v = 0; v < positions.size() / 3; ++v) {
        // Positions are read without the node's matrix, so the quad's corner is still at 10 and
        // not at 0.01.
        const float x = positions[3 * v], y = positions[3 * v + 1];
        const float r = colours[4 * v], b = colours[4 * v + 2];
        if (x == 0 && y == 0) {
          EXPECT_EQ(r, 255);
        }
        if ((x == 10 && y == 10) || (x == 1 && y == 0)) {
          EXPECT_EQ(b, 255);
        }
      }
      // The material leaves the colours as they are.
      const json& material = f.doc["materials"][p["material"].get<int>()];
      // glTF multiplies COLOR_0 by this factor, so anything but white would tint the vertices.
      EXPECT_EQ(material["pbrMetallicRoughness"]["baseColorFactor"],
                json::array({1.0, 1.0, 1.0, 1.0}));
    }
  EXPECT_EQ(coloured, 2);

  ObjText t = SaveObj(scene, "colours");
  // The three numbers after the position are the vertex colour. Positions carry the save's scale
  // of 0.001, so the blue corner at 10 is written as 0.010000001, the nearest float.
  EXPECT_TRUE(Has(t.obj, "\nv 0 0 0 1 0 0\n")) << t.obj;
  EXPECT_TRUE(Has(t.obj, "\nv 0.010000001 0.010000001 0 0 0 1\n")) << t.obj;

  PlyFile ply = SavePly(scene, "colours.ply");
  // Four vertices of the quad and two of the line; the quad's two triangles share their vertices.
  ASSERT_EQ(ply.vertices.size(), 6u);
  EXPECT_EQ(ply.faces.size(), 2u);
  EXPECT_EQ(ply.edges.size(), 1u);
  const unsigned char red[4] = {255, 0, 0, 255};
  EXPECT_EQ(std::memcmp(ply.vertices[0].rgba, red, 4), 0);
}

TEST(VertexColours, AnImposedColourWins) {
  Scene scene;
  Zel3DBagRep* bag = Bag(nullptr, nullptr, {ColouredQuad()});
  bag->SetGraphicAttributeSet(Rgba(0, 128, 0));
  // The flag makes the bag's green override what its children hold. The same quad without it
  // yields COLOR_0 in the test above.
  bag->SetInheritanceFlags(ZelRep::kInheritColor);
  scene.reps.push_back(bag);
  GltfFile f = SaveGlb(scene, "imposed.glb");
  EXPECT_FALSE(f.doc["meshes"][0]["primitives"][0]["attributes"].contains("COLOR_0"));
}

// ---- PLY ---------------------------------------------------------------------

TEST(Ply, FacesColoursEdgesAndPointsOfASmallScene) {
  Scene scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(200, 100, 50)));
  // Two points at z = 5, away from the cube and used by no face or edge, so they can be counted as
  // leftover vertices below.
  const float points[] = {0, 0, 5, 1, 0, 5};
  Zel3DCustomRep* markers = new Zel3DCustomRep;
  Zel3DMarkerGP* gp = new Zel3DMarkerGP(points, 2, 0);
  markers->AddPrimitive(gp, Rgba(1, 2, 3));
  gp->Release();
  scene.reps.push_back(markers);
  scene.reps.push_back(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 0, 9)));
  PlyFile ply = SavePly(scene, "small.ply");
  ASSERT_TRUE(ply.ok);
  // Six faces of two triangles each. The markers and the line add none.
  EXPECT_EQ(ply.faces.size(), 12u);
  EXPECT_EQ(ply.edges.size(), 1u);
  // Face colour spread to the face's vertices; unit normals; metres.
  std::set<size_t> used;
  for (const auto& face : ply.faces) {
    // Fatal, since the comparison with the walk further down reads three corners of every face.
    ASSERT_EQ(face.size(), 3u);
    for (int c : face) {
      used.insert(size_t(c));
      const PlyVertex& v = ply.vertices[size_t(c)];
      EXPECT_EQ(v.rgba[0], 200);
      EXPECT_EQ(v.rgba[1], 100);
      EXPECT_NEAR(std::sqrt(v.n[0] * v.n[0] + v.n[1] * v.n[1] + v.n[2] * v.n[2]), 1, 1e-5);
      // Every corner of the cube has x = 1 or -1, which the default scale of 0.001 brings to 0.001
      // in size.
      EXPECT_NEAR(std::fabs(v.p[0]), 0.001, 1e-7);
    }
  }
  for (const auto& e : ply.edges) {
    used.insert(size_t(e.first));
    used.insert(size_t(e.second));
  }
  // The markers are the two vertices nothing uses.
  EXPECT_EQ(ply.vertices.size() - used.size(), 2u);
  // The same triangles as the walk.
  Geometry walk = WalkGeometry(scene.data(), scene.size());
  std::vector<Tri> tris;
  for (const auto& face : ply.faces) {
    Tri t;
    for (int k = 0; k < 3; ++k) std::memcpy(t.v[k], ply.vertices[size_t(face[size_t(k)])].p, 12);
    tris.push_back(t);
  }
  // An absolute tolerance, one ten-thousandth of the cube's corner coordinate of 0.001.
  EXPECT_EQ(CompareTriangles(tris, walk.triangles, 1e-7f), "");
}

TEST(Ply, AssimpReadsItWhereInstalled) {
  // The shell returns non-zero when the tool is not found; the test is then skipped, not failed.
  if (std::system("command -v assimp > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "assimp is not installed";
  Scene scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(200, 100, 50)));
  const std::string path = TempPath("assimp.ply");
  ASSERT_EQ(ZelSavePly(scene.data(), 1, ZelUnicodeString(path), 0), 0);
  // The quotes keep a build folder with spaces in its path as one argument.
  const std::string command = "assimp info '" + path + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

// ---- Identical meshes -----------------------------------------------------------

TEST(IdenticalMeshes, WrittenOnceInGltfAndOncePerPlaceInPly) {
  // Two reps of equal geometry (a load converts a reused part again) placed
  // twice: one glTF mesh for both nodes; in PLY the copy at the same place is
  // one, the other place its own.
  Scene scene;
  // The third bag uses a again, so it coincides with the first, while the second stands 5 to the
  // side.
  const Zel4x4Matrix a = Translation(0, 0, 0), b = Translation(5, 0, 0);
  scene.reps.push_back(Bag(nullptr, &a, {MakeCube(0, 0, 0, 1, Rgba(1, 2, 3))}));
  scene.reps.push_back(Bag(nullptr, &b, {MakeCube(0, 0, 0, 1, Rgba(1, 2, 3))}));
  scene.reps.push_back(Bag(nullptr, &a, {MakeCube(0, 0, 0, 1, Rgba(1, 2, 3))}));
  GltfFile f = SaveGlb(scene, "identical.glb");
  EXPECT_EQ(f.doc["meshes"].size(), 1u);
  int users = 0;
  for (const json& n : f.doc["nodes"]) users += n.contains("mesh");
  // Each bag keeps a node of its own, also the one that coincides with another.
  EXPECT_EQ(users, 3);
  // Expanding the instances gives 3 * 12 triangles, the coinciding copy included.
  EXPECT_EQ(GltfGeometry(f).triangles.size(), 36u);
  PlyFile ply = SavePly(scene, "identical.ply");
  // PLY has no instances: two distinct places of 12 triangles each are written out.
  EXPECT_EQ(ply.faces.size(), 24u);
}

// ---- Units and axes ---------------------------------------------------------------

TEST(UnitsAndAxes, OneRootScaleAndTheZUpTurn) {
  struct Case {
    const char* name;
    float loadScale;  // the top bag's scale, as a load's unit gives it
    const char* unitVariable;
    int up;
    json rootScale;  // null: none
    float point[3];  // where the cube's corner (1, 1, 1) ends up in the world
  };
  // A float on purpose: the expected JSON then holds the value of 0.001f widened to double, not
  // the decimal 0.001.
  const float s = 0.001f;
  // A load scale of 1000 times the save's 0.001 is 1, so those rows expect no scale on the root.
  // The turn takes (x, y, z) to (x, z, -y), which sends the corner (1, 1, 1) to (1, 1, -1).
  const std::vector<Case> cases = {
      {"library defaults", 0, nullptr, ZEL_VRML_UP_Y, json::array({s, s, s}), {s, s, s}},
      {"metres: the load's and the save's scales cancel",
       1000,
       nullptr,
       ZEL_VRML_UP_Y,
       json(),
       {1, 1, 1}},
      {"millimetres: a thousandth", 0, "mm", ZEL_VRML_UP_Y, json::array({s, s, s}), {s, s, s}},
      {"Z up turned to Y up", 1000, nullptr, ZEL_VRML_UP_Z, json(), {1, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
    // Zero in the table means that the cube goes into the scene directly, without a scaling bag
    // above it.
    if (c.loadScale > 0) {
      const Zel4x4Matrix m(ZelMathVectorf(c.loadScale, 0, 0), ZelMathVectorf(0, c.loadScale, 0),
                           ZelMathVectorf(0, 0, c.loadScale), ZelMathVectorf(0, 0, 0));
      Zel3DBagRep* top = Bag(nullptr, &m, {cube});
      scene.reps.push_back(top);
    } else {
      scene.reps.push_back(cube);
    }
    if (c.unitVariable) setenv("ZelVrmlUnit", c.unitVariable, 1);
    ZelSetVrmlSaveUpAxis(c.up);
    GltfFile f = SaveGlb(scene, "units.glb");
    const std::string obj = TempPath("units.obj");
    ASSERT_EQ(ZelSaveObj(scene.data(), 1, ZelUnicodeString(obj), 0), 0);
    // The up axis and the environment variable apply to the whole process, so both are put back
    // before the checks; later cases and tests would otherwise save with them.
    ZelSetVrmlSaveUpAxis(ZEL_VRML_UP_Y);
    unsetenv("ZelVrmlUnit");
    const json& root = f.doc["nodes"][0];
    if (c.rootScale.is_null())
      EXPECT_FALSE(root.contains("scale"));
    else
      EXPECT_EQ(root["scale"], c.rootScale);
    // Only the root carries a scale.
    for (size_t n = 1; n < f.doc["nodes"].size(); ++n)
      EXPECT_FALSE(f.doc["nodes"][n].contains("scale"));
    bool found = false;
    // Vertex order is up to the writer, so any triangle corner at the expected place will do.
    for (const Tri& t : GltfGeometry(f).triangles)
      for (const auto& v : t.v)
        found =
            found || (std::fabs(v[0] - c.point[0]) < 1e-6f &&
                      std::fabs(v[1] - c.point[1]) < 1e-6f && std::fabs(v[2] - c.point[2]) < 1e-6f);
    EXPECT_TRUE(found) << "glTF";
    // OBJ, in its own unit (millimetres stay), turned the same way.
    const float objScale = c.unitVariable ? 1.0f : (c.loadScale > 0 ? 1.0f : s);
    // Dividing the glTF position by the root scale gives scene units, and objScale takes these to
    // the OBJ's. By default 0.001 / 0.001 * 0.001 = 0.001; with "mm" it is 0.001 / 0.001 * 1 = 1.
    found = false;
    for (const Tri& t : ObjGeometry(obj).triangles)
      for (const auto& v : t.v)
        found =
            found ||
            (std::fabs(v[0] - c.point[0] / (c.rootScale.is_null() ? 1 : s) * objScale) < 1e-5f &&
             std::fabs(v[2] - c.point[2] / (c.rootScale.is_null() ? 1 : s) * objScale) < 1e-5f);
    EXPECT_TRUE(found) << "OBJ";
    std::remove(obj.c_str());
    std::remove(TempPath("units.mtl").c_str());
  }
}

// ---- Cameras -----------------------------------------------------------------------

TEST(Cameras, EveryCameraOfTheSceneInOrder) {
  // Under a load's unit scale that the root takes over: cameras stay in
  // metres.
  Scene scene;
  const Zel4x4Matrix thousand(ZelMathVectorf(1000, 0, 0), ZelMathVectorf(0, 1000, 0),
                              ZelMathVectorf(0, 0, 1000), ZelMathVectorf(0, 0, 0));
  scene.reps.push_back(Bag(nullptr, &thousand, {MakeCube(0, 0, 0, 1, Rgba(1, 2, 3))}));
  // The first camera keeps its default kind and the second is made orthographic, so both kinds and
  // their order are covered by one file.
  ZelSaveCamera cameras[2];
  cameras[0].position[2] = 5000;  // 5 m in front, in the scene's millimetres
  cameras[0].heightAngle = 0.5f;
  cameras[0].name = "front";
  cameras[1].perspective = false;
  cameras[1].position[0] = 3000;
  cameras[1].position[2] = 0;
  cameras[1].direction[0] = -1;
  cameras[1].direction[2] = 0;
  cameras[1].height = 4000;
  const std::string path = TempPath("cameras.glb");
  ASSERT_EQ(ZelSaveGltfWithCameras(scene.data(), 1, nullptr, cameras, 2, ZelUnicodeString(path), 0),
            0);
  GltfFile f = ReadGltf(path);
  KeepOrRemove(path, "cameras.glb");
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.doc["cameras"].size(), 2u);
  EXPECT_EQ(f.doc["cameras"][0]["type"], "perspective");
  EXPECT_FLOAT_EQ(f.doc["cameras"][0]["perspective"]["yfov"].get<float>(), 0.5f);
  EXPECT_EQ(f.doc["cameras"][1]["type"], "orthographic");
  // The scene height of 4000 is 4 metres, and glTF's ymag is half the height of the view, so 2.
  EXPECT_FLOAT_EQ(f.doc["cameras"][1]["orthographic"]["ymag"].get<float>(), 2.0f);
  // Each on its own top-level node, at the eye in metres.
  const json& sceneNodes = f.doc["scenes"][0]["nodes"];
  // The scene's own root comes first, followed by one node for each camera in the order given.
  ASSERT_EQ(sceneNodes.size(), 3u);
  const json& first = f.doc["nodes"][sceneNodes[1].get<int>()];
  EXPECT_EQ(first["camera"], 0);
  EXPECT_EQ(first["name"], "front");
  // The lambda returns nothing, which ASSERT_EQ needs. The sizes are compared first so that the
  // loop stays within v.
  auto near = [](const json& v, std::vector<float> want) {
    ASSERT_EQ(v.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(v[k].get<float>(), want[k], 1e-6f);
  };
  // 5000 scene units times 0.001. The node stands beside the scene's root, so no other matrix
  // applies to it.
  near(first["translation"], {0, 0, 5});
  const json& second = f.doc["nodes"][sceneNodes[2].get<int>()];
  EXPECT_EQ(second["camera"], 1);
  near(second["translation"], {3, 0, 0});
  // Looking along -x: the node's rotation turns -z onto -x (90 degrees about y).
  const std::vector<float> q = second["rotation"];
  // For a quarter turn the y part is the sine of 45 degrees, about 0.7071. The absolute value is
  // taken because q and -q describe the same rotation.
  EXPECT_NEAR(std::fabs(q[1]), std::sqrt(0.5f), 1e-6f);
}

// ---- Colour rule of textures ------------------------------------------------------

TEST(TextureColours, AColourTextureReplacesTheDiffuseAnIntensityOneModulatesIt) {
  struct Case {
    int format;
    const char* kd;
    double factor;
  };
  // The cube's grey of 128 gives 128 / 255 = 0.5019608. With the RGB image the factor must rise to
  // 1; with the grey image it must stay.
  for (const Case& c :
       std::vector<Case>{{ZelPixelRGB, "Kd 1 1 1\n", 1.0},
                         {ZelPixelGrey, "Kd 0.5019608 0.5019608 0.5019608\n", 128 / 255.0}}) {
    SCOPED_TRACE(c.format);
    Scene scene;
    ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(128, 128, 128));
    // Twelve bytes fill a 2 by 2 RGB image, the larger of the two formats under test.
    const unsigned char pixels[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ZelTexturePixelImage* image = new ZelTexturePixelImage(2, 2, c.format, pixels);
    ZelGraphicMaterial* material = new ZelGraphicMaterial;
    material->SetTextureImage(image);
    cube->SetGraphicMaterial(material);
    // The cube now holds the material and the material holds the image, so the test's own
    // references can go.
    material->Release();
    image->Release();
    scene.reps.push_back(cube);
    ObjText t = SaveObj(scene, "textured");
    EXPECT_TRUE(Has(t.mtl, c.kd)) << t.mtl;
    const std::string file = TempPath("textured_texture0.png");
    // The .mtl names the texture without its folder, so the folder is cut off the expected path.
    EXPECT_TRUE(Has(t.mtl, "map_Kd " + file.substr(file.rfind('/') + 1) + "\n")) << t.mtl;
    // SaveObj removes only the .obj and the .mtl.
    std::remove(file.c_str());
    GltfFile f = SaveGlb(scene, "textured.glb");
    EXPECT_NEAR(f.doc["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"][0].get<double>(),
                c.factor, 1e-6);
  }
}

// ---- Nothing to write ----------------------------------------------------------------

TEST(NothingToWrite, WhatEachFormatGetsFromAScene) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    const char* format;
    bool content;
    const char* message;
  };
  // Two separate line reps, so that the count in the STL message is a sum over the scene.
  auto lines = [](Scene& s) {
    s.reps.push_back(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 0, 0)));
    s.reps.push_back(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 1, 0)));
  };
  auto empty = [](Scene& s) { s.reps.push_back(new Zel3DBagRep); };
  auto cube = [](Scene& s) { s.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 2, 3))); };
  // The rows also fix the spelling rules: ".PLY" shows that a leading dot and capitals are
  // accepted. A scene with nothing in it is refused for VRML just as for glTF.
  const std::vector<Case> cases = {
      {"lines to STL", lines, "stl", false,
       "nothing to write: the scene holds 2 line segments, and STL holds only triangles"},
      {"lines to OBJ", lines, "obj", true, ""},
      {"lines to PLY", lines, ".PLY", true, ""},
      {"an empty scene", empty, "glb", false,
       "nothing to write: the scene shows no triangles, line segments or points"},
      {"an empty scene to VRML", empty, "wrl", false,
       "nothing to write: the scene shows no triangles, line segments or points"},
      {"a cube to STL", cube, "stl", true, ""},
      {"an unknown format", cube, "fbx", false,
       "nothing to write: 'fbx' is not a format a save writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.build(scene);
    // A start text that no case expects proves that the message is also cleared when there is
    // content.
    std::string message = "unchanged";
    EXPECT_EQ(ZelSceneHasContentFor(scene.data(), scene.size(), c.format, &message), c.content);
    EXPECT_EQ(message, c.message);
  }
}

// ---- Budgets and failure messages --------------------------------------------------

TEST(SaveBudgets, ExpandedOutputAboveABudgetFailsNamingIt) {
  // Ten places of one cube: 120 triangles when expanded, 12 as instanced glTF.
  Scene scene;
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  Zel3DBagRep* top = new Zel3DBagRep;
  for (int i = 0; i < 10; ++i) {
    // The cubes are 2 wide and stand 3 apart, so no two coincide. This matters for PLY, which
    // writes copies at the same place once.
    const Zel4x4Matrix m = Translation(3.0f * i, 0, 0);
    cube->AddRef();
    Zel3DBagRep* place = Bag(nullptr, &m, {cube});
    top->AddChild(place);
    place->Release();
  }
  // Every place holds its own reference by now, so the one from MakeCube is no longer needed.
  cube->Release();
  scene.reps.push_back(top);
  struct Case {
    const char* name;
    std::function<int(const std::string&)> save;
    const char* file;
    long long budget;
    bool written;
  };
  // The budget itself is still allowed: 120 passes and 119 fails for expanded output. Instanced
  // glTF counts the shared cube once, so its limit lies between 12 and 11.
  const std::vector<Case> cases = {
      {"OBJ within",
       [&](const std::string& p) { return ZelSaveObj(scene.data(), 1, ZelUnicodeString(p), 0); },
       "budget.obj", 120, true},
      {"OBJ above",
       [&](const std::string& p) { return ZelSaveObj(scene.data(), 1, ZelUnicodeString(p), 0); },
       "budget.obj", 119, false},
      {"STL above",
       [&](const std::string& p) { return ZelSaveStl(scene.data(), 1, ZelUnicodeString(p), 0); },
       "budget.stl", 119, false},
      {"PLY above",
       [&](const std::string& p) { return ZelSavePly(scene.data(), 1, ZelUnicodeString(p), 0); },
       "budget.ply", 119, false},
      {"instanced glTF within its own size",
       [&](const std::string& p) {
         return ZelSaveGltf(scene.data(), 1, nullptr, ZelUnicodeString(p), 0);
       },
       "budget.glb", 12, true},
      {"glTF above",
       [&](const std::string& p) {
         return ZelSaveGltf(scene.data(), 1, nullptr, ZelUnicodeString(p), 0);
       },
       "budget.glb", 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(c.file);
    // A file left by an earlier case would make the check for existence below meaningless.
    std::remove(path.c_str());
    ZelSetVrmlTriangleBudget(c.budget);
    const int result = c.save(path);
    // The budget is process-wide and goes back to 0 before any check, so the next case starts
    // without it.
    ZelSetVrmlTriangleBudget(0);
    struct stat st;
    // A save that fails must not leave a file behind, not even a partial one.
    EXPECT_EQ(::stat(path.c_str(), &st) == 0, c.written);
    EXPECT_EQ(result, c.written ? 0 : 1);
    if (!c.written) {
      // The message must give both the number that was exceeded and the function that changes it,
      // so that a user knows what to do.
      EXPECT_TRUE(Has(ZelSaveFormatsLastError(), "triangle budget of " + std::to_string(c.budget)))
          << ZelSaveFormatsLastError();
      EXPECT_TRUE(Has(ZelSaveFormatsLastError(), "ZelSetVrmlTriangleBudget"));
    } else {
      EXPECT_STREQ(ZelSaveFormatsLastError(), "");
    }
    std::remove(path.c_str());
    std::remove(TempPath("budget.mtl").c_str());
  }
}

TEST(SaveFailures, EachCauseHasItsOwnMessage) {
  Scene scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 2, 3)));
  // The slashes put the file in a folder that does not exist, so opening it fails.
  const std::string missing = TempPath("no/such/folder/x.glb");
  EXPECT_EQ(ZelSaveGltf(scene.data(), 1, nullptr, ZelUnicodeString(missing), 0), 1);
  EXPECT_TRUE(Has(ZelSaveFormatsLastError(), "cannot open '" + missing + "' for writing: "))
      << ZelSaveFormatsLastError();
  // A cube's positions alone take more than 100 bytes: eight corners of three floats are already
  // 96, before any JSON or header.
  ZelSetVrmlOutputByteBudget(100);
  const std::string glb = TempPath("bytes.glb");
  EXPECT_EQ(ZelSaveGltf(scene.data(), 1, nullptr, ZelUnicodeString(glb), 0), 1);
  ZelSetVrmlOutputByteBudget(0);
  EXPECT_TRUE(Has(ZelSaveFormatsLastError(), "output byte budget of 100"))
      << ZelSaveFormatsLastError();
  // The same save succeeds once the budget is lifted, and success clears the message of the
  // failure before.
  EXPECT_EQ(ZelSaveGltf(scene.data(), 1, nullptr, ZelUnicodeString(glb), 0), 0);
  EXPECT_STREQ(ZelSaveFormatsLastError(), "");
  std::remove(glb.c_str());
  // Formats written as they go stop at the budget and leave nothing.
  const std::string obj = TempPath("bytes.obj");
  ZelSetVrmlOutputByteBudget(100);
  EXPECT_EQ(ZelSaveObj(scene.data(), 1, ZelUnicodeString(obj), 0), 1);
  ZelSetVrmlOutputByteBudget(0);
  EXPECT_TRUE(Has(ZelSaveFormatsLastError(), "output byte budget of 100"))
      << ZelSaveFormatsLastError();
  struct stat st;
  EXPECT_NE(::stat(obj.c_str(), &st), 0);
}

// ---- Side files ------------------------------------------------------------------------

struct Folder {
  // A fresh folder for each test, so that the side file names found in it are known exactly. The
  // destructor removes it with all its content.
  std::string path;
  Folder() {
    // A writable array, because mkdtemp puts the final name in place of the X characters.
    char name[] = "/tmp/zel_sides_XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next save looks at it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Places foreign files under the names a save would choose, for OBJ, glTF and VRML in turn. Each
// save must leave them alone, move to a numbered name and refer to that name; a second save must
// not count any further.
TEST(SideFiles, NeverReplaceAFileThisSaveDidNotWrite) {
  Scene scene;
  ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  const unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ZelTexturePixelImage* image = new ZelTexturePixelImage(2, 2, ZelPixelRGB, pixels);
  ZelGraphicMaterial* material = new ZelGraphicMaterial;
  material->SetTextureImage(image);
  cube->SetGraphicMaterial(material);
  material->Release();
  image->Release();
  scene.reps.push_back(cube);
  Folder d;
  // Unrelated files named like the side files keep their text.
  WriteFile(d / "o.mtl", "mine\n");
  WriteFile(d / "o_texture0.png", "mine too\n");
  ASSERT_EQ(ZelSaveObj(scene.data(), 1, ZelUnicodeString(d / "o.obj"), 0), 0);
  EXPECT_EQ(ReadText(d / "o.mtl"), "mine\n");
  EXPECT_EQ(ReadText(d / "o_texture0.png"), "mine too\n");
  // The reference in the .obj must follow the new name, or a reader would pick up the unrelated
  // file.
  EXPECT_TRUE(Has(ReadText(d / "o.obj"), "mtllib o_2.mtl\n"));
  EXPECT_TRUE(Has(ReadText(d / "o_2.mtl"), "map_Kd o_texture0_2.png\n"));
  // Saving again over its own output replaces its own side files.
  ASSERT_EQ(ZelSaveObj(scene.data(), 1, ZelUnicodeString(d / "o.obj"), 0), 0);
  EXPECT_TRUE(Has(ReadText(d / "o.obj"), "mtllib o_2.mtl\n"));
  struct stat st;
  // No third name exists, so the second save recognised o_2.mtl as its own.
  EXPECT_NE(::stat((d / "o_3.mtl").c_str(), &st), 0);

  // A separate glTF buffer follows the same rule.
  WriteFile(d / "g.bin", "mine\n");
  ASSERT_EQ(ZelSaveGltf(scene.data(), 1, nullptr, ZelUnicodeString(d / "g.gltf"),
                        ZEL_GLTF_SEPARATE_BUFFER),
            0);
  EXPECT_EQ(ReadText(d / "g.bin"), "mine\n");
  EXPECT_TRUE(Has(ReadText(d / "g.gltf"), "\"uri\":\"g_2.bin\""));
  // Reads the buffer through the uri just checked. It succeeds only if g_2.bin has the declared
  // number of bytes; the five bytes in g.bin would be too few.
  GltfFile f = ReadGltf(d / "g.gltf");
  EXPECT_TRUE(f.ok) << f.error;

  // And a VRML save's texture files.
  WriteFile(d / "v_1.png", "mine\n");
  // Makes the VRML save write textures as files of their own; set back to 0 after the second save
  // below.
  ZelSetVrmlSaveTextureFiles(1);
  ASSERT_EQ(ZelSaveVrml(scene.data(), 1, nullptr, ZelUnicodeString(d / "v.wrl"), 0), 0);
  EXPECT_EQ(ReadText(d / "v_1.png"), "mine\n");
  EXPECT_TRUE(Has(ReadText(d / "v.wrl"), "filename \"v_1_2.png\"")) << ReadText(d / "v.wrl");
  // Again over its own output: its own texture file is replaced, no new name.
  ASSERT_EQ(ZelSaveVrml(scene.data(), 1, nullptr, ZelUnicodeString(d / "v.wrl"), 0), 0);
  ZelSetVrmlSaveTextureFiles(0);
  EXPECT_TRUE(Has(ReadText(d / "v.wrl"), "filename \"v_1_2.png\""));
  EXPECT_NE(::stat((d / "v_1_3.png").c_str(), &st), 0);
}

// Saves through a symbolic link and then under a name with a line break. Side files belong in the
// folder of the real file, and formats that write references on a line of text must refuse such a
// name.
TEST(SideFiles, BesideTheFileActuallyWrittenAndNoLineBreaksInTheirNames) {
  Scene scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 2, 3)));
  Folder d;
  ASSERT_EQ(mkdir((d / "real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((d / "links").c_str(), 0755), 0);
  // A relative target is resolved from the link's own folder, hence the "..". The target does not
  // exist yet; the save creates it through the link.
  ASSERT_EQ(symlink("../real/model.obj", (d / "links/model.obj").c_str()), 0);
  ASSERT_EQ(ZelSaveObj(scene.data(), 1, ZelUnicodeString(d / "links/model.obj"), 0), 0);
  struct stat st;
  EXPECT_EQ(::stat((d / "real/model.mtl").c_str(), &st), 0);
  // lstat looks at the entry itself, so even a dangling link at this place would be noticed.
  EXPECT_NE(::lstat((d / "links/model.mtl").c_str(), &st), 0);

  const std::string broken = d / "two\nlines.obj";
  EXPECT_EQ(ZelSaveObj(scene.data(), 1, ZelUnicodeString(broken), 0), 1);
  EXPECT_TRUE(Has(ZelSaveFormatsLastError(), "line break")) << ZelSaveFormatsLastError();
  // The refusal comes without leaving a file of that name.
  EXPECT_NE(::lstat(broken.c_str(), &st), 0);
  // Formats without side-file references take such a name.
  EXPECT_EQ(ZelSaveStl(scene.data(), 1, ZelUnicodeString(d / "two\nlines.stl"), 0), 0);
}

}  // namespace

// ---- VRML saves ----------------------------------------------------------------------

namespace {

// Sets the two process-wide options for one save and puts back 0 and Y up. The file is also loaded
// again before it is removed, so each test that uses this function checks that the output can be
// parsed.
std::string SaveVrmlText(Scene& scene, int names, int up) {
  const std::string path = TempPath("fidelity.wrl");
  ZelSetVrmlSaveNames(names);
  ZelSetVrmlSaveUpAxis(up);
  EXPECT_EQ(ZelSaveVrml(scene.data(), scene.size(), nullptr, ZelUnicodeString(path), 0), 0);
  ZelSetVrmlSaveNames(0);
  ZelSetVrmlSaveUpAxis(ZEL_VRML_UP_Y);
  const std::string text = ReadText(path);
  // Every save reads back.
  Zel3DBagRep* again = ZelLoadVrml(path.c_str());
  EXPECT_NE(again, nullptr);
  if (again) again->Release();
  std::remove(path.c_str());
  return text;
}

// Compares the same scene saved without and with rep names. Names must stay unique and legal as
// DEF names.
TEST(VrmlSave, RepNamesAsDefNamesOnlyWhenAsked) {
  // Shared reps are written once with DEF and then used: two named alike,
  // one with characters a name cannot hold.
  Scene scene;
  ZelSurfacicRep* first = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
  first->SetName("bolt");
  ZelSurfacicRep* second = MakeCube(3, 0, 0, 1, Rgba(1, 2, 3));
  second->SetName("bolt");
  ZelSurfacicRep* third = MakeCube(6, 0, 0, 1, Rgba(1, 2, 3));
  third->SetName("9 lives");
  // Each cube goes into two bags, which makes it shared and so brings out DEF and USE. The first
  // bag takes the reference from MakeCube, the second the one added here.
  for (ZelSurfacicRep* r : {first, second, third}) {
    r->AddRef();
    const Zel4x4Matrix a = Translation(0, 5, 0);
    scene.reps.push_back(Bag(nullptr, nullptr, {r}));
    scene.reps.push_back(Bag(nullptr, &a, {r}));
  }
  const std::string numbered = SaveVrmlText(scene, 0, ZEL_VRML_UP_Y);
  EXPECT_TRUE(Has(numbered, "DEF _1 \n") && Has(numbered, "USE _1 \n"));
  EXPECT_FALSE(Has(numbered, "bolt"));
  const std::string named = SaveVrmlText(scene, 1, ZEL_VRML_UP_Y);
  // The second "bolt" gets a number to stay apart from the first. In "9 lives" the blank becomes
  // an underscore, and another one goes in front because a name cannot start with a digit.
  for (const char* part : {"DEF bolt \n", "USE bolt \n", "DEF bolt_2 \n", "USE bolt_2 \n",
                           "DEF _9_lives \n", "USE _9_lives \n"})
    EXPECT_TRUE(Has(named, part)) << part;
  // The blank at the end keeps the search from matching a longer name that starts the same way.
  EXPECT_FALSE(Has(named, "DEF _1 "));
}

// Looks at the order of nodes in the text, because in VRML 1.0 a material or binding applies to
// whatever follows it.
TEST(VrmlSave, PerVertexColoursAndTheZUpTurn) {
  Scene scene;
  scene.reps.push_back(ColouredQuad());
  const std::string text = SaveVrmlText(scene, 0, ZEL_VRML_UP_Z);
  // The turn must be the first node inside the top separator, so that it applies to the whole
  // scene. The angle is minus a quarter turn about x.
  EXPECT_TRUE(Has(text, "#VRML V1.0 ascii\nSeparator{\nRotation { rotation 1 0 0 -1.5707963 }\n"));
  const size_t binding = text.find("MaterialBinding { \n value PER_VERTEX_INDEXED \n}");
  ASSERT_NE(binding, std::string::npos) << text;
  // Searching backwards finds the colour list nearest before the binding, which is the one the
  // binding applies to.
  const size_t list = text.rfind("diffuseColor", binding);
  ASSERT_NE(list, std::string::npos);
  // Four colours in vertex order; no face colour between them and the faces.
  const std::string colours = text.substr(list, binding - list);
  EXPECT_TRUE(Has(colours, "1 0 0")) << colours;
  EXPECT_TRUE(Has(colours, "0 0 1")) << colours;
  const size_t faces = text.find("IndexedFaceSet", binding);
  ASSERT_NE(faces, std::string::npos);
  EXPECT_FALSE(Has(text.substr(binding + 10, faces - binding - 10), "Material {"));
  // The binding is set back after the faces, or it would go on applying to later shapes in the
  // same separator.
  EXPECT_TRUE(Has(text.substr(faces), "MaterialBinding { \n value DEFAULT \n}"));
  // The library's default saves neither.
  const std::string plain = SaveVrmlText(scene, 0, ZEL_VRML_UP_Y);
  EXPECT_FALSE(Has(plain, "Rotation { rotation 1 0 0"));
}

// A textured face set with per-vertex colours keeps the file's texture
// coordinates in glTF and in a VRML save.
TEST(VertexColours, TexturedFacesKeepTheirTextureCoordinates) {
  const std::string path = TempPath("textured_colours.wrl");
  std::ofstream(path) << "#VRML V1.0 ascii\nSeparator {\n"
                         "Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff }\n"
                         "Material { diffuseColor [1 0 0, 0 1 0, 0 0 1, 1 1 1] }\n"
                         "MaterialBinding { value PER_VERTEX }\n"
                         "Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] }\n"
                         "TextureCoordinate2 { point [0 0, 2 0, 2 2, 0 2] }\n"
                         "IndexedFaceSet { coordIndex [0, 1, 2, 3, -1] "
                         "textureCoordIndex [0, 1, 2, 3, -1] }\n}\n";
  // The import profile is process-wide, so the old value is kept and restored right after the
  // load, before any assertion can leave the test.
  const int profile = ZelGetVrmlImportProfile();
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  Zel3DBagRep* bag = ZelLoadVrml(path.c_str());
  ZelSetVrmlImportProfile(profile);
  std::remove(path.c_str());
  ASSERT_NE(bag, nullptr);
  Scene scene;
  // Hands the loaded bag to the scene, which releases it.
  scene.reps.push_back(bag);

  GltfFile f = SaveGlb(scene, "textured_colours.glb");
  ASSERT_EQ(f.doc["meshes"].size(), 1u);
  const json& prim = f.doc["meshes"][0]["primitives"][0];
  ASSERT_TRUE(prim["attributes"].contains("COLOR_0"));
  ASSERT_TRUE(prim["attributes"].contains("TEXCOORD_0"));
  const std::vector<float> st = ReadAccessor(f, prim["attributes"]["TEXCOORD_0"]);
  const std::vector<float> xyz = ReadAccessor(f, prim["attributes"]["POSITION"]);
  ASSERT_EQ(st.size() / 2, xyz.size() / 3);
  ASSERT_GT(xyz.size(), 0u);
  // s = 2x, and glTF's v = 1 - t = 1 - 2y.
  for (size_t v = 0; v < xyz.size() / 3; ++v) {
    // The file maps each corner to twice its position, so (1, 1) has s = 2 and t = 2, which
    // becomes v = 1 - 2 = -1 in glTF, where v runs downwards. Values outside 0 to 1 must come
    // through unclamped.
    EXPECT_NEAR(st[2 * v], 2 * xyz[3 * v], 1e-4) << v;
    EXPECT_NEAR(st[2 * v + 1], 1 - 2 * xyz[3 * v + 1], 1e-4) << v;
  }

  const std::string text = SaveVrmlText(scene, 0, ZEL_VRML_UP_Y);
  const size_t binding = text.find("value PER_VERTEX_INDEXED");
  const size_t coords = text.find("TextureCoordinate2 {");
  ASSERT_NE(binding, std::string::npos) << text;
  ASSERT_NE(coords, std::string::npos) << text;
  // VRML keeps the file's own direction of t, so the pair for that corner is still 2 2.
  EXPECT_TRUE(Has(text.substr(coords), "\t\t2 2,\n")) << text;
  EXPECT_TRUE(Has(text.substr(coords), "textureCoordIndex [")) << text;
}

// A rep's ambient colour is the material's Ka in the .mtl; without one, Ka
// stays black. A VRML save does not write it, nor does glTF.
TEST(TextureColours, AmbientColourBecomesKa) {
  Scene scene;
  ZelSurfacicRep* plain = MakeCube(0, 0, 0, 1, Rgba(255, 0, 0));
  ZelSurfacicRep* ambient = MakeCube(5, 0, 0, 1, Rgba(255, 0, 0));
  // 204 / 255 = 0.8, 51 / 255 = 0.2 and 255 / 255 = 1, the Ka values expected below.
  ambient->SetAmbientColor(Colour(204, 51, 255));
  scene.reps.push_back(plain);
  scene.reps.push_back(ambient);
  ObjText t = SaveObj(scene, "ambient");
  // Both cubes have the same diffuse red, so only Ka keeps them apart as two materials in the
  // .mtl.
  EXPECT_TRUE(Has(t.mtl, "Kd 1 0 0\nKa 0 0 0\nillum 1\n")) << t.mtl;
  EXPECT_TRUE(Has(t.mtl, "Kd 1 0 0\nKa 0.8 0.2 1\nillum 1\n")) << t.mtl;
  EXPECT_FALSE(Has(SaveVrmlText(scene, 0, ZEL_VRML_UP_Y), "ambient"));
  // glTF has no ambient colour: the two cubes share one material.
  GltfFile f = SaveGlb(scene, "ambient.glb");
  EXPECT_EQ(f.doc["materials"].size(), 1u);
}

}  // namespace
