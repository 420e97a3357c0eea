#include "driver/virtual_scan_head.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>

#include "formats/command_builder.h"

namespace krxsim {
namespace {

using namespace vantrel;

// A stream written record by record with the engine's builders.
class StreamWriter {
 public:
  // The builder encodes into buffer_ and returns the record's size. That argument is evaluated
  // before Put's body runs, so Put finds the finished bytes. Returning the writer lets records be
  // chained in stream order.
  StreamWriter& A(uint16_t code, uint16_t value = 0) {
    return Put(BuildLayoutA(&buffer_, code, value));
  }
  StreamWriter& B(uint16_t code, uint16_t v1, uint32_t v2) {
    return Put(BuildLayoutB(&buffer_, code, v1, v2));
  }
  StreamWriter& D(uint16_t code, uint16_t v1, uint16_t v2) {
    return Put(BuildLayoutD(&buffer_, code, v1, v2));
  }
  StreamWriter& E(uint16_t code, uint16_t v1, uint32_t v2, uint32_t v3) {
    return Put(BuildLayoutE(&buffer_, code, v1, v2, v3));
  }
  StreamWriter& F(uint16_t code, int16_t x, int16_t y, uint16_t delay) {
    return Put(BuildLayoutF(&buffer_, code, x, y, 0, delay));
  }
  // The two zeros between y and the delay stay fixed, so a z other than 0 in a report must come
  // from the transform.
  StreamWriter& M(uint16_t code, int16_t x, int16_t y, uint16_t delay) {
    return Put(BuildLayoutM(&buffer_, code, x, y, 0, 0, delay));
  }
  // CmdWobbleShape and its samples: sample i is amplitude * sin(i * pi / 512).
  StreamWriter& WobbleShape(uint16_t phase_step, uint16_t amplitude) {
    // The record's head goes through buffer_, but the samples must follow it directly in the
    // stream, so they are appended to bytes_ without Put.
    Put(BuildLayoutA(&buffer_, kCmdWobbleShape, phase_step));
    uint16_t samples[kWobbleSampleCount];
    for (size_t i = 0; i < kWobbleSampleCount; ++i) {
      // The conversion drops the fraction. With amplitude 250 the last sample falls just short of
      // 250 and becomes 249, the amplitude that HandsEveryMoveOnAsItIsMade expects.
      samples[i] = uint16_t(amplitude * std::sin(double(i) * M_PI / 512));
    }
    uint8_t bytes[kWobbleSampleBytes];
    EncodeWobbleSamples(bytes, samples);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof(bytes));
    return *this;
  }
  // A CmdRasterLine to (x, 0) of length bits in sample format `format`, with its samples.
  StreamWriter& RasterLine(int16_t x, uint32_t length, unsigned format,
                           std::vector<uint8_t> samples) {
    // Pads with zeros to a multiple of four, since the head counts the samples in 4-byte words: 7
    // samples give (7 + 3) / 4 * 4 = 8 bytes, or 2 words. The vector is passed by value, so the
    // caller's copy keeps its length.
    samples.resize((samples.size() + 3) / 4 * 4);
    uint8_t head[kRasterHeadSize];
    // The format sits in the top two bits of its 16-bit field: format 1 becomes 0x4000 and format
    // 2 becomes 0x8000.
    BuildRasterLineHead(head, x, 0, 0, length, 0, uint16_t(format << 14),
                        uint32_t(samples.size() / 4));
    bytes_.insert(bytes_.end(), head, head + sizeof(head));
    bytes_.insert(bytes_.end(), samples.begin(), samples.end());
    return *this;
  }
  // Bypasses the builders, so a stream can hold unknown codes, cut records and fields they would
  // not write.
  StreamWriter& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  // Copies the record out at once, because the next builder call reuses buffer_.
  StreamWriter& Put(size_t size) {
    bytes_.insert(bytes_.end(), buffer_.bytes, buffer_.bytes + size);
    return *this;
  }
  CommandRecordBuffer buffer_;
  std::vector<uint8_t> bytes_;
};

// GoogleTest constructs a new fixture for each test, so registers, events and transform start out
// clear. Heads made within one test share them, and what an earlier head wrote is still there for
// the next.
class VirtualScanHeadTest : public ::testing::Test {
 protected:
  VirtualScanHeadTest() : registers_(std::make_shared<LocalPeripherals>()) {}

