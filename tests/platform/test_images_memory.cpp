// Memory of image decoding: a file whose header declares a huge image is
// refused before its pixels are allocated, and a texture takes over the
// decoded pixels without a copy. This test binary counts the allocations
// made through operator new (the pixel storage is allocated there).
#include <gtest/gtest.h>

// The replacement operators below pair malloc and free on purpose; GCC's
// check sees new-expressions inlined into them as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/material.h"
#include "tests/platform/test_images_fixtures.h"

namespace {
std::atomic<size_t> gLargest{0};  // largest single request since the last reset
std::atomic<size_t> gBigRequests{0};
std::atomic<size_t> gBigSize{~size_t(0)};  // requests of at least this size are counted
}  // namespace

void* operator new(size_t size) {
  size_t seen = gLargest.load();
  while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
  }
  if (size >= gBigSize.load()) ++gBigRequests;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace image_fixtures;

// A grey JPEG whose frame header is changed to declare width x height.
Bytes JpegDeclaring(int width, int height) {
  Bytes grey(64, 128);
  Bytes jpeg = Jpeg(8, 8, 1, grey);
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
      jpeg[i + 6] = static_cast<unsigned char>(height);
      jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
      jpeg[i + 8] = static_cast<unsigned char>(width);
      break;
    }
  }
  // Padding up to 4 MB, as the hostile file carried.
  jpeg.resize(4u << 20, 0);
  return jpeg;
}

TEST(ImageMemory, DeclaredSizeAboveTheLimitAllocatesNothingLarge) {
  const Bytes jpeg = JpegDeclaring(32000, 32000);
  gLargest = 0;
  std::string error;
  ZelPixelImage* image =
      ZelDecodeImage(jpeg.data(), jpeg.size(), ZEL_IMAGE_ANY_FORMAT, nullptr, &error);
  const size_t largest = gLargest;
  EXPECT_EQ(image, nullptr);
  EXPECT_NE(error.find("32000 x 32000 pixels is above the texture pixel limit"), std::string::npos)
      << error;
  EXPECT_LT(largest, size_t(1) << 16) << "nothing near the image's size is allocated";
}

TEST(ImageMemory, TextureTakesThePixelsWithoutACopy) {
  const int side = 512;
  Bytes rgb(static_cast<size_t>(side) * side * 3, 90);
  const Bytes png = Png(side, side, 3, rgb);
  const size_t pixelBytes = rgb.size();
  gBigSize = pixelBytes;
  gBigRequests = 0;
  ZelPixelImage* image =
      ZelDecodeImage(png.data(), png.size(), ZEL_IMAGE_ANY_FORMAT, nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gBigRequests.load(), 1u) << "the decoded pixels, once";
  ZelTexturePixelImage* texture = new ZelTexturePixelImage(image, "t.png", ZEL_IMAGE_PNG);
  image->Release();
  EXPECT_EQ(gBigRequests.load(), 1u) << "no copy for the texture";
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels().size(), pixelBytes);
  texture->Release();
  gBigSize = ~size_t(0);
}

// Image files followed by a gigabyte of other data (sparse, so cheap to
// make): only the image's own bytes are read, in every format, and a JPEG
// stream is copied without what follows it.
TEST(ImageMemory, DataAfterTheImageIsNotRead) {
  char pattern[] = "/tmp/zel_tail_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const Bytes rgb = PictureRgb();
  const Bytes jpeg = Jpeg(4, 2, 3, rgb);
  // A progressive JPEG: several scans before its end marker.
  Bytes progressive;
  {
    std::FILE* f = std::fopen(ZELVRML_TEST_DATA "/platform/grey_progressive.jpg", "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = std::fgetc(f)) != EOF;) progressive.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
  }
  const struct {
    const char* name;
    Bytes bytes;
  } files[] = {
      {"p.jpg", progressive},
      {"a.png", Png(4, 2, 3, rgb)},
      {"a.gif", Gif(4, 2, PictureIndices(), PicturePalette(), 7)},
      {"a.bmp", Bmp24(4, 2, rgb)},
      {"a.jpg", jpeg},
  };
  constexpr off_t kTail = off_t(1) << 30;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = folder + "/" + f.name;
    ASSERT_TRUE(WriteFile(path, f.bytes));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(f.bytes.size()) + kTail), 0);
    gLargest = 0;
    std::string error;
    ZelPixelImage* image = ZelReadImageFile(path.c_str(), &error);
    EXPECT_LT(gLargest.load(), size_t(1) << 20);
    ASSERT_NE(image, nullptr) << error;
    if (f.bytes != progressive) {
      EXPECT_EQ(image->GetWidth(), 4);
      EXPECT_EQ(image->GetHeight(), 2);
    }
    image->Release();
    std::vector<unsigned char> stream;
    const bool isJpeg = f.bytes == jpeg || f.bytes == progressive;
    EXPECT_EQ(ZelReadJpegStream(path.c_str(), &stream, &error), isJpeg) << error;
    if (isJpeg) {
      EXPECT_EQ(stream, f.bytes);
    }
    unlink(path.c_str());
  }
  // A JPEG cut before its end marker is no stream to copy.
  const std::string cut = folder + "/cut.jpg";
  ASSERT_TRUE(WriteFile(cut, Bytes(jpeg.begin(), jpeg.end() - 2)));
  std::vector<unsigned char> stream;
  std::string error;
  EXPECT_FALSE(ZelReadJpegStream(cut.c_str(), &stream, &error));
  EXPECT_TRUE(stream.empty());
  unlink(cut.c_str());
  rmdir(folder.c_str());
}

}  // namespace
