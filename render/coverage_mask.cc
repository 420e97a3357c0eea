#include "render/coverage_mask.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// A pixel as a disc of area 1, for the round ends.
const double kPixelRadius = 1 / std::sqrt(M_PI);

// The part of the pixel square (centre 0) where p . n <= u, for a unit normal n = (c, s) with
// c >= s >= 0: a corner's triangle, then a slab, then all but the far corner.
double SquareBelow(double u, double c, double s) {
  const double corner = (c + s) / 2, slab = (c - s) / 2;
  if (u <= -corner) return 0;
  if (u >= corner) return 1;
  if (u < -slab) return (u + corner) * (u + corner) / (2 * c * s);
  if (u > slab) return 1 - (corner - u) * (corner - u) / (2 * c * s);
  return 0.5 + u / c;
}

// The pixel square's share of a band |p . n| <= half_width when its centre lies d from the
// band's middle line.
double BandShare(double half_width, double d, double c, double s) {
  return SquareBelow(half_width - d, c, s) - SquareBelow(-half_width - d, c, s);
}

// The area the pixel disc shares with a disc of `radius` whose centre lies `d` away.
double DiscShare(double radius, double d) {
  const double p = kPixelRadius, r = radius;
  if (d >= r + p) return 0;
  if (d <= std::abs(r - p)) return M_PI * std::min(r, p) * std::min(r, p);
  const double a = std::acos(std::clamp((d * d + r * r - p * p) / (2 * d * r), -1.0, 1.0));
  const double b = std::acos(std::clamp((d * d + p * p - r * r) / (2 * d * p), -1.0, 1.0));
  const double k = (-d + r + p) * (d + r - p) * (d - r + p) * (d + r + p);
  return r * r * a + p * p * b - 0.5 * std::sqrt(std::max(k, 0.0));
}

// Rounding toward the row or column inside a range; v is finite. A library floor or ceil costs
// more here than the pixels it bounds.
int CeilWithin(double v, int low, int high) {
  v = std::clamp(v, double(low), double(high));
  const int i = int(v);
  return i + (i < v);
}
int FloorWithin(double v, int low, int high) {
  v = std::clamp(v, double(low), double(high));
  const int i = int(v);
  return i - (i > v);
}

uint8_t ToByte(double share) { return uint8_t(std::lround(std::clamp(share, 0.0, 1.0) * 255)); }

}  // namespace

CoverageMask::CoverageMask(int width, size_t row_pixels, int first_row, int end_row)
    : width_(std::max(width, 0)), row_pixels_(row_pixels), first_row_(first_row),
      end_row_(std::max(end_row, first_row)),
      coverage_(row_pixels * size_t(end_row_ - first_row_)) {}

CoverageMask::~CoverageMask() = default;

// A run of marks and a run of dots of another size often take turns: the tables of the last few
// widths are kept, so that each turn does not make them again.
void CoverageMask::SetRadius(double radius) {
  radius = std::max(radius, 0.0);
  if (width_now_ != nullptr && radius == width_now_->radius) return;
  Width* width = nullptr;
  for (const std::unique_ptr<Width>& kept : widths_) {
    if (kept != nullptr && kept->radius == radius) width = kept.get();
  }
  if (width == nullptr) {
    std::unique_ptr<Width>& slot = widths_[next_width_];
    next_width_ = (next_width_ + 1) % widths_.size();
    if (slot == nullptr) slot = std::make_unique<Width>();
    width = slot.get();
    MakeTables(radius, width);
  }
  width_now_ = width;
  reach_ = width->reach;
  reach2_ = reach_ * reach_;
  table_scale_ = kTableSize / reach2_;
}

void CoverageMask::MakeTables(double radius, Width* width) {
  width->radius = radius;
  // A pixel whose centre lies half a pixel off the stroke's edge is left out: what it would
  // hold is a sliver (of the pixel disc beyond a round end, at most 4 / 255; of a square
  // corner beside a diagonal stroke, at most 11 / 255), and leaving it out spares a row or a
  // column of nearly nothing around every stroke.
  width->reach = radius + 0.5;
  const double scale = kTableSize / (width->reach * width->reach);
  for (int k = 0; k < kTableSize; ++k) {
    width->end[k] = ToByte(DiscShare(radius, std::sqrt(k / scale)));
  }
  // Where every pixel beyond the reach looks up.
  width->end[kTableSize] = 0;
  width->beside.assign(size_t(kSlopes) * (kTableSize + 1), 0);
  width->beside_ready.fill(false);
}

