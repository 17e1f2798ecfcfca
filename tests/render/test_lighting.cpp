// The renderer's light model, per-vertex colours, and the bounds on what it
// draws: a table of small scenes and the colour of one pixel each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ZelVisVRML.h"
#include "platform/settings.h"

namespace {

// The pictures are square with an even side, so the pixel read as the centre, column 16 of row 16,
// lies just beside the exact middle.
constexpr int kSize = 32;

// Loads a scene from text by way of a temporary file and holds the reference to its root until the
// end of the scope. The root stays null when the file cannot be made or the text does not load, so
// each test checks it before rendering.
struct Loaded {
  explicit Loaded(const std::string& text) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/zelvrml-lighting-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
      close(fd);
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before the load opens it.
      std::ofstream(path) << text;
      root = ZelLoadVrml(path);
      std::remove(path);
    }
  }
  ~Loaded() {
    if (root) root->Release();
  }
  Zel3DBagRep* root = nullptr;
};

// The centre pixel of a front view (looking along -z at the scene).
std::vector<int> Centre(ZelRep* rep, const ZelRenderSettings& base) {
  // Works on a copy: the caller's lights are kept, while size and view are replaced so that the
  // pixel index below fits.
  ZelRenderSettings settings = base;
  settings.width = settings.height = kSize;
  settings.view = ZEL_RENDER_VIEW_FRONT;
  ZelRenderImage image;
  ZelRep* reps[] = {rep};
  // A failed render gives an empty vector, which callers must rule out before they index the three
  // channels.
  if (ZelRenderReps(reps, 1, settings, &image) != ZEL_RENDER_OK) return {};
  // Three bytes per pixel, row after row: 3 x (16 x 32 + 16) = 1584 is the offset of the red byte.
  const size_t at = 3 * (static_cast<size_t>(kSize / 2) * kSize + kSize / 2);
  return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

TEST(Lighting, ColourTimesTheCosineToEachLight) {
  const std::string cube =
      "#VRML V1.0 ascii\nSeparator { Material { diffuseColor %s ambientColor %a } Cube { } }\n";
  auto scene = [&](const char* colour, const char* ambient) {
    std::string text = cube;
    text.replace(text.find("%s"), 2, colour);
    text.replace(text.find("%a"), 2, ambient);
    return text;
  };
  // A direction is the way the light travels, so -1 along x comes from +x. It is at right angles
  // to the front face's normal, and the cosine is 0.
  ZelRenderLight side;  // from +x: the front face gets none of it
  side.direction[0] = -1;
  side.direction[2] = 0;
  // Against the front normal 0 0 1 the cosine is 0.5, so white gives 0.5 x 255 = 127.5, expected
  // as 128.
  ZelRenderLight tilted;  // 60 degrees off the view: half of it
  tilted.direction[0] = -0.8660254f;
  tilted.direction[2] = -0.5f;
  ZelRenderLight dim;  // head-on, half intensity, red
  dim.intensity = 0.5f;
  dim.colour[1] = dim.colour[2] = 0;
  // It stands in front of the cube like the point light below but shines along +x, so only the
  // cone keeps the face dark.
  ZelRenderLight spotOutside;  // a spot whose cone misses the cube
  spotOutside.type = ZEL_RENDER_LIGHT_SPOT;
  spotOutside.location[2] = 10;
  spotOutside.direction[0] = 1;
  spotOutside.direction[2] = 0;
  ZelRenderLight point;  // a point light in front of the face
  point.type = ZEL_RENDER_LIGHT_POINT;
  point.location[2] = 10;
  // The ambient colour comes last because it has a default: rows about diffuse light alone leave
  // it out and get black.
  struct Case {
    const char* name;
    const char* colour;
    std::vector<ZelRenderLight> lights;
    std::vector<int> expected;
    const char* ambient = "0 0 0";
  };
  // An empty light list stands for the headlight. Three tilted lights on 0.8 grey sum to 0.8 x 1.5
  // = 1.2, which must stop at 255; default ambient gives 0.84 x 255 = 214.
  const std::vector<Case> cases = {
      {"white, headlight", "1 1 1", {}, {255, 255, 255}},
      {"VRML's default grey, headlight: 0.8 x the light", "0.8 0.8 0.8", {}, {204, 204, 204}},
      {"a side light does not reach the front", "1 1 1", {side}, {0, 0, 0}},
      {"a light at 60 degrees gives half", "1 1 1", {tilted}, {128, 128, 128}},
      {"a dim red light", "1 1 1", {dim}, {128, 0, 0}},
      {"lights add up, limited to 1", "0.8 0.8 0.8", {tilted, tilted, tilted}, {255, 255, 255}},
      {"two half lights make one", "0.8 0.8 0.8", {tilted, tilted}, {204, 204, 204}},
      {"a spot light whose cone misses", "1 1 1", {spotOutside}, {0, 0, 0}},
      {"a point light in front", "1 1 1", {point}, {255, 255, 255}},
      // The ambient colour times the scene's ambient light: 0.2 with the
      // headlight, else the sum of the lights.
      {"default ambient, headlight: 0.8 + 0.2 x 0.2",
       "0.8 0.8 0.8",
       {},
       {214, 214, 214},
       "0.2 0.2 0.2"},
      {"ambient red, headlight", "0 0 0", {}, {48, 0, 0}, "1 0 0"},
      {"a side light still lights the ambient colour",
       "1 1 1",
       {side},
       {48, 48, 48},
       "0.2 0.2 0.2"},
      {"the ambient light of a dim red light", "0 0 0", {dim}, {128, 0, 0}, "1 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded(scene(c.colour, c.ambient));
    ASSERT_NE(loaded.root, nullptr);
    ZelRenderSettings settings;
    // The renderer gets a pointer into the case's own vector, which outlives the call; null with a
    // count of 0 selects the headlight.
    settings.lights = c.lights.empty() ? nullptr : c.lights.data();
    settings.lightCount = static_cast<int>(c.lights.size());
    const std::vector<int> got = Centre(loaded.root, settings);
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], c.expected[size_t(k)], 3) << k;
  }
}

