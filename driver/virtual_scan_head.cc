/*
 * Plays a stream of marking records in software, turning it into a running report, a list of moves
 * and register values. Consume joins incoming bytes to those left from the last call, decodes
 * whole records and hands each to Execute, which changes report_ itself or calls a helper for
 * moves, outputs, waits or tracking. Movement goes through Move, where the transform, the conveyor
 * shift from Beam and the time estimate meet, and its results reach Record. This all runs with
 * mutex_ held; only an input wait lets go of it, so that SetInput and CancelWaits can get in.
 * Finish belongs after the last Consume, because only then do leftover bytes mean a cut-off
 * record.
 */
#include "driver/virtual_scan_head.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "driver/simulated_driver.h"
#include "formats/coding.h"
#include "platform/settings.h"

namespace krxsim {

using vantrel::CommandRecord;
using vantrel::DecodeStatus;

namespace {

// Registers the head writes and reads (the io library reads them back).
constexpr uint32_t kRegisterLaserDigital = 29;
constexpr uint32_t kRegisterDigitalIo = 32;
constexpr uint32_t kRegisterAuxiliaryIo = 43;
constexpr uint32_t kRegisterAnalogOut1 = 21;
constexpr uint32_t kRegisterAnalogOut2 = 22;

// Bits of register 32 for pin.din 0-9 and for the outputs 0-6 (script numbers minus 300).
constexpr unsigned kInputBit[10] = {4, 0, 1, 2, 3, 5, 6, 7, 8, 9};
// Indexed by output number: output 0 is bit 17, output 1 is bit 10, output 6 is bit 16. No bit
// here also appears in kInputBit, which lets inputs and outputs share one register.
constexpr unsigned kOutputBit[7] = {17, 10, 11, 12, 13, 14, 16};

// Outputs of CmdDigitalOut that are whole ports.
constexpr uint32_t kOutputSystemStatus = 100;
constexpr uint32_t kOutputAuxiliaryPort = 101;
constexpr uint32_t kOutputLaserDigital = 102;

// The values index kTriggerNames, so both must keep the same order, and kTriggerFalling must stay
// the largest because WaitForInput uses it as the upper limit.
constexpr uint32_t kTriggerLow = 0, kTriggerHigh = 1, kTriggerRising = 2, kTriggerFalling = 3;
constexpr const char* kTriggerNames[] = {"level low", "level high", "a rising edge",
                                         "a falling edge"};

// Holds no state of its own: every call goes to the one SimulatedDriver instance, so all heads
// built on it work on the same registers.
class DriverRegisterFile : public HeadPeripherals {
 public:
  uint32_t ReadRegister(uint32_t index) override {
    return SimulatedDriver::Instance().Register(index);
  }
  void WriteRegister(uint32_t index, uint32_t value) override {
    SimulatedDriver::Instance().SetRegister(index, value);
  }
  bool RaiseEvent(uint32_t event) override {
    return SimulatedDriver::Instance().PushEvent(event, 0, 0);
  }
  // Built anew from the job registers and the real-time transform at each call, so changes to them
  // show up at the next Consume.
  HardwareTransform Transform() override {
    SimulatedDriver& driver = SimulatedDriver::Instance();
    return TransformOfRegisters(driver.JobRegisters(), driver.RtJobTransform());
  }
};

// Changes only the caller's copy of the word; the caller has to write it back to the register. The
// bit must be below 32 for the shift to be defined.
void SetBit(uint32_t* word, unsigned bit, bool on) {
  if (on) {
    *word |= 1u << bit;
  } else {
    *word &= ~(1u << bit);
  }
}

// The register and bit of an input pin.
struct InputLocation {
  uint32_t reg;
  unsigned bit;
};
// The pin must have passed IsInputPin: for 10 to 15 the subtraction would wrap. Pin 16 becomes bit
// 0 of the auxiliary register and pin 31 bit 15.
InputLocation LocateInput(unsigned pin) {
  if (pin < 10) return {kRegisterDigitalIo, kInputBit[pin]};
  return {kRegisterAuxiliaryIo, pin - 16};
}

std::string Hex(uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04X", code);
  return text;
}

}  // namespace

std::shared_ptr<HeadPeripherals> DriverPeripherals() {
  return std::make_shared<DriverRegisterFile>();
}

// The array has 44 entries, so register 43 is the last one that exists; reads beyond it give 0 and
// writes beyond it are dropped.
uint32_t LocalPeripherals::ReadRegister(uint32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < registers_.size() ? registers_[index] : 0;
}

void LocalPeripherals::WriteRegister(uint32_t index, uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < registers_.size()) registers_[index] = value;
}

