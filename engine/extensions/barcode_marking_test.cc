// image.barcode: the fill data as jumps, marks and dwells, placed by the object and the transform,
// read back by an independent decoder from what reached the device; the refusals; and the walk
// over hand-made fill data.
#include "engine/extensions/barcode_marking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/testing/fill_raster.h"
#include "barcodes/testing/zxing_decode.h"
#include "engine/stream/stream_test_support.h"
#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "formats/command_format.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;
using Lines = std::vector<std::string>;

// ---- The walk over fill data, on the stream fixture (bits, identity, position at the origin).

using FillWalkTest = StreamTest;

FillBufferInfo Fill(int32_t shape, std::vector<double>& values) {
  FillBufferInfo fill{};
  fill.FillingShapeType = shape;
  fill.BufferLength = static_cast<int32_t>(values.size());
  fill.FilledArray = values.data();
  return fill;
}

TEST_F(FillWalkTest, SegmentsJumpOnlyWhereTheyDoNotTouch) {
  struct Case {
    std::vector<double> values;
    Lines records;
  };
  const Case cases[] = {
      // Touching: one jump, two marks (the second mark is a straight continuation).
      {{10, 0, 20, 0, 20, 0, 30, 0},
       {"CmdJump x=10 y=0 z=0 length=10 delay=100", "CmdMark x=20 y=0 z=0 length=10 delay=50",
        "CmdMark x=30 y=0 z=0 length=10 delay=100"}},
      // Apart: a jump before each mark.
      {{10, 0, 20, 0, 10, 10, 20, 10},
       {"CmdJump x=10 y=0 z=0 length=10 delay=100", "CmdMark x=20 y=0 z=0 length=10 delay=100",
        "CmdJump x=10 y=10 z=0 length=14 delay=100", "CmdMark x=20 y=10 z=0 length=10 delay=100"}},
      // The comparison is made in single precision: 20.000000001 is 20.
      {{10, 0, 20, 0, 20.000000001, 0, 20, 30},
       {"CmdJump x=10 y=0 z=0 length=10 delay=100", "CmdMark x=20 y=0 z=0 length=10 delay=50",
        "CmdMark x=20 y=30 z=0 length=30 delay=100"}},
      // Only whole segments are read.
      {{10, 0, 20, 0, 50, 50}, {"CmdJump x=10 y=0 z=0 length=10 delay=100",
                                "CmdMark x=20 y=0 z=0 length=10 delay=100"}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<double> values = c.values;
    EmitFillData(Fill(kFillSegments, values), 0.0f);
    EXPECT_EQ(Describe(Waiting()), c.records) << c.records.size();
  }
}

TEST_F(FillWalkTest, DotsJumpAndDwellForTheTruncatedDuration) {
  struct Case {
    float duration;
    const char* dwell;
  };
  const Case cases[] = {
      {2.9f, "CmdDwell value1=0 value2=2"},
      {3e9f, "CmdDwell value1=0 value2=3000000000"},
      {1e20f, "CmdDwell value1=0 value2=4294967295"},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<double> values = {10, 10, 20.7, 10, 99};
    EmitFillData(Fill(kFillDots, values), c.duration);
    EXPECT_EQ(Describe(Waiting()), (Lines{"CmdJump x=10 y=10 z=0 length=14 delay=100", c.dwell,
                                          "CmdJump x=20 y=10 z=0 length=10 delay=100", c.dwell}));
  }
}

TEST_F(FillWalkTest, OtherShapesAndEmptyFillsEmitNothing) {
  std::vector<double> values = {10, 0, 20, 0};
  FillBufferInfo other = Fill(1, values);
  FillBufferInfo negative = Fill(kFillSegments, values);
  negative.BufferLength = -4;
  FillBufferInfo null_array = Fill(kFillDots, values);
  null_array.FilledArray = nullptr;
  for (const FillBufferInfo& fill : {other, negative, null_array}) {
    EmitFillData(fill, 1.0f);
    EXPECT_EQ(Describe(Waiting()), Lines{});
  }
}

// ---- Whole jobs through the device link.

// Moves that reached the device after the framing and the first jump, to (-5000, -5000), so that
// a symbol at the origin begins with a jump.
struct Moves {
  std::vector<CommandRecord> records;
  Messages messages;
};

class BarcodeMarkingTest : public ::testing::Test {
 protected:
  Moves Mark(const std::string& script) {
    // The transform carries over from job to job: each starts from the identity.
    JobOutcome outcome = harness_.RunJob(
        "", "settransform(1, 0, 0, 1, 0, 0, 0) setunits(units.bits) image.moveto(-5000, -5000) " +
                script);
    EXPECT_EQ(outcome.decode_error, "");
    Moves moves;
    moves.messages = outcome.messages;
    // JobBegin, JobSignal, JobMode, the first jump, ...; a job that completed ends with
    // JobSignal and JobEnd.
    size_t end = outcome.records.size();
    if (end >= 2 && outcome.records[end - 1].code == kCmdJobEnd) end -= 2;
    if (end < 4) {
      ADD_FAILURE() << "the job's framing is missing";
      return moves;
    }
    moves.records.assign(outcome.records.begin() + 4, outcome.records.begin() + end);
    return moves;
  }

  JobHarness harness_;
};

int Count(const std::vector<CommandRecord>& records, uint16_t code) {
  int count = 0;
  for (const CommandRecord& r : records) count += r.code == code;
  return count;
}

// The marks as segments from the position before each one.
std::vector<double> MarkedSegments(const std::vector<CommandRecord>& records) {
  std::vector<double> segments;
  int x = -5000, y = -5000;
  for (const CommandRecord& r : records) {
    if (r.code == kCmdMark) {
      segments.insert(segments.end(), {double(x), double(y), double(r.x), double(r.y)});
    }
    if (r.code == kCmdJump || r.code == kCmdMark) x = r.x, y = r.y;
  }
  return segments;
}

// The jump targets that a dwell follows.
std::vector<double> DwellPoints(const std::vector<CommandRecord>& records) {
  std::vector<double> dots;
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i].code == kCmdDwell && records[i - 1].code == kCmdJump) {
      dots.insert(dots.end(), {double(records[i - 1].x), double(records[i - 1].y)});
    }
  }
  return dots;
}

