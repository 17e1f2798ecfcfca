// Nodes that convert to nothing: information, cameras (the first of a load
// is only noted for the load's facts), the framework's assembly node and
// nodes of unknown types. Children that an unknown node may hold are not
// traversed, and no camera entry is pushed.
#include "import/camera_capture.h"
#include "parser/nodes.h"

void QvInfo::traverse(QvState*) {}
void QvOrthographicCamera::traverse(QvState*) { zelvrml::import::NoteCamera(*this); }
void QvPerspectiveCamera::traverse(QvState*) { zelvrml::import::NoteCamera(*this); }
void QvZelAssembly::traverse(QvState*) {}
void QvUnknownNode::traverse(QvState*) {}
