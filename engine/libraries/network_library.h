// The `network` library and the global `startlogging`: TCP client connections of a job script.
//
// network.opentcpsocket(host, port [, onerror]) connects to a host name (its first IPv4 address)
// or a dotted IPv4 address and returns a TCP object: a table with metatable "_tcpmeta" whose raw
// fields are `_userdata` (the TcpConnection record) and the members, closures over the object
// called with a dot; any other member read or written raises "'<name>' is not a member of 'TCP'".
//   tcp.receive(count, timeout [, onerror]) -> ByteArray of the 0 to count bytes that arrived
//       before the buffer was full or timeout milliseconds had passed (one attempt at least);
//   tcp.send(bytes [, onerror]) sends every byte of a ByteArray;
//   tcp.close() closes the connection; closing it again does nothing.
// A network failure goes to onerror(text, code) when it is given, and the call then returns
// nothing; otherwise it raises "<text>: <code>". Waits let a stop or pause act.
//
// startlogging(host, port [, onerror]) connects as opentcpsocket does and makes the connection
// the logging socket (logging_socket.h), kept alive by the global `_globalLoggingSocketInfo`.
#ifndef VANTREL_ENGINE_LIBRARIES_NETWORK_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_NETWORK_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds opentcpsocket to the global table `network` (created if absent).
void RegisterNetworkLibrary(lua_State* L);

// The global script function `startlogging`.
int StartLoggingFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_NETWORK_LIBRARY_H_
