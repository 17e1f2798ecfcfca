// Texture2 images: every format by content, every lookup rule of the lenient
// profile, damaged files with their warnings, the exact profile's JPEG-only
// reading, non-regular files and the pixel limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "import/texture_file.h"
#include "parser/node.h"
#include "parser/nodes.h"
#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "tests/platform/test_images_fixtures.h"

namespace {

using namespace image_fixtures;

// Message handler: `context` is the vector of strings to append to. Any severity other than
// ZEL_VRML_WARNING is labelled "error: ", so an unexpected error cannot pass as a warning in the
// comparisons. The line number is dropped.
void Collect(void* context, int severity, int, const char* message) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      (severity == ZEL_VRML_WARNING ? "warning: " : "error: ") + std::string(message));
}

// Messages of one scope, and the profile it reads in.
class Reading {
 public:
  // The handler is given the address of `messages`, so the object has to stay where it is while
  // anything is being read.
  explicit Reading(int profile) {
    ZelSetVrmlImportProfile(profile);
    ZelSetVrmlMessageHandler(Collect, &messages);
  }
  // Runs on an early return from a failed ASSERT too, so the next reading starts without a
  // handler, in the exact profile and with the pixel limit back at 0. The handler goes first,
  // while `messages` still exists.
  ~Reading() {
    ZelSetVrmlMessageHandler(nullptr, nullptr);
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
    ZelSetVrmlTexturePixelLimit(0);
  }
  std::vector<std::string> messages;
};

// The Texture2 node of `body`, parsed; released with the holder.
struct Texture {
  // Wraps the fields in a complete file, header line included, because the parser reads whole
  // files and not single nodes. `root` receives the parsed graph.
  explicit Texture(const std::string& body) {
    QvDB::init();
    const std::string text = "#VRML V1.0 ascii\nTexture2 { " + body + " }\n";
    QvDB::readBuffer(text.data(), text.size(), root);
  }
  // `root` stays null if the parser produced no graph.
  ~Texture() {
    if (root) root->unref();
  }
  // Gives the single child of the top node, or null when nothing was parsed or the number of
  // children is not one. The pointer is borrowed from the graph and is valid only as long as this
  // holder lives.
  const QvTexture2* node() const {
    QvGroup* group = static_cast<QvGroup*>(root);
    return group && group->getNumChildren() == 1 ? static_cast<QvTexture2*>(group->getChild(0))
                                                 : nullptr;
  }
  QvNode* root = nullptr;
};

