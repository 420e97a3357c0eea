#include "driver/simulated_driver.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "driver/driver_fault.h"
#include "driver/segment_queue.h"
#include "formats/coding.h"
#include "platform/settings.h"
#include "platform/shared_memory.h"

namespace krxsim {
namespace {

using vantrel::DecodeFixed16;
using vantrel::DecodeFixed32;
using vantrel::EncodeFixed32;

// With the default segment size this gives 4 MiB / 16 KiB = 256 segments.
constexpr uint32_t kDefaultPoolSize = 4u << 20;
constexpr uint32_t kDefaultSegmentSize = 16u << 10;
// Keeps each segment offset, and the sizes handed to clients, well inside 32 bits.
constexpr uint32_t kLargestPool = 1u << 30;
constexpr uint32_t kDefaultVersion = 0x00010002;
// How long the consumer keeps looking for a next segment before it sleeps, while a transfer is
// in progress: a steady transfer then hands segments over without waking a sleeping thread for
// each one. It looks at the queue only every kSpinPauses pauses (each look pulls the queue's
// cache line away from the writer), and yields the processor between looks, so that a writer
// that shares it (one or two processors, a busy machine) is not kept from running.
constexpr std::chrono::microseconds kConsumerSpin{200};
constexpr int kSpinPauses = 64;

// A segment goes from kFree to kReserved on a segment request, to kQueued on Write, and back to
// kFree on Reclaim. kQueued also covers a segment being consumed or finished but not reclaimed
// yet. A flush takes reserved segments straight back to kFree.
enum class SegmentState : uint8_t { kFree, kReserved, kQueued };

// An injected failure for one request code. With pass 1 and remaining 2 the first request goes
// through, the next two fail, and the entry is then removed.
struct Failure {
  uint32_t error = 0;
  int remaining = 0;  // negative: every request
  bool raise = false;
  int pass = 0;  // requests still let through before the failures start
};

// The pool's section with its segment bookkeeping. Segment i starts at i * segment_size.
// Everything but the queue's consumer side is used under the driver's lock.
struct Pool {
  std::unique_ptr<vantrel::SharedSection> section;
  std::unique_ptr<vantrel::SharedView> view;
  // The size asked for. When it is no multiple of segment_size the tail belongs to no segment:
  // 10000 bytes in segments of 4096 give 2 segments and leave 1808 bytes unused.
  uint32_t pool_size = 0;
  uint32_t segment_size = 0;
  std::u16string name;
  std::vector<SegmentState> states;
  // Used first in, first out, so the segment that has been free longest is handed out next. An
  // offset is listed here exactly while its state is kFree.
  std::deque<uint32_t> free_offsets;
  SegmentQueue queue;

  uint32_t segment_count() const { return static_cast<uint32_t>(states.size()); }
  // The offset must lie inside one of the segments; nothing is checked here, so Write tests the
  // range before it calls this.
  SegmentState& state_at(uint32_t offset) { return states[offset / segment_size]; }

  // The segment must not be free already, or its offset would be listed twice and two writers
  // could be given the same memory.
  void Free(uint32_t offset) {
    state_at(offset) = SegmentState::kFree;
    free_offsets.push_back(offset);
  }
  // Takes back the segments the consumer has finished.
  void Reclaim() {
    queue.Reclaim([this](uint32_t offset) { Free(offset); });
  }
  // Reserved segments whose writer never wrote them come back to the pool.
  void FreeReserved() {
    for (uint32_t i = 0; i < segment_count(); ++i) {
      if (states[i] == SegmentState::kReserved) Free(i * segment_size);
    }
  }
  // Only while the queue is drained: every segment free.
  void FreeAll() {
    // Moves the queue's reclaim position past the finished segments. Otherwise a later Reclaim
    // would free them a second time, after the list below has already included them.
    Reclaim();
    free_offsets.clear();
    for (uint32_t i = 0; i < segment_count(); ++i) {
      states[i] = SegmentState::kFree;
      free_offsets.push_back(i * segment_size);
    }
  }
};

// Tells the processor that this is a spin loop; on other architectures the thread gives up its
// time slice instead.
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Widens byte by byte, which is right only for ASCII; the pool names are a fixed prefix, digits
// and a dot.
std::u16string AsciiToUtf16(const std::string& text) { return {text.begin(), text.end()}; }

constexpr char kPoolNamePrefix[] = "KRX1BufferPool.";

// A process that was killed leaves its pool's name behind; the name carries its process id.
void RemoveStalePools() {
  for (const std::string& name : vantrel::ListSharedSections(kPoolNamePrefix)) {
    // Parsing stops at the dot after the process id: KRX1BufferPool.1234.2 gives 1234. The -1
    // leaves out the prefix's terminating zero.
    long pid = std::strtol(name.c_str() + sizeof kPoolNamePrefix - 1, nullptr, 10);
    // A name without a number parses as 0. Zero and negative ids must not reach kill, which would
    // take them as process groups.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. Just ESRCH proves that
    // it is gone; EPERM means it runs under another user, so its pool stays.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      vantrel::RemoveSharedSection(name);
    }
  }
}

}  // namespace

struct SimulatedDriver::Impl {
  mutable std::mutex mutex;
  // Signals the consumer thread: a segment can be taken, or stop.
  std::condition_variable consumer_wake;
  // Signals waiting tests: any change of the queue, the segments or the refusals.
  mutable std::condition_variable changed;

