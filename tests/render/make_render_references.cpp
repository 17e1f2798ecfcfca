// Writes the reference pictures of the renderer's tests into the folder
// given as the only argument. Run by scripts/make_render_references.sh only,
// after a deliberate change of the renderer's output; never by the tests.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/render/support_render.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int failed = 0;
  for (const render_test::SceneCase& c : render_test::Cases()) {
    ZelRenderImage image;
    std::vector<unsigned char> png;
    if (render_test::RenderCase(c, &image) != ZEL_RENDER_OK || !ZelEncodeRenderPng(image, &png)) {
      std::fprintf(stderr, "%s: not rendered\n", c.name);
      failed = 1;
      continue;
    }
    const std::string path = std::string(argv[1]) + "/" + c.name + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      failed = 1;
    }
  }
  return failed;
}
