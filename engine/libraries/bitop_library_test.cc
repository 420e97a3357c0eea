/*
 * Checks the bitop functions by running short scripts and comparing the returned values or the
 * error text with an expected string. The tests cover single bits, logical operations, shifts with
 * rotations, and byte swaps. Many cases sit at the edges: bit 31, counts of 32 and more, and
 * missing arguments.
 */
#include "engine/libraries/bitop_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/script_test_state.h"

namespace vantrel {
namespace {

struct Case {
  const char* script;
  const char* result;
};

class BitopTest : public ::testing::Test {
 protected:
  void Expect(const std::vector<Case>& cases) {
    // A failed case does not stop the loop, and the script in the message tells which one it was.
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  ScriptTestState state_;
};

// Setting bit 31 of 0 gives the pattern 0x80000000, read back as -2147483648.
TEST_F(BitopTest, Bits) {
  Expect({
      {"return bitop.getbit(-1, 31), bitop.getbit(2, 0), bitop.getbit(2, 1)", "true false true"},
      {"return bitop.setbit(0, 31, true), bitop.setbit(-1, 0, false), bitop.setbit(5, 1, true)",
       "-2147483648 -2 7"},
      {"return bitop.setbit(0xFFFFFFFF, 31, false)", "2147483647"},
      {"bitop.getbit(1, 32)",
       "error: 1: bad argument #2 to 'getbit' (Bit position should be within 0, 31)"},
      {"bitop.setbit(1, -1, true)",
       "error: 1: bad argument #2 to 'setbit' (Bit position should be within 0, 31)"},
      {"bitop.setbit(1, 4294967296, true)",
       "error: 1: bad argument #2 to 'setbit' (Bit position should be within 0, 31)"},
      // The position is checked before the flag is read.
      {"bitop.setbit(1, 40)",
       "error: 1: bad argument #2 to 'setbit' (Bit position should be within 0, 31)"},
      {"bitop.setbit(1, 4)",
       "error: 1: bad argument #3 to 'setbit' (boolean expected, got no value)"},
  });
}

// Fractions are cut toward zero before the operation: 7.9 and 3.2 give 7 & 3 = 3, and -1.5 gives
// -1. bxor(1, 1, 1) is 1 only if the third argument is used too.
TEST_F(BitopTest, LogicalOperations) {
  Expect({
      {"return bitop.band(240), bitop.bor(1, 2, 4), bitop.bnot(0)", "240 7 -1"},
      {"return bitop.band(0xFF, 0x0F, 0x3C), bitop.bxor(5, 3), bitop.bxor(1, 1, 1)", "12 6 1"},
      {"return bitop.band(-1, 0xFFFFFFFF), bitop.bor(0x80000000), bitop.bnot(-1)",
       "-1 -2147483648 0"},
      {"return bitop.band(7.9, 3.2), bitop.bor(-1.5)", "3 -1"},
      {"bitop.band()", "error: 1: bad argument #1 to 'band' (number expected, got no value)"},
      {"bitop.bor(1, 'x')", "error: 1: bad argument #2 to 'bor' (number expected, got string)"},
  });
}

// Counts wrap at 256 for the shifts and rotateleft, so 257 acts as 1. rotateright wraps at 32, so
// a count of 33 moves bit 0 to bit 31, where rotateleft by 33 leaves 0.
TEST_F(BitopTest, ShiftsAndRotations) {
  Expect({
      {"return bitop.shiftleft(1, 32), bitop.shiftleft(1, 31), bitop.shiftleft(1, 257)",
       "0 -2147483648 2"},
      {"return bitop.shiftright(-8, 1), bitop.shiftright(-8, 40), bitop.shiftright(8, 40)",
       "-4 -1 0"},
      {"return bitop.shiftright(0x80000000, 31), bitop.shiftright(8, 256 + 3)", "-1 1"},
      {"return bitop.rotateleft(1, 33), bitop.rotateleft(1, 32), bitop.rotateleft(1, 0)", "0 1 1"},
      {"return bitop.rotateleft(0x80000001, 1), bitop.rotateleft(1, 255), bitop.rotateleft(1, 257)",
       "3 0 2"},
      {"return bitop.rotateright(1, 33), bitop.rotateright(1, 1), bitop.rotateright(6, 1)",
       "-2147483648 -2147483648 3"},
      {"return bitop.rotateright(1, -1), bitop.rotateright(5, 32)", "2 5"},
  });
}

// The 16-bit swap drops the upper half, so 0x12340102 gives the same 513 as 258. The 32-bit swap
// turns -2, 0xFFFFFFFE, into 0xFEFFFFFF, which is -16777217.
TEST_F(BitopTest, ByteSwaps) {
  Expect({
      {"return bitop.toggleendianness16(258), bitop.toggleendianness16(0x12340102)", "513 513"},
      {"return bitop.toggleendianness16(-1)", "65535"},
      {"return bitop.toggleendianness32(1), bitop.toggleendianness32(-2)", "16777216 -16777217"},
      {"return string.tohexstring(bitop.toggleendianness32(0x12345678))", "78563412"},
  });
}

}  // namespace
}  // namespace vantrel
