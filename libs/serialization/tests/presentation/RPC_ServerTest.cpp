#include "presentation/RPC_Server.h"

#include "presentation/IExternizable.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/LocalMessage.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectRepository.h"
#include "presentation/RPCServerBios.h"
#include "presentation/TypeRepository.h"
#include "delegate/HoldAlive.h"
#include "support/LogCapture.h"
#include "support/MeterBench.h"
#include "support/RemoteObjects.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using sl::AddressLabel;
using sl::RPC_Server;
using sl::testing::CapturePeer;
using sl::testing::DrivenWallClock;
using sl::testing::eventually;
using sl::testing::ServerOnThread;
using sl::testing::Widget;

bool logged(const LogCapture& log, const std::string& part) { return !log.linesWith(part).empty(); }

std::string call(const std::string& ref, const std::string& method, int value, bool isStatic = false)
{
  return "<Cmd ref=\"" + ref + "\" foo=\"" + method + "\"" + (isStatic ? " isStatic=\"true\"" : "") +
         "><Val type=\"xs:int\" val=\"" + std::to_string(value) + "\"/></Cmd>";
}

using sl::testing::messageBody;

// A widget registered on the server under `path`.
SmartPtr<Widget> widgetOn(RPC_Server* server, const std::string& path, hx::threading::ThreadObj* thread = nullptr)
{
  SmartPtr<Widget> widget(thread != nullptr ? new Widget(path, thread) : new Widget(path));
  server->assignObject(widget.get());
  return widget;
}

// A server of the test thread (no work thread) with a joined capturing peer.
struct LocalServer {
  LocalServer(const std::string& name = "srvA", bool sendPings = false)
      : server(RPC_Server::Create(name, false, sendPings, false, SmartPtr<sl::TypeRepository>(),
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}}))
  {
    joined = sl::testing::join(*server, peer);
  }
  ~LocalServer() { RPC_Server::Destroy(server); }
  // What the server answered with this method, after `body` was injected.
  std::vector<CapturePeer::Package> answers(const std::string& method)
  {
    return peer.with("foo=\"" + method + "\"");
  }
  CapturePeer peer;
  RPC_Server* server;
  bool joined = false;
};

// ---- lifetime -----------------------------------------------------------------

TEST(RpcServerLifetime, ShutDownTwiceAndTheQueriesOfAShutDownServer)
{
  RPC_Server::Destroy(nullptr);
  RPC_Server* server = RPC_Server::Create("life", true, false, false, SmartPtr<sl::TypeRepository>(), {});
  SmartPtr<RPC_Server> keep(server);
  EXPECT_TRUE(server->isConnected());
  EXPECT_TRUE(server->isRootServer());
  EXPECT_EQ(server->getNetworkAddress(), "life/");
  EXPECT_EQ(server->getName(), "life");
  EXPECT_EQ(server->channelId("nobody"), -2);
  EXPECT_EQ(server->channelState(12345), 0);
  EXPECT_EQ(server->channelName(12345), "");
  EXPECT_EQ(server->getPendingBytes(12345, 5), 0u);
  EXPECT_TRUE(server->hasObject("NameResolution"));
  EXPECT_TRUE(server->hasObject("RpcServerBios"));
  EXPECT_TRUE(server->hasObject("IntrospectorRMI"));
  server->ShutDown();
  server->ShutDown();
  EXPECT_FALSE(server->isConnected());
  EXPECT_FALSE(server->isRootServer());
  EXPECT_EQ(server->getRootRpcServerNetworkAddress(), "");
  EXPECT_EQ(server->getRootRpcServerName(), "");
  EXPECT_EQ(server->getNetworkAddress(), "");
  RPC_Server::Destroy(server);
}

TEST(RpcServerLifetime, TypeRepositoriesAreOwnOrShared)
{
  SmartPtr<sl::TypeRepository> shared(new sl::TypeRepository());
  RPC_Server::Holder own("own", false, false);
  RPC_Server::Holder a("a", shared, false, false, sl::ChannelAttributes{});
  RPC_Server::Holder b("b", shared, false, false, sl::ChannelAttributes{});
  ASSERT_TRUE(own->getTypeRepository());
  EXPECT_NE(own->getTypeRepository().get(), shared.get());
  EXPECT_EQ(a->getTypeRepository().get(), shared.get());
  EXPECT_EQ(b->getTypeRepository().get(), shared.get());
}

TEST(RpcServerLifetime, DestroyFromAnotherThreadReturnsAndFiresAfterTheShutDown)
{
  hx::testsupport::RunningThread work("work");
  hx::testsupport::Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(work.thread, release));
  RPC_Server* server = RPC_Server::Create("far", false, false, false, SmartPtr<sl::TypeRepository>(),
                                          sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", work.thread.getHandle()});
  SmartPtr<RPC_Server> keep(server);
  SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(3));
  RPC_Server::Destroy(server, done);
  // The work thread is still busy: nothing has been shut down yet.
  EXPECT_TRUE(server->isConnected());
  EXPECT_EQ(done->getTicks(), 1);
  release.open();
  EXPECT_TRUE(eventually([&] { return done->getTicks() == 0; }));
  EXPECT_FALSE(server->isConnected());
}

TEST(RpcServerLifetime, DestroyWhoseWorkThreadTakesNoCallsShutsDownHereAndFires)
{
  auto work = std::make_unique<hx::testsupport::RunningThread>("ended");
  SmartPtr<hx::threading::ThreadInfo> handle = work->thread.getHandle();
  RPC_Server* server = RPC_Server::Create("orphan", false, false, false, SmartPtr<sl::TypeRepository>(),
                                          sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", handle});
  SmartPtr<RPC_Server> keep(server);
  work->thread.FinishThread();
  SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(3));
  RPC_Server::Destroy(server, done);
  EXPECT_FALSE(server->isConnected());
  EXPECT_EQ(done->getTicks(), 0);
  keep.reset();
  work.reset();
}

