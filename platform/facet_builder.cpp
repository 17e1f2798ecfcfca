// The facet builder's steps: winding, the points and normals used, world
// positions, face normals, places and their adjacency, smoothed normals,
// shared vertices, triangulation and the faces of the new rep.
#include "platform/facet_builder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace zelvrml::builder {

namespace {

constexpr int kVertexOrderClockwise = 2;
constexpr unsigned kTransparentBelowAlpha = 128;

// A place shared by at most this many polygon corners is smoothed corner by
// corner; busier places (fans, coincident polygons) by clusters of equal
// face normals.
constexpr int kDirectDegree = 32;
// Pairwise work allowed for smoothing busy places: per corner of the list
// plus a fixed amount. A busy place whose clusters would exceed what is left
// keeps each cluster's own (sharp) normal.
constexpr long long kSmoothWorkPerCorner = 64;
constexpr long long kSmoothBaseWork = 1LL << 24;
// Lists of at most this many polygons keep their unit face normals.
constexpr size_t kStoredUnitNormals = size_t{1} << 16;
// Lists of at least this many polygons (or places) have their parallel steps
// run in parts, a few per thread.
constexpr size_t kPartPolygons = size_t{1} << 15;
constexpr size_t kPartsPerThread = 4;
// Lists of at least this many corners, without given normals or colours,
// have their places classified ahead (shorter ones as the smoothing meets
// them, which costs less there).
constexpr size_t kClassifyAheadCorners = 4096;
// Lists of more corners than this release their vertex work arrays before
// the triangles are made.
constexpr size_t kKeepWorkArrays = size_t{1} << 17;
// Vertices of one point found by walking its chain; more go to a hash set.
constexpr int kChainMax = 8;

// Smoothing state of a place.
constexpr unsigned char kPlaceUnknown = 0;
constexpr unsigned char kPlaceShared = 1;     // one normal for all its corners
constexpr unsigned char kPlacePerCorner = 2;  // each corner its own sum
constexpr unsigned char kPlaceBusyDone = 3;   // busy place, normals computed

// Frees an array's storage.
template <typename T>
void Release(T& array) {
  T().swap(array);
}

inline Vec3d Sub(const float* a, const float* b) {
  return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}
inline Vec3d Cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(const Vec3d& a) { return std::sqrt(Dot(a, a)); }

inline uint64_t DoubleBits(double d) {
  if (d == 0) d = 0;
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline void NormaliseInto(const Vec3d& sum, const Vec3d& fallback, float out[3]) {
  double len = Length(sum);
  if (len > 0 && std::isfinite(len)) {
    out[0] = static_cast<float>(sum.x / len);
    out[1] = static_cast<float>(sum.y / len);
    out[2] = static_cast<float>(sum.z / len);
  } else {
    out[0] = static_cast<float>(fallback.x);
    out[1] = static_cast<float>(fallback.y);
    out[2] = static_cast<float>(fallback.z);
  }
}

inline bool SameColour(const ZelRGBA& a, const ZelRGBA& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline uint64_t ColourKey(const ZelRGBA& c) {
  return (uint64_t{c.r} << 24) | (uint64_t{c.g} << 16) | (uint64_t{c.b} << 8) | uint64_t{c.a};
}

}  // namespace

// Calls fn(begin, end, part) for the parts of [0, count): directly when
// there is one part, else on the runner's threads.
template <typename Fn>
void FacetBuilder::ForParts(size_t count, const Fn& fn) {
  const size_t parts = PartsFor(count);
  if (parts <= 1) {
    fn(size_t{0}, count, size_t{0});
    return;
  }
  runner_->Run(parts,
               [&](size_t part) { fn(count * part / parts, count * (part + 1) / parts, part); });
}

ZelGraphicAttributeSet FacetAttributes(const ZelRGBA& colour, int facetObjectType) {
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(colour.r, colour.g, colour.b, colour.a);
  set.SetTransparent(colour.a < kTransparentBelowAlpha);
  set.SetType(static_cast<unsigned>(facetObjectType));
  return set;
}

// ---------------------------------------------------------------------------
// The list

void FacetList::Clear() {
  open = 0;
  points = normals = nullptr;
  pointCount = normalCount = 0;
  polygons.clear();
  corners.clear();
  cornerNormals.clear();
  anyNormalIndex = 0;
  colours = nullptr;
  colourCount = 0;
  cornerColours.clear();
  anyColourIndex = 0;
}

void FacetList::CopyFrom(const FacetList& other) {
  open = other.open;
  vertexOrder = other.vertexOrder;
  creaseAngle = other.creaseAngle;
  pointCount = other.pointCount;
  normalCount = other.normalCount;
  points = other.points;
  normals = other.normals;
  polygons.assign(other.polygons.begin(), other.polygons.end());
  corners.AssignFrom(other.corners);
  cornerNormals.AssignFrom(other.cornerNormals);
  anyNormalIndex = other.anyNormalIndex;
  colours = other.colours;
  colourCount = other.colourCount;
  cornerColours.AssignFrom(other.cornerColours);
  anyColourIndex = other.anyColourIndex;
}

void FacetList::AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                           const int* normalIndices, const int* colourIndices) {
  if (!open || vertexCount < 3 || !coordIndices) return;
  if (colourIndices && !anyColourIndex) {
    // The first polygon with colour indices: the corners so far take their
    // polygon's colour.
    cornerColours.clear();
    cornerColours.Reserve(corners.size() + static_cast<size_t>(vertexCount));
    for (const Polygon& p : polygons)
      std::fill_n(cornerColours.Extend(static_cast<size_t>(p.count)), p.count, p.colour);
    anyColourIndex = 1;
  }
  // Corners repeating the previous one add nothing; nor does a last corner
  // repeating the first. Any index outside its list rejects the whole
  // polygon: what was stored of it is taken back.
  // Room for every corner is taken at once and trimmed to what was kept.
  const size_t first = corners.size();
  const size_t most = first + static_cast<size_t>(vertexCount);
  int* kept = corners.Extend(static_cast<size_t>(vertexCount));
  if (!anyNormalIndex && !anyColourIndex) {
    // The common case, no normal or colour index so far: when the polygon
    // gives none either, only its coordinates are kept (else the general
    // loop below runs).
    bool plain = true;
    size_t count = 0;
    const unsigned listed = static_cast<unsigned>(pointCount);
    int previous = -1;
    for (int i = 0; i < vertexCount; ++i) {
      const int c = coordIndices[i];
      if (static_cast<unsigned>(c) >= listed) {
        corners.Truncate(first);  // rejected, whatever its normal indices
        return;
      }
      if (normalIndices) plain &= normalIndices[i] == -1;
      if (c != previous) kept[count++] = c;
      previous = c;
    }
    if (plain) {
      while (count > 1 && kept[count - 1] == kept[0]) --count;
      if (count < 3) count = 0;
      corners.Truncate(first + count);
      if (count > 0)
        polygons.push_back(Polygon{colour, static_cast<int>(first), static_cast<int>(count)});
      return;
    }
  }
  if (anyNormalIndex) cornerNormals.Extend(static_cast<size_t>(vertexCount));
  if (anyColourIndex) cornerColours.Extend(static_cast<size_t>(vertexCount));
  size_t count = 0;
  for (int i = 0; i < vertexCount; ++i) {
    const int c = coordIndices[i];
    const int n = normalIndices ? normalIndices[i] : -1;
    if (c < 0 || c >= pointCount || n < -1 || n >= normalCount) {
      corners.Truncate(first);
      if (anyNormalIndex) cornerNormals.Truncate(first);
      if (anyColourIndex) cornerColours.Truncate(first);
      return;
    }
    if (count > 0 && kept[count - 1] == c) continue;
    if (n >= 0 && !anyNormalIndex) {
      // The first given normal: the corners so far had none.
      cornerNormals.Assign(most, -1);
      anyNormalIndex = 1;
    }
    kept[count] = c;
    if (anyNormalIndex) cornerNormals[first + count] = n;
    if (anyColourIndex) {
      // An index outside the colour list (or none) means the face colour.
      const int ci = colourIndices ? colourIndices[i] : -1;
      cornerColours[first + count] = ci >= 0 && ci < colourCount ? colours[ci] : colour;
    }
    ++count;
  }
  while (count > 1 && kept[count - 1] == kept[0]) --count;
  if (count < 3) count = 0;
  corners.Truncate(first + count);
  if (anyNormalIndex) cornerNormals.Truncate(first + count);
  if (anyColourIndex) cornerColours.Truncate(first + count);
  if (count == 0) return;
  polygons.push_back(Polygon{colour, static_cast<int>(first), static_cast<int>(count)});
}

// ---------------------------------------------------------------------------
// Building

ZelVizVertexBuffer* FacetBuilder::BuildBuffer(FacetList& list, const Zel4x4Matrix& matrix,
                                              int facetObjectType) {
  largestList_ = std::max({largestList_, list.corners.size(), static_cast<size_t>(list.pointCount),
                           static_cast<size_t>(list.normalCount)});
  const bool identity = matrix.IsIdentity() != 0;
  const bool flip = (list.vertexOrder == kVertexOrderClockwise) != (matrix.IsMirroring() != 0);
  if (flip) ReverseWinding(list);
  anyMissing_ = NumberUsedPointsAndNormals(list);
  if (list.corners.size() > kKeepWorkArrays) {
    // Released now, a large list's slots do not add to its peak (the next
    // list that needs them makes them again).
    Release(pointSlot_);
    Release(normalSlot_);
  }
  PlacePoints(list, matrix, identity);
  if (list.corners.size() > kKeepWorkArrays) Release(usedPoints_);
  ComputeFaceNormals(list);
  if (anyMissing_) BuildPlaceAdjacency(list);
  cosCrease_ = std::cos(static_cast<double>(list.creaseAngle));
  crease_ = static_cast<double>(list.creaseAngle);
  smoothBudget_ =
      kSmoothWorkPerCorner * static_cast<long long>(list.corners.size()) + kSmoothBaseWork;
  // Without given normals or colours every corner takes its place's
  // normal: the places are classified ahead, and when all of them share one
  // normal the vertices are the points themselves.
  const bool onlyPlaceNormals = !list.anyNormalIndex && !list.anyColourIndex;
  classifiedAhead_ =
      anyMissing_ &&
      (runner_ || (onlyPlaceNormals && list.corners.size() >= kClassifyAheadCorners));
  if (classifiedAhead_) ClassifyPlaces();
  TransformGivenNormals(list, matrix, identity);
  if (!(classifiedAhead_ && onlyPlaceNormals && MakePointVertices())) MakeVertices(list);
  if (list.corners.size() > kKeepWorkArrays) ReleaseVertexWork(list);
  return MakeBuffer(list, facetObjectType);
}

ZelSurfacicRep* FacetBuilder::Build(FacetList& list, const Zel4x4Matrix& matrix,
                                    int facetObjectType) {
  ZelVizVertexBuffer* buffer = BuildBuffer(list, matrix, facetObjectType);
  if (!buffer) return nullptr;
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  const bool filled =
      rep && FillRep(rep, buffer, faceGroups_.data(), faceGroups_.size(), sphere_, true);
  buffer->Release();
  if (rep && !filled) {
    rep->Release();
    rep = nullptr;
  }
  return rep;
}

// Turn clockwise lists (and lists mirrored by the matrix) counterclockwise.
void FacetBuilder::ReverseWinding(FacetList& list) {
  for (const Polygon& p : list.polygons) {
    std::reverse(list.corners.begin() + p.first, list.corners.begin() + p.first + p.count);
    if (list.anyNormalIndex)
      std::reverse(list.cornerNormals.begin() + p.first,
                   list.cornerNormals.begin() + p.first + p.count);
    if (list.anyColourIndex)
      std::reverse(list.cornerColours.begin() + p.first,
                   list.cornerColours.begin() + p.first + p.count);
  }
}

// Numbering the points and normals that the polygons use keeps the work
// below proportional to this list and not to the (possibly shared and much
// longer) point and normal lists. Corners are renumbered in place.
bool FacetBuilder::NumberUsedPointsAndNormals(FacetList& list) {
  usedPoints_.clear();
  usedNormals_.clear();
  if (pointSlot_.size() < static_cast<size_t>(list.pointCount))
    pointSlot_.resize(static_cast<size_t>(list.pointCount), -1);
  if (normalSlot_.size() < static_cast<size_t>(list.normalCount))
    normalSlot_.resize(static_cast<size_t>(list.normalCount), -1);
  bool anyMissing = !list.anyNormalIndex;
  const size_t cornerCount = list.corners.size();
  // At most one entry per point of the list and per corner.
  usedPoints_.Reserve(std::min(cornerCount, static_cast<size_t>(list.pointCount)));
  int* corners = list.corners.data();
  int* cornerNormals = list.cornerNormals.data();
  for (size_t k = 0; k < cornerCount; ++k) {
    int& slot = pointSlot_[static_cast<size_t>(corners[k])];
    if (slot < 0) {
      slot = static_cast<int>(usedPoints_.size());
      usedPoints_.Append(corners[k]);
    }
    corners[k] = slot;
    if (!list.anyNormalIndex) continue;
    if (cornerNormals[k] >= 0) {
      int& nslot = normalSlot_[static_cast<size_t>(cornerNormals[k])];
      if (nslot < 0) {
        nslot = static_cast<int>(usedNormals_.size());
        usedNormals_.Append(cornerNormals[k]);
      }
      cornerNormals[k] = nslot;
    } else {
      anyMissing = true;
    }
  }
  slotCount_ = usedPoints_.size();
  for (int c : usedPoints_) pointSlot_[static_cast<size_t>(c)] = -1;
  for (int n : usedNormals_) normalSlot_[static_cast<size_t>(n)] = -1;
  return anyMissing;
}

void FacetBuilder::OwnInputs(FacetList& list) {
  const size_t corners = list.corners.size();
  const size_t points = static_cast<size_t>(list.pointCount);
  const size_t normals = static_cast<size_t>(list.normalCount);
  list.colours = nullptr;  // read only while polygons are added
  list.colourCount = 0;
  if (points <= corners && normals <= corners) {
    // Lists no longer than the corners are copied whole, which is cheaper
    // than numbering the points used (the builder numbers them anyway).
    list.ownPoints.assign(list.points, list.points + 3 * points);
    list.points = list.ownPoints.data();
    list.ownNormals.assign(list.normals, list.normals + 3 * normals);
    list.normals = normals > 0 ? list.ownNormals.data() : nullptr;
    return;
  }
  largestList_ = std::max({largestList_, points, normals});
  NumberUsedPointsAndNormals(list);
  list.ownPoints.resize(3 * usedPoints_.size());
  for (size_t i = 0; i < usedPoints_.size(); ++i)
    std::memcpy(&list.ownPoints[3 * i], list.points + 3 * static_cast<size_t>(usedPoints_[i]),
                3 * sizeof(float));
  list.ownNormals.resize(3 * usedNormals_.size());
  for (size_t i = 0; i < usedNormals_.size(); ++i)
    std::memcpy(&list.ownNormals[3 * i], list.normals + 3 * static_cast<size_t>(usedNormals_[i]),
                3 * sizeof(float));
  list.points = list.ownPoints.data();
  list.pointCount = static_cast<int>(usedPoints_.size());
  list.normals = list.ownNormals.empty() ? nullptr : list.ownNormals.data();
  list.normalCount = static_cast<int>(usedNormals_.size());
}

// World positions of the points used.
void FacetBuilder::PlacePoints(const FacetList& list, const Zel4x4Matrix& matrix, bool identity) {
  const size_t slotCount = slotCount_;
  world_.resize(3 * slotCount);
  ForParts(slotCount, [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) {
      ZelMathPointf p(list.points + 3 * static_cast<size_t>(usedPoints_[i]));
      if (!identity) matrix.multiply(p);
      world_[3 * i] = p.x;
      world_[3 * i + 1] = p.y;
      world_[3 * i + 2] = p.z;
    }
  });
}

