/*
 * Checks the record builders against literal bytes, and the decoder against streams made with
 * those builders. The fixed-size layouts are first compared with bytes written out by hand, so the
 * later tests can use the builders for their input without both sides merely agreeing on the same
 * mistake. A good stream must decode to its end, in order. A bad stream is one good record
 * followed by one defect, which must stop the decoding at the second record.
 */
#include <cstring>
#include <vector>

#include "formats/command_builder.h"
#include "formats/command_decoder.h"
#include "gtest/gtest.h"

namespace vantrel {
namespace {

// Copies just the `size` bytes the builder reported, so comparing the result with an expected
// vector checks the returned size along with the content.
std::vector<uint8_t> Bytes(const CommandRecordBuffer& record, size_t size) {
  return std::vector<uint8_t>(record.bytes, record.bytes + size);
}

// Builders fill a buffer that starts dirty, so a zero field left unset shows up.
CommandRecordBuffer Dirty() {
  CommandRecordBuffer record;
  std::memset(record.bytes, 0xEE, sizeof record.bytes);
  return record;
}

// Expected bytes are listed low byte first: 300 is 0x012C and appears as 2C 01, and -3 is 0xFFFD
// and appears as FD FF. The period 0x10000 in E has a bit above the low 16, so it would show a
// value3 cut to 16 bits.
TEST(CommandBuilderTest, EveryLayoutHasItsSizeAndLittleEndianFields) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; their
    // arguments stand in their bodies.
    size_t (*build)(CommandRecordBuffer*);
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"A", [](CommandRecordBuffer* r) { return BuildLayoutA(r, kCmdLaserPower, 0x00FF); },
       {0x02, 0x11, 0xFF, 0x00}},
      {"B", [](CommandRecordBuffer* r) { return BuildLayoutB(r, kCmdDwell, 0, 0x01020304); },
       {0x01, 0x30, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01}},
      {"D", [](CommandRecordBuffer* r) { return BuildLayoutD(r, kCmdMarkSpeed, 10, 300); },
       {0x00, 0x41, 10, 0x00, 0x2C, 0x01, 0x00, 0x00}},
      {"E",
       [](CommandRecordBuffer* r) { return BuildLayoutE(r, kCmdLaserPulse, 2, 6, 0x10000); },
       {0x16, 0x91, 2, 0, 6, 0, 0, 0, 0, 0, 1, 0}},
      {"F",
       [](CommandRecordBuffer* r) { return BuildLayoutF(r, kCmdMotfResetJump, -1, 2, -3, 7); },
       {0x0E, 0x71, 0xFF, 0xFF, 2, 0, 0xFD, 0xFF, 7, 0, 0, 0}},
      {"M",
       [](CommandRecordBuffer* r) { return BuildLayoutM(r, kCmdMark, 3, 4, -32768, 4, 100); },
       {0x03, 0xB0, 3, 0, 4, 0, 0x00, 0x80, 4, 0, 0, 0, 100, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CommandRecordBuffer record = Dirty();
    size_t size = c.build(&record);
    EXPECT_EQ(Bytes(record, size), c.expected) << "layout " << c.name;
  }
}

TEST(CommandBuilderTest, NegativeLaserOnDelayTravelsAsTwosComplement) {
  CommandRecordBuffer record = Dirty();
  // -2 converts to 0xFFFE. The decoder keeps that in the unsigned `value`, and signed_value()
  // turns it back into -2, so both readings are checked below.
  size_t size = BuildLayoutA(&record, kCmdLaserOnDelay, static_cast<uint16_t>(int16_t{-2}));
  ASSERT_EQ(size, 4u);
  DecodedCommands decoded = DecodeCommands(record.bytes, size);
  ASSERT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.error;
  ASSERT_EQ(decoded.records.size(), 1u);
  EXPECT_EQ(decoded.records[0].value, 0xFFFE);
  EXPECT_EQ(decoded.records[0].signed_value(), -2);
}

// Joins records with nothing between them, as the format requires: each code decides where the
// next record begins. AddRaw takes payloads and heads that are not held in a CommandRecordBuffer.
class StreamBytes {
 public:
  void Add(const CommandRecordBuffer& record, size_t size) {
    bytes_.insert(bytes_.end(), record.bytes, record.bytes + size);
  }
  void AddRaw(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

TEST(CommandDecoderTest, DecodesEveryLayoutInOrder) {
  StreamBytes stream;
  CommandRecordBuffer r;
  // Reusing `r` works because Add takes it by reference and its arguments are complete before its
  // body runs: the builder has filled the buffer by the time the bytes are copied.
  stream.Add(r, BuildLayoutA(&r, kCmdJobBegin, 0));
  stream.Add(r, BuildLayoutM(&r, kCmdJump, -5, 6, 7, 0, 100));
  stream.Add(r, BuildLayoutD(&r, kCmdDigitalOut, 3, 1));
  stream.Add(r, BuildLayoutE(&r, kCmdLaserPulse, 1, 6, 12));
  stream.Add(r, BuildLayoutF(&r, kCmdMotfResetJump, 1, 2, 3, 9));
  stream.Add(r, BuildLayoutB(&r, kCmdWaitForEvent, 16, 0));
  uint16_t samples[kWobbleSampleCount];
  // The samples grow up to 255 * 3 = 765, which needs more than one byte, so a reader that dropped
  // the high bytes would fail the check on sample 255.
  for (size_t i = 0; i < kWobbleSampleCount; ++i) samples[i] = static_cast<uint16_t>(i * 3);
  uint8_t sample_bytes[kWobbleSampleBytes];
  EncodeWobbleSamples(sample_bytes, samples);
  // The samples must follow this head directly, because the decoder takes the next 512 bytes as
  // samples whatever they are.
  stream.Add(r, BuildLayoutA(&r, kCmdWobbleShape, 42));
  stream.AddRaw(sample_bytes, sizeof sample_bytes);
  uint8_t raster[kRasterHeadSize + 8];
  // The last argument counts 32-bit words: 2 words are the 8 bytes filled in below. A larger count
  // would make the record truncated, a smaller one would leave bytes to be read as another record.
  BuildRasterLineHead(raster, 10, 20, 0, 14, 100, 0x4000, 2);
  for (size_t i = 0; i < 8; ++i) raster[kRasterHeadSize + i] = static_cast<uint8_t>(i + 1);
  stream.AddRaw(raster, sizeof raster);

  DecodedCommands decoded = DecodeCommands(stream.bytes().data(), stream.bytes().size());
  ASSERT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.error;
  ASSERT_EQ(decoded.records.size(), 8u);
  const std::vector<CommandRecord>& rec = decoded.records;
  EXPECT_EQ(rec[0].code, kCmdJobBegin);
  EXPECT_EQ(DescribeCommand(rec[1]), "CmdJump x=-5 y=6 z=7 length=0 delay=100");
  EXPECT_EQ(rec[1].offset, 4u);
  EXPECT_EQ(DescribeCommand(rec[2]), "CmdDigitalOut value1=3 value2=1");
  EXPECT_EQ(DescribeCommand(rec[3]), "CmdLaserPulse value1=1 value2=6 value3=12");
  EXPECT_EQ(DescribeCommand(rec[4]), "CmdMotfResetJump x=1 y=2 z=3 value=9");
  EXPECT_EQ(DescribeCommand(rec[5]), "CmdWaitForEvent value1=16 value2=0");
  EXPECT_EQ(rec[6].value, 42);
  EXPECT_EQ(rec[6].size, 4u + kWobbleSampleBytes);
  ASSERT_EQ(rec[6].samples.size(), kWobbleSampleCount);
  EXPECT_EQ(rec[6].samples[255], 765);
  EXPECT_EQ(rec[7].code, kCmdRasterLine);
  EXPECT_EQ(rec[7].mode, 0x4000);
  EXPECT_EQ(rec[7].payload, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CommandDecoderTest, StopsOnBadRecordsWithoutMovingOrMisreading) {
  CommandRecordBuffer r;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeStatus status;
    const char* error;
  };
  std::vector<uint8_t> job_begin = Bytes(r, BuildLayoutA(&r, kCmdJobBegin, 0));
  std::vector<uint8_t> mark = Bytes(r, BuildLayoutM(&r, kCmdMark, 1, 1, 0, 2, 100));
  std::vector<uint8_t> speed = Bytes(r, BuildLayoutD(&r, kCmdMarkSpeed, 10, 30));
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> bad_zero = speed;
  // Byte 7 is the high half of the zero field at offset 6, so a check of the low byte alone would
  // miss it.
  bad_zero[7] = 1;
  std::vector<uint8_t> short_mark(mark.begin(), mark.begin() + 12);
  std::vector<uint8_t> wobble_head = Bytes(r, BuildLayoutA(&r, kCmdWobbleShape, 1));
  std::vector<uint8_t> raster(kRasterHeadSize + 4);
  // 0x40000000 words are 4294967296 bytes, and the head makes 4294967316. In 32-bit arithmetic the
  // product would wrap to 0, and the record would seem to need 20 bytes and fit in the 24 present.
  BuildRasterLineHead(raster.data(), 0, 0, 0, 0, 0, 0, 0x40000000);
  const Case cases[] = {
      {"unknown code", cat(job_begin, {0x99, 0x99, 0, 0}), DecodeStatus::kUnknownCode,
       "unknown command code 0x9999 at offset 4"},
      {"cut mark", cat(job_begin, short_mark), DecodeStatus::kTruncated,
       "truncated CmdMark at offset 4: needs 16 bytes, 12 left"},
      {"one stray byte", cat(job_begin, {0x41}), DecodeStatus::kTruncated,
       "truncated record at offset 4: 1 byte(s) left, no whole code"},
      {"wobble samples missing", cat(job_begin, wobble_head), DecodeStatus::kTruncated,
       "truncated CmdWobbleShape at offset 4: needs 516 bytes, 4 left"},
      {"raster words beyond the data", cat(job_begin, raster), DecodeStatus::kTruncated,
       "truncated CmdRasterLine at offset 4: needs 4294967316 bytes, 24 left"},
      {"zero field set", cat(job_begin, bad_zero), DecodeStatus::kNonZeroField,
       "CmdMarkSpeed at offset 4: its zero field is not zero"},
  };
  for (const Case& c : cases) {
    CommandDecoder decoder(c.bytes.data(), c.bytes.size());
    CommandRecord record;
    ASSERT_EQ(decoder.Next(&record), DecodeStatus::kRecord) << c.name;
    // The same `record` is passed again on purpose: the check of its code below shows that a
    // failed Next leaves the earlier result in place.
    EXPECT_EQ(decoder.Next(&record), c.status) << c.name;
    EXPECT_EQ(decoder.error(), c.error) << c.name;
    EXPECT_EQ(decoder.offset(), 4u) << c.name;
    EXPECT_EQ(record.code, kCmdJobBegin) << c.name << ": the bad record was not stored";
    // The whole-stream function must stop with the same status and still return the one good
    // record before the defect.
    DecodedCommands all = DecodeCommands(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(all.status, c.status) << c.name;
    EXPECT_EQ(all.records.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace vantrel
