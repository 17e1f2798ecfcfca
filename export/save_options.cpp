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
