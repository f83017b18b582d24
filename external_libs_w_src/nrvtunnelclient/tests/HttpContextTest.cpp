#include "HttpContext.h"

#include "RawHttpServer.h"
#include "TunnelTestSupport.h"

#include <boost/make_shared.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace tunneltest;

tx::HttpContext::Request post(const std::string& url, const std::string& body)
{
  tx::HttpContext::Request request(url);
  request.method = tx::HttpContext::Post;
  request.body = boost::make_shared<tx::ByteArray>();
  request.body->assign(body.begin(), body.end());
  return request;
}

// Runs one request on the loop and returns its response.
std::optional<tx::HttpContext::Response> perform(tx::Context& context, tx::HttpContext& http,
                                                 const tx::HttpContext::Request& request)
{
  std::optional<tx::HttpContext::Response> response;
  http.request(request, [&response](const tx::HttpContext::Response& r) { response = r; });
  runUntil(context, [&response]() { return response.has_value(); });
  return response;
}

using tunneltest::text;

TEST(TunnelHttpContext, PostsBodyAndHeadersInNameOrderAndLeavesOutEmptyOnes)
{
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, "answer"}; });
  tx::HttpContext http(context);
  http.userAgent = "norvale-test/1";
  auto request = post(server.url() + "/x.cgi", std::string("\x01\x00z", 3));
  request.headers["Expect"] = "";
  request.headers["Content-Type"] = "application/octet-stream";
  request.headers["X-Zeta"] = "last";

  const auto response = perform(context, http, request);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error.error, tx::error::NoError);
  EXPECT_EQ(response->responseCode, 200);
  EXPECT_EQ(text(response->body), "answer");

  ASSERT_EQ(server.requests().size(), 1u);
  const RawRequest& got = server.requests()[0];
  EXPECT_EQ(got.requestLine, "POST /x.cgi HTTP/1.1");
  EXPECT_EQ(got.body, std::string("\x01\x00z", 3));
  const std::vector<std::string> expected = {
      "Host: 127.0.0.1:" + std::to_string(server.port()),
      "User-Agent: norvale-test/1",
      "Accept: */*",
      "Content-Type:application/octet-stream",
      "X-Zeta:last",
      "Content-Length: 3",
  };
  EXPECT_EQ(got.headerLines, expected);
}

TEST(TunnelHttpContext, StatusIsNoErrorAndEmptyBodyIsNeverNull)
{
  tx::Context context;
  int status = 0;
  RawHttpServer server(context, [&status](const RawRequest&) { return RawAnswer{status, ""}; });
  tx::HttpContext http(context);
  for (int code : {407, 404, 500}) {
    status = code;
    const auto response = perform(context, http, post(server.url() + "/s", ""));
    ASSERT_TRUE(response) << code;
    EXPECT_EQ(response->error.error, tx::error::NoError) << code;
    EXPECT_EQ(response->responseCode, code);
    ASSERT_TRUE(response->body);
    EXPECT_TRUE(response->body->empty());
  }
  EXPECT_EQ(server.requests().back().header("Content-Length"), "0") << "an empty body is a POST of length 0";
}

TEST(TunnelHttpContext, FailedTransferCarriesCurlTextAndNoStatus)
{
  tx::Context context;
  tx::HttpContext http(context);
  const auto response = perform(context, http, post("http://127.0.0.1:" + std::to_string(closedLoopbackPort()), "x"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error.error, tx::error::HttpTransferFailed);
  EXPECT_EQ(response->error.message, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(response->responseCode, 0);
  ASSERT_TRUE(response->body);
}

TEST(TunnelHttpContext, TimeoutOfTheRequestOrElseOfTheContext)
{
  struct Case {
    long contextTimeout;
    long requestTimeout;
  };
  // A server that never answers: each transfer must end by its own time-out
  // (well before the five seconds runUntil waits).
  for (const Case& c : {Case{300, 0}, Case{60000, 300}}) {
    tx::Context context;
    RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, "", true}; });
    tx::HttpContext http(context);
    http.httpTimeout = c.contextTimeout;
    auto request = post(server.url() + "/slow", "x");
    request.timeoutMs = c.requestTimeout;
    const auto response = perform(context, http, request);
    ASSERT_TRUE(response) << c.contextTimeout << "/" << c.requestTimeout;
    EXPECT_EQ(response->error.message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  }
}

TEST(TunnelHttpContext, AnswerLargerThanTheBoundFailsTheTransfer)
{
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, std::string(5000, 'a')}; });
  tx::HttpContext http(context);
  auto request = post(server.url() + "/big", "");
  request.maxResponseBytes = 4999;
  const auto refused = perform(context, http, request);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error.error, tx::error::HttpTransferFailed);
  EXPECT_EQ(refused->error.message, curl_easy_strerror(CURLE_WRITE_ERROR));

  request.maxResponseBytes = 5000;
  const auto taken = perform(context, http, request);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->error.error, tx::error::NoError);
  EXPECT_EQ(taken->body->size(), 5000u);
}

