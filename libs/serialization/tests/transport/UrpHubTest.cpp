#include "debug/ControlFlow.h"
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"
#include "transport/UrpHub.h"

#include <gtest/gtest.h>

#include <memory>
#include <pthread.h>

namespace {

using sl::UrpHub;
using sl::testing::QueueThread;

// A channel that records its closes and reports them like a binary channel.
class FakeChannel : public sl::testing::CapturePeer {
public:
  explicit FakeChannel(bool connected = true) : mConnected(connected) {}
  bool isConnected() const override { return mConnected.load(); }
  void close(hx::ErrorID reason) override
  {
    {
      std::lock_guard<std::mutex> hold(mCloseLock);
      mCloses.push_back(reason);
    }
    stackClosed();
  }
  // The stack beneath closed: the channel says so through its closed event.
  void stackClosed()
  {
    mConnected = false;
    mClosedEvent(this);
  }
  std::vector<hx::ErrorID> closes() const
  {
    std::lock_guard<std::mutex> hold(mCloseLock);
    return mCloses;
  }

private:
  std::atomic<bool> mConnected;
  mutable std::mutex mCloseLock;
  std::vector<hx::ErrorID> mCloses;
};

class UrpHubTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] {
      hub = std::make_unique<UrpHub>(*server.get());
      hub->init(center);
    }));
  }
  void TearDown() override
  {
    owner.run([this] { hub.reset(); });
  }
  bool joinedCount(int n)
  {
    return sl::testing::eventually([&] { return center.getConnectedClients(sl::CB_TRANSPORT_CHANNEL) == n; });
  }

  QueueThread owner{"hub owner"};
  sl::testing::ServerOnThread server{"hub server"};
  sl::testing::CapturePeer center{sl::CB_RPC_SERVER, "center"};
  std::unique_ptr<UrpHub> hub;
};

TEST_F(UrpHubTest, AddJoinsOnceAndHoldsOneReference)
{
  SmartPtr<FakeChannel> channel(new FakeChannel);
  const std::uint32_t before = channel->refCount();
  ASSERT_TRUE(owner.run([&] {
    hub->add(channel);
    hub->add(channel);
  }));
  EXPECT_TRUE(joinedCount(1));
  EXPECT_EQ(channel->refCount(), before + 1);
}

TEST_F(UrpHubTest, ClosingChannelLeavesWithoutAnyCall)
{
  SmartPtr<FakeChannel> channel(new FakeChannel);
  ASSERT_TRUE(owner.run([&] { hub->add(channel); }));
  ASSERT_TRUE(joinedCount(1));
  std::thread network([&] { channel->stackClosed(); });  // fired on another thread
  network.join();
  EXPECT_TRUE(joinedCount(0));
  bool held = true;
  ASSERT_TRUE(sl::testing::eventually([&] {
    owner.run([&] { held = hub->holds(channel.get()); });
    return !held;
  }));
}

TEST_F(UrpHubTest, ChannelClosedBeforeAddIsReleasedAtOnce)
{
  SmartPtr<FakeChannel> channel(new FakeChannel(false));
  std::size_t size = 1;
  ASSERT_TRUE(owner.run([&] {
    hub->add(channel);
    size = hub->size();
  }));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(joinedCount(0));
}

TEST_F(UrpHubTest, ExitClosesEachOnceWithQuitAndHearsNoLaterClose)
{
  SmartPtr<FakeChannel> a(new FakeChannel);
  SmartPtr<FakeChannel> b(new FakeChannel);
  std::size_t size = 9;
  ASSERT_TRUE(owner.run([&] {
    hub->add(a);
    hub->add(b);
    hub->exit();
    size = hub->size();
  }));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(a->closes(), std::vector<hx::ErrorID>{hx::hx_Quit});
  EXPECT_EQ(b->closes(), std::vector<hx::ErrorID>{hx::hx_Quit});
  EXPECT_EQ(a->mClosedEvent.GetNumberConnectedSlots(), 0);
  EXPECT_TRUE(joinedCount(0));
  ASSERT_TRUE(owner.run([&] { hub.reset(); }));  // no further closes
  EXPECT_EQ(a->closes().size(), 1u);
  EXPECT_EQ(b->closes().size(), 1u);
}

TEST_F(UrpHubTest, EveryOperationLeavesItsTrace)
{
  SmartPtr<FakeChannel> channel(new FakeChannel);
  struct Step {
    unsigned slot;
    std::function<void()> run;
  };
  sl::RPC_Server& rpc = *server.get();
  const Step steps[] = {
      {UrpHub::TRACE_INIT, [&] { hub->init(rpc); }},
      {UrpHub::TRACE_ADD, [&] { hub->add(channel); }},
      {UrpHub::TRACE_REMOVE, [&] { hub->remove(channel.get()); }},
      {UrpHub::TRACE_CLOSE_AND_REMOVE_ALL, [&] { hub->closeAndRemoveAll(hx::sl_DisconnectByUser); }},
      {UrpHub::TRACE_EXIT, [&] { hub->exit(); }},
      {UrpHub::TRACE_DESTRUCTOR, [&] { hub.reset(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.slot);
    const void* address = hub.get();
    const std::uint32_t hits = hx::debug::gControlFlow[step.slot].mHits.load();
    std::uint64_t thread = 0;
    ASSERT_TRUE(owner.run([&] {
      thread = static_cast<std::uint64_t>(pthread_self());
      step.run();
    }));
    EXPECT_GE(hx::debug::gControlFlow[step.slot].mHits.load(), hits + 1);
    EXPECT_EQ(hx::debug::gControlFlow[step.slot].mObject.load(), address);
    EXPECT_EQ(hx::debug::gControlFlow[step.slot].mThreadId.load(), thread);
  }
}

}  // namespace