  Pool pool;
  // Part of the section name, so a rebuilt pool gets a new name instead of reopening the section
  // that a client may still have mapped.
  uint32_t pool_generation = 0;
  // Moved by CancelEventWait, to end a WaitForEvent.
  uint64_t event_wait_cancels = 0;
  // Changes only what the pool parameter request reports; segments are still reserved and checked
  // against the real pool.
  std::optional<PoolParams> params_override;

  // Status.
  bool command_processing = false;
  bool paused = false;
  bool aborting = false;
  // Replaces the state derived from the queue in the status flags, but does not influence whether
  // segments are consumed.
  std::optional<uint8_t> forced_state;
  uint32_t version = kDefaultVersion;

  std::vector<uint32_t> load_states;
  std::vector<uint8_t> firmware;
  std::array<uint32_t, krx::kRegisterCount> registers{};
  std::array<uint32_t, krx::kJobRegisterCount> job_registers{};
  RtTransform rt_transform;
  uint16_t interlock_word = 0;
  bool master_interlock = false;

  bool message_queue_enabled = false;
  std::deque<std::array<uint32_t, 3>> events;
  std::deque<ExceptionEvent> exception_events;
  std::map<uint32_t, std::u16string> event_names;

  std::map<uint32_t, Failure> failures;
  // Opens still to be refused; a negative count refuses each one until it is changed.
  int open_failures = 0;
  uint32_t open_error = 0;
  std::vector<Request> requests;
  bool log_requests = true;
  int open_count = 0;

  std::shared_ptr<SegmentConsumer> consumer;
  std::shared_ptr<SegmentRecorder> recorder;
  bool consumer_chosen = false;  // Reset or InstallConsumer called since load
  bool consumer_paused = false;
  bool consumer_sleeping = false;
  // Read by the consumer thread for every segment, so kept off the lines that requests write.
  // The consumer may take segments: not paused by a test, command processing on, job running.
  alignas(64) std::atomic<bool> gate_open{false};
  std::atomic<bool> stopping{false};
  std::atomic<int> watchers{0};
  // Bumped when the consumer is replaced, so the consumer thread fetches it only then.
  std::atomic<uint64_t> consumer_version{0};
  alignas(64) size_t refusals = 0;
  size_t segments_written = 0;
  uint64_t bytes_written = 0;
  std::thread consumer_thread;

  // The injected fault (driver_fault.h), from the point where it was armed. The consumer's
  // side: every byte it has taken, and the count at which a stall holds it (never: UINT64_MAX).
  std::optional<Fault> fault;
  uint64_t fault_written_base = 0;
  uint64_t fault_taken_base = 0;
  bool fault_fired = false;
  bool hardware_error = false;
  bool device_gone = false;
  alignas(64) std::atomic<uint64_t> bytes_taken{0};
  std::atomic<uint64_t> stall_at{UINT64_MAX};

  void WakeConsumer() {
    if (consumer_sleeping) consumer_wake.notify_one();
  }
  // Stores only a change: the consumer reads the flag for every segment, and every transfer
  // switches command processing on again.
  void UpdateGate() {
    // Each of the three flags can close the gate alone, so code that changes one of them must call
    // this afterwards. Closing it does not interrupt a segment already taken, and the consumer may
    // still take one for which it has just passed its check.
    bool open = !consumer_paused && command_processing && !paused;
    if (gate_open.load(std::memory_order_relaxed) == open) return;
    gate_open.store(open);
    WakeConsumer();
  }
  // Only waiting watchers are signalled, so that a steady transfer touches no condition
  // variable.
  // Register 1 shows the interlock settings as the hardware applies them: the enable bits of
  // interlocks 1 to 4 in bits 8 to 11, the master enable in bit 12, the assert-on-current-flow
  // bits in bits 4 to 7. Scripts read it back before they change one setting.
  void ReflectInterlocksInStatusRegister() {
    // Only bits 4 to 12 are replaced and the rest of register 1 is kept. With interlock word
    // 0x0305 and the master enable on, the enables give 0x300, the master 0x1000 and the assert
    // bits 0x50, so these bits read 0x1350.
    constexpr uint32_t kInterlockBits = 0x1FF0;
    uint32_t enable = (interlock_word >> 8) & 0x0F;
    uint32_t assert_mask = interlock_word & 0x0F;
    uint32_t shown = enable << 8 | (master_interlock ? 1u : 0u) << 12 | assert_mask << 4;
    registers[1] = (registers[1] & ~kInterlockBits) | shown;
  }

  void NotifyWatchers() {
    if (watchers.load() > 0) changed.notify_all();
  }
  // Waits on `changed` until the predicate holds or the limit passes.
  template <typename Predicate>
  bool Watch(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
             Predicate predicate) {
    ++watchers;
    bool held = changed.wait_for(lock, limit, predicate);
    --watchers;
    return held;
  }
  // Drops what is queued and waits until the consumer has finished with every segment.
  void DiscardAndDrain(std::unique_lock<std::mutex>& lock) {
    pool.queue.DiscardAll();
    WakeConsumer();
    while (!Watch(lock, kWaitLimit, [this] { return pool.queue.Drained(); })) {
    }
    pool.Reclaim();
  }
  bool ConsumerHasWork() const {
    bool stalled = bytes_taken.load(std::memory_order_relaxed) >= stall_at.load();
    return pool.queue.HasWork(gate_open.load() && !stalled);
  }

