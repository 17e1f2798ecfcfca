// Writers of glTF 2.0, Wavefront OBJ, binary STL and binary PLY for the
// framework's reps.
//
//   ZelRep* reps[] = {root};
//   int failed = ZelSaveGltf(reps, 1, viewer, ZelUnicodeString("scene.glb"), 0);
//   failed = ZelSaveObj(reps, 1, ZelUnicodeString("scene.obj"), 0);
//   failed = ZelSaveStl(reps, 1, ZelUnicodeString("scene.stl"), 0);
//   failed = ZelSavePly(reps, 1, ZelUnicodeString("scene.ply"), 0);
//   if (failed) report(ZelSaveFormatsLastError());
//   if (!failed && ZelStlLastSkippedCount() > 0) { /* lines and points left out */ }
//
// All of them take the reps as ZelSaveVrml does (an array of `count`
// entries, null entries skipped, a ZelPmxRep's children prepared first) and
// show the scene as a viewer would: bag matrices applied, the first level of
// a level-of-detail rep, no-show reps and faces left out, spheres, cones,
// cylinders and curved pipes through their tessellation, lines, polylines and
// edges as line segments, markers as points. Lengths are multiplied by the
// save's unit factor (0.001: framework millimetres to metres, 1 when the
// environment variable "ZelVrmlUnit" is exactly "mm"), as in a VRML save;
// glTF is always in metres (a thousandth more for "mm"). With
// ZelSetVrmlSaveUpAxis(ZEL_VRML_UP_Z) a Z-up scene is turned to Y-up (a
// quarter turn about x) on the root. Per-vertex colours of the reps (vertex
// buffers, lines, markers) are written where the format holds them, unless
// a colour is imposed from above. The reps' names name what the formats
// can name.
//
// Before writing, the triangles, segments and points a save writes are
// counted (with every place of a shared part for the world-space formats,
// each mesh once for glTF) against the budgets of platform/settings.h, and
// every byte written counts against the output byte budget.
//
// Result: 0 when every file was written; 1 when nothing could be written (the
// target cannot be opened, a side file cannot be written, a budget or the
// format's own limit is exceeded, memory ran out), and the target is then
// left as it was; ZelSaveFormatsLastError() says which. The reps and the
// viewer stay the caller's. The output is deterministic: the same scene gives
// the same bytes.
//
// Side files (an OBJ's .mtl and images, a .gltf's .bin) go beside the file
// actually written (through a symbolic link: beside what it points to). A
// side file never replaces a file of its name that an earlier save of the
// same target did not write (the replaced target names its own): it is given
// a free name instead ("scene_2.mtl"), with a warning, and the reference says
// so. A name with a line break, which an OBJ's mtllib line cannot hold, is
// refused for OBJ.
//
// glTF 2.0: a name ending in ".gltf" (any case) gives JSON with the buffer
// embedded as a base64 data URI, or, with ZEL_GLTF_SEPARATE_BUFFER, written
// beside it as <name without .gltf>.bin; any other name gives binary glTF
// (.glb, one buffer). Bags become nodes with their placement (a placement
// with skewed axes is applied to the geometry below it instead), the root
// node carries the unit scale (one scale: a single top bag's uniform scale,
// as a load's unit gives it, is folded into it, and none is written when the
// two cancel), and a rep shown in several places is one mesh referenced by
// several nodes; meshes of equal content (the same vertices, indices and
// materials, as a load gives for a part it converts again) are written once.
// Nodes, meshes and materials carry the reps' names and material names.
// Faces give indexed triangle primitives with POSITION, NORMAL, COLOR_0 for
// per-vertex colours and, on textured reps, TEXCOORD_0, one primitive per
// distinct colour of the rep and one material per distinct colour in the
// file; lines give LINES and markers POINTS primitives (unlit materials). An
// RGB(A) texture replaces the diffuse colour, an intensity texture modulates
// it. Texture images are embedded (the original JPEG file when the pixels
// came from it unchanged, PNG otherwise) with a sampler that follows the wrap
// modes. ZelSaveGltfWithCameras writes the scene's cameras, each on its own
// node; otherwise the viewer, when given, becomes a perspective camera on its
// own node.
//
// OBJ: the .obj (world-space v, vn, vt, f, l and p lines, "v x y z r g b"
// where vertices carry colours, "o"/"g" with the name of what is shown, one
// usemtl per distinct material) and the .mtl beside it (same name with
// ".mtl"; materials named after the reps' material names, made unique, else
// material<N>), texture images written beside as <stem>_texture<N>.png or
// .jpg and named in map_Kd (Kd 1 1 1 under an RGB(A) texture).
//
// STL: binary, world-space triangles with facet normals. Lines and points
// cannot be shown in STL and are left out; ZelStlLastSkippedCount() then
// gives how many segments and points the last ZelSaveStl call of the
// thread left out.
#pragma once

