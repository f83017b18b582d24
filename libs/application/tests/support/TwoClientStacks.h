#pragma once
// Two clients of the local service program over the endpoint fixture: the
// suite says how each client stack is made; both are made on the owner
// thread before the network comes up, both are connected before a case
// starts, and both are dropped on the owner thread after what the suite
// holds of them has been let go.
#include "support/ClientStack.h"
#include "support/RpcServiceFixture.h"

namespace application::testing {

class TwoClientStacks : public ::service::testing::EndpointFixture {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    onOwner([this] {
      beforeStacks();
      for (ClientStack* stack : {&first, &second}) make(*stack);
      network->setConnected(true);
    });
    for (ClientStack* stack : {&first, &second}) ASSERT_TRUE(connected(*stack));
  }
  void TearDown() override
  {
    onOwner([this] {
      releaseHeld();
      for (ClientStack* stack : {&first, &second}) stack->reset();
    });
    EndpointFixture::TearDown();
  }

  // On the owner thread, before the stacks are made.
  virtual void beforeStacks() {}
  // On the owner thread: one client's stack.
  virtual void make(ClientStack& stack) = 0;
  // On the owner thread: what the case holds of the stacks, before they go.
  virtual void releaseHeld() {}

  bool connected(ClientStack& stack)
  {
    return sl::testing::waitFor([&] { return on([&] { return stack.rpc->isConnected(); }); });
  }

  ClientStack first, second;
};

}  // namespace application::testing
