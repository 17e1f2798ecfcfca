// glTF export: small rep scenes and what their files must hold, read back
// with our own reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "export/output_file.h"
#include "formats/save_formats.h"
#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "platform/viewer.h"
#include "support_formats.h"

using nlohmann::json;

namespace {

// Holds one reference to each rep and gives it back when the scope ends, which also covers an
// ASSERT that leaves a test early. A rep pushed here straight after `new` needs no further Release
// by the test.
struct RepList {
  std::vector<ZelRep*> reps;
  ~RepList() {
    // The same pointer pushed twice would be released twice, so a rep may appear here as often as
    // there are references to hand over. Null entries are skipped.
    for (ZelRep* r : reps)
      if (r) r->Release();
  }
};

// The caller owns the returned bag's creation reference. AddChild takes a reference of its own, so
// a child made for the bag still has its creation reference, which the caller must release. A null
// `m` leaves the bag's matrix as constructed.
Zel3DBagRep* Bag(const Zel4x4Matrix* m, std::initializer_list<ZelRep*> children) {
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (m) bag->SetMatrix(*m);
  for (ZelRep* c : children) bag->AddChild(c);
  return bag;
}

// Saves and reads back; also checks what every file must satisfy:
// aligned views inside the buffer, min/max of every accessor equal to its
// data, unit normals, indices inside their vertices.
GltfFile SaveAndRead(ZelRep** reps, int count, ZelViewer* viewer, const std::string& name,
                     int flags = 0) {
  // Two calls with the same name use the same path, which works because the file is gone again by
  // the time this function returns. What the caller gets is the parsed document and buffer, not a
  // file.
  const std::string path = TempPath(name);
  EXPECT_EQ(ZelSaveGltf(reps, count, viewer, ZelUnicodeString(path), flags), 0);
  GltfFile f = ReadGltf(path);
  EXPECT_TRUE(f.ok) << f.error;
  // Checks on a document that failed to parse would only add noise, so callers test `ok` again
  // before they look inside.
  if (!f.ok) return f;
  EXPECT_EQ(f.doc["asset"]["version"], "2.0");
  // A scene without geometry has no buffer views, accessors or meshes; the empty-array defaults
  // here and below turn those checks into loops over nothing.
  for (const json& view : f.doc.value("bufferViews", json::array())) {
    EXPECT_EQ(view["byteOffset"].get<size_t>() % 4, 0u);
    EXPECT_LE(view["byteOffset"].get<size_t>() + view["byteLength"].get<size_t>(), f.bin.size());
  }
  const json accessors = f.doc.value("accessors", json::array());
  for (size_t a = 0; a < accessors.size(); ++a) {
    std::vector<float> data = ReadAccessor(f, int(a));
    const json& acc = accessors[a];
    // The length of `min` serves as the number of components per element: 3 for positions, 1 for
    // indices. The data must then hold exactly count * n floats.
    const size_t n = acc["min"].size();
    EXPECT_EQ(data.size(), acc["count"].get<size_t>() * n) << "accessor " << a;
    for (size_t k = 0; k < n; ++k) {
      // Starting from the infinities makes the first value replace both bounds.
      float lo = HUGE_VALF, hi = -HUGE_VALF;
      // Steps through one component of the interleaved data. With n = 3 and k = 1 it visits floats
      // 1, 4, 7 and so on, the y values.
      for (size_t i = k; i < data.size(); i += n) {
        lo = std::min(lo, data[i]);
        hi = std::max(hi, data[i]);
      }
      // Compared exactly, with no tolerance: a float widens to double without loss, so the number
      // written as text must parse back to the very same value.
      EXPECT_EQ(acc["min"][k].get<double>(), double(lo)) << "accessor " << a;
      EXPECT_EQ(acc["max"][k].get<double>(), double(hi)) << "accessor " << a;
    }
  }
  for (const json& mesh : f.doc.value("meshes", json::array()))
    for (const json& prim : mesh["primitives"]) {
      // The count of POSITION is the exclusive upper limit for this primitive's indices: with 24
      // vertices the largest valid index is 23.
      const size_t vertices =
          f.doc["accessors"][prim["attributes"]["POSITION"].get<int>()]["count"];
      if (prim["attributes"].contains("NORMAL")) {
        std::vector<float> n = ReadAccessor(f, prim["attributes"]["NORMAL"]);
        for (size_t i = 0; i + 2 < n.size(); i += 3)
          EXPECT_NEAR(std::sqrt(n[i] * n[i] + n[i + 1] * n[i + 1] + n[i + 2] * n[i + 2]), 1.0,
                      1e-5);
      }
      if (prim.contains("indices")) {
        // ReadAccessor hands back floats whatever the stored type, so an index is turned into an
        // integer again before it is compared.
        for (float i : ReadAccessor(f, prim["indices"])) EXPECT_LT(size_t(i), vertices);
      }
    }
  // ZELVRML_FORMATS_KEEP names a folder that keeps every file for the glTF
  // validator (scripts/validate_gltf.sh).
  if (const char* keep = std::getenv("ZELVRML_FORMATS_KEEP")) {
    // Counts across all calls in the process. Several scenes share the name "scene.glb", so the
    // number keeps their kept copies apart, as in scene1_scene.glb and scene2_scene.glb.
    static int kept = 0;
    const std::string copy = std::string(keep) + "/scene" + std::to_string(++kept) + "_" + name;
    std::rename(path.c_str(), copy.c_str());
  }
  // After a successful rename nothing is left at this path and the call has no effect; its result
  // is ignored for that reason.
  std::remove(path.c_str());
  return f;
}

// Every node that holds mesh `m`.
int NodesWithMesh(const json& doc, int m) {
  // Nodes without a mesh read as -1, which no valid mesh index equals, so they are not counted.
  int n = 0;
  for (const json& node : doc["nodes"])
    if (node.value("mesh", -1) == m) ++n;
  return n;
}

// Gives red, green, blue and alpha as fractions of 255, so an alpha of 100 comes back as about
// 0.392.
std::vector<float> BaseColour(const json& doc, int material) {
  return doc["materials"][material]["pbrMetallicRoughness"]["baseColorFactor"]
      .get<std::vector<float>>();
}

// `build` fills the scene and passes its references to the RepList; `check` sees only the parsed
// JSON. An ASSERT inside either one leaves just that lambda, so the loop below still goes on to
// compare the geometry.
struct SceneCase {
  const char* name;
  std::function<void(RepList&)> build;
  std::function<void(const json&)> check;
};

TEST(GltfScenes, EachSceneHoldsWhatItShows) {
  const SceneCase cases[] = {
      {"bag placement becomes translation and rotation under the root's unit scale",
       [](RepList& s) {
         // A quarter turn about z, then a move by (100, 0, 0).
         Zel4x4Matrix m(ZelMathVectorf(0, 1, 0), ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 0, 1),
                        ZelMathVectorf(100, 0, 0));
         ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(255, 0, 0));
         s.reps.push_back(Bag(&m, {cube}));
         // The bag now holds the cube, so dropping the creation reference leaves the bag as its
         // sole owner.
         cube->Release();
       },
       [](const json& doc) {
         const json& root = doc["nodes"][0];
         // The expected numbers are floats widened to double, so the file has to write enough
         // digits to give the same float back. The literal 0.001 without the f would be a
         // different double and would not match.
         EXPECT_EQ(root["scale"], json::array({0.001f, 0.001f, 0.001f}));
         ASSERT_EQ(root["children"].size(), 1u);
         const json& bag = doc["nodes"][root["children"][0].get<int>()];
         EXPECT_EQ(bag["translation"], json::array({100.0f, 0.0f, 0.0f}));
         // glTF stores a quaternion as x, y, z, w. A turn by 90 degrees about z is (0, 0, sin 45,
         // cos 45), about (0, 0, 0.7071, 0.7071).
         const std::vector<float> q = bag["rotation"];
         EXPECT_NEAR(q[2], std::sqrt(0.5), 1e-6);
         EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-6);
         EXPECT_FALSE(bag.contains("scale"));
         // The bag's own node carries the cube's mesh; no extra child node is made for it.
         EXPECT_EQ(bag.value("mesh", -1), 0);
       }},
      {"a rep in two bags is one mesh on two nodes",
       [](RepList& s) {
         ZelSurfacicRep* bolt = MakeCube(0, 0, 0, 1, Rgba(0, 0, 255));
         Zel4x4Matrix a = Translation(10, 0, 0), b = Translation(-10, 0, 0);
         // The inner bags are made in place and their pointers are not kept, so they have to be
         // fetched back through GetChild to drop their creation references.
         s.reps.push_back(Bag(nullptr, {Bag(&a, {bolt}), Bag(&b, {bolt})}));
         // The inner bags are held by the outer one.
         Zel3DBagRep* outer = static_cast<Zel3DBagRep*>(s.reps[0]);
         outer->GetChild(0)->Release();
         outer->GetChild(1)->Release();
         // Each inner bag has its own reference to the bolt, so it lives until the second of them
         // goes.
         bolt->Release();
       },
       [](const json& doc) {
         // The placements at x = 10 and x = -10 sit on the nodes, which is what lets both share
         // one set of vertices.
         ASSERT_EQ(doc["meshes"].size(), 1u);
         EXPECT_EQ(NodesWithMesh(doc, 0), 2);
         EXPECT_EQ(doc["materials"].size(), 1u);
       }},
      {"faces of two colours: two primitives; colours shared across reps: one material each",
       [](RepList& s) {
         s.reps.push_back(MakeTwoColourQuad(Rgba(255, 0, 0), Rgba(0, 255, 0, 100, 2)));
         // Uses the same attribute set as the quad's second face, to show that a material is found
         // again across reps.
         s.reps.push_back(MakeCube(50, 0, 0, 1, Rgba(0, 255, 0, 100, 2)));
       },
       [](const json& doc) {
         ASSERT_EQ(doc["meshes"].size(), 1u);  // both shown once: the root's mesh
         const json& prims = doc["meshes"][0]["primitives"];
         // Primitives follow materials, not reps: the cube's triangles join those of the quad's
         // second face, so three coloured pieces give two primitives.
         ASSERT_EQ(prims.size(), 2u);
         ASSERT_EQ(doc["materials"].size(), 2u);
         EXPECT_EQ(BaseColour(doc, 0), (std::vector<float>{1, 0, 0, 1}));
         EXPECT_FALSE(doc["materials"][0].contains("alphaMode"));
         EXPECT_FALSE(doc["materials"][0].contains("doubleSided"));  // closed solid
         EXPECT_NEAR(BaseColour(doc, 1)[3], 100 / 255.0, 1e-6);
         EXPECT_EQ(doc["materials"][1]["alphaMode"], "BLEND");
         EXPECT_EQ(doc["materials"][1]["doubleSided"], true);  // not a closed solid
         EXPECT_EQ(doc["materials"][1]["pbrMetallicRoughness"]["metallicFactor"], 0);
         EXPECT_EQ(doc["materials"][1]["pbrMetallicRoughness"]["roughnessFactor"], 1);
       }},
      {"line and point reps: LINES and POINTS with unlit materials",
       [](RepList& s) {
         Zel3DLineRep* line = new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 2, 3));
         line->SetGraphicAttributeSet(Rgba(255, 255, 0));
         Zel3DPointRep* point = new Zel3DPointRep(ZelMathPointf(5, 5, 5), 0);
         point->SetGraphicAttributeSet(Rgba(255, 255, 0));
         s.reps.push_back(line);
         s.reps.push_back(point);
       },
       [](const json& doc) {
         const json& prims = doc["meshes"][0]["primitives"];
         ASSERT_EQ(prims.size(), 2u);
         // glTF numbers the primitive modes: 0 is POINTS and 1 is LINES. The primitives come in
         // the order in which the reps were added.
         EXPECT_EQ(prims[0]["mode"], 1);
         EXPECT_EQ(prims[1]["mode"], 0);
         // Without normals there is nothing to light the line by, which goes with the unlit
         // material checked next.
         EXPECT_FALSE(prims[0]["attributes"].contains("NORMAL"));
         EXPECT_TRUE(doc["materials"][0]["extensions"].contains("KHR_materials_unlit"));
         // glTF wants every extension in use named at the top level. The exact comparison also
         // proves that the name is listed once although two primitives need it.
         EXPECT_EQ(doc["extensionsUsed"], json::array({"KHR_materials_unlit"}));
       }},
      {"level of detail: the first level only",
       [](RepList& s) {
         Zel3DLodRep* lod = new Zel3DLodRep;
         // The two levels have the same shape and differ in colour alone, so the colour found in
         // the file tells which level was written.
         ZelSurfacicRep* fine = MakeCube(0, 0, 0, 1, Rgba(1, 2, 3));
         ZelSurfacicRep* coarse = MakeCube(0, 0, 0, 1, Rgba(4, 5, 6));
         lod->AddLevel(fine, 0);
         lod->AddLevel(coarse, 1);
         fine->Release();
         coarse->Release();
         s.reps.push_back(lod);
       },
       [](const json& doc) {
         ASSERT_EQ(doc["materials"].size(), 1u);
         // The first level gives 1/255, about 0.0039; the second would give 4/255, about 0.0157,
         // far outside the tolerance.
         EXPECT_NEAR(BaseColour(doc, 0)[0], 1 / 255.0, 1e-7);
       }},
      {"an imposed colour wins over the colours below it",
       [](RepList& s) {
         ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(0, 0, 255));
         Zel3DBagRep* bag = Bag(nullptr, {cube});
         bag->SetGraphicAttributeSet(Rgba(255, 0, 0));
         // The flag is what makes the bag's red override the cube's own blue.
         bag->SetInheritanceFlags(ZelRep::kInheritColor);
         cube->Release();
         s.reps.push_back(bag);
       },
       [](const json& doc) {
         ASSERT_EQ(doc["materials"].size(), 1u);
         EXPECT_EQ(BaseColour(doc, 0), (std::vector<float>{1, 0, 0, 1}));
       }},
      {"a mirroring bag: negative scale on the node, the mesh kept as it is",
       [](RepList& s) {
         Zel4x4Matrix mirror(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0),
                             ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 0, 0));
         // Placed away from the plane x = 0, so that the mirrored copy and the plain one do not
         // fall on each other and a lost mirror would show in the geometry comparison.
         ZelSurfacicRep* cube = MakeCube(5, 0, 0, 1, Rgba(9, 9, 9));
         s.reps.push_back(Bag(&mirror, {cube}));
         s.reps.push_back(Bag(nullptr, {cube}));
         cube->Release();
       },
       [](const json& doc) {
         ASSERT_EQ(doc["meshes"].size(), 1u);  // the same mesh under both bags
         EXPECT_EQ(NodesWithMesh(doc, 0), 2);
         // The matrix flips x alone, yet the scale is -1 on three axes. The node's rotation makes
         // up the rest: diag(-1, 1, 1) equals a half turn about x, diag(1, -1, -1), times -1 on
         // every axis.
         const std::vector<float> s = doc["nodes"][1]["scale"];
         EXPECT_EQ(s, (std::vector<float>{-1, -1, -1}));
       }},
      {"a skewed bag: no node placement, the geometry placed instead",
       [](RepList& s) {
         // The images of x and y are (1, 0, 0) and (1, 1, 0), whose dot product is 1. Axes that
         // are not at right angles cannot be written as translation, rotation and scale.
         Zel4x4Matrix shear(ZelMathVectorf(1, 0, 0), ZelMathVectorf(1, 1, 0),
                            ZelMathVectorf(0, 0, 1), ZelMathVectorf(0, 0, 0));
         ZelSurfacicRep* cube = MakeCube(0, 0, 0, 1, Rgba(9, 9, 9));
         s.reps.push_back(Bag(&shear, {cube}));
         cube->Release();
       },
       [](const json& doc) {
         const json& bag = doc["nodes"][1];
         // That the shear still reaches the file, through the vertices, is shown by the triangle
         // comparison in the loop below.
         EXPECT_FALSE(bag.contains("rotation") || bag.contains("scale") ||
                      bag.contains("translation"));
       }},
      {"no reps: a root node alone, no buffer", [](RepList&) {},
       [](const json& doc) {
         EXPECT_EQ(doc["nodes"].size(), 1u);
         EXPECT_FALSE(doc.contains("buffers"));
         EXPECT_FALSE(doc.contains("meshes"));
       }},
  };
  for (const SceneCase& c : cases) {
    // Adds the case's name to each failure message, since the cases share one loop and the same
    // assertion lines.
    SCOPED_TRACE(c.name);
    RepList scene;
    c.build(scene);
    GltfFile f = SaveAndRead(scene.reps.data(), int(scene.reps.size()), nullptr, "scene.glb");
    if (!f.ok) continue;
    c.check(f.doc);
    // The file shows the walk's geometry, with normals on the triangles'
    // front sides.
    Geometry walk = WalkGeometry(scene.reps.data(), int(scene.reps.size()));
    Geometry file = GltfGeometry(f);
    // Relative to the scene's extent: a scene 100 across may differ by 0.001. The floor of 1e-3
    // keeps the tolerance above zero, at 1e-8, for a scene with no extent.
    const float tolerance = 1e-5f * std::max(walk.Size(), 1e-3f);
    // The compare functions describe the first mismatch as text, so an empty string means
    // agreement.
    EXPECT_EQ(CompareTriangles(file.triangles, walk.triangles, tolerance), "");
    EXPECT_EQ(CompareSegments(file.segments, walk.segments, tolerance), "");
    EXPECT_EQ(file.points.size(), walk.points.size());
    for (size_t t = 0; t < file.triangles.size(); ++t) {
      const Tri& tri = file.triangles[t];
      float u[3], v[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = tri.v[1][k] - tri.v[0][k];
        v[k] = tri.v[2][k] - tri.v[0][k];
      }
      // The cross product of two edges points to the side from which the corners run
      // counterclockwise. For (0,0,0), (1,0,0), (0,1,0) it is (0, 0, 1).
      const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                          u[0] * v[1] - u[1] * v[0]};
      const std::vector<float>& m = file.meanNormals[t];
      // Only the sign matters, so neither vector is normalised. A positive dot product means that
      // the stored normals and the winding agree on the front side.
      EXPECT_GT(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], 0) << "triangle " << t;
    }
  }
}

