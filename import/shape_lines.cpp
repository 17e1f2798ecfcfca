// Conversion of IndexedLineSet and PointSet nodes: every segment of a closed
// polyline becomes a line rep of its own, every point a point rep of its own,
// mapped through the builder's current matrix and coloured from the Material
// in effect with the emissive colour preferred.
//
// Decisions:
// - Line and point reps carry the type value 0: they are never closed solids.
// - A segment with an end index outside the Coordinate3 (or negative other
//   than the -1 that closes a polyline) is left out; it still counts as a
//   part for the per-part colours of the segments after it.
// - Line-set colours follow the binding's VRML meaning: PER_PART the segment's
//   rank, PER_PART_INDEXED materialIndex of that rank, PER_FACE the polyline's
//   rank, PER_FACE_INDEXED materialIndex of that rank, PER_VERTEX the end
//   vertex's coordinate index, PER_VERTEX_INDEXED materialIndex at the end
//   vertex's position in coordIndex. A missing materialIndex entry gives
//   material 0. Every polyline closed by -1 counts for the polyline rank, also
//   one with fewer than two vertices.
#include <cstdint>

#include "import/shape_common.h"

using namespace zelvrml_detail;

namespace {

// Symbol type of the point reps made for a PointSet.
constexpr int kPointSymbol = 9;
// Line and point reps are not closed solids.
constexpr unsigned kWireType = 0;
// The emissive colour is preferred for wire and point geometry.
constexpr int kPreferEmissive = 1;

// Entry `i` of materialIndex, or material 0 when the list is shorter.
int materialAt(const QvMFLong& list, int64_t i) {
  return (i >= 0 && i < list.valueCount && list.values) ? list.values[i] : 0;
}

// 1 when `c` indexes one of `count` points.
inline int inList(int32_t c, int count) {
  return static_cast<uint32_t>(c) < static_cast<uint32_t>(count);
}

// Point `index` of the coordinate list, mapped through the matrix (when any).
ZelMathPointf mappedPoint(const float* points, int index, const Zel4x4Matrix* matrix) {
  ZelMathPointf p(points + 3 * static_cast<int64_t>(index));
  if (matrix) matrix->multiply(p);
  return p;
}

// Resolves the colour of material `materialIndex` and copies it into `set`.
void refill(QvState* state, int materialIndex, ZelGraphicAttributeSet& set) {
  resolveMaterialColor(state, materialIndex, kPreferEmissive);
  applyCurrentColor(set, kWireType);
}

// Adds `rep` to the current bag with a copy of `set` as its attribute set.
void addWireRep(ZelVisMapping* mapping, ZelRep* rep, const ZelGraphicAttributeSet& set) {
  mapping->AddChildToCurrentBag(rep);
  rep->SetGraphicAttributeSet(set);
  rep->Release();
}

}  // namespace

void QvIndexedLineSet::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping || !state) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  if (!coordinates) return;
  const float* points = coordinates->point.values;
  const int pointCount = points ? coordinates->point.valueCount : 0;

  ZelGraphicAttributeSet set;
  const int binding = materialBinding(state);
  const int overall = binding == QvBindingDefault || binding == QvBindingOverall;
  if (overall) refill(state, 0, set);

  const int32_t* indices = coordIndex.values;
  const int indexCount = indices ? coordIndex.valueCount : 0;
  // The lenient profile colours a segment under a per-vertex binding with
  // the mean of its two vertices' colours (PER_VERTEX: the vertices in
  // order; PER_VERTEX_INDEXED: materialIndex at their positions).
  const int perVertexMean =
      lenientProfile() && (binding == QvBindingPerVertex || binding == QvBindingPerVertexIndexed);
  int segment = 0;   // segments of this set so far, left-out ones included
  int polyline = 0;  // polylines closed so far
  int start = 0;     // position of the current polyline's first entry
  for (int j = 0; j < indexCount; ++j) {
    if (indices[j] != -1) continue;
    // Entries start .. j-1 form a closed polyline; each point is mapped once
    // and ends one segment and starts the next.
    ZelMathPointf from;
    int fromUsable = j > start && inList(indices[start], pointCount);
    if (fromUsable) from = mappedPoint(points, indices[start], matrix);
    for (int k = start + 1; k < j; ++k, ++segment) {
      const int b = indices[k];
      const int toUsable = inList(b, pointCount);
      ZelMathPointf to;
      if (toUsable) to = mappedPoint(points, b, matrix);
      Zel3DLineRep* rep = fromUsable && toUsable ? new Zel3DLineRep(from, to) : nullptr;
      from = to;
      fromUsable = toUsable;
      if (!rep) continue;
      if (perVertexMean) {
        // The rank of a vertex among all vertices of the set: its position
        // less the -1 entries before it.
        const int endRank = k - polyline;
        const int startMaterial =
            binding == QvBindingPerVertex ? endRank - 1 : materialAt(materialIndex, k - 1);
        const int endMaterial =
            binding == QvBindingPerVertex ? endRank : materialAt(materialIndex, k);
        resolveMaterialColor(state, startMaterial, kPreferEmissive);
        const ZelRGBA first = currentColor;
        const int firstTransparent = transparentFlag;
        resolveMaterialColor(state, endMaterial, kPreferEmissive);
        currentColor.r = static_cast<unsigned char>((first.r + currentColor.r + 1) / 2);
        currentColor.g = static_cast<unsigned char>((first.g + currentColor.g + 1) / 2);
        currentColor.b = static_cast<unsigned char>((first.b + currentColor.b + 1) / 2);
        currentColor.a = static_cast<unsigned char>((first.a + currentColor.a + 1) / 2);
        transparentFlag = firstTransparent || transparentFlag;
        applyCurrentColor(set, kWireType);
        addWireRep(mapping, rep, set);
        continue;
      }
      switch (binding) {
        case QvBindingPerPart:
          refill(state, segment, set);
          break;
        case QvBindingPerPartIndexed:
          refill(state, materialAt(materialIndex, segment), set);
          break;
        case QvBindingPerFace:
          refill(state, polyline, set);
          break;
        case QvBindingPerFaceIndexed:
          refill(state, materialAt(materialIndex, polyline), set);
          break;
        case QvBindingPerVertex:
          refill(state, b, set);
          break;
        case QvBindingPerVertexIndexed:
          refill(state, materialAt(materialIndex, k), set);
          break;
        default:
          break;
      }
      addWireRep(mapping, rep, set);
    }
    ++polyline;
    start = j + 1;
  }
}

void QvPointSet::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping || !state) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  if (!coordinates) return;
  const float* points = coordinates->point.values;
  const int64_t n = points ? coordinates->point.valueCount : 0;

  ZelGraphicAttributeSet set;
  const int binding = materialBinding(state);
  const int overall = binding == QvBindingDefault || binding == QvBindingOverall;
  if (overall) refill(state, 0, set);

  // First point and end (exclusive), within the coordinate list; computed in
  // 64 bits so that no sum of the two fields can overflow.
  int64_t first = startIndex.value;
  if (first < 0) first = 0;
  if (first > n) first = n;
  int64_t end = numPoints.value == -1 ? n : first + numPoints.value;
  if (end > n) end = n;

  for (int64_t i = first; i < end; ++i) {
    const int index = static_cast<int>(i);
    Zel3DPointRep* rep = new Zel3DPointRep(mappedPoint(points, index, matrix), kPointSymbol);
    if (!rep) continue;
    if (!overall) refill(state, index, set);
    addWireRep(mapping, rep, set);
  }
}
