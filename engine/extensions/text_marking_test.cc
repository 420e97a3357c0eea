// image.text end to end: jobs with a DejaVu and a Hershey font in their font table, run through
// the host interface, and the strokes that reached the device compared with what the renderer
// itself draws for the same record.
#include "engine/extensions/text_marking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/libraries/fixed_clock.h"
#include "engine/testing/job_harness.h"
#include "formats/command_format.h"
#include "glyphant/glyphant.h"
#include "glyphant/test_fonts.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// A position on the device in whole bits. Equality is exact, so tests that compare whole paths
// allow no rounding difference at all.
struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};
using Path = std::vector<Point>;  // a jump to the first point, marks to the others

// Lets gtest print the points of two paths that differ. It must stay in the namespace of Point,
// where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

// One straight piece as the renderer reports it, in the units of the record and before any
// conversion to bits.
struct Stroke {
  float x1, y1, x2, y2;
};
// The callback has no parameter for a context, so its results go through this global.
// ReferenceStrokes clears it before each render and returns a copy.
std::vector<Stroke> reference_strokes;
int32_t CollectStroke(float x1, float y1, float x2, float y2) {
  reference_strokes.push_back({x1, y1, x2, y2});
  return 0;
}

// The font files as the job's font table carries them, and as the renderer's blocks.
const std::string& DejaVuFile() {
  // Read once and kept until the process ends. Run takes begin() and end() from two separate
  // calls, which is valid only because both return the same string.
  static const std::string file = glyphant::ReadWholeFile(glyphant::kDejaVuSans);
  return file;
}
const std::string& RowmansFile() {
  // A tag and a line with the font's name go before the glyph data; the scripts select the font by
  // that name.
  static const std::string file =
      std::string(GLYPHANT_HERSHEY_TAG) + "rowmans\n" +
      glyphant::ReadWholeFile("/usr/share/hershey-fonts/rowmans.jhf");
  return file;
}

