// The tunnel gateway driven as the tunnel client drives it: POST requests
// over HTTP and HTTPS against destinations of the test on 127.0.0.1.
#include "Service.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/RawClient.h"
#include "support/TestDestination.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using nsvc::test::askRaw;
using nsvc::test::ClientResponse;
using nsvc::test::connectRaw;
using nsvc::test::exchangeRaw;
using nsvc::test::RawExchange;
using nsvc::test::TestDestination;
using nsvc::test::TestHttpClient;
using nsvc::test::Transcript;

namespace {

enum class Transport { Http, Https };

void PrintTo(Transport transport, std::ostream* out)
{
  *out << (transport == Transport::Http ? "Http" : "Https");
}

std::string connectBody(const std::string& destination)
{
  return "\x01"s + destination + '\0';
}

std::string handleBody(std::uint32_t handle, const std::string& data = {})
{
  std::string body = "\x01"s;
  for (int i = 0; i < 4; ++i)
    body += static_cast<char>((handle >> (8 * i)) & 0xff);
  body += '\0';
  return body + data;
}

std::string destinationOf(std::uint16_t port)
{
  return "127.0.0.1:" + std::to_string(port);
}

// What a series of polls brought.
struct Polled {
  std::string data;
  bool closed = false;     // answered 500 "close"
  unsigned failed = 0;     // any other status but 200
  std::size_t largestAnswer = 0;
};

class TunnelGatewayTest : public testing::TestWithParam<Transport> {
protected:
  void SetUp() override
  {
    pki_ = nsvc::test::makeTestPki(norvale::testing::testFolder());
    config_.httpPort = 0;
    config_.httpsPort = 0;
    config_.certificateFile = pki_.certificateFile;
    config_.privateKeyFile = pki_.privateKeyFile;
  }

  // Starts the service with config_ (tests change it first).
  void start()
  {
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
    client_ = newClient();
  }

  std::unique_ptr<TestHttpClient> newClient() const
  {
    if (GetParam() == Transport::Https)
      return std::make_unique<TestHttpClient>(service_->httpsPort(), pki_.caFile);
    return std::make_unique<TestHttpClient>(service_->httpPort());
  }

  ClientResponse connect(const std::string& destination)
  {
    return client_->post("/connect.cgi", connectBody(destination));
  }

  // Opens a tunnel and returns its handle (0 after a failure).
  std::uint32_t open(std::uint16_t port)
  {
    const ClientResponse answer = connect(destinationOf(port));
    EXPECT_EQ(answer.status, 200u) << client_->lastError();
    if (answer.body.rfind("OK ", 0) != 0 || answer.body.size() < 6 ||
        answer.body.substr(answer.body.size() - 2) != "\r\n") {
      ADD_FAILURE() << "connect answered " << testing::PrintToString(answer.body);
      return 0;
    }
    return static_cast<std::uint32_t>(std::stoul(answer.body.substr(3)));
  }

  ClientResponse transfer(std::uint32_t handle, const std::string& data = {})
  {
    return client_->post("/transfer.cgi", handleBody(handle, data));
  }

  ClientResponse close(std::uint32_t handle)
  {
    return client_->request("POST", "/close.cgi", handleBody(handle), "application/octet-stream",
                            {{"Connection", "Close"}});
  }

  // Polls until `want` bytes came, the gateway ends the tunnel, an error
  // status comes or a few seconds pass.
  Polled poll(std::uint32_t handle, std::size_t want, const std::string& firstData = {})
  {
    Polled polled;
    std::string data = firstData;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (polled.data.size() < want && std::chrono::steady_clock::now() < deadline) {
      const ClientResponse answer = transfer(handle, data);
      data.clear();
      if (answer.status == 500 && answer.body == "close") {
        polled.closed = true;
        break;
      }
      if (answer.status != 200) {
        polled.failed = answer.status;
        break;
      }
      polled.largestAnswer = std::max(polled.largestAnswer, answer.body.size());
      polled.data += answer.body;
      if (answer.body.empty())
        std::this_thread::sleep_for(2ms);
    }
    return polled;
  }

