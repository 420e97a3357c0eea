// The debug console: a line-oriented diagnostic output that is not part of any library's
// messages. It goes to standard error, or is appended to the file that the setting
// DEBUG_CONSOLE names. Safe to call from any thread; each line is written whole.
#ifndef VANTREL_PLATFORM_DEBUG_CONSOLE_H_
#define VANTREL_PLATFORM_DEBUG_CONSOLE_H_

#include <string_view>

namespace vantrel {

// Writes the text followed by a line end. Failures to write are ignored.
void DebugConsoleWrite(std::string_view text);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_DEBUG_CONSOLE_H_