TEST(RpcServerLifetime, AnOutstandingAccessDelaysShutDownUntilReleasedOrTheLimit)
{
  DrivenWallClock clock;
  LogCapture log;
  RPC_Server* server = RPC_Server::Create("held", false, false, false, SmartPtr<sl::TypeRepository>(), {});
  SmartPtr<RPC_Server> keep(server);
  hx::testsupport::Gate release;
  hx::testsupport::Gate holding;
  std::thread holder([&] {
    RPC_Server::AccessRpcServerContext access(keep);
    holding.open();
    release.wait(60000);
  });
  ASSERT_TRUE(holding.wait());
  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    server->ShutDown();
    finished = true;
  });
  // The clock moves only once the shut-down has begun and read it.
  ASSERT_TRUE(eventually([&] { return !server->isConnected(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Well inside the limit the shut-down still waits.
  clock.advanceMs(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(finished.load());
  EXPECT_FALSE(server->isConnected());
  clock.advanceMs(6000);
  EXPECT_TRUE(eventually([&] { return finished.load(); }));
  EXPECT_TRUE(logged(log, "1 outstanding access onto the rpc-server!"));
  release.open();
  holder.join();
  stopper.join();
  RPC_Server::Destroy(server);
}

TEST(RpcServerLifetime, AnAccessReleasedInTimeLetsShutDownGoOnWithoutComplaint)
{
  LogCapture log;
  RPC_Server* server = RPC_Server::Create("short", false, false, false, SmartPtr<sl::TypeRepository>(), {});
  SmartPtr<RPC_Server> keep(server);
  auto access = std::make_unique<RPC_Server::AccessRpcServerContext>(keep);
  ASSERT_TRUE(access->granted());
  std::thread stopper([&] { server->ShutDown(); });
  EXPECT_TRUE(eventually([&] { return !server->isConnected(); }));
  // Refused once the shut-down began.
  RPC_Server::AccessRpcServerContext late(keep);
  EXPECT_FALSE(late.granted());
  access.reset();
  stopper.join();
  EXPECT_FALSE(logged(log, "outstanding access"));
  RPC_Server::Destroy(server);
}

TEST(RpcServerLifetime, EqualsBothWaysFromTwoThreadsFinishes)
{
  RPC_Server::Holder a("eqA", false, false);
  RPC_Server::Holder b("eqB", false, false);
  std::atomic<int> same{0};
  std::thread one([&] {
    for (int i = 0; i < 2000; ++i) same += a->equals(*b.get()) ? 1 : 0;
  });
  std::thread two([&] {
    for (int i = 0; i < 2000; ++i) same += b->equals(*a.get()) ? 1 : 0;
  });
  one.join();
  two.join();
  EXPECT_TRUE(a->equals(*a.get()));
}

// ---- server context -----------------------------------------------------------

TEST(RpcServerContext, ReceivingHoldsOnlyUnderAReceivingEntry)
{
  RPC_Server::Holder holder("ctx", false, false);
  SmartPtr<RPC_Server> server(holder.get());
  EXPECT_FALSE(sl::SerializationContext::IsRPC_ServerReceiving());
  {
    sl::RPC_ServerContext receiving(server, false);
    EXPECT_TRUE(sl::SerializationContext::IsRPC_ServerReceiving());
    EXPECT_EQ(sl::SerializationContext::GetSerializationContext().GetCurrentRPC_Server().get(), holder.get());
    {
      sl::IExternizableAndRpcServerContext sending(server, nullptr, true);
      EXPECT_FALSE(sl::SerializationContext::IsRPC_ServerReceiving());
    }
    EXPECT_TRUE(sl::SerializationContext::IsRPC_ServerReceiving());
  }
  EXPECT_FALSE(sl::SerializationContext::IsRPC_ServerReceiving());
  EXPECT_FALSE(sl::SerializationContext::GetSerializationContext().GetCurrentRPC_Server());
}

// ---- objects on a server ------------------------------------------------------

TEST(RpcServerObjects, EventsAndResponsesCarryTheNetworkAddressRequestsDoNot)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> widget = widgetOn(s.server, "dir/obj");
  ASSERT_TRUE(widget->rpcServerIsActive());
  widget->remoteInvoke(AddressLabel(s.peer.getId()), &Widget::OnValueEvent, 5);
  widget->remoteInvoke(AddressLabel(s.peer.getId()), &Widget::SetValueRequest, 6);
  ASSERT_TRUE(eventually([&] { return !s.answers("SetValueRequest").empty(); }));
  const auto events = s.answers("OnValueEvent");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].xml.find("ref=\"srvA/dir/obj\""), std::string::npos) << events[0].xml;
  EXPECT_NE(events[0].xml.find("val=\"5\""), std::string::npos);
  EXPECT_NE(s.answers("SetValueRequest")[0].xml.find("ref=\"dir/obj\""), std::string::npos);
  // The packages carry the sending server's connector id.
  EXPECT_EQ(events[0].channel, s.server->getId());
}

TEST(RpcServerObjects, ResourcePathOnARootServerAndRenamesThroughTheServer)
{
  RPC_Server::Holder holder("r", true, false);
  SmartPtr<Widget> widget = widgetOn(holder.get(), "name");
  EXPECT_EQ(widget->getRessourcePath(), "r/name");
  EXPECT_TRUE(widget->setUrpPath("renamed"));
  EXPECT_EQ(widget->getUrpPath(), "renamed");
  EXPECT_TRUE(holder->hasObject("renamed"));
  EXPECT_FALSE(holder->hasObject("name"));
  SmartPtr<Widget> other = widgetOn(holder.get(), "taken");
  EXPECT_FALSE(widget->setUrpPath("taken"));
  EXPECT_EQ(widget->getUrpPath(), "renamed");
  EXPECT_TRUE(holder->hasObject("renamed"));
  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(holder->getIExternizableInstance(hold, "taken"), other.get());
}

TEST(RpcServerObjects, RegistrationRemovalAndCreation)
{
  RPC_Server::Holder holder("objs", false, false);
  EXPECT_FALSE(holder->removeObject("unknown"));
  // A null object names the entry "NULL".
  EXPECT_TRUE(holder->hasObject(sl::cNullObjectName));
  holder->removeObject(static_cast<sl::IExternizable*>(nullptr));
  EXPECT_FALSE(holder->hasObject(sl::cNullObjectName));

  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(holder->createRawPtr(hold, "x", "Widget", sl::IS_UNKNOWN, true, {}).first, hx::sl_WrongBehaviour);
  EXPECT_EQ(holder->createRawPtr(hold, "", "Widget", sl::IS_SERVER, true, {}).first, hx::sl_CannotResolveRoute);

  SmartPtr<Widget> widget = widgetOn(holder.get(), "w");
  const auto wrong = holder->createRawPtr(hold, "w", "FooRMI", sl::IS_SYSTEM, true, {});
  EXPECT_EQ(wrong.first, hx::sl_WrongType);
  EXPECT_EQ(wrong.second, widget.get());
  hx::ErrorID error = hx::NoError;
  EXPECT_FALSE(holder->Create(&error, "w", "FooRMI", sl::IS_SYSTEM, {}));
  EXPECT_EQ(error, hx::sl_WrongType);
  for (hx::ErrorID kept : {hx::sl_WrongState, hx::sl_InsufficientRights, hx::sl_ServerNotFound}) {
    error = hx::NoError;
    EXPECT_EQ(RPC_Server::EvualuateCreateRawResult(&error, {kept, widget.get()}).get(), widget.get());
    EXPECT_EQ(error, kept);
  }

  // Removal tells the object it left.
  EXPECT_TRUE(holder->removeObject("w"));
  EXPECT_FALSE(widget->rpcServerIsActive());

  holder->ShutDown();
  SmartPtr<Widget> late(new Widget("late"));
  EXPECT_FALSE(holder->assignObject(late.get()));
  EXPECT_FALSE(late->rpcServerIsActive());
}

TEST(RpcServerObjects, GetObjectPtrResolvesOnTheCurrentServerRelativeToTheCurrentObject)
{
  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(sl::GetObjectPtr(hold, "dir/a"), nullptr);
  RPC_Server::Holder holder("ptr", false, false);
  SmartPtr<Widget> a = widgetOn(holder.get(), "dir/a");
  SmartPtr<Widget> b = widgetOn(holder.get(), "dir/b");
  sl::RPC_ServerContext current(SmartPtr<RPC_Server>(holder.get()), false);
  EXPECT_EQ(sl::GetObjectPtr(hold, sl::cNullObjectName), nullptr);
  EXPECT_EQ(sl::GetObjectPtr(hold, "unknown"), nullptr);
  sl::CurrentObjectScope inside(a.get());
  EXPECT_EQ(sl::GetObjectPtr(hold, "b"), b.get());
}

// ---- creating and subscribing objects of peers ----------------------------------

// A and B under the root R; B holds the home "meter" (level 9), A makes
// proxies of it, also for references that name it (resolved to the client
// role). The home goes before the servers.
struct HomeBehindTheRoot {
  HomeBehindTheRoot()
  {
    a->getTypeRepository()->SetType(sl::testing::MeterProxy::getStaticTypeInfo(), sl::IS_CLIENT);
    joined = sl::testing::join(*a.server, *r.server) && sl::testing::join(*b.server, *r.server) &&
             eventually([&] {
               return a->getRootRpcServerNetworkAddress() == "R/" && b->getRootRpcServerNetworkAddress() == "R/";
             });
    home = new sl::testing::MeterServer(std::string("meter"));
    home->setWorkBehaviour(sl::IS_SERVER);
    home->mLevel = 9;
    b->assignObject(home.get());
    named = home->createWeakReference();
  }
  sl::testing::MeterBench r{"R", true};
  sl::testing::MeterBench a{"A"};
  sl::testing::MeterBench b{"B"};
  bool joined = false;
  SmartPtr<sl::testing::MeterServer> home;
  SmartPtr<sl::presentation::WeakReferenceData> named;
};

using State = sl::IExternizable::SubscribtionState;
using Made = std::pair<hx::ErrorID, sl::IExternizable*>;

TEST(RpcServerCreateAndSubscribe, AWeakReferenceGivesASubscribedProxyAndASecondSubscriptionIsRefused)
{
  HomeBehindTheRoot t;
  ASSERT_TRUE(t.joined);
  hx::smart_ptr::HoldAlive hold;
  const Made made = t.a->createAndSubscribeRawPtr(hold, t.named, {});
  EXPECT_EQ(made.first, hx::NoError);
  auto* proxy = dynamic_cast<sl::testing::MeterProxy*>(made.second);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(hold.get(), proxy);
  EXPECT_EQ(proxy->getUrpPath(), "R/B/meter");
  EXPECT_EQ(proxy->getSubscribtionState(), State::ROOT | State::SUBSCRIBED);
  EXPECT_EQ(proxy->mLevel, 9);
  t.home->announce(10);
  EXPECT_EQ(proxy->mSeen, 10);

  // The same proxy again: its subscription's refusal is the result, and the
  // object still comes with it.
  EXPECT_EQ(t.a->createAndSubscribeRawPtr(t.named, {}), (Made{hx::sl_WrongState, proxy}));
  hx::ErrorID error = hx::NoError;
  EXPECT_EQ(t.a->CreateAndSubscribe(&error, t.named, {}).get(), proxy);
  EXPECT_EQ(error, hx::sl_WrongState);
  EXPECT_EQ(proxy->getSubscribtionState(), State::ROOT | State::SUBSCRIBED);
}

TEST(RpcServerCreateAndSubscribe, CreateByWeakReferenceMakesTheProxyWithoutSubscribing)
{
  HomeBehindTheRoot t;
  ASSERT_TRUE(t.joined);
  hx::ErrorID error = hx::sl_WrongType;
  SmartPtr<sl::IExternizable> proxy = t.a->Create(&error, t.named, {});
  EXPECT_EQ(error, hx::NoError);
  ASSERT_TRUE(proxy);
  EXPECT_NE(dynamic_cast<sl::testing::MeterProxy*>(proxy.get()), nullptr);
  EXPECT_EQ(proxy->getUrpPath(), "R/B/meter");
  EXPECT_EQ(proxy->getSubscribtionState(), State::UNSUBSCRIBED);
  EXPECT_EQ(t.home->getNumberSubscribers(), 0);
  EXPECT_FALSE(t.a->Create(&error, SmartPtr<sl::presentation::WeakReferenceData>(), {}));
  EXPECT_EQ(error, hx::sl_ValueMissing);
  // The form without a holder subscribes the proxy it finds unsubscribed.
  EXPECT_EQ(t.a->createAndSubscribeRawPtr(t.named, {}), (Made{hx::NoError, proxy.get()}));
  EXPECT_EQ(proxy->getSubscribtionState(), State::ROOT | State::SUBSCRIBED);
  EXPECT_EQ(t.home->getNumberSubscribers(), 1);
}

TEST(RpcServerCreateAndSubscribe, ByNameOnlyAnObjectInItsFirstStateIsSubscribed)
{
  HomeBehindTheRoot t;
  ASSERT_TRUE(t.joined);
  hx::smart_ptr::HoldAlive hold;
  const Made made = t.a->createAndSubscribeRawPtr(hold, "R/B/meter", "Meter", sl::IS_PROXY, true, {});
  ASSERT_EQ(made.first, hx::NoError);
  auto* proxy = dynamic_cast<sl::testing::MeterProxy*>(made.second);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->getSubscribtionState(), State::ROOT | State::SUBSCRIBED);
  EXPECT_EQ(proxy->mLevel, 9);
  // Found subscribed, it is handed out as it is, without a refusal.
  hx::ErrorID error = hx::sl_WrongType;
  EXPECT_EQ(t.a->CreateAndSubscribe(&error, "R/B/meter", "Meter", sl::IS_PROXY, {}).get(), proxy);
  EXPECT_EQ(error, hx::NoError);
  // Having lost its home it is not in its first state either.
  t.home.reset();
  ASSERT_EQ(proxy->getSubscribtionState(), State::ROOT | State::UNSUBSCRIBED);
  hx::smart_ptr::HoldAlive again;
  EXPECT_EQ(t.a->createAndSubscribeRawPtr(again, "R/B/meter", "Meter", sl::IS_PROXY, true, {}),
            (Made{hx::NoError, proxy}));
  EXPECT_EQ(proxy->getSubscribtionState(), State::ROOT | State::UNSUBSCRIBED);
  EXPECT_EQ(proxy->getSubscribtionError(), hx::sl_DeleteObjectHome);
}

