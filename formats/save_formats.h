// Writers of glTF 2.0, Wavefront OBJ and binary STL for the framework's reps.
//
//   ZelRep* reps[] = {root};
//   int failed = ZelSaveGltf(reps, 1, viewer, ZelUnicodeString("scene.glb"), 0);
//   failed = ZelSaveObj(reps, 1, ZelUnicodeString("scene.obj"), 0);
//   failed = ZelSaveStl(reps, 1, ZelUnicodeString("scene.stl"), 0);
//   if (!failed && ZelStlLastSkippedCount() > 0) { /* lines and points left out */ }
//
// All three take the reps as ZelSaveVrml does (an array of `count` entries,
// null entries skipped, a ZelPmxRep's children prepared first) and show the
// scene as a viewer would: bag matrices applied, the first level of a
// level-of-detail rep, no-show reps and faces left out, spheres, cones,
// cylinders and curved pipes through their tessellation, lines, polylines and
// edges as line segments, markers as points. Lengths are multiplied by the
// save's unit factor (0.001: framework millimetres to metres, 1 when the
// environment variable "ZelVrmlUnit" is exactly "mm"), as in a VRML save.
//
// Result: 0 when every file was written; 1 when nothing could be written
// (the target cannot be opened, a side file cannot be written, or the scene
// is too large for the format), and the target is then left as it was. The
// reps and the viewer stay the caller's. The output is deterministic: the
// same scene gives the same bytes.
//
// glTF 2.0: a name ending in ".gltf" (any case) gives JSON with the buffer
// embedded as a base64 data URI, or, with ZEL_GLTF_SEPARATE_BUFFER, written
// beside it as <name without .gltf>.bin; any other name gives binary glTF
// (.glb, one buffer). Bags become nodes with their placement (a placement
// with skewed axes is applied to the geometry below it instead), the root
// node carries the unit scale, and a rep shown in several places is one mesh
// referenced by several nodes. Faces give indexed triangle primitives with
// POSITION, NORMAL and, on textured reps, TEXCOORD_0, one primitive per
// distinct colour of the rep and one material per distinct colour in the
// file; lines give LINES and markers POINTS primitives (unlit materials).
// Texture images are embedded (the original JPEG file when the pixels came
// from it unchanged, PNG otherwise) with a sampler that follows the wrap
// modes. The viewer, when given, becomes a perspective camera on its own
// node.
//
// OBJ: the .obj (world-space v, vn, vt, f, l and p lines, one usemtl per
// distinct material) and the .mtl beside it (same name with ".mtl"), texture
// images written beside as <stem>_texture<N>.png or .jpg and named in map_Kd.
//
// STL: binary, world-space triangles with facet normals. Lines and points
// cannot be shown in STL and are left out; ZelStlLastSkippedCount() then
// gives how many segments and points the last ZelSaveStl call left out.
#pragma once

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

// Line segments and points that the last STL save of the process left
// out (0 after a save without any, and after a failed save). Like the saves,
// not to be called while a save runs on another thread.
extern "C" ZEL_VRML_API long long ZelStlLastSkippedCount();
