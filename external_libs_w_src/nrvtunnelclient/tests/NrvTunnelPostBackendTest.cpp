#include "NrvTunnelPostBackend.h"

#include "NrvTunnelProtocol.h"
#include "RawHttpServer.h"
#include "TunnelTestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace {

using namespace tunneltest;

struct ConnectResult {
  tx::ErrorMessage error;
  tx::SocketPtr socket;
};

std::string dump(const tx::SocketPtr& socket)
{
  std::ostringstream os;
  socket->dumpDebug(os);
  return os.str();
}

// A backend against a raw server on the same loop.
struct Gateway {
  explicit Gateway(RawHttpServer::Responder responder)
      : server(context, std::move(responder)), http(context), backend(context, http)
  {
    backend.setTunnelServer(server.url());
    backend.setDestination("a", 443);
  }

  std::optional<ConnectResult> connect()
  {
    std::optional<ConnectResult> result;
    backend.connect([&result](const tx::ErrorMessage& e, const tx::SocketPtr& s) { result = ConnectResult{e, s}; });
    runUntil(context, [&result]() { return result.has_value(); });
    return result;
  }

  tx::Context context;
  RawHttpServer server;
  tx::HttpContext http;
  tx::NrvTunnelPostBackend backend;
};

TEST(TunnelPostBackend, RequestsCarryTheGatewayFormatByteForByte)
{
  // Handle 0x01020304: its bytes go least significant first.
  Gateway gateway([](const RawRequest& r) {
    return r.path() == "/connect.cgi" ? RawAnswer{200, "OK 16909060\r\n"} : RawAnswer{200, ""};
  });
  const auto connected = gateway.connect();
  ASSERT_TRUE(connected);
  ASSERT_EQ(connected->error.error, tx::error::NoError);
  tx::SocketPtr socket = connected->socket;
  // A first poll without data, then a transfer with the write's bytes.
  ASSERT_TRUE(runUntil(gateway.context, [&gateway]() { return gateway.server.requests().size() >= 2; }));

  auto data = boost::make_shared<tx::ByteArray>();
  data->assign({'x', '\0', 'y'});
  bool written = false;
  socket->write(data, [&written](const tx::ErrorMessage&, unsigned long) { written = true; });
  ASSERT_TRUE(runUntil(gateway.context, [&written]() { return written; }));
  bool closed = false;
  socket->close([&closed](const tx::ErrorMessage&) { closed = true; });
  ASSERT_TRUE(runUntil(gateway.context, [&closed]() { return closed; }));

  const auto& requests = gateway.server.requests();
  ASSERT_GE(requests.size(), 3u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(gateway.server.port());

  const RawRequest& connect = requests.front();
  EXPECT_EQ(connect.requestLine, "POST /connect.cgi HTTP/1.1");
  EXPECT_EQ(connect.body, std::string("\x01" "a:443\x00", 7));
  EXPECT_EQ(connect.headerLines, (std::vector<std::string>{host, "Accept: */*", "Content-Type:application/octet-stream",
                                                           "Content-Length: 7"}));

  // The transfers: polls without data, and the one with the write's bytes.
  bool sawPoll = false;
  bool sawData = false;
  for (std::size_t i = 1; i + 1 < requests.size(); ++i) {
    const RawRequest& t = requests[i];
    EXPECT_EQ(t.requestLine, "POST /transfer.cgi HTTP/1.1");
    EXPECT_FALSE(t.hasHeader("Expect"));
    EXPECT_FALSE(t.hasHeader("Connection"));
    EXPECT_EQ(t.header("Content-Type"), "application/octet-stream");
    sawPoll |= t.body == std::string("\x01\x04\x03\x02\x01\x00", 6);
    sawData |= t.body == std::string("\x01\x04\x03\x02\x01\x00" "x\x00y", 9);
  }
  EXPECT_TRUE(sawPoll);
  EXPECT_TRUE(sawData);

  const RawRequest& close = requests.back();
  EXPECT_EQ(close.requestLine, "POST /close.cgi HTTP/1.1");
  EXPECT_EQ(close.body, std::string("\x01\x04\x03\x02\x01\x00", 6));
  EXPECT_EQ(close.headerLines, (std::vector<std::string>{host, "Accept: */*", "Connection:Close",
                                                         "Content-Type:application/octet-stream", "Content-Length: 6"}));
}

TEST(TunnelPostBackend, ConnectAnswersGiveTheirOutcomes)
{
  struct Case {
    int status;
    std::string body;
    tx::error::Error error;
    std::string message;  // or, for a socket, its handle in the dump
  };
  const std::vector<Case> cases = {
      {200, "OK 42", tx::error::NoError, "nrvid=42"},
      {200, "OK 42\r\n", tx::error::NoError, "nrvid=42"},
      {200, "OK 42 more", tx::error::NoError, "nrvid=42"},
      {200, "OK 4294967295", tx::error::NoError, "nrvid=4294967295"},
      {200, "OK 007\n", tx::error::NoError, "nrvid=7"},
      // Anything but plain digits in range could name another tunnel.
      {200, "OK +5", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK -1", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK -4294967295", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, std::string("OK 5\0junk", 9), tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK 5\tjunk", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK 5\r\n6", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK", tx::error::BadTunnelResponse, ""},
      {200, "", tx::error::BadTunnelResponse, ""},
      {200, "YES 42", tx::error::BadTunnelResponse, ""},
      {200, "OK abc", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK  42", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK 4294967296", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK 42x", tx::error::BadTunnelResponse, "Bad tunnel handle"},
      {200, "OK \x80" "42", tx::error::BadTunnelResponse, ""},
      {200, "FAILED", tx::error::DestinationRefused, ""},
      {200, "FAILED\r\n", tx::error::DestinationRefused, ""},
      {200, "FAILED refused by host", tx::error::DestinationRefused, "refused"},
      {200, "OK " + std::string(2000, '1'), tx::error::GatewayRequestFailed, "Http Could not connect to tunnel"},
      {404, "OK 42", tx::error::GatewayRequestFailed, "Got bad http result code 404"},
      {407, "", tx::error::ProxyAuthRequired, "Got bad http result code 407"},
      {500, "close", tx::error::GatewayRequestFailed, "Got bad http result code 500"},
      {502, "", tx::error::GatewayRequestFailed, "Got bad http result code 502"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " \"" + c.body.substr(0, 40) + "\"");
    Gateway gateway([&c](const RawRequest&) { return RawAnswer{c.status, c.body}; });
    const auto result = gateway.connect();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.error, c.error);
    if (c.error == tx::error::NoError) {
      ASSERT_TRUE(result->socket);
      EXPECT_NE(dump(result->socket).find(c.message + ")"), std::string::npos) << dump(result->socket);
    } else {
      EXPECT_FALSE(result->socket);
      EXPECT_EQ(result->error.message, c.message);
    }
  }
}

TEST(TunnelPostBackend, UnreachableGatewayKeepsTheTransferErrorAsHistory)
{
  tx::Context context;
  tx::HttpContext http(context);
  tx::NrvTunnelPostBackend backend(context, http);
  backend.setTunnelServer("http://127.0.0.1:" + std::to_string(closedLoopbackPort()));
  std::optional<tx::ErrorMessage> error;
  backend.connect([&error](const tx::ErrorMessage& e, const tx::SocketPtr&) { error = e; });
  ASSERT_TRUE(runUntil(context, [&error]() { return error.has_value(); }));
  EXPECT_EQ(error->error, tx::error::GatewayRequestFailed);
  EXPECT_EQ(error->message, "Http Could not connect to tunnel");
  EXPECT_EQ(error->history.rfind("Was: Err 2 ", 0), 0u) << error->history;
}

TEST(TunnelPostBackend, DestroyedBackendNeverCallsBack)
{
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, "OK 1"}; });
  tx::HttpContext http(context);
  int called = 0;
  {
    tx::NrvTunnelPostBackend backend(context, http);
    backend.setTunnelServer(server.url());
    backend.connect([&called](const tx::ErrorMessage&, const tx::SocketPtr&) { ++called; });
  }
  runUntil(context, [&server]() { return !server.requests().empty(); });
  context.run(100);
  EXPECT_EQ(server.requests().size(), 1u) << "the answer came and was dropped";
  EXPECT_EQ(called, 0);
}

