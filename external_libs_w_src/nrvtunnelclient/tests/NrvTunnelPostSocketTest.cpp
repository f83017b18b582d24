#include "NrvTunnelPostSocket.h"

#include "NrvTunnelPostBackend.h"
#include "RawHttpServer.h"
#include "TunnelTestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>

namespace {

using namespace tunneltest;

using tunneltest::dump;

tx::ByteArrayPtr bytes(const std::string& text)
{
  auto array = boost::make_shared<tx::ByteArray>();
  array->assign(text.begin(), text.end());
  return array;
}

using tunneltest::text;

// A backend against a raw gateway on the same loop; sockets are made
// directly, as a connect answer would make them.
struct Tunnel {
  explicit Tunnel(RawHttpServer::Responder responder, int minPoll = 10, int maxPoll = 500, int fastSend = 50)
      : server(context, std::move(responder)), http(context), backend(context, http)
  {
    backend.setTunnelServer(server.url());
    backend.setMinimalPollInterval(minPoll);
    backend.setMaximalPollInterval(maxPoll);
    backend.setFastSendInterval(fastSend);
  }

  boost::shared_ptr<tx::NrvTunnelPostSocket> open(std::uint32_t nrvid = 7)
  {
    return boost::make_shared<tx::NrvTunnelPostSocket>(backend, nrvid);
  }

  bool runUntil(const std::function<bool()>& done) { return tunneltest::runUntil(context, done); }
  std::size_t requestCount() const { return server.requests().size(); }
  std::vector<std::string> paths() const
  {
    std::vector<std::string> result;
    for (const RawRequest& r : server.requests())
      result.push_back(r.path());
    return result;
  }

  tx::Context context;
  RawHttpServer server;
  tx::HttpContext http;
  tx::NrvTunnelPostBackend backend;
};

struct Result {
  std::optional<tx::ErrorMessage> error;
  tx::ByteArrayPtr data;
  unsigned long count = 0;
  bool done() const { return error.has_value(); }
};

tx::Socket::ReadCallback reader(Result& r)
{
  return [&r](const tx::ErrorMessage& e, const tx::ByteArrayPtr& d) {
    r.error = e;
    r.data = d;
  };
}
tx::Socket::WriteCallback writer(Result& r)
{
  return [&r](const tx::ErrorMessage& e, unsigned long n) {
    r.error = e;
    r.count = n;
  };
}
tx::Socket::CloseCallback closer(Result& r)
{
  return [&r](const tx::ErrorMessage& e) { r.error = e; };
}

TEST(TunnelPostSocket, FreshSocketWaitsTheMinimumThenPollsWithTheBareHead)
{
  Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, ""}; });
  auto socket = tunnel.open(7);
  EXPECT_EQ(dump(*socket), "nrvpost (state=1 bufsize rx=0 tx=0 eof=0 tbc=0 ival=10 nrvid=7)");
  ASSERT_TRUE(tunnel.runUntil([&tunnel]() { return tunnel.requestCount() == 1; }));
  EXPECT_EQ(tunnel.server.requests()[0].path(), "/transfer.cgi");
  EXPECT_EQ(tunnel.server.requests()[0].body, std::string("\x01\x07\x00\x00\x00\x00", 6));
}

TEST(TunnelPostSocket, IdleWaitsDoubleUpToTheMaximumAndTrafficQuartersThem)
{
  // The dump at each request's arrival shows the wait that came before it.
  // From the eighth answer on, the gateway sends data.
  std::vector<std::string> dumps;
  const tx::Socket* watched = nullptr;
  Tunnel tunnel([&](const RawRequest&) {
    dumps.push_back(dump(*watched));
    return RawAnswer{200, dumps.size() >= 8 ? "data" : ""};
  });
  auto socket = tunnel.open(3);
  watched = socket.get();
  ASSERT_TRUE(tunnel.runUntil([&dumps]() { return dumps.size() == 11; }));
  const int expected[] = {10, 20, 40, 80, 160, 320, 500, 500, 125, 31, 10};
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    EXPECT_NE(dumps[i].find("state=2 "), std::string::npos) << dumps[i];
    EXPECT_NE(dumps[i].find(" ival=" + std::to_string(expected[i]) + " "), std::string::npos)
        << "request " << i + 1 << ": " << dumps[i];
  }
}

