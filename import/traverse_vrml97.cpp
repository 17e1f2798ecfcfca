// Conversion of the VRML97-style node types of the lenient profile. Their
// geometry lies in the enclosing VRML 1.0 frame, placed by the VRML 1.0
// transforms in effect and by their own, but it neither reads nor changes
// the VRML 1.0 properties in effect: each shape converts with temporary
// entries of its own (coordinates, normals, material, bindings, hints,
// texture) over a level of the state that it leaves again.
//
// Groups convert like Separators, each into a bag; one used at several
// places converts its children once and later occurrences reuse that bag.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "import/shape_common.h"
#include "import/traverse_lenient.h"
#include "parser/nodes_vrml97.h"
#include "platform/mapping.h"

using namespace zelvrml::detail;
using namespace zelvrml::lenient;

namespace {

constexpr long long kObjectWeight = 16;
// VRML97 shows a shape without a material unlit white; it is shown with the
// standard VRML 1.0 material instead.
constexpr float kDefaultDiffuse = 0.8f;

int count(const QvMField& list, const void* values) { return values ? list.valueCount : 0; }

int32_t at(const QvMFLong& list, int i, int32_t fallback) {
  return (list.values && i >= 0 && i < list.valueCount) ? list.values[i] : fallback;
}

std::vector<int32_t> values(const QvMFLong& list) {
  const int n = count(list, list.values);
  return n > 0 ? std::vector<int32_t>(list.values, list.values + n) : std::vector<int32_t>();
}

void setColours(QvMFColor& target, const float* rgb, int n) { setList(target, rgb, n); }

// The material of an appearance (or the default one), with `colours` as its
// diffuse colours when given.
QvMaterial* makeMaterial(const QvNode* appearanceNode, const QvVRMLColor* colours) {
  QvMaterial* m = new QvMaterial;
  const float grey[3] = {kDefaultDiffuse, kDefaultDiffuse, kDefaultDiffuse};
  setColours(m->diffuseColor, grey, 1);
  const QvVRMLAppearance* appearance = dynamic_cast<const QvVRMLAppearance*>(appearanceNode);
  const QvVRMLMaterial* source =
      appearance ? dynamic_cast<const QvVRMLMaterial*>(appearance->material.value) : nullptr;
  if (source) {
    setColours(m->diffuseColor, source->diffuseColor.value, 1);
    const float ambient[3] = {source->diffuseColor.value[0] * source->ambientIntensity.value,
                              source->diffuseColor.value[1] * source->ambientIntensity.value,
                              source->diffuseColor.value[2] * source->ambientIntensity.value};
    setColours(m->ambientColor, ambient, 1);
    setColours(m->specularColor, source->specularColor.value, 1);
    setColours(m->emissiveColor, source->emissiveColor.value, 1);
    if (m->shininess.values) m->shininess.values[0] = source->shininess.value;
    if (m->transparency.values) m->transparency.values[0] = source->transparency.value;
    m->shininess.setDefault(0);
    m->transparency.setDefault(0);
  }
  const int n = colours ? count(colours->color, colours->color.values) : 0;
  if (n > 0) setColours(m->diffuseColor, colours->color.values, n);
  return m;
}

// The texture of an appearance as the image texture's own Texture2, or null.
QvTexture2* textureOf(const QvNode* appearanceNode) {
  const QvVRMLAppearance* appearance = dynamic_cast<const QvVRMLAppearance*>(appearanceNode);
  QvVRMLImageTexture* image =
      appearance ? dynamic_cast<QvVRMLImageTexture*>(appearance->texture.value) : nullptr;
  if (!image || count(image->url, image->url.values) == 0) return nullptr;
  QvTexture2& t = image->texture2;
  t.filename.value = *image->url.values[0];
  t.wrapS.value = image->repeatS.value ? QvWrapRepeat : QvWrapClamp;
  t.wrapT.value = image->repeatT.value ? QvWrapRepeat : QvWrapClamp;
  return &t;
}

// The temporary entries every VRML97 shape starts from: its coordinates, no
// VRML 1.0 normals, texture or hints of the file around it.
int pushShapeBase(TemporaryProperties& p, const QvSFNode& coord) {
  const QvVRMLCoordinate* c = dynamic_cast<const QvVRMLCoordinate*>(coord.value);
  const int n = c ? count(c->point, c->point.values) : 0;
  if (n == 0) return 0;
  QvCoordinate3* points = new QvCoordinate3;
  setList(points->point, c->point.values, n);
  p.push(QvState::Coordinate3Index, points);
  p.push(QvState::NormalIndex, nullptr);
  p.push(QvState::NormalBindingIndex, nullptr);
  p.push(QvState::ShapeHintsIndex, nullptr);
  p.push(QvState::Texture2Index, nullptr);
  p.push(QvState::Texture2TransformationIndex, nullptr);
  p.push(QvState::TextureCoordinate2Index, nullptr);
  return 1;
}

void pushBinding(TemporaryProperties& p, int binding) {
  QvMaterialBinding* b = new QvMaterialBinding;
  b->value.value = binding;
  p.push(QvState::MaterialBindingIndex, b);
}

// Faces: one polygon per run of indices ended by -1 (the last one may lack
// it). Colours per face, or per vertex shown as the mean colour of each
// face; normals per vertex or per face, computed when none are given;
// texture coordinates when a texture and texture coordinates are given.
void convertFaceSet(QvVRMLIndexedFaceSet& set, const QvNode* appearance, const QvNode* identity,
                    QvState* state) {
  TemporaryProperties p(state);
  if (!pushShapeBase(p, set.coord)) return;
  std::vector<int32_t> index = values(set.coordIndex);
  if (!index.empty() && index.back() != -1) index.push_back(-1);
  const long long weight = kObjectWeight + static_cast<long long>(index.size());
  if (!admitShape(state, identity, weight)) return;

  const QvVRMLColor* colours = dynamic_cast<const QvVRMLColor*>(set.color.value);
  p.push(QvState::MaterialIndex, makeMaterial(appearance, colours));
  // Per-vertex colours (colorIndex, or coordIndex when it is empty, at each
  // corner) give each face the mean of its vertices' colours, as VRML 1.0's
  // per-vertex colours do; per-face colours are taken by colorIndex or the
  // face number.
  std::vector<int32_t> materials;
  if (colours && count(colours->color, colours->color.values) > 0) {
    const int indexed = count(set.colorIndex, set.colorIndex.values) > 0;
    if (set.colorPerVertex.value) {
      materials.reserve(index.size());
      for (size_t k = 0; k < index.size(); ++k)
        materials.push_back(index[k] == -1 ? -1
                            : indexed      ? at(set.colorIndex, static_cast<int>(k), 0)
                                           : index[k]);
      pushBinding(p, QvBindingPerVertexIndexed);
    } else {
      int face = 0;
      for (int32_t v : index) {
        if (v != -1) continue;
        materials.push_back(indexed ? at(set.colorIndex, face, 0) : face);
        ++face;
      }
      pushBinding(p, QvBindingPerFaceIndexed);
    }
  } else {
    pushBinding(p, QvBindingOverall);
  }
  // Texture coordinates by texCoordIndex, or by coordIndex when it is empty.
  std::vector<int32_t> textureIndex;
  const QvVRMLTextureCoordinate* st =
      dynamic_cast<const QvVRMLTextureCoordinate*>(set.texCoord.value);
  const int stCount = st ? count(st->point, st->point.values) : 0;
  if (stCount > 0) {
    QvTextureCoordinate2* coords = new QvTextureCoordinate2;
    coords->point.setCount(stCount);
    if (coords->point.values)
      std::memcpy(coords->point.values, st->point.values,
                  static_cast<size_t>(stCount) * 2 * sizeof(float));
    else
      coords->point.setCount(0);
    p.push(QvState::TextureCoordinate2Index, coords);
    if (count(set.texCoordIndex, set.texCoordIndex.values) > 0) {
      textureIndex = values(set.texCoordIndex);
      textureIndex.resize(index.size(), -1);
    }
  }
  if (QvTexture2* texture = textureOf(appearance)) {
    texture->ref();
    p.push(QvState::Texture2Index, texture);
  }

  QvShapeHints* hints = new QvShapeHints;
  hints->vertexOrdering.value = set.ccw.value ? QvCounterClockwise : QvClockwise;
  hints->shapeType.value = set.solid.value ? QvSolid : QvUnknownShapeType;
  hints->faceType.value = set.convex.value ? QvConvex : QvUnknownFaceType;
  hints->creaseAngle.value = set.creaseAngle.value;
  p.push(QvState::ShapeHintsIndex, hints);

  std::vector<int32_t> normals;
  const QvVRMLNormal* n = dynamic_cast<const QvVRMLNormal*>(set.normal.value);
  const int normalCount = n ? count(n->vector, n->vector.values) : 0;
  if (normalCount > 0) {
    QvNormal* list = new QvNormal;
    setList(list->vector, n->vector.values, normalCount);
    p.push(QvState::NormalIndex, list);
    QvNormalBinding* b = new QvNormalBinding;
    const int indexed = count(set.normalIndex, set.normalIndex.values) > 0;
    if (set.normalPerVertex.value) {
      b->value.value = indexed ? QvBindingPerVertexIndexed : QvBindingPerVertex;
    } else {
      b->value.value = indexed ? QvBindingPerFaceIndexed : QvBindingPerFace;
    }
    p.push(QvState::NormalBindingIndex, b);
    if (indexed) normals = values(set.normalIndex);
  }
  convertFaces(state, index, materials, normals, textureIndex);
}

void convertLineSet(QvVRMLIndexedLineSet& set, const QvNode* appearance, const QvNode* identity,
                    QvState* state) {
  TemporaryProperties p(state);
  if (!pushShapeBase(p, set.coord)) return;
  const long long weight = kObjectWeight * (1 + count(set.coordIndex, set.coordIndex.values));
  if (!admitShape(state, identity, weight)) return;
  const QvVRMLColor* colours = dynamic_cast<const QvVRMLColor*>(set.color.value);
  p.push(QvState::MaterialIndex, makeMaterial(appearance, colours));
  QvIndexedLineSet* lines = new (std::nothrow) QvIndexedLineSet;
  if (!lines) return;
  std::vector<int32_t> index = values(set.coordIndex);
  if (!index.empty() && index.back() != -1) index.push_back(-1);
  setList(lines->coordIndex, index);
  const int indexed = count(set.colorIndex, set.colorIndex.values) > 0;
  if (colours && count(colours->color, colours->color.values) > 0) {
    // Per vertex without colorIndex: by coordIndex (the indexed binding
    // with materialIndex left at its default).
    if (set.colorPerVertex.value)
      pushBinding(p, QvBindingPerVertexIndexed);
    else
      pushBinding(p, indexed ? QvBindingPerFaceIndexed : QvBindingPerFace);
    if (indexed) setList(lines->materialIndex, values(set.colorIndex));
  } else {
    pushBinding(p, QvBindingOverall);
  }
  lines->traverse(state);
  lines->removeReference();
}

void convertPointSet(QvVRMLPointSet& set, const QvNode* appearance, const QvNode* identity,
                     QvState* state) {
  TemporaryProperties p(state);
  if (!pushShapeBase(p, set.coord)) return;
  if (!admitShape(state, identity, kObjectWeight * (1 + coordinateCount(state)))) return;
  const QvVRMLColor* colours = dynamic_cast<const QvVRMLColor*>(set.color.value);
  p.push(QvState::MaterialIndex, makeMaterial(appearance, colours));
  const int perPoint = colours && count(colours->color, colours->color.values) > 0;
  pushBinding(p, perPoint ? QvBindingPerVertex : QvBindingOverall);
  QvPointSet* points = new (std::nothrow) QvPointSet;
  if (!points) return;
  points->traverse(state);
  points->removeReference();
}

// Where a VRML97 geometry takes its look from: the appearance of its
// VRMLShape (a VRMLAppearance or null), or, for a geometry node standing
// outside any VRMLShape, the material and texture in effect.
struct Look {
  const QvNode* appearance = nullptr;
  int fromState = 0;
};

// The entries of a VRML97 shape without a coordinate node: its appearance
// (material and texture, one colour for the whole shape) and none of the
// VRML 1.0 normals, hints or texture coordinates around it. A look from
// the state keeps the material (unless the geometry has colours of its
// own), the texture and its transform in effect.
void pushLook(TemporaryProperties& p, const Look& look, const QvVRMLColor* colours) {
  p.push(QvState::NormalIndex, nullptr);
  p.push(QvState::NormalBindingIndex, nullptr);
  p.push(QvState::ShapeHintsIndex, nullptr);
  p.push(QvState::TextureCoordinate2Index, nullptr);
  if (!look.fromState) {
    p.push(QvState::Texture2TransformationIndex, nullptr);
    QvTexture2* texture = textureOf(look.appearance);
    if (texture) texture->ref();
    p.push(QvState::Texture2Index, texture);
  }
  if (!look.fromState || colours)
    p.push(QvState::MaterialIndex, makeMaterial(look.appearance, colours));
  pushBinding(p, QvBindingOverall);
}

// Weight of a primitive solid: a rep and its tessellation, at most.
constexpr long long kPrimitiveWeight = kObjectWeight + 3 * 4096;

}  // namespace