TEST(RpcServerCreateAndSubscribe, AHomeFoundByNameComesWithItsRefusalToSubscribe)
{
  HomeBehindTheRoot t;
  ASSERT_TRUE(t.joined);
  hx::ErrorID error = hx::NoError;
  EXPECT_EQ(t.b->CreateAndSubscribe(&error, "meter", "Meter", sl::IS_SERVER, {}).get(), t.home.get());
  EXPECT_EQ(error, hx::sl_InsufficientRights);
  EXPECT_EQ(t.home->getSubscribtionState(), State::UNSUBSCRIBED);
}

TEST(RpcServerCreateAndSubscribe, AFailedCreationSubscribesNothing)
{
  HomeBehindTheRoot t;
  ASSERT_TRUE(t.joined);
  struct Case {
    const char* name;
    sl::BehaviourTraitsConstants traits;
    hx::ErrorID error;
  };
  for (const Case& c : {Case{"", sl::IS_PROXY, hx::sl_CannotResolveRoute},
                        Case{"R/B/meter", sl::IS_UNKNOWN, hx::sl_WrongBehaviour}}) {
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(t.a->createAndSubscribeRawPtr(hold, c.name, "Meter", c.traits, true, {}), (Made{c.error, nullptr}))
        << c.name;
  }
  hx::ErrorID error = hx::NoError;
  EXPECT_FALSE(t.a->CreateAndSubscribe(&error, SmartPtr<sl::presentation::WeakReferenceData>(), {}));
  EXPECT_EQ(error, hx::sl_ValueMissing);
  EXPECT_EQ(t.a->createAndSubscribeRawPtr(SmartPtr<sl::presentation::WeakReferenceData>(), {}),
            (Made{hx::sl_ValueMissing, nullptr}));

  // A proxy asked for under a type it does not have: handed out by the raw
  // form with the error, empty from CreateAndSubscribe, and not subscribed.
  SmartPtr<sl::IExternizable> proxy = t.a->Create(&error, "R/B/meter", "Meter", sl::IS_PROXY, {});
  ASSERT_TRUE(proxy);
  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(t.a->createAndSubscribeRawPtr(hold, "R/B/meter", "Widget", sl::IS_PROXY, true, {}),
            (Made{hx::sl_WrongType, proxy.get()}));
  EXPECT_FALSE(t.a->CreateAndSubscribe(&error, "R/B/meter", "Widget", sl::IS_PROXY, {}));
  EXPECT_EQ(error, hx::sl_WrongType);
  EXPECT_EQ(proxy->getSubscribtionState(), State::UNSUBSCRIBED);
  EXPECT_EQ(t.home->getNumberSubscribers(), 0);
}