  void ArmFault(std::optional<Fault> armed);
  // Whether the armed fault of this kind is due at the segment that begins now.
  bool FaultDue(FaultKind kind) const {
    if (!fault || fault->kind != kind) return false;
    if (fault_fired && (kind == FaultKind::kWrite || kind == FaultKind::kRequest)) return false;
    uint64_t since = kind == FaultKind::kNoEvent ? bytes_taken.load() - fault_taken_base
                                                 : bytes_written - fault_written_base;
    return since >= fault->at_byte;
  }
  // The fault's answer to a segment request, or 0 when it lets the request through.
  uint32_t SegmentRequestFault();
  // IOCTL_KRX_OP_ABORT ends a fault that has fired, but for a device that is gone.
  void EndFaultByAbort();
  // The armed fault has fired: it failed a request or a write, swallowed an event, or holds the
  // head with a segment waiting.
  bool Fired() const {
    if (!fault) return false;
    if (fault->kind == FaultKind::kStall) {
      return bytes_taken.load() >= stall_at.load() && pool.queue.Waiting() > 0;
    }
    return fault_fired;
  }

  void ConsumerLoop();
  void ReplacePool(uint32_t pool_size, uint32_t segment_size);
  void ResetState();
  void Log(uint32_t code, const void* in, uint32_t in_length, uint32_t length);
  // The injected failure for this code, if one is due; throws when the failure says so.
  uint32_t DueFailure(uint32_t code);
  uint32_t StatusFlags();
  uint32_t Dispatch(uint32_t code, const uint8_t* in, uint32_t in_length, uint8_t* out,
                    uint32_t out_length, uint32_t* returned);
};

// The consumer thread takes segments without the lock; it sleeps on the lock when it finds
// nothing to do (during a transfer, only after a spin).
void SimulatedDriver::Impl::ConsumerLoop() {
  std::shared_ptr<SegmentConsumer> taker;
  uint64_t taker_version = UINT64_MAX;
  // A transfer is in progress when the last segment came within the spin's time of the queue's
  // running empty after an earlier one. Before a first segment and after a pause the consumer
  // sleeps at once: the next segment may be far off (a short job sends a single one), and a
  // spin would only take the processor from the threads that prepare it.
  bool in_transfer = false;
  bool took_segment = false;
  while (true) {
    if (!ConsumerHasWork()) {
      const auto until = std::chrono::steady_clock::now() + kConsumerSpin;
      if (in_transfer) {
        while (!ConsumerHasWork() && !stopping.load() && std::chrono::steady_clock::now() < until) {
          for (int i = 0; i < kSpinPauses; ++i) CpuRelax();
          std::this_thread::yield();
        }
      }
      if (!ConsumerHasWork()) {
        std::unique_lock<std::mutex> lock(mutex);
        consumer_sleeping = true;
        consumer_wake.wait(lock, [this] { return stopping.load() || ConsumerHasWork(); });
        consumer_sleeping = false;
      }
      in_transfer = took_segment && std::chrono::steady_clock::now() < until;
    }
    if (stopping.load()) return;
    if (consumer_version.load() != taker_version) {
      std::lock_guard<std::mutex> lock(mutex);
      taker = consumer;
      taker_version = consumer_version.load();
    }
    bool consume = false;
    SegmentQueue::Entry entry = pool.queue.Take(&consume);
    if (consume) {
      taker->Consume(std::span<const uint8_t>(entry.bytes, entry.length));
      bytes_taken.store(bytes_taken.load(std::memory_order_relaxed) + entry.length);
    }
    pool.queue.Finish(entry.offset);
    took_segment = true;
    if (watchers.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex);
      changed.notify_all();
    }
  }
}

// The queue must be drained, because the old mapping goes away here and queue entries point into
// it. Clients have to ask for the pool parameters again, since the name changes each time.
void SimulatedDriver::Impl::ReplacePool(uint32_t pool_size, uint32_t segment_size) {
  // The process id keeps the sections of simultaneous test processes apart.
  std::string name = kPoolNamePrefix + std::to_string(::getpid()) + "." +
                     std::to_string(++pool_generation);
  // The view goes before the section it maps.
  pool.view.reset();
  pool.section.reset();
  pool.section = vantrel::SharedSection::OpenOrCreate(name, pool_size);
  if (pool.section) pool.view = pool.section->Map();
  if (!pool.view) throw std::runtime_error("simulated driver: cannot create the buffer pool");
  pool.pool_size = pool_size;
  pool.segment_size = segment_size;
  pool.name = AsciiToUtf16(name);
  pool.states.assign(pool_size / segment_size, SegmentState::kFree);
  // Room for each segment once is enough, since a segment cannot be queued again before it has
  // been reclaimed.
  pool.queue.Resize(pool.segment_count());
  pool.FreeAll();
}

// The queue is drained when this runs.
void SimulatedDriver::Impl::ResetState() {
  pool.FreeAll();
  params_override.reset();
  command_processing = false;
  paused = false;
  aborting = false;
  forced_state.reset();
  version = kDefaultVersion;
  load_states.clear();
  firmware.clear();
  registers.fill(0);
  job_registers.fill(0);
  rt_transform = RtTransform{};
  interlock_word = 0;
  master_interlock = false;
  message_queue_enabled = false;
  events.clear();
  exception_events.clear();
  event_names.clear();
  failures.clear();
  open_failures = 0;
  requests.clear();
  log_requests = true;
  recorder = std::make_shared<SegmentRecorder>();
  consumer = recorder;
  ++consumer_version;
  consumer_paused = false;
  UpdateGate();
  refusals = 0;
  segments_written = 0;
  // A bad value is the host's to refuse; here it arms nothing.
  std::string unused;
  ArmFault(ParseFault(vantrel::GetSetting("KRX_FAULT", ""), &unused));
  NotifyWatchers();
}

