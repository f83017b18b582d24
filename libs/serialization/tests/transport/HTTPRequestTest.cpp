#include "transport/HTTPRequest.h"

#include "ChildProcess.h"
#include "manager/Manager.h"
#include "support/MicroSocks.h"
#include "support/ServiceProcess.h"
#include "transport/CurlWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using sl::HTTPRequest;

// What the callbacks saw.
struct Received {
  std::vector<std::string> writes;
  std::vector<std::pair<double, double>> progress;
};

std::size_t onWrite(const char* data, std::size_t size, std::size_t count, void* user)
{
  static_cast<Received*>(user)->writes.emplace_back(data, size * count);
  return size * count;
}

int onProgress(double total, double now, void* user)
{
  static_cast<Received*>(user)->progress.emplace_back(total, now);
  return 0;
}

class HTTPRequestTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    sl::CurlInterface::pushCreateCurlWrapperMethod(sl::CurlInterface::ALL_CURL_TYPES, &sl::createCurlWrapper);
    ASSERT_TRUE(service.started());
    ASSERT_TRUE(socks.ready());
  }
  void TearDown() override { sl::CurlInterface::popCreateCurlWrapperMethod(sl::CurlInterface::ALL_CURL_TYPES); }

  std::string url(const std::string& path) const
  {
    return "http://127.0.0.1:" + std::to_string(service.port("web")) + path;
  }
  sl::Url socksUrl() const { return sl::Url("127.0.0.1", socks.port()); }
  void script(const std::string& path, int status, const std::string& body, int delayMs = 0)
  {
    const std::string line = R"({"cmd":"web.set","path":")" + path + R"(","status":)" + std::to_string(status) +
                             R"(,"body":")" + body + R"(","delayMs":)" + std::to_string(delayMs) + "}";
    ASSERT_EQ(service.command(line), R"({"ok":true})");
  }
  std::size_t fetches(const std::string& path)
  {
    const std::string answer = service.command(R"({"cmd":"web.fetches","path":")" + path + R"("})");
    const std::size_t digits = answer.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::stoul(answer.substr(digits));
  }
  // A request through the SOCKS5 port with both callbacks on `received`.
  void prepare(HTTPRequest& request, const std::string& target, Received& received)
  {
    request.setURL(target);
    request.setWriteCallback(&onWrite);
    request.setWriteUser(&received);
    request.setProgressCallback(&onProgress);
    request.setProgressUser(&received);
  }

  nsvc::test::ServiceProcess service{NORVALE_SERVICE_EXE};
  sl::testing::MicroSocks socks;
};

