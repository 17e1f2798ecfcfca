/*
 * Turns a table of small scenes into pixels for comparison with stored pictures. RenderCase passes
 * a scene's text through a temporary file to the loader, builds the render settings from the case,
 * draws the result and releases it. ReadPng brings a stored picture into the same packed RGB form,
 * so that both can be compared byte by byte.
 */
#include "tests/render/support_render.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ZelVisVRML.h"

namespace render_test {

namespace {

// The angle is pi/4 radians, or 45 degrees. Fields not set here stay as ZelRenderCamera constructs
// them.
ZelRenderCamera Camera(float x, float y, float z, float dx, float dy, float dz) {
  ZelRenderCamera c;
  c.position[0] = x;
  c.position[1] = y;
  c.position[2] = z;
  c.direction[0] = dx;
  c.direction[1] = dy;
  c.direction[2] = dz;
  c.heightAngle = 0.785398f;
  return c;
}

const char kRedCube[] =
    "#VRML V1.0 ascii\n"
    "Separator { Material { diffuseColor 1 0 0 } Cube { } }\n";

// Colours go to the faces in list order: red on +z, green on -z, blue on +x, yellow on -x, cyan on
// +y, magenta on -y. A camera on +x therefore faces the blue one.
const char kFaceColours[] =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Material { diffuseColor [1 0 0, 0 1 0, 0 0 1, 1 1 0, 0 1 1, 1 0 1] }\n"
    "  MaterialBinding { value PER_FACE }\n"
    "  Coordinate3 { point [-1 -1 1, 1 -1 1, 1 1 1, -1 1 1,\n"
    "                       -1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1] }\n"
    "  IndexedFaceSet { coordIndex [0, 1, 2, 3, -1, 5, 4, 7, 6, -1, 1, 5, 6, 2, -1,\n"
    "                               4, 0, 3, 7, -1, 3, 2, 6, 7, -1, 4, 5, 1, 0, -1] }\n"
    "}\n";

// The faces' cube seen from its own camera: placed by a Transform where it
// stands, at 6 0 0 looking back along -x.
const char kCameraInFile[] =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Separator { Transform { translation 3 0 0 }\n"
    "              PerspectiveCamera { position 3 0 0 orientation 0 1 0 1.5707963 } }\n"
    "  Material { diffuseColor [1 0 0, 0 1 0, 0 0 1, 1 1 0, 0 1 1, 1 0 1] }\n"
    "  MaterialBinding { value PER_FACE }\n"
    "  Coordinate3 { point [-1 -1 1, 1 -1 1, 1 1 1, -1 1 1,\n"
    "                       -1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1] }\n"
    "  IndexedFaceSet { coordIndex [0, 1, 2, 3, -1, 5, 4, 7, 6, -1, 1, 5, 6, 2, -1,\n"
    "                               4, 0, 3, 7, -1, 3, 2, 6, 7, -1, 4, 5, 1, 0, -1] }\n"
    "}\n";

// An L of area 3 whose corner at 1 1 points inwards. Filling the convex outline instead would add
// the triangle 2 1, 1 1, 1 2 and cover 3.5.
const char kConcave[] =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Material { diffuseColor 0 0.4 1 }\n"
    "  Coordinate3 { point [0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0] }\n"
    "  IndexedFaceSet { coordIndex [0, 1, 2, 3, 4, 5, -1] }\n"
    "}\n";

// VRML lists image pixels from the bottom row up, so red and green form the lower row, blue and
// white the upper.
const char kTexturedQuad[] =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff wrapS CLAMP wrapT CLAMP }\n"
    "  Coordinate3 { point [-1 -1 0, 1 -1 0, 1 1 0, -1 1 0] }\n"
    "  IndexedFaceSet { coordIndex [0, 1, 2, 3, -1] }\n"
    "}\n";

// The second Coordinate3 replaces the first for the nodes after it. The black diagonals lie in the
// quad's own plane, so the picture depends on how coplanar lines are drawn; points 4 and 5 stand
// 0.5 off it.
const char kLinesAndPoints[] =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Material { diffuseColor 0.8 0.8 0.8 }\n"
    "  Coordinate3 { point [-1 -1 0, 1 -1 0, 1 1 0, -1 1 0] }\n"
    "  IndexedFaceSet { coordIndex [0, 1, 2, 3, -1] }\n"
    "  Material { diffuseColor 0 0 0 }\n"
    "  Coordinate3 { point [-1 -1 0, 1 1 0, -1 1 0, 1 -1 0, 0 0 0.5, 0.5 0 0.5] }\n"
    "  IndexedLineSet { coordIndex [0, 1, -1, 2, 3, -1] }\n"
    "  Material { diffuseColor 1 0 0 }\n"
    "  PointSet { startIndex 4 numPoints 2 }\n"
    "}\n";

}  // namespace

// Order matters: test_render.cpp picks entry 1 as the front view and entry 8 as face_colours, so
// new cases belong at the end. Names also become test names and must be unique, using letters,
// digits and underscores.
const std::vector<SceneCase>& Cases() {
  static const std::vector<SceneCase> cases = {
      {"red_cube_iso", kRedCube, ZEL_RENDER_VIEW_ISO, false, false, {}},
      {"red_cube_front", kRedCube, ZEL_RENDER_VIEW_FRONT, false, false, {}},
      {"red_cube_back", kRedCube, ZEL_RENDER_VIEW_BACK, false, false, {}},
      {"red_cube_left", kRedCube, ZEL_RENDER_VIEW_LEFT, false, false, {}},
      {"red_cube_right", kRedCube, ZEL_RENDER_VIEW_RIGHT, false, false, {}},
      {"red_cube_top", kRedCube, ZEL_RENDER_VIEW_TOP, false, false, {}},
      {"red_cube_bottom", kRedCube, ZEL_RENDER_VIEW_BOTTOM, false, false, {}},
      {"red_cube_edges", kRedCube, ZEL_RENDER_VIEW_ISO, true, false, {}},
      {"face_colours", kFaceColours, ZEL_RENDER_VIEW_ISO, false, false, {}},
      {"concave_face", kConcave, ZEL_RENDER_VIEW_FRONT, false, false, {}},
      {"textured_quad", kTexturedQuad, ZEL_RENDER_VIEW_FRONT, false, false, {}},
      {"lines_and_points", kLinesAndPoints, ZEL_RENDER_VIEW_FRONT, false, false, {}},
      // Seen from a camera on +x looking back at the origin.
      {"camera", kFaceColours, ZEL_RENDER_VIEW_CAMERA, false, true, Camera(6, 0, 0, -1, 0, 0)},
      {"file_camera", kCameraInFile, ZEL_RENDER_VIEW_CAMERA, false, false, {}, true},
  };
  return cases;
}

int RenderCase(const SceneCase& c, ZelRenderImage* image) {
  // A writable array, because mkstemp replaces the X's in place.
  char path[] = "/tmp/zelvrml-render-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  close(fd);
  {
    // The inner scope closes the stream, flushing the text before the loader opens the file.
    std::ofstream out(path);
    out << c.vrml;
  }
  ZelVrmlLoadInfo info;
  Zel3DBagRep* root = ZelLoadVrmlWithInfo(path, &info);
  // Comes before the null check so that a failed load leaves no file behind.
  std::remove(path);
  if (!root) return -1;
  // Declared at function scope because settings.camera may point to it during the render.
  ZelRenderCamera fromFile;
  if (c.fileCamera && info.hasCamera) {
    fromFile.perspective = info.camera.perspective;
    for (int k = 0; k < 3; ++k) {
      fromFile.position[k] = info.camera.position[k];
      fromFile.direction[k] = info.camera.direction[k];
      fromFile.up[k] = info.camera.up[k];
    }
    fromFile.heightAngle = info.camera.heightAngle;
    fromFile.height = info.camera.height;
  }
  ZelRenderSettings settings;
  settings.width = kTestWidth;
  settings.height = kTestHeight;
  settings.view = c.view;
  settings.edges = c.edges;
  if (c.withCamera) settings.camera = &c.camera;
  if (c.fileCamera && info.hasCamera) settings.camera = &fromFile;
  ZelRep* reps[] = {root};
  const int result = ZelRenderReps(reps, 1, settings, image);
  root->Release();
  return result;
}

bool ReadPng(const std::string& path, ZelRenderImage* image) {
  png_image png;
  png = png_image{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set after the header is read, which fills in the file's own format. PNG_IMAGE_SIZE depends on
  // it: 96 x 72 pixels at 3 bytes give 20736.
  png.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means tightly packed rows. On failure the image already has its new size, so
  // callers must not use it after false.
  if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace render_test
