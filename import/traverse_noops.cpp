// Nodes that convert to nothing: information, cameras, inlines, the
// framework's assembly node and nodes of unknown types. Children that an
// inline or an unknown node may hold are not traversed, and no camera entry
// is pushed.
#include "parser/nodes.h"

void QvInfo::traverse(QvState*) {}
void QvOrthographicCamera::traverse(QvState*) {}
void QvPerspectiveCamera::traverse(QvState*) {}
void QvZelAssembly::traverse(QvState*) {}
void QvUnknownNode::traverse(QvState*) {}
