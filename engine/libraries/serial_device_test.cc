/*
 * Runs SerialDevice against a pseudo-terminal mapped to port 6 and checks both sides: the codes
 * and record the device reports, and the termios settings and bytes seen at the terminal. The
 * fixture opens the port before each of its tests, so they start with an open device and default
 * settings. Refused values, one-call time-outs and calls on a closed device are checked to leave
 * the record as it was.
 */
#include "engine/libraries/serial_device.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "platform/testing/pseudo_terminal.h"

namespace vantrel {
namespace {

using testing::ComPortMapping;
using testing::PseudoTerminal;

// Walks all 12 codes, then asks for the first one past the table and for the largest uint32_t,
// both of which must give null.
TEST(SerialErrorTextTest, EveryCodeHasItsTextAndNoneBeyond) {
  const char* texts[] = {"no error",    "unknown error", "open error",   "close error",
                         "flush error", "get/set settings error", "read error", "write error",
                         "select error", "timeout error", "ioctl error", "port closed error"};
  for (uint32_t code = 0; code < 12; ++code) EXPECT_STREQ(SerialErrorText(code), texts[code]);
  EXPECT_EQ(SerialErrorText(12), nullptr);
  EXPECT_EQ(SerialErrorText(0xFFFFFFFF), nullptr);
}

class SerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(terminal_.ok());
    device_.SetPortName("COM6");
    ASSERT_EQ(device_.Open(), kSerialNoError);
  }

  // Declaration order counts: the mapping is built from terminal_, and destruction in reverse ends
  // device_ first, while the mapping and the terminal still exist.
  PseudoTerminal terminal_;
  ComPortMapping mapping_{6, terminal_};
  SerialDevice device_;
};

TEST_F(SerialDeviceTest, OpenNeedsANameAndADevice) {
  SerialDevice unnamed;
  unnamed.SetPortName("");
  EXPECT_EQ(unnamed.Open(), kSerialUnknownError);
  SerialDevice nowhere;
  nowhere.SetPortName("NUL:");
  EXPECT_EQ(nowhere.Open(), kSerialOpenError);
  SerialDevice second;  // the port is open already
  second.SetPortName("com6");
  EXPECT_EQ(second.Open(), kSerialOpenError);
  EXPECT_FALSE(second.is_open());

  SerialDevice named;
  named.SetPortName(std::string(40, 'x'));
  EXPECT_EQ(std::string(named.port_name()), std::string(SerialDevice::kMaxPortName, 'x'));
  // The explicit length 9 keeps the NUL and the bytes after it in the string; without it the
  // constructor would stop at the NUL.
  named.SetPortName(std::string("COM6\0junk", 9));
  EXPECT_STREQ(named.port_name(), "COM6");
}

TEST_F(SerialDeviceTest, OpensWithTheRecordDefaults) {
  EXPECT_TRUE(device_.is_open());
  // Read from the terminal rather than from device_, so this shows that Open really applied baud
  // index 4 and data bits index 3, not just that they are recorded.
  termios t = terminal_.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(device_.read_timeout(), 500u);
  EXPECT_EQ(device_.write_timeout(), 500u);
  EXPECT_EQ(device_.baud_index(), 4u);
  EXPECT_EQ(device_.data_bits_index(), 3u);
}

