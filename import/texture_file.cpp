// Texture images of Texture2 nodes: in-file images, image files found by the
// lookup rules of each profile, and the name lookup shared with inlines.
#include "import/texture_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parser/nodes.h"
#include "platform/image_codec.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace zelvrml::files {

// A decoded file: its image (one reference held), or the reason it gave
// none.
struct DecodedFile {
  ZelTexturePixelImage* image = nullptr;
  std::string error;
};

struct LoadScope::Data {
  // Files by device, inode and the formats allowed.
  std::map<std::tuple<unsigned long long, unsigned long long, unsigned>, DecodedFile> files;
  // In-file images by a hash of their size and bytes.
  std::unordered_multimap<uint64_t, ZelTexturePixelImage*> inFile;
  // Folder listings: for each folder, its entries by lower-case name, the
  // first in byte order kept when several match.
  std::map<std::string, std::map<std::string, std::string>> listings;
  long long pixelsDecoded = 0;

  ~Data() {
    for (auto& entry : files)
      if (entry.second.image) entry.second.image->Release();
    for (auto& entry : inFile) entry.second->Release();
  }
};

namespace {

thread_local LoadScope::Data* tScope = nullptr;

}  // namespace

LoadScope::LoadScope() : data_(new (std::nothrow) Data), previous_(tScope) {
  // Without memory for it, the lookups work as outside a scope.
  if (data_) tScope = data_;
}

LoadScope::~LoadScope() {
  if (data_) tScope = previous_;
  delete data_;
}

namespace {

std::string lowerCase(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The entries of `dir` by lower-case name (the first in byte order among
// names that differ only in case); empty when it cannot be listed.
std::map<std::string, std::string> listFolder(const std::string& dir) {
  std::map<std::string, std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    std::string& best = names[lowerCase(name)];
    if (best.empty() || name < best) best = name;
  }
  ::closedir(d);
  return names;
}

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
// when several do), else empty. Within a load scope each folder is listed
// once.
std::string existingIgnoringCase(const std::string& path) {
  if (path.empty()) return std::string();
  if (exists(path)) return path;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return std::string();
  std::map<std::string, std::string> own;
  const std::map<std::string, std::string>* names = &own;
  if (tScope) {
    auto known = tScope->listings.find(dir);
    if (known == tScope->listings.end())
      known = tScope->listings.emplace(dir, listFolder(dir)).first;
    names = &known->second;
  } else {
    own = listFolder(dir);
  }
  const auto match = names->find(lowerCase(base));
  if (match == names->end()) return std::string();
  return dir + match->second;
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
  // A relative name is looked up in the model's own folder first (the
  // working directory only when there is no folder), so that what is found
  // does not depend on where the tool runs.
  const bool relative = name[0] != '/';
  const std::string first = relative ? folder + name : name;
  std::string found = existingIgnoringCase(first);
  if (!found.empty()) return found;
  if (byLastComponent) {
    const std::string last = lastComponent(name);
    if (!last.empty() && last != "." && last != ".." && folder + last != first) {
      found = existingIgnoringCase(folder + last);
      if (!found.empty()) return found;
    }
  }
  if (relative && !folder.empty()) return existingIgnoringCase(name);
  return std::string();
}

void warn(const std::string& text) {
  const std::string line = "VRML warning: " + text + "\n";
  zelvrml::messages::Emit(ZEL_VRML_WARNING, 0, text.c_str(), line.c_str(), stderr);
}

}  // namespace zelvrml::files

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

long long budgetLeft() {
  const long long budget = ZelGetVrmlTexturePixelBudget();
  const long long used = zelvrml::files::tScope ? zelvrml::files::tScope->pixelsDecoded : 0;
  return used < budget ? budget - used : 0;
}

void spend(const ZelTexturePixelImage* image) {
  if (image && zelvrml::files::tScope)
    zelvrml::files::tScope->pixelsDecoded +=
        static_cast<long long>(image->GetWidth()) * image->GetHeight();
}

// FNV-1a over the image's size and bytes.
uint64_t contentHash(const QvSFImage& image, size_t bytes) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  for (const int v : {int{image.width}, int{image.height}, int{image.components}})
    for (int k = 0; k < 4; ++k)
      mix(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * k)));
  for (size_t i = 0; i < bytes; ++i) mix(image.pixels[i]);
  return h;
}