// Writes a name as a VRML string, with a backslash before each quote and backslash, so that the
// parser gives back the same characters: d:\models becomes "d:\\models".
std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A folder of image files: one per format, the same 4 x 2 picture, and a
// damaged copy of each; a FIFO; a sub-folder.
class TextureFiles : public testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share these files, and one that adds a file must
  // take it away again.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/zel_textures_XXXXXX";
    // mkdtemp fills in the X characters in place, which is why the pattern is a writable array.
    // The stored folder ends in a slash, so file names can be appended directly.
    folder_ = std::string(mkdtemp(pattern)) + "/";
    const Bytes rgb = PictureRgb();
    const Bytes png = Png(4, 2, 3, rgb);
    const Bytes gif = Gif(4, 2, PictureIndices(), PicturePalette(), 7);
    const Bytes bmp = Bmp24(4, 2, rgb);
    const Bytes jpeg = Jpeg(4, 2, 3, rgb);
    // Has to exist before sub/inner.png is written into it.
    mkdir((folder_ + "sub").c_str(), 0700);
    // The damaged copies are cut after the start of the file, so the format can still be
    // recognised and the failure comes from the missing rest. png_named.jpg holds PNG bytes to
    // show that the content decides the format, and text.png holds no image at all.
    const struct {
      const char* name;
      Bytes bytes;
    } files[] = {
        {"wood.png", png},
        {"Leaf.GIF", gif},
        {"brick.bmp", bmp},
        {"stone.jpg", jpeg},
        {"png_named.jpg", png},
        {"sub/inner.png", png},
        {"my stone.jpg", jpeg},
        {"bad.png", Bytes(png.begin(), png.begin() + 40)},
        {"bad.gif", Bytes(gif.begin(), gif.begin() + 60)},
        {"bad.bmp", Bytes(bmp.begin(), bmp.begin() + 60)},
        {"bad.jpg", Bytes(jpeg.begin(), jpeg.begin() + 100)},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& f : files) ASSERT_TRUE(WriteFile(folder_ + f.name, f.bytes)) << f.name;
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // loader that opened these like ordinary files would hang the test.
    ASSERT_EQ(mkfifo((folder_ + "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder_ + "pipe.jpg").c_str(), 0600), 0);
  }
  static void TearDownTestSuite() {
    const std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  static std::string folder_;
};
std::string TextureFiles::folder_;

struct TextureCase {
  std::string name;    // the filename field
  // When false, an empty folder is passed and the name has to lead to the file by itself.
  bool useFolder;      // the file's folder is the fixture folder
  int format;          // ZelImageFormat of the file read; NONE: no texture
  std::string source;  // path read, relative to the fixture folder
  // Start of the one expected warning; when empty, no message of any kind may arrive.
  std::string warning;
};

// Compares one result with its case. A failed ASSERT in here returns only from this function, so
// the caller still goes on to release the image.
void Check(const TextureCase& c, const std::string& folder, const std::vector<std::string>& got,
           const ZelTexturePixelImage* image) {
  SCOPED_TRACE(c.name);
  if (c.format == ZEL_IMAGE_NONE) {
    EXPECT_EQ(image, nullptr);
  } else {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetSourceFormat(), c.format);
    // The path must be that of the file on disk, not the name as written: leaf.gif has to report
    // Leaf.GIF.
    EXPECT_EQ(image->GetSourcePath(), folder + c.source);
    // Top-left red in every format (JPEG within its loss).
    ASSERT_GE(image->GetPixels().size(), 3u);
    // Wide bounds on red and green allow for JPEG loss, while still failing if the channels are
    // swapped or another pixel comes first.
    EXPECT_GT(image->GetPixels()[0], 200);
    EXPECT_LT(image->GetPixels()[1], 60);
  }
  if (c.warning.empty()) {
    EXPECT_TRUE(got.empty()) << (got.empty() ? "" : got[0]);
  } else {
    ASSERT_EQ(got.size(), 1u);
    const std::string want = "warning: " + c.warning;
    // Only the beginning is compared, so a message may carry further detail after the expected
    // text.
    EXPECT_EQ(got[0].compare(0, want.size(), want), 0) << got[0];
  }
}

TEST_F(TextureFiles, LenientFormatsAndLookup) {
  const std::string absolute = folder_ + "wood.png";
  // Each row gives the name, whether the folder is passed, and the expected format, file and
  // warning. For example, d:\models\wood.png does not exist as written, so its last component
  // wood.png is looked up in the fixture folder. An empty name is no failure: it gives neither
  // image nor warning.
  const TextureCase cases[] = {
      {"wood.png", true, ZEL_IMAGE_PNG, "wood.png", ""},
      {absolute, false, ZEL_IMAGE_PNG, "wood.png", ""},
      {"brick.bmp", true, ZEL_IMAGE_BMP, "brick.bmp", ""},
      {"stone.jpg", true, ZEL_IMAGE_JPEG, "stone.jpg", ""},
      {"png_named.jpg", true, ZEL_IMAGE_PNG, "png_named.jpg", ""},
      {"sub/inner.png", true, ZEL_IMAGE_PNG, "sub/inner.png", ""},
      // Case-insensitive last component, as written and in the folder.
      {folder_ + "WOOD.PNG", false, ZEL_IMAGE_PNG, "wood.png", ""},
      {"leaf.gif", true, ZEL_IMAGE_GIF, "Leaf.GIF", ""},
      // By the last component, after a foreign path or a URL.
      {"d:\\models\\wood.png", true, ZEL_IMAGE_PNG, "wood.png", ""},
      {"d:/models/Wood.PNG", true, ZEL_IMAGE_PNG, "wood.png", ""},
      {"\\bluerock\\brick.bmp", true, ZEL_IMAGE_BMP, "brick.bmp", ""},
      {"http://host/textures/leaf.gif", true, ZEL_IMAGE_GIF, "Leaf.GIF", ""},
      {"/elsewhere/stone.jpg", true, ZEL_IMAGE_JPEG, "stone.jpg", ""},
      // file: URLs.
      {"file://" + folder_ + "brick.bmp", false, ZEL_IMAGE_BMP, "brick.bmp", ""},
      {"file:my%20stone.jpg", true, ZEL_IMAGE_JPEG, "my stone.jpg", ""},
      // Missing, damaged, not images, not regular files.
      {"", true, ZEL_IMAGE_NONE, "", ""},
      {"missing.png", true, ZEL_IMAGE_NONE, "", "Texture2 file \"missing.png\" not found"},
      {"http://host/missing.gif", true, ZEL_IMAGE_NONE, "",
       "Texture2 file \"http://host/missing.gif\" not found"},
      {"bad.png", true, ZEL_IMAGE_NONE, "",
       "Texture2 file \"bad.png\" not read: corrupt or truncated PNG"},
      {"bad.gif", true, ZEL_IMAGE_NONE, "",
       "Texture2 file \"bad.gif\" not read: corrupt or truncated GIF"},
      {"bad.bmp", true, ZEL_IMAGE_NONE, "", "Texture2 file \"bad.bmp\" not read: corrupt BMP data"},
      {"bad.jpg", true, ZEL_IMAGE_NONE, "",
       "Texture2 file \"bad.jpg\" not read: corrupt or truncated JPEG"},
      {"text.png", true, ZEL_IMAGE_NONE, "",
       "Texture2 file \"text.png\" not read: not a JPEG, PNG, GIF or BMP image"},
      {"pipe.png", true, ZEL_IMAGE_NONE, "",
       "Texture2 file \"pipe.png\" not read: not a regular file"},
      {"sub", true, ZEL_IMAGE_NONE, "", "Texture2 file \"sub\" not read: not a regular file"},
  };
  for (const TextureCase& c : cases) {
    // A new Reading for each case keeps the messages of one case out of the next.
    Reading reading(ZEL_VRML_PROFILE_LENIENT);
    Texture texture("filename " + Quoted(c.name));
    ASSERT_NE(texture.node(), nullptr) << c.name;
    // The caller receives a reference of its own and has to release it.
    ZelTexturePixelImage* image =
        zelMakeTextureImage(*texture.node(), c.useFolder ? folder_.c_str() : "");
    Check(c, folder_, reading.messages, image);
    if (image) image->Release();
  }
}

TEST_F(TextureFiles, ExactProfileReadsLowerCaseJpgOnly) {
  // Failures are silent in this profile, so the rows without an image expect no warning either.
  // png_named.jpg has the right extension but the wrong content, STONE.JPG fails because case is
  // not ignored, and the foreign path fails because its last component is not tried.
  const TextureCase cases[] = {
      {"stone.jpg", true, ZEL_IMAGE_JPEG, "stone.jpg", ""},
      {folder_ + "stone.jpg", false, ZEL_IMAGE_JPEG, "stone.jpg", ""},
      {"wood.png", true, ZEL_IMAGE_NONE, "", ""},
      {"STONE.JPG", true, ZEL_IMAGE_NONE, "", ""},
      {"png_named.jpg", true, ZEL_IMAGE_NONE, "", ""},
      {"d:\\models\\stone.jpg", true, ZEL_IMAGE_NONE, "", ""},
      {"bad.jpg", true, ZEL_IMAGE_NONE, "", ""},
      {"pipe.jpg", true, ZEL_IMAGE_NONE, "", ""},
  };
  for (const TextureCase& c : cases) {
    Reading reading(ZEL_VRML_PROFILE_EXACT);
    Texture texture("filename " + Quoted(c.name));
    ZelTexturePixelImage* image =
        zelMakeTextureImage(*texture.node(), c.useFolder ? folder_.c_str() : "");
    Check(c, folder_, reading.messages, image);
    if (image) image->Release();
  }
}

// The pixel limit holds in both profiles, for files and in-file images,
// and is checked before decoding.
TEST_F(TextureFiles, PixelLimitInBothProfiles) {
  for (int profile : {ZEL_VRML_PROFILE_EXACT, ZEL_VRML_PROFILE_LENIENT}) {
    SCOPED_TRACE(profile);
    {
      Reading reading(profile);
      // One below the 4 x 2 = 8 pixels of stone.jpg, so the refusal is tested right at the edge.
      ZelSetVrmlTexturePixelLimit(7);
      Texture texture("filename \"stone.jpg\"");
      EXPECT_EQ(zelMakeTextureImage(*texture.node(), folder_.c_str()), nullptr);
      // The limit is reported in the exact profile as well, although that profile is silent about
      // files it cannot read.
      ASSERT_EQ(reading.messages.size(), 1u);
      EXPECT_EQ(reading.messages[0],
                "warning: Texture2 file \"stone.jpg\" not read: JPEG image of 4 x 2 pixels is "
                "above the texture pixel limit of 7 pixels");
    }
    {
      Reading reading(profile);
      // Again one below the size, here the 2 x 2 = 4 pixels written in the node itself.
      ZelSetVrmlTexturePixelLimit(3);
      Texture texture("image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff");
      EXPECT_EQ(zelMakeTextureImage(*texture.node(), folder_.c_str()), nullptr);
      ASSERT_EQ(reading.messages.size(), 1u);
      EXPECT_EQ(reading.messages[0],
                "warning: Texture2 image of 2 x 2 pixels is above the texture pixel limit of 3 "
                "pixels");
    }
    {
      // The previous Reading has put the limit back to 0, so the same image is now accepted. The
      // node also names a file, and the in-file image must win: the width is 2 and not the 4 of
      // wood.png, and there is no source format or path.
      Reading reading(profile);
      Texture texture("image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff filename \"wood.png\"");
      ZelTexturePixelImage* image = zelMakeTextureImage(*texture.node(), folder_.c_str());
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetWidth(), 2);
      EXPECT_EQ(image->GetFormat(), ZelPixelRGB);
      EXPECT_EQ(image->GetSourceFormat(), ZEL_IMAGE_NONE);
      EXPECT_STREQ(image->GetSourcePath(), "");
      image->Release();
      EXPECT_TRUE(reading.messages.empty());
    }
  }
}

