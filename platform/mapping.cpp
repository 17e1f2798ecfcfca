// ZelVisMapping: bag stack, level-of-detail levels and the facet builder
// (triangulation, normals, winding, colours), plus the host's import settings.
#include "platform/mapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

ZelVisMapping* gCurrentMapping = nullptr;

constexpr int kVertexOrderClockwise = 2;
constexpr unsigned kTransparentBelowAlpha = 128;

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

inline Vec3d Sub(const float* a, const float* b) {
  return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}
inline Vec3d Cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(const Vec3d& a) { return std::sqrt(Dot(a, a)); }

// Ear-clipping triangulation of one simple polygon given by 2D points in
// counterclockwise order. Emits triangles as local vertex numbers. When no
// ear can be found (self-intersecting or degenerate input), the most convex
// remaining corner is clipped, so the loop always ends with n - 2 triangles.
// Large polygons keep their reflex corners in a grid so that an ear test
// looks only near the ear; a work budget bounds pathological input, whose
// rest is then closed as a fan.
class Triangulator {
 public:
  void Run(const std::vector<double>& xy, std::vector<int>& out) {
    const int n = static_cast<int>(xy.size() / 2);
    if (n < 3) return;
    if (n == 3 || IsConvex(xy, n)) {
      for (int i = 1; i + 1 < n; ++i) out.insert(out.end(), {0, i, i + 1});
      return;
    }
    xy_ = &xy;
    work_ = 0;
    prev_.resize(static_cast<size_t>(n));
    next_.resize(static_cast<size_t>(n));
    removed_.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
      prev_[static_cast<size_t>(i)] = (i + n - 1) % n;
      next_[static_cast<size_t>(i)] = (i + 1) % n;
    }
    BuildGrid(n);
    long long budget = kWorkPerVertex * static_cast<long long>(n) + kBaseWork;
    int remaining = n;
    int current = 0;
    int sinceLastEar = 0;
    while (remaining > 3) {
      if (work_ > budget) break;
      int p = prev_[static_cast<size_t>(current)], q = next_[static_cast<size_t>(current)];
      if (IsEar(p, current, q)) {
        Clip(out, p, current, q);
        --remaining;
        current = q;
        sinceLastEar = 0;
        continue;
      }
      current = q;
      if (++sinceLastEar >= remaining) {
        // No ear in a whole round: clip the corner with the largest turn.
        int best = current;
        double bestTurn = -std::numeric_limits<double>::infinity();
        int v = current;
        for (int k = 0; k < remaining; ++k) {
          double turn = Turn(prev_[static_cast<size_t>(v)], v, next_[static_cast<size_t>(v)]);
          if (turn > bestTurn) {
            bestTurn = turn;
            best = v;
          }
          v = next_[static_cast<size_t>(v)];
        }
        work_ += remaining;
        int bp = prev_[static_cast<size_t>(best)], bq = next_[static_cast<size_t>(best)];
        Clip(out, bp, best, bq);
        --remaining;
        current = bq;
        sinceLastEar = 0;
      }
    }
    // The last triangle, or a fan over what the budget left.
    int first = current;
    for (int v = next_[static_cast<size_t>(first)]; next_[static_cast<size_t>(v)] != first;
         v = next_[static_cast<size_t>(v)])
      out.insert(out.end(), {first, v, next_[static_cast<size_t>(v)]});
    xy_ = nullptr;
  }

 private:
  static constexpr int kGridThreshold = 64;
  static constexpr long long kWorkPerVertex = 256;
  static constexpr long long kBaseWork = 1 << 20;

  const double* P(int v) const { return &(*xy_)[2 * static_cast<size_t>(v)]; }

  double Turn(int a, int b, int c) const {
    const double *pa = P(a), *pb = P(b), *pc = P(c);
    return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
  }

  static bool IsConvex(const std::vector<double>& xy, int n) {
    for (int i = 0; i < n; ++i) {
      const double* pa = &xy[2 * static_cast<size_t>((i + n - 1) % n)];
      const double* pb = &xy[2 * static_cast<size_t>(i)];
      const double* pc = &xy[2 * static_cast<size_t>((i + 1) % n)];
      if ((pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]) < 0) return false;
    }
    return true;
  }

  // Reflex corners by grid cell (compressed rows). Small polygons use one cell.
  void BuildGrid(int n) {
    const double* p0 = P(0);
    minX_ = maxX_ = p0[0];
    minY_ = maxY_ = p0[1];
    for (int v = 1; v < n; ++v) {
      minX_ = std::min(minX_, P(v)[0]);
      maxX_ = std::max(maxX_, P(v)[0]);
      minY_ = std::min(minY_, P(v)[1]);
      maxY_ = std::max(maxY_, P(v)[1]);
    }
    side_ = n > kGridThreshold ? static_cast<int>(std::sqrt(static_cast<double>(n))) : 1;
    const double w = maxX_ - minX_, h = maxY_ - minY_;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) side_ = 1;
    scaleX_ = side_ > 1 ? side_ / w : 0;
    scaleY_ = side_ > 1 ? side_ / h : 0;
    const size_t cells = static_cast<size_t>(side_) * static_cast<size_t>(side_);
    cellStart_.assign(cells + 1, 0);
    reflexCells_.clear();
    for (int v = 0; v < n; ++v) {
      if (Turn(prev_[static_cast<size_t>(v)], v, next_[static_cast<size_t>(v)]) < 0) {
        size_t cell = Cell(P(v)[0], P(v)[1]);
        reflexCells_.push_back({static_cast<int>(cell), v});
        ++cellStart_[cell + 1];
      }
    }
    for (size_t c = 1; c <= cells; ++c) cellStart_[c] += cellStart_[c - 1];
    cellItems_.resize(reflexCells_.size());
    fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (const auto& rc : reflexCells_)
      cellItems_[static_cast<size_t>(fill_[static_cast<size_t>(rc.first)]++)] = rc.second;
  }

  int Coordinate(double value, double minimum, double scale) const {
    if (side_ == 1) return 0;
    double c = (value - minimum) * scale;
    if (!(c >= 0)) return 0;
    return c >= side_ ? side_ - 1 : static_cast<int>(c);
  }

  size_t Cell(double x, double y) const {
    return static_cast<size_t>(Coordinate(y, minY_, scaleY_)) * static_cast<size_t>(side_) +
           static_cast<size_t>(Coordinate(x, minX_, scaleX_));
  }

  // b is an ear when it turns left and no remaining reflex corner lies in or
  // on the triangle (a, b, c).
  bool IsEar(int a, int b, int c) {
    ++work_;
    if (Turn(a, b, c) <= 0) return false;
    const double *pa = P(a), *pb = P(b), *pc = P(c);
    int x0 = Coordinate(std::min({pa[0], pb[0], pc[0]}), minX_, scaleX_);
    int x1 = Coordinate(std::max({pa[0], pb[0], pc[0]}), minX_, scaleX_);
    int y0 = Coordinate(std::min({pa[1], pb[1], pc[1]}), minY_, scaleY_);
    int y1 = Coordinate(std::max({pa[1], pb[1], pc[1]}), minY_, scaleY_);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        size_t cell = static_cast<size_t>(y) * static_cast<size_t>(side_) + static_cast<size_t>(x);
        ++work_;
        for (int i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
          int v = cellItems_[static_cast<size_t>(i)];
          ++work_;
          if (v == a || v == b || v == c || removed_[static_cast<size_t>(v)]) continue;
          if (Turn(a, b, v) >= 0 && Turn(b, c, v) >= 0 && Turn(c, a, v) >= 0) {
            // A corner at the same place as one of the ear's (a polygon
            // touching itself) does not block the ear.
            const double* pv = P(v);
            bool coincident = (pv[0] == pa[0] && pv[1] == pa[1]) ||
                              (pv[0] == pb[0] && pv[1] == pb[1]) ||
                              (pv[0] == pc[0] && pv[1] == pc[1]);
            if (!coincident) return false;
          }
        }
      }
    }
    return true;
  }

  void Clip(std::vector<int>& out, int a, int b, int c) {
    out.insert(out.end(), {a, b, c});
    next_[static_cast<size_t>(a)] = c;
    prev_[static_cast<size_t>(c)] = a;
    removed_[static_cast<size_t>(b)] = 1;
  }

  const std::vector<double>* xy_ = nullptr;
  std::vector<int> prev_, next_;
  std::vector<unsigned char> removed_;
  std::vector<int> cellStart_, cellItems_, fill_;
  std::vector<std::pair<int, int>> reflexCells_;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0, scaleX_ = 0, scaleY_ = 0;
  int side_ = 1;
  long long work_ = 0;
};

