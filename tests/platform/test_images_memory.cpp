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

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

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

}  // namespace
