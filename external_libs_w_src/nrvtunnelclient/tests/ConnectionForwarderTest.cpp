#include "ConnectionForwarder.h"

#include "AsioTcpSocketWrapper.h"
#include "HttpContext.h"
#include "NrvTunnelPostBackend.h"
#include "NrvTunnelPostSocket.h"
#include "RawHttpServer.h"
#include "TcpBackend.h"
#include "TcpServer.h"
#include "TunnelTestSupport.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <random>
#include <thread>

namespace {

using namespace tunneltest;

using CloseCompletions = std::vector<tx::Socket::CloseCallback>;

// A socket whose operations the test completes by hand. Close completions go
// to a list of the test.
class FakeSocket : public tx::Socket {
public:
  FakeSocket(std::string name, CloseCompletions* completions) : name_(std::move(name)), completions_(completions) {}
  void read(int max, const ReadCallback& cb) override
  {
    ++reads;
    lastMax = max;
    pendingRead = cb;
  }
  void write(const tx::ByteArrayPtr& bytes, const WriteCallback& cb) override
  {
    ++writes;
    lastWrite = bytes;
    pendingWrite = cb;
  }
  void writeEof() override { ++eofs; }
  void close(const CloseCallback& cb) override
  {
    ++closes;
    if (cb)
      completions_->push_back(cb);
    if (onClose)
      onClose();
  }
  void dumpDebug(std::ostream& os) const override { os << "fake " << name_; }

  // Completes the pending read or write (the callback is taken first).
  void finishRead(const tx::ErrorMessage& e, const std::string& bytes = std::string())
  {
    ReadCallback cb;
    cb.swap(pendingRead);
    ASSERT_TRUE(cb);
    auto buffer = boost::make_shared<tx::ByteArray>();
    buffer->assign(bytes.begin(), bytes.end());
    cb(e, buffer);
  }
  void finishWrite(const tx::ErrorMessage& e)
  {
    WriteCallback cb;
    cb.swap(pendingWrite);
    ASSERT_TRUE(cb);
    cb(e, lastWrite->size());
  }

