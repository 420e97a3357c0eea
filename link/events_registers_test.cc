/*
 * Runs the event, register, transform and interlock exports against a simulated driver and checks
 * three things: the result, the requests that reached the driver and the message log. Driver()
 * gives access to the simulated device, where a test plants events, registers and names, or makes
 * a request fail, before calling the export. No test calls Connect, so the fixture must supply an
 * open link. The log holds just the latest message, so each check of it has to follow the call it
 * concerns, before another export stores its own text.
 */
#include <functional>

#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "link/link_test_support.h"

namespace kestrum_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The exports log it in two forms: 31 in decimal through LogLastError, and 0x1f where they format
// the code themselves.
constexpr uint32_t kErrorGenFailure = 31;

using EventsTest = ConnectedLinkTest;
using RegistersTest = ConnectedLinkTest;
using JobTransformTest = ConnectedLinkTest;

// The FpgaMessages that reached the driver, as (header, value, trailer).
std::vector<std::array<uint32_t, 3>> FpgaMessages() {
  std::vector<std::array<uint32_t, 3>> messages;
  for (const krxsim::Request& request : Driver().Requests()) {
    // Other requests are skipped, so callers that need the total count look at Requests()
    // directly.
    if (request.code != krx::IOCTL_KRX_SET_FPGA_MSG) continue;
    EXPECT_EQ(request.input.size(), krx::kFpgaMessageSize);
    EXPECT_EQ(request.length, 4u);  // the ignored output
    messages.push_back({InputWord(request), InputWord(request, 4), InputWord(request, 8)});
  }
  return messages;
}

// Builds an expected message. Headers and the trailer are written as plain numbers so that a
// change to the krx constants shows up as a failure.
std::array<uint32_t, 3> Fpga(uint32_t header, uint32_t value) { return {header, value, 500}; }

