// Error positions: the line alone for chunks loaded with an empty name, Lua's usual
// "name:line:" for named chunks. Syntax errors (lexer), run-time errors (debug module) and
// errors raised by library functions (luaL_where) all follow it.
#include <string>

#include <gtest/gtest.h>

#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

// Runs small faulty chunks and compares the complete text that Run gives back, "error: " prefix,
// position and message together. Each PositionCase holds a chunk, the name it is loaded under and
// the expected text; HasTheExpectedForm takes one case at a time in a fresh state. Two
// instantiations feed it, one with empty chunk names and one with real ones, and a separate test
// mixes both kinds in one state.
struct PositionCase {
  const char* name;
  const char* chunkname;
  // A std::string because one case builds its code at run time from kLine27.
  std::string code;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name when it prints the
// parameter.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class ErrorPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ErrorPosition, HasTheExpectedForm) {
  TestState state;
  EXPECT_EQ(state.Run(GetParam().code, GetParam().chunkname), GetParam().expected);
}

const std::string kLine27 = std::string(26, '\n');

// In ErrorLevelTwo, level 2 blames the caller of f, so the line is 3, where f() stands, and not 1,
// where error is called.
INSTANTIATE_TEST_SUITE_P(UnnamedChunk, ErrorPosition, ::testing::Values(
    PositionCase{"CallOfNil", "", kLine27 + "undefined()",
                 "error: 27: attempt to call global 'undefined' (a nil value)"},
    PositionCase{"Arithmetic", "", "\nlocal a = nil + 1",
                 "error: 2: attempt to perform arithmetic on a nil value"},
    PositionCase{"ErrorFunction", "", "\n\nerror('boom')", "error: 3: boom"},
    PositionCase{"ErrorLevelTwo", "", "local function f() error('deep', 2) end\n\nf()",
                 "error: 3: deep"},
    PositionCase{"LibraryArgumentCheck", "", "\nstring.rep()",
                 "error: 2: bad argument #1 to 'rep' (string expected, got no value)"},
    PositionCase{"Syntax", "", "\n\nx = = 1", "error: 3: unexpected symbol near '='"},
    PositionCase{"SyntaxAtEnd", "", "x = ", "error: 1: unexpected symbol near '<eof>'"},
    PositionCase{"Lexical", "", "\nx = 'abc", "error: 2: unfinished string near '<eof>'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lua drops a leading '=' or '@' from the name; a name with neither is taken as source text and
// shown as [string "..."].
INSTANTIATE_TEST_SUITE_P(NamedChunk, ErrorPosition, ::testing::Values(
    PositionCase{"CallOfNil", "=job", "\nundefined()",
                 "error: job:2: attempt to call global 'undefined' (a nil value)"},
    PositionCase{"ErrorFunction", "@scripts/run.lua", "error('boom')", "error: scripts/run.lua:1: boom"},
    PositionCase{"LibraryArgumentCheck", "=job", "string.rep()",
                 "error: job:1: bad argument #1 to 'rep' (string expected, got no value)"},
    PositionCase{"Syntax", "=job", "\n\nx = = 1", "error: job:3: unexpected symbol near '='"},
    PositionCase{"SourceAsName", "x = = 1", "x = = 1",
                 "error: [string \"x = = 1\"]:1: unexpected symbol near '='"}),
    [](const auto& info) { return std::string(info.param.name); });

// A function keeps the name of the chunk that defined it, whoever calls it.
TEST(ErrorPosition, FollowsTheDefiningChunk) {
  // Both runs need this one state, since the second calls the global that the first defines.
  TestState state;
  EXPECT_EQ(state.Run("function fail() local x = nil .. 'a' end", ""), "");
  EXPECT_EQ(state.Run("\nfail()", "=caller"),
            "error: 1: attempt to concatenate a nil value");
}

}  // namespace
}  // namespace vantrel::lua_test