// The list has no limit and no off state, so this never reports failure and Execute's warning
// about a queue that is off cannot come from it.
bool LocalPeripherals::RaiseEvent(uint32_t event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(event);
  return true;
}

HardwareTransform LocalPeripherals::Transform() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transform_;
}

void LocalPeripherals::SetTransform(const HardwareTransform& transform) {
  std::lock_guard<std::mutex> lock(mutex_);
  transform_ = transform;
}

std::vector<uint32_t> LocalPeripherals::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

HeadSettings HeadSettingsFromEnvironment() {
  HeadSettings settings;
  int64_t timeout = vantrel::GetIntegerSetting("INPUT_WAIT_TIMEOUT_MS",
                                               settings.input_wait_timeout.count());
  // A negative value is ignored and leaves the default in place. Zero is accepted: WaitForInput
  // then tests the input once and gives up if the condition is not met.
  if (timeout >= 0) settings.input_wait_timeout = std::chrono::milliseconds(timeout);
  return settings;
}

// Also guards the arrays rises_ and falls_, which have 32 entries and are indexed by pin number.
bool IsInputPin(unsigned pin) { return pin < 10 || (pin >= 16 && pin < 32); }

VirtualScanHead::VirtualScanHead(std::shared_ptr<HeadPeripherals> peripherals,
                                 HeadSettings settings)
    : peripherals_(std::move(peripherals)), settings_(settings) {}

// Segments may split the stream at any byte. A record cut off at the end of one stays in pending_
// and is decoded from its start once the next call has added more bytes.
void VirtualScanHead::Consume(std::span<const uint8_t> bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  report_.bytes += bytes.size();
  if (settings_.keep_bytes) received_.insert(received_.end(), bytes.begin(), bytes.end());
  if (!report_.error.empty()) return;
  // Read once per call, so a transform changed while a segment executes applies from the next one.
  // A record completed by a later segment uses that segment's transform.
  transform_ = peripherals_->Transform();
  transformed_ = !transform_.IsIdentity();
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());

  // Only this thread changes pending_, so the decoder may keep pointing into it while an input
  // wait lets go of the lock.
  vantrel::CommandDecoder decoder(pending_.data(), pending_.size());
  CommandRecord record;
  for (;;) {
    DecodeStatus status = decoder.Next(&record);
    if (status == DecodeStatus::kRecord) {
      // The decoder counts from pending_[0]; warnings need the position in the whole stream. With
      // pending_offset_ at 100, a record found at 20 is reported at 120.
      record.offset += pending_offset_;
      Execute(record, lock);
      continue;
    }
    // Running out of bytes is no error here, since more may follow. FailDecoding has to run before
    // the erase below because it reads the faulty record from pending_.
    if (status != DecodeStatus::kEnd && status != DecodeStatus::kTruncated) {
      FailDecoding(status, pending_offset_ + decoder.offset());
    }
    break;
  }
  // Drops just the decoded bytes. pending_offset_ must grow by the same amount, or every later
  // offset in a message would be wrong.
  pending_.erase(pending_.begin(), pending_.begin() + decoder.offset());
  pending_offset_ += decoder.offset();
}

// An earlier decoding error is kept, not replaced. pending_ begins with the unfinished record, so
// pending_offset_ is that record's offset.
void VirtualScanHead::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (report_.error.empty() && !pending_.empty()) {
    FailDecoding(DecodeStatus::kTruncated, pending_offset_);
  }
}

