// The HTTP(S) front end on its own, with handlers of the test.
#include "HttpRouter.h"
#include "HttpServer.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/RawClient.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace std::string_literals;
using nsvc::HttpReply;
using nsvc::HttpRequest;
using nsvc::HttpResponse;
using nsvc::test::ClientResponse;
using nsvc::test::connectRaw;
using nsvc::test::exchangeRaw;
using nsvc::test::RawExchange;
using nsvc::test::TestHttpClient;
using namespace std::chrono_literals;

namespace {

// Whether the peer has ended the connection within `timeout` (a read finds
// its end or a reset).
bool endedWithin(int fd, std::chrono::milliseconds timeout)
{
  pollfd entry{fd, POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + timeout;
  const int slice = timeout.count() == 0 ? 0 : 20;
  do {
    if (::poll(&entry, 1, slice) > 0) {
      char buffer[512];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0)
        return true;
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

class HttpServerTest : public testing::Test {
protected:
  HttpServerTest()
  {
    // Answers with what it got, so that the test sees the parsed request.
    router_.add("/echo", [](HttpRequest request, HttpReply reply) {
      reply({200, "text/plain", request.method + " " + request.target + " [" + request.contentType + "] " + request.body});
    });
    // Answers later, from another turn of the network thread, twice.
    router_.add("/later", [this](HttpRequest request, HttpReply reply) {
      boost::asio::post(io_, [reply, body = request.body] {
        reply({201, "text/plain", body});
        reply({500, "text/plain", "a second answer must be dropped"});
      });
    });
    router_.add("/bye", [](HttpRequest, HttpReply reply) { reply({200, "text/plain", "bye", true}); });
    limits_.maxHeaderBytes = 1024;
    limits_.maxRequestBodyBytes = 1000;
  }

  ~HttpServerTest() override
  {
    if (thread_.joinable()) {
      boost::asio::post(io_, [this] {
        server_->close();
        io_.stop();
      });
      thread_.join();
    }
  }

  std::uint16_t start(boost::asio::ssl::context* tls = nullptr)
  {
    server_.emplace(io_, router_, limits_, tls);
    const std::uint16_t port = server_->listen(0);
    thread_ = std::thread([this] {
      auto work = boost::asio::make_work_guard(io_);
      io_.run();
    });
    return port;
  }

  boost::asio::io_context io_;
  nsvc::HttpRouter router_;
  nsvc::HttpLimits limits_;
  std::optional<nsvc::HttpServer> server_;
  std::thread thread_;
};

TEST_F(HttpServerTest, HandsTheParsedRequestToItsRouteAndKeepsTheConnection)
{
  TestHttpClient client(start());
  const ClientResponse first = client.request("POST", "/echo", "abc\0def"s, "application/octet-stream");
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.body, "POST /echo [application/octet-stream] abc\0def"s);
  EXPECT_TRUE(first.keepAlive);

  const ClientResponse later = client.post("/later", "x");
  EXPECT_EQ(later.status, 201u);
  EXPECT_EQ(later.body, "x");
  EXPECT_EQ(client.post("/echo", "again").status, 200u) << "the second answer of /later was dropped";

  EXPECT_EQ(client.post("/nothing", "").status, 404u);
}

// The tests' own client: a kept connection that the server cut at its idle
// limit is not reused (the request would be written into a closed
// connection and read no answer), so a test that pauses longer than the
// limit between two requests still gets its answer.
TEST_F(HttpServerTest, TheTestClientReconnectsAfterTheServerCutItsIdleConnection)
{
  limits_.requestTimeout = 150ms;
  TestHttpClient client(start());
  ASSERT_EQ(client.post("/echo", "one").status, 200u);
  std::this_thread::sleep_for(400ms);
  const ClientResponse after = client.post("/echo", "two");
  EXPECT_EQ(after.status, 200u) << client.lastError();
  EXPECT_EQ(after.body, "POST /echo [application/octet-stream] two");
}

TEST_F(HttpServerTest, EndsTheConnectionWhenTheRequestOrHandlerAsks)
{
  TestHttpClient client(start());
  const ClientResponse answer = client.request("POST", "/echo", "", "", {{"Connection", "close"}});
  EXPECT_EQ(answer.status, 200u);
  EXPECT_FALSE(answer.keepAlive);
  EXPECT_TRUE(client.serverClosed());

  const ClientResponse bye = client.post("/bye", "");
  EXPECT_EQ(bye.body, "bye");
  EXPECT_FALSE(bye.keepAlive);
  EXPECT_TRUE(client.serverClosed());

  const ClientResponse old = client.raw("POST /echo HTTP/1.0\r\nHost: " + client.host() + "\r\nContent-Length: 2\r\n\r\nhi");
  EXPECT_EQ(old.status, 200u);
  EXPECT_FALSE(old.keepAlive) << "HTTP/1.0 without keep-alive";
}

TEST_F(HttpServerTest, AnswersMalformedRequestsAndEndsTheirConnection)
{
  TestHttpClient client(start());
  const std::pair<std::string, unsigned> cases[] = {
    {"hello\r\n\r\n", 400},
    {"POST /echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
    {"POST /echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
    {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
    {"POST /echo HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
    {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'a') + "\r\n0\r\n\r\n",
     413},
    {"POST /echo HTTP/1.1\r\nX-Long: " + std::string(2000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& [bytes, status] : cases) {
    const ClientResponse answer = client.raw(bytes);
    EXPECT_EQ(answer.status, status) << testing::PrintToString(bytes) << " " << client.lastError();
    EXPECT_FALSE(answer.keepAlive);
    EXPECT_TRUE(client.serverClosed());
  }
  // A body of exactly the limit, chunked, is fine.
  const ClientResponse chunked =
    client.raw("POST /echo HTTP/1.1\r\nHost: " + client.host() + "\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'a') + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 200u);
  EXPECT_EQ(chunked.body, "POST /echo [] " + std::string(1000, 'a'));
}

TEST_F(HttpServerTest, ARequestWithMoreThanOneHostFieldIsMalformed)
{
  const std::uint16_t port = start();
  const std::string own = "127.0.0.1:" + std::to_string(port);
  const std::string cases[] = {
    own + "\r\nHost: " + own,
    own + "\r\nHost: evil.example",
    "evil.example\r\nHost: " + own,
    own + "\r\nhost: " + own + "\r\nHOST: " + own,
  };
  for (const std::string& hosts : cases) {
    const RawExchange answer = exchangeRaw(connectRaw(port), "GET /echo HTTP/1.1\r\nHost: " + hosts + "\r\n\r\n", 3s);
    EXPECT_EQ(answer.answer.substr(0, 12), "HTTP/1.1 400") << testing::PrintToString(hosts) << answer.answer;
    EXPECT_TRUE(answer.ended) << testing::PrintToString(hosts) << ": the connection ends";
  }
  const RawExchange one = exchangeRaw(connectRaw(port), "GET /echo HTTP/1.1\r\nHost: " + own + "\r\nConnection: close\r\n\r\n", 3s);
  EXPECT_EQ(one.answer.substr(0, 12), "HTTP/1.1 200") << one.answer;
}

TEST_F(HttpServerTest, AnswersOnlyRequestsThatNameItsLoopbackAddressAndPort)
{
  const std::uint16_t port = start();
  const std::string own = std::to_string(port);
  const std::pair<std::string, unsigned> cases[] = {
    {"127.0.0.1:" + own, 200},
    {"localhost:" + own, 200},
    {"LocalHost:" + own, 200},
    {"[::1]:" + own, 200},
    {"evil.example:" + own, 421},
    {"localhost.evil.example:" + own, 421},
    {"127.0.0.1", 421},  // no port: a page on port 80 of a rebound name
    {"127.0.0.1:" + std::to_string(port == 1 ? 2 : port - 1), 421},
    {"127.0.0.1:+" + own, 421},
    {"127.0.0.1:0" + own, 421},
    {"", 421},
  };
  TestHttpClient client(port);
  for (const auto& [host, status] : cases) {
    const std::string request =
      "POST /echo HTTP/1.1\r\n" + (host.empty() ? ""s : "Host: " + host + "\r\n") + "Content-Length: 0\r\n\r\n";
    const ClientResponse answer = client.raw(request);
    EXPECT_EQ(answer.status, status) << host;
    if (status == 421) {
      EXPECT_TRUE(client.serverClosed()) << host;
    }
  }

  server_->answerAsPort(8080);
  EXPECT_EQ(client.raw("GET /echo HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n").status, 200u)
    << "a port a front makes it known under";
}

TEST_F(HttpServerTest, CutsAClientThatDripFeedsItsRequestAtTheDeadline)
{
  limits_.requestTimeout = 300ms;
  const std::uint16_t port = start();
  const int fd = connectRaw(port);
  ASSERT_GE(fd, 0);
  const auto began = std::chrono::steady_clock::now();
  const std::string request = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
  bool cut = false;
  for (std::size_t i = 0; i < 200 && !cut; ++i) {
    const char byte = i < request.size() ? request[i] : 'a';
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
      cut = true;
    else
      cut = endedWithin(fd, 25ms);
  }
  const auto took = std::chrono::steady_clock::now() - began;
  ::close(fd);
  EXPECT_TRUE(cut);
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 2s);
}

TEST_F(HttpServerTest, ServesHonestClientsWhileAThousandClientsDripFeed)
{
  // Both ends of every connection live in this process, under a file limit
  // that the drippers' side alone nearly fills: a server that took every
  // connection would run out of descriptors and refuse the honest clients.
  constexpr std::size_t kDrippers = 1000;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max < kDrippers + 300)
    GTEST_SKIP() << "too few file descriptors allowed";
  rlimit tight = saved;
  tight.rlim_cur = kDrippers + 300;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{saved};

  limits_.maxConnections = 100;
  limits_.requestTimeout = 20s;  // the cap alone must keep the honest clients served
  const std::uint16_t port = start();
  std::vector<int> drippers;
  for (std::size_t i = 0; i < kDrippers; ++i) {
    const int fd = connectRaw(port);
    ASSERT_GE(fd, 0) << i;
    ::send(fd, "POST /echo HTTP/1.1\r\n", 21, MSG_NOSIGNAL);
    drippers.push_back(fd);
  }
  for (int round = 0; round < 10; ++round) {
    for (const int fd : drippers)
      ::send(fd, "X", 1, MSG_NOSIGNAL);
    TestHttpClient honest(port);
    const ClientResponse answer = honest.post("/echo", "hello");
    EXPECT_EQ(answer.status, 200u) << round << " " << honest.lastError();
  }
  std::size_t stillOpen = 0;
  for (const int fd : drippers) {
    if (!endedWithin(fd, 0ms))
      ++stillOpen;
    ::close(fd);
  }
  EXPECT_LE(stillOpen, limits_.maxConnections) << "the server holds no more connections than its cap";
}

TEST_F(HttpServerTest, ServesHttpsWithACertificateTheClientVerifies)
{
  const auto folder = norvale::testing::testFolder();
  const auto pki = nsvc::test::makeTestPki(folder, "good");
  const auto otherPki = nsvc::test::makeTestPki(folder, "other");
  boost::asio::ssl::context tls(boost::asio::ssl::context::tls_server);
  tls.use_certificate_chain_file(pki.certificateFile);
  tls.use_private_key_file(pki.privateKeyFile, boost::asio::ssl::context::pem);
  const std::uint16_t port = start(&tls);

  TestHttpClient client(port, pki.caFile);
  const ClientResponse answer = client.post("/echo", "secret");
  EXPECT_EQ(answer.status, 200u) << client.lastError();
  EXPECT_EQ(answer.body, "POST /echo [application/octet-stream] secret");

  TestHttpClient stranger(port, otherPki.caFile);
  EXPECT_EQ(stranger.post("/echo", "secret").status, 0u);
  EXPECT_NE(stranger.lastError().find("certificate verify failed"), std::string::npos) << stranger.lastError();

  TestHttpClient plain(port);
  EXPECT_EQ(plain.post("/echo", "secret").status, 0u) << "no plain HTTP on the HTTPS port";
}

}  // namespace
