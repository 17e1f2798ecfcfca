// Conversion of IndexedLineSet and PointSet nodes, mapped through the
// builder's current matrix and coloured from the Material in effect with the
// emissive colour preferred.
//
// Rep forms:
// - exact profile: every segment of a polyline a line rep of its own, every
//   point a point rep of its own (the form its saves have always written);
// - lenient profile: one custom rep per set. A line set holds its segments
//   as line primitives of separate segments (type 0), one per run of
//   segments of one colour; a point set holds its points as marker
//   primitives, one per colour (the first kMaxPointColours colours; points
//   of further colours share one marker that carries a colour per point).
//   A set of millions of points thus costs about 12 bytes a point.
//
// Decisions:
// - Line and point reps carry the type value 0: they are never closed solids.
// - A polyline ends at each -1 and at the end of coordIndex (the last one
//   needs no closing -1). A segment with an end index outside the
//   Coordinate3 (or negative other than -1) is left out; it still counts as
//   a part for the per-part colours of the segments after it.
// - Line-set colours follow the binding's VRML meaning: PER_PART the segment's
//   rank, PER_PART_INDEXED materialIndex of that rank, PER_FACE the polyline's
//   rank, PER_FACE_INDEXED materialIndex of that rank, PER_VERTEX the end
//   vertex's coordinate index, PER_VERTEX_INDEXED materialIndex at the end
//   vertex's position in coordIndex. A missing materialIndex entry gives
//   material 0. Every polyline counts for the polyline rank, also one with
//   fewer than two vertices.
// - Lenient profile: with materialIndex left at its default the indexed
//   bindings take the segment rank, the polyline rank and the coordinate
//   index; under the per-vertex bindings each end of a segment carries its
//   own vertex's colour (PER_VERTEX: the vertices in order), and the segment
//   the mean of the two as its colour.
// - Point colours: the exact profile gives point i material i; the lenient
//   profile repeats the materials in order when there are fewer than points
//   (point i takes material i modulo their number).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "import/shape_common.h"

using namespace zelvrml::detail;

