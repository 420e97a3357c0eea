#include "engine/core/report_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "lua.hpp"
#include "platform/ticks.h"

namespace vantrel {
namespace {

TEST(ReportTest, FormatsInformationMessages) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"report('Hello')", "[2,-1]Hello"},
      {"report()", "[2,-1]"},
      {"report(12)", "[2,-1]12"},
      {"Report('mixed case')", "[2,-1]mixed case"},
  };
  JobHarness harness;
  for (const Case& c : cases) {
    EXPECT_EQ(harness.RunScripts("", c.script), std::vector<std::string>{c.message}) << c.script;
  }
}

TEST(ReportTest, RejectsATableArgument) {
  JobHarness harness;
  std::vector<std::string> messages = harness.RunScripts("", "report({})");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("[1,1] bad argument #1 to 'report'", 0), 0u) << messages[0];
}

TEST(FormatScriptErrorTest, SplitsTheLineAtTheFirstColon) {
  struct Case {
    const char* error;
    const char* line;
    const char* message;
  } cases[] = {
      {"27: attempt to call a nil value", "27", "[1,27] attempt to call a nil value"},
      {"no position here", "0", "[1,0]no position here"},
      {"3: a: b", "3", "[1,3] a: b"},
      {"123456789: long", "1234567", "[1,1234567] long"},
      {":", "", "[1,]"},
  };
  lua_State* L = luaL_newstate();
  for (const Case& c : cases) {
    lua_pushstring(L, c.error);
    ScriptErrorRecord record;
    FormatScriptError(L, &record);
    lua_pop(L, 1);
    EXPECT_TRUE(record.Present);
    EXPECT_STREQ(record.Line, c.line) << c.error;
    EXPECT_STREQ(record.Message.get(), c.message) << c.error;
  }
  // An error value that is not text counts as an empty text.
  lua_newtable(L);
  ScriptErrorRecord record;
  FormatScriptError(L, &record);
  EXPECT_STREQ(record.Message.get(), "[1,0]");
  lua_close(L);
}

class DequeueTest : public ::testing::Test {
 protected:
  void SetUp() override { JobHarness::TakeMessages(); }
  void TearDown() override { JobHarness::TakeMessages(); }
};

TEST_F(DequeueTest, LastMessageIsCopiedAndReportsAnEmptyQueue) {
  PostReport("one");
  PostReport("two");
  char buffer[32];
  EXPECT_NE(DequeueMessage(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "[2,-1]one");
  EXPECT_EQ(DequeueMessage(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "[2,-1]two");
}

TEST_F(DequeueTest, EmptyQueueLeavesTheBufferAlone) {
  char buffer[8] = "keep";
  EXPECT_EQ(DequeueMessage(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(DequeueTest, SmallCapacityCutsTheMessage) {
  PostReport("Hello");
  PostReport("x");
  PostReport("y");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_NE(DequeueMessage(buffer, 4), 0);
  EXPECT_STREQ(buffer, "[2,");
  EXPECT_EQ(buffer[4], '#');
  // Capacity 1 takes the message and leaves only the terminator.
  EXPECT_NE(DequeueMessage(buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  // Capacity 0 or less takes nothing and only tells that a message waits.
  EXPECT_NE(DequeueMessage(buffer, 0), 0);
  EXPECT_NE(DequeueMessage(buffer, -5), 0);
  EXPECT_EQ(DequeueMessage(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "[2,-1]y");
  EXPECT_EQ(DequeueMessage(buffer, 0), 0);
}

TEST_F(DequeueTest, MessagesOutliveTheJob) {
  JobHarness harness;
  harness.Run(JobHarness::ScriptPackage("", "report('first job')"));
  harness.Run(JobHarness::ScriptPackage("", "report('second job')"));
  EXPECT_EQ(JobHarness::TakeMessages(),
            (std::vector<std::string>{"[2,-1]first job", "[2,-1]second job"}));
}

// A host that drains slowly holds the script at the high-water mark: nothing is lost, the order
// is kept, and the queue never holds more than the mark plus the one message being pushed.
TEST_F(DequeueTest, HighWaterMarkHoldsTheScriptForASlowHost) {
  constexpr int kReports = 400;
  JobHarness harness;
  std::atomic<bool> done{false};
  std::atomic<size_t> largest{0};
  std::vector<std::string> received;
  std::thread host([&] {
    char buffer[64];
    // Let the queue fill to the mark before taking anything, then take one message at a time
    // whenever the job has refilled it.
    while (!done.load()) {
      size_t size = GetReportQueue().ApproximateSize();
      if (size > largest.load()) largest.store(size);
      if (size > ReportQueue::kHighWaterMark) {
        DequeueMessage(buffer, sizeof buffer);
        received.emplace_back(buffer);
      }
      YieldProcessor();
    }
  });
  harness.Run(JobHarness::ScriptPackage(
      "", "for i = 1, " + std::to_string(kReports) + " do report(i) end"));
  done.store(true);
  host.join();
  for (const std::string& rest : JobHarness::TakeMessages()) received.push_back(rest);
  ASSERT_EQ(received.size(), static_cast<size_t>(kReports));
  for (int i = 0; i < kReports; ++i) EXPECT_EQ(received[i], "[2,-1]" + std::to_string(i + 1));
  EXPECT_EQ(largest.load(), ReportQueue::kHighWaterMark + 1);
}

}  // namespace
}  // namespace vantrel