TEST(TunnelPostSocket, DataWaitingLongerThanTheFastSendIntervalGoesAtOnce)
{
  struct Case {
    int interval;  // minimum and maximum alike, so the wait is known
    bool sentAtOnce;
  };
  for (const Case& c : {Case{400, true}, Case{30, false}}) {
    SCOPED_TRACE(c.interval);
    LogCapture log;
    Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, ""}; }, c.interval, c.interval, 50);
    auto socket = tunnel.open();
    Result written;
    socket->write(bytes("abc"), writer(written));
    EXPECT_EQ(dump(*socket), c.sentAtOnce ? "nrvpost (state=2 bufsize rx=0 tx=0 eof=0 tbc=0 ival=" +
                                                std::to_string(c.interval) + " nrvid=7)"
                                          : "nrvpost (state=1 bufsize rx=0 tx=3 eof=0 tbc=0 ival=" +
                                                std::to_string(c.interval) + " nrvid=7)");
    EXPECT_EQ(log.contains("Overriding timeout"), c.sentAtOnce);
    ASSERT_TRUE(tunnel.runUntil([&written]() { return written.done(); }));
    EXPECT_EQ(written.error->error, tx::error::NoError);
    EXPECT_EQ(written.count, 3u) << "the full size, once answered";
    ASSERT_EQ(tunnel.requestCount(), 1u);
    EXPECT_EQ(tunnel.server.requests()[0].body, std::string("\x01\x07\x00\x00\x00\x00" "abc", 9));
  }
}

TEST(TunnelPostSocket, EmptyWriteIsAnsweredWithoutRequest)
{
  Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, ""}; }, 400, 400, 50);
  auto socket = tunnel.open();
  Result written;
  socket->write(bytes(""), writer(written));
  EXPECT_FALSE(written.done()) << "posted, not called inside write";
  tunnel.context.run(50);
  ASSERT_TRUE(written.done());
  EXPECT_EQ(written.error->error, tx::error::NoError);
  EXPECT_EQ(written.count, 0u);
  EXPECT_EQ(tunnel.requestCount(), 0u);
}

TEST(TunnelPostSocket, CloseSendsPendingDataFirstThenTheCloseRequest)
{
  struct Case {
    bool withData;
    std::vector<std::string> paths;
  };
  for (const Case& c : {Case{false, {"/close.cgi"}}, Case{true, {"/transfer.cgi", "/close.cgi"}}}) {
    SCOPED_TRACE(c.withData);
    Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, ""}; }, 30, 30, 50);
    auto socket = tunnel.open();
    Result written;
    if (c.withData)
      socket->write(bytes("last"), writer(written));
    Result closed;
    socket->close(closer(closed));
    EXPECT_NE(dump(*socket).find(c.withData ? "state=2 " : "state=3 "), std::string::npos) << dump(*socket);
    ASSERT_TRUE(tunnel.runUntil([&closed]() { return closed.done(); }));
    EXPECT_EQ(closed.error->error, tx::error::NoError);
    EXPECT_EQ(tunnel.paths(), c.paths);
    EXPECT_NE(dump(*socket).find("state=4 "), std::string::npos);
    if (c.withData) {
      EXPECT_EQ(written.count, 4u);
      EXPECT_EQ(tunnel.server.requests()[0].body.substr(6), "last");
    }
    // Nothing is sent any more; a later close is answered at once.
    Result again;
    socket->close(closer(again));
    tunnel.context.run(60);
    ASSERT_TRUE(again.done());
    EXPECT_EQ(again.error->error, tx::error::NoError);
    EXPECT_EQ(tunnel.paths(), c.paths);
  }
}

// The size of the receive buffer in the socket's dump.
std::size_t buffered(const tx::Socket& socket)
{
  const std::string d = dump(socket);
  return std::stoul(d.substr(d.find(" rx=") + 4));
}

// Reads on, as the forwarder does, until the socket reports its end.
void readToEnd(tx::Socket& socket, std::string& received, std::optional<tx::ErrorMessage>& end)
{
  socket.read(-1, [&socket, &received, &end](const tx::ErrorMessage& e, const tx::ByteArrayPtr& d) {
    if (e.error != tx::error::NoError) {
      end = e;
      return;
    }
    received += text(d);
    readToEnd(socket, received, end);
  });
}

