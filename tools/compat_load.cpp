// Temporary: the stream load of the import layer, until it is on main.
#include "tools/compat_load.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <set>
#include <typeinfo>
#include <vector>

#include "import/state.h"
#include "parser/input.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/units.h"

namespace {

// An unknown node gives the type name read from the file, or an empty text. Others give their
// demangled class name without "Qv", so QvCube becomes "Cube".
std::string TypeNameOf(const QvNode& node) {
  if (!node.isBuiltIn())
    if (const auto* unknown = dynamic_cast<const QvUnknownNode*>(&node))
      return unknown->getTypeName() ? unknown->getTypeName() : "";
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(node).name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : typeid(node).name();
  // __cxa_demangle allocates its result with malloc; freeing null after a failure does nothing.
  std::free(demangled);
  if (name.compare(0, 2, "Qv") == 0) name.erase(0, 2);
  return name;
}

// Uses its own stack, so deep nesting cannot exhaust the call stack. The set makes a node with
// several parents count once and ends cycles. The starting group is not counted itself.
void CountBelow(const QvNode& group, std::map<std::string, long>& counts) {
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
    ++counts[TypeNameOf(*node)];
    pushChildren(*node);
  }
}

}  // namespace

Zel3DBagRep* ZelLoadVrmlStream(std::FILE* file, const char* path, ZelVrmlLoadInfo* info) {
  ZelNumericLocaleGuard locale;
  QvDB::init();
  zel_messages::ClearLastError();
  QvInput input;
  input.setFilePointer(file);
  QvNode* root = nullptr;
  const int ok = QvDB::read(&input, root);
  // Done before the success check, so a failed read that left a root still reports its nodes.
  if (root && info) CountBelow(*root, info->nodeCounts);
  if (!ok || !root) {
    if (root) root->unref();
    zel_messages::Emit(ZEL_VRML_ERROR, 0, "Read was bad", "Read was bad\n", stdout);
    return nullptr;
  }
  QvState state;
  std::string folder = (!path || std::string(path) == "-") ? "./x" : path;
  state.setFileFolder(folder.c_str());
  // A local object made current by address, so the pointer has to be reset before this function
  // returns.
  ZelVisMapping mapping;
  mapping.SetFlagLevelOfDetail(1);
  ZelVisMapping::SetCurrentMapping(&mapping);
  Zel3DBagRep* sceneRoot = new Zel3DBagRep;
  const float factor = ZelVrmlImportUnitFactor();
  mapping.SetCreaseAngle(ZelGetVrmlImportCreaseAngle());
  // Scales all three axes alike without an offset: a factor of 0.001 turns 1000 into 1.
  sceneRoot->SetMatrix(
      Zel4x4Matrix(ZelMathVectorf(factor, 0.0f, 0.0f), ZelMathVectorf(0.0f, factor, 0.0f),
                   ZelMathVectorf(0.0f, 0.0f, factor), ZelMathVectorf(0.0f, 0.0f, 0.0f)));
  mapping.SetBagRepRoot(sceneRoot);
  // Runs only after the mapping has its crease angle and root rep.
  root->traverse(&state);
  root->unref();
  ZelVisMapping::SetCurrentMapping(nullptr);
  return sceneRoot;
}