void SimulatedDriver::Impl::ArmFault(std::optional<Fault> armed) {
  fault = armed;
  fault_written_base = bytes_written;
  fault_taken_base = bytes_taken.load();
  fault_fired = false;
  hardware_error = false;
  device_gone = false;
  stall_at.store(fault && fault->kind == FaultKind::kStall ? fault_taken_base + fault->at_byte
                                                            : UINT64_MAX);
  UpdateGate();
  WakeConsumer();
}

uint32_t SimulatedDriver::Impl::SegmentRequestFault() {
  if (hardware_error) return kErrorIoDevice;
  if (!fault) return 0;
  if (fault_fired) return fault->kind == FaultKind::kPool ? krx::kErrorNoMoreItems : 0;
  if (!FaultDue(fault->kind)) return 0;
  switch (fault->kind) {
    case FaultKind::kRequest:
      fault_fired = true;
      NotifyWatchers();
      return kErrorIoDevice;
    case FaultKind::kPool:
      fault_fired = true;
      NotifyWatchers();
      return krx::kErrorNoMoreItems;
    case FaultKind::kError: {
      fault_fired = true;
      hardware_error = true;
      ExceptionEvent event;
      event.a = krx::kExceptionHardwareError;
      event.b = kErrorIoDevice;
      exception_events.push_back(event);
      UpdateGate();
      NotifyWatchers();
      return kErrorIoDevice;
    }
    case FaultKind::kGone:
      fault_fired = true;
      device_gone = true;
      UpdateGate();
      NotifyWatchers();
      return kErrorDeviceNotConnected;
    default:
      return 0;
  }
}

void SimulatedDriver::Impl::EndFaultByAbort() {
  if (!fault) return;
  if (Fired()) ArmFault(std::nullopt);
}

void SimulatedDriver::Impl::Log(uint32_t code, const void* in, uint32_t in_length,
                                uint32_t length) {
  if (!log_requests) return;
  Request request;
  request.code = code;
  if (in != nullptr) {
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    // A copy, because the caller's buffer need not outlive the request.
    request.input.assign(bytes, bytes + in_length);
  }
  request.length = length;
  requests.push_back(std::move(request));
}

// Returns 0 when the request should proceed.
uint32_t SimulatedDriver::Impl::DueFailure(uint32_t code) {
  auto found = failures.find(code);
  if (found == failures.end()) return 0;
  if (found->second.pass > 0) {
    --found->second.pass;
    return 0;
  }
  // Copied first, since the next line may erase the entry. A negative count is never lowered, so
  // such a failure stays until it is replaced, removed or reset.
  Failure failure = found->second;
  if (found->second.remaining > 0 && --found->second.remaining == 0) failures.erase(found);
  if (failure.raise) throw std::runtime_error("simulated driver: request raised");
  return failure.error;
}

uint32_t SimulatedDriver::Impl::StatusFlags() {
  pool.Reclaim();
  uint32_t state = krx::kStateIdle;
  if (forced_state) {
    state = *forced_state;
  } else if (pool.queue.Waiting() > 0 || pool.queue.Busy()) {
    state = krx::kStateActive;
  }
  uint32_t flags = state & krx::kStateMask;
  if (command_processing && !hardware_error) flags |= krx::kStatusCommandProcessing;
  if (pool.free_offsets.empty()) flags |= krx::kStatusFull;
  if (aborting || hardware_error) flags |= krx::kStatusAborting;
  if (paused) flags |= krx::kStatusPaused;
  return flags;
}

namespace {

// Copies a request's fixed-size output, or reports that the caller's buffer is too small.
uint32_t PutOutput(const uint8_t* bytes, uint32_t size, uint8_t* out, uint32_t out_length,
                   uint32_t* returned) {
  // Nothing is written on failure, and the returned length keeps the zero that Control stored.
  if (out == nullptr || out_length < size) return krx::kErrorInsufficientBuffer;
  std::memcpy(out, bytes, size);
  *returned = size;
  return 0;
}

// Answers "4 bytes, ignored" outputs with a zero word when there is room for one.
void PutIgnoredWord(uint8_t* out, uint32_t out_length, uint32_t* returned) {
  if (out == nullptr || out_length < 4) return;
  EncodeFixed32(out, 0);
  *returned = 4;
}

}  // namespace

