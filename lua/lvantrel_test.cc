// The project's additions to the auxiliary library.
#include <string>

#include <gtest/gtest.h>

#include "lua/lvantrel.h"
#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

int CheckFirstArgument(lua_State* L) {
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

TEST(InternalsEntryPoint, ReturnsNothingAndChangesNothing) {
  TestState state;
  lua_State* L = state.get();
  lua_pushcfunction(L, luaopen_InternalsForVantrel);
  lua_pushstring(L, "InternalsForVantrel");
  ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(state.Run("local n = 0 for k in pairs(package.loaded) do n = n + 1 end return n"),
            state.Run("return 9"));
}

}  // namespace
}  // namespace vantrel::lua_test