// Setting report_.error is what makes later Consume calls stop executing. The offset is a stream
// offset and is turned back into an index into pending_: 120 with pending_offset_ 100 gives 20.
// The two-byte code is read only when both bytes are there; otherwise the message speaks of "a
// record".
void VirtualScanHead::FailDecoding(DecodeStatus status, size_t offset) {
  size_t at = offset - pending_offset_;
  uint16_t code = pending_.size() - at >= 2 ? vantrel::DecodeFixed16(&pending_[at]) : 0;
  const char* name = vantrel::CommandName(code);
  std::string what = name != nullptr ? name : Hex(code);
  switch (status) {
    case DecodeStatus::kUnknownCode:
      report_.error = "unknown command code " + Hex(code) + " at offset " + std::to_string(offset);
      break;
    case DecodeStatus::kNonZeroField:
      report_.error = what + " at offset " + std::to_string(offset) +
                      ": a field that must be zero is not";
      break;
    default:
      report_.error = "the stream ends inside " +
                      (pending_.size() - at >= 2 ? what : std::string("a record")) +
                      " at offset " + std::to_string(offset) + " (" +
                      std::to_string(pending_.size() - at) + " bytes of it received)";
      break;
  }
}

void VirtualScanHead::Warn(size_t offset, const std::string& text) {
  report_.warnings.push_back("offset " + std::to_string(offset) + ": " + text);
}

// The callback runs while mutex_ is held, and that mutex is not recursive: a callback that calls
// Report, Moves or SetInput on this head would deadlock.
void VirtualScanHead::Record(const HeadMove& move) {
  if (settings_.keep_moves) moves_.push_back(move);
  if (settings_.on_move) settings_.on_move(move);
}

int16_t VirtualScanHead::Field(double value, size_t offset) {
  int16_t bits = ToFieldBits(value);
  // Rounding moves a value by at most 0.5, so a larger difference means it was held at the edge.
  // For 40000, even the largest int16_t is 7233 away.
  if (std::fabs(bits - value) > 0.5 && !left_field_) {
    left_field_ = true;
    Warn(offset, "the marking leaves the field; held at its edge");
  }
  return bits;
}

// Turns encoder travel into a shift along the conveyor's direction. With 100 counts travelled, a
// factor of 2 bits per count and a direction of 90 degrees, y grows by 200 and x stays. Without
// tracking or a conveyor the point comes back unchanged.
std::pair<int16_t, int16_t> VirtualScanHead::Beam(int16_t x, int16_t y, double time_us,
                                                   size_t offset) {
  if (!report_.motf_tracking || !settings_.conveyor) return {x, y};
  double travel = settings_.conveyor->CountAt(time_us) - motf_start_count_;
  double bits = travel * report_.motf_cal_factor;
  double angle = report_.motf_direction * (std::numbers::pi / 180);
  return {Field(x + bits * std::cos(angle), offset), Field(y + bits * std::sin(angle), offset)};
}

// Transforms the target, finds the beam at the start time, advances the clock, then finds the beam
// at the end time. While tracking, the two ends therefore carry different travel.
HeadMove VirtualScanHead::Move(MoveKind kind, int16_t x, int16_t y, int16_t z, uint16_t delay,
                               size_t offset, bool ends_tracking, bool record) {
  int16_t px = x, py = y;
  if (transformed_ && report_.realtime_transform) {
    double tx = x, ty = y;
    // The job transform comes first and the real-time one works on its result; swapping them would
    // in general give another point. Values stay double until both are done, so rounding and
    // clamping happen once.
    transform_.job.Apply(&tx, &ty);
    transform_.realtime.Apply(&tx, &ty);
    px = Field(tx, offset);
    py = Field(ty, offset);
  }
  // Must come before tracking ends and before the clock moves: a reset jump starts at the shifted
  // position and lands unshifted.
  std::pair<int16_t, int16_t> from = Beam(part_x_, part_y_, report_.time_us, offset);
  if (ends_tracking) report_.motf_tracking = false;

  double length = std::hypot(double(px) - part_x_, double(py) - part_y_);
  bool marking = kind != MoveKind::kJump;
  uint16_t interval = marking ? report_.mark_interval : report_.jump_interval;
  uint16_t step = marking ? report_.mark_step : report_.jump_step;
  if (interval != 0 && step != 0) {
    // For 1000 bits at interval 10 and step 50 this adds 1000 * 10 / 50 = 200 microseconds. The
    // check above also prevents a division by a zero step.
    report_.time_us += length * interval / step;
  } else if (marking && length > 0 && !warned_no_mark_speed_) {
    warned_no_mark_speed_ = true;
    Warn(offset, "marks were made with no mark speed set (laser.markspeed), so the job's time "
                 "cannot be estimated");
  }
  (marking ? report_.marked_bits : report_.jump_bits) += length;
  // Taken after the travel time but before the delay. While tracking, the next move thus starts
  // where the conveyor has carried the beam during the delay, not where this one ended.
  std::pair<int16_t, int16_t> to = Beam(px, py, report_.time_us, offset);
  report_.time_us += delay;
  HeadMove move{kind, from.first, from.second, to.first, to.second};
  if (kind == MoveKind::kMark && report_.wobble_enabled) {
    move.wobble = HeadWobble{report_.wobble_amplitude, report_.wobble_step, report_.mark_step};
  }
  if (record) Record(move);
  // Kept without the conveyor's travel, because Beam adds the full travel afresh each time;
  // storing the beam's position would count it twice.
  part_x_ = px;
  part_y_ = py;
  report_.x = to.first;
  report_.y = to.second;
  report_.z = transformed_ && report_.realtime_transform ? Field(z + transform_.dz, offset) : z;
  return move;
}

