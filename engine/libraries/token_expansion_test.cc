#include "engine/libraries/token_expansion.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/libraries/fixed_clock.h"
#include "lua.hpp"

namespace vantrel {
namespace {

// A bare script state with a few globals for substitution.
class TokenExpansionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    lua_pushliteral(L_, "Ada");
    lua_setglobal(L_, "name");
    lua_pushnumber(L_, 42.5);
    lua_setglobal(L_, "count");
    lua_pushboolean(L_, 1);
    lua_setglobal(L_, "flag");
  }
  void TearDown() override { lua_close(L_); }

  std::string Expand(const std::string& format, bool substitute) {
    ExpandTokens(L_, format, substitute);
    size_t length = 0;
    const char* text = lua_tolstring(L_, -1, &length);
    std::string result(text, length);
    lua_pop(L_, 1);
    EXPECT_EQ(lua_gettop(L_), 0);
    return result;
  }

  lua_State* L_ = nullptr;
};

TEST_F(TokenExpansionTest, DateTokensAtOneMoment) {
  FixedClock clock;  // Thursday 16 June 2022, 16:45:09
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"[HH]:[mm]:[ss] [DD].[MM]", "16:45:09 16.06"},
      {"[hh] [h] [tt] [H]", "04 4 pm 16"},
      {"[m] [s] [D] [M]", "45 9 16 6"},
      {"[DDD] [DDDD] [MMM] [MMMM]", "Thu Thursday Jun June"},
      {"[YY] [YYYY]", "22 2022"},
      // Case matters, and there is no single-letter year.
      {"[hH] [Y] [yy] [DDx] [tT]", "[hH] [Y] [yy] [DDx] [tT]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.format, false), c.expected) << c.format;
}

