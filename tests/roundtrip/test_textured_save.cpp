// A textured cube keeps its texture through a save: the saved file holds a
// Texture2, and loading it gives the same pixels on the same triangles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/save.h"
#include "import/load.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"

namespace {

// A cube of six quads under a 4 x 2 RGB texture with coordinates.
const char kTexturedCube[] =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Texture2 { image 4 2 3 0xFF0000 0x00FF00 0x0000FF 0xFFFFFF\n"
    "                         0x102030 0x405060 0x708090 0xA0B0C0 wrapT CLAMP }\n"
    "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }\n"
    "  TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 3, 2, 1, -1,  4, 5, 6, 7, -1,  0, 1, 5, 4, -1,\n"
    "                                2, 3, 7, 6, -1,  1, 2, 6, 5, -1,  0, 4, 7, 3, -1 ]\n"
    "                   textureCoordIndex [ 0, 1, 2, 3, -1, 0, 1, 2, 3, -1, 0, 1, 2, 3, -1,\n"
    "                                       0, 1, 2, 3, -1, 0, 1, 2, 3, -1, 0, 1, 2, 3, -1 ] }\n"
    "}\n";

// Counts what a walk of one scene reports. The flag holds for one rep: OnRep clears it,
// OnTextureMaterial sets it, and the triangles that follow count as textured. This relies on the
// walk giving a rep's material before its triangles.
struct Textures : ZelGeometrySink {
  // Borrowed pointers: they are read only while the walked scene is still held.
  std::vector<const ZelTexturePixelImage*> images;  // one per textured rep
  std::vector<int> wraps;
  size_t texturedTriangles = 0, triangles = 0;
  bool textured = false;
  void OnRep(const ZelRep&, int) override { textured = false; }
  void OnTextureMaterial(const ZelRep&, const ZelGraphicMaterial& material) override {
    images.push_back(material.GetTextureImage());
    // Packs both wrap modes into one number. The weight of 2 makes a swap of two different modes
    // show: modes 1 and 0 give 2, modes 0 and 1 give 1.
    wraps.push_back(material.GetTextureWrapping(0) * 2 + material.GetTextureWrapping(1));
    textured = true;
  }
  void OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) override {
    ++triangles;
    if (textured) ++texturedTriangles;
  }
};

// The process id keeps test processes running at the same time from sharing files.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "textured_save_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TexturedSave, CubeReloadsWithItsPixels) {
  std::string messages;
  // The handler appends to the local string through its context pointer, so the messages of both
  // loads and of the save gather in one text.
  ZelSetVrmlMessageHandler(
      [](void* context, int, int line, const char* text) {
        *static_cast<std::string*>(context) += std::to_string(line) + ": " + text + "\n";
      },
      &messages);
  const std::string input = TempPath("cube.wrl"), saved = TempPath("saved.wrl");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(input, std::ios::binary) << kTexturedCube;
  Zel3DBagRep* first = ZelLoadVrml(input.c_str());
  ASSERT_NE(first, nullptr) << messages;
  Textures before;
  ZelWalkGeometry(first, before);
  ASSERT_FALSE(before.images.empty()) << "the cube has no texture";
  // Six quads, each split into two triangles, give 12.
  ASSERT_EQ(before.texturedTriangles, 12u);

  ZelRep* reps[] = {first};
  ASSERT_EQ(ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(saved), 0), 0);
  const std::string text = ReadWhole(saved);
  EXPECT_NE(text.find("Texture2 {\nimage 4 2 3\n"), std::string::npos) << text.substr(0, 3000);
  // REPEAT is the VRML 1.0 default, so CLAMP survives a reload only if it is written out.
  EXPECT_NE(text.find("wrapT CLAMP\n"), std::string::npos);

  Zel3DBagRep* second = ZelLoadVrml(saved.c_str());
  ASSERT_NE(second, nullptr) << messages;
  Textures after;
  ZelWalkGeometry(second, after);
  EXPECT_EQ(after.triangles, before.triangles);
  EXPECT_EQ(after.texturedTriangles, before.texturedTriangles);
  // With no images the loop below would check nothing and pass.
  ASSERT_FALSE(after.images.empty());
  // The cube has a single Texture2, so each reloaded image is compared with the first original
  // one, however many reps the saved faces are spread over.
  const ZelTexturePixelImage& a = *before.images[0];
  for (size_t i = 0; i < after.images.size(); ++i) {
    const ZelTexturePixelImage& b = *after.images[i];
    EXPECT_EQ(b.GetWidth(), a.GetWidth());
    EXPECT_EQ(b.GetHeight(), a.GetHeight());
    EXPECT_EQ(b.GetFormat(), a.GetFormat());
    EXPECT_TRUE(b.GetPixels() == a.GetPixels()) << "texture " << i << " has other pixels";
    EXPECT_EQ(after.wraps[i], before.wraps[0]) << "texture " << i << " wraps otherwise";
  }
  // Even a warning that stops neither load fails the test here.
  EXPECT_EQ(messages, "");
  // The images compared above are reached through these scenes, so both are released only now.
  first->Release();
  second->Release();
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  std::remove(input.c_str());
  std::remove(saved.c_str());
}

}  // namespace
