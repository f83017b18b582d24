// The scripted proxy met as the client's probes meet a proxy: libcurl
// easy handles through it to the local service's detect.cgi page, over a
// CONNECT tunnel (HTTPS) and as absolute-URI requests (HTTP).
#include "ScriptedProxy.h"
#include "Service.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/ChildProcess.h"
#include "support/CurlProbe.h"
#include "support/GatewayConfig.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>

using nsvc::proxy::Challenge;
using nsvc::proxy::ProxyConfig;
using nsvc::proxy::ScriptedProxy;
using nsvc::test::ProbeRequest;
using nsvc::test::ProbeResult;
using nsvc::test::runProbe;

namespace {

void login(ProbeRequest& request, long mask, std::string user, std::string password)
{
  request.proxyAuth = mask;
  request.proxyUser = std::move(user);
  request.proxyPassword = std::move(password);
}

class ScriptedProxyTest : public testing::Test {
protected:
  void SetUp() override
  {
    pki_ = nsvc::test::makeTestPki(norvale::testing::testFolder(), "service");
    service_ = std::make_unique<nsvc::Service>(nsvc::test::gatewayConfig(pki_));
    ASSERT_NO_THROW(service_->start());
  }

  void startProxy(ProxyConfig config = {})
  {
    proxy_ = std::make_unique<ScriptedProxy>(std::move(config));
    ASSERT_NO_THROW(proxy_->start());
  }

  // The HTTPS probe through a CONNECT tunnel, or the HTTP probe (POST).
  ProbeRequest probe(bool secure) const
  {
    ProbeRequest request;
    request.url = secure ? "https://127.0.0.1:" + std::to_string(service_->httpsPort()) + "/detect.cgi"
                         : "http://127.0.0.1:" + std::to_string(service_->httpPort()) + "/detect.cgi";
    request.post = !secure;
    request.caFile = pki_.caFile;
    request.proxy = "127.0.0.1:" + std::to_string(proxy_->port());
    request.tunnel = secure;
    return request;
  }

  // The status the proxy gave: that of the CONNECT answer for a tunnel.
  static long proxyStatus(const ProbeRequest& request, const ProbeResult& result)
  {
    return request.tunnel && result.connectStatus != 200 ? result.connectStatus : result.status;
  }

  nsvc::test::TestPki pki_;
  std::unique_ptr<nsvc::Service> service_;
  std::unique_ptr<ScriptedProxy> proxy_;
};

TEST_F(ScriptedProxyTest, ConnectAndPlainForwardingReachALoopbackServer)
{
  startProxy();
  for (const bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "CONNECT" : "absolute URI");
    const ProbeResult result = runProbe(probe(secure));
    ASSERT_EQ(result.code, CURLE_OK) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_NE(result.body.find("OK"), std::string::npos);
  }
  // The forwarded request reached the server in origin form, as HTTP/1.0.
  const std::string logged = service_->command(R"({"cmd":"log.wait","match":"POST /detect.cgi HTTP/1.0"})");
  EXPECT_EQ(logged.rfind(R"({"ok":true)", 0), 0u) << logged;
  EXPECT_EQ(logged.find("Proxy-"), std::string::npos) << logged;
  const auto log = proxy_->log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "CONNECT");
  EXPECT_EQ(log[0].target, "127.0.0.1:" + std::to_string(service_->httpsPort()));
  EXPECT_EQ(log[0].outcome, "200 tunnel");
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].outcome, "200 forwarded");
}

TEST_F(ScriptedProxyTest, GetOverHttp11IsForwardedToo)
{
  startProxy();
  nsvc::test::TestHttpClient client(proxy_->port());
  const auto answer =
    client.raw("GET http://localhost:" + std::to_string(service_->httpPort()) + "/detect.cgi HTTP/1.1\r\nHost: 127.0.0.1:" +
               std::to_string(service_->httpPort()) + "\r\n\r\n");
  EXPECT_EQ(answer.status, 200u) << client.lastError();
  EXPECT_EQ(answer.body, "OK\n");
}

TEST_F(ScriptedProxyTest, DestinationsOffTheLoopbackGet403)
{
  startProxy();
  for (const char* target : {"10.1.2.3:443", "192.168.0.1:80", "example.com:443"}) {
    SCOPED_TRACE(target);
    for (const bool secure : {true, false}) {
      ProbeRequest request = probe(secure);
      request.url = std::string(secure ? "https://" : "http://") + target + "/detect.cgi";
      EXPECT_EQ(proxyStatus(request, runProbe(request)), 403);
    }
  }
  for (const auto& entry : proxy_->log())
    EXPECT_EQ(entry.outcome, "403") << entry.target;
}

