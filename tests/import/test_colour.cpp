// Colour resolution (bytes, transparency flag, emissive preference and
// fallbacks) and texture materials (in-file images, JPEG names, wrapping,
// where relative names are looked up).
#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "import/colour.h"
#include "import/state.h"
#include "parser/node.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "tests/import/spine_support.h"

using spine_test::loadText;
using spine_test::Scene;

namespace {

// Parses one property node, pushes it on a fresh state and keeps the graph
// alive as long as the state.
class PropertyInEffect {
 public:
  // An empty node returns before anything is parsed: the state stays as constructed, graph_ stays
  // null and fileForFolder is not applied either. This gives the cases that need no property in
  // effect.
  explicit PropertyInEffect(const std::string& node, const std::string& fileForFolder = "") {
    if (node.empty()) return;  // nothing in effect
    const std::string text = std::string(spine_test::kHeader) + node + "\n";
    QvDB::init();
    // A constructor may not return an expression, so the ASSERT_ macros cannot be used here. A
    // parse failure is recorded and the null check on top lets the test go on.
    EXPECT_EQ(QvDB::readBuffer(text.data(), text.size(), graph_), 1) << node;
    QvGroup* top = static_cast<QvGroup*>(graph_);
    // Traversing the node is what puts its property on the state. Just the first child is visited,
    // so a second node in the text would be parsed but have no effect.
    if (top && top->getNumChildren() > 0) top->getChild(0)->traverse(&state);
    if (!fileForFolder.empty()) state.setFileFolder(fileForFolder.c_str());
  }
  // The graph is released with this object and not by the tests, so its nodes outlast whatever a
  // test body does with the state. graph_ is null when the node text was empty.
  ~PropertyInEffect() {
    if (graph_) graph_->unref();
  }
  QvState state;