TEST(TunnelPostBackend, HandleWordsAreStrictUnsignedDecimal)
{
  struct Case {
    const char* word;
    bool ok;
    std::uint32_t value;
  };
  for (const Case& c :
       {Case{"0", true, 0}, Case{"4294967295", true, 4294967295u}, Case{"00042", true, 42}, Case{"-0", false, 0},
        Case{"+4294967295", false, 0}, Case{"-4294967295", false, 0}, Case{"4294967296", false, 0},
        Case{"", false, 0}, Case{"+", false, 0}, Case{"-", false, 0}, Case{" 1", false, 0}, Case{"1 ", false, 0},
        Case{"0x10", false, 0}, Case{"99999999999999999999", false, 0}}) {
    std::uint32_t handle = 12345;
    EXPECT_EQ(tx::parseTunnelHandle(c.word, handle), c.ok) << c.word;
    EXPECT_EQ(handle, c.ok ? c.value : 12345u) << c.word;
  }
  EXPECT_EQ(tx::toErrorCode(407, tx::error::GatewayRequestFailed), tx::error::ProxyAuthRequired);
  EXPECT_EQ(tx::toErrorCode(200, tx::error::GatewayRequestFailed), tx::error::NoError);
  EXPECT_EQ(tx::toErrorCode(401, tx::error::BadTunnelResponse), tx::error::BadTunnelResponse);
}

}  // namespace
