// The nearest-first order through the k-d tree is the order of the plain scan it replaces, ties
// included, on drawings that have many equal distances (grids, repeated and closed paths).
#include "artwork/path_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vantrel {
namespace {

// The plain scan: every path's start and end at every step, the marked path replaced by the
// list's last.
std::vector<PathVisit> ScanOrder(const std::vector<DrawingPath>& paths) {
  std::vector<size_t> left;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!paths[i].points.empty()) left.push_back(i);
  }
  std::vector<PathVisit> order;
  Point2 at{0, 0};
  auto distance = [](Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); };
  while (!left.empty()) {
    size_t best = 0;
    bool reversed = false;
    double nearest = INFINITY;
    for (size_t i = 0; i < left.size(); ++i) {
      const DrawingPath& p = paths[left[i]];
      double to_start = distance(at, p.points.front()), to_end = distance(at, p.points.back());
      if (to_start < nearest) nearest = to_start, best = i, reversed = false;
      if (to_end < nearest) nearest = to_end, best = i, reversed = true;
    }
    const DrawingPath& p = paths[left[best]];
    order.push_back({left[best], reversed});
    at = reversed ? p.points.front() : p.points.back();
    left[best] = left.back();
    left.pop_back();
  }
  return order;
}

TEST(PathOrderTest, MatchesThePlainScanTiesIncluded) {
  std::mt19937 random(7);
  for (int drawing = 0; drawing < 40; ++drawing) {
    std::vector<DrawingPath> paths;
    int count = 1 + int(random() % 300);
    bool grid = drawing % 2 == 0;  // on a grid of whole numbers distances tie everywhere
    auto point = [&] {
      if (grid) return Point2{double(random() % 8), double(random() % 8)};
      return Point2{std::uniform_real_distribution<>(-50, 50)(random),
                    std::uniform_real_distribution<>(-50, 50)(random)};
    };
    for (int i = 0; i < count; ++i) {
      DrawingPath path;
      int points = int(random() % 4);  // empty paths, dots, lines and polylines
      for (int k = 0; k < points; ++k) path.points.push_back(point());
      if (points == 3 && random() % 2 == 0) path.points.back() = path.points.front();  // closed
      paths.push_back(path);
    }
    std::vector<PathVisit> expected = ScanOrder(paths), order = OrderNearestFirst(paths, {0, 0});
    ASSERT_EQ(order.size(), expected.size()) << drawing;
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(order[i].path, expected[i].path) << drawing << " step " << i;
      ASSERT_EQ(order[i].reversed, expected[i].reversed) << drawing << " step " << i;
    }
  }
  std::atomic<bool> stop{true};
  EXPECT_TRUE(OrderNearestFirst({DrawingPath{{{1, 1}}}}, {0, 0}, &stop).empty());
}

}  // namespace
}  // namespace vantrel
