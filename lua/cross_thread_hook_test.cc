// A hook installed with lua_sethook from another thread stops a script that runs without end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

std::atomic<bool> g_script_started{false};

int MarkStarted(lua_State*) {
  g_script_started = true;
  return 0;
}

void StopHook(lua_State* L, lua_Debug*) {
  lua_sethook(L, nullptr, 0, 0);
  luaL_error(L, "Interrupted!");
}

struct HookCase {
  const char* name;
  const char* loop;
  int mask;
  int count;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class CrossThreadHook : public ::testing::TestWithParam<HookCase> {};

TEST_P(CrossThreadHook, EndsTheScript) {
  TestState state;
  lua_State* L = state.get();
  lua_register(L, "started", MarkStarted);
  g_script_started = false;

  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread host([&] {
    while (!g_script_started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lua_sethook(L, StopHook, GetParam().mask, GetParam().count);
    std::unique_lock lock(mutex);
    // Nothing else can end the loop; give up loudly rather than hang the test run.
    if (!done_changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
      std::fprintf(stderr, "the hook did not stop the script\n");
      std::abort();
    }
  });

  const std::string result = state.Run(std::string("started() ") + GetParam().loop, "");
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_one();
  host.join();
  // A count or line hook in the main chunk has no Lua caller, so the text may lack a position.
  EXPECT_TRUE(result.starts_with("error: ") && result.ends_with("Interrupted!")) << result;
}

INSTANTIATE_TEST_SUITE_P(Loops, CrossThreadHook, ::testing::Values(
    HookCase{"EmptyLoopCountHook", "while true do end", LUA_MASKCOUNT, 1},
    HookCase{"EmptyLoopLineHook", "while true do end", LUA_MASKLINE, 0},
    HookCase{"RepeatWithLargeCount", "repeat local x = 1 until false", LUA_MASKCOUNT | LUA_MASKLINE, 1000},
    HookCase{"NumericFor", "for i = 1, math.huge do end", LUA_MASKCOUNT, 1},
    HookCase{"CallsInLoop", "local s = '' while true do s = string.sub('abc', 2) end", LUA_MASKCOUNT, 1},
    HookCase{"CallHook", "local function f() end while true do f() end", LUA_MASKCALL, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::lua_test
