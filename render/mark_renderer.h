// The one drawing of what the virtual scan head marked, for previews and for verify: every mark
// and raster line is a stroke as wide as the beam's spot, a dot a round spot, a wobbled mark the
// circling path the beam really takes, in millimetres of the field with y upward. What draws
// the strokes (a raster, an SVG stream) is a Canvas.
#ifndef VANTREL_RENDER_MARK_RENDERER_H_
#define VANTREL_RENDER_MARK_RENDERER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/coverage_mask.h"
#include "render/move_spool.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vantrel {

constexpr double kDefaultSpotMm = 0.03;

struct Calibration {
  double bits_per_mm_x = 500, bits_per_mm_y = 500;
  double X(double bits) const { return bits / bits_per_mm_x; }
  double Y(double bits) const { return bits / bits_per_mm_y; }
};

// A rectangle in millimetres.
struct Box {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  double width() const { return max_x - min_x; }
  double height() const { return max_y - min_y; }
};

// The field's extent in millimetres: the whole 16-bit coordinate range.
Box FieldBox(const Calibration& calibration);
Box ToMillimetres(const Extent& bits, const Calibration& calibration);

struct Point {
  double x, y;
};

enum class Ink { kMark, kRaster, kDot, kJump, kField };

// Where the strokes go. Marks, raster lines and dots come with their width in millimetres;
// jumps and the field's outline are thin lines the canvas chooses.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Stroke(Ink ink, const Point* points, size_t count, double width) = 0;
  virtual void Spot(Ink ink, Point at, double diameter) = 0;
  // How dark the raster strokes that follow mark: 255 black, lighter greys below.
  virtual void Shade(uint8_t level) = 0;
};

struct DrawOptions {
  double spot_mm = kDefaultSpotMm;
  bool jumps = false;
  bool field = false;  // the field's outline
  // Drawing stops when this becomes true (Ctrl-C).
  const std::atomic<bool>* cancel = nullptr;
  // Draw the moves as they are added to the spool (MoveSpool::Follow), not once all are.
  bool follow = false;
};

enum class DrawResult { kDrawn, kCancelled, kFailed };

// The outline of the whole field.
void DrawField(const Calibration& calibration, Canvas* canvas);

// Draws every move of spool on canvas; *error is set for kFailed.
DrawResult DrawMoves(MoveSpool* spool, const Calibration& calibration, const DrawOptions& options,
                     Canvas* canvas, std::string* error);

// A cairo image surface covering `box` at `scale` pixels a millimetre, with `margin` pixels
// around it, white, y upward. In colour the inks differ (marks black, raster lines grey, dots
// red, jumps dashed blue, the field's outline orange) and no stroke is thinner than a pixel; in
// grey every ink is black, drawn exactly at its width, the way a reader sees the part.
//
// In colour, marks, raster lines and dots are drawn by a coverage mask straight into the
// surface's pixels (a run of them as one shape, as cairo would stroke it as one path, to within
// the antialiasing's rounding); jumps and the outline go through cairo, and so does everything
// in grey, whose pixels verify reads.
//
// A picture can also be drawn band by band, each band a canvas of its own on some rows of the
// picture's surface: every band is given every stroke, strokes only the paths that reach its
// rows, and its pixels come out as the whole canvas would draw them, so bands can be drawn on
// threads of their own.
class RasterCanvas : public Canvas {
 public:
  RasterCanvas(const Box& box, double scale, double margin, bool colour);
  // A band: rows [first_row, first_row + rows) of whole's surface, with whole's geometry and
  // inks. whole must outlive it, and is not drawn on while bands are; after the bands, call
  // whole.BandsDrawn() before using whole.
  RasterCanvas(const RasterCanvas& whole, int first_row, int rows);
  ~RasterCanvas() override;
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;

  // False with *error set when the surface could not be made or drawn.
  bool Ok(std::string* error) const;
  void Stroke(Ink ink, const Point* points, size_t count, double width) override;
  void Spot(Ink ink, Point at, double diameter) override;
  void Shade(uint8_t level) override;
  // Draws what is waiting; call before using the surface.
  void Flush();
  // Tells cairo that bands have drawn on the surface.
  void BandsDrawn();

  int width() const { return width_; }
  int height() const { return height_; }
  double scale() const { return scale_; }
  Point ToPixels(Point mm) const;
  Point ToMillimetres(double px, double py) const;
  cairo_t* context() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

 private:
  void Select(Ink ink, double width);
  void StartMask(cairo_surface_t* whole);
  void MaskStroke(const Point* points, size_t count);
  void PaintMask();

  Box box_;
  double scale_, margin_;
  bool colour_;
  int width_ = 0, height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  Ink ink_ = Ink::kMark;
  double line_width_ = -1;
  uint8_t shade_ = 255, stroke_shade_ = 255;  // asked for, and of the path being built
  size_t pending_ = 0;  // segments in the path not yet stroked
  double pending_pixels_ = 0;  // and their length
  bool filling_ = false;
  double stroke_pixels_ = 1;  // the line width set for the path, in pixels

  // Colour strokes of marks, raster lines and dots: covered in mask_, painted in mask_rgb_ on
  // pixels_ (the whole picture's row 0) when the run ends.
  std::unique_ptr<CoverageMask> mask_;
  uint32_t* pixels_ = nullptr;
  bool masking_ = false;
  uint32_t mask_rgb_ = 0;

  // The path not yet stroked, in pixels, handed to cairo only when it reaches the rows drawn.
  struct PathStep {
    enum Kind : uint8_t { kMove, kLine, kSpot } kind;
    Point at;
    double radius;  // of a spot
  };
  void AddStep(PathStep::Kind kind, Point at, double radius);
  std::vector<PathStep> path_;
  double path_top_ = 0, path_bottom_ = 0;  // its rows, without the stroke's width
  int first_row_ = 0, end_row_ = 0;  // the rows this canvas draws
};

}  // namespace vantrel

#endif  // VANTREL_RENDER_MARK_RENDERER_H_
