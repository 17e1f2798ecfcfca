// Textures on save: the Texture2 of a textured surface rep, inline or as a
// file beside the output, shared images, wrapping, texture coordinates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/makers.h"
#include "export/output_file.h"
#include "export/save.h"
#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/primitives.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "tests/export/makers_harness.h"

namespace {

using namespace makers_test;

const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const float kUp[] = {0, 0, 1};
// The strip values are offsets into the float array, not point numbers: 0, 3 and 6 are where the x
// of each corner of kTriangle stands, and the file lists these corners as 0,1,2. kCount3 makes
// them one strip of three points.
const int kStrip3[] = {0, 3, 6};
const int kCount3[] = {3};
const float kUv[] = {0, 0, 1, 0, 0, 1};

// 2 x 2 RGB pixels, stored in the order the image came in.
const unsigned char kPixels[] = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00,   // first row
                                 0x00, 0x00, 0xFF, 0x10, 0x20, 0x30};  // second row

// A new material is made at each call, so two calls with one image give two materials that have
// just the image in common. The sharing tests depend on this: a USE then shows that the writer
// goes by the image and not by the material.
ZelGraphicMaterial* TextureMaterial(Owned& own, ZelTexturePixelImage* image) {
  ZelGraphicMaterial* material = own(new ZelGraphicMaterial);
  material->SetTextureImage(image);
  return material;
}

// Both pointers may be null: without a material none is set on the rep, and a null uv gives a face
// that has no texture coordinates.
ZelSurfacicRep* TexturedTriangle(Owned& own, ZelGraphicMaterial* material, const float* uv) {
  ZelSurfacicRep* rep = own(new ZelSurfacicRep);
  rep->AddGeomFace(own(new Zel3DPlanarFaceGP(kTriangle, 9, kUp, nullptr, 0, kStrip3, 1, kCount3,
                                             nullptr, 0, nullptr, uv, 0, 0)),
                   nullptr);
  if (material) rep->SetGraphicMaterial(material);
  return rep;
}

// A face without an attribute set takes colour 0 of the colour map.
const std::string kTriangleLists = "Material {\ndiffuseColor 0.8 0.8 0.8 \n}\n" +
                                   Points({"0 0 0", "1 0 0", "0 1 0"}) + "\t\t]}\n" +
                                   Normals({"0 0 1"});
// The second list is 0,0,0 because the planar face has a single normal, kUp, which serves its
// three corners.
const std::string kFaceSet = FaceSet({"0,1,2"}, {"0,0,0"});
const std::string kShape = ShapeHints("UNKNOWN_SHAPE_TYPE");

// The face set with a texture index after its normal index.
std::string TexturedFaceSet() {
  std::string text = kFaceSet;
  // The insertion goes in front of the last character of kFaceSet, so this relies on how FaceSet
  // ends its text. The indices 0,1,2 match the corners, and -1 ends the face.
  text.insert(text.size() - 1, "\ttextureCoordIndex [ 0,1,2,-1,\n]\n");
  return text;
}

// Three reps tell the rules apart: the first has an image and coordinates, the second has the same
// image through another material but no coordinates, the third has coordinates but no texture and
// so must write none.
TEST(Textures, InlineImageSharedAndWrapped) {
  Owned own;
  ZelTexturePixelImage* image = own(new ZelTexturePixelImage(2, 2, ZelPixelRGB, kPixels));
  ZelGraphicMaterial* clamped = TextureMaterial(own, image);
  clamped->SetTextureWrapping(0, 0);
  ZelSurfacicRep* first = TexturedTriangle(own, clamped, kUv);
  ZelSurfacicRep* second = TexturedTriangle(own, TextureMaterial(own, image), nullptr);
  ZelSurfacicRep* plain = TexturedTriangle(own, nullptr, kUv);

  // An in-file image keeps the file's order: rows as stored, bottom first.
  const std::string texture =
      "DEF _T1 Texture2 {\nimage 2 2 3\n0xFF0000 0x00FF00 0x0000FF 0x102030\nwrapS CLAMP\n}\n";
  const std::string coords =
      "TextureCoordinate2 {\n\tpoint\t[\n\t\t0 0,\n\t\t1 0,\n\t\t0 1,\n\t\t]}\n";
  // Textures are numbered apart from reps: _T1 is the first texture although _1 is already the
  // name of the first rep.
  const std::string expected =
      kShape + Def("_1") + Sep(Sep(texture + kTriangleLists + coords + TexturedFaceSet())) +
      kShape + Def("_2") + Sep(Sep("USE _T1\n" + kTriangleLists + kFaceSet)) +  // no coordinates
      kShape + Def("_3") + Sep(Sep(kTriangleLists + kFaceSet));                 // no texture
  EXPECT_EQ(expected, Write({first, second, plain}, 0,
                            [](ZelVrmlOptions& w) { w.SetEditMode(ZelVrmlOptions::kOwnLists); }));
}

