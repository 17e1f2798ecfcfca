// Image files: every decoder on small generated files, damaged and hostile
// files, the pixel limit, files that are not regular files, and the PNG
// encoder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "tests/platform/test_images_fixtures.h"

namespace {

using namespace image_fixtures;

// RGBA of pixel (x, y) of an image, alpha 255 when it has none.
std::vector<int> PixelAt(const ZelPixelImage& image, int x, int y) {
  const int n = image.GetComponents();
  const unsigned char* p =
      image.GetPixels() + (static_cast<size_t>(y) * image.GetWidth() + x) * static_cast<size_t>(n);
  if (n <= 2) return {p[0], p[0], p[0], n == 2 ? p[1] : 255};
  return {p[0], p[1], p[2], n == 4 ? p[3] : 255};
}

ZelPixelImage* Decode(const Bytes& bytes, std::string* error = nullptr, int* format = nullptr) {
  return ZelDecodeImage(bytes.data(), bytes.size(), ZEL_IMAGE_ANY_FORMAT, format, error);
}

// The picture's eight colours, as RGBA, rows from the top.
const std::vector<std::vector<int>> kPicture = {
    {255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 255, 255},
    {0, 0, 0, 255},   {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

// Rows of 4-bit indices 0..7 as stored in a 4 x 2 BMP (bottom row first).
Bytes Bmp4Rows() { return {0x45, 0x67, 0, 0, 0x01, 0x23, 0, 0}; }

struct DecodeCase {
  const char* name;
  Bytes file;
  int format;      // ZelImageFormat
  int components;  // of the decoded image
};

std::vector<DecodeCase> PictureFiles() {
  const Bytes rgb = PictureRgb();
  const auto palette = PicturePalette();
  Bytes rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  // 8-bit rows, bottom row first, padded to 4 bytes.
  const Bytes rows8 = {4, 5, 6, 7, 0, 1, 2, 3};
  // RLE8: the bottom row as one absolute run of 4, the top row as runs.
  const Bytes rle8 = {0, 4, 4, 5, 6, 7, 0, 0, 1, 0, 1, 1, 1, 2, 1, 3, 0, 0, 0, 1};
  // RLE4: runs of two alternating nibbles, then end of bitmap.
  const Bytes rle4 = {2, 0x45, 2, 0x67, 0, 0, 2, 0x01, 2, 0x23, 0, 1};
  // 32-bit top-down, blue green red alpha.
  Bytes bgra32;
  for (size_t i = 0; i < rgb.size(); i += 3)
    bgra32.insert(bgra32.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
  Bytes bgrx32;
  for (size_t i = 0; i < rgb.size(); i += 3)
    bgrx32.insert(bgrx32.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 0});
  // 16-bit 5-5-5, bottom row first.
  Bytes rows16;
  for (int y = 1; y >= 0; --y) {
    for (int x = 0; x < 4; ++x) {
      const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * 4 + x)];
      const uint32_t v = (uint32_t(p[0] >> 3) << 10) | (uint32_t(p[1] >> 3) << 5) | (p[2] >> 3);
      Put16(rows16, v);
    }
  }
  return {
      {"png rgb", Png(4, 2, 3, rgb), ZEL_IMAGE_PNG, 3},
      {"png rgba", Png(4, 2, 4, rgba), ZEL_IMAGE_PNG, 4},
      {"gif", Gif(4, 2, PictureIndices(), palette), ZEL_IMAGE_GIF, 3},
      {"gif of two frames", Gif(4, 2, PictureIndices(), palette, -1, false, true), ZEL_IMAGE_GIF,
       3},
      {"bmp 24", Bmp24(4, 2, rgb), ZEL_IMAGE_BMP, 3},
      {"bmp 8", Bmp(4, 2, 8, 0, palette, rows8), ZEL_IMAGE_BMP, 3},
      {"bmp 4", Bmp(4, 2, 4, 0, palette, Bmp4Rows()), ZEL_IMAGE_BMP, 3},
      {"bmp rle8", Bmp(4, 2, 8, 1, palette, rle8), ZEL_IMAGE_BMP, 3},
      {"bmp rle4", Bmp(4, 2, 4, 2, palette, rle4), ZEL_IMAGE_BMP, 3},
      {"bmp 32 alpha top-down", Bmp(4, -2, 32, 0, {}, bgra32), ZEL_IMAGE_BMP, 4},
      {"bmp 32 unused alpha", Bmp(4, -2, 32, 0, {}, bgrx32), ZEL_IMAGE_BMP, 3},
      {"bmp 16", Bmp(4, 2, 16, 0, {}, rows16), ZEL_IMAGE_BMP, 3},
      {"bmp 32 bit fields", Bmp(4, -2, 32, 3, {}, bgrx32, {0xff0000, 0xff00, 0xff}), ZEL_IMAGE_BMP,
       3},
  };
}

TEST(ImageDecoders, EveryFormatGivesThePicture) {
  for (const DecodeCase& c : PictureFiles()) {
    SCOPED_TRACE(c.name);
    std::string error;
    int format = 0;
    ZelPixelImage* image = Decode(c.file, &error, &format);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetComponents(), c.components);
    for (int i = 0; i < 8; ++i) {
      std::vector<int> want = kPicture[static_cast<size_t>(i)];
      EXPECT_EQ(PixelAt(*image, i % 4, i / 4), want) << "pixel " << i;
    }
    image->Release();
  }
}

