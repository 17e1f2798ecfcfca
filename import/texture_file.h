// Texture images of Texture2 nodes, and the lookup of files that a VRML
// file names (texture images, inlined files).
//
//   ZelTexturePixelImage* image = zelMakeTextureImage(texture, "/models/");
//   if (image) { material->SetTextureImage(image); image->Release(); }
//
// An in-file image wins over the file name. A file is read only when it is a
// regular file (opened without blocking), and an image whose header declares
// more pixels than ZelGetVrmlTexturePixelLimit() is refused with a warning
// before it is decoded, in both profiles.
// - Exact profile: only names ending in the lower-case letters "jpg" are
//   read, as JPEG: the name as written when it can be read, else relative to
//   `folder`. Nothing else is reported.
// - Lenient profile: JPEG, PNG, GIF (first frame) and BMP, chosen by content.
//   The name is looked up as written, then relative to `folder`, then by its
//   last path component ('/' or '\\', also the end of a URL) in `folder`;
//   each also with a case-insensitive match of the last component. A file
//   that is missing or cannot be decoded gives a warning naming it.
#ifndef ZELVRML_IMPORT_TEXTURE_FILE_H
#define ZELVRML_IMPORT_TEXTURE_FILE_H

#include <string>

#include "platform/api.h"

class QvTexture2;
class ZelTexturePixelImage;

// The texture image of the node (one reference, owned by the caller), or
// null when the node gives no usable texture. `folder` is the folder of the
// file that holds the node, with a trailing '/', or empty.
ZEL_VRML_API ZelTexturePixelImage* zelMakeTextureImage(const QvTexture2& texture,
                                                       const char* folder);

namespace zelvrml_files {

// How a name written in a VRML file reads as a location.
enum NameKind {
  kPlainPath = 0,  // a path: relative, absolute, or with a drive letter
  kFileUrl = 1,    // "file:...": *path receives the decoded local path
  kOtherUrl = 2,   // another scheme ("http://..."): *scheme receives it
};
// Classifies `name`; for a file: URL, *path is its local path (percent
// escapes decoded, "file://localhost/" and "file:///" accepted).
NameKind classifyName(const std::string& name, std::string* path, std::string* scheme);

// The last component of `name` after its last '/' or '\\'.
std::string lastComponent(const std::string& name);

// `path` when it exists, else the entry of its folder whose name matches its
// last component case-insensitively, else an empty string.
std::string findIgnoringCase(const std::string& path);

// Looks up `name` as written, then relative to `folder` (unless the name is
// absolute); with `byLastComponent`, then its last component in `folder`.
// Each try also accepts a file whose last component matches
// case-insensitively. Gives the first existing path, or an empty string.
std::string findFile(const std::string& name, const std::string& folder, bool byLastComponent);

// Reports a warning of the resource readers (line 0) through the message
// path; by default it goes to standard error as "VRML warning: ...".
void warn(const std::string& text);

}  // namespace zelvrml_files

#endif  // ZELVRML_IMPORT_TEXTURE_FILE_H