barcodes::testing::DecodedSymbol Decode(int32_t shape, std::vector<double> values,
                                        double pixels_per_bit, double spot_bits,
                                        const std::string& format) {
  barcodes::testing::RasterOptions raster;
  raster.pixels_per_unit = pixels_per_bit;
  raster.stroke_width = spot_bits;
  raster.dot_size = spot_bits;
  return barcodes::testing::DecodeImage(
      barcodes::testing::RenderFill(Fill(shape, values), raster), format);
}

constexpr char kCode128[] =
    "local o = barcodes.code128() o.text = 'VANTREL-42'\n";

TEST_F(BarcodeMarkingTest, Code128IsMarkedAsItsHatchLinesAndReadsBack) {
  // Horizontal lines 50 bits apart over a 15000 x 5000 bit symbol.
  Moves moves =
      Mark(std::string(kCode128) + "o.hatchstyle = hatchstyle.horizontal image.barcode(o)");
  EXPECT_EQ(moves.messages, Messages{});
  ASSERT_FALSE(moves.records.empty());
  EXPECT_EQ(moves.records.front().code, kCmdJump);
  EXPECT_EQ(Count(moves.records, kCmdJump) + Count(moves.records, kCmdMark),
            static_cast<int>(moves.records.size()));
  for (const CommandRecord& r : moves.records) {
    ASSERT_TRUE(r.x >= 0 && r.x <= 15000 && r.y >= 0 && r.y <= 5000) << DescribeCommand(r);
  }
  // About 145 modules of 103 bits: three pixels a module, spots a little wider than the gap.
  barcodes::testing::DecodedSymbol symbol =
      Decode(kFillSegments, MarkedSegments(moves.records), 0.03, 55, "Code128");
  EXPECT_TRUE(symbol.found);
  EXPECT_EQ(symbol.bytes, "VANTREL-42");
}

