#include "render/mark_renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

using krxsim::HeadMove;
using krxsim::MoveKind;

namespace {

// An ink's colour, components 0 to 1.
struct Colour {
  double r, g, b;
  // As 0xRRGGBB, each component rounded to 16 bits and cut to 8 as cairo does.
  uint32_t Packed() const {
    auto byte = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 65535 + 0.5) >> 8; };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
  }
};

// Segments stroked as one path: few enough that a path stays small, many enough that cairo's
// per-stroke cost does not dominate. Crossing strokes in one path cost cairo's tessellator
// time for every crossing, so long segments go in fewer at a time.
constexpr size_t kSegmentsPerStroke = 1024;
constexpr double kPixelsPerStroke = 1000;
// Points of a wobble circle.
constexpr int kPointsPerTurn = 32;
// How often the drawing looks at its cancel flag, in moves.
constexpr uint64_t kCancelCheckMoves = 4096;

class MoveDrawer {
 public:
  MoveDrawer(const Calibration& c, const DrawOptions& o, Canvas* canvas)
      : cal_(c), options_(o), canvas_(canvas) {}

  void Draw(const HeadMove& m) {
    if (m.kind == MoveKind::kMark && m.wobble.amplitude != 0 && m.wobble.phase_step != 0 &&
        m.wobble.advance_bits != 0) {
      Wobble(m);
      return;
    }
    if (m.kind == MoveKind::kJump && !options_.jumps) return;
    Point a = At(m.x0, m.y0), b = At(m.x1, m.y1);
    switch (m.kind) {
      case MoveKind::kDot: canvas_->Spot(Ink::kDot, b, options_.spot_mm); break;
      case MoveKind::kJump: Line(Ink::kJump, a, b, 0); break;
      case MoveKind::kRaster:
        canvas_->Shade(m.level);
        Line(Ink::kRaster, a, b, options_.spot_mm);
        break;
      case MoveKind::kMark: Line(Ink::kMark, a, b, options_.spot_mm); break;
    }
  }

 private:
  Point At(double x, double y) const { return {cal_.X(x), cal_.Y(y)}; }

  void Line(Ink ink, Point a, Point b, double width) {
    Point points[] = {a, b};
    canvas_->Stroke(ink, points, 2, width);
  }

  // The beam circles the mark's path: its centre moves from start to end while the phase turns
  // phase_step / 1024 of a circle per advance_bits. When the turns lie closer than half a spot
  // the circles merge into a band, drawn as one wide stroke.
  void Wobble(const HeadMove& m) {
    const krxsim::HeadWobble& w = m.wobble;
    double length = std::hypot(double(m.x1) - m.x0, double(m.y1) - m.y0);
    double turns = length / w.advance_bits * w.phase_step / 1024.0;
    double pitch_mm = cal_.X(double(w.advance_bits) * 1024.0 / w.phase_step);
    Point a = At(m.x0, m.y0), b = At(m.x1, m.y1);
    double rx = cal_.X(w.amplitude), ry = cal_.Y(w.amplitude);
    if (pitch_mm < options_.spot_mm / 2) {
      Line(Ink::kMark, a, b, 2 * std::max(rx, ry) + options_.spot_mm);
      phase_ = std::fmod(phase_ + turns, 1.0);
      return;
    }
    size_t count = size_t(std::ceil(std::max(turns, 1.0 / kPointsPerTurn) * kPointsPerTurn));
    std::vector<Point> chunk;
    chunk.reserve(kSegmentsPerStroke + 1);
    for (size_t k = 0; k <= count; ++k) {
      double t = double(k) / double(count);
      double angle = 2 * M_PI * (phase_ + turns * t);
      chunk.push_back({a.x + (b.x - a.x) * t + rx * std::cos(angle),
                       a.y + (b.y - a.y) * t + ry * std::sin(angle)});
      if (chunk.size() > kSegmentsPerStroke || k == count) {
        canvas_->Stroke(Ink::kMark, chunk.data(), chunk.size(), options_.spot_mm);
        Point last = chunk.back();
        chunk.assign(1, last);
      }
    }
    phase_ = std::fmod(phase_ + turns, 1.0);
  }

  const Calibration& cal_;
  const DrawOptions& options_;
  Canvas* canvas_;
  double phase_ = 0;  // of the wobble, in turns; it runs on from one mark to the next
};

}  // namespace

Box FieldBox(const Calibration& c) { return {c.X(-32768), c.Y(-32768), c.X(32767), c.Y(32767)}; }

Box ToMillimetres(const Extent& e, const Calibration& c) {
  return {c.X(e.min_x), c.Y(e.min_y), c.X(e.max_x), c.Y(e.max_y)};
}

void DrawField(const Calibration& calibration, Canvas* canvas) {
  Box f = FieldBox(calibration);
  Point outline[] = {{f.min_x, f.min_y}, {f.max_x, f.min_y}, {f.max_x, f.max_y},
                     {f.min_x, f.max_y}, {f.min_x, f.min_y}};
  canvas->Stroke(Ink::kField, outline, 5, 0);
}

