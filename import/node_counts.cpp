// Node counts of a parsed graph: a walk over the child lists with an explicit
// stack and a set of the nodes already counted.
#include "import/node_counts.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "parser/node.h"

namespace zelvrml_detail {

namespace {

constexpr const char kNodeClassPrefix[] = "Qv";

}  // namespace

// Node classes are named "Qv" followed by the VRML type name; a node of an
// unknown type carries its own name.
std::string nodeTypeName(const QvNode& node) {
  if (const QvUnknownNode* unknown = dynamic_cast<const QvUnknownNode*>(&node)) {
    const char* text = unknown->getTypeName();
    return text ? text : "";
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

void countNodes(const QvNode* root, std::map<std::string, long>& counts) {
  if (!root) return;
  std::unordered_set<const QvNode*> seen;
  std::vector<const QvNode*> pending;
  auto pushChildren = [&pending](const QvNode& node) {
    if (!node.children) return;
    for (int i = node.children->getLength() - 1; i >= 0; --i)
      if (const QvNode* child = node.children->get(i)) pending.push_back(child);
  };
  pushChildren(*root);
  while (!pending.empty()) {
    const QvNode* node = pending.back();
    pending.pop_back();
    if (!seen.insert(node).second) continue;
    ++counts[nodeTypeName(*node)];
    pushChildren(*node);
  }
}

}  // namespace zelvrml_detail
