// The first camera of a load, for hosts that show the file as its author
// framed it (ZelVrmlLoadInfo::camera).
#pragma once

class QvOrthographicCamera;
class QvPerspectiveCamera;

namespace zelvrml::import {

// Called by the camera nodes' traversal: the first camera of the load is
// kept with the transform in effect where it stands. Does nothing when the
// load reports no facts or a camera was kept already.
void NoteCamera(const QvPerspectiveCamera& camera);
void NoteCamera(const QvOrthographicCamera& camera);

}  // namespace zelvrml::import

// The earlier name, still used by the camera nodes.
namespace zelvrml_import = zelvrml::import;