TEST_F(BarcodeMarkingTest, PlacementAndTransformMoveEveryPointAndAreUndoneAfterwards) {
  const std::vector<CommandRecord> plain = Mark(std::string(kCode128) + "image.barcode(o)").records;
  ASSERT_FALSE(plain.empty());
  struct Case {
    const char* script;
    int dx, dy;     // where the corner lands
    bool turned;    // by 90 degrees: (x, y) becomes (-y, x)
    const char* line;  // the line marked after the symbol: the script's frame, not the object's
  };
  const Case cases[] = {
      {"o.x = 2000 o.y = -1000 image.barcode(o)", 2000, -1000, false, "CmdMark x=100 y=0 z=0"},
      {"o.angle = 90 o.x = 20000 image.barcode(o)", 20000, 0, true, "CmdMark x=100 y=0 z=0"},
      {"image.translate(300, 400) image.barcode(o)", 300, 400, false, "CmdMark x=400 y=400 z=0"},
      // The object's point is taken in the turned frame.
      {"image.rotate(90) o.x = 1000 image.barcode(o)", 0, 1000, true, "CmdMark x=0 y=100 z=0"},
  };
  for (const Case& c : cases) {
    Moves moves = Mark(std::string(kCode128) + c.script + "\nimage.line(0, 0, 100, 0)");
    EXPECT_EQ(moves.messages, Messages{}) << c.script;
    ASSERT_EQ(moves.records.size(), plain.size() + 2) << c.script;
    for (size_t i = 0; i < plain.size(); ++i) {
      const CommandRecord& p = plain[i];
      const CommandRecord& r = moves.records[i];
      int x = c.turned ? -p.y : p.x;
      int y = c.turned ? p.x : p.y;
      ASSERT_EQ(r.code, p.code) << c.script << " record " << i;
      // Truncation toward zero may move a point by one bit.
      ASSERT_LE(std::abs(r.x - (x + c.dx)), 1) << c.script << " " << DescribeCommand(r);
      ASSERT_LE(std::abs(r.y - (y + c.dy)), 1) << c.script << " " << DescribeCommand(r);
    }
    EXPECT_EQ(DescribeCommand(moves.records.back()).rfind(c.line, 0), 0u)
        << c.script << ": " << DescribeCommand(moves.records.back());
  }
}

TEST_F(BarcodeMarkingTest, DataMatrixDotsDwellAndReadBack) {
  Moves moves = Mark(
      "local d = barcodes.datamatrix() d.text = 'Vantrel 2026'\n"
      "d.matrixsize = datamatrixsize.S16x16 d.hatchstyle = hatchstyle.dot d.dotduration = 250.9\n"
      "d.x = 1000 d.y = 1000 image.barcode(d)");
  EXPECT_EQ(moves.messages, Messages{});
  ASSERT_FALSE(moves.records.empty());
  // Every dot is one jump and one dwell, nothing else.
  ASSERT_EQ(moves.records.size() % 2, 0u);
  for (size_t i = 0; i < moves.records.size(); i += 2) {
    ASSERT_EQ(moves.records[i].code, kCmdJump) << i;
    ASSERT_EQ(DescribeCommand(moves.records[i + 1]), "CmdDwell value1=0 value2=250") << i;
  }
  // 7500 bits over 16 modules: six pixels a module, a module-sized spot.
  barcodes::testing::DecodedSymbol symbol =
      Decode(kFillDots, DwellPoints(moves.records), 6 / 468.75, 468.75, "DataMatrix");
  EXPECT_TRUE(symbol.found);
  EXPECT_EQ(symbol.bytes, "Vantrel 2026");
}

