/*
 * Checks the bitconverter functions by running short scripts and comparing what they return, or
 * the error they raise, with an expected string. The fixture's tests hand tables of cases to
 * Expect, grouped into reading, bounds, argument types and writing. The last test runs its script
 * through a JobHarness instead and compares the list of messages that comes back.
 */
#include "engine/libraries/bitconverter_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/testing/script_test_state.h"

namespace vantrel {
namespace {

// A script and the text its run must give: the returned values separated by spaces, or "error: "
// with the line and the message.
struct Case {
  const char* script;
  const char* result;
};

class BitConverterTest : public ::testing::Test {
 protected:
  void Expect(const std::vector<Case>& cases) {
    // EXPECT_EQ does not stop at a failure, so the later cases still run. The script is added to
    // the message because all cases fail at this same source line.
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  // Shared by the cases of one test. GoogleTest builds a new fixture object, and with it a new
  // state, for each test.
  ScriptTestState state_;
};

// The bytes are chosen so that the two orders give different numbers. From index 2, the bytes 1,
// 0, 0, 128 are 0x80000001 in little-endian order, which is -2147483647 signed, and 0x01000080 =
// 16777344 in big-endian order. The leading 9 would spoil both results if the index were off by
// one.
TEST_F(BitConverterTest, ReadsInEitherByteOrder) {
  Expect({
      {"local b = bytes(1, 2) return bitconverter.toshort(b, 1), bitconverter.toshort(b, 1, false)",
       "513 258"},
      {"return bitconverter.toshort(bytes(255, 255), 1)", "65535"},
      {"local b = bytes(255, 255, 255, 255) "
       "return bitconverter.toint(b, 1), bitconverter.toint(b, 1, false)",
       "-1 -1"},
      {"local b = bytes(9, 1, 0, 0, 128) "
       "return bitconverter.toint(b, 2), bitconverter.toint(b, 2, false)",
       "-2147483647 16777344"},
      {"return bitconverter.tofloat(bytes(0, 0, 128, 63), 1)", "1"},
      {"return bitconverter.tofloat(bytes(63, 128, 0, 0), 1, false)", "1"},
      {"return bitconverter.tofloat(bytes(0, 0, 0, 0, 0xC0, 0x7F), 3)", "nan"},
      {"return bitconverter.todouble(bytes(63, 240, 0, 0, 0, 0, 0, 0), 1, false)", "1"},
      {"return bitconverter.todouble(bytes(0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF), 3)", "-1"},
      // The flag counts only as the last of exactly three arguments.
      {"return bitconverter.toshort(bytes(1, 2), 1, false, 'x')", "513"},
      {"return bitconverter.toshort(bytes(1, 2), '1')", "513"},
      {"local b = bytes(1, 2) bitconverter.toint(bytes(1, 2, 3, 4), 1, false) return list(b)",
       "1,2"},
  });
}

// The room check comes before the lower bound. Index 0 of a two-byte array has room (-1 > 0 is
// false) and so gets the index error, while index 0 of an empty array already fails for room (-1 >
// -2). Indexes of 1e300 and -1e300 must stay on their own side of the range instead of wrapping
// into it. A double at index 2 just fits nine bytes and not eight.
TEST_F(BitConverterTest, ReadsStayWithinTheArray) {
  Expect({
      {"bitconverter.toshort(bytes(1, 2), 2)",
       "error: 1: 'array' should have 2 bytes available after 'index'"},
      {"bitconverter.toshort(bytes(1, 2), 0)",
       "error: 1: 'index' should be greater than or equal to 1"},
      {"bitconverter.toshort(bytes(1, 2), -1e300)",
       "error: 1: 'index' should be greater than or equal to 1"},
      {"bitconverter.toshort(bytes(1, 2), 1e300)",
       "error: 1: 'array' should have 2 bytes available after 'index'"},
      {"bitconverter.toshort(array.bytearray(0), 0)",
       "error: 1: 'array' should have 2 bytes available after 'index'"},
      {"bitconverter.toint(bytes(1, 2, 3, 4), 2)",
       "error: 1: 'array' should have 4 bytes available after 'index'"},
      {"bitconverter.tofloat(bytes(1, 2, 3), 1)",
       "error: 1: 'array' should have 4 bytes available after 'index'"},
      {"bitconverter.todouble(array.bytearray(8), 2)",
       "error: 1: 'array' should have 8 bytes available after 'index'"},
      {"return bitconverter.todouble(array.bytearray(9), 2)", "0"},
  });
}

// Metatable and storage must both be right: a plain table with a genuine `_userdata` is refused,
// and so is a ByteArray whose `_userdata` was swapped for that of an IntArray. The flag must be a
// real boolean, so 0 is an error and does not count as false.
TEST_F(BitConverterTest, OnlyAByteArrayIsRead) {
  Expect({
      {"bitconverter.toint(array.intarray(4), 1)",
       "error: 1: #1 Argument is not a valid byte array"},
      {"bitconverter.toint({_userdata = array.bytearray(4)._userdata}, 1)",
       "error: 1: #1 Argument is not a valid byte array"},
      {"local b = array.bytearray(4) b._userdata = array.intarray(1)._userdata "
       "bitconverter.toint(b, 1)",
       "error: 1: #1 Argument is not a valid byte array"},
      {"bitconverter.toshort('ab', 1)", "error: 1: #1 Argument is not a valid byte array"},
      // The index is read first.
      {"bitconverter.toshort('ab', 'x')",
       "error: 1: bad argument #2 to 'toshort' (number expected, got string)"},
      {"bitconverter.toshort(bytes(1, 2), 1, 0)",
       "error: 1: bad argument #3 to 'toshort' (boolean expected, got number)"},
  });
}

// -2 and 0xFFFFFFFE are the same 32-bit pattern and must give the same bytes. A short keeps the
// low 16 bits: 0x12345 becomes 0x2345, written as 0x45 = 69 and 0x23 = 35. A third argument makes
// the writers ignore the flag, so getbytesfromint(1, false, true) is little-endian.
TEST_F(BitConverterTest, WritesNewArrays) {
  Expect({
      {"return list(bitconverter.getbytesfromint(1)), list(bitconverter.getbytesfromint(1, false))",
       "1,0,0,0 0,0,0,1"},
      {"return list(bitconverter.getbytesfromint(-2)), "
       "list(bitconverter.getbytesfromint(0xFFFFFFFE))",
       "254,255,255,255 254,255,255,255"},
      {"return list(bitconverter.getbytesfromshort(0x12345)), "
       "list(bitconverter.getbytesfromshort(0x12345, false))",
       "69,35 35,69"},
      {"return list(bitconverter.getbytesfromshort(-1))", "255,255"},
      {"return list(bitconverter.getbytesfromfloat(1)), list(bitconverter.getbytesfromfloat(1, "
       "false))",
       "0,0,128,63 63,128,0,0"},
      {"return list(bitconverter.getbytesfromfloat(0.1))", "205,204,204,61"},
      // Beyond single precision the number becomes an infinity.
      {"return list(bitconverter.getbytesfromfloat(-1e300))", "0,0,128,255"},
      {"return list(bitconverter.getbytesfromdouble(1, false))", "63,240,0,0,0,0,0,0"},
      {"return list(bitconverter.getbytesfromdouble(-1))", "0,0,0,0,0,0,240,191"},
      {"return list(bitconverter.getbytesfromint(1, false, true))", "1,0,0,0"},
      {"return list(bitconverter.getbytesfromint(1e300)), list(bitconverter.getbytesfromint(0/0))",
       "0,0,0,0 0,0,0,0"},
      // A round trip through the bytes keeps the number.
      {"return bitconverter.todouble(bitconverter.getbytesfromdouble(-0.3, false), 1, false)",
       "-0.3"},
      {"return bitconverter.toint(bitconverter.getbytesfromint(-123456), 1)", "-123456"},
      {"bitconverter.getbytesfromint('x')",
       "error: 1: bad argument #1 to 'getbytesfromint' (number expected, got string)"},
  });
}

// The functions are registered in lower case, so the mixed-case calls show that the lookup ignores
// case. Writing and reading 258 in the same default order gives it back. The second statement
// fails because three bytes cannot hold an int, and its error must follow the report.
TEST(BitConverterJobTest, RegisteredAndReachableInAnyCase) {
  JobHarness harness;
  EXPECT_EQ(
      harness.RunScripts("",
                         "report(BitConverter.ToShort(BitConverter.GetBytesFromShort(258), 1))\n"
                         "bitconverter.toint(array.bytearray(3), 1)"),
      (std::vector<std::string>{"[2,-1]258",
                                "[1,2] 'array' should have 4 bytes available after 'index'"}));
}

}  // namespace
}  // namespace vantrel