 private:
  QvNode* graph_ = nullptr;
};

// One call of the resolver and the colour it must leave behind. index may lie outside the colour
// list on purpose: 2 and -1 with two colours both resolve to colour 0.
struct ColourCase {
  const char* name;
  const char* material;  // "" for no Material in effect
  int index;
  int preferEmissive;
  unsigned r, g, b, a;
  // A value of -1 means the resolver must leave transparentFlag untouched, as it does when no
  // Material is in effect.
  int flag;
};

const ColourCase kColourCases[] = {
    {"no material", "", 3, 0, 55, 55, 55, 255, -1},
    {"default material", "Material { }", 0, 0, 25, 25, 25, 255, 0},
    {"quarter transparent", "Material { diffuseColor 1 0 0 transparency 0.25 }", 0, 0, 255, 0, 0,
     191, 0},
    {"half transparent", "Material { diffuseColor 1 0 0 transparency 0.5 }", 0, 0, 255, 0, 0, 127,
     1},
    {"dark diffuse halved", "Material { diffuseColor 0.2 0.2 0.2 }", 0, 0, 25, 25, 25, 255, 0},
    {"dark diffuse lifted by emissive",
     "Material { diffuseColor 0.2 0.2 0.2 emissiveColor 0.6 0.6 0.6 }", 0, 0, 102, 102, 102, 255,
     0},
    {"one bright component", "Material { diffuseColor 0.3 0.1 0.1 }", 0, 0, 76, 25, 25, 255, 0},
    {"index equal to the count", "Material { diffuseColor [ 1 0 0, 0 1 0 ] }", 2, 0, 255, 0, 0, 255,
     0},
    {"negative index", "Material { diffuseColor [ 1 0 0, 0 1 0 ] }", -1, 0, 255, 0, 0, 255, 0},
    {"second colour", "Material { diffuseColor [ 1 0 0, 0 1 0 ] }", 1, 0, 0, 255, 0, 255, 0},
    {"first transparency for a later colour",
     "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] transparency 0.75 }", 2, 0, 0, 0, 255, 63, 0},
    {"own transparency", "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] transparency 0.75 }", 0,
     0, 255, 0, 0, 63, 1},
    {"no transparency value", "Material { diffuseColor 1 1 1 transparency [ ] }", 0, 0, 255, 255,
     255, 255, 0},
    {"emissive preferred", "Material { diffuseColor 1 0 0 emissiveColor 0 0 1 }", 0, 1, 0, 0, 255,
     255, 0},
    {"emissive preferred skips the dark rule",
     "Material { diffuseColor 0.1 0.1 0.1 emissiveColor 0 0 0.5 }", 0, 1, 0, 0, 127, 255, 0},
    {"black emissive not preferred", "Material { diffuseColor 1 0 0 }", 0, 1, 255, 0, 0, 255, 0},
    {"emissive ignored without preference", "Material { diffuseColor 1 0 0 emissiveColor 0 1 0 }",
     0, 0, 255, 0, 0, 255, 0},
    // Fewer emissive colours than diffuse ones: the first emissive colour applies.
    {"missing emissive falls back to the first",
     "Material { diffuseColor [ 0.1 0.1 0.1, 0.1 0.1 0.1 ] emissiveColor 0.5 0.5 0.5 }", 1, 0, 76,
     76, 76, 255, 0},
    {"missing emissive preferred falls back to the first",
     "Material { diffuseColor [ 1 0 0, 1 0 0 ] emissiveColor 0 1 0 }", 1, 1, 0, 255, 0, 255, 0},
    {"empty emissive list is black", "Material { diffuseColor 0.2 0.2 0.2 emissiveColor [ ] }", 0,
     1, 25, 25, 25, 255, 0},
    {"empty diffuse list resolves the default", "Material { diffuseColor [ ] }", 0, 0, 25, 25, 25,
     255, 0},
    // Components are clamped to 0..1 before they become bytes.
    {"components above 1 are clamped", "Material { diffuseColor 2 1.01 1.2 }", 0, 0, 255, 255, 255,
     255, 0},
    {"negative components are clamped", "Material { diffuseColor 0.5 -0.5 -0.1 }", 0, 0, 127, 0, 0,
     255, 0},
    {"huge components are clamped", "Material { diffuseColor 1e30 1 -1e30 }", 0, 0, 255, 255, 0,
     255, 0},
    {"transparency above 1", "Material { diffuseColor 1 1 1 transparency 1.5 }", 0, 0, 255, 255,
     255, 0, 1},
    {"negative transparency", "Material { diffuseColor 1 1 1 transparency -0.5 }", 0, 0, 255, 255,
     255, 255, 0},
    // Infinite components lifted by the dark-colour rule give NaN: byte 0.
    {"not a number", "Material { diffuseColor -1e39 0 0 emissiveColor 1e39 0 0 }", 0, 0, 0, 0, 0,
     255, 0},
};

// The resolver returns its result through the globals currentColor and transparentFlag, so both
// are read right after the call, before the next case overwrites them.
TEST(Colour, ResolveMaterialColor) {
  for (const ColourCase& c : kColourCases) {
    // A new state for each case keeps the Material of one case from being in effect in the next.
    PropertyInEffect material(c.material);
    transparentFlag = 7;  // shows whether the resolution wrote it
    resolveMaterialColor(&material.state, c.index, c.preferEmissive);
    EXPECT_EQ(currentColor.r, c.r) << c.name;
    EXPECT_EQ(currentColor.g, c.g) << c.name;
    EXPECT_EQ(currentColor.b, c.b) << c.name;
    EXPECT_EQ(currentColor.a, c.a) << c.name;
    // For the case without a Material the 7 written above must still be there; any other case must
    // have replaced it with 0 or 1.
    EXPECT_EQ(transparentFlag, c.flag < 0 ? 7 : c.flag) << c.name;
  }
  // The flag is shared by the whole process, so it is set back to 0 for the tests that follow.
  transparentFlag = 0;
}

// Shape reps carry the first ambient colour of the Material in effect, in
// both profiles; no Material in effect gives none.
TEST(Colour, AmbientColourOfTheMaterialInEffect) {
  struct Case {
    const char* nodes;
    // Expected return value of GetAmbientColor; with 0 the colour bytes of the row are not
    // compared.
    int has;
    unsigned char r, g, b;
  };
  // The bytes follow the same clamp and truncation as diffuse colours: 0.9 * 255 = 229.5 gives
  // 229, 2 gives 255 and -1 gives 0. An empty ambientColor list counts as having no ambient
  // colour, while a Material without the field still gives 51, which is 0.2.
  const Case cases[] = {
      {"Cube { }", 0, 0, 0, 0},
      {"Material { } Sphere { }", 1, 51, 51, 51},
      {"Material { ambientColor [0.8 0.2 0.9, 0 0 1] } Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] }"
       " IndexedFaceSet { coordIndex [0, 1, 2, -1] }",
       1, 204, 51, 229},
      {"Material { ambientColor [ ] } Cone { }", 0, 0, 0, 0},
      {"Material { ambientColor 2 -1 0.5 } Cylinder { }", 1, 255, 0, 127},
  };
  // The import profile is a global setting. It is remembered here and put back after the loops, so
  // that other tests run under the profile they expect.
  const int profile = ZelGetVrmlImportProfile();
  for (int lenient = 0; lenient < 2; ++lenient) {
    ZelSetVrmlImportProfile(lenient ? ZEL_VRML_PROFILE_LENIENT : ZEL_VRML_PROFILE_EXACT);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.nodes) + (lenient ? " (lenient)" : " (exact)"));
      Scene scene = spine_test::loadInSeparator(c.nodes);
      std::vector<const ZelRep*> reps;
      // Asking for ZelRep also finds the containers around the shape. Bags and levels of detail
      // are left out, so that exactly the one shape rep of the case remains.
      for (const ZelRep* rep : spine_test::repsOf<ZelRep>(scene))
        if (!spine_test::detail::isBag(rep) && !spine_test::detail::isLod(rep)) reps.push_back(rep);
      ASSERT_EQ(reps.size(), 1u);
      ZelRGBA ambient;
      ASSERT_EQ(reps[0]->GetAmbientColor(&ambient), c.has);
      if (!c.has) continue;
      EXPECT_EQ(ambient.r, c.r);
      EXPECT_EQ(ambient.g, c.g);
      EXPECT_EQ(ambient.b, c.b);
    }
  }
  ZelSetVrmlImportProfile(profile);
}