TEST_F(BarcodeMarkingTest, DataMatrixHatchLinesReadBackInMillimetres) {
  Moves moves = Mark(
      "setunits(units.millimeters) local d = barcodes.datamatrix() d.autoexpand = true\n"
      "d.text = 'https://example.com/lot/4711' d.height = 12 d.linespace = 0.05\n"
      "d.hatchstyle = hatchstyle.horizontal image.barcode(d)");
  EXPECT_EQ(moves.messages, Messages{});
  EXPECT_EQ(Count(moves.records, kCmdDwell), 0);
  // 12 mm at 500 bits per millimetre over 22 or 24 modules: about 4 pixels a module.
  barcodes::testing::DecodedSymbol symbol =
      Decode(kFillSegments, MarkedSegments(moves.records), 0.016, 28, "DataMatrix");
  EXPECT_TRUE(symbol.found);
  EXPECT_EQ(symbol.bytes, "https://example.com/lot/4711");
}

TEST_F(BarcodeMarkingTest, TheSameObjectMarksTheSameSymbolTwiceAndKeepsItsText) {
  Moves once = Mark(std::string(kCode128) + "image.barcode(o)");
  Moves twice = Mark(std::string(kCode128) + "image.barcode(o) image.barcode(o) report(o.text)");
  EXPECT_EQ(twice.messages, Messages{"[2,-1]VANTREL-42"});
  ASSERT_EQ(twice.records.size(), 2 * once.records.size());
  // The second symbol starts with a jump back to the first one's start.
  for (size_t i = 0; i < once.records.size(); ++i) {
    const CommandRecord& a = twice.records[i];
    const CommandRecord& b = twice.records[i + once.records.size()];
    ASSERT_EQ(a.code, b.code) << i;
    ASSERT_EQ(a.x, b.x) << i;
    ASSERT_EQ(a.y, b.y) << i;
  }
}

TEST_F(BarcodeMarkingTest, RefusalsMarkNothing) {
  struct Case {
    const char* script;
    const char* message;  // empty: no error, nothing marked
  };
  const Case cases[] = {
      {"image.barcode()", "[1,1] Incorrect number of arguments for Image.Barcode()"},
      {"local o = barcodes.msi()\nimage.barcode(o, o)",
       "[1,2] Incorrect number of arguments for Image.Barcode()"},
      {"image.barcode(5)", ""},
      {"image.barcode({})", ""},
      {"image.barcode(newproxy(true))", ""},
      {"image.barcode(units)", ""},
      {"local o = barcodes.code39() o.hatchstyle = hatchstyle.dot\nimage.barcode(o)",
       "[1,2] Dot hatching is not supported with linear barcodes."},
      {"local o = barcodes.code39() o.quietzone = true\nimage.barcode(o)",
       "[1,2] Quiet zone can be enabled only if the barcode is inverted."},
      {"local d = barcodes.datamatrix() d.quietzone = true\nimage.barcode(d)",
       "[1,2] Quiet zone can be enabled only if the data matrix is inverted."},
      {"local o = barcodes.code128() o.hatchstyle = 4\nimage.barcode(o)",
       "[1,2] Invalid arguments. Check the barcode type and the text"},
      {"local o = barcodes.ean(ean.ean13) o.text = '12'\nimage.barcode(o)",
       "[1,2] Invalid arguments. Check the barcode type and the text"},
      {"local o = barcodes.upca() o.text = 'ABCDEFGHIJK'\nimage.barcode(o)",
       "[1,2] Invalid arguments. Check the barcode type and the text"},
      {"local d = barcodes.datamatrix() d.text = 'longer than ten by ten'\nimage.barcode(d)",
       "[1,2] Invalid arguments. Check whether 'DataMatrixSize' is sufficient or 'AutoExpand' "
       "is set to true"},
      {"local d = barcodes.datamatrix() d.matrixsize = 1234\nimage.barcode(d)",
       "[1,2] Invalid arguments. Check whether 'DataMatrixSize' is sufficient or 'AutoExpand' "
       "is set to true"},
      // 4096 characters: more than any symbol holds.
      {"local d = barcodes.datamatrix() d.autoexpand = true\n"
       "local t = 'x' for i = 1, 12 do t = t .. t end d.text = t\n"
       "image.barcode(d)",
       "[1,3] Invalid arguments. Check whether 'DataMatrixSize' is sufficient or 'AutoExpand' "
       "is set to true"},
  };
  for (const Case& c : cases) {
    Moves moves = Mark(c.script);
    EXPECT_EQ(moves.records.size(), 0u) << c.script;
    EXPECT_EQ(moves.messages, *c.message ? Messages{c.message} : Messages{}) << c.script;
  }
}

