#include "TcpBackend.h"

#include "AsioTcpSocketWrapper.h"
#include "DnsResolver.h"
#include "TunnelTestSupport.h"

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using namespace tunneltest;
using boost::asio::ip::tcp;

struct ConnectRecord {
  int calls = 0;
  tx::ErrorMessage error;
  tx::SocketPtr socket;
};

tx::ConnectionBackend::ConnectCallback recordInto(ConnectRecord& r)
{
  return [&r](const tx::ErrorMessage& e, const tx::SocketPtr& s) {
    ++r.calls;
    r.error = e;
    r.socket = s;
  };
}

using tunneltest::dump;

TEST(TunnelTcpBackend, ConnectsToAnEndpointWithoutLookup)
{
  LogCapture log;
  int port = 0;
  Fd listener = listenLoopback(&port);
  tx::Context ctx;
  tx::TcpBackend backend(ctx, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                            static_cast<unsigned short>(port)));
  ConnectRecord r;
  backend.connect(recordInto(r));
  EXPECT_EQ(r.calls, 0);  // never inside the call
  ASSERT_TRUE(runUntil(ctx, [&]() { return r.calls > 0; }));
  ctx.run(20);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.error.error, tx::error::NoError);
  ASSERT_TRUE(r.socket);
  EXPECT_EQ(dump(*r.socket), "tcp (open=1)");
  EXPECT_TRUE(log.contains("[ Debug][TcpBackend.cpp:"));
  EXPECT_TRUE(log.contains("] Connecting to  127.0.0.1 " + std::to_string(port)));
  EXPECT_FALSE(log.contains("Resolving"));
}

TEST(TunnelTcpBackend, ResolvesTheHostAtEveryConnect)
{
  LogCapture log;
  int port = 0;
  Fd listener = listenLoopback(&port);
  tx::Context ctx;
  tx::TcpBackend backend(ctx, "127.0.0.1", port);
  ConnectRecord first, second;
  backend.connect(recordInto(first));
  backend.connect(recordInto(second));
  ASSERT_TRUE(runUntil(ctx, [&]() { return first.calls > 0 && second.calls > 0; }));
  ctx.run(20);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(first.error.error, tx::error::NoError);
  EXPECT_EQ(second.error.error, tx::error::NoError);
  EXPECT_EQ(log.matching("] Resolving  127.0.0.1 " + std::to_string(port) + " successfull").size(), 2u);
  EXPECT_EQ(log.matching("]  in  127.0.0.1").size(), 2u);
  EXPECT_EQ(log.matching("] After DNS Lookup, connecting to  127.0.0.1 " + std::to_string(port)).size(), 2u);
}

TEST(TunnelTcpBackend, RefusedConnectReportsConnectFailed)
{
  tx::Context ctx;
  const int port = closedLoopbackPort();
  for (auto* backend : {new tx::TcpBackend(ctx, "127.0.0.1", port),
                        new tx::TcpBackend(ctx, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                                              static_cast<unsigned short>(port)))}) {
    ConnectRecord r;
    backend->connect(recordInto(r));
    // The backend may go while its connect is under way.
    delete backend;
    ASSERT_TRUE(runUntil(ctx, [&]() { return r.calls > 0; }));
    ctx.run(20);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.error.error, tx::error::ConnectFailed);
    EXPECT_EQ(r.error.message, "Connection refused");
    EXPECT_FALSE(r.socket);
  }
}

TEST(TunnelTcpBackend, LocalHostNameIsAnsweredOnce)
{
  tx::Context ctx;
  tx::TcpBackend backend(ctx, "localhost", closedLoopbackPort());
  ConnectRecord r;
  backend.connect(recordInto(r));
  ASSERT_TRUE(runUntil(ctx, [&]() { return r.calls > 0; }));
  ctx.run(50);
  EXPECT_EQ(r.calls, 1);
  EXPECT_NE(r.error.error, tx::error::NoError);
}

