#include "engine/core/report_queue.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/error_detail.h"
#include "engine/core/interrupts.h"
#include "engine/core/wakeup.h"
#include "lua.hpp"

namespace vantrel {
namespace {

constexpr size_t kLineTextMax = sizeof(ScriptErrorRecord::Line) - 1;
// Taking a message wakes a poster that waits for room; this only bounds a lost wakeup.
constexpr uint32_t kLongestRoomWaitMs = 100;

MessageText FormatMessage(const char* prefix, const char* line, const char* text) {
  size_t size = std::strlen(prefix) + std::strlen(line) + std::strlen(text) + 2;
  MessageText message(new char[size]);
  std::snprintf(message.get(), size, "%s%s]%s", prefix, line, text);
  return message;
}

}  // namespace

void ReportQueue::Push(MessageText message) {
  ScopedLock lock(lock_);
  messages_.push_back(std::move(message));
  size_.store(messages_.size(), std::memory_order_relaxed);
}

bool ReportQueue::Pop(char* buffer, int capacity) {
  std::unique_lock<CriticalSection> lock(lock_);
  bool room = false;
  if (capacity > 0 && !messages_.empty()) {
    const char* text = messages_.front().get();
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(capacity) - 1) length = static_cast<size_t>(capacity) - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    messages_.pop_front();
    size_.store(messages_.size(), std::memory_order_relaxed);
    if (messages_.size() == kHighWaterMark) room = true;
  }
  bool more = !messages_.empty();
  lock.unlock();
  if (room) Wake();
  return more;
}

ReportQueue& GetReportQueue() {
  // Outlives every host thread that may still call DequeueMessage at process exit.
  static ReportQueue* queue = new ReportQueue();
  return *queue;
}

bool WaitForReportRoom() {
  ReportQueue& queue = GetReportQueue();
  for (;;) {
    uint64_t seen = WakeupCount();
    if (queue.ApproximateSize() <= ReportQueue::kHighWaterMark) return true;
    // The wait may be inside a hook (the pause posts its messages there), where no other hook can
    // fire; so the stop ends it here rather than through a hook.
    if (StopIsRequested()) return false;
    WaitForWakeup(seen, kLongestRoomWaitMs);
  }
}

void PostReport(const char* text) {
  WaitForReportRoom();
  GetReportQueue().Push(FormatMessage("[2,-1", "", text));
}

void PostMessage(MessageText message) { GetReportQueue().Push(std::move(message)); }

void FormatScriptError(lua_State* L, ScriptErrorRecord* record) {
  const char* value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  if (lua_isstring(L, -1)) {
    SettleErrorDetail(value);
  } else {
    SettleErrorDetail(value, std::string("the error value is a ") + luaL_typename(L, -1) +
                                 ", not a string or a number, so the error has no text");
  }
  const char* colon = std::strchr(value, ':');
  const char* text = value;
  if (colon != nullptr) {
    size_t line_length = static_cast<size_t>(colon - value);
    if (line_length > kLineTextMax) line_length = kLineTextMax;
    std::memcpy(record->Line, value, line_length);
    record->Line[line_length] = '\0';
    text = colon + 1;
  } else {
    std::snprintf(record->Line, sizeof(record->Line), "0");
  }
  record->Message = FormatMessage("[1,", record->Line, text);
  record->Present = true;
}

int ReportFunction(lua_State* L) {
  const char* text = lua_gettop(L) >= 1 ? luaL_checkstring(L, 1) : "";
  // A report still waiting for room when the job is stopped is not queued: the stop ends the
  // script inside the wait.
  if (!WaitForReportRoom()) return RaiseInterrupted(L);
  GetReportQueue().Push(FormatMessage("[2,-1", "", text));
  return 0;
}

}  // namespace vantrel
