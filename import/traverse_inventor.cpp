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

using namespace zelvrml_detail;

namespace zelvrml_lenient {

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
  list.setCount(static_cast<int>(values.size()));
  if (list.values && !values.empty())
    std::memcpy(list.values, values.data(), values.size() * sizeof(int32_t));
  else
    list.setCount(0);
}

void setList(QvMFVec3f& list, const float* values, int count) {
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
  const int colours = listCount(vp->orderedRGBA, vp->orderedRGBA.values);
  if (colours > 0) {
    QvMaterial* m = new QvMaterial;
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
                  const std::vector<int32_t>& normalIndex) {
  if (coordIndex.empty()) return;
  QvIndexedFaceSet* faces = new (std::nothrow) QvIndexedFaceSet;
  if (!faces) return;
  setList(faces->coordIndex, coordIndex);
  if (!materialIndex.empty()) setList(faces->materialIndex, materialIndex);
  if (!normalIndex.empty()) setList(faces->normalIndex, normalIndex);
  faces->traverse(state);
  faces->removeReference();
}

int admitShape(QvState* state, const QvNode* node, long long weight) {
  if (!state) return 1;
  int repeated = state->repeatDepth > 0;
  if (node->refCount > 1 && state->noteConversion(node)) repeated = 1;
  if (!repeated) {
    state->firstWork += weight;
    return 1;
  }
  if (!state->mayRepeatShape(weight)) {
    ++state->droppedConversions;
    return 0;
  }
  state->repeatWork += weight;
  return 1;
}

}  // namespace zelvrml_lenient

using namespace zelvrml_lenient;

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

// The triangles of one strip whose vertices are `strip` (coordinate
// indices), every second one turned so that all keep one winding. The
// positions of each corner in the source list go to `positions`.
void stripTriangles(const std::vector<int32_t>& strip, const std::vector<int32_t>& stripPositions,
                    std::vector<int32_t>& index, std::vector<int32_t>* positions) {
  for (size_t i = 0; i + 2 < strip.size(); ++i) {
    const size_t a = (i % 2 == 0) ? i : i + 1;
    const size_t b = (i % 2 == 0) ? i + 1 : i;
    const size_t corners[3] = {a, b, i + 2};
    for (size_t c : corners) {
      index.push_back(strip[c]);
      if (positions) positions->push_back(stripPositions[c]);
    }
    index.push_back(-1);
    if (positions) positions->push_back(-1);
  }
}

// Material indices of the triangles for the per-part bindings: the strip's
// number (PER_PART) or its entry of materialIndex (PER_PART_INDEXED); the
// binding then becomes per face indexed for the triangles.
int perPartBinding(const QvState* state) {
  const int binding = materialBinding(state);
  return binding == QvBindingPerPart || binding == QvBindingPerPartIndexed ? binding : 0;
}

}  // namespace

void QvFaceSet::traverse(QvState* state) {
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  const int points = coordinateCount(state);
  const std::vector<int32_t> index = consecutiveFaces(numVertices, startIndex.value, points);
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(index.size()))) return;
  convertFaces(state, index, {}, {});
}

void QvTriangleStripSet::traverse(QvState* state) {
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  const int points = coordinateCount(state);
  const std::vector<int32_t> strips = consecutiveFaces(numVertices, startIndex.value, points);
  std::vector<int32_t> index;
  std::vector<int32_t> materials;
  const int perPart = perPartBinding(state);
  std::vector<int32_t> strip;
  int stripNumber = 0;
  for (int32_t v : strips) {
    if (v != -1) {
      strip.push_back(v);
      continue;
    }
    const size_t before = index.size();
    stripTriangles(strip, strip, index, nullptr);
    if (perPart) materials.insert(materials.end(), (index.size() - before) / 4, stripNumber);
    strip.clear();
    ++stripNumber;
  }
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(index.size()))) return;
  if (perPart) {
    QvMaterialBinding* b = new QvMaterialBinding;
    b->value.value = QvBindingPerFaceIndexed;
    properties.push(QvState::MaterialBindingIndex, b);
  }
  convertFaces(state, index, materials, {});
}