  std::unique_ptr<VirtualScanHead> MakeHead(std::chrono::milliseconds timeout =
                                                std::chrono::milliseconds(3000),
                                            std::optional<Conveyor> conveyor = std::nullopt) {
    // keep_moves stays at its default of true, so Moves() works on heads made here; tests that
    // want on_move build their own settings.
    HeadSettings settings;
    settings.input_wait_timeout = timeout;
    settings.conveyor = std::move(conveyor);
    settings.keep_bytes = true;
    return std::make_unique<VirtualScanHead>(registers_, settings);
  }

  // Feeds the stream in segments of `segment` bytes, as the driver hands them on.
  HeadReport Run(VirtualScanHead& head, const std::vector<uint8_t>& bytes, size_t segment = 64) {
    // A segment size of 0 would never advance, so callers must pass at least 1. An empty stream
    // skips the loop and goes straight to Finish.
    for (size_t at = 0; at < bytes.size(); at += segment) {
      // The last segment takes what is left: 150 bytes in segments of 64 arrive as 64, 64 and 22.
      size_t n = std::min(segment, bytes.size() - at);
      head.Consume(std::span<const uint8_t>(bytes.data() + at, n));
    }
    // A record cut off at the end becomes an error here, because until then the head may still
    // expect the rest of it. The report must therefore be taken afterwards.
    head.Finish();
    return head.Report();
  }

  std::shared_ptr<LocalPeripherals> registers_;
};

TEST_F(VirtualScanHeadTest, TimeModelOfSimpleMoves) {
  struct Case {
    const char* name;
    StreamWriter stream;
    double time_us;
    double marked, jumped;
  };
  Case cases[] = {
      // 3-4-5 jump at 2 bits per 4 microseconds: 5 * 4 / 2 = 10, plus the delay 100.
      {"jump", StreamWriter().D(kCmdJumpSpeed, 4, 2).M(kCmdJump, 3, 4, 100), 110, 0, 5},
      // The mark speed is its own: 1 bit per microsecond for 10 bits, delay 7.
      {"mark after jump",
       StreamWriter().D(kCmdJumpSpeed, 1, 10).D(kCmdMarkSpeed, 1, 1).M(kCmdJump, 0, 10, 0)
           .M(kCmdMark, 10, 10, 7),
       1 + 10 + 7, 10, 10},
      // Without a speed a move takes only its delay.
      {"no speed", StreamWriter().M(kCmdMark, 300, 400, 20), 20, 500, 0},
      {"zero step", StreamWriter().D(kCmdMarkSpeed, 5, 0).M(kCmdMark, 300, 400, 20), 20, 500,
       0},
      {"dwell and wait", StreamWriter().B(kCmdDwell, 0, 250).B(kCmdWait, 0, 1000), 1250, 0, 0},
      // Laser timing shifts the laser, not the job.
      {"laser delays add nothing",
       StreamWriter().A(kCmdLaserOnDelay, uint16_t(-20)).A(kCmdLaserOffDelay, 90)
           .A(kCmdLaserPipelineDelay, 5).E(kCmdLaserPulse, 1, 6, 12),
       0, 0, 0},
  };
  for (Case& c : cases) {
    auto head = MakeHead();
    HeadReport report = Run(*head, c.stream.Bytes());
    EXPECT_EQ(report.error, "") << c.name;
    // A mark without a mark speed has no time: said once, as the estimate is then too short.
    bool unspeeded = std::string(c.name) == "no speed" || std::string(c.name) == "zero step";
    EXPECT_EQ(report.warnings.size(), unspeeded ? 1u : 0u) << c.name;
    if (unspeeded && !report.warnings.empty()) {
      EXPECT_NE(report.warnings[0].find("no mark speed set"), std::string::npos) << c.name;
    }
    EXPECT_DOUBLE_EQ(report.time_us, c.time_us) << c.name;
    EXPECT_DOUBLE_EQ(report.marked_bits, c.marked) << c.name;
    EXPECT_DOUBLE_EQ(report.jump_bits, c.jumped) << c.name;
  }
}

TEST_F(VirtualScanHeadTest, KeepsLaserStateAndMoves) {
  StreamWriter s;
  // Negative delays travel as their 16-bit pattern: -5 is sent as 65531 and must be reported as -5
  // again.
  s.A(kCmdJobBegin).A(kCmdJobSignal, 1).A(kCmdJobMode, 0).A(kCmdLaserPower, 128)
      .A(kCmdLaserOnDelay, uint16_t(-5)).E(kCmdLaserPulse, 2, 4, 10).A(kCmdWobbleEnable, 1)
      .M(kCmdJump, 10, 20, 0).M(kCmdMark, 30, 20, 0).B(kCmdDwell, 0, 5).A(kCmdJobSignal, 0)
      .A(kCmdJobEnd);
  auto head = MakeHead();
  HeadReport r = Run(*head, s.Bytes(), 7);  // segments cut records apart
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.job_begun);
  EXPECT_TRUE(r.job_ended);
  EXPECT_EQ(r.job_signal, 0);
  EXPECT_EQ(r.laser_power, 128);
  EXPECT_EQ(r.laser_on_delay, -5);
  // Pulse channels count from 1 in the record and from 0 in the report, so channel 2 is pulses[1].
  EXPECT_EQ(r.pulses[1].on_ticks, 4u);
  EXPECT_EQ(r.pulses[1].period_ticks, 10u);
  EXPECT_TRUE(r.wobble_enabled);
  EXPECT_EQ(r.x, 30);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.records, 12u);
  EXPECT_EQ(r.record_counts["CmdJobSignal"], 2u);
  // The dot comes from CmdDwell, which also makes the third move below.
  EXPECT_EQ(r.dots, 1u);
  EXPECT_EQ(r.bytes, s.Bytes().size());
  EXPECT_EQ(head->ReceivedBytes(), s.Bytes());
  std::vector<HeadMove> moves = head->Moves();
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0].kind, MoveKind::kJump);
  EXPECT_EQ(moves[1].kind, MoveKind::kMark);
  EXPECT_EQ(moves[1].x0, 10);
  EXPECT_EQ(moves[1].x1, 30);
  EXPECT_EQ(moves[2].kind, MoveKind::kDot);
}