  int reads = 0, writes = 0, eofs = 0, closes = 0, lastMax = 0;
  ReadCallback pendingRead;
  WriteCallback pendingWrite;
  tx::ByteArrayPtr lastWrite;
  std::function<void()> onClose;

private:
  std::string name_;
  CloseCompletions* completions_;
};

class FakeBackend : public tx::ConnectionBackend {
public:
  void connect(const ConnectCallback& cb) override { pending.push_back(cb); }
  std::vector<ConnectCallback> pending;
};

struct Forwarding {
  Forwarding() : forwarder(ctx) { forwarder.setBackend(&backend); }
  boost::shared_ptr<FakeSocket> socket(const std::string& name)
  {
    return boost::make_shared<FakeSocket>(name, &closeCompletions);
  }
  // Adds a local socket and connects it to a fresh destination.
  std::pair<boost::shared_ptr<FakeSocket>, boost::shared_ptr<FakeSocket>> connected()
  {
    auto from = socket("from");
    auto dest = socket("dest");
    forwarder.add(from);
    auto cb = backend.pending.back();
    cb(tx::ErrorMessage(), dest);
    return {from, dest};
  }
  CloseCompletions closeCompletions;
  tx::Context ctx;
  FakeBackend backend;
  tx::ConnectionForwarder forwarder;
};

TEST(TunnelConnectionForwarder, CopiesOneBufferAtATimeEachWay)
{
  LogCapture log;
  Forwarding f;
  auto from = f.socket("from");
  f.forwarder.add(from);
  EXPECT_EQ(from->reads, 0);  // nothing read before the destination is connected
  ASSERT_EQ(f.backend.pending.size(), 1u);
  auto dest = f.socket("dest");
  f.backend.pending[0](tx::ErrorMessage(), dest);
  EXPECT_EQ(from->reads, 1);
  EXPECT_EQ(dest->reads, 1);
  EXPECT_EQ(from->lastMax, -1);

  from->finishRead(tx::ErrorMessage(), "hello");
  ASSERT_EQ(dest->writes, 1);
  EXPECT_EQ(tx::toString(*dest->lastWrite), "hello");
  EXPECT_EQ(from->reads, 1);  // no read while the write is outstanding
  dest->finishWrite(tx::ErrorMessage());
  EXPECT_EQ(from->reads, 2);

  dest->finishRead(tx::ErrorMessage(), "back");
  EXPECT_EQ(tx::toString(*from->lastWrite), "back");
  from->finishWrite(tx::ErrorMessage());
  EXPECT_EQ(dest->reads, 2);

  EXPECT_TRUE(log.contains("[Notice][ConnectionForwarder.cpp:"));
  EXPECT_TRUE(log.contains("] Added connection 1"));
  EXPECT_TRUE(log.contains("] Connect to destination for 1 successfull"));
  EXPECT_TRUE(log.contains("] Read 5 bytes from 'from' of connection 1"));
  EXPECT_TRUE(log.contains("] Read 4 bytes from 'dest' of connection 1"));
}

TEST(TunnelConnectionForwarder, ReadsAskForBulkAfterACutReadAndForAnyAmountAfterAShortOne)
{
  Forwarding f;
  auto [from, dest] = f.connected();
  ASSERT_EQ(from->lastMax, -1);
  struct Step {
    std::size_t readBytes;
    int nextAsk;
  };
  const int bulk = tx::ConnectionForwarder::cBulkReadBytes;
  // An "any amount" read of another size than the TCP socket's cut came
  // from a socket that hands over all it holds, and stays "any amount".
  const Step steps[] = {{8191, -1}, {8192, bulk}, {200000, bulk}, {8192, bulk}, {1, -1},
                        {65536, -1}, {8192, bulk}, {8191, -1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.readBytes);
    from->finishRead(tx::ErrorMessage(), std::string(step.readBytes, 'b'));
    ASSERT_EQ(dest->lastWrite->size(), step.readBytes);
    dest->finishWrite(tx::ErrorMessage());
    EXPECT_EQ(from->lastMax, step.nextAsk);
  }
  // The other direction keeps its own ask.
  EXPECT_EQ(dest->lastMax, -1);
}

TEST(TunnelConnectionForwarder, ReadErrorDuringPendingWriteFinishesOnce)
{
  LogCapture log;
  Forwarding f;
  auto [from, dest] = f.connected();
  from->finishRead(tx::ErrorMessage(), "data");
  ASSERT_TRUE(dest->pendingWrite);
  dest->finishRead(tx::ErrorMessage(tx::error::ReadFailed, "Connection reset by peer"));
  EXPECT_EQ(from->closes, 1);
  EXPECT_EQ(dest->closes, 1);

  dest->finishWrite(tx::ErrorMessage());  // late: ignored, no further read
  EXPECT_EQ(from->reads, 1);
  EXPECT_EQ(from->closes, 1);
  EXPECT_EQ(dest->closes, 1);
  EXPECT_TRUE(log.contains("[  Info]"));
  EXPECT_TRUE(log.contains("] Cannot read on 'dest' of 1 Err 11 Connection reset by peer"));
  const auto finished = log.matching("Finished connection");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_NE(finished[0].find("] Finished connection 1 caused by Err 11 Connection reset by peer"), std::string::npos);

  // The sockets live on until their close completes.
  ASSERT_EQ(f.closeCompletions.size(), 2u);
  EXPECT_EQ(from.use_count(), 2);
  f.closeCompletions[0](tx::ErrorMessage());
  f.closeCompletions.clear();
  EXPECT_EQ(from.use_count(), 1);
}

TEST(TunnelConnectionForwarder, WriteErrorFinishesTheConnection)
{
  LogCapture log;
  Forwarding f;
  auto [from, dest] = f.connected();
  dest->finishRead(tx::ErrorMessage(), "x");
  from->finishWrite(tx::ErrorMessage(tx::error::WriteFailed, "Broken pipe"));
  EXPECT_TRUE(log.contains("] Cannot write to 'from' of  1 Err 10 Broken pipe"));
  EXPECT_TRUE(log.contains("] Finished connection 1 caused by Err 10 Broken pipe"));
  f.forwarder.dump(tx::Info);
  EXPECT_TRUE(log.contains("] No forwarded connections"));
}

TEST(TunnelConnectionForwarder, HalfCloseInBothDirections)
{
  LogCapture log;
  Forwarding f;
  auto [from, dest] = f.connected();
  from->finishRead(tx::ErrorMessage(tx::error::EndOfStream, "End of file"));
  EXPECT_EQ(dest->eofs, 1);
  EXPECT_EQ(from->reads, 1);
  EXPECT_EQ(dest->closes, 0);

  // The other direction still copies.
  dest->finishRead(tx::ErrorMessage(), "reply");
  from->finishWrite(tx::ErrorMessage());
  EXPECT_EQ(dest->reads, 2);
  dest->finishRead(tx::ErrorMessage(tx::error::EndOfStream, "End of file"));
  EXPECT_EQ(from->eofs, 1);
  EXPECT_EQ(from->closes, 1);
  EXPECT_EQ(dest->closes, 1);
  EXPECT_TRUE(log.contains("] EOF on read on 'from' of 1"));
  EXPECT_TRUE(log.contains("] EOF on read on 'dest' of 1"));
  EXPECT_TRUE(log.contains("[ Debug][ConnectionForwarder.cpp:"));
  EXPECT_TRUE(log.contains("] Finishing 1 as both ends quit their connection"));
  EXPECT_TRUE(log.contains("] Finished connection 1 caused by NoError"));
}

TEST(TunnelConnectionForwarder, FailedConnectFinishesOnlyThatConnection)
{
  LogCapture log;
  Forwarding f;
  std::vector<tx::ErrorMessage> reported;
  f.forwarder.connectErrorCallback = [&reported](const tx::ErrorMessage& e) { reported.push_back(e); };
  auto [from1, dest1] = f.connected();
  auto from2 = f.socket("from");
  f.forwarder.add(from2);
  f.backend.pending.back()(tx::ErrorMessage(tx::error::ConnectFailed, "Connection refused"), tx::SocketPtr());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].error, tx::error::ConnectFailed);
  EXPECT_EQ(from2->closes, 1);
  EXPECT_EQ(from2->reads, 0);
  EXPECT_EQ(from1->closes, 0);
  EXPECT_TRUE(log.contains("] Connect to destination failed for 2 Err 9 Connection refused"));
  EXPECT_TRUE(log.contains("] Finished connection 2 caused by Err 9 Connection refused"));

  // Ids keep counting across finished connections.
  f.forwarder.add(f.socket("from"));
  EXPECT_TRUE(log.contains("] Added connection 3"));
}