TEST_F(JobTransformTest, SetJobOffsetsSendsSixteenBitSignedOffsets) {
  struct Case {
    int x, y, z;
    std::vector<std::array<uint32_t, 3>> sent;
    const char* message;
  };
  // 70000 - 65536 = 4464. 0x8000 becomes -32768, and the low half of 0x1FFFF is 0xFFFF, which is
  // -1. A z of 0 or 0x10000 produces no third message, while a y of 0 is still sent.
  const Case cases[] = {
      {100, -5, 0, {Fpga(0x1006, 100), Fpga(0x11006, 0xFFFFFFFB)},
       "FPGA: SetJobOffset(100, -5, 0)"},
      {70000, 0, 1, {Fpga(0x1006, 4464), Fpga(0x11006, 0), Fpga(0x21006, 1)},
       "FPGA: SetJobOffset(4464, 0, 1)"},
      {0x8000, 0x1FFFF, 0x10000, {Fpga(0x1006, 0xFFFF8000), Fpga(0x11006, 0xFFFFFFFF)},
       "FPGA: SetJobOffset(-32768, -1, 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Without this, FpgaMessages() would also return the messages of the earlier cases.
    Driver().ClearRequests();
    EXPECT_EQ(SetJobOffsets(c.x, c.y, c.z), 1);
    EXPECT_EQ(FpgaMessages(), c.sent);
    EXPECT_EQ(MessageLog(), c.message);
  }
  // The register still holds the last case's x, sign-extended to 32 bits.
  EXPECT_EQ(Driver().JobRegisters()[krx::kJobOffsetX], 0xFFFF8000u);
}

TEST_F(JobTransformTest, AFailedOffsetMessageStopsAndNamesTheAxis) {
  // The last argument is the number of requests let through first: X passes and Y fails.
  Driver().FailRequest(krx::IOCTL_KRX_SET_FPGA_MSG, 0x57, 1, 1);
  EXPECT_EQ(SetJobOffsets(7, 8, 9), 0);
  EXPECT_EQ(MessageLog(), "FPGA: SetJobOffset( Y ) - IOCTL_KRX_SET_FPGA_MSG error=0x57");
  // The failed request is counted too, so 2 means X and Y arrived and Z was never tried.
  EXPECT_EQ(Driver().Requests().size(), 2u);
  EXPECT_THAT(Driver().JobRegisters(), ElementsAre(7u, 0u, 0u, 0u, 0u, 0u, 0u));
}

// The values are bit patterns that must arrive unchanged. The terms use registers 3 to 6, after
// the three offsets, hence headers 0x31006 to 0x61006.
TEST_F(JobTransformTest, SetJobTransformWritesTheFourTermsInOrder) {
  EXPECT_EQ(SetJobTransform(0x3F800000, 0x80000000, 2, 0xBF800000), 1);
  EXPECT_EQ(FpgaMessages(),
            (std::vector<std::array<uint32_t, 3>>{Fpga(0x31006, 0x3F800000),
                                                  Fpga(0x41006, 0x80000000), Fpga(0x51006, 2),
                                                  Fpga(0x61006, 0xBF800000)}));
  EXPECT_EQ(MessageLog(), "FPGA: SetJobTransform() - Successfully set Offsets.");
}

TEST_F(JobTransformTest, AFailedTermLeavesTheEarlierOnesWritten) {
  // Two messages pass, so M00 and M01 are stored and the third, M10, fails.
  Driver().FailRequest(krx::IOCTL_KRX_SET_FPGA_MSG, kErrorGenFailure, 1, 2);
  EXPECT_EQ(SetJobTransform(11, 12, 13, 14), 0);
  EXPECT_EQ(MessageLog(), "FPGA: SetJobTransform(M10) - IOCTL_KRX_SET_FPGA_MSG error=0x1f");
  // The order is X, Y, Z, M00, M01, M10, M11. The terms written before the failure are not rolled
  // back.
  EXPECT_THAT(Driver().JobRegisters(), ElementsAre(0u, 0u, 0u, 11u, 12u, 0u, 0u));
  EXPECT_EQ(Driver().Requests().size(), 3u);
}

TEST_F(JobTransformTest, SetRTJobTransform2DPacksTheHeaderByte) {
  // The header has a bit above its low byte, so the test shows that 0x101 is cut to 1.
  EXPECT_EQ(SetRTJobTransform2D(0x101, 0xA, 0xB, 0xFFFFFFFF, 0x3F800000, -3, 4), 1);
  std::vector<krxsim::Request> requests = Driver().Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].input.size(), krx::kRtTransformMessageSize);
  EXPECT_EQ(InputWord(requests[0]), 0x1007u + (1u << 24));
  EXPECT_EQ(InputWord(requests[0], 4), 6u);
  // Byte 24 is the fifth of the six words, 8 + 4 * 4, which is x.
  EXPECT_EQ(InputWord(requests[0], 24), static_cast<uint32_t>(-3));
  krxsim::RtTransform transform = Driver().RtJobTransform();
  EXPECT_EQ(transform.header_byte, 1);
  EXPECT_THAT(transform.terms, ElementsAre(0xAu, 0xBu, 0xFFFFFFFFu, 0x3F800000u));
  EXPECT_EQ(transform.x, -3);
  EXPECT_EQ(transform.y, 4);
  EXPECT_EQ(MessageLog(), "FPGA: SetJobTransform(-3, 4, a, b, ffffffff, 3f800000 )");

  Driver().FailRequest(krx::IOCTL_KRX_SET_RT_JOB_TRANSFORM_2D, kErrorGenFailure);
  EXPECT_EQ(SetRTJobTransform2D(1, 2, 3, 4, 5, 6, 7), 0);
  EXPECT_EQ(MessageLog(), "FPGA: SetRTJobTransform2D()  FAILED.");
}

