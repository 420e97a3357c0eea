// The virtual scan head: what the marking hardware does with the command records that reach the
// simulated driver. It takes the segments in order as one byte stream, decodes every record with
// the shared command decoder and executes it: the head moves (laser off for jumps, on for marks,
// dots and raster lines), keeps the speeds, delays, laser pulse settings, power and wobble state,
// reflects digital and analog outputs in the register file, raises event 16 for
// CmdWaitForEvent, waits for inputs, and estimates how long the job takes on real hardware.
//
// Time model (microseconds): a jump or mark of Euclidean length L bits in the xy plane takes
// L / (step / interval) at the speed pair last set for its kind, then its delay field; a move
// before any speed record, or at a pair with a zero interval or step, takes only its delay.
// Raster lines move at the mark speed and add their delay. CmdDwell and CmdWait add value2.
// An input wait adds the time it really waited. Laser on, off and pipeline delays, pulse
// settings and wobble shift when the laser fires, not how long the job takes: they add nothing.
//
// A stream that cannot be decoded is reported, never misread: at the first record that is
// unknown or malformed the head stops executing, keeps the error, and takes no further bytes
// but the raw ones (still recorded).
//
// Threads: the driver's consumer thread calls Consume; any thread may call the rest.
#ifndef VANTREL_DRIVER_VIRTUAL_SCAN_HEAD_H_
#define VANTREL_DRIVER_VIRTUAL_SCAN_HEAD_H_

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "driver/segment_consumer.h"
#include "formats/command_decoder.h"

namespace krxsim {

// What the head reaches outside itself: the register file and the event queue.
class HeadPeripherals {
 public:
  virtual ~HeadPeripherals() = default;
  virtual uint32_t ReadRegister(uint32_t index) = 0;
  virtual void WriteRegister(uint32_t index, uint32_t value) = 0;
  // Queues an event; false when it could not be queued.
  virtual bool RaiseEvent(uint32_t event) = 0;
};

// The simulated driver's register file and event queue.
std::shared_ptr<HeadPeripherals> DriverPeripherals();

// A register file and an event list of their own, for a head that replays a stream file.
class LocalPeripherals : public HeadPeripherals {
 public:
  uint32_t ReadRegister(uint32_t index) override;
  void WriteRegister(uint32_t index, uint32_t value) override;
  bool RaiseEvent(uint32_t event) override;
  std::vector<uint32_t> Events() const;