// ---- sending ------------------------------------------------------------------

TEST(RpcServerSending, NestedMessagesGoOutInTheOrderTheyBegan)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> widget = widgetOn(s.server, "nest");
  const int to = s.peer.getId();
  SmartPtr<RPC_Server> server(s.server);
  {
    AddressLabel outer(to);
    RPC_Server::CreateAndSendMessageContext first(&outer, server);
    widget->remoteInvoke(AddressLabel(to), &Widget::SetValueRequest, 2);
    {
      // An entry without label or message is skipped; its neighbours go.
      const std::uint32_t empty = server->onBeginSerialization();
      server->onEndSerialization(nullptr, empty, nullptr, nullptr);
    }
    widget->remoteInvoke(AddressLabel(to), &Widget::SetValueRequest, 3);
    outer.mPath = "nest";
    outer.mMethod = "SetValueRequest";
    sl::Message::WriteCommand command;
    command.mMessage = first.message();
    first.message()->StartWriteCommand(&command, outer);
    first.message()->WriteSignedInt(1);
    first.message()->StopWriteCommand(&command);
    EXPECT_TRUE(s.answers("SetValueRequest").empty());
  }
  const auto sent = s.answers("SetValueRequest");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].xml.find("val=\"1\""), std::string::npos);
  EXPECT_NE(sent[1].xml.find("val=\"2\""), std::string::npos);
  EXPECT_NE(sent[2].xml.find("val=\"3\""), std::string::npos);
}

TEST(RpcServerSending, NothingGoesOutOnceShutDownBegan)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> widget = widgetOn(s.server, "late");
  SmartPtr<RPC_Server> server(s.server);
  s.peer.clear();
  std::thread stopper;
  {
    AddressLabel label(s.peer.getId(), "late", "SetValueRequest", false);
    RPC_Server::CreateAndSendMessageContext context(&label, server);
    // The shut-down waits for this message's access; it begins meanwhile.
    stopper = std::thread([&] { server->ShutDown(); });
    ASSERT_TRUE(eventually([&] { return !server->isConnected(); }));
    sl::Message::WriteCommand command;
    command.mMessage = context.message();
    context.message()->StartWriteCommand(&command, label);
    context.message()->StopWriteCommand(&command);
  }
  stopper.join();
  widget->remoteInvoke(AddressLabel(s.peer.getId()), &Widget::SetValueRequest, 1);
  EXPECT_TRUE(s.answers("SetValueRequest").empty());
}

TEST(RpcServerSending, TwoThreadsKeepTheirOwnOrder)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> one = widgetOn(s.server, "one");
  SmartPtr<Widget> two = widgetOn(s.server, "two");
  auto burst = [&](Widget* w) {
    for (int i = 0; i < 200; ++i) w->remoteInvoke(AddressLabel(s.peer.getId()), &Widget::SetValueRequest, i);
  };
  std::thread a(burst, one.get());
  std::thread b(burst, two.get());
  a.join();
  b.join();
  for (const std::string ref : {"\"one\"", "\"two\""}) {
    int expected = 0;
    for (const auto& p : s.peer.with(ref)) {
      ASSERT_NE(p.xml.find("val=\"" + std::to_string(expected) + "\""), std::string::npos) << p.xml;
      ++expected;
    }
    EXPECT_EQ(expected, 200);
  }
}

// ---- dispatch -----------------------------------------------------------------

