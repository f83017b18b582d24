// The HTTP(S) front end on its own, with handlers of the test.
#include "HttpRouter.h"
#include "HttpServer.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace std::string_literals;
using nsvc::HttpReply;
using nsvc::HttpRequest;
using nsvc::HttpResponse;
using nsvc::test::ClientResponse;
using nsvc::test::TestHttpClient;

namespace {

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

  const ClientResponse old = client.raw("POST /echo HTTP/1.0\r\nContent-Length: 2\r\n\r\nhi");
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
    client.raw("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'a') + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 200u);
  EXPECT_EQ(chunked.body, "POST /echo [] " + std::string(1000, 'a'));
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