TEST(GltfScenes, TextureEmbeddedWithSamplerOfItsWrapModes) {
  RepList scene;
  ZelSurfacicRep* quad = MakeTwoColourQuad(Rgba(10, 20, 30), Rgba(10, 20, 30));
  const unsigned char pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ZelTexturePixelImage* image = new ZelTexturePixelImage(2, 2, ZelPixelRGB, pixels);
  ZelGraphicMaterial* material = new ZelGraphicMaterial;
  material->SetTextureImage(image);
  // The first argument picks the direction, 0 for s and 1 for t. The two get different modes so
  // that swapped directions would show in the sampler.
  material->SetTextureWrapping(0, 0);  // s clamped
  material->SetTextureWrapping(1, 1);
  quad->SetGraphicMaterial(material);
  // The quad holds the material and the material holds the image, so both creation references can
  // go before the save.
  material->Release();
  image->Release();
  scene.reps.push_back(quad);
  GltfFile f = SaveAndRead(scene.reps.data(), 1, nullptr, "texture.glb");
  ASSERT_TRUE(f.ok);
  const json& doc = f.doc;
  ASSERT_EQ(doc["images"].size(), 1u);
  EXPECT_EQ(doc["images"][0]["mimeType"], "image/png");
  const json& view = doc["bufferViews"][doc["images"][0]["bufferView"].get<int>()];
  const unsigned char* png = &f.bin[view["byteOffset"].get<size_t>()];
  // A PNG file begins with a byte outside ASCII followed by the letters PNG, so the comparison
  // starts one byte in.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(png) + 1, 3), "PNG");
  // glTF takes the OpenGL constants for its wrap modes: 33071 is CLAMP_TO_EDGE and 10497 is
  // REPEAT.
  EXPECT_EQ(doc["samplers"][0]["wrapS"], 33071);
  EXPECT_EQ(doc["samplers"][0]["wrapT"], 10497);
  EXPECT_EQ(doc["textures"][0], json({{"sampler", 0}, {"source", 0}}));
  const json& prim = doc["meshes"][0]["primitives"][0];
  ASSERT_TRUE(prim["attributes"].contains("TEXCOORD_0"));
  EXPECT_EQ(doc["materials"][prim["material"].get<int>()]["pbrMetallicRoughness"]
               ["baseColorTexture"]["index"],
            0);
  // The default mapping: the quad's 10 x 10 box gives s and t from 0 to 1;
  // glTF's v runs the other way.
  std::vector<float> uv = ReadAccessor(f, prim["attributes"]["TEXCOORD_0"]);
  std::vector<float> pos = ReadAccessor(f, prim["attributes"]["POSITION"]);
  // Two floats per vertex in `uv`, three in `pos`. Positions are still in scene units, so the
  // corner (10, 0) gives s = 1 and v = 1 - 0 = 1, while (10, 10) gives v = 0.
  for (size_t i = 0; i < uv.size() / 2; ++i) {
    EXPECT_FLOAT_EQ(uv[2 * i], pos[3 * i] / 10);
    EXPECT_FLOAT_EQ(uv[2 * i + 1], 1 - pos[3 * i + 1] / 10);
  }
}