// ISO 8601 weeks and days of the year around the turns of the year, where a date's week-based
// year is not its calendar year; leap years and the century rules for the day of the year.
TEST_F(TokenExpansionTest, WeekAndDayOfYearAtYearBoundaries) {
  FixedClock clock;
  struct Case {
    int year, month, day;
    const char* expected;  // "[GGGG]-W[WW] [GG][WW] [W] [JJJ] [J]"
  };
  const Case cases[] = {
      {2020, 12, 31, "2020-W53 2053 53 366 366"},  // a leap year that began on a Wednesday
      {2021, 1, 1, "2020-W53 2053 53 001 1"},      // 1 January in week 53 of the year before
      {2021, 1, 3, "2020-W53 2053 53 003 3"},      // the Sunday that ends that week
      {2021, 1, 4, "2021-W01 2101 1 004 4"},       // the first Monday starts week 1
      {2022, 1, 1, "2021-W52 2152 52 001 1"},      // 1 January in week 52 of the year before
      {2024, 12, 30, "2025-W01 2501 1 365 365"},   // 30 December in week 1 of the next year
      {2016, 12, 31, "2016-W52 1652 52 366 366"},
      {2009, 12, 31, "2009-W53 0953 53 365 365"},  // a common year that began on a Thursday
      {2026, 1, 1, "2026-W01 2601 1 001 1"},       // 1 January on a Thursday: week 1
      {2000, 3, 1, "2000-W09 0009 9 061 61"},      // 2000 is a leap year
      {1900, 3, 1, "1900-W09 0009 9 060 60"},      // 1900 is not
  };
  for (const Case& c : cases) {
    // The day of the week given by the platform plays no part: it is left at 0 here.
    clock.SetNow({c.year, c.month, 0, c.day, 8, 0, 0});
    EXPECT_EQ(Expand("[GGGG]-W[WW] [GG][WW] [W] [JJJ] [J]", false), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
  // The new tokens are spelled in capitals only; the others keep their meaning.
  clock.SetNow({2021, 1, 5, 1, 8, 0, 0});
  EXPECT_EQ(Expand("[w] [ww] [j] [jjj] [gggg] [WWW] [G] [JJ] [YYYY] [DD]", false),
            "[w] [ww] [j] [jjj] [gggg] [WWW] [G] [JJ] 2021 01");
}

TEST_F(TokenExpansionTest, TwelveHourClockAroundMidnightAndNoon) {
  FixedClock clock;
  struct Case {
    int hour, minute;
    const char* expected;
  };
  const Case cases[] = {
      {0, 30, "12 12 am 0 00"},
      {11, 59, "11 11 am 11 11"},
      {12, 0, "12 12 pm 12 12"},
      {13, 5, "01 1 pm 13 13"},
      {23, 0, "11 11 pm 23 23"},
  };
  for (const Case& c : cases) {
    clock.SetNow({2007, 1, 1, 1, c.hour, c.minute, 0});
    EXPECT_EQ(Expand("[hh] [h] [tt] [H] [HH]", false), c.expected) << c.hour;
  }
  // Years keep two digits in YY, and a year below 1000 has no leading zeros in YYYY.
  clock.SetNow({2007, 1, 1, 1, 0, 0, 0});
  EXPECT_EQ(Expand("[YY]/[YYYY]", false), "07/2007");
  clock.SetNow({999, 12, 6, 31, 0, 0, 0});
  EXPECT_EQ(Expand("[YYYY] [DDDD] [MMMM]", false), "999 Saturday December");
}

TEST_F(TokenExpansionTest, BracketsEscapesAndOpenTokens) {
  FixedClock clock;
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"[[HH]", "[HH]"},
      {"[[[HH]", "[16"},
      {"[]", ""},
      {"a[]b", "ab"},
      {"]]", "]]"},
      {"at [HH", "at "},
      {"[", ""},
      // A '[' inside a token gives up the text so far and opens the token anew.
      {"[ab[HH]", "[ab16"},
      {"[a[[HH]", "[a[HH]"},
      {"[foo]", "[foo]"},
      {"[x]]", "[x]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.format, false), c.expected) << c.format;
}

TEST_F(TokenExpansionTest, GlobalsAreSubstitutedOnlyWhenAskedFor) {
  FixedClock clock;
  struct Case {
    const char* format;
    const char* on;
    const char* off;
  };
  const Case cases[] = {
      {"[name]", "Ada", "[name]"},
      // Names are matched without regard to case; date tokens win over globals.
      {"[NAME] [count]", "Ada 42.5", "[NAME] [count]"},
      {"[flag] [missing]", "[flag] [missing]", "[flag] [missing]"},
      {"[HH]", "16", "16"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.format, true), c.on) << c.format;
    EXPECT_EQ(Expand(c.format, false), c.off) << c.format;
  }
  // A number global keeps its type: substitution converts only a copy.
  Expand("[count]", true);
  lua_getglobal(L_, "count");
  EXPECT_EQ(lua_type(L_, -1), LUA_TNUMBER);
  lua_pop(L_, 1);
}

TEST_F(TokenExpansionTest, SubstitutionRunsNoMetamethod) {
  FixedClock clock;
  // A globals table whose __index raises: the raw lookup never reaches it.
  lua_pushcfunction(L_, luaopen_base);
  lua_call(L_, 0, 0);
  lua_settop(L_, 0);
  ASSERT_EQ(luaL_dostring(L_, "setmetatable(_G, {__index = function() error('no') end})"), 0)
      << lua_tostring(L_, -1);
  EXPECT_EQ(Expand("[absent] [name]", true), "[absent] Ada");
}

TEST_F(TokenExpansionTest, LongTextsAndEmbeddedZeros) {
  FixedClock clock;
  std::string format;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    format += "[HH]-";
    expected += "16-";
  }
  format += std::string("\0[name]", 7);
  expected += std::string("\0Ada", 4);
  EXPECT_EQ(Expand(format, true), expected);
}

}  // namespace
}  // namespace vantrel