// Face normals (Newell), area-weighted and unit.
void FacetBuilder::ComputeFaceNormals(const FacetList& list) {
  const size_t polygonCount = list.polygons.size();
  const float* world = world_.data();
  auto pos = [world](int c) { return world + 3 * static_cast<size_t>(c); };
  areaNormal_.resize(polygonCount);
  ForParts(polygonCount, [&](size_t begin, size_t end, size_t) {
    for (size_t pi = begin; pi < end; ++pi) {
      const Polygon& p = list.polygons[pi];
      const int* corner = &list.corners[static_cast<size_t>(p.first)];
      Vec3d n;
      const float* origin = pos(corner[0]);
      for (int k = 1; k + 1 < p.count; ++k) {
        Vec3d c = Cross(Sub(pos(corner[k]), origin), Sub(pos(corner[k + 1]), origin));
        n.x += c.x;
        n.y += c.y;
        n.z += c.z;
      }
      areaNormal_[pi] = n;
    }
  });
  // Lists of up to kStoredUnitNormals polygons keep their unit normals (the
  // smoothing reads each several times); longer ones compute them where
  // needed, which keeps 24 bytes per polygon free.
  unitNormal_.clear();
  if (polygonCount <= kStoredUnitNormals) {
    unitNormal_.resize(polygonCount);
    for (size_t pi = 0; pi < polygonCount; ++pi) unitNormal_[pi] = ComputeUnitNormal(pi);
  }
}

