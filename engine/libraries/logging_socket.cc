#include "engine/libraries/logging_socket.h"

#include "engine/core/job_context.h"
#include "engine/stream/command_stream.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

TcpConnection* logging_socket = nullptr;

}  // namespace

TcpConnection* LoggingSocket() { return logging_socket; }

void SetLoggingSocket(TcpConnection* connection) {
  logging_socket = connection;
  GetCommandStream().SetLoggingSink(connection != nullptr ? &SendToLoggingSocket : nullptr);
}

void SendToLoggingSocket(const uint8_t* data, int32_t size) {
  TcpConnection* connection = logging_socket;
  // A closed connection's socket number may belong to another file by now: nothing goes there.
  if (connection == nullptr || connection->closed != 0 || size <= 0) return;
  int32_t sent = 0;
  while (sent < size) {
    int count = SendOnSocket(connection->socket, data + sent, static_cast<size_t>(size - sent));
    if (count >= 0) {
      sent += count;
      continue;
    }
    if (LastSocketError() != kSocketWouldBlock) return;
    // A tool that stops reading would hold the job here for ever; a stop ends the wait.
    if (GetJobContext().StopRequested.load(std::memory_order_acquire)) return;
    SleepMs(1);
  }
}

}  // namespace vantrel
