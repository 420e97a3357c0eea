// The device link's module state and the operations the exports share: the device connection,
// the abort and sending-data flags, the buffer pool that SendData keeps, the driver requests,
// and the status queries built on them.
#ifndef VANTREL_LINK_LINK_STATE_H_
#define VANTREL_LINK_LINK_STATE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/device.h"
#include "platform/shared_memory.h"

namespace kestrum {

// The section and view that SendData keeps between calls; used by the one transfer that runs.
struct BufferPool {
  std::unique_ptr<vantrel::SharedSection> section;
  std::unique_ptr<vantrel::SharedView> view;
  uint32_t segment_size = 0;

  void Release() {
    view.reset();
    section.reset();
    segment_size = 0;
  }
};

struct LinkState {
  // Set once by Connect and never closed while the process runs.
  std::atomic<vantrel::Device*> device{nullptr};
  std::atomic<uint8_t> abort_flag{0};
  std::atomic<uint8_t> sending_data_flag{0};
  BufferPool pool;
};

// The process's state, created at load and never destroyed.
LinkState& State();

inline bool IsConnected() { return State().device.load(std::memory_order_acquire) != nullptr; }

// Sends a control request; false with the last-error code set when it fails (also when there is
// no connection). An output of none has length 0. An exception raised inside the request counts
// as a failure (code kErrorRaised), so that no export lets one out.
bool SendRequest(uint32_t code, const void* in, uint32_t in_length, void* out,
                 uint32_t out_length);
// The same, but an exception raised inside the request reaches the caller: the transfer has a
// handler of its own for it.
bool SendRequestRaising(uint32_t code, const void* in, uint32_t in_length, void* out,
                        uint32_t out_length);
constexpr uint32_t kErrorRaised = 1359;  // an internal error
// A request whose input is one 32-bit word and whose output is none.
bool SendWordRequest(uint32_t code, uint32_t word);
// A request whose 4-byte output the driver may fill and nobody reads.
bool SendRequestIgnoringOutput(uint32_t code, const void* in, uint32_t in_length);
bool SendWordRequestIgnoringOutput(uint32_t code, uint32_t word);

// The decoded flags word of the driver status, with the status line stored as the message;
// nothing when not connected (with its message) or when the request fails (without one).
struct DriverStatusInfo {
  uint32_t flags = 0;
  uint32_t version = 0;
};
std::optional<DriverStatusInfo> DriverStatus();
bool IsCmdEnabled();
bool IsPaused();
// Flushes the buffers and enables command processing, with the Reset messages.
void RearmDriver();
// Stores " <label> returned Error= <code> " as the message and returns the last-error code.
uint32_t LogLastError(std::string_view label);

}  // namespace kestrum

#endif  // VANTREL_LINK_LINK_STATE_H_
