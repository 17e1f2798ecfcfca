// The first camera of a load, for hosts that show the file as its author
// framed it (ZelVrmlLoadInfo::camera).
#ifndef ZELVRML_IMPORT_CAMERA_CAPTURE_H
#define ZELVRML_IMPORT_CAMERA_CAPTURE_H

class QvOrthographicCamera;
class QvPerspectiveCamera;

namespace zelvrml_import {

// Called by the camera nodes' traversal: the first camera of the load is
// kept with the transform in effect where it stands. Does nothing when the
// load reports no facts or a camera was kept already.
void NoteCamera(const QvPerspectiveCamera& camera);
void NoteCamera(const QvOrthographicCamera& camera);

}  // namespace zelvrml_import

#endif