Vec3d FacetBuilder::ComputeUnitNormal(size_t pi) const {
  const Vec3d& n = areaNormal_[pi];
  const double len = Length(n);
  return len > 0 && std::isfinite(len) ? Vec3d{n.x / len, n.y / len, n.z / len} : Vec3d{};
}

// Corners that share a place share a vertex for smoothing. Adjacency: for
// each place, the polygons around it (compressed rows, in polygon order).
void FacetBuilder::BuildPlaceAdjacency(const FacetList& list) {
  const size_t slotCount = slotCount_;
  const size_t cornerCount = list.corners.size();
  const size_t polygonCount = list.polygons.size();
  placeCount_ = 0;
  places_.Reset(world_.data(), slotCount);
  placeOfPoint_.resize(slotCount);
  for (size_t i = 0; i < slotCount; ++i) {
    const int firstAt = places_.FirstAt(static_cast<int>(i));
    placeOfPoint_[i] = firstAt == static_cast<int>(i) ? placeCount_++
                                                      : placeOfPoint_[static_cast<size_t>(firstAt)];
  }
  // Where no two points share a place (most meshes), a point's place is its
  // own number: a large list then drops the table and the per-point array.
  const bool large = cornerCount > kKeepWorkArrays;
  placeIsPoint_ = large && static_cast<size_t>(placeCount_) == slotCount;
  if (large) places_.Release();
  if (placeIsPoint_) Release(placeOfPoint_);
  adjacencyStart_.assign(static_cast<size_t>(placeCount_) + 1, 0);
  for (size_t k = 0; k < cornerCount; ++k) {
    const int pl = PlaceOf(list.corners[k]);
    ++adjacencyStart_[static_cast<size_t>(pl) + 1];
  }
  for (size_t i = 1; i < adjacencyStart_.size(); ++i) adjacencyStart_[i] += adjacencyStart_[i - 1];
  adjacency_.resize(cornerCount);
  // Each place's start serves as its fill position, which ends at the next
  // place's start; the starts are then moved back by one place.
  for (size_t pi = 0; pi < polygonCount; ++pi) {
    const Polygon& p = list.polygons[pi];
    for (int k = 0; k < p.count; ++k) {
      const size_t corner = static_cast<size_t>(p.first + k);
      const int pl = PlaceOf(list.corners[corner]);
      adjacency_[static_cast<size_t>(adjacencyStart_[static_cast<size_t>(pl)]++)] =
          static_cast<int>(pi);
    }
  }
  for (size_t pl = static_cast<size_t>(placeCount_); pl > 0; --pl)
    adjacencyStart_[pl] = adjacencyStart_[pl - 1];
  adjacencyStart_[0] = 0;
  placeNormal_.resize(3 * static_cast<size_t>(placeCount_));
  placeState_.assign(static_cast<size_t>(placeCount_), kPlaceUnknown);
  busyBase_.clear();
  busyNormal_.clear();
}

