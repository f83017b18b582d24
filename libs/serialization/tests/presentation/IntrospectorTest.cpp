#include "presentation/IntrospectorRMI.h"

#include "presentation/CallStack.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "delegate/HoldAlive.h"
#include "support/RemoteObjects.h"
#include "support/RpcServerTesting.h"
#include "support/TimerSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using sl::RPC_Server;
using sl::SerializableObjectInfo;
using sl::presentation::IntrospectorRMI;
using sl::presentation::IntrospectorServer;
using sl::testing::CapturePeer;
using sl::testing::Widget;

using sl::testing::dropTimerThread;

std::set<std::string> keysOf(const SerializableObjectInfo& entry)
{
  std::set<std::string> keys;
  for (const auto& [key, child] : entry.mChilds) keys.insert(key);
  return keys;
}

// A server of the test thread on a driven layer timer, with a capturing
// peer that subscribes the introspection object and its root entry.
struct Browsed : ::testing::Test {
  bool timerFree = dropTimerThread();
  hx::testsupport::DrivenLayerTimer timer{16};
  CapturePeer peer;
  RPC_Server* server = RPC_Server::Create("intro", false, false, false, SmartPtr<sl::TypeRepository>(),
                                          sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
  IntrospectorServer* intro = server->getIntrospector();
  std::vector<SmartPtr<Widget>> objects;

  void SetUp() override
  {
    ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &timer);
    ASSERT_TRUE(sl::testing::join(*server, peer));
    ASSERT_TRUE(server->assignObject(&intro->mObjectRepository));
    intro->mSubscribers.Set(peer.getId(), sl::SUBSCRIBERS);
    intro->mObjectRepository.mSubscribers.Set(peer.getId(), sl::SUBSCRIBERS);
  }
  void TearDown() override
  {
    // The tick makes this thread the timer thread, so kills confirm at once.
    timer.ticks(1);
    objects.clear();
    RPC_Server::Destroy(server);
  }
  Widget* add(const std::string& name, sl::IExternizable* owner = nullptr)
  {
    SmartPtr<Widget> widget;
    {
      sl::CurrentObjectScope current(owner);
      widget = new Widget(name);
    }
    server->assignObject(widget.get());
    objects.push_back(widget);
    return widget.get();
  }
  SerializableObjectInfo& tree() { return intro->mObjectRepository; }
  std::size_t sent(const std::string& method) const { return peer.with("foo=\"" + method + "\"").size(); }
};

TEST_F(Browsed, TheFirstBrowserGetsTheTopLevelObjectsAndNeverTheIntrospectorItself)
{
  Widget* owner = add("owner");
  add("loner");
  add("kid", owner);
  timer.ticks(1);
  intro->onClientsChangingSubscribtion(true);
  EXPECT_TRUE(intro->mActive);
  EXPECT_NE(intro->mRefreshTimer, hx::time::LayerTimer::INVALID_HANDLE);
  EXPECT_EQ(keysOf(tree()), (std::set<std::string>{"NameResolution", "RpcServerBios", "loner", "owner"}));
  EXPECT_EQ(keysOf(*tree().mChilds.at("owner")), (std::set<std::string>{"kid"}));
  EXPECT_EQ(tree().mChilds.at("loner")->mTypeDescr->mName, "loner");

  intro->onClientsChangingSubscribtion(false);
  EXPECT_FALSE(intro->mActive);
  EXPECT_TRUE(tree().mChilds.empty());
  EXPECT_EQ(intro->mRefreshTimer, hx::time::LayerTimer::INVALID_HANDLE);

  add("later");
  EXPECT_TRUE(tree().mChilds.empty()) << "nobody browses: the tree stays empty";
  intro->onClientsChangingSubscribtion(true);
  EXPECT_EQ(keysOf(tree()), (std::set<std::string>{"NameResolution", "RpcServerBios", "later", "loner", "owner"}));
}

