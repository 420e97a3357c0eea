/*
 * Checks when the stream sends, what it sends and what it leaves behind, by comparing the sizes of
 * the recorded blocks and the fill level. The tests share the one process-wide stream, so each
 * relies on the fixture to start from an empty buffer.
 */
#include "engine/stream/command_stream.h"

#include <string>
#include <vector>

#include "engine/stream/motion.h"
#include "engine/stream/stream_test_support.h"
#include "formats/command_builder.h"

namespace vantrel {
namespace {

using CommandStreamTest = StreamTest;

std::vector<size_t> BlockSizes(const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<size_t> sizes;
  for (const auto& block : blocks) sizes.push_back(block.size());
  return sizes;
}

TEST_F(CommandStreamTest, AnAppendSendsFirstOnlyFromTheThresholdOn) {
  struct Case {
    size_t waiting;
    std::vector<size_t> sent;
    int32_t fill_after;
  };
  // The layout A record has 4 bytes: 13,999 waiting bytes stay below the threshold and grow to
  // 14,003, while 14,000 are sent first and leave only the new 4.
  const Case cases[] = {{13999, {}, 14003}, {14000, {14000}, 4}, {14001, {14001}, 4}};
  std::vector<uint8_t> piece(14001, 0);
  CommandRecordBuffer record;
  size_t size = BuildLayoutA(&record, kCmdJobBegin, 0);
  for (const Case& c : cases) {
    // Run again for each case, since the bytes left by the one before would otherwise be sent with
    // the next.
    SetUp();
    GetCommandStream().Append(piece.data(), c.waiting);
    GetCommandStream().Append(record.bytes, size);
    EXPECT_EQ(BlockSizes(blocks()), c.sent) << c.waiting << " bytes waiting";
    EXPECT_EQ(GetCommandStream().fill(), c.fill_after) << c.waiting << " bytes waiting";
  }
}

TEST_F(CommandStreamTest, FlushWithNothingWaitingStillSendsAnEmptyBlock) {
  GetCommandStream().Flush();
  EXPECT_EQ(BlockSizes(blocks()), std::vector<size_t>{0});
}

TEST_F(CommandStreamTest, AppendAndFlushSendsTheRecordAtOnce) {
  CommandRecordBuffer record;
  // The builder call is an argument, so the record is filled before Append copies it.
  GetCommandStream().Append(record.bytes, BuildLayoutA(&record, kCmdJobBegin, 0));
  GetCommandStream().AppendAndFlush(record.bytes, BuildLayoutA(&record, kCmdJobEnd, 0));
  // One block of 4 + 4 bytes shows that the waiting record left together with the new one.
  EXPECT_EQ(BlockSizes(blocks()), std::vector<size_t>{8});
  EXPECT_EQ(GetCommandStream().fill(), 0);
}

std::vector<std::string>& SinkLog() {
  // A BlockSink is a plain function pointer, so the lambdas below cannot capture a log and reach
  // this one instead.
  static std::vector<std::string> log;
  return log;
}

TEST_F(CommandStreamTest, TheLoggingCopyGoesFirstAndAStopDropsBoth) {
  SinkLog().clear();
  GetCommandStream().SetLoggingSink(
      [](const uint8_t*, int32_t size) { SinkLog().push_back("log " + std::to_string(size)); });
  GetCommandStream().SetDeviceSink(
      [](const uint8_t*, int32_t size) { SinkLog().push_back("device " + std::to_string(size)); });
  MarkTo2D(10, 0);
  GetCommandStream().Flush();
  MarkTo2D(20, 0);
  context().StopRequested.store(true);
  // The 16 bytes of the second mark are dropped here, with neither sink called.
  GetCommandStream().Flush();
  MarkTo2D(30, 0);  // appends go on filling the buffer after a stop
  EXPECT_EQ(GetCommandStream().fill(), 16);
  GetCommandStream().Flush();
  // The stream outlives the test, so the sink must not stay installed for the next one.
  GetCommandStream().SetLoggingSink(nullptr);
  EXPECT_EQ(SinkLog(), (std::vector<std::string>{"log 16", "device 16"}));
  EXPECT_EQ(GetCommandStream().fill(), 0);
  EXPECT_EQ(context().DelayPatch, nullptr);
}

TEST_F(CommandStreamTest, DiscardDropsWithoutSending) {
  MarkTo2D(10, 0);
  GetCommandStream().Discard();
  EXPECT_EQ(GetCommandStream().fill(), 0);
  EXPECT_EQ(context().DelayPatch, nullptr);
  // Without this check, a Discard that flushed the buffer would pass as well.
  EXPECT_TRUE(blocks().empty());
}

}  // namespace
}  // namespace vantrel