DrawResult DrawMoves(MoveSpool* spool, const Calibration& calibration,
                     const DrawOptions& options, Canvas* canvas, std::string* error) {
  MoveDrawer drawer(calibration, options, canvas);
  if (options.field) DrawField(calibration, canvas);
  uint64_t count = 0;
  bool cancelled = false;
  auto visit = [&](const HeadMove& m) {
    if (++count % kCancelCheckMoves == 0 && options.cancel != nullptr && options.cancel->load()) {
      cancelled = true;
      return false;
    }
    drawer.Draw(m);
    return true;
  };
  bool done = options.follow ? spool->Follow(visit, error) : spool->Replay(visit, error);
  if (cancelled) return DrawResult::kCancelled;
  return done ? DrawResult::kDrawn : DrawResult::kFailed;
}

RasterCanvas::RasterCanvas(const Box& box, double scale, double margin, bool colour)
    : box_(box), scale_(scale), margin_(margin), colour_(colour) {
  width_ = int(std::ceil(box.width() * scale + 2 * margin));
  height_ = int(std::ceil(box.height() * scale + 2 * margin));
  surface_ = cairo_image_surface_create(colour ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_A8,
                                        std::max(width_, 1), std::max(height_, 1));
  cr_ = cairo_create(surface_);
  if (colour) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
  }
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  end_row_ = std::max(height_, 1);
  if (colour) StartMask(surface_);
}

RasterCanvas::RasterCanvas(const RasterCanvas& whole, int first_row, int rows)
    : box_(whole.box_), scale_(whole.scale_), margin_(whole.margin_), colour_(whole.colour_),
      width_(whole.width_), height_(whole.height_), first_row_(first_row),
      end_row_(first_row + rows) {
  cairo_surface_flush(whole.surface_);
  unsigned char* data = cairo_image_surface_get_data(whole.surface_);
  const int stride = cairo_image_surface_get_stride(whole.surface_);
  surface_ = cairo_image_surface_create_for_data(
      data + size_t(first_row) * size_t(stride), cairo_image_surface_get_format(whole.surface_),
      std::max(width_, 1), rows, stride);
  // Whole-picture pixels land on the band's rows: a shift by whole pixels, which cairo's
  // fixed-point coordinates take exactly, so every pixel is covered as on the whole surface.
  cairo_surface_set_device_offset(surface_, 0, -first_row);
  cr_ = cairo_create(surface_);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  if (colour_) StartMask(whole.surface_);
}

void RasterCanvas::StartMask(cairo_surface_t* whole) {
  if (cairo_surface_status(whole) != CAIRO_STATUS_SUCCESS) return;
  pixels_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(whole));
  const size_t row_pixels = size_t(cairo_image_surface_get_stride(whole)) / sizeof(uint32_t);
  mask_ = std::make_unique<CoverageMask>(width_, row_pixels, first_row_, end_row_);
}

void RasterCanvas::BandsDrawn() { cairo_surface_mark_dirty(surface_); }

RasterCanvas::~RasterCanvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

bool RasterCanvas::Ok(std::string* error) const {
  cairo_status_t status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  *error = std::string("cannot draw a picture of ") + std::to_string(width_) + " x " +
           std::to_string(height_) + " pixels: " + cairo_status_to_string(status);
  return false;
}

Point RasterCanvas::ToPixels(Point mm) const {
  return {margin_ + (mm.x - box_.min_x) * scale_, margin_ + (box_.max_y - mm.y) * scale_};
}

Point RasterCanvas::ToMillimetres(double px, double py) const {
  return {box_.min_x + (px - margin_) / scale_, box_.max_y - (py - margin_) / scale_};
}

void RasterCanvas::PaintMask() {
  if (mask_->empty()) return;
  cairo_surface_flush(surface_);
  mask_->PaintOver(pixels_, mask_rgb_);
  cairo_surface_mark_dirty(surface_);
}

void RasterCanvas::Flush() {
  if (pending_ == 0) return;
  if (masking_) {
    PaintMask();
    pending_ = 0;
    pending_pixels_ = 0;
    return;
  }
  // Round caps and joins reach half the line width beyond the path; antialiasing a pixel more.
  const double reach = stroke_pixels_ / 2 + 2;
  if (path_bottom_ + reach >= first_row_ && path_top_ - reach < end_row_) {
    for (const PathStep& step : path_) {
      switch (step.kind) {
        case PathStep::kMove: cairo_move_to(cr_, step.at.x, step.at.y); break;
        case PathStep::kLine: cairo_line_to(cr_, step.at.x, step.at.y); break;
        case PathStep::kSpot:
          cairo_new_sub_path(cr_);
          cairo_arc(cr_, step.at.x, step.at.y, step.radius, 0, 2 * M_PI);
          break;
      }
    }
    if (filling_) {
      cairo_fill(cr_);
    } else {
      cairo_stroke(cr_);
    }
  }
  path_.clear();
  pending_ = 0;
  pending_pixels_ = 0;
}

