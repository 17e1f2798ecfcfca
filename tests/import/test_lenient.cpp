// VRML 1.0's own meanings, which the lenient profile follows: the standard
// material defaults and colours as given, per-vertex colours, texture
// coordinates of the solids (AsciiText: tests/import/test_text.cpp). The
// exact profile keeps its own (the other import tests run in it).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/primitives.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

using spine_test::Scene;

namespace {

// The reading profile for one scope; the exact profile again afterwards.
class Profile {
 public:
  explicit Profile(int profile) { ZelSetVrmlImportProfile(profile); }
  ~Profile() { ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT); }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
};

Scene load(int profile, const std::string& body) {
  Profile p(profile);
  return spine_test::loadInSeparator(body);
}

// Colours of every face and wire rep of a scene, as "rrggbbaa" words (a
// trailing "t" marks the transparency flag), in walk order.
std::string colours(const Scene& scene) { return spine_test::faceColours(scene, true); }

struct ColourCase {
  const char* name;
  std::string body;
  const char* lenient;  // colours() in the lenient profile
  const char* exact;    // and in the exact profile
};

const char* const kTriangle =
    "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
    "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] materialIndex [ 0, 0, 2 ] }";

TEST(Lenient, MaterialColours) {
  const std::string rgb = "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] } ";
  const ColourCase cases[] = {
      {"no material", "Sphere { }", "ccccccff", "373737ff"},
      {"material with no field given", "Material { } Sphere { }", "ccccccff", "191919ff"},
      {"dark colour used as given", "Material { diffuseColor 0.2 0.2 0.2 } Sphere { }", "333333ff",
       "191919ff"},
      {"dark colour not lifted by the emissive one",
       "Material { diffuseColor 0.1 0.2 0.2 emissiveColor 1 0 0 } Sphere { }", "193333ff",
       "8c1919ff"},
      {"own transparency of a later colour",
       "Material { diffuseColor [ 1 0 0, 0 1 0 ] transparency [ 0, 0.75 ] } "
       "MaterialBinding { value PER_FACE } Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
       "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 1, -1 ] }",
       "ff0000ff 00ff003ft", "ff0000ff 00ff003ft"},
      {"clamped components", "Material { diffuseColor 1.5 -0.5 0.5 } Sphere { }", "ff007fff",
       "ff007fff"},
      {"per-vertex colours give each face their mean",
       rgb + "MaterialBinding { value PER_VERTEX } " + kTriangle, "555555ff", "ff0000ff"},
      {"indexed per-vertex colours give each face their mean",
       rgb + "MaterialBinding { value PER_VERTEX_INDEXED } " + kTriangle, "aa0055ff", "ff0000ff"},
      {"per-vertex line colours give each segment their mean",
       rgb + "MaterialBinding { value PER_VERTEX } Coordinate3 { point [ 0 0 0, 1 0 0, 2 0 0 ] } "
             "IndexedLineSet { coordIndex [ 0, 1, 2, -1 ] }",
       "808000ff 008080ff", "00ff00ff 0000ffff"},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene lenient = load(ZEL_VRML_PROFILE_LENIENT, c.body);
    Scene exact = load(ZEL_VRML_PROFILE_EXACT, c.body);
    ASSERT_TRUE(lenient);
    ASSERT_TRUE(exact);
    EXPECT_EQ(colours(lenient), c.lenient);
    EXPECT_EQ(colours(exact), c.exact);
  }
}

// The texture coordinates of a face primitive, as (s, t) pairs.
std::vector<float> textureCoords(const ZelGraphicPrimitive* primitive) {
  if (!primitive || !primitive->IsAKindOf(Zel3DFaceGP::MetaObject())) return {};
  return static_cast<const Zel3DFaceGP*>(primitive)->GetTextureCoords();
}

const char* const kTexture = "Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff } ";