// Given normals, transformed once each.
void FacetBuilder::TransformGivenNormals(const FacetList& list, const Zel4x4Matrix& matrix,
                                         bool identity) {
  const size_t givenCount = usedNormals_.size();
  givenNormals_.resize(3 * givenCount);
  for (size_t i = 0; i < givenCount; ++i)
    std::memcpy(&givenNormals_[3 * i], list.normals + 3 * static_cast<size_t>(usedNormals_[i]),
                3 * sizeof(float));
  if (identity) {
    for (size_t i = 0; i < givenCount; ++i) {
      ZelMathVectorf v(&givenNormals_[3 * i]);
      v.Normalize();
      givenNormals_[3 * i] = v.x;
      givenNormals_[3 * i + 1] = v.y;
      givenNormals_[3 * i + 2] = v.z;
    }
  } else {
    matrix.multiplyNormals(givenNormals_.data(), static_cast<int>(givenCount));
  }
}

void FacetBuilder::SmoothedNormal(size_t pi, int c, float n[3]) {
  const int pl = PlaceOf(c);
  const int begin = adjacencyStart_[static_cast<size_t>(pl)];
  const int end = adjacencyStart_[static_cast<size_t>(pl) + 1];
  if (end - begin > kDirectDegree) {
    // A busy place: all its corners at once.
    if (placeState_[static_cast<size_t>(pl)] != kPlaceBusyDone) {
      if (busyBase_.empty()) busyBase_.assign(static_cast<size_t>(placeCount_), -1);
      SmoothBusyPlace(pl, begin, end, cosCrease_, crease_);
      placeState_[static_cast<size_t>(pl)] = kPlaceBusyDone;
    }
    // The place lists its polygons in increasing order: this polygon's
    // first entry there.
    const int* around = adjacency_.data();
    const int at = static_cast<int>(
        std::lower_bound(around + begin, around + end, static_cast<int>(pi)) - around);
    std::memcpy(
        n, &busyNormal_[3 * static_cast<size_t>(busyBase_[static_cast<size_t>(pl)] + at - begin)],
        3 * sizeof(float));
    return;
  }
  // Smooth across the polygons around this place whose normal is within the
  // crease angle of this polygon's. A place where every polygon is within it
  // of every other has one normal, found once.
  unsigned char& state = placeState_[static_cast<size_t>(pl)];
  if (state == kPlaceUnknown) state = ClassifyPlace(pl, begin, end, cosCrease_, ScratchOf(0));
  if (state == kPlaceShared) {
    std::memcpy(n, &placeNormal_[3 * static_cast<size_t>(pl)], 3 * sizeof(float));
    return;
  }
  const Vec3d own = UnitNormal(pi);
  Vec3d sum;
  int previous = -1;
  for (int a = begin; a < end; ++a) {
    const int q = adjacency_[static_cast<size_t>(a)];
    if (q == previous) continue;
    previous = q;
    if (q != static_cast<int>(pi) && !(Dot(own, UnitNormal(static_cast<size_t>(q))) > cosCrease_))
      continue;
    const Vec3d& area = areaNormal_[static_cast<size_t>(q)];
    sum.x += area.x;
    sum.y += area.y;
    sum.z += area.z;
  }
  NormaliseInto(sum, own, n);
}

