// A job cannot escape the host's control: every kind of place a script can be in, stopped,
// paused then stopped, and paused then resumed, through the exports, with the job on a thread
// of its own. The host side never guesses how long the job takes: it waits for what the job
// shows (a message) before it acts, and lets a job go on only through what the job reads (a
// register of the device, the hardware event, an interlock).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/job_kinds.h"
#include "engine/testing/running_job.h"
#include "engine/vantrel.h"
#include "formats/command_format.h"
#include "formats/package_builder.h"
#include "formats/static_vector_image_format.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

enum class Control { kStop, kPauseThenStop, kPauseThenResume };

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    WriteJobKindFiles(root_);
  }

  static std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

  static void LetGo(Release release) {
    if (release == Release::kHardwareEvent) {
      // The hardware answers the wait command once it has it.
      EXPECT_TRUE(WaitUntil([] { return DeviceReceived(kCmdWaitForEvent); }));
      SetFpgaEvent(16);
      return;
    }
    if (release == Release::kInterlock) {
      OnFpgaException(0x1);
      return;
    }
    JobHarness::Driver().SetRegister(kReleaseRegister, 1);
  }

  // Runs kind under control and returns every message of the job.
  void Play(const JobKind& kind, Control control, Messages* received, Messages* expected) {
    JobHarness::Driver().SetRegister(kReleaseRegister, 0);
    // The last job's segments land before the recorder is cleared for this one.
    ASSERT_TRUE(JobHarness::Driver().WaitUntilDrained());
    JobHarness::Driver().Recorder()->Clear();
    RunningJob job(&harness_, std::string(kPrelude) + kind.script);
    EXPECT_TRUE(EnterJobKind(kind, &job));
    *expected = {"[2,-1]ready"};
    if (kind.enters_by_interlock) expected->push_back("[2,-1]handler");
    if (control != Control::kStop) {
      PauseScriptJob();
      EXPECT_TRUE(job.WaitForMessage("[2,-1]Job paused."));
      expected->push_back("[2,-1]Job paused.");
    }
    if (control == Control::kPauseThenResume) {
      ResumeScriptJob();
      EXPECT_TRUE(job.WaitForMessage("[2,-1]Job resumed."));
      LetGo(kind.release);
      expected->insert(expected->end(), {"[2,-1]Job resumed.", "[2,-1]end"});
    } else {
      StopScriptJob();
      // The host's wait for the end returns once the job has ended.
      WaitForEndOfScriptJob();
      EXPECT_FALSE(GetJobContext().JobRunning.load());
      expected->push_back("[1,0]Interrupted!");
    }
    *received = job.Finish();
  }

  // Whether the device has taken a record with this code so far; while a job runs.
  static bool DeviceReceived(uint16_t code) {
    std::vector<uint8_t> bytes = JobHarness::Driver().Recorder()->Bytes();
    return HasRecord(DecodeCommands(bytes.data(), bytes.size()), code);
  }

  static bool HasRecord(const DecodedCommands& decoded, uint16_t code) {
    for (const CommandRecord& r : decoded.records) {
      if (r.code == code) return true;
    }
    return false;
  }

  vantrel::testing::ControllerRoot root_;
  JobHarness harness_;
};

TEST_F(JobControlTest, EveryKindOfJobObeysTheHost) {
  const struct {
    Control control;
    const char* name;
  } controls[] = {{Control::kStop, "stop"},
                  {Control::kPauseThenStop, "pause, then stop"},
                  {Control::kPauseThenResume, "pause, then resume"}};
  for (const JobKind& kind : kJobKinds) {
    for (const auto& c : controls) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      Messages received, expected;
      Play(kind, c.control, &received, &expected);
      EXPECT_EQ(received, expected);
      // A stopped job sends nothing more, its end least of all; a resumed one ends as usual.
      EXPECT_EQ(HasRecord(JobHarness::ReceivedRecords(), kCmdJobEnd),
                c.control == Control::kPauseThenResume);
      // The next job runs normally.
      EXPECT_EQ(harness_.RunScripts("", "report('next')"), Messages{"[2,-1]next"});
    }
  }
}

