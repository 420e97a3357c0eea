// Marking on the fly, run as job scripts: the values come from the machine settings the harness
// passes, the records are those that reached the simulated device.
#include "engine/extensions/motf_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "formats/command_format.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// Separates the records this library sends from the jumps, marks and other codes that share the
// job's stream.
bool IsMotfRecord(uint16_t code) {
  switch (code) {
    case kCmdMotfMode:
    case kCmdMotfDirection:
    case kCmdMotfStart:
    case kCmdMotfCalFactor:
    case kCmdMotfWaitForCount:
    case kCmdMotfResetJump:
      return true;
    default:
      return false;
  }
}

class MotfTest : public ::testing::Test {
 protected:
  // The negative direction and the fractional factor make the 16-bit wrap (0xFFA6) and the scaling
  // (98304) visible in the records.
  void SetUp() override {
    harness_.Settings().MotfCalFactor = 1.5f;
    harness_.Settings().MotfMode = 3;
    harness_.Settings().MotfDirection = -90;
  }

  // Every run also expects the device's records to decode. That check is not fatal and names the
  // script, so the caller's own checks still run.
  JobOutcome Run(const std::string& script) {
    JobOutcome outcome = harness_.RunJob("", script);
    EXPECT_EQ(outcome.decode_error, "") << script;
    return outcome;
  }

  // Keeps the order of the stream, which lets the tests compare records by index.
  static std::vector<CommandRecord> MotfRecords(const JobOutcome& outcome) {
    std::vector<CommandRecord> found;
    for (const CommandRecord& r : outcome.records) {
      if (IsMotfRecord(r.code)) found.push_back(r);
    }
    return found;
  }

  JobHarness harness_;
};

// Three jobs run from one harness: the first alters its tables after reporting them, the second
// must see the original values again, and the third must pick up changed settings.
TEST_F(MotfTest, TablesPublishTheMachineSettingsAfreshForEveryJob) {
  // The three rj coordinates are joined without separators, so their zeros read as 000. The
  // lower-case `direction.righttoleft` must reach the same 180 as the registered spelling.
  const char* kReport =
      "report(Motf.CalFactor .. ' ' .. Motf.Direction .. ' ' .. Motf.Mode .. ' ' ..\n"
      "  Motf.rjX .. Motf.rjY .. Motf.rjZ .. ' ' .. Motf.rjDelay)\n"
      "report(Direction.LeftToRight .. ' ' .. Direction.BottomToTop .. ' ' ..\n"
      "  direction.righttoleft .. ' ' .. Direction.TopToBottom .. ' ' .. Encoder.External ..\n"
      "  ' ' .. Encoder.Simulated)\n";
  const Messages kPublished = {"[2,-1]1.5 -90 3 000 10", "[2,-1]0 90 180 270 0 1"};
  // The added report joins 7, 99, 1 and 45 into 799145, which shows that a script can both
  // overwrite members and add new ones.
  EXPECT_EQ(Run(std::string(kReport) +
                "Motf.CalFactor = 7 Motf.rjDelay = 99 Motf.Extra = 1 Direction.Up = 45\n"
                "report(Motf.CalFactor .. Motf.rjDelay .. Motf.Extra .. Direction.Up)")
                .messages,
            (Messages{kPublished[0], kPublished[1], "[2,-1]799145"}));
  EXPECT_EQ(Run(kReport).messages, kPublished);

  harness_.Settings().MotfCalFactor = 0.1f;  // single precision, widened
  harness_.Settings().MotfMode = 65535;
  harness_.Settings().MotfDirection = 32767;
  // The float 0.1 widened to a Lua number is not equal to the double 0.1, so the script has to
  // report 'single'.
  EXPECT_EQ(Run("report(Motf.CalFactor == 0.1 and 'double' or 'single')\n"
                "report(Motf.Mode .. ' ' .. Motf.Direction)")
                .messages,
            (Messages{"[2,-1]single", "[2,-1]65535 32767"}));
}

// Each case runs as a job of its own, so a member changed by one script does not carry over to the
// next. An empty record list means that the call must send nothing.
TEST_F(MotfTest, EachFunctionSendsItsRecords) {
  struct Expected {
    uint16_t code;
    uint32_t value;  // A and F value, B value2
  };
  struct Case {
    const char* script;
    std::vector<Expected> records;
  } cases[] = {
      // The machine settings as they came: -90 is sent as its low 16 bits.
      {"Motf.Initialize()",
       {{kCmdMotfDirection, 0xFFA6}, {kCmdMotfCalFactor, 98304}, {kCmdMotfMode, 3}}},
      {"Motf.Direction = Direction.TopToBottom Motf.CalFactor = 0.1 Motf.Mode = 65537.9\n"
       "Motf.Initialize(1, 2, 3)",
       {{kCmdMotfDirection, 270}, {kCmdMotfCalFactor, 6553}, {kCmdMotfMode, 1}}},
      {"Motf.CalFactor = -0.5 Motf.Initialize()",
       {{kCmdMotfDirection, 0xFFA6}, {kCmdMotfCalFactor, 0xFFFF8000}, {kCmdMotfMode, 3}}},
      {"Motf.Start('ignored')", {{kCmdMotfStart, 0}, {kCmdMotfStart, 1}}},
      {"Motf.WaitForCount(1000.9)", {{kCmdMotfWaitForCount, 1000}}},
      {"Motf.WaitForCount('12')", {{kCmdMotfWaitForCount, 12}}},
      {"Motf.WaitForCount(-1)", {{kCmdMotfWaitForCount, 0xFFFFFFFF}}},
      {"Motf.ResetJump(1, 2, 3, 4)", {}},
      {"Motf.Finish()", {{kCmdMotfResetJump, 10}}},
      {"Motf.ResetJump(10.7, 0, 0, 25.9) Motf.Finish()", {{kCmdMotfResetJump, 25}}},
      {"Motf.rjDelay = 65536 + 7 Motf.Finish()", {{kCmdMotfResetJump, 7}}},
      // The functions keep the table they belong to, whatever the global holds later.
      {"local m = Motf Motf = nil m.Start()", {{kCmdMotfStart, 0}, {kCmdMotfStart, 1}}},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{}) << c.script;
    std::vector<CommandRecord> found = MotfRecords(outcome);
    // Fatal on a mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(found.size(), c.records.size()) << c.script;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].code, c.records[i].code) << c.script;
      uint32_t value = found[i].layout == CommandLayout::kB ? found[i].value2 : found[i].value;
      EXPECT_EQ(value, c.records[i].value) << c.script << " record " << i;
      // The factor and the count are the layout B commands here, and the library passes 0 as the
      // first value of both.
      if (found[i].layout == CommandLayout::kB) {
        EXPECT_EQ(found[i].value1, 0) << c.script;
      }
    }
  }
}