// The renderer's strokes for a record, with the job's fonts known only for this call.
template <typename Record>
std::vector<Stroke> ReferenceStrokes(Record record, const std::u16string& font,
                                     const std::u16string& text,
                                     int32_t (*render)(const Record*, const double*,
                                                       GlyphantStrokeCallback)) {
  // The blocks and the pointer array are locals that live past the second ClearFontState, so the
  // renderer never has fonts registered whose bytes are gone.
  std::vector<uint8_t> dejavu = glyphant::FontBlock(DejaVuFile());
  std::vector<uint8_t> rowmans = glyphant::FontBlock(RowmansFile());
  const void* blocks[] = {dejavu.data(), rowmans.data()};
  // The font state belongs to the renderer and not to a record, so it is emptied before the two
  // fonts are added and again after the render. Neither the reference nor a later job then depends
  // on what ran before.
  ClearFontState();
  AddFontData(blocks, 2);
  // The record holds pointers to writable text, so the constant arguments are copied. The copies
  // must outlive the render call; the record is itself a by-value copy, so the caller's record
  // gets no dangling pointers.
  std::u16string font_copy = font, text_copy = text;
  record.FontName = font_copy.data();
  record.Text = text_copy.data();
  reference_strokes.clear();
  // The same nine values that RenderStrokes passes; with others the reference would no longer
  // describe what the job draws.
  const double parameters[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  int32_t result = render(&record, parameters, CollectStroke);
  ClearFontState();
  // EXPECT is used because ASSERT cannot return from a function with a result. The second check
  // keeps a comparison from passing merely because both sides are empty.
  EXPECT_EQ(result, GLYPHANT_OK);
  EXPECT_FALSE(reference_strokes.empty());
  return reference_strokes;
}

// Starts from zeroes, so angle, gap and elevation are 0. The scales need 1, the value that
// PushHorizontalText gives a new object. Height and x are in the script units of the job being
// compared.
GlyphantHorizontalText HorizontalRecord(float height, float x = 0) {
  GlyphantHorizontalText record{};
  record.Height = height;
  record.X = x;
  record.ScaleX = record.ScaleY = 1;
  return record;
}

// The paths that strokes make on the device: a jump only where a stroke does not begin at the
// current position, no mark of length 0. `to_bits` is the transform from script units.
template <typename ToBits>
std::vector<Path> ExpectedPaths(const std::vector<Stroke>& strokes, ToBits to_bits) {
  // Ends are compared after conversion to bits. Strokes (0,0)-(10,0) and (10,0)-(10,5) make one
  // path of three points; a following (20,0)-(20,5) starts a second. In bits, a stroke from x 3.2
  // to 3.9 on one level has both ends at 3 and adds no mark.
  std::vector<Path> paths;
  for (const Stroke& s : strokes) {
    Point start = to_bits(s.x1, s.y1);
    Point end = to_bits(s.x2, s.y2);
    if (paths.empty() || paths.back().back() != start) paths.push_back({start});
    if (paths.back().back() != end) paths.back().push_back(end);
  }
  return paths;
}

// Rebuilds paths from the command stream: a jump opens one, and each mark extends the latest.
// Marks ahead of the first jump have no path to join and are dropped.
std::vector<Path> MarkedPaths(const std::vector<CommandRecord>& records) {
  std::vector<Path> paths;
  for (const CommandRecord& r : records) {
    if (r.code == kCmdJump) paths.push_back({{r.x, r.y}});
    if (r.code == kCmdMark && !paths.empty()) paths.back().push_back({r.x, r.y});
  }
  // A jump that no mark follows draws nothing (the job's own moves).
  std::erase_if(paths, [](const Path& p) { return p.size() < 2; });
  return paths;
}

// The cast truncates towards zero: 2.9 becomes 2 and -2.9 becomes -2.
Point InBits(float x, float y) { return {static_cast<int>(x), static_cast<int>(y)}; }
// One millimetre is 500 bits, so x = -30 becomes -15000. The product is formed in single precision
// and then truncated; rounding to the nearest bit instead could shift a point by one and break the
// exact comparisons.
Point InMillimetres(float x, float y) {
  return {static_cast<int>(500.0f * x), static_cast<int>(500.0f * y)};
}

// Each test builds its expectation from the renderer or from plain geometry and compares it with
// the records of a job started through Run.
class TextMarkingTest : public ::testing::Test {
 protected:
  // Runs the script in a job whose font table holds DejaVu Sans and the Hershey rowmans.
  JobOutcome Run(const std::string& script) {
    PackageBuilder builder;
    Bytes dejavu(DejaVuFile().begin(), DejaVuFile().end());
    Bytes rowmans(RowmansFile().begin(), RowmansFile().end());
    builder.AddFontTable({dejavu, rowmans});
    builder.AddJobScript(script);
    JobOutcome outcome = harness_.RunJob(builder.Finish());
    // Only the decoding of the output is checked here. Script errors stay in outcome.messages,
    // because some tests expect them.
    EXPECT_EQ(outcome.decode_error, "");
    return outcome;
  }

  // gtest makes a new fixture for each test, so a harness is shared only by the jobs that one test
  // runs.
  JobHarness harness_;
};

// The angle is 0, but the anchor is away from the origin, so the two translations in
// MarkHorizontal must cancel exactly for the paths to agree.
TEST_F(TextMarkingTest, OutlineTextIsMarkedAsTheRendererDrawsIt) {
  JobOutcome outcome = Run(
      "setunits(units.bits)\n"
      "local t = text.horizontal() t.font = 'DejaVu Sans' t.text = 'Hi'\n"
      "t.height = 3000 t.x = 1000 t.y = -2000\n"
      "image.text(t)\n");
  EXPECT_EQ(outcome.messages, Messages{});
  GlyphantHorizontalText record = HorizontalRecord(3000);
  record.X = 1000;
  record.Y = -2000;
  std::vector<Stroke> strokes = ReferenceStrokes(record, u"DejaVu Sans", u"Hi",
                                                 RenderTextFromMemory);
  EXPECT_EQ(MarkedPaths(outcome.records), ExpectedPaths(strokes, InBits));
}

// The script asks for 'ROWMANS' while the reference uses 'rowmans', so equal paths also show that
// the case of a font name does not matter.
TEST_F(TextMarkingTest, HersheyTextInMillimetresWithScalesAndGap) {
  JobOutcome outcome = Run(
      "setunits(units.millimeters)\n"
      "local t = text.horizontal() t.font = 'ROWMANS' t.text = 'Vantrel 42'\n"
      "t.height = 4 t.scalex = 1.5 t.scaley = 0.75 t.charactergap = 0.5 t.x = -30 t.y = 3\n"
      "image.text(t)\n");
  EXPECT_EQ(outcome.messages, Messages{});
  GlyphantHorizontalText record = HorizontalRecord(4);
  record.ScaleX = 1.5f;
  record.ScaleY = 0.75f;
  record.CharacterGap = 0.5f;
  record.X = -30;
  record.Y = 3;
  std::vector<Stroke> strokes = ReferenceStrokes(record, u"rowmans", u"Vantrel 42",
                                                 RenderTextFromMemory);
  std::vector<Path> paths = MarkedPaths(outcome.records);
  EXPECT_EQ(paths, ExpectedPaths(strokes, InMillimetres));
  // Single-stroke glyphs are pen paths: far fewer jumps than strokes.
  EXPECT_LT(paths.size() * 3, strokes.size());
}

// Draws the same text level and turned, then turns the level points by hand, so this test needs no
// reference from the renderer.
TEST_F(TextMarkingTest, AngleTurnsTheTextAboutItsAnchor) {
  const std::string setup =
      "setunits(units.millimeters)\n"
      "local t = text.horizontal() t.font = 'rowmans' t.text = 'L7' t.height = 6\n"
      "t.x = 10 t.y = 5 t.elevation = 0\n";
  std::vector<Path> level = MarkedPaths(Run(setup + "image.text(t)").records);
  JobOutcome turned = Run(setup + "t.angle = 90 image.text(t) image.line(0, 0, 1, 0)");
  EXPECT_EQ(turned.messages, Messages{});
  std::vector<Path> paths = MarkedPaths(turned.records);
  // The extra path is the line drawn after the text. The check is an ASSERT because the loops
  // below index both lists together.
  ASSERT_EQ(paths.size(), level.size() + 1);
  // The transform is back after the text: the line is not turned.
  EXPECT_EQ(paths.back(), (Path{{0, 0}, {500, 0}}));
  const int ax = 5000, ay = 2500;  // the anchor in bits
  for (size_t i = 0; i < level.size(); ++i) {
    ASSERT_EQ(paths[i].size(), level[i].size()) << i;
    for (size_t j = 0; j < level[i].size(); ++j) {
      // A quarter turn takes the offset (dx, dy) from the anchor to (-dy, dx). A level point
      // (5500, 2500) has the offset (500, 0) and is expected at (5000, 3000).
      Point expected{ax - (level[i][j].y - ay), ay + (level[i][j].x - ax)};
      // One bit of difference is allowed: the level points were already truncated before this
      // turn, while the job truncates after its own.
      EXPECT_LE(std::abs(paths[i][j].x - expected.x), 1) << i << "," << j;
      EXPECT_LE(std::abs(paths[i][j].y - expected.y), 1) << i << "," << j;
    }
  }
}

// MarkArc adds no transform of its own, so the renderer's coordinates need only the conversion to
// bits.
TEST_F(TextMarkingTest, ArcTextIsMarkedAsTheRendererDrawsIt) {
  struct Case {
    const char* font_member;
    const char16_t* font;
    bool clockwise;
    int align;
  };
  const Case cases[] = {
      {"rowmans", u"rowmans", true, GLYPHANT_ALIGN_BASELINE},
      {"rowmans", u"rowmans", false, GLYPHANT_ALIGN_CENTER},
      {"DejaVu Sans", u"DejaVu Sans", true, GLYPHANT_ALIGN_ASCENDER},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(std::string("setunits(units.millimeters)\n") +
                             "local a = text.arc() a.font = '" + c.font_member + "'\n" +
                             "a.text = 'ARC' a.height = 3 a.radius = 15 a.centerx = 2\n" +
                             "a.centery = -4 a.startangle = 120 a.charactergap = 0.2\n" +
                             "a.clockwise = " + (c.clockwise ? "true" : "false") +
                             " a.align = " + std::to_string(c.align) + "\n" + "image.text(a)\n");
    EXPECT_EQ(outcome.messages, Messages{}) << c.font_member;
    GlyphantArcText record{};
    record.Height = 3;
    record.Radius = 15;
    record.CenterX = 2;
    record.CenterY = -4;
    // Converted in double precision and then rounded to single, as the angle setter does; 120
    // degrees give about 2.0944. Another order of rounding could move a point across a bit
    // boundary.
    record.StartAngle = static_cast<float>(120 * 0.01745329238474369);
    record.CharacterGap = 0.2f;
    // The record stores the direction inverted: clockwise is 0, as the setter for `clockwise`
    // writes it.
    record.Direction = c.clockwise ? 0 : 1;
    record.Alignment = c.align;
    std::vector<Stroke> strokes =
        ReferenceStrokes(record, c.font, u"ARC", RenderRingTextFromMemory);
    EXPECT_EQ(MarkedPaths(outcome.records), ExpectedPaths(strokes, InMillimetres))
        << c.font_member << " " << c.clockwise;
  }
}

TEST_F(TextMarkingTest, VariableTagsAreExpandedWhenAsked) {
  FixedClock clock;  // 16:45:09
  // `serial` is a script global that expansion substitutes. `nothing` is not defined, and its tag
  // stays in the text with its brackets.
  const std::string setup =
      "setunits(units.bits) serial = 'A7'\n"
      "local t = text.horizontal() t.font = 'rowmans' t.height = 1000 t.x = -20000\n"
      "t.text = '[HH]:[mm] [serial] [nothing]'\n";
  struct Case {
    const char* toggle;
    const char16_t* rendered;
  };
  // The empty toggle relies on expansion being on by default. The reference gets the final text
  // directly, so it does not depend on ExpandTokens.
  const Case cases[] = {
      {"", u"16:45 A7 [nothing]"},
      {"t.evaluatevariabletags = false", u"[HH]:[mm] [serial] [nothing]"},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(setup + c.toggle + "\nimage.text(t)");
    EXPECT_EQ(outcome.messages, Messages{}) << c.toggle;
    std::vector<Stroke> strokes =
        ReferenceStrokes(HorizontalRecord(1000, -20000), u"rowmans", c.rendered,
                         RenderTextFromMemory);
    EXPECT_EQ(MarkedPaths(outcome.records), ExpectedPaths(strokes, InBits)) << c.toggle;
  }
}

// PrepareText moves z before anything is rendered, so the height changes at the old position and
// every later move is already at 30.
TEST_F(TextMarkingTest, ElevationMovesZFirst) {
  JobOutcome outcome = Run(
      "setunits(units.bits) image.moveto(0, 0)\n"
      "local t = text.horizontal() t.font = 'rowmans' t.text = 'I' t.height = 1000\n"
      "t.elevation = 30 image.text(t)\n");
  EXPECT_EQ(outcome.messages, Messages{});
  size_t moves = 0;
  bool z_moved_first = false;
  for (const CommandRecord& r : outcome.records) {
    if (r.code != kCmdJump && r.code != kCmdMark) continue;
    // The first move is the script's own moveto; the second must be a jump that changes z alone.
    if (++moves == 2) z_moved_first = r.code == kCmdJump && r.x == 0 && r.y == 0 && r.z == 30;
    if (moves >= 2) {
      EXPECT_EQ(r.z, 30);
    }
  }
  EXPECT_TRUE(z_moved_first);
  EXPECT_GT(moves, 3u);
}

TEST_F(TextMarkingTest, NothingIsMarkedForTextsThatAreEmpty) {
  struct Case {
    const char* script;
    size_t moves;  // jumps and marks after the first move of the job
  };
  // A text that was never set or is '' returns before MoveZ, so even an elevation of 3 causes no
  // move. The two texts that expand to nothing have no font either, yet raise no error, because
  // emptiness is tested before the font name.
  const Case cases[] = {
      {"local t = text.horizontal() t.font = 'rowmans' image.text(t)", 0},
      {"local t = text.horizontal() t.font = 'rowmans' t.text = '' image.text(t)", 0},
      {"local t = text.arc() t.font = 'rowmans' t.elevation = 3 image.text(t)", 0},
      // Set, but empty once expanded: the elevation is still taken.
      {"local t = text.arc() t.text = '[]' t.elevation = 3 image.text(t)", 1},
      {"local t = text.horizontal() t.text = '[HH' t.elevation = 3 image.text(t)", 1},
      // A userdata without a metatable is passed over.
      {"image.text(newproxy(false))", 0},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(std::string("setunits(units.bits) image.moveto(0, 0)\n") + c.script);
    EXPECT_EQ(outcome.messages, Messages{}) << c.script;
    size_t moves = 0;
    for (const CommandRecord& r : outcome.records) {
      if (r.code == kCmdJump || r.code == kCmdMark) ++moves;
    }
    // The 1 is the moveto that starts each script.
    EXPECT_EQ(moves, 1 + c.moves) << c.script;
  }
}

TEST_F(TextMarkingTest, ErrorsLeaveTheTransformAsItWas) {
  struct Case {
    const char* setup;
    const char* message;
  };
  // The doubled backslashes leave decimal escapes for Lua to read: 195 169 is é in UTF-8, and 228
  // 184 128 is U+4E00. These two reach the renderer with a font it knows and fail on the
  // character.
  const Case cases[] = {
      {"t.text = 'x'", "Font name is not correct or it is not embedded"},
      {"t.text = 'x' t.font = 'Nope'", "Font name is not correct or it is not embedded"},
      {"t.text = 'x' t.font = ''", "Font name is not correct or it is not embedded"},
      {"t.text = 'caf\\195\\169' t.font = 'rowmans'",
       "Embedded font range does not contain the specified character(s)"},
      {"t.text = '\\228\\184\\128' t.font = 'DejaVu Sans'",
       "Embedded font range does not contain the specified character(s)"},
  };
  for (const Case& c : cases) {
    // Caught by the script, the error leaves no turned frame behind; uncaught, it ends the job.
    JobOutcome outcome = Run(std::string("setunits(units.bits)\n") +
                             "local t = text.horizontal() t.angle = 90 t.x = 100 " + c.setup +
                             "\nlocal ok, e = pcall(image.text, t) report(e)\n" +
                             "image.line(0, 0, 10, 0)\nimage.text(t)\n");
    EXPECT_EQ(outcome.messages,
              (Messages{std::string("[2,-1]") + c.message, std::string("[1,5] ") + c.message}))
        << c.setup;
    // With a quarter turn about (100, 0) left behind, the line would run from (100, -100) to (100,
    // -90). It is also the sole path, since these errors are raised before any stroke is marked.
    EXPECT_EQ(MarkedPaths(outcome.records), (std::vector<Path>{{{0, 0}, {10, 0}}})) << c.setup;
  }
}

TEST_F(TextMarkingTest, ArgumentErrors) {
  struct Case {
    const char* script;
    const char* message;
  };
  // The count is tested before the type, so a valid object with an extra argument gets the count
  // message. newproxy(true) has a metatable that is not a text object's and is refused, while
  // newproxy(false), without one, is passed over silently.
  const Case cases[] = {
      {"image.text()", "Incorrect number of arguments for Image.Text()"},
      {"image.text(text.arc(), 1)", "Incorrect number of arguments for Image.Text()"},
      {"image.text(5)", "Invalid argument for Image.Text()"},
      {"image.text({})", "Invalid argument for Image.Text()"},
      {"image.text(barcodes.code128())", "Invalid argument for Image.Text()"},
      {"local p = newproxy(true) image.text(p)", "Invalid argument for Image.Text()"},
      // No font name set: refused before the renderer is called.
      {"local t = text.arc() t.text = 'x' image.text(t)",
       "Font name is not correct or it is not embedded"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.script).messages, Messages{std::string("[1,1] ") + c.message}) << c.script;
    EXPECT_EQ(Run(JobHarness::CalledFromScanAll(c.script)).messages,
              Messages{std::string("[1,2] ") + c.message})
        << c.script;
  }
  // What the renderer answers is raised at the line that called ScanAll.
  EXPECT_EQ(Run(JobHarness::CalledFromScanAll(
                    "local t = text.horizontal() t.text = 'x' t.font = 'Nope' image.text(t)"))
                .messages,
            Messages{"[1,8] Font name is not correct or it is not embedded"});
}

}  // namespace
}  // namespace vantrel
