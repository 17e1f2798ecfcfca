// Conversion of the Inventor node types of the lenient profile: the shapes
// become the same reps as the VRML 1.0 face sets (through a temporary
// IndexedFaceSet and temporary property entries), RotationXYZ and Units
// change the current matrix, BaseColor replaces the diffuse colours of the
// material in effect; the other nodes convert to nothing.
#include <cstring>
#include <new>

#include "import/shape_common.h"
#include "import/traverse_lenient.h"
#include "parser/nodes_inventor.h"
#include "platform/mapping.h"

using namespace zelvrml::detail;

namespace zelvrml::lenient {

namespace {

constexpr long long kObjectWeight = 16;

const QvVertexProperty* vertexPropertyOf(const QvSFNode& field) {
  return dynamic_cast<const QvVertexProperty*>(field.value);
}

int listCount(const QvMField& list, const void* values) { return values ? list.valueCount : 0; }

int32_t at(const QvMFLong& list, int i, int32_t fallback) {
  return (list.values && i >= 0 && i < list.valueCount) ? list.values[i] : fallback;
}

}  // namespace

TemporaryProperties::~TemporaryProperties() {
  for (auto it = pushed_.rbegin(); it != pushed_.rend(); ++it) {
    if (state_ && it->first >= 0) state_->popElement(it->first);
    if (it->second) it->second->removeReference();
  }
}

void TemporaryProperties::push(int stackIndex, QvNode* node) {
  // An entry that could not be made is not popped afterwards.
  const QvElement* entry =
      state_ ? state_->addElement(stackIndex, new (std::nothrow) QvElement(node)) : nullptr;
  pushed_.push_back({entry ? stackIndex : -1, node});
}

void setList(QvMFLong& list, const std::vector<int32_t>& values) {
  list.setDefault(0);
  list.setCount(static_cast<int>(values.size()));
  if (list.values && !values.empty())
    std::memcpy(list.values, values.data(), values.size() * sizeof(int32_t));
  else
    list.setCount(0);
}

void setList(QvMFVec3f& list, const float* values, int count) {
  list.setDefault(0);
  list.setCount(count);
  if (list.values && count > 0)
    std::memcpy(list.values, values, static_cast<size_t>(count) * 3 * sizeof(float));
  else
    list.setCount(0);
}

void pushVertexProperty(TemporaryProperties& properties, const QvSFNode& field) {
  const QvVertexProperty* vp = vertexPropertyOf(field);
  if (!vp) return;
  const int vertices = listCount(vp->vertex, vp->vertex.values);
  if (vertices > 0) {
    QvCoordinate3* c = new QvCoordinate3;
    setList(c->point, vp->vertex.values, vertices);
    properties.push(QvState::Coordinate3Index, c);
  }
  const int normals = listCount(vp->normal, vp->normal.values);
  if (normals > 0) {
    QvNormal* n = new QvNormal;
    setList(n->vector, vp->normal.values, normals);
    properties.push(QvState::NormalIndex, n);
    QvNormalBinding* b = new QvNormalBinding;
    b->value.value = vp->normalBinding.value;
    properties.push(QvState::NormalBindingIndex, b);
  }
  const int texCoords = listCount(vp->texCoord, vp->texCoord.values);
  if (texCoords > 0) {
    QvTextureCoordinate2* t = new QvTextureCoordinate2;
    t->point.setCount(texCoords);
    if (t->point.values)
      std::memcpy(t->point.values, vp->texCoord.values,
                  static_cast<size_t>(texCoords) * 2 * sizeof(float));
    else
      t->point.setCount(0);
    properties.push(QvState::TextureCoordinate2Index, t);
  }
  const int colours = listCount(vp->orderedRGBA, vp->orderedRGBA.values);
  if (colours > 0) {
    QvMaterial* m = new QvMaterial;
    m->diffuseColor.setDefault(0);
    m->transparency.setDefault(0);
    m->diffuseColor.setCount(colours);
    m->transparency.setCount(colours);
    if (m->diffuseColor.values && m->transparency.values) {
      for (int i = 0; i < colours; ++i) {
        const uint32_t rgba = vp->orderedRGBA.values[i];
        m->diffuseColor.values[3 * i] = static_cast<float>((rgba >> 24) & 0xff) / 255.0f;
        m->diffuseColor.values[3 * i + 1] = static_cast<float>((rgba >> 16) & 0xff) / 255.0f;
        m->diffuseColor.values[3 * i + 2] = static_cast<float>((rgba >> 8) & 0xff) / 255.0f;
        m->transparency.values[i] = 1.0f - static_cast<float>(rgba & 0xff) / 255.0f;
      }
    }
    properties.push(QvState::MaterialIndex, m);
    QvMaterialBinding* b = new QvMaterialBinding;
    b->value.value = vp->materialBinding.value;
    properties.push(QvState::MaterialBindingIndex, b);
  }
}

int coordinateCount(const QvState* state) {
  const QvCoordinate3* c = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  return c && c->point.values ? c->point.valueCount : 0;
}

void convertFaces(QvState* state, const std::vector<int32_t>& coordIndex,
                  const std::vector<int32_t>& materialIndex,
                  const std::vector<int32_t>& normalIndex,
                  const std::vector<int32_t>& textureIndex) {
  if (coordIndex.empty()) return;
  QvIndexedFaceSet* faces = new (std::nothrow) QvIndexedFaceSet;
  if (!faces) return;
  setList(faces->coordIndex, coordIndex);
  if (!materialIndex.empty()) setList(faces->materialIndex, materialIndex);
  if (!normalIndex.empty()) setList(faces->normalIndex, normalIndex);
  if (!textureIndex.empty()) setList(faces->textureCoordIndex, textureIndex);
  faces->traverse(state);
  faces->removeReference();
}

int admitShape(QvState* state, const QvNode* node, long long weight) {
  return admitShapeWork(state, node, weight);
}

}  // namespace zelvrml::lenient

