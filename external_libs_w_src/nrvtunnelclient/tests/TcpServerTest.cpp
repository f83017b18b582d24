#include "TcpServer.h"

#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace tunneltest;

struct Accepts {
  std::vector<tx::ErrorMessage> results;
  int ok() const
  {
    int n = 0;
    for (const auto& r : results)
      n += r.error == tx::error::NoError;
    return n;
  }
  int failed() const { return static_cast<int>(results.size()) - ok(); }
};

TEST(TunnelTcpServer, ListensOnPortZeroAndReportsTheBoundPort)
{
  tx::Context ctx;
  tx::TcpServer server(ctx);
  const tx::ErrorMessage result = server.listen("127.0.0.1", 0, {});
  ASSERT_EQ(result.error, tx::error::NoError);
  EXPECT_GT(server.port(), 0);
  EXPECT_EQ(server.address(), "127.0.0.1");
  Fd client = connectLoopback(server.port());
  EXPECT_GE(client.get(), 0);
  const int port = server.port();
  EXPECT_EQ(server.listen("127.0.0.1", 0, {}).error, tx::error::ListenFailed);
  EXPECT_EQ(server.port(), port);
}

TEST(TunnelTcpServer, RejectsAddressesThatAreNotDottedIpv4WithoutLogging)
{
  for (const char* address : {"localhost", "::1", "", "127.0.0", "127.0.0.1 "}) {
    LogCapture log;
    tx::Context ctx;
    tx::TcpServer server(ctx);
    const tx::ErrorMessage result = server.listen(address, 0, {});
    EXPECT_EQ(result.error, tx::error::ListenFailed) << address;
    EXPECT_EQ(result.message, "Invalid argument") << address;
    EXPECT_TRUE(result.history.empty());
    EXPECT_TRUE(log.lines().empty()) << address;
    EXPECT_EQ(server.close().message, "Had not accepted");
  }
}

TEST(TunnelTcpServer, BusyPortWithoutReuseFailsAtBind)
{
  LogCapture log;
  int port = 0;
  Fd other = listenLoopback(&port);
  tx::Context ctx;
  tx::TcpServer server(ctx);
  server.setEnableReuse(false);
  const tx::ErrorMessage result = server.listen("127.0.0.1", port, {});
  EXPECT_EQ(result.error, tx::error::ListenFailed);
  EXPECT_EQ(result.message.rfind("bind: ", 0), 0u) << result.message;
  const auto lines = log.matching("Could not listen");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[ Debug]", 0), 0u);
  EXPECT_NE(lines[0].find("Could not listen bind: "), std::string::npos);
}

TEST(TunnelTcpServer, CloseEndsTheWaitingAcceptWithoutCallback)
{
  LogCapture log;
  tx::Context ctx;
  tx::TcpServer server(ctx);
  Accepts accepts;
  ASSERT_EQ(server.listen("127.0.0.1", 0, [&](const tx::ErrorMessage& e) { accepts.results.push_back(e); }).error,
            tx::error::NoError);
  const int port = server.port();
  EXPECT_EQ(server.close().error, tx::error::NoError);
  EXPECT_TRUE(log.contains("] Closing, was on port " + std::to_string(port)));
  ctx.run(50);
  EXPECT_TRUE(accepts.results.empty());
  const tx::ErrorMessage again = server.close();
  EXPECT_EQ(again.error, tx::error::AcceptFailed);
  EXPECT_EQ(again.message, "Had not accepted");
}

TEST(TunnelTcpServer, TakesOnePendingConnectionAtATime)
{
  LogCapture log;
  tx::Context ctx;
  tx::TcpServer server(ctx);
  Accepts accepts;
  ASSERT_EQ(server.listen("127.0.0.1", 0, [&](const tx::ErrorMessage& e) { accepts.results.push_back(e); }).error,
            tx::error::NoError);
  EXPECT_EQ(server.nextPendingConnection(), nullptr);  // nothing accepted yet

  Fd a = connectLoopback(server.port());
  Fd b = connectLoopback(server.port());
  ASSERT_TRUE(runUntil(ctx, [&]() { return accepts.ok() == 1; }));
  ctx.run(50);
  EXPECT_EQ(accepts.ok(), 1);  // the second waits in the listen queue

  auto first = server.nextPendingConnection();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->is_open());
  ASSERT_TRUE(runUntil(ctx, [&]() { return accepts.ok() == 2; }));
  auto second = server.nextPendingConnection();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->native_handle(), second->native_handle());
  EXPECT_EQ(log.matching("[ Debug]").size(), 2u);
  EXPECT_EQ(log.matching("] accepted a new connection").size(), 2u);
}

// The listening descriptor of this process on 127.0.0.1:port.
int listeningDescriptor(int port)
{
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
        ntohs(addr.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 &&
        listening)
      return fd;
  }
  return -1;
}

TEST(TunnelTcpServer, AcceptsAgainAfterAcceptErrors)
{
  LogCapture log;
  tx::Context ctx;
  tx::TcpServer server(ctx);
  Accepts accepts;
  // An explicit port stays bound when the socket stops listening.
  const int port = closedLoopbackPort();
  ASSERT_EQ(server.listen("127.0.0.1", port, [&](const tx::ErrorMessage& e) { accepts.results.push_back(e); }).error,
            tx::error::NoError);
  const int fd = listeningDescriptor(port);
  ASSERT_GE(fd, 0);
  // A listening socket shut down for reading fails every accept with EINVAL
  // until it listens again.
  ASSERT_EQ(::shutdown(fd, SHUT_RD), 0);
  // The first error retries at once, the repeats after each pause.
  ctx.run(3 * tx::TcpServer::cAcceptRetryPauseMs + tx::TcpServer::cAcceptRetryPauseMs / 2);
  EXPECT_GE(accepts.failed(), 3);
  EXPECT_LE(accepts.failed(), 6);
  EXPECT_EQ(accepts.ok(), 0);
  for (const auto& r : accepts.results) {
    EXPECT_EQ(r.error, tx::error::AcceptFailed);
    EXPECT_EQ(r.message, "Invalid argument");
  }
  EXPECT_TRUE(log.contains("] accept error Invalid argument"));
  EXPECT_TRUE(log.contains("[  Warn]"));
  EXPECT_TRUE(log.contains("] Accepting again after accept error Invalid argument"));
  EXPECT_TRUE(log.contains("] Accepting again in " + std::to_string(tx::TcpServer::cAcceptRetryPauseMs) +
                           " ms after repeated accept error"));

  ASSERT_EQ(::listen(fd, 10), 0);
  Fd client = connectLoopback(port);
  ASSERT_GE(client.get(), 0);
  ASSERT_TRUE(runUntil(ctx, [&]() { return accepts.ok() == 1; }));
  auto accepted = server.nextPendingConnection();
  ASSERT_NE(accepted, nullptr);
  Fd next = connectLoopback(port);
  ASSERT_TRUE(runUntil(ctx, [&]() { return accepts.ok() == 2; }));
}

TEST(TunnelTcpServer, DestroyedServerDropsItsQueuedAccept)
{
  tx::Context ctx;
  Accepts accepts;
  {
    tx::TcpServer server(ctx);
    ASSERT_EQ(server.listen("127.0.0.1", 0, [&](const tx::ErrorMessage& e) { accepts.results.push_back(e); }).error,
              tx::error::NoError);
    Fd client = connectLoopback(server.port());
    ::usleep(20000);
  }
  ctx.run(50);
  EXPECT_TRUE(accepts.results.empty());
}

}  // namespace
