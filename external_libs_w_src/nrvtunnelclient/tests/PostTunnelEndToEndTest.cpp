// The whole road: a local client, the tunnel program, the local service's
// tunnel gateway (norvale-service) over HTTP or HTTPS, optionally Debian's
// tinyproxy with Basic authentication, and an echo destination.
#include "FileTesting.h"
#include "HelperProcesses.h"
#include "TestFolders.h"
#include "TunnelTestSupport.h"
#include "support/TestDestination.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace tunneltest;
using nsvc::test::TestDestination;

constexpr std::size_t cPayload = 96 * 1024;

struct Road {
  const char* name;
  bool https;
  bool proxy;
};

class PostTunnelEndToEnd : public testing::TestWithParam<Road> {
protected:
  void SetUp() override
  {
    if (GetParam().proxy && !TinyProxy::available())
      GTEST_SKIP() << TinyProxy::cProgram << " is not installed";
    pki_ = nsvc::test::makeTestPki(norvale::testing::testFolder());
    service_ = std::make_unique<LocalService>(&pki_);
    if (GetParam().proxy)
      proxy_ = std::make_unique<TinyProxy>("user", "pass");
  }

  // The tunnel program's options for this road, towards `destPort`.
  std::vector<std::string> options(int destPort, const std::string& login = "user:pass") const
  {
    std::vector<std::string> words{"--listen",  "127.0.0.1:0",
                                   "--dest",    "127.0.0.1:" + std::to_string(destPort),
                                   "--backend", "NrvPost",
                                   "--gateway", GetParam().https ? service_->httpsUrl() : service_->httpUrl(),
                                   "--caFile",  pki_.caFile,
                                   "--dtuncon", "--dtundestcon",
                                   // A short linger after the local client's end.
                                   "--maxPoll", "100"};
    if (proxy_)
      words.insert(words.end(), {"--proxy", login + "@" + proxy_->address(), "--pauth", "Basic"});
    return words;
  }

  nsvc::test::TestPki pki_;
  std::unique_ptr<LocalService> service_;
  std::unique_ptr<TinyProxy> proxy_;
};

TEST_P(PostTunnelEndToEnd, BytesAndTheEndTravelBothWays)
{
  TestDestination echo(TestDestination::echo);
  ChildProcess tunnel(tunnelClientCommand(options(echo.port())));
  const int port = waitForListening(tunnel);
  ASSERT_GT(port, 0) << tunnel.text(ChildProcess::Errors);

  // Two connections at once, each with its own bytes.
  std::string received[2];
  std::string afterEnd[2] = {"x", "x"};
  const std::string sent[2] = {TestDestination::patternBytes(cPayload), std::string(cPayload / 3, 'q')};
  std::thread clients[2];
  for (int i = 0; i < 2; ++i) {
    clients[i] = std::thread([&, i]() {
      Fd fd = connectLoopback(port);
      sendAll(fd.get(), sent[i]);
      received[i] = recvExactly(fd.get(), sent[i].size());
      // The end of the client's stream ends the tunnel; the client then
      // sees the end of its own connection.
      shutdownWrite(fd.get());
      afterEnd[i] = recvUntilEof(fd.get());
    });
  }
  for (std::thread& t : clients)
    t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(received[i] == sent[i]) << "connection " << i << ": " << received[i].size() << " bytes came back";
    EXPECT_EQ(afterEnd[i], "");
  }
  // The destination got each client's bytes and then the end of its stream.
  ASSERT_EQ(echo.connectionCount(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    nsvc::test::Transcript* t = echo.connection(n);
    ASSERT_TRUE(t && t->waitEnded());
    EXPECT_TRUE(t->cleanEof());
    const std::string got = t->received();
    EXPECT_TRUE(got == sent[0] || got == sent[1]) << got.size();
  }

  if (proxy_) {
    const int gatewayPort = GetParam().https ? service_->httpsPort() : service_->httpPort();
    EXPECT_NE(proxy_->logText().find("127.0.0.1:" + std::to_string(gatewayPort)), std::string::npos)
        << "the requests went through the proxy";
  }
  tunnel.signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 16);
}

TEST_P(PostTunnelEndToEnd, RefusedDestinationEndsTheRunWithItsCode)
{
  ChildProcess tunnel(tunnelClientCommand(options(nsvc::test::unusedPort())));
  const int port = waitForListening(tunnel);
  ASSERT_GT(port, 0) << tunnel.text(ChildProcess::Errors);
  Fd fd = connectLoopback(port);
  EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 8) << tunnel.text(ChildProcess::Errors);
}

INSTANTIATE_TEST_SUITE_P(Roads, PostTunnelEndToEnd,
                         testing::Values(Road{"Http", false, false}, Road{"Https", true, false},
                                         Road{"HttpThroughProxy", false, true}, Road{"HttpsThroughProxy", true, true}),
                         [](const testing::TestParamInfo<Road>& info) { return info.param.name; });

