// Side files of a save (an OBJ's .mtl and images, a .gltf's .bin, a VRML
// save's texture files) and the rule that keeps them from replacing files the
// user did not ask to replace.
#pragma once

#include <string>
#include <vector>

namespace zelvrml::formats {

// Names of the side files of one save: a side file may replace a file of that name only when the
// save wrote it before (the target being replaced names it), or it is given a free name beside it
// ("o_2.mtl") with a warning. `previousTarget` is the file the save replaces ("" when none); its
// text (and that of the side files it names) tells which names a previous save wrote.
class SideFiles {
 public:
  explicit SideFiles(const std::string& previousTarget);
  // The path to write for `wanted` (a path beside the target).
  std::string Claim(const std::string& wanted);

 private:
  void NoteReferences(const std::string& path, int depth);
  std::string folder_;
  std::vector<std::string> replaceable_;  // base names
  std::vector<std::string> claimed_;      // paths
};

// The folder part of a path with its slash ("" for a bare name), and the
// last component.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

}  // namespace zelvrml::formats
