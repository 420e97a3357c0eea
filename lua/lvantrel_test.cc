// The project's additions to the auxiliary library.
#include <string>

#include <gtest/gtest.h>

#include "lua/lvantrel.h"
#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

// Runs short Lua scripts against the project's native additions and compares what comes back as
// text. Small native wrappers are registered as globals under the name the script calls, and
// TestState::Run turns their results, or the error they raise, into one string. That lets a single
// expected string cover both values and exact error messages. The later tests cover thread
// watchers, errors that skip the handler and finalisers; two of these count calls in
// namespace-level integers, which they reset before running their scripts.
int CheckFirstArgument(lua_State* L) {
  // A failed check raises a Lua error and does not return here, so the push happens only for a
  // boolean. Pushing an integer makes the script see 1 or 0 rather than true or false.
  lua_pushinteger(L, luaL_checkboolean(L, 1));
  return 1;
}

struct BooleanCase {
  const char* name;
  const char* arguments;
  const char* expected;
};

class CheckBoolean : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(CheckBoolean, AcceptsOnlyBooleans) {
  TestState state;
  lua_register(state.get(), "check", CheckFirstArgument);
  EXPECT_EQ(state.Run(std::string("return check(") + GetParam().arguments + ")"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CheckBoolean, ::testing::Values(
    BooleanCase{"True", "true", "1"},
    BooleanCase{"False", "false", "0"},
    BooleanCase{"ExtraArgument", "true, 5", "1"},
    BooleanCase{"Nil", "nil", "error: test:1: bad argument #1 to 'check' (boolean expected, got nil)"},
    BooleanCase{"Number", "0", "error: test:1: bad argument #1 to 'check' (boolean expected, got number)"},
    BooleanCase{"String", "'true'", "error: test:1: bad argument #1 to 'check' (boolean expected, got string)"},
    BooleanCase{"NoValue", "", "error: test:1: bad argument #1 to 'check' (boolean expected, got no value)"}),
    [](const auto& info) { return std::string(info.param.name); });

// check(first, count, ...) reads count numbers with luaL_checknumbers from its own argument
// first + 2 on (the values after its two parameters) and returns them.
int CheckNumberArguments(lua_State* L) {
  // The script's first counts from the values after the two parameters: in "2, 2, 'x', 3, 4" it
  // becomes 4, so arguments 4 and 5 are read and the 'x' at argument 3 is never checked.
  int first = static_cast<int>(lua_tointeger(L, 1)) + 2;
  int count = static_cast<int>(lua_tointeger(L, 2));
  // Room for four values and no bounds check: a case must not ask for a larger count.
  lua_Number values[4];
  luaL_checknumbers(L, first, count, values);
  for (int i = 0; i < count; ++i) lua_pushnumber(L, values[i]);
  return count;
}

// Also used by CheckFloats, where arguments holds the whole call expression, function name
// included, instead of just an argument list.
struct NumbersCase {
  const char* name;
  const char* arguments;
  const char* expected;
};

class CheckNumbers : public ::testing::TestWithParam<NumbersCase> {};

// The results and messages are those of luaL_checknumber on each argument in turn.
TEST_P(CheckNumbers, ReadsLikeTheSingleCheck) {
  TestState state;
  lua_register(state.get(), "check", CheckNumberArguments);
  EXPECT_EQ(state.Run(std::string("return check(") + GetParam().arguments + ")"), GetParam().expected);
}

// Error positions count the two leading parameters too: in "1, 3, 1, 2" the values are arguments 3
// and 4, so the missing one is reported as #5.
INSTANTIATE_TEST_SUITE_P(Arguments, CheckNumbers, ::testing::Values(
    NumbersCase{"Numbers", "1, 4, 0, -2.5, 1e300, 7", "0 -2.5 1e+300 7"},
    NumbersCase{"FromTheSecond", "2, 2, 'x', 3, 4", "3 4"},
    NumbersCase{"NumericStrings", "1, 3, '12', ' 0x10 ', '-0.5'", "12 16 -0.5"},
    NumbersCase{"None", "1, 0", ""},
    NumbersCase{"String", "1, 2, 5, 'five'", "error: test:1: bad argument #4 to 'check' (number expected, got string)"},
    NumbersCase{"FirstBadOneWins", "1, 3, 1, nil, {}", "error: test:1: bad argument #4 to 'check' (number expected, got nil)"},
    NumbersCase{"Boolean", "1, 1, false", "error: test:1: bad argument #3 to 'check' (number expected, got boolean)"},
    NumbersCase{"Missing", "1, 3, 1, 2", "error: test:1: bad argument #5 to 'check' (number expected, got no value)"}),
    [](const auto& info) { return std::string(info.param.name); });

// checkN(...) reads exactly N numbers with luaL_checkfloatargs and returns them, or "count".
template <int count>
int CheckFloatArguments(lua_State* L) {
  float values[count];
  // On a count mismatch nothing has been stored in values, so this must return before the loop
  // below reads them.
  if (!luaL_checkfloatargs(L, count, values)) {
    lua_pushliteral(L, "count");
    return 1;
  }
  // Widening back to a Lua number makes the rounding visible: 0.1 prints as 0.10000000149012, and
  // 1e300, beyond the range of float, as inf.
  for (float v : values) lua_pushnumber(L, v);
  return count;
}

class CheckFloats : public ::testing::TestWithParam<NumbersCase> {};

// Single precision, the count checked first, then each argument as luaL_checknumber checks it.
TEST_P(CheckFloats, ReadsExactlyTheCountLikeTheSingleCheck) {
  TestState state;
  // Both sizes are needed: luaL_checkfloatargs handles a count of four in a branch of its own and
  // other counts in a loop.
  lua_register(state.get(), "check4", CheckFloatArguments<4>);
  lua_register(state.get(), "check3", CheckFloatArguments<3>);
  EXPECT_EQ(state.Run(std::string("return ") + GetParam().arguments), GetParam().expected);
}

// In BadInTheLoop two numbers are stored before false at index 2 hands over to the plain check,
// which reports argument 1 + 2 = 3.
INSTANTIATE_TEST_SUITE_P(Arguments, CheckFloats, ::testing::Values(
    NumbersCase{"Four", "check4(1, -2.5, 0.1, 1e300)", "1 -2.5 0.10000000149012 inf"},
    NumbersCase{"Three", "check3(3, 2, 1)", "3 2 1"},
    NumbersCase{"NumericStrings", "check4(1, '2', ' 0x10 ', 4)", "1 2 16 4"},
    NumbersCase{"TooFew", "check4(1, 2, 3)", "count"},
    NumbersCase{"TooMany", "check3(1, 2, 3, 4)", "count"},
    NumbersCase{"CountBeforeType", "check4('x')", "count"},
    NumbersCase{"FirstBadOneWins", "check4(1, nil, 'x', {})", "error: test:1: bad argument #2 to 'check4' (number expected, got nil)"},
    NumbersCase{"BadInTheLoop", "check3(1, 2, false)", "error: test:1: bad argument #3 to 'check3' (number expected, got boolean)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InternalsEntryPoint, ReturnsNothingAndChangesNothing) {
  TestState state;
  lua_State* L = state.get();
  lua_pushcfunction(L, luaopen_InternalsForVantrel);
  lua_pushstring(L, "InternalsForVantrel");
  // The call pops the function and its argument and LUA_MULTRET keeps whatever is returned, so an
  // empty stack afterwards proves there were no results.
  ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  // Nine is the number of entries the standard libraries leave in package.loaded; an entry added
  // by the call would raise it.
  EXPECT_EQ(state.Run("local n = 0 for k in pairs(package.loaded) do n = n + 1 end return n"),
            state.Run("return 9"));
}

}  // namespace
}  // namespace vantrel::lua_test

namespace vantrel::lua_test {
namespace {

// The watcher signature carries no user data, so the counts have to live outside the test.
int opened_threads = 0;
int freed_threads = 0;
void CountOpened(lua_State*) { ++opened_threads; }
void CountFreed(lua_State*) { ++freed_threads; }

// Every coroutine is seen made and freed, whether it ends, stays suspended or lives until the
// state closes.
TEST(ThreadWatchers, SeeEveryCoroutineMadeAndFreed) {
  opened_threads = freed_threads = 0;
  // The watchers are process-wide, so they are removed again at the end; otherwise coroutines of
  // later tests would be counted too.
  luaL_setthreadwatchers(CountOpened, CountFreed);
  {
    TestState state;
    // Here a has ended and b is suspended in its yield; dropping both references lets the full
    // collection free two of the three threads. The global kept holds the third until the state
    // closes.
    EXPECT_EQ(state.Run("local a = coroutine.create(function() end) coroutine.resume(a)\n"
                        "local b = coroutine.wrap(function() coroutine.yield() end) b()\n"
                        "kept = coroutine.create(function() end)\n"
                        "a, b = nil, nil collectgarbage() return 'ok'"),
              "ok");
    EXPECT_EQ(opened_threads, 3);
    EXPECT_EQ(freed_threads, 2);
  }
  // Checked outside the block because the state's destructor closes it there, with the watchers
  // still installed.
  EXPECT_EQ(freed_threads, 3);
  luaL_setthreadwatchers(nullptr, nullptr);
}

int RaisePastHandler(lua_State* L) {
  lua_pushliteral(L, "past");
  return luaL_errorpasthandler(L);
}

// The message handler of the protected call does not see the error; the call gets it as it is.
TEST(ErrorPastHandler, SkipsTheMessageHandler) {
  TestState state;
  lua_register(state.get(), "raise", RaisePastHandler);
  // Had the handler run, the second result would be "handled past".
  EXPECT_EQ(state.Run("return xpcall(raise, function(m) return 'handled ' .. m end)"),
            "false past");
  // The handler is back for the next error.
  EXPECT_EQ(state.Run("return xpcall(function() error('x', 0) end, function(m) return 'h' .. m end)"),
            "false hx");
}

int native_finalised = 0;
int NativeFinaliser(lua_State*) {
  ++native_finalised;
  return 0;
}

// A finaliser written in the script is not called; native ones are.
TEST(Finalisers, OnlyNativeOnesRun) {
  TestState state;
  native_finalised = 0;
  lua_register(state.get(), "native", NativeFinaliser);
  // newproxy(true) gives each userdata a metatable of its own, so the script finaliser on p and
  // the native one on q stay separate.
  EXPECT_EQ(state.Run("ran = false local p = newproxy(true)\n"
                      "getmetatable(p).__gc = function() ran = true end\n"
                      "local q = newproxy(true) getmetatable(q).__gc = native\n"
                      "p, q = nil, nil collectgarbage() return ran"),
            "false");
  // Read while the state is still open, so the count comes from the explicit collection and not
  // from closing.
  EXPECT_EQ(native_finalised, 1);
}

}  // namespace
}  // namespace vantrel::lua_test
