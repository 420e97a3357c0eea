// io.opencomport and the ComPort objects, run as job scripts against a pseudo-terminal peer.
#include "engine/libraries/serial_library.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "platform/serial_port.h"
#include "platform/testing/pseudo_terminal.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;
using testing::ComPortMapping;
using testing::PseudoTerminal;

constexpr char kOpen[] = "local p = io.opencomport('COM5')\n";

// The order of the members matters: mapping_ takes terminal_ in its constructor, so terminal_ has
// to be declared first. Destruction runs the other way, which ends the harness and the mapping
// while the terminal still exists.
class SerialLibraryTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no script runs without a peer
  // terminal.
  void SetUp() override { ASSERT_TRUE(terminal_.ok()); }

  // Gives the job's messages in order: a reported text comes after "[2,-1]", a raised error after
  // "[1,line]".
  Messages Run(const std::string& script) { return harness_.RunScripts("", script); }

  // Runs the script and returns how long the job took.
  std::chrono::milliseconds Timed(const std::string& script, Messages* messages) {
    // The steady clock is not moved by changes of the system time. The measured span covers the
    // whole job, opening the port included, so the tests set lower bounds on it and no upper ones.
    auto start = std::chrono::steady_clock::now();
    *messages = Run(script);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  }

  PseudoTerminal terminal_;
  ComPortMapping mapping_{5, terminal_};
  JobHarness harness_;
};

TEST_F(SerialLibraryTest, OpenFailuresRaiseTheDeviceText) {
  ::setenv("VANTREL_SERIAL_COM4", "/nonexistent/tty", 1);
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"io.opencomport('COM4')", "[1,1] open error"},
      {"io.opencomport('\\\\Disk\\\\x')", "[1,1] open error"},
      {"io.opencomport('')", "[1,1] unknown error"},
      // The port is in use already.
      {"local a = io.opencomport('com5:') local b = io.opencomport('COM5')", "[1,1] open error"},
      {"io.opencomport()", "[1,1] bad argument #1 to 'opencomport' (string expected, got no value)"},
  };
  // One expected message per script also proves that the first open in the port-in-use case
  // succeeds. 'com5:' and 'COM5' have to name the same device for the second open to fail.
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), Messages{c.message}) << c.script;
  ::unsetenv("VANTREL_SERIAL_COM4");
}

TEST_F(SerialLibraryTest, WritesAndReadsBytesThroughThePeer) {
  // Both strings are filled by the peer thread and may be read only after join().
  std::string received, echoed;
  // The script blocks in read until bytes arrive, so the other end needs its own thread. It first
  // takes the script's 5 bytes, then sends its own, then collects what the script writes back.
  std::thread peer([&] {
    received = terminal_.Receive(5, 5000);
    terminal_.Send(std::string("po\0ng", 5));
    echoed = terminal_.Receive(5, 5000);
  });
  Messages messages = Run(std::string(kOpen) +
                          "report(p.write('a\\0b\\255\\n'))\n"
                          "local s = p.read(5, 3000)\n"
                          "report(#s) p.write(s) p.close()");
  peer.join();
  // The explicit length keeps the zero byte and what follows it. Zero, 255 and newline must all
  // pass unchanged, so neither C string handling nor terminal translation may touch the data.
  EXPECT_EQ(received, std::string("a\0b\xff\n", 5));
  EXPECT_EQ(echoed, std::string("po\0ng", 5));
  EXPECT_EQ(messages, (Messages{"[2,-1]5", "[2,-1]5"}));

  // A new port runs at 115200 baud, 8 data bits, no parity, one stop bit, no flow control.
  termios t = terminal_.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  // The character size is a field of several bits, so it is masked and compared as a whole;
  // testing for a single bit could not tell CS8 from a smaller size.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
}

TEST_F(SerialLibraryTest, AReadWithNothingComingGivesNilAfterItsTimeOut) {
  Messages messages;
  auto took = Timed(std::string(kOpen) + "report(tostring(p.read(10)))", &messages);
  EXPECT_EQ(messages, Messages{"[2,-1]nil"});
  // 50 ms of slack below the default time-out of 500 ms.
  EXPECT_GE(took.count(), 450);

  // The time-out of one call, then the port's own 500 ms again.
  took = Timed(std::string(kOpen) + "p.read(10, 1000) report(tostring(p.read(10)))", &messages);
  EXPECT_EQ(messages, Messages{"[2,-1]nil"});
  // The two waits add up to 1000 + 500 = 1500 ms, less the same slack; neither wait alone would
  // reach the bound.
  EXPECT_GE(took.count(), 1450);

  took = Timed(std::string(kOpen) + "report(tostring(p.read(0)))", &messages);
  EXPECT_EQ(messages, Messages{"[2,-1]nil"});
}

