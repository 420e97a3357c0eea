#include "artwork/path_order.h"

#include <nanoflann.hpp>

#include <cmath>
#include <limits>
#include <memory>

namespace vantrel {
namespace {

// The ends of the paths still to mark, as nanoflann's dataset: end e of path e / 2, its first
// point when e is even, its last when odd.
struct Ends {
  std::vector<Point2> points;
  std::vector<size_t> end_of;  // the end number of each point

  size_t kdtree_get_point_count() const { return points.size(); }
  double kdtree_get_pt(size_t i, size_t dim) const { return dim == 0 ? points[i].x : points[i].y; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const { return false; }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Ends>, Ends,
                                                 2, uint32_t>;

// nanoflann result sets over the ends of paths that are not marked yet.
struct NearestLive {
  const std::vector<bool>* done;
  const Ends* ends;
  double best = std::numeric_limits<double>::infinity();
  double worstDist() const { return best; }
  bool full() const { return true; }
  bool addPoint(double dist, uint32_t i) {
    if (!(*done)[ends->end_of[i] / 2] && dist < best) best = dist;
    return true;
  }
};

struct WithinLive {
  const std::vector<bool>* done;
  const Ends* ends;
  double radius;
  std::vector<size_t>* found;
  double worstDist() const { return radius; }
  bool full() const { return true; }
  bool addPoint(double, uint32_t i) {
    if (!(*done)[ends->end_of[i] / 2]) found->push_back(ends->end_of[i]);
    return true;
  }
};

double Distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The index over the ends of the paths still to mark. Rebuilt when half of what it holds is
// marked, so that searches do not wade through marked ends: the rebuilds add up to O(n log n).
class EndIndex {
 public:
  explicit EndIndex(const std::vector<DrawingPath>& paths) : paths_(paths) {}

  void Build(const std::vector<size_t>& live) {
    ends_ = std::make_unique<Ends>();
    for (size_t path : live) {
      ends_->points.push_back(paths_[path].points.front());
      ends_->end_of.push_back(2 * path);
      ends_->points.push_back(paths_[path].points.back());
      ends_->end_of.push_back(2 * path + 1);
    }
    tree_ = std::make_unique<Tree>(2, *ends_, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    indexed_paths_ = live.size();
  }
  size_t IndexedPaths() const { return indexed_paths_; }

  // The ends of live paths nearest `at`, every one within rounding of the nearest distance.
  std::vector<size_t> Nearest(Point2 at, const std::vector<bool>& done) const {
    const double query[2] = {at.x, at.y};
    NearestLive nearest{&done, ends_.get()};
    tree_->findNeighbors(nearest, query, nanoflann::SearchParams());
    std::vector<size_t> found;
    if (!std::isfinite(nearest.best)) return found;
    WithinLive within{&done, ends_.get(), nearest.best * (1 + 1e-9) + 1e-300, &found};
    tree_->findNeighbors(within, query, nanoflann::SearchParams());
    return found;
  }

 private:
  const std::vector<DrawingPath>& paths_;
  std::unique_ptr<Ends> ends_;
  std::unique_ptr<Tree> tree_;
  size_t indexed_paths_ = 0;
};

}  // namespace

std::vector<PathVisit> OrderNearestFirst(const std::vector<DrawingPath>& paths, Point2 start,
                                         const std::atomic<bool>* cancel) {
  // The list that a plain scan would walk, and where each path stands in it.
  std::vector<size_t> left, position(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].points.empty()) continue;
    position[i] = left.size();
    left.push_back(i);
  }
  std::vector<bool> done(paths.size(), false);
  EndIndex index(paths);
  index.Build(left);
  std::vector<PathVisit> order;
  order.reserve(left.size());
  Point2 at = start;
  while (!left.empty()) {
    if (cancel != nullptr && order.size() % 4096 == 0 && cancel->load()) return {};
    if (2 * left.size() < index.IndexedPaths()) index.Build(left);
    // The scan's choice: the smallest distance, then the earliest in the list, start first.
    size_t best_end = 2 * left.front();
    double nearest = INFINITY;
    for (size_t end : index.Nearest(at, done)) {
      const DrawingPath& path = paths[end / 2];
      double d = Distance(at, end % 2 == 0 ? path.points.front() : path.points.back());
      size_t at_position = position[end / 2], best_position = position[best_end / 2];
      bool earlier = at_position < best_position ||
                     (at_position == best_position && end < best_end);
      if (d < nearest || (d == nearest && earlier)) {
        nearest = d;
        best_end = end;
      }
    }
    size_t path = best_end / 2;
    order.push_back({path, best_end % 2 == 1});
    done[path] = true;
    size_t last = left.back();
    left[position[path]] = last;
    position[last] = position[path];
    left.pop_back();
    at = best_end % 2 == 1 ? paths[path].points.front() : paths[path].points.back();
  }
  return order;
}

}  // namespace vantrel