TEST_F(JobTransformTest, SetInterlockEnableSplitsOffTheMasterEnable) {
  struct Case {
    int enable, assert_mask;
    uint16_t word;
    uint32_t master;
  };
  // 0x1F has the master bit and 0x0F does not, yet both send the word 0x0F03. In the third case
  // 0x110 is cut to 0x10, only the master bit, and 0x1FF to 0xFF, leaving 0x00FF.
  for (Case c : {Case{0x1F, 0x03, 0x0F03, 1}, Case{0x0F, 0x03, 0x0F03, 0},
                 Case{0x110, 0x1FF, 0x00FF, 1}}) {
    Driver().ClearRequests();
    SetInterlockEnable(c.enable, c.assert_mask);
    std::vector<krxsim::Request> requests = Driver().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].code, krx::IOCTL_KRX_SET_INTERLOCK_ENABLE);
    // The word goes out low byte first.
    EXPECT_EQ(requests[0].input, (std::vector<uint8_t>{static_cast<uint8_t>(c.word),
                                                       static_cast<uint8_t>(c.word >> 8)}));
    EXPECT_EQ(requests[1].code, krx::IOCTL_KRX_SET_MASTER_INTERLOCK);
    EXPECT_EQ(InputWord(requests[1]), c.master);
    EXPECT_EQ(Driver().InterlockWord(), c.word);
    EXPECT_EQ(Driver().MasterInterlock(), c.master == 1);
    EXPECT_EQ(MessageLog(), "FPGA: SetInterlockEnable() - Successfully set Interlocks.");
  }
  // Replaces the success message, so that an unchanged log after the failing call proves that
  // nothing was stored.
  ResumeJob();
  std::string status_line = MessageLog();
  Driver().ClearRequests();
  Driver().FailRequest(krx::IOCTL_KRX_SET_INTERLOCK_ENABLE, kErrorGenFailure);
  SetInterlockEnable(0x1F, 0);
  // One request means the master enable was not sent after the interlock word failed.
  EXPECT_EQ(Driver().Requests().size(), 1u);
  EXPECT_EQ(MessageLog(), status_line);
}

TEST_F(RegistersTest, GetRegisterReadsOneRegister) {
  Driver().SetRegister(7, 0x12345678);
  // 43 is the last register; holding all ones, it shows that a successful read can also return -1.
  Driver().SetRegister(43, 0xFFFFFFFF);
  EXPECT_EQ(GetRegister(7), 0x12345678);
  EXPECT_EQ(MessageLog(), "FPGA: GetRegister() - Successfully got register value.");
  EXPECT_EQ(GetRegister(43), -1);  // reads the same as a failure
  // Changes the log away from the last success text, so the two refused reads can be seen to store
  // nothing.
  ResumeJob();
  std::string status_line = MessageLog();
  EXPECT_EQ(GetRegister(44), -1);
  EXPECT_EQ(GetRegister(-1), -1);
  EXPECT_EQ(MessageLog(), status_line);
}

TEST_F(RegistersTest, GetAllRegistersCopiesAtMostTheRegisterFile) {
  for (uint32_t i = 0; i < krx::kRegisterCount; ++i) Driver().SetRegister(i, 1000 + i);
  // Six elements longer than the register file and filled with 7, so any element that was not
  // copied stays recognizable.
  std::vector<uint32_t> values(50, 7);
  EXPECT_EQ(GetAllRegisters(values.data(), 0), 1);
  EXPECT_THAT(values, ::testing::Each(7u));
  EXPECT_EQ(GetAllRegisters(values.data(), 3), 1);
  EXPECT_THAT(values, ::testing::BeginEndDistanceIs(50));
  EXPECT_EQ(values[2], 1002u);
  EXPECT_EQ(values[3], 7u);
  // A count of 50 is cut to 44: the loop checks the last copied register, and element 44 must
  // still be 7.
  EXPECT_EQ(GetAllRegisters(values.data(), 50), 1);
  for (uint32_t i = 0; i < 44; ++i) EXPECT_EQ(values[i], 1000 + i);
  EXPECT_EQ(values[44], 7u);
  EXPECT_EQ(MessageLog(), "FPGA: GetAllRegisters() - Successfully got all Register values.");
  std::vector<krxsim::Request> requests = Driver().Requests();
  // 45 is the index that asks for all registers. The output length is 4 * 44 = 176 bytes, although
  // callers passed different counts.
  EXPECT_EQ(InputWord(requests.back()), 45u);
  EXPECT_EQ(requests.back().length, 176u);

  Driver().FailRequest(krx::IOCTL_KRX_GET_REGISTER, kErrorGenFailure);
  EXPECT_EQ(GetAllRegisters(values.data(), 44), 0);
  EXPECT_EQ(MessageLog(), " GetAllRegisters() returned Error= 31 ");
}

