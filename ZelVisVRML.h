// ZelVisVRML: VRML 1.0 import and export for the framework's reps.
//
//   #include "ZelVisVRML.h"
//   Zel3DBagRep* root = ZelLoadVrml("in.wrl");         // null on failure
//   ZelRep* reps[] = {root};
//   int failed = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString("out.wrl"), 0);
//   root->Release();
//
// One header for hosts: the two entry points and the framework classes they
// take and return (reps, viewer, strings). The parser and writer classes have
// their own headers under parser/ and export/.
#pragma once

#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "platform/system.h"
#include "platform/viewer.h"
