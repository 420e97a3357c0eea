// Names and string keys match without regard to ASCII letter case; string values keep theirs.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "lua/test_state.h"

namespace vantrel::lua_test {
namespace {

// One script and the text its run must give. Returned values are joined by single spaces, nil is
// written out, no values give an empty string, and a raised error appears as "error: " and its
// message.
struct ScriptCase {
  // Becomes part of the test's name, so it may hold only letters and digits and must be unique
  // within its instantiation. Two instantiations may share one, as with Globals, because their
  // prefixes differ.
  const char* name;
  const char* code;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptCase. Without it a parameter would be printed as the raw bytes of its three pointers.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptResult : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptResult, Matches) {
  // A fresh state for each case: many scripts set globals such as t or Name, which would otherwise
  // still be there, in their first spelling, for the next script.
  TestState state;
  EXPECT_EQ(state.Run(GetParam().code), GetParam().expected) << GetParam().code;
}

// Gives test names such as KeysInAnyCase/ScriptResult.Matches/Globals; the default would be a bare
// index that shifts whenever a case is inserted.
std::string CaseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

// Folding covers the 26 ASCII letters and nothing else. 'A' (0x41) and 'a' (0x61) differ by the
// bit 0x20, but so do '[' (0x5B) and '{' (0x7B), '@' and '`', and the bytes 196 (0xC4) and 228
// (0xE4), so ignoring that bit for every byte would merge keys that must stay apart. A zero byte
// doesn't end the comparison: 'a\0B' is found as 'A\0b' but neither as 'A\0c' nor as 'a'.
INSTANTIATE_TEST_SUITE_P(KeysInAnyCase, ScriptResult, ::testing::Values(
    ScriptCase{"Globals", "Foo = 1 return foo, FOO, fOO", "1 1 1"},
    ScriptCase{"Fields", "t = {} t.Bar = 2 return t.bar, t.BAR, t['bAr']", "2 2 2"},
    ScriptCase{"StringKeysForFields", "t = {} t['FOO'] = 3 return t.foo, t.Foo", "3 3"},
    ScriptCase{"ConstructorKeys", "local t = {Alpha = 1, ['Beta'] = 2} return t.ALPHA, t['beta']",
               "1 2"},
    ScriptCase{"LibraryTables", "return STRING.UPPER('a'), Math.Floor(2.5), TABLE.concat({1, 2}, '-')",
               "A 2 1-2"},
    ScriptCase{"MethodCalls", "local s = 'abc' return s:UPPER(), ('x'):Rep(3)", "ABC xxx"},
    ScriptCase{"GlobalsTableByName", "Value = 4 return _g.VALUE, _G['value']", "4 4"},
    ScriptCase{"DigitsAndUnderscores", "t = {a_1 = 5} return t.A_1", "5"},
    ScriptCase{"LongKeys", "t = {} t[string.rep('Ab', 40)] = 6 return t[string.rep('aB', 40)]", "6"},
    // Bytes 0x40-0x5F other than letters are not letters: '[' and '{' differ by the case bit.
    ScriptCase{"PunctuationIsNotFolded", "t = {['['] = 1, ['@'] = 2} return t['{'], t['`']",
               "nil nil"},
    ScriptCase{"BytesAboveAsciiAreNotFolded", "t = {['\\196'] = 1} return t['\\228']", "nil"},
    ScriptCase{"LongKeysThatDifferAreApart",
               "local a, b = string.rep('x', 80), 'y' .. string.rep('x', 79) "
               "t = {[a] = 1} return t[b], t[a:upper()]",
               "nil 1"},
    ScriptCase{"KeysBuiltAtRunTime",
               "local t, key = {}, string.rep('ab', 3) t[key] = 1 "
               "return t[string.upper(key)], t.ABABAB, t['Ab' .. 'AbAb']",
               "1 1 1"},
    ScriptCase{"AfterCollection", "t = {Name = 1} collectgarbage() return t.NAME, t[('n'):upper() .. 'ame']",
               "1 1"},
    ScriptCase{"EmbeddedZeros", "t = {['a\\0B'] = 1} return t['A\\0b'], t['A\\0c'], t.a", "1 nil nil"},
    ScriptCase{"NumbersAndStringsStayApart", "t = {[1] = 'n', ['1'] = 's'} return t[1], t['1']",
               "n s"}),
    CaseName);

// Strings are hashed and compared a word of 8 bytes at a time: every length around a word, and
// every position in the string, folds the same way.
INSTANTIATE_TEST_SUITE_P(EveryLengthAndPosition, ScriptResult, ::testing::Values(
    ScriptCase{"CaseFoldedAtEveryPosition",
               "local bad = {} for l = 1, 70 do local s = ('abcdefghij'):rep(7):sub(1, l) "
               "for p = 1, l do local v = s:sub(1, p - 1) .. s:sub(p, p):upper() .. s:sub(p + 1) "
               "local t = {[s] = l} if t[v] ~= l or v == s then bad[#bad + 1] = l .. ':' .. p end end end "
               "return #bad, bad[1]",
               "0 nil"},
    ScriptCase{"OtherBytesTellKeysApartAtEveryPosition",
               "local bad = {} for l = 1, 70 do local s = ('ab[@c\\196d`{'):rep(8):sub(1, l) "
               "for p = 1, l do for _, c in ipairs({'z', '\\0', '\\228', '{', '['}) do "
               "local v = s:sub(1, p - 1) .. c .. s:sub(p + 1) "
               "if v ~= s and ({[s] = 1})[v] then bad[#bad + 1] = l .. ':' .. p end end end end "
               "return #bad, bad[1]",
               "0 nil"},
    ScriptCase{"LongStringsDifferingBetweenSampledBytes",
               "local a, b = ('x'):rep(5000) .. 'a' .. ('x'):rep(5000), ('x'):rep(5000) .. 'b' .. ('x'):rep(5000) "
               "local t = {[a] = 1} return a == b, t[b], t[a:upper()], t[('x'):rep(5000) .. 'A' .. ('x'):rep(5000)]",
               "false nil 1 1"},
    ScriptCase{"ManySpellingsStayDistinctStrings",
               "local t, list = {}, {} for i = 0, 4095 do local bits, parts = i, {} "
               "for j = 1, 12 do local c = ('abcdefghijkl'):sub(j, j) "
               "parts[j] = bits % 2 == 1 and c:upper() or c bits = (bits - bits % 2) / 2 end "
               "local s = table.concat(parts) list[#list + 1] = s t[s] = (t[s] or 0) + 1 end "
               "table.sort(list) local same = 0 "
               "for i = 2, #list do if list[i] == list[i - 1] then same = same + 1 end end "
               "local keys = 0 for k in pairs(t) do keys = keys + 1 end "
               "return keys, t.ABCDEFGHIJKL, next(t), same",
               "1 4096 abcdefghijkl 0"}),
    CaseName);

// Spellings of one name share one entry: a write through another spelling changes the value and
// leaves the stored key alone. In ManyVariantsAfterRehash the second loop writes -17 through
// 'KEY17', so the pair found is 'key17' and -17, the assertion rebuilds 'key' .. 17 from it, and
// the count stays 200 instead of 400. The keys must therefore still match after the table has
// grown several times. The first spelling lasts only while the entry has a value;
// DeletedKeyTakesTheNewSpelling covers what follows a nil.
INSTANTIATE_TEST_SUITE_P(OneKeyPerName, ScriptResult, ::testing::Values(
    ScriptCase{"AssignmentUpdatesTheExistingKey",
               "t = {Name = 1} t.NAME = 2 local n = 0 for k in pairs(t) do n = n + 1 end "
               "return n, t.name",
               "1 2"},
    ScriptCase{"PairsGivesTheKeyAsFirstWritten", "t = {} t.FirstKey = 1 t.FIRSTKEY = 2 return next(t)",
               "FirstKey 2"},
    ScriptCase{"GlobalKeepsItsFirstSpelling",
               "MyGlobal = 1 MYGLOBAL = 2 local n, key = 0 "
               "for k in pairs(_G) do if k:lower() == 'myglobal' then n = n + 1 key = k end end "
               "return n, key, myglobal",
               "1 MyGlobal 2"},
    ScriptCase{"ClearedKeyIsNotAdded",
               "t = {Abc = 1} t.ABC = nil t.abc = 2 local n = 0 for k in pairs(t) do n = n + 1 end "
               "return n, t.aBc",
               "1 2"},
    ScriptCase{"ManyVariantsAfterRehash",
               "t = {} for i = 1, 200 do t['key' .. i] = i end "
               "for i = 1, 200 do t['KEY' .. i] = -i end "
               "local n = 0 for k, v in pairs(t) do n = n + 1 assert(k == 'key' .. -v) end "
               "return n, t.Key17",
               "200 -17"}),
    CaseName);

// Folding belongs to key lookup and must not leak into string values. ConstantsThatDifferInCase
// guards the compiler: if it looked up a function's constants with folding, 'ABC', 'abc' and 'Abc'
// would become one constant and the result would be "ABC ABC ABC". Ordering goes by the bytes, so
// 'B' (66) < 'a' (97) holds, while a folded comparison would make it false. Keywords are matched
// exactly, so WHILE is an ordinary name, and "If true" is read as the start of an assignment,
// hence the complaint about a missing '='.
INSTANTIATE_TEST_SUITE_P(ValuesKeepCase, ScriptResult, ::testing::Values(
    ScriptCase{"EqualityIsExact", "return 'ABC' == 'abc', 'ABC' ~= 'abc', 'abc' == 'abc'",
               "false true true"},
    ScriptCase{"ConstantsThatDifferInCase", "local a, b, c = 'ABC', 'abc', 'Abc' return a, b, c",
               "ABC abc Abc"},
    ScriptCase{"ConstantsRepeated", "local a, b, c, d = 'x', 'X', 'x', 'X' return a .. b .. c .. d",
               "xXxX"},
    ScriptCase{"ConstantAndNameInOtherCase", "Name = 'NAME' return name, NAME", "NAME NAME"},
    ScriptCase{"TableValues", "t = {x = 'Mixed'} return t.X", "Mixed"},
    ScriptCase{"OrderingIsExact", "return 'B' < 'a', 'b' < 'A'", "true false"},
    ScriptCase{"KeywordsStayLowerCase", "WHILE = 1 local TRUE = 2 return WHILE, TRUE, true", "1 2 true"},
    ScriptCase{"KeywordInUpperCaseIsAName", "If true then end", "error: test:1: '=' expected near 'true'"}),
    CaseName);

// A metamethod runs only after the folded lookup has missed. In the second case t.KEY = 2 finds
// Key, t.new = 3 misses and counts one hit, and t.NEW = 4 finds the entry that rawset has just
// made, so hits stays 1. The handler receives the key as the access spelled it, which is why
// log[1] is 'Other'. rawget and rawset skip metamethods but still fold.
INSTANTIATE_TEST_SUITE_P(Metamethods, ScriptResult, ::testing::Values(
    ScriptCase{"IndexOnlyWhenNoKeyMatches",
               "local log = {} local t = setmetatable({Key = 1}, {__index = function(_, k) "
               "log[#log + 1] = k return 'mm' end}) "
               "return t.KEY, t.key, t.Other, #log, log[1]",
               "1 1 mm 1 Other"},
    ScriptCase{"NewIndexOnlyWhenNoKeyMatches",
               "local hits = 0 local t = setmetatable({Key = 1}, {__newindex = function(t, k, v) "
               "hits = hits + 1 rawset(t, k, v) end}) "
               "t.KEY = 2 t.new = 3 t.NEW = 4 return hits, t.key, t.New",
               "1 2 4"},
    ScriptCase{"IndexTableInAnyCase",
               "local base = {Greet = function() return 'hi' end} "
               "local obj = setmetatable({}, {__index = base}) return obj.GREET(), obj:greet()",
               "hi hi"},
    ScriptCase{"RawGetFolds", "local t = {Abc = 1} return rawget(t, 'ABC'), rawget(t, 'abd')", "1 nil"},
    ScriptCase{"RawSetFolds",
               "local t = {} rawset(t, 'Abc', 1) rawset(t, 'aBC', 2) "
               "local n = 0 for k in pairs(t) do n = n + 1 end return n, rawget(t, 'abc'), next(t)",
               "1 2 Abc 2"}),
    CaseName);

// Local names are resolved when the script is compiled, apart from table lookup, so they need
// folding of their own. If count = 6 missed the local Count it would create a global without any
// error; the rawget on _G checks that none appeared. Scoping is unchanged: the innermost
// declaration wins, so a finds the inner A and gives 2.
INSTANTIATE_TEST_SUITE_P(LocalNames, ScriptResult, ::testing::Values(
    ScriptCase{"Locals", "local Count = 5 return count, COUNT", "5 5"},
    ScriptCase{"LocalIsNotAGlobal", "local Count = 5 count = 6 return Count, rawget(_G, 'count')",
               "6 nil"},
    ScriptCase{"Parameters", "local function f(Arg) return ARG end return f(7)", "7"},
    ScriptCase{"LoopVariables", "local s = 0 for I = 1, 3 do s = s + i end return s", "6"},
    ScriptCase{"Upvalues",
               "local Total = 1 local function add() TOTAL = total + 1 end add() "
               "return Total, rawget(_G, 'total')",
               "2 nil"},
    ScriptCase{"NestedUpvalues",
               "local Outer = 'o' local function f() return function() return OUTER end end "
               "return f()()",
               "o"},
    ScriptCase{"InnerDeclarationShadows", "local a = 1 do local A = 2 return a end", "2"}),
    CaseName);

// next has to find the entry of the key it is given before it can step on, so that search must
// fold as well. The resuming loop passes 'ALPHA' where 'Alpha' is stored and hands the number 1
// back as it is; it must count 4, with no entry skipped or repeated. KeyDeletedDuringTraversal
// clears the current entry through another spelling, and the walk must still go on from it. A key
// that differs by more than case still raises.
INSTANTIATE_TEST_SUITE_P(NextFromAKeyInAnyCase, ScriptResult, ::testing::Values(
    ScriptCase{"OnlyKey", "local t = {Foo = 1} return next(t, 'FOO')", "nil"},
    ScriptCase{"SameSuccessorAsTheStoredSpelling",
               "local t = {Alpha = 1, Beta = 2, Gamma = 3} "
               "return next(t, 'ALPHA') == next(t, 'Alpha'), next(t, 'gAMMA') == next(t, 'Gamma')",
               "true true"},
    ScriptCase{"GlobalsTable", "return next(_G, 'PRINT') == next(_G, 'print')", "true"},
    ScriptCase{"IteratorResumingFromOtherSpellings",
               "local t = {Alpha = 1, Beta = 2, Gamma = 3, [1] = 4} local n, k = 0, nil "
               "repeat k = next(t, type(k) == 'string' and k:upper() or k) n = n + (k and 1 or 0) "
               "until k == nil return n",
               "4"},
    ScriptCase{"KeyDeletedDuringTraversal",
               "local t = {Abc = 1, Def = 2, Ghi = 3} local n = 0 "
               "for k in pairs(t) do t[k:upper()] = nil n = n + 1 end return n, next(t)",
               "3 nil"},
    ScriptCase{"UnknownKeyStillRaises", "return pcall(next, {Abc = 1}, 'abd')",
               "false invalid key to 'next'"}),
    CaseName);

// Between deleting a key and writing it again in another spelling, the collector may or may
// not have run; the new spelling wins either way.
INSTANTIATE_TEST_SUITE_P(DeletedKeyTakesTheNewSpelling, ScriptResult, ::testing::Values(
    ScriptCase{"NoCollection",
               "local t = {} t[('ab'):rep(2)] = 1 t.abab = nil t.ABAB = 2 return next(t)", "ABAB 2"},
    ScriptCase{"FullCollection",
               "local t = {} t[('ab'):rep(2)] = 1 t.abab = nil collectgarbage() t.ABAB = 2 "
               "return next(t)",
               "ABAB 2"},
    ScriptCase{"CollectionSteps",
               "local t, n = {}, 0 for i = 1, 200 do t[('ab'):rep(2)] = i t.abab = nil "
               "collectgarbage('step') t.ABAB = i local k = next(t) n = n + (k == 'ABAB' and 1 or 0) "
               "t.ABAB = nil end return n",
               "200"},
    ScriptCase{"Rawset",
               "local t = {Key = 1} rawset(t, 'KEY', nil) rawset(t, 'kEY', 2) return next(t)", "kEY 2"},
    ScriptCase{"Globals", "Name = 1 NAME = nil nAME = 2 return rawget(_G, 'nAME') and 'found', name",
               "found 2"},
    ScriptCase{"LiveKeyKeepsItsSpelling",
               "local t = {Key = 1} t.KEY = false t.key = 2 return next(t)", "Key 2"}),
    CaseName);

// Messages and debug information show the name as declared, not as used: the script calls ABC()
// and the error says 'abc'. In the nested case the first getupvalue is cut to its name because
// another expression follows it, while the last one gives name and value, hence "Outer Outer o".
// The middle function holds Outer only to pass it on to the inner one.
INSTANTIATE_TEST_SUITE_P(UpvaluesKeepTheDeclaredName, ScriptResult, ::testing::Values(
    ScriptCase{"InErrors", "local abc local function f() ABC() end f()",
               "error: test:1: attempt to call upvalue 'abc' (a nil value)"},
    ScriptCase{"InDebugGetUpvalue",
               "local Count = 0 local function f() COUNT = count + 1 end f() "
               "return debug.getupvalue(f, 1)",
               "Count 1"},
    ScriptCase{"ThroughNestedFunctions",
               "local Outer = 'o' local function f() return function() return OUTER end end "
               "return debug.getupvalue(f(), 1), debug.getupvalue(f, 1)",
               "Outer Outer o"}),
    CaseName);

// A native iterator that resumes each step from a copy of the key in upper case.
TEST(NextFromAKeyInAnyCase, NativeIteration) {
  TestState state;
  lua_State* L = state.get();
  ASSERT_EQ(state.Run("Keys = {Alpha = 1, Beta = 2, Gamma = 3}"), "");
  // Stored as Keys and fetched as keys. The table stays on the stack below the key for the whole
  // loop.
  lua_getglobal(L, "keys");
  int count = 0;
  lua_pushnil(L);
  // Pops the key and pushes the next key and its value; at the end it pushes nothing, which leaves
  // only the table for the last pop.
  while (lua_next(L, -2) != 0) {
    ++count;
    lua_pop(L, 1);
    // Copied while the key is still on the stack, since Lua guarantees the pointer only that long.
    // The keys must be strings: lua_tostring would change a number in place and confuse lua_next.
    std::string upper = lua_tostring(L, -1);
    // The cast matters because toupper is undefined for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    lua_pop(L, 1);
    // Takes the place of the popped key, so the next step starts from "ALPHA" though the table
    // holds "Alpha".
    lua_pushstring(L, upper.c_str());
  }
  EXPECT_EQ(count, 3);
  lua_pop(L, 1);
}

// Returns its argument count, so a result shows both that the right function was reached and that
// the arguments arrived.
int CountArguments(lua_State* L) {
  lua_pushinteger(L, lua_gettop(L));
  return 1;
}

TEST(LibraryRegistration, MixedCaseMembersAnsweredInAnyCase) {
  TestState state;
  lua_State* L = state.get();
  const luaL_Reg members[] = {{"line3D", CountArguments}, {"getBytes", CountArguments}, {nullptr, nullptr}};
  luaL_register(L, "image", members);
  // luaL_register leaves the library table on the stack.
  lua_pop(L, 1);
  EXPECT_EQ(state.Run("return Image.Line3D(1, 2), IMAGE.getbytes(), image.LINE3D(1)"), "2 0 1");

  lua_getfield(L, LUA_GLOBALSINDEX, "IMAGE");
  // Must stop the test: indexing a non-table here would raise an error outside any protected call,
  // which ends the process.
  ASSERT_TRUE(lua_istable(L, -1));
  lua_getfield(L, -1, "GETBYTES");
  // Compares the function itself, so a different entry that happened to return the same count
  // would not pass.
  EXPECT_EQ(lua_tocfunction(L, -1), &CountArguments);
  lua_pop(L, 2);
}

TEST(LibraryRegistration, FieldsSetThroughTheInterfaceReadInAnyCase) {
  TestState state;
  lua_State* L = state.get();
  lua_newtable(L);
  lua_pushnumber(L, 1.5);
  // lua_setfield takes the value off the stack, so the table is on top again and -2 is right for
  // the next field too.
  lua_setfield(L, -2, "DotDuration");
  lua_pushnumber(L, 2.5);
  // Overwrites 1.5 in the existing entry instead of adding a second one.
  lua_setfield(L, -2, "DOTDURATION");
  lua_setglobal(L, "Laser");
  // One key, the later value 2.5, and from next the first spelling, DotDuration: the C interface
  // follows the same rule as assignments in scripts.
  EXPECT_EQ(state.Run("local n = 0 for k in pairs(laser) do n = n + 1 end return n, LASER.dotduration, next(laser)"),
            "1 2.5 DotDuration 2.5");
}

}  // namespace
}  // namespace vantrel::lua_test
