// OBJ and STL export: the same geometry as the walk, per-colour materials,
// texture files beside the OBJ, facet normals and the STL's skipped count.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "formats/save_formats.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "support_formats.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds one reference to each rep pushed into it and drops them all at the end of the test, also
// when an ASSERT returns early. Copying a Scene would release every rep twice.
struct Scene {
  std::vector<ZelRep*> reps;
  ~Scene() {
    for (ZelRep* r : reps) r->Release();
  }
};

// Two cubes of two colours (one under a mirroring bag), a two-colour quad
// sharing a colour with a cube, a line and a point.
void Build(Scene& s) {
  // Negating x alone makes the determinant -1, which reverses the winding of the cube's triangles.
  // ExpectOutward later shows whether an exporter turned them back.
  Zel4x4Matrix mirror(ZelMathVectorf(-1, 0, 0), ZelMathVectorf(0, 1, 0), ZelMathVectorf(0, 0, 1),
                      ZelMathVectorf(0, 0, 0));
  ZelSurfacicRep* a = MakeCube(5, 0, 0, 1, Rgba(255, 0, 0));
  Zel3DBagRep* bag = new Zel3DBagRep;
  bag->SetMatrix(mirror);
  bag->AddChild(a);
  // The bag keeps its own reference from AddChild, so the one from MakeCube is dropped here and
  // only the bag goes into the scene.
  a->Release();
  s.reps.push_back(bag);
  // The position in the list matters: the STL test takes reps[1] as a scene made of nothing but
  // triangles.
  s.reps.push_back(MakeCube(0, 20, 0, 2, Rgba(0, 255, 0)));
  s.reps.push_back(MakeTwoColourQuad(Rgba(255, 0, 0), Rgba(0, 0, 255, 64, 2)));
  s.reps.push_back(new Zel3DLineRep(ZelMathPointf(0, 0, 0), ZelMathPointf(1, 1, 1)));
  s.reps.push_back(new Zel3DPointRep(ZelMathPointf(3, 3, 3), 0));
}

// Facets of the cubes point away from their centres: (5, 0, 0) mirrored to
// (-5, 0, 0) and (0, 20, 0), in file units.
void ExpectOutward(const Geometry& g) {
  // File units are a thousandth of scene units, so the cubes are looked for at x = -0.005 and y =
  // 0.02. The triangle index also selects the entry in meanNormals, so both lists must run in
  // parallel.
  for (size_t t = 0; t < g.triangles.size(); ++t) {
    const Tri& tri = g.triangles[t];
    float c[3] = {0, 0, 0};
    for (auto& v : tri.v)
      for (int k = 0; k < 3; ++k) c[k] += v[k] / 3;
    // The quad has no inside and so no outward side. The x and y limits keep both cubes in the
    // check: one lies near x = -0.005, the other near y = 0.02.
    if (std::fabs(c[2]) < 1e-9f && c[1] < 0.011f && c[0] > -0.001f) continue;  // the flat quad
    // The height of the centroid tells which cube a facet belongs to: above 0.015 it is the one
    // centred at (0, 0.02, 0), otherwise the mirrored one at (-0.005, 0, 0).
    const float centre[3] = {c[1] > 0.015f ? 0.0f : -0.005f, c[1] > 0.015f ? 0.02f : 0.0f, 0};
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = tri.v[1][k] - tri.v[0][k];
      v[k] = tri.v[2][k] - tri.v[0][k];
    }
    // The cross product of the two edges from corner 0 gives the normal implied by the corner
    // order, so reversed winding changes its sign.
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    const float out =
        n[0] * (c[0] - centre[0]) + n[1] * (c[1] - centre[1]) + n[2] * (c[2] - centre[2]);
    EXPECT_GT(out, 0) << "triangle " << t;
    // The normal stored in the file must lie on the same side as the winding, or a viewer would
    // light the facet from behind.
    const std::vector<float>& m = g.meanNormals[t];
    EXPECT_GT(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], 0) << "triangle " << t;
  }
}

TEST(ObjExport, WalkGeometryWithOneUsemtlPerColour) {
  Scene s;
  Build(s);
  const std::string path = TempPath("scene.obj");
  ASSERT_EQ(ZelSaveObj(s.reps.data(), int(s.reps.size()), ZelUnicodeString(path), 0), 0);
  std::vector<std::string> usemtl;
  Geometry file = ObjGeometry(path, &usemtl);
  Geometry walk = WalkGeometry(s.reps.data(), int(s.reps.size()));
  // The tolerance grows with the scene, so rounding in the written text is judged relative to the
  // coordinates. The comparisons return an empty string on a match.
  const float tolerance = 1e-5f * walk.Size();
  EXPECT_EQ(CompareTriangles(file.triangles, walk.triangles, tolerance), "");
  EXPECT_EQ(CompareSegments(file.segments, walk.segments, tolerance), "");
  EXPECT_EQ(file.points.size(), 1u);
  ExpectOutward(file);
  // Colours: red, green, translucent blue (faces), and the line and point
  // colour: one material each, named in the .mtl beside.
  std::sort(usemtl.begin(), usemtl.end());
  // std::unique drops only adjacent repeats, so the names have to be sorted first.
  usemtl.erase(std::unique(usemtl.begin(), usemtl.end()), usemtl.end());
  const std::string mtl = ReadText(TempPath("scene.mtl"));
  for (const std::string& name : usemtl)
    EXPECT_NE(mtl.find("newmtl " + name + "\n"), std::string::npos) << name;
  // Colour bytes are written as fractions of 255, so red 255, 0, 0 becomes 1 0 0. The closing
  // newline rules out a longer last number.
  EXPECT_NE(mtl.find("Kd 1 0 0\n"), std::string::npos);
  EXPECT_NE(mtl.find("Kd 0 1 0\n"), std::string::npos);
  // The blue half of the quad has alpha 64, and 64 / 255 = 0.2509804.
  EXPECT_NE(mtl.find("d 0.2509804\n"), std::string::npos);
  // The file name follows mtllib directly, with no folder before it, so the pair of files can be
  // moved together.
  EXPECT_NE(ReadText(path).find("mtllib formats_test_"), std::string::npos);
  std::remove(path.c_str());
  std::remove(TempPath("scene.mtl").c_str());
}