using namespace zelvrml::lenient;

namespace {

// Faces of consecutive coordinates: face i takes counts[i] of them from
// `start` on (-1: all that remain). Faces reaching beyond the list are cut
// at its end.
std::vector<int32_t> consecutiveFaces(const QvMFLong& counts, int start, int pointCount) {
  std::vector<int32_t> index;
  int next = start < 0 ? 0 : start;
  const int n = counts.values ? counts.valueCount : 0;
  for (int i = 0; i < n && next < pointCount; ++i) {
    int take = counts.values[i];
    if (take < 0) take = pointCount - next;
    if (take > pointCount - next) take = pointCount - next;
    for (int k = 0; k < take; ++k) index.push_back(next + k);
    index.push_back(-1);
    next += take;
  }
  return index;
}

// The triangles of a strip set: per corner its coordinate index, its
// position in the set's own index list (-1 for the sets without one) and its
// vertex number counted over all strips; per triangle its strip. Lists of
// corners hold -1 after each triangle.
struct StripTriangles {
  std::vector<int32_t> index;
  std::vector<int32_t> position;
  std::vector<int32_t> vertex;
  std::vector<int32_t> strip;
};

// One strip's corners, as the three lists of StripTriangles.
struct Strip {
  std::vector<int32_t> index, position, vertex;
  void clear() {
    index.clear();
    position.clear();
    vertex.clear();
  }
};

// Adds the triangles of one strip, every second one turned so that all
// keep one winding.
void addStrip(const Strip& s, int stripNumber, StripTriangles& out) {
  for (size_t i = 0; i + 2 < s.index.size(); ++i) {
    const size_t a = (i % 2 == 0) ? i : i + 1;
    const size_t b = (i % 2 == 0) ? i + 1 : i;
    for (size_t c : {a, b, i + 2}) {
      out.index.push_back(s.index[c]);
      out.position.push_back(s.position[c]);
      out.vertex.push_back(s.vertex[c]);
    }
    out.index.push_back(-1);
    out.position.push_back(-1);
    out.vertex.push_back(-1);
    out.strip.push_back(stripNumber);
  }
}

// An index list the file gives: not missing, nor left at its default -1.
const QvMFLong* given(const QvMFLong& list) {
  return list.values && list.valueCount > 0 && list.values[0] != -1 ? &list : nullptr;
}

void pushBinding(TemporaryProperties& properties, int stack, int binding) {
  if (stack == QvState::MaterialBindingIndex) {
    QvMaterialBinding* b = new QvMaterialBinding;
    b->value.value = binding;
    properties.push(stack, b);
  } else {
    QvNormalBinding* b = new QvNormalBinding;
    b->value.value = binding;
    properties.push(stack, b);
  }
}

// Converts the triangles of a strip set with the bindings in effect, as
// the face set of its triangles: PER_PART binds per strip, PER_FACE per
// triangle, PER_VERTEX per vertex in order (materials) or per coordinate
// index (normals, as in IndexedFaceSet), and the indexed bindings read the
// set's own index lists when given (`indexedSet` 0: the set has none, and
// takes the values in order instead).
void convertStrips(TemporaryProperties& properties, QvState* state, const StripTriangles& t,
                   int indexedSet, const QvMFLong* materialIndex, const QvMFLong* normalIndex,
                   const QvMFLong* textureIndex) {
  const size_t corners = t.index.size();
  std::vector<int32_t> materials;
  int newMaterialBinding = -1;
  switch (materialBinding(state)) {
    case QvBindingPerPart:
    case QvBindingPerPartIndexed:
      for (int32_t s : t.strip)
        materials.push_back(materialIndex && materialBinding(state) == QvBindingPerPartIndexed
                                ? at(*materialIndex, s, 0)
                                : s);
      newMaterialBinding = QvBindingPerFaceIndexed;
      break;
    case QvBindingPerFaceIndexed:
      if (materialIndex)
        materials.assign(materialIndex->values, materialIndex->values + materialIndex->valueCount);
      else
        newMaterialBinding = QvBindingPerFace;
      break;
    case QvBindingPerVertex:
    case QvBindingPerVertexIndexed: {
      const int indexed = materialIndex && materialBinding(state) == QvBindingPerVertexIndexed;
      materials.reserve(corners);
      for (size_t k = 0; k < corners; ++k) {
        // Without materialIndex an indexed set's PER_VERTEX_INDEXED colours
        // follow the coordinate indices.
        const int byCoordinate = indexedSet && materialBinding(state) == QvBindingPerVertexIndexed;
        materials.push_back(t.index[k] == -1 ? -1
                            : indexed        ? at(*materialIndex, t.position[k], 0)
                            : byCoordinate   ? t.index[k]
                                             : t.vertex[k]);
      }
      newMaterialBinding = QvBindingPerVertexIndexed;
      break;
    }
    default:  // OVERALL, DEFAULT, PER_FACE: as for the triangles' face set
      break;
  }
  const QvNormalBinding* normalBindingNode =
      topNode<QvNormalBinding>(state, QvState::NormalBindingIndex);
  const int normalBinding = normalBindingNode ? normalBindingNode->value.value : QvBindingDefault;
  std::vector<int32_t> normals;
  int newNormalBinding = -1;
  switch (normalBinding) {
    case QvBindingPerPart:
    case QvBindingPerPartIndexed:
      for (int32_t s : t.strip)
        normals.push_back(
            normalIndex && normalBinding == QvBindingPerPartIndexed ? at(*normalIndex, s, -1) : s);
      newNormalBinding = QvBindingPerFaceIndexed;
      break;
    case QvBindingPerFaceIndexed:
    case QvBindingOverall:
      if (normalIndex)
        normals.assign(normalIndex->values, normalIndex->values + normalIndex->valueCount);
      else if (normalBinding == QvBindingPerFaceIndexed)
        newNormalBinding = QvBindingPerFace;
      break;
    case QvBindingPerVertexIndexed:
    case QvBindingDefault:
      if (normalIndex) {
        normals.reserve(corners);
        for (size_t k = 0; k < corners; ++k)
          normals.push_back(t.index[k] == -1 ? -1 : at(*normalIndex, t.position[k], -1));
      } else if (normalBinding == QvBindingPerVertexIndexed && !indexedSet) {
        newNormalBinding = QvBindingPerVertex;
      }
      break;
    default:  // PER_FACE, PER_VERTEX: as for the triangles' face set
      break;
  }
  std::vector<int32_t> texture;
  if (textureIndex) {
    texture.reserve(corners);
    for (size_t k = 0; k < corners; ++k)
      texture.push_back(t.index[k] == -1 ? -1 : at(*textureIndex, t.position[k], -1));
  }
  if (newMaterialBinding >= 0)
    pushBinding(properties, QvState::MaterialBindingIndex, newMaterialBinding);
  if (newNormalBinding >= 0) pushBinding(properties, QvState::NormalBindingIndex, newNormalBinding);
  convertFaces(state, t.index, materials, normals, texture);
}

// The bindings of a shape without index lists: an indexed binding takes
// the values in order, as its non-indexed form does.
void bindInOrder(TemporaryProperties& properties, QvState* state) {
  const auto plain = [](int binding) {
    switch (binding) {
      case QvBindingPerPartIndexed:
        return static_cast<int>(QvBindingPerPart);
      case QvBindingPerFaceIndexed:
        return static_cast<int>(QvBindingPerFace);
      case QvBindingPerVertexIndexed:
        return static_cast<int>(QvBindingPerVertex);
      default:
        return -1;
    }
  };
  const int material = plain(materialBinding(state));
  if (material >= 0) pushBinding(properties, QvState::MaterialBindingIndex, material);
  const QvNormalBinding* normals = topNode<QvNormalBinding>(state, QvState::NormalBindingIndex);
  const int normal = normals ? plain(normals->value.value) : -1;
  if (normal >= 0) pushBinding(properties, QvState::NormalBindingIndex, normal);
}

}  // namespace