TEST(TunnelConnectionForwarder, DumpListsTheTable)
{
  LogCapture log;
  Forwarding f;
  f.forwarder.dump(tx::Info);
  auto [from, dest] = f.connected();
  from->finishRead(tx::ErrorMessage(tx::error::EndOfStream));
  f.forwarder.add(f.socket("waiting"));
  f.forwarder.dump(7);
  const std::vector<std::string> lines = log.lines();
  const std::vector<std::string> table = {
      "\tConnection Table", "\t1 fromEof: 1 destEof: 0", "\t  from: fake from", "\t  dest: fake dest",
      "\t2 fromEof: 0 destEof: 0", "\t  from: fake waiting", "\t  dest: no destination yet", "",
  };
  ASSERT_GE(lines.size(), table.size() + 1);
  const std::vector<std::string> tail(lines.end() - static_cast<long>(table.size()), lines.end());
  EXPECT_EQ(tail, table);
  const std::string& head = *(lines.end() - static_cast<long>(table.size()) - 1);
  EXPECT_EQ(head.rfind("[ Debug][ConnectionForwarder.cpp:", 0), 0u) << head;
  EXPECT_EQ(head.back(), ' ');
  EXPECT_EQ(log.matching("] No forwarded connections").size(), 1u);
  EXPECT_EQ(log.matching("] No forwarded connections")[0].rfind("[  Info]", 0), 0u);
}

TEST(TunnelConnectionForwarder, ShutdownFinishesEveryConnectionInIdOrder)
{
  LogCapture log;
  Forwarding f;
  auto a = f.connected();
  auto b = f.connected();
  auto c = f.connected();
  f.forwarder.shutdown();
  EXPECT_EQ(a.first->closes + b.first->closes + c.first->closes, 3);
  const auto finished = log.matching("Finished connection");
  ASSERT_EQ(finished.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(finished[i].find("] Finished connection " + std::to_string(i + 1) + " caused by Err 5 Aborted by user"),
              std::string::npos);
  }
  EXPECT_TRUE(log.contains("[Notice]"));
  EXPECT_TRUE(log.contains("] Shutting down all connections"));
}

TEST(TunnelConnectionForwarder, CompletionsAfterTheForwarderIsGoneAreDropped)
{
  CloseCompletions completions;
  tx::Context ctx;
  FakeBackend backend;
  auto from = boost::make_shared<FakeSocket>("from", &completions);
  auto dest = boost::make_shared<FakeSocket>("dest", &completions);
  {
    tx::ConnectionForwarder forwarder(ctx);
    forwarder.setBackend(&backend);
    forwarder.add(from);
    backend.pending[0](tx::ErrorMessage(), dest);
  }
  EXPECT_EQ(from->closes, 0);  // released without a close request
  from->finishRead(tx::ErrorMessage(), "late");
  dest->finishRead(tx::ErrorMessage(tx::error::ReadFailed));
  EXPECT_EQ(dest->writes, 0);
  EXPECT_EQ(from.use_count(), 1);
}

