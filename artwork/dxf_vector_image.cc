#include "artwork/dxf_vector_image.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <variant>

namespace vantrel {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Inserts nest at most this deep, so that a block that inserts itself ends.
constexpr int kMaxInsertDepth = 16;
// A curve is never cut into more pieces than this, whatever the tolerance.
constexpr int kMaxCurvePieces = 1 << 16;
constexpr double kTwoPi = 2 * kPi;

// What a block insert does to the points of its block: p' = origin + R (S (p - base)).
struct Placement {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + b y + e, y' = c x + d y + f
  Point2 Apply(Point2 p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
  // The most that the placement stretches a length: its linear part's largest singular value.
  double Stretch() const {
    double s = (a * a + b * b + c * c + d * d) / 2, det = a * d - b * c;
    return std::sqrt(s + std::sqrt(std::max(0.0, s * s - det * det)));
  }
  Placement Then(const Placement& outer) const {
    return {outer.a * a + outer.b * c, outer.a * b + outer.b * d,
            outer.c * a + outer.d * c, outer.c * b + outer.d * d,
            outer.a * e + outer.b * f + outer.e, outer.c * e + outer.d * f + outer.f};
  }
};


std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number of pieces that keep a circular arc of radius r and sweep (radians) within the
// chord tolerance.
int ArcPieces(double radius, double sweep, double tolerance) {
  if (!(radius > tolerance)) return 1;
  double step = 2.0 * std::acos(1.0 - tolerance / radius);
  double pieces = std::ceil(std::fabs(sweep) / step);
  if (!(pieces >= 1)) return 1;  // NaN too
  return static_cast<int>(std::min(pieces, double(kMaxCurvePieces)));
}

void AppendArc(std::vector<Point2>* out, Point2 centre, double radius, double start, double sweep,
               double tolerance, bool include_start) {
  int pieces = ArcPieces(radius, sweep, tolerance);
  for (int i = include_start ? 0 : 1; i <= pieces; ++i) {
    double t = start + sweep * i / pieces;
    out->push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
  }
}

// The arc of a polyline segment with a bulge (the tangent of a quarter of its included angle,
// positive counter-clockwise), from p to q; q is appended, p is not.
void AppendBulge(std::vector<Point2>* out, Point2 p, Point2 q, double bulge, double tolerance) {
  double chord = std::hypot(q.x - p.x, q.y - p.y);
  if (bulge == 0 || chord == 0) {
    out->push_back(q);
    return;
  }
  double angle = 4.0 * std::atan(bulge);  // signed included angle
  double radius = chord / (2.0 * std::sin(std::fabs(angle) / 2.0));
  // The centre lies off the chord's midpoint, to the left for a counter-clockwise bulge.
  double offset = radius * std::cos(std::fabs(angle) / 2.0) * (bulge > 0 ? 1 : -1);
  if (std::fabs(angle) > kPi) offset = -offset;
  Point2 mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
  Point2 left{-(q.y - p.y) / chord, (q.x - p.x) / chord};
  Point2 centre{mid.x + left.x * offset, mid.y + left.y * offset};
  double start = std::atan2(p.y - centre.y, p.x - centre.x);
  AppendArc(out, centre, radius, start, angle, tolerance, false);
  out->back() = q;  // exactly the vertex, not its rounded image
}

// A NURBS curve, evaluated by de Boor's algorithm on homogeneous points.
class Spline {
 public:
  Spline(int degree, std::vector<double> knots, std::vector<DL_ControlPointData> control)
      : degree_(degree), knots_(std::move(knots)), control_(std::move(control)) {}

  bool Valid() const {
    size_t n = control_.size();
    return degree_ >= 1 && n > size_t(degree_) && knots_.size() == n + degree_ + 1;
  }
  double First() const { return knots_[degree_]; }
  double Last() const { return knots_[control_.size()]; }