// Wrong argument counts and bad time-outs share one text, while a bad read count has its own.
// Member names match in any case, and the error repeats the script's spelling, as 'StopBits'
// shows.
TEST_F(SerialLibraryTest, MisuseRaisesItsText) {
  const std::string kInvalid = "[1,2] Invalid arguments passed";
  // The limit is kMaxSerialReadCount, 1 << 20 = 1048576, so 2^21 lies above it. 0/0 is NaN, which
  // is neither below 0 nor above the limit and still has to be refused.
  const std::string kCount = "[1,2] Read count must be from 0 to 1048576";
  struct Case {
    const char* line;
    std::string message;
  } cases[] = {
      {"p.read()", kInvalid},
      {"p.read(1, 2, 3)", kInvalid},
      {"p.write()", kInvalid},
      {"p.write('a', 1, 2)", kInvalid},
      {"p.read(1, -5)", kInvalid},
      {"p.write('a', 2^32)", kInvalid},
      {"p.read(-1)", kCount},
      {"p.read(2^21)", kCount},
      {"p.read(0/0)", kCount},
      {"p.baud = 5", "[1,2] Invalid baud rate."},
      {"p.Baud = 1.5", "[1,2] Invalid baud rate."},
      {"p.baud = 'fast'", "[1,2] Invalid baud rate."},
      {"p.data = 9", "[1,2] Invalid data bits."},
      {"p.data = 4", "[1,2] Invalid data bits."},
      {"p.parity = 3", "[1,2] Invalid parity."},
      {"p.stopbits = 3", "[1,2] Invalid stop bits."},
      {"p.flowcontrol = -1", "[1,2] Invalid flow control."},
      {"p.speed = 1", "[1,2] 'speed' is not a member of 'ComPort'"},
      {"local x = p.baud", "[1,2] 'baud' is a write only member"},
      {"local x = p.StopBits", "[1,2] 'StopBits' is a write only member"},
      {"local x = p.color", "[1,2] 'color' is not a member of 'ComPort'"},
      {"p.close() p.read(1)", "[1,2] Port closed"},
      {"p.close() p.write('x')", "[1,2] Port closed"},
      {"p.close() p.close()", "[1,2] Port is already closed"},
      // The finaliser called early by the script leaves a closed port, not a freed one.
      {"getmetatable(p._userdata).__gc(p._userdata) p.read(1)", "[1,2] Port closed"},
      {"getmetatable(p._userdata).__gc(5) report(tostring(p.READ(0)))", "[2,-1]nil"},
  };
  // Every job leaves its port open; closing the script state must release it for the next one.
  for (const Case& c : cases) {
    // A port left open by one case would show up in the next as "[1,1] open error" in place of the
    // expected text.
    EXPECT_EQ(Run(std::string(kOpen) + c.line), Messages{c.message}) << c.line;
  }
  // The loop cannot notice whether its last job released the port, so this opens it once more,
  // directly through the device layer.
  EXPECT_NE(SerialPort::Open("COM5"), nullptr);
}

TEST_F(SerialLibraryTest, SettingsReachTheLineAndRefusalsPassSilently) {
  EXPECT_EQ(Run(std::string(kOpen) +
                "p.baud = baud.br9600 p.stopbits = 1 p.flowcontrol = flowcontrol.on\n"
                "report('set')"),
            Messages{"[2,-1]set"});
  termios t = terminal_.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  // CSTOPB means two stop bits in termios, so the script's stopbits = 1 is a setting code and not
  // the number of stop bits.
  EXPECT_TRUE((t.c_cflag & CSTOPB) && (t.c_cflag & CRTSCTS));

  // The pseudo-terminal refuses other data bits and parity, the device layer refuses stop bits
  // 2, and a closed port takes nothing: none of it raises, none of it changes the line.
  EXPECT_EQ(Run(std::string(kOpen) +
                "p.flowcontrol = flowcontrol.xonxoff p.baud = baud.br57600\n"
                "p.data = 7 p.parity = parity.even p.stopbits = 2\n"
                "p.close() p.baud = baud.br19200 report('ok')"),
            Messages{"[2,-1]ok"});
  t = terminal_.SlaveSettings();
  // 57600 was set while the port was open; 19200 came after close() and must leave no trace.
  EXPECT_EQ(cfgetospeed(&t), B57600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // CSTOPB and CRTSCTS were left on by the first job, so finding them clear shows that the second
  // job did not inherit them.
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));
}

// The digits 041202 are the six values joined in order: br9600 is 0, BR115200 is 4, odd 1, even 2,
// off 0 and XonXoff 2. Assigning to br230400 must simply stick, as nothing guards these tables.
TEST_F(SerialLibraryTest, TheTablesArePlainTables) {
  EXPECT_EQ(Run("report(baud.br9600 .. baud.BR115200 .. parity.odd .. parity.even ..\n"
                "  flowcontrol.off .. flowcontrol.XonXoff)\n"
                "baud.br230400 = 5 report(baud.br230400 .. tostring(getmetatable(baud)))"),
            (Messages{"[2,-1]041202", "[2,-1]5nil"}));
}

TEST_F(SerialLibraryTest, AStopEndsAReadWithoutTimeOut) {
  // The stop has to come from another thread, because the job holds this one. The byte 'x' tells
  // that the script has reached its write, and the 50 ms give it time to get from there into the
  // read.
  std::thread host([&] {
    terminal_.Receive(1, 5000);  // the script is about to wait
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopScriptJob();
  });
  // A time-out of 0 means waiting without end, so the read can return only through the stop, and
  // the report after it must not run.
  Messages messages =
      Run(std::string(kOpen) + "p.write('x') p.read(10, 0) report('not reached')");
  host.join();
  EXPECT_EQ(messages, Messages{"[1,0]Interrupted!"});
}

}  // namespace
}  // namespace vantrel