inline uint32_t FloatBits(float f) {
  if (f == 0) f = 0;  // -0 and +0 are the same place
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Joins points that lie at exactly the same place: an open-addressing table
// of point numbers keyed by their three coordinates. Reset keeps the storage.
class PlaceTable {
 public:
  void Reset(const float* world, size_t expected) {
    world_ = world;
    size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
  }
  // The first point entered at the place of point c: c itself when no
  // earlier one lies there.
  int FirstAt(int c) {
    const float* w = &world_[3 * static_cast<size_t>(c)];
    uint32_t bits[3] = {FloatBits(w[0]), FloatBits(w[1]), FloatBits(w[2])};
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    for (size_t i = static_cast<size_t>(h ^ (h >> 29)) & mask_;; i = (i + 1) & mask_) {
      int& slot = slots_[i];
      if (slot < 0) {
        slot = c;
        return c;
      }
      const float* o = &world_[3 * static_cast<size_t>(slot)];
      if (FloatBits(o[0]) == bits[0] && FloatBits(o[1]) == bits[1] && FloatBits(o[2]) == bits[2])
        return slot;
    }
  }

 private:
  const float* world_ = nullptr;
  std::vector<int> slots_;
  size_t mask_ = 0;
};

// Vertices of points that carry many different normals (a hostile fan, or
// a point shared by many sharp faces): an open-addressing set of vertex
// numbers keyed by point and normal, so that finding a point's vertex never
// walks a long chain. The normals are read from the caller's array.
class VertexTable {
 public:
  void Clear(const zel_mapping_detail::ScratchArray<float>* normals) {
    slots_.clear();
    mask_ = 0;
    count_ = 0;
    normals_ = normals;
  }
  // The vertex of point `point` with normal n among those inserted, or -1.
  int Find(int point, const float* n) const {
    if (slots_.empty()) return -1;
    for (size_t i = Hash(point, n) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.vertex < 0) return -1;
      if (slot.point == point && std::memcmp(Normal(slot.vertex), n, 3 * sizeof(float)) == 0)
        return slot.vertex;
    }
  }
  void Insert(int vertex, int point, const float* n) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(Slot{vertex, point}, n);
    ++count_;
  }

 private:
  struct Slot {
    int vertex, point;
  };
  const float* Normal(int vertex) const { return &(*normals_)[3 * static_cast<size_t>(vertex)]; }
  static size_t Hash(int point, const float* n) {
    uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(point);
    h *= 1099511628211ull;
    for (int c = 0; c < 3; ++c) {
      uint32_t b;
      std::memcpy(&b, &n[c], sizeof b);
      h = (h ^ b) * 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void Place(const Slot& entry, const float* n) {
    for (size_t i = Hash(entry.point, n) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].vertex < 0) {
        slots_[i] = entry;
        return;
      }
    }
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    size_t capacity = old.empty() ? 64 : 2 * old.size();
    slots_.assign(capacity, Slot{-1, -1});
    mask_ = capacity - 1;
    for (const Slot& entry : old)
      if (entry.vertex >= 0) Place(entry, Normal(entry.vertex));
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  const zel_mapping_detail::ScratchArray<float>* normals_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Settings and the current builder

ZelVisMapping::ZelVisMapping() = default;

ZelVisMapping::~ZelVisMapping() {
  if (gCurrentMapping == this) gCurrentMapping = nullptr;
}

void ZelVisMapping::SetCurrentMapping(ZelVisMapping* mapping) { gCurrentMapping = mapping; }
ZelVisMapping* ZelVisMapping::GetCurrentMapping() { return gCurrentMapping; }

// ---------------------------------------------------------------------------
// Bags

void ZelVisMapping::SetBagRepRoot(Zel3DBagRep* root) {
  stack_.clear();
  if (!root) return;
  stack_.push_back(Level{root, root, Zel4x4Matrix(), Zel4x4Matrix()});
}

void ZelVisMapping::StartLevel(Level& level, float sag) {
  Zel3DLodRep* lod = static_cast<Zel3DLodRep*>(level.rep);
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (!bag) return;
  if (!level.placement.IsIdentity()) bag->SetMatrix(level.placement);
  lod->AddLevel(bag, sag);
  bag->Release();  // the LOD rep holds it
  level.target = bag;
  level.matrix = Zel4x4Matrix();
}

Zel3DBagRep* ZelVisMapping::CurrentTarget() {
  if (stack_.empty()) return nullptr;
  Level& top = stack_.back();
  if (!top.target && top.rep && top.rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
    // Content before the first SetLoDSag: a first level, under the
    // transforms already made inside the level-of-detail bag.
    Zel4x4Matrix inside = top.matrix;
    StartLevel(top, 0);
    top.matrix = inside;
  }
  return top.target;
}

Zel3DBagRep* ZelVisMapping::PushBag() {
  Zel3DBagRep* parent = CurrentTarget();
  if (!parent) return nullptr;
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (!bag) return nullptr;
  const Zel4x4Matrix& current = stack_.back().matrix;
  if (!current.IsIdentity()) bag->SetMatrix(current);
  parent->AddChild(bag);
  bag->Release();  // the parent holds it
  stack_.push_back(Level{bag, bag, Zel4x4Matrix(), Zel4x4Matrix()});
  return bag;
}

Zel3DLodRep* ZelVisMapping::PushLoDBag() {
  Zel3DBagRep* parent = CurrentTarget();
  if (!parent) return nullptr;
  Zel3DLodRep* lod = new Zel3DLodRep;
  if (!lod) return nullptr;
  Zel4x4Matrix placement = stack_.back().matrix;
  parent->AddChild(lod);
  lod->Release();
  stack_.push_back(Level{lod, nullptr, Zel4x4Matrix(), placement});
  return lod;
}

void ZelVisMapping::SetLoDSag(float sag) {
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (!top.rep || !top.rep->IsAKindOf(Zel3DLodRep::MetaObject())) return;
  StartLevel(top, sag);
}

void ZelVisMapping::PopBag() {
  if (stack_.size() > 1) stack_.pop_back();
}

void ZelVisMapping::AddChildToCurrentBag(ZelRep* rep) {
  if (!rep) return;
  Zel3DBagRep* target = CurrentTarget();
  if (!target) return;
  const Zel4x4Matrix& current = stack_.back().matrix;
  bool grouping =
      rep->IsAKindOf(Zel3DBagRep::MetaObject()) || rep->IsAKindOf(Zel3DLodRep::MetaObject());
  if (grouping && !current.IsIdentity()) {
    Zel3DBagRep* wrapper = new Zel3DBagRep;
    if (!wrapper) return;
    wrapper->SetMatrix(current);
    wrapper->AddChild(rep);
    target->AddChild(wrapper);
    wrapper->Release();
    return;
  }
  target->AddChild(rep);
}

Zel4x4Matrix* ZelVisMapping::GetCurrentMatrix() {
  return stack_.empty() ? nullptr : &stack_.back().matrix;
}

Zel3DBagRep* ZelVisMapping::GetCurrentBag() const {
  return stack_.empty() ? nullptr : stack_.back().target;
}

// ---------------------------------------------------------------------------
// Facet lists

void ZelVisMapping::ClearList() {
  listOpen_ = 0;
  points_ = normals_ = nullptr;
  pointCount_ = normalCount_ = 0;
  polygons_.clear();
  corners_.clear();
  cornerNormals_.clear();
  anyNormalIndex_ = 0;
}

void ZelVisMapping::StartFacetList(int vertexOrder) {
  ClearList();
  listOpen_ = 1;
  vertexOrder_ = vertexOrder;
  listCreaseAngle_ = creaseAngle_;
}

void ZelVisMapping::SetPointList(int count, const float* xyz, int /*flags*/) {
  if (!listOpen_) return;
  points_ = count > 0 ? xyz : nullptr;
  pointCount_ = xyz && count > 0 ? count : 0;
}

void ZelVisMapping::SetNormalList(int count, const float* xyz, int /*flags*/) {
  if (!listOpen_) return;
  normals_ = count > 0 ? xyz : nullptr;
  normalCount_ = xyz && count > 0 ? count : 0;
}

void ZelVisMapping::AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                               const int* normalIndices, int /*flags*/) {
  if (!listOpen_ || vertexCount < 3 || !coordIndices) return;
  // Corners repeating the previous one add nothing; nor does a last corner
  // repeating the first. Any index outside its list rejects the whole
  // polygon: what was stored of it is taken back.
  // Room for every corner is taken at once and trimmed to what was kept.
  const size_t first = corners_.size();
  const size_t most = first + static_cast<size_t>(vertexCount);
  int* kept = corners_.Extend(static_cast<size_t>(vertexCount));
  if (anyNormalIndex_) cornerNormals_.Extend(static_cast<size_t>(vertexCount));
  size_t count = 0;
  for (int i = 0; i < vertexCount; ++i) {
    const int c = coordIndices[i];
    const int n = normalIndices ? normalIndices[i] : -1;
    if (c < 0 || c >= pointCount_ || n < -1 || n >= normalCount_) {
      corners_.Truncate(first);
      if (anyNormalIndex_) cornerNormals_.Truncate(first);
      return;
    }
    if (count > 0 && kept[count - 1] == c) continue;
    if (n >= 0 && !anyNormalIndex_) {
      // The first given normal: the corners so far had none.
      cornerNormals_.Assign(most, -1);
      anyNormalIndex_ = 1;
    }
    kept[count] = c;
    if (anyNormalIndex_) cornerNormals_[first + count] = n;
    ++count;
  }
  while (count > 1 && kept[count - 1] == kept[0]) --count;
  if (count < 3) count = 0;
  corners_.Truncate(first + count);
  if (anyNormalIndex_) cornerNormals_.Truncate(first + count);
  if (count == 0) return;
  polygons_.push_back(Polygon{colour, static_cast<int>(first), static_cast<int>(count)});
}