// Vertices: one per (point, normal) pair. Each point has at least one.
void FacetBuilder::MakeVertices(FacetList& list) {
  const size_t slotCount = slotCount_;
  const size_t polygonCount = list.polygons.size();
  const float* world = world_.data();
  vertices_.clear();
  normals_.clear();
  // Room for a 32nd more, for the points that carry a second normal at
  // a crease: a smooth surface then never grows the arrays (which would
  // double them), and the buffer takes them as they are. With the places
  // classified, the room is what the places that do not share one normal
  // could add at most (a vertex per corner there).
  size_t room = slotCount + slotCount / 32 + 16;
  if (classifiedAhead_ && !list.anyColourIndex && !list.anyNormalIndex) {
    room = slotCount;
    for (size_t pl = 0; pl < static_cast<size_t>(placeCount_); ++pl)
      if (placeState_[pl] != kPlaceShared)
        room += static_cast<size_t>(adjacencyStart_[pl + 1] - adjacencyStart_[pl]);
  }
  room = std::min(list.corners.size(), room);
  const bool coloured = list.anyColourIndex != 0;
  vertexColours_.clear();
  vertices_.reserve(3 * room);
  normals_.reserve(3 * room);
  if (coloured) vertexColours_.reserve(room);
  chainHead_.assign(slotCount, -1);
  chainLength_.assign(slotCount, 0);
  chainNext_.clear();
  overflow_.Clear(&normals_, coloured ? &vertexColours_ : nullptr);
  const bool placeNormalsOnly = classifiedAhead_ && !list.anyNormalIndex && !coloured;
  for (size_t pi = 0; pi < polygonCount; ++pi) {
    const Polygon& p = list.polygons[pi];
    for (int k = 0; k < p.count; ++k) {
      const size_t corner = static_cast<size_t>(p.first + k);
      const int c = list.corners[corner];
      if (placeNormalsOnly) {
        // Every corner of a point at a shared place has that place's
        // normal: its one vertex, once made, is the point's vertex.
        const int made = chainHead_[static_cast<size_t>(c)];
        if (made >= 0 && placeState_[static_cast<size_t>(PlaceOf(c))] == kPlaceShared) {
          list.corners[corner] = made;
          continue;
        }
      }
      const int ni = list.anyNormalIndex ? list.cornerNormals[corner] : -1;
      float n[3];
      if (ni >= 0)
        std::memcpy(n, &givenNormals_[3 * static_cast<size_t>(ni)], sizeof n);
      else
        SmoothedNormal(pi, c, n);
      // Find or make the vertex of this point with this normal (and colour).
      const uint32_t colour = coloured ? ColourBits(list.cornerColours[corner]) : 0;
      int v = chainHead_[static_cast<size_t>(c)];
      while (v >= 0 && (std::memcmp(&normals_[3 * static_cast<size_t>(v)], n, sizeof n) != 0 ||
                        (coloured && ColourBits(vertexColours_[static_cast<size_t>(v)]) != colour)))
        v = chainNext_[static_cast<size_t>(v)];
      const bool chainFull = chainLength_[static_cast<size_t>(c)] >= kChainMax;
      if (v < 0 && chainFull) v = overflow_.Find(c, n, colour);
      if (v < 0) {
        v = static_cast<int>(chainNext_.size());
        const float* at = world + 3 * static_cast<size_t>(c);
        vertices_.insert(vertices_.end(), at, at + 3);
        normals_.insert(normals_.end(), n, n + 3);
        if (coloured) vertexColours_.push_back(list.cornerColours[corner]);
        if (chainFull) {
          chainNext_.Append(-1);
          overflow_.Insert(v, c, n, colour);
        } else {
          chainNext_.Append(chainHead_[static_cast<size_t>(c)]);
          chainHead_[static_cast<size_t>(c)] = v;
          ++chainLength_[static_cast<size_t>(c)];
        }
      }
      // The corner's point is read only here: it becomes the vertex.
      list.corners[corner] = v;
    }
  }
}

// Every corner of a point takes the one normal of the point's place, so each
// point has one vertex, made at its first corner: as the points are
// numbered in order of first use, vertex i is point i and the corners keep
// their numbers.
bool FacetBuilder::MakePointVertices() {
  const size_t places = static_cast<size_t>(placeCount_);
  for (size_t pl = 0; pl < places; ++pl)
    if (placeState_[pl] != kPlaceShared) return false;
  const size_t slotCount = slotCount_;
  vertices_.resize(3 * slotCount);
  normals_.resize(3 * slotCount);
  vertexColours_.clear();
  ForParts(slotCount, [this](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) {
      std::memcpy(&vertices_[3 * i], &world_[3 * i], 3 * sizeof(float));
      std::memcpy(&normals_[3 * i],
                  &placeNormal_[3 * static_cast<size_t>(PlaceOf(static_cast<int>(i)))],
                  3 * sizeof(float));
    }
  });
  return true;
}

