// The network library and the logging socket against loopback servers started by the tests.
#include "engine/libraries/network_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/libraries/logging_socket.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/running_job.h"
#include "engine/testing/script_test_state.h"
#include "engine/vantrel.h"
#include "platform/testing/loopback_server.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;
using testing::LoopbackServer;

// Runs scripts against loopback servers inside the test process and checks both ends: what the
// script returned, raised or reported, and what the peer received. The fixture tests run their
// scripts one after another in one script state, so the connection that one script stores in the
// global `t` serves the later ones. The job tests run scripts through JobHarness instead. Most
// logging tests then compare the bytes recorded by a tool on its own thread with those the device
// recorder holds.
struct Case {
  std::string script;
  std::string result;
};

// Milliseconds that fn took.
template <typename Fn>
int64_t MillisecondsOf(Fn fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

class NetworkLibraryTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no script tries to connect to a
  // server that did not start.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  // "t = <a connection to the server>" followed by code.
  std::string Connected(const std::string& code) const {
    // `t` is deliberately not local: a later script run in the same state can go on using the
    // connection.
    return "t = network.opentcpsocket('127.0.0.1', " + std::to_string(server_.port()) + ") " + code;
  }

  // The order of the cases matters, since each one sees the globals and closed connections left by
  // those before it. A mismatch does not end the loop.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  // Members are destroyed in reverse order, so the script state goes first, while the server still
  // exists.
  LoopbackServer server_;
  ScriptTestState state_;
};

// The codes come from different steps. A host that starts with a letter is looked up by name, one
// that starts with a digit is parsed as a dotted address, and only the refused port gets as far as
// connecting. With an error function the call returns nothing, which the script sees as nil.
TEST_F(NetworkLibraryTest, FailuresRaiseTextAndCodeOrGoToTheErrorFunction) {
  LoopbackServer::RefusingPort refusing;
  const std::string unused = std::to_string(refusing.port());
  Expect({
      {"network.opentcpsocket('127.0.0.1', " + unused + ")",
       "error: 1: Connection error occured: 10061"},
      {"local seen local t = network.opentcpsocket('127.0.0.1', " + unused +
           ", function(text, code) seen = text .. ' ' .. code end) return t, seen",
       "nil Connection error occured 10061"},
      {"network.opentcpsocket('no-such-host.invalid', 80)",
       "error: 1: Connection error occured: 11001"},
      {"network.opentcpsocket('1.2.3.x', 80)", "error: 1: Connection error occured: 10049"},
      {"network.opentcpsocket('127.0.0.1', 80, 'handler')",
       "error: 1: #3 Argument is not a valid error function"},
      {"network.opentcpsocket('127.0.0.1')",
       "error: 1: bad argument #2 to 'opentcpsocket' (number expected, got no value)"},
      // An error function that raises ends the script with its own error.
      {"network.opentcpsocket('127.0.0.1', " + unused + ", function(t) error('own: ' .. t, 0) end)",
       "error: own: Connection error occured"},
  });
}

// Connect casts the port to 16 bits, so adding 65536 * 3 changes nothing: 50000 + 196608 = 246608
// is cut back to 50000. The second case also spells the function name in mixed case.
TEST_F(NetworkLibraryTest, ConnectsByNameOrAddressAndTheLowSixteenBitsOfThePort) {
  Expect({
      {"return type(network.opentcpsocket('localhost', " + std::to_string(server_.port()) + "))",
       "table"},
      {"return type(network.OpenTcpSocket('127.0.0.1', " +
           std::to_string(server_.port() + 65536 * 3) + "))",
       "table"},
  });
  // Both connections were completed by the listening socket before any accept. Two accepts show
  // that each script made its own.
  EXPECT_TRUE(server_.Accept(2000));
  EXPECT_TRUE(server_.Accept(2000));
}