namespace {

// A place shared by at most this many polygon corners is smoothed corner by
// corner; busier places (fans, coincident polygons) by clusters of equal
// face normals.
constexpr int kDirectDegree = 32;
// Pairwise work allowed for smoothing busy places: per corner of the list
// plus a fixed amount. A busy place whose clusters would exceed what is left
// keeps each cluster's own (sharp) normal.
constexpr long long kSmoothWorkPerCorner = 64;
constexpr long long kSmoothBaseWork = 1LL << 24;
// Vertices of one point found by walking its chain; more go to a hash set.
constexpr int kChainMax = 8;

// Smoothing state of a place.
constexpr unsigned char kPlaceUnknown = 0;
constexpr unsigned char kPlaceShared = 1;     // one normal for all its corners
constexpr unsigned char kPlacePerCorner = 2;  // each corner its own sum
constexpr unsigned char kPlaceBusyDone = 3;   // busy place, normals computed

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

}  // namespace

struct ZelVisMapping::FacetWork {
  zel_mapping_detail::ScratchArray<int> usedPoints, usedNormals;
  std::vector<float> world, givenNormals;
  std::vector<Vec3d> areaNormal, unitNormal;
  PlaceTable places;
  std::vector<int> placeOfPoint, adjacencyStart, adjacency, fill;
  // Per place: its state (kPlace...) and, for a shared one, its normal.
  std::vector<float> placeNormal;
  std::vector<unsigned char> placeState;
  std::vector<int> around;  // distinct polygons of one place