TEST_F(VirtualScanHeadTest, HandsEveryMoveOnAsItIsMade) {
  // A host that draws takes the moves one by one; a mark made while the wobble is on carries
  // the wobble's amplitude (the last sample), its phase step and the mark speed's step.
  StreamWriter s;
  s.D(kCmdMarkSpeed, 10, 4).A(kCmdWobbleEnable, 1).WobbleShape(6, 250).M(kCmdJump, 10, 20, 0)
      .M(kCmdMark, 30, 20, 0).A(kCmdWobbleEnable, 0).M(kCmdMark, 30, 40, 0).B(kCmdDwell, 0, 5);
  std::vector<HeadMove> seen;
  HeadSettings settings;
  settings.keep_moves = false;
  // Consume runs on this thread, so the callback can append to seen without a lock. It must not
  // call back into the head, whose lock is held meanwhile.
  settings.on_move = [&](const HeadMove& m) { seen.push_back(m); };
  VirtualScanHead head(registers_, settings);
  HeadReport r = Run(head, s.Bytes(), 5);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(head.Moves().empty());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, MoveKind::kJump);
  // The wobble is already on for this jump, yet only marks carry it.
  EXPECT_EQ(seen[0].wobble, HeadWobble{});
  EXPECT_EQ(seen[1].kind, MoveKind::kMark);
  EXPECT_EQ(seen[1].x0, 10);
  EXPECT_EQ(seen[1].x1, 30);
  // Amplitude 249 is the truncated last sample, 6 the phase step and 4 the step of the mark speed
  // record, not its interval of 10.
  EXPECT_EQ(seen[1].wobble, (HeadWobble{249, 6, 4}));
  EXPECT_EQ(seen[2].wobble, HeadWobble{});
  EXPECT_EQ(seen[3].kind, MoveKind::kDot);
  EXPECT_EQ(seen[3].x0, 30);
  EXPECT_EQ(seen[3].y1, 40);
}

