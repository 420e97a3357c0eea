/*
 * Runs `counter` scripts on real files under a test controller root and checks both the text a
 * script returns and the bytes left on disk. Counters live in files, so cases that name the same
 * path build on each other and their order matters. What one process and one state cannot show is
 * tested with a second script state or with forked children. These report back through a pipe or
 * their exit status, since a failed expectation in a child would not reach the parent.
 */
#include "engine/libraries/counter_library.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/libraries/counter_store.h"
#include "engine/testing/script_test_state.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

struct Case {
  std::string script;
  std::string result;
};

class CounterLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_TRUE(root_.MakeFolder("Disk"));
  }
  // The environment belongs to the whole process, so a dry-run setting left behind would reach the
  // tests that run after this one.
  void TearDown() override { ::unsetenv("VANTREL_DRY_RUN"); }

  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  // Declared before state_, so the root is there before the script state is made and is destroyed
  // after it.
  testing::ControllerRoot root_;
  ScriptTestState state_;
};

TEST_F(CounterLibraryTest, CountsFromStartByStepAndWraps) {
  Expect({
      // A new counter gives its start; the file then holds the last number given.
      {R"(return counter.peek([[\Disk\a.cnt]]), counter.next([[\Disk\a.cnt]]))", "1 1"},
      {R"(return counter.next('/disk/A.CNT'), counter.peek([[\Disk\a.cnt]]))", "2 3"},
      {R"(return counter.next([[\Disk\b]], 1000, 5), counter.next([[\Disk\b]], 1000, 5))",
       "1000 1005"},
      // Counting down, and nil for a default.
      {R"(return counter.next([[\Disk\c]], 10, -3), counter.next([[\Disk\c]], nil, -3))", "10 7"},
      // With a wrap the number after it is the start again; so is a last number outside the
      // range (the counter's range was changed).
      {R"(local s = '' for i = 1, 5 do s = s .. counter.next([[\Disk\w]], 1, 1, 3) end return s)",
       "12312"},
      {R"(return counter.next([[\Disk\w]], 7, 1, 9))", "7"},
      {R"(return counter.next([[\Disk\d]], 5, -2, 1), counter.next([[\Disk\d]], 5, -2, 1),
          counter.next([[\Disk\d]], 5, -2, 1), counter.next([[\Disk\d]], 5, -2, 1))",
       "5 3 1 5"},
  });
  // The peek that answered 3 stored nothing. The 2 came from the call on '/disk/A.CNT', so both
  // spellings reach this one file.
  EXPECT_EQ(root_.ReadFile("Disk/a.cnt"), "2\n");
  EXPECT_EQ(root_.ReadFile("Disk/b"), "1005\n");
  // A read leaves nothing behind, not even the lock file.
  EXPECT_EQ(state_.Run(R"(return counter.peek([[\Disk\new]], 4))"), "4");
  EXPECT_FALSE(root_.Exists("Disk/new"));
  EXPECT_FALSE(root_.Exists("Disk/new.lock"));
}

TEST_F(CounterLibraryTest, RefusesBadArgumentsAndDamagedFilesWithoutChangingThem) {
  ASSERT_TRUE(root_.MakeFolder("Disk/Zel"));
  // Starts with digits on purpose: a parser that stopped at the first other character would take
  // it for 12.
  root_.WriteFile("Disk/bad", "12a\n");
  // This is 2^53. The number after it has no exact double, so a script could not receive it.
  root_.WriteFile("Disk/top", "9007199254740992\n");
  Expect({
      {"counter.next()", "error: 1: Invalid number of arguments for the function 'Counter.Next'."},
      {"counter.peek('a', 1, 1, 2, 3)",
       "error: 1: Invalid number of arguments for the function 'Counter.Peek'."},
      {"counter.next(12)", "error: 1: Argument 1 of 'Counter.Next' is not a counter path"},
      {R"(counter.next([[\Disk\Zel\n]]))",
       "error: 1: Acces to the folder '\\Disk\\Zel\\' is denied by the system."},
      {R"(counter.next('x', 1.5))", "error: 1: Argument 2 of 'Counter.Next' is not a whole number"},
      {R"(counter.next('x', 1, 'a'))", "error: 1: Argument 3 of 'Counter.Next' is not a whole number"},
      {R"(counter.next('x', 1, 1, 2^60))",
       "error: 1: Argument 4 of 'Counter.Next' is not a whole number"},
      {R"(counter.next('x', 1, 0))", "error: 1: The step of 'Counter.Next' must not be 0"},
      {R"(counter.next('x', 5, 1, 4))", "error: 1: The wrap of 'Counter.Next' lies before its start"},
      {R"(counter.next('x', 5, -1, 6))", "error: 1: The wrap of 'Counter.Next' lies before its start"},
      {R"(counter.next([[\Disk\bad]]))",
       "error: 1: Counter '\\Disk\\bad' cannot be used: it holds no counter number"},
      {R"(counter.next([[\Disk\top]]))",
       "error: 1: Counter '\\Disk\\top' cannot be used: it has no number left"},
      {R"(counter.next([[\Disk]]))", "error: 1: Counter '\\Disk' cannot be used: it is a folder"},
      {R"(counter.next([[\]]))", "error: 1: Counter '\\' cannot be used: it is not a file"},
      {R"(counter.next([[\Missing\x]]))",
       "error: 1: Counter '\\Missing\\x' cannot be used: cannot open its lock file: No such file or "
       "directory"},
  });
  EXPECT_EQ(root_.ReadFile("Disk/bad"), "12a\n");
  // The bad numbers given with 'x' are refused while the arguments are read, before the path is
  // resolved, so no file appears.
  EXPECT_FALSE(root_.Exists("x"));
}