TEST(RpcServerDispatch, CommandsRunInDocumentOrderAndPrefixedReferencesReachTheObject)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  std::vector<std::string> order;
  SmartPtr<Widget> a = widgetOn(s.server, "a");
  SmartPtr<Widget> b = widgetOn(s.server, "d/b");
  SmartPtr<Widget> c = widgetOn(s.server, "c");
  a->mDuringCall = [&] { order.push_back("a"); };
  b->mDuringCall = [&] { order.push_back("b"); };
  c->mDuringCall = [&] { order.push_back("c"); };
  s.peer.inject(messageBody(call("c", "SlowCall", 1) + call("srvA/d/b", "SlowCall", 1) + call("other/a", "SlowCall", 1)),
                s.server->getId());
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(RpcServerDispatch, PingsInvokeAndReportNothing)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> a = widgetOn(s.server, "a");
  s.peer.clear();
  s.peer.inject(messageBody("<Cmd ref=\"a\" foo=\"Ping\"/><Cmd ref=\"gone\" foo=\"Ping\"/>"), s.server->getId());
  EXPECT_TRUE(a->mFailedNames.empty());
  EXPECT_EQ(a->mCalls.load(), 0);
  EXPECT_TRUE(s.peer.packages().empty());
}

TEST(RpcServerDispatch, AnInstanceMethodNamedStaticallyIsNeverInvoked)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  s.server->getTypeRepository()->SetType(Widget::getStaticTypeInfo());
  SmartPtr<Widget> a = widgetOn(s.server, "Widget");
  LogCapture log;
  s.peer.clear();
  s.peer.inject(messageBody(call("dir/Widget", "SetValueRequest", 4, true)), s.server->getId());
  EXPECT_EQ(a->mCalls.load(), 0);
  EXPECT_TRUE(logged(log, "could not find entry point for: dir/Widget::SetValueRequest"));
  const auto answers = s.answers("OnMissingDestinationResponse");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].xml.find("val=\"" + std::to_string(hx::sl_UnknownType) + "\""), std::string::npos)
      << answers[0].xml;
}

TEST(RpcServerDispatch, AMixedTwoThreadMessageRunsEachCommandOnceInOrder)
{
  hx::testsupport::RunningThread t1("obj1");
  hx::testsupport::RunningThread t2("obj2");
  LocalServer s;
  ASSERT_TRUE(s.joined);
  std::mutex lock;
  std::vector<std::string> order;
  auto note = [&](const std::string& who) {
    std::lock_guard<std::mutex> hold(lock);
    order.push_back(who);
  };
  SmartPtr<Widget> a = widgetOn(s.server, "a", &t1.thread);
  SmartPtr<Widget> b = widgetOn(s.server, "b", &t2.thread);
  SmartPtr<Widget> c = widgetOn(s.server, "c", &t1.thread);
  a->mDuringCall = [&] { note("a"); };
  b->mDuringCall = [&] { note("b"); };
  c->mDuringCall = [&] { note("c"); };
  s.peer.inject(messageBody(call("a", "SlowCall", 1) + call("b", "SlowCall", 1) + call("c", "SlowCall", 1)),
                s.server->getId());
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> hold(lock);
    return order.size() >= 3;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RpcServerDispatch, AThrowingMethodEndsItsMessageAndTheNextIsServed)
{
  ServerOnThread server("throws");
  CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*server.get(), peer));
  SmartPtr<Widget> a = widgetOn(server.get(), "a");
  a->mDuringCall = [] { throw std::runtime_error("broken"); };
  LogCapture log;
  peer.inject(messageBody(call("a", "SlowCall", 1) + call("a", "SetValueRequest", 9)), server->getId());
  EXPECT_TRUE(eventually([&] { return logged(log, "broken"); }));
  EXPECT_TRUE(logged(log, "a::SlowCall"));
  peer.inject(messageBody(call("a", "SetValueRequest", 8)), server->getId());
  EXPECT_TRUE(eventually([&] { return a->mCalls.load() == 1; }));
  EXPECT_EQ(a->mValue, 8);
}

TEST(RpcServerDispatch, MalformedBodiesLeaveTheServerServing)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> a = widgetOn(s.server, "a");
  for (const std::string bad : {"", "<Msg>", "<Msg><Cmd ref='a' foo='SetValueRequest'>", "not xml at all",
                                "<Msg><Cmd/><Cmd ref='a'/><Other/></Msg>",
                                "<Msg><Cmd ref='a' foo='SetValueRequest'><Val type='xs:string' val='x'/></Cmd></Msg>",
                                "<Msg><Cmd ref='a' foo='TwoArgs'></Cmd></Msg>"})
    s.peer.inject(bad, s.server->getId());
  s.peer.inject(messageBody(call("a", "SetValueRequest", 7)), s.server->getId());
  EXPECT_EQ(a->mValue, 7);
}

TEST(RpcServerDispatch, MessagesArrivingDuringShutDownAreDropped)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> a = widgetOn(s.server, "a");
  SmartPtr<RPC_Server> keep(s.server);
  SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
  package->mXml.write(messageBody(call("a", "SetValueRequest", 3)));
  s.server->ShutDown();
  s.server->onWriteEvent(package);
  EXPECT_EQ(a->mCalls.load(), 0);
}

// ---- missing destinations -----------------------------------------------------

TEST(RpcServerMissing, OnlyRequestsToMissingObjectsAreAnswered)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  s.peer.clear();
  s.peer.inject(messageBody(call("gone", "SetValueRequest", 1)), s.server->getId());
  const auto answers = s.answers("OnMissingDestinationResponse");
  ASSERT_EQ(answers.size(), 1u);
  const std::string& xml = answers[0].xml;
  EXPECT_NE(xml.find("val=\"srvA/gone\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("val=\"SetValueRequest\""), std::string::npos);
  EXPECT_NE(xml.find("val=\"" + std::to_string(hx::sl_UnknownObject) + "\""), std::string::npos);
  EXPECT_EQ(answers[0].channel, s.server->getId());
  s.peer.clear();
  for (const std::string method : {"OnValueEvent", "OnValueResponse", "TwoArgs", "Copy", "OnUnsubscribeEvent"})
    s.peer.inject(messageBody(call("gone", method, 1)), s.server->getId());
  EXPECT_TRUE(s.answers("OnMissingDestinationResponse").empty());
}

TEST(RpcServerMissing, AnInvokeErrorIsAnsweredWithItsCode)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> a = widgetOn(s.server, "a");
  s.peer.clear();
  s.peer.inject(messageBody(call("a", "FailingCall", 1)), s.server->getId());
  const auto answers = s.answers("OnMissingDestinationResponse");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].xml.find("val=\"" + std::to_string(hx::sl_WrongState) + "\""), std::string::npos);
}