// The committed sample files (also the image fuzzer's seeds).
TEST(ImageDecoders, SampleFiles) {
  const struct {
    const char* file;
    int format, width, height, components;
  } samples[] = {
      {"picture.png", ZEL_IMAGE_PNG, 4, 2, 3},
      {"picture_rgba.png", ZEL_IMAGE_PNG, 4, 2, 4},
      {"picture.gif", ZEL_IMAGE_GIF, 4, 2, 4},
      {"column_interlaced.gif", ZEL_IMAGE_GIF, 1, 11, 3},
      {"picture.bmp", ZEL_IMAGE_BMP, 4, 2, 3},
      {"picture_rle8.bmp", ZEL_IMAGE_BMP, 4, 2, 3},
      {"picture_rle4.bmp", ZEL_IMAGE_BMP, 4, 2, 3},
      {"picture_4bit.bmp", ZEL_IMAGE_BMP, 4, 2, 3},
      {"picture_32_fields.bmp", ZEL_IMAGE_BMP, 4, 2, 4},
      {"picture.jpg", ZEL_IMAGE_JPEG, 4, 2, 3},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.file);
    const std::string path = std::string(ZELVRML_TEST_DATA) + "/platform/images/" + s.file;
    int format = 0;
    std::string error;
    ZelPixelImage* image = ZelReadImageFileAs(path.c_str(), ZEL_IMAGE_ANY_FORMAT, &format, &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(format, s.format);
    EXPECT_EQ(image->GetWidth(), s.width);
    EXPECT_EQ(image->GetHeight(), s.height);
    EXPECT_EQ(image->GetComponents(), s.components);
    const std::vector<int> topLeft = PixelAt(*image, 0, 0);
    EXPECT_GT(topLeft[0], 200);
    EXPECT_LT(topLeft[1], 60);
    image->Release();
  }
}

