// The lenient profile's textured IndexedFaceSet (see the .cpp). Internal to
// the import.
#pragma once

#include <functional>

#include "platform/attributes.h"
#include "platform/mapping.h"

class QvIndexedFaceSet;
class QvState;

namespace zelvrml::detail {

// What the face-set conversion has settled before its walk.
struct FaceSetParameters {
  ZelVertexOrder vertexOrder;
  int objectType;
  // The colour of face `face`, whose vertices start at `start` in
  // coordIndex, `vertices` of them, after `vertexSeen` vertices of the
  // faces before it.
  std::function<ZelRGBA(int face, int start, int vertices, int vertexSeen)> colourOf;
  // The normal index of the corner at position `at` of coordIndex in face
  // `face`, or -1 (none given); within 0 .. normalCount - 1.
  std::function<int(int at, int face, int normalCount)> normalIndexOf;
  // With per-vertex colours: fills `corners` with the colours of the
  // `vertices` corners of the face that starts at `start` (after
  // `vertexSeen` vertices), `faceColour` standing for a corner without one.
  // Empty without per-vertex colours.
  std::function<void(int start, int vertices, int vertexSeen, const ZelRGBA& faceColour,
                     ZelRGBA* corners)>
      cornerColoursOf;
  // When set, receives the number of faces left out for a coordinate index
  // outside the points.
  int* droppedFaces = nullptr;
};

// Converts the face set with texture coordinates on its corners when the
// lenient profile, a usable texture, a TextureCoordinate2 and convex faces
// are in effect; returns 1 when it did (the rep is then in the current bag),
// 0 to leave the face set to the builder. With per-vertex colours the rep
// holds one vertex buffer of every corner, with its colour, and its faces
// lie over that buffer with their texture coordinates.
int convertTexturedFaceSet(QvIndexedFaceSet& faceSet, QvState* state, ZelVisMapping* mapping,
                           const FaceSetParameters& parameters);

}  // namespace zelvrml::detail
