// Integer keys at the ends of the int range: the array-part test must not overflow on the
// smallest int, which scripts reach through constants and computed keys alike.
#include <gtest/gtest.h>

#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

TEST(ArrayIndex, KeysAtTheEndsOfTheIntRange) {
  TestState state;
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"local t = {1, 2, 3}; t[-2147483648] = 'low'; return t[-2147483648], #t", "low 3"},
      {"local k = -2^31; local t = {}; t[k] = 'computed'; return t[k]", "computed"},
      {"local t = {}; t[2147483647] = 'high'; return t[2147483647], t[0]", "high nil"},
      {"return ({10, 20})[-2147483648]", "nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(state.Run(c.code), c.expected) << c.code;
}

}  // namespace
}  // namespace vantrel::lua_test
