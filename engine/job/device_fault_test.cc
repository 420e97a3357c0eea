// A transfer that the device link fails ends the job with the link's message as its script
// error, and nothing after the failed block reaches the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/driver_fault.h"
#include "engine/testing/job_harness.h"
#include "formats/command_format.h"
#include "link/kestrum.h"

namespace vantrel {
namespace {

using krxsim::Fault;
using krxsim::FaultKind;

// Some 90 kB of records: six or seven blocks.
constexpr char kLongJob[] =
    "report('start') for i = 1, 3000 do image.line(0, 0, i, i) end report('end')";

TEST(DeviceFaultTest, AFailedTransferEndsTheJobWithTheLinksMessage) {
  struct Case {
    FaultKind kind;
    uint64_t at_byte;
    const char* error;
  } cases[] = {
      {FaultKind::kWrite, 20000,
       "[1,0]Transfer to the device failed (SendData 5): SendData() - DeviceDriver.WriteFile() "
       "returned Error= 1117"},
      {FaultKind::kRequest, 0,
       "[1,0]Transfer to the device failed (SendData 7): SendData() - "
       "IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 1117"},
      {FaultKind::kError, 40000,
       "[1,0]Transfer to the device failed (SendData 7): SendData() - "
       "IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 1117"},
      {FaultKind::kGone, 20000,
       "[1,0]Transfer to the device failed (SendData 7): SendData() - "
       "IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 1167"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(krxsim::FaultName(c.kind));
    JobHarness harness;
    krxsim::SimulatedDriver& driver = JobHarness::Driver();
    driver.InjectFault(Fault{c.kind, c.at_byte});
    JobOutcome outcome = harness.RunJob("", kLongJob);
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{"[2,-1]start", c.error}));
    // Whole segments up to the first that begins at the point, and not one after it.
    std::vector<size_t> segments = driver.Recorder()->SegmentLengths();
    size_t received = driver.Recorder()->Bytes().size();
    EXPECT_GE(received, c.at_byte);
    if (!segments.empty()) {
      EXPECT_LT(received - segments.back(), c.at_byte);
    }
    EXPECT_EQ(driver.SegmentsWritten(), segments.size());
    EXPECT_TRUE(std::none_of(outcome.records.begin(), outcome.records.end(),
                             [](const CommandRecord& r) { return r.code == kCmdJobEnd; }));
    driver.ClearFault();
    EXPECT_EQ(Reset(), 0);
  }
}

}  // namespace
}  // namespace vantrel
