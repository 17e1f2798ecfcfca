// Node counts of a parsed graph: a walk over the child lists with an explicit
// stack and a set of the nodes already counted.
#include "import/node_counts.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parser/node.h"

namespace zelvrml_detail {

// Every node class names its VRML type; a node of an unknown type carries
// its own name.
std::string nodeTypeName(const QvNode& node) {
  const char* name = node.getTypeName();
  return name ? name : "";
}

// Counted by the address of the type name first (a class's name is one
// static text; a node of an unknown type has its own), and turned into
// texts once per distinct address at the end.
void countNodes(const QvNode* root, std::map<std::string, long>& counts) {
  if (!root) return;
  std::unordered_map<const char*, long> byName;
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
    ++byName[node->getTypeName()];
    pushChildren(*node);
  }
  for (const auto& entry : byName) counts[entry.first ? entry.first : ""] += entry.second;
}

}  // namespace zelvrml_detail
