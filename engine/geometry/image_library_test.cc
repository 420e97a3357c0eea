/*
 * Runs short scripts through a job harness and compares the command records they leave, mostly in
 * their text form, with the moves expected of the image functions. The fixture's Marking wraps a
 * script so that it starts in bits at the origin, strips the framing records and keeps the job's
 * messages for the test to check afterwards. Tables cover the fixed shapes and the rejected calls;
 * arcs and circles are tested by chord count, position and direction, since their points come from
 * repeated angle steps.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "formats/command_format.h"
#include "gtest/gtest.h"

namespace vantrel {
namespace {

// Runs `script` after setting units to bits and moving to the origin, and returns the records
// it added between the framing of the job and that first jump.
class ImageLibraryTest : public ::testing::Test {
 protected:
  std::vector<CommandRecord> Marking(const std::string& script) {
    JobOutcome outcome = harness_.RunJob("", "setunits(0) image.moveto(0, 0)\n" + script);
    messages_ = outcome.messages;
    EXPECT_EQ(outcome.decode_error, "");
    // JobBegin, JobSignal, JobMode, the jump to the origin ... JobSignal, JobEnd.
    if (outcome.records.size() < 6) {
      // Without this return the iterators below would cross: four records are cut from the front
      // and two from the back, so six records give an empty result and fewer give an invalid
      // range.
      ADD_FAILURE() << "the job's framing is missing";
      return {};
    }
    EXPECT_EQ(DescribeCommand(outcome.records[3]), "CmdJump x=0 y=0 z=0 length=0 delay=100");
    return std::vector<CommandRecord>(outcome.records.begin() + 4, outcome.records.end() - 2);
  }

  static std::vector<std::string> Describe(const std::vector<CommandRecord>& records) {
    std::vector<std::string> lines;
    for (const CommandRecord& r : records) lines.push_back(DescribeCommand(r));
    return lines;
  }

  JobHarness harness_;
  std::vector<std::string> messages_;
};

// The pointers refer into records, so the caller must keep that vector alive and unchanged while
// it uses them; a temporary would leave them dangling.
std::vector<const CommandRecord*> Marks(const std::vector<CommandRecord>& records) {
  std::vector<const CommandRecord*> marks;
  for (const CommandRecord& r : records) {
    if (r.code == kCmdMark) marks.push_back(&r);
  }
  return marks;
}

TEST_F(ImageLibraryTest, LinesBoxesPolylinesAndDotsEmitTheirMoves) {
  struct Case {
    const char* script;
    std::vector<std::string> records;
  };
  // A case starting at (0, 0) expects no jump, because the head is already there. In a run of
  // marks, one that another mark follows has delay 50 and the last has 100. The dot's duration of
  // 2.9 is truncated to 2.
  const Case cases[] = {
      {"image.line(0, 0, 3, 4)", {"CmdMark x=3 y=4 z=0 length=4 delay=100"}},
      {"image.box(10, 20, 100, 50, 0)",
       {"CmdJump x=10 y=20 z=0 length=22 delay=100", "CmdMark x=110 y=20 z=0 length=100 delay=50",
        "CmdMark x=110 y=70 z=0 length=50 delay=50", "CmdMark x=10 y=70 z=0 length=100 delay=50",
        "CmdMark x=10 y=20 z=0 length=50 delay=100"}},
      // At 90 degrees the first side runs along +y from the corner.
      {"image.box(0, 0, 100, 50, 90)",
       {"CmdMark x=0 y=100 z=0 length=100 delay=50", "CmdMark x=-50 y=100 z=0 length=50 delay=50",
        "CmdMark x=-50 y=0 z=0 length=100 delay=50", "CmdMark x=0 y=0 z=0 length=50 delay=100"}},
      {"image.box(0, 0, 100, 50, 0, 7)",
       {"CmdJump x=0 y=0 z=7 length=6 delay=100", "CmdMark x=100 y=0 z=7 length=100 delay=50",
        "CmdMark x=100 y=50 z=7 length=50 delay=50", "CmdMark x=0 y=50 z=7 length=100 delay=50",
        "CmdMark x=0 y=0 z=7 length=50 delay=100"}},
      // Ten arguments, closed: one jump and three marks, the last one back to the start.
      {"image.polyline3D(true, 10, 10, 0, 100, 10, 0, 100, 100, 0)",
       {"CmdJump x=10 y=10 z=0 length=14 delay=100", "CmdMark x=100 y=10 z=0 length=90 delay=50",
        "CmdMark x=100 y=100 z=0 length=90 delay=50",
        "CmdMark x=10 y=10 z=0 length=126 delay=100"}},
      {"image.polyline3D(nil, 10, 10, 0, 100, 10, 0)",
       {"CmdJump x=10 y=10 z=0 length=14 delay=100", "CmdMark x=100 y=10 z=0 length=90 delay=100"}},
      {"image.line3D(0, 0, 2, 6, 8, 2)",
       {"CmdJump x=0 y=0 z=2 length=2 delay=100", "CmdMark x=6 y=8 z=2 length=10 delay=100"}},
      {"image.dot(5, 5, 2.9)",
       {"CmdJump x=5 y=5 z=0 length=4 delay=100", "CmdDwell value1=0 value2=2"}},
      // Beyond the field: the head waits at its edge and makes no dot there.
      {"image.dot(40000, 0, 5) image.dot(0, 1/0, 5)",
       {"CmdJump x=32767 y=0 z=0 length=32766 delay=100"}},
      // Two arguments move z to the z offset of the transform.
      {"image.moveto(0, 0, 9) image.moveto(0, 0)",
       {"CmdJump x=0 y=0 z=9 length=8 delay=100", "CmdJump x=0 y=0 z=0 length=8 delay=100"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Marking(c.script)), c.records) << c.script;
    EXPECT_EQ(messages_, std::vector<std::string>{}) << c.script;
  }
}

// The step is 100 / 500 = 0.2 radians and a full turn holds 31.4 of them, so the loop marks 31
// points, up to 6.2 radians. The closing mark covers the remaining 0.083 radians, about 42 bits.
TEST_F(ImageLibraryTest, CircleOf500BitsHas31ChordsAndTheClosingMark) {
  std::vector<CommandRecord> records = Marking("image.circle(0, 0, 500)");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(DescribeCommand(records.front()), "CmdJump x=500 y=0 z=0 length=500 delay=100");
  std::vector<const CommandRecord*> marks = Marks(records);
  ASSERT_EQ(marks.size(), 32u);
  for (const CommandRecord* mark : marks) {
    // Bringing x and y to whole bits moves a point by less than 1.42 bits, which the tolerance of
    // 1.5 allows for.
    EXPECT_NEAR(std::hypot(mark->x, mark->y), 500.0, 1.5) << DescribeCommand(*mark);
  }
  EXPECT_EQ(DescribeCommand(*marks.back()), "CmdMark x=500 y=0 z=0 length=42 delay=100");
}

// At radius 1000 the step is 0.1 radians. A quarter turn of 1.571 takes 15 steps down to 0.071,
// then the separate mark at the end angle lands on (1000, 0).
TEST_F(ImageLibraryTest, ArcWithNegativeSweepRunsClockwiseToItsEndPoint) {
  std::vector<CommandRecord> records = Marking("image.arc(0, 0, 1000, 90, -90)");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(DescribeCommand(records.front()), "CmdJump x=0 y=1000 z=0 length=1000 delay=100");
  std::vector<const CommandRecord*> marks = Marks(records);
  ASSERT_EQ(marks.size(), 16u);  // 15 chords of 0.1 radians and the mark to the end point
  for (size_t i = 1; i < marks.size(); ++i) {
    EXPECT_LT(marks[i]->y, marks[i - 1]->y);
    EXPECT_GT(marks[i]->x, marks[i - 1]->x);
  }
  EXPECT_EQ(marks.back()->x, 1000);
  EXPECT_EQ(marks.back()->y, 0);
}

// MarkArcPath still asks for its final mark here, but that point is where the jump ended, and a
// mark without movement leaves no record.
TEST_F(ImageLibraryTest, ArcWithSweepZeroOnlyJumps) {
  EXPECT_EQ(Describe(Marking("image.arc(0, 0, 100, 0, 0)")),
            std::vector<std::string>{"CmdJump x=100 y=0 z=0 length=100 delay=100"});
}

TEST_F(ImageLibraryTest, AnArcWhoseAngleNoLongerAdvancesEnds) {
  // At 1.7e28 radians adding a step of 0.1 leaves a float angle unchanged: without a guard the
  // loop would never end.
  std::vector<CommandRecord> records = Marking("image.arc(0, 0, 1000, 1e30, 1e30)");
  EXPECT_EQ(records.front().code, kCmdJump);
  // The loop marks once before it notices that the angle stands still, and the end point adds the
  // second mark. The first may leave no record, as it repeats the jump's point, hence an upper
  // bound.
  EXPECT_LE(Marks(records).size(), 2u);
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

// One millimetre gives 500 bits in x and 400 in y, and the length is taken after scaling: the root
// of 500² + 400² is 640.
TEST_F(ImageLibraryTest, MillimetresScaleEachAxisByItsCalibration) {
  harness_.Settings().BitsPerMmY = 400.0f;
  EXPECT_EQ(Describe(Marking("setunits(2) image.line(0, 0, 1, 1)")),
            std::vector<std::string>{"CmdMark x=500 y=400 z=0 length=640 delay=100"});
  // EXPECT_EQ does not leave the test on failure, so this line is reached either way.
  harness_.Settings().BitsPerMmY = 500.0f;
}

TEST_F(ImageLibraryTest, BadCallsRaiseTheirMessageAndEmitNothing) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"image.moveto(1)", "Image.MoveTo() takes only 3 arguments"},
      {"image.moveto(1, 2, 3, 4)", "Image.MoveTo() takes only 3 arguments"},
      {"image.line(1, 2, 3)", "Image.Line() takes only 4 arguments"},
      {"image.line3D(1, 2, 3, 4, 5)", "Image.Line3D() takes only 6 arguments"},
      {"image.polyline3D(true, 1, 2, 3, 4, 5)",
       "Image.Polyline3D() takes multiple arguments from 7, 10, 13 etc.."},
      {"image.polyline3D(true, 1, 2, 3, 4, 5, 6, 7)",
       "Image.Polyline3D() takes multiple arguments from 7, 10, 13 etc.."},
      {"image.box(1, 2, 3, 4)", "Incorrect number of Arguments for Image.Box()"},
      {"image.arc(1, 2, 3, 4)", "Incorrect Number of Arguments for Image.Arc()"},
      {"image.arc(1, 2, 0, 4, 5)", "Radius of arc should be grater than zero"},
      {"image.circle(1, 2)", "Incorrect number of arguments for Image.Circle()"},
      {"image.circle(1, 2, -1)", "Radius of a circle should be grater than zero"},
      {"image.dot(1, 2)", "Incorrect number of arguments for Image.Dot()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Marking(std::string("\n") + c.script)), std::vector<std::string>{})
        << c.script;
    EXPECT_EQ(messages_, std::vector<std::string>{std::string("[1,3] ") + c.message}) << c.script;
    // Plain script errors: inside ScanImage and ScanAll too they name the line of the call.
    EXPECT_EQ(harness_.RunScripts("", JobHarness::CalledFromScanAll(c.script)),
              std::vector<std::string>{std::string("[1,2] ") + c.message})
        << c.script;
  }
}

// Seven arguments pass the count check, so only the number check can reject the call. Were it done
// while drawing, the jump to (5, 5, 0) would already be out.
TEST_F(ImageLibraryTest, ANonNumberLaterInThePolylineStopsItBeforeTheFirstMove) {
  EXPECT_EQ(Describe(Marking("image.polyline3D(true, 5, 5, 0, 1, 1, 'x')")),
            std::vector<std::string>{});
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("bad argument #7"), std::string::npos) << messages_[0];
}

}  // namespace
}  // namespace vantrel