TEST(GltfScenes, TextureCoordinatesOfTheFacesWinOverTheDefaultMapping) {
  RepList scene;
  const float v[9] = {0, 0, 0, 4, 0, 0, 4, 1, 0};
  const float n[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  const float st[6] = {0, 0, 2, 0, 2, 3};
  // Offsets into the float array, not vertex numbers: 0, 3 and 6 are where the three vertices
  // start.
  const int triangle[3] = {0, 3, 6};
  Zel3DFaceGP* face =
      new Zel3DFaceGP(v, 9, n, 9, triangle, 1, nullptr, 0, nullptr, nullptr, 0, nullptr, st, 0, 0);
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  const ZelGraphicAttributeSet set = Rgba(255, 255, 255);
  rep->AddGeomFace(face, &set);
  face->Release();
  const unsigned char pixels[2] = {0, 255};
  ZelTexturePixelImage* image = new ZelTexturePixelImage(2, 1, ZelPixelGrey, pixels);
  ZelGraphicMaterial* material = new ZelGraphicMaterial;
  material->SetTextureImage(image);
  rep->SetGraphicMaterial(material);
  material->Release();
  image->Release();
  scene.reps.push_back(rep);
  GltfFile f = SaveAndRead(scene.reps.data(), 1, nullptr, "face_st.glb");
  ASSERT_TRUE(f.ok);
  const json& prim = f.doc["meshes"][0]["primitives"][0];
  // s passes unchanged and v is 1 - t, so t = 0, 0, 3 becomes 1, 1, -2. The values 2 and -2 lie
  // outside 0 to 1, which the default mapping would not produce, and they are not clamped.
  EXPECT_EQ(ReadAccessor(f, prim["attributes"]["TEXCOORD_0"]),
            (std::vector<float>{0, 1, 2, 1, 2, -2}));
}

// The embedded image of a scene whose one quad carries `image`.
struct EmbeddedImage {
  // Empty, like `bytes`, when the save failed or the file has no image, so the comparisons in the
  // calling test fail instead of reading something invalid.
  std::string mimeType;
  std::vector<unsigned char> bytes;
};
// Leaves the caller's reference to `image` alone: the material takes its own and loses it when the
// scene is released. The caller still has to release the image.
EmbeddedImage SaveTextured(ZelTexturePixelImage* image, const std::string& name) {
  RepList scene;
  ZelSurfacicRep* quad = MakeTwoColourQuad(Rgba(10, 20, 30), Rgba(10, 20, 30));
  ZelGraphicMaterial* material = new ZelGraphicMaterial;
  material->SetTextureImage(image);
  quad->SetGraphicMaterial(material);
  material->Release();
  scene.reps.push_back(quad);
  GltfFile f = SaveAndRead(scene.reps.data(), 1, nullptr, name);
  EmbeddedImage out;
  if (!f.ok || !f.doc.contains("images")) return out;
  const json& image0 = f.doc["images"][0];
  const json& view = f.doc["bufferViews"][image0["bufferView"].get<int>()];
  const size_t at = view["byteOffset"], length = view["byteLength"];
  out.mimeType = image0["mimeType"];
  // Copied out because the buffer belongs to `f`, which ends with this function.
  out.bytes.assign(f.bin.begin() + long(at), f.bin.begin() + long(at + length));
  return out;
}

TEST(GltfScenes, ImagesEmbedTheirJpegFileOrPngRowsFromTheTop) {
  const std::string jpegPath = std::string(ZELVRML_TEST_DATA) + "/platform/colour_baseline.jpg";
  const std::vector<unsigned char> jpegFile = ReadBytes(jpegPath);
  ZelPixelImage* decoded = ZelReadImageFile(jpegPath.c_str(), nullptr);
  ASSERT_NE(decoded, nullptr);
  const int width = decoded->GetWidth(), height = decoded->GetHeight();
  // Copied before `decoded` is released, because the changed image below is built from these
  // pixels.
  std::vector<unsigned char> pixels(decoded->GetPixels(),
                                    decoded->GetPixels() + decoded->GetByteCount());
  // Decoded from the file, unchanged: the file's own bytes.
  ZelTexturePixelImage* fromFile =
      new ZelTexturePixelImage(decoded, jpegPath.c_str(), ZEL_IMAGE_JPEG);
  decoded->Release();
  EmbeddedImage a = SaveTextured(fromFile, "jpeg.glb");
  fromFile->Release();
  EXPECT_EQ(a.mimeType, "image/jpeg");
  EXPECT_EQ(a.bytes, jpegFile);
  // The same source named, but other pixels: PNG of the pixels held.
  pixels[0] ^= 0xff;
  ZelTexturePixelImage* changed =
      new ZelTexturePixelImage(width, height, ZelPixelRGB, pixels.data());
  // Naming the JPEG as source is not enough to have it embedded: one byte of the pixels differs
  // from what that file decodes to, so its bytes would show another picture.
  changed->SetSource(jpegPath.c_str(), ZEL_IMAGE_JPEG);
  EmbeddedImage b = SaveTextured(changed, "changed.glb");
  changed->Release();
  EXPECT_EQ(b.mimeType, "image/png");
  ZelPixelImage* back =
      ZelDecodeImage(b.bytes.data(), b.bytes.size(), ZEL_IMAGE_ANY_FORMAT, nullptr, nullptr);
  // PNG is lossless, so decoding must give back exactly the pixels that were put in, the altered
  // byte included.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(back->GetPixels(), back->GetPixels() + back->GetByteCount()),
            pixels);
  back->Release();
  // An in-file image holds its bottom row first: the PNG starts at the top.
  const unsigned char rows[2 * 1 * 1] = {10, 200};  // bottom 10, top 200
  ZelTexturePixelImage* inFile = new ZelTexturePixelImage(1, 2, ZelPixelGrey, rows);
  EmbeddedImage c = SaveTextured(inFile, "infile.glb");
  inFile->Release();
  ZelPixelImage* top =
      ZelDecodeImage(c.bytes.data(), c.bytes.size(), ZEL_IMAGE_ANY_FORMAT, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // The decoder returns the top row first, so the order is the reverse of `rows`: 200, then 10.
  EXPECT_EQ(top->GetPixels()[0], 200);
  EXPECT_EQ(top->GetPixels()[1], 10);
  top->Release();
}

// A JPEG file with other data after its end marker: only the JPEG stream
// is embedded, not the tail.
TEST(GltfScenes, EmbeddedJpegLeavesOutWhatFollowsItsStream) {
  const std::string jpegPath = std::string(ZELVRML_TEST_DATA) + "/platform/colour_baseline.jpg";
  const std::vector<unsigned char> jpegFile = ReadBytes(jpegPath);
  ASSERT_FALSE(jpegFile.empty());
  const std::string tailed = TempPath("tailed.jpg");
  {
    std::FILE* f = std::fopen(tailed.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(jpegFile.data(), 1, jpegFile.size(), f);
    // 1 << 20 bytes is one mebibyte.
    const std::vector<unsigned char> tail(1 << 20, 0x5a);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
  }
  ZelPixelImage* decoded = ZelReadImageFile(tailed.c_str(), nullptr);
  ASSERT_NE(decoded, nullptr);
  // The tailed file is the named source, with pixels decoded from it unchanged, which is the case
  // where the file's own bytes are used.
  ZelTexturePixelImage* image = new ZelTexturePixelImage(decoded, tailed.c_str(), ZEL_IMAGE_JPEG);
  decoded->Release();
  EmbeddedImage a = SaveTextured(image, "tailed.glb");
  image->Release();
  EXPECT_EQ(a.mimeType, "image/jpeg");
  // Compared with the file as it was before the tail was added, so one extra byte at the end would
  // fail.
  EXPECT_EQ(a.bytes, jpegFile);
  EXPECT_LT(ReadBytes(TempPath("tailed.glb")).size(), jpegFile.size() + 100000);
  std::remove(tailed.c_str());
  std::remove(TempPath("tailed.glb").c_str());
}

TEST(GltfScenes, ViewerBecomesAPerspectiveCameraOnItsOwnNode) {
  RepList scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 1, 1)));
  ZelViewer viewer;
  // Eye at (0, 0, 5000) looking down -z, +y up: no rotation.
  viewer.GetMain3DViewpoint().Set(ZelMathPointf(0, 0, 5000), ZelMathVectorf(0, 0, -1),
                                  ZelMathVectorf(0, 1, 0), 5000, 30);
  GltfFile f = SaveAndRead(scene.reps.data(), 1, &viewer, "camera.glb");
  ASSERT_TRUE(f.ok);
  const json& doc = f.doc;
  // The camera node stands beside the root in the scene, not below it, so the root's unit scale
  // does not reach it.
  ASSERT_EQ(doc["scenes"][0]["nodes"].size(), 2u);
  const json& node = doc["nodes"][doc["scenes"][0]["nodes"][1].get<int>()];
  EXPECT_EQ(node["camera"], 0);
  // With no scale above it, the node holds metres directly: 5000 mm becomes 5.
  EXPECT_EQ(node["translation"], json::array({0.0f, 0.0f, 5.0f}));
  EXPECT_FALSE(node.contains("rotation"));
  EXPECT_EQ(doc["cameras"][0]["type"], "perspective");
  // The viewpoint's angle is half the field of view, glTF's is the whole of it in radians: 30
  // degrees gives 60, about 1.0472.
  EXPECT_NEAR(doc["cameras"][0]["perspective"]["yfov"].get<double>(), 60 * M_PI / 180, 1e-9);
  EXPECT_GT(doc["cameras"][0]["perspective"]["znear"].get<double>(), 0);

  // Looking along +x with +z up: the camera's -z turns to +x, its +y to +z.
  viewer.GetMain3DViewpoint().Set(ZelMathPointf(0, 0, 0), ZelMathVectorf(1, 0, 0),
                                  ZelMathVectorf(0, 0, 1), 100, 22.5);
  GltfFile g = SaveAndRead(scene.reps.data(), 1, &viewer, "camera2.glb");
  ASSERT_TRUE(g.ok);
  // The cube's mesh sits on the root, node 0, so the camera's node is number 1.
  const std::vector<float> q = g.doc["nodes"][1]["rotation"];
  auto rotate = [&](const float* v, float* out) {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // `t` is 2 (q x v), and the result is v + w t + q x t. With q = (0.5, -0.5, -0.5, 0.5) and v =
    // (0, 0, -1), t is (1, 1, 0) and the result is (1, 0, 0). The negated quaternion gives the
    // same, so its sign does not matter.
    float t[3] = {2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])};
    out[0] = v[0] + w * t[0] + (y * t[2] - z * t[1]);
    out[1] = v[1] + w * t[1] + (z * t[0] - x * t[2]);
    out[2] = v[2] + w * t[2] + (x * t[1] - y * t[0]);
  };
  // A glTF camera looks along its own -z with +y up; `back` holds that viewing direction.
  const float back[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  float a[3], b[3];
  rotate(back, a);
  rotate(up, b);
  // One component is enough: a rotated unit vector with x = 1 has nothing left for y and z.
  EXPECT_NEAR(a[0], 1, 1e-6);
  EXPECT_NEAR(b[2], 1, 1e-6);
}

