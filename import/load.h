// Import entry point of ZelVisVRML.
//
//   Zel3DBagRep* scene = ZelLoadVrml("model.wrl");
//   if (scene) { /* hand it to a viewer ... */ scene->Release(); }
//
// ZelLoadVrml parses a VRML 1.0 ASCII file and converts it into a new root
// bag that holds the whole scene. The root's matrix is the uniform scale of
// the import unit: 10 or 1000 for the host's import-unit setting 1 or 2, and
// 1 otherwise or whenever the environment variable "ZelVrmlUnit" is exactly
// "mm".
//
// Ownership: the caller owns the returned root (one reference) and every rep
// inside it; nothing of the load stays alive in the library apart from the
// parser's name tables and the shared colour values.
//
// Bad input: a missing file gives null without a message; a file that does
// not parse completely gives null after the parser's messages on standard
// error and "Read was bad\n" on standard output. No partial scene is ever
// returned. Nodes that cannot be converted simply add nothing.
//
// The numeric locale is switched to "C" for the call and restored on every
// path. Not re-entrant: loads and saves must not run at the same time.
#ifndef ZELVRML_IMPORT_LOAD_H
#define ZELVRML_IMPORT_LOAD_H

class Zel3DBagRep;

extern "C" Zel3DBagRep* ZelLoadVrml(const char* path);

#endif  // ZELVRML_IMPORT_LOAD_H
