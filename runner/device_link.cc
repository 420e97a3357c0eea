/*
 * Brings the device up in order (connect, reset, message queue on) and stops at the first step
 * that fails, putting its reason into words.
 */
#include "runner/device_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/kestrum.h"
#include "platform/settings.h"

namespace vantrel::runner {
namespace {

std::string LinkMessage() {
  KestrumChar text[89] = {};
  GetMessageLog(text);
  std::string out;
  // Codes from 0x80 up become '?': 0x41 gives 'A', 0xE9 gives '?'.
  for (KestrumChar* c = text; *c != 0; ++c) out.push_back(*c < 0x80 ? char(*c) : '?');
  return out;
}

// Why Connect failed: the link's message, or for a character device the system's reason.
std::string ConnectFailure() {
  std::string reason = LinkMessage();
  if (std::string device = RealDevice(); !device.empty()) {
    // Only a probe for errno, closed at once; if it opens, the link's message read above is the
    // answer.
    int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return device + ": " + std::strerror(errno);
    ::close(fd);
  }
  return reason.empty() ? "the device link gives no reason" : reason;
}

}  // namespace

std::string RealDevice() { return GetSetting("KRX1_DEVICE", ""); }

bool ConnectDevice(std::string* error) {
  if (Connect() != 1) {
    *error = "cannot connect to the device: " + ConnectFailure();
    return false;
  }
  // Success is 0 here, but 1 for Connect.
  if (Reset() != 0) {
    *error = "cannot reset the device: " + LinkMessage();
    return false;
  }
  EnableMsgQueue(1);
  return true;
}

}  // namespace vantrel::runner
