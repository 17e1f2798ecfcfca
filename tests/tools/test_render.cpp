// zelvrml render: pictures written for files that load, none for the rest,
// and the usage errors of its options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/support_run.h"

namespace {

// A PNG file starts with its eight-byte signature, then the IHDR chunk with
// the width and height as big-endian words.
struct PngSize {
  bool png = false;
  unsigned width = 0, height = 0;
};

PngSize SizeOf(const std::string& path) {
  const std::string bytes = ReadFile(path);
  PngSize size;
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return size;
  auto word = [&](size_t at) {
    unsigned v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  size.png = true;
  size.width = word(16);
  size.height = word(20);
  return size;
}

TEST(ToolRender, PicturesOfFilesThatLoad) {
  ScratchDir dir;
  const std::string out = dir.Path() + "/cube.png";
  ToolRun run = RunTool({"render", Fixture("cube.wrl"), out});
  EXPECT_EQ(run.status, 0) << run.err;
  PngSize size = SizeOf(out);
  EXPECT_TRUE(size.png);
  EXPECT_EQ(size.width, 800u);
  EXPECT_EQ(size.height, 600u);

  // Every view, the background and the edges.
  for (const char* view : {"iso", "front", "back", "left", "right", "top", "bottom", "file"}) {
    SCOPED_TRACE(view);
    const std::string picture = dir.Path() + "/" + view + ".png";
    run = RunTool({"render", "--size", "64x48", "--view", view, "--background", "102030", "--edges",
                   Fixture("cube.wrl"), picture});
    EXPECT_EQ(run.status, 0) << run.err;
    size = SizeOf(picture);
    EXPECT_TRUE(size.png);
    EXPECT_EQ(size.width, 64u);
    EXPECT_EQ(size.height, 48u);
  }
}

TEST(ToolRender, OutDirWritesOnePicturePerInputAndJsonLines) {
  ScratchDir dir;
  const std::string folder = dir.Path() + "/thumbs";
  ToolRun run = RunTool({"render", "--strict", "--json", "--size", "32x24", "--out-dir", folder,
                         Fixture("cube.wrl"), Fixture("cube.wrl.gz"), Fixture("no_geometry.wrl"),
                         Fixture("parse_error.wrl")});
  // A file with nothing to draw and a file that does not load (strictly) give no
  // picture: exit status 1, the others are written.
  EXPECT_EQ(run.status, 1) << run.err;
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < run.out.size()) {
    const size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << run.out;
  const bool expected[] = {true, true, false, false};
  for (size_t i = 0; i < lines.size(); ++i) {
    JsonValue v;
    ASSERT_TRUE(ParseJson(lines[i], v)) << lines[i];
    ASSERT_NE(v.Get("ok"), nullptr);
    EXPECT_EQ(v.Get("ok")->boolean, expected[i]) << lines[i];
    ASSERT_NE(v.Get("picture"), nullptr);
    EXPECT_EQ(v.Get("picture")->kind == JsonValue::kString, expected[i]) << lines[i];
  }
  // cube.wrl.gz becomes cube.png again: the second picture replaces the first.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"thumbs"});
  EXPECT_TRUE(SizeOf(folder + "/cube.png").png);
  EXPECT_FALSE(FileExists(folder + "/no_geometry.png"));
  EXPECT_FALSE(FileExists(folder + "/parse_error.png"));
  EXPECT_NE(run.err.find("nothing to draw"), std::string::npos) << run.err;
}

TEST(ToolRender, UsageErrors) {
  ScratchDir dir;
  const std::string out = dir.Path() + "/x.png";
  const std::string cube = Fixture("cube.wrl");
  const std::vector<std::vector<std::string>> rows = {
      {"render", "--size", "16385x10", cube, out},
      {"render", "--size", "0x10", cube, out},
      {"render", "--size", "100", cube, out},
      {"render", "--view", "sideways", cube, out},
      {"render", "--background", "blue", cube, out},
      {"render", cube},
      {"render", cube, out, out},
  };
  for (const auto& args : rows) {
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 2) << args[1] << " " << args[2] << ": " << run.err;
    EXPECT_FALSE(FileExists(out));
  }
}

// The scene's lights that are on light the picture, else the headlight; the
// same input always gives the same bytes, so pictures are compared whole.
TEST(ToolRender, TheScenesOwnLightsOrAHeadlight) {
  ScratchDir dir;
  struct Case {
    const char* name;
    const char* lights;     // nodes before the cube
    const char* options;    // one option or ""
    bool likeTheHeadlight;  // the same picture as the cube lit by the headlight
  };
  const Case cases[] = {
      {"no lights", "", "", true},
      {"a light that is off", "DirectionalLight { on FALSE direction 1 0 0 }", "", true},
      {"a red light from the side", "DirectionalLight { direction -1 0 0 color 1 0 0 }", "", false},
      {"a point light", "PointLight { location 0 5 0 }", "", false},
      {"a spot light", "SpotLight { location 0 0 5 direction 0 0 -1 cutOffAngle 0.2 }", "", false},
      {"the headlight off the view's axis", "", "--light-offset", false},
  };
  const std::string reference = dir.Path() + "/reference.png";
  auto draw = [&](const Case& c, const std::string& picture) {
    const std::string input = dir.Path() + "/lit.wrl";
    WriteFile(input, std::string("#VRML V1.0 ascii\nSeparator { ") + c.lights +
                         " Material { diffuseColor 0.8 0.8 0.8 } Cube { } }\n");
    std::vector<std::string> args = {"render", "--size", "48x36"};
    if (*c.options) args.push_back(c.options);
    args.push_back(input);
    args.push_back(picture);
    return RunTool(args);
  };
  ToolRun run = draw(cases[0], reference);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = dir.Path() + "/picture.png";
    run = draw(c, picture);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(picture) == ReadFile(reference), c.likeTheHeadlight);
  }
}

// A picture the renderer refuses gets its reason, and no file: the triangle
// budget of a scene that shares its parts into billions of triangles, a
// picture above the pixel limit, a file's camera squashed to a point.
TEST(ToolRender, RefusedPicturesSayWhy) {
  ScratchDir dir;
  std::string explosion = "#VRML V1.0 ascii\nSeparator {\nDEF L0 Separator { Sphere { } }\n";
  for (int level = 1; level <= 8; ++level) {
    explosion += "DEF L" + std::to_string(level) + " Separator {";
    for (int use = 0; use < 10; ++use)
      explosion += " Translation { translation 3 0 0 } USE L" + std::to_string(level - 1);
    explosion += " }\n";
  }
  explosion += "}\n";
  const std::string boom = dir.Path() + "/boom.wrl";
  WriteFile(boom, explosion);
  const std::string squashed = dir.Path() + "/squashed.wrl";
  WriteFile(squashed,
            "#VRML V1.0 ascii\nSeparator { Separator { Scale { scaleFactor 0 0 0 }\n"
            "PerspectiveCamera { } } Cube { } }\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* reason;
  };
  const std::string picture = dir.Path() + "/x.png";
  const Case cases[] = {
      {"over the triangle budget", {"render", "--size", "32x24", boom, picture}, "triangle budget"},
      {"above the pixel limit",
       {"render", "--size", "16384x16384", Fixture("cube.wrl"), picture},
       "render pixel limit"},
      {"a camera that gives no view",
       {"render", "--view", "file", squashed, picture},
       "the camera gives no view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the picture could not be drawn: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(picture));
  }
}

}  // namespace
