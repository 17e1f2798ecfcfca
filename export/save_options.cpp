#include "export/save_options.h"

#include <mutex>

#include "export/save.h"
#include "formats/save_formats.h"

using zel_settings::CallScope;

namespace {
// STL saves keep a process-wide count of what they left out
// (ZelStlLastSkippedCount): saves through these entries take turns, so
// that the count is never written by two at once.
std::mutex& stlMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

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
  std::lock_guard<std::mutex> turn(stlMutex());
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
  std::lock_guard<std::mutex> turn(stlMutex());
  return ZelSaveStlToOutput(reps, count, output, flags);
}

int ZelRenderRepsWithOptions(ZelRep* const* reps, int count, const ZelRenderSettings& settings,
                             ZelRenderImage* image, const ZelVrmlWriteOptions* options) {
  CallScope call(options);
  return ZelRenderReps(reps, count, settings, image);
}
