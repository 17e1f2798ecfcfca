// Import entry points of ZelVisVRML.
//
//   Zel3DBagRep* scene = ZelLoadVrml("model.wrl");
//   if (scene) { /* hand it to a viewer ... */ scene->Release(); }
//
//   ZelVrmlLoadInfo info;                      // what the parse found
//   Zel3DBagRep* piped = ZelLoadVrmlStream(stdin, "-", &info);
//   long cubes = info.nodeCounts["Cube"];
//
// ZelLoadVrml parses a VRML 1.0 ASCII file and converts it into a new root
// bag that holds the whole scene. The root's matrix is the uniform scale of
// the import unit: 10 or 1000 for the host's import-unit setting 1 or 2, and
// 1 otherwise or whenever the environment variable "ZelVrmlUnit" is exactly
// "mm". ZelLoadVrmlStream does the same from a stream the caller has open
// (a pipe, a FIFO or standard input too), reading it once from where it
// stands; ZelLoadVrmlWithInfo is ZelLoadVrml that also reports the facts of
// the load.
//
// Ownership: the caller owns the returned root (one reference) and every rep
// inside it; nothing of the load stays alive in the library apart from the
// parser's interned names. A stream handed in stays the caller's: it is
// neither closed nor rebuffered.
//
// Messages: every load starts by forgetting the last error
// (ZelVrmlLastError, which afterwards gives the load's first error: its
// cause). A file that does not parse completely gives null after the
// parser's messages and the error "Read was bad", all through the one
// message path (platform/messages.h): with no handler set, the parser's
// messages go to standard error and "Read was bad\n" to standard output. A
// file that cannot be opened gives null and the error "cannot open 'x.wrl':
// No such file or directory" (the system's reason), which is kept as the
// last error and passed to a handler, never printed by default. No partial
// scene is ever returned. Nodes that cannot be converted simply add nothing; a graph nested
// too deeply through USE to convert fails the load with an error (see
// QvState::kMaxTraversalDepth).
//
// Threads: loads, saves and renders of different scenes may run on several
// threads at once and give what they give one after the other. Each call
// reads the settings once when it starts (the process-wide ones, or the
// options it is given); a process-wide setter must not run meanwhile. The
// numeric locale is never read or changed.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/settings.h"

class Zel3DBagRep;
class ZelViewer;

// A camera of the file in the scene's world coordinates: every transform in
// effect where the node stands is applied, the root's unit scale included.
struct ZelVrmlCamera {
  bool perspective = true;          // PerspectiveCamera, else OrthographicCamera
  float position[3] = {0, 0, 1};    // the eye
  float direction[3] = {0, 0, -1};  // where it looks (unit length)
  float up[3] = {0, 1, 0};          // its up direction (unit length)
  float heightAngle = 0.785398f;    // perspective: vertical field of view, radians
  float height = 2;                 // orthographic: visible height, world units
  std::string name;                 // its DEF name, "" for none
  // False for a camera of a Switch's list that the Switch does not show.
  bool shown = true;
};

// The kinds of light, numbered as the renderer's (render/render.h).
enum ZelVrmlLightType {
  ZEL_VRML_LIGHT_DIRECTIONAL = 0,
  ZEL_VRML_LIGHT_POINT = 1,
  ZEL_VRML_LIGHT_SPOT = 2
};

// A light of the file in the scene's world coordinates, as a camera: every
// transform in effect where the node stands is applied, the root's unit
// scale included. The fields are the node's, as the file gives them.
struct ZelVrmlLight {
  int type = ZEL_VRML_LIGHT_DIRECTIONAL;
  bool on = true;
  float intensity = 1;  // 0 to 1 in a valid file
  float colour[3] = {1, 1, 1};
  float location[3] = {0, 0, 1};    // point and spot lights
  float direction[3] = {0, 0, -1};  // directional and spot: where it shines (unit length)
  float cutOffAngle = 0.785398f;    // spot: half angle of the cone, radians
  float dropOffRate = 0;            // spot: 0 to 1
  std::string name;                 // its DEF name, "" for none
};

// Facts of one load, taken from the load's own parse (no second parse).
struct ZelVrmlLoadInfo {
  // Nodes read, by type name ("Separator", "Cube", ...; a node of an unknown
  // type by its own name). A node used again through USE counts once; the
  // group that wraps the file's top-level nodes is not counted. A file that
  // does not parse completely gives the nodes read up to the failure.
  std::map<std::string, long> nodeCounts;
  // The first PerspectiveCamera or OrthographicCamera that the conversion
  // met, if any: the first of `cameras` that is shown.
  bool hasCamera = false;
  ZelVrmlCamera camera;
  // Every camera and every light that the conversion met, in file order. In
  // a part used at several places they are reported for each time the
  // import converts the part (not where it reuses a converted copy), each
  // at the first place where that copy is shown. The children of a Switch
  // that are not shown give none, except the cameras of a Switch that shows
  // one of them (the way files list their viewpoints): those are all
  // reported, in the Switch's order, at the shown one's place, the first
  // time the Switch is converted.
  std::vector<ZelVrmlCamera> cameras;
  std::vector<ZelVrmlLight> lights;
  // A failed load: its first error (as ZelVrmlLastError gives it), the line
  // and the file it names (empty for none). Empty after a load that worked.
  std::string error;
  int errorLine = 0;
  std::string errorFile;
};

// Places a viewer's main viewpoint at a load's camera, for the savers (which
// take a ZelViewer): eye, sight and up as the camera gives them (world
// coordinates of the loaded scene), the focus distance `focusDistance`
// (scene units, 0 keeps the viewpoint's own), and half the camera's
// vertical view angle, in degrees (an orthographic camera keeps the
// viewpoint's angle). No effect when viewer is null.
//
//   ZelVrmlLoadInfo info;
//   Zel3DBagRep* root = ZelLoadVrmlWithInfo("in.wrl", &info);
//   ZelViewer viewer;
//   if (info.hasCamera) ZelVrmlCameraToViewer(info.camera, 0, &viewer);
//   ZelSaveVrml(reps, 1, &viewer, ZelUnicodeString("out.wrl"), 0);
ZEL_VRML_API void ZelVrmlCameraToViewer(const ZelVrmlCamera& camera, float focusDistance,
                                        ZelViewer* viewer);

extern "C" ZEL_VRML_API Zel3DBagRep* ZelLoadVrml(const char* path);

// As ZelLoadVrml, reading an open stream (a pipe, FIFO or standard input too)
// once; `path` names the file for the folder that textures and inlines are
// resolved against (null or "-": the working directory). The caller keeps
// ownership of the stream. info may be null.
ZEL_VRML_API Zel3DBagRep* ZelLoadVrmlStream(std::FILE* file, const char* path,
                                            ZelVrmlLoadInfo* info);

// As ZelLoadVrml, also filling info (which may be null).
ZEL_VRML_API Zel3DBagRep* ZelLoadVrmlWithInfo(const char* path, ZelVrmlLoadInfo* info);

// As ZelLoadVrmlWithInfo and ZelLoadVrmlStream with the settings of this
// call alone (platform/settings.h; null options: the process-wide values).
// Safe to run on several threads at once with different options.
ZEL_VRML_API Zel3DBagRep* ZelLoadVrmlWithOptions(const char* path,
                                                 const ZelVrmlReadOptions* options,
                                                 ZelVrmlLoadInfo* info);
ZEL_VRML_API Zel3DBagRep* ZelLoadVrmlStreamWithOptions(std::FILE* file, const char* path,
                                                       const ZelVrmlReadOptions* options,
                                                       ZelVrmlLoadInfo* info);
