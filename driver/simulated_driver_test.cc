/*
 * Drives the simulated driver through the platform device layer and checks the result through the
 * driver object itself. A segment's path is the same throughout: a request yields an offset, the
 * bytes are copied into the mapped shared section, a device write hands over only the offset and
 * length, and the consumer thread takes the bytes once command processing is enabled. Because that
 * thread runs on its own, the tests wait for the queue to drain before they read what was
 * consumed. The driver outlives every test, so the fixture resets it before and after each one.
 * The last test covers only the parsing of fault descriptions.
 */
#include "driver/simulated_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "formats/coding.h"
#include "platform/device.h"
#include "platform/last_error.h"
#include "platform/shared_memory.h"

namespace krxsim {
namespace {

using ::testing::ElementsAre;

// The driver reached as the device link reaches it: through the platform device layer.
class SimulatedDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.Reset();
    // Reset keeps the pool's geometry, so the four 64-byte segments are set up here for each test.
    // The pool gets a new section, which is why its name is read only afterwards.
    driver_.ConfigurePool(4 * kSegment, kSegment);
    device_ = vantrel::Device::Open("KRX1:");
    ASSERT_NE(device_, nullptr);
    std::u16string name = driver_.ActualPoolParams().name;
    // Each UTF-16 unit is narrowed to one char, which preserves the name only while it is plain
    // ASCII.
    section_ = vantrel::SharedSection::OpenOrCreate(std::string(name.begin(), name.end()),
                                                    4 * kSegment);
    ASSERT_NE(section_, nullptr);
    // The section must be the driver's own. A newly created one would take the test's bytes where
    // the consumer never looks.
    ASSERT_FALSE(section_->created());
    view_ = section_->Map();
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override { driver_.Reset(); }

  // A request with a 32-bit input (or none) and an output of out_length bytes; the driver's
  // error code, 0 on success.
  uint32_t Send(uint32_t code, std::optional<uint32_t> input = std::nullopt,
                   std::vector<uint8_t>* out = nullptr) {
    // The size of out is the output length offered to the driver, so a vector that is too small
    // tests the short-buffer answer. Without an input, a null pointer and length 0 are sent.
    uint8_t in[4];
    if (input) vantrel::EncodeFixed32(in, *input);
    bool ok = device_->Control(code, input ? in : nullptr, input ? 4 : 0,
                               out != nullptr ? out->data() : nullptr,
                               out != nullptr ? static_cast<uint32_t>(out->size()) : 0, nullptr);
    // The error code is read straight after the failed call, before another call can replace it.
    return ok ? 0 : vantrel::LastErrorCode();
  }
  // Any failure gives nullopt, not just an exhausted pool. Tests that dereference the result
  // directly count on a segment being free.
  std::optional<uint32_t> Reserve() {
    std::vector<uint8_t> out(4);
    if (Send(krx::IOCTL_KRX_GET_BUF_POOL_SEGMENT, std::nullopt, &out) != 0) return {};
    return vantrel::DecodeFixed32(out.data());
  }
  uint32_t WriteSegment(uint32_t offset, std::vector<uint8_t> bytes) {
    // The bytes go into the section before the write request, because the request carries only the
    // offset and the byte count; once it is accepted, the consumer may read the segment at any
    // moment.
    std::memcpy(view_->data() + offset, bytes.data(), bytes.size());
    uint8_t data[4];
    vantrel::EncodeFixed32(data, offset);
    bool ok = device_->Write(data, static_cast<uint32_t>(bytes.size()), nullptr);
    return ok ? 0 : vantrel::LastErrorCode();
  }

  static constexpr uint32_t kSegment = 64;
  SimulatedDriver& driver_ = SimulatedDriver::Instance();
  std::unique_ptr<vantrel::Device> device_;
  std::unique_ptr<vantrel::SharedSection> section_;
  // Declared after section_, so it is destroyed first and the mapping goes before the section it
  // came from.
  std::unique_ptr<vantrel::SharedView> view_;
};

TEST_F(SimulatedDriverTest, TheDeviceLayerReachesTheOneDriver) {
  int opened = driver_.OpenCount();
  std::unique_ptr<vantrel::Device> second = vantrel::Device::Open("KRX1:");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(driver_.OpenCount(), opened + 1);
  second.reset();
  // The count falls back when the handle is released, so it tells how many handles are open now,
  // not how many opens there have been.
  EXPECT_EQ(driver_.OpenCount(), opened);
  driver_.SetRegister(9, 0xCAFE);
  std::vector<uint8_t> out(4);
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_REGISTER, 9, &out), 0u);
  EXPECT_EQ(vantrel::DecodeFixed32(out.data()), 0xCAFEu);
}