uint32_t SimulatedDriver::Impl::Dispatch(uint32_t code, const uint8_t* in, uint32_t in_length,
                                         uint8_t* out, uint32_t out_length, uint32_t* returned) {
  auto input_word = [&](uint32_t* word) {
    if (in == nullptr || in_length < 4) return false;
    *word = DecodeFixed32(in);
    return true;
  };
  uint32_t word = 0;
  switch (code) {
    case krx::IOCTL_KRX_LOAD_FIRMWARE:
      if (in == nullptr || in_length == 0) return krx::kErrorInvalidParameter;
      firmware.assign(in, in + in_length);
      PutIgnoredWord(out, out_length, returned);
      return 0;
    case krx::IOCTL_KRX_GET_BUF_POOL_PARAMS: {
      const PoolParams params = params_override.value_or(
          PoolParams{pool.pool_size, pool.segment_size, pool.name});
      uint8_t record[krx::kBufPoolParamsSize] = {};
      EncodeFixed32(record + krx::kBufPoolPoolSizeOffset, params.pool_size);
      EncodeFixed32(record + krx::kBufPoolSegmentSizeOffset, params.segment_size);
      EncodeFixed32(record + krx::kBufPoolSegmentCountOffset, pool.segment_count());
      for (size_t i = 0; i < params.name.size() && i + 1 < krx::kBufPoolNameChars; ++i) {
        vantrel::EncodeFixed16(record + krx::kBufPoolNameOffset + 2 * i, params.name[i]);
      }
      return PutOutput(record, sizeof record, out, out_length, returned);
    }
    case krx::IOCTL_KRX_GET_BUF_POOL_SEGMENT: {
      if (out == nullptr || out_length < 4) return krx::kErrorInsufficientBuffer;
      if (uint32_t error = SegmentRequestFault(); error != 0) {
        if (error == krx::kErrorNoMoreItems) {
          ++refusals;
          NotifyWatchers();
        }
        return error;
      }
      // Finished segments are taken back in bulk, when the free ones run out, so that the
      // requesting thread rarely reads what the consumer thread writes.
      if (pool.free_offsets.empty()) pool.Reclaim();
      if (pool.free_offsets.empty()) {
        ++refusals;
        NotifyWatchers();
        return krx::kErrorNoMoreItems;
      }
      uint32_t offset = pool.free_offsets.front();
      pool.free_offsets.pop_front();
      pool.state_at(offset) = SegmentState::kReserved;
      EncodeFixed32(out, offset);
      *returned = 4;
      return 0;
    }
    case krx::IOCTL_KRX_GET_DRIVER_STATUS: {
      uint8_t record[krx::kDriverStatusSize] = {};
      size_t queued = pool.queue.Waiting();
      EncodeFixed32(record + krx::kDriverStatusFlagsOffset, StatusFlags());
      EncodeFixed32(record + krx::kDriverStatusSegmentCountOffset, pool.segment_count());
      EncodeFixed32(record + krx::kDriverStatusFreeSegmentsOffset,
                    static_cast<uint32_t>(pool.free_offsets.size()));
      EncodeFixed32(record + krx::kDriverStatusQueuedSegmentsOffset,
                    static_cast<uint32_t>(queued));
      record[krx::kDriverStatusLoadStateOffset] =
          load_states.empty() ? 0 : static_cast<uint8_t>(load_states.back());
      EncodeFixed32(record + krx::kDriverStatusVersionOffset, version);
      EncodeFixed32(record + krx::kDriverStatusSegmentsWrittenOffset,
                    static_cast<uint32_t>(segments_written));
      return PutOutput(record, sizeof record, out, out_length, returned);
    }
    case krx::IOCTL_KRX_GET_REGISTER: {
      if (!input_word(&word)) return krx::kErrorInvalidParameter;
      if (word < krx::kRegisterCount) {
        uint8_t value[4];
        EncodeFixed32(value, registers[word]);
        return PutOutput(value, 4, out, out_length, returned);
      }
      if (word != krx::kAllRegistersIndex) return krx::kErrorInvalidParameter;
      uint8_t all[4 * krx::kRegisterCount];
      for (uint32_t i = 0; i < krx::kRegisterCount; ++i) EncodeFixed32(all + 4 * i, registers[i]);
      return PutOutput(all, sizeof all, out, out_length, returned);
    }
    case krx::IOCTL_KRX_OP_BUFFER_FLUSH:
      // Queued segments are dropped and come back through the consumer; reserved ones now.
      pool.queue.DiscardAll();
      WakeConsumer();
      pool.FreeReserved();
      NotifyWatchers();
      return 0;
    case krx::IOCTL_KRX_GET_EVENT_NAME: {
      if (!input_word(&word)) return krx::kErrorInvalidParameter;
      uint8_t record[krx::kEventNameSize] = {};
      auto found = event_names.find(word);
      if (found != event_names.end()) {
        const std::u16string& name = found->second;
        for (size_t i = 0; i < name.size() && i < krx::kEventNameMaxChars; ++i) {
          vantrel::EncodeFixed16(record + 2 * i, name[i]);
        }
      }
      return PutOutput(record, sizeof record, out, out_length, returned);
    }
    case krx::IOCTL_KRX_GET_NEXT_EVENT: {
      if (out == nullptr || out_length < krx::kEventRecordSize) {
        return krx::kErrorInsufficientBuffer;
      }
      if (events.empty()) return krx::kErrorNoMoreItems;
      uint8_t record[krx::kEventRecordSize];
      for (int i = 0; i < 3; ++i) EncodeFixed32(record + 4 * i, events.front()[i]);
      events.pop_front();
      return PutOutput(record, sizeof record, out, out_length, returned);
    }
    case krx::IOCTL_KRX_GET_NEXT_EXCEPTION_EVENT: {
      if (out == nullptr || out_length < krx::kExceptionEventRecordSize) {
        return krx::kErrorInsufficientBuffer;
      }
      if (exception_events.empty()) return krx::kErrorNoMoreItems;
      const ExceptionEvent& event = exception_events.front();
      uint8_t record[krx::kExceptionEventRecordSize];
      const uint32_t words[5] = {event.a, event.b, event.c, event.d, event.e};
      for (int i = 0; i < 5; ++i) EncodeFixed32(record + 4 * i, words[i]);
      for (uint32_t i = 0; i < krx::kExceptionValueCount; ++i) {
        EncodeFixed32(record + krx::kExceptionValuesOffset + 4 * i, event.values[i]);
      }
      EncodeFixed32(record + 60, event.last);
      exception_events.pop_front();
      return PutOutput(record, sizeof record, out, out_length, returned);
    }
    case krx::IOCTL_KRX_SET_FPGA_MSG: {
      if (in == nullptr || in_length < krx::kFpgaMessageSize) return krx::kErrorInvalidParameter;
      uint32_t header = DecodeFixed32(in);
      uint32_t job_register = (header >> 16) & 0xFF;
      if ((header & 0xFFFF) != krx::kFpgaWriteJobRegister || (header >> 24) != 0 ||
          job_register >= krx::kJobRegisterCount) {
        return krx::kErrorInvalidParameter;
      }
      job_registers[job_register] = DecodeFixed32(in + 4);
      PutIgnoredWord(out, out_length, returned);
      return 0;
    }
    case krx::IOCTL_KRX_SET_CMD_PROC_STATE:
      if (!input_word(&word)) return krx::kErrorInvalidParameter;
      command_processing = word != 0;
      if (command_processing) aborting = false;
      UpdateGate();
      return 0;
    case krx::IOCTL_KRX_SET_LOAD_STATE:
      if (!input_word(&word)) return krx::kErrorInvalidParameter;
      load_states.push_back(word);
      PutIgnoredWord(out, out_length, returned);
      return 0;
    case krx::IOCTL_KRX_CLEAR_MSG_QUEUE:
      events.clear();
      return 0;
    case krx::IOCTL_KRX_CLEAR_EXCEPT_MSG_QUEUE:
      exception_events.clear();
      return 0;
    case krx::IOCTL_KRX_SET_INTERLOCK_ENABLE:
      if (in == nullptr || in_length < 2) return krx::kErrorInvalidParameter;
      interlock_word = DecodeFixed16(in);
      ReflectInterlocksInStatusRegister();
      return 0;
    case krx::IOCTL_KRX_SET_MASTER_INTERLOCK:
      if (!input_word(&word) || word > 1) return krx::kErrorInvalidParameter;
      master_interlock = word == 1;
      ReflectInterlocksInStatusRegister();
      return 0;
    case krx::IOCTL_KRX_OP_ABORT: {
      // The hardware drops what it has not executed yet; reserved segments stay with their
      // writers until a flush.
      EndFaultByAbort();
      pool.queue.DiscardAll();
      WakeConsumer();
      aborting = true;
      NotifyWatchers();
      return 0;
    }
    case krx::IOCTL_KRX_ENABLE_MSG_QUEUE:
      if (!input_word(&word)) return krx::kErrorInvalidParameter;
      message_queue_enabled = word != 0;
      return 0;
    case krx::IOCTL_KRX_OP_SUSPEND:
      paused = true;
      UpdateGate();
      return 0;
    case krx::IOCTL_KRX_OP_RESUME:
      paused = false;
      UpdateGate();
      return 0;
    case krx::IOCTL_KRX_SET_RT_JOB_TRANSFORM_2D: {
      if (in == nullptr || in_length < krx::kRtTransformMessageSize) {
        return krx::kErrorInvalidParameter;
      }
      uint32_t header = DecodeFixed32(in);
      if ((header & 0xFFFF) != krx::kRtTransformHeader || ((header >> 16) & 0xFF) != 0 ||
          DecodeFixed32(in + 4) != krx::kRtTransformWordCount) {
        return krx::kErrorInvalidParameter;
      }
      rt_transform.header_byte = static_cast<uint8_t>(header >> 24);
      for (int i = 0; i < 4; ++i) rt_transform.terms[i] = DecodeFixed32(in + 8 + 4 * i);
      rt_transform.x = static_cast<int32_t>(DecodeFixed32(in + 24));
      rt_transform.y = static_cast<int32_t>(DecodeFixed32(in + 28));
      PutIgnoredWord(out, out_length, returned);
      return 0;
    }
    default:
      return krx::kErrorInvalidParameter;
  }
}

