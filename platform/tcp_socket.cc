/*
 * Wraps non-blocking IPv4 stream sockets and turns errno values into the controller's socket
 * codes. A caller gets an address from ResolveHostName or ParseDottedAddress, opens a socket,
 * calls StartConnect, repeats WaitForConnection until it gives 1, and then sends and receives. The
 * code of a failed socket call is kept per thread and success does not clear it, so it should be
 * read right after a failure.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace vantrel {
namespace {

thread_local int last_socket_error = 0;

int CodeForErrno(int error) {
  switch (error) {
    // On Linux EAGAIN and EWOULDBLOCK are the same number, and a switch cannot hold two equal
    // labels, hence the condition.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // A connect under way and an interrupted call count as "would block", so the caller simply
    // tries again.
    case EINPROGRESS:
    case EALREADY:
    case EINTR:
      return kSocketWouldBlock;
    case EADDRNOTAVAIL:
      return kSocketAddressNotAvailable;
    case ENETDOWN:
      return kSocketNetworkDown;
    case ENETUNREACH:
      return kSocketNetworkUnreachable;
    case ENETRESET:
      return kSocketNetworkReset;
    case ECONNABORTED:
      return kSocketConnectionAborted;
    case ECONNRESET:
    case EPIPE:
      return kSocketConnectionReset;
    case ESHUTDOWN:
      return kSocketShutDown;
    case ETIMEDOUT:
      return kSocketTimedOut;
    case ECONNREFUSED:
      return kSocketConnectionRefused;
    case EHOSTUNREACH:
      return kSocketHostUnreachable;
    default:
      return kSocketOtherError;
  }
}

bool FailWithErrno() {
  last_socket_error = CodeForErrno(errno);
  return false;
}

// Byte counts are returned as int, so one call moves at most INT_MAX bytes.
int ClampSize(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

int LastSocketError() { return last_socket_error; }
void SetLastSocketError(int code) { last_socket_error = code; }

// Versions 1.x and 2.0 to 2.2 pass; 2.3 or 3.0 does not. The code is returned directly and not
// stored for LastSocketError.
int StartSocketLibrary(uint8_t major, uint8_t minor) {
  // The host's sockets need no start-up; only versions the controller never had are refused.
  if (major == 0 || major > 2 || (major == 2 && minor > 2)) return 10092;  // version not supported
  return 0;
}

bool ResolveHostName(const char* host, uint32_t* address) {
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Only the
  // first address found is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(host, nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    last_socket_error = status == EAI_AGAIN  ? kSocketTryAgain
                        : status == EAI_FAIL ? kSocketNoRecovery
                                             : kSocketHostNotFound;
    return false;
  }
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return true;
}

bool ParseDottedAddress(const char* text, uint32_t* address) {
  in_addr parsed{};
  // inet_aton also takes short forms: "10.1" means 10.0.0.1.
  if (::inet_aton(text, &parsed) == 0) {
    last_socket_error = kSocketAddressNotAvailable;
    return false;
  }
  *address = parsed.s_addr;
  return true;
}

SocketHandle OpenStreamSocket() {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) FailWithErrno();
  return socket < 0 ? kInvalidSocket : socket;
}

bool StartConnect(SocketHandle socket, uint32_t address, uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  // The address is already in network byte order, as both lookup functions store it; only the port
  // needs converting.
  peer.sin_addr.s_addr = address;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) return true;
  // The usual result on a non-blocking socket is false with kSocketWouldBlock, which means the
  // connection is under way.
  return FailWithErrno();
}

int WaitForConnection(SocketHandle socket, int milliseconds) {
  pollfd waiting{socket, POLLOUT, 0};
  int ready = ::poll(&waiting, 1, milliseconds);
  if (ready < 0) {
    if (errno == EINTR) return 0;
    FailWithErrno();
    return -1;
  }
  if (ready == 0) return 0;
  int error = 0;
  socklen_t size = sizeof(error);
  // poll also wakes up for a connect that failed, so SO_ERROR has to tell success from failure.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
    FailWithErrno();
    return -1;
  }
  if (error == 0) return 1;
  last_socket_error = CodeForErrno(error);
  return last_socket_error == kSocketWouldBlock ? 0 : -1;
}

int SendOnSocket(SocketHandle socket, const uint8_t* data, size_t size) {
  // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
  // process by default. Fewer bytes than asked for may be sent.
  ssize_t sent = ::send(socket, data, static_cast<size_t>(ClampSize(size)), MSG_NOSIGNAL);
  if (sent < 0) {
    FailWithErrno();
    return -1;
  }
  return static_cast<int>(sent);
}

int ReceiveFromSocket(SocketHandle socket, uint8_t* data, size_t size) {
  ssize_t received = ::recv(socket, data, static_cast<size_t>(ClampSize(size)), 0);
  if (received < 0) {
    FailWithErrno();
    return -1;
  }
  // For a nonzero size, 0 means the peer has finished sending; no data yet is -1 with
  // kSocketWouldBlock.
  return static_cast<int>(received);
}

void CloseSocket(SocketHandle socket) {
  if (socket >= 0) ::close(socket);
}

}  // namespace vantrel