// Within a load's scope one file is decoded once, however it is named (other
// case, another path, a hard link), and equal in-file images share one
// image; outside a scope each call makes its own.
TEST_F(TextureFiles, ScopeDecodesEachImageOnce) {
  // A hard link is the same file under an unrelated name, so comparing paths, even resolved ones,
  // would not recognise it.
  const std::string link = folder_ + "wood_link.png";
  ASSERT_EQ(::link((folder_ + "wood.png").c_str(), link.c_str()), 0);
  Reading reading(ZEL_VRML_PROFILE_LENIENT);
  const std::string inFile = "image 2 1 3 0xff0000 0x00ff00";
  // Held by pointer because a copied Texture would release the same root twice, which a vector of
  // values could cause when it grows.
  std::vector<Texture*> textures;
  for (const std::string& body :
       {std::string("filename \"wood.png\""), std::string("filename \"WOOD.png\""),
        std::string("filename \"sub/../wood.png\""), std::string("filename \"wood_link.png\""),
        "filename " + Quoted(folder_ + "wood.png")})
    textures.push_back(new Texture(body));
  // same1 and same2 are separate nodes with equal contents, so sharing between them must come from
  // comparing the image data. `other` differs only in its second pixel.
  Texture same1(inFile), same2(inFile), other("image 2 1 3 0xff0000 0x0000ff");
  Texture jpeg("filename \"stone.jpg\"");
  std::vector<ZelTexturePixelImage*> made;
  {
    zelvrml::files::LoadScope scope;
    for (const Texture* t : textures)
      made.push_back(zelMakeTextureImage(*t->node(), folder_.c_str()));
    // Equal pointers show that the file was decoded once. Each call still hands out a reference of
    // its own, so all five entries are released separately at the end.
    for (size_t i = 1; i < made.size(); ++i) EXPECT_EQ(made[i], made[0]) << i;
    ZelTexturePixelImage* a = zelMakeTextureImage(*same1.node(), "");
    ZelTexturePixelImage* b = zelMakeTextureImage(*same2.node(), "");
    ZelTexturePixelImage* c = zelMakeTextureImage(*other.node(), "");
    ZelTexturePixelImage* d = zelMakeTextureImage(*jpeg.node(), folder_.c_str());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(d, made[0]);
    for (ZelTexturePixelImage* image : {a, b, c, d}) image->Release();
    {
      // A scope inside shadows the outer one for its lifetime.
      zelvrml::files::LoadScope inner;
      ZelTexturePixelImage* again = zelMakeTextureImage(*textures[0]->node(), folder_.c_str());
      // made[0] is still held, so its address cannot have been reused, and a different pointer
      // proves a new image.
      EXPECT_NE(again, made[0]);
      again->Release();
    }
    // With the inner scope closed, the outer one is in effect again and still knows its images.
    ZelTexturePixelImage* outer = zelMakeTextureImage(*textures[0]->node(), folder_.c_str());
    EXPECT_EQ(outer, made[0]);
    outer->Release();
  }
  // The images outlive the scope, held by their users.
  EXPECT_EQ(made[0]->GetWidth(), 4);
  // No scope is open any more, so the file is decoded anew even though an image of it is still
  // alive.
  ZelTexturePixelImage* unscoped = zelMakeTextureImage(*textures[0]->node(), folder_.c_str());
  EXPECT_NE(unscoped, made[0]);
  unscoped->Release();
  for (ZelTexturePixelImage* image : made) image->Release();
  for (Texture* t : textures) delete t;
  // The streamed messages[0] is evaluated only when the check fails, and then the vector has an
  // element.
  EXPECT_TRUE(reading.messages.empty()) << reading.messages[0];
  // Takes the link out of the shared folder, so later tests find the files as they were set up.
  unlink(link.c_str());
}

