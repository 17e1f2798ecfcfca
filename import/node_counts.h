// Node counts of a parsed graph, by type name, for the facts of a load.
// Internal to the import.
#pragma once

#include <map>
#include <string>

class QvNode;

namespace zelvrml::import {

// The node's VRML type name ("Separator", "Cube"; an unknown node's own
// name).
std::string nodeTypeName(const QvNode& node);

// Adds one to `counts` for every distinct node below `root` (not for the
// root itself: the group that wraps a file's top-level nodes). A node
// reached several times through USE counts once. Walks with an explicit
// stack, so any depth the reader accepts is safe.
void countNodes(const QvNode* root, std::map<std::string, long>& counts);

}  // namespace zelvrml::import
