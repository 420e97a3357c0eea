/*
 * Drives a serial port through a Linux terminal device, with COM-style names, line settings and
 * timeouts on top of termios. Open turns the name into a device path, locks the device and puts it
 * in raw, non-blocking mode. From then on the kernel never does the waiting in Read and Write:
 * both try the transfer first and then sleep in poll for as long as the timeouts and the cancel
 * flag allow. Failures go through Fail, which leaves the reason in the thread's last-error code.
 * After Close, fd_ is -1 and the other operations fail with EBADF.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include "platform/last_error.h"
#include "platform/settings.h"

namespace vantrel {
namespace {

constexpr std::string_view kDefaultDevicePattern = "/dev/ttyS{index}";
constexpr uint32_t kLargestPortNumber = 255;
// The read-interval value that, with both read totals 0, makes a read return at once.
constexpr uint32_t kReadReturnsAtOnce = std::numeric_limits<uint32_t>::max();
// How often a wait looks at its cancel flag.
constexpr int kCancelCheckMs = 20;

struct BaudRate {
  uint32_t rate;
  speed_t speed;
};
// The rates that SetLineState accepts. GetLineState reports 0 for a device running at another
// speed.
constexpr BaudRate kBaudRates[] = {
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

// Returns false so that a caller can store the code and leave in one statement.
bool Fail(int error) {
  SetLastErrorCode(static_cast<uint32_t>(error));
  return false;
}

// The port number of "COMn" or "COMn:", or 0.
uint32_t ComPortNumber(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  // One to three digits may follow "COM", which also keeps the number from overflowing.
  if (name.size() < 4 || name.size() > 6) return 0;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  if (lower(name[0]) != 'c' || lower(name[1]) != 'o' || lower(name[2]) != 'm') return 0;
  std::string_view digits = name.substr(3);
  // Refuses COM0 and spellings such as COM01, so each port has one number form.
  if (digits[0] == '0') return 0;
  uint32_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number <= kLargestPortNumber ? number : 0;
}

// The search resumes behind the inserted value, so a value that contained the token would not be
// replaced again.
void ReplaceAll(std::string& text, std::string_view token, const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// Flow control is taken from the device, and the remaining bits come from `kept`, since they are
// not read back from termios. The RTS control field is overwritten only while CRTSCTS is on.
uint32_t FlagsFromTermios(const termios& t, uint32_t kept) {
  uint32_t flags = kept & ~(kSerialCtsFlow | kSerialOutXonXoff | kSerialInXonXoff);
  if (t.c_cflag & CRTSCTS) {
    flags = (flags & ~kSerialRtsControlMask) | kSerialCtsFlow | kSerialRtsHandshake;
  }
  if (t.c_iflag & IXON) flags |= kSerialOutXonXoff;
  if (t.c_iflag & IXOFF) flags |= kSerialInXonXoff;
  return flags;
}

// Whether the fields that SetLineState writes agree.
bool SameLineSettings(const termios& a, const termios& b) {
  constexpr tcflag_t kControl = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
  constexpr tcflag_t kInput = INPCK | IXON | IXOFF | IXANY;
  // PARODD has no meaning while parity is off, so a difference in it is ignored then.
  tcflag_t parity_a = (a.c_cflag & PARENB) ? kControl : (kControl & ~PARODD);
  tcflag_t parity_b = (b.c_cflag & PARENB) ? kControl : (kControl & ~PARODD);
  return (a.c_cflag & parity_a) == (b.c_cflag & parity_b) &&
         (a.c_iflag & kInput) == (b.c_iflag & kInput) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b) && ::cfgetispeed(&a) == ::cfgetispeed(&b);
}

using Clock = std::chrono::steady_clock;

// The steady clock keeps timeouts right when the system time is changed.
int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A null flag means that the operation cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

// How long the next poll may wait: the time left of the total (when limited), of the interval
// since the last byte (when limited), capped so that a cancel flag is seen; -1 without limit,
// 0 when time is up.
int NextWait(int64_t total_left, bool total_limited, int64_t interval_left, bool interval_limited,
             bool cancellable) {
  // For example, with 500 ms of the total left, 30 ms of the interval left and a cancel flag, the
  // wait goes from 500 to 30 to 20.
  int64_t wait = -1;
  if (total_limited) wait = std::max<int64_t>(total_left, 0);
  if (interval_limited) {
    interval_left = std::max<int64_t>(interval_left, 0);
    wait = wait < 0 ? interval_left : std::min(wait, interval_left);
  }
  if (cancellable && (wait < 0 || wait > kCancelCheckMs)) wait = kCancelCheckMs;
  // The -1 for no limit passes through unchanged; only waits too long for poll's int are cut.
  return static_cast<int>(std::min<int64_t>(wait, std::numeric_limits<int>::max()));
}

}  // namespace

std::optional<std::string> SerialDevicePath(std::string_view port_name) {
  uint32_t number = ComPortNumber(port_name);
  if (number == 0) return std::nullopt;
  // A setting for the single port, such as SERIAL_COM3, takes precedence and is used as it stands,
  // without replacing tokens.
  std::string own = GetSetting("SERIAL_COM" + std::to_string(number), "");
  if (!own.empty()) return own;
  std::string path = GetSetting("SERIAL_DEVICE_PATTERN", kDefaultDevicePattern);
  // {index} counts from 0 and {n} from 1, so COM3 becomes /dev/ttyS2 with the default pattern.
  ReplaceAll(path, "{index}", std::to_string(number - 1));
  ReplaceAll(path, "{n}", std::to_string(number));
  return path;
}

std::unique_ptr<SerialPort> SerialPort::Open(std::string_view port_name) {
  std::optional<std::string> path = SerialDevicePath(port_name);
  if (!path) {
    Fail(ENOENT);
    return nullptr;
  }
  // O_NONBLOCK keeps open from waiting for a carrier and leaves all waiting in Read and Write to
  // poll. O_NOCTTY keeps the device from becoming the process's controlling terminal.
  int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return nullptr;
  }
  termios t;
  int error = 0;
  // Each step runs only if the one before it succeeded, and all failures meet at the single close
  // below. The lock is advisory: it keeps out others that also use flock, and a port already held
  // is reported as EBUSY.
  if (!::isatty(fd)) {
    error = ENOTTY;
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? EBUSY : errno;
  } else if (::tcgetattr(fd, &t) != 0) {
    error = errno;
  } else {
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read never waits for bytes, so Read has to take a result of 0 as nothing
    // there yet.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    // The code was saved in `error` because close may change errno.
    Fail(error);
    return nullptr;
  }
  // The binary-mode bit is always set on the controller's ports.
  return std::unique_ptr<SerialPort>(new SerialPort(fd, FlagsFromTermios(t, 0x1)));
}

SerialPort::SerialPort(int fd, uint32_t flags) : fd_(fd), flags_(flags) {}

SerialPort::~SerialPort() { Close(); }

// Reads the settings back from the device instead of remembering them; only flag bits that termios
// does not show come from flags_.
bool SerialPort::GetLineState(SerialLineState* state) {
  termios t;
  if (fd_ < 0) return Fail(EBADF);
  if (::tcgetattr(fd_, &t) != 0) return Fail(errno);
  speed_t speed = ::cfgetospeed(&t);
  state->baud_rate = 0;
  for (const BaudRate& b : kBaudRates) {
    if (b.speed == speed) state->baud_rate = b.rate;
  }
  switch (t.c_cflag & CSIZE) {
    case CS5: state->data_bits = 5; break;
    case CS6: state->data_bits = 6; break;
    case CS7: state->data_bits = 7; break;
    default: state->data_bits = 8; break;
  }
  // 0 is no parity, 1 odd and 2 even; SetLineState uses the same numbers.
  state->parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
  state->stop_bits = (t.c_cflag & CSTOPB) ? 2 : 0;
  state->flags = FlagsFromTermios(t, flags_);
  return true;
}

// Checks the whole request before touching the device, so a bad field changes nothing. Stop bits
// are coded 0 for one and 2 for two.
bool SerialPort::SetLineState(const SerialLineState& state) {
  if (fd_ < 0) return Fail(EBADF);
  const BaudRate* baud = nullptr;
  for (const BaudRate& b : kBaudRates) {
    if (b.rate == state.baud_rate) baud = &b;
  }
  if (baud == nullptr || state.data_bits < 5 || state.data_bits > 8 || state.parity > 2 ||
      (state.stop_bits != 0 && state.stop_bits != 2)) {
    return Fail(EINVAL);
  }
  termios t;
  if (::tcgetattr(fd_, &t) != 0) return Fail(errno);
  // The check above keeps data_bits within 5 to 8, so the index stays within 0 to 3.
  constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag = (t.c_cflag & ~CSIZE) | kSizes[state.data_bits - 5];
  t.c_cflag &= ~(PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  if (state.parity != 0) {
    t.c_cflag |= PARENB | (state.parity == 1 ? PARODD : 0);
    t.c_iflag |= INPCK;
  }
  if (state.stop_bits == 2) t.c_cflag |= CSTOPB;
  // CRTSCTS switches both directions together, so either request turns it on. A caller that set
  // only kSerialCtsFlow therefore reads back the RTS handshake as well.
  if ((state.flags & kSerialCtsFlow) ||
      (state.flags & kSerialRtsControlMask) == kSerialRtsHandshake) {
    t.c_cflag |= CRTSCTS;
  }
  if (state.flags & kSerialOutXonXoff) t.c_iflag |= IXON;
  if (state.flags & kSerialInXonXoff) t.c_iflag |= IXOFF;
  if (::cfsetispeed(&t, baud->speed) != 0 || ::cfsetospeed(&t, baud->speed) != 0) {
    return Fail(errno);
  }
  // Read afresh because `t` already holds the new settings; this copy is what a refused change
  // goes back to.
  termios before;
  if (::tcgetattr(fd_, &before) != 0) return Fail(errno);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(errno);
  // tcsetattr succeeds when any part of the change took; a device that would not take all of it
  // (a pseudo-terminal keeps 8 data bits and no parity) is put back and the change refused.
  termios now;
  if (::tcgetattr(fd_, &now) != 0 || !SameLineSettings(t, now)) {
    ::tcsetattr(fd_, TCSANOW, &before);
    return Fail(EINVAL);
  }
  // Stored only once the device has taken everything, so GetLineState never mixes in flags of a
  // refused request.
  flags_ = state.flags;
  return true;
}

bool SerialPort::GetTimeouts(SerialTimeouts* timeouts) {
  if (fd_ < 0) return Fail(EBADF);
  *timeouts = timeouts_;
  return true;
}

// Nothing goes to the device; Read and Write apply these limits themselves.
bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (fd_ < 0) return Fail(EBADF);
  timeouts_ = timeouts;
  return true;
}

// Only records the sizes, which must not be 0; no request is made to the driver here.
bool SerialPort::SetQueueSizes(uint32_t receive, uint32_t transmit) {
  if (fd_ < 0) return Fail(EBADF);
  if (receive == 0 || transmit == 0) return Fail(EINVAL);
  receive_queue_ = receive;
  transmit_queue_ = transmit;
  return true;
}

// Returns true with fewer than `count` bytes when time runs out or the caller cancels, so the
// caller must look at *got. After a failure *got still counts the bytes received before it.
bool SerialPort::Read(void* buffer, size_t count, size_t* got, const std::atomic<bool>* cancel) {
  *got = 0;
  if (fd_ < 0) return Fail(EBADF);
  const SerialTimeouts& t = timeouts_;
  const bool at_once =
      t.read_interval == kReadReturnsAtOnce && t.read_multiplier == 0 && t.read_constant == 0;
  // Multiplier and constant both 0 mean no total limit, not a limit of 0 ms.
  const bool total_limited = t.read_multiplier != 0 || t.read_constant != 0;
  const bool interval_limited = t.read_interval != 0 && !at_once;
  // Widened before multiplying, so large counts do not wrap at 32 bits. A multiplier of 10 and a
  // constant of 100 give 50 bytes 600 ms.
  const int64_t total = static_cast<int64_t>(t.read_multiplier) * static_cast<int64_t>(count) +
                        static_cast<int64_t>(t.read_constant);
  const Clock::time_point start = Clock::now();
  Clock::time_point last_byte = start;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (*got < count) {
    // Tried before any time check, so bytes already waiting are delivered even when the time is
    // up.
    ssize_t n = ::read(fd_, out + *got, count - *got);
    if (n > 0) {
      *got += static_cast<size_t>(n);
      last_byte = Clock::now();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return Fail(errno);
    if (at_once || Cancelled(cancel)) break;
    int64_t total_left = total - MillisecondsSince(start);
    int64_t interval_left = static_cast<int64_t>(t.read_interval) - MillisecondsSince(last_byte);
    if (total_limited && total_left <= 0) break;
    // The interval runs between bytes, so it counts only after the first one. Until then just the
    // total limit can end the wait.
    if (interval_limited && *got > 0 && interval_left <= 0) break;
    pollfd p = {fd_, POLLIN, 0};
    int wait = NextWait(total_left, total_limited, interval_left, interval_limited && *got > 0,
                        cancel != nullptr);
    // A timeout or a signal is no error here: the loop tries the read again and then checks the
    // limits.
    int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) return Fail(errno);
    // The far end is gone (a closed pseudo-terminal master): no byte will come.
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
      return Fail(EIO);
    }
  }
  return true;
}

// Works like Read but without an interval limit. True with *written below `count` means that the
// time ran out or the caller cancelled.
bool SerialPort::Write(const void* data, size_t count, size_t* written,
                       const std::atomic<bool>* cancel) {
  *written = 0;
  if (fd_ < 0) return Fail(EBADF);
  const SerialTimeouts& t = timeouts_;
  const bool total_limited = t.write_multiplier != 0 || t.write_constant != 0;
  const int64_t total = static_cast<int64_t>(t.write_multiplier) * static_cast<int64_t>(count) +
                        static_cast<int64_t>(t.write_constant);
  const Clock::time_point start = Clock::now();
  const uint8_t* in = static_cast<const uint8_t*>(data);
  while (*written < count) {
    ssize_t n = ::write(fd_, in + *written, count - *written);
    if (n > 0) {
      *written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return Fail(errno);
    // Looked at only when the device takes no more bytes, so a write that never has to wait
    // completes even if cancelled.
    if (Cancelled(cancel)) break;
    int64_t total_left = total - MillisecondsSince(start);
    if (total_limited && total_left <= 0) break;
    pollfd p = {fd_, POLLOUT, 0};
    int ready = ::poll(&p, 1, NextWait(total_left, total_limited, 0, false, cancel != nullptr));
    if (ready < 0 && errno != EINTR) return Fail(errno);
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
      return Fail(EIO);
    }
  }
  return true;
}

// Blocks until the device has sent all the output; neither the timeouts nor a cancel flag apply.
bool SerialPort::FlushBuffers() {
  if (fd_ < 0) return Fail(EBADF);
  if (::tcdrain(fd_) != 0) return Fail(errno);
  return true;
}

// Discards both directions: bytes received but not yet read, and bytes written but not yet sent.
bool SerialPort::Purge() {
  if (fd_ < 0) return Fail(EBADF);
  if (::tcflush(fd_, TCIOFLUSH) != 0) return Fail(errno);
  return true;
}

// Closing a closed port succeeds, so the destructor may follow an explicit Close.
bool SerialPort::Close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  // Cleared first, so the port counts as closed even when close reports an error.
  fd_ = -1;
  // Linux releases the descriptor even when close reports an error; closing it again could
  // close a descriptor that another part of the process has been given since.
  if (::close(fd) != 0) return Fail(errno);
  return true;
}

}  // namespace vantrel