  Point2 At(double t) const {
    size_t n = control_.size();
    size_t span = degree_;
    while (span + 1 < n && knots_[span + 1] <= t) ++span;
    struct H { double x, y, w; };
    std::vector<H> d(degree_ + 1);
    for (int j = 0; j <= degree_; ++j) {
      const DL_ControlPointData& c = control_[span - degree_ + j];
      double w = c.w > 0 ? c.w : 1.0;
      d[j] = {c.x * w, c.y * w, w};
    }
    for (int r = 1; r <= degree_; ++r) {
      for (int j = degree_; j >= r; --j) {
        size_t i = span - degree_ + j;
        double denominator = knots_[i + degree_ - r + 1] - knots_[i];
        double alpha = denominator == 0 ? 0 : (t - knots_[i]) / denominator;
        d[j] = {(1 - alpha) * d[j - 1].x + alpha * d[j].x,
                (1 - alpha) * d[j - 1].y + alpha * d[j].y,
                (1 - alpha) * d[j - 1].w + alpha * d[j].w};
      }
    }
    return {d[degree_].x / d[degree_].w, d[degree_].y / d[degree_].w};
  }

  // Points along the curve, each chord within tolerance of the curve at its middle.
  void Flatten(std::vector<Point2>* out, double tolerance) const {
    int spans = std::max<int>(1, int(control_.size()) - degree_);
    int pieces = std::min(kMaxCurvePieces, 8 * spans);
    double first = First(), last = Last();
    out->push_back(At(first));
    for (int i = 0; i < pieces; ++i) {
      double t0 = first + (last - first) * i / pieces,
             t1 = first + (last - first) * (i + 1) / pieces;
      Subdivide(out, t0, At(t0), t1, At(t1), tolerance, 0);
    }
  }

 private:
  void Subdivide(std::vector<Point2>* out, double t0, Point2 p0, double t1, Point2 p1,
                 double tolerance, int depth) const {
    double tm = (t0 + t1) / 2;
    Point2 pm = At(tm);
    double dx = p1.x - p0.x, dy = p1.y - p0.y, length = std::hypot(dx, dy);
    double off = length > 0 ? std::fabs((pm.x - p0.x) * dy - (pm.y - p0.y) * dx) / length
                            : std::hypot(pm.x - p0.x, pm.y - p0.y);
    // The cap keeps a hostile curve (thousands of spans, each at full depth) bounded.
    if (off > tolerance && depth < 12 && out->size() < 4 * size_t{kMaxCurvePieces}) {
      Subdivide(out, t0, p0, tm, pm, tolerance, depth + 1);
      Subdivide(out, tm, pm, t1, p1, tolerance, depth + 1);
    } else {
      out->push_back(p1);
    }
  }

