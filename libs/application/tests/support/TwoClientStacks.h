#pragma once
// Two clients of the local service program over the endpoint fixture: the
// suite says how each client stack is made; both are made on the owner
// thread before the network comes up, both are connected before a case
// starts, and both are dropped on the owner thread after what the suite
// holds of them has been let go.
#include "support/ClientStack.h"
#include "support/RpcServiceFixture.h"
#include "support/StoreClient.h"

#include <initializer_list>
#include <string>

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
  // Waits until the answer came.
  bool answered(const Answer& answer)
  {
    return sl::testing::waitFor([&] { return on([&] { return answer.calls; }) > 0; });
  }
  // The object the stack's repository made (`create`, under `lockCode`) or
  // found, once it answered; an error answer fails the case.
  template <class T>
  SmartPtr<T> obtain(ClientStack& stack, const std::string& identity, bool create,
                     const std::string& lockCode = std::string())
  {
    Answer answer;
    onOwner([&] {
      if (create)
        stack.repository->create(identity, lockCode, answer.onObject(), answer.onError());
      else
        stack.repository->find(identity, answer.onObject(), answer.onError());
    });
    EXPECT_TRUE(answered(answer));
    EXPECT_FALSE(on([&] { return answer.failed; })) << on([&] { return answer.error; });
    return on([&] { return answer.as<T>(); });
  }
  // Lets go of the case's references on the owner thread.
  template <class T>
  void release(std::initializer_list<SmartPtr<T>*> objects)
  {
    onOwner([&] {
      for (SmartPtr<T>* object : objects) object->reset();
    });
  }

  ClientStack first, second;
};

}  // namespace application::testing