TEST(PostTunnelEndToEndHalfClose, ClientsThatHalfCloseGetTheWholeAnswer)
{
  // Each client sends everything, ends its sending side at once and only
  // then reads: the tunnel must not close (and so make the gateway drop
  // what it holds) before the echo has come back in full.
  constexpr int cClients = 20;
  constexpr std::size_t cBytes = 100000;
  LocalService service;
  TestDestination echo(TestDestination::echo);
  const std::string logFile = norvale::testing::testFolder() + "/tunnel.log";
  ChildProcess tunnel(tunnelClientCommand({"--listen", "127.0.0.1:0", "--dest", "127.0.0.1:" + std::to_string(echo.port()),
                                           "--backend", "NrvPost", "--gateway", service.httpUrl(), "--maxPoll", "100",
                                           "--logLevel", "2", "--logFile", logFile}));
  const int port = waitForListeningInLog(logFile);
  ASSERT_GT(port, 0);
  const std::string sent = TestDestination::patternBytes(cBytes);
  std::vector<std::size_t> received(cClients, 0);
  std::vector<char> intact(cClients, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < cClients; ++i) {
    clients.emplace_back([&, i]() {
      Fd fd = connectLoopback(port);
      sendAll(fd.get(), sent);
      shutdownWrite(fd.get());
      const std::string back = recvUntilEof(fd.get());
      received[i] = back.size();
      intact[i] = back == sent;
    });
  }
  for (std::thread& t : clients)
    t.join();
  for (int i = 0; i < cClients; ++i)
    EXPECT_TRUE(received[i] == cBytes && intact[i]) << "client " << i << " got " << received[i] << " bytes";
  tunnel.signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 16);
}

TEST(PostTunnelEndToEndTls, UntrustedGatewayCertificateIsRefused)
{
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  const auto other = nsvc::test::makeTestPki(norvale::testing::testFolder(), "other");
  LocalService service(&pki);
  TestDestination echo(TestDestination::echo);
  // The system's authorities, and an authority that did not sign the
  // gateway's certificate.
  for (const std::vector<std::string>& trust : {std::vector<std::string>{}, {"--caFile", other.caFile}}) {
    std::vector<std::string> words{"--listen",  "127.0.0.1:0", "--dest",    "127.0.0.1:" + std::to_string(echo.port()),
                                   "--backend", "NrvPost",     "--gateway", service.httpsUrl(),
                                   "--dtuncon"};
    words.insert(words.end(), trust.begin(), trust.end());
    ChildProcess tunnel(tunnelClientCommand(words));
    const int port = waitForListening(tunnel);
    ASSERT_GT(port, 0) << tunnel.text(ChildProcess::Errors);
    Fd fd = connectLoopback(port);
    EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 3) << "the gateway could not be reached";
    EXPECT_NE(tunnel.text(ChildProcess::Errors).find(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)),
              std::string::npos)
        << tunnel.text(ChildProcess::Errors);
  }
  EXPECT_EQ(echo.connectionCount(), 0u);
}

using norvale::testing::readFile;

TEST(PostTunnelEndToEndProxy, WrongProxyCredentialsEndTheRunWithTheCredentialsCode)
{
  if (!TinyProxy::available())
    GTEST_SKIP() << TinyProxy::cProgram << " is not installed";
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  LocalService service(&pki);
  TinyProxy proxy("user", "pass");
  TestDestination echo(TestDestination::echo);
  struct Case {
    std::string gateway;
    std::string proxyOption;
    std::string pauth;
  };
  const std::vector<Case> cases = {
      {service.httpUrl(), "user:wrong@" + proxy.address(), "Basic"},
      {service.httpsUrl(), "user:wrong@" + proxy.address(), "Basic"},
      {service.httpUrl(), "user:wrong@" + proxy.address(), "Auto"},
      {service.httpUrl(), proxy.address(), "Auto"},  // no login at all
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gateway + " " + c.proxyOption + " " + c.pauth);
    const std::string logFile = norvale::testing::testFolder() + "/tunnel" + std::to_string(run++) + ".log";
    ChildProcess tunnel(tunnelClientCommand({"--listen", "127.0.0.1:0", "--dest",
                                             "127.0.0.1:" + std::to_string(echo.port()), "--backend", "NrvPost",
                                             "--gateway", c.gateway, "--caFile", pki.caFile, "--proxy", c.proxyOption,
                                             "--pauth", c.pauth, "--dtuncon", "--curlDebug", "--logLevel", "0",
                                             "--logFile", logFile}));
    // The log goes to the file, so the listening line is read from there.
    const int port = waitForListeningInLog(logFile);
    ASSERT_GT(port, 0);
    Fd fd = connectLoopback(port);
    sendAll(fd.get(), "PAYLOAD-NOT-FOR-THE-LOG");
    EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 4);

    const std::string log = readFile(logFile);
    if (c.proxyOption.find('@') != std::string::npos) {
      EXPECT_NE(log.find("Proxy-Authorization:\r\n"), std::string::npos) << "the header is logged up to its colon";
      EXPECT_EQ(log.find("dXNlcjp3cm9uZw=="), std::string::npos) << "never the credentials";
    }
    EXPECT_EQ(log.find("wrong"), std::string::npos);
    EXPECT_EQ(log.find("PAYLOAD-NOT-FOR-THE-LOG"), std::string::npos);
  }
  EXPECT_EQ(echo.connectionCount(), 0u);
}

}  // namespace