TEST(GltfFiles, GltfEmbeddedAndSeparateHoldTheGlbBuffer) {
  RepList scene;
  scene.reps.push_back(MakeTwoColourQuad(Rgba(255, 0, 0), Rgba(0, 255, 0)));
  // These files are saved directly, not through SaveAndRead, because they must stay on disk until
  // they have been compared. The space in the third name tests the escaping in the URI.
  const std::string glb = TempPath("same.glb"), embedded = TempPath("same.gltf"),
                    separate = TempPath("same sep.gltf");
  ASSERT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr, ZelUnicodeString(glb), 0), 0);
  ASSERT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr, ZelUnicodeString(embedded), 0), 0);
  ASSERT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr, ZelUnicodeString(separate),
                        ZEL_GLTF_SEPARATE_BUFFER),
            0);
  GltfFile a = ReadGltf(glb), b = ReadGltf(embedded), c = ReadGltf(separate);
  ASSERT_TRUE(a.ok && b.ok && c.ok);
  // rfind with position 0 looks at the start alone, so this asks whether the URI begins with
  // "data:".
  EXPECT_EQ(b.doc["buffers"][0]["uri"].get<std::string>().rfind("data:", 0), 0u);
  const std::string uri = c.doc["buffers"][0]["uri"];
  // "same%20sep.bin" has 14 characters. Comparing just the end leaves room for anything that
  // TempPath puts before the name.
  EXPECT_EQ(uri.substr(uri.size() - 14), "same%20sep.bin");
  // The GLB's chunk is the buffer padded to four bytes.
  EXPECT_EQ(a.bin.size() % 4, 0u);
  // The sizes are unsigned, so a GLB chunk shorter than the buffer would wrap round to a huge
  // number and fail as well.
  EXPECT_LT(a.bin.size() - b.bin.size(), 4u);
  // Filling up with zeros means that the GLB's padding bytes must be zero too.
  b.bin.resize(a.bin.size(), 0);
  c.bin.resize(a.bin.size(), 0);
  EXPECT_EQ(a.bin, b.bin);
  EXPECT_EQ(a.bin, c.bin);
  // Deterministic: the same scene gives the same bytes.
  const std::vector<unsigned char> first = ReadBytes(glb);
  // Written over the existing file, so this also covers replacing an earlier export.
  ASSERT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr, ZelUnicodeString(glb), 0), 0);
  EXPECT_EQ(ReadBytes(glb), first);
  // The separate save leaves a second file, the .bin, which has to be removed along with the
  // .gltf.
  for (const std::string& p : {glb, embedded, separate, TempPath("same sep.bin")})
    std::remove(p.c_str());
}