TEST(ImageDecoders, BmpOneBitOs2HeaderAndRunLengthDeltas) {
  // 1-bit, 9 pixels wide (two bytes of bits per row), palette black/white.
  const Bytes rows = {0xaa, 0x80, 0, 0, 0x55, 0x00, 0, 0};
  ZelPixelImage* image = Decode(Bmp(9, 2, 1, 0, {0x000000, 0xffffff}, rows));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PixelAt(*image, 0, 1), (std::vector<int>{255, 255, 255, 255}));  // bottom row 0xaa
  EXPECT_EQ(PixelAt(*image, 1, 1), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 8, 1), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(*image, 0, 0), (std::vector<int>{0, 0, 0, 255}));
  image->Release();

  // OS/2 1.x: 12-byte header, 3-byte palette entries.
  Bytes os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0};
  Put32(os2, 12);
  Put16(os2, 2);
  Put16(os2, 1);
  Put16(os2, 1);
  Put16(os2, 8);
  os2.insert(os2.end(), {0, 0, 255, 255, 0, 0});  // red, blue (BGR)
  os2.insert(os2.end(), {0, 1, 0, 0});
  image = Decode(os2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PixelAt(*image, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 1, 0), (std::vector<int>{0, 0, 255, 255}));
  image->Release();

  // RLE8 deltas and runs past the row: the bottom row gets red at 0 and
  // blue at 3 (a delta of 2 between), the top row stays black; a run that
  // passes the right edge is cut there.
  const Bytes rle = {1, 0, 0, 2, 2, 0, 1, 2, 0, 0, 200, 1, 0, 1};
  image = Decode(Bmp(4, 2, 8, 1, PicturePalette(), rle));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PixelAt(*image, 0, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 1, 1), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 3, 1), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(*image, 0, 0), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 3, 0), (std::vector<int>{0, 255, 0, 255}));
  image->Release();
}

// Layouts the library's encoder does not write: a 2-bit palette with
// transparency, 16-bit grey + alpha, and Adam7 interlacing.
TEST(ImageDecoders, PngPaletteSixteenBitsAndInterlace) {
  const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const Bytes palette = PngRaw(5, 3, 2, 3, 1, plte, {255, 0}, false, [](int x, int y) {
    return Bytes{static_cast<unsigned char>((x + y) % 4)};
  });
  ZelPixelImage* image = Decode(palette);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetComponents(), 4);
  EXPECT_EQ(PixelAt(*image, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 1, 0), (std::vector<int>{0, 255, 0, 0})) << "index 1 is clear";
  EXPECT_EQ(PixelAt(*image, 4, 2), (std::vector<int>{0, 0, 255, 255}));
  image->Release();

  const Bytes grey16 = PngRaw(3, 2, 16, 4, 4, {}, {}, false, [](int x, int y) {
    return Bytes{static_cast<unsigned char>(x * 100), 0x80, static_cast<unsigned char>(y * 200), 0};
  });
  image = Decode(grey16);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetFormat(), ZelPixelGreyAlpha);
  EXPECT_EQ(PixelAt(*image, 2, 1), (std::vector<int>{200, 200, 200, 200}));
  image->Release();

  // 11 x 9 RGB, each pixel coding its place: every pass lands in its place.
  auto code = [](int x, int y) {
    return Bytes{static_cast<unsigned char>(x * 20), static_cast<unsigned char>(y * 25), 7};
  };
  image = Decode(PngRaw(11, 9, 8, 2, 3, {}, {}, true, code));
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x)
      ASSERT_EQ(PixelAt(*image, x, y), (std::vector<int>{x * 20, y * 25, 7, 255})) << x << "," << y;
  image->Release();
}

TEST(ImageDecoders, GifTransparencyAndInterlace) {
  const auto palette = PicturePalette();
  ZelPixelImage* image = Decode(Gif(4, 2, PictureIndices(), palette, 5));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetComponents(), 4);
  EXPECT_EQ(PixelAt(*image, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 1, 1)[3], 0) << "index 5 is transparent";
  image->Release();

  // 1 x 11 rows, index = row % 8, interlaced: every row lands in its place.
  Bytes column;
  for (int y = 0; y < 11; ++y) column.push_back(static_cast<unsigned char>(y % 8));
  image = Decode(Gif(1, 11, column, palette, -1, true));
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 11; ++y)
    EXPECT_EQ(PixelAt(*image, 0, y), kPicture[static_cast<size_t>(y % 8)]) << "row " << y;
  image->Release();
}

