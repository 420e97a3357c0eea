// TCP client sockets as the controller's socket library gives them: a call that fails returns
// false (or -1), and the reason is read afterwards with LastSocketError(), numbered as the
// controller's socket library numbers it (10035 would block, 10061 refused, ...).
//
// Sockets here never raise SIGPIPE: a send to a connection the peer closed fails with
// kSocketConnectionReset instead.
#ifndef VANTREL_PLATFORM_TCP_SOCKET_H_
#define VANTREL_PLATFORM_TCP_SOCKET_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Error codes of the controller's socket library.
inline constexpr int kSocketWouldBlock = 10035;
inline constexpr int kSocketAddressNotAvailable = 10049;
inline constexpr int kSocketNetworkDown = 10050;
inline constexpr int kSocketNetworkUnreachable = 10051;
inline constexpr int kSocketNetworkReset = 10052;
inline constexpr int kSocketConnectionAborted = 10053;
inline constexpr int kSocketConnectionReset = 10054;
inline constexpr int kSocketShutDown = 10058;
inline constexpr int kSocketTimedOut = 10060;
inline constexpr int kSocketConnectionRefused = 10061;
inline constexpr int kSocketHostUnreachable = 10065;
inline constexpr int kSocketHostNotFound = 11001;
inline constexpr int kSocketTryAgain = 11002;
inline constexpr int kSocketNoRecovery = 11003;
inline constexpr int kSocketOtherError = 10004;  // anything the host reports that has no match

// The calling thread's code from its most recent failed socket call.
int LastSocketError();
void SetLastSocketError(int code);

// Starts the socket library at the version asked for; 0 on success, else the failure code.
int StartSocketLibrary(uint8_t major, uint8_t minor);

// The IPv4 address (network byte order) of host: a host name resolved to its first address, or a
// dotted address. False when the name is unknown or the text is no address.
bool ResolveHostName(const char* host, uint32_t* address);
bool ParseDottedAddress(const char* text, uint32_t* address);

// A new TCP stream socket in non-blocking mode, or kInvalidSocket.
SocketHandle OpenStreamSocket();

// Starts connecting socket to address:port (host byte order port). True once connected; false
// with kSocketWouldBlock while the connection is still being made (see WaitForConnection), or
// with the failure.
bool StartConnect(SocketHandle socket, uint32_t address, uint16_t port);

// Waits up to milliseconds for a connection started by StartConnect. 1 connected, 0 still
// pending, -1 failed (LastSocketError says why).
int WaitForConnection(SocketHandle socket, int milliseconds);

// Sends up to size bytes; the count sent, or -1 (kSocketWouldBlock when none could be taken now).
int SendOnSocket(SocketHandle socket, const uint8_t* data, size_t size);

// Receives up to size bytes; the count received (0 once the peer has closed the connection), or
// -1 (kSocketWouldBlock when nothing is waiting).
int ReceiveFromSocket(SocketHandle socket, uint8_t* data, size_t size);

void CloseSocket(SocketHandle socket);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_TCP_SOCKET_H_