  int degree_;
  std::vector<double> knots_;
  std::vector<DL_ControlPointData> control_;
};

// Millimetres in one drawing unit, from $INSUNITS.
double MillimetresPerUnit(int insunits) {
  switch (insunits) {
    case 1: return 25.4;           // inches
    case 2: return 304.8;          // feet
    case 5: return 10.0;           // centimetres
    case 6: return 1000.0;         // metres
    case 8: return 25.4e-6;        // microinches
    case 9: return 0.0254;         // mils
    case 10: return 914.4;         // yards
    case 13: return 0.001;         // microns
    case 14: return 100.0;         // decimetres
    default: return 1.0;           // millimetres, or no units given
  }
}

// An angle brought within a few turns of zero; an angle of 1e30 would otherwise never be
// reached by adding turns. Angles that are already near are left exactly as they are.
double NearAngle(double angle, double turn) {
  return std::fabs(angle) <= 2 * turn ? angle : std::fmod(angle, turn);
}

// The sweep from start to end, counter-clockwise, above 0 and at most a turn.
double Sweep(double start, double end) {
  while (end <= start) end += kTwoPi;
  return end - start;
}

// The shapes as the file gives them, flattened only when their placement is known, so that the
// chord tolerance holds where the shape is marked.
struct Vertex {
  Point2 p;
  double bulge;
};
struct PolylineShape {
  std::vector<Vertex> vertices;  // a LINE has two, a POINT one
  bool closed = false;
};
struct ArcShape {
  Point2 centre;
  double radius, start, sweep;
  bool circle;
};
struct EllipseShape {
  Point2 centre, major;
  double ratio, start, sweep;
};
using Shape = std::variant<PolylineShape, ArcShape, EllipseShape, Spline>;

DrawingPath Flatten(const Shape& shape, double tolerance) {
  DrawingPath path;
  std::vector<Point2>& out = path.points;
  if (const auto* p = std::get_if<PolylineShape>(&shape)) {
    out.push_back(p->vertices[0].p);
    size_t n = p->vertices.size(), segments = p->closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      const Vertex& from = p->vertices[i];
      AppendBulge(&out, from.p, p->vertices[(i + 1) % n].p, from.bulge, tolerance);
    }
  } else if (const auto* a = std::get_if<ArcShape>(&shape)) {
    AppendArc(&out, a->centre, a->radius, a->start, a->sweep, tolerance, true);
    if (a->circle) out.back() = out.front();
  } else if (const auto* e = std::get_if<EllipseShape>(&shape)) {
    double major = std::hypot(e->major.x, e->major.y);
    int pieces = ArcPieces(major, e->sweep, tolerance);
    for (int i = 0; i <= pieces; ++i) {
      double t = e->start + e->sweep * i / pieces;
      double u = std::cos(t), v = std::sin(t) * e->ratio;
      out.push_back({e->centre.x + e->major.x * u - e->major.y * v,
                     e->centre.y + e->major.y * u + e->major.x * v});
    }
  } else {
    std::get<Spline>(shape).Flatten(&out, tolerance);
  }
  return path;
}

// The entities of model space or of one block, and their flattening at the tolerance that was
// last asked (the copies of an array share one).
struct Container {
  std::vector<Shape> shapes;
  std::vector<DL_InsertData> inserts;
  Point2 base{0, 0};
  double flat_tolerance = -1;
  std::vector<DrawingPath> flat;
};

// Collects the drawing from dxflib's calls, in drawing units.
class DrawingReader : public DL_CreationAdapter {
 public:
  explicit DrawingReader(const VectorImageOptions& options) {
    for (const std::string& layer : options.layers) layers_.insert(Lower(layer));
  }