// Move accounts for the line's length, time and end position once, with recording off. The code
// below then cuts the returned beam path into dots or runs, so the pieces include any conveyor
// shift.
void VirtualScanHead::RasterLine(const CommandRecord& r) {
  HeadMove line = Move(MoveKind::kRaster, r.x, r.y, r.z, r.delay, r.offset, false, false);
  auto at = [&](double t) {
    return std::pair<int16_t, int16_t>{
        int16_t(std::lround(line.x0 + (double(line.x1) - line.x0) * t)),
        int16_t(std::lround(line.y0 + (double(line.y1) - line.y0) * t))};
  };
  const std::vector<uint8_t>& samples = r.payload;
  unsigned format = (r.mode >> 14) & 3u;
  if (format >= 2) {
    // An entry per marked pixel: its distance along the line in bits, then its times.
    size_t entry = format == 2 ? 4 : 8;
    double length = std::max<double>(r.length, 1);
    // An incomplete entry at the end is skipped: 10 bytes in format 2 give entries at 0 and 4, and
    // the last two bytes are ignored.
    for (size_t i = 0; i + entry <= samples.size(); i += entry) {
      // The distance is stored low byte first. A distance of 250 on a line of length 1000 gives t
      // = 0.25.
      auto p = at((samples[i] | samples[i + 1] << 8) / length);
      ++report_.raster_pixels;
      Record(HeadMove{MoveKind::kDot, p.first, p.second, p.first, p.second});
    }
    return;
  }
  // A sample per pixel, pixel i at (i + 1) / (N + 1) of the line: format 1 sends the darkness
  // itself, format 0 the pulse's on-time in ticks of the laser's period.
  size_t n = samples.size();
  // Without a period for channel 1, 255 makes the scaling below leave samples as they are.
  uint32_t period = report_.pulses[0].period_ticks != 0 ? report_.pulses[0].period_ticks : 255;
  auto level = [&](size_t i) {
    // With a period of 1000 ticks, an on-time of 200 gives 200 * 255 / 1000 = 51. The cap covers
    // on-times longer than the period, which would overflow uint8_t.
    return format == 1 ? samples[i] : uint8_t(std::min<uint32_t>(255, samples[i] * 255u / period));
  };
  // Joins neighbouring pixels of equal level into one move; runs of level 0 mark nothing and are
  // left out.
  for (size_t i = 0; i < n;) {
    size_t end = i + 1;
    while (end < n && level(end) == level(i)) ++end;
    if (level(i) != 0) {
      report_.raster_pixels += end - i;
      // The run reaches half a pixel beyond its first and last pixel centre. For n = 3 with pixels
      // 0 and 1 alike, the centres are at 0.25 and 0.5 and the run goes from 0.125 to 0.625, so
      // adjoining runs meet without a gap.
      auto a = at((i + 0.5) / (n + 1)), b = at((end + 0.5) / (n + 1));
      HeadMove run{MoveKind::kRaster, a.first, a.second, b.first, b.second};
      run.level = level(i);
      Record(run);
    }
    i = end;
  }
}

