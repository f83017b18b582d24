#include "transport/SocketWrapper.h"

#include "transport/SocketWaitSet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Accepts one connection on a loopback port and sends back what it gets
// until the peer closes.
class EchoServer {
public:
  EchoServer()
  {
    mListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(mListener, 1) != 0) return;
    ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    mAddress = address;
    mThread = std::thread([this] {
      const int peer = ::accept(mListener, nullptr, nullptr);
      if (peer < 0) return;
      char buffer[256];
      for (ssize_t got; (got = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) ::send(peer, buffer, got, MSG_NOSIGNAL);
      ::close(peer);
    });
  }
  ~EchoServer()
  {
    if (mThread.joinable()) mThread.join();
    ::close(mListener);
  }
  const sockaddr_in& address() const { return mAddress; }

private:
  int mListener = -1;
  sockaddr_in mAddress{};
  std::thread mThread;
};

// Connects `socket` to the echo server and sends one text back and forth,
// waiting through the wrapper. 0 on success, else the failing step.
int exchange(sl::SocketInterface& sockets, int socket, const EchoServer& server)
{
  const sockaddr_in& address = server.address();
  if (sockets.connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
  sl::SocketHandleSet writable;
  writable.set(socket);
  sl::SocketHandleSet nothing;
  const sl::SocketTimeValue limit{5, 0};
  if (sockets.select(socket + 1, nullptr, &writable, &nothing, &limit) != 1 || !writable.isSet(socket)) return 3;
  // Nothing has come yet: the wait times out and empties the set.
  sl::SocketHandleSet readable;
  readable.set(socket);
  const sl::SocketTimeValue none{0, 0};
  if (sockets.select(socket + 1, &readable, nullptr, nullptr, &none) != 0 || readable.numSet() != 0) return 4;
  const std::string text = "ping through the wrapper";
  if (sockets.send(socket, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return 5;
  // Without a time value the wait has no limit: it ends when the echo comes.
  readable.set(socket);
  if (sockets.select(socket + 1, &readable, &nothing, nullptr, nullptr) != 1 || !readable.isSet(socket)) return 6;
  std::string back;
  char buffer[64];
  while (back.size() < text.size()) {
    const ssize_t got = sockets.recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return 7;
    back.append(buffer, static_cast<std::size_t>(got));
  }
  if (back != text) return 8;
  ::shutdown(socket, SHUT_WR);
  return 0;
}

TEST(SocketWrapper, ConnectWaitSendAndReceiveOverLoopback)
{
  EchoServer server;
  sl::SocketWrapper sockets;
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  EXPECT_EQ(exchange(sockets, socket, server), 0);
  ::close(socket);

  std::string address = "~";
  EXPECT_TRUE(sockets.resolveDNSName("127.0.0.1", address));
  EXPECT_EQ(address, "127.0.0.1");
}

TEST(SocketWrapper, NamesResolveToTheirIpv4AddressOnly)
{
  sl::SocketWrapper sockets;
  // "localhost" has "::1" too, which the resolver may list first.
  std::string address = "~";
  EXPECT_TRUE(sockets.resolveDNSName("localhost", address));
  EXPECT_EQ(address, "127.0.0.1");
  address = "~";
  EXPECT_FALSE(sockets.resolveDNSName("no-such-host.invalid", address));
  EXPECT_EQ(address, "~");
  EXPECT_FALSE(sockets.resolveDNSName("::1", address));
  EXPECT_EQ(address, "~");
}

TEST(SocketWrapper, WaitRefusesAClosedDescriptor)
{
  sl::SocketWrapper sockets;
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ::close(socket);
  sl::SocketHandleSet readable;
  readable.set(socket);
  const sl::SocketTimeValue none{0, 0};
  errno = 0;
  EXPECT_EQ(sockets.select(socket + 1, &readable, nullptr, nullptr, &none), -1);
  EXPECT_EQ(errno, EBADF);
}

// A descriptor from 1024 on does not fit an fd_set; the wait must still
// work, as the foundation raises the open-file limit to 2000.
void exchangeOnAHighDescriptor()
{
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < 2048) limit.rlim_max = 2048;
  limit.rlim_cur = 2048;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(20);
  const int high = ::dup2(::socket(AF_INET, SOCK_STREAM, 0), 1500);
  if (high != 1500) std::_Exit(21);
  EchoServer server;
  sl::SocketWrapper sockets;
  const int result = exchange(sockets, high, server);
  ::close(high);
  std::_Exit(result);
}

TEST(SocketWrapperDeathTest, WaitsOnADescriptorAbove1024)
{
  EXPECT_EXIT(exchangeOnAHighDescriptor(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