TEST(Lenient, CubeFacesCarryTheWholeImage) {
  struct Row {
    const char* name;
    const char* transform;
    std::vector<float> front;  // (s, t) of the front face's four corners
  } rows[] = {
      {"as given", "", {1, 1, 0, 1, 0, 0, 1, 0}},
      {"scaled about the centre",
       "Texture2Transform { scaleFactor 2 2 center 0.5 0.5 } ",
       {1.5f, 1.5f, -0.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f}},
      {"translated",
       "Texture2Transform { translation 0.25 0 } ",
       {1.25f, 1, 0.25f, 1, 0.25f, 0, 1.25f, 0}},
      {"two transforms accumulate",
       "Texture2Transform { translation 1 0 } Texture2Transform { scaleFactor 2 1 } ",
       {3, 1, 1, 1, 1, 0, 3, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene =
        load(ZEL_VRML_PROFILE_LENIENT, std::string(kTexture) + row.transform + "Cube { }");
    ASSERT_TRUE(scene);
    const auto surfaces = spine_test::repsOf<ZelSurfacicRep>(scene);
    ASSERT_EQ(surfaces.size(), 1u);
    ASSERT_EQ(surfaces[0]->GeomNumberOfFaces(), 6);
    const std::vector<float> front = textureCoords(surfaces[0]->GeomFace(0));
    ASSERT_EQ(front.size(), row.front.size());
    for (size_t i = 0; i < front.size(); ++i) EXPECT_NEAR(front[i], row.front[i], 1e-6) << i;
    for (int f = 1; f < 6; ++f) EXPECT_EQ(textureCoords(surfaces[0]->GeomFace(f)).size(), 8u);
  }
  // The exact profile leaves texture coordinates to the material's operator.
  Scene exact = load(ZEL_VRML_PROFILE_EXACT, std::string(kTexture) + "Cube { }");
  ASSERT_TRUE(exact);
  EXPECT_TRUE(textureCoords(spine_test::repsOf<ZelSurfacicRep>(exact)[0]->GeomFace(0)).empty());
}

// Cone, Cylinder and Sphere under a texture wrap s around the axis from the
// back (-z), counterclockwise seen from above, with t along the height.
TEST(Lenient, RoundSolidsWrapTheTexture) {
  const char* const solids[] = {"Sphere { }", "Cylinder { }", "Cone { }"};
  for (const char* solid : solids) {
    SCOPED_TRACE(solid);
    Scene scene = load(ZEL_VRML_PROFILE_LENIENT, std::string(kTexture) + solid);
    ASSERT_TRUE(scene);
    const auto surfaces = spine_test::repsOf<ZelSurfacicRep>(scene);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_STREQ(spine_test::className(surfaces[0]), "ZelSurfacicRep");
    ASSERT_NE(surfaces[0]->GetGraphicMaterial(), nullptr);
    ASSERT_EQ(surfaces[0]->GeomNumberOfFaces(), 1);
    const auto* face = static_cast<const Zel3DFaceGP*>(surfaces[0]->GeomFace(0));
    int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
    const float *v = nullptr, *n = nullptr;
    const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans, fCount,
              fanCounts);
    const std::vector<float>& st = face->GetTextureCoords();
    ASSERT_EQ(st.size(), static_cast<size_t>(2 * (vCount / 3)));
    // On the side (normal not along y), s follows the angle from -z and t the
    // height; the point at +x is a quarter turn past -x, at s = 0.75.
    int checked = 0;
    for (int i = 0; i < vCount / 3; ++i) {
      const float x = v[3 * i], y = v[3 * i + 1], z = v[3 * i + 2];
      const float s = st[2 * static_cast<size_t>(i)], t = st[2 * static_cast<size_t>(i) + 1];
      EXPECT_GE(s, -1e-6f);
      EXPECT_LE(s, 1 + 1e-6f);
      EXPECT_GE(t, -1e-6f);
      EXPECT_LE(t, 1 + 1e-6f);
      if (std::fabs(n[3 * i + 1]) > 0.99f || std::hypot(x, z) < 1e-3f) continue;  // caps, apex
      double angle = std::atan2(-x, -z);  // 0 at -z, a quarter at -x
      if (angle < 0) angle += 2 * 3.14159265358979323846;
      const double expected = angle / (2 * 3.14159265358979323846);
      if (s > 0.999f && expected < 1e-3) continue;  // the seam's closing copy
      EXPECT_NEAR(s, expected, 1e-4) << x << " " << z;
      if (std::string(solid) != "Sphere { }") {
        EXPECT_NEAR(t, (y + 1) / 2, 1e-5);
      }
      ++checked;
    }
    EXPECT_GT(checked, 10);
  }
}

}  // namespace

namespace {

// Corners of a face primitive: position and texture coordinates, per
// triangle corner, in world space of the rep.
struct Corner {
  float x, y, z, s, t;
};

std::vector<Corner> cornersOf(const ZelSurfacicRep& rep) {
  std::vector<Corner> out;
  for (int f = 0; f < rep.GeomNumberOfFaces(); ++f) {
    const auto* face = static_cast<const Zel3DFaceGP*>(rep.GeomFace(f));
    int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
    const float *v = nullptr, *n = nullptr;
    const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans, fCount,
              fanCounts);
    const std::vector<float>& st = face->GetTextureCoords();
    for (int i = 0; i < 3 * tCount; ++i) {
      const int o = tris[i];
      const size_t k = static_cast<size_t>(o / 3) * 2;
      out.push_back(Corner{v[o], v[o + 1], v[o + 2], k + 1 < st.size() ? st[k] : -1,
                           k + 1 < st.size() ? st[k + 1] : -1});
    }
  }
  return out;
}