  Container& Model() { return model_; }
  std::map<std::string, Container>& Blocks() { return blocks_; }
  void addBlock(const DL_BlockData& data) override {
    EndPolyline();
    current_ = &blocks_[data.name];
    current_->base = {data.bpx, data.bpy};
  }
  void endBlock() override {
    EndPolyline();
    current_ = &model_;
  }
  void addPoint(const DL_PointData& data) override {
    EndPolyline();
    if (Take()) Add(PolylineShape{{{{data.x, data.y}, 0}}});
  }
  void addLine(const DL_LineData& data) override {
    EndPolyline();
    if (Take()) Add(PolylineShape{{{{data.x1, data.y1}, 0}, {{data.x2, data.y2}, 0}}});
  }
  void addArc(const DL_ArcData& data) override {
    EndPolyline();
    if (!Take()) return;
    double start = NearAngle(data.angle1, 360) * kPi / 180,
           end = NearAngle(data.angle2, 360) * kPi / 180;
    Add(ArcShape{{data.cx, data.cy}, data.radius, start, Sweep(start, end), false});
  }
  void addCircle(const DL_CircleData& data) override {
    EndPolyline();
    if (Take()) Add(ArcShape{{data.cx, data.cy}, data.radius, 0, kTwoPi, true});
  }
  void addEllipse(const DL_EllipseData& data) override {
    EndPolyline();
    if (!Take()) return;
    double start = NearAngle(data.angle1, kTwoPi), end = NearAngle(data.angle2, kTwoPi);
    Add(EllipseShape{{data.cx, data.cy}, {data.mx, data.my}, data.ratio, start,
                     Sweep(start, end)});
  }
  void addPolyline(const DL_PolylineData& data) override {
    EndPolyline();
    if (!Take()) return;
    polyline_ = std::make_unique<PolylineShape>();
    polyline_->closed = (data.flags & 1) != 0;
  }
  void addVertex(const DL_VertexData& data) override {
    if (polyline_ != nullptr) polyline_->vertices.push_back({{data.x, data.y}, data.bulge});
  }
  void endSequence() override { EndPolyline(); }
  void addSpline(const DL_SplineData& data) override {
    EndPolyline();
    spline_ = Take() ? std::make_unique<PendingSpline>() : nullptr;
    if (spline_ != nullptr) spline_->degree = int(data.degree);
  }
  void addControlPoint(const DL_ControlPointData& data) override {
    if (spline_ != nullptr) spline_->control.push_back(data);
  }
  void addKnot(const DL_KnotData& data) override {
    if (spline_ != nullptr) spline_->knots.push_back(data.k);
  }
  void addFitPoint(const DL_FitPointData& data) override {
    if (spline_ != nullptr) spline_->fit.vertices.push_back({{data.x, data.y}, 0});
  }
  void addInsert(const DL_InsertData& data) override {
    EndPolyline();
    if (Take()) current_->inserts.push_back(data);
  }
  // The entities that dxflib hands over in pieces (a POLYLINE and its VERTEX entities, the
  // vertices of an LWPOLYLINE, a SPLINE's points) end with the next entity, a SEQEND, the end of
  // a block, or here after the read. (dxflib's endSection comes after every entity.)
  void EndPolyline() {
    if (polyline_ != nullptr) {
      std::unique_ptr<PolylineShape> done = std::move(polyline_);
      if (!done->vertices.empty()) Add(std::move(*done));
    }
    if (spline_ != nullptr) {
      std::unique_ptr<PendingSpline> done = std::move(spline_);
      Spline spline(done->degree, std::move(done->knots), std::move(done->control));
      if (spline.Valid()) {
        Add(std::move(spline));
      } else if (!done->fit.vertices.empty()) {
        Add(std::move(done->fit));  // a spline given by its fit points alone: through them
      }
    }
  }

 private:
  struct PendingSpline {
    int degree = 3;
    std::vector<double> knots;
    std::vector<DL_ControlPointData> control;
    PolylineShape fit;
  };

  // The layer choice applies to model space; a block's entities come with its inserts.
  bool Take() {
    return layers_.empty() || current_ != &model_ ||
           layers_.count(Lower(getAttributes().getLayer())) > 0;
  }
  void Add(Shape shape) { current_->shapes.push_back(std::move(shape)); }

  std::set<std::string> layers_;
  Container model_;
  std::map<std::string, Container> blocks_;
  Container* current_ = &model_;
  std::unique_ptr<PolylineShape> polyline_;
  std::unique_ptr<PendingSpline> spline_;
};

// Placement of one insert's copy at column col, row row.
Placement PlacementOf(const DL_InsertData& insert, const Point2& base, int col, int row) {
  double angle = NearAngle(insert.angle, 360) * kPi / 180;
  double cos_a = std::cos(angle), sin_a = std::sin(angle);
  double sx = insert.sx == 0 ? 1 : insert.sx, sy = insert.sy == 0 ? 1 : insert.sy;
  // Array copies step along the insert's rotated axes.
  double ox = insert.ipx + cos_a * col * insert.colSp - sin_a * row * insert.rowSp;
  double oy = insert.ipy + sin_a * col * insert.colSp + cos_a * row * insert.rowSp;
  Placement p;
  p.a = cos_a * sx;
  p.b = -sin_a * sy;
  p.c = sin_a * sx;
  p.d = cos_a * sy;
  p.e = ox - (p.a * base.x + p.b * base.y);
  p.f = oy - (p.c * base.x + p.d * base.y);
  return p;
}

// Expands model space and the inserts under it into the drawing's paths, in millimetres times
// `scale`, each container flattened at the tolerance that its placement asks, within the limits
// of points and copies.
class Expander {
 public:
  Expander(std::map<std::string, Container>* blocks, const VectorImageOptions& options,
           double scale, Drawing* drawing)
      : blocks_(blocks), options_(options), scale_(scale), drawing_(drawing) {}

