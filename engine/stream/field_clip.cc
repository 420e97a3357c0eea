#include "engine/stream/field_clip.h"

#include <cmath>

#include "engine/stream/coordinates.h"

namespace vantrel {

namespace {

constexpr double kLow = -32768.0;
constexpr double kHigh = 32767.0;

// Narrows [t0, t1] to where p·t <= q (one edge of the field, Liang-Barsky). False when nothing
// of the segment is left.
bool KeepInside(double p, double q, double* t0, double* t1) {
  if (p == 0) return q >= 0;
  double t = q / p;
  if (p < 0) {
    if (t > *t1) return false;
    if (t > *t0) *t0 = t;
  } else {
    if (t < *t0) return false;
    if (t < *t1) *t1 = t;
  }
  return true;
}

// A point of the segment cut at the field's edge: rounded, and held inside against rounding.
int16_t EdgeBits(double value) {
  double rounded = std::floor(value + 0.5);
  if (rounded < kLow) return -32768;
  if (rounded > kHigh) return 32767;
  return static_cast<int16_t>(rounded);
}

}  // namespace

bool ClipSegmentToField(float x0, float y0, float x1, float y1, FieldSegment* out) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    return false;
  }
  bool start_inside = TruncatesIntoField(x0, y0);
  bool end_inside = TruncatesIntoField(x1, y1);
  double ax = x0, ay = y0;
  double dx = double{x1} - ax, dy = double{y1} - ay;
  double t0 = 0, t1 = 1;
  bool crosses = KeepInside(-dx, ax - kLow, &t0, &t1) && KeepInside(dx, kHigh - ax, &t0, &t1) &&
                 KeepInside(-dy, ay - kLow, &t0, &t1) && KeepInside(dy, kHigh - ay, &t0, &t1);
  // An end within a bit beyond the edge truncates onto it: it is a point of the field even
  // where the segment runs outside the edge.
  if (!crosses) {
    if (!start_inside && !end_inside) return false;
    t0 = t1 = start_inside ? 0 : 1;
  }
  if (start_inside) t0 = 0;
  if (end_inside) t1 = 1;
  auto place = [&](double t, int16_t* x, int16_t* y) {
    if (t == 0 && start_inside) {
      *x = static_cast<int16_t>(x0), *y = static_cast<int16_t>(y0);
    } else if (t == 1 && end_inside) {
      *x = static_cast<int16_t>(x1), *y = static_cast<int16_t>(y1);
    } else {
      *x = EdgeBits(ax + t * dx), *y = EdgeBits(ay + t * dy);
    }
  };
  place(t0, &out->x0, &out->y0);
  place(t1, &out->x1, &out->y1);
  out->t0 = t0;
  out->t1 = t1;
  return true;
}

}  // namespace vantrel