  // A place of at most kDirectDegree corners: shared when every polygon
  // there lies within the crease angle of every other and their normals add
  // up to a direction (then stored), else smoothed corner by corner.
  unsigned char ClassifyPlace(int pl, int begin, int end, double cosCrease) {
    around.clear();
    for (int a = begin; a < end; ++a) {
      const int q = adjacency[static_cast<size_t>(a)];
      if (around.empty() || around.back() != q) around.push_back(q);
    }
    const size_t count = around.size();
    for (size_t i = 0; i < count; ++i)
      for (size_t j = i + 1; j < count; ++j)
        if (!(Dot(unitNormal[static_cast<size_t>(around[i])],
                  unitNormal[static_cast<size_t>(around[j])]) > cosCrease))
          return kPlacePerCorner;
    Vec3d sum;
    for (int q : around) {
      const Vec3d& area = areaNormal[static_cast<size_t>(q)];
      sum.x += area.x;
      sum.y += area.y;
      sum.z += area.z;
    }
    const double len = Length(sum);
    if (!(len > 0 && std::isfinite(len))) return kPlacePerCorner;
    NormaliseInto(sum, sum, &placeNormal[3 * static_cast<size_t>(pl)]);
    return kPlaceShared;
  }
  // Busy places: where each one's normals start in busyNormal (-1: not yet
  // smoothed; the array is made when a list has a busy place), and the
  // smoothed normal per adjacency position of each smoothed one.
  std::vector<int> busyBase;
  std::vector<float> busyNormal;
  std::vector<int> order;
  struct Cluster {
    Vec3d unit, area;
    int begin, end;  // into order
  };
  std::vector<Cluster> clusters;
  std::vector<Vec3d> clusterSum;
  long long smoothBudget = 0;
  std::vector<int> chainHead, cornerVertex;
  zel_mapping_detail::ScratchArray<int> chainNext;
  // The list's vertices and their normals, copied out at their size.
  zel_mapping_detail::ScratchArray<float> vertices, normals;
  std::vector<unsigned char> chainLength;
  VertexTable overflow;
  zel_mapping_detail::ScratchArray<int> faceTriangles;
  std::vector<int> local;
  std::vector<double> xy;
  Triangulator triangulator;

