// Triangulation of simple polygons for the facet builder (internal).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace zelvrml::builder {

// Ear-clipping triangulation of one simple polygon given by 2D points in
// counterclockwise order. Emits triangles as local vertex numbers. When no
// ear can be found (self-intersecting or degenerate input), the most convex
// remaining corner is clipped, so the loop always ends with n - 2 triangles.
// Large polygons keep their reflex corners in a grid so that an ear test
// looks only near the ear; a work budget bounds pathological input, whose
// rest is then closed as a fan.
class Triangulator {
 public:
  void Run(const std::vector<double>& xy, std::vector<int>& out);

 private:
  static constexpr int kGridThreshold = 64;
  static constexpr long long kWorkPerVertex = 256;
  static constexpr long long kBaseWork = 1 << 20;

  const double* P(int v) const { return &(*xy_)[2 * static_cast<size_t>(v)]; }

  double Turn(int a, int b, int c) const {
    const double *pa = P(a), *pb = P(b), *pc = P(c);
    return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
  }

  static bool IsConvex(const std::vector<double>& xy, int n);

  // Reflex corners by grid cell (compressed rows). Small polygons use one cell.
  void BuildGrid(int n);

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
  bool IsEar(int a, int b, int c);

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

}  // namespace zelvrml::builder
