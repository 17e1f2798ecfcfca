// Length units between the framework (millimetres) and VRML files (metres),
// and the numeric-locale guard of loads and saves. The one place that reads
// the host's import-unit setting and the "ZelVrmlUnit" environment variable.
//
//   ZelNumericLocaleGuard locale;          // "C" numbers until the scope ends
//   float toScene = ZelVrmlImportUnitFactor();
//   float toFile = ZelVrmlSaveUnitFactor();
#pragma once

#include <string>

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
// whenever "ZelVrmlUnit" is "mm".
ZEL_PLATFORM_API float ZelVrmlImportUnitFactor();

// Scale of a scene into a saved file: 0.001 (framework millimetres to VRML
// metres), 1 when "ZelVrmlUnit" is "mm".
ZEL_PLATFORM_API float ZelVrmlSaveUnitFactor();

// Switches the numeric locale to "C" for its lifetime and restores the
// caller's locale on every path out of the scope.
class ZEL_PLATFORM_API ZelNumericLocaleGuard {
 public:
  ZelNumericLocaleGuard();
  ~ZelNumericLocaleGuard();
  ZelNumericLocaleGuard(const ZelNumericLocaleGuard&) = delete;
  ZelNumericLocaleGuard& operator=(const ZelNumericLocaleGuard&) = delete;

 private:
  std::string saved_;
  bool hasSaved_ = false;
};