TEST(TunnelDnsResolver, FailedLookupReportsDnsFailed)
{
  LogCapture log;
  tx::Context ctx;
  int calls = 0;
  tx::ErrorMessage result;
  // A label longer than 63 characters is refused by the system resolver
  // without asking any name server.
  const std::string host = std::string(70, 'a') + ".example";
  tx::DnsResolver::resolve(ctx, host, 80, -1, [&](const tx::ErrorMessage& e, const tx::DnsResolver::Results&) {
    ++calls;
    result = e;
  });
  ASSERT_TRUE(runUntil(ctx, [&]() { return calls > 0; }));
  EXPECT_EQ(result.error, tx::error::DnsFailed);
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(log.contains("] Error resolving " + host + " 80 "));

  const tx::ErrorMessage noHosts = [] {
    tx::ErrorMessage out;
    tx::tcpDnsLookupHandler(tx::ErrorMessage(), tx::DnsResolver::Results(),
                            [&out](const tx::ErrorMessage& e, const tx::SocketPtr& s) {
                              out = e;
                              EXPECT_FALSE(s);
                            },
                            nullptr);
    return out;
  }();
  EXPECT_EQ(noHosts.error, tx::error::DnsFailed);
  EXPECT_EQ(noHosts.message, "No hosts resolved");
}

// An asio socket of the context connected to a plain descriptor the test
// drives directly.
struct SocketPair {
  explicit SocketPair(tx::Context& ctx)
  {
    int port = 0;
    Fd listener = listenLoopback(&port);
    auto socket = std::make_unique<tcp::socket>(ctx.ioService());
    socket->connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)));
    peer = acceptWithin(listener.get(), 2000);
    wrapper = boost::make_shared<tx::AsioTcpSocketWrapper>(std::move(socket));
  }
  Fd peer;
  boost::shared_ptr<tx::AsioTcpSocketWrapper> wrapper;
};

struct ReadResult {
  int calls = 0;
  tx::ErrorMessage error;
  tx::ByteArrayPtr bytes;
};

TEST(TunnelAsioTcpSocketWrapper, ReadsAtMostTheGivenAmount)
{
  tx::Context ctx;
  SocketPair pair(ctx);
  ASSERT_TRUE(sendAll(pair.peer.get(), std::string(20000, 'z')));
  ::usleep(20000);
  struct Case {
    int max;
    std::size_t expected;
  } cases[] = {{-1, 8192}, {100, 100}};
  for (const Case& c : cases) {
    ReadResult r;
    pair.wrapper->read(c.max, [&r](const tx::ErrorMessage& e, const tx::ByteArrayPtr& b) {
      ++r.calls;
      r.error = e;
      r.bytes = b;
    });
    ASSERT_TRUE(runUntil(ctx, [&]() { return r.calls > 0; }));
    EXPECT_EQ(r.error.error, tx::error::NoError);
    EXPECT_EQ(r.bytes->size(), c.expected);
    EXPECT_EQ(*r.bytes, tx::ByteArray(c.expected, 'z'));
  }

  ReadResult partial;
  pair.wrapper->read(100000, [&partial](const tx::ErrorMessage& e, const tx::ByteArrayPtr& b) {
    ++partial.calls;
    partial.error = e;
    partial.bytes = b;
  });
  ASSERT_TRUE(runUntil(ctx, [&]() { return partial.calls > 0; }));
  EXPECT_LE(partial.bytes->size(), 20000u - 8192u - 100u);
  EXPECT_GT(partial.bytes->size(), 0u);
}

