#include "render/symbol_grade.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantrel {

namespace {

// The grade of a value against the least value of A, B, C and D (or the most, for a value that
// is better smaller).
double Graded(double value, const double (&limits)[4], bool smaller_is_better = false) {
  for (int g = 0; g < 4; ++g) {
    if (smaller_is_better ? value <= limits[g] : value >= limits[g]) return 4 - g;
  }
  return 0;
}

constexpr double kContrastLimits[4] = {70, 55, 40, 20};  // 15416 and 15415
constexpr double kLinearModulationLimits[4] = {0.70, 0.60, 0.50, 0.40};
constexpr double kDefectLimits[4] = {0.15, 0.20, 0.25, 0.30};
constexpr double kDecodabilityLimits[4] = {0.62, 0.50, 0.37, 0.25};
constexpr double kMatrixModulationLimits[4] = {0.50, 0.40, 0.30, 0.20};
constexpr double kAxialLimits[4] = {0.06, 0.08, 0.10, 0.12};
constexpr double kGridLimits[4] = {0.38, 0.50, 0.63, 0.75};
constexpr int kScanLines = 10;
// The measuring aperture's diameter against the narrow element (or module).
constexpr double kAperture = 0.8;
// The quiet zone scanned beside a linear symbol, in narrow elements: the least any of them has
// (the right one of an EAN or UPC, where its add-on may follow). The decode of a scan line
// sees white beyond it.
constexpr double kQuietModules = 7;
constexpr double kDecodeQuiet = 12;

// Reflectance (0..100 %) at a point, averaged over a round aperture of `diameter` pixels.
double Reflectance(const GreyView& p, double x, double y, double diameter) {
  double r = std::max(0.5, diameter / 2);
  int reach = int(std::ceil(r));
  double sum = 0;
  int n = 0;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      if (dx * dx + dy * dy > r * r) continue;
      sum += p.at_or(int(std::floor(x)) + dx, int(std::floor(y)) + dy, 255);
      ++n;
    }
  }
  return n > 0 ? sum / n * 100 / 255 : 100;
}

// One scan line's profile and what 15416 measures on it.
struct Scan {
  std::vector<double> r;  // reflectance at each pixel along the line
  double rmax = 0, rmin = 0, gt = 0;
  std::vector<int> starts;    // first sample of each element; elements alternate from a space
  std::vector<double> edges;  // where the profile crosses the threshold, pixels
};

Scan Profile(const GreyView& p, const LinearLayout& l, double y) {
  Scan s;
  double quiet = kQuietModules * l.module;
  int from = std::max(0, int(l.x0 - quiet)), to = std::min(p.width, int(std::ceil(l.x1 + quiet)));
  for (int x = from; x < to; ++x) s.r.push_back(Reflectance(p, x + 0.5, y, kAperture * l.module));
  if (s.r.empty()) s.r.push_back(100);
  auto [lo, hi] = std::minmax_element(s.r.begin(), s.r.end());
  s.rmin = *lo, s.rmax = *hi, s.gt = (s.rmin + s.rmax) / 2;
  bool space = true;
  s.starts.push_back(0);
  for (size_t i = 0; i < s.r.size(); ++i) {
    bool now = s.r[i] >= s.gt;
    if (now == space) continue;
    space = now;
    s.starts.push_back(int(i));
    double a = s.r[i - 1], b = s.r[i];
    s.edges.push_back(double(i) - 1 + (s.gt - a) / (b - a));
  }
  return s;
}

// The element between starts[e] and the next start: a space (even e) or a bar.
std::pair<int, int> ElementSpan(const Scan& s, size_t e) {
  int end = e + 1 < s.starts.size() ? s.starts[e + 1] : int(s.r.size());
  return {s.starts[e], end};
}

