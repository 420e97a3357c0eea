// The order in which a drawing's paths are marked: from where the beam is, the path whose start
// or end is nearest next (entered at that end), found through a k-d tree of the ends that are
// still to be marked, so that the order of n paths takes O(n log n) rather than O(n^2).
#ifndef VANTREL_ARTWORK_PATH_ORDER_H_
#define VANTREL_ARTWORK_PATH_ORDER_H_

#include <atomic>
#include <cstddef>
#include <vector>

namespace vantrel {

struct Point2 {
  double x, y;
};

// One polyline to mark; a single point is a dot.
struct DrawingPath {
  std::vector<Point2> points;
};

struct PathVisit {
  size_t path;    // index into the paths given
  bool reversed;  // marked from its last point to its first
};

// Every non-empty path once, nearest end first from `start` and then from the end of the path
// before. Among ends at the same distance the choice is the one a plain scan makes over a list
// from which each marked path is replaced by the list's last (so the result does not depend on
// the index's layout). Empty when *cancel became true on the way.
std::vector<PathVisit> OrderNearestFirst(const std::vector<DrawingPath>& paths, Point2 start,
                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace vantrel

#endif  // VANTREL_ARTWORK_PATH_ORDER_H_
