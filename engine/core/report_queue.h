// The queue of text messages from the running job to the host: information lines "[2,-1]%s" and
// error lines "[1,%s]%s". The job thread pushes, any host thread pops with DequeueMessage. A full
// queue holds the job rather than dropping a message. Messages outlive the job that posted them.
#ifndef VANTREL_ENGINE_CORE_REPORT_QUEUE_H_
#define VANTREL_ENGINE_CORE_REPORT_QUEUE_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>

#include "platform/lock.h"

struct lua_State;

namespace vantrel {

// A message as the queue holds it: a NUL-terminated heap text.
using MessageText = std::unique_ptr<char[]>;

class ReportQueue {
 public:
  // PostReport waits while more than this many messages are queued.
  static constexpr size_t kHighWaterMark = 100;

  ReportQueue() = default;
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  // Appends a message at the back; the queue owns it from now on.
  void Push(MessageText message);

  // When capacity > 0 and a message is queued, copies the oldest into buffer (cut to capacity - 1
  // characters, always NUL-terminated) and removes it; buffer must hold capacity bytes. Returns
  // whether a message is still queued afterwards.
  bool Pop(char* buffer, int capacity);

  // The number of queued messages, read without the lock: may be out of date by the time the
  // caller looks at it.
  size_t ApproximateSize() const { return size_.load(std::memory_order_relaxed); }

 private:
  CriticalSection lock_;
  std::deque<MessageText> messages_;
  std::atomic<size_t> size_{0};
};

// The one ReportQueue of the process.
ReportQueue& GetReportQueue();

// Job thread: waits while the queue is above its high-water mark, giving the stop and pause hooks
// of the current script state a chance to run, then queues "[2,-1]" followed by text. May raise
// a script error through those hooks (see interrupts.h for what that asks of the caller). A stop
// that comes during the wait ends the wait and the text is still queued: the control hooks post
// their own messages through here, where nothing may be raised.
void PostReport(const char* text);

// The wait of PostReport alone: false when a stop ended it, true when the queue has room.
bool WaitForReportRoom();

// Queues a finished message at once, without waiting.
void PostMessage(MessageText message);

// The outcome of a failed script load or run, as the package run hands it to its caller.
struct ScriptErrorRecord {
  char Line[8] = {};     // the text before the error's first ':', at most 7 characters, or "0"
  MessageText Message;   // "[1,<line>]<text after the colon>"
  bool Present = false;
};

// Turns the error value on top of L's stack (left there) into record.
void FormatScriptError(lua_State* L, ScriptErrorRecord* record);

// The global script function `report` ([text]).
int ReportFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_REPORT_QUEUE_H_