TEST(TunnelHttpContext, SyncRequestGivesWhatTheCallbackWouldGet)
{
  tx::Context context;
  LoopThread loop(context);
  // The server runs on a loop of its own, since requestSync blocks this one.
  tx::Context serverContext;
  RawHttpServer server(serverContext, [](const RawRequest& r) { return RawAnswer{404, "no " + r.path()}; });
  LoopThread serverLoop(serverContext);
  serverLoop.start();
  tx::HttpContext http(context);
  const tx::HttpContext::Response sync = http.requestSync(post(server.url() + "/p", "b"));
  const auto async = perform(context, http, post(server.url() + "/p", "b"));
  ASSERT_TRUE(async);
  EXPECT_EQ(sync.error.error, async->error.error);
  EXPECT_EQ(sync.responseCode, 404);
  EXPECT_EQ(async->responseCode, 404);
  EXPECT_EQ(text(sync.body), "no /p");
  EXPECT_EQ(text(async->body), "no /p");
}

TEST(TunnelHttpContext, RequestFromTheCallbackKeepsTheTransfersGoing)
{
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest& r) { return RawAnswer{200, r.body}; });
  tx::HttpContext http(context);
  std::vector<std::string> answers;
  std::function<void(const tx::HttpContext::Response&)> next = [&](const tx::HttpContext::Response& r) {
    answers.push_back(text(r.body));
    if (answers.size() < 3)
      http.request(post(server.url() + "/n", std::to_string(answers.size())), next);
  };
  http.request(post(server.url() + "/n", "0"), next);
  ASSERT_TRUE(runUntil(context, [&answers]() { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(TunnelHttpContext, DestroyedWithTransfersUnderWayCallsNoCallback)
{
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, "", true}; });
  int called = 0;
  {
    tx::HttpContext http(context);
    http.request(post(server.url() + "/a", "1"), [&called](const tx::HttpContext::Response&) { ++called; });
    http.request(post(server.url() + "/b", "2"), [&called](const tx::HttpContext::Response&) { ++called; });
    runUntil(context, [&server]() { return server.requests().size() == 2; });
  }
  // Further update ticks must not reach the destroyed context.
  context.run(50);
  EXPECT_EQ(called, 0);
}

TEST(TunnelHttpContext, DebugLogKeepsHeadersButNoAuthorizationValueAndNoBody)
{
  LogCapture log;
  const std::string headers =
      "POST /t HTTP/1.1\r\nHost: h\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\nauthorization: Bearer s3cr3t\r\n"
      "Content-Type:application/octet-stream\r\n\r\n";
  std::string copy = headers;
  tx::HttpContext::curl_logging_callback(nullptr, CURLINFO_HEADER_OUT, copy.data(), copy.size(), nullptr);
  std::string body = "BODYBYTES";
  for (curl_infotype type : {CURLINFO_DATA_OUT, CURLINFO_DATA_IN, CURLINFO_SSL_DATA_OUT, CURLINFO_SSL_DATA_IN})
    tx::HttpContext::curl_logging_callback(nullptr, type, body.data(), body.size(), nullptr);
  std::string info = "Connected to h";
  tx::HttpContext::curl_logging_callback(nullptr, CURLINFO_TEXT, info.data(), info.size(), nullptr);

  EXPECT_TRUE(log.contains("Curl :  POST /t HTTP/1.1"));
  EXPECT_TRUE(log.contains("Proxy-Authorization:"));
  EXPECT_TRUE(log.contains("Content-Type:application/octet-stream"));
  EXPECT_TRUE(log.contains("Connected to h"));
  EXPECT_FALSE(log.contains("dXNlcjpwYXNz"));
  EXPECT_FALSE(log.contains("s3cr3t"));
  EXPECT_FALSE(log.contains("Basic"));
  EXPECT_FALSE(log.contains("BODYBYTES"));
  EXPECT_EQ(tx::hideAuthorizationValues(headers),
            "POST /t HTTP/1.1\r\nHost: h\r\nProxy-Authorization:\r\nauthorization:\r\n"
            "Content-Type:application/octet-stream\r\n\r\n");
}

}  // namespace