#include <string>

#include "platform/api.h"
#include "platform/system.h"

class ZelOutputFile;
class ZelRep;
class ZelViewer;

// Flags of ZelSaveGltf.
enum {
  // .gltf only: the buffer is written beside the JSON as a .bin file instead
  // of being embedded as a data URI.
  ZEL_GLTF_SEPARATE_BUFFER = 1
};

extern "C" ZEL_VRML_API int ZelSaveGltf(ZelRep** reps, int count, ZelViewer* viewer,
                                        const ZelUnicodeString& fileName, int flags);
// `flags` is reserved (0).
extern "C" ZEL_VRML_API int ZelSaveObj(ZelRep** reps, int count, const ZelUnicodeString& fileName,
                                       int flags);
// `flags` is reserved (0).
extern "C" ZEL_VRML_API int ZelSaveStl(ZelRep** reps, int count, const ZelUnicodeString& fileName,
                                       int flags);
// The single-file formats into an output file the caller opened (standard
// output, say): binary glTF and STL, as the calls above write them. They do
// not commit: the caller calls Commit() when the result is 0 and Discard()
// otherwise.
//
//   ZelOutputFile out;
//   if (!out.Open("-", true)) fail(out.ErrorText());
//   if (ZelSaveGlbToOutput(reps, n, nullptr, &out, 0) != 0 || !out.Commit()) fail(...);
extern "C" ZEL_VRML_API int ZelSaveGlbToOutput(ZelRep** reps, int count, ZelViewer* viewer,
                                               ZelOutputFile* output, int flags);
extern "C" ZEL_VRML_API int ZelSaveStlToOutput(ZelRep** reps, int count, ZelOutputFile* output,
                                               int flags);

// PLY: binary little-endian, world-space: one vertex element (x, y, z,
// nx, ny, nz as floats, red, green, blue, alpha as bytes: the per-vertex
// colours where the reps carry them, else the face's colour), the faces
// (triangles, as a list of vertex indices) and the edges (vertex1, vertex2)
// of lines; points are vertices that no face or edge uses. A mesh shown
// twice at the same place is written once. `flags` is reserved (0).
extern "C" ZEL_VRML_API int ZelSavePly(ZelRep** reps, int count, const ZelUnicodeString& fileName,
                                       int flags);
extern "C" ZEL_VRML_API int ZelSavePlyToOutput(ZelRep** reps, int count, ZelOutputFile* output,
                                               int flags);

// A camera of the scene for glTF, in the reps' world coordinates (after
// every bag matrix, before the save's unit scale), as a load reports it.
struct ZelSaveCamera {
  bool perspective = true;
  float position[3] = {0, 0, 1};    // the eye
  float direction[3] = {0, 0, -1};  // where it looks
  float up[3] = {0, 1, 0};          // made square to the direction
  float heightAngle = 0.785398f;    // perspective: vertical field of view, radians
  float height = 2;                 // orthographic: visible height
  const char* name = nullptr;       // optional
};

// ZelSaveGltf with the scene's cameras: each becomes a glTF camera on its
// own node, in the given order (a reader takes the first as the default
// view); the viewer's camera is added after them only when `cameraCount` is
// 0. `cameras` may be null when `cameraCount` is 0.
extern "C" ZEL_VRML_API int ZelSaveGltfWithCameras(ZelRep** reps, int count, ZelViewer* viewer,
                                                   const ZelSaveCamera* cameras, int cameraCount,
                                                   const ZelUnicodeString& fileName, int flags);

// Why the calling thread's last save by one of the calls above failed, in
// words ("" after a save that succeeded): the target that cannot be opened
// and the system's reason, a budget exceeded and the setting that raises it,
// a format's own limit, memory. The text is also reported as an error
// message to the host's handler (see platform/messages.h); with no handler
// nothing is printed. Valid until the thread's next save.
extern "C" ZEL_VRML_API const char* ZelSaveFormatsLastError();

// What a save in `format` ("wrl", "glb", "gltf", "obj", "stl" or "ply")
// would get from the scene. True when it gets something to write; false
// when it gets nothing, with `message` (when not null) set to
// "nothing to write: ..." naming what the scene holds, e.g.
// "nothing to write: the scene holds 4 line segments and 2 points, and STL
// holds only triangles". An unknown format gets false and a message too.
ZEL_VRML_API bool ZelSceneHasContentFor(ZelRep** reps, int count, const char* format,
                                        std::string* message);

// Line segments and points that the last STL save of the calling thread
// left out (0 after a save without any, and after a failed save); saves on
// other threads do not change it.
extern "C" ZEL_VRML_API long long ZelStlLastSkippedCount();