  // Appends to busyNormal the normals of the positions [begin, end) of busy
  // place pl.
  void SmoothBusyPlace(int pl, int begin, int end, double cosCrease, double crease) {
    const size_t base = busyNormal.size() / 3;
    busyBase[static_cast<size_t>(pl)] = static_cast<int>(base);
    busyNormal.resize(3 * (base + static_cast<size_t>(end - begin)));
    auto out = [&](int a) { return &busyNormal[3 * (base + static_cast<size_t>(a - begin))]; };
    order.clear();
    for (int a = begin; a < end; ++a)
      if (a == begin || adjacency[static_cast<size_t>(a)] != adjacency[static_cast<size_t>(a) - 1])
        order.push_back(a);
    auto key = [this](int a) {
      const Vec3d& u = unitNormal[static_cast<size_t>(adjacency[static_cast<size_t>(a)])];
      return std::array<uint64_t, 3>{DoubleBits(u.x), DoubleBits(u.y), DoubleBits(u.z)};
    };
    std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return key(l) < key(r); });
    clusters.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      const int q = adjacency[static_cast<size_t>(order[i])];
      if (clusters.empty() ||
          key(order[i]) != key(order[static_cast<size_t>(clusters.back().begin)])) {
        clusters.push_back(Cluster{unitNormal[static_cast<size_t>(q)], Vec3d{}, static_cast<int>(i),
                                   static_cast<int>(i)});
      }
      Cluster& c = clusters.back();
      const Vec3d& w = areaNormal[static_cast<size_t>(q)];
      c.area.x += w.x;
      c.area.y += w.y;
      c.area.z += w.z;
      c.end = static_cast<int>(i) + 1;
    }
    const size_t count = clusters.size();
    clusterSum.assign(count, Vec3d{});
    // Every cluster within half the crease angle of the mean direction: all
    // pairs lie within the crease angle, each corner gets the total.
    bool allWithin = count == 1;
    if (!allWithin) {
      Vec3d mean;
      for (const Cluster& c : clusters) {
        mean.x += c.unit.x;
        mean.y += c.unit.y;
        mean.z += c.unit.z;
      }
      double len = Length(mean);
      if (len > 0 && std::isfinite(len)) {
        double lowest = 1;
        for (const Cluster& c : clusters) lowest = std::min(lowest, Dot(c.unit, mean) / len);
        allWithin = 2 * std::acos(std::max(-1.0, std::min(1.0, lowest))) < crease - 1e-9;
      }
    }
    const long long pairs = static_cast<long long>(count) * static_cast<long long>(count);
    if (allWithin) {
      Vec3d total;
      for (const Cluster& c : clusters) {
        total.x += c.area.x;
        total.y += c.area.y;
        total.z += c.area.z;
      }
      for (Vec3d& sum : clusterSum) sum = total;
    } else if (pairs <= smoothBudget) {
      smoothBudget -= pairs;
      for (size_t i = 0; i < count; ++i) {
        Vec3d sum;
        for (size_t j = 0; j < count; ++j) {
          if (j != i && !(Dot(clusters[i].unit, clusters[j].unit) > cosCrease)) continue;
          sum.x += clusters[j].area.x;
          sum.y += clusters[j].area.y;
          sum.z += clusters[j].area.z;
        }
        clusterSum[i] = sum;
      }
    } else {
      for (size_t i = 0; i < count; ++i) clusterSum[i] = clusters[i].area;
    }
    for (size_t i = 0; i < count; ++i) {
      float n[3];
      NormaliseInto(clusterSum[i], clusters[i].unit, n);
      for (int k = clusters[i].begin; k < clusters[i].end; ++k)
        std::memcpy(out(order[static_cast<size_t>(k)]), n, sizeof n);
    }
    // Repeated entries of one polygon take its first entry's normal.
    for (int a = begin + 1; a < end; ++a)
      if (adjacency[static_cast<size_t>(a)] == adjacency[static_cast<size_t>(a) - 1])
        std::memcpy(out(a), out(a - 1), 3 * sizeof(float));
  }
};