TEST(ImageDecoders, JpegByContent) {
  Bytes grey(16 * 8);
  for (size_t i = 0; i < grey.size(); ++i)
    grey[i] = static_cast<unsigned char>(i % 16 < 8 ? 30 : 220);
  int format = 0;
  ZelPixelImage* image = Decode(Jpeg(16, 8, 1, grey), nullptr, &format);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(format, ZEL_IMAGE_JPEG);
  EXPECT_EQ(image->GetFormat(), ZelPixelGrey);
  EXPECT_NEAR(PixelAt(*image, 0, 0)[0], 30, 8);
  EXPECT_NEAR(PixelAt(*image, 15, 7)[0], 220, 8);
  image->Release();
}

// Every prefix of every fixture, and every single-byte change of its first
// bytes, decodes or fails cleanly (the sanitizer build checks the reads).
TEST(ImageDecoders, DamagedFilesFailCleanly) {
  for (const DecodeCase& c : PictureFiles()) {
    SCOPED_TRACE(c.name);
    for (size_t n = 0; n < c.file.size(); ++n) {
      Bytes cut(c.file.begin(), c.file.begin() + static_cast<long>(n));
      std::string error;
      ZelPixelImage* image = Decode(cut, &error);
      if (image) {
        image->Release();
      } else {
        EXPECT_FALSE(error.empty()) << "prefix " << n;
      }
    }
    for (size_t i = 0; i < c.file.size() && i < 64; ++i) {
      for (unsigned char value : {0x00, 0x7f, 0xff}) {
        Bytes changed = c.file;
        changed[i] = value;
        ZelPixelImage* image = Decode(changed);
        if (image) image->Release();
      }
    }
  }
  // Files that are plainly not images, or broken beyond use.
  const struct {
    const char* name;
    Bytes file;
  } broken[] = {
      {"empty", {}},
      {"text", {'#', 'V', 'R', 'M', 'L'}},
      {"bmp header only", {'B', 'M', 0, 0, 0, 0}},
      {"bmp rle8 with 24 bits", Bmp(4, 2, 24, 1, {}, {0, 1})},
      {"bmp jpeg compression", Bmp(4, 2, 24, 4, {}, Bytes(32))},
      {"bmp 8 without palette", Bmp(4, 2, 8, 0, {}, Bytes(8))},
      {"bmp short pixel data", Bmp(4, 2, 24, 0, {}, Bytes(10))},
      {"bmp 7 bits", Bmp(4, 2, 7, 0, {}, Bytes(32))},
      {"gif without image", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
  };
  for (const auto& b : broken) {
    std::string error;
    EXPECT_EQ(Decode(b.file, &error), nullptr) << b.name;
    EXPECT_FALSE(error.empty()) << b.name;
  }
}

// Sets the big-endian 32-bit value at `at`.
void SetBig32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Files whose headers declare 32 000 x 32 000 pixels: refused from the
// header with the limit's reason, before the pixels are allocated.
TEST(ImageDecoders, PixelLimitRefusesFromTheHeader) {
  const Bytes rgb = PictureRgb();
  Bytes png = Png(4, 2, 3, rgb);
  SetBig32(png, 16, 32000);
  SetBig32(png, 20, 32000);
  SetBig32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  Bytes gif = Gif(4, 2, PictureIndices(), PicturePalette());
  // Image descriptor: the ',' after the screen and its 8-entry colour table.
  const size_t desc = 13 + 3 * 8;
  ASSERT_EQ(gif[desc], ',');
  for (size_t at : {desc + 5, desc + 7}) {
    gif[at] = 32000 & 0xff;
    gif[at + 1] = 32000 >> 8;
  }
  Bytes bmp = Bmp24(4, 2, rgb);
  for (size_t at : {size_t(18), size_t(22)}) {
    bmp[at] = 32000 & 0xff;
    bmp[at + 1] = 32000 >> 8;
  }
  Bytes grey(64, 128);
  Bytes jpeg = Jpeg(8, 8, 1, grey);
  // The SOF0 marker: FF C0, length, precision, height, width.
  size_t sof = 0;
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      sof = i;
      break;
    }
  }
  ASSERT_NE(sof, 0u);
  jpeg[sof + 5] = 32000 >> 8;
  jpeg[sof + 6] = 32000 & 0xff;
  jpeg[sof + 7] = 32000 >> 8;
  jpeg[sof + 8] = 32000 & 0xff;

  for (const Bytes* file : {&png, &gif, &bmp, &jpeg}) {
    std::string error;
    EXPECT_EQ(Decode(*file, &error), nullptr);
    EXPECT_NE(error.find("32000 x 32000 pixels is above the texture pixel limit of 64000000"),
              std::string::npos)
        << error;
  }

  // The setting applies: 8 pixels pass a limit of 8, not of 7.
  ZelSetVrmlTexturePixelLimit(8);
  ZelPixelImage* image = Decode(png = Png(4, 2, 3, rgb));
  ASSERT_NE(image, nullptr);
  image->Release();
  ZelSetVrmlTexturePixelLimit(7);
  for (const Bytes& file : {Png(4, 2, 3, rgb), Bmp24(4, 2, rgb), Jpeg(4, 2, 3, rgb),
                            Gif(4, 2, PictureIndices(), PicturePalette())}) {
    std::string error;
    EXPECT_EQ(Decode(file, &error), nullptr);
    EXPECT_NE(error.find("4 x 2 pixels is above the texture pixel limit of 7"), std::string::npos)
        << error;
  }
  ZelSetVrmlTexturePixelLimit(0);
  EXPECT_EQ(ZelGetVrmlTexturePixelLimit(), ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT);
}

