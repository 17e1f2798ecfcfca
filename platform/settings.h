// Process-wide settings of the VRML import and export, set by the host.
//
//   ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);  // read what can be read
//   Zel3DBagRep* root = ZelLoadVrml("model.wrl");
//
// Every setting keeps its value until it is set again; none is read from the
// environment. Like loads and saves, they must not change while a load or a
// save runs on another thread.
#pragma once

#include "platform/api.h"

// Length unit code of the host (0 metres, 1 centimetres, 2 millimetres; the
// import reads 1 as x10 and 2 as x1000) and the default crease angle in
// radians of face sets without ShapeHints.
extern "C" ZEL_PLATFORM_API int ZelGetVrmlImportUnit();
extern "C" ZEL_PLATFORM_API void ZelSetVrmlImportUnit(int unit);
extern "C" ZEL_PLATFORM_API float ZelGetVrmlImportCreaseAngle();
extern "C" ZEL_PLATFORM_API void ZelSetVrmlImportCreaseAngle(float radians);

// Reading profile. The exact profile (the default) reads VRML 1.0 as
// specified and fails on anything it does not define; the lenient profile
// skips or reads what real files add, with a warning for each deviation.
// Other values are ignored.
enum { ZEL_VRML_PROFILE_EXACT = 0, ZEL_VRML_PROFILE_LENIENT = 1 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlImportProfile(int profile);
extern "C" ZEL_PLATFORM_API int ZelGetVrmlImportProfile();

// Largest number of bytes a gzip-compressed input may decompress to; a
// larger stream fails the load. 0 (the default) means the built-in rule: at
// most 4 GiB and, for a source of known size (a regular file or memory), at
// most 256 times that size, but never below 64 MiB.
extern "C" ZEL_PLATFORM_API void ZelSetVrmlGzipLimit(unsigned long long bytes);
extern "C" ZEL_PLATFORM_API unsigned long long ZelGetVrmlGzipLimit();

// Largest texture image, in pixels (width x height), that is decoded; a
// larger one gives a warning and no texture. Default 64 million; values
// below 1 restore the default.
enum : long long { ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT = 64LL * 1000 * 1000 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlTexturePixelLimit(long long pixels);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlTexturePixelLimit();

// How a VRML save writes texture images: 0 (the default) inline as SFImage
// values, non-zero as image files beside the output named in `filename`.
extern "C" ZEL_PLATFORM_API void ZelSetVrmlSaveTextureFiles(int files);
extern "C" ZEL_PLATFORM_API int ZelGetVrmlSaveTextureFiles();