TEST(RpcServerMissing, TheCallerReactsByReason)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> a = widgetOn(s.server, "a");
  a->setSubscribtionState(sl::IExternizable::SUBSCRIBED | sl::IExternizable::ROOT, s.peer.getId(), false,
                          hx::NoError);
  LogCapture log;
  auto answer = [&](hx::ErrorID reason) {
    s.peer.inject(messageBody("<Cmd ref=\"NameResolution\" foo=\"OnMissingDestinationResponse\">"
                       "<Val type=\"xs:string\" val=\"srvA/a\"/><Val type=\"xs:string\" val=\"\"/>"
                       "<Val type=\"xs:string\" val=\"SetValueRequest\"/><Val type=\"xs:int\" val=\"" +
                       std::to_string(reason) + "\"/></Cmd>"),
                  s.server->getId());
  };
  answer(hx::sl_UnknownMethod);
  EXPECT_EQ(a->getSubscribtionState(), sl::IExternizable::SUBSCRIBED | sl::IExternizable::ROOT);
  answer(hx::sl_TimeOut);
  EXPECT_TRUE(logged(log, "received unknown error id: sl_TimeOut"));
  EXPECT_EQ(a->getSubscribtionState(), sl::IExternizable::SUBSCRIBED | sl::IExternizable::ROOT);
  answer(hx::sl_UnknownObject);
  // It lost its home; that it subscribed by itself stays recorded.
  EXPECT_EQ(a->getSubscribtionState(), sl::IExternizable::UNSUBSCRIBED | sl::IExternizable::ROOT);
  EXPECT_EQ(a->getSubscribtionError(), hx::sl_UnknownObject);
}

// ---- timers and pings ---------------------------------------------------------

using sl::testing::dropTimerThread;

struct TimerFixture : ::testing::Test {
  DrivenWallClock clock;
  bool timerFree = dropTimerThread();
  hx::testsupport::DrivenLayerTimer timer{16};
  void SetUp() override { ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &timer); }
};

class Ticking : public Widget {
public:
  using Widget::Widget;
  void onLocalMessage(const SmartPtr<sl::LocalMessage>& message) override
  {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(message->mId);
  }
  std::vector<std::uint32_t> got()
  {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  std::mutex lock;
  std::vector<std::uint32_t> seen;
};

TEST_F(TimerFixture, DueMessagesInOrderAndOnlyWhenDue)
{
  RPC_Server::Holder holder("timers", false, false);
  SmartPtr<Ticking> object(new Ticking("t"));
  holder->assignObject(object.get());
  const std::uint64_t now = hx::time::time_ms();
  object->scheduleLocalMessageEvent(now - 5, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(1)));
  object->scheduleLocalMessageEvent(now + 100, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(2)));
  object->scheduleLocalMessageEvent(now + 100, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(3)));
  timer.ticks(3);
  EXPECT_EQ(object->got(), (std::vector<std::uint32_t>{1}));
  clock.advanceMs(100);
  timer.ticks(3);
  EXPECT_EQ(object->got(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(holder->pendingTimers(), 0u);
}

TEST_F(TimerFixture, ReleasedTimersAreNeverDelivered)
{
  RPC_Server::Holder holder("release", false, false);
  SmartPtr<Ticking> object(new Ticking("t"));
  holder->assignObject(object.get());
  for (std::uint32_t id = 1; id <= 3; ++id)
    object->scheduleLocalMessageEvent(hx::time::time_ms(), SmartPtr<sl::LocalMessage>(new sl::LocalMessage(id)));
  holder->releaseTimers(object.get());
  timer.ticks(3);
  EXPECT_TRUE(object->got().empty());
  EXPECT_EQ(holder->pendingTimers(), 0u);
}

TEST_F(TimerFixture, ADestroyedObjectLeavesNoTimerAlsoDuringTheDrain)
{
  RPC_Server::Holder holder("drain", false, false);
  SmartPtr<Ticking> object(new Ticking("t"));
  holder->assignObject(object.get());
  object->scheduleLocalMessageEvent(hx::time::time_ms() + 1000, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(1)));
  object.reset();
  EXPECT_EQ(holder->pendingTimers(), 0u);
  // During the shut-down's drain access is refused, and still the timers go.
  SmartPtr<Ticking> second(new Ticking("u"));
  holder->assignObject(second.get());
  second->scheduleLocalMessageEvent(hx::time::time_ms() + 1000, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(1)));
  SmartPtr<RPC_Server> keep(holder.get());
  auto access = std::make_unique<RPC_Server::AccessRpcServerContext>(keep);
  std::thread stopper([&] { keep->ShutDown(); });
  ASSERT_TRUE(eventually([&] { return !keep->isConnected(); }));
  second.reset();
  EXPECT_EQ(keep->pendingTimers(), 0u);
  access.reset();
  stopper.join();
}

// Records what it is given into a list that outlives it, and is slow to
// die: its destructor waits until the test lets it finish.
class SlowToDie : public Widget {
public:
  SlowToDie(std::vector<std::uint32_t>& seen, hx::testsupport::Gate& dying, hx::testsupport::Gate& finish)
      : Widget(std::string("slow")), mSeen(seen), mDying(dying), mFinish(finish)
  {
  }
  ~SlowToDie() override
  {
    mDying.open();
    mFinish.wait();
  }
  void onLocalMessage(const SmartPtr<sl::LocalMessage>& message) override { mSeen.push_back(message->mId); }

private:
  std::vector<std::uint32_t>& mSeen;
  hx::testsupport::Gate& mDying;
  hx::testsupport::Gate& mFinish;
};

TEST_F(TimerFixture, NoMessageReachesAnObjectWhoseEndRunsElsewhere)
{
  RPC_Server::Holder holder("dying", false, false);
  std::vector<std::uint32_t> seen;
  hx::testsupport::Gate dying;
  hx::testsupport::Gate finish;
  SmartPtr<SlowToDie> object(new SlowToDie(seen, dying, finish));
  holder->assignObject(object.get());
  object->scheduleLocalMessageEvent(hx::time::time_ms() - 5, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(1)));
  std::thread ender([&] { object.reset(); });
  ASSERT_TRUE(dying.wait());
  // Due now, but its object is being destroyed on the other thread.
  timer.ticks(3);
  EXPECT_EQ(holder->pendingTimers(), 0u);
  finish.open();
  ender.join();
  EXPECT_TRUE(seen.empty());
}

// Lets its server go from inside the server's tick. The destruction runs on
// the server's work thread and waits there for the kill of the server's
// timer, which the timer thread (the test's, inside this tick) confirms only
// after the tick: the kill times out and the shut-down goes on meanwhile.
class EndsItsServer : public Widget {
public:
  using Widget::Widget;
  void onLocalMessage(const SmartPtr<sl::LocalMessage>& message) override
  {
    ++mSeen;
    if (message->mId != 1 || mServer == nullptr) return;
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(4));
    RPC_Server::Destroy(std::exchange(mServer, nullptr), done);
    mDestroyed = eventually([&] { return done->getTicks() == 0; });
  }
  RPC_Server* mServer = nullptr;
  bool mDestroyed = false;
  int mSeen = 0;
};

