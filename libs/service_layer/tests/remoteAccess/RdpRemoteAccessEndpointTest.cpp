// The RDP endpoint: one local port forwarding per distinct URL (also after
// a failure), the log lines of a tunnel that stands and of one that fails,
// nothing at all without a network service, and no picture or signal.
#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"

#include "CooperativeSleep.h"
#include "LogCapture.h"
#include "private/TiremCoreApplication.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "remoteAccess/support/ForwardingNetwork.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using norvale::testing::LogCapture;
using service::RdpRemoteAccessEndpoint;
using service::testing::ForwardingNetwork;

std::vector<std::string> texts(const std::vector<LogCapture::Line>& lines)
{
  std::vector<std::string> out;
  for (const auto& line : lines) {
    EXPECT_EQ(service::testing::sourceOf(line.text), "libs/service_layer/src/remoteAccess/rdp/RdpRemoteAccessEndpoint");
    out.push_back(service::testing::messageOf(line.text));
  }
  return out;
}

class RdpEndpoint : public ::testing::Test {
protected:
  void SetUp() override
  {
    app = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    repository = std::make_unique<service::ServiceRepository>();
    repository->registerType<ForwardingNetwork>();
    network = static_cast<ForwardingNetwork*>(repository->instance(ForwardingNetwork::cServiceName).get());
    endpoint = std::make_unique<RdpRemoteAccessEndpoint>(*repository);
  }
  void TearDown() override
  {
    endpoint.reset();
    repository.reset();
    app.reset();
  }
  static void pump()
  {
    for (int i = 0; i < 10; ++i) performSleepEx(1);
  }

  std::unique_ptr<hx::TiremCoreApplication> app;
  std::unique_ptr<service::ServiceRepository> repository;
  ForwardingNetwork* network = nullptr;
  std::unique_ptr<RdpRemoteAccessEndpoint> endpoint;
};

TEST_F(RdpEndpoint, OneForwardingPerDistinctUrlAlsoAfterAFailure)
{
  const sl::Url first("rdp://192.0.2.10:3389");
  const sl::Url second("rdp://192.0.2.11:3389");
  network->failWith(hx::sl_WrongState);
  endpoint->connect(first);
  pump();
  network->failWith(hx::NoError);
  endpoint->connect(first);
  endpoint->connectAppsharing(first, second);
  pump();
  ASSERT_EQ(network->requests().size(), 1u);
  endpoint->connect(second);
  pump();
  ASSERT_EQ(network->requests().size(), 2u);
  EXPECT_TRUE(network->requests()[0].equals(first));
  EXPECT_TRUE(network->requests()[1].equals(second));
}

TEST_F(RdpEndpoint, AStandingTunnelLogsItsLocalAddressThenTheServer)
{
  LogCapture log;
  endpoint->connect(sl::Url("rdp://192.0.2.10:3389"));
  pump();
  const std::vector<std::string> lines = texts(log.lines());
  ASSERT_EQ(lines.size(), 2u);
  const std::string prefix = "connection to rpd-server etablished: 127.0.0.1:";
  ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  const int port = std::stoi(lines[0].substr(prefix.size()));
  EXPECT_GE(port, service::testing::LoopbackForwarder::cFirstPort);
  EXPECT_EQ(lines[1], "Connection to server rdp://192.0.2.10:3389/ established");
}

TEST_F(RdpEndpoint, AFailedForwardingLogsTheServerAndTheError)
{
  LogCapture log;
  network->failWith(hx::sl_AddrInUse);
  endpoint->connect(sl::Url("rdp://192.0.2.10:3389"));
  pump();
  EXPECT_EQ(texts(log.lines()),
            (std::vector<std::string>{"Connection to address rdp://192.0.2.10:3389/ failed due to sl_AddrInUse"}));
}

TEST_F(RdpEndpoint, ShowsNothingSendsNothingAndDisconnectChangesNothing)
{
  service::testing::SignalJournal heard(*endpoint);
  endpoint->connect(sl::Url("rdp://192.0.2.10:3389"));
  endpoint->controlMouse(service::remote_control::MouseAction());
  endpoint->startRecording("a", "b");
  endpoint->disconnectAll();
  pump();
  endpoint->connect(sl::Url("rdp://192.0.2.10:3389"));
  pump();
  EXPECT_EQ(network->requests().size(), 1u);
  EXPECT_FALSE(endpoint->image());
  EXPECT_TRUE(endpoint->monitors().empty());
  EXPECT_TRUE(endpoint->virtualScreen().isNull());
  EXPECT_FALSE(endpoint->isRecording());
  EXPECT_EQ(endpoint->getRecordingDurationMs(), 0u);
  EXPECT_TRUE(heard.lines.empty());
}

TEST(RdpEndpointWithoutNetwork, RequestsNothingAndLogsNothing)
{
  hx::TiremCoreApplication app("service_layer_tests");
  service::ServiceRepository repository;
  RdpRemoteAccessEndpoint endpoint(repository);
  LogCapture log;
  endpoint.connect(sl::Url("rdp://192.0.2.10:3389"));
  for (int i = 0; i < 10; ++i) performSleepEx(1);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