// An interlock that comes while the handler runs waits for the handler to return, then runs it
// again: the handler is never entered twice at once.
TEST_F(JobControlTest, AnInterlockDuringTheHandlerWaitsForIt) {
  JobHarness::Driver().SetRegister(kReleaseRegister, 0);
  RunningJob job(&harness_, std::string(kPrelude) +
                                "n = 0\n"
                                "system.setinterlockhandler(function()\n"
                                "  n = n + 1 local mine = n report('in ' .. mine)\n"
                                "  while not free() do end report('out ' .. mine) end)\n"
                                "report('ready') while n < 2 do end report('end')");
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  OnFpgaException(0x1);
  ASSERT_TRUE(job.WaitForMessage("[2,-1]in 1"));
  OnFpgaException(0x2);
  JobHarness::Driver().SetRegister(kReleaseRegister, 1);
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[2,-1]in 1", "[2,-1]out 1", "[2,-1]in 2",
                                    "[2,-1]out 2", "[2,-1]end"}));
}

// A finaliser written in the script would run where no stop reaches it (the language calls
// finalisers with hooks off); it is never called, at a collection or when the state closes.
TEST_F(JobControlTest, FinalisersOfTheScriptDoNotRun) {
  EXPECT_EQ(harness_.RunScripts(
                "", "local p = newproxy(true)\n"
                    "getmetatable(p).__gc = function() report('finalised') while true do end end\n"
                    "p = nil collectgarbage() report('collected')"),
            Messages{"[2,-1]collected"});
  EXPECT_EQ(harness_.RunScripts("", "report('next')"), Messages{"[2,-1]next"});
}

// A static vector image file with key 0 (so stored as it is read): one polyline of `points`
// points along x, or one arc of a huge sweep.
Bytes SviFile(bool polyline, uint32_t points) {
  Bytes file;
  for (uint32_t w : {kSviMagic, 0u, 0u, 0u}) AppendU32(&file, w);
  auto f32 = [&file](float v) { AppendU32(&file, std::bit_cast<uint32_t>(v)); };
  if (polyline) {
    for (uint32_t w : {uint32_t{kSviPolyline}, points, 0u}) AppendU32(&file, w);
    for (uint32_t i = 0; i < points; ++i) {
      f32(static_cast<float>(i % 1000) * 0.001f);
      f32(static_cast<float>(i / 1000) * 0.001f);
      f32(0.0f);
    }
  } else {
    AppendU32(&file, kSviArc);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1e9f}) f32(v);
  }
  AppendU32(&file, 0);
  return file;
}

// Native loops whose length a script or a file decides end where they are at a stop: the
// position the job leaves is not where the whole drawing would have ended.
TEST_F(JobControlTest, LongNativeLoopsEndAtAStop) {
  root_.WriteFile("line.svi", ToString(SviFile(true, 3000000)));
  root_.WriteFile("arc.svi", ToString(SviFile(false, 0)));
  const char* drawings[] = {
      "image.arc(0, 0, 1, 0, 1e9)",
      "io.preloadvectorimage('/line.svi').execute()",
      "io.preloadvectorimage('/arc.svi').execute()",
      // Some hundred thousand hatch lines.
      "setunits(units.millimeters) local o = barcodes.code128() o.text = 'VANTREL-42'\n"
      "o.height = 50 o.linespace = 0.001 o.hatchstyle = hatchstyle.horizontal image.barcode(o)",
  };
  krxsim::SimulatedDriver& driver = JobHarness::Driver();
  for (const char* drawing : drawings) {
    SCOPED_TRACE(drawing);
    const std::string script = std::string("report('ready')\n") + drawing;
    harness_.RunScripts("", script);
    const int16_t whole_x = GetJobContext().CurrentX, whole_y = GetJobContext().CurrentY;
    ASSERT_TRUE(driver.WaitUntilDrained());
    size_t before = driver.SegmentsWritten();
    RunningJob job(&harness_, script);
    // Blocks of the drawing reach the device: the loop runs.
    ASSERT_TRUE(WaitUntil([&] { return driver.SegmentsWritten() >= before + 3; }));
    StopScriptJob();
    EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[1,0]Interrupted!"}));
    EXPECT_TRUE(GetJobContext().CurrentX != whole_x || GetJobContext().CurrentY != whole_y);
  }
}

}  // namespace
}  // namespace vantrel