// Triangulates polygon pi in the plane of its normal.
void FacetBuilder::TriangulatePolygon(const FacetList& list, size_t pi, int* out,
                                      PartScratch& scratch) {
  std::vector<double>& xy_ = scratch.xy;
  std::vector<int>& local_ = scratch.local;
  const Polygon& p = list.polygons[pi];
  // The corners hold vertices by now; a vertex lies where its point does.
  const float* at = vertices_.data();
  auto pos = [at](int vertex) { return at + 3 * static_cast<size_t>(vertex); };
  const int* vertexOf = &list.corners[static_cast<size_t>(p.first)];
  if (p.count == 3) {
    for (int k = 0; k < 3; ++k) out[k] = 3 * vertexOf[k];
    return;
  }
  // Project on the plane of the two axes other than the normal's largest
  // component, keeping the polygon's turning direction.
  const Vec3d n = UnitNormal(pi);
  double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int u = 0, v = 1;
  double sign = n.z;
  if (ax >= ay && ax >= az) {
    u = 1;
    v = 2;
    sign = n.x;
  } else if (ay >= az) {
    u = 2;
    v = 0;
    sign = n.y;
  }
  if (sign < 0) std::swap(u, v);
  const int* corner = vertexOf;
  if (p.count == 4) {
    // A convex quad (no corner turning right in the plane) is a fan.
    double q[4][2];
    for (int k = 0; k < 4; ++k) {
      q[k][0] = pos(corner[k])[u];
      q[k][1] = pos(corner[k])[v];
    }
    bool convex = true;
    for (int k = 0; k < 4 && convex; ++k) {
      const double* a = q[(k + 3) % 4];
      const double* b = q[k];
      const double* c = q[(k + 1) % 4];
      if ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) < 0) convex = false;
    }
    if (convex) {
      out[0] = out[3] = 3 * vertexOf[0];
      out[1] = 3 * vertexOf[1];
      out[2] = out[4] = 3 * vertexOf[2];
      out[5] = 3 * vertexOf[3];
      return;
    }
  }
  xy_.resize(2 * static_cast<size_t>(p.count));
  for (int k = 0; k < p.count; ++k) {
    const float* q = pos(corner[k]);
    xy_[2 * static_cast<size_t>(k)] = q[u];
    xy_[2 * static_cast<size_t>(k) + 1] = q[v];
  }
  local_.clear();
  scratch.triangulator.Run(xy_, local_);
  const size_t expected = 3 * static_cast<size_t>(p.count - 2);
  if (local_.size() != expected) {
    // The triangulator always clips count - 2 ears; should that ever fail,
    // a fan keeps the room reserved for this polygon filled.
    local_.clear();
    for (int k = 1; k + 1 < p.count; ++k) local_.insert(local_.end(), {0, k, k + 1});
  }
  for (size_t k = 0; k < expected; ++k) out[k] = 3 * vertexOf[local_[k]];
}

void FacetBuilder::GroupPolygons(const FacetList& list, int facetObjectType) {
  const size_t polygonCount = list.polygons.size();
  groupSets_.clear();
  groupTriangles_.clear();
  groupOfColour_.Clear();
  ZelRGBA last;
  int group = -1;
  for (size_t pi = 0; pi < polygonCount; ++pi) {
    const Polygon& p = list.polygons[pi];
    const ZelRGBA& colour = p.colour;
    if (group < 0 || !SameColour(colour, last)) {
      // The set follows from the colour alone (the type is the list's), so
      // colours number the sets.
      group = groupOfColour_.NumberOf(ColourKey(colour));
      if (static_cast<size_t>(group) == groupSets_.size()) {
        groupSets_.push_back(FacetAttributes(colour, facetObjectType));
        groupTriangles_.push_back(0);
      }
      last = colour;
    }
    groupTriangles_[static_cast<size_t>(group)] += static_cast<size_t>(p.count - 2);
  }
}

// All polygons of one attribute set make one face, in the order the sets
// first appear; within a face the triangles keep the polygons' order.
ZelVizVertexBuffer* FacetBuilder::MakeBuffer(const FacetList& list, int facetObjectType) {
  GroupPolygons(list, facetObjectType);
  const size_t groups = groupSets_.size();
  groupCursor_.resize(groups);
  size_t total = 0;
  for (size_t g = 0; g < groups; ++g) {
    groupCursor_[g] = total;
    total += groupTriangles_[g];
  }
  if (total == 0 || total > static_cast<size_t>(INT_MAX) / 3) return nullptr;
  std::vector<int> triangles(3 * total);
  TriangulateAll(list, triangles.data());

  // The vertex and normal arrays go to the buffer (trimmed to their size
  // when much room is left); the next list starts new ones.
  for (std::vector<float>* v : {&vertices_, &normals_})
    if (v->capacity() - v->size() > v->size() / 8) v->shrink_to_fit();
  ZelVizVertexBuffer* buffer =
      new ZelVizVertexBuffer(std::move(vertices_), std::move(normals_), std::move(triangles));
  vertices_.clear();
  normals_.clear();
  if (!buffer) return nullptr;
  if (list.anyColourIndex) {
    if (vertexColours_.capacity() - vertexColours_.size() > vertexColours_.size() / 8)
      vertexColours_.shrink_to_fit();
    buffer->SetColors(std::move(vertexColours_));
    vertexColours_.clear();
  }
  faceGroups_.clear();
  size_t first = 0;
  for (size_t g = 0; g < groups; ++g) {
    faceGroups_.push_back(
        FaceGroup{static_cast<int>(first), static_cast<int>(groupTriangles_[g]), groupSets_[g]});
    first += groupTriangles_[g];
  }
  sphere_ = BoundingSphereOf(buffer);
  return buffer;
}

bool FacetBuilder::FillRep(ZelSurfacicRep* rep, ZelVizVertexBuffer* buffer, const FaceGroup* groups,
                           size_t count, const FacetSphere& sphere, bool setAttributes) {
  rep->SetVertexBuffer(buffer);
  rep->ReserveGeomFaces(static_cast<int>(count));
  for (size_t g = 0; g < count; ++g) {
    Zel3DFaceGP* face = new Zel3DFaceGP(buffer, groups[g].first, groups[g].count);
    if (!face) continue;
    if (setAttributes && rep->GeomNumberOfFaces() == 0) rep->SetGraphicAttributeSet(groups[g].set);
    rep->AddGeomFace(face, &groups[g].set);
    face->Release();
  }
  if (rep->GeomNumberOfFaces() == 0) return false;
  const ZelMathPointf centre(sphere.centre[0], sphere.centre[1], sphere.centre[2]);
  rep->SetBoundingElement(new (std::nothrow) Zel3DBoundingSphere(centre, sphere.radius, 0));
  return true;
}

