// The virtual scan head: what the marking hardware does with the command records that reach the
// simulated driver. It takes the segments in order as one byte stream, decodes every record with
// the shared command decoder and executes it: the head moves (laser off for jumps, on for marks,
// dots and raster lines), keeps the speeds, delays, laser pulse settings, power and wobble state,
// reflects digital and analog outputs in the register file, raises event 16 for
// CmdWaitForEvent, waits for inputs, and estimates how long the job takes on real hardware.
//
// Every position goes through the hardware transform that the driver holds
// (driver/hardware_transform.h), read afresh for each segment, as the hardware applies its job
// registers to what it executes next. The transform is on from the start; a
// CmdRealtimeTransformEnable 0 switches all of it off for the records after it, and 1 back on.
// Moves, lengths, the time model and the position all see the transformed points.
//
// Marking on the fly, with a simulated conveyor in the settings: CmdMotfStart 1 starts tracking
// with the encoder at its count of that moment; from then on the head adds the part's travel to
// every position, (count travelled) x CalFactor bits along the Direction angle of the
// CmdMotfCalFactor and CmdMotfDirection records, as the hardware's compensation follows the
// part. CmdMotfWaitForCount holds the head until the count has travelled that far since the
// start; CmdMotfStart 0 and CmdMotfResetJump end the tracking (the reset jump goes to its point
// unshifted). The travel shifts where the beam goes, not how long a move takes: lengths and
// times are those of the part. Without a conveyor these records change nothing.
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
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/conveyor.h"
#include "driver/hardware_transform.h"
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
  // The transform the hardware applies to every position now.
  virtual HardwareTransform Transform() = 0;
};

// The simulated driver's register file and event queue.
std::shared_ptr<HeadPeripherals> DriverPeripherals();

// A register file and an event list of their own, for a head that replays a stream file.
class LocalPeripherals : public HeadPeripherals {
 public:
  uint32_t ReadRegister(uint32_t index) override;
  void WriteRegister(uint32_t index, uint32_t value) override;
  bool RaiseEvent(uint32_t event) override;
  HardwareTransform Transform() override;  // none unless set
  std::vector<uint32_t> Events() const;
  void SetTransform(const HardwareTransform& transform);

 private:
  mutable std::mutex mutex_;
  std::array<uint32_t, 44> registers_{};
  std::vector<uint32_t> events_;
  HardwareTransform transform_;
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
  // The conveyor that moves the part for marking on the fly; none: the part stands still.
  std::optional<Conveyor> conveyor;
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

// One move of the head, in bits; a dot has the same start and end. A raster line comes as the
// runs of its pixels that mark, each a kRaster move with the run's darkness.
struct HeadMove {
  MoveKind kind;
  int16_t x0, y0, x1, y1;
  HeadWobble wobble{};  // for marks while the wobble is on
  uint8_t level = 255;  // raster runs: how dark the pixels mark, 255 the laser's full pulse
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
  uint64_t raster_pixels = 0;  // of raster lines, marked (not white)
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
  bool realtime_transform = true;  // CmdRealtimeTransformEnable's last value
  bool motf_tracking = false;
  int16_t motf_direction = 0;  // degrees
  double motf_cal_factor = 0;  // bits per encoder count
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
  // ends_tracking: the move is the reset jump of marking on the fly, which leaves the part.
  // Returns the beam's move; it is recorded unless record is false.
  HeadMove Move(MoveKind kind, int16_t x, int16_t y, int16_t z, uint16_t delay, size_t offset,
                bool ends_tracking = false, bool record = true);
  // A raster line: its move, recorded as the runs of pixels that mark.
  void RasterLine(const vantrel::CommandRecord& record);
  // Where the beam is for the part's point (x, y) at time_us: shifted by the travel while
  // tracking.
  std::pair<int16_t, int16_t> Beam(int16_t x, int16_t y, double time_us, size_t offset);
  // A coordinate held to the field; the first one that has to be held is warned about.
  int16_t Field(double value, size_t offset);
  void MotfStart(uint16_t value);
  void MotfWaitForCount(const vantrel::CommandRecord& record);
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
  HardwareTransform transform_;  // read at each segment
  bool transformed_ = false;     // transform_ moves points at all
  int16_t part_x_ = 0, part_y_ = 0;  // the transformed position before the travel is added
  double motf_start_count_ = 0;
  bool left_field_ = false;   // warned once
  bool warned_no_mark_speed_ = false;  // warned once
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