TEST(TunnelPostSocket, AfterWriteEofTheAnswerIsPolledUntilALingerOfEmptyPolls)
{
  // The destination's answer still comes after our end of stream; the
  // close request (which drops what the gateway holds) waits until the
  // gateway has long had nothing more.
  LogCapture log;
  int transfers = 0;
  Tunnel tunnel(
      [&transfers](const RawRequest& r) {
        if (r.path() != "/transfer.cgi")
          return RawAnswer{200, "OK\r\n"};
        ++transfers;
        return RawAnswer{200, transfers <= 2 ? "part" + std::to_string(transfers) : ""};
      },
      20, 20, 50);
  // The count alone decides here; the quiet time has a test of its own.
  tunnel.backend.setHalfCloseQuietTime(0);
  auto socket = tunnel.open();
  socket->writeEof();
  EXPECT_TRUE(log.contains("NRV Tunnel does not support half-open connections, will close now"));
  std::string received;
  std::optional<tx::ErrorMessage> end;
  readToEnd(*socket, received, end);
  ASSERT_TRUE(tunnel.runUntil([&end]() { return end.has_value(); }));
  EXPECT_EQ(received, "part1part2");
  EXPECT_EQ(end->error, tx::error::SocketClosed);
  std::vector<std::string> expected(2 + tx::NrvTunnelPostSocket::cHalfCloseLingerPolls, "/transfer.cgi");
  expected.push_back("/close.cgi");
  EXPECT_EQ(tunnel.paths(), expected);
}

TEST(TunnelPostSocket, AfterWriteEofAStreamThatStallsPastTheLingerOfEmptyPollsStillArrives)
{
  // The destination's stream stalls after its first part for more empty
  // polls than the linger counts, then brings the rest: the close waits
  // until the destination has been quiet for the quiet time.
  using Clock = std::chrono::steady_clock;
  constexpr int quietMs = 1000;
  constexpr int lateTransfer = 1 + tx::NrvTunnelPostSocket::cHalfCloseLingerPolls + 1;
  int transfers = 0;
  Clock::time_point lateAnswered, closeAsked;
  Tunnel tunnel(
      [&](const RawRequest& r) {
        if (r.path() != "/transfer.cgi") {
          closeAsked = Clock::now();
          return RawAnswer{200, "OK\r\n"};
        }
        ++transfers;
        if (transfers == lateTransfer)
          lateAnswered = Clock::now();
        return RawAnswer{200, transfers == 1 ? "part1" : transfers == lateTransfer ? "late" : ""};
      },
      20, 20, 50);
  tunnel.backend.setHalfCloseQuietTime(quietMs);
  auto socket = tunnel.open();
  socket->writeEof();
  std::string received;
  std::optional<tx::ErrorMessage> end;
  readToEnd(*socket, received, end);
  ASSERT_TRUE(tunnel.runUntil([&end]() { return end.has_value(); }));
  EXPECT_EQ(received, "part1late");
  EXPECT_EQ(end->error, tx::error::SocketClosed);
  ASSERT_EQ(tunnel.paths().back(), "/close.cgi");
  EXPECT_GE(transfers, lateTransfer + tx::NrvTunnelPostSocket::cHalfCloseLingerPolls);
  EXPECT_GE(closeAsked - lateAnswered, std::chrono::milliseconds(quietMs)) << "the close came before the quiet time";
}

TEST(TunnelPostSocket, AfterWriteEofTheGatewaysEndEndsTheTunnelWithoutClose)
{
  int transfers = 0;
  Tunnel tunnel([&transfers](const RawRequest&) { return ++transfers == 1 ? RawAnswer{200, "last words"} : RawAnswer{500, "close"}; },
                20, 20, 50);
  auto socket = tunnel.open();
  socket->writeEof();
  ASSERT_TRUE(tunnel.runUntil([&socket]() { return dump(*socket).find("state=4 ") != std::string::npos; }));
  Result read, end;
  socket->read(-1, reader(read));
  tunnel.context.run(20);
  ASSERT_TRUE(read.done());
  EXPECT_EQ(text(read.data), "last words");
  socket->read(-1, reader(end));
  tunnel.context.run(20);
  ASSERT_TRUE(end.done());
  EXPECT_EQ(end.error->error, tx::error::SocketClosed);
  EXPECT_EQ(tunnel.paths(), (std::vector<std::string>{"/transfer.cgi", "/transfer.cgi"}));
}