TEST_F(TimerFixture, AServerLetGoInsideItsOwnTickStaysWholeUntilTheTickEnds)
{
  hx::testsupport::RunningThread work("work");
  RPC_Server* server =
      RPC_Server::Create("ending", false, false, false, SmartPtr<sl::TypeRepository>(),
                         sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, work.thread.getHandle()});
  SmartPtr<EndsItsServer> object(new EndsItsServer("ender"));
  server->assignObject(object.get());
  object->mServer = server;
  // Two due: after the first has let the server go, the tick looks for the
  // next one in the server's timers.
  object->scheduleLocalMessageEvent(hx::time::time_ms() - 5, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(1)));
  object->scheduleLocalMessageEvent(hx::time::time_ms() - 5, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(2)));
  timer.ticks(3);
  EXPECT_TRUE(object->mDestroyed);
  // The shut-down took the object out, and its second message with it.
  EXPECT_EQ(object->mSeen, 1);
  // The timer of the server that is gone is never called again.
  timer.ticks(6);
  EXPECT_EQ(object->mSeen, 1);
}

TEST_F(TimerFixture, PingsEvery2500msReachTransportPeersOnly)
{
  // The clock moves by one layer tick per tick, as it does under the timer
  // thread; the server ticks every third of them.
  constexpr unsigned cLayerTickMs = 16;
  constexpr std::uint64_t cServerTickMs = 48;
  CapturePeer transport(sl::CB_TRANSPORT_CHANNEL, "transport");
  CapturePeer rpcPeer(sl::CB_RPC_SERVER, "rpc-peer");
  const std::uint64_t start = hx::time::time_ms();
  RPC_Server* pinging = RPC_Server::Create("pinger", false, true, false, SmartPtr<sl::TypeRepository>(), {});
  RPC_Server* quiet = RPC_Server::Create("quiet", false, false, false, SmartPtr<sl::TypeRepository>(), {});
  ASSERT_TRUE(sl::testing::join(*pinging, transport));
  ASSERT_TRUE(sl::testing::join(*quiet, transport));
  ASSERT_TRUE(sl::testing::join(*pinging, rpcPeer));
  auto pings = [&] { return transport.with("foo=\"Ping\"").size(); };
  std::vector<std::uint64_t> sentAt;  // ms after the servers were made
  for (unsigned tick = 0; tick < 6000 / cLayerTickMs; ++tick) {
    clock.advanceMs(cLayerTickMs);
    timer.ticks(1);
    while (pings() > sentAt.size()) sentAt.push_back(hx::time::time_ms() - start);
  }
  // 6 s: one ping at the first server tick at or after 2.5 s, the next 2.5 s
  // after that one, from the pinging server only.
  ASSERT_EQ(sentAt.size(), 2u);
  EXPECT_GE(sentAt[0], 2500u);
  EXPECT_LT(sentAt[0], 2500u + cServerTickMs);
  EXPECT_GE(sentAt[1] - sentAt[0], 2500u);
  EXPECT_LT(sentAt[1] - sentAt[0], 2500u + cServerTickMs);
  for (const auto& p : transport.with("foo=\"Ping\"")) EXPECT_EQ(p.channel, pinging->getId());
  EXPECT_TRUE(rpcPeer.with("foo=\"Ping\"").empty());
  RPC_Server::Destroy(pinging);
  RPC_Server::Destroy(quiet);
}

// ---- built-in object ----------------------------------------------------------

TEST(RpcServerBios, NamingPrefixAndQueriesAnswerTheCaller)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  s.server->getTypeRepository()->SetType(Widget::getStaticTypeInfo());
  s.peer.clear();
  s.peer.inject(messageBody("<Cmd ref=\"RpcServerBios\" foo=\"RequestNamingPrefix\"/>"), s.server->getId());
  const auto prefix = s.answers("ResponseNamingPrefix");
  ASSERT_EQ(prefix.size(), 1u);
  EXPECT_NE(prefix[0].xml.find("ref=\"srvA/RpcServerBios\""), std::string::npos) << prefix[0].xml;
  EXPECT_NE(prefix[0].xml.find("val=\"c" + std::to_string(s.peer.getId()) + "\""), std::string::npos);

  auto ask = [&](const std::string& method, const std::string& what) {
    s.peer.clear();
    s.peer.inject(messageBody("<Cmd ref=\"RpcServerBios\" foo=\"" + method + "\"><Val type=\"xs:string\" val=\"" + what +
                       "\"/></Cmd>"),
                  s.server->getId());
    const auto answers = s.peer.with("foo=\"Response");
    return answers.empty() ? std::string() : answers[0].xml;
  };
  EXPECT_NE(ask("RequestHasInstance", "NULL").find("val=\"unknown object\"/>\n\t\t<Val type=\"xs:boolean\" val=\"true\""),
            std::string::npos);
  EXPECT_NE(ask("RequestHasInstance", "absent").find("val=\"unknown object\"/>\n\t\t<Val type=\"xs:boolean\" val=\"false\""),
            std::string::npos);
  EXPECT_NE(ask("RequestHasType", sl::testing::Widget::getStaticTypeInfo()->GetXmlName_c_str()).find("val=\"true\""),
            std::string::npos);
  EXPECT_NE(ask("RequestHasType", "NoSuchType").find("val=\"false\""), std::string::npos);

  // Called locally the prefix request does nothing.
  s.peer.clear();
  s.server->getServerBios()->RequestNamingPrefix();
  EXPECT_TRUE(s.peer.packages().empty());
  // A received ping changes nothing on the object.
  s.peer.inject(messageBody("<Cmd ref=\"RpcServerBios\" foo=\"Ping\"/>"), s.server->getId());
  EXPECT_FALSE(s.server->getServerBios()->mTiremApplicationInitReady);
}

TEST(RpcServerBios, Write2LogByLevel)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  const std::string prefix = "c" + std::to_string(s.peer.getId()) + ":";
  struct Case {
    int level;
    int lineLevel;  // -1: nothing written
    std::string text;
  };
  const Case cases[] = {
      {0, hx::LogException, " : " + prefix + "t0"},
      {1, hx::LogError, " : " + prefix + "t1"},
      {2, hx::LogError, " : (unknown log id 2): " + prefix + "t2"},
      {4, hx::LogProfile, " : " + prefix + "t4"},
      {8, -1, "t8"},
      {16, hx::LogError, " : (unknown log id 16): " + prefix + "t16"},
      {32, -1, "t32"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const std::string text = "t" + std::to_string(c.level);
    s.peer.inject(messageBody("<Cmd ref=\"RpcServerBios\" foo=\"Write2Log\"><Val type=\"xs:int\" val=\"" +
                       std::to_string(c.level) + "\"/><Val type=\"xs:string\" val=\"" + text + "\"/></Cmd>"),
                  s.server->getId());
    const auto lines = log.linesWith(prefix + text);
    if (c.lineLevel < 0) {
      EXPECT_TRUE(lines.empty()) << c.level;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.level;
    EXPECT_EQ(lines[0].level, c.lineLevel) << c.level;
    EXPECT_NE(lines[0].text.find(c.text), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("RPCServerBios"), std::string::npos) << lines[0].text;
  }
}

TEST(RpcServerBios, Write2LogEscapesLineBreaks)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  LogCapture log;
  s.peer.inject(messageBody("<Cmd ref=\"RpcServerBios\" foo=\"Write2Log\"><Val type=\"xs:int\" val=\"4\"/>"
                     "<Val type=\"xs:string\" val=\"first&#13;&#10;forged line\"/></Cmd>"),
                s.server->getId());
  const auto lines = log.linesWith("forged line");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("first\\r\\nforged line"), std::string::npos) << lines[0].text;
  std::string line = lines[0].text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  EXPECT_EQ(sl::RPCServerBios::escapeControls(std::string("a\x01\\b")), "a\\x01\\\\b");
}


