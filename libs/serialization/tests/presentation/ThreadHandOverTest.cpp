// Name resolution's requests and answers that reach an object bound to
// another thread: the call is handed over and the object's own reaction
// runs on that thread, never on the one that dispatched the message.
#include "presentation/IExternizable.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "support/MeterBench.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using sl::testing::CapturePeer;
using sl::testing::eventually;
using sl::testing::MeterBench;
using sl::testing::MeterProxy;
using sl::testing::MeterServer;
using sl::testing::xmlBody;
using S = sl::IExternizable::SubscribtionState;

// Counts the hooks of a subscription's ends and whether each ran on the
// object's own thread.
template <class Base>
class Hooked : public Base {
public:
  using Base::Base;
  void onSubscriberConnected(int) override { note(mConnected); }
  void onSubscriberDisconnected(int, hx::ErrorID) override { note(mLeft); }
  void onObjectHomeDisconnected(hx::ErrorID) override { note(mHomeLost); }

  std::atomic<int> mConnected{0};
  std::atomic<int> mLeft{0};
  std::atomic<int> mHomeLost{0};
  std::atomic<int> mElsewhere{0};

private:
  void note(std::atomic<int>& count)
  {
    if (!this->isCurrentThread()) ++mElsewhere;
    ++count;
  }
};

// Runs nothing itself: once it returns, every call queued on the thread
// before it has run.
bool drained(hx::threading::ThreadObj& thread)
{
  return hx::testsupport::runOn(thread, [] {});
}

TEST(ThreadHandOver, ASubscriptionByPathSubscribesTheHomeOnItsOwnThread)
{
  hx::testsupport::RunningThread owner("meter-owner");
  MeterBench a("A");
  MeterBench h("H");
  ASSERT_TRUE(sl::testing::join(*a.server, *h.server));
  ASSERT_TRUE(eventually([&] { return a->channelState(h->getId()) == sl::CONNECTOR_GRANTED; }));
  auto home = h.object<Hooked<MeterServer>>("meter", sl::IS_SERVER, &owner.thread);
  home->mLevel = 6;
  SmartPtr<MeterProxy> proxy = a.object<MeterProxy>("x", sl::IS_PROXY | sl::IS_CLIENT);

  ASSERT_EQ(proxy->subscribe(std::string("H/meter"), sl::LifeCycleCfg()), hx::NoError);
  ASSERT_TRUE(eventually([&] { return proxy->mCopies == 1; }));
  EXPECT_EQ(proxy->mSeen, 6);
  EXPECT_TRUE(eventually([&] { return proxy->getSubscribtionState() == (S::ROOT | S::SUBSCRIBED); }));
  EXPECT_EQ(home->mConnected, 1);
  EXPECT_EQ(home->mElsewhere, 0);
  EXPECT_EQ(home->getNumberRootSubscribers(), 1);

  home.reset();
  EXPECT_TRUE(drained(owner.thread));
}

// A peer of H reports that a call H's object made reached nothing there.
struct MissingAtPeer : ::testing::Test {
  hx::testsupport::RunningThread owner{"meter-owner"};
  MeterBench h{"H"};
  CapturePeer peer;

  void SetUp() override { ASSERT_TRUE(h.add(peer)); }
  void answer(const std::string& path, const std::string& method)
  {
    peer.inject(xmlBody("<Cmd ref=\"NameResolution\" foo=\"OnMissingDestinationResponse\">"
                        "<Val type=\"xs:string\" val=\"" + path + "\"/><Val type=\"xs:string\" val=\"\"/>"
                        "<Val type=\"xs:string\" val=\"" + method + "\"/><Val type=\"xs:int\" val=\"" +
                        std::to_string(static_cast<int>(hx::sl_UnknownObject)) + "\"/></Cmd>"),
                h->getId());
  }
};

TEST_F(MissingAtPeer, AHomeLosesTheSubscriberOnItsOwnThread)
{
  auto home = h.object<Hooked<MeterServer>>("meter", sl::IS_SERVER, &owner.thread);
  peer.inject(xmlBody("<Cmd ref=\"meter\" foo=\"SubscribeRequest\"><Val type=\"xs:boolean\" val=\"false\"/></Cmd>"),
              h->getId());
  ASSERT_TRUE(eventually([&] { return home->getNumberRootSubscribers() == 1; }));

  // Its event found no object at the peer.
  answer("H/meter", "OnLevelEvent");
  ASSERT_TRUE(eventually([&] { return home->mLeft == 1; }));
  EXPECT_EQ(home->getNumberSubscribers(), 0);
  EXPECT_EQ(home->mElsewhere, 0);

  home.reset();
  EXPECT_TRUE(drained(owner.thread));
}

TEST_F(MissingAtPeer, AClientLosesItsHomeOnItsOwnThread)
{
  auto client = h.object<Hooked<MeterProxy>>("meter", sl::IS_PROXY | sl::IS_CLIENT, &owner.thread);
  client->setSubscribtionState(S::ROOT | S::SUBSCRIBED, peer.getId(), false, hx::NoError);

  // Its request found no home at the peer.
  answer("H/meter", "UpdateSubscribeStateRequest");
  ASSERT_TRUE(eventually([&] { return client->mHomeLost == 1; }));
  EXPECT_EQ(client->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(client->getSubscribtionError(), hx::sl_UnknownObject);
  EXPECT_EQ(client->mElsewhere, 0);

  client.reset();
  EXPECT_TRUE(drained(owner.thread));
}

}  // namespace
