/*
 * Runs short Lua chunks against the script arrays and compares the text they give, return values
 * or error message, with an exact expected string. Most tests are tables of chunks handed to one
 * fixture helper, so adding a case means adding a row. The last tests leave that pattern: one
 * keeps arrays alive across garbage collections, one builds and inspects arrays through the native
 * functions on the Lua stack, and one runs scripts through a job harness to check what the host
 * receives. Error wording is part of what is checked, so changing a message means changing its
 * rows.
 */
#include "engine/libraries/array_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/script_memory.h"
#include "engine/libraries/array_types.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/script_test_state.h"
#include "lua.hpp"

namespace vantrel {
namespace {

// One row of a table. Several return values come back separated by a space, so `return s.length(),
// s[2] == ''` gives "2 true". A raised error comes back as "error: " plus the message, whose
// leading 1 is the chunk's line. Chunks split over several C++ literals are still one Lua line, as
// adjacent literals join without a newline.
struct Case {
  const char* script;
  const char* result;
};

// GoogleTest builds a new fixture object for each test, so globals a test defines do not reach the
// others.
class ArrayLibraryTest : public ::testing::Test {
 protected:
  void Expect(const std::vector<Case>& cases) {
    // The rows run in order in one Lua state, so a global left by an earlier chunk is visible to
    // later ones. EXPECT_EQ does not stop the loop: after a mismatch the remaining rows still run,
    // and the streamed script tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  ScriptTestState state_;
};

TEST_F(ArrayLibraryTest, ConstructorsTakeTheLastArgumentAndStartAtZero) {
  Expect({
      {"return array.bytearray(0).length()", "0"},
      {"return list(array.bytearray(3))", "0,0,0"},
      {"return list(array.intarray(2)), list(array.doublearray(2))", "0,0 0,0"},
      {"local s = array.stringarray(2) return s.length(), s[2] == ''", "2 true"},
      {"return array.ByteArray('ignored', 2).Length()", "2"},
      {"return array.intarray(2.9).length()", "2"},
      {"array.bytearray(-1)", "error: 1: Array length cannot be negative."},
      {"array.intarray(-1)", "error: 1: Array length cannot be negative."},
      {"array.doublearray(-0.5 - 1)", "error: 1: Array length cannot be negative."},
      {"array.stringarray(-3)", "error: 1: Array length cannot be negative."},
      {"array.bytearray('x')",
       "error: 1: bad argument #1 to 'bytearray' (number expected, got string)"},
      {"array.bytearray()",
       "error: 1: bad argument #1 to 'bytearray' (number expected, got no value)"},
  });
}

// Assigning 300 to b[0] is wrong twice, and the expected message is the one about the value, which
// fixes the order of the checks. Fractions are dropped toward zero, so a byte takes -0.5 as 0
// while -1 is out of range. NaN must be refused explicitly or by a comparison it fails, since it
// is neither below 0 nor above 255.
TEST_F(ArrayLibraryTest, ElementValuesAreCheckedBeforeTheIndex) {
  // A wrong type is reported as argument #3 because Lua passes __newindex the table, the key and
  // the value in that order. A bad key is therefore argument #2.
  Expect({
      {"local b = array.bytearray(3) b[1] = 255 b[2] = 2.9 b[3] = -0.5 return list(b)", "255,2,0"},
      {"local b = array.bytearray(3) b[1] = 256",
       "error: 1: Value should be greater than or equal to 0 and less than or equal to 255"},
      {"local b = array.bytearray(3) b[1] = -1",
       "error: 1: Value should be greater than or equal to 0 and less than or equal to 255"},
      {"local b = array.bytearray(3) b[1] = 0/0",
       "error: 1: Value should be greater than or equal to 0 and less than or equal to 255"},
      {"local b = array.bytearray(3) b[0] = 300",
       "error: 1: Value should be greater than or equal to 0 and less than or equal to 255"},
      {"local i = array.intarray(3) i[1] = -2147483647 i[2] = 2147483647 i[3] = -7.9 "
       "return list(i)",
       "-2147483647,2147483647,-7"},
      // The language's tables trip over the integer -2^31 as a constant: it is computed instead.
      {"local i, m = array.intarray(1), 2147483648 i[1] = -m",
       "error: 1: Value need to be in the range of -2147483647 to 2147483647"},
      {"local i = array.intarray(1) i[1] = 2147483648",
       "error: 1: Value need to be in the range of -2147483647 to 2147483647"},
      {"local d = array.doublearray(2) d[1] = 1.5 d[2] = -1e300 return list(d)", "1.5,-1e+300"},
      {"local d = array.doublearray(1) d[1] = 'x'",
       "error: 1: bad argument #3 to '?' (number expected, got string)"},
  });
}

// Huge and NaN indexes have to be judged while still doubles, since converting 1e300 to an int is
// undefined in C++. NaN gets the lower-bound message. Indexes inside the range are cut toward
// zero, so b[2.7] and b['2'] both read element 2.
TEST_F(ArrayLibraryTest, IndexesOutsideTheArrayAreRefused) {
  // A name that is no member gets its own message on a ByteArray, while the same mistake on an
  // IntArray is reported as a key that should have been a number.
  Expect({
      {"local b = array.bytearray(3) b[4] = 1",
       "error: 1: Array index cannot be greater than length of the array."},
      {"local b = array.bytearray(3) return b[0]",
       "error: 1: Array index should be equal or greater than 1"},
      {"local b = array.bytearray(3) return b[-1e300]",
       "error: 1: Array index should be equal or greater than 1"},
      {"local b = array.bytearray(3) return b[1e300]",
       "error: 1: Array index cannot be greater than length of the array."},
      {"local b = array.bytearray(3) return b[0/0]",
       "error: 1: Array index should be equal or greater than 1"},
      {"return array.bytearray(0)[1]",
       "error: 1: Array index cannot be greater than length of the array."},
      {"local i = array.intarray(2) i[3] = 1",
       "error: 1: Array index cannot be greater than length of the array."},
      {"local d = array.doublearray(2) return d[3]",
       "error: 1: Array index cannot be greater than length of the array."},
      {"local b = array.bytearray(3) b[2] = 9 return b['2'], b[2.7]", "9 9"},
      {"local b = array.bytearray(3) return b.foo", "error: 1: 'foo' is not a member of ByteArray"},
      {"local b = array.bytearray(3) b.foo = 1", "error: 1: 'foo' is not a member of ByteArray"},
      {"local i = array.intarray(3) return i.foo",
       "error: 1: bad argument #2 to '?' (number expected, got string)"},
      {"local b = array.bytearray(3) return b[true]",
       "error: 1: bad argument #2 to '?' (number expected, got boolean)"},
      {"local b = array.bytearray(3) return b.LENGTH(), b.Reverse ~= nil", "3 true"},
  });
}

// Strings end at their first zero byte: 'c\0d' reads back as "c". The second write to s[2] also
// shows that an element already set can be replaced. Numbers are accepted and stored as text, an
// unset element reads as an empty string, and the upper-bound message differs from that of the
// numeric arrays.
TEST_F(ArrayLibraryTest, StringArrayElements) {
  Expect({
      {"return array.stringarray(2)[2]", ""},
      {"local s = array.stringarray(2) return s[3]",
       "error: 1: Array index should be less than the length of array"},
      {"local s = array.stringarray(2) s[3] = 'x'",
       "error: 1: Array index should be less than the length of array"},
      {"local s = array.stringarray(2) return s[0]",
       "error: 1: Array index should be equal or greater than 1"},
      {"local s = array.stringarray(2) s[1] = 5 s[2] = 'a\\0b' s[2] = 'c\\0d' return s[1], s[2]",
       "5 c"},
      {"local s = array.stringarray(1) s[1] = {}",
       "error: 1: bad argument #3 to '?' (string expected, got table)"},
      {"local s = array.stringarray(1) return s.x",
       "error: 1: bad argument #2 to '?' (number expected, got string)"},
  });
}

// The range removed is index to index + count - 1, and it must end inside the array. On five
// elements remove(1, 5) fits, while remove(4, 3) would reach element 6 and is refused. With a
// count of 2147483647 the sum 2 + 2147483647 no longer fits a 32-bit int, so that row guards
// against a wrapped sum passing the check.
TEST_F(ArrayLibraryTest, Remove) {
  // Stays defined for the rows below, because they run in the same state. Each call builds a new
  // array, so one row's removal cannot affect the next.
  state_.Run("function five() return bytes(1, 2, 3, 4, 5) end");
  // The count defaults to 1 and is taken from the last argument, so remove(1, 'ignored', 2)
  // removes two elements. The pcall row passes `b.remove` without `b`, which works because members
  // are closures, and shows a refused removal changes nothing.
  Expect({
      {"local b = five() b.remove(2, 2) return list(b)", "1,4,5"},
      {"local b = five() b.remove(5) return list(b)", "1,2,3,4"},
      {"local b = five() b.remove(1, 5) return b.length(), list(b)", "0 "},
      {"local b = five() b.remove(1, 'ignored', 2) return list(b)", "3,4,5"},
      {"local b = five() b.remove(4, 3)",
       "error: 1: bad argument #2 to 'remove' ('index' + 'length' cannot be greater than length "
       "of the array)"},
      {"local b = five() b.remove(1, 0)",
       "error: 1: bad argument #2 to 'remove' ('length' should be greater than zero)"},
      {"local b = five() b.remove(0)",
       "error: 1: bad argument #1 to 'remove' ('index' should be greater than or equal to one)"},
      {"local b = five() b.remove(6)",
       "error: 1: bad argument #1 to 'remove' ('index' cannot be greater than length of the "
       "array)"},
      {"local b = five() b.remove(2, 2147483647)",
       "error: 1: bad argument #2 to 'remove' ('index' + 'length' cannot be greater than length "
       "of the array)"},
      {"local b = five() pcall(b.remove, 4, 3) return list(b)", "1,2,3,4,5"},
      {"local i = array.intarray(3) i[1] = -1 i[3] = 7 i.remove(2) return list(i)", "-1,7"},
      {"local d = array.doublearray(3) d[3] = 0.25 d.remove(1, 2) return list(d)", "0.25"},
      {"local s = array.stringarray(3) s[2] = 'x' s.remove(2) return s.length(), s[1], s[2]",
       "2  "},
      {"local s = array.stringarray(3) s[3] = 'z' s.remove(1) return s.length(), s[2]", "2 z"},
      {"local s = array.stringarray(1) s.remove(2)",
       "error: 1: bad argument #1 to 'remove' ('index' cannot be greater than length of the "
       "array)"},
  });
}

// A source range applies only when offset and count are both given: insert(2, c, 3) ignores the 3
// and inserts the whole of c. An array may be its own source, and the values used are those from
// before the insert: 1,2,3 with insert(3, b, 2, 2) places 2,3 before the old third element, giving
// 1,2,2,3,3. An empty source array is accepted and adds nothing, though an explicit count of 0 is
// an error.
TEST_F(ArrayLibraryTest, InsertValuesAndArrays) {
  // Returns two arrays. `local b = abc()` keeps the first and drops the second.
  state_.Run("function abc() return bytes(1, 2, 3), bytes(7, 8, 9) end");
  // Inserting into an IntArray clamps where element assignment refuses: 1e12 becomes 2147483647.
  // From 0,5 the row goes to 0,-3,5 and then to 2147483647,0,-3,5. Bytes stay strict, so 256 is an
  // error. The type messages for a table and for a string given to an IntArray are spelled
  // differently, and both must match exactly.
  Expect({
      {"local b, c = abc() b.insert(1, c, 2, 2) return list(b)", "8,9,1,2,3"},
      {"local b, c = abc() b.insert(3, c) return list(b)", "1,2,7,8,9,3"},
      {"local b, c = abc() b.insert(2, c, 3) return list(b)", "1,7,8,9,2,3"},
      {"local b = abc() b.insert(1, b) return list(b)", "1,2,3,1,2,3"},
      {"local b = abc() b.insert(3, b, 2, 2) return list(b)", "1,2,2,3,3"},
      {"local b = abc() b.insert(1, array.bytearray(0)) return list(b)", "1,2,3"},
      {"local b = abc() b.insert(2, 255) b.insert(1, '4') return list(b)", "4,1,255,2,3"},
      {"local b, c = abc() b.insert(1, c, 2, 3)",
       "error: 1: bad argument #4 to 'insert' ('sourceOffset' + 'length' cannot be greater than "
       "length of the source array)"},
      {"local b, c = abc() b.insert(1, c, 0, 1)",
       "error: 1: bad argument #3 to 'insert' ('sourceOffset' should be greater than zero)"},
      {"local b, c = abc() b.insert(1, c, 4, 1)",
       "error: 1: bad argument #3 to 'insert' ('sourceOffset' cannot be greater than length of "
       "the source array)"},
      {"local b, c = abc() b.insert(1, c, 1, 0)",
       "error: 1: bad argument #4 to 'insert' ('length' should be greater than zero)"},
      {"local b = abc() b.insert(4, 0)",
       "error: 1: bad argument #1 to 'insert' ('index' cannot be greater than length of the "
       "array)"},
      {"local b = abc() b.insert(0, 0)",
       "error: 1: bad argument #1 to 'insert' ('index' should be greater than or equal to one)"},
      {"array.bytearray(0).insert(1, 5)",
       "error: 1: bad argument #1 to 'insert' ('index' cannot be greater than length of the "
       "array)"},
      {"local b = abc() b.insert(1, 256)",
       "error: 1: bad argument #2 to 'insert' ('value' should be greater than or equal to 0 and "
       "less than or equal to 255)"},
      {"local b = abc() b.insert(1, array.intarray(1))",
       "error: 1: bad argument #2 to 'insert' (Argument should be of the type 'int' or "
       "'ByteArray')"},
      {"local b = abc() b.insert(1, true)",
       "error: 1: bad argument #2 to 'insert' (Argument should be of the type 'int' or "
       "'ByteArray')"},
      {"local i = array.intarray(1) i.insert(1, {})",
       "error: 1: bad argument #2 to 'insert' (Argument should be of the type 'int' or "
       "'IntArray')"},
      {"local i = array.intarray(1) i.insert(1, 'x')",
       "error: 1: bad argument #2 to 'insert' (Argument should be of the type 'int' or "
       "'INtArray')"},
      {"local d = array.doublearray(1) d.insert(1, nil)",
       "error: 1: bad argument #2 to 'insert' (Argument should be of the type 'double' or "
       "'DoubleArray')"},
      {"local d = array.doublearray(1) d.insert(1, array.bytearray(1))",
       "error: 1: bad argument #2 to 'insert' (Argument should be of the type 'double' or "
       "'DoubleArray')"},
      {"local b, c = abc() pcall(b.insert, 1, c, 2, 3) pcall(b.insert, 1, 256) return list(b)",
       "1,2,3"},
      {"local i = array.intarray(2) i[2] = 5 i.insert(2, -3.9) i.insert(1, 1e12) return list(i)",
       "2147483647,0,-3,5"},
      {"local d = array.doublearray(1) local e = array.doublearray(2) e[2] = 0.5 "
       "d.insert(1, e, 2, 1) d.insert(1, -2.25) return list(d)",
       "-2.25,0.5,0"},
      {"local s = array.stringarray(2) s[2] = 'b' s.insert(2, 'a\\0x') s.insert(1, 3) "
       "return s.length(), list(s)",
       "4 3,,a,b"},
      {"local s = array.stringarray(0) s.insert(1, 'a')",
       "error: 1: bad argument #1 to 'insert' ('index' cannot be greater than length of the "
       "array)"},
      {"local s = array.stringarray(1) s.insert(1, {})",
       "error: 1: bad argument #2 to 'insert' (string expected, got table)"},
  });
}

// The StringArray row uses rawget because an ordinary read of a missing name goes through the
// metatable and raises an error instead of giving nil.
TEST_F(ArrayLibraryTest, Reverse) {
  Expect({
      {"local b = bytes(1, 2, 3) b.reverse() return list(b)", "3,2,1"},
      {"local b = array.bytearray(0) b.reverse() return b.length()", "0"},
      {"local i = array.intarray(2) i[1] = -5 i.reverse() return list(i)", "0,-5"},
      {"local d = array.doublearray(3) d[1] = 0.5 d[2] = 2 d.reverse() return list(d)", "0,2,0.5"},
      {"return rawget(array.stringarray(1), 'reverse')", "nil"},
  });
}

// With encoding 1 the bytes are read as little-endian 16-bit units and turned into UTF-8: 0xE9, 0
// is U+00E9, giving bytes 195, 169. The pair D83D, DE00 is 0x10000 + 0x3D * 0x400 + 0x200 =
// U+1F600, giving 240, 159, 152, 128.
TEST_F(ArrayLibraryTest, GetString) {
  // Both readings stop at the first zero, a byte by default and a whole unit with encoding 1. An
  // odd last byte is dropped, and a high surrogate without its partner makes the entire result
  // empty. The encoding is not truncated as lengths and indexes are: 0.5 is an error.
  Expect({
      {"return bytes(0x41, 0, 0x42, 0).getstring()", "A"},
      {"return bytes(0x41, 0, 0x42, 0).getstring(encoding.unicode)", "AB"},
      {"return bytes(0x41, 0, 0x42, 0).getstring(encoding.utf8)", "A"},
      {"return bytes(0x68, 0x69).getstring()", "hi"},
      {"return bytes(0xC3, 0xA9).getstring() == '\\195\\169'", "true"},
      {"return bytes(0xE9, 0, 0x41, 0).getstring(1) == '\\195\\169A'", "true"},
      {"return bytes(0x3D, 0xD8, 0x00, 0xDE).getstring(1) == '\\240\\159\\152\\128'", "true"},
      {"return bytes(0x41, 0, 0x42).getstring(1)", "A"},
      {"return bytes(0x41, 0, 0, 0, 0x42, 0).getstring(1)", "A"},
      {"return bytes(0x00, 0xD8, 0x41, 0).getstring(1) == ''", "true"},
      {"return array.bytearray(0).getstring(), array.bytearray(0).getstring(1) == ''", " true"},
      {"return bytes(0x41, 0, 0x42, 0).getstring(1, 1)", "A"},
      {"bytes(0x41).getstring(2)",
       "error: 1: bad argument #1 to 'getstring' (Incorect Encoding type fro the function "
       "'ToString')"},
      {"bytes(0x41).getstring(0.5)",
       "error: 1: bad argument #1 to 'getstring' (Incorect Encoding type fro the function "
       "'ToString')"},
      {"bytes(0x41).getstring('utf8')",
       "error: 1: bad argument #1 to 'getstring' (Incorect Encoding type fro the function "
       "'ToString')"},
  });
}

// Writing d[2] of a DoubleArray touches bytes 8 to 15, but the swapped-in storage holds a single
// byte. The rows cover a read, a write and two members, so the storage has to be checked at each
// use and not just on creation. `_USERDATA` reaches the same field because names ignore case.
TEST_F(ArrayLibraryTest, AnArrayWhoseStorageWasReplacedIsRefused) {
  // Another type's storage in `_userdata` would have elements of another size behind it.
  Expect({
      {"local b = array.bytearray(2) b._userdata = nil return b[1]",
       "error: 1: The array's '_userdata' is not its storage"},
      {"local d = array.doublearray(2) d._userdata = array.bytearray(1)._userdata d[2] = 1",
       "error: 1: The array's '_userdata' is not its storage"},
      {"local d = array.doublearray(2) d._USERDATA = array.bytearray(1)._userdata "
       "return d.length()",
       "error: 1: The array's '_userdata' is not its storage"},
      {"local s = array.stringarray(2) s._userdata = array.intarray(8)._userdata s.remove(1)",
       "error: 1: The array's '_userdata' is not its storage"},
  });
}

TEST_F(ArrayLibraryTest, ArraysOutliveCollectionsAndKeepTheirOwnElements) {
  // After the insert b is 3,1,2, and it must hold its own copy of the 3 once c is collected. Two
  // collections are run because Lua frees a userdata that has a finalizer only in the cycle after
  // the one that finalizes it.
  EXPECT_EQ(state_.Run("local b = bytes(1, 2) local c = bytes(3) b.insert(1, c) c = nil "
                       "collectgarbage() collectgarbage() b[1] = 9 return list(b)"),
            "9,1,2");
  // Nothing but the member function refers to this array, so the closure alone must keep it alive.
  EXPECT_EQ(state_.Run("local l = array.bytearray(2).length collectgarbage() return l()"), "2");
}

TEST_F(ArrayLibraryTest, NativeSideMakesAndRecognisesArrays) {
  lua_State* L = state_.get();
  // The pointer leads to the elements, indexed from 0 here. data[1] is left unwritten on purpose:
  // the 0 in "1,0,255" below shows that new elements start at zero.
  uint8_t* data = PushByteArray(L, 3);
  data[0] = 1;
  data[2] = 255;
  // An ASSERT, as the next line dereferences the result.
  ASSERT_NE(ToByteArray(L, -1), nullptr);
  EXPECT_EQ(ToByteArray(L, -1)->length, 3);
  // Asking for the wrong array type gives null and raises no error, so native code can probe a
  // value.
  EXPECT_EQ(ToStringArray(L, -1), nullptr);
  lua_setglobal(L, "made");

  // The block must come from AllocateScriptBuffer, since the array takes it over. The test does
  // not free it afterwards.
  auto* block = static_cast<uint8_t*>(AllocateScriptBuffer(2));
  block[0] = 'o';
  block[1] = 'k';
  PushByteArrayTakingBuffer(L, block, 2);
  // The same address shows the buffer was adopted and not copied.
  EXPECT_EQ(ToByteArray(L, -1)->data, block);
  lua_setglobal(L, "taken");
  // A null buffer is accepted together with length 0 and gives an ordinary empty array.
  PushByteArrayTakingBuffer(L, nullptr, 0);
  lua_setglobal(L, "empty");

  StringArrayStorage* strings = PushStringArray(L, 2);
  // The native index counts from 0, so this sets the script's names[2] and leaves names[1] unset,
  // hence ",ab" below. The length 4 includes the embedded zero byte, at which the stored text is
  // cut.
  ASSERT_TRUE(SetStringArrayElement(strings, 1, "ab\0c", 4));
  EXPECT_EQ(ToStringArray(L, -1), strings);
  EXPECT_EQ(ToByteArray(L, -1), nullptr);
  lua_setglobal(L, "names");

  EXPECT_EQ(state_.Run("return list(made), taken.getstring(), empty.length(), list(names)"),
            "1,0,255 ok 0 ,ab");
  // A table that only copies an array's fields is no array.
  EXPECT_EQ(state_.Run("fake = {_userdata = made._userdata}"), "");
  // The table carries genuine storage in `_userdata` and still must give null, so that field alone
  // does not make an array.
  lua_getglobal(L, "fake");
  EXPECT_EQ(ToByteArray(L, -1), nullptr);
  // The number is now on top, so -1 refers to it: a value that is not even a table also gives
  // null.
  lua_pushnumber(L, 1);
  EXPECT_EQ(ToByteArray(L, -1), nullptr);
  lua_pop(L, 2);
}

// The insert at 3 fails on a two-element array, but the earlier report of 7 has already reached
// the host and comes first. The 4 in "[1,4]" is the line of the failing call.
TEST(ArrayLibraryJobTest, ErrorsReachTheHostWithTheScriptLine) {
  JobHarness harness;
  EXPECT_EQ(harness.RunScripts("",
                               "local b = array.bytearray(2)\nb[2] = 7\nreport(b[2])\n"
                               "b.insert(3, 1)"),
            (std::vector<std::string>{
                "[2,-1]7",
                "[1,4] bad argument #1 to 'insert' ('index' cannot be greater than length of the "
                "array)"}));
  EXPECT_EQ(
      harness.RunScripts("", "local b = array.bytearray(2)\n\nreport(b[3])"),
      std::vector<std::string>{"[1,3] Array index cannot be greater than length of the array."});
}

}  // namespace
}  // namespace vantrel