TEST_F(VirtualScanHeadTest, RasterLinesMarkTheRunsOfTheirPixels) {
  // Format 1 sends each pixel's darkness, padded with zeros to a whole word: the 8 samples of a
  // 0 to 800 line sit at 1/9, 2/9, ... of it, and the marking ones come as runs of one darkness. Format 2 sends the marked pixels alone,
  // each a dot at its distance along the line.
  StreamWriter s;
  s.M(kCmdJump, 0, 0, 0).RasterLine(800, 800, 1, {0, 200, 200, 90, 0, 0, 255});
  s.M(kCmdJump, 0, 0, 0).RasterLine(800, 800, 2, {0x64, 0, 5, 0, 0x2C, 0x01, 5, 0});
  std::vector<HeadMove> seen;
  HeadSettings settings;
  settings.keep_moves = false;
  settings.on_move = [&](const HeadMove& m) {
    if (m.kind != MoveKind::kJump) seen.push_back(m);
  };
  VirtualScanHead head(registers_, settings);
  HeadReport r = Run(head, s.Bytes());
  EXPECT_EQ(r.error, "");
  struct Expected {
    MoveKind kind;
    int16_t x0, x1;
    uint8_t level;
  } expected[] = {
      // Pixels 1 and 2 share a run; the padding after pixel 6 marks nothing.
      {MoveKind::kRaster, 133, 311, 200}, {MoveKind::kRaster, 311, 400, 90},
      {MoveKind::kRaster, 578, 667, 255}, {MoveKind::kDot, 100, 100, 255},
      {MoveKind::kDot, 300, 300, 255},
  };
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
    EXPECT_EQ(seen[i].x0, expected[i].x0) << i;
    EXPECT_EQ(seen[i].x1, expected[i].x1) << i;
    EXPECT_EQ(seen[i].level, expected[i].level) << i;
  }
  EXPECT_DOUBLE_EQ(r.marked_bits, 1600);
  // Every marked pixel is counted: 4 of the first line's samples, both of the second's.
  EXPECT_EQ(r.raster_pixels, 6u);
  EXPECT_EQ(r.dots, 0u);
}

TEST_F(VirtualScanHeadTest, OutputsAreReflectedInTheRegisterFile) {
  StreamWriter s;
  s.D(kCmdDigitalOut, 1, 1)     // userout1: register 32 bit 10
      .D(kCmdDigitalOut, 0, 1)  // jobactive: bit 17
      .D(kCmdDigitalOut, 0, 0)
      .D(kCmdDigitalOut, 20, 1)       // auxiliary out4: register 43 bit 20
      .D(kCmdDigitalOut, 101, 0x00A5)  // auxiliary port: register 43 high half
      .D(kCmdDigitalOut, 102, 0x3C)    // laser digital port: register 29
      .D(kCmdAnalogOut, 0, 4095).D(kCmdAnalogOut, 1, 17);
  auto head = MakeHead();
  HeadReport r = Run(*head, s.Bytes());
  EXPECT_EQ(r.error, "");
  // Comparing the whole register also proves that jobactive's bit 17, set and then cleared, left
  // nothing behind.
  EXPECT_EQ(registers_->ReadRegister(32), 1u << 10);
  // Writing the port replaces the whole high half. 0x00A5 has bit 4 clear, so bit 20, set by
  // output 20 just before, is gone again.
  EXPECT_EQ(registers_->ReadRegister(43), 0x00A5u << 16);
  EXPECT_EQ(registers_->ReadRegister(29), 0x3Cu);
  EXPECT_EQ(registers_->ReadRegister(21), 4095u);
  EXPECT_EQ(registers_->ReadRegister(22), 17u);
}

TEST_F(VirtualScanHeadTest, WaitForEventRaisesTheEvent) {
  auto head = MakeHead();
  // The temporary writer lives until the full expression ends, so the reference returned by
  // Bytes() stays valid throughout Run.
  Run(*head, StreamWriter().B(kCmdWaitForEvent, 16, 0).Bytes());
  EXPECT_EQ(registers_->Events(), std::vector<uint32_t>{16});
}