// The constructor that takes a file name marks the rows as running from the top, so they come out
// swapped: the stored rows FF0000 00FF00 and 0000FF 102030 are written with the second one first.
// The same bytes in the test above, given without a file name, keep their order.
TEST(Textures, ImageReadFromAFileIsWrittenBottomRowFirst) {
  Owned own;
  ZelPixelImage* decoded = own(new ZelPixelImage(2, 2, ZelPixelRGB));
  std::copy(kPixels, kPixels + sizeof kPixels, decoded->GetPixels());
  // Rows of a decoded file run from the top; an SFImage lists the bottom row first.
  ZelTexturePixelImage* image =
      own(new ZelTexturePixelImage(decoded, "/nowhere/wood.png", ZEL_IMAGE_PNG));
  const std::string text = Write({TexturedTriangle(own, TextureMaterial(own, image), nullptr)});
  EXPECT_NE(text.find("image 2 2 3\n0x0000FF 0x102030 0xFF0000 0x00FF00\n"), std::string::npos)
      << text;
}

TEST(Textures, UnusableImagesWriteNoTexture) {
  Owned own;
  struct Case {
    const char* name;
    ZelTexturePixelImage* image;
  } cases[] = {
      {"no image", nullptr},
      {"no pixels", own(new ZelTexturePixelImage(0, 0, ZelPixelRGB, nullptr))},
      {"five components", own(new ZelTexturePixelImage(1, 1, 4, kPixels))},
  };
  // The faces below do carry kUv, yet no TextureCoordinate2 and no textureCoordIndex are expected:
  // coordinates go out only along with a texture that can be written.
  const std::string untextured = kShape + Def("_1") + Sep(Sep(kTriangleLists + kFaceSet));
  for (const Case& c : cases) {
    ZelGraphicMaterial* material = own(new ZelGraphicMaterial);
    if (c.image) material->SetTextureImage(c.image);
    EXPECT_EQ(untextured,
              Write({TexturedTriangle(own, material, kUv)}, 0,
                    [](ZelVrmlOptions& w) { w.SetEditMode(ZelVrmlOptions::kOwnLists); }))
        << c.name;
  }
}