TEST_F(EventsTest, NextEventTakesTheQueueInOrder) {
  // The queue has to be on first; the end of this test shows that the driver refuses events while
  // it is off.
  ASSERT_EQ(EnableMsgQueue(1), 1);
  ASSERT_TRUE(Driver().PushEvent(1, 2, 3));
  ASSERT_TRUE(Driver().PushEvent(4, 5, 6));
  uint32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(NextEvent(&a, &b, &c), 1);
  EXPECT_THAT((std::array<uint32_t, 3>{a, b, c}), ElementsAre(1u, 2u, 3u));
  EXPECT_EQ(MessageLog(), "FPGA: NextEvent() - Successfully got next message.");
  EXPECT_EQ(NextEvent(&a, &b, &c), 1);
  EXPECT_EQ(a, 4u);
  // Marks the outputs so that the sum of 27 below shows that the failed call wrote none of them.
  a = b = c = 9;
  EXPECT_EQ(NextEvent(&a, &b, &c), 0);
  // 259 is the error for an empty queue, reported like any other failed request.
  EXPECT_EQ(MessageLog(), " NextEvent() DeviceIoControl returned Error= 259 ");
  EXPECT_EQ(a + b + c, 27u);
  ASSERT_EQ(EnableMsgQueue(0), 1);
  EXPECT_FALSE(Driver().PushEvent(1, 2, 3));
}

TEST_F(EventsTest, NextExceptionEventAlwaysZeroesItsFifthOutput) {
  krxsim::ExceptionEvent event;
  event.a = 1;
  event.b = 2;
  event.c = 3;
  event.d = 4;
  // The driver's fifth word comes out in f, while e is set to 0. The event's last word is not
  // handed out at all.
  event.e = 5;
  event.last = 0xDEAD;
  for (uint32_t i = 0; i < 10; ++i) event.values[i] = 100 + i;
  Driver().PushExceptionEvent(event);
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 9, f = 0, values[11] = {};
  // A guard behind the ten values; it must survive, or the export wrote too many words.
  values[10] = 77;
  EXPECT_EQ(NextExceptionEvent(&a, &b, &c, &d, &e, &f, values), 1);
  EXPECT_THAT((std::array<uint32_t, 6>{a, b, c, d, e, f}), ElementsAre(1u, 2u, 3u, 4u, 0u, 5u));
  EXPECT_THAT(values, ElementsAre(100u, 101u, 102u, 103u, 104u, 105u, 106u, 107u, 108u, 109u,
                                  77u));
  EXPECT_EQ(MessageLog(), "FPGA: NextExceptionEvent() - Successfully got next message.");
  // With the queue empty the request fails before any output is written, so e keeps 9 instead of
  // becoming 0.
  e = 9;
  EXPECT_EQ(NextExceptionEvent(&a, &b, &c, &d, &e, &f, values), 0);
  EXPECT_EQ(e, 9u);
  EXPECT_EQ(MessageLog(), " NextExceptionEvent() DeviceIoControl returned Error= 259 ");
}

