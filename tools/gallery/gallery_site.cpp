/*
 * Writes the files of one output folder and remembers, in a map from relative path to size and
 * time, which of them are its own. LoadManifest fills that map from an earlier run and so belongs
 * before the first write. Each write asks MayWrite, goes through ZelOutputFile and ends in Record,
 * which stamps the finished file. SaveManifest comes last, because it stores the map as it stands
 * at that moment. The free functions at the end turn text and bytes into forms for HTML, URLs and
 * scripts.
 */
#include "tools/gallery/gallery_site.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "export/output_file.h"
#include "platform/image_codec.h"

namespace zelvrml::tool {
namespace gallery {

namespace {

// Manifests of earlier runs are read only up to this size.
constexpr long long kMaxManifestBytes = 512LL << 20;

// Reads errno, so call it straight after the failed system call, before another call can change
// it.
std::string SystemReason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// Leaves `stamp` untouched on failure. A time of 2 s and 5 ns becomes 2000000005.
bool StampOf(const std::string& path, FileStamp& stamp, bool follow) {
  struct stat info;
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  stamp.size = static_cast<long long>(info.st_size);
  stamp.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  return true;
}

void Site::LoadManifest() {
  const std::string path = PathOf(kManifestName);
  FileStamp stamp;
  // The stamp is taken without following links, so a manifest that is a symbolic link is ignored.
  if (!StampOf(path, stamp, false) || stamp.size > kMaxManifestBytes) return;
  std::vector<unsigned char> bytes;
  std::string why;
  if (!ZelReadRegularFile(path.c_str(), &bytes, &why)) return;
  // With exceptions off, bad JSON gives a discarded value, which the is_object test below turns
  // away.
  const nlohmann::json manifest = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!manifest.is_object() || manifest.value("version", 0) != 1) return;
  const auto files = manifest.find("files");
  if (files != manifest.end() && files->is_object()) {
    for (auto it = files->begin(); it != files->end(); ++it) {
      const nlohmann::json& f = it.value();
      // A malformed record is dropped alone; its file then counts as foreign and is not replaced.
      if (!f.is_object() || !f.contains("size") || !f.contains("mtime")) continue;
      if (!f["size"].is_number_integer() || !f["mtime"].is_number_integer()) continue;
      owned_[it.key()] = FileStamp{f["size"].get<long long>(), f["mtime"].get<long long>()};
    }
  }
  // The manifest itself is the gallery's own file.
  owned_[kManifestName] = stamp;
  if (manifest.contains("settings")) settings = manifest["settings"];
  if (manifest.contains("entries") && manifest["entries"].is_object())
    entries = manifest["entries"];
}

bool Site::SaveManifest(std::string* why) {
  nlohmann::json files = nlohmann::json::object();
  for (const auto& f : owned_) {
    // The manifest cannot hold its own stamp, since writing it changes that stamp; LoadManifest
    // takes it from the disk instead.
    if (f.first == kManifestName) continue;
    files[f.first] = {{"size", f.second.size}, {"mtime", f.second.mtimeNs}};
  }
  const nlohmann::json manifest = {
      {"version", 1}, {"settings", settings}, {"files", files}, {"entries", entries}};
  return Write(kManifestName,
               manifest.dump(1, ' ', false, nlohmann::json::error_handler_t::replace), why);
}

bool Site::MakeFolder(const std::string& name, std::string* why) {
  const std::string path = PathOf(name);
  struct stat info;
  // lstat sees a link itself, so a link to a folder is refused here rather than written through.
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    *why = "'" + path + "' exists and is not a folder";
    return false;
  }
  if (mkdir(path.c_str(), 0777) == 0) return true;
  *why = SystemReason("cannot create folder '" + path + "'");
  return false;
}

// Size and time must both match: an edit that keeps the size but changes the time ends the
// ownership.
bool Site::Owns(const std::string& relative) const {
  const auto known = owned_.find(relative);
  FileStamp now;
  return known != owned_.end() && StampOf(PathOf(relative), now, false) && now == known->second;
}

bool Site::MayWrite(const std::string& relative, std::string* why) const {
  struct stat info;
  const std::string path = PathOf(relative);
  if (lstat(path.c_str(), &info) != 0) {
    // Only a missing file is free to write; any other failure, such as a denied folder, is
    // reported as a refusal.
    if (errno == ENOENT) return true;
    *why = SystemReason("'" + path + "'");
    return false;
  }
  if (Owns(relative)) return true;
  *why = "'" + path + "' exists and was not written by the gallery: not replaced";
  return false;
}

// Stamps what is on disk now, or forgets the file if it is no longer a regular one, so that no
// stale stamp stays behind.
void Site::Record(const std::string& relative) {
  FileStamp stamp;
  if (StampOf(PathOf(relative), stamp, false))
    owned_[relative] = stamp;
  else
    owned_.erase(relative);
}

bool Site::Write(const std::string& relative, const std::string& bytes, std::string* why) {
  if (!MayWrite(relative, why)) return false;
  const std::string path = PathOf(relative);
  // Comparing sizes first avoids reading a file that must differ. An equal file is left alone and
  // keeps its time; one that cannot be read is simply written again.
  if (Owns(relative) && static_cast<size_t>(owned_[relative].size) == bytes.size()) {
    std::vector<unsigned char> old;
    std::string ignored;
    if (ZelReadRegularFile(path.c_str(), &old, &ignored) && old.size() == bytes.size() &&
        std::memcmp(old.data(), bytes.data(), bytes.size()) == 0)
      return true;
  }
  ZelOutputFile out;
  if (!Open(relative, out, why)) return false;
  out.Write(bytes.data(), bytes.size());
  return Finish(relative, out, why);
}

bool Site::Open(const std::string& relative, ZelOutputFile& out, std::string* why) {
  if (!MayWrite(relative, why)) return false;
  const std::string path = PathOf(relative);
  if (!out.Open(path.c_str())) {
    *why = "cannot write '" + path + "': " + out.ErrorText();
    return false;
  }
  return true;
}

// Call after Open and the writing. Record follows Commit so that the stamp is that of the finished
// file.
bool Site::Finish(const std::string& relative, ZelOutputFile& out, std::string* why) {
  if (!out.Commit()) {
    *why = "cannot write '" + PathOf(relative) + "': " + out.ErrorText();
    out.Discard();
    return false;
  }
  Record(relative);
  return true;
}

// Works character by character, so the ampersands it adds are not escaped again. Both quote marks
// are covered, which lets the result stand in a quoted attribute.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EncodeUrlPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would index outside kHex. A space becomes %20, and the UTF-8
  // bytes C3 A9 become %C3%A9.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for each started group of three: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size, since size - 2 would wrap around for short input. The bytes of "Man"
  // give "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left over and padded to four digits: "M" gives "TQ==", "Ma" gives "TWE=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ScriptJson(const nlohmann::json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // In JSON this pair can occur only inside a string, where an escaped slash still reads as a
    // slash, so the value is unchanged.
    if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace gallery
}  // namespace zelvrml::tool