namespace zelvrml::lenient {

namespace {

void primitive(const VrmlPrimitive& g, const Look& look, const QvNode* identity, QvState* state) {
  if (!admitShape(state, identity, kPrimitiveWeight)) return;
  TemporaryProperties p(state);
  pushLook(p, look, nullptr);
  QvNode* node = nullptr;
  switch (g.kind) {
    case VrmlPrimitive::kBox: {
      QvCube* cube = new QvCube;
      cube->width.value = g.size[0];
      cube->height.value = g.size[1];
      cube->depth.value = g.size[2];
      node = cube;
      break;
    }
    case VrmlPrimitive::kCone: {
      QvCone* cone = new QvCone;
      cone->bottomRadius.value = g.radius;
      cone->height.value = g.height;
      cone->parts.value = (g.side ? QvConeSides : 0) | (g.bottom ? QvConeBottom : 0);
      node = cone;
      break;
    }
    case VrmlPrimitive::kCylinder: {
      QvCylinder* cylinder = new QvCylinder;
      cylinder->radius.value = g.radius;
      cylinder->height.value = g.height;
      cylinder->parts.value = (g.side ? QvCylinderSides : 0) | (g.top ? QvCylinderTop : 0) |
                              (g.bottom ? QvCylinderBottom : 0);
      node = cylinder;
      break;
    }
    case VrmlPrimitive::kSphere: {
      QvSphere* sphere = new QvSphere;
      sphere->radius.value = g.radius;
      node = sphere;
      break;
    }
  }
  if (!node) return;
  node->traverse(state);
  node->removeReference();
}

void elevationGrid(const VrmlElevationGrid& g, const Look& look, const QvNode* identity,
                   QvState* state) {
  const long long columns = g.xDimension, rows = g.zDimension;
  if (columns < 2 || rows < 2 || !g.height || g.heightCount < columns * rows) return;
  // Grids are bounded by the reader's list lengths: their heights are read
  // from one list.
  const long long vertices = columns * rows;
  const long long quads = (columns - 1) * (rows - 1);
  if (!admitShape(state, identity, kObjectWeight + 5 * quads)) return;
  TemporaryProperties p(state);
  const QvVRMLColor* colours = dynamic_cast<const QvVRMLColor*>(g.color);
  const int colourCount = colours ? count(colours->color, colours->color.values) : 0;
  pushLook(p, look, colourCount > 0 ? colours : nullptr);

  QvCoordinate3* points = new QvCoordinate3;
  std::vector<float> xyz(static_cast<size_t>(3 * vertices));
  std::vector<float> st(static_cast<size_t>(2 * vertices));
  for (long long j = 0; j < rows; ++j) {
    for (long long i = 0; i < columns; ++i) {
      const size_t v = static_cast<size_t>(i + j * columns);
      xyz[3 * v] = static_cast<float>(i) * g.xSpacing;
      xyz[3 * v + 1] = g.height[v];
      xyz[3 * v + 2] = static_cast<float>(j) * g.zSpacing;
      st[2 * v] = static_cast<float>(i) / static_cast<float>(columns - 1);
      st[2 * v + 1] = static_cast<float>(j) / static_cast<float>(rows - 1);
    }
  }
  setList(points->point, xyz.data(), static_cast<int>(vertices));
  p.push(QvState::Coordinate3Index, points);

  // Quads counterclockwise seen from above (+y), face number i + j (x - 1).
  std::vector<int32_t> index;
  index.reserve(static_cast<size_t>(5 * quads));
  for (long long j = 0; j + 1 < rows; ++j) {
    for (long long i = 0; i + 1 < columns; ++i) {
      const int32_t v = static_cast<int32_t>(i + j * columns);
      const int32_t below = static_cast<int32_t>(v + columns);
      index.insert(index.end(), {v, below, below + 1, v + 1, -1});
    }
  }
  if (colourCount > 0)
    pushBinding(p, g.colorPerVertex ? QvBindingPerVertexIndexed : QvBindingPerFace);

  const QvVRMLTextureCoordinate* given = dynamic_cast<const QvVRMLTextureCoordinate*>(g.texCoord);
  const int givenCount = given ? count(given->point, given->point.values) : 0;
  QvTextureCoordinate2* coords = new QvTextureCoordinate2;
  coords->point.setCount(static_cast<int>(givenCount > 0 ? givenCount : vertices));
  if (coords->point.values) {
    std::memcpy(coords->point.values, givenCount > 0 ? given->point.values : st.data(),
                sizeof(float) * 2 * static_cast<size_t>(coords->point.valueCount));
  } else {
    coords->point.setCount(0);
  }
  p.push(QvState::TextureCoordinate2Index, coords);

  QvShapeHints* hints = new QvShapeHints;
  hints->vertexOrdering.value = g.ccw ? QvCounterClockwise : QvClockwise;
  hints->shapeType.value = g.solid ? QvSolid : QvUnknownShapeType;
  hints->faceType.value = QvConvex;
  hints->creaseAngle.value = g.creaseAngle;
  p.push(QvState::ShapeHintsIndex, hints);

  const QvVRMLNormal* n = dynamic_cast<const QvVRMLNormal*>(g.normal);
  const int normalCount = n ? count(n->vector, n->vector.values) : 0;
  if (normalCount > 0) {
    QvNormal* list = new QvNormal;
    setList(list->vector, n->vector.values, normalCount);
    p.push(QvState::NormalIndex, list);
    QvNormalBinding* b = new QvNormalBinding;
    b->value.value = g.normalPerVertex ? QvBindingPerVertex : QvBindingPerFace;
    p.push(QvState::NormalBindingIndex, b);
  }
  convertFaces(state, index, {}, {}, {});
}

namespace {

// Small double-precision vectors of the extrusion's frames.
struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// `v` made unit length; 0 when it has no usable length.
int normalise(V3& v) {
  const double n = std::sqrt(dot(v, v));
  if (!(n > 1e-12) || !std::isfinite(n)) return 0;
  v = {v.x / n, v.y / n, v.z / n};
  return 1;
}
// `v` turned by `angle` about the unit axis `k` (right-hand rule).
V3 rotate(const V3& v, const V3& k, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const V3 kv = cross(k, v);
  const double kd = dot(k, v) * (1 - c);
  return {v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd,
          v.z * c + kv.z * s + k.z * kd};
}

// The spine-aligned frame (X, Y, Z) of every spine point.
struct Frame {
  V3 x, y, z;
};

std::vector<Frame> spineFrames(const std::vector<V3>& spine) {
  const size_t n = spine.size();
  const V3& first = spine.front();
  const V3& last = spine.back();
  const bool closed = n > 2 && first.x == last.x && first.y == last.y && first.z == last.z;
  std::vector<Frame> frames(n);
  std::vector<int> haveZ(n, 0);
  for (size_t i = 0; i < n; ++i) {
    V3 y, z;
    if (i == 0 || i + 1 == n) {
      y = closed ? spine[1] - spine[n - 2]
                 : (i == 0 ? spine[1] - spine[0] : spine[n - 1] - spine[n - 2]);
      if (closed) z = cross(spine[1] - spine[0], spine[n - 2] - spine[0]);
    } else {
      y = spine[i + 1] - spine[i - 1];
      z = cross(spine[i + 1] - spine[i], spine[i - 1] - spine[i]);
    }
    normalise(y);
    frames[i].y = y;
    haveZ[i] = (closed || (i > 0 && i + 1 < n)) && normalise(z);
    frames[i].z = z;
  }
  // Open spines: the end points take the Z of their neighbours; points
  // without one take the previous Z, or the next for the first ones.
  int any = 0;
  for (size_t i = 0; i < n; ++i) any |= haveZ[i];
  if (!any) {
    // A straight spine: the rotation that takes +y to the spine's direction
    // turns the standard x and z axes.
    V3 d = spine[n - 1] - spine[0];
    for (size_t i = 1; i < n && !normalise(d); ++i) d = spine[i] - spine[0];
    if (!normalise(d)) d = {0, 1, 0};
    const V3 up{0, 1, 0};
    V3 axis = cross(up, d);
    const double angle = std::acos(std::max(-1.0, std::min(1.0, dot(up, d))));
    V3 x{1, 0, 0}, z{0, 0, 1};
    if (normalise(axis)) {
      x = rotate(x, axis, angle);
      z = rotate(z, axis, angle);
    } else if (dot(up, d) < 0) {
      x = {-1, 0, 0};
    }
    for (Frame& f : frames) f = {x, d, z};
    return frames;
  }
  size_t firstZ = 0;
  while (!haveZ[firstZ]) ++firstZ;
  for (size_t i = 0; i < n; ++i) {
    if (!haveZ[i]) frames[i].z = i < firstZ ? frames[firstZ].z : frames[i - 1].z;
    if (i > 0 && dot(frames[i].z, frames[i - 1].z) < 0)
      frames[i].z = {-frames[i].z.x, -frames[i].z.y, -frames[i].z.z};
    frames[i].x = cross(frames[i].y, frames[i].z);
  }
  return frames;
}

}  // namespace

void extrusion(const VrmlExtrusion& e, const Look& look, const QvNode* identity, QvState* state) {
  const long long sections = e.crossSectionCount, spinePoints = e.spineCount;
  if (sections < 2 || spinePoints < 2 || !e.crossSection || !e.spine) return;
  const long long vertices = sections * spinePoints;
  if (vertices > (1LL << 30)) return;
  const long long quads = (sections - 1) * (spinePoints - 1);
  if (!admitShape(state, identity, kObjectWeight + 5 * quads + 2 * sections)) return;
  TemporaryProperties p(state);
  pushLook(p, look, nullptr);

  std::vector<V3> spine(static_cast<size_t>(spinePoints));
  for (long long i = 0; i < spinePoints; ++i)
    spine[static_cast<size_t>(i)] = {e.spine[3 * i], e.spine[3 * i + 1], e.spine[3 * i + 2]};
  const std::vector<Frame> frames = spineFrames(spine);

  std::vector<float> xyz;
  xyz.reserve(static_cast<size_t>(3 * vertices));
  for (long long i = 0; i < spinePoints; ++i) {
    const Frame& f = frames[static_cast<size_t>(i)];
    const long long si = e.scaleCount > 0 ? std::min<long long>(i, e.scaleCount - 1) : -1;
    const double sx = si >= 0 ? e.scale[2 * si] : 1, sz = si >= 0 ? e.scale[2 * si + 1] : 1;
    const long long oi =
        e.orientationCount > 0 ? std::min<long long>(i, e.orientationCount - 1) : -1;
    V3 axis{0, 0, 1};
    double angle = 0;
    if (oi >= 0) {
      axis = {e.orientation[4 * oi], e.orientation[4 * oi + 1], e.orientation[4 * oi + 2]};
      angle = e.orientation[4 * oi + 3];
      if (!normalise(axis)) angle = 0;
    }
    for (long long k = 0; k < sections; ++k) {
      V3 c{sx * e.crossSection[2 * k], 0, sz * e.crossSection[2 * k + 1]};
      if (angle != 0) c = rotate(c, axis, angle);
      const V3& s0 = spine[static_cast<size_t>(i)];
      xyz.push_back(static_cast<float>(s0.x + c.x * f.x.x + c.y * f.y.x + c.z * f.z.x));
      xyz.push_back(static_cast<float>(s0.y + c.x * f.x.y + c.y * f.y.y + c.z * f.z.y));
      xyz.push_back(static_cast<float>(s0.z + c.x * f.x.z + c.y * f.y.z + c.z * f.z.z));
    }
  }
  QvCoordinate3* points = new QvCoordinate3;
  setList(points->point, xyz.data(), static_cast<int>(vertices));
  p.push(QvState::Coordinate3Index, points);

  // The sides, then the caps (the cross-section's repeated last point left
  // out of them); every face counterclockwise seen from outside for the
  // standard cross-section.
  std::vector<int32_t> index;
  index.reserve(static_cast<size_t>(5 * quads + 2 * (sections + 1)));
  auto vertex = [sections](long long i, long long k) {
    return static_cast<int32_t>(i * sections + k);
  };
  for (long long i = 0; i + 1 < spinePoints; ++i) {
    for (long long k = 0; k + 1 < sections; ++k)
      index.insert(index.end(),
                   {vertex(i, k), vertex(i, k + 1), vertex(i + 1, k + 1), vertex(i + 1, k), -1});
  }
  const float* c0 = e.crossSection;
  const float* cl = e.crossSection + 2 * (sections - 1);
  const long long capCorners = (c0[0] == cl[0] && c0[1] == cl[1]) ? sections - 1 : sections;
  if (capCorners >= 3) {
    if (e.beginCap) {
      for (long long k = capCorners - 1; k >= 0; --k) index.push_back(vertex(0, k));
      index.push_back(-1);
    }
    if (e.endCap) {
      for (long long k = 0; k < capCorners; ++k) index.push_back(vertex(spinePoints - 1, k));
      index.push_back(-1);
    }
  }

  QvShapeHints* hints = new QvShapeHints;
  hints->vertexOrdering.value = e.ccw ? QvCounterClockwise : QvClockwise;
  hints->shapeType.value = e.solid ? QvSolid : QvUnknownShapeType;
  hints->faceType.value = e.convex ? QvConvex : QvUnknownFaceType;
  hints->creaseAngle.value = e.creaseAngle;
  p.push(QvState::ShapeHintsIndex, hints);
  convertFaces(state, index, {}, {}, {});
}

}  // namespace

void convertVrmlPrimitive(const VrmlPrimitive& g, const QvNode* appearance, const QvNode* identity,
                          QvState* state) {
  primitive(g, Look{appearance, 0}, identity, state);
}

void convertVrmlElevationGrid(const VrmlElevationGrid& g, const QvNode* appearance,
                              const QvNode* identity, QvState* state) {
  elevationGrid(g, Look{appearance, 0}, identity, state);
}

void convertVrmlExtrusion(const VrmlExtrusion& e, const QvNode* appearance, const QvNode* identity,
                          QvState* state) {
  extrusion(e, Look{appearance, 0}, identity, state);
}

namespace {

// Converts a VRMLBox, VRMLCone, VRMLCylinder, VRMLSphere, VRMLElevationGrid
// or VRMLExtrusion from its fields; 0 for any other node.
int convertSolidGeometry(const QvNode* node, const Look& look, const QvNode* identity,
                         QvState* state) {
  VrmlPrimitive g;
  if (const QvVRMLBox* box = dynamic_cast<const QvVRMLBox*>(node)) {
    g.kind = VrmlPrimitive::kBox;
    for (int k = 0; k < 3; ++k) g.size[k] = box->size.value[k];
  } else if (const QvVRMLCone* cone = dynamic_cast<const QvVRMLCone*>(node)) {
    g.kind = VrmlPrimitive::kCone;
    g.radius = cone->bottomRadius.value;
    g.height = cone->height.value;
    g.side = cone->side.value != 0;
    g.bottom = cone->bottom.value != 0;
  } else if (const QvVRMLCylinder* cylinder = dynamic_cast<const QvVRMLCylinder*>(node)) {
    g.kind = VrmlPrimitive::kCylinder;
    g.radius = cylinder->radius.value;
    g.height = cylinder->height.value;
    g.side = cylinder->side.value != 0;
    g.top = cylinder->top.value != 0;
    g.bottom = cylinder->bottom.value != 0;
  } else if (const QvVRMLSphere* sphere = dynamic_cast<const QvVRMLSphere*>(node)) {
    g.kind = VrmlPrimitive::kSphere;
    g.radius = sphere->radius.value;
  } else if (const QvVRMLElevationGrid* grid = dynamic_cast<const QvVRMLElevationGrid*>(node)) {
    VrmlElevationGrid e;
    e.xDimension = grid->xDimension.value;
    e.zDimension = grid->zDimension.value;
    e.xSpacing = grid->xSpacing.value;
    e.zSpacing = grid->zSpacing.value;
    e.height = grid->height.values;
    e.heightCount = count(grid->height, grid->height.values);
    e.color = grid->color.value;
    e.colorPerVertex = grid->colorPerVertex.value != 0;
    e.normal = grid->normal.value;
    e.normalPerVertex = grid->normalPerVertex.value != 0;
    e.texCoord = grid->texCoord.value;
    e.ccw = grid->ccw.value != 0;
    e.solid = grid->solid.value != 0;
    e.creaseAngle = grid->creaseAngle.value;
    elevationGrid(e, look, identity, state);
    return 1;
  } else if (const QvVRMLExtrusion* sweep = dynamic_cast<const QvVRMLExtrusion*>(node)) {
    VrmlExtrusion e;
    e.crossSection = sweep->crossSection.values;
    e.crossSectionCount = count(sweep->crossSection, sweep->crossSection.values);
    e.spine = sweep->spine.values;
    e.spineCount = count(sweep->spine, sweep->spine.values);
    e.scale = sweep->scale.values;
    e.scaleCount = count(sweep->scale, sweep->scale.values);
    e.orientation = sweep->orientation.values;
    e.orientationCount = count(sweep->orientation, sweep->orientation.values);
    e.beginCap = sweep->beginCap.value != 0;
    e.endCap = sweep->endCap.value != 0;
    e.ccw = sweep->ccw.value != 0;
    e.convex = sweep->convex.value != 0;
    e.solid = sweep->solid.value != 0;
    e.creaseAngle = sweep->creaseAngle.value;
    extrusion(e, look, identity, state);
    return 1;
  } else {
    return 0;
  }
  primitive(g, look, identity, state);
  return 1;
}

// A geometry node met outside any VRMLShape (as a child of a group) draws
// with the material and texture in effect, placed by the transforms in
// effect; it changes nothing in the state.
void convertLooseGeometry(const QvNode* node, QvState* state) {
  if (shapesHidden(state)) return;
  NamingShapeScope naming(node, nullptr);
  if (state) state->push();
  convertSolidGeometry(node, Look{nullptr, 1}, node, state);
  if (state) state->pop();
}

}  // namespace

}  // namespace zelvrml::lenient

