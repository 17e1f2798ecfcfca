// Texture images of Texture2 nodes: in-file images, image files found by the
// lookup rules of each profile, and the name lookup shared with inlines.
#include "import/texture_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "parser/nodes.h"
#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace zelvrml_files {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; a malformed escape is kept as written, and %00
// is kept too (a NUL would cut the path).
std::string decodePercent(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// `path` itself when it exists, else the entry of its folder whose name
// matches its last component case-insensitively (the first in byte order
// when several do), else empty.
std::string existingIgnoringCase(const std::string& path) {
  if (path.empty()) return std::string();
  if (exists(path)) return path;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return std::string();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::string best;
  while (const dirent* entry = ::readdir(d)) {
    if (::strcasecmp(entry->d_name, base.c_str()) != 0) continue;
    if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  ::closedir(d);
  if (best.empty()) return std::string();
  return dir + best;
}

}  // namespace

NameKind classifyName(const std::string& name, std::string* path, std::string* scheme) {
  // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
  // One letter before ':' is a drive letter ("d:/models/wood.jpg").
  size_t colon = 0;
  while (colon < name.size() && (std::isalnum(static_cast<unsigned char>(name[colon])) ||
                                 name[colon] == '+' || name[colon] == '-' || name[colon] == '.'))
    ++colon;
  const bool hasScheme = colon >= 2 && colon < name.size() && name[colon] == ':' &&
                         std::isalpha(static_cast<unsigned char>(name[0]));
  if (!hasScheme) {
    if (path) *path = name;
    return kPlainPath;
  }
  std::string lower = name.substr(0, colon);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "file") {
    if (scheme) *scheme = lower;
    return kOtherUrl;
  }
  std::string rest = name.substr(colon + 1);
  if (rest.compare(0, 2, "//") == 0) {
    // file://host/path: only the local host ("" or "localhost") is a file.
    const size_t end = rest.find('/', 2);
    const std::string host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (!host.empty() && host != "localhost") {
      if (scheme) *scheme = "file://" + host;
      return kOtherUrl;
    }
    rest = end == std::string::npos ? std::string("/") : rest.substr(end);
  }
  const size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.resize(cut);
  if (path) *path = decodePercent(rest);
  return kFileUrl;
}

std::string findIgnoringCase(const std::string& path) { return existingIgnoringCase(path); }

std::string lastComponent(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string findFile(const std::string& name, const std::string& folder, bool byLastComponent) {
  if (name.empty()) return std::string();
  std::string found = existingIgnoringCase(name);
  if (!found.empty()) return found;
  if (!folder.empty() && name[0] != '/') {
    found = existingIgnoringCase(folder + name);
    if (!found.empty()) return found;
  }
  if (byLastComponent) {
    const std::string last = lastComponent(name);
    if (!last.empty() && last != "." && last != "..") {
      found = existingIgnoringCase((folder.empty() ? std::string() : folder) + last);
      if (!found.empty()) return found;
    }
  }
  return std::string();
}

void warn(const std::string& text) {
  const std::string line = "VRML warning: " + text + "\n";
  zel_messages::Emit(ZEL_VRML_WARNING, 0, text.c_str(), line.c_str(), stderr);
}

}  // namespace zelvrml_files

namespace {

constexpr const char kJpegSuffix[] = "jpg";
constexpr size_t kJpegSuffixLength = sizeof(kJpegSuffix) - 1;
constexpr int kMaxComponents = 4;

// 1 when the in-file image's width, height and components describe exactly
// the bytes it holds, so that a texture image can copy them.
int isUsableImage(const QvSFImage& image) {
  if (!image.pixels || image.width <= 0 || image.height <= 0) return 0;
  if (image.components < 1 || image.components > kMaxComponents) return 0;
  const size_t expected = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                          static_cast<size_t>(image.components);
  return image.getByteCount() == expected;
}

// The name as written when it can be read (or is absolute, or there is no
// folder), else the name relative to the folder.
std::string exactPath(const std::string& name, const char* folder) {
  if (name[0] == '/' || !folder || !*folder || ::access(name.c_str(), R_OK) == 0) return name;
  return std::string(folder) + name;
}

ZelTexturePixelImage* textureOf(ZelPixelImage* pixels, const std::string& path, int format) {
  ZelTexturePixelImage* made = new ZelTexturePixelImage(pixels, path.c_str(), format);
  pixels->Release();
  if (made && made->GetPixels().empty()) {
    made->Release();
    return nullptr;
  }
  return made;
}

}  // namespace

namespace {

ZelTexturePixelImage* makeImage(const QvTexture2& texture, const char* folder) {
  using zelvrml_files::warn;
  const bool lenient = ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT;
  if (texture.image.pixels) {
    // An in-file image wins over the file name.
    const QvSFImage& image = texture.image;
    if (!isUsableImage(image)) return nullptr;
    const long long limit = ZelGetVrmlTexturePixelLimit();
    const long long count = static_cast<long long>(image.width) * image.height;
    if (count > limit) {
      warn("Texture2 image of " + std::to_string(image.width) + " x " +
           std::to_string(image.height) + " pixels is above the texture pixel limit of " +
           std::to_string(limit) + " pixels");
      return nullptr;
    }
    ZelTexturePixelImage* made =
        new ZelTexturePixelImage(image.width, image.height, image.components - 1, image.pixels);
    if (made && made->GetPixels().empty()) {
      made->Release();
      return nullptr;
    }
    return made;
  }
  const std::string name = texture.filename.value.getString();
  if (name.empty()) return nullptr;

  if (!lenient) {
    // Only names ending in "jpg", read as JPEG, beside the working
    // directory or the file.
    if (name.size() < kJpegSuffixLength ||
        name.compare(name.size() - kJpegSuffixLength, kJpegSuffixLength, kJpegSuffix) != 0)
      return nullptr;
    const std::string path = exactPath(name, folder);
    std::string error;
    ZelPixelImage* pixels =
        ZelReadImageFileAs(path.c_str(), ZelImageFormatBit(ZEL_IMAGE_JPEG), nullptr, &error);
    if (!pixels) {
      if (ZelImageErrorIsPixelLimit(error))
        warn("Texture2 file \"" + name + "\" not read: " + error);
      return nullptr;
    }
    return textureOf(pixels, path, ZEL_IMAGE_JPEG);
  }

  std::string local;
  const zelvrml_files::NameKind kind = zelvrml_files::classifyName(name, &local, nullptr);
  const std::string where = folder ? folder : "";
  // A URL of another scheme names no local file: only its last component
  // in the folder can match.
  const std::string path =
      zelvrml_files::findFile(kind == zelvrml_files::kOtherUrl ? name : local, where, true);
  if (path.empty()) {
    warn("Texture2 file \"" + name + "\" not found");
    return nullptr;
  }
  std::string error;
  int format = ZEL_IMAGE_NONE;
  ZelPixelImage* pixels = ZelReadImageFileAs(path.c_str(), ZEL_IMAGE_ANY_FORMAT, &format, &error);
  if (!pixels) {
    warn("Texture2 file \"" + name + "\" not read: " + error);
    return nullptr;
  }
  return textureOf(pixels, path, format);
}

}  // namespace

ZelTexturePixelImage* zelMakeTextureImage(const QvTexture2& texture, const char* folder) {
  try {
    return makeImage(texture, folder);
  } catch (const std::bad_alloc&) {
    // Names and paths could not be built: no texture.
    return nullptr;
  }
}