void QvFaceSet::traverse(QvState* state) {
  NamingShapeScope naming(this);
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  const int points = coordinateCount(state);
  const std::vector<int32_t> index = consecutiveFaces(numVertices, startIndex.value, points);
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(index.size()))) return;
  bindInOrder(properties, state);
  convertFaces(state, index, {}, {}, {});
}

void QvTriangleStripSet::traverse(QvState* state) {
  NamingShapeScope naming(this);
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  const int points = coordinateCount(state);
  const std::vector<int32_t> strips = consecutiveFaces(numVertices, startIndex.value, points);
  StripTriangles triangles;
  Strip strip;
  int stripNumber = 0;
  int32_t vertex = 0;
  for (int32_t v : strips) {
    if (v != -1) {
      strip.index.push_back(v);
      strip.position.push_back(-1);
      strip.vertex.push_back(vertex++);
      continue;
    }
    addStrip(strip, stripNumber++, triangles);
    strip.clear();
  }
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(triangles.index.size())))
    return;
  convertStrips(properties, state, triangles, 0, nullptr, nullptr, nullptr);
}

void QvIndexedTriangleStripSet::traverse(QvState* state) {
  NamingShapeScope naming(this);
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  StripTriangles triangles;
  Strip strip;
  const int n = coordIndex.values ? coordIndex.valueCount : 0;
  int stripNumber = 0;
  int32_t vertex = 0;
  for (int i = 0; i <= n; ++i) {
    const int32_t v = i < n ? coordIndex.values[i] : -1;
    if (v != -1) {
      strip.index.push_back(v);
      strip.position.push_back(i);
      strip.vertex.push_back(vertex++);
      continue;
    }
    if (strip.index.empty()) continue;
    addStrip(strip, stripNumber++, triangles);
    strip.clear();
  }
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(triangles.index.size())))
    return;
  convertStrips(properties, state, triangles, 1, given(materialIndex), given(normalIndex),
                given(textureCoordIndex));
}