// The last cases pin the order of the checks on a closed connection: send looks at its byte array
// first and the connection second, while receive looks at the connection before its arguments. An
// empty array sends nothing when open, yet still raises when closed.
TEST_F(NetworkLibraryTest, SendsByteArraysAndRefusesEverythingElse) {
  Expect({
      {Connected("t.send(bytes(104, 0, 105)) t.Send(array.bytearray(0))"), ""},
      {"t.send('hi')", "error: 1: #1 Argument is not a valid byte array"},
      {"t.send(array.intarray(1))", "error: 1: #1 Argument is not a valid byte array"},
      {"t.send(bytes(1), 2)", "error: 1: #2 Argument is not a valid error function"},
      {"t.receive(1, 0, {})", "error: 1: #3 Argument is not a valid error function"},
      {"t.receive(-1, 0)", "error: 1: bad argument #1 to 'receive' ('count' cannot be negative)"},
      {"return t.foo", "error: 1: 'foo' is not a member of 'TCP'"},
      {"t.port = 1", "error: 1: 'port' is not a member of 'TCP'"},
      {"t.close() t.close() t.send(bytes(1))", "error: 1: Connection is already closed."},
      {"t.send('checked first')", "error: 1: #1 Argument is not a valid byte array"},
      {"t.send(array.bytearray(0))", "error: 1: Connection is already closed."},
      {"t.receive('checked after')", "error: 1: Connection is already closed."},
  });
  ASSERT_TRUE(server_.Accept(2000));
  // The length is given because a string built from the literal alone would stop at the zero byte.
  // Neither the empty array nor the refused calls added a byte.
  EXPECT_EQ(server_.ReceiveUntilClosed(2000), std::string("h\0i", 3));
}

TEST_F(NetworkLibraryTest, ReceiveReturnsWhatArrivedByTheDeadline) {
  ASSERT_EQ(state_.Run(Connected("")), "");
  ASSERT_TRUE(server_.Accept(2000));
  std::string result;
  // Nothing comes: an empty array once the time is up.
  int64_t waited =
      MillisecondsOf([&] { result = state_.Run("return t.receive(10, 100).length()"); });
  EXPECT_EQ(result, "0");
  // ReceiveMember gives up only when the elapsed ticks exceed the timeout, so at exactly 100 it
  // still tries again.
  EXPECT_GE(waited, 100);
  // Four bytes come: those four, once the time is up.
  ASSERT_TRUE(server_.Send("abcd"));
  waited = MillisecondsOf([&] { result = state_.Run("return list(t.receive(10, 100))"); });
  EXPECT_EQ(result, "97,98,99,100");
  // Four bytes of ten do not fill the buffer, so the loop runs on to the deadline and then shrinks
  // the block to four.
  EXPECT_GE(waited, 100);
  // Twelve wait: ten of them at once, well before a long deadline, and the rest next time.
  ASSERT_TRUE(server_.Send("0123456789xy"));
  // Lets all twelve bytes arrive, so that the next call can fill its ten without waiting.
  SleepMs(50);
  waited = MillisecondsOf([&] { result = state_.Run("return t.receive(10, 60000).getstring()"); });
  EXPECT_EQ(result, "0123456789");
  EXPECT_LT(waited, 30000);
  // Even a timeout of 0 allows one attempt, which picks up the two bytes left. A count of 0 never
  // enters the loop and gives an empty array.
  EXPECT_EQ(state_.Run("return t.receive(10, 0).getstring(), t.receive(0, 0).length()"), "xy 0");
  // A peer that closed sends nothing more; receive keeps trying until its deadline.
  server_.ClosePeer();
  // A read of 0 bytes is not treated as a failure, so the result is an empty array and not an
  // error.
  EXPECT_EQ(state_.Run("return t.receive(4, 50).length()"), "0");
}

TEST_F(NetworkLibraryTest, AResetConnectionGoesToTheErrorFunctionOfReceiveAndSend) {
  ASSERT_EQ(state_.Run(Connected("")), "");
  ASSERT_TRUE(server_.Accept(2000));
  server_.ClosePeer(/*reset=*/true);
  SleepMs(50);
  Expect({
      {"local seen local r = t.receive(4, 1000, function(text, code) seen = text .. ' ' .. code "
       "end) "
       "return r, seen",
       "nil Connection has been terminated 10054"},
  });
  // A send to a connection that the peer reset fails once the reset is known.
  EXPECT_EQ(state_.Run("local seen for i = 1, 100 do t.send(bytes(1), function(text, code) "
                       "seen = seen or code end) end return seen"),
            "10054");
  // A network failure does not mark the record closed, so this send reaches the socket again and
  // raises the network code, not "already closed".
  EXPECT_EQ(state_.Run("t.send(bytes(1))"), "error: 1: Connection has been terminated: 10054");
}