// A peer that subscribes "IntrospectorRMI" as a client root makes the
// introspection active, and the state it receives holds the tree; the last
// client root leaving, in any of its ways, makes it inactive again.
TEST_F(Browsed, AClientRootSubscriberBringsTheTreeAndItsLeavingClearsIt)
{
  add("loner");
  timer.ticks(1);
  const std::string subscribe = "<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"SubscribeRequest\">"
                                "<Val type=\"xs:boolean\" val=\"true\"/></Cmd></Msg>";
  struct Case {
    const char* how;
    std::function<void(CapturePeer&)> leave;
  };
  const Case cases[] = {
      {"no client root any more",
       [&](CapturePeer& browser) {
         browser.inject("<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"UpdateSubscribeStateRequest\">"
                        "<Val type=\"xs:boolean\" val=\"false\"/></Cmd></Msg>",
                        server->getId());
       }},
      {"unsubscribed",
       [&](CapturePeer& browser) {
         browser.inject("<Msg><Cmd ref=\"IntrospectorRMI\" foo=\"UnsubscribeRequest\">"
                        "<Val type=\"xs:int\" val=\"0\"/></Cmd></Msg>",
                        server->getId());
       }},
      {"channel closed", [&](CapturePeer& browser) { sl::SourceSinkConnector::disconnect(*server, browser); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CapturePeer browser(sl::CB_TRANSPORT_CHANNEL, "browser");
    ASSERT_TRUE(sl::testing::join(*server, browser));
    browser.inject(subscribe, server->getId());
    EXPECT_TRUE(intro->mActive);
    EXPECT_EQ(tree().mChilds.count("loner"), 1u);
    EXPECT_NE(intro->mRefreshTimer, hx::time::LayerTimer::INVALID_HANDLE);
    const auto copies = browser.with("foo=\"Copy\"");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].xml.find("loner"), std::string::npos) << copies[0].xml;
    EXPECT_EQ(browser.with("foo=\"OnSubscribeResponse\"").size(), 1u);

    c.leave(browser);
    EXPECT_FALSE(intro->mActive);
    EXPECT_TRUE(tree().mChilds.empty());
    EXPECT_EQ(intro->mRefreshTimer, hx::time::LayerTimer::INVALID_HANDLE);
  }
}

TEST_F(Browsed, WhileBrowsedTheTreeFollowsRegistrationRemovalAndRenaming)
{
  Widget* owner = add("owner");
  intro->onClientsChangingSubscribtion(true);
  peer.clear();

  add("fresh");
  EXPECT_EQ(tree().mChilds.count("fresh"), 1u);
  EXPECT_EQ(sent("AddInstance"), 1u);

  Widget* kid = add("kid", owner);
  EXPECT_EQ(tree().mChilds.count("kid"), 0u);
  EXPECT_EQ(keysOf(*tree().mChilds.at("owner")), (std::set<std::string>{"kid"}));

  EXPECT_TRUE(server->removeObject("fresh"));
  EXPECT_EQ(tree().mChilds.count("fresh"), 0u);
  EXPECT_EQ(sent("RemoveInstance"), 1u);
  EXPECT_TRUE(server->removeObject(kid));
  EXPECT_TRUE(tree().mChilds.at("owner")->mChilds.empty());

  EXPECT_TRUE(owner->setUrpPath("renamed"));
  EXPECT_EQ(tree().mChilds.count("owner"), 0u);
  EXPECT_EQ(tree().mChilds.count("renamed"), 1u);
  EXPECT_EQ(sent("RenameInstance"), 1u);

  EXPECT_FALSE(server->removeObject("nobody"));
  EXPECT_EQ(sent("RemoveInstance"), 2u);
}

TEST_F(Browsed, RegistrationsWhileTheServerIsCurrentAddNoEntry)
{
  intro->onClientsChangingSubscribtion(true);
  SmartPtr<Widget> hidden(new Widget(std::string("hidden")));
  {
    sl::CurrentObjectScope current(intro);
    ASSERT_TRUE(server->assignObject(hidden.get()));
  }
  EXPECT_TRUE(server->hasObject("hidden"));
  EXPECT_EQ(tree().mChilds.count("hidden"), 0u);
  // An entry registering itself is never described either.
  SmartPtr<SerializableObjectInfo> entry(new SerializableObjectInfo());
  ASSERT_TRUE(server->assignObject(entry.get()));
  EXPECT_EQ(tree().mChilds.count(entry->getInstanceName()), 0u);
  server->removeObject(hidden.get());
}