const char* const kQuad =
    "Coordinate3 { point [ 0 0 0, 2 0 0, 2 1 0, 0 1 0 ] } "
    "TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1, 0.5 0.5 ] } ";

// A face set under a texture and a TextureCoordinate2 carries the texture
// coordinates of its corners: by textureCoordIndex, or by the coordinate
// indices when that is left at its default.
TEST(Lenient, FaceSetsCarryTheirTextureCoordinates) {
  struct Row {
    const char* name;
    std::string body;
    std::vector<float> st;  // (s, t) of the six triangle corners
    float normalZ;          // z of the first corner's normal
  } rows[] = {
      {"by the coordinate indices",
       std::string(kQuad) + "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }",
       {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1},
       1},
      {"by textureCoordIndex",
       std::string(kQuad) +
           "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] textureCoordIndex [ 4, 4, 0, 1, -1 ] }",
       {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0},
       1},
      {"through a Texture2Transform",
       std::string(kQuad) + "Texture2Transform { translation 1 2 } "
                            "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }",
       {1, 2, 2, 2, 2, 3, 1, 2, 2, 3, 1, 3},
       1},
      {"clockwise faces turned over",
       std::string(kQuad) + "ShapeHints { vertexOrdering CLOCKWISE } "
                            "IndexedFaceSet { coordIndex [ 0, 3, 2, 1, -1 ] }",
       {0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1},
       1},
      {"given normals",
       std::string(kQuad) + "Normal { vector [ 0 0 -1 ] } NormalBinding { value OVERALL } "
                            "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] normalIndex 0 }",
       {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1},
       -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene = load(ZEL_VRML_PROFILE_LENIENT, std::string(kTexture) + row.body);
    ASSERT_TRUE(scene);
    const auto surfaces = spine_test::repsOf<ZelSurfacicRep>(scene);
    ASSERT_EQ(surfaces.size(), 1u);
    ASSERT_NE(surfaces[0]->GetGraphicMaterial(), nullptr);
    const std::vector<Corner> corners = cornersOf(*surfaces[0]);
    ASSERT_EQ(2 * corners.size(), row.st.size());
    std::vector<float> st;
    for (const Corner& c : corners) st.insert(st.end(), {c.s, c.t});
    for (size_t i = 0; i < st.size(); ++i) EXPECT_NEAR(st[i], row.st[i], 1e-6) << i;
    // The same triangles as the builder makes in the exact profile, turning
    // counterclockwise seen from +z.
    const spine_test::Geometry g = spine_test::walk(scene.get());
    ASSERT_EQ(g.triangleCorners.size(), 6u);
    for (size_t i = 0; i < 6; i += 3) {
      const ZelMathVectorf cross = (g.triangleCorners[i + 1] - g.triangleCorners[i])
                                       .Cross(g.triangleCorners[i + 2] - g.triangleCorners[i]);
      EXPECT_GT(cross.z, 0);
    }
    const auto* face = static_cast<const Zel3DFaceGP*>(surfaces[0]->GeomFace(0));
    int flags = 0, vCount = 0, nCount = 0, tCount = 0, sCount = 0, fCount = 0;
    const float *v = nullptr, *n = nullptr;
    const int *tris = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, v, vCount, n, nCount, tris, tCount, strips, sCount, stripCounts, fans, fCount,
              fanCounts);
    ASSERT_GT(nCount, 2);
    EXPECT_NEAR(n[2], row.normalZ, 1e-6);
  }
  // Without a TextureCoordinate2, and in the exact profile, the builder makes
  // the face set (its texture coordinates come from the material's operator).
  for (int profile : {ZEL_VRML_PROFILE_LENIENT, ZEL_VRML_PROFILE_EXACT}) {
    const std::string body = profile == ZEL_VRML_PROFILE_EXACT
                                 ? std::string(kQuad)
                                 : "Coordinate3 { point [ 0 0 0, 2 0 0, 2 1 0, 0 1 0 ] } ";
    Scene scene = load(
        profile, std::string(kTexture) + body + "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }");
    ASSERT_TRUE(scene);
    const auto surfaces = spine_test::repsOf<ZelSurfacicRep>(scene);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_NE(surfaces[0]->GetVertexBuffer(), nullptr) << "built by the builder";
  }
}

}  // namespace
