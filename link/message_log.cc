/*
 * Each message is stored twice: in the shared log, under the mutex, and in a thread-local copy
 * that needs no lock because only its own thread touches it.
 */
#include "link/message_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "platform/utf.h"

namespace kestrum {

void MessageLog::Store(std::string_view text) {
  std::u16string wide(text.begin(), text.end());
  // Must precede the swap, which leaves the previous message in wide.
  thread_log_ = wide;
  std::lock_guard<std::mutex> lock(mutex_);
  log_.swap(wide);
}

thread_local std::u16string MessageLog::thread_log_;

void MessageLog::Format(const char* format, ...) {
  std::lock_guard<std::mutex> lock(mutex_);
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(format_buffer_, kFormatBufferChars, format, arguments);
  va_end(arguments);
  if (length < 0) length = 0;
  // vsnprintf returns the length the whole text would need, not what was written: for 3000
  // characters, 2047 are stored.
  size_t stored = std::min(static_cast<size_t>(length), kFormatBufferChars - 1);
  log_.assign(format_buffer_, format_buffer_ + stored);
  thread_log_ = log_;
}

void MessageLog::CopyTo(char16_t* text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.copy(text, log_.size());
  text[log_.size()] = u'\0';
}

void MessageLog::CopyThreadsTo(char16_t* text) const {
  thread_log_.copy(text, thread_log_.size());
  text[thread_log_.size()] = u'\0';
}

std::u16string MessageLog::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::string MessageLog::TextUtf8() const {
  std::optional<std::string> text = vantrel::Utf16ToUtf8(Text());
  return text ? *text : std::string();
}

MessageLog& Messages() {
  // Never deleted, so threads still running at exit can use it.
  static MessageLog* log = new MessageLog;
  return *log;
}

}  // namespace kestrum