TEST(TunnelPostSocket, FloodWithoutReaderStopsPollingAtTheBound)
{
  // The gateway answers every poll with a full answer; nobody reads.
  constexpr std::size_t answer = 64 * 1024;
  constexpr std::size_t bound = 256 * 1024;
  Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, std::string(answer, 'f')}; }, 5, 5, 50);
  tunnel.backend.setMaxBufferedBytes(bound);
  auto socket = tunnel.open();
  ASSERT_TRUE(tunnel.runUntil([&socket]() { return buffered(*socket) >= bound; }));
  const std::size_t polls = tunnel.requestCount();
  tunnel.context.run(200);  // some forty poll intervals
  EXPECT_EQ(tunnel.requestCount(), polls) << "no poll while the buffer is full";
  EXPECT_LT(buffered(*socket), bound + answer);
  EXPECT_EQ(tunnel.backend.bufferedBytes(), buffered(*socket));

  // Data to send still goes out (its answer may bring one more).
  Result written;
  socket->write(bytes("still sent"), writer(written));
  ASSERT_TRUE(tunnel.runUntil([&written]() { return written.done(); }));
  EXPECT_EQ(written.count, 10u);
  EXPECT_EQ(tunnel.server.requests().back().body.substr(6), "still sent");
  EXPECT_LT(buffered(*socket), bound + 2 * answer);

  // A read takes it all at once, and polling resumes.
  const std::size_t held = buffered(*socket);
  Result read;
  socket->read(-1, reader(read));
  tunnel.context.run(5);
  ASSERT_TRUE(read.done());
  EXPECT_EQ(read.data->size(), held);
  const std::size_t before = tunnel.requestCount();
  ASSERT_TRUE(tunnel.runUntil([&]() { return tunnel.requestCount() > before; }));
}

// libcurl hands a body over in pieces of at most this size.
constexpr std::size_t cCurlPiece = 16 * 1024;

