// The client's batching on the driven clock: changes within one period
// travel as one request, which changes join a pending one and which replace
// it, the order of a save, clearing, and scheduling without a server.
#include "SharedPropertyTesting.h"

#include "FileTesting.h"
#include "support/RpcServerTesting.h"
#include "support/TimerSupport.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::messaging::DataFormat;
using service::messaging::SharedPropertyClientProxy;
using service::messaging::SharedPropertyRMI;
using service::messaging::SharedPropertyServer;
using service::messaging::SlotMap;
using service::messaging::testing::CallLog;
using service::messaging::testing::content;
using service::messaging::testing::joinGranted;
using service::messaging::testing::stored;
using service::messaging::testing::TestServer;
using S = sl::IExternizable::SubscribtionState;

// A client on C with a period of 200 ms, its server on S, a second client
// on N that hears the server's events; the RPC servers' timers on a driven
// clock.
struct Batching : ::testing::Test {
  sl::testing::DrivenWallClock clock;
  bool timerFree = [] {
    if (hx::time::LayerTimer::IsDynamicSingleton()) hx::time::LayerTimer::ReleaseSingleton();
    return hx::time::LayerTimer::GetSingletonPtr() == nullptr;
  }();
  hx::testsupport::DrivenLayerTimer timer{16};
  TestServer c{"C"};
  TestServer s{"S"};
  TestServer n{"N"};
  SmartPtr<SharedPropertyServer> home;
  SmartPtr<SharedPropertyClientProxy> client;
  SmartPtr<SharedPropertyClientProxy> listener;

  void SetUp() override
  {
    ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &timer);
    ASSERT_TRUE(joinGranted(*c.server, *s.server));
    ASSERT_TRUE(joinGranted(*n.server, *s.server));
    home = SmartPtr<SharedPropertyServer>(new SharedPropertyServer(std::string("props")));
    s->assignObject(home.get());
    client = SmartPtr<SharedPropertyClientProxy>(new SharedPropertyClientProxy("x", true, 200));
    client->setWorkBehaviour(sl::IS_CLIENT);
    c->assignObject(client.get());
    ASSERT_EQ(client->subscribe(std::string("S/props"), sl::LifeCycleCfg()), hx::NoError);
    listener = SmartPtr<SharedPropertyClientProxy>(new SharedPropertyClientProxy("y", true, 200));
    listener->setWorkBehaviour(sl::IS_CLIENT);
    n->assignObject(listener.get());
    ASSERT_EQ(listener->subscribe(std::string("S/props"), sl::LifeCycleCfg()), hx::NoError);
    ASSERT_EQ(client->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  }
  // Moves the clock in layer ticks, as the timer thread would.
  void run(std::int64_t ms)
  {
    for (; ms > 0; ms -= 48) {
      clock.advanceMs(48);
      timer.ticks(3);
    }
  }
};

TEST_F(Batching, ChangesWithinOnePeriodTravelAsOneRequest)
{
  CallLog atHome(*home);
  CallLog heard(*listener);
  client->setSlot("a", std::string("1"));
  const std::size_t timers = c->pendingTimers();
  // The second change finds its flush scheduled.
  client->setSlot("b", std::string("2"));
  EXPECT_TRUE(client->isSyncScheduled());
  EXPECT_EQ(c->pendingTimers(), timers);
  EXPECT_FALSE(client->hasSlot("a"));
  run(150);
  EXPECT_TRUE(atHome.slotCalls().empty());
  run(100);
  EXPECT_EQ(atHome.slotCalls(), std::vector<std::string>{"SetSlotsRequest"});
  EXPECT_EQ(heard.slotCalls(), std::vector<std::string>{"OnSetSlotsEvent"});
  EXPECT_EQ(listener->getSlotAsString("b"), stored("2"));
  EXPECT_EQ(client->getSlotAsString("a"), stored("1"));
  EXPECT_FALSE(client->isSyncScheduled());
}

