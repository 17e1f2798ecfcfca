// Helpers of the import spine tests: VRML text to a loaded scene, a compact
// text form of a scene's bag structure, and world-space geometry.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "import/load.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"

namespace spine_test {

struct RepReleaser {
  void operator()(ZelRep* rep) const {
    if (rep) rep->Release();
  }
};
using Scene = std::unique_ptr<Zel3DBagRep, RepReleaser>;

constexpr const char kHeader[] = "#VRML V1.0 ascii\n";

// A folder of this test process under the test temp dir, with a trailing '/'.
inline std::string tempDir() {
  static const std::string dir = [] {
    std::string d = testing::TempDir() + "zelvrml_spine_" + std::to_string(getpid()) + "/";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

inline std::string writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

inline std::string readFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
  }
  return bytes;
}

// The library's messages while an object lives: they go to this log through
// the message handler instead of the default output.
class MessageLog {
 public:
  struct Message {
    int severity;
    int line;
    std::string text;
  };
  MessageLog() { ZelSetVrmlMessageHandler(&MessageLog::collect, this); }
  ~MessageLog() { ZelSetVrmlMessageHandler(nullptr, nullptr); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  std::vector<Message> messages;
  // The texts of one severity, each followed by a newline.
  std::string texts(int severity) const {
    std::string out;
    for (const Message& m : messages)
      if (m.severity == severity) out += m.text + "\n";
    return out;
  }
  std::string errors() const { return texts(ZEL_VRML_ERROR); }
  std::string warnings() const { return texts(ZEL_VRML_WARNING); }

 private:
  static void collect(void* context, int severity, int line, const char* text) {
    static_cast<MessageLog*>(context)->messages.push_back(
        Message{severity, line, text ? text : ""});
  }
};

// Writes the nodes (header added) to `name` in the temp folder and loads it.
// The library's messages (such as the warning for several top-level nodes)
// are dropped, or kept in `log` when one is given.
inline Scene loadText(const std::string& nodes, const std::string& name = "scene.wrl",
                      MessageLog* log = nullptr) {
  const std::string path = writeFile(tempDir() + name, kHeader + nodes + "\n");
  if (log) return Scene(ZelLoadVrml(path.c_str()));
  MessageLog dropped;
  return Scene(ZelLoadVrml(path.c_str()));
}

// Loads `body` inside one top-level Separator.
inline Scene loadInSeparator(const std::string& body) {
  return loadText("Separator {\n" + body + "\n}");
}

namespace detail {
template <class T>
void collect(const ZelRep* rep, std::vector<const T*>& out) {
  if (!rep) return;
  if (rep->IsAKindOf(T::MetaObject())) out.push_back(static_cast<const T*>(rep));
  if (rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
    const auto* bag = static_cast<const Zel3DBagRep*>(rep);
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i) collect(bag->GetChild(i), out);
  }
}
}  // namespace detail

// The reps of class T (or derived from it) in the scene, depth first in child
// order; a bag shown twice contributes twice.
template <class T>
std::vector<const T*> repsOf(const Scene& scene) {
  std::vector<const T*> out;
  detail::collect(scene.get(), out);
  return out;
}

inline const char* className(const ZelRep* rep) { return rep->GetMetaObject()->GetClassName(); }

// Colours of every face, wire rep and custom-rep primitive of a scene, as
// "rrggbbaa" words in walk order; with `markTransparent`, a trailing "t" marks the transparency
// flag.
inline std::string faceColours(const Scene& scene, bool markTransparent) {
  std::string out;
  auto word = [&out, markTransparent](const ZelGraphicAttributeSet& set) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%s ", set.GetRed(), set.GetGreen(),
                  set.GetBlue(), set.GetAlpha(), markTransparent && set.IsTransparent() ? "t" : "");
    out += text;
  };
  for (const ZelRep* rep : repsOf<ZelRep>(scene)) {
    if (rep->IsAKindOf(Zel3DBagRep::MetaObject())) continue;
    if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) {
      const auto* surface = static_cast<const ZelSurfacicRep*>(rep);
      for (int i = 0; i < surface->GeomNumberOfFaces(); ++i)
        if (const ZelGraphicAttributeSet* set = surface->GeomFaceAttribut(i)) word(*set);
    } else if (rep->IsAKindOf(Zel3DCustomRep::MetaObject())) {
      const auto* custom = static_cast<const Zel3DCustomRep*>(rep);
      for (int i = 0; i < custom->GetNumberOfPrimitives(); ++i)
        if (const ZelGraphicAttributeSet* set = custom->GetPrimitiveAttribut(i)) word(*set);
    } else {
      word(rep->GetGraphicAttributeSet());
    }
  }
  if (!out.empty()) out.pop_back();
  return out;
}