  nsvc::test::TestPki pki_;
  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
  std::unique_ptr<TestHttpClient> client_;
};

TEST_P(TunnelGatewayTest, CarriesBytesBothWaysAndClosesInOrder)
{
  TestDestination echo(TestDestination::echo);
  start();
  const std::uint32_t handle = open(echo.port());
  ASSERT_NE(handle, 0u);

  const Polled first = poll(handle, 5, "hello");
  EXPECT_EQ(first.data, "hello");
  EXPECT_FALSE(first.closed);
  const Polled second = poll(handle, 6, " world");
  EXPECT_EQ(second.data, " world");

  // The echo of this last piece comes after the close: the destination
  // still ends in order, having got everything.
  EXPECT_EQ(transfer(handle, "!").status, 200u);
  EXPECT_EQ(close(handle).status, 200u);
  EXPECT_TRUE(client_->serverClosed()) << "a close asks for the end of the connection";
  Transcript* destination = echo.connection(0);
  ASSERT_TRUE(destination);
  ASSERT_TRUE(destination->waitEnded());
  EXPECT_TRUE(destination->cleanEof()) << "the destination sees an orderly end of stream";
  EXPECT_EQ(destination->received(), "hello world!");

  EXPECT_EQ(transfer(handle).status, 404u) << "a closed tunnel is gone";
  EXPECT_EQ(close(handle).status, 404u);
}

TEST_P(TunnelGatewayTest, LetsTheDestinationFinishAfterTheClose)
{
  TestDestination destination(TestDestination::farewell);
  start();
  const std::uint32_t handle = open(destination.port());
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(transfer(handle, "last words").status, 200u);
  EXPECT_EQ(close(handle).status, 200u);
  Transcript* transcript = destination.connection(0);
  ASSERT_TRUE(transcript);
  ASSERT_TRUE(transcript->waitEnded());
  EXPECT_EQ(transcript->received(), "last words");
  EXPECT_TRUE(transcript->cleanEof()) << "what the destination sends after the close is taken, not reset";
}

TEST_P(TunnelGatewayTest, BoundsEachAnswerAndKeepsTheOrderOfLargeData)
{
  config_.tunnel.maxAnswerBytes = 1000;
  config_.tunnel.maxBufferedBytes = 4000;
  TestDestination echo(TestDestination::echo);
  start();
  const std::uint32_t handle = open(echo.port());
  ASSERT_NE(handle, 0u);

  const std::string sent = TestDestination::patternBytes(40'000);
  Polled polled;
  for (std::size_t offset = 0; offset < sent.size(); offset += 8192) {
    const ClientResponse answer = transfer(handle, sent.substr(offset, 8192));
    ASSERT_EQ(answer.status, 200u);
    EXPECT_LE(answer.body.size(), 1000u);
    polled.data += answer.body;
  }
  const Polled rest = poll(handle, sent.size() - polled.data.size());
  EXPECT_EQ(rest.failed, 0u);
  EXPECT_LE(rest.largestAnswer, 1000u);
  EXPECT_EQ(polled.data + rest.data, sent);
}

TEST_P(TunnelGatewayTest, ReportsTheDestinationsEndAfterItsLastBytes)
{
  TestDestination greeter(TestDestination::greetAndHalfClose("bye"));
  start();
  const std::uint32_t handle = open(greeter.port());
  ASSERT_NE(handle, 0u);

  const Polled greeting = poll(handle, 3);
  EXPECT_EQ(greeting.data, "bye");
  EXPECT_FALSE(greeting.closed) << "the data comes before the end";

  // The destination only half-closed: what we send now still reaches it,
  // also with the answer that ends the tunnel.
  const Polled end = poll(handle, 1, "late");
  EXPECT_TRUE(end.closed);
  EXPECT_EQ(end.data, "");
  Transcript* destination = greeter.connection(0);
  ASSERT_TRUE(destination);
  ASSERT_TRUE(destination->waitEnded());
  EXPECT_EQ(destination->received(), "late");
  EXPECT_TRUE(destination->cleanEof());
  EXPECT_EQ(transfer(handle).status, 404u);
}

TEST_P(TunnelGatewayTest, FailsATransferTheDestinationDoesNotTake)
{
  config_.http.maxRequestBodyBytes = 16 * 1024 * 1024;
  // Reading the 12 MiB body may outlast the usual request time-out when the
  // sanitized service shares a loaded machine; what is tested is the
  // destination's write time-out, which comes after the whole body.
  config_.http.requestTimeout = 60s;
  config_.tunnel.writeTimeout = 300ms;
  TestDestination silent(TestDestination::silent, 4096);
  start();
  const std::uint32_t handle = open(silent.port());
  ASSERT_NE(handle, 0u);

  // More than the connection can buffer while the destination reads nothing.
  ClientResponse stuck;
  std::atomic<bool> done = false;
  // The refusal comes once the write timeout has passed with the body half
  // sent; sending 12 MiB to a sanitized service at full load can take more
  // than the client's usual few seconds.
  std::unique_ptr<TestHttpClient> writing = newClient();
  writing->setTimeout(std::chrono::seconds(60));
  std::thread writer([&, other = std::move(writing)] {
    stuck = other->post("/transfer.cgi", handleBody(handle, std::string(12 * 1024 * 1024, 'x')));
    done = true;
  });
  bool sawConflict = false;
  while (!done) {
    sawConflict = sawConflict || transfer(handle).status == 409;
    std::this_thread::sleep_for(1ms);
  }
  writer.join();
  EXPECT_EQ(stuck.status, 502u);
  EXPECT_TRUE(sawConflict) << "a transfer while another one writes is refused";
  EXPECT_EQ(transfer(handle).status, 404u) << "the tunnel ended";
}

TEST_P(TunnelGatewayTest, KeepsTunnelsApart)
{
  TestDestination echo(TestDestination::echo);
  start();
  const std::uint32_t one = open(echo.port());
  const std::uint32_t two = open(echo.port());
  ASSERT_NE(one, 0u);
  ASSERT_NE(two, 0u);
  EXPECT_NE(one, two);

  EXPECT_EQ(transfer(one, "first").status, 200u);
  EXPECT_EQ(transfer(two, "second").status, 200u);
  EXPECT_EQ(poll(two, 6).data, "second");
  EXPECT_EQ(poll(one, 5).data, "first");
}

TEST_P(TunnelGatewayTest, RefusesDestinationsOffLoopbackOrUnreachable)
{
  start();
  const std::pair<std::string, std::string> cases[] = {
    {"10.0.0.1:80", "FAILED forbidden\r\n"},
    {"192.168.1.1:443", "FAILED forbidden\r\n"},
    {"example.com:80", "FAILED forbidden\r\n"},
    {"127.0.0.1:0", "FAILED invalid\r\n"},
    {"127.0.0.1", "FAILED invalid\r\n"},
    {destinationOf(nsvc::test::unusedPort()), "FAILED refused\r\n"},
  };
  for (const auto& [destination, expected] : cases) {
    const ClientResponse answer = connect(destination);
    EXPECT_EQ(answer.status, 200u) << destination;
    EXPECT_EQ(answer.body, expected) << destination;
  }
}

TEST_P(TunnelGatewayTest, GivesUpAConnectThatTakesTooLong)
{
  // Linux drops a connection attempt to a listener whose queue is full,
  // unless told to refuse it.
  std::ifstream abortOnOverflow("/proc/sys/net/ipv4/tcp_abort_on_overflow");
  int refusesWhenFull = 0;
  abortOnOverflow >> refusesWhenFull;
  if (refusesWhenFull)
    GTEST_SKIP() << "this system refuses connections to a full listener";

  config_.tunnel.connectTimeout = 200ms;
  // A listener that never accepts, its queue filled by one connection.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
  pollfd connected{filler, POLLOUT, 0};
  ASSERT_EQ(::poll(&connected, 1, 2000), 1);

  start();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(connect(destinationOf(ntohs(address.sin_port))).body, "FAILED timeout\r\n");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  ::close(filler);
  ::close(listener);
}

TEST_P(TunnelGatewayTest, LimitsTheNumberOfTunnels)
{
  config_.tunnel.maxTunnels = 2;
  TestDestination echo(TestDestination::echo);
  start();
  const std::uint32_t one = open(echo.port());
  ASSERT_NE(open(echo.port()), 0u);
  EXPECT_EQ(connect(destinationOf(echo.port())).body, "FAILED busy\r\n");
  EXPECT_EQ(close(one).status, 200u);
  EXPECT_NE(open(echo.port()), 0u);
}

TEST_P(TunnelGatewayTest, LimitsTheTunnelsOneClientHoldsOverAllItsConnections)
{
  config_.tunnel.maxTunnelsPerClient = 2;
  TestDestination echo(TestDestination::echo);
  start();
  const std::uint32_t one = open(echo.port());
  ASSERT_NE(open(echo.port()), 0u);
  EXPECT_EQ(connect(destinationOf(echo.port())).body, "FAILED busy\r\n");

  auto other = newClient();
  EXPECT_EQ(other->post("/connect.cgi", connectBody(destinationOf(echo.port()))).body, "FAILED busy\r\n")
    << "another connection of the same client shares its tunnels";
  EXPECT_EQ(close(one).status, 200u);
  EXPECT_NE(open(echo.port()), 0u) << "a closed tunnel no longer counts";
}

TEST_P(TunnelGatewayTest, EndsIdleTunnels)
{
  config_.tunnel.idleTimeout = 100ms;
  TestDestination echo(TestDestination::echo);
  start();
  const std::uint32_t handle = open(echo.port());
  ASSERT_NE(handle, 0u);
  Transcript* destination = echo.connection(0);
  ASSERT_TRUE(destination);
  ASSERT_TRUE(destination->waitEnded());
  EXPECT_TRUE(destination->cleanEof());
  EXPECT_EQ(transfer(handle).status, 404u);
}

TEST_P(TunnelGatewayTest, AnswersMalformedRequestsWithAnErrorStatus)
{
  start();
  const auto unknown = handleBody(0x12345678u);
  struct Case {
    std::string method, target, contentType, body;
    unsigned status;
  };
  const Case cases[] = {
    {"GET", "/connect.cgi", "application/octet-stream", "", 405},
    {"PUT", "/transfer.cgi", "application/octet-stream", unknown, 405},
    {"POST", "/connect.cgi", "text/plain", connectBody("127.0.0.1:1"), 415},
    {"POST", "/connect.cgi", "", connectBody("127.0.0.1:1"), 415},
    {"POST", "/connect.cgi?x=1", "application/octet-stream", connectBody("127.0.0.1:1"), 404},
    {"POST", "/tunnel/connect.cgi", "application/octet-stream", connectBody("127.0.0.1:1"), 404},
    {"POST", "/connect.cgi", "application/octet-stream", "127.0.0.1:1", 400},
    {"POST", "/connect.cgi", "application/octet-stream", "", 400},
    {"POST", "/transfer.cgi", "application/octet-stream", unknown.substr(0, 5), 400},
    {"POST", "/transfer.cgi", "application/octet-stream", "\x02" + unknown.substr(1), 400},
    {"POST", "/close.cgi", "application/octet-stream", unknown + "x", 400},
    {"POST", "/transfer.cgi", "application/octet-stream", unknown, 404},
    {"POST", "/transfer.cgi", "application/octet-stream", handleBody(0), 404},
    {"POST", "/close.cgi", "application/octet-stream", unknown, 404},
    // The media type is compared without regard to case.
    {"POST", "/connect.cgi", "Application/Octet-Stream", connectBody("10.0.0.1:1"), 200},
  };
  for (const Case& c : cases) {
    const ClientResponse answer = client_->request(c.method, c.target, c.body, c.contentType);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << " " << testing::PrintToString(c.body);
  }
  // Still serving.
  TestDestination echo(TestDestination::echo);
  EXPECT_NE(open(echo.port()), 0u);
}

// Clients of plain sockets, which speak HTTP without TLS.
class TunnelGatewayRawTest : public TunnelGatewayTest {
protected:
  std::string connectRequest(const std::string& body, bool close = false) const
  {
    return "POST /connect.cgi HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service_->httpPort()) +
           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
           (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
  }
  static std::string bodyOf(const RawExchange& answer)
  {
    const std::size_t headEnd = answer.answer.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : answer.answer.substr(headEnd + 4);
  }
};

// A uid (and gid) that no account of the test machine is expected to have.
constexpr uid_t kOtherAccount = 47011;

TEST_P(TunnelGatewayRawTest, ABodyOverTheLimitIsAnswered413ThatTheClientStillSendingReads)
{
  start();
  const std::size_t size = 2 * 1024 * 1024;
  ASSERT_GT(size, config_.http.maxRequestBodyBytes);
  const RawExchange answer =
    exchangeRaw(connectRaw(service_->httpPort(), std::nullopt, 4096), connectRequest(connectBody(std::string(size, 'x'))));
  EXPECT_EQ(answer.answer.substr(0, 12), "HTTP/1.1 413") << testing::PrintToString(answer.answer.substr(0, 200));
  EXPECT_FALSE(answer.reset) << "sent " << answer.sent;
  EXPECT_TRUE(answer.ended);
  EXPECT_EQ(answer.sent, connectRequest(connectBody(std::string(size, 'x'))).size()) << "the whole request went";
  TestDestination echo(TestDestination::echo);
  EXPECT_NE(open(echo.port()), 0u) << "still serving";
}

// One client opens tunnels over five connections until it is refused; the
// next client (another account of the machine) still gets its own.
TEST_P(TunnelGatewayRawTest, OneClientOverManyConnectionsLeavesTheNextClientItsShare)
{
  config_.tunnel.maxTunnels = 12;
  config_.tunnel.maxTunnelsPerClient = 4;
  TestDestination echo(TestDestination::echo);
  start();
  const std::string request = connectRequest(connectBody(destinationOf(echo.port())));
  std::vector<int> connections;
  std::size_t held = 0;
  for (int i = 0; i < 5; ++i) {
    connections.push_back(connectRaw(service_->httpPort()));
    ASSERT_GE(connections.back(), 0);
    for (int tries = 0; tries < 12; ++tries) {
      const std::string body = bodyOf(askRaw(connections.back(), request));
      if (body.rfind("OK ", 0) != 0) {
        EXPECT_EQ(body, "FAILED busy\r\n");
        break;
      }
      ++held;
    }
  }
  EXPECT_EQ(held, config_.tunnel.maxTunnelsPerClient) << "over all its connections";

  const RawExchange other = exchangeRaw(connectRaw(service_->httpPort(), kOtherAccount),
                                        connectRequest(connectBody(destinationOf(echo.port())), true));
  EXPECT_EQ(bodyOf(other).substr(0, 3), "OK ") << testing::PrintToString(other.answer);
  for (const int fd : connections)
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Plain, TunnelGatewayRawTest, testing::Values(Transport::Http),
                         [](const testing::TestParamInfo<Transport>&) { return "Http"; });

INSTANTIATE_TEST_SUITE_P(Transports, TunnelGatewayTest, testing::Values(Transport::Http, Transport::Https),
                         [](const testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::Http ? "Http" : "Https";
                         });

}  // namespace
