#pragma once
// A listening and a connecting JSON endpoint factory, both made and destroyed
// on one owner thread with a queue, and a record of each side's channels.
// `Side` must hold `channels` and a `with(f)` that runs f under its lock.
#include "support/TransportTesting.h"
#include "transport/JSON_EndpointFactory.h"

#include <gtest/gtest.h>

namespace sl::testing {

template <class Side>
class FactoryPairFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] {
      server = new sl::JSON_EndpointFactory;
      client = new sl::JSON_EndpointFactory;
    }));
  }
  void TearDown() override
  {
    // Channels go before their factories, on the owner thread.
    ASSERT_TRUE(owner.run([this] {
      serverSide.with([this] { serverSide.channels.clear(); return 0; });
      clientSide.with([this] { clientSide.channels.clear(); return 0; });
    }));
    ASSERT_TRUE(owner.run([this] {
      server.reset();
      client.reset();
    }));
  }

  QueueThread owner{"factory owner"};
  SmartPtr<sl::JSON_EndpointFactory> server;
  SmartPtr<sl::JSON_EndpointFactory> client;
  Side serverSide;
  Side clientSide;
};

}  // namespace sl::testing