// Loads on different threads have scopes of their own: nothing is shared
// between them, and each thread's budget is its own.
TEST_F(TextureFiles, ScopesOfOtherThreadsAreApart) {
  Reading reading(ZEL_VRML_PROFILE_LENIENT);
  // Exactly 4 x 2 = 8 pixels. If both loads drew on one budget, the thread that came second would
  // get null.
  ZelSetVrmlTexturePixelBudget(8);  // one 4 x 2 image per load
  Texture wood("filename \"wood.png\"");
  // Starts as null pointers, so an entry that was never filled is caught by the assertion below.
  ZelTexturePixelImage* made[2][2] = {};
  // Each thread opens its scope inside the function, because a scope belongs to the thread that
  // creates it. It writes only its own row `k`, so the two never touch the same entry.
  auto load = [&](int k) {
    zelvrml::files::LoadScope scope;
    for (int i = 0; i < 2; ++i) made[k][i] = zelMakeTextureImage(*wood.node(), folder_.c_str());
  };
  std::thread first(load, 0), second(load, 1);
  // Both threads must have ended before the results are read.
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(made[k][0], nullptr);
    EXPECT_EQ(made[k][1], made[k][0]);
  }
  EXPECT_NE(made[0][0], made[1][0]);
  for (auto& pair : made)
    for (ZelTexturePixelImage* image : pair) image->Release();
  EXPECT_TRUE(reading.messages.empty());
  ZelSetVrmlTexturePixelBudget(0);
}