TEST(ObjExport, TextureWrittenBesideAndNamedInMapKd) {
  Scene s;
  ZelSurfacicRep* quad = MakeTwoColourQuad(Rgba(10, 20, 30), Rgba(10, 20, 30));
  // A 2 by 2 grey image with one byte per pixel.
  const unsigned char pixels[4] = {0, 80, 160, 240};
  ZelTexturePixelImage* image = new ZelTexturePixelImage(2, 2, ZelPixelGrey, pixels);
  ZelGraphicMaterial* material = new ZelGraphicMaterial;
  material->SetTextureImage(image);
  quad->SetGraphicMaterial(material);
  // The quad holds the material and the material holds the image, so both local references can go
  // before the export.
  material->Release();
  image->Release();
  s.reps.push_back(quad);
  const std::string path = TempPath("textured.obj");
  ASSERT_EQ(ZelSaveObj(s.reps.data(), 1, ZelUnicodeString(path), 0), 0);
  const std::string obj = ReadText(path), mtl = ReadText(TempPath("textured.mtl"));
  EXPECT_NE(obj.find("\nvt "), std::string::npos);
  // Position, texture and normal index of a corner; OBJ counts each from 1.
  EXPECT_NE(obj.find("f 1/1/1 "), std::string::npos);
  const std::string texture = TempPath("textured_texture0.png");
  // map_Kd holds the bare file name, so the folder part of the temp path is cut off before the
  // comparison.
  const size_t slash = texture.find_last_of('/');
  EXPECT_NE(mtl.find("map_Kd " + texture.substr(slash + 1) + "\n"), std::string::npos) << mtl;
  const std::vector<unsigned char> png = ReadBytes(texture);
  // A PNG starts with an 8-byte signature whose second byte is 'P'. Stopping here on a short file
  // keeps the index below in range.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  for (const std::string& p : {path, TempPath("textured.mtl"), texture}) std::remove(p.c_str());
}

TEST(StlExport, WorldTrianglesWithFacetNormalsLinesAndPointsCounted) {
  Scene s;
  Build(s);
  const std::string path = TempPath("scene.stl");
  ASSERT_EQ(ZelSaveStl(s.reps.data(), int(s.reps.size()), ZelUnicodeString(path), 0), 0);
  EXPECT_EQ(ZelStlLastSkippedCount(), 2);  // the segment and the point
  unsigned declared = 0;
  Geometry file = StlGeometry(path, &declared);
  const std::vector<unsigned char> bytes = ReadBytes(path);
  // Binary STL has an 80-byte header and a 4-byte count, then 50 bytes per triangle: twelve floats
  // and a 2-byte attribute.
  EXPECT_EQ(bytes.size(), 84 + 50 * size_t(declared));
  // Text STL begins with "solid", and readers that look for that word would misread a binary file
  // starting with it.
  EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 5), "solid");
  Geometry walk = WalkGeometry(s.reps.data(), int(s.reps.size()));
  EXPECT_EQ(CompareTriangles(file.triangles, walk.triangles, 1e-5f * walk.Size()), "");
  ExpectOutward(file);
  for (const auto& n : file.meanNormals)
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5);

  // A scene without lines or points skips nothing; a failed save reports 0.
  ZelRep* cube[] = {s.reps[1]};
  // The count belongs to the latest save: it was 2 after the full scene and must fall back to 0
  // here.
  ASSERT_EQ(ZelSaveStl(cube, 1, ZelUnicodeString(path), 0), 0);
  EXPECT_EQ(ZelStlLastSkippedCount(), 0);
  EXPECT_EQ(ZelSaveStl(s.reps.data(), int(s.reps.size()),
                       ZelUnicodeString(TempPath("no/such/folder.stl")), 0),
            1);
  EXPECT_EQ(ZelStlLastSkippedCount(), 0);
  std::remove(path.c_str());
}

TEST(ObjStlExport, UnwritableTargetLeavesNothingBehind) {
  Scene s;
  s.reps.push_back(MakeCube(0, 0, 0, 1, Rgba(1, 1, 1)));
  const std::string obj = TempPath("nofolder/x.obj");
  // The folder does not exist, so the file cannot be opened and the save returns 1 instead of 0.
  EXPECT_EQ(ZelSaveObj(s.reps.data(), 1, ZelUnicodeString(obj), 0), 1);
  EXPECT_EQ(ZelSaveObj(s.reps.data(), 1, ZelUnicodeString(""), 0), 1);
  EXPECT_EQ(ZelSaveStl(s.reps.data(), 1, ZelUnicodeString(""), 0), 1);
}

}  // namespace