TEST_F(VirtualScanHeadTest, UndecodableStreamIsReportedNotMisread) {
  struct Case {
    const char* name;
    StreamWriter stream;
    const char* error;
    uint64_t executed;
  };
  // CmdJobBegin takes 4 bytes, which puts the bad record of the first two cases at offset 4. The
  // cut mark has a known code and is reported by Finish, while the other two fail as soon as they
  // are decoded.
  Case cases[] = {
      {"unknown code", StreamWriter().A(kCmdJobBegin).Raw({0x77, 0x77, 0, 0}).M(kCmdMark, 5, 5, 0),
       "unknown command code 0x7777 at offset 4", 1},
      {"cut mark", StreamWriter().A(kCmdJobBegin).Raw({0x03, 0xB0, 1, 0, 2, 0}),
       "the stream ends inside CmdMark at offset 4 (6 bytes of it received)", 1},
      {"non-zero field", StreamWriter().Raw({0x0C, 0x40, 1, 0, 1, 0, 9, 9}),
       "CmdDigitalOut at offset 0: a field that must be zero is not", 0},
  };
  for (Case& c : cases) {
    auto head = MakeHead();
    HeadReport r = Run(*head, c.stream.Bytes(), 5);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.records, c.executed) << c.name;
    EXPECT_EQ(r.marked_bits, 0) << c.name;
    // Bytes that arrive after the error still count as received, although nothing more is
    // executed.
    EXPECT_EQ(r.bytes, c.stream.Bytes().size()) << c.name;
  }
}

TEST_F(VirtualScanHeadTest, InputWaitEndsWhenTheInputComes) {
  struct Case {
    // The condition to wait for: 0 is level low, 1 level high, 2 a rising edge and 3 a falling
    // edge. It goes in the high byte of the record's first value with the pin in the low byte, so
    // pin 1 with a rising edge is 1 | 2 << 8 = 0x0201.
    unsigned trigger;
    bool initial, final;
  } cases[] = {{1, false, true}, {0, true, false}, {2, false, true}, {3, true, false}};
  for (const Case& c : cases) {
    auto head = MakeHead();
    // Sets the starting level before the wait begins. The register file still holds the previous
    // case's final level, and an edge made here must not satisfy the wait.
    head->SetInput(1, c.initial);
    std::thread later([&] {
      while (head->InputWaitsStarted() == 0) std::this_thread::yield();
      // The change comes while the head waits; the pause makes the waited time measurable.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      head->SetInput(1, c.final);
    });
    HeadReport r = Run(*head, StreamWriter().E(kCmdWaitForInput, uint16_t(1 | c.trigger << 8),
                                               0, 0).B(kCmdWait, 0, 10).Bytes());
    // The thread uses the head and the loop's variables, so it must end before they go out of
    // scope.
    later.join();
    EXPECT_TRUE(r.warnings.empty()) << c.trigger;
    EXPECT_GE(r.time_us, 30000 + 10) << c.trigger;  // the time really waited counts
    EXPECT_EQ(r.records, 2u);
    // userin1 is bit 0 of register 32.
    EXPECT_EQ(registers_->ReadRegister(32) & 1, c.final ? 1u : 0u);
  }
}

TEST_F(VirtualScanHeadTest, InputLevelAlreadyThereDoesNotWait) {
  // With no time to wait, a level that is already there passes silently, and anything the head
  // would have to wait for gives a warning at once.
  auto head = MakeHead(std::chrono::milliseconds(0));
  head->SetInput(20, true);  // auxiliary in4: register 43 bit 4
  EXPECT_EQ(registers_->ReadRegister(43), 1u << 4);
  HeadReport r = Run(*head, StreamWriter().E(kCmdWaitForInput, 20 | 1 << 8, 0, 0).Bytes());
  EXPECT_TRUE(r.warnings.empty());
  // An edge needs a change after the wait starts, so it times out (at once, here).
  r = Run(*head, StreamWriter().E(kCmdWaitForInput, 20 | 2 << 8, 0, 0).Bytes());
  // The same head ran both streams and warnings accumulate, so a count of 1 also shows that the
  // first wait added none.
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("never showed a rising edge"), std::string::npos) << r.warnings[0];
}

