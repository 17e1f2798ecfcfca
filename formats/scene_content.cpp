// ZelSceneHasContentFor: what a save in one format would get from a scene.
#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "formats/save_formats.h"
#include "formats/scene_mesh.h"

namespace {

// Only exactly 1 takes the singular.
std::string Plural(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "4 line segments and 2 points", "1 triangle".
std::string Holds(const zelvrml::formats::SceneMeshes::Counts& c) {
  // Kinds with a count of zero are left out, so the text is empty when the scene holds nothing.
  std::vector<std::string> parts;
  if (c.triangles) parts.push_back(Plural(c.triangles, "triangle", "triangles"));
  if (c.segments) parts.push_back(Plural(c.segments, "line segment", "line segments"));
  if (c.points) parts.push_back(Plural(c.points, "point", "points"));
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    // With three parts the second gets a comma and the last "and": "2 triangles, 1 line segment
    // and 3 points".
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

bool ZelSceneHasContentFor(ZelRep** reps, int count, const char* format, std::string* message) {
  using zelvrml::formats::SceneMeshes;
  // A null format becomes the empty name, which is refused as unknown.
  std::string name = format ? format : "";
  // The inner cast matters: tolower is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Accepts a file extension too: ".STL" ends as "stl".
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  const bool known = name == "wrl" || name == "vrml" || name == "glb" || name == "gltf" ||
                     name == "obj" || name == "stl" || name == "ply";
  // Returns false so that callers can return its result directly.
  auto refuse = [&](const std::string& text) {
    if (message) *message = "nothing to write: " + text;
    return false;
  };
  if (!known) return refuse("'" + name + "' is not a format a save writes");
  SceneMeshes::Counts counts;
  try {
    // The unit factor does not matter here, as only counts are read.
    SceneMeshes scene(nullptr, 1.0f);
    if (!scene.Build(reps, count)) return true;  // too large to count: the save will say
    std::vector<SceneMeshes::Counts> perMesh;
    scene.CountMeshes(&perMesh, &counts);
  } catch (const std::bad_alloc&) {
    // Running out of memory does not show that the scene is empty, so the answer stays true and
    // `message` is left untouched.
    return true;
  }
  if (!counts.triangles && !counts.segments && !counts.points)
    return refuse("the scene shows no triangles, line segments or points");
  if (name == "stl" && !counts.triangles)
    return refuse("the scene holds " + Holds(counts) + ", and STL holds only triangles");
  if (message) message->clear();
  return true;
}