TEST(TunnelPostSocket, ALargeAnswerIsHeldAtTheBoundAndArrivesWholeAfterItsTimeOut)
{
  constexpr std::size_t bound = 64 * 1024;
  std::string answer(1024 * 1024, '\0');
  for (std::size_t i = 0; i < answer.size(); ++i)
    answer[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  int answers = 0;
  Tunnel tunnel([&](const RawRequest&) { return RawAnswer{200, answers++ == 0 ? answer : std::string()}; }, 5, 5, 50);
  tunnel.http.httpTimeout = 300;
  tunnel.backend.setMaxBufferedBytes(bound);
  auto socket = tunnel.open();
  ASSERT_TRUE(tunnel.runUntil([&socket]() { return buffered(*socket) >= bound; }));
  // Nobody reads for longer than the transfer may take: the answer waits
  // where it is, and its time-out with it.
  tunnel.context.run(500);
  EXPECT_LT(buffered(*socket), bound + cCurlPiece) << "the answer is held, not read on";
  EXPECT_EQ(tunnel.backend.bufferedBytes(), buffered(*socket));
  EXPECT_EQ(tunnel.requestCount(), 1u);

  std::string got;
  while (got.size() < answer.size()) {
    Result read;
    socket->read(-1, reader(read));
    ASSERT_TRUE(tunnel.runUntil([&read]() { return read.done(); })) << got.size() << " bytes came";
    ASSERT_EQ(read.error->error, tx::error::NoError) << read.error->message << " after " << got.size() << " bytes";
    EXPECT_LT(read.data->size(), bound + cCurlPiece);
    got += text(read.data);
  }
  EXPECT_TRUE(got == answer) << "the answer arrives whole and in order";
  ASSERT_TRUE(tunnel.runUntil([&tunnel]() { return tunnel.requestCount() > 1; })) << "polling goes on";
}

TEST(TunnelPostSocket, AHeldAnswerDoesNotKeepTheCloseWaiting)
{
  Tunnel tunnel(
      [](const RawRequest& r) {
        return RawAnswer{200, r.path() == "/close.cgi" ? std::string() : std::string(1024 * 1024, 'h')};
      },
      5, 5, 50);
  tunnel.backend.setMaxBufferedBytes(64 * 1024);
  auto socket = tunnel.open();
  ASSERT_TRUE(tunnel.runUntil([&socket]() { return buffered(*socket) >= 64 * 1024; }));
  Result closed;
  socket->close(closer(closed));
  ASSERT_TRUE(tunnel.runUntil([&closed]() { return closed.done(); }));
  EXPECT_EQ(closed.error->error, tx::error::NoError);
  EXPECT_EQ(tunnel.paths(), (std::vector<std::string>{"/transfer.cgi", "/close.cgi"}));
  EXPECT_NE(dump(*socket).find("state=4 "), std::string::npos) << dump(*socket);
}

TEST(TunnelPostSocket, AfterWriteEofAnAnswerHeldByASlowReaderArrivesWholeBeforeTheClose)
{
  // The answer to the last data is held at the bound while the reader
  // stalls for longer than the linger of empty polls: a held answer has not
  // ended, so it is no empty poll, and the close waits for its last byte.
  constexpr std::size_t bound = 64 * 1024;
  constexpr int maxPoll = 20;
  std::string answer(512 * 1024, '\0');
  for (std::size_t i = 0; i < answer.size(); ++i)
    answer[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  Tunnel tunnel(
      [&answer](const RawRequest& r) {
        const bool question = r.path() == "/transfer.cgi" && r.body.size() > 6;
        return RawAnswer{200, question ? answer : std::string()};
      },
      5, maxPoll, 50);
  tunnel.backend.setMaxBufferedBytes(bound);
  auto socket = tunnel.open();
  Result written;
  socket->write(bytes("question"), writer(written));
  ASSERT_TRUE(tunnel.runUntil([&written]() { return written.done(); }));
  ASSERT_EQ(written.error->error, tx::error::NoError);
  socket->writeEof();
  std::string got;
  for (int reads = 0;; ++reads) {
    if (reads < 3)
      tunnel.context.run(2 * tx::NrvTunnelPostSocket::cHalfCloseLingerPolls * maxPoll);
    Result read;
    socket->read(-1, reader(read));
    ASSERT_TRUE(tunnel.runUntil([&read]() { return read.done(); })) << got.size() << " bytes came";
    if (read.error->error != tx::error::NoError) {
      EXPECT_EQ(read.error->error, tx::error::SocketClosed);
      break;
    }
    got += text(read.data);
  }
  EXPECT_EQ(got.size(), answer.size());
  EXPECT_TRUE(got == answer) << "the answer arrives whole and in order";
  EXPECT_EQ(tunnel.paths().back(), "/close.cgi");
}

TEST(TunnelPostSocket, SocketsTogetherStayUnderTheTotalBound)
{
  constexpr std::size_t answer = 64 * 1024;
  constexpr std::size_t total = 256 * 1024;
  constexpr int sockets = 8;
  Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, std::string(answer, 't')}; }, 5, 5, 50);
  tunnel.backend.setMaxTotalBufferedBytes(total);
  std::vector<boost::shared_ptr<tx::NrvTunnelPostSocket>> open;
  for (int i = 0; i < sockets; ++i)
    open.push_back(tunnel.open(static_cast<std::uint32_t>(i + 1)));
  // Each socket gets at least its first answer, as one holding nothing may
  // always poll; then the total holds them all.
  ASSERT_TRUE(tunnel.runUntil([&]() {
    for (const auto& s : open) {
      if (buffered(*s) == 0)
        return false;
    }
    return true;
  }));
  tunnel.context.run(200);
  std::size_t sum = 0;
  for (const auto& s : open)
    sum += buffered(*s);
  EXPECT_EQ(tunnel.backend.bufferedBytes(), sum);
  EXPECT_LE(sum, total + sockets * answer);
  EXPECT_LT(sum, sockets * tx::NrvTunnelPostBackend::cDefaultMaxBufferedBytes / 2) << "far under the tunnels' own bounds";
  open.clear();
  EXPECT_EQ(tunnel.backend.bufferedBytes(), 0u) << "destroyed sockets give their share back";
}

TEST(TunnelPostSocket, ReadTakesWhatItAsksForAndLeavesTheRest)
{
  int answers = 0;
  Tunnel tunnel([&answers](const RawRequest&) {
    return RawAnswer{200, answers++ == 0 ? std::string("0123456789abcdefghijklmno") : std::string()};
  });
  auto socket = tunnel.open();
  Result first;
  socket->read(10, reader(first));
  ASSERT_TRUE(tunnel.runUntil([&first]() { return first.done(); }));
  EXPECT_EQ(text(first.data), "0123456789");
  EXPECT_NE(dump(*socket).find("bufsize rx=15 "), std::string::npos) << dump(*socket);

  Result rest;
  socket->read(-1, reader(rest));
  ASSERT_TRUE(tunnel.runUntil([&rest]() { return rest.done(); }));
  EXPECT_EQ(text(rest.data), "abcdefghijklmno");
  EXPECT_NE(dump(*socket).find("bufsize rx=0 "), std::string::npos);
}