// Rows of verticesPerRow consecutive coordinates, verticesPerColumn rows;
// each 2 x 2 block of neighbours is one quad.
void QvQuadMesh::traverse(QvState* state) {
  NamingShapeScope naming(this);
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  const long long points = coordinateCount(state);
  const long long rows = verticesPerColumn.value;
  const long long columns = verticesPerRow.value;
  const long long first = startIndex.value < 0 ? 0 : startIndex.value;
  std::vector<int32_t> index;
  if (rows >= 2 && columns >= 2 && first + rows * columns <= points) {
    index.reserve(static_cast<size_t>((rows - 1) * (columns - 1) * 5));
    for (long long r = 0; r + 1 < rows; ++r) {
      for (long long c = 0; c + 1 < columns; ++c) {
        const long long v = first + r * columns + c;
        index.push_back(static_cast<int32_t>(v));
        index.push_back(static_cast<int32_t>(v + columns));
        index.push_back(static_cast<int32_t>(v + columns + 1));
        index.push_back(static_cast<int32_t>(v + 1));
        index.push_back(-1);
      }
    }
  }
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(index.size()))) return;
  bindInOrder(properties, state);
  convertFaces(state, index, {}, {}, {});
}

void QvInventorIndexedFaceSet::traverse(QvState* state) {
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  QvIndexedFaceSet::traverse(state);
}