namespace detail {

inline int isBag(const ZelRep* rep) { return rep->IsAKindOf(Zel3DBagRep::MetaObject()); }
inline int isLod(const ZelRep* rep) { return rep->IsAKindOf(Zel3DLodRep::MetaObject()); }

inline void countGroups(const ZelRep* rep, std::map<const ZelRep*, int>& seen) {
  if (!rep) return;
  if (!isBag(rep) && !isLod(rep)) return;
  if (seen[rep]++ > 0) return;
  if (isBag(rep)) {
    const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i) countGroups(bag->GetChild(i), seen);
  } else {
    const Zel3DLodRep* lod = static_cast<const Zel3DLodRep*>(rep);
    for (int i = 0; i < lod->GetNumberOfLevels(); ++i) countGroups(lod->GetLevel(i), seen);
  }
}

inline std::string leafName(const ZelRep* rep) {
  const std::string name = className(rep);
  static const std::map<std::string, std::string> shortNames = {
      {"ZelSurfacicRep", "S"},         {"Zel3DPointRep", "P"},         {"Zel3DLineRep", "Ln"},
      {"Zel3DSimpleSphereRep", "Sph"}, {"Zel3DSimpleConeRep", "Cone"}, {"Zel3DCylinderRep", "Cyl"}};
  auto it = shortNames.find(name);
  return it == shortNames.end() ? name : it->second;
}

inline void describe(const ZelRep* rep, const std::map<const ZelRep*, int>& counts,
                     std::map<const ZelRep*, int>& labels, std::string& out) {
  if (!rep) {
    out += "null";
    return;
  }
  if (!isBag(rep) && !isLod(rep)) {
    out += leafName(rep);
    return;
  }
  auto label = labels.find(rep);
  if (label != labels.end()) {
    out += "@" + std::to_string(label->second);
    return;
  }
  out += isBag(rep) ? "B" : "L";
  if (counts.at(rep) > 1) {
    const int n = static_cast<int>(labels.size()) + 1;
    labels[rep] = n;
    out += "*" + std::to_string(n);
  }
  out += "(";
  std::vector<const ZelRep*> parts;
  if (isBag(rep)) {
    const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(rep);
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i) parts.push_back(bag->GetChild(i));
  } else {
    const Zel3DLodRep* lod = static_cast<const Zel3DLodRep*>(rep);
    for (int i = 0; i < lod->GetNumberOfLevels(); ++i) parts.push_back(lod->GetLevel(i));
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += " ";
    describe(parts[i], counts, labels, out);
  }
  out += ")";
}

}  // namespace detail

// Bag structure as text: "B(...)" a bag, "L(...)" a level-of-detail rep with
// its levels, "S" a surface, "P" a point, "Ln" a line, other reps by class.
// A bag reached more than once is written "B*n(...)" the first time and
// "@n" afterwards.
inline std::string describe(const ZelRep* rep) {
  std::map<const ZelRep*, int> counts, labels;
  detail::countGroups(rep, counts);
  std::string out;
  detail::describe(rep, counts, labels, out);
  return out;
}

// World-space geometry of a scene, in walk order.
struct Geometry : ZelGeometrySink {
  std::vector<ZelMathPointf> points;
  std::vector<ZelMathPointf> segmentEnds;
  std::vector<ZelMathPointf> triangleCorners;
  std::vector<const ZelGraphicMaterial*> textures;
  void OnPoint(const ZelMathPointf& p) override { points.push_back(p); }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    segmentEnds.push_back(a);
    segmentEnds.push_back(b);
  }
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    triangleCorners.push_back(a);
    triangleCorners.push_back(b);
    triangleCorners.push_back(c);
  }
  void OnTextureMaterial(const ZelRep&, const ZelGraphicMaterial& material) override {
    textures.push_back(&material);
  }
};

inline Geometry walk(const ZelRep* root) {
  Geometry g;
  if (root) ZelWalkGeometry(root, g);
  return g;
}

inline std::string str(const ZelMathPointf& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

}  // namespace spine_test
