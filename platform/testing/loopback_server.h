// A TCP server on the loopback interface for tests of the socket code: it listens on a port of
// its own choosing, accepts connections, and sends and receives with time limits, all with plain
// blocking POSIX calls so that it shares no code with what it tests.
#ifndef VANTREL_PLATFORM_TESTING_LOOPBACK_SERVER_H_
#define VANTREL_PLATFORM_TESTING_LOOPBACK_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      Close(&listener_);
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackServer() {
    Close(&peer_);
    Close(&listener_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }

  // A port on which nothing listens, reserved for as long as the returned object lives: its
  // socket is bound but never listens, so connections to it are refused and no other test that
  // runs beside this one can be given the port meanwhile.
  class RefusingPort {
   public:
    RefusingPort() {
      socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof(address);
      if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
          ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port_ = ntohs(address.sin_port);
      }
    }
    ~RefusingPort() {
      if (socket_ >= 0) ::close(socket_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t port() const { return port_; }

   private:
    int socket_ = -1;
    uint16_t port_ = 0;
  };

  // Makes the connections accepted from now on take at most about bytes before they are read, so
  // that a peer that sends to one finds it full soon.
  void LimitReceiveBuffer(int bytes) {
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
  }

  // Waits up to timeout_ms for the next connection and makes it the peer. False on time-out.
  bool Accept(int timeout_ms) {
    if (!Readable(listener_, timeout_ms)) return false;
    Close(&peer_);
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  // Sends all of data to the peer.
  bool Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t count = ::send(peer_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (count <= 0) return false;
      sent += static_cast<size_t>(count);
    }
    return true;
  }

  // Receives from the peer until count bytes arrived, it closed, or timeout_ms passed.
  std::string Receive(size_t count, int timeout_ms) {
    std::string data;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[65536];
    while (data.size() < count) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0 || !Readable(peer_, left)) break;
      size_t want = count - data.size() < sizeof(buffer) ? count - data.size() : sizeof(buffer);
      ssize_t got = ::recv(peer_, buffer, want, 0);
      if (got <= 0) break;
      data.append(buffer, static_cast<size_t>(got));
    }
    return data;
  }

  // Everything the peer sends until it closes the connection (or timeout_ms passes).
  std::string ReceiveUntilClosed(int timeout_ms) { return Receive(SIZE_MAX, timeout_ms); }

  // Closes the connection to the peer; with reset, so that its next send or receive fails.
  void ClosePeer(bool reset = false) {
    if (reset && peer_ >= 0) {
      linger abort{1, 0};
      ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    }
    Close(&peer_);
  }

 private:
  static bool Readable(int socket, int timeout_ms) {
    pollfd waiting{socket, POLLIN, 0};
    return ::poll(&waiting, 1, timeout_ms) == 1;
  }
  static void Close(int* socket) {
    if (*socket >= 0) ::close(*socket);
    *socket = -1;
  }

  int listener_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vantrel::testing

#endif  // VANTREL_PLATFORM_TESTING_LOOPBACK_SERVER_H_