// Conversion of a single component: clamp to 0..1, multiply by 255, drop the fraction. 0.999 gives
// 254.745 and so 254, not 255. In C++ converting an infinite, NaN or far too large float to an
// integer is undefined, so the rows at the end fix what must come out for them.
TEST(Colour, ComponentBytes) {
  const struct {
    float component;
    unsigned byte;
  } cases[] = {
      {0.0f, 0},
      {1.0f, 255},
      {0.5f, 127},
      {0.2f, 51},
      {0.1f, 25},
      {0.999f, 254},
      {1.2f, 255},
      {-0.1f, 0},
      {-0.0f, 0},
      {1e-30f, 0},
      {2.0f, 255},
      {1e30f, 255},
      {-1e30f, 0},
      {std::numeric_limits<float>::infinity(), 255},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(colourComponentByte(c.component), c.byte) << c.component;
}

// Checks how the two globals and the type argument are packed into an attribute set. The second
// call reuses the same set, which shows that bits set by the first call are cleared again and not
// just added to.
TEST(Colour, ApplyCurrentColor) {
  currentColor = ZelRGBA{10, 20, 30, 40};
  transparentFlag = 1;
  ZelGraphicAttributeSet set;
  applyCurrentColor(set, 3);
  EXPECT_EQ(set.GetColorIndex(), 255u);
  EXPECT_EQ(set.IsTransparent(), 1);
  EXPECT_EQ(set.GetType(), 3u);
  // Red is in the highest byte and alpha in the lowest: 10, 20, 30, 40 are 0x0a, 0x14, 0x1e, 0x28.
  EXPECT_EQ(set.secondWord, 0x0a141e28u);
  transparentFlag = 0;
  applyCurrentColor(set, 0);
  EXPECT_EQ(set.IsTransparent(), 0);
  EXPECT_EQ(set.GetType(), 0u);
  // The bits selected by the mask must still have their default value after both calls.
  EXPECT_EQ(set.firstWord & 0x00ffff4fu, ZelGraphicAttributeSet::kDefaultFirstWord & 0x00ffff4fu);
}

// The closing slash is part of the value, so file names are appended directly.
const std::string kData = std::string(ZELVRML_TEST_DATA) + "/import/";

// Materials are reference counted, so the deleter gives back the caller's reference with Release
// instead of deleting the object. A null result from makeTextureMaterial needs no special care in
// the tests.
struct MaterialReleaser {
  void operator()(ZelGraphicMaterial* m) const {
    if (m) m->Release();
  }
};
using Material = std::unique_ptr<ZelGraphicMaterial, MaterialReleaser>;

// All copies hold the same bytes, so a different outcome can come only from the name: the ending
// must be exactly ".jpg" in lower case, and even ".jpeg" is refused.
TEST(Colour, TextureNames) {
  // Copies of one JPEG under names that differ only in their ending.
  const std::string jpeg = spine_test::readFile(kData + "spine_red_4x2.jpg");
  ASSERT_FALSE(jpeg.empty());
  const std::string dir = spine_test::tempDir();
  for (const char* name : {"t.jpg", "t.JPG", "t.jpeg", "t.png", "t.Jpg"})
    spine_test::writeFile(dir + name, jpeg);

  struct NameCase {
    const char* name;
    const char* filename;
    int usable;
  } cases[] = {
      {"lower-case jpg", "t.jpg", 1},
      {"upper-case JPG", "t.JPG", 0},
      {"mixed-case Jpg", "t.Jpg", 0},
      {"jpeg ending", "t.jpeg", 0},
      {"png ending", "t.png", 0},
      {"missing file", "none.jpg", 0},
      {"name shorter than three", "jp", 0},
      {"empty name", "", 0},
      {"not a JPEG inside", "notjpeg.jpg", 0},
  };
  // The ending of this file is accepted, so the refusal must come from reading its contents.
  spine_test::writeFile(dir + "notjpeg.jpg", "this is text, not an image");
  for (const NameCase& c : cases) {
    // Names of three characters or fewer are used as they are.
    const std::string path = std::strlen(c.filename) > 3 ? dir + c.filename : c.filename;
    PropertyInEffect texture("Texture2 { filename \"" + path + "\" }");
    Material m(makeTextureMaterial(&texture.state));
    EXPECT_EQ(m != nullptr, c.usable != 0) << c.name;
    if (!m) continue;
    ASSERT_NE(m->GetTextureImage(), nullptr) << c.name;
    // The size 4 x 2 shows that the JPEG was really decoded and not just found.
    EXPECT_EQ(m->GetTextureImage()->GetWidth(), 4) << c.name;
    EXPECT_EQ(m->GetTextureImage()->GetHeight(), 2) << c.name;
    EXPECT_NE(m->GetMappingOperator(), nullptr) << c.name;
    EXPECT_EQ(m->GetMaterialPropertiesActivation(), 1) << c.name;
  }
}

TEST(Colour, NoTextureInEffect) {
  QvState state;
  EXPECT_EQ(makeTextureMaterial(&state), nullptr);
}

TEST(Colour, InFileImageWinsOverTheName) {
  const std::string name = kData + "spine_red_4x2.jpg";
  // The named JPEG exists and is 4 pixels wide while the in-file image is 2 wide, so the width
  // tells which of the two was used.
  PropertyInEffect texture(
      "Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff filename \"" + name +
      "\" wrapS CLAMP }");
  Material m(makeTextureMaterial(&texture.state));
  ASSERT_NE(m, nullptr);
  // The file name marks the image as default, but its pixels are still used.
  const ZelTexturePixelImage* image = m->GetTextureImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetHeight(), 2);
  EXPECT_EQ(image->GetFormat(), 2);
  // Three bytes per pixel in the order of the node's list: 0xff0000 becomes 255, 0, 0. The rows
  // are not turned upside down.
  const std::vector<unsigned char> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  EXPECT_EQ(image->GetPixels(), expected);
  EXPECT_EQ(m->GetTextureWrapping(0), 0);
  EXPECT_EQ(m->GetTextureWrapping(1), 1);
}

