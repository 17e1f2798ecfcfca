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
//   A relative name is looked up in `folder` first, then by its last path
//   component ('/' or '\\', also the end of a URL) in `folder`, and only then
//   as written (relative to the working directory); each also with a
//   case-insensitive match of the last component. A file that is missing or
//   cannot be decoded gives a warning naming it.
//
// Within a LoadScope (one per load), each image is decoded once: files by
// their identity (device and inode), in-file images by their content; every
// Texture2 that names it shares one texture image. The scope also bounds the
// pixels decoded in all to ZelGetVrmlTexturePixelBudget() (each distinct
// image counted once; past it a texture gives a warning and no image), and
// keeps the listing of each folder searched case-insensitively. Outside a
// scope every call decodes on its own and the budget bounds each image.
#pragma once

#include <string>

#include "platform/api.h"

class QvTexture2;
class ZelTexturePixelImage;

// The texture image of the node (one reference, owned by the caller), or
// null when the node gives no usable texture. `folder` is the folder of the
// file that holds the node, with a trailing '/', or empty.
ZelTexturePixelImage* zelMakeTextureImage(const QvTexture2& texture, const char* folder);

namespace zelvrml::files {

// What the texture and file lookups of one load share. The load that creates
// it (on its own thread) makes it current for that thread until it is
// destroyed; a scope created inside another shadows it for its lifetime.
// Loads on other threads have their own. Holds a reference to each image it
// decoded, dropped with the scope.
class LoadScope {
 public:
  LoadScope();
  ~LoadScope();
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

  struct Data;

 private:
  Data* data_;
  Data* previous_;
};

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

// Looks up a relative `name` in `folder`, then (with `byLastComponent`) its
// last component in `folder`, then as written; an absolute name as written,
// then by its last component. Each try also accepts a file whose last
// component matches case-insensitively. Gives the first existing path, or
// an empty string.
std::string findFile(const std::string& name, const std::string& folder, bool byLastComponent);

// Reports a warning of the resource readers (line 0) through the message
// path; by default it goes to standard error as "VRML warning: ...".
void warn(const std::string& text);

}  // namespace zelvrml::files
