/*
 * Chooses the length factors for loading and saving. A setting of the running call decides first,
 * the environment variable only when the call leaves it open, and the host's import-unit code
 * last, on loads alone.
 */
#include "platform/units.h"

#include <cstring>

#include "platform/settings.h"
#include "platform/system.h"

const char kZelVrmlUnitVariable[] = "ZelVrmlUnit";
const char kZelVrmlUnitMillimetres[] = "mm";

namespace {
constexpr float kFactorOne = 1.0f;
constexpr float kFactorTen = 10.0f;
constexpr float kFactorThousand = 1000.0f;
constexpr float kSceneMillimetresToFileMetres = 0.001f;
}  // namespace

bool ZelVrmlUnitIsMillimetres() {
  const char* value = ZelGetEnv(kZelVrmlUnitVariable);
  // The whole value, compared as strings so that a shorter value is never
  // read past its end.
  return value != nullptr && std::strcmp(value, kZelVrmlUnitMillimetres) == 0;
}

float ZelVrmlImportUnitFactor() {
  // Above zero keeps the file's numbers, below zero asks the environment variable, and zero goes
  // straight to the import-unit code, where code 2 turns 1.5 into 1500.
  const int keep = zel_settings::CallKeepsFileUnits();
  if (keep > 0 || (keep < 0 && ZelVrmlUnitIsMillimetres())) return kFactorOne;
  switch (ZelGetVrmlImportUnit()) {
    case ZEL_VRML_IMPORT_UNIT_TEN:
      return kFactorTen;
    case ZEL_VRML_IMPORT_UNIT_THOUSAND:
      return kFactorThousand;
    default:
      return kFactorOne;
  }
}

float ZelVrmlSaveUnitFactor() {
  const int keep = zel_settings::CallKeepsSceneUnits();
  return keep > 0 || (keep < 0 && ZelVrmlUnitIsMillimetres()) ? kFactorOne
                                                              : kSceneMillimetresToFileMetres;
}