void QvIndexedTriangleStripSet::traverse(QvState* state) {
  TemporaryProperties properties(state);
  pushVertexProperty(properties, vertexProperty);
  std::vector<int32_t> index;
  std::vector<int32_t> positions;
  std::vector<int32_t> materials;
  const int perPart = perPartBinding(state);
  const int n = coordIndex.values ? coordIndex.valueCount : 0;
  std::vector<int32_t> strip;
  std::vector<int32_t> stripPositions;
  int stripNumber = 0;
  for (int i = 0; i <= n; ++i) {
    const int32_t v = i < n ? coordIndex.values[i] : -1;
    if (v != -1) {
      strip.push_back(v);
      stripPositions.push_back(i);
      continue;
    }
    if (strip.empty()) continue;
    const size_t before = index.size();
    stripTriangles(strip, stripPositions, index, &positions);
    if (perPart) {
      const int32_t m =
          perPart == QvBindingPerPart ? stripNumber : at(materialIndex, stripNumber, 0);
      materials.insert(materials.end(), (index.size() - before) / 4, m);
    }
    strip.clear();
    stripPositions.clear();
    ++stripNumber;
  }
  if (!admitShape(state, this, kObjectWeight + static_cast<long long>(index.size()))) return;
  // Per-vertex normal indices follow their corners; per-face material
  // indices are the triangles' own.
  std::vector<int32_t> normals;
  if (normalIndex.values && normalIndex.valueCount > 0 && normalIndex.values[0] != -1) {
    normals.reserve(positions.size());
    for (int32_t p : positions) normals.push_back(p < 0 ? -1 : at(normalIndex, p, -1));
  }
  if (perPart) {
    QvMaterialBinding* b = new QvMaterialBinding;
    b->value.value = QvBindingPerFaceIndexed;
    properties.push(QvState::MaterialBindingIndex, b);
  } else if (materialIndex.values && materialIndex.valueCount > 0 &&
             materialIndex.values[0] != -1) {
    materials.assign(materialIndex.values, materialIndex.values + materialIndex.valueCount);
  }
  convertFaces(state, index, materials, normals);
}

// Rows of verticesPerRow consecutive coordinates, verticesPerColumn rows;
// each 2 x 2 block of neighbours is one quad.
void QvQuadMesh::traverse(QvState* state) {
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
  convertFaces(state, index, {}, {});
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
  const QvMaterial* current = topNode<QvMaterial>(state, QvState::MaterialIndex);
  QvMFColor* targets[] = {&material.ambientColor, &material.specularColor, &material.emissiveColor};
  const QvMFColor* sources[] = {current ? &current->ambientColor : nullptr,
                                current ? &current->specularColor : nullptr,
                                current ? &current->emissiveColor : nullptr};
  for (int i = 0; i < 3; ++i)
    if (sources[i])
      setList(*targets[i], sources[i]->values, sources[i]->values ? sources[i]->valueCount : 0);
  if (current) {
    const QvMFFloat* floatSources[] = {&current->shininess, &current->transparency};
    QvMFFloat* floatTargets[] = {&material.shininess, &material.transparency};
    for (int i = 0; i < 2; ++i) {
      const int n = floatSources[i]->values ? floatSources[i]->valueCount : 0;
      floatTargets[i]->setCount(n);
      if (floatTargets[i]->values && n > 0)
        std::memcpy(floatTargets[i]->values, floatSources[i]->values, sizeof(float) * n);
    }
  }
  setList(material.diffuseColor, rgb.values, rgb.values ? rgb.valueCount : 0);
  state->addElement(QvState::MaterialIndex, new (std::nothrow) QvElement(&material));
}

// No geometry of their own. DrawStyle's INVISIBLE would hide the shapes that
// follow; the shape conversions have no such switch yet, so it shows them.
void QvVertexProperty::traverse(QvState*) {}
void QvDrawStyle::traverse(QvState*) {}
void QvComplexity::traverse(QvState*) {}
void QvText2::traverse(QvState*) {}
void QvCallback::traverse(QvState*) {}
void QvLabel::traverse(QvState*) {}
void QvPickStyle::traverse(QvState*) {}
void QvLightModel::traverse(QvState*) {}
