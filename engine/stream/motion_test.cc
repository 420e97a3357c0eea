/*
 * Runs the jump and mark emitters on a command stream and checks raw bytes, decoded records and
 * JobContext fields against worked values. State carries over from call to call within a test
 * (current position, PreviousWasMark, DelayPatch), so the order of the moves is part of what is
 * expected. The numbers rest on the fixture's start: position at the origin, one user unit per
 * bit, jump and mark delays of 100, a polygon delay of 50 and FirstMove clear. The integer root,
 * the clipping and the unit scaling are also tested directly, without a move.
 */
#include "engine/stream/motion.h"

#include <array>
#include <limits>
#include <vector>

#include "engine/stream/coordinates.h"
#include "engine/stream/laser_timing.h"
#include "engine/stream/move_length.h"
#include "engine/stream/stream_test_support.h"
#include "formats/command_builder.h"

namespace vantrel {
namespace {

using MotionTest = StreamTest;

TEST_F(MotionTest, MarkLengthComesFromTheHalvedCoordinates) {
  MarkTo2D(3, 4);
  const CommandStream& stream = GetCommandStream();
  std::vector<uint8_t> bytes(stream.data(), stream.data() + stream.fill());
  // Length 2 x isqrt(1 + 4) = 4, not 5; delay MarkDelay 100; zero field 0.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x03, 0xB0, 3, 0, 4, 0, 0, 0, 4, 0, 0, 0, 100, 0, 0, 0}));
}

TEST(IntegerSqrtTest, RoundsDownAndKeepsTheWrapAroundCorrection) {
  struct Case {
    uint32_t n, root;
  };
  // Above 2^28 the correction compares 16 r^2 with 4 n after both wrapped in 32 bits.
  const Case cases[] = {{0, 0},         {1, 1},          {5, 2},          {24, 4},
                        {25, 5},        {0x0FFFFFFF, 16383}, {0x10000000, 16385},
                        {0x3FFFFFFF, 32768}, {0x40000000, 32768}, {0xFFFE0001, 65536},
                        {0xFFFFFFFF, 65536}};
  // The wrap-around cases are deliberately not the true floor: 0x10000000 is 16384 squared, yet
  // 16385 is expected, and 0x3FFFFFFF gives 32768 instead of 32767. An exact root in its place
  // would change the lengths sent for long moves.
  for (const Case& c : cases) EXPECT_EQ(IntegerSqrt(c.n), c.root) << "n = " << c.n;
  // Below 2^28 the result is the plain floor; the roots next to every square show it.
  for (uint32_t k = 1; k < 16384; ++k) {
    ASSERT_EQ(IntegerSqrt(k * k - 1), k - 1) << "k = " << k;
    ASSERT_EQ(IntegerSqrt(k * k), k) << "k = " << k;
    // k * k + 2 * k is one less than the next square, so it is the largest n with root k. At k =
    // 16383 it is 2^28 - 1, the end of the plain range.
    ASSERT_EQ(IntegerSqrt(k * k + 2 * k), k) << "k = " << k;
  }
}

TEST_F(MotionTest, FirstJumpOfAJobIsSentWithLengthZeroEvenInPlace) {
  context().FirstMove = true;
  JumpTo2D(0, 0);
  JumpTo2D(0, 0);  // in place and no longer the first: nothing
  // Halved to (3, 4), squared sum 25, root 5, doubled to the length 10.
  JumpTo2D(6, 8);
  MarkTo2D(6, 8);  // zero length: dropped
  EXPECT_EQ(Describe(Waiting()), (std::vector<std::string>{
                                     "CmdJump x=0 y=0 z=0 length=0 delay=100",
                                     "CmdJump x=6 y=8 z=0 length=10 delay=100",
                                 }));
  EXPECT_FALSE(context().FirstMove);
  // The dropped mark returns before it stores anything, so the flag is still the one the last jump
  // left.
  EXPECT_FALSE(context().PreviousWasMark);
}

TEST_F(MotionTest, TargetsBeyondTheRangeAreClippedAlongTheLineFromTheCurrentPosition) {
  struct Case {
    int16_t from_x, from_y;
    float to_x, to_y;
    int16_t x, y;
  };
  // Second case: x may cover 2767 of its 10000 bits, so y gets 1000 + 0.2767 x 2000 = 1553. Last
  // case: holding x at 32767 leaves y at 65534, still outside; holding y at 32767 then halves x to
  // 16383.
  const Case cases[] = {
      {0, 0, 40000, 8000, 32767, 6553},
      {30000, 1000, 40000, 3000, 32767, 1553},  // anchored at the current position
      {0, 0, -40000, -8000, -32768, -6553},     // truncated toward zero
      {0, 0, 8000, -40000, 6553, -32768},
      {0, 0, 40000, 80000, 16383, 32767},  // x first, then y still beyond
  };
  for (const Case& c : cases) {
    context().CurrentX = c.from_x;
    context().CurrentY = c.from_y;
    BitsPoint p = ToBits2D(c.to_x, c.to_y);
    EXPECT_EQ(p.X, c.x) << c.to_x << ", " << c.to_y;
    EXPECT_EQ(p.Y, c.y) << c.to_x << ", " << c.to_y;
  }
  EXPECT_EQ(ToBitsZ(40000), 32767);
  EXPECT_EQ(ToBitsZ(-40000), -32768);
  // Far beyond the 32-bit integer range too, so the limit has to apply before any conversion to an
  // integer.
  EXPECT_EQ(ToBitsZ(1e30f), 32767);
}

TEST_F(MotionTest, UnitsScaleEachRowByItsAxis) {
  struct Case {
    uint32_t units;
    float unit_scale, x, y;
  };
  // UnitScale is the mean of the x and y calibrations, (500 + 400) / 2 = 450 per millimetre, while
  // the points use their own axis. Inches multiply each by 25.4: 500 becomes 12700.
  const Case cases[] = {
      {kUnitsBits, 1, 1, 1},
      {kUnitsMillimetres, 450, 500, 400},
      {kUnitsInches, 11430, 12700, 10160},
      {7, 1, 1, 1},  // unknown units count as bits
  };
  SetCalibration(500, 400, 300);
  for (const Case& c : cases) {
    SetUnits(c.units);
    EXPECT_FLOAT_EQ(context().UnitScale, c.unit_scale) << "units " << c.units;
    BitsPoint p = ToBits3D(1, 1, 1);
    EXPECT_EQ(p.X, c.x) << "units " << c.units;
    EXPECT_EQ(p.Y, c.y) << "units " << c.units;
  }
  SetUnits(kUnitsMillimetres);
  EXPECT_EQ(ToBitsZ(2), 600);
  EXPECT_FLOAT_EQ(UnitsToBits(2), 900);
  EXPECT_FLOAT_EQ(BitsToUnits(900), 2);
}

TEST_F(MotionTest, CornerDelayFollowsTheAngleWithTheVariablePolygonDelay) {
  struct Case {
    const char* corner;
    bool variable;
    float next_x, next_y;
    uint16_t delay;
  };
  // The first mark runs 1000 bits along +x. Straight on the cosine is 1 and the delay 50 x |1 - 1|
  // = 0; at the right angle it is 0, giving 50; for the reversal it is -1, giving 50 x 2 = 100.
  const Case cases[] = {
      {"straight on", true, 2000, 0, 0},     {"straight on", false, 2000, 0, 50},
      {"right angle", true, 1000, 1000, 50}, {"reversal", true, 0, 0, 100},
      {"reversal", false, 0, 0, 50},
  };
  for (const Case& c : cases) {
    SetUp();
    SetVariablePolygonDelay(c.variable);
    // Already the current position and not a first move, so it sends nothing; hence two records
    // below, not three.
    JumpTo2D(0, 0);
    MarkTo2D(1000, 0);
    MarkTo2D(c.next_x, c.next_y);
    std::vector<CommandRecord> records = Waiting();
    ASSERT_EQ(records.size(), 2u) << c.corner;
    EXPECT_EQ(records[0].delay, c.delay) << c.corner << (c.variable ? " (variable)" : "");
    // No mark follows the last one, so nothing rewrites its MarkDelay.
    EXPECT_EQ(records[1].delay, 100) << c.corner;
  }
}

TEST_F(MotionTest, AJumpBetweenMarksLeavesTheMarkDelay) {
  MarkTo2D(1000, 0);
  JumpTo2D(2000, 0);
  MarkTo2D(3000, 0);
  std::vector<CommandRecord> records = Waiting();
  ASSERT_EQ(records.size(), 3u);
  // The jump clears PreviousWasMark, which keeps the second mark from writing a corner delay here.
  EXPECT_EQ(records[0].delay, 100);
}

TEST_F(MotionTest, TheDelayRewriteNeverReachesAMarkThatHasLeft) {
  MarkTo2D(1000, 0);
  GetCommandStream().Flush();
  // EmitMark tests this pointer as well as PreviousWasMark; null is enough to make it skip the
  // rewrite.
  EXPECT_EQ(context().DelayPatch, nullptr);
  // Two speed records take the place the sent mark had; a stale patch would land in the second.
  SetMarkSpeedPair(10, 300);
  SetMarkSpeedPair(10, 299);
  MarkTo2D(1000, 1000);
  ASSERT_EQ(blocks().size(), 1u);
  EXPECT_EQ(Describe(SentThenWaiting()), (std::vector<std::string>{
                                             "CmdMark x=1000 y=0 z=0 length=1000 delay=100",
                                             "CmdMarkSpeed value1=10 value2=300",
                                             "CmdMarkSpeed value1=10 value2=299",
                                             "CmdMark x=1000 y=1000 z=0 length=1000 delay=100",
                                         }));
}

TEST_F(MotionTest, MoveZJumpsAlongZAloneAnd3DMovesCarryZ) {
  MoveZ(5);
  MoveZ(5);
  JumpTo3D(10, 0, 5);
  // y moves 5 halved bits and z, from 2 to -3 when halved rounding down, another 5: 25 + 25 = 50,
  // root 7, length 14.
  MarkTo3D(10, 10, -5);
  EXPECT_EQ(Describe(Waiting()), (std::vector<std::string>{
                                     "CmdJump x=0 y=0 z=5 length=0 delay=100",
                                     "CmdJump x=10 y=0 z=5 length=10 delay=100",
                                     "CmdMark x=10 y=10 z=-5 length=14 delay=100",
                                 }));
  EXPECT_EQ(context().SegmentStartZ, 5);
  EXPECT_EQ(context().CurrentZ, -5);
}

// JumpAndMarkTo2D builds the common line at once; whatever the line, it must leave the records
// and the state that JumpTo2D and MarkTo2D leave one after the other.
TEST_F(MotionTest, ALineInOneCallIsTheJumpAndTheMarkOneAfterTheOther) {
  struct State {
    std::vector<uint8_t> bytes;
    int16_t x, y, z, start_x, start_y;
    uint32_t last_length;
    bool previous_was_mark, design_apart, first_move;
    ptrdiff_t patch;
    bool operator==(const State&) const = default;
  };
  auto state = [&] {
    const CommandStream& s = GetCommandStream();
    const JobContext& c = context();
    // DelayPatch is compared as an offset into the buffer, with -1 for null, so that the two runs
    // agree wherever the buffer lies.
    return State{std::vector<uint8_t>(s.data(), s.data() + s.fill()), c.CurrentX, c.CurrentY,
                 c.CurrentZ, c.SegmentStartX, c.SegmentStartY, c.LastMarkLength,
                 c.PreviousWasMark, c.DesignApart, c.FirstMove,
                 c.DelayPatch == nullptr ? -1 : c.DelayPatch - s.data()};
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Lines that take each branch: plain ones, a jump that stays, a mark of no length, moves
  // over 8,192 bits, ends on and beyond the edge, not finite, and the first move of a job.
  std::vector<std::array<float, 4>> lines = {
      {0, 0, 100, 7},         {100, 7, 300, -20},      {5, 5, 5.5f, 5.9f},
      {-20000, 0, 20000, 3},  {32767.9f, 0, -32768.9f, 1}, {32768, 0, 0, 0},
      {0, -32769, 10, 10},    {10, 10, inf, 0},        {0.5f, -0.7f, 1e9f, -1e9f},
      {-1.5f, 2.5f, -3.25f, 4.75f}, {1, 1, 2, 2},     {2, 2, 2, 2}};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The signed cast lets the subtraction go below zero. Results run from -32000 to 31999.2 in
    // steps of 0.8, inside the field until a transform moves them.
    return static_cast<float>(static_cast<int32_t>(seed >> 8) % 80000 - 40000) / 1.25f;
  };
  // Enough to pass the send threshold more than once.
  for (int i = 0; i < 2500; ++i) lines.push_back({next(), next(), next(), next()});
  // The third is a rotation (0.8² + 0.6² = 1) with an offset; the last doubles and mirrors x, so
  // an x of 20000 lands at -40000, off the field.
  struct Transform {
    float m00, m01, m10, m11, tx, ty;
    uint32_t units;
  } transforms[] = {{1, 0, 0, 1, 0, 0, kUnitsBits},
                    {1, 0, 0, 1, 0.25f, -3.5f, kUnitsBits},
                    {0.8f, -0.6f, 0.6f, 0.8f, 100, 50, kUnitsBits},
                    {-2, 0, 0, 0.5f, 0, 0, kUnitsBits}};
  for (const Transform& t : transforms) {
    for (bool first : {true, false}) {
      auto run = [&](bool at_once) {
        SetUp();
        JobContext& c = context();
        c.M00 = t.m00, c.M01 = t.m01, c.M10 = t.m10, c.M11 = t.m11;
        c.TranslateX = t.tx, c.TranslateY = t.ty;
        // Comes after the matrix fields because the emitters read MatrixA to MatrixF, not M00 to
        // M11.
        SetUnits(t.units);
        c.FirstMove = first;
        // Matters where a line starts at the previous one's end, as the second does at (100, 7):
        // the jump stays, PreviousWasMark holds and the mark rewrites the corner delay.
        SetVariablePolygonDelay(true);
        std::vector<State> states;
        for (const auto& l : lines) {
          if (at_once) {
            JumpAndMarkTo2D(c, l[0], l[1], l[2], l[3]);
          } else {
            JumpTo2D(c, l[0], l[1]);
            MarkTo2D(c, l[2], l[3]);
          }
          states.push_back(state());
        }
        // One more State carries the bytes already sent, which the snapshots of the buffer no
        // longer show.
        states.push_back({});
        for (const auto& block : blocks()) {
          states.back().bytes.insert(states.back().bytes.end(), block.begin(), block.end());
        }
        return states;
      };
      std::vector<State> apart = run(false), at_once = run(true);
      ASSERT_EQ(apart.size(), at_once.size());
      // Guards the comparison itself: without sent blocks, the runs could match and never have
      // crossed a send.
      EXPECT_GT(apart.back().bytes.size(), 14000u);  // the blocks sent
      for (size_t i = 0; i < apart.size(); ++i) {
        ASSERT_TRUE(apart[i] == at_once[i])
            << "line " << i << " (" << lines[i][0] << ", " << lines[i][1] << ", " << lines[i][2]
            << ", " << lines[i][3] << "), transform " << (&t - transforms) << ", first " << first;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