TEST_F(SimulatedDriverTest, SegmentsAreReservedUntilNoneIsFree) {
  std::vector<uint32_t> offsets;
  while (std::optional<uint32_t> offset = Reserve()) offsets.push_back(*offset);
  // 256 bytes cut into 64-byte segments give offsets 0, 64, 128 and 192, handed out in ascending
  // order. The fifth request ends the loop and is the one refusal counted below.
  EXPECT_THAT(offsets, ElementsAre(0u, 64u, 128u, 192u));
  EXPECT_EQ(driver_.Refusals(), 1u);
  EXPECT_NE(driver_.StatusFlags() & krx::kStatusFull, 0u);
  // A flush gives reserved segments back.
  EXPECT_EQ(Send(krx::IOCTL_KRX_OP_BUFFER_FLUSH), 0u);
  EXPECT_EQ(driver_.FreeSegments(), 4u);
}

TEST_F(SimulatedDriverTest, OnlyAReservedSegmentCanBeWrittenOnce) {
  uint32_t offset = *Reserve();
  // These four writes fail for different reasons: an offset inside a segment, 65 bytes for a
  // 64-byte segment, a segment that was not reserved, and an offset just past the pool.
  EXPECT_EQ(WriteSegment(offset + 1, {1}), krx::kErrorInvalidParameter);
  EXPECT_EQ(WriteSegment(offset, std::vector<uint8_t>(kSegment + 1)), krx::kErrorInvalidParameter);
  EXPECT_EQ(WriteSegment(offset + kSegment, {1}), krx::kErrorInvalidParameter);
  EXPECT_EQ(WriteSegment(4 * kSegment, {1}), krx::kErrorInvalidParameter);
  EXPECT_EQ(WriteSegment(offset, {1, 2, 3}), 0u);
  // The accepted write used up the reservation, so the same offset is refused until it is reserved
  // again. Refused writes do not add to the written count.
  EXPECT_EQ(WriteSegment(offset, {1, 2, 3}), krx::kErrorInvalidParameter);
  EXPECT_EQ(driver_.SegmentsWritten(), 1u);
}

TEST_F(SimulatedDriverTest, TheConsumerDrainsOnlyWhileCommandsRunAndTheJobIsNotPaused) {
  ASSERT_EQ(WriteSegment(*Reserve(), {1, 2}), 0u);
  ASSERT_TRUE(driver_.WaitUntilQueued(1));  // command processing is off at load
  EXPECT_EQ(driver_.StatusFlags() & krx::kStateMask, krx::kStateActive);
  // Suspending before command processing is enabled keeps the first segment queued; in the other
  // order the consumer could take it before the pause.
  ASSERT_EQ(Send(krx::IOCTL_KRX_OP_SUSPEND), 0u);
  ASSERT_EQ(Send(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1), 0u);
  ASSERT_EQ(WriteSegment(*Reserve(), {3}), 0u);
  ASSERT_TRUE(driver_.WaitUntilQueued(2));
  ASSERT_EQ(Send(krx::IOCTL_KRX_OP_RESUME), 0u);
  ASSERT_TRUE(driver_.WaitUntilDrained());
  EXPECT_THAT(driver_.Recorder()->Bytes(), ElementsAre(1, 2, 3));
  EXPECT_THAT(driver_.Recorder()->SegmentLengths(), ElementsAre(2u, 1u));
  EXPECT_EQ(driver_.FreeSegments(), 4u);
  EXPECT_EQ(driver_.StatusFlags() & krx::kStateMask, krx::kStateIdle);
}

TEST_F(SimulatedDriverTest, AnAbortDropsWhatIsQueued) {
  ASSERT_EQ(WriteSegment(*Reserve(), {1}), 0u);
  ASSERT_EQ(WriteSegment(*Reserve(), {2}), 0u);
  ASSERT_TRUE(driver_.WaitUntilQueued(2));
  ASSERT_EQ(Send(krx::IOCTL_KRX_OP_ABORT), 0u);
  EXPECT_TRUE(driver_.Aborting());
  // Command processing is still off here, so only the abort can have emptied the queue.
  ASSERT_TRUE(driver_.WaitUntilDrained());
  EXPECT_EQ(driver_.FreeSegments(), 4u);
  ASSERT_EQ(Send(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1), 0u);
  EXPECT_FALSE(driver_.Aborting());
  ASSERT_EQ(WriteSegment(*Reserve(), {3}), 0u);
  ASSERT_TRUE(driver_.WaitUntilDrained());
  EXPECT_THAT(driver_.Recorder()->Bytes(), ElementsAre(3));
}

// A consumer that notes the first byte of every segment.
class FirstBytes final : public SegmentConsumer {
 public:
  // Runs on the consumer thread and needs a segment of at least one byte.
  void Consume(std::span<const uint8_t> bytes) override { seen.push_back(bytes[0]); }
  std::vector<uint8_t> seen;  // read after WaitUntilDrained only
};

