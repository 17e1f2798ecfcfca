// Side files that never replace a file the save did not write before.
#include "export/side_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/messages.h"

namespace zelvrml::formats {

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
  // stat follows links, and the test for a regular file comes before fopen, since opening a pipe
  // could block.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string text(std::min(limit, static_cast<size_t>(st.st_size)), '\0');
  text.resize(std::fread(&text[0], 1, text.size(), f));
  std::fclose(f);
  return text;
}

// lstat does not follow links, so a link whose target is gone still counts as an existing name.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Side files named in a previous output: the argument of "mtllib" and
// "map_Kd" lines (its last word), and a glTF buffer's "uri".
constexpr size_t kReferenceBytes = 1u << 20;
// The target is read at depth 0, its mtllib files at 1 and theirs at 2, where following stops;
// this also ends files that name each other.
constexpr int kReferenceDepth = 2;

}  // namespace

SideFiles::SideFiles(const std::string& previousTarget) : folder_(FolderOf(previousTarget)) {
  if (!previousTarget.empty()) NoteReferences(previousTarget, 0);
}

// Collects the base names that the file at `path` mentions into replaceable_. An unreadable file
// gives empty text and so no names. Names with a slash are left out, as Claim compares base names
// within folder_ only.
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
      // The key ends in a space, so a space is found in each matching line: "map_Kd -s 1 1 1
      // a.png" gives "a.png".
      const size_t space = line.find_last_of(' ');
      const std::string name = line.substr(space + 1);
      if (name.empty() || name.find('/') != std::string::npos) continue;
      replaceable_.push_back(name);
      if (depth < kReferenceDepth && std::strcmp(key, "mtllib ") == 0)
        NoteReferences(folder_ + name, depth + 1);
    }
    // A VRML save's texture file: filename "name".
    const size_t field = line.find("filename \"");
    if (field != std::string::npos) {
      // 10 is the length of `filename "`, which puts `start` on the name's first character.
      const size_t start = field + 10, close = line.find('"', start);
      if (close != std::string::npos) {
        const std::string name = line.substr(start, close - start);
        if (!name.empty() && name.find('/') == std::string::npos) replaceable_.push_back(name);
      }
    }
  }
  // A .gltf's separate buffer: "uri":"name.bin" (names written plainly).
  for (size_t found = text.find("\"uri\":\""); found != std::string::npos;
       found = text.find("\"uri\":\"", found + 1)) {
    const size_t start = found + 7, close = text.find('"', start);
    if (close == std::string::npos) break;
    const std::string name = text.substr(start, close - start);
    // A colon marks a URI with a scheme, such as an embedded data: buffer, which is no file.
    if (name.find('/') == std::string::npos && name.find(':') == std::string::npos)
      replaceable_.push_back(name);
  }
}

// Gives `wanted` itself when it is free, else the first free name with a number: when "o.mtl" and
// "o_2.mtl" are both taken, "o_3.mtl". Each result is added to claimed_, so one save never gets
// the same path twice.
std::string SideFiles::Claim(const std::string& wanted) {
  // Claimed paths are tested first: a name may be replaceable on disk and yet belong to another
  // side file of this save.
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
    // A dot in a folder name is no extension: "v1.2/tex" becomes "v1.2/tex_2".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? wanted.substr(0, dot) : wanted;
    const std::string extension = hasExtension ? wanted.substr(dot) : std::string();
    for (int k = 2; !free(path); ++k) path = stem + "_" + std::to_string(k) + extension;
    const std::string warning = "'" + wanted +
                                "' exists and was not written by this save: the side file is "
                                "written as '" +
                                BaseNameOf(path) + "' instead";
    zelvrml::messages::Emit(ZEL_VRML_WARNING, 0, warning.c_str(), nullptr, nullptr);
  }
  claimed_.push_back(path);
  return path;
}

}  // namespace zelvrml::formats