TEST_F(ScriptedProxyTest, RequestsThatAreNoProxyRequestsAreRefused)
{
  startProxy();
  struct Case {
    const char* request;
    unsigned status;
  };
  const std::string port = std::to_string(service_->httpPort());
  for (const Case& c : {Case{"GET /detect.cgi HTTP/1.0\r\n\r\n", 400},
                        Case{"GET ftp://127.0.0.1/ HTTP/1.0\r\n\r\n", 400},
                        Case{"PUT http://127.0.0.1:1/ HTTP/1.0\r\n\r\n", 405},
                        Case{"CONNECT 127.0.0.1 HTTP/1.0\r\n\r\n", 400}}) {
    SCOPED_TRACE(c.request);
    nsvc::test::TestHttpClient client(proxy_->port());
    EXPECT_EQ(client.raw(c.request).status, c.status) << client.lastError();
  }
  nsvc::test::TestHttpClient client(proxy_->port());
  const std::string huge = "GET http://127.0.0.1:" + port + "/ HTTP/1.0\r\nX-Fill: " + std::string(16 * 1024, 'x') + "\r\n\r\n";
  EXPECT_EQ(client.raw(huge).status, 431u);
}

TEST_F(ScriptedProxyTest, BasicLoginRightWrongAndMissing)
{
  ProxyConfig config;
  config.user = "alice";
  config.password = "s3cret-pw";
  startProxy(config);
  struct Case {
    const char* name;
    long mask;
    const char* user;
    const char* password;
    long status;
  };
  for (const bool secure : {true, false}) {
    for (const Case& c : {Case{"right", CURLAUTH_BASIC, "alice", "s3cret-pw", 200},
                          Case{"wrong", CURLAUTH_BASIC, "alice", "guess", 407},
                          Case{"other user", CURLAUTH_BASIC, "bob", "s3cret-pw", 407},
                          Case{"missing", 0, "", "", 407}}) {
      SCOPED_TRACE(std::string(secure ? "CONNECT " : "absolute URI ") + c.name);
      ProbeRequest request = probe(secure);
      login(request, c.mask, c.user, c.password);
      const ProbeResult result = runProbe(request);
      EXPECT_EQ(proxyStatus(request, result), c.status) << result.error;
      if (c.status == 407) {
        EXPECT_EQ(result.proxyAuthAvail, CURLAUTH_BASIC);
      }
    }
  }
  // The log names scheme and user, never the password.
  const auto log = proxy_->log();
  ASSERT_FALSE(log.empty());
  bool sawAlice = false;
  for (const auto& entry : log) {
    for (const std::string* field : {&entry.method, &entry.target, &entry.authScheme, &entry.user, &entry.outcome}) {
      EXPECT_EQ(field->find("s3cret"), std::string::npos);
      EXPECT_EQ(field->find("guess"), std::string::npos);
    }
    sawAlice = sawAlice || (entry.user == "alice" && entry.authScheme == "Basic");
  }
  EXPECT_TRUE(sawAlice);
}

