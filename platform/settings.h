// Process-wide settings of the VRML import and export, set by the host.
//
//   ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);  // read what can be read
//   Zel3DBagRep* root = ZelLoadVrml("model.wrl");
//
// Every setting keeps its value until it is set again; none is read from the
// environment. They are the process-wide defaults: a setter must not run
// while a load, save or render runs on another thread. Calls that must
// differ from them (loads with their own profile on several threads) take
// their options explicitly, see ZelVrmlReadOptions and ZelVrmlWriteOptions
// at the end of this header.
#pragma once

#include "platform/api.h"
#include "platform/messages.h"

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

// ---------------------------------------------------------------- per call
//
// Options of one call, for hosts that load, save or render on several
// threads at once or with settings of their own per call:
//
//   ZelVrmlReadOptions options;
//   ZelInitVrmlReadOptions(&options);         // the process-wide values
//   options.profile = ZEL_VRML_PROFILE_LENIENT;
//   ZelVrmlLoadInfo info;
//   Zel3DBagRep* root = ZelLoadVrmlWithOptions("in.wrl", &options, &info);
//
// While such a call runs, every setting read on its thread is the call's
// value; other threads keep theirs. Plain C structs: a host fills every field
// through the init function first, which also sets structSize (a struct
// from an older header, with a smaller structSize, keeps the process-wide
// values for the fields it lacks). Values out of range are read as the
// setters read them. The message handler, when not null, receives every
// message of the call (and nothing else does: no default output, and the
// process-wide handler is not called); null keeps the process-wide path.

struct ZelVrmlReadOptions {
  unsigned structSize;           // sizeof(ZelVrmlReadOptions)
  int profile;                   // ZEL_VRML_PROFILE_EXACT or _LENIENT
  int unit;                      // import-unit code (ZelSetVrmlImportUnit)
  int keepFileUnits;             // non-zero: scale 1 (as "ZelVrmlUnit" = "mm")
  float creaseAngle;             // radians, for face sets without ShapeHints
  unsigned long long gzipLimit;  // bytes one load may decompress, 0 the built-in rule
  long long texturePixelLimit;   // largest texture image, pixels
  long long texturePixelBudget;  // texture pixels one load may decode
  long long glyphBudget;
  long long triangleBudget;
  long long segmentBudget;
  long long pointBudget;
  int importThreads;
  ZelVrmlMessageHandlerEx messageHandler;  // null: the process-wide path
  void* messageContext;
};

struct ZelVrmlWriteOptions {
  unsigned structSize;  // sizeof(ZelVrmlWriteOptions)
  int keepSceneUnits;   // non-zero: no millimetre-to-metre scale (as "ZelVrmlUnit" = "mm")
  int textureFiles;     // VRML saves: texture images as files beside the output
  int saveNames;        // VRML saves: the reps' names as DEF names
  int upAxis;           // ZEL_VRML_UP_Y or ZEL_VRML_UP_Z
  long long outputByteBudget;
  long long triangleBudget;
  long long segmentBudget;
  long long pointBudget;
  long long renderPixelLimit;              // renders: the largest picture, pixels
  ZelVrmlMessageHandlerEx messageHandler;  // null: the process-wide path
  void* messageContext;
};

// Fill every field with the current process-wide value (the environment's
// "ZelVrmlUnit" included) and set structSize. Null is ignored.
extern "C" ZEL_PLATFORM_API void ZelInitVrmlReadOptions(ZelVrmlReadOptions* options);
extern "C" ZEL_PLATFORM_API void ZelInitVrmlWriteOptions(ZelVrmlWriteOptions* options);

// For the library's own entry points.
namespace zel_settings {

struct CallState;

// Installs the settings of one call on the calling thread for its lifetime:
// every getter above then gives the call's value, and messages take the
// call's path (platform/messages.h). Scopes nest; an inner scope without
// options of its own keeps the values of the one around it, so a call made
// inside another (a save inside a render, an inline inside a load) uses the
// outer call's settings. A scope made with null options takes the
// process-wide values at that moment.
class ZEL_PLATFORM_API CallScope {
 public:
  explicit CallScope(const ZelVrmlReadOptions* read);
  explicit CallScope(const ZelVrmlWriteOptions* write);
  // Adopts the call of another thread (for worker threads of one call): the
  // same values and message path. `call` may be null (process-wide values).
  explicit CallScope(const CallState* call);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CallState* own_;
  const CallState* previous_;
};

// The call running on this thread, or null; hand it to CallScope on a
// worker thread so that the worker reads the same settings.
ZEL_PLATFORM_API const CallState* CurrentCall();

// The call's factor switches: 1 when the call keeps the file's (load) or
// the scene's (save) numbers; -1 when no call is running (the environment
// decides).
ZEL_PLATFORM_API int CallKeepsFileUnits();
ZEL_PLATFORM_API int CallKeepsSceneUnits();

// Bytes that the gzip inputs of the running call decompressed so far, over
// all its files (0 outside a call), and the count of one more input.
ZEL_PLATFORM_API unsigned long long CallGzipBytes();
ZEL_PLATFORM_API void AddCallGzipBytes(unsigned long long bytes);

}  // namespace zel_settings
