/*
 * Turns head moves into an SVG or PNG picture with cairo. WritePreview checks the file name,
 * gathers the end points of the moves to be shown into an Extent, and builds from it a Frame,
 * which fixes the picture's size and the mapping from bits. Draw paints through that mapping. The
 * extent must be complete before the surface is created, since the surface takes its size from the
 * frame.
 */
#include "host/preview.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel {

namespace {

using krxsim::HeadMove;
using krxsim::MoveKind;

// The first point replaces the zeros, so a job far from the origin does not stretch the box back
// to (0, 0).
struct Extent {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool empty = true;
  void Add(double x, double y) {
    if (empty) {
      min_x = max_x = x;
      min_y = max_y = y;
      empty = false;
      return;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

bool Drawn(const HeadMove& move, const PreviewOptions& options) {
  return move.kind != MoveKind::kJump || options.show_jumps;
}

// Only text is lowered, so suffix must be lower case: "A.PNG" ends in ".png".
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Maps bits to the picture: the extent's longer side becomes kPreviewSize.
struct Frame {
  Extent extent;
  double scale = 1;
  double width = 2 * kPreviewMargin, height = 2 * kPreviewMargin;

  // An extent of 2000 by 1000 bits gives scale 0.5 and a picture of 1040 by 540. Without moves
  // only the margins remain, 40 by 40; a single point has span 0 and keeps scale 1, avoiding a
  // division by zero.
  explicit Frame(const Extent& e) : extent(e) {
    if (e.empty) return;
    double span = std::max(e.max_x - e.min_x, e.max_y - e.min_y);
    scale = span > 0 ? kPreviewSize / span : 1;
    width = std::ceil((e.max_x - e.min_x) * scale + 2 * kPreviewMargin);
    height = std::ceil((e.max_y - e.min_y) * scale + 2 * kPreviewMargin);
  }
  double X(double x) const { return kPreviewMargin + (x - extent.min_x) * scale; }
  double Y(double y) const { return height - kPreviewMargin - (y - extent.min_y) * scale; }
};

void Draw(cairo_t* cr, const std::vector<HeadMove>& moves, const Frame& frame,
          const PreviewOptions& options) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1.5);
  if (options.show_jumps) {
    const double dash[] = {4, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.45, 0.65, 0.95);
    for (const HeadMove& m : moves) {
      if (m.kind != MoveKind::kJump) continue;
      cairo_move_to(cr, frame.X(m.x0), frame.Y(m.y0));
      cairo_line_to(cr, frame.X(m.x1), frame.Y(m.y1));
    }
    cairo_stroke(cr);
    // The dash stays set in the context and would carry over to the strokes below.
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  // Marks come second so that they cover raster lines. Each stroke clears the path, so the next
  // kind starts empty in its own colour.
  for (MoveKind kind : {MoveKind::kRaster, MoveKind::kMark}) {
    if (kind == MoveKind::kRaster) {
      cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    } else {
      cairo_set_source_rgb(cr, 0, 0, 0);
    }
    for (const HeadMove& m : moves) {
      if (m.kind != kind) continue;
      cairo_move_to(cr, frame.X(m.x0), frame.Y(m.y0));
      cairo_line_to(cr, frame.X(m.x1), frame.Y(m.y1));
    }
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, 0.8, 0, 0);
  for (const HeadMove& m : moves) {
    if (m.kind != MoveKind::kDot) continue;
    // Without a new sub-path, cairo_arc would add a line from the previous dot to this one.
    cairo_new_sub_path(cr);
    cairo_arc(cr, frame.X(m.x1), frame.Y(m.y1), 1.5, 0, 2 * M_PI);
  }
  cairo_fill(cr);
}

}  // namespace

bool WritePreview(const std::vector<HeadMove>& moves, const std::string& path,
                  const PreviewOptions& options, std::string* error) {
  bool svg = EndsWith(path, ".svg");
  if (!svg && !EndsWith(path, ".png")) {
    *error = "a preview file name must end in .svg or .png: " + path;
    return false;
  }
  Extent extent;
  for (const HeadMove& m : moves) {
    if (!Drawn(m, options)) continue;
    extent.Add(m.x0, m.y0);
    extent.Add(m.x1, m.y1);
  }
  Frame frame(extent);

  cairo_surface_t* surface =
      svg ? cairo_svg_surface_create(path.c_str(), frame.width, frame.height)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(frame.width), int(frame.height));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(
      surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot create the preview " + path + ": " +
             cairo_status_to_string(cairo_surface_status(surface));
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  Draw(cr, moves, frame, options);
  // Cairo keeps an error in the context, so one check covers the whole drawing, before the context
  // is destroyed.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && !svg) {
    status = cairo_surface_write_to_png(surface, path.c_str());
  }
  // Finishing completes the SVG output, so a write error may show only in the surface status read
  // afterwards. The PNG is saved before this, while the surface can still be used.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write the preview " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace vantrel
