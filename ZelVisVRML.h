// ZelVisVRML: VRML 1.0 import and export for the framework's reps.
//
//   #include "ZelVisVRML.h"
//   ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);  // optional: read what can be read
//   Zel3DBagRep* root = ZelLoadVrml("in.wrl");         // null on failure
//   ZelRep* reps[] = {root};
//   int failed = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString("out.wrl"), 0);
//   failed = ZelSaveGltf(reps, 1, nullptr, ZelUnicodeString("out.glb"), 0);
//   root->Release();
//
// One header for hosts: the load and save entry points, the other writers
// (glTF, OBJ, STL), the renderer, the settings and the message path, and the
// framework classes they take and return (reps, viewer, strings). The
// parser's classes, for hosts that walk a parsed node graph, have their own
// headers under parser/.
#pragma once

#include "export/output_file.h"
#include "export/save.h"
#include "formats/save_formats.h"
#include "import/load.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/viewer.h"
#include "render/render.h"
