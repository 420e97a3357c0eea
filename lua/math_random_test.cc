// math.random with an interval as wide as the int range: its width must not overflow an int, so
// every number drawn lies inside the interval.
#include <gtest/gtest.h>

#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

TEST(MathRandom, IntervalsAsWideAsTheIntRange) {
  TestState state;
  const char* const intervals[] = {"-2^31, 3", "-2^31, 2^31 - 1", "-1, 2^31 - 1", "5, 5"};
  for (const char* interval : intervals) {
    std::string code = std::string("local l, u = ") + interval +
                       " for i = 1, 100 do local x = math.random(l, u)"
                       " if x < l or x > u or x ~= math.floor(x) then return x end end"
                       " return 'inside'";
    EXPECT_EQ(state.Run(code), "inside") << interval;
  }
}

}  // namespace
}  // namespace vantrel::lua_test
