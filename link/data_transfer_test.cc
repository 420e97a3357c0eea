/*
 * Runs SendData and SendData2 against the simulated driver and checks transfers from both ends:
 * result, messages and mappings on the link's side, requests and bytes on the driver's. A case
 * arranges the driver (a failing request, odd pool parameters, a paused consumer), sends a block
 * of repeatable bytes and compares what arrived. The fixture's pool has four segments of 100
 * bytes, so block sizes translate directly into segment counts. A mapping count of 2 means that
 * the link still holds its section, 1 that only the driver's is left.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <numeric>
#include <thread>

#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "link/link_test_support.h"

namespace kestrum_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kStatus = krx::IOCTL_KRX_GET_DRIVER_STATUS;
constexpr uint32_t kEnable = krx::IOCTL_KRX_SET_CMD_PROC_STATE;
constexpr uint32_t kParams = krx::IOCTL_KRX_GET_BUF_POOL_PARAMS;
constexpr uint32_t kSegment = krx::IOCTL_KRX_GET_BUF_POOL_SEGMENT;
constexpr uint32_t kWrite = krxsim::kSegmentWrite;

// The same seed gives the same bytes on every run. The unsigned arithmetic wraps, and bits 16 to
// 23 are taken because the low bits of such a generator repeat after short periods. Seed 1 becomes
// 1103527590, whose first byte is 198.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

class SendDataTest : public ConnectedLinkTest {
 protected:
  // The base class has to connect the link and refresh the driver before the pool can be cut into
  // segments.
  void SetUp() override {
    ConnectedLinkTest::SetUp();
    UsePool(4 * kSegmentSize, kSegmentSize);
  }
  // The consumer may still be taking segments when a transfer returns, so the bytes are read only
  // after the drain. EXPECT is used because ASSERT cannot leave a function that returns a value.
  std::vector<uint8_t> Received() {
    EXPECT_TRUE(Driver().WaitUntilDrained());
    return Driver().Recorder()->Bytes();
  }
  // The byte counts of the segment writes, in order.
  std::vector<uint32_t> WriteLengths() {
    std::vector<uint32_t> lengths;
    for (const krxsim::Request& request : Driver().Requests()) {
      if (request.code == kWrite) lengths.push_back(request.length);
    }
    return lengths;
  }
  static constexpr uint32_t kSegmentSize = 100;
};

// Even an empty transfer enables command processing and maps the pool, but it asks for no segment
// and never needs the null pointer.
TEST_F(SendDataTest, ZeroLengthAsksForTheParametersAndMapsThePool) {
  EXPECT_EQ(SendData(nullptr, 0), 0);
  EXPECT_THAT(Codes(), ElementsAre(kEnable, kParams));
  EXPECT_EQ(PoolMappings(), 2);  // the driver's and the link's
  EXPECT_EQ(GetSendingDataFlag(), 0);
  EXPECT_EQ(MessageLog(), "FPGA: StartCommandProcessing() - Success.");
}

// 250 bytes become 100 + 100 + 50. Each piece costs one segment request and one write, and the
// last write carries the remaining 50 bytes, not the segment size.
TEST_F(SendDataTest, ABlockIsCutAtTheSegmentSize) {
  std::vector<uint8_t> block = Pattern(250, 1);
  EXPECT_EQ(SendData(block.data(), 250), 0);
  EXPECT_THAT(Codes(), ElementsAre(kEnable, kParams, kSegment, kWrite, kSegment, kWrite, kSegment,
                                   kWrite));
  EXPECT_THAT(WriteLengths(), ElementsAre(100u, 100u, 50u));
  EXPECT_EQ(Received(), block);
  EXPECT_THAT(Driver().Recorder()->SegmentLengths(), ElementsAre(100u, 100u, 50u));
  // The success message of the start is the last one stored.
  EXPECT_EQ(MessageLog(), "FPGA: StartCommandProcessing() - Success.");
  EXPECT_TRUE(TakeDebugLines().empty());
}

TEST_F(SendDataTest, TheSectionStaysMappedAndTheParametersAreAskedEveryCall) {
  std::vector<uint8_t> block = Pattern(30, 2);
  ASSERT_EQ(SendData(block.data(), 30), 0);
  // Leaves only the second call's requests in the list checked below.
  Driver().ClearRequests();
  ASSERT_EQ(SendData(block.data(), 30), 0);
  EXPECT_THAT(Codes(), ElementsAre(kEnable, kParams, kSegment, kWrite));
  EXPECT_EQ(PoolMappings(), 2);
}

// The first transfer leaves the link holding a mapping. The abort is noticed before any request
// goes out, yet it still counts as a failure and drops that mapping.
TEST_F(SendDataTest, AnAbortAtEntryReleasesTheHeldPool) {
  std::vector<uint8_t> block = Pattern(30, 3);
  ASSERT_EQ(SendData(block.data(), 30), 0);
  ASSERT_EQ(PoolMappings(), 2);
  Driver().ClearRequests();
  SetAbortFlag(1);
  EXPECT_EQ(SendData(block.data(), 30), 1);
  EXPECT_EQ(MessageLog(), "FPGA: SendData() - Abort detected.");
  EXPECT_EQ(PoolMappings(), 1);
  EXPECT_TRUE(Driver().Requests().empty());
  EXPECT_THAT(TakeDebugLines(),
              ElementsAre("\r FPGA: SendData() - Abort detected. bErrorOccurred= 1."));
  // The flag is still set, so SendData2 stops too, but reports it only through its 0 and writes no
  // debug line.
  EXPECT_EQ(SendData2(block.data(), 30), 0);
  EXPECT_TRUE(TakeDebugLines().empty());
}

// Three refusals are followed by a fourth request that succeeds. A full pool is therefore a reason
// to wait, not an error: the result stays 0.
TEST_F(SendDataTest, ANoFreeSegmentAnswerWaitsAndRetries) {
  Driver().FailRequest(kSegment, krx::kErrorNoMoreItems, 3);
  std::vector<uint8_t> block = Pattern(60, 4);
  EXPECT_EQ(SendData(block.data(), 60), 0);
  // Command processing is on, so every wait asks the status and sleeps.
  EXPECT_THAT(Codes(), ElementsAre(kEnable, kParams, kSegment, kStatus, kSegment, kStatus,
                                   kSegment, kStatus, kSegment, kWrite));
  EXPECT_EQ(Received(), block);
}

// A failed enable at the start does not end the transfer. The refused segment request leads to a
// wait, which finds processing off and sends the enable request again before retrying.
TEST_F(SendDataTest, AWaitWithCommandProcessingOffSwitchesItOn) {
  Driver().FailRequest(kEnable, kErrorGenFailure);  // the start of the transfer fails
  Driver().FailRequest(kSegment, krx::kErrorNoMoreItems);
  std::vector<uint8_t> block = Pattern(60, 5);
  EXPECT_EQ(SendData(block.data(), 60), 0);
  EXPECT_THAT(Codes(), ElementsAre(kEnable, kParams, kSegment, kStatus, kStatus, kEnable,
                                   kSegment, kWrite));
  EXPECT_EQ(Received(), block);
}

TEST_F(SendDataTest, ASegmentRequestFailureEndsTheTransferWithSeven) {
  Driver().FailRequest(kSegment, 5);
  std::vector<uint8_t> block = Pattern(60, 6);
  EXPECT_EQ(SendData(block.data(), 60), 7);
  const std::string message = " SendData() - IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 5 ";
  EXPECT_EQ(MessageLog(), message);
  EXPECT_EQ(PoolMappings(), 1);
  EXPECT_THAT(TakeDebugLines(), ElementsAre("\r FPGA: ERROR:" + message,
                                            "\r " + message + " bErrorOccurred= 7."));
}

// The job thread reads what its transfer said even when a host thread has stored a message of
// its own since.
TEST_F(SendDataTest, TheThreadMessageIsTheCallersOwn) {
  Driver().FailRequest(kSegment, 5);
  std::vector<uint8_t> block = Pattern(60, 6);
  EXPECT_EQ(SendData(block.data(), 60), 7);
  // The join makes sure that the other thread's message is stored before either log is read.
  std::thread([] { GetRegister(3); }).join();
  EXPECT_EQ(MessageLog(), "FPGA: GetRegister() - Successfully got register value.");
  // 89 characters is the room that GetThreadMessageLog requires, terminator included.
  KestrumChar text[89] = {};
  EXPECT_EQ(GetThreadMessageLog(text), 1);
  EXPECT_EQ(std::u16string(text), u" SendData() - IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 5 ");
  TakeDebugLines();
}

// Every way a transfer can fail, for both transfers: SendData's result and message, SendData2's
// 0, and neither keeps a section afterwards.
TEST_F(SendDataTest, EveryFailureHasItsResult) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    int result;
    // The text that the log must begin with. The exception case stops after "Error= ", leaving the
    // code unchecked.
    std::string message;
  };
  // Shared memory names are visible to the whole system, so the process id keeps test processes
  // running at once apart. The object outlives its descriptor until it is unlinked at the end.
  const std::string shm_name = "link-test-empty." + std::to_string(::getpid());
  // Requests that succeed can still end a transfer: a segment size of 0 gives result 2 with error
  // 13, and a 50-byte section cannot hold the 60-byte block, which gives 7.
  const Case cases[] = {
      {"parameters", [] { Driver().FailRequest(kParams, kErrorGenFailure); }, 2,
       " SendData() - IOCTL_KRX_GET_BUF_POOL_PARAMS returned Error= 31 "},
      {"zero segment size",
       [] { Driver().OverridePoolParams(krxsim::PoolParams{400, 0, u"x"}); }, 2,
       " SendData() - IOCTL_KRX_GET_BUF_POOL_PARAMS returned Error= 13 "},
      {"section of no size",
       [] { Driver().OverridePoolParams(krxsim::PoolParams{0, 100, u"link-test-zero"}); }, 3,
       "FPGA: SendData() - MemoryMapFile.CreateFileMapping failed."},
      {"section name too long",
       [] { Driver().OverridePoolParams(krxsim::PoolParams{400, 100, std::u16string(259, u'n')}); },
       3, "FPGA: SendData() - MemoryMapFile.CreateFileMapping failed."},
      {"section that cannot be mapped",
       [&] {
         // A new object has length 0 and is never enlarged here, so it can be opened as a section
         // but a 400-byte view of it fails.
         int fd = ::shm_open(("/vantrel." + shm_name).c_str(), O_RDWR | O_CREAT, 0600);
         // ASSERT leaves only the lambda, not the test.
         ASSERT_GE(fd, 0);
         ::close(fd);
         Driver().OverridePoolParams(
             krxsim::PoolParams{400, 100, std::u16string(shm_name.begin(), shm_name.end())});
       },
       4, "FPGA: SendData() - MemoryMapFile.MapViewOfFile failed."},
      {"segment write", [] { Driver().FailRequest(kWrite, kErrorGenFailure); }, 5,
       " SendData() - DeviceDriver.WriteFile() returned Error= 31 "},
      {"segment request", [] { Driver().FailRequest(kSegment, 6); }, 7,
       " SendData() - IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 6 "},
      {"segment outside the section",  // a private section smaller than the driver's pool
       [] { Driver().OverridePoolParams(krxsim::PoolParams{50, 100, u""}); }, 7,
       " SendData() - IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 13 "},
      {"exception in the driver", [] { Driver().ThrowOnRequest(kSegment); }, 8,
       " SendData() - IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= "},
  };
  // 60 bytes fit in one segment, so a failure at the first request or write means that no byte may
  // arrive.
  std::vector<uint8_t> block = Pattern(60, 7);
  for (const Case& c : cases) {
    for (bool second : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (second ? " (SendData2)" : ""));
      Driver().Reset();
      // Has to come before the setup: the release works through a failing SendData, which would
      // otherwise meet the failure arranged for this case.
      ReleaseLinkPool();
      c.setup();
      int result = second ? SendData2(block.data(), 60) : SendData(block.data(), 60);
      EXPECT_EQ(result, second ? 0 : c.result);
      EXPECT_THAT(MessageLog(), HasSubstr(c.message));
      // Together with the check above, which prints a readable mismatch, this requires the message
      // to stand at the very start.
      EXPECT_EQ(MessageLog().find(c.message), 0u);
      EXPECT_EQ(PoolMappings(), 1);
      EXPECT_EQ(GetSendingDataFlag(), 0);
      EXPECT_TRUE(Driver().WaitUntilDrained());
      EXPECT_TRUE(Driver().Recorder()->Bytes().empty());
      std::vector<std::string> debug = TakeDebugLines();
      if (second) {
        EXPECT_TRUE(debug.empty());
      } else {
        // ASSERT, because back() on an empty vector is undefined.
        ASSERT_FALSE(debug.empty());
        EXPECT_THAT(debug.back(), HasSubstr(" bErrorOccurred= " + std::to_string(c.result)));
      }
    }
  }
  ::shm_unlink(("/vantrel." + shm_name).c_str());
}

// Unlike a null block of length 0, this one has bytes to copy. The transfer ends in its exception
// handler, with result 8 and nothing delivered.
TEST_F(SendDataTest, ABlockWithoutBytesEndsWithEight) {
  EXPECT_EQ(SendData(nullptr, 10), 8);
  EXPECT_THAT(TakeDebugLines(), ElementsAre("\r FPGA: SendData() CATCH Exit", HasSubstr("= 8.")));
  EXPECT_TRUE(Driver().WaitUntilDrained());
  EXPECT_TRUE(Driver().Recorder()->Bytes().empty());
}

TEST_F(SendDataTest, BytesBeforeAFailedWriteHaveReachedTheDriver) {
  // Lets two writes pass and fails the third, so 200 of the 250 bytes arrive.
  Driver().FailRequest(kWrite, kErrorGenFailure, 1, 2);
  std::vector<uint8_t> block = Pattern(250, 8);
  EXPECT_EQ(SendData(block.data(), 250), 5);
  std::vector<uint8_t> first_two(block.begin(), block.begin() + 200);
  EXPECT_EQ(Received(), first_two);
}

// Success is 1 here, where SendData returns 0, and the section is released even after a good
// transfer.
TEST_F(SendDataTest, SendData2KeepsNoSectionAndReportsOne) {
  std::vector<uint8_t> block = Pattern(250, 9);
  EXPECT_EQ(SendData2(block.data(), 250), 1);
  EXPECT_EQ(PoolMappings(), 1);
  EXPECT_EQ(GetSendingDataFlag(), 0);
  EXPECT_EQ(Received(), block);
  EXPECT_THAT(WriteLengths(), ElementsAre(100u, 100u, 50u));
}

// SendData blocked on a full pool: the consumer is paused, so the pool's four segments fill and
// every further segment request is refused until something changes.
class FullPoolTest : public SendDataTest {
 protected:
  // The thread refers to the caller's block, which must live until Finish. Returning after the
  // first refusal guarantees that the pool is full and the transfer is waiting.
  void StartBlockedTransfer(const std::vector<uint8_t>& block) {
    Driver().PauseConsumer();
    sender_ = std::thread([this, &block] {
      result_ = SendData(block.data(), static_cast<int32_t>(block.size()));
    });
    ASSERT_TRUE(Driver().WaitUntilRefusals(1));
  }
  int Finish() {
    // Joining first makes result_ readable without a lock; a thread still joinable when destroyed
    // would terminate the process.
    sender_.join();
    return result_;
  }
  std::thread sender_;
  // SendData returns 0 to 8, so -1 shows that no result was stored.
  int result_ = -1;
};

// The consumer stays paused, so only the abort can end the wait. Of the ten segments that 1000
// bytes need, the four that filled the pool were written.
TEST_F(FullPoolTest, AnAbortFromAnotherThreadEndsTheWait) {
  std::vector<uint8_t> block = Pattern(1000, 10);
  StartBlockedTransfer(block);
  EXPECT_EQ(GetSendingDataFlag(), 1);
  SetAbortFlag(1);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(MessageLog(), "FPGA: SendData() - Abort detected.");
  EXPECT_EQ(GetSendingDataFlag(), 0);
  EXPECT_EQ(PoolMappings(), 1);
  EXPECT_EQ(Driver().SegmentsWritten(), 4u);
}

TEST_F(FullPoolTest, TheTransferGoesOnAsTheConsumerDrains) {
  std::vector<uint8_t> block = Pattern(1000, 11);
  StartBlockedTransfer(block);
  Driver().ResumeConsumer();
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Received(), block);
  EXPECT_EQ(Driver().SegmentsWritten(), 10u);
}

TEST_F(SendDataTest, ALongTransferOfOddSizesArrivesWholeAndInOrder) {
  // Replaces the fixture's pool. Sizes 999, 1000 and 1001 then sit around the segment limit and
  // take 1, 1 and 2 segments, while 65537 takes 66 and goes round the eight segments many times.
  UsePool(8 * 1000, 1000);
  Driver().SetLogRequests(false);
  std::vector<uint8_t> expected;
  uint32_t seed = 12;
  const int32_t sizes[] = {1, 999, 1000, 1001, 0, 7919, 13, 2999, 14000, 3, 65537, 4095};
  for (int round = 0; round < 30; ++round) {
    for (int32_t size : sizes) {
      // A new seed for each block makes swapped, lost or repeated blocks show up in the
      // comparison.
      std::vector<uint8_t> block = Pattern(static_cast<size_t>(size), ++seed);
      ASSERT_EQ(SendData(block.data(), size), 0);
      expected.insert(expected.end(), block.begin(), block.end());
    }
  }
  EXPECT_EQ(Received(), expected);
}

}  // namespace
}  // namespace kestrum_test