// An element's reflectance non-uniformity: its deepest valley between two peaks (a space) or
// highest peak between two valleys (a bar).
double NonUniformity(const Scan& s, size_t e) {
  auto [a, b] = ElementSpan(s, e);
  bool space = e % 2 == 0;
  double worst = 0;
  // The running extreme from the left, and from the right, around each sample.
  std::vector<double> left(size_t(b - a)), right(size_t(b - a));
  for (int i = a; i < b; ++i) {
    double v = space ? s.r[size_t(i)] : -s.r[size_t(i)];
    left[size_t(i - a)] = i == a ? v : std::max(left[size_t(i - a - 1)], v);
  }
  for (int i = b - 1; i >= a; --i) {
    double v = space ? s.r[size_t(i)] : -s.r[size_t(i)];
    right[size_t(i - a)] = i == b - 1 ? v : std::max(right[size_t(i - a + 1)], v);
  }
  for (int i = a; i < b; ++i) {
    double v = space ? s.r[size_t(i)] : -s.r[size_t(i)];
    worst = std::max(worst, std::min(left[size_t(i - a)], right[size_t(i - a)]) - v);
  }
  return worst;
}

// The widths of the symbol's elements, from its first bar to its last, pixels.
std::vector<double> Widths(const Scan& s) {
  std::vector<double> w;
  for (size_t i = 1; i < s.edges.size(); ++i) w.push_back(s.edges[i] - s.edges[i - 1]);
  return w;
}

// Decodability of a character decoded by edge-to-similar-edge measurements: its `count`
// elements span `modules` modules; the sums of adjacent pairs against the thresholds halfway
// between whole modules.
double EdgeDecodability(const double* w, int count, int modules) {
  double total = std::accumulate(w, w + count, 0.0);
  double unit = total / modules, worst = 1;
  for (int i = 0; i + 1 < count; ++i) {
    double e = (w[i] + w[i + 1]) / unit;
    double off = std::fabs(e - std::round(e));  // 0 on a whole module, 0.5 on a threshold
    worst = std::min(worst, (0.5 - off) / 0.5);
  }
  return worst;
}

// Decodability of a character of narrow and wide elements: the widest narrow and narrowest wide
// against the threshold halfway between the narrow and wide means.
double TwoWidthDecodability(const double* w, int count) {
  std::vector<double> v(w, w + count);
  std::sort(v.begin(), v.end());
  size_t split = 1;  // the widest step between sorted widths parts narrow from wide
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] - v[i - 1] > v[split] - v[split - 1]) split = i;
  }
  double narrow = std::accumulate(v.begin(), v.begin() + long(split), 0.0) / double(split);
  double wide = std::accumulate(v.begin() + long(split), v.end(), 0.0) / double(v.size() - split);
  if (wide <= narrow) return 0;
  double rt = (narrow + wide) / 2, half = (wide - narrow) / 2;
  return std::max(0.0, std::min(rt - v[split - 1], v[split] - rt) / half);
}

// The symbol's decodability from its element widths, or -1 for a symbology not measured.
double Decodability(const std::string& symbology, const std::vector<double>& w) {
  double v = 1;
  int n = int(w.size());
  auto chars = [&](int first, int last, int size, int step, auto per_char) {
    for (int i = first; i + size <= last; i += step) v = std::min(v, per_char(&w[size_t(i)]));
  };
  if (symbology == "Code128") {
    if (n < 13 || (n - 7) % 6 != 0) return 0;
    chars(0, n - 1, 6, 6, [](const double* c) { return EdgeDecodability(c, 6, 11); });
  } else if (symbology == "EAN-13" || symbology == "UPC-A" || symbology == "EAN-8") {
    int main = symbology == "EAN-8" ? 43 : 59;
    if (n < main) return 0;
    int half = (main - 11) / 2;  // the elements of one half's characters
    chars(3, 3 + half, 4, 4, [](const double* c) { return EdgeDecodability(c, 4, 7); });
    chars(3 + half + 5, main - 3, 4, 4, [](const double* c) { return EdgeDecodability(c, 4, 7); });
  } else if (symbology == "Code39") {
    chars(0, n, 9, 10, [](const double* c) { return TwoWidthDecodability(c, 9); });
  } else if (symbology == "Codabar") {
    chars(0, n, 7, 8, [](const double* c) { return TwoWidthDecodability(c, 7); });
  } else if (symbology == "ITF") {
    // Start (4 narrow), pairs of digits (5 bars among 5 spaces), stop (wide, narrow, narrow).
    if (n < 17) return 0;
    for (int i = 4; i + 10 <= n - 3; i += 10) {
      double bars[5], spaces[5];
      for (int k = 0; k < 5; ++k)
        bars[k] = w[size_t(i + 2 * k)], spaces[k] = w[size_t(i + 2 * k + 1)];
      v = std::min({v, TwoWidthDecodability(bars, 5), TwoWidthDecodability(spaces, 5)});
    }
  } else {
    return -1;
  }
  return v;
}

