/*
 * Runs each saver and the renderer under the settings of one call, and turns a load's cameras and
 * lights into the forms that the glTF writer and the renderer take. Each wrapper builds a
 * CallScope from the options, then calls the plain entry point and returns its result unchanged.
 * The scope is a named local, so it lasts until the plain call has returned; a temporary would end
 * before that call began. The conversions copy field by field, except that a camera's name stays
 * borrowed.
 */
#include "export/save_options.h"

#include "export/save.h"
#include "formats/save_formats.h"

using zelvrml::settings::CallScope;

int ZelSaveVrmlWithOptions(ZelRep** reps, int count, ZelViewer* viewer,
                           const ZelUnicodeString& fileName, int saveEdges,
                           const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveVrml(reps, count, viewer, fileName, saveEdges);
}

int ZelSaveGltfWithOptions(ZelRep** reps, int count, ZelViewer* viewer,
                           const ZelUnicodeString& fileName, int flags,
                           const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveGltf(reps, count, viewer, fileName, flags);
}

int ZelSaveObjWithOptions(ZelRep** reps, int count, const ZelUnicodeString& fileName, int flags,
                          const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveObj(reps, count, fileName, flags);
}

int ZelSaveStlWithOptions(ZelRep** reps, int count, const ZelUnicodeString& fileName, int flags,
                          const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveStl(reps, count, fileName, flags);
}

int ZelSaveVrmlToOutputWithOptions(ZelRep** reps, int count, ZelViewer* viewer,
                                   ZelOutputFile* output, int saveEdges,
                                   const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveVrmlToOutput(reps, count, viewer, output, saveEdges);
}

int ZelSaveGlbToOutputWithOptions(ZelRep** reps, int count, ZelViewer* viewer,
                                  ZelOutputFile* output, int flags,
                                  const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveGlbToOutput(reps, count, viewer, output, flags);
}

int ZelSaveStlToOutputWithOptions(ZelRep** reps, int count, ZelOutputFile* output, int flags,
                                  const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelSaveStlToOutput(reps, count, output, flags);
}

int ZelRenderRepsWithOptions(ZelRep* const* reps, int count, const ZelRenderSettings& settings,
                             ZelRenderImage* image, const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelRenderReps(reps, count, settings, image);
}

// A shown camera goes first. With cameras A, B (shown) and C the order is B, A, C; with none shown
// it is the file's order, and when several are shown only the first of them moves.
std::vector<ZelSaveCamera> ZelSaveCamerasOf(const std::vector<ZelVrmlCamera>& cameras) {
  std::vector<const ZelVrmlCamera*> order;
  for (const ZelVrmlCamera& c : cameras)
    if (c.shown && order.empty()) order.push_back(&c);
  // The comparison is by address, so a camera equal to the shown one in every value is still kept.
  // With nothing shown, the first camera enters here as the front and the rest follow.
  for (const ZelVrmlCamera& c : cameras)
    if (order.empty() || &c != order.front()) order.push_back(&c);
  std::vector<ZelSaveCamera> out;
  out.reserve(order.size());
  for (const ZelVrmlCamera* c : order) {
    // Goes through ZelRenderCameraOf, so the glTF camera and the rendered one get the same values.
    const ZelRenderCamera placed = ZelRenderCameraOf(*c);
    ZelSaveCamera s;
    s.perspective = placed.perspective;
    for (int k = 0; k < 3; ++k) {
      s.position[k] = placed.position[k];
      s.direction[k] = placed.direction[k];
      s.up[k] = placed.up[k];
    }
    s.heightAngle = placed.heightAngle;
    s.height = placed.height;
    // Null stands for an unnamed camera. `order` holds pointers and not copies, so the characters
    // are those of the string in `cameras`.
    s.name = c->name.empty() ? nullptr : c->name.c_str();
    out.push_back(s);
  }
  return out;
}

ZelRenderCamera ZelRenderCameraOf(const ZelVrmlCamera& c) {
  ZelRenderCamera camera;
  camera.perspective = c.perspective;
  for (int k = 0; k < 3; ++k) {
    camera.position[k] = c.position[k];
    camera.direction[k] = c.direction[k];
    camera.up[k] = c.up[k];
  }
  camera.heightAngle = c.heightAngle;
  camera.height = c.height;
  return camera;
}

std::vector<ZelRenderLight> ZelRenderLightsOf(const std::vector<ZelVrmlLight>& lights) {
  std::vector<ZelRenderLight> out;
  for (const ZelVrmlLight& l : lights) {
    // Lights that are off are dropped, so an index into the result need not match one into
    // `lights`.
    if (!l.on) continue;
    ZelRenderLight r;
    // A type other than point and spot becomes directional.
    r.type = l.type == ZEL_VRML_LIGHT_POINT  ? ZEL_RENDER_LIGHT_POINT
             : l.type == ZEL_VRML_LIGHT_SPOT ? ZEL_RENDER_LIGHT_SPOT
                                             : ZEL_RENDER_LIGHT_DIRECTIONAL;
    r.intensity = l.intensity;
    for (int k = 0; k < 3; ++k) {
      r.colour[k] = l.colour[k];
      r.direction[k] = l.direction[k];
      r.location[k] = l.location[k];
    }
    r.cutOffAngle = l.cutOffAngle;
    r.dropOffRate = l.dropOffRate;
    out.push_back(r);
  }
  return out;
}