// Axis 0 of the wrapping is S and axis 1 is T; 1 repeats and 0 clamps. Without the fields both
// axes repeat.
TEST(Colour, Wrapping) {
  struct WrapCase {
    const char* fields;
    int s, t;
  } cases[] = {{"", 1, 1},
               {"wrapS CLAMP", 0, 1},
               {"wrapT CLAMP", 1, 0},
               {"wrapS CLAMP wrapT CLAMP", 0, 0},
               {"wrapS REPEAT wrapT REPEAT", 1, 1}};
  for (const WrapCase& c : cases) {
    // A one-pixel in-file image gives a material without any file. It has one component, hence
    // format 0, where the three-component image above has format 2.
    PropertyInEffect texture(std::string("Texture2 { image 1 1 1 0x80 ") + c.fields + " }");
    Material m(makeTextureMaterial(&texture.state));
    ASSERT_NE(m, nullptr) << c.fields;
    EXPECT_EQ(m->GetTextureImage()->GetFormat(), 0) << c.fields;
    EXPECT_EQ(m->GetTextureWrapping(0), c.s) << c.fields;
    EXPECT_EQ(m->GetTextureWrapping(1), c.t) << c.fields;
  }
}

// Runs the body with `dir` as the working directory.
template <class Body>
void inDirectory(const std::string& dir, Body body) {
  char previous[4096];
  // A failed ASSERT_ returns just from the function it stands in. One inside the body therefore
  // ends the body alone, and the change back to the previous directory still takes place.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
  body();
  ASSERT_EQ(chdir(previous), 0);
}