namespace {

// Converts a VRML97 group: an instance bag when the node is used at several
// places, a content bag with the group's own transform (if any), and the
// children in a level of the state. `only` >= 0 converts that child alone;
// kNone converts none.
constexpr int kAll = -2;
constexpr int kNone = -1;

// VRML97 groups converted one inside the other on this thread. A graph can be
// far deeper than the nesting of the file through USE (each group using one
// defined in text that was not converted, such as a choice a switch does not
// show); past this depth the content is left out instead of exhausting the
// stack.
constexpr int kMaxGroupDepth = 4096;
thread_local int groupDepth = 0;

void convertGroup(QvGroup* group, QvState* state, const QvVRMLTransform* transform, int only) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  // Under DrawStyle INVISIBLE the group shows nothing, and keeps no bag
  // either: its later occurrences where shapes show convert it then.
  if (shapesHidden(state)) return;
  if (group->cachedRep) {
    if (mapping->PushBag()) {
      mapping->AddChildToCurrentBag(static_cast<ZelRep*>(group->cachedRep));
      mapping->PopBag();
    }
    return;
  }
  if (only == kNone || group->getNumChildren() == 0) return;
  if (groupDepth >= kMaxGroupDepth) return;
  const int shared = group->refCount > 1;
  if (shared && !mapping->PushBag()) return;
  ZelRep* content = mapping->PushBag();
  if (!content) {
    if (shared) mapping->PopBag();
    return;
  }
  content->SetName(defName(group));
  if (transform) {
    Zel4x4Matrix* m = mapping->GetCurrentMatrix();
    if (m) {
      // -center, the inverse scale orientation, the scale, the scale
      // orientation, the rotation, +center, the translation: built from the
      // last step backwards, each product applying its left operand first.
      auto translate = [m](float x, float y, float z) {
        *m = Zel4x4Matrix(ZelMathVectorf(x, y, z)) * *m;
      };
      auto rotate = [m](const QvSFRotation& r, float sign) {
        const ZelMathDirectionf axis(r.axis[0], r.axis[1], r.axis[2]);
        *m = Zel4x4Matrix(-(sign * r.angle) * axis, ZelMathPointf(0.0f, 0.0f, 0.0f)) * *m;
      };
      const float* t = transform->translation.value;
      const float* c = transform->center.value;
      const float* s = transform->scale.value;
      translate(t[0], t[1], t[2]);
      translate(c[0], c[1], c[2]);
      rotate(transform->rotation, 1.0f);
      rotate(transform->scaleOrientation, 1.0f);
      ZelMathVectorf x, y, z;
      ZelMathPointf o;
      m->GetComponents(x, y, z, o);
      m->SetComponents(s[0] * x, s[1] * y, s[2] * z, o);
      rotate(transform->scaleOrientation, -1.0f);
      translate(-c[0], -c[1], -c[2]);
    }
  }
  // One grouping level of the load's traversal: a chain of groups used
  // again through USE is bounded as for the VRML 1.0 groups.
  if (!state || state->enterGroup()) {
    if (state) state->push();
    ++groupDepth;
    const int n = group->getNumChildren();
    // Each child weighed and admitted as in the VRML 1.0 groups.
    for (int i = 0; i < n; ++i) {
      if (only >= 0 && i != only) continue;
      traverseChild(group, i, state);
    }
    --groupDepth;
    if (state) {
      state->pop();
      state->leaveGroup();
    }
  }
  mapping->PopBag();
  if (shared) mapping->PopBag();
  group->cachedRep = content;
}

}  // namespace

