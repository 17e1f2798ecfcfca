// JPEG decoding of small fixtures; broken files give null and the process
// goes on.
#include <gtest/gtest.h>

#include <string>

#include "platform/material.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(ZELVRML_TEST_DATA) + "/platform/" + name;
}

TEST(Jpeg, DecodesColourGreyAndCmyk) {
  const struct {
    const char* file;
    int width, height, format;
  } cases[] = {
      {"colour_baseline.jpg", 16, 8, ZelPixelRGB},
      {"grey_progressive.jpg", 16, 16, ZelPixelGrey},
      {"cmyk_adobe.jpg", 8, 8, ZelPixelRGB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ZelPixelImage* image = ReadJPEGPixelImage(Fixture(c.file).c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
    EXPECT_EQ(image->GetFormat(), c.format);
    EXPECT_EQ(image->GetByteCount(), size_t(c.width) * c.height * (c.format + 1));
    image->Release();
  }
  // The colour fixture has red in its left half and green in its top half:
  // the top-left corner is yellow, the top-right one green.
  ZelPixelImage* image = ReadJPEGPixelImage(Fixture("colour_baseline.jpg").c_str(), 0);
  ASSERT_NE(image, nullptr);
  const unsigned char* topLeft = image->GetPixels();
  const unsigned char* topRight = image->GetPixels() + 3 * 15;
  EXPECT_GT(topLeft[0], 200);
  EXPECT_GT(topLeft[1], 200);
  EXPECT_LT(topRight[0], 60);
  EXPECT_GT(topRight[1], 200);

  ZelPixelImage* cmyk = ReadJPEGPixelImage(Fixture("cmyk_adobe.jpg").c_str(), 0);
  ASSERT_NE(cmyk, nullptr);
  EXPECT_GT(cmyk->GetPixels()[0], 230) << "red stays red";
  EXPECT_LT(cmyk->GetPixels()[1], 25);
  cmyk->Release();

  ZelTexturePixelImage texture(image);
  image->Release();  // the texture keeps its own copy
  EXPECT_EQ(texture.GetWidth(), 16);
  EXPECT_GT(texture.GetPixels()[0], 200);
  EXPECT_EQ(texture.GetPixels().size(), 16u * 8 * 3);
}

TEST(Jpeg, BrokenFilesGiveNull) {
  for (const char* file :
       {"truncated_scan.jpg", "truncated_header.jpg", "not_a_jpeg.jpg", "no_such_file.jpg"})
    EXPECT_EQ(ReadJPEGPixelImage(Fixture(file).c_str(), 0), nullptr) << file;
  EXPECT_EQ(ReadJPEGPixelImage(nullptr, 0), nullptr);
  EXPECT_EQ(ReadJPEGPixelImage(ZELVRML_TEST_DATA, 0), nullptr) << "a folder";
}

}  // namespace