  bool Expand(Container* container, const Placement& placement, int depth) {
    if (!Place(container, placement)) return false;
    for (const DL_InsertData& insert : container->inserts) {
      auto block = blocks_->find(insert.name);
      if (block == blocks_->end()) continue;
      if (depth >= kMaxInsertDepth) {
        return Fail("inserts nest deeper than " + std::to_string(kMaxInsertDepth) +
                    " blocks (does a block insert itself?)");
      }
      int cols = std::max(insert.cols, 1), rows = std::max(insert.rows, 1);
      for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
          if (++copies_ > kMaxBlockCopies) {
            return Fail("the inserts make more than " + std::to_string(kMaxBlockCopies) +
                        " copies of blocks");
          }
          if (copies_ % 1024 == 0 && Cancelled()) return false;
          Placement inner = PlacementOf(insert, block->second.base, col, row).Then(placement);
          if (!Expand(&block->second, inner, depth + 1)) return false;
        }
      }
    }
    return true;
  }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  // Whether the import is to end here (with the error set).
  bool Cancelled() {
    if (options_.cancel == nullptr || !options_.cancel->load()) return false;
    Fail("the import was stopped");
    return true;
  }
  bool TooMany(size_t points) {
    if (points <= kMaxDrawingPoints) return false;
    Fail("the drawing makes more than " + std::to_string(kMaxDrawingPoints) +
         " points (a coarser --dxf-tolerance or a smaller scale makes fewer)");
    return true;
  }

  // Flattens the container where the placement puts it and adds its paths.
  bool Place(Container* container, const Placement& placement) {
    if (container->shapes.empty()) return true;
    double tolerance = options_.tolerance_mm / (placement.Stretch() * scale_);
    if (!(tolerance > 0)) tolerance = options_.tolerance_mm;  // a degenerate placement
    if (tolerance != container->flat_tolerance) {
      container->flat.clear();
      container->flat_tolerance = tolerance;
      size_t flat_points = 0;
      for (const Shape& shape : container->shapes) {
        container->flat.push_back(Flatten(shape, tolerance));
        flat_points += container->flat.back().points.size();
        if (TooMany(points_ + flat_points) || Cancelled()) return false;
      }
    }
    for (const DrawingPath& path : container->flat) {
      points_ += path.points.size();
      if (TooMany(points_)) return false;
      DrawingPath placed;
      placed.points.reserve(path.points.size());
      for (Point2 p : path.points) {
        Point2 q = placement.Apply(p);
        placed.points.push_back({q.x * scale_, q.y * scale_});
      }
      drawing_->paths.push_back(std::move(placed));
    }
    return true;
  }

  std::map<std::string, Container>* blocks_;
  const VectorImageOptions& options_;
  double scale_;
  Drawing* drawing_;
  size_t points_ = 0, copies_ = 0;
  std::string error_;
};

// The types that ReadDrawing marks, and those that only structure the file.
const std::set<std::string> kConverted = {"LINE", "POLYLINE", "LWPOLYLINE", "ARC", "CIRCLE",
                                          "ELLIPSE", "SPLINE", "POINT", "INSERT"};
const std::set<std::string> kStructure = {"BLOCK", "ENDBLK", "VERTEX", "SEQEND"};

// The scale that fits the drawing's extents (millimetres) within fit (millimetres).
bool FitScale(const Drawing& drawing, std::array<double, 2> fit, double* scale,
              std::string* error) {
  double low_x = INFINITY, high_x = -INFINITY, low_y = INFINITY, high_y = -INFINITY;
  for (const DrawingPath& path : drawing.paths) {
    for (Point2 p : path.points) {
      low_x = std::min(low_x, p.x), high_x = std::max(high_x, p.x);
      low_y = std::min(low_y, p.y), high_y = std::max(high_y, p.y);
    }
  }
  double width = high_x - low_x, height = high_y - low_y;
  *scale = std::min(width > 0 ? fit[0] / width : INFINITY, height > 0 ? fit[1] / height : INFINITY);
  if (!std::isfinite(*scale) || !(*scale > 0)) {
    *error = "the drawing has no extent to fit";
    return false;
  }
  return true;
}