// Whether one scan line, cut at its threshold, reads the symbol's text.
bool Decodes(const Scan& s, const LinearLayout& l) {
  constexpr int kRows = 4;
  int pad = int(std::ceil(kDecodeQuiet * l.module)), n = int(s.r.size()), w = n + 2 * pad;
  std::vector<uint8_t> row(size_t(w) * kRows, 255);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < n; ++x) row[size_t(y * w + pad + x)] = s.r[size_t(x)] >= s.gt ? 255 : 0;
  }
  ZXing::ImageView view(row.data(), w, kRows, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormatFromString(l.symbology));
  // An add-on is graded on its own, not with its main symbol.
  hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
  hints.setReturnCodabarStartEnd(true);
  hints.setTryRotate(false);
  hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
  ZXing::Result r = ZXing::ReadBarcode(view, hints);
  return r.isValid() && r.text() == l.text;
}

struct Sum {
  double value = 0, grade = 0;
};

}  // namespace

char GradeLetter(double grade) {
  return grade >= 3.5 ? 'A' : grade >= 2.5 ? 'B' : grade >= 1.5 ? 'C' : grade >= 0.5 ? 'D' : 'F';
}

SymbolGrade GradeLinear(const GreyView& picture, const LinearLayout& l) {
  const char* names[] = {"symbol_contrast", "min_reflectance", "min_edge_contrast",
                         "modulation",      "defects",         "decodability",
                         "decode"};
  constexpr int kCount = 7;
  Sum sums[kCount];
  double total = 0;
  int decodability_lines = 0;
  for (int k = 0; k < kScanLines; ++k) {
    double y = l.y0 + (l.y1 - l.y0) * (0.1 + 0.8 * (k + 0.5) / kScanLines);
    Scan s = Profile(picture, l, y);
    double sc = s.rmax - s.rmin;
    double ec = s.starts.size() > 1 ? 100 : 0, ern = 0;
    for (size_t e = 0; e < s.starts.size(); ++e) {
      ern = std::max(ern, NonUniformity(s, e));
      if (e + 1 == s.starts.size()) break;
      auto [a, b] = ElementSpan(s, e);
      auto [c, d] = ElementSpan(s, e + 1);
      auto [lo1, hi1] = std::minmax_element(s.r.begin() + a, s.r.begin() + b);
      auto [lo2, hi2] = std::minmax_element(s.r.begin() + c, s.r.begin() + d);
      ec = std::min(ec, e % 2 == 0 ? *hi1 - *lo2 : *hi2 - *lo1);
    }
    bool read = Decodes(s, l);
    double v = Decodability(l.symbology, Widths(s));
    double values[kCount] = {sc, s.rmin,          ec, sc > 0 ? ec / sc : 0, sc > 0 ? ern / sc : 1,
                             v,  read ? 1.0 : 0.0};
    double grades[kCount] = {Graded(sc, kContrastLimits),
                             s.rmin <= 0.5 * s.rmax ? 4.0 : 0.0,
                             ec >= 15 ? 4.0 : 0.0,
                             Graded(values[3], kLinearModulationLimits),
                             Graded(values[4], kDefectLimits, true),
                             v < 0 ? 4.0 : Graded(v, kDecodabilityLimits),
                             read ? 4.0 : 0.0};
    double line = 4;
    for (int i = 0; i < kCount; ++i) {
      line = std::min(line, grades[i]);
      if (i == 5 && v < 0) continue;
      sums[i].value += values[i], sums[i].grade += grades[i];
    }
    decodability_lines += v >= 0;
    total += line;
  }
  SymbolGrade out;
  out.grade = total / kScanLines;
  for (int i = 0; i < kCount; ++i) {
    int n = i == 5 ? decodability_lines : kScanLines;
    if (n == 0) continue;
    out.parameters.push_back({names[i], sums[i].value / n, sums[i].grade / n});
  }
  return out;
}

