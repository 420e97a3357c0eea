// Script numbers that become integers saturate: NaN gives 0 and a number beyond either end of the
// integer type gives that end, through the interface, the libraries and table keys alike. Numbers
// in range truncate toward zero as before.
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>

#include <gtest/gtest.h>

#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

// Checks the conversion of doubles to integers at two levels. InterfaceSaturates pushes each
// number of kConversions and reads it back through lua_tointeger and, inside protected calls,
// through the luaL_check functions. ScriptsSeeTheNearestEnd runs one-line scripts whose results
// show how table keys and library arguments treat the same extremes. The constants here supply the
// special inputs and the ends expected for lua_Integer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr lua_Integer kIntegerMax = std::numeric_limits<lua_Integer>::max();
constexpr lua_Integer kIntegerMin = std::numeric_limits<lua_Integer>::min();

// Two expected values are needed because int saturates at its own, nearer ends: 2^31 fits
// lua_Integer and stays 0x80000000, but as an int it becomes INT_MAX.
struct Conversion {
  double number;
  lua_Integer integer;  // what lua_tointeger and luaL_checkinteger give
  int as_int;           // what luaL_checkint and luaL_optint give
};

// The rows sit on both sides of each limit. Doubles just below 2^63 are 1024 apart, so 0x1p63 -
// 1024 is the largest one that still converts exactly, to 0x7ffffffffffffc00. Likewise -2^31 is
// INT_MIN itself, while -2^31 - 1 has to saturate as an int.
const Conversion kConversions[] = {
    {kNaN, 0, 0},
    {kInf, kIntegerMax, INT_MAX},
    {-kInf, kIntegerMin, INT_MIN},
    {1e300, kIntegerMax, INT_MAX},
    {-1e300, kIntegerMin, INT_MIN},
    {0x1p63, kIntegerMax, INT_MAX},
    {-0x1p63, kIntegerMin, INT_MIN},
    {0x1p63 - 1024, 0x7ffffffffffffc00, INT_MAX},
    {0x1p31, 0x80000000, INT_MAX},
    {-0x1p31, -0x80000000LL, INT_MIN},
    {-0x1p31 - 1, -0x80000001LL, INT_MIN},
    {0x1p31 - 1, INT_MAX, INT_MAX},
    {2.75, 2, 2},
    {-2.75, -2, -2},
    {-0.5, 0, 0},
};

// The result travels back as a lua_Number, which cannot hold every 64-bit integer: kIntegerMax
// rounds to 2^63.
int CheckInteger(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(luaL_checkinteger(L, 1)));
  return 1;
}

// Converts the same argument twice and returns the luaL_checkint result below the luaL_optint one.
// The default 7 would be used only if the argument were absent or nil, and no row expects 7.
int CheckInt(lua_State* L) {
  lua_pushinteger(L, luaL_checkint(L, 1));
  lua_pushinteger(L, luaL_optint(L, 1, 7));
  return 2;
}

TEST(IntegerConversion, InterfaceSaturates) {
  TestState state;
  lua_State* L = state.get();
  for (const Conversion& c : kConversions) {
    SCOPED_TRACE(c.number);
    lua_pushnumber(L, c.number);
    EXPECT_EQ(lua_tointeger(L, -1), c.integer);
    // Each block pops what it left, so the stack is level again before the next number.
    lua_pop(L, 1);

    lua_pushcfunction(L, CheckInteger);
    lua_pushnumber(L, c.number);
    // ASSERT rather than EXPECT, because after a failed call the top of the stack is the error
    // message and not a result.
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    // The expected integer is cast as well, so that both sides carry the same rounding.
    EXPECT_EQ(lua_tonumber(L, -1), static_cast<lua_Number>(c.integer));
    lua_pop(L, 1);

    lua_pushcfunction(L, CheckInt);
    lua_pushnumber(L, c.number);
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0) << lua_tostring(L, -1);
    // Index -2 is the luaL_checkint result, -1 the luaL_optint one.
    EXPECT_EQ(lua_tointeger(L, -2), c.as_int);
    EXPECT_EQ(lua_tointeger(L, -1), c.as_int);
    lua_pop(L, 2);
  }
  // A numeric string converts like its number.
  lua_pushstring(L, "1e300");
  EXPECT_EQ(lua_tointeger(L, -1), kIntegerMax);
  lua_pop(L, 1);
}