TEST_F(Browsed, ThePeriodRequestReachesEverySubscriberAndZeroBecomesOne)
{
  EXPECT_EQ(intro->mUpdatePeriod, 10u);
  intro->SetUpdatePeriodRequest(0);
  EXPECT_EQ(intro->mUpdatePeriod, 1u);
  const auto events = peer.with("foo=\"OnSetUpdatePeriodEvent\"");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].xml.find("val=\"1\""), std::string::npos) << events[0].xml;

  // A browsing peer's plain object stores what it is told.
  SmartPtr<IntrospectorRMI> browser(new IntrospectorRMI());
  browser->OnSetUpdatePeriodEvent(0);
  EXPECT_EQ(browser->mUpdatePeriod, 0u);
}

TEST_F(Browsed, APeriodChangeStartsTheTimerAlsoWithoutBrowsersAndTheSamePeriodChangesNothing)
{
  ASSERT_EQ(intro->mRefreshTimer, hx::time::LayerTimer::INVALID_HANDLE);
  intro->OnSetUpdatePeriodEvent(20);
  const unsigned handle = intro->mRefreshTimer;
  EXPECT_NE(handle, hx::time::LayerTimer::INVALID_HANDLE);
  EXPECT_FALSE(intro->mActive);
  timer.ticks(200);
  EXPECT_TRUE(tree().mChilds.empty());
  intro->OnSetUpdatePeriodEvent(20);
  EXPECT_EQ(intro->mRefreshTimer, handle);
  intro->OnSetUpdatePeriodEvent(30);
  EXPECT_NE(intro->mRefreshTimer, hx::time::LayerTimer::INVALID_HANDLE);
  EXPECT_NE(intro->mRefreshTimer, handle);
}

TEST_F(Browsed, RefreshTicksFollowThePeriodAndHugePeriodsNeverComeSoon)
{
  // The layer timer phases a new timer to the running tick count, so the
  // first call may come early; the spacing after it is the interval.
  struct Case {
    unsigned period;
    unsigned window;
    unsigned calls;
  };
  const Case cases[] = {{1, 60, 10}, {10, 124, 2}, {42950, 3000, 0}, {4294967295u, 3000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period);
    intro->OnSetUpdatePeriodEvent(c.period);
    const unsigned refresh = intro->mRefreshTimer;
    ASSERT_NE(refresh, hx::time::LayerTimer::INVALID_HANDLE);
    unsigned waited = 0;
    while (timer.callsOf(refresh) == 0 && waited < 50000) {
      timer.ticks(1);
      ++waited;
    }
    ASSERT_EQ(timer.callsOf(refresh), 1u);
    timer.ticks(c.window);
    EXPECT_EQ(timer.callsOf(refresh) - 1, c.calls);
  }
}

TEST(IntrospectionPeriod, IntervalsInTicksAreComputedWithoutWrapping)
{
  struct Case {
    std::uint32_t period;
    std::uint32_t resolution;
    int ticks;
  };
  const Case cases[] = {
      {1, 16000, 6},          {10, 16000, 62},      {50, 16000, 312},      {0, 16000, 1},
      {42950, 16000, 268437}, {4294967295u, 16000, INT_MAX}, {4294967295u, 4000, INT_MAX}, {1, 4000, 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IntrospectorServer::refreshTicks(c.period, c.resolution), c.ticks) << c.period << "/" << c.resolution;
}

TEST(IntrospectionRecord, MethodsPropertiesAndRole)
{
  const sl::TypeInfo* record = IntrospectorRMI::getStaticTypeInfo();
  EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationLine), "92");
  EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 4);
  ASSERT_EQ(record->mMethods.size(), 2u);
  EXPECT_EQ(record->mMethods[0]->mName, "SetUpdatePeriodRequest");
  EXPECT_EQ(record->mMethods[0]->mAttributes, sl::METHOD_REQUEST);
  EXPECT_EQ(record->mMethods[1]->mName, "OnSetUpdatePeriodEvent");
  EXPECT_EQ(record->mMethods[1]->mAttributes, sl::METHOD_EVENT);
  std::vector<std::string> names;
  for (const sl::PropertyInfo* p : record->mProperties) names.push_back(p->mName);
  EXPECT_EQ(names, (std::vector<std::string>{"mObjectRepository", "mUpdatePeriod", "IntrospectorSingletonInstanceName"}));
  EXPECT_EQ(record->mProperties[2]->mType->mTypeTraits & 768u, 768u);
  SmartPtr<IntrospectorServer> server(new IntrospectorServer());
  EXPECT_EQ(server->getTypeInfo(), record) << "a server reports the plain introspection type";
  EXPECT_EQ(server->getInstanceName(), "IntrospectorRMI");
}