namespace {

// The marked runs along a line of the picture, from (x0, y0) to (x1, y1).
int MarkedRuns(const GreyView& p, double x0, double y0, double x1, double y1) {
  int steps = std::max(2, int(std::hypot(x1 - x0, y1 - y0)));
  int runs = 0;
  bool prev = false;
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps;
    bool on = p.Sample(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 255) < 128;
    runs += on && !prev;
    prev = on;
  }
  return runs;
}

// The module centres along a clock track, from `from` to `to` in `modules` steps: the middle of
// each run of one module the track shows (mark growth moves edges, not centres) where the even
// grid puts one, the even grid's where it shows none. `at` gives the reflectance at a position
// along the track. *worst is the largest distance of a shown centre from the even grid, in
// modules; *pitch the mean distance between the shown centres.
template <typename At>
std::vector<double> Centres(double from, double to, int modules, At at, double* worst,
                            double* pitch) {
  double step = (to - from) / modules;
  std::vector<double> edges, runs;
  double prev = at(from);
  for (double pos = from + 1; pos <= to; pos += 1) {
    double v = at(pos);
    if ((prev < 50) != (v < 50)) edges.push_back(pos - 1 + (50 - prev) / (v - prev));
    prev = v;
  }
  for (size_t i = 1; i < edges.size(); ++i) {
    double width = edges[i] - edges[i - 1];
    if (width > step / 2 && width < 1.5 * step) runs.push_back((edges[i] + edges[i - 1]) / 2);
  }
  std::vector<double> out(static_cast<size_t>(modules));
  int first = -1, last = -1;
  for (int k = 0; k < modules; ++k) {
    double ideal = from + (k + 0.5) * step;
    out[size_t(k)] = ideal;
    auto near = std::min_element(runs.begin(), runs.end(), [&](double a, double b) {
      return std::fabs(a - ideal) < std::fabs(b - ideal);
    });
    if (near == runs.end() || std::fabs(*near - ideal) > step / 2) continue;
    out[size_t(k)] = *near;
    *worst = std::max(*worst, std::fabs(*near - ideal) / step);
    if (first < 0) first = k;
    last = k;
  }
  *pitch = last > first ? (out[size_t(last)] - out[size_t(first)]) / (last - first) : step;
  return out;
}

}  // namespace