// Built on first use, also when several threads arrive together, and destroyed at process exit,
// which joins the consumer thread.
SimulatedDriver& SimulatedDriver::Instance() {
  static SimulatedDriver driver;
  return driver;
}

SimulatedDriver::SimulatedDriver() : impl_(std::make_unique<Impl>()) {
  RemoveStalePools();
  int64_t pool_size = vantrel::GetIntegerSetting("KRX_POOL_SIZE", kDefaultPoolSize);
  int64_t segment_size = vantrel::GetIntegerSetting("KRX_SEGMENT_SIZE", kDefaultSegmentSize);
  // The pool size is settled first because the segment size is checked against it. A pool of 8192
  // bytes with a 16384-byte segment setting ends up as one segment of 8192.
  if (pool_size <= 0 || pool_size > kLargestPool) pool_size = kDefaultPoolSize;
  if (segment_size <= 0 || segment_size > pool_size) {
    segment_size = std::min<int64_t>(kDefaultSegmentSize, pool_size);
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->ReplacePool(static_cast<uint32_t>(pool_size), static_cast<uint32_t>(segment_size));
  impl_->ResetState();
  // Started last, when the pool and the consumer it uses exist.
  impl_->consumer_thread = std::thread([impl = impl_.get()] { impl->ConsumerLoop(); });
}

SimulatedDriver::~SimulatedDriver() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Set under the lock so that the thread cannot miss it between testing its predicate and
    // sleeping. The join then waits for a Consume call in progress to return.
    impl_->stopping = true;
    impl_->consumer_wake.notify_all();
  }
  impl_->consumer_thread.join();
}

