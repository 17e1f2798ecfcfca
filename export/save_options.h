// The savers and the renderer with the settings of one call: each installs
// the options (platform/settings.h) for its duration on the calling thread
// and runs the plain entry point, so that calls on different threads may use
// different settings at once. Null options: the process-wide values.
//
//   ZelVrmlWriteOptions options;
//   ZelInitVrmlWriteOptions(&options);
//   options.keepSceneUnits = 1;
//   int failed = ZelSaveGltfWithOptions(reps, 1, nullptr, ZelUnicodeString("a.glb"), 0, &options);
//
// Results, ownership and messages are those of the plain entry points
// (export/save.h, formats/save_formats.h, render/render.h).
#pragma once

#include <vector>

#include "formats/save_formats.h"
#include "import/load.h"
#include "platform/api.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "render/render.h"

class ZelOutputFile;
class ZelRep;
class ZelViewer;

extern "C" ZEL_VRML_API int ZelSaveVrmlWithOptions(ZelRep** reps, int count, ZelViewer* viewer,
                                                   const ZelUnicodeString& fileName, int saveEdges,
                                                   const ZelVrmlWriteOptions* options);
extern "C" ZEL_VRML_API int ZelSaveGltfWithOptions(ZelRep** reps, int count, ZelViewer* viewer,
                                                   const ZelUnicodeString& fileName, int flags,
                                                   const ZelVrmlWriteOptions* options);
extern "C" ZEL_VRML_API int ZelSaveObjWithOptions(ZelRep** reps, int count,
                                                  const ZelUnicodeString& fileName, int flags,
                                                  const ZelVrmlWriteOptions* options);
extern "C" ZEL_VRML_API int ZelSaveStlWithOptions(ZelRep** reps, int count,
                                                  const ZelUnicodeString& fileName, int flags,
                                                  const ZelVrmlWriteOptions* options);

// Into an output file the caller opened; no commit (see the plain forms).
extern "C" ZEL_VRML_API int ZelSaveVrmlToOutputWithOptions(ZelRep** reps, int count,
                                                           ZelViewer* viewer, ZelOutputFile* output,
                                                           int saveEdges,
                                                           const ZelVrmlWriteOptions* options);
extern "C" ZEL_VRML_API int ZelSaveGlbToOutputWithOptions(ZelRep** reps, int count,
                                                          ZelViewer* viewer, ZelOutputFile* output,
                                                          int flags,
                                                          const ZelVrmlWriteOptions* options);
extern "C" ZEL_VRML_API int ZelSaveStlToOutputWithOptions(ZelRep** reps, int count,
                                                          ZelOutputFile* output, int flags,
                                                          const ZelVrmlWriteOptions* options);

ZEL_VRML_API int ZelRenderRepsWithOptions(ZelRep* const* reps, int count,
                                          const ZelRenderSettings& settings, ZelRenderImage* image,
                                          const ZelVrmlWriteOptions* options);

// The load's cameras and lights (ZelVrmlLoadInfo) in the terms of the glTF
// writer and the renderer, in the scene's coordinates.
// The cameras in the order glTF readers take them: the view the file shows
// first, then the others in file order. The names point into `cameras`,
// which must outlive the result.
ZEL_VRML_API std::vector<ZelSaveCamera> ZelSaveCamerasOf(const std::vector<ZelVrmlCamera>& cameras);
ZEL_VRML_API ZelRenderCamera ZelRenderCameraOf(const ZelVrmlCamera& camera);
// The lights that are on. A VRML 1.0 light lights only what follows it within
// its Separator; a picture lights the whole scene with every one.
ZEL_VRML_API std::vector<ZelRenderLight> ZelRenderLightsOf(const std::vector<ZelVrmlLight>& lights);
