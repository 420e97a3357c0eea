/*
 * Runs the client socket calls against a loopback server in the same thread. That works because
 * the system completes a connection into the listen queue before Accept takes it. ConnectTo hides
 * the two-step connect and hands over a connected handle, which the test closes itself. As a
 * non-blocking call may have nothing to report yet, the tests repeat it in loops with a limit on
 * the tries.
 */
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/loopback_server.h"

namespace vantrel {
namespace {

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order

// Connects a new socket to the loopback port; kInvalidSocket with the error on failure.
SocketHandle ConnectTo(uint16_t port, int* error) {
  SocketHandle socket = OpenStreamSocket();
  if (socket == kInvalidSocket) return socket;
  int state = StartConnect(socket, kLoopback, port) ? 1 : 0;
  // The error code has meaning only after a false return. Would-block keeps state at 0, so the
  // wait below runs; another code makes it -1 and skips the wait.
  if (state == 0 && LastSocketError() != kSocketWouldBlock) state = -1;
  while (state == 0) state = WaitForConnection(socket, 100);
  if (state > 0) return socket;
  *error = LastSocketError();
  // Closed only after the code is saved, since a further socket call could replace it.
  CloseSocket(socket);
  return kInvalidSocket;
}

TEST(TcpSocketTest, AddressesAndNames) {
  uint32_t address = 0;
  EXPECT_TRUE(ParseDottedAddress("127.0.0.1", &address));
  EXPECT_EQ(address, kLoopback);
  EXPECT_FALSE(ParseDottedAddress("127.0.0.x", &address));
  EXPECT_EQ(LastSocketError(), kSocketAddressNotAvailable);
  EXPECT_FALSE(ParseDottedAddress("", &address));
  EXPECT_TRUE(ResolveHostName("localhost", &address));
  EXPECT_EQ(address, kLoopback);
  EXPECT_FALSE(ResolveHostName("no-such-host.invalid", &address));
  EXPECT_EQ(LastSocketError(), kSocketHostNotFound);
  EXPECT_EQ(StartSocketLibrary(1, 1), 0);
  EXPECT_NE(StartSocketLibrary(9, 0), 0);
}

TEST(TcpSocketTest, ConnectsSendsAndReceivesWithoutBlocking) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.ok());
  int error = 0;
  SocketHandle socket = ConnectTo(server.port(), &error);
  ASSERT_NE(socket, kInvalidSocket) << error;
  ASSERT_TRUE(server.Accept(2000));

  uint8_t buffer[16];
  // Nothing was sent yet, so an open connection must give -1 here; 0 would mean that the peer had
  // closed.
  EXPECT_EQ(ReceiveFromSocket(socket, buffer, sizeof(buffer)), -1);
  EXPECT_EQ(LastSocketError(), kSocketWouldBlock);

  const uint8_t hello[] = {'h', 0, 'i'};
  EXPECT_EQ(SendOnSocket(socket, hello, sizeof(hello)), 3);
  EXPECT_EQ(server.Receive(3, 2000), std::string("h\0i", 3));
  ASSERT_TRUE(server.Send("pong"));
  std::string received;
  // TCP may deliver the four bytes in pieces, so they are gathered until complete.
  for (int i = 0; i < 200 && received.size() < 4; ++i) {
    int count = ReceiveFromSocket(socket, buffer, sizeof(buffer));
    if (count > 0) received.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
    if (count < 0) WaitForConnection(socket, 10);
  }
  EXPECT_EQ(received, "pong");

  server.ClosePeer();
  int count = -1;
  for (int i = 0; i < 200 && count != 0; ++i) count = ReceiveFromSocket(socket, buffer, 16);
  EXPECT_EQ(count, 0);  // the peer closed
  CloseSocket(socket);
}

TEST(TcpSocketTest, ASendAfterTheResetFailsWithoutASignal) {
  testing::LoopbackServer server;
  ASSERT_TRUE(server.ok());
  int error = 0;
  SocketHandle socket = ConnectTo(server.port(), &error);
  ASSERT_NE(socket, kInvalidSocket) << error;
  ASSERT_TRUE(server.Accept(2000));
  server.ClosePeer(/*reset=*/true);
  const uint8_t byte = 1;
  int result = 0;
  for (int i = 0; i < 200 && result >= 0; ++i) {
    result = SendOnSocket(socket, &byte, 1);
    // A full send buffer is not the failure awaited, so it counts as 0 and the loop goes on until
    // the reset has arrived.
    if (result < 0 && LastSocketError() == kSocketWouldBlock) result = 0;
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LastSocketError(), kSocketConnectionReset);
  CloseSocket(socket);
}

TEST(TcpSocketTest, APortWithoutListenerRefuses) {
  int error = 0;
  testing::LoopbackServer::RefusingPort refusing;
  EXPECT_EQ(ConnectTo(refusing.port(), &error), kInvalidSocket);
  EXPECT_EQ(error, kSocketConnectionRefused);
}

}  // namespace
}  // namespace vantrel
