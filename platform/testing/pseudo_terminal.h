// A pseudo-terminal for serial-port tests: the test holds the master side as the peer, the code
// under test opens the slave side as its port. Setting(n) names the environment variable that
// maps COMn to the slave, and ComPortMapping installs it for the life of a test.
#ifndef VANTREL_PLATFORM_TESTING_PSEUDO_TERMINAL_H_
#define VANTREL_PLATFORM_TESTING_PSEUDO_TERMINAL_H_

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slave_path_ = name;
    // Keeps the slave side from hanging up while the port under test is closed between opens.
    keeper_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (keeper_ >= 0 && ::tcgetattr(keeper_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(keeper_, TCSANOW, &t);
    }
  }
  ~PseudoTerminal() {
    if (keeper_ >= 0) ::close(keeper_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0 && keeper_ >= 0 && !slave_path_.empty(); }
  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // The slave's line settings as the port under test left them.
  termios SlaveSettings() const {
    termios t{};
    ::tcgetattr(keeper_, &t);
    return t;
  }

  // Sends bytes to the port under test.
  bool Send(const std::string& bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // What the port under test wrote: reads until count bytes came or milliseconds passed.
  std::string Receive(size_t count, int milliseconds) const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (got.size() < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[256];
      ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int keeper_ = -1;
  std::string slave_path_;
};

// Maps COMn to the terminal's slave side while it lives.
class ComPortMapping {
 public:
  ComPortMapping(int port, const PseudoTerminal& terminal)
      : variable_("VANTREL_SERIAL_COM" + std::to_string(port)) {
    ::setenv(variable_.c_str(), terminal.slave_path().c_str(), 1);
  }
  ~ComPortMapping() { ::unsetenv(variable_.c_str()); }
  ComPortMapping(const ComPortMapping&) = delete;
  ComPortMapping& operator=(const ComPortMapping&) = delete;

 private:
  std::string variable_;
};

}  // namespace vantrel::testing

#endif  // VANTREL_PLATFORM_TESTING_PSEUDO_TERMINAL_H_