ZelSurfacicRep* ZelVisMapping::EndFacetList(int facetObjectType) {
  if (!listOpen_) return nullptr;
  listOpen_ = 0;
  if (polygons_.empty() || !points_) {
    ClearList();
    return nullptr;
  }
  if (!work_) work_.reset(new (std::nothrow) FacetWork);
  if (!work_) {
    ClearList();
    return nullptr;
  }
  FacetWork& w = *work_;

  const Zel4x4Matrix matrix = stack_.empty() ? Zel4x4Matrix() : stack_.back().matrix;
  const bool identity = matrix.IsIdentity() != 0;
  const bool flip = (vertexOrder_ == kVertexOrderClockwise) != (matrix.IsMirroring() != 0);
  const size_t cornerCount = corners_.size();
  const size_t polygonCount = polygons_.size();

  // Turn clockwise lists (and lists mirrored by the matrix) counterclockwise.
  if (flip) {
    for (const Polygon& p : polygons_) {
      std::reverse(corners_.begin() + p.first, corners_.begin() + p.first + p.count);
      if (anyNormalIndex_)
        std::reverse(cornerNormals_.begin() + p.first, cornerNormals_.begin() + p.first + p.count);
    }
  }

  // Number the points and normals that the polygons use, so that the work
  // below is proportional to this list and not to the (possibly shared and
  // much longer) point and normal lists. Corners are renumbered in place.
  w.usedPoints.clear();
  w.usedNormals.clear();
  if (pointSlot_.size() < static_cast<size_t>(pointCount_))
    pointSlot_.resize(static_cast<size_t>(pointCount_), -1);
  if (normalSlot_.size() < static_cast<size_t>(normalCount_))
    normalSlot_.resize(static_cast<size_t>(normalCount_), -1);
  bool anyMissing = !anyNormalIndex_;
  for (size_t k = 0; k < cornerCount; ++k) {
    int& slot = pointSlot_[static_cast<size_t>(corners_[k])];
    if (slot < 0) {
      slot = static_cast<int>(w.usedPoints.size());
      w.usedPoints.Append(corners_[k]);
    }
    corners_[k] = slot;
    if (!anyNormalIndex_) continue;
    if (cornerNormals_[k] >= 0) {
      int& nslot = normalSlot_[static_cast<size_t>(cornerNormals_[k])];
      if (nslot < 0) {
        nslot = static_cast<int>(w.usedNormals.size());
        w.usedNormals.Append(cornerNormals_[k]);
      }
      cornerNormals_[k] = nslot;
    } else {
      anyMissing = true;
    }
  }
  for (int c : w.usedPoints) pointSlot_[static_cast<size_t>(c)] = -1;
  for (int n : w.usedNormals) normalSlot_[static_cast<size_t>(n)] = -1;
  const size_t slotCount = w.usedPoints.size();

  // World positions of the points used.
  w.world.resize(3 * slotCount);
  for (size_t i = 0; i < slotCount; ++i) {
    ZelMathPointf p(points_ + 3 * static_cast<size_t>(w.usedPoints[i]));
    if (!identity) matrix.multiply(p);
    w.world[3 * i] = p.x;
    w.world[3 * i + 1] = p.y;
    w.world[3 * i + 2] = p.z;
  }
  const float* world = w.world.data();
  auto pos = [world](int c) { return world + 3 * static_cast<size_t>(c); };

  // Face normals (Newell), area-weighted and unit.
  w.areaNormal.resize(polygonCount);
  w.unitNormal.resize(polygonCount);
  for (size_t pi = 0; pi < polygonCount; ++pi) {
    const Polygon& p = polygons_[pi];
    const int* corner = &corners_[static_cast<size_t>(p.first)];
    Vec3d n;
    const float* origin = pos(corner[0]);
    for (int k = 1; k + 1 < p.count; ++k) {
      Vec3d c = Cross(Sub(pos(corner[k]), origin), Sub(pos(corner[k + 1]), origin));
      n.x += c.x;
      n.y += c.y;
      n.z += c.z;
    }
    w.areaNormal[pi] = n;
    double len = Length(n);
    w.unitNormal[pi] =
        len > 0 && std::isfinite(len) ? Vec3d{n.x / len, n.y / len, n.z / len} : Vec3d{};
  }

  // Corners that share a place share a vertex for smoothing. Adjacency: for
  // each place, the polygons around it (compressed rows, in polygon order).
  int placeCount = 0;
  if (anyMissing) {
    w.places.Reset(world, slotCount);
    w.placeOfPoint.resize(slotCount);
    for (size_t i = 0; i < slotCount; ++i) {
      const int firstAt = w.places.FirstAt(static_cast<int>(i));
      w.placeOfPoint[i] = firstAt == static_cast<int>(i)
                              ? placeCount++
                              : w.placeOfPoint[static_cast<size_t>(firstAt)];
    }
    w.adjacencyStart.assign(static_cast<size_t>(placeCount) + 1, 0);
    for (size_t k = 0; k < cornerCount; ++k) {
      const int pl = w.placeOfPoint[static_cast<size_t>(corners_[k])];
      ++w.adjacencyStart[static_cast<size_t>(pl) + 1];
    }
    for (size_t i = 1; i < w.adjacencyStart.size(); ++i)
      w.adjacencyStart[i] += w.adjacencyStart[i - 1];
    w.adjacency.resize(cornerCount);
    w.fill.assign(w.adjacencyStart.begin(), w.adjacencyStart.end() - 1);
    for (size_t pi = 0; pi < polygonCount; ++pi) {
      const Polygon& p = polygons_[pi];
      for (int k = 0; k < p.count; ++k) {
        const size_t corner = static_cast<size_t>(p.first + k);
        const int pl = w.placeOfPoint[static_cast<size_t>(corners_[corner])];
        w.adjacency[static_cast<size_t>(w.fill[static_cast<size_t>(pl)]++)] = static_cast<int>(pi);
      }
    }
    w.placeNormal.resize(3 * static_cast<size_t>(placeCount));
    w.placeState.assign(static_cast<size_t>(placeCount), kPlaceUnknown);
    w.busyBase.clear();
    w.busyNormal.clear();
  }
  const double cosCrease = std::cos(static_cast<double>(listCreaseAngle_));
  w.smoothBudget = kSmoothWorkPerCorner * static_cast<long long>(cornerCount) + kSmoothBaseWork;

  // Given normals, transformed once each.
  const size_t givenCount = w.usedNormals.size();
  w.givenNormals.resize(3 * givenCount);
  for (size_t i = 0; i < givenCount; ++i)
    std::memcpy(&w.givenNormals[3 * i], normals_ + 3 * static_cast<size_t>(w.usedNormals[i]),
                3 * sizeof(float));
  if (identity) {
    for (size_t i = 0; i < givenCount; ++i) {
      ZelMathVectorf v(&w.givenNormals[3 * i]);
      v.Normalize();
      w.givenNormals[3 * i] = v.x;
      w.givenNormals[3 * i + 1] = v.y;
      w.givenNormals[3 * i + 2] = v.z;
    }
  } else {
    matrix.multiplyNormals(w.givenNormals.data(), static_cast<int>(givenCount));
  }

  // Vertices: one per (point, normal) pair. Each point has at least one, so
  // room for one per point is taken at once.
  zel_mapping_detail::ScratchArray<float>& vertices = w.vertices;
  zel_mapping_detail::ScratchArray<float>& normals = w.normals;
  vertices.clear();
  normals.clear();
  // Each point has at least one vertex.
  vertices.Reserve(3 * slotCount);
  normals.Reserve(3 * slotCount);
  w.chainHead.assign(slotCount, -1);
  w.chainLength.assign(slotCount, 0);
  w.chainNext.clear();
  w.overflow.Clear(&normals);
  w.cornerVertex.resize(cornerCount);
  const double crease = static_cast<double>(listCreaseAngle_);
  for (size_t pi = 0; pi < polygonCount; ++pi) {
    const Polygon& p = polygons_[pi];
    for (int k = 0; k < p.count; ++k) {
      const size_t corner = static_cast<size_t>(p.first + k);
      const int c = corners_[corner];
      const int ni = anyNormalIndex_ ? cornerNormals_[corner] : -1;
      float n[3];
      if (ni >= 0) {
        std::memcpy(n, &w.givenNormals[3 * static_cast<size_t>(ni)], sizeof n);
      } else {
        const int pl = w.placeOfPoint[static_cast<size_t>(c)];
        const int begin = w.adjacencyStart[static_cast<size_t>(pl)];
        const int end = w.adjacencyStart[static_cast<size_t>(pl) + 1];
        if (end - begin > kDirectDegree) {
          // A busy place: all its corners at once.
          if (w.placeState[static_cast<size_t>(pl)] != kPlaceBusyDone) {
            if (w.busyBase.empty()) w.busyBase.assign(static_cast<size_t>(placeCount), -1);
            w.SmoothBusyPlace(pl, begin, end, cosCrease, crease);
            w.placeState[static_cast<size_t>(pl)] = kPlaceBusyDone;
          }
          // The place lists its polygons in increasing order: this polygon's
          // first entry there.
          const int* around = w.adjacency.data();
          const int at = static_cast<int>(
              std::lower_bound(around + begin, around + end, static_cast<int>(pi)) - around);
          std::memcpy(n,
                      &w.busyNormal[3 * static_cast<size_t>(w.busyBase[static_cast<size_t>(pl)] +
                                                            at - begin)],
                      sizeof n);
        } else {
          // Smooth across the polygons around this place whose normal is
          // within the crease angle of this polygon's. A place where every
          // polygon is within it of every other has one normal, found once.
          unsigned char& state = w.placeState[static_cast<size_t>(pl)];
          if (state == kPlaceUnknown) state = w.ClassifyPlace(pl, begin, end, cosCrease);
          if (state == kPlaceShared) {
            std::memcpy(n, &w.placeNormal[3 * static_cast<size_t>(pl)], sizeof n);
          } else {
            const Vec3d& own = w.unitNormal[pi];
            Vec3d sum;
            int previous = -1;
            for (int a = begin; a < end; ++a) {
              const int q = w.adjacency[static_cast<size_t>(a)];
              if (q == previous) continue;
              previous = q;
              if (q != static_cast<int>(pi) &&
                  !(Dot(own, w.unitNormal[static_cast<size_t>(q)]) > cosCrease))
                continue;
              const Vec3d& area = w.areaNormal[static_cast<size_t>(q)];
              sum.x += area.x;
              sum.y += area.y;
              sum.z += area.z;
            }
            NormaliseInto(sum, own, n);
          }
        }
      }
      // Find or make the vertex of this point with this normal.
      int v = w.chainHead[static_cast<size_t>(c)];
      while (v >= 0 && std::memcmp(&normals[3 * static_cast<size_t>(v)], n, sizeof n) != 0)
        v = w.chainNext[static_cast<size_t>(v)];
      const bool chainFull = w.chainLength[static_cast<size_t>(c)] >= kChainMax;
      if (v < 0 && chainFull) v = w.overflow.Find(c, n);
      if (v < 0) {
        v = static_cast<int>(w.chainNext.size());
        std::memcpy(vertices.Extend(3), pos(c), 3 * sizeof(float));
        std::memcpy(normals.Extend(3), n, 3 * sizeof(float));
        if (chainFull) {
          w.chainNext.Append(-1);
          w.overflow.Insert(v, c, n);
        } else {
          w.chainNext.Append(w.chainHead[static_cast<size_t>(c)]);
          w.chainHead[static_cast<size_t>(c)] = v;
          ++w.chainLength[static_cast<size_t>(c)];
        }
      }
      w.cornerVertex[corner] = v;
    }
  }

  // Triangulate each polygon in the plane of its normal and group runs of
  // polygons with the same attribute set into one face.
  ZelSurfacicRep* rep = nullptr;
  ZelVizVertexBuffer* buffer = nullptr;
  zel_mapping_detail::ScratchArray<int>& faceTriangles = w.faceTriangles;
  std::vector<double>& xy = w.xy;
  std::vector<int>& local = w.local;
  faceTriangles.clear();
  faceTriangles.Reserve(3 * (cornerCount - 2 * polygonCount));
  ZelGraphicAttributeSet faceSet;
  bool haveFace = false;
  bool firstFace = true;
  ZelRGBA faceColour;

  auto attributesOf = [facetObjectType](const ZelRGBA& colour) {
    ZelGraphicAttributeSet set;
    set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
    set.SetColorRGBA(colour.r, colour.g, colour.b, colour.a);
    set.SetTransparent(colour.a < kTransparentBelowAlpha);
    set.SetType(static_cast<unsigned>(facetObjectType));
    return set;
  };
  auto flush = [&]() {
    if (!haveFace || faceTriangles.empty()) return;
    if (!rep) {
      rep = new ZelSurfacicRep;
      buffer = rep ? new ZelVizVertexBuffer(std::vector<float>(vertices.begin(), vertices.end()),
                                            std::vector<float>(normals.begin(), normals.end()))
                   : nullptr;
      if (!rep || !buffer) return;
      rep->SetVertexBuffer(buffer);
    }
    if (!buffer) return;
    // The face copies its triangles at their size; the array is kept for
    // the next face.
    Zel3DFaceGP* face =
        new Zel3DFaceGP(buffer, faceTriangles.data(), static_cast<int>(faceTriangles.size() / 3),
                        nullptr, 0, nullptr, nullptr, 0, nullptr);
    if (face) {
      rep->AddGeomFace(face, &faceSet);
      face->Release();
      if (firstFace) rep->SetGraphicAttributeSet(faceSet);
      firstFace = false;
    }
    faceTriangles.clear();
  };

  for (size_t pi = 0; pi < polygonCount; ++pi) {
    const Polygon& p = polygons_[pi];
    const ZelRGBA& colour = p.colour;
    if (!haveFace || colour.r != faceColour.r || colour.g != faceColour.g ||
        colour.b != faceColour.b || colour.a != faceColour.a) {
      ZelGraphicAttributeSet set = attributesOf(colour);
      if (!haveFace || !(set == faceSet)) {
        flush();
        faceSet = set;
        haveFace = true;
      }
      faceColour = colour;
    }
    const int* vertexOf = &w.cornerVertex[static_cast<size_t>(p.first)];
    if (p.count == 3) {
      int* t = faceTriangles.Extend(3);
      for (int k = 0; k < 3; ++k) t[k] = 3 * vertexOf[k];
      continue;
    }
    // Project on the plane of the two axes other than the normal's largest
    // component, keeping the polygon's turning direction.
    const Vec3d& n = w.unitNormal[pi];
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
    const int* corner = &corners_[static_cast<size_t>(p.first)];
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
        int* t = faceTriangles.Extend(6);
        t[0] = t[3] = 3 * vertexOf[0];
        t[1] = 3 * vertexOf[1];
        t[2] = t[4] = 3 * vertexOf[2];
        t[5] = 3 * vertexOf[3];
        continue;
      }
    }
    xy.resize(2 * static_cast<size_t>(p.count));
    for (int k = 0; k < p.count; ++k) {
      const float* q = pos(corner[k]);
      xy[2 * static_cast<size_t>(k)] = q[u];
      xy[2 * static_cast<size_t>(k) + 1] = q[v];
    }
    local.clear();
    w.triangulator.Run(xy, local);
    int* t = faceTriangles.Extend(local.size());
    for (size_t k = 0; k < local.size(); ++k) t[k] = 3 * vertexOf[local[k]];
  }
  flush();
  if (buffer) buffer->Release();
  if (rep && rep->GeomNumberOfFaces() == 0) {
    rep->Release();
    rep = nullptr;
  }
  if (rep) {
    // Bounding sphere around the box of the vertices.
    const ZelVizVertexBuffer* b = rep->GetVertexBuffer();
    const float* v = b->GetVertices();
    float lo[3] = {v[0], v[1], v[2]}, hi[3] = {v[0], v[1], v[2]};
    for (int i = 1; i < b->GetVertexCount(); ++i)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], v[3 * i + c]);
        hi[c] = std::max(hi[c], v[3 * i + c]);
      }
    ZelMathPointf centre(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2]));
    float radius = 0.5f * ZelMathVectorf(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]).Norm();
    rep->SetBoundingElement(new (std::nothrow) Zel3DBoundingSphere(centre, radius, 0));
  }
  ClearList();
  return rep;
}
