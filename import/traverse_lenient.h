// Helpers of the conversions of the lenient profile's node types (Inventor
// and VRML97-style nodes). Internal to the import.
//
// These shapes convert through the VRML 1.0 conversions: their lists are
// handed over as temporary property nodes (Coordinate3, Normal, Material,
// bindings, ShapeHints) pushed on the state for the time of one shape, and
// their faces as a temporary IndexedFaceSet. What the temporary entries
// record is released when the shape is done, so nothing in the state
// outlives them.
#pragma once

#include <cstdint>
#include <vector>

#include "import/state.h"
#include "parser/fields_node.h"
#include "parser/nodes.h"

namespace zelvrml::lenient {

// Property entries pushed for one shape: popped, and their nodes released,
// when the object goes (in reverse order). Without a state nothing is
// pushed and the nodes are only released.
class TemporaryProperties {
 public:
  explicit TemporaryProperties(QvState* state) : state_(state) {}
  ~TemporaryProperties();
  TemporaryProperties(const TemporaryProperties&) = delete;
  TemporaryProperties& operator=(const TemporaryProperties&) = delete;

  // Pushes `node` (taking over its reference; null hides the stack's entry
  // below for the shape) on the stack.
  void push(int stackIndex, QvNode* node);

 private:
  QvState* state_;
  std::vector<std::pair<int, QvNode*>> pushed_;
};

// Pushes what a VertexProperty node in `field` gives: its coordinates,
// normals with their binding, texture coordinates, and packed colours with
// their binding.
void pushVertexProperty(TemporaryProperties& properties, const QvSFNode& field);

// Copies into a list field, which then counts as given (not its default:
// the colour rules read a default diffuse colour as the standard one).
void setList(QvMFLong& list, const std::vector<int32_t>& values);
void setList(QvMFVec3f& list, const float* values, int count);

// Converts faces through a temporary IndexedFaceSet: coordinate indices with
// -1 after each face, and optional material, normal and texture coordinate
// indices (empty: the face set's defaults).
void convertFaces(QvState* state, const std::vector<int32_t>& coordIndex,
                  const std::vector<int32_t>& materialIndex,
                  const std::vector<int32_t>& normalIndex,
                  const std::vector<int32_t>& textureIndex);

// The number of coordinates in effect for the shape (after any
// VertexProperty entries were pushed).
int coordinateCount(const QvState* state);

// Weighs a shape conversion of `weight` units as the VRML 1.0 shapes are
// weighed (admitShapeWork): a shape met again through USE is repeated work,
// left out (0) once the load's allowance is spent; a hidden shape gives 0.
int admitShape(QvState* state, const QvNode* node, long long weight);

// VRML97-style geometry given by its fields' values, converted as the
// geometry of a VRMLShape with `appearance` (a VRMLAppearance or null);
// `identity` is the node weighed for repeated work (see admitShape). They
// read none of the VRML 1.0 properties in effect; the transforms in effect
// place them.
struct VrmlPrimitive {
  enum Kind { kBox, kCone, kCylinder, kSphere };
  Kind kind = kBox;
  float size[3] = {2, 2, 2};  // Box
  float radius = 1;           // Cone's bottomRadius, Cylinder's and Sphere's radius
  float height = 2;           // Cone, Cylinder
  int side = 1, top = 1, bottom = 1;
};
void convertVrmlPrimitive(const VrmlPrimitive& primitive, const QvNode* appearance,
                          const QvNode* identity, QvState* state);

// An ElevationGrid: heights row by row (x fastest), colours, normals and
// texture coordinates from VRMLColor, VRMLNormal and VRMLTextureCoordinate
// nodes (or null; without texture coordinates the grid is mapped 0..1).
struct VrmlElevationGrid {
  int xDimension = 0, zDimension = 0;
  float xSpacing = 1, zSpacing = 1;
  const float* height = nullptr;
  int heightCount = 0;
  const QvNode* color = nullptr;
  int colorPerVertex = 1;
  const QvNode* normal = nullptr;
  int normalPerVertex = 1;
  const QvNode* texCoord = nullptr;
  int ccw = 1, solid = 1;
  float creaseAngle = 0;
};
void convertVrmlElevationGrid(const VrmlElevationGrid& grid, const QvNode* appearance,
                              const QvNode* identity, QvState* state);

// An Extrusion: the cross-section (x, z pairs) swept along the spine
// (x, y, z), scaled (x, z pairs) and turned (axis and angle) at each spine
// point (a list shorter than the spine repeats its last value).
struct VrmlExtrusion {
  const float* crossSection = nullptr;
  int crossSectionCount = 0;
  const float* spine = nullptr;
  int spineCount = 0;
  const float* scale = nullptr;
  int scaleCount = 0;
  const float* orientation = nullptr;
  int orientationCount = 0;
  int beginCap = 1, endCap = 1, ccw = 1, solid = 1, convex = 1;
  float creaseAngle = 0;
};
void convertVrmlExtrusion(const VrmlExtrusion& extrusion, const QvNode* appearance,
                          const QvNode* identity, QvState* state);

}  // namespace zelvrml::lenient
