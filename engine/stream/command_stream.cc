#include "engine/stream/command_stream.h"

#include <cstring>
#include <string>

#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "link/kestrum.h"
#include "platform/ticks.h"

namespace vantrel {

namespace {

// The device link's words for what went wrong, from the message its transfer stored on this
// thread: without the blanks and carriage return that frame some of its messages.
std::string TransferMessage() {
  KestrumChar text[96] = {};
  GetThreadMessageLog(text);
  std::string message;
  for (const KestrumChar* c = text; *c != 0; ++c) message.push_back(*c < 0x80 ? char(*c) : '?');
  size_t first = message.find_first_not_of(" \r");
  size_t last = message.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : message.substr(first, last - first + 1);
}

}  // namespace

// A failed transfer ends the job: the hardware holds only part of the block, so nothing after it
// may follow. After a stop a failed transfer is the host's abort, not a fault.
void CommandStream::SendToDevice(const uint8_t* data, int32_t size) {
  int result = ::SendData(data, size);
  if (result == 0 || StopIsRequested()) return;
  std::string text = "Transfer to the device failed (SendData " + std::to_string(result) +
                     "): " + TransferMessage();
  RequestStopForDeviceFault(text.c_str());
}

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