TEST_F(VirtualScanHeadTest, UnsatisfiedWaitTimesOutWithAWarning) {
  auto head = MakeHead(std::chrono::milliseconds(40));
  HeadReport r = Run(*head, StreamWriter().E(kCmdWaitForInput, 3 | 1 << 8, 0, 0)
                                .E(kCmdWaitForInput, 12, 0, 0).D(kCmdMarkSpeed, 1, 1)
                                .M(kCmdMark, 1, 0, 0).Bytes());
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0],
            "offset 0: CmdWaitForInput: input 3 never showed level high; gave up after 40 ms");
  EXPECT_NE(r.warnings[1].find("names no input condition"), std::string::npos);
  EXPECT_GE(r.time_us, 40000);
  EXPECT_EQ(r.records, 4u);  // the stream goes on after the timeout
}

TEST_F(VirtualScanHeadTest, CancelEndsAWait) {
  auto head = MakeHead(std::chrono::milliseconds(60000));
  std::thread stop([&] {
    // The pause makes it likely that the wait has begun, but the result doesn't depend on it: a
    // cancel that comes first ends later waits at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    head->CancelWaits();
  });
  auto start = std::chrono::steady_clock::now();
  HeadReport r = Run(*head, StreamWriter().E(kCmdWaitForInput, 2 | 1 << 8, 0, 0).Bytes());
  stop.join();
  // The bound lies well under the 60 s timeout, so passing means the cancel ended the wait, and it
  // leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(VirtualScanHeadTest, DamagedStreamsAreReportedWhereverTheyBreak) {
  // Valid records with bytes damaged here and there, cut into segments of every size: the head
  // either executes all or stops at the first bad record with an error naming its offset.
  StreamWriter s;
  s.A(kCmdJobBegin).D(kCmdMarkSpeed, 2, 1).M(kCmdJump, 5, 5, 10).M(kCmdMark, -5, 5, 10)
      .B(kCmdDwell, 0, 9).E(kCmdLaserPulse, 1, 2, 3).D(kCmdAnalogOut, 1, 7)
      .B(kCmdWaitForEvent, 16, 0).A(kCmdJobEnd);
  // A fixed seed repeats the same damage in each run, so a failing round can be reproduced.
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped before the
    // callers take remainders.
    return seed >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = s.Bytes();
    for (int d = 0; d < 2; ++d) bytes[next() % bytes.size()] = uint8_t(next());
    // The new length can be 0, which tests a stream with no bytes at all.
    if (next() % 2) bytes.resize(next() % bytes.size());
    // Decoding the whole buffer in one go gives the expected result; the head must reach the same
    // one from segments that cut records anywhere.
    DecodedCommands expected = DecodeCommands(bytes.data(), bytes.size());
    // Damage can turn a record into an input wait, and a zero timeout keeps that from holding up
    // the 400 rounds.
    auto head = MakeHead(std::chrono::milliseconds(0));
    HeadReport r = Run(*head, bytes, 1 + next() % 40);
    EXPECT_EQ(r.records, expected.records.size());
    EXPECT_EQ(r.error.empty(), expected.status == DecodeStatus::kEnd) << r.error;
    if (expected.status != DecodeStatus::kEnd && !expected.records.empty()) {
      // The bad record starts where the last good one ends, so the error must name that offset.
      const CommandRecord& last = expected.records.back();
      EXPECT_NE(r.error.find("offset " + std::to_string(last.offset + last.size)),
                std::string::npos)
          << r.error;
    }
  }
}

using Registers = std::array<uint32_t, krx::kJobRegisterCount>;

// The job registers hold matrix elements as the bit pattern of a float: 1.0 is stored as
// 0x3F800000, not as the integer 1.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// The moves as "x0,y0>x1,y1" texts, for readable comparisons.
std::vector<std::string> Ends(const std::vector<HeadMove>& moves) {
  std::vector<std::string> ends;
  for (const HeadMove& m : moves) {
    ends.push_back(std::to_string(m.x0) + "," + std::to_string(m.y0) + ">" +
                   std::to_string(m.x1) + "," + std::to_string(m.y1));
  }
  return ends;
}

