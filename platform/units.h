// Length units between the framework (millimetres) and VRML files (metres).
// The one place that reads the host's import-unit setting and the
// "ZelVrmlUnit" environment variable. Numbers are read and written without
// the C locale, so nothing here (nor anywhere in the library) touches it.
//
//   float toScene = ZelVrmlImportUnitFactor();
//   float toFile = ZelVrmlSaveUnitFactor();
#pragma once

#include "platform/api.h"

// Host import-unit codes (ZelSetVrmlImportUnit): 1 scales a loaded file by
// 10, 2 by 1000, every other code by 1.
enum {
  ZEL_VRML_IMPORT_UNIT_ONE = 0,
  ZEL_VRML_IMPORT_UNIT_TEN = 1,
  ZEL_VRML_IMPORT_UNIT_THOUSAND = 2
};

// The environment variable that, when exactly "mm", keeps the scene's own
// numbers on load and on save.
ZEL_PLATFORM_API extern const char kZelVrmlUnitVariable[];
ZEL_PLATFORM_API extern const char kZelVrmlUnitMillimetres[];

// True when "ZelVrmlUnit" is exactly "mm" (case-sensitive, whole value).
ZEL_PLATFORM_API bool ZelVrmlUnitIsMillimetres();

// Scale of a loaded file into the scene: by the import-unit setting, and 1
// whenever "ZelVrmlUnit" is "mm" (within a call with options: when the call
// keeps the file's units).
ZEL_PLATFORM_API float ZelVrmlImportUnitFactor();

// Scale of a scene into a saved file: 0.001 (framework millimetres to VRML
// metres), 1 when "ZelVrmlUnit" is "mm" (within a call with options: when
// the call keeps the scene's units).
ZEL_PLATFORM_API float ZelVrmlSaveUnitFactor();