// The application's teardown after its loop has stopped: the connections go,
// then the gateway backend, then the loop with whatever is still queued. A
// gateway socket of a finished connection must not outlive that backend,
// neither through its close request still under way nor through a close
// answer still queued on the stopped loop.
TEST(TunnelConnectionForwarder, DroppedConnectionsTakeTheirClosingGatewaySocketsAlong)
{
  struct Case {
    const char* name;
    // The gateway ends the tunnel first, so the close is answered at once
    // and its answer waits in the loop's queue.
    bool gatewayEndsTheTunnel;
  };
  for (const Case& tc : {Case{"close request under way", false}, Case{"close answer queued", true}}) {
    SCOPED_TRACE(tc.name);
    CloseCompletions completions;
    boost::weak_ptr<tx::Socket> destGone;
    {
      tx::Context ctx;
      RawHttpServer gateway(ctx, [](const RawRequest&) { return RawAnswer{500, "close"}; });
      tx::HttpContext http(ctx);
      auto post = boost::make_shared<tx::NrvTunnelPostBackend>(ctx, http);
      post->setTunnelServer(gateway.url());
      FakeBackend connects;
      tx::ConnectionForwarder forwarder(ctx);
      forwarder.setBackend(&connects);

      auto from = boost::make_shared<FakeSocket>("from", &completions);
      // The stop arrives while the connection is being finished.
      from->onClose = [&ctx]() { ctx.stop(); };
      forwarder.add(from);
      ASSERT_EQ(connects.pending.size(), 1u);
      {
        auto dest = boost::make_shared<tx::NrvTunnelPostSocket>(*post, 7);
        destGone = dest;
        connects.pending[0](tx::ErrorMessage(), dest);
      }
      if (tc.gatewayEndsTheTunnel) {
        // The forwarder reads the gateway's end and finishes the connection.
        ASSERT_TRUE(runUntil(ctx, [&from]() { return from->closes == 1; }));
      } else {
        from->finishRead(tx::ErrorMessage(tx::error::ReadFailed, "Connection reset by peer"));
      }
      ASSERT_EQ(from->closes, 1);
      ASSERT_FALSE(destGone.expired());

      forwarder.dropConnections();
      EXPECT_TRUE(destGone.expired()) << "the gateway socket outlives the connections";
      post.reset();
    }
    EXPECT_TRUE(destGone.expired());
  }
}

// Waits up to five seconds for a log line of the loop thread.
bool waitForLine(const LogCapture& log, const std::string& part)
{
  for (int i = 0; i < 500; ++i) {
    if (log.contains(part))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A local client, the local server, the forwarder and the direct backend, and
// a real server of the test as destination, all on 127.0.0.1.
struct DirectTunnel {
  explicit DirectTunnel(int destPort)
      : server(ctx), forwarder(ctx), backend(ctx, "127.0.0.1", destPort), loop(ctx)
  {
    forwarder.setBackend(&backend);
    const tx::ErrorMessage listening = server.listen("127.0.0.1", 0, [this](const tx::ErrorMessage& e) {
      if (e.error == tx::error::NoError)
        forwarder.add(boost::make_shared<tx::AsioTcpSocketWrapper>(server.nextPendingConnection()));
    });
    EXPECT_EQ(listening.error, tx::error::NoError);
    port = server.port();
    loop.start();
  }
  tx::Context ctx;
  tx::TcpServer server;
  tx::ConnectionForwarder forwarder;
  tx::TcpBackend backend;
  LoopThread loop;
  int port = 0;
};

TEST(TunnelDirectForwarding, CarriesBytesBothWaysAndClientHalfCloses)
{
  LogCapture log;
  ThreadedServer echo(echoSession("bye"));
  {
    DirectTunnel tunnel(echo.port());
    Fd client = connectLoopback(tunnel.port);
    ASSERT_GE(client.get(), 0);
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
      std::string chunk(1000 + random() % 30000, '\0');
      for (char& ch : chunk)
        ch = static_cast<char>(random());
      ASSERT_TRUE(sendAll(client.get(), chunk));
      ASSERT_EQ(recvExactly(client.get(), chunk.size()), chunk) << "chunk " << i;
    }
    // The client ends its side first; the echo server still answers.
    shutdownWrite(client.get());
    EXPECT_EQ(recvUntilEof(client.get()), "bye");
    ASSERT_TRUE(waitForLine(log, "Finished connection 1"));
    tunnel.loop.stop();
  }
  EXPECT_TRUE(log.contains("] EOF on read on 'from' of 1"));
  EXPECT_TRUE(log.contains("] EOF on read on 'dest' of 1"));
  EXPECT_TRUE(log.contains("] Finishing 1 as both ends quit their connection"));
  EXPECT_TRUE(log.contains("] Finished connection 1 caused by NoError"));
}

TEST(TunnelDirectForwarding, DestinationHalfClosesFirst)
{
  LogCapture log;
  std::promise<std::string> receivedByServer;
  ThreadedServer server([&receivedByServer](int fd) {
    sendAll(fd, "greeting");
    shutdownWrite(fd);
    receivedByServer.set_value(recvUntilEof(fd));
  });
  {
    DirectTunnel tunnel(server.port());
    Fd client = connectLoopback(tunnel.port);
    EXPECT_EQ(recvUntilEof(client.get()), "greeting");
    // The other direction still carries bytes.
    ASSERT_TRUE(sendAll(client.get(), "still talking"));
    shutdownWrite(client.get());
    std::future<std::string> received = receivedByServer.get_future();
    ASSERT_EQ(received.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(received.get(), "still talking");
    ASSERT_TRUE(waitForLine(log, "Finished connection 1"));
    tunnel.loop.stop();
  }
  const auto lines = log.lines();
  auto at = [&lines](const std::string& part) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(part) != std::string::npos)
        return static_cast<long>(i);
    }
    return -1L;
  };
  ASSERT_GE(at("EOF on read on 'dest' of 1"), 0);
  EXPECT_LT(at("EOF on read on 'dest' of 1"), at("EOF on read on 'from' of 1"));
  EXPECT_GE(at("Finished connection 1 caused by NoError"), 0);
}