void SimulatedDriver::Reset() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->DiscardAndDrain(lock);
  impl_->ResetState();
  impl_->consumer_chosen = true;
}

// Rebuilds the pool with every segment free and leaves status, injected failures, the request log
// and the installed consumer as they are. Bad geometry throws before anything changes.
void SimulatedDriver::ConfigurePool(uint32_t pool_size, uint32_t segment_size) {
  if (pool_size == 0 || segment_size == 0 || segment_size > pool_size ||
      pool_size > kLargestPool) {
    throw std::invalid_argument("simulated driver: bad pool geometry");
  }
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->DiscardAndDrain(lock);
  impl_->ReplacePool(pool_size, segment_size);
  impl_->NotifyWatchers();
}

PoolParams SimulatedDriver::ActualPoolParams() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return PoolParams{impl_->pool.pool_size, impl_->pool.segment_size, impl_->pool.name};
}

void SimulatedDriver::OverridePoolParams(std::optional<PoolParams> params) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->params_override = std::move(params);
}

// Replaces any failure set earlier for the same code. The first `after` requests succeed and the
// next `times` fail; a negative count fails them without end, and zero removes the entry.
void SimulatedDriver::FailRequest(uint32_t code, uint32_t error, int times, int after) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (times == 0) {
    impl_->failures.erase(code);
  } else {
    impl_->failures[code] = Failure{error, times, false, after};
  }
}

void SimulatedDriver::InjectFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->ArmFault(fault);
  impl_->NotifyWatchers();
}

void SimulatedDriver::ClearFault() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->ArmFault(std::nullopt);
  impl_->NotifyWatchers();
}

std::optional<Fault> SimulatedDriver::ArmedFault() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const std::optional<Fault>& fault = impl_->fault;
  bool spent = fault && impl_->fault_fired &&
               (fault->kind == FaultKind::kWrite || fault->kind == FaultKind::kRequest);
  return spent ? std::nullopt : fault;
}

bool SimulatedDriver::FaultFired() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Fired();
}

bool SimulatedDriver::WaitUntilFaultFired(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->Watch(lock, limit, [&] { return impl_->Fired(); });
}

bool SimulatedDriver::DeviceGone() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->device_gone;
}

void SimulatedDriver::TripInterlock(uint32_t mask) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  ExceptionEvent event;
  event.a = krx::kExceptionInterlock;
  event.b = mask & 0x0F;
  impl_->exception_events.push_back(event);
  impl_->NotifyWatchers();
}

void SimulatedDriver::ThrowOnRequest(uint32_t code, int times) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->failures[code] = Failure{0, times, true, 0};
}

void SimulatedDriver::FailOpen(uint32_t error, int times) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->open_error = error;
  impl_->open_failures = times;
}

std::vector<Request> SimulatedDriver::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

std::vector<uint32_t> SimulatedDriver::RequestCodes() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<uint32_t> codes;
  for (const Request& request : impl_->requests) codes.push_back(request.code);
  return codes;
}

void SimulatedDriver::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

void SimulatedDriver::SetLogRequests(bool log) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->log_requests = log;
}

int SimulatedDriver::OpenCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->open_count;
}

uint32_t SimulatedDriver::StatusFlags() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->StatusFlags();
}

void SimulatedDriver::ForceState(std::optional<uint8_t> state) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->forced_state = state;
}

void SimulatedDriver::SetVersion(uint32_t version) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->version = version;
}

bool SimulatedDriver::CommandProcessingEnabled() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->command_processing;
}

bool SimulatedDriver::Paused() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->paused;
}

bool SimulatedDriver::Aborting() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->aborting;
}

std::vector<uint32_t> SimulatedDriver::LoadStates() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->load_states;
}

std::vector<uint8_t> SimulatedDriver::FirmwareImage() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->firmware;
}

// Overwrites the whole register. For register 1 the next interlock request puts its own bits back
// over bits 4 to 12.
void SimulatedDriver::SetRegister(uint32_t index, uint32_t value) {
  if (index >= krx::kRegisterCount) throw std::out_of_range("simulated driver: register index");
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->registers[index] = value;
}

uint32_t SimulatedDriver::Register(uint32_t index) const {
  if (index >= krx::kRegisterCount) throw std::out_of_range("simulated driver: register index");
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->registers[index];
}

std::array<uint32_t, krx::kJobRegisterCount> SimulatedDriver::JobRegisters() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->job_registers;
}

RtTransform SimulatedDriver::RtJobTransform() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->rt_transform;
}

uint16_t SimulatedDriver::InterlockWord() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->interlock_word;
}

bool SimulatedDriver::MasterInterlock() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->master_interlock;
}

bool SimulatedDriver::PushEvent(uint32_t first, uint32_t second, uint32_t third) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // The hardware's answer that the fault swallows: the event is lost on the way, not refused.
  if (impl_->FaultDue(FaultKind::kNoEvent)) {
    impl_->fault_fired = true;
    impl_->NotifyWatchers();
    return true;
  }
  if (!impl_->message_queue_enabled) return false;
  impl_->events.push_back({first, second, third});
  impl_->NotifyWatchers();
  return true;
}