// The coverage beside a stroke that rises `slope` (0 to 1) against its longer axis.
const uint8_t* CoverageMask::BesideTable(double slope) {
  Width& width = *width_now_;
  const int bucket = int(slope * (kSlopes - 1) + 0.5);
  uint8_t* table = width.beside.data() + size_t(bucket) * (kTableSize + 1);
  if (!width.beside_ready[size_t(bucket)]) {
    const double m = double(bucket) / (kSlopes - 1);
    const double c = 1 / std::sqrt(1 + m * m), s = m * c;
    for (int k = 0; k < kTableSize; ++k) {
      table[k] = ToByte(BandShare(width.radius, std::sqrt(k / table_scale_), c, s));
    }
    table[kTableSize] = 0;
    width.beside_ready[size_t(bucket)] = true;
  }
  return table;
}

void CoverageMask::Segment(double ax, double ay, double bx, double by) {
  if (width_now_ == nullptr) return;  // no width set yet
  // A stroke with a coordinate that is not finite, or so far out that the arithmetic below
  // could overflow, covers nothing (a picture's strokes lie within it); the rest are cut to the
  // picture before they become pixel numbers.
  if (!(std::abs(ax) < kFarOut && std::abs(ay) < kFarOut && std::abs(bx) < kFarOut &&
        std::abs(by) < kFarOut)) {
    return;
  }
  // A stroke that begins where the last one ended joins it, and the two cover the same pixels
  // around the joint: where it runs on in the same line (or straight back) a joint pixel keeps
  // the larger coverage, and the more it turns, the more the two are taken to cover a pixel
  // independently, as strokes that do not join are.
  const double dx = bx - ax, dy = by - ay;
  joined_ = ax == last_x_ && ay == last_y_;
  if (joined_) {
    const double last2 = last_dx_ * last_dx_ + last_dy_ * last_dy_;
    const double lengths = std::sqrt((dx * dx + dy * dy) * last2);
    const double cosine = lengths > 0 ? std::abs(dx * last_dx_ + dy * last_dy_) / lengths : 1;
    turn_ = uint32_t(std::lround(256 * (1 - std::min(cosine, 1.0))));
  }
  last_x_ = bx;
  last_y_ = by;
  last_dx_ = dx;
  last_dy_ = dy;
  // Rows whose centres lie within reach.
  const int top = CeilWithin(std::min(ay, by) - reach_ - 0.5, first_row_, end_row_);
  const int bottom = FloorWithin(std::max(ay, by) + reach_ - 0.5, first_row_ - 1, end_row_ - 1);
  if (top > bottom) return;
  Stroke s;
  s.ax = ax;
  s.ay = ay;
  s.dx = dx;
  s.dy = dy;
  const double length2 = s.dx * s.dx + s.dy * s.dy;
  s.inverse_length2 = length2 > 0 ? 1 / length2 : 0;
  s.inverse_dy = s.dy != 0 ? 1 / s.dy : 0;
  const double along_x = std::abs(dx), along_y = std::abs(dy);
  const double longer = std::max(along_x, along_y);
  s.tables[kEnd] = width_now_->end;
  s.tables[kBeside] = BesideTable(longer > 0 ? std::min(along_x, along_y) / longer : 0);
  if (std::abs(s.dx) <= kShortStroke && std::abs(s.dy) <= kShortStroke) {
    // A short stroke's rows all span the same columns: its box within reach, with no
    // work per row, which would cost more than the row's few pixels.
    const int left = CeilWithin(std::min(ax, bx) - reach_ - 0.5, 0, width_);
    const int right = FloorWithin(std::max(ax, bx) + reach_ - 0.5, -1, width_ - 1);
    for (int row = top; row <= bottom; ++row) CoverColumns(s, row, left, right);
    return;
  }
  for (int row = top; row <= bottom; ++row) CoverRow(s, row);
}