std::string TempFolder() {
  char pattern[] = "/tmp/zel_images_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? std::string(made) + "/" : std::string();
}

// Names that are not regular files fail at once, without blocking: a FIFO
// without a writer, a device, a folder.
TEST(ImageFiles, OnlyRegularFilesAreRead) {
  const std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  const std::string fifo = folder + "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
    std::string error;
    EXPECT_EQ(ZelReadImageFile(path.c_str(), &error), nullptr) << path;
    EXPECT_EQ(error, "not a regular file") << path;
    EXPECT_EQ(ZelOpenRegularFile(path.c_str()), nullptr) << path;
  }
  std::string error;
  EXPECT_EQ(ZelReadImageFile((folder + "missing.png").c_str(), &error), nullptr);
  EXPECT_EQ(error, "file not found");
  EXPECT_EQ(ZelReadImageFile(nullptr, &error), nullptr);

  // The content decides, not the name; ReadJPEGPixelImage reads JPEG only.
  const std::string png = folder + "picture.jpg";
  ASSERT_TRUE(WriteFile(png, Png(4, 2, 3, PictureRgb())));
  ZelPixelImage* image = ZelReadImageFile(png.c_str(), &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_EQ(PixelAt(*image, 3, 0), (std::vector<int>{255, 255, 255, 255}));
  image->Release();
  EXPECT_EQ(ReadJPEGPixelImage(png.c_str(), 0), nullptr);
  EXPECT_EQ(ReadJPEGPixelImage(fifo.c_str(), 0), nullptr);
  std::FILE* f = ZelOpenRegularFile(png.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 0x89);
  std::fclose(f);

  std::remove(png.c_str());
  std::remove(fifo.c_str());
  rmdir(folder.c_str());
}

void Collect(void* context, int severity, int, const char* message) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      (severity == ZEL_VRML_WARNING ? "warning: " : "error: ") + std::string(message));
}

