/*
 * Runs short scripts as whole jobs through JobHarness, then checks what they leave behind: the
 * transform in JobContext, the posted messages, the decoded command records and the driver's job
 * registers. JobContext can still be read after a job ends, which is what lets the checks follow
 * Run. Since that context outlives a job, Run puts a reset in front of each script.
 */
#include "engine/geometry/transform_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/geometry/transform.h"
#include "engine/testing/job_harness.h"
#include "formats/command_format.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// Every script starts from the identity transform in bits, because the script transform and the
// units carry over from one job to the next.
constexpr char kFreshStart[] = "setunits(units.bits) settransform(1, 0, 0, 1, 0, 0, 0)\n";

class TransformTest : public ::testing::Test {
 protected:
  JobOutcome Run(const std::string& script) { return harness_.RunJob("", kFreshStart + script); }

  // The records of one code, described.
  static std::vector<std::string> Of(const JobOutcome& outcome, uint16_t code) {
    std::vector<std::string> lines;
    for (const CommandRecord& r : outcome.records) {
      if (r.code == code) lines.push_back(DescribeCommand(r));
    }
    return lines;
  }

  // Entries that are often near zero get an absolute tolerance, because EXPECT_FLOAT_EQ allows
  // only a few units in the last place and would reject tiny rounding residues. M00 and M11 are
  // held to that stricter check.
  static void ExpectTransform(float m00, float m01, float m10, float m11, float tx, float ty,
                              float tz) {
    const JobContext& j = GetJobContext();
    EXPECT_FLOAT_EQ(j.M00, m00);
    EXPECT_NEAR(j.M01, m01, 1e-6);
    EXPECT_NEAR(j.M10, m10, 1e-6);
    EXPECT_FLOAT_EQ(j.M11, m11);
    EXPECT_NEAR(j.TranslateX, tx, 1e-5);
    EXPECT_NEAR(j.TranslateY, ty, 1e-5);
    EXPECT_NEAR(j.TranslateZ, tz, 1e-5);
  }

  JobHarness harness_;
};

TEST_F(TransformTest, RotationTurnsTheLocalXAxis) {
  JobOutcome outcome = Run("image.rotate(90) image.line(0, 0, 100, 0)");
  EXPECT_EQ(outcome.messages, Messages{});
  // The local x axis now points along world y, so a line to (100, 0) ends at (0, 100).
  EXPECT_EQ(Of(outcome, kCmdMark), std::vector<std::string>{
                                       "CmdMark x=0 y=100 z=0 length=100 delay=100"});
}

TEST_F(TransformTest, TranslationIsInTheWorldFrameScaleIncludesIt) {
  Run("image.rotate(90) image.translate(10, 0)");
  // The float nearest to a quarter turn is not exact, so its cosine is -4.371139e-08 and not 0.
  // The strict comparison of M00 and M11 needs that value spelled out.
  ExpectTransform(-4.371139e-08f, -1, 1, -4.371139e-08f, 10, 0, 0);
  // TranslateLocal moves along the rotated axis instead.
  TranslateLocal(10, 0, 0);
  // Adds 10 * M00, about 0, to X and 10 * M10 = 10 to Y, starting from (10, 0). The call works on
  // the context the finished job left.
  EXPECT_NEAR(GetJobContext().TranslateX, 10, 1e-5);
  EXPECT_NEAR(GetJobContext().TranslateY, 10, 1e-5);

  Run("image.translate(5, 0, 3) image.scale(2, 2)");
  // Scaling comes after the move, so the 5 doubles to 10 while z keeps its 3.
  ExpectTransform(2, 0, 0, 2, 10, 0, 3);
  Run("image.translate('x', 4)");
  ExpectTransform(1, 0, 0, 1, 0, 4, 0);
}

TEST_F(TransformTest, PushAndPopRestoreTransformAndUnits) {
  JobOutcome outcome = Run(
      "image.translate(1, 2) image.pushstate()\n"
      "setunits(units.millimeters) image.rotate(30) image.translate(7, 7)\n"
      "image.popstate()");
  EXPECT_EQ(outcome.messages, Messages{});
  // The state pushed was the identity matrix with (1, 2) in bits. The rotation, the second move
  // and the millimetres set after the push are all gone.
  ExpectTransform(1, 0, 0, 1, 1, 2, 0);
  EXPECT_EQ(GetJobContext().Units, kUnitsBits);
}

TEST_F(TransformTest, SaveAndLoadRestoreMatrixAndTranslationButNotUnits) {
  JobOutcome outcome = Run(
      "image.scale(3, 4) image.translate(5, 6, 7)\n"
      "local saved = image.savetransform()\n"
      "report(#saved .. ' ' .. saved[1] .. ' ' .. saved[7])\n"
      "image.rotate(45) settransform(9, 9, 9, 9, 9, 9, 9) setunits(units.inches)\n"
      "image.loadtransform(saved)");
  // The length is 7, the first entry is M00 = 3 and the seventh is TranslateZ = 7. The move came
  // after the scaling, so 5, 6 and 7 were not multiplied.
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]7 3 7"});
  ExpectTransform(3, 0, 0, 4, 5, 6, 7);
  // A saved transform holds no units, so the inches chosen after saving stay in force. This is the
  // difference from pushstate and popstate.
  EXPECT_EQ(GetJobContext().Units, kUnitsInches);
}

