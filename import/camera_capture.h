// The cameras and lights of a load, for hosts that show the file as its
// author framed and lit it (ZelVrmlLoadInfo::cameras, ::lights).
#pragma once

class QvDirectionalLight;
class QvOrthographicCamera;
class QvPerspectiveCamera;
class QvPointLight;
class QvSpotLight;

namespace zelvrml::import {

// Called by the camera nodes' traversal: each camera met is kept with the
// transform in effect where it stands. Does nothing when the load reports
// no facts.
void NoteCamera(const QvPerspectiveCamera& camera);
void NoteCamera(const QvOrthographicCamera& camera);

// The same for the light nodes. A light of VRML 1.0 lights only what
// follows it within its Separator; the load reports every light in world
// coordinates, for pictures that light the whole scene with them.
void NoteLight(const QvDirectionalLight& light);
void NoteLight(const QvPointLight& light);
void NoteLight(const QvSpotLight& light);

}  // namespace zelvrml::import

// The earlier name, still used by the camera nodes.