TEST_F(CounterLibraryTest, ADryRunCountsOnInItsStateAndWritesNothing) {
  root_.WriteFile("Disk/serial", "41\n");
  ::setenv("VANTREL_DRY_RUN", "1", 1);
  // The first call finds no number in the state and counts from the file: 41 gives 42. The second
  // spelling has the same lower-case key, so it goes on from the stored 42 to 43; peek then
  // answers 44 without storing it.
  Expect({
      {R"(return counter.next([[\Disk\serial]]), counter.next([[\DISK\Serial]]),
          counter.peek([[\Disk\serial]]))",
       "42 43 44"},
      {R"(return counter.next([[\Disk\fresh]], 100))", "100"},
  });
  EXPECT_EQ(root_.ReadFile("Disk/serial"), "41\n");
  EXPECT_FALSE(root_.Exists("Disk/fresh"));
  EXPECT_FALSE(root_.Exists("Disk/fresh.lock"));
  // The next job's state starts from the file again.
  ScriptTestState next_job;
  EXPECT_EQ(next_job.Run(R"(return counter.next([[\Disk\serial]]))"), "42");
  ::unsetenv("VANTREL_DRY_RUN");
  // This state still holds 42 from its dry run, but a real take ignores that and reads 41 from the
  // file. Going on from the stored number would give 43.
  EXPECT_EQ(next_job.Run(R"(return counter.next([[\Disk\serial]]))"), "42");
  EXPECT_EQ(root_.ReadFile("Disk/serial"), "42\n");
}

// Children of this process, each taking one number through a script state of its own, all
// released at once.
TEST_F(CounterLibraryTest, SixteenJobsAtOnceGetOneToSixteen) {
  constexpr int kJobs = 16;
  // `start` is a gate: the children block reading it until its last write end is closed. Each
  // child therefore closes the copy it inherited, and the parent closes its own only after the
  // last fork.
  int start[2], results[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(results), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kJobs; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go;
      if (::read(start[0], &go, 1) < 0) ::_exit(2);  // returns 0 when the parent closes it
      ScriptTestState job;
      std::string number = job.Run(R"(return counter.next([[\Disk\serial]]))") + "\n";
      // One short write per child: a pipe keeps writes this small whole, so lines of different
      // children cannot mix.
      ssize_t written = ::write(results[1], number.data(), number.size());
      ::_exit(written == ssize_t(number.size()) ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  ::close(results[1]);
  // Waiting before reading cannot block the children: the sixteen lines are 39 bytes, far below
  // what a pipe holds.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text;
  char buffer[256];
  // Ends at end of file, which comes only because the parent has closed its own write end as well
  // as the children theirs.
  for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, size_t(got));
  }
  ::close(results[0]);
  std::vector<int> numbers;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    numbers.push_back(std::atoi(text.substr(at, end - at).c_str()));
  }
  // The children finish in any order, so only the sorted set is fixed. Comparing it with 1 to 16
  // catches a number given twice as well as one skipped.
  std::sort(numbers.begin(), numbers.end());
  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[size_t(i)] = i + 1;
  EXPECT_EQ(numbers, expected) << text;
  EXPECT_EQ(root_.ReadFile("Disk/serial"), "16\n");
}

// A process killed while it writes the new number (the system ends it at the file size limit,
// half way through): the counter keeps the last number given, and the next take goes on from it.
TEST_F(CounterLibraryTest, AKillDuringTheWriteKeepsTheLastNumberGiven) {
  root_.WriteFile("Disk/serial", "99\n");
  const std::string host = root_.Host("Disk/serial");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child only, so the parent can still write files. The core limit of 0 is there
    // because SIGXFSZ dumps core by default.
    struct rlimit none = {0, 0}, one_byte = {1, 1};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &one_byte);
    TakeCounterNumber(host, CounterRule{}, true);
    ::_exit(0);  // not reached: "100\n" is longer than the limit
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(root_.ReadFile("Disk/serial"), "99\n");
  // Only the first byte of "100\n" fitted within the limit. It lies beside the counter file, which
  // is why that one still reads 99.
  EXPECT_EQ(root_.ReadFile("Disk/serial.new"), "1");  // the half-written number, never used
  // The leftover must be overwritten, not appended to, and the dead child's lock must not hold up
  // this take.
  EXPECT_EQ(state_.Run(R"(return counter.next([[\Disk\serial]]))"), "100");
  EXPECT_EQ(root_.ReadFile("Disk/serial"), "100\n");
  EXPECT_FALSE(root_.Exists("Disk/serial.new"));
}

}  // namespace
}  // namespace vantrel
