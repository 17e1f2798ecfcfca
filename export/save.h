// ZelSaveVrml: writes reps as one VRML 1.0 ASCII file.
//
// Usage:
//   ZelRep* reps[] = {bag, surface};
//   int failed = ZelSaveVrml(reps, 2, viewer, ZelUnicodeString("scene.wrl"), 0);
//
// The file holds the header, the viewer's camera (when `viewer` is not null),
// a unit MatrixTransform (0.001, or 1 when the environment variable
// "ZelVrmlUnit" is exactly "mm"), the text of every rep in array order (null
// entries skipped) and the closing text. With saveEdges non-zero surface and
// wire reps write their edges too. A surface rep with a texture image gets a
// Texture2: inline, or with ZelSetVrmlSaveTextureFiles(1) as an image file
// beside the output (put in place only when the whole save succeeded).
//
// Result: 0 when the whole file was written; 1 when it could not be opened or
// was not written completely. A failed save leaves an existing file of that
// name untouched. The reps and the viewer stay the caller's; nothing is kept
// after the call. The settings are read once when the call starts; saves of
// different scenes may run on several threads at once (export/save_options.h
// gives each call its own settings).
//
// ZelSaveVrmlToOutput writes the same text into an output file the caller
// opened (for instance standard output, or a target whose failure the caller
// reports with ZelOutputFile::ErrorText()). It does not commit: the caller
// calls Commit() when the result is 0 and Discard() otherwise.
//
//   ZelOutputFile out;
//   if (!out.Open(path, true)) fail(out.ErrorText());
//   if (ZelSaveVrmlToOutput(reps, n, nullptr, &out, 0) != 0 || !out.Commit())
//     fail(out.ErrorText());
#pragma once

#include "platform/api.h"
#include "platform/system.h"

class ZelOutputFile;
class ZelRep;
class ZelViewer;

extern "C" ZEL_VRML_API int ZelSaveVrml(ZelRep** reps, int count, ZelViewer* viewer,
                                        const ZelUnicodeString& fileName, int saveEdges);

// 0 when the whole scene was written into `output`, 1 otherwise (output null,
// not open or failed; a scene that could not be written completely). Texture
// files (ZelGetVrmlSaveTextureFiles) go beside output->TargetPath().
ZEL_VRML_API int ZelSaveVrmlToOutput(ZelRep** reps, int count, ZelViewer* viewer,
                                     ZelOutputFile* output, int saveEdges);
