// The virtual scan head on any stream, cut into segments anywhere. Input: a byte n (taken modulo
// 16), n 16-bit cut positions, then the stream. Oracle: a head fed the segments ends in exactly
// the state of a head fed the whole stream at once (report, moves, bytes received), and that
// state agrees with a one-shot decode of the stream: as many records executed as decoded, and an
// error exactly when the stream does not decode to its end.
#include <algorithm>
#include <memory>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "formats/command_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

std::unique_ptr<krxsim::VirtualScanHead> NewHead() {
  krxsim::HeadSettings settings;
  settings.keep_bytes = true;
  auto head = std::make_unique<krxsim::VirtualScanHead>(
      std::make_shared<krxsim::LocalPeripherals>(), settings);
  head->CancelWaits();  // no input ever comes; a wait must not hold the run
  return head;
}

bool SameMoves(const std::vector<krxsim::HeadMove>& a, const std::vector<krxsim::HeadMove>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
    return p.kind == q.kind && p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1;
  });
}

// Everything but the time, which holds the real length of input waits.
bool SameReport(const krxsim::HeadReport& a, const krxsim::HeadReport& b) {
  return a.bytes == b.bytes && a.records == b.records && a.record_counts == b.record_counts &&
         a.marked_bits == b.marked_bits && a.jump_bits == b.jump_bits && a.dots == b.dots &&
         a.x == b.x && a.y == b.y && a.z == b.z && a.job_begun == b.job_begun &&
         a.job_ended == b.job_ended && a.job_signal == b.job_signal && a.job_mode == b.job_mode &&
         a.laser_signal == b.laser_signal && a.laser_power == b.laser_power &&
         a.laser_on_delay == b.laser_on_delay && a.laser_off_delay == b.laser_off_delay &&
         a.pipeline_delay == b.pipeline_delay && a.pulses[0].on_ticks == b.pulses[0].on_ticks &&
         a.pulses[0].period_ticks == b.pulses[0].period_ticks &&
         a.pulses[1].on_ticks == b.pulses[1].on_ticks &&
         a.pulses[1].period_ticks == b.pulses[1].period_ticks &&
         a.wobble_enabled == b.wobble_enabled && a.wobble_step == b.wobble_step &&
         a.jump_interval == b.jump_interval && a.jump_step == b.jump_step &&
         a.mark_interval == b.mark_interval && a.mark_step == b.mark_step &&
         a.system_status == b.system_status && a.warnings == b.warnings && a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::fuzz::InputReader input(data, size);
  std::vector<size_t> cuts(input.Byte() % 16);
  for (size_t& cut : cuts) cut = input.U16();
  std::span<const uint8_t> stream = input.Rest();
  for (size_t& cut : cuts) cut = stream.empty() ? 0 : cut % (stream.size() + 1);
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(stream.size());

  auto whole = NewHead();
  whole->Consume(stream);
  whole->Finish();

  auto cut = NewHead();
  size_t begin = 0;
  for (size_t end : cuts) {
    cut->Consume(stream.subspan(begin, end - begin));  // empty segments too
    begin = end;
  }
  cut->Finish();

  krxsim::HeadReport report = whole->Report();
  FUZZ_CHECK(SameReport(report, cut->Report()), "the segments leave the head as the whole does");
  FUZZ_CHECK(SameMoves(whole->Moves(), cut->Moves()), "the segments make the same moves");
  std::vector<uint8_t> received = cut->ReceivedBytes();
  FUZZ_CHECK(std::equal(received.begin(), received.end(), stream.begin(), stream.end()),
             "the head keeps every byte in order");

  vantrel::DecodedCommands decoded = vantrel::DecodeCommands(stream.data(), stream.size());
  FUZZ_CHECK(report.records == decoded.records.size(), "the head executes every decoded record");
  FUZZ_CHECK(report.error.empty() == (decoded.status == vantrel::DecodeStatus::kEnd),
             "the head reports an error exactly when the stream does not decode");
  return 0;
}
