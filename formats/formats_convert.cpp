// zelvrml_formats_convert [--separate-buffer] [--camera] IN.wrl OUT
//
// Loads a VRML 1.0 file (lenient profile, metres as in the tool) and writes
// OUT as glTF (.glb, .gltf), OBJ (.obj), STL (.stl) or PLY (.ply) by its
// extension; with --camera a glTF gets the file's camera (the viewer's when
// the file has none). A driver for the validation script and for trying the
// writers by hand.
// Exit status: 0 written, 1 not loaded or not written, 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/save_formats.h"
#include "import/load.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/units.h"
#include "platform/viewer.h"

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int flags = 0;
  bool camera = false;
  int at = 1;
  for (; at < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
    if (std::strcmp(argv[at], "--separate-buffer") == 0)
      flags |= ZEL_GLTF_SEPARATE_BUFFER;
    else if (std::strcmp(argv[at], "--camera") == 0)
      camera = true;
    else
      break;
  }
  if (argc - at != 2) {
    std::fprintf(stderr, "usage: zelvrml_formats_convert [--separate-buffer] [--camera] IN OUT\n");
    return 2;
  }
  const std::string out = argv[at + 1];
  // Files in metres, the scene in millimetres, as the tool reads them.
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_THOUSAND);
  ZelVrmlLoadInfo info;
  Zel3DBagRep* root = ZelLoadVrmlWithInfo(argv[at], &info);
  if (!root) return 1;
  ZelSaveCamera fileCamera;
  const bool hasFileCamera = camera && info.hasCamera;
  if (hasFileCamera) {
    fileCamera.perspective = info.camera.perspective;
    for (int k = 0; k < 3; ++k) {
      fileCamera.position[k] = info.camera.position[k];
      fileCamera.direction[k] = info.camera.direction[k];
      fileCamera.up[k] = info.camera.up[k];
    }
    fileCamera.heightAngle = info.camera.heightAngle;
    fileCamera.height = info.camera.height;
  }
  ZelRep* reps[] = {root};
  int failed;
  ZelViewer viewer;
  if (EndsWith(out, ".obj")) {
    failed = ZelSaveObj(reps, 1, ZelUnicodeString(out), 0);
  } else if (EndsWith(out, ".stl")) {
    failed = ZelSaveStl(reps, 1, ZelUnicodeString(out), 0);
    if (!failed && ZelStlLastSkippedCount() > 0)
      std::fprintf(stderr, "%lld line segments and points left out (STL holds triangles only)\n",
                   ZelStlLastSkippedCount());
  } else if (EndsWith(out, ".ply")) {
    failed = ZelSavePly(reps, 1, ZelUnicodeString(out), 0);
  } else {
    failed = ZelSaveGltfWithCameras(reps, 1, camera ? &viewer : nullptr,
                                    hasFileCamera ? &fileCamera : nullptr, hasFileCamera ? 1 : 0,
                                    ZelUnicodeString(out), flags);
  }
  root->Release();
  if (failed) std::fprintf(stderr, "%s: not written: %s\n", out.c_str(), ZelSaveFormatsLastError());
  return failed ? 1 : 0;
}