// The pixels of one row within reach of the stroke: beside the part of the stroke that runs
// within reach of the row's centre line, and as far again as the reach either side.
void CoverageMask::CoverRow(const Stroke& s, int row) {
  const double py = row + 0.5 - s.ay;
  double t0 = 0, t1 = 1, half = reach_;
  if (s.dy == 0) {
    // Along the row: exactly as far as the reach's circle reaches on it.
    half = std::sqrt(std::max(reach2_ - py * py, 0.0));
  } else {
    const double ta = (py - reach_) * s.inverse_dy, tb = (py + reach_) * s.inverse_dy;
    t0 = std::max(0.0, std::min(ta, tb));
    t1 = std::min(1.0, std::max(ta, tb));
    if (t0 > t1) return;
  }
  const double xa = s.ax + t0 * s.dx, xb = s.ax + t1 * s.dx;
  const int left = CeilWithin(std::min(xa, xb) - half - 0.5, 0, width_);
  const int right = FloorWithin(std::max(xa, xb) + half - 0.5, -1, width_ - 1);
  CoverColumns(s, row, left, right);
}

void CoverageMask::CoverColumns(const Stroke& s, int row, int left, int right) {
  const double py = row + 0.5 - s.ay;
  uint8_t* cells = coverage_.data() + size_t(row - first_row_) * row_pixels_;
  // The pixel centre's offset from the stroke's start, and where it projects on the stroke
  // (0 at the start, 1 at the end), both stepping along the row.
  double px = left + 0.5 - s.ax;
  double t = (px * s.dx + py * s.dy) * s.inverse_length2;
  const double t_step = s.dx * s.inverse_length2;
  for (int column = left; column <= right; ++column, px += 1, t += t_step) {
    // The squared distance to the nearest point of the stroke: beside it when the centre
    // projects inside, an end otherwise. Selects rather than std::clamp, and the table picked
    // by arithmetic: branches on where the pixel lies would be mispredicted pixel after pixel.
    // A distance that is not a number (strokes too long to square) lands beyond the reach.
    const double at_least_0 = t > 0 ? t : 0.0;
    const double along = at_least_0 < 1 ? at_least_0 : 1.0;
    const double ex = px - along * s.dx, ey = py - along * s.dy;
    const double distance2 = ex * ex + ey * ey;
    const double q = distance2 < reach2_ ? distance2 : reach2_;
    const int beside = (t > 0) & (t < 1);
    const uint8_t coverage = s.tables[beside][int(q * table_scale_ + 0.5)];
    if (coverage != 0) Cover(cells + column, coverage);
  }
}

inline void CoverageMask::Cover(uint8_t* cell, uint32_t coverage) {
  const uint32_t old = *cell;
  if (old == 0) {
    if (touched_count_ == touched_.size()) {
      touched_.resize(std::max<size_t>(1024, 2 * touched_.size()));
    }
    touched_[touched_count_++] = size_t(cell - coverage_.data());
    *cell = uint8_t(coverage);
    return;
  }
  // 1 - (1 - old) (1 - coverage), on 0 to 255
  const uint32_t apart = old + coverage - (old * coverage + 127) / 255;
  if (!joined_) {
    *cell = uint8_t(apart);
    return;
  }
  const uint32_t larger = std::max(old, coverage);
  *cell = uint8_t(larger + (((apart - larger) * turn_ + 128) >> 8));
}

void CoverageMask::PaintOver(uint32_t* picture, uint32_t rgb) {
  uint32_t* rows = picture + size_t(first_row_) * row_pixels_;
  const uint32_t ink[3] = {rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF};
  for (size_t i = 0; i < touched_count_; ++i) {
    const size_t index = touched_[i];
    const uint32_t c = coverage_[index];
    coverage_[index] = 0;
    uint32_t& pixel = rows[index];
    uint32_t out = pixel & 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = 16 - 8 * channel;
      // ink * c + old * (255 - c), divided by 255 and rounded
      uint32_t v = ink[channel] * c + (pixel >> shift & 0xFF) * (255 - c) + 128;
      out |= ((v + (v >> 8)) >> 8) << shift;
    }
    pixel = out;
  }
  touched_count_ = 0;
}

}  // namespace vantrel