void QvVRMLGroup::traverse(QvState* state) { convertGroup(this, state, nullptr, kAll); }

void QvVRMLTransform::traverse(QvState* state) { convertGroup(this, state, this, kAll); }

void QvVRMLSwitch::traverse(QvState* state) {
  const int which = whichChoice.value;
  convertGroup(this, state, nullptr, which >= 0 && which < getNumChildren() ? which : kNone);
}

void QvVRMLShape::traverse(QvState* state) {
  QvNode* shape = geometry.value;
  if (!shape) return;
  // A shape used again, or a geometry shared by several shapes, is repeated
  // work when met again (weighed by the node that is used again).
  const QvNode* identity = refCount > 1 ? static_cast<const QvNode*>(this) : shape;
  const QvVRMLAppearance* look = dynamic_cast<const QvVRMLAppearance*>(appearance.value);
  NamingShapeScope naming(defName(this) ? static_cast<const QvNode*>(this) : shape,
                          look ? look->material.value : nullptr);
  if (state) state->push();
  if (QvVRMLIndexedFaceSet* faces = dynamic_cast<QvVRMLIndexedFaceSet*>(shape)) {
    convertFaceSet(*faces, appearance.value, identity, state);
  } else if (QvVRMLIndexedLineSet* lines = dynamic_cast<QvVRMLIndexedLineSet*>(shape)) {
    convertLineSet(*lines, appearance.value, identity, state);
  } else if (QvVRMLPointSet* points = dynamic_cast<QvVRMLPointSet*>(shape)) {
    convertPointSet(*points, appearance.value, identity, state);
  } else {
    convertSolidGeometry(shape, Look{appearance.value, 0}, identity, state);
  }
  if (state) state->pop();
}

