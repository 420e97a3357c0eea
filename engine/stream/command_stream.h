// The process-wide buffer of command records and its hand-over to the device link.
//
// Records gather in one 28,000-byte buffer. An append that finds 14,000 bytes or more waiting
// first runs the send sequence, so blocks of about 14,000 bytes reach the device and the buffer
// never holds more than the threshold plus one piece. The send sequence:
//   1. the pause point: a paused job waits there until it is resumed or stopped;
//   2. unless a stop was requested, the waiting bytes go to the logging sink (when one is
//      installed) and then to the device sink; after a stop they are dropped. A transfer that
//      the device link fails ends the job as a stop does, with the link's message as its
//      script error (RequestStopForDeviceFault), so nothing after it is sent;
//   3. the buffer is emptied and JobContext.DelayPatch cleared, so no record that has left the
//      library is ever rewritten.
// Block boundaries carry no meaning; a piece appended at once is never split across blocks.
//
// Threads: job thread only. The pause point may end the script with a script error (a stop while
// paused), which unwinds with longjmp: callers keep no object with a destructor alive across an
// append or a flush.
#ifndef VANTREL_ENGINE_STREAM_COMMAND_STREAM_H_
#define VANTREL_ENGINE_STREAM_COMMAND_STREAM_H_

#include <cstddef>
#include <cstdint>

#include "formats/command_builder.h"
#include "platform/ticks.h"

namespace vantrel {

// Receives one block of waiting bytes.
using BlockSink = void (*)(const uint8_t* data, int32_t size);

class CommandStream {
 public:
  static constexpr int32_t kCapacity = 28000;
  static constexpr int32_t kFlushThreshold = 14000;

  // Constant: the one stream of the process needs no construction at run time, so reaching it
  // costs no initialisation check on the per-vector path.
  constexpr CommandStream() = default;
  CommandStream(const CommandStream&) = delete;
  CommandStream& operator=(const CommandStream&) = delete;

  // Sends the waiting bytes first when kFlushThreshold or more wait, yields the processor, then
  // copies the piece behind the waiting bytes. Returns where the piece now lies in the buffer
  // (valid until the next send), or null when a piece larger than the whole buffer had to be
  // sent on its own.
  uint8_t* Append(const void* piece, size_t size);

  // Append for one record built by command_builder.h (at most kMaxFixedRecordSize bytes).
  // Never returns null.
  uint8_t* AppendRecord(const CommandRecordBuffer& record, size_t size) {
    return AppendBuiltRecord([&](CommandRecordBuffer* out) {
      *out = record;
      return size;
    });
  }

  // AppendRecord with the record built in place, for the per-vector emitters: no copy, and no
  // reload of bytes just written one by one. build(CommandRecordBuffer*) is a command_builder.h
  // builder call, returning the record's size; it must not use the stream.
  template <typename Build>
  uint8_t* AppendBuiltRecord(Build build) {
    if (fill_ >= kFlushThreshold) RunSendSequence();
    YieldWhileGenerating();
    // Below the threshold the buffer has room for a whole record buffer, whatever its size.
    uint8_t* at = buffer_ + fill_;
    fill_ += static_cast<int32_t>(build(reinterpret_cast<CommandRecordBuffer*>(at)));
    return at;
  }

  // Room for several records built in place at once, `size` bytes in all, the last of them
  // `last` bytes: where they go, when appending them one by one would not run the send sequence
  // before any of them (the bytes waiting before the last stay under the threshold). Null
  // otherwise, with nothing done: the caller appends them one by one. The caller then passes the
  // yield point once for each record (YieldWhileGenerating (records)), after building them if
  // it likes: a yield only gives the processor away. For an emitter of several records that
  // would otherwise pay every append's checks.
  uint8_t* AppendInPlace(int32_t size, int32_t last) {
    if (fill_ + (size - last) >= kFlushThreshold) return nullptr;
    uint8_t* at = buffer_ + fill_;
    fill_ += size;
    return at;
  }

  // Copies the piece behind the waiting bytes, runs the send sequence and yields the processor.
  void AppendAndFlush(const void* piece, size_t size);

  // Runs the send sequence, even with nothing waiting, and yields the processor.
  void Flush();

  // Hands a block that bypasses the buffer (raster lines, sent after a Flush) to the sinks as the
  // send sequence would: the pause point, then, unless a stop was requested, the logging sink and
  // the device sink. The block stays the caller's; the buffer and DelayPatch are not touched.
  void SendUnbuffered(const uint8_t* block, int32_t size) { SendPiece(block, size); }

  // Empties the buffer without sending anything (the job start drops what a stopped job left).
  void Discard();

  int32_t fill() const { return fill_; }
  const uint8_t* data() const { return buffer_; }

  // The logging copy of every block, or null for none. The socket library installs its sink
  // while a logging socket is open.
  void SetLoggingSink(BlockSink sink) { logging_sink_ = sink; }
  // Where blocks go; the device link's SendData unless replaced. Null restores the default.
  void SetDeviceSink(BlockSink sink);

  // The yield point of every append while a script generates commands (image.line adds one of
  // its own): gives the processor to the host's other threads. A yield costs a system call
  // (about a microsecond, thirty times an empty script call), so by default the yield is taken
  // once per millisecond tick: every 256th pass reads the tick and yields when it has moved
  // since the last yield. Reading the tick costs about an empty script call itself; 256 passes
  // take some microseconds, so the yield still comes within a tick of being due.
  // `passes` counts the appends that one call stands for.
  void YieldWhileGenerating(uint32_t passes = 1) {
    if (yield_policy_ == YieldPolicy::kOncePerTick) {
      uint32_t before = yield_passes_;
      yield_passes_ += passes;
      if ((before ^ yield_passes_) > 255) YieldOnNewTick();  // a multiple of 256 was passed
    } else if (yield_policy_ == YieldPolicy::kEveryPass) {
      for (uint32_t i = 0; i < passes; ++i) YieldProcessor();
    }
  }
  enum class YieldPolicy { kOncePerTick, kEveryPass, kNever };
  // Only benchmarks measuring the yields' cost change the policy.
  void SetYieldPolicy(YieldPolicy policy) { yield_policy_ = policy; }

 private:
  void RunSendSequence();
  void YieldOnNewTick();
  void SendPiece(const uint8_t* data, int32_t size);
  static void SendToDevice(const uint8_t* data, int32_t size);

  uint8_t buffer_[kCapacity] = {};
  int32_t fill_ = 0;
  BlockSink logging_sink_ = nullptr;
  BlockSink device_sink_ = &SendToDevice;
  YieldPolicy yield_policy_ = YieldPolicy::kOncePerTick;
  uint32_t yield_passes_ = 0;
  uint32_t last_yield_tick_ = 0;
};

namespace command_stream_internal {
// Constant-initialised and trivially destroyed: it lives as long as the library and is reached
// without any initialisation check. Only GetCommandStream names it.
extern constinit CommandStream the_stream;
}  // namespace command_stream_internal

// The one CommandStream of the process. Inline: every append starts here.
inline CommandStream& GetCommandStream() { return command_stream_internal::the_stream; }

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_COMMAND_STREAM_H_
