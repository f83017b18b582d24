#pragma once
// A test that runs nsvc::Service in-process with the rpc listener (and no
// HTTP gateway) and talks to it through TestLineClients. Tests change
// config_ before start().
#include "Service.h"
#include "ServiceConfig.h"
#include "TestLineClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nsvc::test {

class RpcServiceTest : public testing::Test {
protected:
  RpcServiceTest()
  {
    config_.httpPort.reset();
    config_.rpcPort = 0;
  }

  void start()
  {
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
  }

  // A new connection to the rpc listener.
  std::unique_ptr<TestLineClient> client()
  {
    auto client = std::make_unique<TestLineClient>(service_->rpcPort());
    EXPECT_TRUE(client->connected());
    return client;
  }

  std::string command(const std::string& line) { return service_->command(line); }

  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
};

}  // namespace nsvc::test