TEST_F(ScriptedProxyTest, The407OffersExactlyTheConfiguredSchemesInOrder)
{
  struct Case {
    std::vector<Challenge> challenges;
    long mask;
    std::vector<std::string> lines;  // the Proxy-Authenticate schemes, in order
  };
  const Case cases[] = {
    {{Challenge::Basic}, CURLAUTH_BASIC, {"Basic"}},
    {{Challenge::Ntlm}, CURLAUTH_NTLM, {"NTLM"}},
    {{Challenge::Negotiate}, CURLAUTH_NEGOTIATE, {"Negotiate"}},
    {{Challenge::Digest}, CURLAUTH_DIGEST, {"Digest"}},
    {{Challenge::None}, 0, {}},
    {{Challenge::Negotiate, Challenge::Ntlm, Challenge::Digest, Challenge::Basic},
     CURLAUTH_NEGOTIATE | CURLAUTH_NTLM | CURLAUTH_DIGEST | CURLAUTH_BASIC,
     {"Negotiate", "NTLM", "Digest", "Basic"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    ProxyConfig config;
    config.challenges = c.challenges;
    startProxy(config);
    for (const bool secure : {true, false}) {
      ProbeRequest request = probe(secure);
      const ProbeResult result = runProbe(request);
      EXPECT_EQ(proxyStatus(request, result), 407);
      EXPECT_EQ(result.proxyAuthAvail, c.mask);
      std::vector<std::string> schemes;
      for (const auto& line : result.headerLines)
        if (line.rfind("Proxy-Authenticate: ", 0) == 0)
          schemes.push_back(line.substr(20, line.find(' ', 20) == std::string::npos ? std::string::npos
                                                                                    : line.find(' ', 20) - 20));
      EXPECT_EQ(schemes, c.lines);
    }
    proxy_->stop();
  }
}

TEST_F(ScriptedProxyTest, NtlmNegotiateAndDigestAreNeverCompleted)
{
  struct Case {
    Challenge challenge;
    long mask;
  };
  for (const Case& c : {Case{Challenge::Ntlm, CURLAUTH_NTLM}, Case{Challenge::Digest, CURLAUTH_DIGEST},
                        Case{Challenge::Negotiate, CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM}}) {
    SCOPED_TRACE(nsvc::proxy::challengeValue(c.challenge));
    ProxyConfig config;
    config.user = "alice";
    config.password = "pw";
    config.challenges = {c.challenge};
    startProxy(config);
    ProbeRequest request = probe(false);
    login(request, c.mask, "alice", "pw");
    EXPECT_EQ(runProbe(request).status, 407);
    proxy_->stop();
  }
}

TEST_F(ScriptedProxyTest, ViaAndProxyAgentReachTheHeaderCallbackOnEveryAnswer)
{
  ProxyConfig config;
  config.via = "1.1 scripted";
  config.proxyAgent = "ScriptedProxy/1.0";
  config.user = "alice";
  config.password = "pw";
  startProxy(config);
  struct Case {
    const char* name;
    bool secure;
    bool login;
  };
  for (const Case& c : {Case{"407 to CONNECT", true, false}, Case{"CONNECT answer", true, true},
                        Case{"407 to a request", false, false}, Case{"forwarded answer", false, true}}) {
    SCOPED_TRACE(c.name);
    ProbeRequest request = probe(c.secure);
    if (c.login) {
      login(request, CURLAUTH_BASIC, "alice", "pw");
    }
    const ProbeResult result = runProbe(request);
    EXPECT_EQ(proxyStatus(request, result), c.login ? 200 : 407) << result.error;
    EXPECT_TRUE(result.hasHeader("Via: 1.1 scripted")) << testing::PrintToString(result.headerLines);
    EXPECT_TRUE(result.hasHeader("Proxy-Agent: ScriptedProxy/1.0")) << testing::PrintToString(result.headerLines);
  }
}

TEST_F(ScriptedProxyTest, InterceptingModeFailsVerificationAndWorksWithoutIt)
{
  const auto intercepting = nsvc::test::makeTestPki(norvale::testing::testFolder(), "intercept");
  ProxyConfig config;
  config.interceptCertificateFile = intercepting.certificateFile;
  config.interceptKeyFile = intercepting.privateKeyFile;
  startProxy(config);

  ProbeRequest trusted = probe(true);
  const ProbeResult refused = runProbe(trusted);
  EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION) << refused.error;

  ProbeRequest unverified = probe(true);
  unverified.verify = false;
  const ProbeResult passed = runProbe(unverified);
  ASSERT_EQ(passed.code, CURLE_OK) << passed.error;
  EXPECT_EQ(passed.status, 200);
  EXPECT_NE(passed.body.find("OK"), std::string::npos);
  EXPECT_EQ(proxy_->log().back().outcome, "200 intercepted tunnel");
}

TEST_F(ScriptedProxyTest, TheIdleTimeCountsFromTheLastConnection)
{
  startProxy();
  ASSERT_EQ(runProbe(probe(false)).code, CURLE_OK);
  const auto first = proxy_->idleTime();
  {
    nsvc::test::TestHttpClient open(proxy_->port());
    ASSERT_EQ(open.raw("GET http://127.0.0.1:1/ HTTP/1.0\r\n\r\n").status, 502u);
  }
  EXPECT_LT(proxy_->idleTime(), first + std::chrono::seconds(5));
}

TEST(ScriptedProxyProgramTest, PrintsItsPortServesLogsAndEndsOnSigterm)
{
  const std::string folder = norvale::testing::testFolder();
  const std::string passwordFile = folder + "/proxy-password";
  std::ofstream(passwordFile) << "file-pw-77\n";
  nsvc::test::ChildProcess child({SCRIPTED_PROXY_EXE, "--basic-user", "carol", "--basic-password-file", passwordFile,
                                  "--challenge", "NTLM", "--challenge", "Basic", "--via", "1.0 test"});
  std::vector<std::string> groups;
  ASSERT_TRUE(child.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^proxy 127\\.0\\.0\\.1:([0-9]+)$"), &groups))
    << child.text(nsvc::test::ChildProcess::Errors);
  ProbeRequest request;
  request.url = "http://127.0.0.1:1/detect.cgi";
  request.proxy = "127.0.0.1:" + groups[1];
  login(request, CURLAUTH_BASIC, "carol", "file-pw-77");
  const ProbeResult result = runProbe(request);
  EXPECT_EQ(result.status, 502) << "the login from the file was taken; nothing listens on port 1";
  EXPECT_TRUE(result.hasHeader("Via: 1.0 test"));
  ASSERT_TRUE(child.waitForLine(nsvc::test::ChildProcess::Output,
                                std::regex("^request GET http://127.0.0.1:1/detect.cgi auth=Basic user=carol outcome=502$")));
  child.signal(SIGTERM);
  EXPECT_EQ(nsvc::test::ChildProcess::exitCode(child.wait()), 0);
  EXPECT_EQ(child.text(nsvc::test::ChildProcess::Output).find("file-pw-77"), std::string::npos);
}

TEST(ScriptedProxyProgramTest, EndsAfterItsIdleLimit)
{
  nsvc::test::ChildProcess child({SCRIPTED_PROXY_EXE, "--idle-limit", "1"});
  ASSERT_TRUE(child.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^proxy 127\\.0\\.0\\.1:[0-9]+$")));
  EXPECT_EQ(nsvc::test::ChildProcess::exitCode(child.wait(std::chrono::seconds(10))), 0);
  EXPECT_NE(child.text(nsvc::test::ChildProcess::Errors).find("idle"), std::string::npos);
}

}  // namespace
