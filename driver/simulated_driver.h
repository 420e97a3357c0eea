// The simulated marking-hardware driver behind "KRX1:" (libkrxsim.so): the control interface
// for tests and the host. There is one driver per process; the device link reaches the same
// instance through the platform device layer (the entry point KrxSimDeviceDriver).
//
// The driver keeps its status (state byte, command processing, full, aborting, paused), the
// firmware load state and image, a buffer pool in a named POSIX shared-memory section divided
// into segments, the register file, the job registers, the real-time transform, the interlock
// configuration and two event queues. Written segments are queued in call order and drained by
// a consumer thread (like the hardware) while command processing is enabled and the job is not
// paused; each segment is freed when the consumer has taken its bytes.
//
// How it answers: a segment request with no free segment, and an event request on an empty
// queue, fail with 259. IOCTL_KRX_OP_ABORT drops the queued segments and sets "aborting";
// IOCTL_KRX_SET_CMD_PROC_STATE with 1 enables command processing and clears it;
// IOCTL_KRX_OP_BUFFER_FLUSH drops the queued segments and frees the reserved ones. A write must
// name a reserved segment and carry at most a segment's bytes. A request with a short input or
// output buffer, an unknown code or a bad value fails with 87 or 122 and changes nothing.
//
// Every method is safe to call from any thread.
#ifndef VANTREL_DRIVER_SIMULATED_DRIVER_H_
#define VANTREL_DRIVER_SIMULATED_DRIVER_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/segment_consumer.h"
#include "formats/krx_requests.h"

namespace krxsim {

// The pseudo request code of a segment write, in the request log and for fault injection.
constexpr uint32_t kSegmentWrite = 0;

// One request as the driver received it.
struct Request {
  uint32_t code = 0;           // a control code, or kSegmentWrite
  std::vector<uint8_t> input;  // the input bytes; for a write, the 4 offset bytes
  uint32_t length = 0;         // a control request's output length; a write's byte count
  uint32_t error = 0;          // 0 when the request succeeded
};

struct ExceptionEvent {
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  std::array<uint32_t, krx::kExceptionValueCount> values{};
  uint32_t last = 0;  // the record's last word, which the link does not read
};

struct RtTransform {
  uint8_t header_byte = 0;
  std::array<uint32_t, 4> terms{};
  int32_t x = 0, y = 0;
};

// What IOCTL_KRX_GET_BUF_POOL_PARAMS reports.
struct PoolParams {
  uint32_t pool_size = 0;
  uint32_t segment_size = 0;
  std::u16string name;
};

// Waits give up after this long and return false, so a broken test fails instead of hanging.
constexpr std::chrono::milliseconds kWaitLimit{10000};

class KRXSIM_API SimulatedDriver {
 public:
  // The process's driver, created on first use with the pool that the settings KRX_POOL_SIZE
  // (bytes, default 4 MiB, at most 1 GiB) and KRX_SEGMENT_SIZE (bytes, default 16 KiB, at most
  // the pool size) give; a value out of range gives the default. Throws std::runtime_error when
  // the pool's shared-memory section cannot be made.
  static SimulatedDriver& Instance();

  ~SimulatedDriver();
  SimulatedDriver(const SimulatedDriver&) = delete;
  SimulatedDriver& operator=(const SimulatedDriver&) = delete;

  // Back to the state at load: status, registers, queues, failures, the request log, a fresh
  // recorder as consumer, a running consumer thread; the pool keeps its section and geometry.
  // Queued segments are dropped (after the consumer finishes the one it is in) and reserved
  // ones freed. Call it while no transfer runs.
  void Reset();

  // Replaces the pool by a new section of pool_size bytes cut into segments of segment_size
  // (both above 0, segment_size at most pool_size). A device link that still holds the old
  // section keeps writing into it: release it first (a SendData that fails releases it).
  void ConfigurePool(uint32_t pool_size, uint32_t segment_size);
  PoolParams ActualPoolParams() const;
  // Reports other parameters than the pool's own (to make the link fail); nullopt restores.
  void OverridePoolParams(std::optional<PoolParams> params);