// ---- life cycle ---------------------------------------------------------------

TEST(RpcServerLifeCycle, ChannelSignalsFollowTheServer)
{
  RPC_Server::Holder holder("signals", false, false);
  SmartPtr<Widget> widget(new Widget("w"));
  widget->subscribeChannelEvents(true);
  EXPECT_EQ(widget->getChannelEventsState(), 0x10000u);
  holder->assignObject(widget.get());
  EXPECT_EQ(widget->getChannelEventsState() & 0xFFFFu, 1u);
  holder->removeObject("w");
  EXPECT_EQ(widget->getChannelEventsState(), 0x10000u);
  holder->assignObject(widget.get());
  EXPECT_EQ(widget->getChannelEventsState() & 0xFFFFu, 1u);
}

TEST(RpcServerLifeCycle, LosingTheHomeChannelOrASubscriberChannel)
{
  auto s = std::make_unique<LocalServer>("cycle");
  ASSERT_TRUE(s->joined);
  CapturePeer other(sl::CB_TRANSPORT_CHANNEL, "other");
  ASSERT_TRUE(sl::testing::join(*s->server, other));
  SmartPtr<Widget> client = widgetOn(s->server, "client");
  SmartPtr<Widget> home = widgetOn(s->server, "home");
  client->subscribeChannelEvents(true);
  home->subscribeChannelEvents(true);
  client->setSubscribtionState(sl::IExternizable::SUBSCRIBED, s->peer.getId(), false, hx::NoError);
  home->mSubscribers.Set(other.getId(), sl::SUBSCRIBERS);
  home->mSubscribers.Set(other.getId(), sl::ROOT_SUBSCRIBERS);
  sl::SourceSinkConnector::disconnect(*s->server, s->peer);
  EXPECT_EQ(client->getSubscribtionState(), sl::IExternizable::UNSUBSCRIBED);
  EXPECT_EQ(client->getSubscribtionError(), hx::sl_ConnectionClosed);
  EXPECT_EQ(home->getNumberSubscribers(), 1);
  sl::SourceSinkConnector::disconnect(*s->server, other);
  EXPECT_EQ(home->getNumberSubscribers(), 0);
}

// Subscribers on a channel of the first word of columns and on one past it,
// in every role; a channel going clears its own column only, one outside
// the matrix nothing, and the object's removal from its server all.
TEST(RpcServerLifeCycle, ALeavingChannelClearsItsOwnColumnOnly)
{
  constexpr int low = 3;
  constexpr int high = 70;
  const struct {
    const char* what;
    int leaving;
    bool lowStays;
    bool highStays;
  } cases[] = {
      {"the high channel", high, true, false},
      {"the low channel", low, false, true},
      {"a channel between them", 40, true, true},
      {"a channel beyond the matrix", 4000, true, true},
      {"the server lets go of the object", -3, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer s;
    ASSERT_TRUE(s.joined);
    SmartPtr<Widget> widget = widgetOn(s.server, "w");
    for (int channel : {low, high})
      for (int row = 0; row < sl::SubscribtionStateMatrix::cRows; ++row)
        widget->mSubscribers.Set(channel, static_cast<sl::PropertyKey>(row));
    if (c.leaving == -3)
      s.server->removeObject("w");
    else
      widget->onRemovedSinkConnector(c.leaving);
    for (int row = 0; row < sl::SubscribtionStateMatrix::cRows; ++row) {
      EXPECT_EQ(widget->mSubscribers.isSet(low, static_cast<sl::PropertyKey>(row)), c.lowStays) << row;
      EXPECT_EQ(widget->mSubscribers.isSet(high, static_cast<sl::PropertyKey>(row)), c.highStays) << row;
    }
    EXPECT_EQ(widget->getNumberSubscribers(), int{c.lowStays} + int{c.highStays});
  }
}

TEST(RpcServerLifeCycle, DestructionTellsHomeAndSubscribers)
{
  LocalServer s("srvA");
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> widget = widgetOn(s.server, "dying");
  const int peer = s.peer.getId();
  widget->setSubscribtionState(sl::IExternizable::SUBSCRIBED | sl::IExternizable::ROOT, peer, false, hx::NoError);
  widget->mSubscribers.Set(peer, sl::SUBSCRIBERS);
  widget->mSubscribers.Set(peer, sl::ROOT_SUBSCRIBERS);
  s.peer.clear();
  widget.reset();
  const std::string code = "val=\"" + std::to_string(hx::sl_DeleteObjectHome) + "\"";
  const auto told = s.answers("OnUnsubscribeEvent");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].xml.find("ref=\"srvA/dying\""), std::string::npos) << told[0].xml;
  EXPECT_NE(told[0].xml.find(code), std::string::npos);
  const auto home = s.answers("UnsubscribeRequest");
  ASSERT_EQ(home.size(), 1u);
  EXPECT_NE(home[0].xml.find(code), std::string::npos);
  EXPECT_FALSE(s.server->hasObject("dying"));
}

TEST(RpcServerLifeCycle, ASubscriberLeavesWithUnsubscribeRequest)
{
  LocalServer s;
  ASSERT_TRUE(s.joined);
  SmartPtr<Widget> widget = widgetOn(s.server, "home");
  widget->mSubscribers.Set(s.peer.getId(), sl::SUBSCRIBERS);
  widget->mSubscribers.Set(s.peer.getId(), sl::ROOT_SUBSCRIBERS);
  s.peer.inject(messageBody("<Cmd ref=\"home\" foo=\"UnsubscribeRequest\"><Val type=\"xs:int\" val=\"5\"/></Cmd>"),
                s.server->getId());
  EXPECT_EQ(widget->getNumberSubscribers(), 0);
  EXPECT_EQ(widget->getNumberRootSubscribers(), 0);
}

}  // namespace
