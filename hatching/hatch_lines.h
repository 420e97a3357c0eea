// Hatching: the lines that fill an area, shared by the barcode library (filled modules) and the
// text renderer (filled letters). Hatch lines lie on the multiples of their gap, so that the lines
// of neighbouring shapes, module by module or letter by letter, line up.
#ifndef HATCHING_HATCH_LINES_H_
#define HATCHING_HATCH_LINES_H_

#include <cmath>
#include <cstddef>
#include <vector>

namespace hatching {

struct Point {
  double x, y;
};

struct Segment {
  Point from, to;
};

// The hatch line nearest value: the whole part of (value / gap + 0.5), times gap.
inline double GridLine(double value, double gap) { return std::trunc(value / gap + 0.5) * gap; }

// Moves a hatch line on by gap; false when the gap is lost below the coordinates' precision.
inline bool NextGridLine(double* line, double gap) {
  const double next = *line + gap;
  if (!(next > *line)) return false;
  *line = next;
  return true;
}

// Calls visit(line) for every hatch line from GridLine(from) while it lies below to. visit
// returns false to stop; so does ForEachGridLine, also when the gap is lost in the coordinates.
template <typename Visit>
bool ForEachGridLine(double from, double to, double gap, Visit visit) {
  for (double line = GridLine(from, gap); line < to;) {
    if (!visit(line) || !NextGridLine(&line, gap)) return false;
  }
  return true;
}

// A closed outline: its last point joins its first.
using Contour = std::vector<Point>;

// The hatch lines inside the area of contours under the even-odd rule (a point is inside when a
// ray from it crosses the contours an odd number of times, so the holes of letters stay open):
// lines at `angle` radians from +x, on the grid of gap across that direction, one segment per run
// inside the area, appended to *out. Contours with a point that is not finite make no lines.
// False, with nothing appended, when gap is not a positive finite number or more than
// max_segments would result.
bool HatchContours(const std::vector<Contour>& contours, double gap, double angle,
                   size_t max_segments, std::vector<Segment>* out);

// Reorders segments so that each starts nearest to where the one before ended, from `at` on:
// each in turn is the remaining one whose start or end lies nearest (reversed when that is its
// end). Returns where the last one ends (at, when there are none).
Point OrderNearestFirst(std::vector<Segment>* segments, Point at);

}  // namespace hatching

#endif  // HATCHING_HATCH_LINES_H_
