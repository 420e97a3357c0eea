// The emitters against the marking field: what is marked lies on the design's own lines, checked
// against a clip found here by another method (bisection along the segment).
#include "engine/stream/field_clip.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/stream/coordinates.h"
#include "engine/stream/motion.h"
#include "engine/stream/stream_test_support.h"

namespace vantrel {
namespace {

using FieldClipTest = StreamTest;

struct Point {
  double x, y;
};

struct Piece {
  Point from, to;
};

bool InsideField(Point p) {
  return p.x >= -32768 && p.x <= 32767 && p.y >= -32768 && p.y <= 32767;
}

Point At(Point a, Point b, long double t) {
  return {static_cast<double>(a.x + (static_cast<long double>(b.x) - a.x) * t),
          static_cast<double>(a.y + (static_cast<long double>(b.y) - a.y) * t)};
}

// The part of a -> b inside the field: a sample inside, then bisection of both of its ends.
std::optional<Piece> ExpectedPiece(Point a, Point b) {
  constexpr int kSamples = 1 << 16;
  std::optional<long double> inside;
  for (int i = 0; i <= kSamples && !inside; ++i) {
    if (InsideField(At(a, b, static_cast<long double>(i) / kSamples))) inside = i * 1.0L / kSamples;
  }
  if (!inside) return std::nullopt;
  auto edge = [&](long double in, long double out) {
    if (InsideField(At(a, b, out))) return out;
    for (int i = 0; i < 200; ++i) {
      long double mid = (in + out) / 2;
      (InsideField(At(a, b, mid)) ? in : out) = mid;
    }
    return in;
  };
  return Piece{At(a, b, edge(*inside, 0)), At(a, b, edge(*inside, 1))};
}

double Length(const Piece& p) { return std::hypot(p.to.x - p.from.x, p.to.y - p.from.y); }

// The marks among the records, each from the position before it.
std::vector<Piece> Marks(const std::vector<CommandRecord>& records, Point start) {
  std::vector<Piece> marks;
  Point at = start;
  for (const CommandRecord& r : records) {
    Point next{double(r.x), double(r.y)};
    if (r.code == kCmdMark) marks.push_back({at, next});
    if (r.code == kCmdMark || r.code == kCmdJump) at = next;
  }
  return marks;
}

TEST_F(FieldClipTest, AMarkIsCutToThePartOfItsOwnSegmentInsideTheField) {
  struct Case {
    const char* name;
    Point from, to;
  };
  const Case cases[] = {
      {"inside to inside", {-1000, 5}, {2000, 300}},
      {"inside to beyond x", {0, 0}, {40000, 8000}},
      {"inside to beyond y", {100, -200}, {-9000, -50000}},
      {"beyond x to inside", {-50000, 1000}, {100, 200}},
      {"beyond y to inside", {3000, 45000}, {0, 0}},
      {"beyond to beyond, crossing", {-50000, -10000}, {50000, 20000}},
      {"beyond to beyond, crossing both axes", {50000, -60000}, {-50000, 60000}},
      {"beyond to beyond through two corners", {-40000, -40000}, {40000, 40000}},
      {"beyond to beyond, vertical", {100, -50000}, {100, 50000}},
      {"beyond to beyond, missing", {-50000, 40000}, {40000, 50000}},
      {"beyond to beyond, missing by a corner", {-45000, 30000}, {-25000, 50000}},
      {"along the top edge", {-40000, 32767}, {40000, 32767}},
      {"touching a corner only", {-40000, 25535}, {-25535, 40000}},
      {"ending on the edge", {0, 0}, {32767, 100}},
      {"ending within a bit beyond the edge", {0, 0}, {32767.5, 100}},
      {"far beyond to inside", {-3e9, 2e9}, {10, 20}},
  };
  for (const Case& c : cases) {
    SetUp();
    JumpTo2D(static_cast<float>(c.from.x), static_cast<float>(c.from.y));
    std::vector<CommandRecord> before = Waiting();
    Point start{double(context().CurrentX), double(context().CurrentY)};
    uint64_t clipped = ClippedMoves();
    MarkTo2D(static_cast<float>(c.to.x), static_cast<float>(c.to.y));
    std::vector<CommandRecord> all = Waiting();
    std::vector<CommandRecord> after(all.begin() + static_cast<std::ptrdiff_t>(before.size()),
                                     all.end());
    std::vector<Piece> marks = Marks(after, start);
    std::optional<Piece> expected = ExpectedPiece(c.from, c.to);
    bool changed = !TruncatesIntoField(float(c.from.x), float(c.from.y)) ||
                   !TruncatesIntoField(float(c.to.x), float(c.to.y));
    EXPECT_EQ(ClippedMoves() - clipped, changed ? 1u : 0u) << c.name;
    if (!expected || Length(*expected) < 1.5) {
      EXPECT_TRUE(marks.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(marks.size(), 1u) << c.name;
    // Within the truncation of the ends and the rounding of a clip in single precision.
    EXPECT_NEAR(marks[0].from.x, expected->from.x, 1.5) << c.name;
    EXPECT_NEAR(marks[0].from.y, expected->from.y, 1.5) << c.name;
    EXPECT_NEAR(marks[0].to.x, expected->to.x, 1.5) << c.name;
    EXPECT_NEAR(marks[0].to.y, expected->to.y, 1.5) << c.name;
  }
}

TEST_F(FieldClipTest, ADrawingLargerThanTheFieldMarksOnlyItsOwnLines) {
  // A star of 7 points reaching 60,000 bits out, drawn as one polyline: every mark lies on one of
  // its edges, and together they cover the parts of the edges inside the field.
  std::vector<Point> star;
  for (int i = 0; i <= 7; ++i) {
    double a = i * 3 * 2 * M_PI / 7;
    star.push_back({60000 * std::cos(a) + 1234, 60000 * std::sin(a) - 567});
  }
  JumpTo2D(static_cast<float>(star[0].x), static_cast<float>(star[0].y));
  for (size_t i = 1; i < star.size(); ++i) {
    MarkTo2D(static_cast<float>(star[i].x), static_cast<float>(star[i].y));
  }
  std::vector<Piece> marks = Marks(Waiting(), {0, 0});
  double expected_length = 0;
  for (size_t i = 1; i < star.size(); ++i) {
    if (auto piece = ExpectedPiece(star[i - 1], star[i])) expected_length += Length(*piece);
  }
  double marked = 0;
  for (const Piece& m : marks) {
    marked += Length(m);
    bool on_an_edge = false;
    for (size_t i = 1; i < star.size() && !on_an_edge; ++i) {
      Point a = star[i - 1], b = star[i];
      auto distance = [&](Point p) {
        return std::fabs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) /
               std::hypot(b.x - a.x, b.y - a.y);
      };
      on_an_edge = distance(m.from) < 1.5 && distance(m.to) < 1.5;
    }
    EXPECT_TRUE(on_an_edge) << m.from.x << ", " << m.from.y << " to " << m.to.x << ", " << m.to.y;
  }
  EXPECT_NEAR(marked, expected_length, 2.0 * marks.size());
  EXPECT_EQ(marks.size(), 7u);  // each edge crosses the field
}

TEST_F(FieldClipTest, MovesToPointsThatAreNotFiniteAreLeftOutAndCounted) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint64_t clipped = ClippedMoves();
  JumpTo2D(100, 100);
  MarkTo2D(inf, inf);    // left out
  MarkTo2D(200, 100);    // from no point: marks nothing
  MarkTo2D(300, 100);    // on from a real point again, after a jump there
  JumpTo2D(nan, 0);      // left out: the head stays
  MarkTo2D(400, 400);    // from no point: marks nothing
  EXPECT_EQ(Describe(Waiting()), (std::vector<std::string>{
                                     "CmdJump x=100 y=100 z=0 length=140 delay=100",
                                     "CmdJump x=200 y=100 z=0 length=100 delay=100",
                                     "CmdMark x=300 y=100 z=0 length=100 delay=100",
                                 }));
  EXPECT_EQ(ClippedMoves() - clipped, 4u);
}

TEST_F(FieldClipTest, ClipOfASegmentKeepsEndsInsideAsToBitsTruncatesThem) {
  FieldSegment s;
  ASSERT_TRUE(ClipSegmentToField(-40000.0f, 0.5f, 100.7f, -20.9f, &s));
  EXPECT_EQ(s.x0, -32768);
  EXPECT_EQ(s.x1, 100);
  EXPECT_EQ(s.y1, -20);
  EXPECT_EQ(s.t1, 1.0);
  EXPECT_FALSE(ClipSegmentToField(40000.0f, 0, 50000.0f, 0, &s));
  EXPECT_FALSE(ClipSegmentToField(0, 0, std::numeric_limits<float>::infinity(), 0, &s));
}

}  // namespace
}  // namespace vantrel
