/*
 * Keeps the VRML import and export settings in file-local variables, reached through pairs of
 * getters and setters. There is no locking here; a setter takes effect for whoever calls the
 * getter next.
 */
#include "platform/settings.h"

namespace {
int gImportUnit = 0;
float gImportCreaseAngle = 0.5f;
int gImportProfile = ZEL_VRML_PROFILE_EXACT;
unsigned long long gGzipLimit = 0;
long long gTexturePixelLimit = ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT;
int gSaveTextureFiles = 0;
}  // namespace

int ZelGetVrmlImportUnit() { return gImportUnit; }
void ZelSetVrmlImportUnit(int unit) { gImportUnit = unit; }
float ZelGetVrmlImportCreaseAngle() { return gImportCreaseAngle; }
void ZelSetVrmlImportCreaseAngle(float radians) { gImportCreaseAngle = radians; }

void ZelSetVrmlImportProfile(int profile) {
  // An unknown value leaves the current profile in place, so the getter can return only these two
  // constants.
  if (profile == ZEL_VRML_PROFILE_EXACT || profile == ZEL_VRML_PROFILE_LENIENT)
    gImportProfile = profile;
}
int ZelGetVrmlImportProfile() { return gImportProfile; }

void ZelSetVrmlGzipLimit(unsigned long long bytes) { gGzipLimit = bytes; }
unsigned long long ZelGetVrmlGzipLimit() { return gGzipLimit; }

void ZelSetVrmlTexturePixelLimit(long long pixels) {
  // Zero and negative limits select the default: -5 stores 64,000,000, while 1 is kept.
  gTexturePixelLimit = pixels < 1 ? ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT : pixels;
}
long long ZelGetVrmlTexturePixelLimit() { return gTexturePixelLimit; }

void ZelSetVrmlSaveTextureFiles(int files) { gSaveTextureFiles = files != 0; }
int ZelGetVrmlSaveTextureFiles() { return gSaveTextureFiles; }
