#include "render/symbol_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vantrel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A bar: at least this many times as long as it is wide, filling at least this much of its
// rectangle (a bar hatched in stripes farther apart than the spot, joined at their ends, still
// counts: it looks like a bar to the finder, and then does not read).
constexpr double kBarElongation = 2.5;
constexpr double kBarFill = 0.25;
// A bar that fills this much of its rectangle is one bar, not bars joined by a mark across them.
constexpr double kSolidBar = 0.8;
// Bars join when they are parallel within this angle, overlap along their length by half the
// shorter one, and the space between them is at most this many times the narrower bar (every
// symbology's widest space is 4 modules; a quiet zone is 7 or more narrow bars, 10 for most).
constexpr double kParallel = 4 * kPi / 180;
constexpr double kSpaceToBar = 6;
// A linear symbol has at least this many bars (an EAN-2 add-on has 7), of one height: most of
// them within this part of the middle one's length. Its bars or its spaces come in at least
// two widths, this far apart: an even grating of stripes is a hatched fill, not a symbol.
constexpr size_t kMinBars = 6;
constexpr double kSameLength = 0.3;
constexpr double kMostBars = 0.75;
constexpr double kTwoWidths = 1.6;
// A finder: its solid sides are at least this much marked, its clock tracks alternate at least
// this many times, marked between these fractions, with runs regular within this spread.
constexpr double kSolid = 0.85;
constexpr int kMinClockRuns = 4;
constexpr double kClockLow = 0.2, kClockHigh = 0.8;
constexpr double kClockSpread = 0.35;

constexpr uint8_t kMarked = 128;