TEST(Lighting, PerVertexColoursAreInterpolated) {
  // A quad facing the view, red at the bottom and blue at the top.
  const float v[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  // All normals face the viewer, so the lighting is even and differences between pixels come from
  // the vertex colours.
  const float n[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  ZelVizVertexBuffer* buffer = new ZelVizVertexBuffer(v, 4, n, 4);
  ZelRGBA red, blue;
  red.r = 255;
  red.a = blue.a = 255;
  blue.b = 255;
  // One colour per vertex in the order of v: the first two are the bottom corners, the last two
  // the top ones.
  buffer->SetColors(std::vector<ZelRGBA>{red, red, blue, blue});
  ZelSurfacicRep* quad = new ZelSurfacicRep;
  quad->SetVertexBuffer(buffer);
  // The indices are offsets into the float array, three per vertex: 0, 3, 6 are vertices 0, 1, 2
  // and 0, 6, 9 are vertices 0, 2, 3.
  Zel3DFaceGP* face = new Zel3DFaceGP(buffer, std::vector<int>{0, 3, 6, 0, 6, 9});
  quad->AddGeomFace(face, nullptr);
  face->Release();
  buffer->Release();
  ZelRenderSettings settings;
  settings.width = settings.height = kSize;
  settings.view = ZEL_RENDER_VIEW_FRONT;
  ZelRenderImage image;
  ZelRep* reps[] = {quad};
  ASSERT_EQ(ZelRenderReps(reps, 1, settings, &image), ZEL_RENDER_OK);
  // Row 0 is the top of the picture, so the larger y, row 21, samples the red lower part and row
  // 10 the blue upper part.
  auto at = [&](int x, int y) { return &image.rgb[3 * (size_t(y) * kSize + size_t(x))]; };
  const unsigned char* low = at(kSize / 2, kSize * 2 / 3);
  const unsigned char* high = at(kSize / 2, kSize / 3);
  EXPECT_GT(low[0], low[2]);
  EXPECT_GT(high[2], high[0]);
  // Between the two: both.
  const unsigned char* middle = at(kSize / 2, kSize / 2);
  // An even blend has about 127 of each; taking the colour of one vertex for the whole face would
  // leave one channel at 0.
  EXPECT_GT(middle[0], 60);
  EXPECT_GT(middle[2], 60);
  quad->Release();
}

// The single range of 20 shows the red cube when the eye is nearer than that to the centre, else
// the blue one. From z -90 the distance is 10 to a centre at -100 (red) but 30 to one at -60
// (blue).
TEST(LevelsOfDetail, PicturesChooseByTheCameraDistanceToTheCentre) {
  struct Case {
    const char* centre;  // the LOD's center field
    bool shared;         // DEF'd and used again far away
    float eyeZ;          // the camera looks along -z at the LOD, 100 below the origin
    int red, blue;
  };
  // With center 0 0 40 the centre is at z -60, not at the cubes' -100.
  for (const Case& c : std::vector<Case>{{"", false, -90, 255, 0},
                                         {"", false, -50, 0, 255},
                                         {"center 0 0 40", false, -90, 0, 255},
                                         {"center 0 0 40", false, -50, 255, 0},
                                         {"center 0 0 40", true, -90, 0, 255},
                                         {"center 0 0 40", true, -50, 255, 0}}) {
    SCOPED_TRACE(std::string(c.centre) + (c.shared ? " shared " : " ") + std::to_string(c.eyeZ));
    std::string text = "#VRML V1.0 ascii\nSeparator {\n";
    text += "Separator { Translation { translation 0 0 -100 }\n";
    text += std::string(c.shared ? "DEF L " : "") + "LOD { range [ 20 ] " + c.centre +
            "\n  Separator { Material { diffuseColor 1 0 0 } Cube { } }\n"
            "  Separator { Material { diffuseColor 0 0 1 } Cube { } } } }\n";
    // The second use is far outside the picture, but its distance is about 1000. The choice must
    // be made for each place, not once for the shared node.
    if (c.shared) text += "Separator { Translation { translation 1000 0 0 } USE L }\n";
    text += "}\n";
    Loaded loaded(text);
    ASSERT_NE(loaded.root, nullptr);
    ZelRenderCamera camera;
    camera.position[2] = c.eyeZ;
    ZelRenderSettings settings;
    settings.width = settings.height = kSize;
    settings.view = ZEL_RENDER_VIEW_CAMERA;
    // The camera view needs this pointer, and the camera must live until the render returns.
    settings.camera = &camera;
    ZelRenderImage image;
    ZelRep* reps[] = {loaded.root};
    ASSERT_EQ(ZelRenderReps(reps, 1, settings, &image), ZEL_RENDER_OK);
    const size_t at = 3 * (static_cast<size_t>(kSize / 2) * kSize + kSize / 2);
    EXPECT_NEAR(image.rgb[at], c.red, 3);
    EXPECT_NEAR(image.rgb[at + 2], c.blue, 3);
  }
}

// The limits are global to the process, so each row sets one, renders and puts both back. The
// picture has 40 x 30 = 1200 pixels, above 1000; the cube has 6 x 2 = 12 triangles, so a budget of
// 12 passes and 11 does not.
TEST(RenderBounds, PicturesAboveThePixelLimitAndScenesAboveTheBudgets) {
  Loaded loaded("#VRML V1.0 ascii\nSeparator { Cube { } }\n");
  ASSERT_NE(loaded.root, nullptr);
  ZelRep* reps[] = {loaded.root};
  struct Case {
    const char* name;
    std::function<void()> set;
    int result;
    const char* message;  // part of ZelRenderLastError()
  };
  const std::vector<Case> cases = {
      {"within", [] {}, ZEL_RENDER_OK, ""},
      {"pixel limit", [] { ZelSetVrmlRenderPixelLimit(1000); }, ZEL_RENDER_TOO_LARGE,
       "ZelSetVrmlRenderPixelLimit"},
      {"triangle budget", [] { ZelSetVrmlTriangleBudget(11); }, ZEL_RENDER_OVER_BUDGET,
       "ZelSetVrmlTriangleBudget"},
      {"triangle budget met exactly", [] { ZelSetVrmlTriangleBudget(12); }, ZEL_RENDER_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    ZelRenderSettings settings;
    settings.width = 40;
    settings.height = 30;
    ZelRenderImage image;
    // EXPECT rather than ASSERT, so that a failure still reaches the two resets below.
    EXPECT_EQ(ZelRenderReps(reps, 1, settings, &image), c.result);
    // Zero brings back the default limit instead of forbidding everything: later rows render with
    // it.
    ZelSetVrmlRenderPixelLimit(0);
    ZelSetVrmlTriangleBudget(0);
    // Read after the resets, so the setters must leave the last error as it is.
    EXPECT_NE(std::string(ZelRenderLastError()).find(c.message), std::string::npos)
        << ZelRenderLastError();
    // A refused render must leave the image without pixels.
    EXPECT_EQ(image.rgb.empty(), c.result != ZEL_RENDER_OK);
  }
}

}  // namespace

namespace {

// Only 41 bags exist, but a walk that visits each place would not end in useful time. The budget
// must therefore count reps as well as triangles, and stop the walk before it could report nothing
// to draw.
TEST(RenderBounds, SharingThatExplodesIsRefusedEvenWhenItShowsNothing) {
  // Each level holds the one below twice: 2^40 places of an empty bag.
  ZelRep* level = new Zel3DBagRep;
  for (int i = 0; i < 40; ++i) {
    Zel3DBagRep* bag = new Zel3DBagRep;
    bag->AddChild(level);
    bag->AddChild(level);
    // The parent now holds the child through both entries, so the loop gives up its own reference
    // and keeps just the newest bag.
    level->Release();
    level = bag;
  }
  ZelRep* reps[] = {level};
  ZelRenderSettings settings;
  settings.width = settings.height = 16;
  ZelRenderImage image;
  EXPECT_EQ(ZelRenderReps(reps, 1, settings, &image), ZEL_RENDER_OVER_BUDGET);
  // The message tells this refusal from that of the triangle budget, which gives the same result
  // code.
  EXPECT_NE(std::string(ZelRenderLastError()).find("reps"), std::string::npos);
  // Frees the whole chain, since each lower bag is held by its parent alone.
  level->Release();
}

}  // namespace
