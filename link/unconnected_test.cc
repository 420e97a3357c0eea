// Runs in a process whose link never connects: nothing here may let Connect succeed.
#include <functional>

#include "link/kestrum.h"
#include "link/link_test_support.h"

namespace kestrum_test {
namespace {

using UnconnectedTest = DebugConsoleFile;

TEST_F(UnconnectedTest, AFreshMessageLogIsOneZeroCharacter) {
  // The x characters are guards: text[1] still being x shows that an empty log writes its
  // terminator and nothing after it.
  char16_t text[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetMessageLog(text), 1);
  EXPECT_EQ(text[0], u'\0');
  EXPECT_EQ(text[1], u'x');
}

TEST_F(UnconnectedTest, AFailedOpenLeavesTheLinkUnconnected) {
  Driver().FailOpen(2, 2);
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(Connected(), 0);
  // The second attempt shows that a failed open leaves nothing behind that would pass for a
  // connection. A success here would also spoil the other tests, since the device pointer stays
  // set for the life of the process.
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(Driver().OpenCount(), 0);
}

TEST_F(UnconnectedTest, EveryExportGivesItsNotConnectedResultAndMessage) {
  struct Case {
    const char* message;  // empty: the export stores none
    // One int signature fits all the exports; SetInterlockEnable gives no result to check, so its
    // lambda returns 0 itself.
    std::function<int()> call;
    int result;
  };
  uint32_t a = 7, b = 7, c = 7, d = 7, e = 7, f = 7, values[10] = {};
  char16_t text[130] = u"unchanged";
  // The not-connected result differs by export: 2 for Reset, 1 for SendData, -1 for EventName and
  // GetRegister, 0 for the others. The order matters too, because a case without a message is
  // checked against the one left by the case before it.
  const Case cases[] = {
      {"FPGA: Reset() - Connect was not called.", [] { return Reset(); }, 2},
      {"FPGA: Version - Connect was not called.", [&] { return GetVersion(text); }, 0},
      {"FPGA: StartCommandProcessing() - Connect was not called.",
       [] { return StartCommandProcessing(1); }, 0},
      {"FPGA: AutoResumeCommandProcessing() - Connect was not called.",
       [] { return ResumeCommandProcessing(1); }, 0},
      {"", [] { return SuspendJob(); }, 0},
      {"", [] { return ResumeJob(); }, 0},
      {"", [] { return EnableMsgQueue(1); }, 0},
      {"FPGA: SendData() - Connect was not called.", [] { return SendData("abc", 3); }, 1},
      {"FPGA: SendData() - Connect was not called.", [] { return SendData2("abc", 3); }, 0},
      {"FPGA: ClearMessageQueue() - Connect was not called.", [] { return ClearMessageQueue(); },
       0},
      {"FPGA: ClearExceptMessageQueue() - Connect was not called.",
       [] { return ClearExceptMessageQueue(); }, 0},
      {"FPGA: NextEvent() - Connect was not called.", [&] { return NextEvent(&a, &b, &c); }, 0},
      {"FPGA: NextExceptionEvent() - Connect was not called.",
       [&] { return NextExceptionEvent(&a, &b, &c, &d, &e, &f, values); }, 0},
      {"", [&] { return EventName(5, text); }, -1},
      {"FPGA: GetRegister() - Connect was not called.", [] { return GetRegister(1); }, -1},
      {"FPGA: GetAllRegisters() - Connect was not called.",
       [&] { return GetAllRegisters(values, 10); }, 0},
      {"FPGA: SetInterlockEnable() - Connect was not called.",
       [] {
         SetInterlockEnable(0x1F, 3);
         return 0;
       },
       0},
      {"FPGA: SetJobTransform() - Connect was not called.",
       [] { return SetJobTransform(1, 2, 3, 4); }, 0},
      {"\r FPGA: SetJobOffset() - Connect was not called.", [] { return SetJobOffsets(1, 2, 3); },
       0},
      {"FPGA: SetJobTransform() - Connect was not called.",
       [] { return SetRTJobTransform2D(1, 2, 3, 4, 5, 6, 7); }, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    // For SuspendJob this is the AutoResumeCommandProcessing message of the preceding case, which
    // must still be there after the call.
    std::string before = MessageLog();
    EXPECT_EQ(test.call(), test.result);
    EXPECT_EQ(MessageLog(), *test.message != '\0' ? std::string(test.message) : before);
  }
  // Six outputs that each still hold 7 add up to 42.
  EXPECT_EQ(a + b + c + d + e + f, 42u);  // outputs untouched
  EXPECT_EQ(text[0], u'\0');              // EventName empties the name first
  // No export may reach the driver before it has found the connection missing.
  EXPECT_EQ(Driver().Requests().size(), 0u);
  EXPECT_EQ(GetSendingDataFlag(), 0);
}

// With the flag clear the same calls report the missing connection, as in the table above, so this
// pins the order of the two checks.
TEST_F(UnconnectedTest, SendDataAtAbortReportsTheAbortFirst) {
  SetAbortFlag(1);
  EXPECT_EQ(SendData("abc", 3), 1);
  EXPECT_EQ(MessageLog(), "FPGA: SendData() - Abort detected.");
  EXPECT_EQ(SendData2("abc", 3), 0);
  EXPECT_EQ(MessageLog(), "FPGA: SendData() - Abort detected.");
  // The flag belongs to the process and would otherwise reach later tests.
  SetAbortFlag(0);
}

TEST_F(UnconnectedTest, LoadFirmwareFailsWithoutAConnectionAndSaysSo) {
  EXPECT_EQ(LoadFirmware(), 0);
  // The log holds only the last message, so this is the text that the Reset step leaves, the same
  // one RearmDriver stores.
  EXPECT_EQ(MessageLog(), "FPGA: Reset() - Connect was not called.");
}

}  // namespace
}  // namespace kestrum_test