namespace {

// Symbol type of the points made for a PointSet.
constexpr int kPointSymbol = 9;
// Line and point reps are not closed solids.
constexpr unsigned kWireType = 0;
// The emissive colour is preferred for wire and point geometry.
constexpr int kPreferEmissive = 1;
// Separate segments: each pair of points is one segment.
constexpr int kSegmentLines = 0;
// Colours that get a marker primitive of their own in a lenient point set.
constexpr size_t kMaxPointColours = 256;

// Entry `i` of materialIndex, or material 0 when the list is shorter.
int materialAt(const QvMFLong& list, int64_t i) {
  return (i >= 0 && i < list.valueCount && list.values) ? list.values[i] : 0;
}

// 1 when an index list is left at its default: absent, empty or one -1.
int leftAtDefault(const QvMFLong& list) {
  return !list.values || list.valueCount <= 0 || (list.valueCount == 1 && list.values[0] == -1);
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

// The attribute set of the colour of material `materialIndex`.
ZelGraphicAttributeSet wireSet(QvState* state, int materialIndex) {
  resolveMaterialColor(state, materialIndex, kPreferEmissive);
  ZelGraphicAttributeSet set;
  applyCurrentColor(set, kWireType);
  return set;
}

bool sameSet(const ZelGraphicAttributeSet& a, const ZelGraphicAttributeSet& b) { return a == b; }

// The RGBA colour of an attribute set.
ZelRGBA colourOf(const ZelGraphicAttributeSet& set) {
  ZelRGBA c;
  c.r = static_cast<unsigned char>(set.GetRed());
  c.g = static_cast<unsigned char>(set.GetGreen());
  c.b = static_cast<unsigned char>(set.GetBlue());
  c.a = static_cast<unsigned char>(set.GetAlpha());
  return c;
}

// The number of materials the Material in effect gives (1 for none, or for
// a diffuse list left at its default in the lenient profile).
int materialCount(const QvState* state) {
  const QvMaterial* material = materialInEffect(state);
  if (!material || !material->diffuseColor.values || material->diffuseColor.valueCount <= 0)
    return 1;
  if (lenientProfile() && material->diffuseColor.isDefault()) return 1;
  return material->diffuseColor.valueCount;
}

// Adds `rep` to the current bag with a copy of `set` as its attribute set.
void addWireRep(ZelVisMapping* mapping, QvState* state, const QvNode* node, ZelRep* rep,
                const ZelGraphicAttributeSet& set) {
  nameShapeRep(rep, node, state);
  mapping->AddChildToCurrentBag(rep);
  rep->SetGraphicAttributeSet(set);
  rep->Release();
}

// ---- Line sets --------------------------------------------------------------

// The colour of each segment by the material binding in effect.
class SegmentColours {
 public:
  SegmentColours(QvState* state, const QvMFLong& materialIndex)
      : state_(state), materialIndex_(materialIndex) {
    binding_ = materialBinding(state);
    lenient_ = lenientProfile();
    defaultIndex_ = lenient_ && leftAtDefault(materialIndex);
    perVertex_ =
        lenient_ && (binding_ == QvBindingPerVertex || binding_ == QvBindingPerVertexIndexed);
    if (binding_ == QvBindingDefault || binding_ == QvBindingOverall) overall_ = wireSet(state, 0);
    if (perVertex_) {
      const int count = materialCount(state);
      table_.resize(static_cast<size_t>(count));
      for (int k = 0; k < count; ++k) {
        resolveMaterialColor(state, k, kPreferEmissive);
        table_[static_cast<size_t>(k)].colour = currentColor;
        table_[static_cast<size_t>(k)].transparent = transparentFlag;
      }
    }
  }

  int perVertex() const { return perVertex_; }
  int overall() const { return binding_ == QvBindingDefault || binding_ == QvBindingOverall; }

  // The colour of vertex `k` of coordIndex (coordinate index `c`), the
  // `rank`-th vertex of the set (lenient per-vertex bindings).
  ZelRGBA vertexColour(int64_t k, int32_t c, int64_t rank, int& transparent) const {
    int64_t m;
    if (binding_ == QvBindingPerVertex) {
      m = rank;
    } else {
      m = defaultIndex_ ? c : materialAt(materialIndex_, k);
    }
    const Resolved& r =
        table_[static_cast<size_t>(m >= 0 && m < static_cast<int64_t>(table_.size()) ? m : 0)];
    transparent = r.transparent;
    return r.colour;
  }

  // The set of segment `segment` of polyline `polyline`, ending at entry k
  // of coordIndex (coordinate index b, the `rank`-th vertex of the set).
  ZelGraphicAttributeSet of(int segment, int polyline, int64_t k, int32_t b, int64_t rank,
                            ZelRGBA ends[2]) {
    if (perVertex_) {
      int t0 = 0, t1 = 0;
      ends[0] = vertexColour(k - 1, coordinate(k - 1), rank - 1, t0);
      ends[1] = vertexColour(k, b, rank, t1);
      currentColor.r = static_cast<unsigned char>((ends[0].r + ends[1].r + 1) / 2);
      currentColor.g = static_cast<unsigned char>((ends[0].g + ends[1].g + 1) / 2);
      currentColor.b = static_cast<unsigned char>((ends[0].b + ends[1].b + 1) / 2);
      currentColor.a = static_cast<unsigned char>((ends[0].a + ends[1].a + 1) / 2);
      transparentFlag = t0 || t1;
      ZelGraphicAttributeSet set;
      applyCurrentColor(set, kWireType);
      return set;
    }
    switch (binding_) {
      case QvBindingPerPart:
        return resolved(segment);
      case QvBindingPerPartIndexed:
        return resolved(defaultIndex_ ? segment : materialAt(materialIndex_, segment));
      case QvBindingPerFace:
        return resolved(polyline);
      case QvBindingPerFaceIndexed:
        return resolved(defaultIndex_ ? polyline : materialAt(materialIndex_, polyline));
      case QvBindingPerVertex:
        return resolved(b);
      case QvBindingPerVertexIndexed:
        return resolved(defaultIndex_ ? b : materialAt(materialIndex_, k));
      default:
        return overall_;
    }
  }

  void setIndices(const int32_t* indices) { indices_ = indices; }

 private:
  struct Resolved {
    ZelRGBA colour;
    int transparent;
  };
  int32_t coordinate(int64_t k) const { return indices_[k]; }
  // The set of material m, resolved again only when m changes.
  ZelGraphicAttributeSet resolved(int m) {
    if (!haveLast_ || m != lastMaterial_) {
      last_ = wireSet(state_, m);
      lastMaterial_ = m;
      haveLast_ = 1;
    }
    return last_;
  }

  QvState* state_;
  const QvMFLong& materialIndex_;
  const int32_t* indices_ = nullptr;
  int binding_ = QvBindingOverall;
  int lenient_ = 0;
  int defaultIndex_ = 0;
  int perVertex_ = 0;
  ZelGraphicAttributeSet overall_;
  std::vector<Resolved> table_;
  ZelGraphicAttributeSet last_;
  int lastMaterial_ = 0;
  int haveLast_ = 0;
};

// The segments of a lenient line set: runs of one colour, each a line
// primitive of separate segments.
class SegmentRuns {
 public:
  // Room for `segments` segments of one colour, allocated once.
  void reserve(const ZelGraphicAttributeSet& set, size_t segments) {
    runs_.emplace_back();
    runs_.back().set = set;
    runs_.back().points.reserve(6 * segments);
  }
  void add(const ZelGraphicAttributeSet& set, const ZelMathPointf& a, const ZelMathPointf& b,
           const ZelRGBA* ends) {
    if (runs_.empty() || !sameSet(runs_.back().set, set)) {
      runs_.emplace_back();
      runs_.back().set = set;
    }
    Run& run = runs_.back();
    run.points.insert(run.points.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
    if (ends) run.colours.insert(run.colours.end(), {ends[0], ends[1]});
  }
  // A custom rep of the runs, or null when there is no segment.
  Zel3DCustomRep* makeRep() {
    if (runs_.empty()) return nullptr;
    Zel3DCustomRep* rep = new Zel3DCustomRep();
    if (!rep) return nullptr;
    rep->SetGraphicAttributeSet(runs_.front().set);
    for (Run& run : runs_) {
      Zel3DLineGP* line = new Zel3DLineGP(std::move(run.points), kSegmentLines);
      if (!line) continue;
      if (!run.colours.empty()) line->SetColors(std::move(run.colours));
      rep->AddPrimitive(line, run.set);
      line->Release();
    }
    runs_.clear();
    return rep;
  }

 private:
  struct Run {
    ZelGraphicAttributeSet set;
    std::vector<float> points;
    std::vector<ZelRGBA> colours;
  };
  std::vector<Run> runs_;
};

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

  const int compact = lenientProfile();
  SegmentColours colours(state, materialIndex);
  SegmentRuns runs;
  const int32_t* indices = coordIndex.values;
  const int indexCount = indices ? coordIndex.valueCount : 0;
  colours.setIndices(indices);
  if (compact && colours.overall()) {
    // One colour: the segments that will be made, counted first.
    size_t segments = 0;
    for (int k = 1; k < indexCount; ++k)
      segments += inList(indices[k - 1], pointCount) && inList(indices[k], pointCount);
    if (segments > 0) runs.reserve(colours.of(0, 0, 1, indices[1], 1, nullptr), segments);
  }
  int segment = 0;   // segments of this set so far, left-out ones included
  int polyline = 0;  // polylines ended so far
  for (int start = 0; start < indexCount; ++start) {
    // Entries start .. end-1 form a polyline, ended by a -1 or by the end of
    // the list; each point is mapped once and ends one segment and starts
    // the next.
    int end = start;
    while (end < indexCount && indices[end] != -1) ++end;
    ZelMathPointf from;
    int fromUsable = end > start && inList(indices[start], pointCount);
    if (fromUsable) from = mappedPoint(points, indices[start], matrix);
    for (int k = start + 1; k < end; ++k, ++segment) {
      const int b = indices[k];
      const int toUsable = inList(b, pointCount);
      ZelMathPointf to;
      if (toUsable) to = mappedPoint(points, b, matrix);
      const int usable = fromUsable && toUsable;
      const ZelMathPointf a = from;
      from = to;
      fromUsable = toUsable;
      if (!usable) continue;
      // The rank of a vertex among all vertices of the set: its position
      // less the -1 entries before it.
      ZelRGBA ends[2];
      const ZelGraphicAttributeSet set = colours.of(segment, polyline, k, b, k - polyline, ends);
      if (compact) {
        runs.add(set, a, to, colours.perVertex() ? ends : nullptr);
      } else if (Zel3DLineRep* rep = new Zel3DLineRep(a, to)) {
        addWireRep(mapping, state, this, rep, set);
      }
    }
    ++polyline;
    start = end;
  }
  if (Zel3DCustomRep* rep = runs.makeRep()) {
    nameShapeRep(rep, this, state);
    mapping->AddChildToCurrentBag(rep);
    rep->Release();
  }
}

// ---- Point sets -------------------------------------------------------------

namespace {

// The points of a lenient point set: one marker per colour, up to
// kMaxPointColours colours, then one marker with a colour per point.
class PointMarkers {
 public:
  // Announces `count` points of the colour `set` before they are added, so
  // that every marker's array is allocated once at its final size.
  void expect(const ZelGraphicAttributeSet& set, size_t count) {
    Bucket* bucket = bucketFor(set);
    if (!bucket) {
      bucket = &mixed_;
      mixedExpected_ += count;
    }
    bucket->expected += count;
  }
  // Allocates what was announced.
  void reserve() {
    for (Bucket& bucket : buckets_) bucket.points.reserve(3 * bucket.expected);
    mixed_.points.reserve(3 * mixed_.expected);
    mixedColours_.reserve(mixedExpected_);
  }
  void add(const ZelGraphicAttributeSet& set, const ZelMathPointf& p) {
    Bucket* bucket = bucketFor(set);
    if (!bucket) {
      if (mixed_.points.empty()) mixed_.set = set;
      mixedColours_.push_back(colourOf(set));
      bucket = &mixed_;
    }
    bucket->points.insert(bucket->points.end(), {p.x, p.y, p.z});
  }
  Zel3DCustomRep* makeRep() {
    if (buckets_.empty()) return nullptr;
    Zel3DCustomRep* rep = new Zel3DCustomRep();
    if (!rep) return nullptr;
    rep->SetGraphicAttributeSet(buckets_.front().set);
    for (Bucket& bucket : buckets_) addMarker(rep, bucket, nullptr);
    if (!mixed_.points.empty()) addMarker(rep, mixed_, &mixedColours_);
    return rep;
  }

 private:
  struct Bucket {
    ZelGraphicAttributeSet set;
    std::vector<float> points;
    size_t expected = 0;
  };
  // The bucket of the colour, made while there are fewer than
  // kMaxPointColours; null for the points that share the mixed marker.
  Bucket* bucketFor(const ZelGraphicAttributeSet& set) {
    const uint64_t key = (uint64_t{set.firstWord} << 32) | set.secondWord;
    auto found = index_.find(key);
    if (found != index_.end()) return &buckets_[found->second];
    if (buckets_.size() >= kMaxPointColours) return nullptr;
    index_.emplace(key, buckets_.size());
    buckets_.emplace_back();
    buckets_.back().set = set;
    return &buckets_.back();
  }
  static void addMarker(Zel3DCustomRep* rep, Bucket& bucket, std::vector<ZelRGBA>* colours) {
    if (bucket.points.empty()) return;
    Zel3DMarkerGP* marker = new Zel3DMarkerGP(std::move(bucket.points), kPointSymbol);
    if (!marker) return;
    if (colours) marker->SetColors(std::move(*colours));
    rep->AddPrimitive(marker, bucket.set);
    marker->Release();
  }
  std::vector<Bucket> buckets_;
  std::unordered_map<uint64_t, size_t> index_;
  Bucket mixed_;
  size_t mixedExpected_ = 0;
  std::vector<ZelRGBA> mixedColours_;
};

}  // namespace

void QvPointSet::traverse(QvState* state) {
  if (shapesHidden(state)) return;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping || !state) return;
  const Zel4x4Matrix* matrix = mapping->GetCurrentMatrix();
  const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
  if (!coordinates) return;
  const float* points = coordinates->point.values;
  const int64_t n = points ? coordinates->point.valueCount : 0;

  const int binding = materialBinding(state);
  const int overall = binding == QvBindingDefault || binding == QvBindingOverall;
  const int compact = lenientProfile();
  ZelGraphicAttributeSet set;
  if (overall) set = wireSet(state, 0);

  // First point and end (exclusive), within the coordinate list; computed in
  // 64 bits so that no sum of the two fields can overflow.
  int64_t first = startIndex.value;
  if (first < 0) first = 0;
  if (first > n) first = n;
  int64_t end = numPoints.value == -1 ? n : first + numPoints.value;
  if (end > n) end = n;

  // Lenient colours repeat the materials in order; resolved once each.
  std::vector<ZelGraphicAttributeSet> table;
  if (compact && !overall) {
    const int count = materialCount(state);
    table.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) table.push_back(wireSet(state, k));
  }
  PointMarkers markers;
  if (compact && end > first) {
    // Point i takes colour i modulo the number of colours: the number of
    // points of each is known before the walk.
    const int64_t total = end - first;
    if (overall) {
      markers.expect(set, static_cast<size_t>(total));
    } else {
      const int64_t count = static_cast<int64_t>(table.size());
      for (int64_t r = 0; r < count && r < total; ++r) {
        const int64_t k = (first + r) % count;
        markers.expect(table[static_cast<size_t>(k)],
                       static_cast<size_t>((total - r + count - 1) / count));
      }
    }
    markers.reserve();
  }
  for (int64_t i = first; i < end; ++i) {
    const int index = static_cast<int>(i);
    const ZelMathPointf p = mappedPoint(points, index, matrix);
    if (compact) {
      markers.add(
          overall ? set : table[static_cast<size_t>(i % static_cast<int64_t>(table.size()))], p);
      continue;
    }
    Zel3DPointRep* rep = new Zel3DPointRep(p, kPointSymbol);
    if (!rep) continue;
    if (!overall) set = wireSet(state, index);
    addWireRep(mapping, state, this, rep, set);
  }
  if (Zel3DCustomRep* rep = markers.makeRep()) {
    nameShapeRep(rep, this, state);
    mapping->AddChildToCurrentBag(rep);
    rep->Release();
  }
}
