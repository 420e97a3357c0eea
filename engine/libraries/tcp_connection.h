// The record of one TCP connection of a script: a full userdata with the finaliser metatable
// "_tcpusermeta", whose finaliser closes the socket unless it is closed already. The TCP object
// of network_library.h holds it; the logging socket refers to one.
#ifndef VANTREL_ENGINE_LIBRARIES_TCP_CONNECTION_H_
#define VANTREL_ENGINE_LIBRARIES_TCP_CONNECTION_H_

#include <cstdint>

#include "platform/tcp_socket.h"

namespace vantrel {

inline constexpr uint32_t kTcpConnectionTag = 0xF002;

struct TcpConnection {
  uint32_t tag;         // kTcpConnectionTag
  uint32_t port;        // as the script gave it
  SocketHandle socket;  // connected, non-blocking; kInvalidSocket once closed
  uint32_t closed;      // 1 once the socket has been closed
};

// Closes the socket unless it is closed already.
inline void CloseConnection(TcpConnection* connection) {
  if (connection->closed != 0) return;
  CloseSocket(connection->socket);
  connection->socket = kInvalidSocket;
  connection->closed = 1;
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_TCP_CONNECTION_H_
