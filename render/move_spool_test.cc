#include "render/move_spool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantrel {
namespace {

using krxsim::HeadMove;
using krxsim::HeadWobble;
using krxsim::MoveKind;

bool Same(const HeadMove& a, const HeadMove& b) {
  return a.kind == b.kind && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 &&
         a.wobble == b.wobble && a.level == b.level;
}

std::vector<HeadMove> Replayed(MoveSpool* spool) {
  std::vector<HeadMove> moves;
  std::string error;
  EXPECT_TRUE(spool->Replay([&](const HeadMove& m) { moves.push_back(m); return true; }, &error))
      << error;
  return moves;
}

TEST(MoveSpoolTest, GivesBackWhatItKeeps) {
  // Starts that are not the previous end (a jump left out, a shifted head), wobble that comes
  // and goes, raster runs of changing darkness, negative and extreme coordinates, and a repeat
  // in either direction.
  const HeadWobble wobble{249, 6, 4};
  const HeadMove jump{MoveKind::kJump, 0, 0, -32768, 32767};
  const HeadMove kept[] = {
      {MoveKind::kMark, -32768, 32767, 100, -200},
      {MoveKind::kMark, 100, -200, 300, -200, wobble},
      {MoveKind::kRaster, 300, -200, 300, 400},
      {MoveKind::kRaster, 300, 400, 300, 500, {}, 90},  // a lighter run
      {MoveKind::kRaster, 300, 500, 300, 600, {}, 90},
      {MoveKind::kRaster, 300, 600, 300, 400},  // full darkness again
      {MoveKind::kDot, 300, 400, 300, 400},
      {MoveKind::kMark, 5, 5, 6, 6},  // starts elsewhere
      {MoveKind::kMark, 6, 6, 7, 7, HeadWobble{249, 6, 9}},
  };
  MoveSpool spool;
  std::string error;
  ASSERT_TRUE(spool.Open(&error)) << error;
  spool.Add(jump);
  for (const HeadMove& m : kept) spool.Add(m);
  spool.Add(HeadMove{MoveKind::kMark, -200, 100, 0, 0});  // a new one, then its repeats:
  spool.Add(HeadMove{MoveKind::kMark, 0, 0, -200, 100});      // the other way round
  spool.Add(HeadMove{MoveKind::kMark, -200, 100, 0, 0});      // the same way
  std::vector<HeadMove> moves = Replayed(&spool);
  ASSERT_EQ(moves.size(), std::size(kept) + 1);
  for (size_t i = 0; i < std::size(kept); ++i) EXPECT_TRUE(Same(moves[i], kept[i])) << i;
  EXPECT_TRUE(Same(moves.back(), HeadMove{MoveKind::kMark, -200, 100, 0, 0}));

  EXPECT_EQ(spool.jump_extent().min_x, -32768);
  EXPECT_EQ(spool.jump_extent().max_y, 32767);
  // The wobbled mark reaches its amplitude beyond its ends.
  EXPECT_EQ(spool.marked_extent().max_x, 300 + 249);
  EXPECT_EQ(spool.marked_extent().min_y, -200 - 249);
}

TEST(MoveSpoolTest, KeepsJumpsWhenAskedAndEveryWobbledMark) {
  MoveSpool spool;
  std::string error;
  ASSERT_TRUE(spool.Open(&error)) << error;
  spool.set_keep_jumps(true);
  spool.Add(HeadMove{MoveKind::kJump, 0, 0, 10, 10});
  spool.Add(HeadMove{MoveKind::kMark, 10, 10, 20, 10});
  std::vector<HeadMove> moves = Replayed(&spool);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].kind, MoveKind::kJump);
  // A wobbled mark is kept each time: its circles go on from where the last one ended.
  MoveSpool wobbled;
  ASSERT_TRUE(wobbled.Open(&error)) << error;
  for (int i = 0; i < 3; ++i) wobbled.Add(HeadMove{MoveKind::kMark, 0, 0, 0, 0, {5, 6, 7}});
  EXPECT_EQ(Replayed(&wobbled).size(), 3u);
}

TEST(MoveSpoolTest, AFollowerReadsTheMovesWhileTheyAreAdded) {
  // Enough distinct moves for many of the spool's blocks; the follower starts before the first
  // and must see each one once, in order, and return only after Close.
  constexpr int kMoves = 40000;
  auto nth = [](int i) {
    return HeadMove{MoveKind::kMark, int16_t(i % 200), int16_t(i / 200), int16_t(i % 200 + 1),
                    int16_t(i / 200)};
  };
  MoveSpool spool;
  std::string error;
  ASSERT_TRUE(spool.Open(&error)) << error;
  std::vector<HeadMove> followed;
  bool ok = false;
  std::thread follower([&] {
    ok = spool.Follow([&](const HeadMove& m) { followed.push_back(m); return true; }, &error);
  });
  for (int i = 0; i < kMoves; ++i) spool.Add(nth(i));
  spool.Close();
  follower.join();
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(followed.size(), size_t(kMoves));
  for (int i = 0; i < kMoves; ++i) ASSERT_TRUE(Same(followed[size_t(i)], nth(i))) << i;
  EXPECT_EQ(Replayed(&spool).size(), size_t(kMoves));  // and a replay after it sees them all
}

}  // namespace
}  // namespace vantrel
