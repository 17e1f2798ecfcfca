// Ear clipping with a grid of reflex corners and a work budget.
#include "platform/triangulate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvrml::builder {

// Triangles are appended: what out already holds stays, and fewer than three points add nothing.
// The clipping path works on a ring of corners linked by prev_ and next_, which Clip shortens by
// one corner at a time.
void Triangulator::Run(const std::vector<double>& xy, std::vector<int>& out) {
  const int n = static_cast<int>(xy.size() / 2);
  if (n < 3) return;
  if (n == 3 || IsConvex(xy, n)) {
    // A fan from corner 0: n = 5 gives (0,1,2), (0,2,3), (0,3,4).
    for (int i = 1; i + 1 < n; ++i) out.insert(out.end(), {0, i, i + 1});
    return;
  }
  xy_ = &xy;
  work_ = 0;
  prev_.resize(static_cast<size_t>(n));
  next_.resize(static_cast<size_t>(n));
  // Must be cleared, not just resized, since flags of an earlier Run would hide corners of this
  // polygon from IsEar.
  removed_.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    prev_[static_cast<size_t>(i)] = (i + n - 1) % n;
    next_[static_cast<size_t>(i)] = (i + 1) % n;
  }
  // Needs xy_ and the full ring, as it measures the turn at each corner.
  BuildGrid(n);
  // For n = 100 this is 256 * 100 + 1048576 = 1074176 steps.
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
      // Clipping changes the turns at p and q, so corners that failed before may now be ears and
      // the count starts again.
      current = q;
      sinceLastEar = 0;
      continue;
    }
    current = q;
    // Reaching remaining means that each corner left has failed on an unchanged ring.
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
  // With r corners left this adds r - 2 triangles; for r = 3 it emits one and stops, as the next v
  // is followed by first.
  for (int v = next_[static_cast<size_t>(first)]; next_[static_cast<size_t>(v)] != first;
       v = next_[static_cast<size_t>(v)])
    out.insert(out.end(), {first, v, next_[static_cast<size_t>(v)]});
  // The points belong to the caller and may be gone after the return.
  xy_ = nullptr;
}

bool Triangulator::IsConvex(const std::vector<double>& xy, int n) {
  for (int i = 0; i < n; ++i) {
    const double* pa = &xy[2 * static_cast<size_t>((i + n - 1) % n)];
    const double* pb = &xy[2 * static_cast<size_t>(i)];
    const double* pc = &xy[2 * static_cast<size_t>((i + 1) % n)];
    // Only a right turn fails; straight corners count as convex.
    if ((pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]) < 0) return false;
  }
  return true;
}

void Triangulator::BuildGrid(int n) {
  const double* p0 = P(0);
  minX_ = maxX_ = p0[0];
  minY_ = maxY_ = p0[1];
  for (int v = 1; v < n; ++v) {
    minX_ = std::min(minX_, P(v)[0]);
    maxX_ = std::max(maxX_, P(v)[0]);
    minY_ = std::min(minY_, P(v)[1]);
    maxY_ = std::max(maxY_, P(v)[1]);
  }
  // Up to 64 corners share one cell; 100 corners give 10 by 10 cells.
  side_ = n > kGridThreshold ? static_cast<int>(std::sqrt(static_cast<double>(n))) : 1;
  const double w = maxX_ - minX_, h = maxY_ - minY_;
  // The negated comparisons also catch NaN. A flat extent would make the scale below divide by
  // zero.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) side_ = 1;
  scaleX_ = side_ > 1 ? side_ / w : 0;
  scaleY_ = side_ > 1 ? side_ / h : 0;
  const size_t cells = static_cast<size_t>(side_) * static_cast<size_t>(side_);
  cellStart_.assign(cells + 1, 0);
  reflexCells_.clear();
  for (int v = 0; v < n; ++v) {
    // Collected once: clipping an ear of a simple polygon never makes a convex corner reflex, so
    // the grid is not rebuilt.
    if (Turn(prev_[static_cast<size_t>(v)], v, next_[static_cast<size_t>(v)]) < 0) {
      size_t cell = Cell(P(v)[0], P(v)[1]);
      reflexCells_.push_back({static_cast<int>(cell), v});
      ++cellStart_[cell + 1];
    }
  }
  // Counts become start offsets: cells holding 2, 0 and 3 corners turn {0,2,0,3} into {0,2,2,5}.
  for (size_t c = 1; c <= cells; ++c) cellStart_[c] += cellStart_[c - 1];
  cellItems_.resize(reflexCells_.size());
  // A copy serves as write cursors, because IsEar still needs the starts.
  fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (const auto& rc : reflexCells_)
    cellItems_[static_cast<size_t>(fill_[static_cast<size_t>(rc.first)]++)] = rc.second;
}

bool Triangulator::IsEar(int a, int b, int c) {
  ++work_;
  if (Turn(a, b, c) <= 0) return false;
  const double *pa = P(a), *pb = P(b), *pc = P(c);
  // Cells come from the ear's bounding box through the same clamping that placed the corners, so a
  // corner inside the box is not missed.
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
        // Clipped corners stay in the grid and are skipped here.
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

}  // namespace zelvrml::builder