TEST(GltfFiles, MillimetreUnitKeepsTheSceneNumbersUnderAMetreScale) {
  RepList scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 2, 3)));
  setenv("ZelVrmlUnit", "mm", 1);
  GltfFile f = SaveAndRead(scene.reps.data(), 1, nullptr, "unit_mm.glb");
  // Unset before the first ASSERT, so that a failure cannot leave the unit set for later tests in
  // the same process.
  unsetenv("ZelVrmlUnit");
  ASSERT_TRUE(f.ok);
  // glTF is in metres: the file's millimetres take a thousandth on the root.
  EXPECT_EQ(f.doc["nodes"][0]["scale"], json::array({0.001f, 0.001f, 0.001f}));
  // The vertices stay at 1, not 0.001: the conversion is on the root node alone and is not applied
  // to the data a second time.
  const std::vector<float> hi = f.doc["accessors"][0]["max"];
  EXPECT_EQ(hi, (std::vector<float>{1, 1, 1}));
}

TEST(GltfFiles, IntoTheCallersOutputFileTheSameBytes) {
  RepList scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 2, 3)));
  // A line has no triangles, so glTF writes it and STL skips it. That gives the skipped count
  // below something to count.
  scene.reps.push_back(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 1, 1)));
  const std::string byName = TempPath("named.glb"), byOutput = TempPath("output.glb");
  const std::string stlByName = TempPath("named.stl"), stlByOutput = TempPath("output.stl");
  ASSERT_EQ(ZelSaveGltf(scene.reps.data(), 2, nullptr, ZelUnicodeString(byName), 0), 0);
  ASSERT_EQ(ZelSaveStl(scene.reps.data(), 2, ZelUnicodeString(stlByName), 0), 0);
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(byOutput.c_str()));
    ASSERT_EQ(ZelSaveGlbToOutput(scene.reps.data(), 2, nullptr, &out, 0), 0);
    // The save functions write into the open output and leave the commit to the caller. Both files
    // are committed before their bytes are read.
    ASSERT_TRUE(out.Commit());
  }
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(stlByOutput.c_str()));
    ASSERT_EQ(ZelSaveStlToOutput(scene.reps.data(), 2, &out, 0), 0);
    // The count belongs to the latest STL save, so it is read before another one can replace it.
    EXPECT_EQ(ZelStlLastSkippedCount(), 1);
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(ReadBytes(byOutput), ReadBytes(byName));
  EXPECT_EQ(ReadBytes(stlByOutput), ReadBytes(stlByName));
  // A file that is not open, or none, is refused.
  ZelOutputFile closed;
  EXPECT_EQ(ZelSaveGlbToOutput(scene.reps.data(), 2, nullptr, &closed, 0), 1);
  EXPECT_EQ(ZelSaveStlToOutput(scene.reps.data(), 2, nullptr, 0), 1);
  for (const std::string& p : {byName, byOutput, stlByName, stlByOutput}) std::remove(p.c_str());
}