  // Fault injection. After letting `after` requests with this code (kSegmentWrite for segment
  // writes) through, the next `times` fail with `error` and change nothing; a negative count
  // fails every one, a count of 0 cancels.
  void FailRequest(uint32_t code, uint32_t error, int times = 1, int after = 0);
  // The next `times` requests with this code throw std::runtime_error out of the driver (the
  // device link's transfer catches it; its other exports take it as a failed request).
  void ThrowOnRequest(uint32_t code, int times = 1);
  // The next `times` opens of the device fail with `error`.
  void FailOpen(uint32_t error, int times = 1);

  // The request log: every request since the last Reset or ClearRequests, in arrival order.
  std::vector<Request> Requests() const;
  std::vector<uint32_t> RequestCodes() const;
  void ClearRequests();
  // Long transfers can switch the log off; segment writes are still counted.
  void SetLogRequests(bool log);
  int OpenCount() const;

  // Status. The state byte follows the queue (Idle or Active) unless it is forced.
  uint32_t StatusFlags() const;
  void ForceState(std::optional<uint8_t> state);
  void SetVersion(uint32_t version);
  bool CommandProcessingEnabled() const;
  bool Paused() const;
  bool Aborting() const;

  // Firmware: the load states set so far (in order) and the last image loaded.
  std::vector<uint32_t> LoadStates() const;
  std::vector<uint8_t> FirmwareImage() const;

  // Registers 0-43, the job registers (krx::JobRegister order), the real-time transform.
  void SetRegister(uint32_t index, uint32_t value);
  uint32_t Register(uint32_t index) const;
  std::array<uint32_t, krx::kJobRegisterCount> JobRegisters() const;
  RtTransform RtJobTransform() const;
  uint16_t InterlockWord() const;
  bool MasterInterlock() const;

  // Event queues. Ordinary events queue only while the message queue is enabled
  // (IOCTL_KRX_ENABLE_MSG_QUEUE; off at load); PushEvent tells whether it was queued.
  bool PushEvent(uint32_t first, uint32_t second, uint32_t third);
  void PushExceptionEvent(const ExceptionEvent& event);
  void SetEventName(uint32_t code, std::u16string name);
  bool MessageQueueEnabled() const;
  size_t QueuedEvents() const;
  size_t QueuedExceptionEvents() const;
  // For a host's event thread: waits until an ordinary event is queued, CancelEventWait is
  // called or the limit passes; true when an event is queued.
  bool WaitForEvent(std::chrono::milliseconds limit) const;
  void CancelEventWait();

  // The consumer. Install replaces it (the one in the middle of a segment finishes it) and
  // returns the previous one; Recorder is the recorder that Reset installed.
  std::shared_ptr<SegmentConsumer> InstallConsumer(std::shared_ptr<SegmentConsumer> consumer);
  std::shared_ptr<SegmentRecorder> Recorder() const;
  // Whether the process has called Reset or InstallConsumer since the driver was loaded: the
  // device entry puts the virtual scan head behind a driver that nobody has set up.
  bool ConsumerChosen() const;

  // Test hooks. A paused consumer takes no segment until resumed.
  void PauseConsumer();
  void ResumeConsumer();
  // Wait until at least n segments are queued and not yet taken by the consumer.
  bool WaitUntilQueued(size_t n, std::chrono::milliseconds limit = kWaitLimit) const;
  // Wait until the queue is empty and the consumer is between segments.
  bool WaitUntilDrained(std::chrono::milliseconds limit = kWaitLimit) const;
  // Wait until at least n segment requests have been refused with 259 since Reset.
  bool WaitUntilRefusals(size_t n, std::chrono::milliseconds limit = kWaitLimit) const;
  size_t FreeSegments() const;
  // Segment requests refused with 259 since Reset.
  size_t Refusals() const;
  size_t SegmentsWritten() const;

  // The device side, used by the entry point's table.
  uint32_t Open();
  void Close();
  uint32_t Control(uint32_t code, const void* in, uint32_t in_length, void* out,
                   uint32_t out_length, uint32_t* returned);
  uint32_t Write(const void* data, uint32_t length, uint32_t* written);

 private:
  SimulatedDriver();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace krxsim

#endif  // VANTREL_DRIVER_SIMULATED_DRIVER_H_