ZelTexturePixelImage* inFileImage(const QvSFImage& image) {
  using zelvrml::files::warn;
  if (!isUsableImage(image)) return nullptr;
  const size_t bytes = image.getByteCount();
  zelvrml::files::LoadScope::Data* scope = zelvrml::files::tScope;
  const uint64_t hash = scope ? contentHash(image, bytes) : 0;
  if (scope) {
    const auto range = scope->inFile.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      ZelTexturePixelImage* known = it->second;
      if (known->GetWidth() == image.width && known->GetHeight() == image.height &&
          known->GetFormat() == image.components - 1 && known->GetPixels().size() == bytes &&
          std::memcmp(known->GetPixels().data(), image.pixels, bytes) == 0) {
        known->AddRef();
        return known;
      }
    }
  }
  const std::string size =
      std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels";
  const long long limit = ZelGetVrmlTexturePixelLimit();
  const long long count = static_cast<long long>(image.width) * image.height;
  if (count > limit) {
    warn("Texture2 image of " + size + " is above the texture pixel limit of " +
         std::to_string(limit) + " pixels");
    return nullptr;
  }
  if (count > budgetLeft()) {
    warn("Texture2 image of " + size + " would exceed the texture pixel budget of " +
         std::to_string(ZelGetVrmlTexturePixelBudget()) +
         " pixels per load (ZelSetVrmlTexturePixelBudget raises it)");
    return nullptr;
  }
  ZelTexturePixelImage* made =
      new ZelTexturePixelImage(image.width, image.height, image.components - 1, image.pixels);
  if (made && made->GetPixels().empty()) {
    made->Release();
    return nullptr;
  }
  if (made && scope) {
    scope->inFile.emplace(hash, made);
    made->AddRef();  // the scope's reference
  }
  spend(made);
  return made;
}

// Decodes the file at `path` (once per load within a scope). Null with the
// reason in *error when it gives no image.
ZelTexturePixelImage* fileImage(const std::string& path, unsigned allowed, std::string* error) {
  zelvrml::files::LoadScope::Data* scope = zelvrml::files::tScope;
  zelvrml::files::DecodedFile* entry = nullptr;
  struct stat st;
  if (scope && ::stat(path.c_str(), &st) == 0) {
    const auto key = std::make_tuple(static_cast<unsigned long long>(st.st_dev),
                                     static_cast<unsigned long long>(st.st_ino), allowed);
    auto known = scope->files.find(key);
    if (known != scope->files.end()) {
      *error = known->second.error;
      if (known->second.image) known->second.image->AddRef();
      return known->second.image;
    }
    entry = &scope->files[key];
  }
  int format = ZEL_IMAGE_NONE;
  ZelPixelImage* pixels = ZelReadImageFileWithin(path.c_str(), allowed, budgetLeft(),
                                                 ZelGetVrmlTexturePixelBudget(), &format, error);
  ZelTexturePixelImage* made = pixels ? textureOf(pixels, path, format) : nullptr;
  if (pixels && !made) *error = "out of memory";
  spend(made);
  if (entry) {
    entry->error = *error;
    entry->image = made;
    if (made) made->AddRef();  // the scope's reference
  }
  return made;
}

}  // namespace

namespace {

ZelTexturePixelImage* makeImage(const QvTexture2& texture, const char* folder) {
  using zelvrml::files::warn;
  const bool lenient = ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT;
  // An in-file image wins over the file name.
  if (texture.image.pixels) return inFileImage(texture.image);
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
    ZelTexturePixelImage* made = fileImage(path, ZelImageFormatBit(ZEL_IMAGE_JPEG), &error);
    if (!made && ZelImageErrorIsPixelLimit(error))
      warn("Texture2 file \"" + name + "\" not read: " + error);
    return made;
  }

  std::string local;
  const zelvrml::files::NameKind kind = zelvrml::files::classifyName(name, &local, nullptr);
  const std::string where = folder ? folder : "";
  // A URL of another scheme names no local file: only its last component
  // in the folder can match.
  const std::string path =
      zelvrml::files::findFile(kind == zelvrml::files::kOtherUrl ? name : local, where, true);
  if (path.empty()) {
    warn("Texture2 file \"" + name + "\" not found");
    return nullptr;
  }
  std::string error;
  ZelTexturePixelImage* made = fileImage(path, ZEL_IMAGE_ANY_FORMAT, &error);
  if (!made) warn("Texture2 file \"" + name + "\" not read: " + error);
  return made;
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
