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

// Budgets on what one load, save or render may expand a scene to, counted
// with every use of a shared part: triangles, line segments, points, and the
// bytes one save may write. Past a budget the call fails with a message that
// names the budget and the setting that raises it. Values below 1 restore
// the defaults, which are far above any real file.
enum : long long {
  ZEL_VRML_DEFAULT_TRIANGLE_BUDGET = 500LL * 1000 * 1000,
  ZEL_VRML_DEFAULT_SEGMENT_BUDGET = 500LL * 1000 * 1000,
  ZEL_VRML_DEFAULT_POINT_BUDGET = 500LL * 1000 * 1000,
  ZEL_VRML_DEFAULT_OUTPUT_BYTE_BUDGET = 64LL * 1024 * 1024 * 1024,
};
extern "C" ZEL_PLATFORM_API void ZelSetVrmlTriangleBudget(long long triangles);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlTriangleBudget();
extern "C" ZEL_PLATFORM_API void ZelSetVrmlSegmentBudget(long long segments);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlSegmentBudget();
extern "C" ZEL_PLATFORM_API void ZelSetVrmlPointBudget(long long points);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlPointBudget();
extern "C" ZEL_PLATFORM_API void ZelSetVrmlOutputByteBudget(long long bytes);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlOutputByteBudget();

// Total texture pixels one load may decode (each distinct image counted
// once); past it further textures give a warning and no image. Values below
// 1 restore the default.
enum : long long { ZEL_VRML_DEFAULT_TEXTURE_PIXEL_BUDGET = 512LL * 1000 * 1000 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlTexturePixelBudget(long long pixels);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlTexturePixelBudget();

// Glyphs one load may place for its texts; past it the text is cut with a
// warning. Values below 1 restore the default.
enum : long long { ZEL_VRML_DEFAULT_GLYPH_BUDGET = 10LL * 1000 * 1000 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlGlyphBudget(long long glyphs);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlGlyphBudget();

// Largest picture a render may make, in pixels (width x height); a larger
// size is refused with a message. Values below 1 restore the default.
enum : long long { ZEL_VRML_DEFAULT_RENDER_PIXEL_LIMIT = 64LL * 1024 * 1024 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlRenderPixelLimit(long long pixels);
extern "C" ZEL_PLATFORM_API long long ZelGetVrmlRenderPixelLimit();

// Threads that build a load's face sets: 1 (the default) builds them on the
// caller's thread; more hand them to that many workers. The scene is the same
// either way. Values below 1 restore the default.
extern "C" ZEL_PLATFORM_API void ZelSetVrmlImportThreads(int threads);
extern "C" ZEL_PLATFORM_API int ZelGetVrmlImportThreads();

// Non-zero: a VRML save writes the reps' own names as DEF names (made unique
// and valid); 0 (the default) numbers them as before.
extern "C" ZEL_PLATFORM_API void ZelSetVrmlSaveNames(int names);
extern "C" ZEL_PLATFORM_API int ZelGetVrmlSaveNames();

// The up axis of the scenes saved: ZEL_VRML_UP_Y (the default, VRML's own)
// or ZEL_VRML_UP_Z, which turns a Z-up model to Y-up on the saved root.
enum { ZEL_VRML_UP_Y = 0, ZEL_VRML_UP_Z = 1 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlSaveUpAxis(int axis);
extern "C" ZEL_PLATFORM_API int ZelGetVrmlSaveUpAxis();

// Font files for text, by family (FontStyle's SERIF, SANS, TYPEWRITER) and
// style bits (BOLD, ITALIC): a host's own file replaces the one found on the
// system. The path is copied; null or "" removes it. Get gives null when none.
enum { ZEL_VRML_FONT_SERIF = 0, ZEL_VRML_FONT_SANS = 1, ZEL_VRML_FONT_TYPEWRITER = 2 };
enum { ZEL_VRML_FONT_BOLD = 1, ZEL_VRML_FONT_ITALIC = 2 };
extern "C" ZEL_PLATFORM_API void ZelSetVrmlFontFile(int family, int style, const char* path);
extern "C" ZEL_PLATFORM_API const char* ZelGetVrmlFontFile(int family, int style);
