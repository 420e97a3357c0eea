/*
 * Checks the script conventions at two levels: whole scripts run through JobHarness, where
 * enumeration values and refusals come back as output strings, and direct calls, either to
 * IsKnownName or from native functions registered in a Lua state. ScriptErrorTest builds that
 * state before each test and closes it afterwards. Its Run turns a chunk into its error text, so
 * an empty string stands for success and a failed assert inside a script fails the test.
 */
#include "engine/core/script_conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/script_state.h"
#include "engine/testing/job_harness.h"
#include "lua.hpp"

namespace vantrel {
namespace {

TEST(EnumerationTest, EveryMemberInMixedCase) {
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Units.Bits", "0"},         {"UNITS.inches", "1"},         {"units.MilliMeters", "2"},
      {"FileMode.ReadOnly", "0"},  {"filemode.OpenForEdit", "1"}, {"FILEMODE.READWRITE", "2"},
      {"fileMode.Append", "3"},    {"FileSeek.Begin", "0"},       {"fileseek.CURRENT", "1"},
      {"FileSeek['End']", "2"},    {"Encoding.UTF8", "0"},        {"encoding.Unicode", "1"},
  };
  JobHarness harness;
  for (const Case& c : cases) {
    EXPECT_EQ(harness.RunScripts("", std::string("report(") + c.expression + ")"),
              std::vector<std::string>{std::string("[2,-1]") + c.value})
        << c.expression;
  }
}

// The last script writes a member that exists, so the slot takes it without __newindex and the
// read gives 5; the others use absent keys and must raise.
TEST(EnumerationTest, MissingAndNewMembersAreRefused) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"report(units.inch)", "[1,1] 'inch' is not a member of 'Units'"},
      {"units.meters = 5", "[1,1] 'meters' is not a member of 'Units'"},
      {"report(FileMode.Write)", "[1,1] 'Write' is not a member of 'FileMode'"},
      {"fileseek.middle = 1", "[1,1] 'middle' is not a member of 'FileSeek'"},
      {"x = encoding[7]", "[1,1] '7' is not a member of 'Encoding'"},
      {"units.bits = 5 report(units.bits)", "[2,-1]5"},
  };
  JobHarness harness;
  for (const Case& c : cases) {
    EXPECT_EQ(harness.RunScripts("", c.script), std::vector<std::string>{c.message}) << c.script;
  }
}

TEST(IsKnownNameTest, LowersAndSearches) {
  static const char* const kSorted[] = {"alpha", "beta", "gamma"};
  EXPECT_TRUE(IsKnownName("Beta", kSorted, 3));
  EXPECT_TRUE(IsKnownName("ALPHA", kSorted, 3));
  EXPECT_TRUE(IsKnownName("gamma", kSorted, 3));
  // Sorts between beta and gamma, so the search ends between two entries instead of past either
  // end.
  EXPECT_FALSE(IsKnownName("delta", kSorted, 3));
  EXPECT_FALSE(IsKnownName("", kSorted, 3));
  // Only the first 99 characters count.
  std::string long_name(120, 'a');
  static const char* const kLong[] = {"x"};
  EXPECT_FALSE(IsKnownName(long_name.c_str(), kLong, 1));
  std::string ninety_nine(99, 'q');
  const char* const kNinetyNine[] = {ninety_nine.c_str()};
  // 103 characters go in, and the cut after 99 leaves exactly the listed entry.
  EXPECT_TRUE(IsKnownName((ninety_nine + "TAIL").c_str(), kNinetyNine, 1));
}

// A fixture state with a native function `fail` that raises through RaiseScriptError and one,
// `member`, that reads a number member of its table argument.
class ScriptErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = BuildScriptState();
    lua_register(L_, "fail", [](lua_State* L) { return RaiseScriptError(L, "boom"); });
    lua_register(L_, "member", [](lua_State* L) {
      // Makes the stack exactly two slots, dropping extra arguments and filling absent ones with
      // nil.
      lua_settop(L, 2);
      const char* name = luaL_checkstring(L, 2);
      // GetNumberMember reads the table on top of the stack, so the table is copied above the
      // name.
      lua_pushvalue(L, 1);
      lua_pushnumber(L, GetNumberMember(L, name));
      return 1;
    });
  }
  void TearDown() override { lua_close(L_); }

  // Runs script as an unnamed chunk; its error text, or "" when it ran.
  std::string Run(const std::string& script) {
    // Loading and running each leave one error value on the stack when they fail, which the shared
    // branch reads and pops.
    if (luaL_loadbuffer(L_, script.data(), script.size(), "") != 0 ||
        lua_pcall(L_, 0, 0, 0) != 0) {
      // Copied before the pop, after which Lua may collect the string.
      std::string error = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      return error;
    }
    return "";
  }

  lua_State* L_;
};

TEST_F(ScriptErrorTest, PositionIsTheCallerOfScanImageOrScanAll) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"local x = 1\nfail()", "2: boom"},
      {"function Draw()\nfail()\nend\nDraw()", "2: boom"},
      {"function ScanImage()\nfail()\nend\n\nScanImage()", "5: boom"},
      {"function scanimage()\nfail()\nend\nfunction ScanAll()\nscanImage()\nend\nSCANALL()",
       "7: boom"},
      {"function ScanImage()\nfail()\nend\nfunction Other()\nScanImage()\nend\nOther()",
       "5: boom"},
      {"error = nil\nfunction scanimage()\nfail()\nend\nscanimage()", "5: boom"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), c.error) << c.script;
}

TEST_F(ScriptErrorTest, GetNumberMemberReadsRaw) {
  EXPECT_EQ(Run("assert(member({speed = 2.5}, 'speed') == 2.5)"), "");
  EXPECT_EQ(Run("member({speed = 2.5}, 'height')"),
            "1: 'height' is not a member of the argument passed. Check argument type.");
  // Looks for a fragment, since the language's argument error puts more text around it.
  EXPECT_NE(Run("member({speed = 'fast'}, 'speed')").find("number expected, got string"),
            std::string::npos);
  // Single precision: 0.1 comes back rounded.
  EXPECT_EQ(Run("assert(member({v = 0.1}, 'v') ~= 0.1)"), "");
}

TEST_F(ScriptErrorTest, StateHoldsOnlyTheNamedLanguageLibraries) {
  EXPECT_EQ(Run("assert(os == nil and table == nil and debug == nil and package == nil)\n"
                "assert(require == nil and (string == nil or string.format == nil))\n"
                "assert(math.floor(2.5) == 2 and type(print) == 'function')"),
            "");
}

}  // namespace
}  // namespace vantrel