TEST_F(BarcodeMarkingTest, ObjectsAreReleasedWithTheStateAndAFinaliserRunsOnlyOnce) {
  // Texts replaced and objects dropped many times over; one finaliser called by the script
  // itself, which leaves an empty text that the generator refuses. A sanitizer build checks
  // that every text is released exactly once.
  Moves moves = Mark(
      "local keep = {}\n"
      "for i = 1, 300 do\n"
      "  local o = barcodes.code128() o.text = 'first ' .. i o.text = 'second ' .. i\n"
      "  local d = barcodes.datamatrix() d.text = i keep[i % 7] = d\n"
      "end\n"
      "collectgarbage()\n"
      "local o = barcodes.code39()\n"
      "getmetatable(o).__gc(o) getmetatable(o).__gc(o)\n"
      "report('[' .. o.text .. ']')\n"
      "local ok = pcall(getmetatable(o).__index, 5, 'text') report(tostring(ok))\n"
      "image.barcode(o)");
  EXPECT_EQ(moves.messages,
            (Messages{"[2,-1][]", "[2,-1]false",
                      "[1,11] Invalid arguments. Check the barcode type and the text"}));
}

// Waits until the job has queued text, collecting what it queued; false after 20 seconds.
bool WaitForMessage(Messages* received, const std::string& text) {
  uint32_t start = GetTickCount();
  while (std::find(received->begin(), received->end(), text) == received->end()) {
    if (GetTickCount() - start > 20000) return false;
    for (std::string& m : JobHarness::TakeMessages()) received->push_back(std::move(m));
    YieldProcessor();
  }
  return true;
}

// A pause lands in the send sequence while a large symbol is being marked, and the interlock
// that ends it runs a handler that raises an error there. The script catches the error: the
// object's placement must be gone from the transform (no state left to pop) and the fill data
// released (a sanitizer build reports it otherwise).
TEST_F(BarcodeMarkingTest, AnErrorRaisedWhileMarkingLeavesNoTransformAndNoFillBehind) {
  JobHarness::TakeMessages();
  Bytes package = JobHarness::ScriptPackage(
      "", "settransform(1, 0, 0, 1, 0, 0, 0) setunits(units.bits)\n"
          "system.setinterlockhandler(function(pin) error('interlock ' .. pin, 0) end)\n"
          "local d = barcodes.datamatrix() d.autoexpand = true d.hatchstyle = hatchstyle.dot\n"
          "local t = '0123456789' for i = 1, 6 do t = t .. t end d.text = t\n"
          "d.x = 1000 d.y = 2000 d.angle = 30\n"
          "report('ready')\n"
          "local ok, message = pcall(function() while true do image.barcode(d) end end)\n"
          "report(message)\n"
          "report(tostring(pcall(image.popstate)))\n"
          "image.line(0, 0, 100, 0)");
  std::thread job([&] { harness_.Run(package); });
  Messages received;
  EXPECT_TRUE(WaitForMessage(&received, "[2,-1]ready"));
  PauseScriptJob();
  EXPECT_TRUE(WaitForMessage(&received, "[2,-1]Job paused."));
  OnFpgaException(0x1);
  job.join();
  for (std::string& m : JobHarness::TakeMessages()) received.push_back(std::move(m));
  EXPECT_EQ(received, (Messages{"[2,-1]ready", "[2,-1]Job paused.", "[2,-1]Job resumed.",
                                "[2,-1]interlock Pin.Din.Interlock1", "[2,-1]false"}));
  DecodedCommands commands = JobHarness::ReceivedRecords();
  ASSERT_GE(commands.records.size(), 3u);
  EXPECT_EQ(DescribeCommand(commands.records[commands.records.size() - 3]).rfind(
                "CmdMark x=100 y=0 z=0", 0),
            0u);
}

}  // namespace
}  // namespace vantrel