// One connected mark (8 neighbours).
struct Blob {
  size_t count = 0;
  double cx = 0, cy = 0;
  double angle = 0;              // the direction of its length, in [0, pi)
  double length = 0, width = 0;  // of the rectangle with the same second moments
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A row's marked pixels from x0 to x1 (both marked).
struct Run {
  int y, x0, x1;
};

// The sums of pixel centres (x + 0.5, y + 0.5) over a mark's pixels, and of their products.
struct Moments {
  double n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
  void Add(const Run& r) {
    double count = r.x1 - r.x0 + 1, cy = r.y + 0.5;
    // Sums over k = x0 .. x1 of k and k * k, in closed form.
    auto sum = [](double k) { return k * (k + 1) / 2; };
    auto squares = [](double k) { return k * (k + 1) * (2 * k + 1) / 6; };
    double sk = sum(r.x1) - sum(r.x0 - 1), skk = squares(r.x1) - squares(r.x0 - 1);
    double sx = sk + 0.5 * count;
    n += count, x += sx, y += count * cy;
    xx += skk + sk + 0.25 * count, yy += count * cy * cy, xy += cy * sx;
  }
};

// A blob's centre, direction and size from its moments.
void Measure(const Moments& m, Blob* b) {
  b->count = size_t(m.n);
  b->cx = m.x / m.n, b->cy = m.y / m.n;
  // A pixel is a unit square, not a point: its own spread is 1/12 each way.
  double xx = std::max(0.0, m.xx / m.n - b->cx * b->cx) + 1.0 / 12;
  double yy = std::max(0.0, m.yy / m.n - b->cy * b->cy) + 1.0 / 12;
  double xy = m.xy / m.n - b->cx * b->cy;
  double mean = (xx + yy) / 2, diff = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
  b->length = std::sqrt(12 * (mean + diff));
  b->width = std::sqrt(12 * std::max(mean - diff, 1.0 / 12));
  double a = 0.5 * std::atan2(2 * xy, xx - yy);
  b->angle = a < 0 ? a + kPi : a;
}

bool IsBar(const Blob& b) {
  return b.count >= 8 && b.length >= kBarElongation * b.width &&
         double(b.count) >= kBarFill * b.length * b.width;
}

struct Vec {
  double x, y;
};

double Cross(Vec o, Vec a, Vec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of a mark's outline: the outer corners of its runs' ends (in row order).
std::vector<Vec> Hull(const std::vector<Run>& runs, const std::vector<size_t>& mark) {
  std::vector<Vec> points;
  for (size_t i : mark) {
    const Run& r = runs[i];
    points.push_back({double(r.x0), double(r.y)});
    points.push_back({double(r.x0), double(r.y + 1)});
    points.push_back({double(r.x1 + 1), double(r.y)});
    points.push_back({double(r.x1 + 1), double(r.y + 1)});
  }
  std::sort(points.begin(), points.end(),
            [](Vec a, Vec c) { return a.x < c.x || (a.x == c.x && a.y < c.y); });
  std::vector<Vec> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k > 0 ? k - 1 : 0);
  return hull;
}

// The smallest rectangle around a convex hull: one of its sides lies on a side of the hull.
Frame SmallestRectangle(const std::vector<Vec>& hull) {
  Frame best;
  double best_area = -1;
  for (size_t i = 0; i < hull.size(); ++i) {
    Vec a = hull[i], b = hull[(i + 1) % hull.size()];
    double angle = std::atan2(b.y - a.y, b.x - a.x);
    double c = std::cos(angle), s = std::sin(angle);
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (Vec p : hull) {
      double u = p.x * c + p.y * s, v = -p.x * s + p.y * c;
      u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    double area = (u1 - u0) * (v1 - v0);
    if (best_area >= 0 && area >= best_area) continue;
    best_area = area;
    double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
    best.cx = um * c - vm * s, best.cy = um * s + vm * c;
    best.angle = angle, best.width = u1 - u0, best.height = v1 - v0;
  }
  return best;
}

// The frame turned by quarter turns counterclockwise as the picture is seen (y upward).
Frame Turned(Frame f, int quarters) {
  f.angle -= quarters * kPi / 2;
  if (quarters % 2 != 0) std::swap(f.width, f.height);
  return f;
}

struct Track {
  double marked = 0;  // the fraction of it marked
  int runs = 0;       // marked runs along it
  double spread = 1;  // of the distances between the runs' starts, against their mean
  double pitch = 0;   // their mean distance
};

// The marks along one side of a frame, `inset` pixels inside it. Sides counterclockwise from
// the bottom: 0 bottom, 1 right, 2 top, 3 left.
Track Side(const GreyView& ink, const Frame& f, int side, double inset) {
  double hw = f.width / 2, hh = f.height / 2;
  double len = side % 2 == 0 ? f.width : f.height;
  int steps = std::max(2, int(len - 2 * inset));
  Track t;
  std::vector<double> starts;
  bool prev = false;
  int marked = 0;
  for (int k = 0; k < steps; ++k) {
    double along = -len / 2 + inset + (len - 2 * inset) * (k + 0.5) / steps;
    double x = 0, y = 0;
    switch (side) {
      case 0:
        x = along, y = -hh + inset;
        break;
      case 1:
        x = hw - inset, y = along;
        break;
      case 2:
        x = -along, y = hh - inset;
        break;
      default:
        x = -hw + inset, y = -along;
        break;
    }
    double px, py;
    f.ToPicture(x, y, &px, &py);
    bool on = ink.Sample(px, py, 0) >= kMarked;
    marked += on;
    if (on && !prev) starts.push_back(k);
    prev = on;
  }
  t.marked = double(marked) / steps;
  t.runs = int(starts.size());
  if (starts.size() >= 3) {
    std::vector<double> d;
    for (size_t i = 1; i < starts.size(); ++i) d.push_back(starts[i] - starts[i - 1]);
    double mean = std::accumulate(d.begin(), d.end(), 0.0) / double(d.size());
    double var = 0;
    for (double x : d) var += (x - mean) * (x - mean);
    t.pitch = mean * (len - 2 * inset) / steps;
    t.spread = mean > 0 ? std::sqrt(var / double(d.size())) / mean : 1;
  }
  return t;
}

bool IsClock(const Track& t) {
  return t.runs >= kMinClockRuns && t.marked >= kClockLow && t.marked <= kClockHigh &&
         t.spread <= kClockSpread;
}

// The DataMatrix whose finder is the outline of this mark, turned so that its L lies left and
// bottom; false when the outline is no finder.
bool FindFinder(const GreyView& ink, const Frame& outline, Candidate* out) {
  double shorter = std::min(outline.width, outline.height);
  if (shorter < 8 || std::max(outline.width, outline.height) > 5 * shorter) return false;
  for (double inset : {1.0, 2.0, 3.0}) {
    if (inset * 8 > shorter) break;
    Track sides[4];
    for (int s = 0; s < 4; ++s) sides[s] = Side(ink, outline, s, inset);
    for (int s = 0; s < 4; ++s) {
      const Track &a = sides[s], &b = sides[(s + 1) % 4];
      const Track &c = sides[(s + 2) % 4], &d = sides[(s + 3) % 4];
      if (a.marked < kSolid || b.marked < kSolid || !IsClock(c) || !IsClock(d)) continue;
      out->shape = SymbolShape::kMatrix;
      // Solid bottom and left (sides 0 and 3) is the L upright; each side further round is a
      // quarter turn more.
      out->frame = Turned(outline, (s + 1) % 4);
      out->module = std::min(c.pitch, d.pitch) / 2;
      return true;
    }
  }
  return false;
}

// The edges a scan line across a frame crosses, `at` of its height from its middle, in pixels
// from its left side.
std::vector<double> Edges(const GreyView& ink, const Frame& f, double at) {
  std::vector<double> edges;
  bool prev = false;
  for (double u = 0; u <= f.width; u += 1) {
    double px, py;
    f.ToPicture(u - f.width / 2, at * f.height, &px, &py);
    bool on = ink.Sample(px, py, 0) >= kMarked;
    if (on != prev) edges.push_back(u);
    prev = on;
  }
  if (prev) edges.push_back(f.width);
  return edges;
}

// A linear symbol whose bars something joins into one mark (a scratch or a line across them):
// scan lines across the mark's outline, one way or the other, cross at least kMinBars bars in
// more than one width, at the same places on every line but where the joining mark crosses.
bool FindJoinedBars(const GreyView& ink, const Frame& outline, Candidate* out) {
  constexpr int kLines = 5;
  constexpr double kSameEdges = 0.6;
  constexpr double kLeastMarked = 0.25, kMostMarked = 0.75;
  for (int turn = 0; turn < 2; ++turn) {
    Frame f = Turned(outline, turn);
    std::vector<double> lines[kLines], bars;
    int good = 0, alike = 0;
    for (int k = 0; k < kLines; ++k) {
      std::vector<double>& e = lines[k];
      e = Edges(ink, f, -0.3 + 0.6 * k / (kLines - 1));
      double marked = 0;
      for (size_t i = 1; i < e.size(); i += 2)
        bars.push_back(e[i] - e[i - 1]), marked += e[i] - e[i - 1];
      good += e.size() / 2 >= kMinBars && marked >= kLeastMarked * f.width &&
              marked <= kMostMarked * f.width;
      if (k == 0) continue;
      size_t same = 0;
      for (double x : e) {
        same += std::any_of(lines[k - 1].begin(), lines[k - 1].end(),
                            [&](double o) { return std::fabs(o - x) <= 2; });
      }
      alike += double(same) >= kSameEdges * double(e.size());
    }
    if (good < kLines - 1 || alike < kLines - 2 || bars.size() < kMinBars) continue;
    std::sort(bars.begin(), bars.end());
    double narrow = bars[bars.size() / 10], wide = bars[bars.size() * 9 / 10];
    if (wide < kTwoWidths * narrow) continue;
    out->shape = SymbolShape::kLinear;
    out->frame = f;
    out->module = std::max(1.0, narrow);
    return true;
  }
  return false;
}

struct Groups {
  std::vector<int> parent;
  explicit Groups(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  int Find(int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  }
  void Join(int a, int b) { parent[size_t(Find(a))] = Find(b); }
};

bool SideBySide(const Blob& a, const Blob& b) {
  double turn = std::fabs(a.angle - b.angle);
  if (std::min(turn, kPi - turn) > kParallel) return false;
  double ux = std::cos(a.angle), uy = std::sin(a.angle);
  double dx = b.cx - a.cx, dy = b.cy - a.cy;
  double along = std::fabs(dx * ux + dy * uy), across = std::fabs(-dx * uy + dy * ux);
  double overlap = (a.length + b.length) / 2 - along;
  if (overlap < 0.5 * std::min(a.length, b.length)) return false;
  double space = across - (a.width + b.width) / 2;
  return space <= kSpaceToBar * std::min(a.width, b.width) + 1;
}

// Whether a row of bars looks like a linear symbol: bars of one height, in more than one width
// (or with spaces of more than one width).
bool LooksLinear(const std::vector<const Blob*>& bars) {
  if (bars.size() < kMinBars) return false;
  std::vector<double> lengths;
  for (const Blob* b : bars) lengths.push_back(b->length);
  std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
  double middle = lengths[lengths.size() / 2];
  size_t same = size_t(std::count_if(bars.begin(), bars.end(), [&](const Blob* b) {
    return std::fabs(b->length - middle) <= kSameLength * middle;
  }));
  if (double(same) < kMostBars * double(bars.size())) return false;
  auto [narrow, wide] = std::minmax_element(
      bars.begin(), bars.end(), [](const Blob* a, const Blob* b) { return a->width < b->width; });
  if ((*wide)->width >= kTwoWidths * (*narrow)->width) return true;
  // The spaces, across the bars in order.
  double c = std::cos(bars[0]->angle + kPi / 2), s = std::sin(bars[0]->angle + kPi / 2);
  std::vector<std::pair<double, double>> spans;
  for (const Blob* b : bars) {
    double u = b->cx * c + b->cy * s;
    spans.push_back({u - b->width / 2, u + b->width / 2});
  }
  std::sort(spans.begin(), spans.end());
  double least = 1e300, most = 0;
  for (size_t i = 1; i < spans.size(); ++i) {
    double gap = std::max(0.5, spans[i].first - spans[i - 1].second);
    least = std::min(least, gap), most = std::max(most, gap);
  }
  return most >= kTwoWidths * least;
}

// The frame around a row of bars: its width across them.
Candidate LinearCandidate(const std::vector<const Blob*>& bars) {
  double sc = 0, ss = 0;
  for (const Blob* b : bars)
    sc += b->length * std::cos(2 * b->angle), ss += b->length * std::sin(2 * b->angle);
  double along = 0.5 * std::atan2(ss, sc);
  Frame f;
  f.angle = along + kPi / 2;
  double c = std::cos(f.angle), s = std::sin(f.angle);
  // Positions across (u) and along (v) the bars, from the first bar's centre.
  double ox = bars[0]->cx, oy = bars[0]->cy;
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  std::vector<std::pair<double, double>> spans;  // each bar's first and last u
  double narrow = 1e300;
  for (const Blob* b : bars) {
    double u = (b->cx - ox) * c + (b->cy - oy) * s, v = (b->cx - ox) * s - (b->cy - oy) * c;
    u0 = std::min(u0, u - b->width / 2), u1 = std::max(u1, u + b->width / 2);
    v0 = std::min(v0, v - b->length / 2), v1 = std::max(v1, v + b->length / 2);
    spans.push_back({u - b->width / 2, u + b->width / 2});
    narrow = std::min(narrow, b->width);
  }
  std::sort(spans.begin(), spans.end());
  double space = 1e300;
  for (size_t i = 1; i < spans.size(); ++i) {
    double gap = spans[i].first - spans[i - 1].second;
    if (gap > 0) space = std::min(space, gap);
  }
  Candidate out;
  out.shape = SymbolShape::kLinear;
  double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
  f.cx = ox + um * c + vm * s, f.cy = oy + um * s - vm * c;
  f.width = u1 - u0, f.height = v1 - v0;
  out.frame = f;
  out.module = std::max(1.0, space < 1e300 ? (narrow + space) / 2 : narrow);
  return out;
}

bool Inside(const Frame& f, double px, double py) {
  double c = std::cos(f.angle), s = std::sin(f.angle);
  double dx = px - f.cx, dy = py - f.cy;
  return std::fabs(dx * c + dy * s) <= f.width / 2 && std::fabs(dx * s - dy * c) <= f.height / 2;
}

// The bars joined into rows of bars standing side by side.
std::vector<std::vector<const Blob*>> Rows(const std::vector<Blob>& bars) {
  std::vector<size_t> order(bars.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return bars[a].cx < bars[b].cx; });
  double reach = 0;
  for (const Blob& b : bars) reach = std::max(reach, b.length / 2 + (kSpaceToBar + 2) * b.width);
  Groups groups(bars.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const Blob& a = bars[order[i]];
    for (size_t j = i + 1; j < order.size() && bars[order[j]].cx - a.cx <= 2 * reach + 1; ++j) {
      if (SideBySide(a, bars[order[j]])) groups.Join(int(order[i]), int(order[j]));
    }
  }
  std::vector<std::vector<const Blob*>> members(bars.size());
  for (size_t i = 0; i < bars.size(); ++i) members[size_t(groups.Find(int(i)))].push_back(&bars[i]);
  std::vector<std::vector<const Blob*>> rows;
  for (auto& m : members) {
    if (!m.empty()) rows.push_back(std::move(m));
  }
  return rows;
}

// The marks of a picture: its bars, and the DataMatrix finders among the rest.
struct Marks {
  std::vector<Blob> bars;
  std::vector<Candidate> matrices;
  std::vector<Candidate> joined;  // rows of bars joined into one mark
};

// The marks of a picture, found from its rows' runs: runs of neighbouring rows that touch (or
// meet at a corner) are one mark. Memory grows with the runs, not the pixels.
Marks FindMarks(const GreyView& ink) {
  std::vector<Run> runs;
  std::vector<size_t> row_start(size_t(ink.height) + 1, 0);
  for (int y = 0; y < ink.height; ++y) {
    row_start[size_t(y)] = runs.size();
    for (int x = 0; x < ink.width;) {
      if (ink.at(x, y) < kMarked) {
        ++x;
        continue;
      }
      int start = x;
      while (x < ink.width && ink.at(x, y) >= kMarked) ++x;
      runs.push_back({y, start, x - 1});
    }
  }
  row_start[size_t(ink.height)] = runs.size();
  Groups groups(runs.size());
  for (int y = 1; y < ink.height; ++y) {
    size_t a = row_start[size_t(y - 1)], a_end = row_start[size_t(y)];
    size_t b = a_end, b_end = row_start[size_t(y) + 1];
    while (a < a_end && b < b_end) {
      const Run &up = runs[a], &down = runs[b];
      if (up.x0 <= down.x1 + 1 && down.x0 <= up.x1 + 1) groups.Join(int(a), int(b));
      // The run that ends first touches nothing further on.
      if (up.x1 < down.x1)
        ++a;
      else
        ++b;
    }
  }
  // Each mark's runs together, in row order.
  std::vector<std::pair<int, size_t>> order(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) order[i] = {groups.Find(int(i)), i};
  std::sort(order.begin(), order.end());
  Marks out;
  std::vector<size_t> mark;
  for (size_t i = 0; i < order.size();) {
    mark.clear();
    int root = order[i].first;
    for (; i < order.size() && order[i].first == root; ++i) mark.push_back(order[i].second);
    Moments m;
    Blob b;
    b.x0 = b.y0 = std::numeric_limits<int>::max(), b.x1 = b.y1 = -1;
    for (size_t r : mark) {
      m.Add(runs[r]);
      b.x0 = std::min(b.x0, runs[r].x0), b.x1 = std::max(b.x1, runs[r].x1);
      b.y0 = std::min(b.y0, runs[r].y), b.y1 = std::max(b.y1, runs[r].y);
    }
    Measure(m, &b);
    bool large = b.count >= 30 && b.x1 - b.x0 >= 7 && b.y1 - b.y0 >= 7;
    bool bar = IsBar(b);
    // A mark that fills its rectangle is a bar; one that does not may be bars joined by a
    // scratch, or a DataMatrix's L with the modules that touch it.
    if (bar && (!large || double(b.count) >= kSolidBar * b.length * b.width)) {
      out.bars.push_back(b);
      continue;
    }
    Candidate c;
    if (large) {
      Frame outline = SmallestRectangle(Hull(runs, mark));
      if (!bar && FindFinder(ink, outline, &c)) {
        out.matrices.push_back(c);
        continue;
      }
      if (FindJoinedBars(ink, outline, &c)) {
        out.joined.push_back(c);
        continue;
      }
    }
    if (bar) out.bars.push_back(b);
  }
  return out;
}

// Rows of even stripes (a fill hatched with lines farther apart than the spot) drawn again
// with each stripe as wide as the stripes' pitch, so that they close into the shapes they fill:
// a symbol marked in stripes becomes a symbol again. Empty when there are no such rows.
GreyPicture ClosedStripes(const std::vector<std::vector<const Blob*>>& rows, int width,
                          int height) {
  GreyPicture out;
  for (const auto& row : rows) {
    if (row.size() < 3 || LooksLinear(row)) continue;
    if (out.pixels.empty()) out = GreyPicture(width, height, 0);
    double c = std::cos(row[0]->angle + kPi / 2), s = std::sin(row[0]->angle + kPi / 2);
    std::vector<double> across;
    for (const Blob* b : row) across.push_back(b->cx * c + b->cy * s);
    std::sort(across.begin(), across.end());
    std::vector<double> steps;
    for (size_t i = 1; i < across.size(); ++i) steps.push_back(across[i] - across[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    double pitch = steps[steps.size() / 2];
    for (const Blob* b : row) {
      Frame f{b->cx, b->cy, b->angle, b->length, std::max(b->width, pitch + 1)};
      double reach = (f.width + f.height) / 2 + 1;
      for (int y = std::max(0, int(f.cy - reach)); y <= std::min(height - 1, int(f.cy + reach));
           ++y) {
        for (int x = std::max(0, int(f.cx - reach)); x <= std::min(width - 1, int(f.cx + reach));
             ++x) {
          if (Inside(f, x + 0.5, y + 0.5)) out.at(x, y) = 255;
        }
      }
    }
  }
  return out;
}

// The linear and matrix candidates of one picture, none inside another.
void Collect(const Marks& marks, const std::vector<std::vector<const Blob*>>& rows,
             std::vector<Candidate>* out) {
  auto add = [&](const Candidate& c) {
    bool within = std::any_of(out->begin(), out->end(), [&](const Candidate& o) {
      return Inside(o.frame, c.frame.cx, c.frame.cy) || Inside(c.frame, o.frame.cx, o.frame.cy);
    });
    if (!within) out->push_back(c);
  };
  // A DataMatrix first: a row of bars inside one is part of it.
  for (const Candidate& m : marks.matrices) add(m);
  for (const Candidate& j : marks.joined) add(j);
  for (const auto& row : rows) {
    if (LooksLinear(row)) add(LinearCandidate(row));
  }
}

}  // namespace

std::vector<Candidate> FindSymbolCandidates(const GreyView& ink) {
  std::vector<Candidate> out;
  Marks marks = FindMarks(ink);
  auto rows = Rows(marks.bars);
  Collect(marks, rows, &out);
  GreyPicture closed = ClosedStripes(rows, ink.width, ink.height);
  if (closed.pixels.empty()) return out;
  Marks again = FindMarks(closed.view());
  Collect(again, Rows(again.bars), &out);
  return out;
}

}  // namespace vantrel