// The pixel budget counts each distinct image of a load once, files and
// in-file images alike, in both profiles.
TEST_F(TextureFiles, PixelBudgetPerLoad) {
  for (int profile : {ZEL_VRML_PROFILE_EXACT, ZEL_VRML_PROFILE_LENIENT}) {
    SCOPED_TRACE(profile);
    Reading reading(profile);
    // stone.jpg takes 8 of the 11 pixels and leaves 3. Its repeat is free, the second JPEG (8) and
    // `small` (4) are refused, and `tiny` (1) still fits, which shows that refused images are not
    // charged.
    ZelSetVrmlTexturePixelBudget(11);  // room for one 4 x 2 image and a little
    // Both files hold the same bytes but are two files, so the second one counts as a distinct
    // image.
    Texture stone("filename \"stone.jpg\""), spaced("filename \"my stone.jpg\"");
    Texture small("image 2 2 1 1 2 3 4"), tiny("image 1 1 1 9");
    // A new scope in each round of the loop starts the count from zero for each profile.
    zelvrml::files::LoadScope scope;
    ZelTexturePixelImage* first = zelMakeTextureImage(*stone.node(), folder_.c_str());
    ASSERT_NE(first, nullptr);
    ZelTexturePixelImage* again = zelMakeTextureImage(*stone.node(), folder_.c_str());
    EXPECT_EQ(again, first) << "the same image costs nothing more";
    EXPECT_EQ(zelMakeTextureImage(*spaced.node(), folder_.c_str()), nullptr);
    EXPECT_EQ(zelMakeTextureImage(*small.node(), ""), nullptr);
    ZelTexturePixelImage* fits = zelMakeTextureImage(*tiny.node(), "");
    EXPECT_NE(fits, nullptr);
    ASSERT_EQ(reading.messages.size(), 2u);
    EXPECT_EQ(reading.messages[0],
              "warning: Texture2 file \"my stone.jpg\" not read: JPEG image of 4 x 2 pixels "
              "would exceed the texture pixel budget of 11 pixels per load "
              "(ZelSetVrmlTexturePixelBudget raises it)");
    EXPECT_EQ(reading.messages[1],
              "warning: Texture2 image of 2 x 2 pixels would exceed the texture pixel budget of "
              "11 pixels per load (ZelSetVrmlTexturePixelBudget raises it)");
    // `fits` is checked with an EXPECT, which does not stop the test, so it may be null here.
    for (ZelTexturePixelImage* image : {first, again, fits})
      if (image) image->Release();
    // Reading does not reset the budget, so it is put back here.
    ZelSetVrmlTexturePixelBudget(0);
  }
}