// A coordinate in job units; an offset of 0 leaves it exactly as it is (-0 included).
double Offset(double v, double offset) { return offset == 0 ? v : v + offset; }

}  // namespace

bool ReadDrawing(const Bytes& bytes, const VectorImageOptions& options, Drawing* drawing,
                 std::string* error) {
  DxfGroups groups;
  if (!ReadDxfGroups(bytes, &groups, error)) return false;
  for (const auto& [type, count] : groups.entities) {
    if (!kConverted.count(type) && !kStructure.count(type))
      drawing->left_out.push_back({type, count});
  }
  DrawingReader reader(options);
  {
    std::istringstream in(std::move(groups.text));
    DL_Dxf dxf;
    if (!dxf.in(in, &reader)) {
      *error = "dxflib cannot read the drawing";
      return false;
    }
  }
  reader.EndPolyline();
  if (options.cancel != nullptr && options.cancel->load()) {
    *error = "the import was stopped";
    return false;
  }
  double scale = MillimetresPerUnit(groups.insunits) * options.scale;
  if (options.fit) {
    Drawing unscaled;
    Expander first(&reader.Blocks(), options, MillimetresPerUnit(groups.insunits), &unscaled);
    if (!first.Expand(&reader.Model(), Placement{}, 0)) {
      *error = first.Error();
      return false;
    }
    double fit_scale;
    std::array<double, 2> fit_mm{(*options.fit)[0] / options.units_per_mm,
                                 (*options.fit)[1] / options.units_per_mm};
    if (!FitScale(unscaled, fit_mm, &fit_scale, error)) return false;
    scale = MillimetresPerUnit(groups.insunits) * fit_scale;
  }
  Expander expander(&reader.Blocks(), options, scale, drawing);
  if (!expander.Expand(&reader.Model(), Placement{}, 0)) {
    *error = expander.Error();
    return false;
  }
  return true;
}

bool BuildVectorImage(const Drawing& drawing, const VectorImageOptions& options, Bytes* section,
                      std::string* error) {
  double scale = options.units_per_mm;
  for (const DrawingPath& path : drawing.paths) {
    for (Point2 p : path.points) {
      double x = Offset(p.x * scale, options.position[0]),
             y = Offset(p.y * scale, options.position[1]);
      if (!(std::fabs(x) <= kMaxImageCoordinate && std::fabs(y) <= kMaxImageCoordinate)) {
        char where[96];
        std::snprintf(where, sizeof where, "(%.6g, %.6g)", x, y);
        *error = std::string("a point lies at ") + where + " job units, past the largest, " +
                 "1e6 (are the drawing's units or scale right?)";
        return false;
      }
    }
  }
  std::vector<PathVisit> order = OrderNearestFirst(drawing.paths, {0, 0}, options.cancel);
  if (options.cancel != nullptr && options.cancel->load()) {
    *error = "the import was stopped";
    return false;
  }
  if (order.empty()) {
    *error = "the drawing holds nothing to mark";
    return false;
  }
  VectorImageBuilder builder;
  for (const PathVisit& visit : order) {
    std::vector<Point2> points = drawing.paths[visit.path].points;
    if (visit.reversed) std::reverse(points.begin(), points.end());
    auto x = [&](Point2 p) { return float(Offset(p.x * scale, options.position[0])); };
    auto y = [&](Point2 p) { return float(Offset(p.y * scale, options.position[1])); };
    builder.Jump(x(points[0]), y(points[0]), 0.0f);
    if (points.size() == 1) builder.Dwell(static_cast<int32_t>(options.dot_time_us));
    for (size_t i = 1; i < points.size(); ++i) builder.Mark(x(points[i]), y(points[i]), 0.0f);
  }
  *section = builder.Data();
  return true;
}

}  // namespace vantrel