// The reset jump is sent while the translation is in force, and the translation is undone before
// the second line. Had Finish moved the current position, that line would need a jump before its
// mark.
TEST_F(MotfTest, TheResetJumpGoesThroughTheTransformWithoutMovingThePosition) {
  JobOutcome outcome = Run(
      "setunits(units.bits)\n"
      "image.line(0, 0, 100, 0)\n"
      "image.translate(1000, 2000)\n"
      "Motf.ResetJump(10.7, -20.2, 0, 25.9) Motf.Finish()\n"
      "image.translate(-1000, -2000)\n"
      "image.line(100, 0, 200, 0)");
  EXPECT_EQ(outcome.messages, Messages{});
  // The pointers refer into outcome.records, which must stay alive and unchanged while they are
  // used.
  std::vector<const CommandRecord*> motion;
  for (const CommandRecord& r : outcome.records) {
    if (r.code == kCmdJump || r.code == kCmdMark || r.code == kCmdMotfResetJump) {
      motion.push_back(&r);
    }
  }
  ASSERT_EQ(motion.size(), 4u);
  EXPECT_EQ(motion[0]->code, kCmdJump);
  EXPECT_EQ(motion[1]->code, kCmdMark);
  const CommandRecord& reset = *motion[2];
  EXPECT_EQ(reset.code, kCmdMotfResetJump);
  // The fractions are cut before the translation: 10.7 becomes 10 and gives 1010, -20.2 becomes
  // -20 and gives 1980. Cutting the translated 1979.8 instead would give 1979.
  EXPECT_EQ(reset.x, 1010);
  EXPECT_EQ(reset.y, 1980);
  EXPECT_EQ(reset.z, 0);
  EXPECT_EQ(reset.value, 25);
  // The next line starts where the previous one ended, so no jump is sent before its mark.
  EXPECT_EQ(motion[3]->code, kCmdMark);
  EXPECT_EQ(motion[3]->x, 200);
  // A mark ending at x 200 is 100 long only if it began at 100, the end of the first line.
  EXPECT_EQ(motion[3]->length, 100u);
}

// The library's own count messages begin with a space, hence the two spaces after [1,1]. The
// argument number in the CalFactor case is a stack index: Initialize was called without arguments,
// so the table is at 1 and the value read from it at 2.
TEST_F(MotfTest, MisuseRaisesItsTextAndSendsNothing) {
  const std::string kMissing = " is not a member of the argument passed. Check argument type.";
  struct Case {
    const char* script;
    std::string message;
  } cases[] = {
      {"Motf.ResetJump(1, 2, 3)", "[1,1]  Motf.ResetJump() takes only 4 arguments"},
      {"Motf.ResetJump(1, 2, 3, 4, 5)", "[1,1]  Motf.ResetJump() takes only 4 arguments"},
      {"Motf.WaitForCount()", "[1,1]  Motf.WaitForCount() takes only 1 arguments"},
      {"Motf.WaitForCount(1, 2)", "[1,1]  Motf.WaitForCount() takes only 1 arguments"},
      {"Motf.WaitForCount({})",
       "[1,1] bad argument #1 to 'WaitForCount' (number expected, got table)"},
      {"Motf.ResetJump(1, 2, 'z', 4) Motf.Finish()",
       "[1,1] bad argument #3 to 'ResetJump' (number expected, got string)"},
      {"Motf.rjX = nil Motf.Finish()", "[1,1] 'rjX'" + kMissing},
      {"Motf.rjDelay = nil Motf.Finish()", "[1,1] 'rjDelay'" + kMissing},
      {"Motf.Mode = nil Motf.Initialize()", "[1,1] 'Mode'" + kMissing},
      {"Motf.CalFactor = 'big' Motf.Initialize()",
       "[1,1] bad argument #2 to 'Initialize' (number expected, got string)"},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{c.message}) << c.script;
    // The Initialize cases fail on the second and third member read, so a count of zero shows that
    // no record leaves before the reads are complete.
    EXPECT_EQ(MotfRecords(outcome).size(), 0u) << c.script;
  }
  // A failed ResetJump stores nothing either.
  EXPECT_EQ(Run("pcall(Motf.ResetJump, 5, 5, 5, 'x') report(Motf.rjX .. Motf.rjDelay)").messages,
            Messages{"[2,-1]010"});
}

}  // namespace
}  // namespace vantrel