TEST_F(EventsTest, EventNameCopiesTheDriversName) {
  Driver().SetEventName(3, u"Interlock 2 open");
  Driver().SetEventName(4, u"");
  // Longer than the 129 characters that fit, to force the cut and the added terminator.
  Driver().SetEventName(5, std::u16string(200, u'\u00E9'));
  // One more than the 130 characters the export may write, so the last element serves as a guard.
  char16_t name[131];
  std::fill(std::begin(name), std::end(name), u'x');
  EXPECT_EQ(EventName(3, name), 0);
  EXPECT_EQ(std::u16string(name), u"Interlock 2 open");

  ResumeJob();
  std::string status_line = MessageLog();
  EXPECT_EQ(EventName(4, name), 0);
  EXPECT_EQ(name[0], u'\0');
  // No name was set for code 6; the request still succeeds and gives an empty string.
  EXPECT_EQ(EventName(6, name), 0);
  EXPECT_EQ(name[0], u'\0');
  // A successful EventName stores no message, unlike the other reads.
  EXPECT_EQ(MessageLog(), status_line);

  name[130] = u'x';
  EXPECT_EQ(EventName(5, name), 0);
  EXPECT_EQ(std::u16string(name), std::u16string(129, u'\u00E9'));
  EXPECT_EQ(name[130], u'x');

  Driver().FailRequest(krx::IOCTL_KRX_GET_EVENT_NAME, kErrorGenFailure);
  // Only 0 and -1 are ruled out, because they have their own meanings; callers should not rely on
  // a particular failure value.
  int result = EventName(3, name);
  EXPECT_NE(result, 0);
  EXPECT_NE(result, -1);
  EXPECT_EQ(name[0], u'\0');
  EXPECT_EQ(MessageLog(), "FPGA: EventName() - DeviceIoControl error=0x1f");
}

// A request that raises inside the driver is a failed request; nothing leaves the export.
TEST_F(EventsTest, ARequestThatRaisesFails) {
  Driver().ThrowOnRequest(krx::IOCTL_KRX_GET_NEXT_EVENT);
  uint32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(NextEvent(&a, &b, &c), 0);
  // A raise inside the driver is reported as error 1359 and otherwise takes the ordinary failure
  // path.
  EXPECT_EQ(MessageLog(), " NextEvent() DeviceIoControl returned Error= 1359 ");
  Driver().ThrowOnRequest(krx::IOCTL_KRX_GET_REGISTER);
  EXPECT_EQ(GetRegister(3), -1);
}

TEST_F(EventsTest, ClearingTheQueuesEmptiesThem) {
  ASSERT_EQ(EnableMsgQueue(1), 1);
  Driver().PushEvent(1, 2, 3);
  Driver().PushExceptionEvent({});
  EXPECT_EQ(ClearMessageQueue(), 1);
  EXPECT_EQ(MessageLog(), "FPGA: ClearMessageQueue() - Success.");
  EXPECT_EQ(Driver().QueuedEvents(), 0u);
  // Clearing the event queue must leave the exception event in place, since the two queues are
  // separate.
  EXPECT_EQ(Driver().QueuedExceptionEvents(), 1u);
  EXPECT_EQ(ClearExceptMessageQueue(), 1);
  EXPECT_EQ(MessageLog(), "FPGA: ClearExceptMessageQueue() - Success.");
  EXPECT_EQ(Driver().QueuedExceptionEvents(), 0u);

  Driver().FailRequest(krx::IOCTL_KRX_CLEAR_MSG_QUEUE, kErrorGenFailure);
  Driver().FailRequest(krx::IOCTL_KRX_CLEAR_EXCEPT_MSG_QUEUE, kErrorGenFailure);
  EXPECT_EQ(ClearMessageQueue(), 0);
  EXPECT_EQ(ClearExceptMessageQueue(), 0);
  // Both failed calls store nothing, so the text is still that of the last successful clear.
  EXPECT_EQ(MessageLog(), "FPGA: ClearExceptMessageQueue() - Success.");
}

}  // namespace
}  // namespace kestrum_test