TEST_F(HTTPRequestTest, GetAndPostDeliverTheWholeBodyInOneCallback)
{
  // Large enough for libcurl to hand it over in many pieces.
  const std::string body(300000, 'g');
  script("/big", 200, body);
  script("/form", 200, "posted");

  HTTPRequest get("get", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
  Received got;
  prepare(get, url("/big"), got);
  ASSERT_EQ(get.doRequest(), hx::NoError);
  ASSERT_EQ(got.writes.size(), 1u);
  EXPECT_EQ(got.writes[0], body);
  ASSERT_FALSE(got.progress.empty());
  EXPECT_EQ(got.progress.back(), std::make_pair(double(body.size()), double(body.size())));

  HTTPRequest post("post", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
  Received posted;
  prepare(post, url("/form"), posted);
  post.setPostData("detect=1", 8);
  ASSERT_EQ(post.doRequest(), hx::NoError);
  ASSERT_EQ(posted.writes.size(), 1u);
  EXPECT_EQ(posted.writes[0], "posted");
  EXPECT_EQ(fetches("/big"), 1u);
  EXPECT_EQ(fetches("/form"), 1u);
}

TEST_F(HTTPRequestTest, AnswerOtherThan200IsAnInvalidAddressWithoutCallback)
{
  HTTPRequest request("missing", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
  Received received;
  prepare(request, url("/not-there"), received);
  EXPECT_EQ(request.doRequest(), hx::sl_InvalidServerAddress);
  EXPECT_TRUE(received.writes.empty());
  EXPECT_EQ(fetches("/not-there"), 1u);
}

TEST_F(HTTPRequestTest, WithoutSocks5PortNothingIsSent)
{
  // No port given and no started library with a forward address.
  HTTPRequest request("no network", sl::CurlInterface::CURL_HTTP_REQUEST, sl::Url());
  Received received;
  prepare(request, url("/alive/check.json"), received);
  EXPECT_FALSE(request.isSocks5_ProxyConfigured());
  EXPECT_EQ(request.doRequest(), hx::sl_SshNetworkNotRunning);
  EXPECT_EQ(fetches("/alive/check.json"), 0u);
}

TEST_F(HTTPRequestTest, FileUrlSwitchesToTheFileTypeAndSucceedsWithCodeZero)
{
  const std::string path = std::string(std::getenv("TMPDIR")) + "/answer.txt";
  std::ofstream(path) << "from a file";
  // No SOCKS5 port either: file transfers do not need the SSH network.
  HTTPRequest request("file", sl::CurlInterface::CURL_HTTP_REQUEST, sl::Url());
  Received received;
  // The parser keeps an absolute path after an empty host.
  prepare(request, "file:///" + path, received);
  EXPECT_EQ(request.getURL().toString().rfind("file://localhost/", 0), 0u) << request.getURL().toString();
  ASSERT_EQ(request.doRequest(), hx::NoError);
  EXPECT_EQ(request.curlType(), sl::CurlInterface::CURL_FILE_REQUEST);
  ASSERT_EQ(received.writes.size(), 1u);
  EXPECT_EQ(received.writes[0], "from a file");
  // It stays a file request.
  EXPECT_EQ(request.doRequest(), hx::NoError);
  EXPECT_EQ(request.curlType(), sl::CurlInterface::CURL_FILE_REQUEST);
}

TEST_F(HTTPRequestTest, StalledBodyAbortsAsDisconnectedByUser)
{
  // The foundation's layer timer keeps the process clock read, as in the
  // program; a clock left unread for seconds drops the gap.
  hx::InitializeManager();
  script("/slow", 200, "late", 4000);
  HTTPRequest::setStallTimesMs(HTTPRequest::cStallMarginMs, 300);
  HTTPRequest request("stalled", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
  Received received;
  prepare(request, url("/slow"), received);
  // No overall limit: only the stall watch can end it.
  request.setPollingTimeoutSeconds(0);
  EXPECT_EQ(request.doRequest(), hx::sl_DisconnectByUser);
  EXPECT_TRUE(received.writes.empty());
  HTTPRequest::setStallTimesMs(HTTPRequest::cStallMarginMs, HTTPRequest::cStallLimitWithoutTimeoutMs);
  hx::ReleaseManager();
}

TEST_F(HTTPRequestTest, CancelledRequestAbortsItsTransfers)
{
  script("/page", 200, "body");
  HTTPRequest request("cancelled", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
  Received received;
  prepare(request, url("/page"), received);
  request.cancelRequest(hx::hx_UserCanceldAction);
  EXPECT_EQ(request.doRequest(), hx::sl_DisconnectByUser);
  EXPECT_TRUE(received.writes.empty());
}

TEST_F(HTTPRequestTest, AfterCancelAllEveryTransferAborts)
{
  // The flag is never reset, so the case runs in a process of its own.
  script("/page", 200, "body");
  const norvale::testing::ChildOutcome outcome = norvale::testing::runInChild([&] {
        HTTPRequest before("before", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
        Received received;
        prepare(before, url("/page"), received);
        const bool firstWorks = before.doRequest() == hx::NoError;
        HTTPRequest::cancelAllRequests();
        HTTPRequest after("after", sl::CurlInterface::CURL_HTTP_REQUEST, socksUrl());
        prepare(after, url("/page"), received);
        const bool bothAbort =
            before.doRequest() == hx::sl_DisconnectByUser && after.doRequest() == hx::sl_DisconnectByUser;
        std::_Exit(firstWorks && bothAbort && received.writes.size() == 1 ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.errors;
  EXPECT_FALSE(HTTPRequest::isCancelAllRequested());
}

TEST_F(HTTPRequestTest, Socks5LoginComesFromTheSetting)
{
  sl::testing::MicroSocks guarded("norvale", "s3cret-pass");
  ASSERT_TRUE(guarded.ready());
  script("/page", 200, "body");
  const sl::Url proxy("127.0.0.1", guarded.port());
  HTTPRequest request("login", sl::CurlInterface::CURL_HTTP_REQUEST, proxy);
  Received received;
  prepare(request, url("/page"), received);
  // None by default: the guarded port refuses.
  EXPECT_EQ(HTTPRequest::socks5Credentials(), "");
  EXPECT_NE(request.doRequest(), hx::NoError);
  HTTPRequest::setSocks5Credentials("norvale:s3cret-pass");
  EXPECT_EQ(request.doRequest(), hx::NoError);
  HTTPRequest::setSocks5Credentials("");
  EXPECT_EQ(received.writes, std::vector<std::string>{"body"});
}

TEST(HTTPRequestHeaders, LinesBecomeHeadersInOrder)
{
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"one\r\n\r\ntwo", {"one", "two"}},
      {"", {""}},
      {"\r\nX-A: 1", {"", "X-A: 1"}},
      {"X-A: 1\nX-B: 2\r\n", {"X-A: 1", "X-B: 2"}},
      {"single", {"single"}},
  };
  for (const auto& [text, headers] : cases) {
    HTTPRequest request("headers", sl::CurlInterface::CURL_HTTP_REQUEST, sl::Url());
    request.addRequestHeader(text);
    EXPECT_EQ(request.headers(), headers) << text;
  }
}

TEST(HTTPRequestBasics, UrlsErrorsAndTheCountOfLivingRequests)
{
  HTTPRequest request("basics", sl::CurlInterface::CURL_HTTP_REQUEST, sl::Url("127.0.0.1", 1080));
  EXPECT_TRUE(request.isSocks5_ProxyConfigured());
  EXPECT_EQ(request.setURL("http://127.0.0.1:8080/folder/"), hx::hx_IsNoFile);
  EXPECT_EQ(request.getURL().getServer(), "127.0.0.1");
  EXPECT_EQ(request.setURL("http://127.0.0.1:8080/file"), hx::NoError);

  const std::vector<std::pair<CURLcode, hx::ErrorID>> codes = {
      {CURLE_COULDNT_RESOLVE_HOST, hx::sl_InvalidServerAddress},
      {CURLE_COULDNT_CONNECT, hx::sl_CouldntConnectSshNetworkOrTargetUrl},
      {CURLE_ABORTED_BY_CALLBACK, hx::sl_DisconnectByUser},
      {CURLE_OPERATION_TIMEDOUT, hx::sl_ConnectionRefused},
  };
  for (const auto& [code, error] : codes) EXPECT_EQ(HTTPRequest::curl2HxErrorCode(code), error) << code;

  EXPECT_EQ(HTTPRequest::getLivingRequestCount(), 1);
  EXPECT_FALSE(HTTPRequest::waitForPendingRequests(30));
}

TEST(HTTPRequestBasics, WaitWithoutLivingRequestsReturnsAtOnce)
{
  EXPECT_EQ(HTTPRequest::getLivingRequestCount(), 0);
  EXPECT_TRUE(HTTPRequest::waitForPendingRequests(0));
}

}  // namespace
