#include "formats/format_common.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/material.h"

#include "platform/image_codec.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "formats/save_formats.h"

namespace zel_formats {

namespace {
thread_local std::string tSaveError;
thread_local uint64_t tWrittenBytes = 0;

bool Within(uint64_t count, long long budget, const char* what, const char* budgetName,
            const char* setting) {
  if (budget > 0 && count <= static_cast<uint64_t>(budget)) return true;
  Fail("the scene expands to " + std::to_string(count) + " " + what + ", above the " + budgetName +
       " budget of " + std::to_string(budget) + " (raise it with " + setting + ")");
  return false;
}
}  // namespace

void ClearSaveError() {
  tSaveError.clear();
  tWrittenBytes = 0;
}

bool CountWrittenBytes(uint64_t bytes) {
  tWrittenBytes += bytes;
  return WithinByteBudget(tWrittenBytes);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Reads at most `limit` bytes of a regular file ("" when it is none).
std::string Head(const std::string& path, size_t limit) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string text(std::min(limit, static_cast<size_t>(st.st_size)), '\0');
  text.resize(std::fread(&text[0], 1, text.size(), f));
  std::fclose(f);
  return text;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Side files named in a previous output: the argument of "mtllib" and
// "map_Kd" lines (its last word), and a glTF buffer's "uri".
constexpr size_t kReferenceBytes = 1u << 20;
constexpr int kReferenceDepth = 2;

}  // namespace

SideFiles::SideFiles(const std::string& previousTarget) : folder_(FolderOf(previousTarget)) {
  if (!previousTarget.empty()) NoteReferences(previousTarget, 0);
}

void SideFiles::NoteReferences(const std::string& path, int depth) {
  const std::string text = Head(path, kReferenceBytes);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const char* key : {"mtllib ", "map_Kd "}) {
      if (line.compare(0, std::strlen(key), key) != 0) continue;
      const size_t space = line.find_last_of(' ');
      const std::string name = line.substr(space + 1);
      if (name.empty() || name.find('/') != std::string::npos) continue;
      replaceable_.push_back(name);
      if (depth < kReferenceDepth && std::strcmp(key, "mtllib ") == 0)
        NoteReferences(folder_ + name, depth + 1);
    }
  }
  // A .gltf's separate buffer: "uri":"name.bin" (names written plainly).
  for (size_t found = text.find("\"uri\":\""); found != std::string::npos;
       found = text.find("\"uri\":\"", found + 1)) {
    const size_t start = found + 7, close = text.find('"', start);
    if (close == std::string::npos) break;
    const std::string name = text.substr(start, close - start);
    if (name.find('/') == std::string::npos && name.find(':') == std::string::npos)
      replaceable_.push_back(name);
  }
}

std::string SideFiles::Claim(const std::string& wanted) {
  auto free = [&](const std::string& path) {
    if (std::find(claimed_.begin(), claimed_.end(), path) != claimed_.end()) return false;
    if (!Exists(path)) return true;
    const std::string base = BaseNameOf(path);
    return FolderOf(path) == folder_ &&
           std::find(replaceable_.begin(), replaceable_.end(), base) != replaceable_.end();
  };
  std::string path = wanted;
  if (!free(path)) {
    const size_t dot = wanted.find_last_of('.');
    const size_t slash = wanted.find_last_of('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? wanted.substr(0, dot) : wanted;
    const std::string extension = hasExtension ? wanted.substr(dot) : std::string();
    for (int k = 2; !free(path); ++k) path = stem + "_" + std::to_string(k) + extension;
    const std::string warning = "'" + wanted +
                                "' exists and was not written by this save: the side file is "
                                "written as '" +
                                BaseNameOf(path) + "' instead";
    zel_messages::Emit(ZEL_VRML_WARNING, 0, warning.c_str(), nullptr, nullptr);
  }
  claimed_.push_back(path);
  return path;
}

int Fail(const std::string& reason) {
  if (tSaveError.empty()) {
    tSaveError = reason;
    zel_messages::Emit(ZEL_VRML_ERROR, 0, reason.c_str(), nullptr, nullptr);
  }
  return 1;
}

const std::string& SaveError() { return tSaveError; }

bool WithinBudgets(const ExpandedCounts& counts) {
  return Within(counts.triangles, ZelGetVrmlTriangleBudget(), "triangles", "triangle",
                "ZelSetVrmlTriangleBudget") &&
         Within(counts.segments, ZelGetVrmlSegmentBudget(), "line segments", "segment",
                "ZelSetVrmlSegmentBudget") &&
         Within(counts.points, ZelGetVrmlPointBudget(), "points", "point", "ZelSetVrmlPointBudget");
}

bool WithinByteBudget(uint64_t bytes) {
  const long long budget = ZelGetVrmlOutputByteBudget();
  if (budget > 0 && bytes <= static_cast<uint64_t>(budget)) return true;
  Fail("the output would be " + std::to_string(bytes) + " bytes, above the output byte budget of " +
       std::to_string(budget) + " (raise it with ZelSetVrmlOutputByteBudget)");
  return false;
}

bool EncodeTextureImage(const ZelTexturePixelImage& image, std::vector<unsigned char>* bytes,
                        bool* jpeg) {
  *jpeg = false;
  if (image.GetSourceFormat() == ZEL_IMAGE_JPEG && image.GetSourcePath()[0] != '\0') {
    std::string error;
    if (ZelReadRegularFile(image.GetSourcePath(), bytes, &error)) {
      int format = 0;
      ZelPixelImage* again = ZelDecodeImage(bytes->data(), bytes->size(),
                                            ZelImageFormatBit(ZEL_IMAGE_JPEG), &format, nullptr);
      const bool same =
          again && again->GetWidth() == image.GetWidth() &&
          again->GetHeight() == image.GetHeight() && again->GetFormat() == image.GetFormat() &&
          again->GetByteCount() == image.GetPixels().size() &&
          std::memcmp(again->GetPixels(), image.GetPixels().data(), image.GetPixels().size()) == 0;
      if (again) again->Release();
      if (same) {
        *jpeg = true;
        return true;
      }
    }
  }
  const int components = image.GetFormat() + 1;
  if (image.GetSourceFormat() != ZEL_IMAGE_NONE)
    return ZelWritePngPixels(image.GetPixels().data(), image.GetWidth(), image.GetHeight(),
                             components, bytes);
  // In-file images keep the VRML file's order, bottom row first; image files
  // hold their rows from the top.
  const size_t row = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(components);
  const size_t rows = static_cast<size_t>(image.GetHeight());
  std::vector<unsigned char> flipped(row * rows);
  const unsigned char* pixels = image.GetPixels().data();
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(&flipped[(rows - 1 - y) * row], pixels + y * row, row);
  return ZelWritePngPixels(flipped.data(), image.GetWidth(), image.GetHeight(), components, bytes);
}

void AppendFloat(std::string& out, float v) {
  if (!std::isfinite(v)) v = 0;
  if (v == 0) v = 0;  // no "-0"
  char text[32];
  auto result = std::to_chars(text, text + sizeof(text), v);
  out.append(text, result.ptr);
}

}  // namespace zel_formats

extern "C" const char* ZelSaveFormatsLastError() { return zel_formats::SaveError().c_str(); }
