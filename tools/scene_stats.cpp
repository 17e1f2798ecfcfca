#include "tools/scene_stats.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <typeinfo>
#include <vector>

#include "parser/node.h"
#include "platform/matrix.h"
#include "platform/scene_walk.h"
#include "platform/system.h"

namespace zeltool {

namespace {

constexpr const char kNodeClassPrefix[] = "Qv";

// While an object lives, standard error is discarded (the parse that counts
// nodes repeats a load whose messages were already shown).
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    savedFd_ = dup(STDERR_FILENO);
    int nullFd = open("/dev/null", O_WRONLY);
    if (savedFd_ >= 0 && nullFd >= 0) dup2(nullFd, STDERR_FILENO);
    if (nullFd >= 0) close(nullFd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (savedFd_ >= 0) {
      dup2(savedFd_, STDERR_FILENO);
      close(savedFd_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int savedFd_ = -1;
};

// Node classes are named "Qv" + the VRML type name.
std::string TypeNameOf(const QvNode& node) {
  if (!node.isBuiltIn()) {
    if (const auto* unknown = dynamic_cast<const QvUnknownNode*>(&node)) {
      const char* text = unknown->getTypeName();
      return text ? text : "";
    }
  }
  const char* mangled = typeid(node).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  const size_t prefixLength = sizeof kNodeClassPrefix - 1;
  if (name.compare(0, prefixLength, kNodeClassPrefix) == 0) name.erase(0, prefixLength);
  return name;
}

// Counts every node below `group` once; an explicit stack keeps deep files
// from exhausting the call stack.
void CountBelow(const QvNode& group, SceneStats& stats) {
  std::set<const QvNode*> seen;
  std::vector<const QvNode*> pending;
  auto pushChildren = [&pending](const QvNode& node) {
    if (!node.children) return;
    for (int i = node.children->getLength() - 1; i >= 0; --i)
      if (const QvNode* child = node.children->get(i)) pending.push_back(child);
  };
  pushChildren(group);
  while (!pending.empty()) {
    const QvNode* node = pending.back();
    pending.pop_back();
    if (!seen.insert(node).second) continue;
    ++stats.nodes[TypeNameOf(*node)];
    pushChildren(*node);
  }
}

class StatsSink : public ZelGeometrySink {
 public:
  explicit StatsSink(SceneStats& stats) : stats_(stats) {}

  void OnRep(const ZelRep& rep, int /*depth*/) override {
    const ZelMetaClass* meta = rep.GetMetaObject();
    ++stats_.reps[meta && meta->GetClassName() ? meta->GetClassName() : "?"];
  }

  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    ++stats_.triangles;
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    Extend(a);
    Extend(b);
    Extend(c);
    double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    if (std::isfinite(area) && std::isfinite(stats_.area + area)) stats_.area += area;
  }

  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    ++stats_.segments;
    if (Finite(a)) Extend(a);
    if (Finite(b)) Extend(b);
  }

  void OnPoint(const ZelMathPointf& p) override {
    ++stats_.points;
    if (Finite(p)) Extend(p);
  }

  void OnTextureMaterial(const ZelRep& /*rep*/, const ZelGraphicMaterial& material) override {
    textures_.insert(&material);
  }

  long TextureCount() const { return static_cast<long>(textures_.size()); }

 private:
  static bool Finite(const ZelMathPointf& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  }

  void Extend(const ZelMathPointf& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      if (!stats_.hasBox || xyz[i] < stats_.boxMin[i]) stats_.boxMin[i] = xyz[i];
      if (!stats_.hasBox || xyz[i] > stats_.boxMax[i]) stats_.boxMax[i] = xyz[i];
    }
    stats_.hasBox = true;
  }

  SceneStats& stats_;
  std::set<const ZelGraphicMaterial*> textures_;
};

}  // namespace

bool CountNodes(const std::string& path, SceneStats& stats) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  QvDB::init();
  QvNode* root = nullptr;
  int ok = 0;
  {
    QuietStderr quiet;
    QvInput* in = new QvInput;
    in->setFilePointer(f);
    ok = QvDB::read(in, root);
    delete in;
  }
  std::fclose(f);
  if (root) {
    CountBelow(*root, stats);
    root->unref();
  }
  return ok != 0;
}

void CollectGeometry(const ZelRep* root, float unitScale, SceneStats& stats) {
  if (!root) return;
  const Zel4x4Matrix base(ZelMathVectorf(unitScale, 0, 0), ZelMathVectorf(0, unitScale, 0),
                          ZelMathVectorf(0, 0, unitScale), ZelMathVectorf(0, 0, 0));
  StatsSink sink(stats);
  ZelWalkGeometry(root, sink, &base);
  stats.textures += sink.TextureCount();
}

}  // namespace zeltool