// A scratch folder of this process, removed at the end.
class Folder {
 public:
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing zero;
  // the vector provides that.
  Folder() {
    std::string pattern = ::testing::TempDir() + "zel_textures_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
  }
  // rmdir removes only an empty folder, so a file that was not named through File() would keep the
  // folder on disk. Removing a name that was never created, or was listed twice, just fails
  // without effect.
  ~Folder() {
    for (const std::string& f : files_) std::remove((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  // Creates nothing; it builds the path and notes the name for removal. Call it for files the
  // exporter writes by itself too, such as the textures.
  std::string File(const std::string& name) {
    files_.push_back(name);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The switch for texture files outlives a single test, so the old value is kept and put back for
// the tests that follow.
class TextureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = ZelGetVrmlSaveTextureFiles();
    ZelSetVrmlSaveTextureFiles(1);
  }
  void TearDown() override { ZelSetVrmlSaveTextureFiles(old_); }

 private:
  int old_ = 0;
};

TEST_F(TextureFiles, PngBesideTheOutputWithRowsFromTheTop) {
  Owned own;
  Folder folder;
  ZelTexturePixelImage* image = own(new ZelTexturePixelImage(2, 2, ZelPixelRGB, kPixels));
  ZelRep* reps[] = {TexturedTriangle(own, TextureMaterial(own, image), nullptr),
                    TexturedTriangle(own, TextureMaterial(own, image), nullptr)};
  const std::string target = folder.File("scene.wrl");
  // The texture's name is the output's name without its extension, then _1. Two reps share the
  // image, so one file is expected.
  const std::string png = folder.File("scene_1.png");
  ASSERT_EQ(ZelSaveVrml(reps, 2, nullptr, ZelUnicodeString(target), 0), 0);
  const std::string text = ReadFile(target);
  EXPECT_NE(text.find("DEF _T1 Texture2 {\nfilename \"scene_1.png\"\n}\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("USE _T1\n"), std::string::npos);
  std::string why;
  ZelPixelImage* decoded = ZelReadImageFile(png.c_str(), &why);
  ASSERT_NE(decoded, nullptr) << why;
  ASSERT_EQ(decoded->GetWidth(), 2);
  ASSERT_EQ(decoded->GetHeight(), 2);
  ASSERT_EQ(decoded->GetComponents(), 3);
  // The in-file image's first row is its bottom row: the PNG shows it last.
  const std::vector<unsigned char> expected = {0x00, 0x00, 0xFF, 0x10, 0x20, 0x30,
                                               0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00};
  EXPECT_EQ(std::vector<unsigned char>(decoded->GetPixels(), decoded->GetPixels() + 12), expected);
  // The decoded image was not handed to own, so it is released here.
  decoded->Release();
}

// The JPEG stream is copied as it was, without what follows its end
// marker in the file.
TEST_F(TextureFiles, JpegTextureKeepsTheOriginalStream) {
  const std::string jpeg = std::string(ZELVRML_TEST_DATA) + "/robustness/texture_progressive.jpg";
  std::vector<unsigned char> original;
  std::string why;
  ASSERT_TRUE(ZelReadRegularFile(jpeg.c_str(), &original, &why)) << why;
  Folder folder;
  const std::string tailed = folder.File("tailed.jpg");
  {
    std::vector<unsigned char> bytes = original;
    // Adds 1 MiB of filler behind the JPEG data; original stays unchanged as the expected result
    // for both sources.
    bytes.resize(bytes.size() + (1 << 20), 0x5a);
    std::FILE* f = std::fopen(tailed.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (const std::string& source : {jpeg, tailed}) {
    SCOPED_TRACE(source);
    ZelPixelImage* decoded = ReadJPEGPixelImage(source.c_str(), 0);
    ASSERT_NE(decoded, nullptr);
    Owned own;
    ZelTexturePixelImage* image =
        own(new ZelTexturePixelImage(decoded, source.c_str(), ZEL_IMAGE_JPEG));
    // From here the save has to work from the texture image alone.
    decoded->Release();
    const std::string target = folder.File("model.wrl");
    const std::string copy = folder.File("model_1.jpg");
    ZelRep* reps[] = {TexturedTriangle(own, TextureMaterial(own, image), nullptr)};
    ASSERT_EQ(ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(target), 0), 0);
    EXPECT_NE(ReadFile(target).find("filename \"model_1.jpg\""), std::string::npos);
    std::vector<unsigned char> written;
    ASSERT_TRUE(ZelReadRegularFile(copy.c_str(), &written, &why)) << why;
    EXPECT_TRUE(written == original) << "the JPEG was not copied as it was";
  }
}

TEST_F(TextureFiles, StandardOutputAndFailedSavesWriteNoTextureFile) {
  Owned own;
  Folder folder;
  ZelTexturePixelImage* image = own(new ZelTexturePixelImage(2, 2, ZelPixelRGB, kPixels));
  ZelRep* reps[] = {TexturedTriangle(own, TextureMaterial(own, image), nullptr)};

  // A device has no folder to put a texture beside: the image goes inline.
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open("/dev/null"));
    EXPECT_EQ(ZelSaveVrmlToOutput(reps, 1, nullptr, &out, 0), 0);
    EXPECT_TRUE(out.Commit());
  }
  // A save that fails leaves no texture file either.
  const std::string target = folder.File("failed.wrl");
  const std::string png = folder.File("failed_1.png");
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(target.c_str()));
    // The writer is driven by hand because the save must fail after the texture was visited:
    // SetIncomplete comes between the visit and Close, which then gives 0 and makes Commit fail as
    // well.
    ZelVrmlOptions writer(TestColorMap(), &out, 0);
    ZelVrmlVisit(reps[0], &writer);
    writer.SetIncomplete("given up");
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_FALSE(out.Commit());
  }
  EXPECT_NE(access(png.c_str(), F_OK), 0) << "texture file of a failed save";
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}

}  // namespace