void VirtualScanHead::MotfStart(uint16_t value) {
  report_.motf_tracking = value != 0;
  // A second start while tracking makes the current count the new zero, so the travel begins again
  // from nothing.
  if (settings_.conveyor) motf_start_count_ = settings_.conveyor->CountAt(report_.time_us);
}

void VirtualScanHead::MotfWaitForCount(const CommandRecord& record) {
  if (!report_.motf_tracking || !settings_.conveyor) return;
  // The field holds a signed count, 0xFFFFFF38 being -200, but only its size matters below: both
  // directions of travel are compared by distance.
  double count = static_cast<int32_t>(record.value2);
  // The distance counts from the start of tracking: the wait ends at once when the part is
  // past it already.
  double travelled = std::fabs(settings_.conveyor->CountAt(report_.time_us) - motf_start_count_);
  if (travelled >= std::fabs(count)) return;
  // Asks only for the rest of the way: for 500 counts with 180 already travelled, 320 more from
  // the current time. The result is a point in time, so it replaces the clock below instead of
  // being added to it.
  std::optional<double> until =
      settings_.conveyor->TimeOfTravel(std::fabs(count) - travelled, report_.time_us);
  if (!until) {
    Warn(record.offset, "CmdMotfWaitForCount: the conveyor never travels " +
                            std::to_string(record.value2) + " counts; not waited for");
    return;
  }
  report_.time_us = *until;
}

// Numbers that match no branch, such as 7 to 15, change nothing.
void VirtualScanHead::DigitalOut(uint32_t output, uint32_t value) {
  if (output < 7) {
    // The word also holds the input bits and the other outputs, so it is read, changed in one bit
    // and written back. Consume holds mutex_ here, which keeps SetInput from changing the same
    // word in between.
    uint32_t word = peripherals_->ReadRegister(kRegisterDigitalIo);
    SetBit(&word, kOutputBit[output], value != 0);
    peripherals_->WriteRegister(kRegisterDigitalIo, word);
  } else if (output >= 16 && output < 32) {
    uint32_t word = peripherals_->ReadRegister(kRegisterAuxiliaryIo);
    // Here the output number is the bit number: outputs 16 to 31 are the upper half of the
    // register whose lower half holds inputs 16 to 31.
    SetBit(&word, output, value != 0);
    peripherals_->WriteRegister(kRegisterAuxiliaryIo, word);
  } else if (output == kOutputAuxiliaryPort) {
    uint32_t word = peripherals_->ReadRegister(kRegisterAuxiliaryIo);
    // Replaces the upper half and keeps the inputs below it: a value of 0x1234 on a word of
    // 0x0000ABCD gives 0x1234ABCD.
    peripherals_->WriteRegister(kRegisterAuxiliaryIo, (word & 0xFFFF) | (value & 0xFFFF) << 16);
  } else if (output == kOutputLaserDigital) {
    peripherals_->WriteRegister(kRegisterLaserDigital, value);
  } else if (output == kOutputSystemStatus) {
    report_.system_status = value;
  }
}

// Execute lets through channels 0 and 1 only. The low 12 bits of the register are replaced and the
// rest kept; a value of 0x1234 stores 0x234.
void VirtualScanHead::AnalogOut(uint32_t channel, uint32_t value) {
  uint32_t reg = channel == 0 ? kRegisterAnalogOut1 : kRegisterAnalogOut2;
  uint32_t word = peripherals_->ReadRegister(reg);
  peripherals_->WriteRegister(reg, (word & ~0xFFFu) | (value & 0xFFF));
}

bool VirtualScanHead::InputLevel(unsigned pin) {
  InputLocation at = LocateInput(pin);
  return (peripherals_->ReadRegister(at.reg) >> at.bit & 1) != 0;
}

// Register and edge counters change under one lock, so a waiting head sees both or neither.
// Setting a level the pin already has counts no edge.
bool VirtualScanHead::SetInput(unsigned pin, bool level) {
  if (!IsInputPin(pin)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    InputLocation at = LocateInput(pin);
    uint32_t word = peripherals_->ReadRegister(at.reg);
    bool was = (word >> at.bit & 1) != 0;
    SetBit(&word, at.bit, level);
    peripherals_->WriteRegister(at.reg, word);
    if (level && !was) ++rises_[pin];
    if (!level && was) ++falls_[pin];
  }
  // Notified after the lock is released, so the woken thread can take it at once.
  input_changed_.notify_all();
  return true;
}