// The step comes as its fields, not as a PathStep: a struct built on the stack and copied in
// stalled every call on reading back what had just been stored (two halves read as one).
void RasterCanvas::AddStep(PathStep::Kind kind, Point at, double radius) {
  const double reach = kind == PathStep::kSpot ? radius : 0;
  if (path_.empty()) {
    path_top_ = at.y - reach;
    path_bottom_ = at.y + reach;
  } else {
    path_top_ = std::min(path_top_, at.y - reach);
    path_bottom_ = std::max(path_bottom_, at.y + reach);
  }
  path_.push_back({kind, at, radius});
}

void RasterCanvas::Shade(uint8_t level) { shade_ = level; }

void RasterCanvas::Select(Ink ink, double width) {
  bool same_shade = ink != Ink::kRaster || shade_ == stroke_shade_;
  if (pending_ != 0 && ink == ink_ && width == line_width_ && same_shade) return;
  Flush();
  ink_ = ink;
  line_width_ = width;
  stroke_shade_ = shade_;
  // Raster pixels mark as dark as their pulses: grey on the preview, coverage for verify.
  double darkness = ink == Ink::kRaster ? shade_ / 255.0 : 1.0;
  filling_ = ink == Ink::kDot;
  double pixels = width * scale_;
  if (!colour_) {
    cairo_set_source_rgba(cr_, 0, 0, 0, darkness);
    cairo_set_line_width(cr_, pixels);
    stroke_pixels_ = pixels;
    return;
  }
  Colour colour{0, 0, 0};
  switch (ink) {
    case Ink::kMark: break;
    case Ink::kRaster: colour = {1 - darkness, 1 - darkness, 1 - darkness}; break;
    case Ink::kDot: colour = {0.8, 0, 0}; break;
    case Ink::kField: colour = {0.95, 0.55, 0.1}; pixels = 1.5; break;
    case Ink::kJump: colour = {0.45, 0.65, 0.95}; pixels = 1; break;
  }
  stroke_pixels_ = std::max(pixels, 1.0);
  masking_ = mask_ != nullptr && (ink == Ink::kMark || ink == Ink::kRaster || ink == Ink::kDot);
  if (masking_) {
    mask_rgb_ = colour.Packed();
    mask_->SetRadius(stroke_pixels_ / 2);
    return;
  }
  cairo_set_dash(cr_, nullptr, 0, 0);
  if (ink == Ink::kJump) {
    const double dash[] = {4, 3};
    cairo_set_dash(cr_, dash, 2, 0);
  }
  cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
  cairo_set_line_width(cr_, stroke_pixels_);
}

void RasterCanvas::Stroke(Ink ink, const Point* points, size_t count, double width) {
  if (count == 0) return;
  Select(ink, width);
  if (masking_) {
    MaskStroke(points, count);
    return;
  }
  Point p = ToPixels(points[0]);
  AddStep(PathStep::kMove, p, 0);
  if (count == 1) AddStep(PathStep::kLine, p, 0);
  for (size_t i = 1; i < count; ++i) {
    Point q = ToPixels(points[i]);
    AddStep(PathStep::kLine, q, 0);
    pending_pixels_ += std::hypot(q.x - p.x, q.y - p.y);
    p = q;
  }
  pending_ += count;
  if (pending_ >= kSegmentsPerStroke || pending_pixels_ >= kPixelsPerStroke) Flush();
}

// A run of one ink's strokes is painted in one colour, so where it ends changes only whether
// two strokes that meet there keep the larger coverage at their joint or are painted one over
// the other: runs end by their count alone, the same in every band.
void RasterCanvas::MaskStroke(const Point* points, size_t count) {
  Point p = ToPixels(points[0]);
  if (count == 1) mask_->Segment(p.x, p.y, p.x, p.y);
  for (size_t i = 1; i < count; ++i) {
    Point q = ToPixels(points[i]);
    mask_->Segment(p.x, p.y, q.x, q.y);
    p = q;
  }
  pending_ += count;
  if (pending_ >= kSegmentsPerStroke) Flush();
}

void RasterCanvas::Spot(Ink ink, Point at, double diameter) {
  Select(ink, diameter);
  Point p = ToPixels(at);
  double radius = diameter * scale_ / 2;
  if (colour_) radius = std::max(radius, 1.0);
  if (masking_) {
    mask_->SetRadius(radius);
    mask_->Segment(p.x, p.y, p.x, p.y);
    if (++pending_ >= kSegmentsPerStroke) Flush();
    return;
  }
  AddStep(PathStep::kSpot, p, radius);
  pending_ += 1;
  if (pending_ >= kSegmentsPerStroke) Flush();
}

}  // namespace vantrel