TEST(TunnelDirectForwarding, RefusedDestinationClosesTheLocalClient)
{
  LogCapture log;
  const int closedPort = closedLoopbackPort();
  std::vector<tx::ErrorMessage> reported;
  {
    DirectTunnel tunnel(closedPort);
    tunnel.loop.stop();
    tunnel.forwarder.connectErrorCallback = [&reported](const tx::ErrorMessage& e) { reported.push_back(e); };
    tunnel.loop.start();
    Fd client = connectLoopback(tunnel.port);
    EXPECT_EQ(recvUntilEof(client.get()), "");
    // The local port keeps serving.
    Fd second = connectLoopback(tunnel.port);
    EXPECT_EQ(recvUntilEof(second.get()), "");
    tunnel.loop.stop();
  }
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].error, tx::error::ConnectFailed);
  EXPECT_TRUE(log.contains("] Finished connection 2 caused by Err 9 Connection refused"));
}

}  // namespace

namespace {

// A local client, the local server and the forwarder with the POST backend
// against a raw gateway on the loop, which counts the data bytes of the
// transfers and the transfers that carry any.
struct PostTunnel {
  PostTunnel()
      : gateway(ctx,
                [this](const RawRequest& r) {
                  if (r.path() == "/connect.cgi")
                    return RawAnswer{200, "OK 7"};
                  if (r.body.size() > 6) {
                    dataBytes += r.body.size() - 6;
                    ++dataTransfers;
                  }
                  return RawAnswer{200, ""};
                }),
        http(ctx), backend(ctx, http), server(ctx), forwarder(ctx), loop(ctx)
  {
    backend.setDestination("127.0.0.1", 9);
    backend.setTunnelServer(gateway.url());
    forwarder.setBackend(&backend);
    server.listen("127.0.0.1", 0, [this](const tx::ErrorMessage& e) {
      if (e.error == tx::error::NoError)
        forwarder.add(boost::make_shared<tx::AsioTcpSocketWrapper>(server.nextPendingConnection()));
    });
    port = server.port();
    loop.start();
  }
  ~PostTunnel()
  {
    loop.stop();
    forwarder.dropConnections();
  }
  std::atomic<std::size_t> dataBytes{0};
  std::atomic<int> dataTransfers{0};
  tx::Context ctx;
  RawHttpServer gateway;
  tx::HttpContext http;
  tx::NrvTunnelPostBackend backend;
  tx::TcpServer server;
  tx::ConnectionForwarder forwarder;
  LoopThread loop;
  int port = 0;
};

}  // namespace

TEST(TunnelPostForwarding, ABulkSendCrossesInAFewTransfers)
{
  LogCapture log;
  PostTunnel tunnel;
  Fd client = connectLoopback(tunnel.port);
  ASSERT_GE(client.get(), 0);
  const std::size_t total = 200000;
  ASSERT_TRUE(sendAll(client.get(), std::string(total, 'p')));
  for (int i = 0; i < 500 && tunnel.dataBytes < total; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(tunnel.dataBytes, total);
  // In pieces of the TCP socket's read size it would take 25.
  EXPECT_LE(tunnel.dataTransfers, 6);
}