TEST_F(TransformTest, MisuseRaisesAndChangesNothing) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"image.popstate()",
       "[1,2] 'Image.PopState' has no state to restore: no 'Image.PushState' before it"},
      {"image.translate(5)", "[1,2] 'Image.Translate' requires two or three arguments"},
      {"image.loadtransform()",
       "[1,2] 'Image.LoadTransform' requires single argument of type 'TransformState'"},
      {"image.loadtransform(image.savetransform(), 1)",
       "[1,2] 'Image.LoadTransform' requires single argument of type 'TransformState'"},
      {"image.loadtransform({1, 0, 0, 1, 0, 0, 0})",
       "[1,2] #1 argument is not a valid 'TransformState'"},
      {"image.loadtransform(units)", "[1,2] #1 argument is not a valid 'TransformState'"},
      {"local t = image.savetransform() report(t.m00)",
       "[1,2] 'm00' is not a member of 'TransformState'"},
      {"local t = image.savetransform() t[8] = 1", "[1,2] '8' is not a member of 'TransformState'"},
      {"image.rotate('left')",
       "[1,2] bad argument #1 to 'rotate' (number expected, got string)"},
      {"image.scale(2)", "[1,2] bad argument #2 to 'scale' (number expected, got no value)"},
      {"settransform(1, 0, 0, 1, 0, 0)",
       "[1,2] bad argument #7 to 'settransform' (number expected, got no value)"},
      {"image.translaterealtime(1)", "[1,2] Invalid arguments"},
      {"image.translaterealtime(1, 2, 3, 4)", "[1,2] Invalid arguments"},
      {"image.realtimetransformenabled(1)",
       "[1,2] bad argument #1 to 'realtimetransformenabled' (boolean expected, got number)"},
  };
  // Each script runs as a job of its own and ends at the failing call. Finding the identity and an
  // empty stack afterwards shows that the error came before any change.
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{c.message}) << c.script;
    ExpectTransform(1, 0, 0, 1, 0, 0, 0);
    EXPECT_TRUE(GetJobContext().TransformStack.empty());
  }
}

// The package run empties the stack: a state pushed by one job cannot be popped by the next.
TEST_F(TransformTest, EachJobStartsWithAnEmptyStack) {
  Run("image.pushstate() image.pushstate()");
  // Both states are still there once the job is over, so the emptying belongs to the start of the
  // next run and not to the end of this one.
  EXPECT_EQ(GetJobContext().TransformStack.size(), 2u);
  JobOutcome outcome = Run("image.popstate()");
  ASSERT_EQ(outcome.messages.size(), 1u);
}

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST_F(TransformTest, RealtimeTransformsReachTheJobRegisters) {
  // The two calibrations differ, so the mean of 500 cannot be mistaken for the value of either
  // axis alone.
  harness_.Settings().BitsPerMmX = 400;
  harness_.Settings().BitsPerMmY = 600;
  JobOutcome outcome = Run(
      "setunits(units.millimeters)\n"
      "image.rotaterealtime(30)\n"
      "image.translaterealtime(1, 2)\n"
      "image.realtimetransformenabled(true) image.realtimetransformenabled(false)");
  EXPECT_EQ(outcome.messages, Messages{});
  auto registers = JobHarness::Driver().JobRegisters();
  // Repeats the steps of RotateRealtimeFunction, with the angle rounded to float before the
  // double-precision trigonometry. Only then can the registers be compared bit for bit.
  float theta = 30 * 0.017453292f;
  float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  EXPECT_EQ(registers[krx::kJobM00], Bits(c));
  EXPECT_EQ(registers[krx::kJobM01], Bits(-s));
  EXPECT_EQ(registers[krx::kJobM10], Bits(s));
  EXPECT_EQ(registers[krx::kJobM11], Bits(c));
  // Millimetres with the mean calibration of x and y for every axis: 500 bits per unit.
  EXPECT_EQ(registers[krx::kJobOffsetX], 500u);
  EXPECT_EQ(registers[krx::kJobOffsetY], 1000u);
  EXPECT_EQ(Of(outcome, kCmdRealtimeTransformEnable),
            (std::vector<std::string>{"CmdRealtimeTransformEnable value=1",
                                      "CmdRealtimeTransformEnable value=0"}));

  // Covers a negative offset, a fraction and an explicit z. At 500 bits per millimetre they give
  // -500, 250 and 0.002 * 500 = 1; the registers are unsigned, so the first is cast back to a
  // signed value.
  Run("setunits(units.millimeters) image.translaterealtime(-1, 0.5, 0.002)");
  registers = JobHarness::Driver().JobRegisters();
  EXPECT_EQ(static_cast<int32_t>(registers[krx::kJobOffsetX]), -500);
  EXPECT_EQ(registers[krx::kJobOffsetY], 250u);
  EXPECT_EQ(registers[krx::kJobOffsetZ], 1u);
  harness_.Settings().BitsPerMmX = 500;
  harness_.Settings().BitsPerMmY = 500;
}

}  // namespace
}  // namespace vantrel