TEST_F(Batching, PeriodZeroSendsEachChangeAtOnce)
{
  client->setSyncPeriod(0);
  CallLog atHome(*home);
  const std::size_t timers = c->pendingTimers();
  client->setSlot("a", std::string("1"));
  client->setSlot("b", std::string("2"));
  EXPECT_EQ(atHome.count("SetSlotsRequest"), 2u);
  EXPECT_EQ(home->getSlotAsString("b"), stored("2"));
  EXPECT_EQ(c->pendingTimers(), timers);
}

TEST_F(Batching, WhichChangesJoinAPendingOneAndWhichReplaceIt)
{
  struct Case {
    const char* what;
    std::function<void(SharedPropertyClientProxy&)> changes;
    bool holdsA;
    std::string a;
  };
  SmartPtr<SharedPropertyServer> other(new SharedPropertyServer(std::string("other")));
  other->setSlot("a", std::string("theirs"));
  other->setSlot("b", std::string("theirs"));
  const Case cases[] = {
      {"own removeSlot keeps the set",
       [](SharedPropertyClientProxy& p) {
         p.setSlot("a", std::string("mine"));
         p.removeSlot("a");
       },
       true, stored("mine")},
      {"the base's removeSlot replaces the set",
       [](SharedPropertyClientProxy& p) {
         p.setSlot("a", std::string("mine"));
         static_cast<SharedPropertyRMI&>(p).removeSlot("a");
       },
       false, ""},
      {"a set after a removal is sent alone",
       [](SharedPropertyClientProxy& p) {
         p.removeSlot("a");
         p.setSlot("a", std::string("mine"));
       },
       true, stored("mine")},
      {"addSlots keeps the pending change",
       [&](SharedPropertyClientProxy& p) {
         p.setSlot("a", std::string("mine"));
         p.addSlots(*other);
       },
       true, stored("mine")},
  };
  for (const Case& c : cases) {
    home->clearSlots();
    CallLog atHome(*home);
    c.changes(*client);
    run(250);
    EXPECT_EQ(atHome.count("SetSlotsRequest"), 1u) << c.what;
    EXPECT_EQ(home->hasSlot("a"), c.holdsA) << c.what;
    EXPECT_EQ(home->getSlotAsString("a"), c.a) << c.what;
  }
  EXPECT_EQ(home->getSlotAsString("b"), stored("theirs"));
}

TEST_F(Batching, ASaveFollowsThePendingChangesAndClearDropsThem)
{
  const service::messaging::testing::SharedFolderOption option;
  const std::string& shared = option.folder();
  CallLog atHome(*home);
  client->setSlot("a", std::string("1"));
  client->save(service::messaging::SHARED);
  EXPECT_EQ(atHome.slotCalls(), (std::vector<std::string>{"SetSlotsRequest", "saveRequest"}));
  EXPECT_EQ(client->getLastIoResult(), hx::NoError);
  EXPECT_NE(norvale::testing::readFile(shared + "/props").find("<a type=\"string\"><text>1</text></a>"),
            std::string::npos);

  atHome.clear();
  client->setSlot("b", std::string("2"));
  client->clear();
  run(300);
  EXPECT_EQ(atHome.slotCalls(), std::vector<std::string>{"ClearRequest"});
  EXPECT_FALSE(home->hasSlot("a"));
  EXPECT_FALSE(home->hasSlot("b"));
  EXPECT_FALSE(listener->hasSlot("a"));
}

TEST(BatchingWithoutServer, SchedulingFailsAndTheChangesWait)
{
  SmartPtr<SharedPropertyClientProxy> client(new SharedPropertyClientProxy("x", true, 200));
  client->setWorkBehaviour(sl::IS_CLIENT);
  client->setSubscribtionState(S::ROOT | S::SUBSCRIBED, -2, false, hx::NoError);
  client->setSlot("a", std::string("1"));
  EXPECT_EQ(client->scheduleLocalMessageEvent(200), hx::sl_ServerNotFound);
  EXPECT_EQ(client->getPendingChanges().count("a"), 1u);
  EXPECT_TRUE(client->isSyncScheduled());
  client->syncWithServer();
  EXPECT_TRUE(client->getPendingChanges().empty());
  EXPECT_FALSE(client->isSyncScheduled());
}

}  // namespace