// A relative texture name: the working directory first, then the folder of
// the VRML file being loaded.
TEST(Colour, RelativeTextureNames) {
  // tex.jpg exists in both folders with different widths, 4 beside the scene and 2 in the working
  // directory, so the width of the result tells where it was found.
  const std::string base = spine_test::tempDir() + "relative/";
  const std::string sceneDir = base + "scene/";
  const std::string workDir = base + "work/";
  // mkdir creates one level at a time, so the common parent comes first.
  mkdir(base.c_str(), 0700);
  mkdir(sceneDir.c_str(), 0700);
  mkdir(workDir.c_str(), 0700);
  spine_test::writeFile(sceneDir + "tex.jpg", spine_test::readFile(kData + "spine_red_4x2.jpg"));
  spine_test::writeFile(sceneDir + "only_here.jpg",
                        spine_test::readFile(kData + "spine_red_4x2.jpg"));
  spine_test::writeFile(workDir + "tex.jpg", spine_test::readFile(kData + "spine_blue_2x2.jpg"));
  const std::string scene = sceneDir + "scene.wrl";

  struct RelativeCase {
    const char* name;
    const char* filename;
    int width;  // 0: no texture
  } cases[] = {
      {"working directory wins", "tex.jpg", 2},
      {"folder of the file when not in the working directory", "only_here.jpg", 4},
      {"found nowhere", "missing.jpg", 0},
  };
  inDirectory(workDir, [&] {
    for (const RelativeCase& c : cases) {
      // The state receives the path of the scene file, not of its folder. That file does not have
      // to exist yet; it is written after this loop.
      PropertyInEffect texture(std::string("Texture2 { filename \"") + c.filename + "\" }", scene);
      Material m(makeTextureMaterial(&texture.state));
      EXPECT_EQ(m ? m->GetTextureImage()->GetWidth() : 0, c.width) << c.name;
    }
    // The same through a whole load: the load records the file's folder.
    spine_test::writeFile(scene,
                          std::string(spine_test::kHeader) +
                              "Group { Texture2 { filename \"only_here.jpg\" } Cube { } }\n");
    // The name is absent from the working directory, so the one texture counted below can be found
    // only through the folder that the load recorded.
    Scene loaded(ZelLoadVrml(scene.c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(spine_test::walk(loaded.get()).textures.size(), 1u);
  });
}

}  // namespace