TEST_F(SerialDeviceTest, SettersRecordOnlyWhatTheDeviceTook) {
  EXPECT_EQ(device_.SetBaud(1), kSerialNoError);
  termios t = terminal_.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(device_.baud_index(), 1u);
  EXPECT_EQ(device_.SetBaud(5), kSerialUnknownError);
  EXPECT_EQ(device_.baud_index(), 1u);

  EXPECT_EQ(device_.SetStopBits(1), kSerialNoError);
  t = terminal_.SlaveSettings();
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(device_.SetStopBits(2), kSerialUnknownError);
  EXPECT_EQ(device_.stop_bits_index(), 1u);

  // A pseudo-terminal keeps 8 data bits and no parity: the device refuses, the record stays.
  EXPECT_EQ(device_.SetDataBits(2), kSerialUnknownError);
  EXPECT_EQ(device_.data_bits_index(), 3u);
  EXPECT_EQ(device_.SetParity(2), kSerialUnknownError);
  EXPECT_EQ(device_.parity(), 0u);
  // These two fail earlier than the pair above, on the range checks: 4 is past the last data bits
  // index and 3 is past even parity.
  EXPECT_EQ(device_.SetDataBits(4), kSerialUnknownError);
  EXPECT_EQ(device_.SetParity(3), kSerialUnknownError);

  // The order makes each step undo the one before: 2 must clear the CTS bit set by 1, and 0 the
  // XON/XOFF bits set by 2.
  struct {
    uint32_t value;
    bool cts, xon, xoff;
  } flows[] = {{1, true, false, false}, {2, false, true, true}, {0, false, false, false}};
  for (const auto& f : flows) {
    EXPECT_EQ(device_.SetFlowControl(f.value), kSerialNoError);
    t = terminal_.SlaveSettings();
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, f.cts) << f.value;
    EXPECT_EQ((t.c_iflag & IXON) != 0, f.xon) << f.value;
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, f.xoff) << f.value;
    EXPECT_EQ(device_.flow_control(), f.value);
  }
  EXPECT_EQ(device_.SetFlowControl(3), kSerialUnknownError);
}

TEST_F(SerialDeviceTest, ATimeOutForOneCallIsPutBackAfterIt) {
  char buffer[4];
  size_t got = 0;
  auto start = std::chrono::steady_clock::now();
  // Nothing is sent, so the read waits out its 100 ms, and a time-out counts as success with got
  // at 0.
  EXPECT_EQ(device_.Read(buffer, 4, &got, 100, nullptr), kSerialNoError);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, 0u);
  EXPECT_GE(waited, std::chrono::milliseconds(95));
  EXPECT_EQ(device_.read_timeout(), 500u);

  size_t written = 0;
  EXPECT_EQ(device_.Write("abc", 3, &written, 50, nullptr), kSerialNoError);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(device_.write_timeout(), 500u);
  EXPECT_EQ(terminal_.Receive(3, 1000), "abc");

  EXPECT_EQ(device_.SetTimeouts(20, 30), kSerialNoError);
  EXPECT_EQ(device_.read_timeout(), 20u);
  EXPECT_EQ(device_.write_timeout(), 30u);
}

TEST_F(SerialDeviceTest, AClosedDeviceAnswersPortClosed) {
  EXPECT_EQ(device_.Close(), kSerialNoError);
  EXPECT_FALSE(device_.is_open());
  char byte = 0;
  size_t moved = 0;
  EXPECT_EQ(device_.Close(), kSerialPortClosedError);
  EXPECT_EQ(device_.Read(&byte, 1, &moved, nullptr), kSerialPortClosedError);
  EXPECT_EQ(device_.Read(&byte, 1, &moved, 10, nullptr), kSerialPortClosedError);
  EXPECT_EQ(device_.Write(&byte, 1, &moved, nullptr), kSerialPortClosedError);
  EXPECT_EQ(device_.Write(&byte, 1, &moved, 10, nullptr), kSerialPortClosedError);
  EXPECT_EQ(device_.SetTimeouts(1, 1), kSerialPortClosedError);
  EXPECT_EQ(device_.SetQueueSizes(1, 1), kSerialPortClosedError);
  // The setters get values that are in range, so the code can come only from the closed state.
  // SetBaud(0) must not change the recorded 4.
  EXPECT_EQ(device_.SetBaud(0), kSerialPortClosedError);
  EXPECT_EQ(device_.SetDataBits(3), kSerialPortClosedError);
  EXPECT_EQ(device_.SetParity(0), kSerialPortClosedError);
  EXPECT_EQ(device_.SetStopBits(0), kSerialPortClosedError);
  EXPECT_EQ(device_.SetFlowControl(0), kSerialPortClosedError);
  EXPECT_EQ(device_.Flush(), kSerialPortClosedError);
  EXPECT_EQ(device_.baud_index(), 4u);

  // Closed means released: the port opens again.
  EXPECT_EQ(device_.Open(), kSerialNoError);
}

}  // namespace
}  // namespace vantrel