TEST(TunnelHttpContext, ProxyGetsTheRequestAndTheLoginOnlyWhenOneIsSet)
{
  struct Case {
    tx::ProxySettings::AuthType type;
    std::string domain, user, password;
    std::string authorization;  // the Proxy-Authorization the proxy sees, "-" for none
  };
  const std::vector<Case> cases = {
      {tx::ProxySettings::Basic, "", "", "", "-"},
      {tx::ProxySettings::Basic, "", "u", "p", "Basic dTpw"},
      {tx::ProxySettings::Basic, "D", "u", "p", "Basic RFx1OnA="},
      {tx::ProxySettings::Basic, "", "", "p", "Basic OnA="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authorization);
    tx::Context context;
    // The raw server plays the proxy: it sees the gateway's full URL.
    RawHttpServer proxy(context, [](const RawRequest&) { return RawAnswer{200, "via proxy"}; });
    tx::HttpContext http(context);
    http.proxySettings.server = "127.0.0.1";
    http.proxySettings.port = proxy.port();
    http.proxySettings.authType = c.type;
    http.proxySettings.domain = c.domain;
    http.proxySettings.username = c.user;
    http.proxySettings.password = c.password;
    const auto response = perform(context, http, post("http://gateway.invalid:8080/connect.cgi", "x"));
    ASSERT_TRUE(response);
    EXPECT_EQ(text(response->body), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const RawRequest& seen = proxy.requests()[0];
    EXPECT_EQ(seen.requestLine, "POST http://gateway.invalid:8080/connect.cgi HTTP/1.1");
    EXPECT_EQ(seen.hasHeader("Proxy-Authorization") ? seen.header("Proxy-Authorization") : "-", c.authorization);
  }
}

TEST(TunnelHttpContext, NoProxySetMeansNoneEvenWhenTheEnvironmentNamesOne)
{
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, "direct"}; });
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
  ::setenv("http_proxy", unreachable.c_str(), 1);
  ::setenv("HTTP_PROXY", unreachable.c_str(), 1);
  tx::HttpContext http(context);
  const auto response = perform(context, http, post(server.url() + "/d", ""));
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error.error, tx::error::NoError) << response->error.message;
  EXPECT_EQ(text(response->body), "direct");
}

TEST(TunnelHttpContext, ProxyRefusalIsStatus407HoweverTheProxyPutsIt)
{
  struct Case {
    int status;
    bool login;
    long expected;
  };
  // Some proxies answer a wrong login with 401; without a login a 401 is
  // the server's own.
  for (const Case& c : {Case{407, false, 407}, Case{407, true, 407}, Case{401, true, 407}, Case{401, false, 401}}) {
    tx::Context context;
    RawHttpServer proxy(context, [&c](const RawRequest&) { return RawAnswer{c.status, ""}; });
    tx::HttpContext http(context);
    http.proxySettings.server = "127.0.0.1";
    http.proxySettings.port = proxy.port();
    if (c.login)
      http.proxySettings.username = "user";
    const auto response = perform(context, http, post("http://gateway.invalid/connect.cgi", ""));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.error, tx::error::NoError);
    EXPECT_EQ(response->responseCode, c.expected) << c.status << " " << c.login;
  }
}

TEST(TunnelHttpContext, AStreamedBodyOfA200GoesToTheSinkWhichMayHoldItPastTheTimeOut)
{
  tx::Context context;
  const std::string big(256 * 1024, 'b');
  int status = 200;
  RawHttpServer server(context, [&](const RawRequest&) { return RawAnswer{status, status == 200 ? big : "gone"}; });
  tx::HttpContext http(context);
  http.httpTimeout = 300;

  // The sink takes one piece, then holds the transfer.
  std::string sunk;
  bool hold = true;
  auto request = post(server.url() + "/t", "");
  request.bodySink = [&](const char* data, std::size_t size) {
    if (hold && !sunk.empty())
      return false;
    sunk.append(data, size);
    return true;
  };
  std::optional<tx::HttpContext::Response> response;
  const auto id = http.request(request, [&response](const tx::HttpContext::Response& r) { response = r; });
  ASSERT_TRUE(runUntil(context, [&sunk]() { return !sunk.empty(); }));
  context.run(500);  // held longer than the time-out
  EXPECT_FALSE(response) << "held, not ended";
  EXPECT_LT(sunk.size(), big.size());
  hold = false;
  http.resumeTransfer(id);
  ASSERT_TRUE(runUntil(context, [&response]() { return response.has_value(); }));
  EXPECT_EQ(response->error.error, tx::error::NoError) << response->error.message;
  EXPECT_EQ(response->responseCode, 200);
  EXPECT_TRUE(response->body->empty()) << "the body went to the sink";
  EXPECT_TRUE(sunk == big);

  // Another status's body is the Response's, not the sink's.
  status = 404;
  sunk.clear();
  const auto refused = perform(context, http, request);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->responseCode, 404);
  EXPECT_EQ(text(refused->body), "gone");
  EXPECT_TRUE(sunk.empty());
}

TEST(TunnelHttpContext, AnAbandonedHeldTransferEndsWithoutItsCallback)
{
  LogCapture log;
  tx::Context context;
  RawHttpServer server(context, [](const RawRequest&) { return RawAnswer{200, std::string(256 * 1024, 'a')}; });
  tx::HttpContext http(context);
  int pieces = 0;
  bool called = false;
  auto request = post(server.url() + "/t", "");
  request.bodySink = [&pieces](const char*, std::size_t) { return pieces++ > 0 ? false : true; };
  const auto id = http.request(request, [&called](const tx::HttpContext::Response&) { called = true; });
  ASSERT_TRUE(runUntil(context, [&pieces]() { return pieces > 1; }));
  const int offered = pieces;
  http.abandonTransfer(id);
  // It runs to its end, unheld, as its log line tells.
  ASSERT_TRUE(runUntil(context, [&log]() { return log.contains("Successfull transfer with response code 200"); }));
  EXPECT_FALSE(called);
  EXPECT_EQ(pieces, offered) << "the sink is not offered the rest";
}