TEST(NetworkJobTest, AStopEndsAReceiveThatWaits) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  JobHarness harness;
  RunningJob job(&harness, "local t = network.opentcpsocket('127.0.0.1', " +
                               std::to_string(server.port()) +
                               ") report('waiting') t.receive(10, 600000) report('no')");
  // The stop must come after the connection is made, so that it meets the receive, whose own
  // deadline is ten minutes away.
  ASSERT_TRUE(job.WaitForMessage("[2,-1]waiting"));
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]waiting", "[1,0]Interrupted!"}));
}

// The logging tool: accepts one connection and records all it receives until it is closed.
class LoggingTool {
 public:
  // `take` bounds what is read before the tool closes its end; the default sets no practical
  // limit.
  explicit LoggingTool(size_t take = SIZE_MAX) {
    // The job runs on the test's thread, so the tool needs its own to read while the job sends.
    thread_ = std::thread([this, take] {
      if (!server_.Accept(10000)) return;
      received_ = server_.Receive(take, 20000);
      server_.ClosePeer();
    });
  }
  ~LoggingTool() {
    // Received may have joined already, and destroying a thread that is still joinable would end
    // the process.
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return server_.port(); }
  // Call it once only, since a second join throws. The join also makes it sound to read
  // `received_` without a lock.
  std::string Received() {
    thread_.join();
    return received_;
  }

 private:
  LoopbackServer server_;
  std::string received_;
  // Declared last, so the server and the string exist before the constructor starts the thread
  // that uses them.
  std::thread thread_;
};

std::string DeviceBytes() {
  JobHarness::ReceivedRecords();  // waits until the driver has passed on every segment
  std::vector<uint8_t> bytes = JobHarness::Driver().Recorder()->Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Enough lines for several blocks of the command stream.
constexpr char kDrawing[] =
    "for i = 1, 3000 do image.line(0, i % 7, 10, i % 7) end report('drawn')";

TEST(LoggingSocketTest, EveryBlockReachesTheToolAsTheDeviceReceivedIt) {
  LoggingTool tool;
  JobHarness harness;
  JobOutcome outcome = harness.RunJob(
      "", "startlogging('127.0.0.1', " + std::to_string(tool.port()) + ") " + kDrawing);
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]drawn"});
  std::string device = DeviceBytes();
  // Without a lower bound, two empty recordings would also compare equal.
  EXPECT_GT(device.size(), 3u * 14000u);
  EXPECT_EQ(tool.Received(), device);
  EXPECT_EQ(LoggingSocket(), nullptr);
}

TEST(LoggingSocketTest, AToolThatLeavesOnlyStopsTheCopies) {
  LoggingTool tool(/*take=*/100);
  JobHarness harness;
  // The flushes and pauses let the tool take its 100 bytes and leave before the long drawing,
  // whose copies then meet a closed peer.
  JobOutcome outcome = harness.RunJob(
      "", "startlogging('127.0.0.1', " + std::to_string(tool.port()) + ") " +
              "for i = 1, 3 do image.line(0, i, 10, i) system.flush() sleep(100) end " + kDrawing);
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]drawn"});
  std::string device = DeviceBytes();
  EXPECT_EQ(tool.Received(), device.substr(0, 100));
  EXPECT_TRUE(outcome.decode_error.empty()) << outcome.decode_error;
}

TEST(LoggingSocketTest, AFailedStartChangesNothingAndTheNextJobLogsNothing) {
  JobHarness harness;
  LoopbackServer::RefusingPort refusing;
  const std::string unused = std::to_string(refusing.port());
  // With an error function the failed start returns before the global is set, so it stays nil and
  // the script carries on.
  EXPECT_EQ(
      harness.RunScripts("", "startlogging('127.0.0.1', " + unused +
                                 ", function() end) report(tostring(_globalLoggingSocketInfo))"),
      Messages{"[2,-1]nil"});
  EXPECT_EQ(harness.RunScripts("", "startlogging('127.0.0.1', " + unused + ")"),
            Messages{"[1,1] Connection error occured: 10061"});

  LoggingTool tool;
  EXPECT_EQ(harness
                .RunJob("", "startlogging('127.0.0.1', " + std::to_string(tool.port()) +
                                ") report(type(_globalLoggingSocketInfo))")
                .messages,
            Messages{"[2,-1]table"});
  std::string first_job = DeviceBytes();
  EXPECT_EQ(tool.Received(), first_job);
  // The tool has gone; a job that does not log sends to no one.
  JobOutcome outcome = harness.RunJob("", kDrawing);
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]drawn"});
  EXPECT_EQ(LoggingSocket(), nullptr);
}