SymbolGrade GradeMatrix(const GreyView& picture, const MatrixLayout& l) {
  SymbolGrade out;
  // A clock track's first module is marked, every other one after it.
  double inset = l.module / 2;
  int columns =
      2 * MarkedRuns(picture, l.x0 + inset / 2, l.y0 + inset, l.x1 - inset / 2, l.y0 + inset);
  int rows =
      2 * MarkedRuns(picture, l.x1 - inset, l.y1 - inset / 2, l.x1 - inset, l.y0 + inset / 2);
  // ECC200 has 8 to 144 rows and 10 to 144 columns; clock tracks that count more are no grid.
  constexpr int kMostModules = 144;
  if (rows < 2 || columns < 2 || rows > kMostModules || columns > kMostModules) return out;
  // The grid as the clock tracks place it (the top one, and the right one from the top).
  double mx = (l.x1 - l.x0) / columns, my = (l.y1 - l.y0) / rows, grid = 0, px = 0, py = 0;
  std::vector<double> xs = Centres(
      l.x0, l.x1, columns, [&](double x) { return Reflectance(picture, x, l.y0 + my / 2, 1); },
      &grid, &px);
  std::vector<double> ys = Centres(
      l.y0, l.y1, rows, [&](double y) { return Reflectance(picture, l.x1 - mx / 2, y, 1); }, &grid,
      &py);
  double axial = std::fabs(px - py) / ((px + py) / 2);
  double aperture = kAperture * std::min(mx, my);
  // Row 0 is the top (the clock track), column 0 the left (the L).
  std::vector<double> r(size_t(rows) * size_t(columns));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      r[size_t(row * columns + col)] =
          Reflectance(picture, xs[size_t(col)], ys[size_t(row)], aperture);
    }
  }
  // The quiet zone: a ring of modules around the symbol.
  std::vector<double> quiet;
  for (int col = -1; col <= columns; ++col) {
    quiet.push_back(Reflectance(picture, l.x0 + (col + 0.5) * mx, l.y0 - 0.5 * my, aperture));
    quiet.push_back(Reflectance(picture, l.x0 + (col + 0.5) * mx, l.y1 + 0.5 * my, aperture));
  }
  for (int row = 0; row < rows; ++row) {
    quiet.push_back(Reflectance(picture, l.x0 - 0.5 * mx, l.y0 + (row + 0.5) * my, aperture));
    quiet.push_back(Reflectance(picture, l.x1 + 0.5 * mx, l.y0 + (row + 0.5) * my, aperture));
  }
  double rmax = std::max(*std::max_element(r.begin(), r.end()),
                         *std::max_element(quiet.begin(), quiet.end()));
  double rmin = std::min(*std::min_element(r.begin(), r.end()),
                         *std::min_element(quiet.begin(), quiet.end()));
  double sc = rmax - rmin, gt = (rmax + rmin) / 2;
  double modulation = 1;
  for (double v : r) modulation = std::min(modulation, sc > 0 ? 2 * std::fabs(v - gt) / sc : 0);

  // Fixed pattern: the L marked, the clock tracks alternating from the corner the L's arms
  // end at, the quiet zone clear; the worst segment's count of wrong modules.
  auto dark = [&](int row, int col) { return r[size_t(row * columns + col)] < gt; };
  int left = 0, bottom = 0, top = 0, right = 0, clear = 0;
  for (int row = 0; row < rows; ++row) {
    left += !dark(row, 0);
    right += dark(row, columns - 1) != ((rows - 1 - row) % 2 == 0);
  }
  for (int col = 0; col < columns; ++col) {
    bottom += !dark(rows - 1, col);
    top += dark(0, col) != (col % 2 == 0);
  }
  for (double v : quiet) clear += v < gt;
  int damage = std::max({left, bottom, top, right, clear});

  out.parameters = {
      {"symbol_contrast", sc, Graded(sc, kContrastLimits)},
      {"modulation", modulation, Graded(modulation, kMatrixModulationLimits)},
      {"axial_nonuniformity", axial, Graded(axial, kAxialLimits, true)},
      {"grid_nonuniformity", grid, Graded(grid, kGridLimits, true)},
      {"fixed_pattern_damage", double(damage), double(std::max(0, 4 - damage))},
      {"decode", l.decoded ? 1.0 : 0.0, l.decoded ? 4.0 : 0.0},
  };
  out.grade = 4;
  for (const GradedParameter& p : out.parameters) out.grade = std::min(out.grade, p.grade);
  return out;
}

}  // namespace vantrel
