// The gateway's destination mapping: the fixed destination the client's
// tunnel asks for led to a destination of the test.
#include "Service.h"
#include "ServiceConfig.h"
#include "support/TestDestination.h"
#include "support/TestHttpClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::string_literals;
using nsvc::test::TestDestination;
using nsvc::test::TestHttpClient;

namespace {

std::string at(std::uint16_t port)
{
  return "127.0.0.1:" + std::to_string(port);
}

class DestinationMapTest : public testing::Test {
protected:
  void start()
  {
    config_.httpPort = 0;
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
    client_ = std::make_unique<TestHttpClient>(service_->httpPort());
  }

  // Opens a tunnel to `destination`, sends `data` through it and returns
  // the connect answer.
  std::string openAndSend(const std::string& destination, const std::string& data)
  {
    const auto answer = client_->post("/connect.cgi", "\x01"s + destination + '\0');
    EXPECT_EQ(answer.status, 200u) << client_->lastError();
    if (answer.body.rfind("OK ", 0) == 0) {
      const auto handle = static_cast<std::uint32_t>(std::stoul(answer.body.substr(3)));
      std::string body = "\x01"s;
      for (int i = 0; i < 4; ++i)
        body += static_cast<char>((handle >> (8 * i)) & 0xff);
      EXPECT_EQ(client_->post("/transfer.cgi", body + '\0' + data).status, 200u);
    }
    return answer.body;
  }

  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
  std::unique_ptr<TestHttpClient> client_;
};

TEST_F(DestinationMapTest, TheMappedDestinationReachesItsTargetAndOthersAreUnchanged)
{
  TestDestination mapped(TestDestination::echo);
  TestDestination other(TestDestination::echo);
  config_.destinationMap = {{"127.0.0.1:443", at(mapped.port())}};
  start();

  EXPECT_EQ(openAndSend("127.0.0.1:443", "to the mapped one").rfind("OK ", 0), 0u);
  auto* first = mapped.connection(0);
  ASSERT_NE(first, nullptr) << "the mapped target was not connected";
  EXPECT_TRUE(first->waitReceived(17));
  EXPECT_EQ(first->received(), "to the mapped one");

  EXPECT_EQ(openAndSend(at(other.port()), "as asked").rfind("OK ", 0), 0u);
  auto* second = other.connection(0);
  ASSERT_NE(second, nullptr) << "an unmapped destination was not connected as asked";
  EXPECT_TRUE(second->waitReceived(8));
  EXPECT_EQ(second->received(), "as asked");
  EXPECT_EQ(mapped.connectionCount(), 1u);
}

TEST_F(DestinationMapTest, TheControlCommandChangesTheMappingAtRunTime)
{
  TestDestination before(TestDestination::silent);
  TestDestination after(TestDestination::silent);
  config_.destinationMap = {{"localhost:443", at(before.port())}};  // the same destination as 127.0.0.1:443
  start();
  EXPECT_EQ(openAndSend("127.0.0.1:443", "one").rfind("OK ", 0), 0u);
  ASSERT_NE(before.connection(0), nullptr);

  ASSERT_EQ(service_->command(R"({"cmd":"gateway.map","destination":"127.0.0.1:443","target":")" + at(after.port()) +
                              R"("})"),
            R"({"ok":true})");
  EXPECT_EQ(openAndSend("127.0.0.1:443", "two").rfind("OK ", 0), 0u);
  ASSERT_NE(after.connection(0), nullptr);
  EXPECT_EQ(before.connectionCount(), 1u);
}

TEST_F(DestinationMapTest, ATargetOffTheLoopbackIsRefused)
{
  for (const char* target : {"10.0.0.1:22", "192.168.1.1:443", "example.com:22", "0.0.0.0:22", "127.0.0.1:0"}) {
    SCOPED_TRACE(target);
    config_.destinationMap = {{"127.0.0.1:443", target}};
    nsvc::Service service(config_);
    EXPECT_THROW(service.start(), std::runtime_error);
  }
  config_.destinationMap.clear();
  start();
  EXPECT_EQ(service_->command(R"({"cmd":"gateway.map","destination":"127.0.0.1:443","target":"10.0.0.1:22"})")
              .rfind(R"({"ok":false)", 0),
            0u);
}

TEST_F(DestinationMapTest, TheBindAddressStaysInsideTheLoopbackRange)
{
  for (const char* address : {"10.0.0.1", "0.0.0.0", "::1", "localhost", ""}) {
    SCOPED_TRACE(address);
    config_.bindAddress = address;
    nsvc::Service service(config_);
    EXPECT_THROW(service.start(), std::runtime_error);
  }
}

}  // namespace