TEST_F(VirtualScanHeadTest, HardwareTransformMovesEveryPosition) {
  const uint32_t one = Bits(1), half = Bits(0.5f), two = Bits(2);
  // A rotation by 90 degrees as the script's image.rotaterealtime sends it.
  const uint32_t c90 = Bits(float(std::cos(double(90 * 0.017453292f))));
  struct Case {
    const char* name;
    Registers job;
    RtTransform rt;
    int switched;  // a CmdRealtimeTransformEnable with this value first; -1: none
    std::vector<std::string> moves;
    double marked;
    int16_t z;
  };
  const Case cases[] = {
      {"nothing set", {}, {}, -1, {"0,0>100,0", "100,0>100,200"}, 200, 0},
      {"job matrix", {0, 0, 0, c90, Bits(-1), one, c90}, {}, -1,
       {"0,0>0,100", "0,100>-200,100"}, 200, 0},
      {"job offsets", {50, 0xFFFFFFFB, 3, 0, 0, 0, 0}, {}, -1,
       {"0,0>150,-5", "150,-5>150,195"}, 200, 3},
      {"offsets after the matrix", {10, 0, 0, two, 0, 0, two}, {}, -1,
       {"0,0>210,0", "210,0>210,400"}, 400, 0},
      {"real-time transform", {}, {0, {half, 0, 0, half}, 7, -1}, -1,
       {"0,0>57,-1", "57,-1>57,99"}, 100, 0},
      {"real-time after the job transform", {100, 0, 0, 0, 0, 0, 0}, {0, {half, 0, 0, half}, 0, 0},
       -1, {"0,0>100,0", "100,0>100,100"}, 100, 0},
      {"switched on", {0, 0, 0, two, 0, 0, two}, {}, 1, {"0,0>200,0", "200,0>200,400"}, 400, 0},
      {"switched off", {50, 0, 3, two, 0, 0, two}, {0, {half, 0, 0, half}, 7, -1}, 0,
       {"0,0>100,0", "100,0>100,200"}, 200, 0},
      {"held at the field's edge", {32700, 0, 0, 0, 0, 0, 0}, {}, -1,
       {"0,0>32767,0", "32767,0>32767,200"}, 200, 0},
  };

  for (const Case& c : cases) {
    registers_->SetTransform(TransformOfRegisters(c.job, c.rt));
    StreamWriter s;
    if (c.switched >= 0) s.A(kCmdRealtimeTransformEnable, uint16_t(c.switched));
    s.D(kCmdMarkSpeed, 1, 1).M(kCmdJump, 100, 0, 0).M(kCmdMark, 100, 200, 0);
    auto head = MakeHead();
    HeadReport r = Run(*head, s.Bytes());
    EXPECT_EQ(Ends(head->Moves()), c.moves) << c.name;
    EXPECT_DOUBLE_EQ(r.marked_bits, c.marked) << c.name;
    EXPECT_EQ(r.z, c.z) << c.name;
    EXPECT_EQ(r.warnings.size(), c.name == std::string("held at the field's edge") ? 1u : 0u)
        << c.name;
  }
}

TEST_F(VirtualScanHeadTest, TransformChangesTakeEffectAtTheNextSegment) {
  auto head = MakeHead();
  head->Consume(StreamWriter().M(kCmdMark, 10, 0, 0).Bytes());
  Registers offsets{0, 20, 0, 0, 0, 0, 0};
  registers_->SetTransform(TransformOfRegisters(offsets, {}));
  head->Consume(StreamWriter().M(kCmdMark, 10, 0, 0).Bytes());
  // The second mark starts at 10,0, where the beam really was. The new offset applies to its end
  // point and doesn't move the old position.
  EXPECT_EQ(Ends(head->Moves()), (std::vector<std::string>{"0,0>10,0", "10,0>10,20"}));
}

