// The files of a gallery site and who wrote them. The gallery replaces only
// files that it wrote itself (recorded with their size and time in the
// site's manifest, .zelvrml-gallery.json) and writes only inside the site's
// folder: into real sub-folders, never through a symbolic link.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class ZelOutputFile;

namespace zelvrml::tool {
namespace gallery {

// A file's size and modification time in nanoseconds.
struct FileStamp {
  long long size = -1;
  long long mtimeNs = -1;
  bool operator==(const FileStamp& other) const {
    return size == other.size && mtimeNs == other.mtimeNs;
  }
};

// The stamp of a regular file (symbolic links followed when `follow`);
// false for anything else.
bool StampOf(const std::string& path, FileStamp& stamp, bool follow);

class Site {
 public:
  static constexpr const char* kManifestName = ".zelvrml-gallery.json";

  explicit Site(const std::string& folder) : folder_(folder) {}

  // Reads the manifest of an earlier run, when there is one (a manifest that
  // does not read gives an empty record: nothing then counts as written by
  // the gallery).
  void LoadManifest();
  // Writes the manifest (itself recorded as the gallery's own file).
  bool SaveManifest(std::string* why);

  // Makes the sub-folder `name` (one level) unless it exists as a real
  // folder; false when something else has that name.
  bool MakeFolder(const std::string& name, std::string* why);

  // True when `relative` may be written: missing, or a regular file that the
  // gallery wrote and nobody changed since.
  bool MayWrite(const std::string& relative, std::string* why) const;
  // True when `relative` is the gallery's own file as it left it.
  bool Owns(const std::string& relative) const;

  // Writes the bytes as `relative` unless the gallery's own file already
  // holds exactly them.
  bool Write(const std::string& relative, const std::string& bytes, std::string* why);
  // Opens `relative` for a writer that streams into it; Finish commits and
  // records it.
  bool Open(const std::string& relative, ZelOutputFile& out, std::string* why);
  bool Finish(const std::string& relative, ZelOutputFile& out, std::string* why);

  std::string PathOf(const std::string& relative) const { return folder_ + "/" + relative; }

  // What the manifest keeps besides the file records: the settings of the
  // run and one record per input (see cmd_gallery.cpp).
  nlohmann::json settings;
  nlohmann::json entries = nlohmann::json::object();

 private:
  void Record(const std::string& relative);

  std::string folder_;
  std::map<std::string, FileStamp> owned_;
};

// Text helpers of the pages.
std::string EscapeHtml(const std::string& text);
// A relative path as a URL path: every byte other than letters, digits,
// "-._~/" percent-encoded.
std::string EncodeUrlPath(const std::string& path);
std::string Base64(const std::vector<unsigned char>& bytes);
// JSON text safe inside a script (invalid UTF-8 replaced, "</" written as
// "<\/").
std::string ScriptJson(const nlohmann::json& value);

}  // namespace gallery
}  // namespace zelvrml::tool