uint64_t VirtualScanHead::InputWaitsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_waits_started_;
}

// Nothing sets cancelled_ back, so a head stays cancelled for good. Conditions already met when a
// later wait begins still count as met.
void VirtualScanHead::CancelWaits() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  input_changed_.notify_all();
}

void VirtualScanHead::WaitForInput(const CommandRecord& record,
                                   std::unique_lock<std::mutex>& lock) {
  // The low byte is the pin and the rest the trigger: 0x0210 waits for a rising edge on pin 16.
  unsigned pin = record.value1 & 0xFF;
  uint32_t trigger = record.value1 >> 8;
  if (!IsInputPin(pin) || trigger > kTriggerFalling) {
    Warn(record.offset, "CmdWaitForInput names no input condition (input " +
                            std::to_string(pin) + ", trigger " + std::to_string(trigger) +
                            "); not waited for");
    return;
  }
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + settings_.input_wait_timeout;
  // These starting values make edge triggers need a new edge: an input that is already high does
  // not satisfy a rising one. They are taken before input_waits_started_ grows, so a caller who
  // sees the new count knows that its next SetInput edge will be noticed.
  uint64_t rises = rises_[pin], falls = falls_[pin];
  bool previous = InputLevel(pin);
  ++input_waits_started_;
  // Edges made through SetInput are counted, so a short pulse is not missed; inputs written to
  // the register file by others are seen by polling.
  auto satisfied = [&] {
    bool level = InputLevel(pin);
    // If the pin goes up and down between two polls, the level looks unchanged, but rises_ has
    // moved on.
    bool rose = rises_[pin] != rises || (!previous && level);
    bool fell = falls_[pin] != falls || (previous && !level);
    previous = level;
    switch (trigger) {
      case kTriggerLow: return !level;
      case kTriggerHigh: return level;
      case kTriggerRising: return rose;
      default: return fell;
    }
  };
  bool met = false;
  // The condition is tested before cancellation and deadline, so an input that arrives at the last
  // moment still counts.
  while (!(met = satisfied()) && !cancelled_) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Releases mutex_ while sleeping. Waking proves nothing about this pin, so the loop tests
    // again; the 1 ms limit is what reveals register changes that come without a notification.
    input_changed_.wait_for(lock, std::chrono::milliseconds(1));
  }
  auto waited = std::chrono::steady_clock::now() - start;
  report_.time_us += double(std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
  if (!met && !cancelled_) {
    Warn(record.offset, "CmdWaitForInput: input " + std::to_string(pin) + " never showed " +
                            kTriggerNames[trigger] + "; gave up after " +
                            std::to_string(settings_.input_wait_timeout.count()) + " ms");
  }
}

