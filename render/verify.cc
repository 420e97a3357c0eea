#include "render/verify.h"

#include <ZXing/ReadBarcode.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "render/symbol_finder.h"

namespace vantrel {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Pixels across the spot: enough to resolve a gap between lines as wide as the spot.
constexpr double kPixelsPerSpot = 2.5;
// The largest picture read, in pixels, and its longest side (cairo's limit is 32767); a larger
// part is drawn coarser.
constexpr double kMaxPixels = 48e6;
constexpr double kMaxSide = 32000;
// White around the part, for the quiet zones a reader needs.
constexpr double kQuietMm = 3;
// The white kept around a candidate when it is straightened, in its modules: a linear symbol's
// quiet zone is at most 12 narrow elements wide (EAN's left one), a DataMatrix's one module.
constexpr double kLinearQuiet = 12;
constexpr double kMatrixQuiet = 3;
// An EAN or UPC add-on stands 7 to 12 modules right of its main symbol, and is up to 47 wide.
constexpr double kAddOnReach = 12 + 47 + 4;
// Unreadable candidates closer than this part of the larger one's size are one area: a symbol
// marked in stripes falls apart into rows of stripes.
constexpr double kJoinUnreadable = 0.15;

Box Grow(const Box& b, double by) {
  return {b.min_x - by, b.min_y - by, b.max_x + by, b.max_y + by};
}

bool Overlap(const Box& a, const Box& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

Box Join(const Box& a, const Box& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

GreyView InkOf(const RasterCanvas& canvas) {
  cairo_surface_t* s = canvas.surface();
  return {cairo_image_surface_get_data(s), canvas.width(), canvas.height(),
          cairo_image_surface_get_stride(s)};
}

// The field's rectangle around a frame of the picture.
Box FieldBox(const RasterCanvas& canvas, const Frame& f) {
  Box b;
  for (int k = 0; k < 4; ++k) {
    double px, py;
    f.ToPicture((k & 1 ? 0.5 : -0.5) * f.width, (k & 2 ? 0.5 : -0.5) * f.height, &px, &py);
    Point p = canvas.ToMillimetres(px, py);
    b = k == 0 ? Box{p.x, p.y, p.x, p.y} : Join(b, Box{p.x, p.y, p.x, p.y});
  }
  return b;
}

// One candidate as the reader took it.
struct Attempt {
  Candidate candidate;
  GreyPicture upright;
  double margin_x = 0, margin_y = 0;
  bool read = false, reversed = false, consumed = false;
  std::string symbology, text;
  // An EAN or UPC with its add-on is graded as its main symbol, and reported as both.
  std::string graded_text;
  Frame shown;
};

void Straighten(const GreyView& ink, Attempt* a) {
  const Candidate& c = a->candidate;
  if (c.shape == SymbolShape::kLinear) {
    a->margin_x = kLinearQuiet * c.module + 4;
    a->margin_y = 0.05 * c.frame.height + 2;
  } else {
    a->margin_x = a->margin_y = kMatrixQuiet * c.module + 2;
  }
  a->upright = UprightLuminance(ink, c.frame, a->margin_x, a->margin_y);
}

void Decode(Attempt* a, ZXing::EanAddOnSymbol add_on) {
  // A pixel at least half covered is marked: the seams where two strokes meet, each covering
  // part of a pixel, and gaps far below the spot are not gaps to a reader, and would be to
  // zxing-cpp's local thresholds.
  GreyPicture u = a->upright;
  for (uint8_t& p : u.pixels) p = p > 127 ? 255 : 0;
  ZXing::ImageView view(u.pixels.data(), u.width, u.height, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  bool linear = a->candidate.shape == SymbolShape::kLinear;
  hints.setFormats(linear ? ZXing::BarcodeFormat::LinearCodes : ZXing::BarcodeFormat::DataMatrix);
  hints.setTryHarder(true);
  // Straightened, a linear symbol's bars stand upright; it may read either way along them.
  hints.setTryRotate(!linear);
  hints.setEanAddOnSymbol(add_on);
  hints.setReturnCodabarStartEnd(true);
  // One symbol a candidate: zxing-cpp 1.4 asserts when it compares the results of a search for
  // several linear symbols.
  ZXing::Result r = ZXing::ReadBarcode(view, hints);
  a->read = r.isValid();
  if (!a->read) return;
  a->symbology = ZXing::ToString(r.format());
  a->text = a->graded_text = r.text();
  // zxing-cpp reads an add-on after a space.
  if (r.format() == ZXing::BarcodeFormat::EAN13 || r.format() == ZXing::BarcodeFormat::UPCA ||
      r.format() == ZXing::BarcodeFormat::EAN8) {
    a->graded_text = a->text.substr(0, a->text.find(' '));
  }
  a->shown = a->candidate.frame;
  a->reversed = linear && std::abs(r.orientation()) > 90;
}

bool Parallel(const Frame& a, const Frame& b) {
  double turn = std::fmod(std::fabs(a.angle - b.angle), kPi);
  return std::min(turn, kPi - turn) < 4 * kPi / 180;
}

// Where a point of the picture lies in a frame: along its width and up, from its centre.
void InFrame(const Frame& f, double px, double py, double* u, double* v) {
  double c = std::cos(f.angle), s = std::sin(f.angle), dx = px - f.cx, dy = py - f.cy;
  *u = dx * c + dy * s, *v = dx * s - dy * c;
}

// An EAN or UPC read without the add-on that stands beside it: read again with it.
void JoinAddOn(const GreyView& ink, Attempt* main, std::vector<Attempt>* all) {
  const Frame& f = main->candidate.frame;
  double m = main->candidate.module;
  for (Attempt& other : *all) {
    if (other.read || other.consumed || other.candidate.shape != SymbolShape::kLinear ||
        !Parallel(f, other.candidate.frame)) {
      continue;
    }
    double u, v;
    InFrame(f, other.candidate.frame.cx, other.candidate.frame.cy, &u, &v);
    if (std::fabs(v) > f.height / 2 || std::fabs(u) < f.width / 2 ||
        std::fabs(u) > f.width / 2 + kAddOnReach * m) {
      continue;
    }
    // The frame around both, in the main symbol's axes.
    double u0 = -f.width / 2, u1 = f.width / 2, v0 = -f.height / 2, v1 = f.height / 2;
    const Frame& o = other.candidate.frame;
    for (int k = 0; k < 4; ++k) {
      double px, py, cu, cv;
      o.ToPicture((k & 1 ? 0.5 : -0.5) * o.width, (k & 2 ? 0.5 : -0.5) * o.height, &px, &py);
      InFrame(f, px, py, &cu, &cv);
      u0 = std::min(u0, cu), u1 = std::max(u1, cu), v0 = std::min(v0, cv), v1 = std::max(v1, cv);
    }
    Attempt joined;
    joined.candidate = main->candidate;
    Frame& j = joined.candidate.frame;
    f.ToPicture((u0 + u1) / 2, (v0 + v1) / 2, &j.cx, &j.cy);
    j.width = u1 - u0, j.height = v1 - v0;
    Straighten(ink, &joined);
    Decode(&joined, ZXing::EanAddOnSymbol::Require);
    if (!joined.read) continue;
    main->text = joined.text;
    main->shown = j;
    other.consumed = true;
    return;
  }
}

GreyPicture Mirrored(const GreyPicture& in) {
  GreyPicture out = in;
  for (int y = 0; y < in.height; ++y) {
    std::reverse(out.pixels.begin() + long(y) * in.width,
                 out.pixels.begin() + long(y + 1) * in.width);
  }
  return out;
}

SymbolGrade Grade(const Attempt& a) {
  const Frame& f = a.candidate.frame;
  double x0 = (a.upright.width - f.width) / 2, y0 = (a.upright.height - f.height) / 2;
  if (a.candidate.shape == SymbolShape::kMatrix) {
    MatrixLayout l{x0, y0, x0 + f.width, y0 + f.height, a.candidate.module, true};
    return GradeMatrix(a.upright.view(), l);
  }
  LinearLayout l{x0,          y0,           x0 + f.width, y0 + f.height, a.candidate.module,
                 a.symbology, a.graded_text};
  if (!a.reversed) return GradeLinear(a.upright.view(), l);
  return GradeLinear(Mirrored(a.upright).view(), l);
}

ReadSymbol Report(const RasterCanvas& canvas, const Attempt& a) {
  const Frame& f = a.shown;
  ReadSymbol s;
  s.symbology = a.symbology;
  s.text = a.text;
  s.box = FieldBox(canvas, f);
  s.centre = canvas.ToMillimetres(f.cx, f.cy);
  s.width = f.width / canvas.scale(), s.height = f.height / canvas.scale();
  double turn = f.angle + (a.reversed ? kPi : 0);
  Point ahead = canvas.ToMillimetres(f.cx + std::cos(turn), f.cy + std::sin(turn));
  double degrees = std::atan2(ahead.y - s.centre.y, ahead.x - s.centre.x) * 180 / kPi;
  degrees = std::round(degrees * 10) / 10;
  s.angle = degrees < 0 ? degrees + 360 : degrees >= 360 ? degrees - 360 : degrees;
  if (s.angle == 0) s.angle = 0;  // not -0
  s.grade = Grade(a);
  return s;
}

// The unreadable candidates as areas of the field: those near each other joined, none where a
// symbol was read.
std::vector<Box> UnreadableAreas(const RasterCanvas& canvas, const std::vector<Attempt>& all) {
  std::vector<Box> read, areas;
  for (const Attempt& a : all) {
    if (a.read) read.push_back(FieldBox(canvas, a.shown));
  }
  for (const Attempt& a : all) {
    if (a.read || a.consumed) continue;
    Box b = FieldBox(canvas, a.candidate.frame);
    Point c{(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2};
    bool within = std::any_of(read.begin(), read.end(), [&](const Box& r) {
      return c.x >= r.min_x && c.x <= r.max_x && c.y >= r.min_y && c.y <= r.max_y;
    });
    if (!within) areas.push_back(b);
  }
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < areas.size() && !joined; ++i) {
      for (size_t j = i + 1; j < areas.size() && !joined; ++j) {
        double reach = kJoinUnreadable * std::max({areas[i].width(), areas[i].height(),
                                                   areas[j].width(), areas[j].height()});
        if (!Overlap(Grow(areas[i], reach), areas[j])) continue;
        areas[i] = Join(areas[i], areas[j]);
        areas.erase(areas.begin() + long(j));
        joined = true;
      }
    }
  }
  std::sort(areas.begin(), areas.end(), [](const Box& a, const Box& b) {
    return a.min_x < b.min_x || (a.min_x == b.min_x && a.min_y < b.min_y);
  });
  return areas;
}

}  // namespace

std::unique_ptr<RasterCanvas> DrawForReading(MoveSpool* spool, const VerifyOptions& o,
                                             DrawResult* result, std::string* error) {
  Box box = Grow(ToMillimetres(spool->marked_extent(), o.calibration), o.spot_mm);
  double scale = kPixelsPerSpot / o.spot_mm;
  double area = (box.width() + 2 * kQuietMm) * (box.height() + 2 * kQuietMm);
  if (area * scale * scale > kMaxPixels) scale = std::sqrt(kMaxPixels / area);
  scale = std::min(
      {scale, kMaxSide / (box.width() + 2 * kQuietMm), kMaxSide / (box.height() + 2 * kQuietMm)});
  auto canvas = std::make_unique<RasterCanvas>(box, scale, kQuietMm * scale, false);
  *result = DrawResult::kFailed;
  if (!canvas->Ok(error)) return nullptr;
  DrawOptions draw{o.spot_mm, false, false, o.cancel};
  *result = DrawMoves(spool, o.calibration, draw, canvas.get(), error);
  if (*result != DrawResult::kDrawn) return nullptr;
  canvas->Flush();
  if (canvas->Ok(error)) return canvas;
  *result = DrawResult::kFailed;
  return nullptr;
}

DrawResult VerifyMarks(MoveSpool* spool, const VerifyOptions& o, Verification* out,
                       std::string* error) {
  *out = Verification{};
  if (spool->marked_extent().empty) return DrawResult::kDrawn;
  DrawResult result;
  std::unique_ptr<RasterCanvas> drawn = DrawForReading(spool, o, &result, error);
  if (drawn == nullptr) return result;
  const RasterCanvas& canvas = *drawn;
  out->pixel_mm = 1 / canvas.scale();
  GreyView ink = InkOf(canvas);
  std::vector<Attempt> attempts;
  for (const Candidate& c : FindSymbolCandidates(ink)) {
    if (o.cancel != nullptr && o.cancel->load()) return DrawResult::kCancelled;
    Attempt a;
    a.candidate = c;
    Straighten(ink, &a);
    Decode(&a, ZXing::EanAddOnSymbol::Read);
    attempts.push_back(std::move(a));
  }
  for (Attempt& a : attempts) {
    bool add_on = a.symbology == "EAN-13" || a.symbology == "UPC-A" || a.symbology == "EAN-8";
    if (a.read && add_on) JoinAddOn(ink, &a, &attempts);
  }
  for (const Attempt& a : attempts) {
    if (a.read) out->symbols.push_back(Report(canvas, a));
  }
  std::sort(out->symbols.begin(), out->symbols.end(), [](const ReadSymbol& a, const ReadSymbol& b) {
    return a.box.min_x < b.box.min_x || (a.box.min_x == b.box.min_x && a.box.min_y < b.box.min_y);
  });
  out->unreadable = UnreadableAreas(canvas, attempts);
  return DrawResult::kDrawn;
}

namespace {

nlohmann::json BoxJson(const Box& b) {
  return {{"x", b.min_x}, {"y", b.min_y}, {"width", b.width()}, {"height", b.height()}};
}

nlohmann::json SymbolJson(const ReadSymbol& s) {
  nlohmann::json parameters = nlohmann::json::object();
  for (const GradedParameter& p : s.grade.parameters) {
    parameters[p.name] = {{"value", p.value}, {"grade", std::string(1, GradeLetter(p.grade))}};
  }
  return {{"symbology", s.symbology},
          {"text", s.text},
          {"position", {{"x", s.centre.x}, {"y", s.centre.y}}},
          {"size", {{"width", s.width}, {"height", s.height}}},
          {"box", BoxJson(s.box)},
          {"angle", s.angle},
          {"grade", std::string(1, GradeLetter(s.grade.grade))},
          {"grade_value", std::round(s.grade.grade * 10) / 10},
          {"parameters", parameters}};
}

}  // namespace

int ReportVerification(const Verification& v, const ReportOptions& o, std::FILE* out,
                       std::FILE* problems) {
  nlohmann::json list = nlohmann::json::array();
  for (const ReadSymbol& s : v.symbols) {
    if (o.json) {
      list.push_back(SymbolJson(s));
      continue;
    }
    std::fprintf(out, "%s \"%s\" at %.2f,%.2f mm, %.2f x %.2f mm, angle %.1f, grade %c (%.1f)\n",
                 s.symbology.c_str(), s.text.c_str(), s.box.min_x, s.box.min_y, s.box.width(),
                 s.box.height(), s.angle, GradeLetter(s.grade.grade), s.grade.grade);
  }
  for (const Box& b : v.unreadable) {
    if (o.json) {
      list.push_back({{"symbology", nullptr},
                      {"text", nullptr},
                      {"box", BoxJson(b)},
                      {"grade", "F"},
                      {"unreadable", true}});
      continue;
    }
    std::fprintf(out,
                 "unreadable: nothing read in the marked area at %.2f,%.2f mm, %.2f x %.2f mm\n",
                 b.min_x, b.min_y, b.width(), b.height());
  }
  if (o.json) {
    std::string text = list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
  }
  std::FILE* say = o.json ? problems : out;
  int status = 0;
  for (const std::string& text : o.expect) {
    bool read = std::any_of(v.symbols.begin(), v.symbols.end(),
                            [&](const ReadSymbol& s) { return s.text == text; });
    if (!read) {
      std::fprintf(say, "not read: \"%s\"\n", text.c_str());
      status = 1;
    }
  }
  if (o.min_grade >= 0) {
    for (const ReadSymbol& s : v.symbols) {
      if (s.grade.grade >= o.min_grade - 1e-9) continue;
      std::fprintf(say, "below grade %c: %s \"%s\" grades %c (%.1f)\n", GradeLetter(o.min_grade),
                   s.symbology.c_str(), s.text.c_str(), GradeLetter(s.grade.grade), s.grade.grade);
      status = 1;
    }
    if (!v.unreadable.empty()) {
      std::fprintf(say, "below grade %c: %zu unreadable area(s)\n", GradeLetter(o.min_grade),
                   v.unreadable.size());
      status = 1;
    }
    // A symbol too damaged to be found at all must not pass for a good one.
    if (v.symbols.empty()) {
      std::fprintf(say, "below grade %c: no symbol read\n", GradeLetter(o.min_grade));
      status = 1;
    }
  }
  return status;
}

}  // namespace vantrel