TEST(ImageFiles, OversizedJpegWarnsAndTexturesTakeThePixels) {
  const std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "big.jpg";
  Bytes grey(64, 128);
  ASSERT_TRUE(WriteFile(path, Jpeg(8, 8, 1, grey)));
  std::vector<std::string> messages;
  ZelSetVrmlMessageHandler(Collect, &messages);
  ZelSetVrmlTexturePixelLimit(63);
  EXPECT_EQ(ReadJPEGPixelImage(path.c_str(), 0), nullptr);
  ZelSetVrmlTexturePixelLimit(0);
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "warning: Texture file \"" + path +
                "\" not read: JPEG image of 8 x 8 pixels is above the texture pixel limit "
                "of 63 pixels");

  ZelPixelImage* image = ReadJPEGPixelImage(path.c_str(), 0);
  ASSERT_NE(image, nullptr);
  const unsigned char* pixels = image->GetPixels();
  ZelTexturePixelImage texture(image, path.c_str(), ZEL_IMAGE_JPEG);
  image->Release();
  EXPECT_EQ(texture.GetPixels().data(), pixels) << "no copy";
  EXPECT_EQ(texture.GetWidth(), 8);
  EXPECT_EQ(texture.GetFormat(), ZelPixelGrey);
  EXPECT_STREQ(texture.GetSourcePath(), path.c_str());
  EXPECT_EQ(texture.GetSourceFormat(), ZEL_IMAGE_JPEG);
  ZelTexturePixelImage inFile(1, 1, ZelPixelRGB, pixels);
  EXPECT_STREQ(inFile.GetSourcePath(), "");
  EXPECT_EQ(inFile.GetSourceFormat(), ZEL_IMAGE_NONE);
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

TEST(PngEncoder, RoundTripsEveryLayout) {
  for (int components = 1; components <= 4; ++components) {
    SCOPED_TRACE(components);
    const int width = 7, height = 3;
    Bytes pixels(static_cast<size_t>(width * height * components));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
    Bytes png;
    ASSERT_TRUE(ZelWritePngPixels(pixels.data(), width, height, components, &png));
    int format = 0;
    ZelPixelImage* image = Decode(png, nullptr, &format);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(format, ZEL_IMAGE_PNG);
    EXPECT_EQ(image->GetComponents(), components);
    ASSERT_EQ(image->GetByteCount(), pixels.size());
    EXPECT_EQ(Bytes(image->GetPixels(), image->GetPixels() + image->GetByteCount()), pixels);
    Bytes again;
    ASSERT_TRUE(ZelEncodePng(*image, &again));
    EXPECT_EQ(again, png);
    image->Release();
  }
  Bytes out = {1, 2, 3};
  const unsigned char one[4] = {0, 0, 0, 0};
  EXPECT_FALSE(ZelWritePngPixels(nullptr, 1, 1, 3, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ZelWritePngPixels(one, 0, 1, 3, &out));
  EXPECT_FALSE(ZelWritePngPixels(one, 1, 1, 5, &out));
  EXPECT_FALSE(ZelWritePngPixels(one, 1, -1, 1, &out));
  EXPECT_FALSE(ZelWritePngPixels(one, 1, 1, 1, nullptr));
  ZelPixelImage empty(0, 0, ZelPixelRGB);
  EXPECT_FALSE(ZelEncodePng(empty, &out));
}

// A BMP may be wider than libpng's default cap of a million pixels a row:
// its PNG is written and read back all the same (found by the fuzzer).
TEST(PngEncoder, WideImagesRoundTrip) {
  const int width = 1048580, height = 2;
  Bytes pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); i += 4099) pixels[i] = static_cast<unsigned char>(i);
  Bytes png;
  ASSERT_TRUE(ZelWritePngPixels(pixels.data(), width, height, 3, &png));
  ZelPixelImage* image = Decode(png, nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), width);
  ASSERT_EQ(image->GetByteCount(), pixels.size());
  EXPECT_EQ(Bytes(image->GetPixels(), image->GetPixels() + image->GetByteCount()), pixels);
  image->Release();
}

}  // namespace