TEST(TunnelAsioTcpSocketWrapper, LargeReadTakesWhatIsQueuedAndWhatFollowsTheFirstBytes)
{
  std::string sent(50000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i)
    sent[i] = static_cast<char>(i * 31 + i / 251);
  for (const bool queuedBefore : {true, false}) {
    SCOPED_TRACE(queuedBefore);
    tx::Context ctx;
    SocketPair pair(ctx);
    if (queuedBefore) {
      ASSERT_TRUE(sendAll(pair.peer.get(), sent));
      ::usleep(20000);
    }
    std::string received;
    std::vector<std::size_t> sizes;
    std::function<void()> readMore = [&]() {
      pair.wrapper->read(200000, [&](const tx::ErrorMessage& e, const tx::ByteArrayPtr& b) {
        ASSERT_EQ(e.error, tx::error::NoError);
        sizes.push_back(b->size());
        received.append(b->begin(), b->end());
        if (received.size() < sent.size())
          readMore();
      });
    };
    readMore();
    if (!queuedBefore)
      ASSERT_TRUE(sendAll(pair.peer.get(), sent));
    ASSERT_TRUE(runUntil(ctx, [&]() { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);
    ASSERT_FALSE(sizes.empty());
    // Not one default-sized piece after another.
    EXPECT_GT(sizes[0], static_cast<std::size_t>(tx::AsioTcpSocketWrapper::cDefaultReadSize));
    if (queuedBefore) {
      EXPECT_EQ(sizes[0], sent.size());
    }
  }
}

TEST(TunnelAsioTcpSocketWrapper, EndOfStreamWriteEofAndClose)
{
  tx::Context ctx;
  SocketPair pair(ctx);

  // writeEof: the peer reads end of stream, but can still send.
  tx::ErrorMessage written(tx::error::WriteFailed);
  unsigned long count = 0;
  pair.wrapper->write(boost::make_shared<tx::ByteArray>(3, 'w'), [&](const tx::ErrorMessage& e, unsigned long n) {
    written = e;
    count = n;
  });
  ASSERT_TRUE(runUntil(ctx, [&]() { return count > 0; }));
  EXPECT_EQ(written.error, tx::error::NoError);
  EXPECT_EQ(count, 3u);
  pair.wrapper->writeEof();
  EXPECT_EQ(recvUntilEof(pair.peer.get()), "www");

  ASSERT_TRUE(sendAll(pair.peer.get(), "late"));
  shutdownWrite(pair.peer.get());
  std::string received;
  ReadResult eof;
  std::function<void()> readMore = [&]() {
    pair.wrapper->read(-1, [&](const tx::ErrorMessage& e, const tx::ByteArrayPtr& b) {
      if (e.error == tx::error::NoError) {
        received.append(b->begin(), b->end());
        readMore();
        return;
      }
      ++eof.calls;
      eof.error = e;
      eof.bytes = b;
    });
  };
  readMore();
  ASSERT_TRUE(runUntil(ctx, [&]() { return eof.calls > 0; }));
  EXPECT_EQ(received, "late");
  EXPECT_EQ(eof.error.error, tx::error::EndOfStream);
  EXPECT_EQ(eof.error.message, "End of file");
  EXPECT_TRUE(eof.bytes->empty());

  // close: a pending read ends with ReadFailed; the callback runs later.
  SocketPair other(ctx);
  ReadResult aborted;
  other.wrapper->read(-1, [&](const tx::ErrorMessage& e, const tx::ByteArrayPtr& b) {
    ++aborted.calls;
    aborted.error = e;
    aborted.bytes = b;
  });
  int closed = 0;
  tx::ErrorMessage closeResult(tx::error::Aborted);
  other.wrapper->close([&](const tx::ErrorMessage& e) {
    ++closed;
    closeResult = e;
  });
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(dump(*other.wrapper), "tcp (open=0)");
  ASSERT_TRUE(runUntil(ctx, [&]() { return closed > 0 && aborted.calls > 0; }));
  EXPECT_EQ(closeResult.error, tx::error::NoError);
  EXPECT_EQ(aborted.error.error, tx::error::ReadFailed);
  EXPECT_FALSE(aborted.error.message.empty());
  EXPECT_EQ(recvUntilEof(other.peer.get()), "");

  pair.wrapper->close(tx::Socket::CloseCallback());
  EXPECT_EQ(dump(*pair.wrapper), "tcp (open=0)");
}

TEST(TunnelAsioTcpSocketWrapper, WriteToAClosedPeerFails)
{
  tx::Context ctx;
  SocketPair pair(ctx);
  pair.peer.reset();
  tx::ErrorMessage result;
  int calls = 0;
  std::function<void()> writeMore = [&]() {
    pair.wrapper->write(boost::make_shared<tx::ByteArray>(65536, 'x'), [&](const tx::ErrorMessage& e, unsigned long) {
      if (e.error == tx::error::NoError) {
        writeMore();
        return;
      }
      ++calls;
      result = e;
    });
  };
  writeMore();
  ASSERT_TRUE(runUntil(ctx, [&]() { return calls > 0; }));
  EXPECT_EQ(result.error, tx::error::WriteFailed);
  EXPECT_FALSE(result.message.empty());
}

}  // namespace