TEST(GltfFiles, UnwritableTargetsFailAndChangeNothing) {
  RepList scene;
  scene.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 1, 1)));
  const std::string folder = TempPath("folder.glb");
  // A folder stands where the file should go, so the target exists but cannot be replaced by a
  // file.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr, ZelUnicodeString(folder), 0), 1);
  struct stat st;
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  // The failed save must leave the folder in place, neither removed nor turned into a file.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  rmdir(folder.c_str());
  // Parent folders that do not exist are not created; the save reports failure.
  EXPECT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr,
                        ZelUnicodeString(TempPath("missing/folder/x.gltf")), 0),
            1);
  EXPECT_EQ(ZelSaveGltf(scene.reps.data(), 1, nullptr, ZelUnicodeString(""), 0), 1);
  // Null reps and entries are no scene content, not an error.
  ZelRep* none[] = {nullptr};
  const std::string empty = TempPath("empty.glb");
  EXPECT_EQ(ZelSaveGltf(none, 1, nullptr, ZelUnicodeString(empty), 0), 0);
  // The count says 3 but the array is null, so the count must not be trusted on its own. The
  // result goes over the file from the save before it.
  EXPECT_EQ(ZelSaveGltf(nullptr, 3, nullptr, ZelUnicodeString(empty), 0), 0);
  std::remove(empty.c_str());
}

}  // namespace