TEST(TunnelPostSocket, GatewayCloseEndsReadsWritesAndCloses)
{
  // The write's transfer is answered with the gateway's close.
  Tunnel tunnel([](const RawRequest& r) { return r.body.size() > 6 ? RawAnswer{500, "close"} : RawAnswer{200, ""}; },
                400, 400, 50);
  auto socket = tunnel.open();
  Result written;
  Result pendingRead;
  socket->read(-1, reader(pendingRead));
  socket->write(bytes("bye"), writer(written));
  ASSERT_TRUE(tunnel.runUntil([&]() { return written.done() && pendingRead.done(); }));
  EXPECT_EQ(written.error->error, tx::error::NoError);
  EXPECT_EQ(written.count, 3u) << "the gateway took the data of the closing transfer";
  EXPECT_EQ(pendingRead.error->error, tx::error::SocketClosed);
  EXPECT_EQ(pendingRead.error->message, "Socket closed");
  EXPECT_FALSE(pendingRead.data);

  Result laterRead, laterWrite, close;
  socket->read(-1, reader(laterRead));
  socket->write(bytes("more"), writer(laterWrite));
  socket->close(closer(close));
  tunnel.context.run(30);
  ASSERT_TRUE(laterRead.done() && laterWrite.done() && close.done());
  EXPECT_EQ(laterRead.error->message, "Socket closed");
  EXPECT_EQ(laterWrite.error->error, tx::error::SocketClosed);
  EXPECT_EQ(laterWrite.error->message, "Tunnel closed connection");
  EXPECT_EQ(close.error->error, tx::error::NoError);
  EXPECT_EQ(tunnel.requestCount(), 1u);
}

TEST(TunnelPostSocket, FailedTransferEndsTheTunnelAndAnswersEveryPendingCall)
{
  struct Case {
    RawAnswer answer;
    tx::error::Error error;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{502, ""}, tx::error::GatewayRequestFailed, "Tunnel sent != 200502"},
      {{404, "unknown tunnel\n"}, tx::error::GatewayRequestFailed, "Tunnel sent != 200404"},
      {{407, ""}, tx::error::GatewayRequestFailed, "Tunnel sent != 200407"},
      {{500, "closed"}, tx::error::BadTunnelResponse, "Tunnel sent wired 500 result"},
      {{200, std::string(tx::HttpContext::cDefaultMaxResponseBytes + 1, 'x')}, tx::error::GatewayRequestFailed,
       "Could not connect for transfer.cgi"},
      {{200, "", true}, tx::error::GatewayRequestFailed, "Could not connect for transfer.cgi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " " + std::to_string(c.answer.status));
    // Fast-send 0: the write goes at once, and so the close finds a
    // transfer in flight.
    Tunnel tunnel([&c](const RawRequest&) { return c.answer; }, 30, 30, 0);
    tunnel.http.httpTimeout = 300;
    auto socket = tunnel.open();
    Result read, written, closed;
    socket->read(-1, reader(read));
    socket->write(bytes("data"), writer(written));
    socket->close(closer(closed));
    ASSERT_TRUE(tunnel.runUntil([&]() { return read.done() && written.done() && closed.done(); }));
    EXPECT_EQ(read.error->error, c.error);
    EXPECT_EQ(read.error->message, c.message);
    EXPECT_EQ(written.error->error, c.error);
    EXPECT_EQ(written.count, 0u);
    EXPECT_EQ(closed.error->error, tx::error::NoError) << "a close pending at the failure is answered";
    EXPECT_NE(dump(*socket).find("state=5 "), std::string::npos) << dump(*socket);

    // No request follows; a close given now is answered at once.
    Result late;
    socket->close(closer(late));
    tunnel.context.run(100);
    ASSERT_TRUE(late.done());
    EXPECT_EQ(late.error->error, tx::error::NoError);
    EXPECT_EQ(tunnel.requestCount(), 1u);
  }
}

TEST(TunnelPostSocket, DestroyedSocketDropsItsTimerAndAnswers)
{
  Tunnel tunnel([](const RawRequest&) { return RawAnswer{200, "late"}; }, 30, 30, 0);
  int called = 0;
  {
    auto waiting = tunnel.open(1);
    waiting->read(-1, [&called](const tx::ErrorMessage&, const tx::ByteArrayPtr&) { ++called; });
    auto transferring = tunnel.open(2);
    transferring->read(-1, [&called](const tx::ErrorMessage&, const tx::ByteArrayPtr&) { ++called; });
    transferring->write(bytes("x"), [&called](const tx::ErrorMessage&, unsigned long) { ++called; });
  }
  tunnel.context.run(150);
  EXPECT_EQ(called, 0);
  EXPECT_EQ(tunnel.requestCount(), 1u) << "only the transfer already under way reached the gateway";
}

}  // namespace
