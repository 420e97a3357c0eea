#include "artwork/dxf_vector_image.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

namespace vantrel {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Inserts nest at most this deep, so that a block that inserts itself ends.
constexpr int kMaxInsertDepth = 16;
// A curve is never cut into more pieces than this, whatever the tolerance.
constexpr int kMaxCurvePieces = 1 << 16;

// What a block insert does to the points of its block: p' = origin + R (S (p - base)).
struct Placement {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + b y + e, y' = c x + d y + f
  Point2 Apply(Point2 p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
  Placement Then(const Placement& outer) const {
    return {outer.a * a + outer.b * c, outer.a * b + outer.b * d,
            outer.c * a + outer.d * c, outer.c * b + outer.d * d,
            outer.a * e + outer.b * f + outer.e, outer.c * e + outer.d * f + outer.f};
  }
};

struct Insert {
  DL_InsertData data;
};

// The entities of model space or of one block.
struct Container {
  std::vector<DrawingPath> paths;
  std::vector<Insert> inserts;
  Point2 base{0, 0};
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
  return static_cast<int>(std::clamp(pieces, 1.0, double(kMaxCurvePieces)));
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
    if (off > tolerance && depth < 12) {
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

// Collects the drawing from dxflib's calls, in drawing units.
class DrawingReader : public DL_CreationAdapter {
 public:
  DrawingReader(const VectorImageOptions& options, double tolerance_units)
      : tolerance_(tolerance_units) {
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
    if (Take()) Add({{{data.x, data.y}}});
  }
  void addLine(const DL_LineData& data) override {
    EndPolyline();
    if (Take()) Add({{{data.x1, data.y1}, {data.x2, data.y2}}});
  }
  void addArc(const DL_ArcData& data) override {
    EndPolyline();
    if (!Take()) return;
    double start = data.angle1 * kPi / 180, end = data.angle2 * kPi / 180;
    while (end <= start) end += 2 * kPi;
    DrawingPath path;
    AppendArc(&path.points, {data.cx, data.cy}, data.radius, start, end - start, tolerance_, true);
    Add(std::move(path));
  }
  void addCircle(const DL_CircleData& data) override {
    EndPolyline();
    if (!Take()) return;
    DrawingPath path;
    AppendArc(&path.points, {data.cx, data.cy}, data.radius, 0, 2 * kPi, tolerance_, true);
    path.points.back() = path.points.front();
    Add(std::move(path));
  }
  void addEllipse(const DL_EllipseData& data) override {
    EndPolyline();
    if (!Take()) return;
    double start = data.angle1, end = data.angle2;
    while (end <= start) end += 2 * kPi;
    double major = std::hypot(data.mx, data.my);
    int pieces = ArcPieces(major, end - start, tolerance_);
    DrawingPath path;
    for (int i = 0; i <= pieces; ++i) {
      double t = start + (end - start) * i / pieces;
      double u = std::cos(t), v = std::sin(t) * data.ratio;
      path.points.push_back(
          {data.cx + data.mx * u - data.my * v, data.cy + data.my * u + data.mx * v});
    }
    Add(std::move(path));
  }
  void addPolyline(const DL_PolylineData& data) override {
    EndPolyline();
    if (!Take()) return;
    polyline_ = std::make_unique<PendingPolyline>();
    polyline_->closed = (data.flags & 1) != 0;
  }
  void addVertex(const DL_VertexData& data) override {
    if (polyline_ != nullptr) polyline_->vertices.push_back(data);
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
    if (spline_ != nullptr) spline_->fit.push_back({data.x, data.y});
  }
  void addInsert(const DL_InsertData& data) override {
    EndPolyline();
    if (Take()) current_->inserts.push_back({data});
  }
  // The entities that dxflib hands over in pieces (a POLYLINE and its VERTEX entities, the
  // vertices of an LWPOLYLINE, a SPLINE's points) end with the next entity, a SEQEND, the end of
  // a block, or here after the read. (dxflib's endSection comes after every entity.)
  void EndPolyline() {
    if (polyline_ != nullptr) {
      std::unique_ptr<PendingPolyline> done = std::move(polyline_);
      FinishPolyline(*done);
    }
    if (spline_ != nullptr) {
      std::unique_ptr<PendingSpline> done = std::move(spline_);
      FinishSpline(*done);
    }
  }

 private:
  struct PendingPolyline {
    bool closed = false;
    std::vector<DL_VertexData> vertices;
  };
  struct PendingSpline {
    int degree = 3;
    std::vector<double> knots;
    std::vector<DL_ControlPointData> control;
    std::vector<Point2> fit;
  };

  // The layer choice applies to model space; a block's entities come with its inserts.
  bool Take() {
    return layers_.empty() || current_ != &model_ ||
           layers_.count(Lower(getAttributes().getLayer())) > 0;
  }
  void Add(DrawingPath path) {
    if (!path.points.empty()) current_->paths.push_back(std::move(path));
  }

  void FinishPolyline(const PendingPolyline& p) {
    if (p.vertices.empty()) return;
    DrawingPath path;
    path.points.push_back({p.vertices[0].x, p.vertices[0].y});
    size_t segments = p.closed ? p.vertices.size() : p.vertices.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
      const DL_VertexData& from = p.vertices[i];
      const DL_VertexData& to = p.vertices[(i + 1) % p.vertices.size()];
      AppendBulge(&path.points, {from.x, from.y}, {to.x, to.y}, from.bulge, tolerance_);
    }
    Add(std::move(path));
  }

  void FinishSpline(const PendingSpline& s) {
    DrawingPath path;
    Spline spline(s.degree, s.knots, s.control);
    if (spline.Valid()) {
      spline.Flatten(&path.points, tolerance_);
    } else {
      path.points = s.fit;  // a spline given by its fit points alone: through them
    }
    Add(std::move(path));
  }

  double tolerance_;
  std::set<std::string> layers_;
  Container model_;
  std::map<std::string, Container> blocks_;
  Container* current_ = &model_;
  std::unique_ptr<PendingPolyline> polyline_;
  std::unique_ptr<PendingSpline> spline_;
};

// Placement of one insert's copy at column col, row row.
Placement PlacementOf(const DL_InsertData& insert, const Point2& base, int col, int row) {
  double angle = insert.angle * kPi / 180;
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

void Expand(const Container& container, const std::map<std::string, Container>& blocks,
            const Placement& placement, double scale, int depth, Drawing* drawing) {
  for (const DrawingPath& path : container.paths) {
    DrawingPath placed;
    for (Point2 p : path.points) {
      Point2 q = placement.Apply(p);
      placed.points.push_back({q.x * scale, q.y * scale});
    }
    drawing->paths.push_back(std::move(placed));
  }
  if (depth >= kMaxInsertDepth) return;
  for (const Insert& insert : container.inserts) {
    auto block = blocks.find(insert.data.name);
    if (block == blocks.end()) continue;
    int cols = std::clamp(insert.data.cols, 1, 1000), rows = std::clamp(insert.data.rows, 1, 1000);
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        Placement inner = PlacementOf(insert.data, block->second.base, col, row).Then(placement);
        Expand(block->second, blocks, inner, scale, depth + 1, drawing);
      }
    }
  }
}

// The group code / value pairs of the file: whether they are whole (codes are numbers, the file
// ends with EOF), the header's $INSUNITS, and the entity types of the ENTITIES and BLOCKS
// sections.
bool ScanGroups(const Bytes& bytes, int* insunits, std::map<std::string, int>* entities,
                std::string* error) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string code, value, section;
  bool in_section_name = false, ended = false, units_follow = false;
  for (int pair = 1; std::getline(in, code); ++pair) {
    if (!std::getline(in, value)) {
      *error = "the file ends inside group " + std::to_string(pair);
      return false;
    }
    auto trim = [](std::string& s) {
      s.erase(0, s.find_first_not_of(" \t\r"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
    };
    trim(code);
    trim(value);
    char* end = nullptr;
    long number = std::strtol(code.c_str(), &end, 10);
    if (code.empty() || *end != '\0') {
      *error = "group " + std::to_string(pair) + " has no group code (\"" + code.substr(0, 20) +
               "\")";
      return false;
    }
    if (in_section_name && number == 2) section = value;
    if (units_follow && number == 70) *insunits = std::atoi(value.c_str());
    units_follow = section == "HEADER" && ((number == 9 && value == "$INSUNITS") ||
                                           (units_follow && number != 9));
    in_section_name = number == 0 && value == "SECTION";
    if (number != 0) continue;
    if (value == "EOF") {
      ended = true;
      break;
    }
    if (value == "ENDSEC") section.clear();
    if ((section == "ENTITIES" || section == "BLOCKS") && value != "SECTION") ++(*entities)[value];
  }
  if (!ended) {
    *error = "the file ends before its EOF group (truncated?)";
    return false;
  }
  return true;
}

// The types that ReadDrawing marks, and those that only structure the file.
const std::set<std::string> kConverted = {"LINE", "POLYLINE", "LWPOLYLINE", "ARC", "CIRCLE",
                                          "ELLIPSE", "SPLINE", "POINT", "INSERT"};
const std::set<std::string> kStructure = {"BLOCK", "ENDBLK", "VERTEX", "SEQEND"};

double Distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

bool IsDxf(const Bytes& bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                        std::min<size_t>(bytes.size(), 64));
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '0') return false;
  return text.find("SECTION") != std::string_view::npos;
}

bool ReadDrawing(const Bytes& bytes, const VectorImageOptions& options, Drawing* drawing,
                 std::string* error) {
  std::map<std::string, int> entities;
  int insunits = 0;
  if (!ScanGroups(bytes, &insunits, &entities, error)) return false;
  for (const auto& [type, count] : entities) {
    if (!kConverted.count(type) && !kStructure.count(type))
      drawing->left_out.push_back({type, count});
  }
  double mm_per_unit = MillimetresPerUnit(insunits);
  DrawingReader reader(options, options.tolerance_mm / mm_per_unit);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  DL_Dxf dxf;
  if (!dxf.in(in, &reader)) {
    *error = "dxflib cannot read the drawing";
    return false;
  }
  reader.EndPolyline();
  Expand(reader.Model(), reader.Blocks(), Placement{}, mm_per_unit, 0, drawing);
  return true;
}

bool BuildVectorImage(const Drawing& drawing, const VectorImageOptions& options, Bytes* section,
                      std::string* error) {
  std::vector<const DrawingPath*> left;
  for (const DrawingPath& path : drawing.paths) {
    if (!path.points.empty()) left.push_back(&path);
  }
  if (left.empty()) {
    *error = "the drawing holds nothing to mark";
    return false;
  }
  VectorImageBuilder builder;
  Point2 at{0, 0};
  double scale = options.units_per_mm;
  while (!left.empty()) {
    // The nearest start or end of the paths still to mark.
    size_t best = 0;
    bool reversed = false;
    double nearest = INFINITY;
    for (size_t i = 0; i < left.size(); ++i) {
      double to_start = Distance(at, left[i]->points.front());
      double to_end = Distance(at, left[i]->points.back());
      if (to_start < nearest) nearest = to_start, best = i, reversed = false;
      if (to_end < nearest) nearest = to_end, best = i, reversed = true;
    }
    std::vector<Point2> points = left[best]->points;
    if (reversed) std::reverse(points.begin(), points.end());
    left[best] = left.back();
    left.pop_back();
    builder.Jump(float(points[0].x * scale), float(points[0].y * scale), 0.0f);
    if (points.size() == 1) builder.Dwell(static_cast<int32_t>(options.dot_time_us));
    for (size_t i = 1; i < points.size(); ++i) {
      builder.Mark(float(points[i].x * scale), float(points[i].y * scale), 0.0f);
    }
    at = points.back();
  }
  *section = builder.Data();
  return true;
}

}  // namespace vantrel
