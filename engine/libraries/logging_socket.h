// The logging socket: the one connection, made by the script function `startlogging`, over which
// every block that the command stream hands to the device link is first sent as it is, byte for
// byte, with no header or separator, so that a tool on the network records the exact command
// data of a job.
//
// The reference is process-wide job state: every package run switches it off at its start, a
// nested job saves and restores it with the rest of the outer run state, and the connection's
// finaliser switches it off when the connection it names is collected (at the latest when the
// job's script state is closed). The logging socket never raises a script error: a send that
// fails abandons the rest of that block silently.
//
// Threads: job thread only, like the command stream.
#ifndef VANTREL_ENGINE_LIBRARIES_LOGGING_SOCKET_H_
#define VANTREL_ENGINE_LIBRARIES_LOGGING_SOCKET_H_

#include <cstdint>

#include "engine/libraries/tcp_connection.h"

namespace vantrel {

// The connection blocks are copied to, or null.
TcpConnection* LoggingSocket();

// Makes connection (null for none) the logging socket and installs the command stream's logging
// sink accordingly. connection must stay alive until it is replaced or switched off.
void SetLoggingSocket(TcpConnection* connection);

inline void SwitchLoggingOff() { SetLoggingSocket(nullptr); }

// The logging sink: sends size bytes of data over the logging socket, all of them, before the
// command stream hands them to the device link. A connection that is closed, a failed send, or a
// stop requested while the peer takes no more, abandons the rest of the block.
void SendToLoggingSocket(const uint8_t* data, int32_t size);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_LOGGING_SOCKET_H_
