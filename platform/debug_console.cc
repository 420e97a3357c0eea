#include "platform/debug_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/settings.h"

namespace vantrel {

// One write call per line, so that lines from different threads do not interleave; the file is
// opened per line so that a changed setting takes effect at once.
void DebugConsoleWrite(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::string path = GetSetting("DEBUG_CONSOLE", "");
  int fd = STDERR_FILENO;
  if (!path.empty()) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
  }
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  if (fd != STDERR_FILENO) ::close(fd);
}

}  // namespace vantrel
