#include "hatching/hatch_lines.h"

#include <algorithm>
#include <limits>

namespace hatching {
namespace {

Point Turn(Point p, double c, double s) { return Point{p.x * c - p.y * s, p.x * s + p.y * c}; }

double SquaredDistance(Point a, Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The edges of contours turned by (c, s): one hatch line's crossings are found on them.
struct Edges {
  std::vector<Point> from, to;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
};

Edges TurnedEdges(const std::vector<Contour>& contours, double c, double s) {
  Edges edges;
  for (const Contour& contour : contours) {
    for (size_t i = 0; i < contour.size(); ++i) {
      Point a = Turn(contour[i], c, s);
      Point b = Turn(contour[(i + 1) % contour.size()], c, s);
      edges.low = std::min(edges.low, a.y);
      edges.high = std::max(edges.high, a.y);
      if (a.y == b.y) continue;  // along a hatch line: it crosses none
      edges.from.push_back(a);
      edges.to.push_back(b);
    }
  }
  return edges;
}

}  // namespace

bool HatchContours(const std::vector<Contour>& contours, double gap, double angle,
                   size_t max_segments, std::vector<Segment>* out) {
  if (!(gap > 0) || !std::isfinite(gap) || !std::isfinite(angle)) return false;
  // The contours are turned so that the hatch lines run along x, and the segments turned back.
  const double c = std::cos(angle), s = std::sin(angle);
  // A point that is not finite encloses no area that lines could be placed in.
  for (const Contour& contour : contours) {
    for (Point p : contour) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return true;
    }
  }
  const Edges edges = TurnedEdges(contours, c, -s);
  if (edges.from.empty()) return true;
  if ((edges.high - edges.low) / gap > double(max_segments)) return false;
  std::vector<Segment> found;
  std::vector<double> crossings;
  bool fits = ForEachGridLine(edges.low, edges.high, gap, [&](double y) {
    crossings.clear();
    for (size_t i = 0; i < edges.from.size(); ++i) {
      const Point a = edges.from[i], b = edges.to[i];
      // Half-open in y, so that a line through a vertex counts the two edges there once.
      if ((a.y <= y) == (b.y <= y)) continue;
      crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      if (found.size() == max_segments) return false;
      if (crossings[i + 1] > crossings[i]) {
        found.push_back({Turn({crossings[i], y}, c, s), Turn({crossings[i + 1], y}, c, s)});
      }
    }
    return true;
  });
  if (!fits) return false;
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

Point OrderNearestFirst(std::vector<Segment>* segments, Point at) {
  // Swapping the chosen one to the front of what is left keeps the search a plain scan.
  for (size_t next = 0; next < segments->size(); ++next) {
    size_t best = next;
    bool reversed = false;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = next; i < segments->size(); ++i) {
      const Segment& candidate = (*segments)[i];
      double to_start = SquaredDistance(at, candidate.from);
      double to_end = SquaredDistance(at, candidate.to);
      if (to_start < nearest) nearest = to_start, best = i, reversed = false;
      if (to_end < nearest) nearest = to_end, best = i, reversed = true;
    }
    std::swap((*segments)[next], (*segments)[best]);
    Segment& chosen = (*segments)[next];
    if (reversed) std::swap(chosen.from, chosen.to);
    at = chosen.to;
  }
  return at;
}

}  // namespace hatching