void QvInventorIndexedLineSet::traverse(QvState* state) {
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  QvIndexedLineSet::traverse(state);
}

void QvInventorPointSet::traverse(QvState* state) {
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  QvPointSet::traverse(state);
}

void QvInventorSeparator::traverse(QvState* state) { QvSeparator::traverse(state); }

// A rotation by `angle` about one coordinate axis, composed like Rotation.
void QvRotationXYZ::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  Zel4x4Matrix* m = mapping->GetCurrentMatrix();
  if (!m) return;
  if (state)
    state->addElement(QvState::TransformationIndex,
                      new (std::nothrow) QvElement(this, QvElement::Rotation));
  float axisVector[3] = {0.0f, 0.0f, 0.0f};
  const int a = axis.value >= QvAxisX && axis.value <= QvAxisZ ? axis.value : QvAxisX;
  axisVector[a] = 1.0f;
  const ZelMathVectorf w(-angle.value * axisVector[0], -angle.value * axisVector[1],
                         -angle.value * axisVector[2]);
  *m = Zel4x4Matrix(w, ZelMathPointf(0.0f, 0.0f, 0.0f)) * *m;
}

// Following geometry is in this unit: a scale by its length in metres over
// the length of the Units in effect before it (metres when there is none).
void QvUnits::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  Zel4x4Matrix* m = mapping->GetCurrentMatrix();
  if (!m) return;
  double previous = 1.0;
  if (state) {
    for (const QvElement* e = state->getTopElement(QvState::TransformationIndex); e; e = e->next) {
      if (const QvUnits* u = dynamic_cast<const QvUnits*>(e->node)) {
        previous = QvUnitLength(u->units.value);
        break;
      }
    }
    state->addElement(QvState::TransformationIndex,
                      new (std::nothrow) QvElement(this, QvElement::Scale));
  }
  const float s = static_cast<float>(QvUnitLength(units.value) / previous);
  ZelMathVectorf x, y, z;
  ZelMathPointf o;
  m->GetComponents(x, y, z, o);
  m->SetComponents(s * x, s * y, s * z, o);
}

// The material in effect with the node's colours as its diffuse colours.
void QvBaseColor::traverse(QvState* state) {
  if (!state) return;
  const QvMaterial* current = materialInEffect(state);
  QvMFColor* targets[] = {&material.ambientColor, &material.specularColor, &material.emissiveColor};
  const QvMFColor* sources[] = {current ? &current->ambientColor : nullptr,
                                current ? &current->specularColor : nullptr,
                                current ? &current->emissiveColor : nullptr};
  for (int i = 0; i < 3; ++i) {
    if (!sources[i]) continue;
    setList(*targets[i], sources[i]->values, sources[i]->values ? sources[i]->valueCount : 0);
    targets[i]->setDefault(sources[i]->isDefault());
  }
  if (current) {
    const QvMFFloat* floatSources[] = {&current->shininess, &current->transparency};
    QvMFFloat* floatTargets[] = {&material.shininess, &material.transparency};
    for (int i = 0; i < 2; ++i) {
      const int n = floatSources[i]->values ? floatSources[i]->valueCount : 0;
      floatTargets[i]->setCount(n);
      floatTargets[i]->setDefault(floatSources[i]->isDefault());
      if (floatTargets[i]->values && n > 0)
        std::memcpy(floatTargets[i]->values, floatSources[i]->values, sizeof(float) * n);
    }
  }
  setList(material.diffuseColor, rgb.values, rgb.values ? rgb.valueCount : 0);
  state->addElement(QvState::MaterialIndex, new (std::nothrow) QvElement(&material));
}

// INVISIBLE hides the shapes that follow in the Separator; the other
// styles only change how they are drawn, so they show them again.
void QvDrawStyle::traverse(QvState* state) {
  if (state) state->setShapesHidden(style.value == QvDrawInvisible);
}

// No geometry of their own.
void QvVertexProperty::traverse(QvState*) {}
void QvComplexity::traverse(QvState*) {}
void QvCallback::traverse(QvState*) {}
void QvLabel::traverse(QvState*) {}
void QvPickStyle::traverse(QvState*) {}
void QvLightModel::traverse(QvState*) {}