TEST(ConveyorTest, CountsAndTravelTimes) {
  Conveyor steady = Conveyor::Steady(100);  // counts per millisecond
  EXPECT_DOUBLE_EQ(steady.CountAt(2500), 250);
  // The arguments are the counts to travel and the start time in microseconds. The sign is
  // ignored: 50 counts at 100 per millisecond take 500, so a start at 1000 ends at 1500.
  EXPECT_DOUBLE_EQ(*steady.TimeOfTravel(-50, 1000), 1500);
  // A conveyor that stands still never covers the distance, so there is no time to return.
  EXPECT_FALSE(Conveyor::Steady(0).TimeOfTravel(1, 0));

  // One count per millisecond, with straight lines between them: 1500 microseconds lies halfway
  // between 10 and 30, hence 20.
  Conveyor recorded = Conveyor::Recorded({0, 10, 30, 30});
  EXPECT_DOUBLE_EQ(recorded.CountAt(1500), 20);
  EXPECT_DOUBLE_EQ(recorded.CountAt(9000), 30);  // after the recording it stays
  EXPECT_DOUBLE_EQ(*recorded.TimeOfTravel(15, 500), 1500);  // from 5: 20 at 1.5 ms
  EXPECT_FALSE(recorded.TimeOfTravel(40, 0));
}

// A part on a conveyor of 100 counts per millisecond with a CalFactor of 1 bit per count: a
// mark of 1000 bits at 1 bit per microsecond takes 1 ms, in which the part travels 100 bits.
TEST_F(VirtualScanHeadTest, MarkingOnTheFlyFollowsTheConveyor) {
  // The return type is deduced as a value, so the chained reference is copied out before the
  // temporary writer dies.
  auto job = [](int16_t direction) {
    return StreamWriter()
        .D(kCmdMarkSpeed, 1, 1)
        .A(kCmdMotfDirection, uint16_t(direction))
        .B(kCmdMotfCalFactor, 0, 65536)
        .A(kCmdMotfStart, 0)
        .A(kCmdMotfStart, 1)
        .M(kCmdMark, 0, 1000, 0)
        .B(kCmdMotfWaitForCount, 0, 500)  // the part is 400 bits further on at 5 ms
        .B(kCmdDwell, 0, 0)
        .F(kCmdMotfResetJump, 0, 0, 0)
        .M(kCmdMark, 10, 0, 0);
  };
  struct Case {
    const char* name;
    int16_t direction;
    bool conveyor;
    std::vector<std::string> moves;
    double time_us;
  };
  // Left to right, the mark ends at 1 ms with the part 100 bits on, so x is 100. The wait holds
  // until 500 counts at 5 ms, which puts the dot at x = 500. The reset jump returns to 0,0
  // unshifted and takes no time, and the last 10 bits make it 5010. At 270 degrees the travel
  // lowers y instead: 1000 - 100 = 900, then 1000 - 500 = 500.
  const Case cases[] = {
      {"without a conveyor", 0, false,
       {"0,0>0,1000", "0,1000>0,1000", "0,1000>0,0", "0,0>10,0"}, 1010},
      {"left to right", 0, true,
       {"0,0>100,1000", "500,1000>500,1000", "500,1000>0,0", "0,0>10,0"}, 5010},
      {"top to bottom", 270, true,
       {"0,0>0,900", "0,500>0,500", "0,500>0,0", "0,0>10,0"}, 5010},
  };
  for (const Case& c : cases) {
    auto head = MakeHead(std::chrono::milliseconds(0),
                         c.conveyor ? std::optional(Conveyor::Steady(100)) : std::nullopt);
    HeadReport r = Run(*head, job(c.direction).Bytes());
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(Ends(head->Moves()), c.moves) << c.name;
    EXPECT_DOUBLE_EQ(r.time_us, c.time_us) << c.name;
    // The lengths are 1000 and 10 as programmed; the beam's slanted path is longer and is not what
    // is counted.
    EXPECT_DOUBLE_EQ(r.marked_bits, 1010) << c.name;  // what the part receives
    EXPECT_FALSE(r.motf_tracking) << c.name;
  }
}

TEST_F(VirtualScanHeadTest, ConveyorThatStopsShortIsWarnedAbout) {
  auto head = MakeHead(std::chrono::milliseconds(0), Conveyor::Recorded({0, 100}));
  HeadReport r = Run(*head, StreamWriter().A(kCmdMotfStart, 1)
                                .B(kCmdMotfWaitForCount, 0, 200).D(kCmdMarkSpeed, 1, 1)
                                .M(kCmdMark, 5, 0, 0).Bytes());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0],
            "offset 4: CmdMotfWaitForCount: the conveyor never travels 200 counts; not waited for");
  EXPECT_EQ(r.records, 4u);
}

}  // namespace
}  // namespace krxsim
