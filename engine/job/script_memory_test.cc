// A job's scripts hold no more memory than the limit, whatever they allocate: past it the
// allocation fails with a script error, everything is given back, and the next job runs.
#include "engine/core/script_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

constexpr char kLimit[] = "16777216";  // 16 MiB keeps the endless jobs short

class ScriptMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    setenv("VANTREL_SCRIPT_MEMORY_LIMIT", kLimit, 1);
  }
  void TearDown() override { unsetenv("VANTREL_SCRIPT_MEMORY_LIMIT"); }

  vantrel::testing::ControllerRoot root_;
  JobHarness harness_;
};

TEST_F(ScriptMemoryTest, EndlessAllocationsEndTheJobAndGiveEverythingBack) {
  root_.WriteFile("hog.job", [] {
    Bytes b = JobHarness::ScriptPackage("", "local t = {} while true do t[#t + 1] = {1, 2, 3} end");
    return std::string(b.begin(), b.end());
  }());
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"local t, i = {}, 0\n"
       "while true do i = i + 1 local u = {} for j = 1, 1000 do u[j] = j end t[i] = u end",
       "[1,0]not enough memory"},
      {"local s = 'x' while true do s = s .. s end", "[1,0]not enough memory"},
      // Typed arrays hold their elements outside the language's memory; they count as well.
      {"local t = {}\nwhile true do t[#t + 1] = array.bytearray(1000000) end",
       "[1,2] Not enough memory to create this array"},
      {"local t = {}\nwhile true do t[#t + 1] = array.doublearray(10000) end",
       "[1,2] Not enough memory to create this array"},
      {"local s = 'ab' for i = 1, 16 do s = s .. s end local t = {}\n"
       "while true do t[#t + 1] = string.getbytes(s, encoding.unicode) end",
       "[1,2] Not enough memory to create this array"},
      // A nested job shares its outer job's limit.
      {"local t = {} for i = 1, 10000 do t[i] = {} end\nio.preloadjob('/hog.job').execute()",
       "[1,2] Executing job failed. (Line : 0, Message : not enough memory)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness_.RunScripts("", c.script), Messages{c.message}) << c.script;
    EXPECT_EQ(ScriptMemoryInUse(), 0u) << c.script;
    EXPECT_EQ(harness_.RunScripts("", "local t = {} for i = 1, 1000 do t[i] = {i} end report('next')"),
              Messages{"[2,-1]next"});
  }
}

}  // namespace
}  // namespace vantrel