TEST(IntrospectionEquals, NamesDifferObjectsMatchAndIntrospectionObjectsAreLeftOut)
{
  SmartPtr<IntrospectorServer> left(new IntrospectorServer());
  SmartPtr<IntrospectorServer> right(new IntrospectorServer());
  SmartPtr<Widget> a(new Widget(std::string("x/w")));
  SmartPtr<Widget> b(new Widget(std::string("y/w")));
  a->mValue = b->mValue = 3;
  SmartPtr<Widget> underLeft;
  SmartPtr<Widget> unrelated(new Widget(std::string("z/v")));
  {
    sl::CurrentObjectScope current(left.get());
    underLeft = new Widget(std::string("y/owned"));
  }
  unrelated->mValue = 99;
  ASSERT_TRUE(left->assignObject(a.get()));
  ASSERT_TRUE(right->assignObject(b.get()));
  ASSERT_TRUE(left->assignObject(underLeft.get()));
  ASSERT_TRUE(right->assignObject(unrelated.get()));
  EXPECT_TRUE(left->equals(*right));
  b->mValue = 4;
  EXPECT_FALSE(left->equals(*right));
  b->mValue = 3;
  SmartPtr<Widget> extra(new Widget(std::string("y/z")));
  ASSERT_TRUE(right->assignObject(extra.get()));
  EXPECT_FALSE(left->equals(*right));
  for (const char* name : {"x/w", "y/owned"}) {
    hx::smart_ptr::HoldAlive hold;
    left->removeObject(hold, name);
  }
  for (const char* name : {"y/w", "z/v", "y/z"}) {
    hx::smart_ptr::HoldAlive hold;
    right->removeObject(hold, name);
  }
}

// Renames and registrations on one thread while another thread's browser
// comes and goes: nothing waits for ever, and once a browser stays the tree
// names exactly the repository's top-level objects.
TEST(IntrospectionStress, RenamesAndRegistrationsRacingRebuildsLeaveAMatchingTree)
{
  RPC_Server::Holder holder("stress", false, false);
  IntrospectorServer* intro = holder->getIntrospector();
  CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*holder.get(), peer));
  // The browser's client-root answers as the server's dispatch runs them.
  auto browse = [&](bool clientRoot) {
    sl::ChannelScope channel(peer.getId());
    intro->UpdateSubscribeStateRequest(clientRoot);
  };
  std::vector<SmartPtr<Widget>> objects;
  std::thread changer([&] {
    for (int i = 0; i < 150; ++i) {
      SmartPtr<Widget> widget(new Widget("s" + std::to_string(i)));
      holder->assignObject(widget.get());
      widget->setUrpPath("r" + std::to_string(i));
      objects.push_back(widget);
      if (i % 5 == 4) holder->removeObject(objects[i - 2].get());
    }
  });
  std::thread browser([&] {
    for (int i = 0; i < 30; ++i) {
      browse(true);
      browse(false);
    }
    browse(true);
  });
  changer.join();
  browser.join();

  std::set<std::string> expected;
  {
    hx::threading::ReadHold lock(static_cast<const sl::ObjectRepository&>(*intro));
    for (auto entry = intro->begin(); entry != intro->end(); ++entry) {
      const sl::IExternizable* object = entry->second;
      if (object == nullptr || object->getRootObj() != nullptr || object == intro) continue;
      if (object->isOwnedByType(SerializableObjectInfo::getStaticTypeInfo()->GetCppName())) continue;
      expected.insert(entry->first);
    }
  }
  EXPECT_EQ(keysOf(intro->mObjectRepository), expected);
  EXPECT_EQ(expected.count("r149"), 1u);
  EXPECT_EQ(expected.count("s149"), 0u);
  browse(false);
  EXPECT_TRUE(intro->mObjectRepository.mChilds.empty());
  for (const SmartPtr<Widget>& w : objects) holder->removeObject(w.get());
}

}  // namespace
