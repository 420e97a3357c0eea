/*
 * Drives SerialPort against a pseudo-terminal: the test plays the attached device by sending and
 * receiving on one side, while the port under test is opened by name as COM9 on the other. The
 * name mapping is checked separately, through environment variables; these belong to the whole
 * process, so a test body that sets one clears it before it ends. The timing checks compare a
 * monotonic clock with limits far enough apart to tell which time-out ended a read.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/last_error.h"
#include "platform/testing/pseudo_terminal.h"

namespace vantrel {
namespace {

using testing::ComPortMapping;
using testing::PseudoTerminal;

// The cast drops fractions, so 190.9 ms counts as 190.
int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - start).count();
}

TEST(SerialDevicePathTest, OnlyComPortNamesMapThroughTheSettings) {
  ::unsetenv("VANTREL_SERIAL_DEVICE_PATTERN");
  ::unsetenv("VANTREL_SERIAL_COM3");
  EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath("com12:"), "/dev/ttyS11");
  EXPECT_EQ(SerialDevicePath("Com255"), "/dev/ttyS254");
  // Refused here are numbers outside 1 to 255, a leading zero, a second colon and anything before
  // or after the plain form.
  for (const char* name : {"", "COM", "COM0", "COM01", "COM256", "COM1::", "COMx", "LPT1",
                           "/etc/passwd", "COM1/../x", "..\\COM1"}) {
    EXPECT_EQ(SerialDevicePath(name), std::nullopt) << name;
  }
  ::setenv("VANTREL_SERIAL_DEVICE_PATTERN", "/dev/ttyUSB{index}-{n}", 1);
  // For COM2 the index is 2 - 1 = 1 and n is 2.
  EXPECT_EQ(SerialDevicePath("COM2"), "/dev/ttyUSB1-2");
  ::setenv("VANTREL_SERIAL_COM3", "/dev/pts/9", 1);
  // The pattern is still set at this point, so this shows that the setting of a single port wins
  // over it.
  EXPECT_EQ(SerialDevicePath("COM3"), "/dev/pts/9");
  ::unsetenv("VANTREL_SERIAL_DEVICE_PATTERN");
  ::unsetenv("VANTREL_SERIAL_COM3");
}

class SerialPortTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test opens a port on a
  // terminal that was not made.
  void SetUp() override { ASSERT_TRUE(terminal_.ok()); }

  std::unique_ptr<SerialPort> OpenPort() { return SerialPort::Open("COM9"); }

  PseudoTerminal terminal_;
  // Must stay below terminal_: it is built from that member, and members are destroyed in reverse
  // order.
  ComPortMapping mapping_{9, terminal_};
};

TEST_F(SerialPortTest, OpenRefusesMissingDevicesOtherFilesAndASecondOpen) {
  ::setenv("VANTREL_SERIAL_COM8", "/nonexistent/tty", 1);
  EXPECT_EQ(SerialPort::Open("COM8"), nullptr);
  ::setenv("VANTREL_SERIAL_COM8", "/dev/null", 1);  // exists, but no terminal
  EXPECT_EQ(SerialPort::Open("COM8"), nullptr);
  ::unsetenv("VANTREL_SERIAL_COM8");
  EXPECT_EQ(SerialPort::Open("PRN"), nullptr);

  std::unique_ptr<SerialPort> first = OpenPort();
  ASSERT_NE(first, nullptr);
  // The first port is still open, so the device is taken. Close alone must free it, because the
  // object first lives on when the last open succeeds.
  EXPECT_EQ(OpenPort(), nullptr);
  first->Close();
  EXPECT_NE(OpenPort(), nullptr);
}

TEST_F(SerialPortTest, LineStateReachesTheTerminal) {
  std::unique_ptr<SerialPort> port = OpenPort();
  ASSERT_NE(port, nullptr);
  SerialLineState state;
  state.baud_rate = 9600;
  state.stop_bits = 2;
  // The word is 0x2005. Bit 0x1 is none of the flags the port acts on, so getting the same word
  // back below shows that such bits are kept.
  state.flags = 0x1 | kSerialCtsFlow | kSerialRtsHandshake;
  ASSERT_TRUE(port->SetLineState(state));
  termios t = terminal_.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // One termios bit, CRTSCTS, stands for both the CTS and the RTS flag.
  EXPECT_TRUE((t.c_cflag & CSTOPB) && (t.c_cflag & CRTSCTS));
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));  // raw

  SerialLineState back;
  ASSERT_TRUE(port->GetLineState(&back));
  EXPECT_EQ(back.baud_rate, 9600u);
  EXPECT_EQ(back.data_bits, 8);
  EXPECT_EQ(back.parity, 0);
  EXPECT_EQ(back.stop_bits, 2);
  EXPECT_EQ(back.flags, state.flags);

  // Going from hardware to XON/XOFF flow control must also clear what the first state set, not
  // just add the new bits.
  state.flags = 0x1 | kSerialOutXonXoff | kSerialInXonXoff;
  state.stop_bits = 0;
  ASSERT_TRUE(port->SetLineState(state));
  t = terminal_.SlaveSettings();
  EXPECT_FALSE(t.c_cflag & (CRTSCTS | CSTOPB));
  EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));

  // Values outside the lists, and settings the device does not take (a pseudo-terminal keeps 8
  // data bits and no parity), are refused and leave the line as it was.
  struct {
    uint32_t baud;
    uint8_t data, parity, stop;
  } refused[] = {{300, 8, 0, 0}, {19200, 4, 0, 0}, {19200, 9, 0, 0}, {19200, 8, 3, 0},
                 {19200, 8, 0, 1}, {19200, 7, 0, 0}, {19200, 8, 1, 0}, {19200, 8, 2, 0}};
  for (const auto& r : refused) {
    // The first five rows break the documented lists; the last three are valid requests that only
    // the device turns down. Every row has flags 0 and a rate other than 9600, so a half-applied
    // state would show as a changed speed or a cleared IXON.
    SerialLineState bad{r.baud, r.data, r.parity, r.stop, 0};
    EXPECT_FALSE(port->SetLineState(bad)) << r.baud << " " << int(r.data) << int(r.parity);
    t = terminal_.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_TRUE(t.c_iflag & IXON);
  }
}

TEST_F(SerialPortTest, ReadsAndWritesBytesWithinTheTotalTimeOut) {
  std::unique_ptr<SerialPort> port = OpenPort();
  ASSERT_NE(port, nullptr);
  SerialTimeouts timeouts;
  // With the multipliers at 0 the limit is 200 ms for any count, for example 0 x 10 + 200.
  timeouts.read_constant = 200;
  timeouts.write_constant = 200;
  ASSERT_TRUE(port->SetTimeouts(timeouts));

  // The length is explicit because the text holds a zero byte. 0x11 is the XON character, which a
  // terminal with IXON set would take for itself.
  const std::string bytes("a\0\xff\r\n\x11", 6);  // raw: no byte is translated or swallowed
  size_t moved = 0;
  ASSERT_TRUE(port->Write(bytes.data(), bytes.size(), &moved));
  EXPECT_EQ(moved, bytes.size());
  EXPECT_EQ(terminal_.Receive(bytes.size(), 1000), bytes);

  ASSERT_TRUE(terminal_.Send(bytes));
  char buffer[16] = {};
  ASSERT_TRUE(port->Read(buffer, 6, &moved));
  EXPECT_EQ(std::string(buffer, moved), bytes);

  // Fewer bytes than asked for: the read ends when the total time is up, with what came.
  ASSERT_TRUE(terminal_.Send("xy"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(port->Read(buffer, 10, &moved));
  EXPECT_EQ(std::string(buffer, moved), "xy");
  // The bound lies 10 ms under the 200 ms limit to allow for rounding.
  EXPECT_GE(ElapsedMs(start), 190);

  // Bytes that come while the read waits are taken.
  std::thread late([&] {
    // 50 ms is well inside the 200 ms total, so this read ends by its count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    terminal_.Send("late");
  });
  ASSERT_TRUE(port->Read(buffer, 4, &moved));
  late.join();
  EXPECT_EQ(std::string(buffer, moved), "late");

  ASSERT_TRUE(terminal_.Send("junk"));
  // Gives the bytes time to reach the receive queue; any that arrived after the purge would be
  // read below.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(port->Purge());
  ASSERT_TRUE(port->Read(buffer, 4, &moved));
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(port->FlushBuffers());
}

TEST_F(SerialPortTest, IntervalAndAtOnceTimeOutsAndCancel) {
  std::unique_ptr<SerialPort> port = OpenPort();
  ASSERT_NE(port, nullptr);
  char buffer[8];
  size_t got = 0;

  SerialTimeouts at_once;
  // With the other read fields at 0, this largest value does not mean a wait of 49 days: the read
  // returns at once, here with nothing.
  at_once.read_interval = 0xFFFFFFFF;
  ASSERT_TRUE(port->SetTimeouts(at_once));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(port->Read(buffer, 8, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_LT(ElapsedMs(start), 100);

  SerialTimeouts interval;
  // The total limit is 0 x 8 + 5000 ms, so ending in under 2000 ms can only come from the 50 ms
  // gap.
  interval.read_interval = 50;
  interval.read_constant = 5000;
  ASSERT_TRUE(port->SetTimeouts(interval));
  ASSERT_TRUE(terminal_.Send("ab"));
  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(port->Read(buffer, 8, &got));
  EXPECT_EQ(got, 2u);
  EXPECT_LT(ElapsedMs(start), 2000);  // the gap after the last byte ended it, not the total

  // No limit at all: only the cancel flag ends the wait.
  ASSERT_TRUE(port->SetTimeouts(SerialTimeouts{}));
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.store(true);
  });
  ASSERT_TRUE(port->Read(buffer, 8, &got, &cancel));
  canceller.join();
  EXPECT_EQ(got, 0u);
}

// Calls that could work on stored values alone, such as GetTimeouts and SetQueueSizes, must refuse
// a closed port too.
TEST_F(SerialPortTest, ClosedPortRefusesEverythingAndClosesOnce) {
  std::unique_ptr<SerialPort> port = OpenPort();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Close());
  EXPECT_TRUE(port->Close());
  char byte = 0;
  size_t moved = 0;
  SerialLineState state;
  SerialTimeouts timeouts;
  EXPECT_FALSE(port->Read(&byte, 1, &moved));
  EXPECT_FALSE(port->Write(&byte, 1, &moved));
  EXPECT_FALSE(port->GetLineState(&state));
  EXPECT_FALSE(port->SetLineState(state));
  EXPECT_FALSE(port->GetTimeouts(&timeouts));
  EXPECT_FALSE(port->SetQueueSizes(1024, 1024));
  EXPECT_FALSE(port->Purge());
  EXPECT_FALSE(port->FlushBuffers());
}

}  // namespace
}  // namespace vantrel
