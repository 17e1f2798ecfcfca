// Where the outputs of --out-dir go, and the outputs a run refuses to write.
#pragma once

#include <string>
#include <vector>

namespace zelvrml::tool {

// `folder` + "/" + `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

// The path of `input` relative to the folder `root` ("models/a/b.wrl" under
// "models" is "a/b.wrl"), both taken from the working directory and without
// "." and ".." steps (symbolic links are not followed); false when the input
// is not inside the folder.
bool PathUnder(const std::string& root, const std::string& input, std::string& relative);

// Refuses (with a usage message and its exit status) a run in which an
// output is one of the inputs: the same file by device and inode, whatever
// the names. Returns 0 when no output is an input.
int RefuseInputsAsOutputs(const char* command, const std::vector<std::string>& inputs,
                          const std::vector<std::string>& outputs);

}  // namespace zelvrml::tool
