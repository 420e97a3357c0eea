#include "engine/libraries/network_library.h"

#include <cstdint>
#include <cstdlib>

#include "engine/core/interrupts.h"
#include "engine/core/script_conventions.h"
#include "engine/core/script_memory.h"
#include "engine/libraries/array_types.h"
#include "engine/libraries/formatted_error.h"
#include "engine/libraries/integer_arguments.h"
#include "engine/libraries/logging_socket.h"
#include "engine/libraries/script_owned.h"
#include "engine/libraries/tcp_connection.h"
#include "lua.hpp"
#include "platform/tcp_socket.h"
#include "platform/ticks.h"

// Every function checks its arguments before it touches a socket. Resources live in userdata
// from the moment they exist (the connection record, the receive buffer), so that a script error
// (a longjmp) from an error function or from a stop inside a wait leaks nothing.

namespace vantrel {
namespace {

constexpr const char* kRecordMetatable = "_tcpusermeta";
constexpr const char* kObjectMetatable = "_tcpmeta";
constexpr const char* kLoggingGlobal = "_globalLoggingSocketInfo";
constexpr const char* kAlreadyClosed = "Connection is already closed.";

// How long one look at a pending connection waits before the hooks get their turn.
constexpr int kConnectWaitStepMs = 10;

const char* FailureText(int code) {
  switch (code) {
    case kSocketNetworkDown:
      return "The network subsystem has failed";
    case kSocketNetworkReset:
    case kSocketConnectionAborted:
    case kSocketConnectionReset:
      return "Connection has been terminated";
    case kSocketShutDown:
      return "Connection has been closed";
    case kSocketTimedOut:
      return "Request timed out";
    default:
      return "Connection error occured";
  }
}

// The stack index of the optional error function at arg (0 when none was given); anything else
// there raises refusal.
int ErrorFunctionArgument(lua_State* L, int arg, const char* refusal) {
  if (lua_gettop(L) < arg) return 0;
  if (!lua_isfunction(L, arg)) RaiseScriptError(L, refusal);
  return arg;
}

// Hands a failure to the error function at handler, or raises "<text>: <code>" without one.
void ReportFailure(lua_State* L, int handler, const char* text, int code) {
  if (handler != 0) {
    lua_pushvalue(L, handler);
    lua_pushstring(L, text);
    lua_pushnumber(L, code);
    lua_call(L, 2, 0);
    return;
  }
  RaiseFormattedError(L, "%s: %d", text, code);
}

enum class Failure { kRetry, kEnded };

// After a socket call failed: would-block is no failure, the caller waits and tries again; any
// other code ends the operation, through the error function or a script error.
Failure HandleSocketFailure(lua_State* L, int handler) {
  const int code = LastSocketError();
  if (code == kSocketWouldBlock) return Failure::kRetry;
  if (code != 0) ReportFailure(L, handler, FailureText(code), code);
  return Failure::kEnded;
}

// One wait step of a socket operation: control requests get their turn.
void WaitStep(lua_State* L, int milliseconds) {
  if (milliseconds > 0) SleepMs(static_cast<uint32_t>(milliseconds));
  ActOnControlRequests(L);
}

int FinaliseConnection(lua_State* L) {
  auto* connection = static_cast<TcpConnection*>(lua_touserdata(L, 1));
  if (LoggingSocket() == connection) SwitchLoggingOff();
  CloseConnection(connection);
  return 0;
}

TcpConnection* PushConnectionRecord(lua_State* L, uint32_t port) {
  auto* connection = static_cast<TcpConnection*>(lua_newuserdata(L, sizeof(TcpConnection)));
  *connection = TcpConnection{kTcpConnectionTag, port, kInvalidSocket, 1};
  if (luaL_newmetatable(L, kRecordMetatable)) {
    lua_pushcfunction(L, FinaliseConnection);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  return connection;
}

// The record of the TCP object at index, or null when it has none of ours.
TcpConnection* ToConnection(lua_State* L, int index) {
  return static_cast<TcpConnection*>(ToTableObject(L, index, kRecordMetatable));
}

// The record of the calling member's object when it is open, else raises.
TcpConnection* OpenMemberConnection(lua_State* L) {
  TcpConnection* connection = ToConnection(L, lua_upvalueindex(1));
  if (connection == nullptr || connection->closed != 0) RaiseScriptError(L, kAlreadyClosed);
  return connection;
}

int ReceiveMember(lua_State* L) {
  TcpConnection* connection = OpenMemberConnection(L);
  const int32_t count = CheckSaturatedInt32(L, 1);
  const int32_t timeout = CheckSaturatedInt32(L, 2);
  const int handler = ErrorFunctionArgument(L, 3, "#3 Argument is not a valid error function");
  luaL_argcheck(L, count >= 0, 1, "'count' cannot be negative");

  auto* buffer = PushScriptOwned<MallocBlock>(L, "_tcpreceivebuffermeta");
  if (count > 0) {
    buffer->data = AllocateScriptBuffer(static_cast<size_t>(count));
    if (buffer->data == nullptr)
      return RaiseScriptError(L, "Not enough memory to create this array");
  }
  const uint32_t start = GetTickCount();
  const uint32_t wait = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
  int32_t received = 0;
  while (received < count) {
    if (connection->closed != 0) return RaiseScriptError(L, kAlreadyClosed);
    auto* data = static_cast<uint8_t*>(buffer->data);
    int got = ReceiveFromSocket(connection->socket, data + received,
                                static_cast<size_t>(count - received));
    if (got > 0) {
      received += got;
      if (received == count) break;
    } else if (got < 0 && HandleSocketFailure(L, handler) == Failure::kEnded) {
      return 0;
    }
    if (GetTickCount() - start > wait) break;
    // Nothing waiting, or a peer that has closed and sends no more: look again in a moment.
    if (got <= 0) WaitStep(L, 1);
  }
  if (received < count) {
    // Keep only what arrived; a shrinking realloc that fails leaves the larger block in place.
    void* fitted =
        received > 0 ? ResizeScriptBuffer(buffer->data, static_cast<size_t>(received)) : nullptr;
    if (received == 0) {
      FreeScriptBuffer(buffer->data);
      buffer->data = nullptr;
    } else if (fitted != nullptr) {
      buffer->data = fitted;
    }
  }
  PushByteArrayTakingBuffer(L, static_cast<uint8_t*>(buffer->Release()), received);
  return 1;
}

int SendMember(lua_State* L) {
  if (ToByteArray(L, 1) == nullptr)
    return RaiseScriptError(L, "#1 Argument is not a valid byte array");
  const int handler = ErrorFunctionArgument(L, 2, "#2 Argument is not a valid error function");
  TcpConnection* connection = OpenMemberConnection(L);
  size_t sent = 0;
  for (;;) {
    // Read again at every pass: a hook run during a wait may have run script code that changed
    // the array or closed the connection.
    const ArrayStorage* bytes = ToByteArray(L, 1);
    if (bytes == nullptr) return 0;
    const size_t total = static_cast<size_t>(bytes->length) * bytes->element_size;
    if (sent >= total) return 0;
    if (connection->closed != 0) return RaiseScriptError(L, kAlreadyClosed);
    int count = SendOnSocket(connection->socket, static_cast<const uint8_t*>(bytes->data) + sent,
                             total - sent);
    if (count >= 0) {
      sent += static_cast<size_t>(count);
    } else if (HandleSocketFailure(L, handler) == Failure::kEnded) {
      return 0;
    } else {
      WaitStep(L, 1);
    }
  }
}

int CloseMember(lua_State* L) {
  TcpConnection* connection = ToConnection(L, lua_upvalueindex(1));
  if (connection != nullptr) CloseConnection(connection);
  return 0;
}

// Resolves host into address; false after the failure was reported.
bool ResolveHost(lua_State* L, const char* host, int handler, uint32_t* address) {
  const char first = host[0];
  const bool is_name = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (is_name ? ResolveHostName(host, address) : ParseDottedAddress(host, address)) return true;
  HandleSocketFailure(L, handler);
  return false;
}

// Connects the record's new socket; false after the failure was reported (the socket closed).
bool Connect(lua_State* L, TcpConnection* connection, uint32_t address, int handler) {
  connection->socket = OpenStreamSocket();
  if (connection->socket == kInvalidSocket) {
    HandleSocketFailure(L, handler);
    return false;
  }
  connection->closed = 0;
  int state = StartConnect(connection->socket, address, static_cast<uint16_t>(connection->port))
                  ? 1
                  : (LastSocketError() == kSocketWouldBlock ? 0 : -1);
  while (state == 0) {
    state = WaitForConnection(connection->socket, kConnectWaitStepMs);
    if (state == 0) WaitStep(L, 0);
  }
  if (state > 0) return true;
  const int code = LastSocketError();
  CloseConnection(connection);
  SetLastSocketError(code);
  HandleSocketFailure(L, handler);
  return false;
}

// Connects to host:port and pushes the TCP object; pushes nothing and returns 0 when the
// failure went to the error function.
int PushConnectedObject(lua_State* L, const char* host, uint32_t port, int handler) {
  const int started = StartSocketLibrary(1, 1);
  if (started != 0) {
    ReportFailure(L, handler, "System error occured", started);
    return 0;
  }
  TcpConnection* connection = PushConnectionRecord(L, port);
  const int record = lua_gettop(L);
  uint32_t address = 0;
  if (!ResolveHost(L, host, handler, &address)) return 0;
  if (!Connect(L, connection, address, handler)) return 0;

  lua_newtable(L);
  const int object = lua_gettop(L);
  lua_pushvalue(L, record);
  lua_setfield(L, object, "_userdata");
  static const luaL_Reg kMembers[] = {
      {"receive", ReceiveMember}, {"send", SendMember}, {"close", CloseMember}, {nullptr, nullptr}};
  for (const luaL_Reg* member = kMembers; member->name != nullptr; ++member) {
    lua_pushvalue(L, object);
    lua_pushcclosure(L, member->func, 1);
    lua_setfield(L, object, member->name);
  }
  MakeEnumTable(L, kObjectMetatable, "TCP");
  return 1;
}

// Reads the arguments shared by opentcpsocket and startlogging and connects.
int OpenFromArguments(lua_State* L) {
  const char* host = luaL_checkstring(L, 1);
  const uint32_t port = static_cast<uint32_t>(CheckInt32Bits(L, 2));
  const int handler = ErrorFunctionArgument(L, 3, "#3 Argument is not a valid error function");
  return PushConnectedObject(L, host, port, handler);
}

int OpenTcpSocketFunction(lua_State* L) { return OpenFromArguments(L); }

const luaL_Reg kNetworkFunctions[] = {
    {"opentcpsocket", OpenTcpSocketFunction},
    {nullptr, nullptr},
};

}  // namespace

int StartLoggingFunction(lua_State* L) {
  if (OpenFromArguments(L) == 0) return 0;
  TcpConnection* connection = ToConnection(L, -1);
  // The object in the global keeps the connection alive; an earlier one loses its last hold and
  // closes when it is collected.
  lua_setglobal(L, kLoggingGlobal);
  SetLoggingSocket(connection);
  return 0;
}

void RegisterNetworkLibrary(lua_State* L) {
  luaL_register(L, "network", kNetworkFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