// Records are counted before they are acted on, so those that only lead to a warning are in the
// totals too. The lock is passed along solely for WaitForInput, which has to release it.
void VirtualScanHead::Execute(const CommandRecord& r, std::unique_lock<std::mutex>& lock) {
  ++report_.records;
  const char* name = vantrel::CommandName(r.code);
  ++report_.record_counts[name != nullptr ? name : Hex(r.code)];
  switch (r.code) {
    case vantrel::kCmdJump: Move(MoveKind::kJump, r.x, r.y, r.z, r.delay, r.offset); break;
    case vantrel::kCmdMark: Move(MoveKind::kMark, r.x, r.y, r.z, r.delay, r.offset); break;
    case vantrel::kCmdRasterLine: RasterLine(r); break;
    case vantrel::kCmdMotfResetJump:
      // The delay of this record is in value, not in delay, and the final argument ends tracking
      // within the move.
      Move(MoveKind::kJump, r.x, r.y, r.z, r.value, r.offset, true);
      break;
    case vantrel::kCmdDwell: {
      // The dot is placed where the beam is when the dwell begins; conveyor travel during the
      // dwell shows only in the next move's start.
      std::pair<int16_t, int16_t> at = Beam(part_x_, part_y_, report_.time_us, r.offset);
      report_.time_us += r.value2;
      ++report_.dots;
      Record(HeadMove{MoveKind::kDot, at.first, at.second, at.first, at.second});
      break;
    }
    case vantrel::kCmdWait: report_.time_us += r.value2; break;
    case vantrel::kCmdJumpSpeed:
      report_.jump_interval = r.value1;
      report_.jump_step = uint16_t(r.value2);
      break;
    case vantrel::kCmdMarkSpeed:
      report_.mark_interval = r.value1;
      report_.mark_step = uint16_t(r.value2);
      break;
    case vantrel::kCmdLaserSignalOn: report_.laser_signal = true; break;
    case vantrel::kCmdLaserSignalOff: report_.laser_signal = false; break;
    case vantrel::kCmdJobBegin: report_.job_begun = true; break;
    case vantrel::kCmdJobEnd: report_.job_ended = true; break;
    case vantrel::kCmdJobSignal: report_.job_signal = r.value; break;
    case vantrel::kCmdJobMode: report_.job_mode = r.value; break;
    case vantrel::kCmdLaserPower: report_.laser_power = r.value; break;
    case vantrel::kCmdLaserOnDelay: report_.laser_on_delay = r.signed_value(); break;
    case vantrel::kCmdLaserOffDelay: report_.laser_off_delay = r.value; break;
    case vantrel::kCmdLaserPipelineDelay: report_.pipeline_delay = r.value; break;
    case vantrel::kCmdWobbleEnable: report_.wobble_enabled = r.value != 0; break;
    case vantrel::kCmdWobbleShape:
      report_.wobble_step = r.value;
      report_.wobble_amplitude = r.samples.empty() ? 0 : r.samples.back();
      break;
    case vantrel::kCmdLaserPulse:
      // Channels 1 and 2 map to entries 0 and 1; the check keeps the index inside the two-element
      // array.
      if (r.value1 == 1 || r.value1 == 2) {
        report_.pulses[r.value1 - 1] = LaserPulse{r.value2, r.value3};
      } else {
        Warn(r.offset, "CmdLaserPulse for channel " + std::to_string(r.value1) +
                           ", which the laser does not have");
      }
      break;
    case vantrel::kCmdDigitalOut: DigitalOut(r.value1, r.value2); break;
    case vantrel::kCmdAnalogOut:
      if (r.value1 <= 1) {
        AnalogOut(r.value1, r.value2);
      } else {
        Warn(r.offset, "CmdAnalogOut for channel " + std::to_string(r.value1) +
                           ", which does not exist");
      }
      break;
    case vantrel::kCmdWaitForEvent:
      // Execution goes on with the next record once the event has been raised; no reply is awaited
      // here.
      if (!peripherals_->RaiseEvent(r.value1)) {
        Warn(r.offset, "event " + std::to_string(r.value1) +
                           " could not be queued: the driver's event queue is off");
      }
      break;
    case vantrel::kCmdWaitForInput: WaitForInput(r, lock); break;
    case vantrel::kCmdRealtimeTransformEnable: report_.realtime_transform = r.value != 0; break;
    // Reads the 16 bits as signed, so 0xFFA6 means -90 degrees.
    case vantrel::kCmdMotfDirection: report_.motf_direction = int16_t(r.value); break;
    case vantrel::kCmdMotfCalFactor:
      // Signed fixed point with 16 fraction bits: 0x00018000 gives 1.5 bits per count.
      report_.motf_cal_factor = static_cast<int32_t>(r.value2) / 65536.0;
      break;
    case vantrel::kCmdMotfStart: MotfStart(r.value); break;
    case vantrel::kCmdMotfWaitForCount: MotfWaitForCount(r); break;
    default: break;  // CmdMotfMode: the conveyor stands for either encoder
  }
}

// Returns a copy made under the lock. It can be taken between segments or while the head waits for
// an input, so totals may belong to a job still running.
HeadReport VirtualScanHead::Report() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return report_;
}

// Stays empty when keep_moves is off, even though on_move still receives the moves.
std::vector<HeadMove> VirtualScanHead::Moves() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return moves_;
}

std::vector<uint8_t> VirtualScanHead::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

}  // namespace krxsim