// What only the vertices needed, released before the triangles are made
// (a large list's arrays are not kept for the next list anyway): the
// peak of a large list is then its vertices and triangles, not its places.
void FacetBuilder::ReleaseVertexWork(FacetList& list) {
  Release(usedPoints_);
  Release(usedNormals_);
  Release(world_);
  Release(givenNormals_);
  Release(placeOfPoint_);
  Release(adjacencyStart_);
  Release(adjacency_);
  Release(placeNormal_);
  Release(placeState_);
  Release(busyBase_);
  Release(busyNormal_);
  Release(chainHead_);
  Release(chainNext_);
  Release(chainLength_);
  places_.Release();
  overflow_.Clear(&normals_);
  Release(list.cornerNormals);
  Release(list.cornerColours);
  Release(list.ownPoints);
  Release(list.ownNormals);
  list.points = list.normals = nullptr;
}

// Each part of the polygons writes its triangles from where the parts
// before it leave each group's cursor: the array is the one a single pass
// in polygon order writes.
void FacetBuilder::TriangulateAll(const FacetList& list, int* triangles) {
  const size_t polygonCount = list.polygons.size();
  const size_t groups = groupSets_.size();
  // Per part and group, the part's triangles (many groups: one part).
  constexpr size_t kMostGroupsInParts = 4096;
  const size_t parts =
      runner_ && groups <= kMostGroupsInParts && polygonCount >= kPartPolygons
          ? std::min(runner_->Threads() * kPartsPerThread, polygonCount / (kPartPolygons / 4))
          : 1;
  auto partRange = [&](size_t part, size_t& begin, size_t& end) {
    begin = polygonCount * part / parts;
    end = polygonCount * (part + 1) / parts;
  };
  auto run = [&](size_t begin, size_t end, size_t* cursors, bool write, PartScratch& scratch) {
    ZelRGBA last;
    int group = -1;
    for (size_t pi = begin; pi < end; ++pi) {
      const Polygon& p = list.polygons[pi];
      if (group < 0 || !SameColour(p.colour, last)) {
        group = groupOfColour_.Find(ColourKey(p.colour));
        last = p.colour;
      }
      size_t& cursor = cursors[static_cast<size_t>(group)];
      if (write) TriangulatePolygon(list, pi, &triangles[3 * cursor], scratch);
      cursor += static_cast<size_t>(p.count - 2);
    }
  };
  if (parts <= 1) {
    run(0, polygonCount, groupCursor_.data(), true, ScratchOf(0));
    return;
  }
  // Count each part's triangles per group, then turn the counts into each
  // part's starting cursors.
  partGroupCursor_.assign(parts * groups, 0);
  for (size_t part = 0; part < parts; ++part) ScratchOf(part);
  runner_->Run(parts, [&](size_t part) {
    size_t begin, end;
    partRange(part, begin, end);
    run(begin, end, &partGroupCursor_[part * groups], false, ScratchOf(part));
  });
  for (size_t g = 0; g < groups; ++g) {
    size_t at = groupCursor_[g];
    for (size_t part = 0; part < parts; ++part) {
      const size_t count = partGroupCursor_[part * groups + g];
      partGroupCursor_[part * groups + g] = at;
      at += count;
    }
  }
  runner_->Run(parts, [&](size_t part) {
    size_t begin, end;
    partRange(part, begin, end);
    run(begin, end, &partGroupCursor_[part * groups], true, ScratchOf(part));
  });
}

FacetBuilder::PartScratch& FacetBuilder::ScratchOf(size_t part) {
  while (scratch_.size() <= part) scratch_.emplace_back(new PartScratch);
  return *scratch_[part];
}

size_t FacetBuilder::PartsFor(size_t count) {
  const size_t parts =
      runner_ && count >= kPartPolygons
          ? std::min(runner_->Threads() * kPartsPerThread, count / (kPartPolygons / 4))
          : 1;
  for (size_t part = 0; part < parts; ++part) ScratchOf(part);
  return parts;
}

// The state of a place is a function of its polygons alone: classifying
// them all ahead (in parts) gives the states that the smoothing would find
// one by one. Busy places are left to the smoothing.
void FacetBuilder::ClassifyPlaces() {
  ForParts(static_cast<size_t>(placeCount_), [this](size_t begin, size_t end, size_t part) {
    PartScratch& scratch = ScratchOf(part);
    for (size_t pl = begin; pl < end; ++pl) {
      const int first = adjacencyStart_[pl], last = adjacencyStart_[pl + 1];
      if (last - first > kDirectDegree || last == first) continue;
      placeState_[pl] = ClassifyPlace(static_cast<int>(pl), first, last, cosCrease_, scratch);
    }
  });
}

// Bounding sphere around the box of the vertices.
FacetSphere FacetBuilder::BoundingSphereOf(const ZelVizVertexBuffer* b) {
  const float* v = b->GetVertices();
  float lo[3] = {v[0], v[1], v[2]}, hi[3] = {v[0], v[1], v[2]};
  for (int i = 1; i < b->GetVertexCount(); ++i)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], v[3 * i + c]);
      hi[c] = std::max(hi[c], v[3 * i + c]);
    }
  FacetSphere sphere;
  for (int c = 0; c < 3; ++c) sphere.centre[c] = 0.5f * (lo[c] + hi[c]);
  sphere.radius = 0.5f * ZelMathVectorf(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]).Norm();
  return sphere;
}

// ---------------------------------------------------------------------------
// Smoothing at places