TEST(LoggingSocketTest, AStopEndsTheWaitForAToolThatStoppedReading) {
  LoopbackServer tool;
  ASSERT_TRUE(tool.ok());
  // A small buffer fills quickly, after which sends report would-block and the job waits in
  // SendToLoggingSocket.
  tool.LimitReceiveBuffer(4096);
  std::atomic<bool> job_ended{false};
  // Should the stop not end the wait, the tool gives up after a while and the job ends late.
  std::thread reader([&] {
    ASSERT_TRUE(tool.Accept(10000));
    // 600 steps of 50 ms make at least 30 seconds, longer than the 20 the test allows after the
    // stop, so a job freed only by the tool counts as a failure.
    for (int i = 0; i < 600 && !job_ended; ++i) SleepMs(50);
    tool.ClosePeer(/*reset=*/true);
  });
  JobHarness harness;
  std::thread job([&] {
    harness.Run(JobHarness::ScriptPackage(
        "", "startlogging('127.0.0.1', " + std::to_string(tool.port()) + ") report('logging') " +
                "for i = 1, 2000000 do image.line(0, i % 7, 10, i % 7) end report('drawn')"));
    job_ended = true;
  });
  Messages seen;
  uint32_t start = GetTickCount();
  while (seen.empty() && GetTickCount() - start < 20000) {
    seen = JobHarness::TakeMessages();
    YieldProcessor();
  }
  // Gives the job time to fill the buffers and get stuck in the send.
  SleepMs(200);
  StopScriptJob();
  start = GetTickCount();
  while (!job_ended && GetTickCount() - start < 20000) SleepMs(10);
  // Not an ASSERT: returning here would destroy two threads that have not been joined.
  EXPECT_TRUE(job_ended) << "the job still waits for the tool";
  job.join();
  reader.join();
  for (std::string& m : JobHarness::TakeMessages()) seen.push_back(std::move(m));
  EXPECT_EQ(seen, (Messages{"[2,-1]logging", "[1,0]Interrupted!"}));
}

// When the first connection is collected, its finaliser finds that the logging socket names the
// second one and leaves logging on.
TEST(LoggingSocketTest, ASecondStartMovesTheCopiesAndTheFirstToolIsLetGo) {
  LoggingTool first, second;
  JobHarness harness;
  JobOutcome outcome = harness.RunJob(
      "", "startlogging('127.0.0.1', " + std::to_string(first.port()) +
              ") image.line(0, 0, 10, 10) system.flush() "
              "startlogging('127.0.0.1', " + std::to_string(second.port()) +
              ") collectgarbage() collectgarbage() " + kDrawing);
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]drawn"});
  // The first tool's connection closed when its object was collected, before the job ended.
  std::string to_first = first.Received();
  std::string device = DeviceBytes();
  ASSERT_FALSE(to_first.empty());
  // The flush puts the first line in the first tool's copy; joined in order, the two copies show
  // that no block was lost or sent twice at the switch.
  EXPECT_EQ(to_first + second.Received(), device);
}

// Closing through the script leaves the sink installed and the reference set; SendToLoggingSocket
// drops each block because the record is marked closed.
TEST(LoggingSocketTest, AClosedLoggingConnectionIsNotWrittenTo) {
  LoggingTool tool;
  JobHarness harness;
  JobOutcome outcome =
      harness.RunJob("", "startlogging('127.0.0.1', " + std::to_string(tool.port()) + ") " +
                             "_globalLoggingSocketInfo.close() " + kDrawing);
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]drawn"});
  EXPECT_EQ(tool.Received(), "");
  // Shows that the job did draw, so the tool's empty copy is not due to an idle job.
  EXPECT_FALSE(DeviceBytes().empty());
}

}  // namespace
}  // namespace vantrel