TEST_F(SimulatedDriverTest, AnInstalledConsumerTakesTheSegmentsInWriteOrder) {
  auto consumer = std::make_shared<FirstBytes>();
  std::shared_ptr<SegmentConsumer> previous = driver_.InstallConsumer(consumer);
  EXPECT_EQ(previous, driver_.Recorder());
  ASSERT_EQ(Send(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1), 0u);
  // Forty writes through four segments force reuse. When no segment is free, the loop waits for
  // the consumer to free them, and the wait's limit turns a stuck consumer into a failure.
  for (uint8_t i = 0; i < 40; ++i) {
    std::optional<uint32_t> offset;
    while (!(offset = Reserve())) ASSERT_TRUE(driver_.WaitUntilDrained());
    ASSERT_EQ(WriteSegment(*offset, {i, i}), 0u);
  }
  ASSERT_TRUE(driver_.WaitUntilDrained());
  ASSERT_EQ(consumer->seen.size(), 40u);
  for (uint8_t i = 0; i < 40; ++i) EXPECT_EQ(consumer->seen[i], i);
  EXPECT_TRUE(driver_.Recorder()->Bytes().empty());
}

TEST_F(SimulatedDriverTest, InjectedFailuresCountTheirRequests) {
  const uint32_t code = krx::IOCTL_KRX_OP_SUSPEND;
  // One request passes, the next two fail with 5 and the fourth passes again. The braced list
  // evaluates its elements from left to right, so the results stand in sending order.
  driver_.FailRequest(code, 5, 2, 1);
  EXPECT_THAT((std::vector<uint32_t>{Send(code), Send(code), Send(code), Send(code)}),
              ElementsAre(0u, 5u, 5u, 0u));
  driver_.FailRequest(code, 6, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(code), 6u);
  driver_.FailRequest(code, 6, 0);
  EXPECT_EQ(Send(code), 0u);
  driver_.ThrowOnRequest(code);
  EXPECT_THROW(Send(code), std::runtime_error);
  EXPECT_EQ(Send(code), 0u);
  std::vector<krxsim::Request> log = driver_.Requests();
  // 4 + 3 + 1 + 1 + 1 requests: failed ones are logged, and so is the one that threw.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[1].error, 5u);
}

TEST_F(SimulatedDriverTest, BadRequestsAreRefused) {
  std::vector<uint8_t> small(3);
  std::vector<uint8_t> all(176);
  EXPECT_EQ(Send(0x00152000), krx::kErrorInvalidParameter);
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_REGISTER, 0, &small), krx::kErrorInsufficientBuffer);
  // The registers end at 43. The output is large enough for all of them, so the refusal comes from
  // the index and not from the buffer.
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_REGISTER, 44, &all), krx::kErrorInvalidParameter);
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_REGISTER), krx::kErrorInvalidParameter);
  EXPECT_EQ(Send(krx::IOCTL_KRX_SET_MASTER_INTERLOCK, 2), krx::kErrorInvalidParameter);
  driver_.SetRegister(43, 7);
  // Index 45 asks for the whole register file: 44 registers of 4 bytes make 176 bytes, and
  // register 43 starts at 43 * 4 = 172.
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_REGISTER, 45, &all), 0u);
  EXPECT_EQ(vantrel::DecodeFixed32(all.data() + 172), 7u);
  std::vector<uint8_t> event(12);
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_NEXT_EVENT, std::nullopt, &event), krx::kErrorNoMoreItems);
}

TEST_F(SimulatedDriverTest, OrdinaryEventsQueueOnlyWhileTheQueueIsEnabled) {
  EXPECT_FALSE(driver_.PushEvent(1, 2, 3));
  ASSERT_EQ(Send(krx::IOCTL_KRX_ENABLE_MSG_QUEUE, 1), 0u);
  EXPECT_TRUE(driver_.PushEvent(1, 2, 3));
  std::vector<uint8_t> event(12);
  EXPECT_EQ(Send(krx::IOCTL_KRX_GET_NEXT_EVENT, std::nullopt, &event), 0u);
  // An event is three 32-bit words, so the third one starts at byte 8.
  EXPECT_EQ(vantrel::DecodeFixed32(event.data() + 8), 3u);
  EXPECT_EQ(driver_.QueuedEvents(), 0u);
}