unsigned char FacetBuilder::ClassifyPlace(int pl, int begin, int end, double cosCrease,
                                          PartScratch& scratch) {
  std::vector<int>& around_ = scratch.around;
  std::vector<Vec3d>& aroundUnit_ = scratch.aroundUnit;
  around_.clear();
  for (int a = begin; a < end; ++a) {
    const int q = adjacency_[static_cast<size_t>(a)];
    if (around_.empty() || around_.back() != q) around_.push_back(q);
  }
  const size_t count = around_.size();
  aroundUnit_.resize(count);
  for (size_t i = 0; i < count; ++i) aroundUnit_[i] = UnitNormal(static_cast<size_t>(around_[i]));
  for (size_t i = 0; i < count; ++i)
    for (size_t j = i + 1; j < count; ++j)
      if (!(Dot(aroundUnit_[i], aroundUnit_[j]) > cosCrease)) return kPlacePerCorner;
  Vec3d sum;
  for (int q : around_) {
    const Vec3d& area = areaNormal_[static_cast<size_t>(q)];
    sum.x += area.x;
    sum.y += area.y;
    sum.z += area.z;
  }
  const double len = Length(sum);
  if (!(len > 0 && std::isfinite(len))) return kPlacePerCorner;
  NormaliseInto(sum, sum, &placeNormal_[3 * static_cast<size_t>(pl)]);
  return kPlaceShared;
}

void FacetBuilder::SmoothBusyPlace(int pl, int begin, int end, double cosCrease, double crease) {
  const size_t base = busyNormal_.size() / 3;
  busyBase_[static_cast<size_t>(pl)] = static_cast<int>(base);
  busyNormal_.resize(3 * (base + static_cast<size_t>(end - begin)));
  auto out = [&](int a) { return &busyNormal_[3 * (base + static_cast<size_t>(a - begin))]; };
  order_.clear();
  for (int a = begin; a < end; ++a)
    if (a == begin || adjacency_[static_cast<size_t>(a)] != adjacency_[static_cast<size_t>(a) - 1])
      order_.push_back(a);
  // Each distinct polygon's unit normal and its bits, by position.
  positionUnit_.resize(static_cast<size_t>(end - begin));
  positionKey_.resize(static_cast<size_t>(end - begin));
  for (int a : order_) {
    const Vec3d u = UnitNormal(static_cast<size_t>(adjacency_[static_cast<size_t>(a)]));
    positionUnit_[static_cast<size_t>(a - begin)] = u;
    positionKey_[static_cast<size_t>(a - begin)] = {DoubleBits(u.x), DoubleBits(u.y),
                                                    DoubleBits(u.z)};
  }
  auto key = [this, begin](int a) { return positionKey_[static_cast<size_t>(a - begin)]; };
  std::stable_sort(order_.begin(), order_.end(), [&](int l, int r) { return key(l) < key(r); });
  clusters_.clear();
  for (size_t i = 0; i < order_.size(); ++i) {
    const int q = adjacency_[static_cast<size_t>(order_[i])];
    if (clusters_.empty() ||
        key(order_[i]) != key(order_[static_cast<size_t>(clusters_.back().begin)])) {
      clusters_.push_back(Cluster{positionUnit_[static_cast<size_t>(order_[i] - begin)], Vec3d{},
                                  static_cast<int>(i), static_cast<int>(i)});
    }
    Cluster& c = clusters_.back();
    const Vec3d& w = areaNormal_[static_cast<size_t>(q)];
    c.area.x += w.x;
    c.area.y += w.y;
    c.area.z += w.z;
    c.end = static_cast<int>(i) + 1;
  }
  const size_t count = clusters_.size();
  clusterSum_.assign(count, Vec3d{});
  // Every cluster within half the crease angle of the mean direction: all
  // pairs lie within the crease angle, each corner gets the total.
  bool allWithin = count == 1;
  if (!allWithin) {
    Vec3d mean;
    for (const Cluster& c : clusters_) {
      mean.x += c.unit.x;
      mean.y += c.unit.y;
      mean.z += c.unit.z;
    }
    double len = Length(mean);
    if (len > 0 && std::isfinite(len)) {
      double lowest = 1;
      for (const Cluster& c : clusters_) lowest = std::min(lowest, Dot(c.unit, mean) / len);
      allWithin = 2 * std::acos(std::max(-1.0, std::min(1.0, lowest))) < crease - 1e-9;
    }
  }
  const long long pairs = static_cast<long long>(count) * static_cast<long long>(count);
  if (allWithin) {
    Vec3d total;
    for (const Cluster& c : clusters_) {
      total.x += c.area.x;
      total.y += c.area.y;
      total.z += c.area.z;
    }
    for (Vec3d& sum : clusterSum_) sum = total;
  } else if (pairs <= smoothBudget_) {
    smoothBudget_ -= pairs;
    for (size_t i = 0; i < count; ++i) {
      Vec3d sum;
      for (size_t j = 0; j < count; ++j) {
        if (j != i && !(Dot(clusters_[i].unit, clusters_[j].unit) > cosCrease)) continue;
        sum.x += clusters_[j].area.x;
        sum.y += clusters_[j].area.y;
        sum.z += clusters_[j].area.z;
      }
      clusterSum_[i] = sum;
    }
  } else {
    for (size_t i = 0; i < count; ++i) clusterSum_[i] = clusters_[i].area;
  }
  for (size_t i = 0; i < count; ++i) {
    float n[3];
    NormaliseInto(clusterSum_[i], clusters_[i].unit, n);
    for (int k = clusters_[i].begin; k < clusters_[i].end; ++k)
      std::memcpy(out(order_[static_cast<size_t>(k)]), n, sizeof n);
  }
  // Repeated entries of one polygon take its first entry's normal.
  for (int a = begin + 1; a < end; ++a)
    if (adjacency_[static_cast<size_t>(a)] == adjacency_[static_cast<size_t>(a) - 1])
      std::memcpy(out(a), out(a - 1), 3 * sizeof(float));
}

}  // namespace zelvrml::builder
