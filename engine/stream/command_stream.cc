/*
 * Gathers pieces in one buffer and passes them on as blocks through SendPiece, the single place
 * where the pause, the stop flag and the two sinks are handled. RunSendSequence wraps it for the
 * buffered bytes and then empties the buffer.
 */
#include "engine/stream/command_stream.h"

#include <cstring>

#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "link/kestrum.h"
#include "platform/ticks.h"

namespace vantrel {

// The device link's result is not examined here: it owns its failures and reports them in its
// message log.
void CommandStream::SendToDevice(const uint8_t* data, int32_t size) { ::SendData(data, size); }

void CommandStream::SetDeviceSink(BlockSink sink) {
  // Null never gets stored, so SendPiece can call the device sink without a check.
  device_sink_ = sink != nullptr ? sink : &SendToDevice;
}

uint8_t* CommandStream::Append(const void* piece, size_t size) {
  if (fill_ >= kFlushThreshold) RunSendSequence();
  YieldWhileGenerating();
  // fill_ never exceeds kCapacity, so the difference is not negative and the cast is sound. With
  // 13,999 bytes waiting, a piece of 14,001 still fits.
  if (size > static_cast<size_t>(kCapacity - fill_)) {
    // No piece of the engine is this large; should one come, it still leaves in order.
    if (fill_ > 0) RunSendSequence();
    if (size > static_cast<size_t>(kCapacity)) {
      SendPiece(static_cast<const uint8_t*>(piece), static_cast<int32_t>(size));
      return nullptr;
    }
  }
  uint8_t* at = buffer_ + fill_;
  std::memcpy(at, piece, size);
  fill_ += static_cast<int32_t>(size);
  return at;
}

void CommandStream::AppendAndFlush(const void* piece, size_t size) {
  // The threshold is not tested here: 14,000 waiting bytes and a short record leave together as
  // one block.
  if (size > static_cast<size_t>(kCapacity - fill_)) {
    if (fill_ > 0) RunSendSequence();
  }
  if (size > static_cast<size_t>(kCapacity)) {
    SendPiece(static_cast<const uint8_t*>(piece), static_cast<int32_t>(size));
  } else {
    std::memcpy(buffer_ + fill_, piece, size);
    fill_ += static_cast<int32_t>(size);
    RunSendSequence();
  }
  YieldProcessor();
}

void CommandStream::Flush() {
  RunSendSequence();
  YieldProcessor();
}

void CommandStream::Discard() {
  fill_ = 0;
  GetJobContext().DelayPatch = nullptr;
}

void CommandStream::YieldOnNewTick() {
  uint32_t now = GetTickCount();
  // Testing for a difference, not for a later time, keeps this right when the 32-bit tick wraps to
  // 0.
  if (now == last_yield_tick_) return;
  last_yield_tick_ = now;
  YieldProcessor();
}

void CommandStream::SendPiece(const uint8_t* data, int32_t size) {
  // The stop flag is read after the wait, because a stop may arrive during the pause.
  WaitWhilePaused();
  if (GetJobContext().StopRequested.load(std::memory_order_acquire)) return;
  if (logging_sink_ != nullptr) logging_sink_(data, size);
  device_sink_(data, size);
}

void CommandStream::RunSendSequence() {
  SendPiece(buffer_, fill_);
  // Reached after a stop too, which is how the waiting bytes are dropped. If the pause point
  // unwinds instead, they stay until Discard or a later send.
  fill_ = 0;
  GetJobContext().DelayPatch = nullptr;
}

namespace command_stream_internal {
constinit CommandStream the_stream;
}  // namespace command_stream_internal

}  // namespace vantrel