// Each fault armed at the third segment: two segments pass, the third meets the fault, and an
// abort (the link's Reset) ends it, but for a device that is gone, which only ClearFault brings
// back.
TEST_F(SimulatedDriverTest, FaultsHoldFromTheirPointUntilTheAbort) {
  // In the table, a stall is the case where request and write both succeed yet the segment stays
  // queued. The pool fault answers like an exhausted pool although segments are free.
  struct Case {
    FaultKind kind;
    uint32_t request_error;  // of the third segment's request
    uint32_t write_error;    // of its write, when the request succeeds
    bool taken;              // the head takes the third segment
    bool event_arrives;      // a hardware event raised after the point is queued
    bool abort_ends_it;
  } cases[] = {
      {FaultKind::kStall, 0, 0, false, true, true},
      {FaultKind::kError, kErrorIoDevice, 0, false, true, true},
      {FaultKind::kWrite, 0, kErrorIoDevice, false, true, true},
      {FaultKind::kRequest, kErrorIoDevice, 0, false, true, true},
      {FaultKind::kNoEvent, 0, 0, true, false, true},
      {FaultKind::kPool, krx::kErrorNoMoreItems, 0, false, true, true},
      {FaultKind::kGone, kErrorDeviceNotConnected, 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FaultName(c.kind));
    driver_.Reset();
    ASSERT_EQ(Send(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1), 0u);
    ASSERT_EQ(Send(krx::IOCTL_KRX_ENABLE_MSG_QUEUE, 1), 0u);
    // The point is a byte count: two full 64-byte segments bring the total to 128, where the fault
    // takes hold.
    driver_.InjectFault(Fault{c.kind, 2 * kSegment});
    for (uint8_t i = 0; i < 2; ++i) {
      std::optional<uint32_t> offset = Reserve();
      ASSERT_TRUE(offset);
      ASSERT_EQ(WriteSegment(*offset, std::vector<uint8_t>(kSegment, i)), 0u);
    }
    ASSERT_TRUE(driver_.WaitUntilDrained());
    std::vector<uint8_t> out(4);
    EXPECT_EQ(Send(krx::IOCTL_KRX_GET_BUF_POOL_SEGMENT, std::nullopt, &out), c.request_error);
    if (c.request_error == 0) {
      // Only a successful request leaves a segment offset in out.
      EXPECT_EQ(WriteSegment(vantrel::DecodeFixed32(out.data()), {7}), c.write_error);
    }
    if (c.taken) {
      EXPECT_TRUE(driver_.WaitUntilDrained());
    } else if (c.kind == FaultKind::kStall) {
      EXPECT_TRUE(driver_.WaitUntilQueued(1));
    }
    // The push reports true in every case, even when the fault swallows the event, so only the
    // queue length shows the difference. The error fault's own record goes to the exception queue
    // and does not disturb this count.
    EXPECT_EQ(driver_.PushEvent(16, 0, 0), true);
    EXPECT_EQ(driver_.QueuedEvents(), c.event_arrives ? 1u : 0u);
    if (c.kind == FaultKind::kError) {
      uint32_t flags = driver_.StatusFlags();
      EXPECT_EQ(flags & krx::kStatusCommandProcessing, 0u);
      EXPECT_NE(flags & krx::kStatusAborting, 0u);
      EXPECT_EQ(driver_.QueuedExceptionEvents(), 1u);
    }
    EXPECT_EQ(Send(krx::IOCTL_KRX_OP_ABORT) == 0, c.abort_ends_it);
    if (!c.abort_ends_it) {
      EXPECT_EQ(vantrel::Device::Open("KRX1:"), nullptr);
      driver_.ClearFault();
    }
    // The flush frees segments that are still reserved, and enabling command processing clears the
    // aborting state. Without the latter the final segment would never drain.
    ASSERT_EQ(Send(krx::IOCTL_KRX_OP_BUFFER_FLUSH), 0u);
    ASSERT_EQ(Send(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1), 0u);
    std::optional<uint32_t> offset = Reserve();
    ASSERT_TRUE(offset);
    EXPECT_EQ(WriteSegment(*offset, {9}), 0u);
    EXPECT_TRUE(driver_.WaitUntilDrained());
    // Only the last byte is compared, because the recorder still holds what the earlier segments
    // of this case delivered.
    EXPECT_EQ(driver_.Recorder()->Bytes().back(), 9);
    EXPECT_FALSE(driver_.ArmedFault());
  }
}

TEST(DriverFaultTest, ParsesKindAndPoint) {
  std::string error;
  std::optional<Fault> fault = ParseFault("stall@30000", &error);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, FaultKind::kStall);
  EXPECT_EQ(fault->at_byte, 30000u);
  fault = ParseFault("no-event", &error);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, FaultKind::kNoEvent);
  // Without an "@" part the point defaults to byte 0.
  EXPECT_EQ(fault->at_byte, 0u);
  // Rejected are an empty text, an unknown kind, a missing number, a sign, trailing characters and
  // a number too large for 64 bits.
  for (const char* bad :
       {"", "stal", "stall@", "stall@-1", "stall@1x", "gone@99999999999999999999"}) {
    EXPECT_FALSE(ParseFault(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace krxsim
