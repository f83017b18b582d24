// The service on the fixed ports 443 and 80 of 127.0.0.1, where the
// client's probes and tunnel find it. These cases run only in a network
// namespace of their own (the "netns" test entry); elsewhere they skip, so
// that parallel tests never race for those ports.
#include "Service.h"
#include "ServiceConfig.h"
#include "SshdFixture.h"
#include "TestFolders.h"
#include "support/ChildProcess.h"
#include "support/CurlProbe.h"
#include "support/GatewayConfig.h"
#include "support/TestDestination.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>

using namespace std::string_literals;
using nsvc::test::ChildProcess;
using nsvc::test::ProbeRequest;
using nsvc::test::runProbe;

namespace {

class NetNamespace : public testing::Test {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "needs the fixed ports 443 and 80: runs in the netns test entry";
    pki_ = nsvc::test::makeTestPki(norvale::testing::testFolder());
    config_ = nsvc::test::gatewayConfig(pki_);
    config_.httpPort = 80;
    config_.httpsPort = 443;
  }

  void start()
  {
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
  }

  nsvc::test::TestPki pki_;
  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
};

TEST_F(NetNamespace, ThePageAndTheGatewayAnswerTogetherOn443And80)
{
  start();
  struct Case {
    const char* url;
    bool post;
  };
  for (const Case& c : {Case{"https://127.0.0.1:443/detect.cgi", false}, Case{"http://127.0.0.1:80/detect.cgi", true},
                        Case{"http://127.0.0.1:80/detect.cgi", false}}) {
    SCOPED_TRACE(c.url);
    ProbeRequest request;
    request.url = c.url;
    request.post = c.post;
    request.caFile = pki_.caFile;
    const auto result = runProbe(request);
    ASSERT_EQ(result.code, CURLE_OK) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_NE(result.body.find("OK"), std::string::npos);
  }
  nsvc::test::TestDestination destination(nsvc::test::TestDestination::echo);
  for (const bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "https" : "http");
    nsvc::test::TestHttpClient client(secure ? 443 : 80, secure ? pki_.caFile : std::string());
    const auto answer = client.post("/connect.cgi", "\x01"s + "127.0.0.1:" + std::to_string(destination.port()) + '\0');
    EXPECT_EQ(answer.status, 200u) << client.lastError();
    EXPECT_EQ(answer.body.rfind("OK ", 0), 0u) << answer.body;
  }
}

// Reads from a loopback port until `marker` came, the peer ended or a few
// seconds passed; returns what came.
std::string readUntil(std::uint16_t port, const std::string& marker)
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (int round = 0; round < 100 && received.find(marker) == std::string::npos; ++round) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 100) != 1)
        continue;
      char buffer[512];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0)
        break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return received;
}

TEST_F(NetNamespace, TheTunnelClientReachesTheSshBannerThroughTheGateway)
{
  norvale::testing::Sshd sshd(norvale::testing::testFolder() + "/sshd");
  ASSERT_TRUE(sshd.start()) << sshd.error();
  // The tunnel always asks for 127.0.0.1:443 on the gateway's host, where
  // the gateway itself listens: the mapping leads it to the test's sshd.
  config_.destinationMap = {{"127.0.0.1:443", "127.0.0.1:" + std::to_string(sshd.port())}};
  start();
  for (const char* gateway : {"https://127.0.0.1:443", "http://127.0.0.1:80"}) {
    SCOPED_TRACE(gateway);
    ChildProcess tunnel({TUNNELCLIENT_EXE, "--listen", "127.0.0.1:0", "--dest", "127.0.0.1:443", "--backend", "NrvPost",
                         "--gateway", gateway, "--caFile", pki_.caFile, "--dtuncon", "--dtundestcon", "--maxPoll", "100"});
    std::vector<std::string> groups;
    ASSERT_TRUE(tunnel.waitForLine(ChildProcess::Errors, std::regex("Listening on 127\\.0\\.0\\.1 ([0-9]+)$"), &groups))
      << tunnel.text(ChildProcess::Errors);
    const std::string banner = readUntil(static_cast<std::uint16_t>(std::stoi(groups[1])), "\r\n");
    EXPECT_EQ(banner.rfind("SSH-2.0-", 0), 0u) << testing::PrintToString(banner) << tunnel.text(ChildProcess::Errors);
  }
  EXPECT_TRUE(sshd.stop());
}

}  // namespace
