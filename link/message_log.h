// The message log: the device link's most recent message, one UTF-16 text that every new
// message replaces. All exports share it; one lock guards the log and the format buffer and is
// held only while a message is formatted, stored or copied, never across a driver request.
#ifndef VANTREL_LINK_MESSAGE_LOG_H_
#define VANTREL_LINK_MESSAGE_LOG_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrum {

class MessageLog {
 public:
  // Replaces the log by an ASCII text.
  void Store(std::string_view text);
  // Replaces the log by a printf-formatted text (ASCII arguments), formatted in the format
  // buffer; a longer result is cut at the buffer's size.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Copies the log with its terminator; text must have room for it.
  void CopyTo(char16_t* text) const;
  // The same for the most recent message that the calling thread stored: what an export just
  // said, whatever other threads stored since.
  void CopyThreadsTo(char16_t* text) const;
  std::u16string Text() const;
  // The log as UTF-8, for the debug console.
  std::string TextUtf8() const;

 private:
  static constexpr size_t kFormatBufferChars = 2048;

  mutable std::mutex mutex_;
  std::u16string log_;
  char format_buffer_[kFormatBufferChars] = {};
  static thread_local std::u16string thread_log_;
};

// The process's log, created at load and never destroyed.
MessageLog& Messages();

}  // namespace kestrum

#endif  // VANTREL_LINK_MESSAGE_LOG_H_