TEST(IntegerConversion, ScriptsSeeTheNearestEnd) {
  // All cases share this state, so the scripts keep their variables local and leave nothing behind
  // for the next one.
  TestState state;
  const struct {
    const char* code;
    // The results of the script joined by single spaces, or "error: " and the message. An empty
    // string still gets its separator, hence the trailing space after "ab cd abcd ". A call that
    // is not last in a return list gives only its first value: the two find calls yield nil, then
    // 3 and 3. Errors caught by the script's own pcall appear as false and the message.
    const char* expected;
  } cases[] = {
      // Table keys, also as constants of the chunk: numbers outside the int range are hash keys.
      {"local t = {[1e300] = 'a', [-1e300] = 'b', [2^63] = 'c'} return t[1e300], t[-1e300], t[2^63]",
       "a b c"},
      {"local t = {} t[2^31] = 1 t[-2^31 - 1] = 2 t[1/0] = 3 t[-1/0] = 4 "
       "return t[2^31], t[-2^31 - 1], t[1/0], t[-1/0], t[2^31 - 1], #t",
       "1 2 3 4 nil 0"},
      {"local t = {} t[1e300] = 1 local k, v = next(t) return k, v, next(t, k)", "1e+300 1 nil"},
      {"local t = {1} return t[0/0], rawget(t, 0/0)", "nil nil"},
      {"local t = {} t[0/0] = 1", "error: test:1: table index is NaN"},
      // Positions and counts of the string library.
      {"return ('abcd'):sub(-1e300, 2), ('abcd'):sub(3, 1e300), ('abcd'):sub(0/0), ('abcd'):sub(1/0)",
       "ab cd abcd "},
      {"return ('abc'):byte(-2^63, 2^63)", "97 98 99"},
      {"return ('abc'):find('a', 1e300), ('abc'):find('c', -1e300)", "nil 3 3"},
      {"return #('ab'):rep(-1e300), #('ab'):rep(0/0), #('ab'):rep(-2^31), ('ab'):rep(2.9)", "0 0 0 abab"},
      {"return pcall(string.char, 2^32 + 65)",
       "false bad argument #1 to '?' (invalid value)"},
      {"return string.format('%d %d %d %d %i', 1e300, -1e300, 0/0, 2^63, -2.5)",
       "9223372036854775807 -9223372036854775808 0 9223372036854775807 -2"},
      {"return string.format('%x %x %x %X %o %u', 2^63, -1, 1e300, 255.9, -1/0, 0/0)",
       "8000000000000000 ffffffffffffffff ffffffffffffffff FF 1000000000000000000000 0"},
      {"return string.format('[%c%c]', 0/0, 65.9), string.format('%5.1d', 1/0)",
       "[A] 9223372036854775807"},
      // Ranges of the base and table libraries, whose lengths must not overflow.
      {"return pcall(unpack, {}, -2^31, 2^31 - 1)", "false too many results to unpack"},
      {"return pcall(unpack, {}, -1e300, 1e300)", "false too many results to unpack"},
      {"return unpack({[2^31 - 1] = 'last'}, 2^31 - 1, 1e300)", "last"},
      {"return select('#', select(1e300, 'a')), select('#', select(2^40, 'a', 'b'))", "0 0"},
      {"return pcall(select, -1e300, 'a')", "false bad argument #1 to '?' (index out of range)"},
      {"local t = {} table.insert(t, 1e300, 'x') return t[2^31 - 1]", "x"},
      {"return #table.concat({1, 2}, ',', 1e300), pcall(table.concat, {1, 2}, ',', 1, 1e300)",
       "0 false invalid value (nil) at index 3 in table for 'concat'"},
      {"local r = math.random(-2^31, 2^31 - 1) return r >= -2^31 and r < 2^31, "
       "math.random(1e300) >= 1, pcall(math.random, 1e300, -1e300)",
       "true true false bad argument #2 to '?' (interval is empty)"},
      {"return math.ldexp(1, 1e300), math.ldexp(1, -1e300)", "inf 0"},
      {"return os.date('!%Y', 1e300), os.date('!%Y', 0)", "nil 1970"},
      {"return tostring(debug.getinfo(1e300)), pcall(tonumber, '10', 1e300)",
       "nil false bad argument #2 to '?' (base out of range)"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the script text tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(state.Run(c.code), c.expected) << c.code;
}

}  // namespace
}  // namespace vantrel::lua_test