void SimulatedDriver::PushExceptionEvent(const ExceptionEvent& event) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->exception_events.push_back(event);
  impl_->NotifyWatchers();
}

void SimulatedDriver::SetEventName(uint32_t code, std::u16string name) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->event_names[code] = std::move(name);
}

bool SimulatedDriver::MessageQueueEnabled() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->message_queue_enabled;
}

size_t SimulatedDriver::QueuedEvents() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->events.size();
}

bool SimulatedDriver::WaitForEvent(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  uint64_t cancels = impl_->event_wait_cancels;
  auto queued = [&] { return !impl_->events.empty() || !impl_->exception_events.empty(); };
  return impl_->Watch(lock, limit,
                      [&] { return queued() || impl_->event_wait_cancels != cancels; }) &&
         queued();
}

void SimulatedDriver::CancelEventWait() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  ++impl_->event_wait_cancels;
  impl_->NotifyWatchers();
}

size_t SimulatedDriver::QueuedExceptionEvents() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->exception_events.size();
}

std::shared_ptr<SegmentConsumer> SimulatedDriver::InstallConsumer(
    std::shared_ptr<SegmentConsumer> consumer) {
  if (!consumer) throw std::invalid_argument("simulated driver: no consumer");
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::swap(impl_->consumer, consumer);
  ++impl_->consumer_version;
  impl_->consumer_chosen = true;
  return consumer;
}

bool SimulatedDriver::ConsumerChosen() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->consumer_chosen;
}

std::shared_ptr<SegmentRecorder> SimulatedDriver::Recorder() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->recorder;
}

// Does not wait for a segment in progress; writers can go on queueing until the pool is full.
void SimulatedDriver::PauseConsumer() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->consumer_paused = true;
  impl_->UpdateGate();
}

void SimulatedDriver::ResumeConsumer() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->consumer_paused = false;
  impl_->UpdateGate();
}

// The segment inside the consumer and the discarded ones are not counted, so the count is steady
// only while the gate is closed.
bool SimulatedDriver::WaitUntilQueued(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->Watch(lock, limit, [&] { return impl_->pool.queue.Waiting() >= n; });
}

// With the gate closed, segments that were not discarded stay queued, and this then runs to its
// limit and returns false.
bool SimulatedDriver::WaitUntilDrained(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->Watch(
      lock, limit, [&] { return impl_->pool.queue.Drained(); });
}

bool SimulatedDriver::WaitUntilRefusals(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->Watch(lock, limit, [&] { return impl_->refusals >= n; });
}

size_t SimulatedDriver::FreeSegments() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Finished segments return to the free list only on a reclaim, so without this the count could
  // be too low.
  impl_->pool.Reclaim();
  return impl_->pool.free_offsets.size();
}

size_t SimulatedDriver::Refusals() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->refusals;
}

size_t SimulatedDriver::SegmentsWritten() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->segments_written;
}

uint32_t SimulatedDriver::Open() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->device_gone) return kErrorDeviceNotConnected;
  if (impl_->open_failures != 0) {
    if (impl_->open_failures > 0) --impl_->open_failures;
    return impl_->open_error;
  }
  ++impl_->open_count;
  return 0;
}

void SimulatedDriver::Close() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  --impl_->open_count;
}

uint32_t SimulatedDriver::Control(uint32_t code, const void* in, uint32_t in_length, void* out,
                                  uint32_t out_length, uint32_t* returned) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  *returned = 0;
  impl_->Log(code, in, in_length, out_length);
  uint32_t error = impl_->device_gone ? kErrorDeviceNotConnected : impl_->DueFailure(code);
  if (error == 0) {
    error = impl_->Dispatch(code, static_cast<const uint8_t*>(in), in_length,
                            static_cast<uint8_t*>(out), out_length, returned);
  }
  if (impl_->log_requests) impl_->requests.back().error = error;
  return error;
}

// data holds the 4-byte offset of a segment that a segment request reserved; length is the
// number of bytes placed in it.
uint32_t SimulatedDriver::Write(const void* data, uint32_t length, uint32_t* written) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  *written = 0;
  impl_->Log(kSegmentWrite, data, data != nullptr ? 4 : 0, length);
  uint32_t error =
      impl_->device_gone ? kErrorDeviceNotConnected : impl_->DueFailure(kSegmentWrite);
  if (error == 0 && impl_->FaultDue(FaultKind::kWrite)) {
    impl_->fault_fired = true;
    impl_->NotifyWatchers();
    error = kErrorIoDevice;
  }
  Pool& pool = impl_->pool;
  uint32_t offset = data != nullptr ? DecodeFixed32(static_cast<const uint8_t*>(data)) : 0;
  if (error == 0 && (data == nullptr || offset % pool.segment_size != 0 ||
                     offset / pool.segment_size >= pool.segment_count() ||
                     pool.state_at(offset) != SegmentState::kReserved ||
                     length > pool.segment_size)) {
    error = krx::kErrorInvalidParameter;
  }
  if (impl_->log_requests) impl_->requests.back().error = error;
  if (error != 0) return error;
  pool.state_at(offset) = SegmentState::kQueued;
  pool.queue.Push(SegmentQueue::Entry{offset, length, pool.view->data() + offset});
  ++impl_->segments_written;
  impl_->bytes_written += length;
  *written = length;
  impl_->WakeConsumer();
  impl_->NotifyWatchers();
  return 0;
}

}  // namespace krxsim