 private:
  mutable std::mutex mutex_;
  std::array<uint32_t, 44> registers_{};
  std::vector<uint32_t> events_;
};

struct HeadMove;

struct HeadSettings {
  // How long a wait for an input that never comes lasts before the head gives up with a warning.
  std::chrono::milliseconds input_wait_timeout{3000};
  // Keep every move for a preview (Moves()).
  bool keep_moves = true;
  // Called with every move as it is executed, on the consumer thread, with the head's lock held:
  // a host that draws or spools the moves takes them here without keeping them all.
  std::function<void(const HeadMove&)> on_move;
  // Keep every byte received, in order.
  bool keep_bytes = false;
};

// The settings with VANTREL_INPUT_WAIT_TIMEOUT_MS applied.
HeadSettings HeadSettingsFromEnvironment();

enum class MoveKind : uint8_t { kJump, kMark, kDot, kRaster };

// The wobble in effect for a mark: the beam circles the mark's path with `amplitude` bits of
// radius while its centre advances; the phase goes once round (1024 steps) in 1024 /
// phase_step advances of `advance_bits` (the mark speed's step). Zero amplitude: no wobble.
struct HeadWobble {
  uint16_t amplitude = 0;
  uint16_t phase_step = 0;
  uint16_t advance_bits = 0;
  bool operator==(const HeadWobble&) const = default;
};

// One move of the head, in bits; a dot has the same start and end.
struct HeadMove {
  MoveKind kind;
  int16_t x0, y0, x1, y1;
  HeadWobble wobble{};  // for marks while the wobble is on
};

struct LaserPulse {
  uint32_t on_ticks = 0;
  uint32_t period_ticks = 0;
};

// What the head has done so far.
struct HeadReport {
  uint64_t bytes = 0;    // received
  uint64_t records = 0;  // executed
  std::map<std::string, uint64_t> record_counts;  // by record name
  double marked_bits = 0;  // marks and raster lines
  double jump_bits = 0;
  uint64_t dots = 0;
  double time_us = 0;  // the estimated job time
  int16_t x = 0, y = 0, z = 0;
  bool job_begun = false, job_ended = false;
  uint16_t job_signal = 0, job_mode = 0;
  bool laser_signal = false;
  uint16_t laser_power = 0;
  int16_t laser_on_delay = 0;
  uint16_t laser_off_delay = 0, pipeline_delay = 0;
  std::array<LaserPulse, 2> pulses{};  // channels 1 and 2
  bool wobble_enabled = false;
  uint16_t wobble_step = 0;
  uint16_t wobble_amplitude = 0;  // the last sample of the shape: the quarter wave's peak
  uint16_t jump_interval = 0, jump_step = 0, mark_interval = 0, mark_step = 0;
  uint32_t system_status = 0;  // the last value written to output 100
  std::vector<std::string> warnings;
  std::string error;  // why the stream stopped decoding; empty while it decodes
};

// Input pins as scripts number them: 0-9 are pin.din, 16-31 pin.din.auxiliary.
bool IsInputPin(unsigned pin);

class VirtualScanHead : public SegmentConsumer {
 public:
  VirtualScanHead(std::shared_ptr<HeadPeripherals> peripherals, HeadSettings settings);

  void Consume(std::span<const uint8_t> bytes) override;
  // The stream is complete: bytes left inside an unfinished record are reported as an error.
  void Finish();

  // Sets a simulated input (in its register bit) and wakes a waiting CmdWaitForInput. False for
  // a pin that is no input.
  bool SetInput(unsigned pin, bool level);
  // Ends any input wait now, and every later one at once (a stopped job).
  void CancelWaits();
  // How many CmdWaitForInput waits have begun: a host or test that must change an input while
  // the head waits for it looks here first instead of guessing how long the head takes.
  uint64_t InputWaitsStarted() const;

  HeadReport Report() const;
  std::vector<HeadMove> Moves() const;
  std::vector<uint8_t> ReceivedBytes() const;

 private:
  void Execute(const vantrel::CommandRecord& record, std::unique_lock<std::mutex>& lock);
  void Record(const HeadMove& move);
  void Move(MoveKind kind, int16_t x, int16_t y, int16_t z, uint16_t delay);
  void DigitalOut(uint32_t output, uint32_t value);
  void AnalogOut(uint32_t channel, uint32_t value);
  void WaitForInput(const vantrel::CommandRecord& record, std::unique_lock<std::mutex>& lock);
  bool InputLevel(unsigned pin);
  void Warn(size_t offset, const std::string& text);
  void FailDecoding(vantrel::DecodeStatus status, size_t offset);

  const std::shared_ptr<HeadPeripherals> peripherals_;
  const HeadSettings settings_;

  mutable std::mutex mutex_;
  std::condition_variable input_changed_;
  HeadReport report_;
  std::vector<HeadMove> moves_;
  std::vector<uint8_t> received_;
  std::vector<uint8_t> pending_;  // bytes of records not yet complete
  uint64_t pending_offset_ = 0;   // stream offset of pending_[0]
  std::array<uint64_t, 32> rises_{}, falls_{};  // edges made by SetInput, per pin
  bool cancelled_ = false;
  uint64_t input_waits_started_ = 0;
};

}  // namespace krxsim

#endif  // VANTREL_DRIVER_VIRTUAL_SCAN_HEAD_H_