// Used as a state node (before Inventor or VRML 1.0 shapes), a material
// colours the shapes after it as a Material would, and an appearance gives
// them its material and texture. VRML97 shapes read their own appearance.
void QvVRMLMaterial::traverse(QvState* state) {
  if (state) state->addElement(QvState::MaterialIndex, new (std::nothrow) QvElement(this));
}

void QvVRMLAppearance::traverse(QvState* state) {
  if (!state) return;
  if (QvVRMLMaterial* m = dynamic_cast<QvVRMLMaterial*>(material.value))
    state->addElement(QvState::MaterialIndex, new (std::nothrow) QvElement(m));
  if (QvTexture2* t = textureOf(this))
    state->addElement(QvState::Texture2Index, new (std::nothrow) QvElement(t));
}

// Read through the shapes that hold them; alone they convert to nothing.
void QvVRMLIndexedFaceSet::traverse(QvState*) {}
void QvVRMLIndexedLineSet::traverse(QvState*) {}
void QvVRMLPointSet::traverse(QvState*) {}
void QvVRMLBox::traverse(QvState* state) { convertLooseGeometry(this, state); }
void QvVRMLCone::traverse(QvState* state) { convertLooseGeometry(this, state); }
void QvVRMLCylinder::traverse(QvState* state) { convertLooseGeometry(this, state); }
void QvVRMLSphere::traverse(QvState* state) { convertLooseGeometry(this, state); }
void QvVRMLElevationGrid::traverse(QvState* state) { convertLooseGeometry(this, state); }
void QvVRMLExtrusion::traverse(QvState* state) { convertLooseGeometry(this, state); }
void QvVRMLCoordinate::traverse(QvState*) {}
void QvVRMLNormal::traverse(QvState*) {}
void QvVRMLColor::traverse(QvState*) {}
void QvVRMLTextureCoordinate::traverse(QvState*) {}
void QvVRMLImageTexture::traverse(QvState*) {}