// A relative name is found in the model's folder before the working
// directory in the lenient profile; the exact profile keeps the working
// directory first.
TEST_F(TextureFiles, ModelFolderBeforeWorkingDirectory) {
  char pattern[] = "/tmp/zel_texture_cwd_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string cwd = std::string(pattern) + "/";
  // Grey 2 x 2 pictures under the same names as the 4 x 2 fixtures, so that path or width tells
  // which file was read.
  const Bytes grey(4, 100);
  ASSERT_TRUE(WriteFile(cwd + "wood.png", Png(2, 2, 1, grey)));
  ASSERT_TRUE(WriteFile(cwd + "stone.jpg", Jpeg(2, 2, 1, grey)));
  // The working directory belongs to the whole process, so it is remembered here and restored at
  // the end.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // WOOD.PNG matches in the model's folder only when case is ignored, and is still found there. In
  // the exact profile the source is the bare name stone.jpg, which means it was opened relative to
  // the working directory.
  const struct {
    int profile;
    const char* name;
    std::string source;
  } cases[] = {
      {ZEL_VRML_PROFILE_LENIENT, "wood.png", folder_ + "wood.png"},
      {ZEL_VRML_PROFILE_LENIENT, "WOOD.PNG", folder_ + "wood.png"},
      {ZEL_VRML_PROFILE_EXACT, "stone.jpg", "stone.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reading reading(c.profile);
    Texture texture("filename " + Quoted(c.name));
    ZelTexturePixelImage* image = zelMakeTextureImage(*texture.node(), folder_.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSourcePath(), c.source);
    image->Release();
  }
  // Without a folder (a model read from a stream) the working directory is
  // where names are found.
  {
    Reading reading(ZEL_VRML_PROFILE_LENIENT);
    Texture texture("filename \"wood.png\"");
    ZelTexturePixelImage* image = zelMakeTextureImage(*texture.node(), "");
    ASSERT_NE(image, nullptr);
    // Width 2 identifies the grey picture in the working directory.
    EXPECT_EQ(image->GetWidth(), 2);
    image->Release();
  }
  // Return to the old directory before the temporary one is deleted.
  ASSERT_EQ(chdir(previous), 0);
  const std::string command = "rm -rf '" + cwd + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(TextureNames, Classify) {
  using namespace zelvrml::files;
  // A single letter before the colon is a drive, not a scheme, and ":x" has no scheme at all. For
  // file: URLs an empty or localhost host is dropped, %20 is decoded and the query and fragment
  // are cut, while bad%zz%00.wrl stays as written. A file: URL with another host counts as
  // foreign, and schemes come back in lower case.
  const struct {
    const char* name;
    NameKind kind;
    const char* path;
    const char* scheme;
  } cases[] = {
      {"wood.jpg", kPlainPath, "wood.jpg", ""},
      {"d:/models/wood.jpg", kPlainPath, "d:/models/wood.jpg", ""},
      {"c:\\a\\b.wrl", kPlainPath, "c:\\a\\b.wrl", ""},
      {"file:///tmp/a%20b.wrl", kFileUrl, "/tmp/a b.wrl", ""},
      {"FILE://localhost/tmp/x.wrl", kFileUrl, "/tmp/x.wrl", ""},
      {"file:rel/x.wrl?query#frag", kFileUrl, "rel/x.wrl", ""},
      {"file:bad%zz%00.wrl", kFileUrl, "bad%zz%00.wrl", ""},
      {"file://server/x.wrl", kOtherUrl, "", "file://server"},
      {"http://host/x.wrl", kOtherUrl, "", "http"},
      {"HTTPS://host/x.wrl", kOtherUrl, "", "https"},
      {"ftp:x", kOtherUrl, "", "ftp"},
      {":x", kPlainPath, ":x", ""},
  };
  for (const auto& c : cases) {
    // New strings for each case, so that text left from the case before cannot satisfy a check.
    std::string path, scheme;
    EXPECT_EQ(classifyName(c.name, &path, &scheme), c.kind) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
    EXPECT_EQ(scheme, c.scheme) << c.name;
  }
  // Both kinds of slash separate components, and a name that ends in one has an empty last
  // component.
  EXPECT_EQ(lastComponent("a/b\\c.jpg"), "c.jpg");
  EXPECT_EQ(lastComponent("http://h/"), "");
  EXPECT_EQ(lastComponent("plain"), "plain");
}

}  // namespace
