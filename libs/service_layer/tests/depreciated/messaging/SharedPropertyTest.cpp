// The roles of a shared property on servers joined in one process: a change
// travels client -> proxy -> server as one transaction, errors and stray
// answers, clearing, the owner channel, reading slots, and the restoring of
// a persisted configuration.
#include "SharedPropertyTesting.h"

#include "LogCapture.h"
#include "recording/RecordingStreamSourceHelperRMI.h"
#include "presentation/AddressLabel.h"
#include "presentation/IPersistable.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service::messaging::testing {

// A server that refuses every change with sl_WrongState.
class RefusingServer : public SharedPropertyServer {
  SL_EXTERNIZABLE_CLASS(RefusingServer)

public:
  using SlBaseClass = SharedPropertyServer;
  explicit RefusingServer(const std::string& name) : SharedPropertyServer(name) {}
  static void reflectClass(sl::ClassRecipe<RefusingServer>&) {}
  void SetSlotsRequest(unsigned int transactionId, const SlotMap&) override
  {
    const int channel = sl::SerializationContext::GetSerializationContext().GetCurrentChannel();
    remoteInvoke(sl::AddressLabel(channel), &SharedPropertyRMI::OnSetSlotResponse, transactionId, hx::sl_WrongState);
  }
};

}  // namespace service::messaging::testing

namespace {

using norvale::testing::LogCapture;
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
using sl::testing::CapturePeer;
using S = sl::IExternizable::SubscribtionState;

SmartPtr<SharedPropertyClientProxy> clientOn(TestServer& at, const std::string& name, unsigned periodMs = 0,
                                             bool stayAlive = true)
{
  SmartPtr<SharedPropertyClientProxy> client(new SharedPropertyClientProxy(name, stayAlive, periodMs));
  client->setWorkBehaviour(sl::IS_CLIENT);
  at->assignObject(client.get());
  return client;
}

// Client on C, proxy on P (made by P when the client subscribes through it),
// server on S, and a second client on N beside S.
struct Chain {
  template <class Server = SharedPropertyServer>
  void build()
  {
    joined = joinGranted(*c.server, *p.server) && joinGranted(*p.server, *s.server) &&
             joinGranted(*n.server, *s.server);
    home = SmartPtr<SharedPropertyServer>(new Server(std::string("props")));
    s->assignObject(home.get());
    client = clientOn(c, "x");
    subscribed = client->subscribe(std::string("P/S/props"), sl::LifeCycleCfg()) == hx::NoError &&
                 client->getSubscribtionState() == (S::ROOT | S::SUBSCRIBED);
    hx::smart_ptr::HoldAlive hold;
    relay = dynamic_cast<SharedPropertyClientProxy*>(p->getIExternizableInstance(hold, "S/props"));
    neighbour = clientOn(n, "y");
    subscribed = subscribed && relay && neighbour->subscribe(std::string("S/props"), sl::LifeCycleCfg()) == hx::NoError;
  }
  TestServer c{"C"};
  TestServer p{"P"};
  TestServer s{"S"};
  TestServer n{"N"};
  SmartPtr<SharedPropertyServer> home;
  SmartPtr<SharedPropertyClientProxy> client;
  SmartPtr<SharedPropertyClientProxy> relay;
  SmartPtr<SharedPropertyClientProxy> neighbour;
  bool joined = false;
  bool subscribed = false;
};

TEST(SharedProperty, AChangeTravelsAsOneTransactionAndNoEndHearsItsOwnEvent)
{
  Chain ch;
  ch.build();
  ASSERT_TRUE(ch.joined);
  ASSERT_TRUE(ch.subscribed);
  ASSERT_EQ(ch.relay->getWorkBehaviour(), sl::IS_PROXY);
  CallLog atClient(*ch.client);
  CallLog atRelay(*ch.relay);
  CallLog atHome(*ch.home);
  CallLog atNeighbour(*ch.neighbour);

  ch.client->setSlot("k", std::string("v"));
  EXPECT_EQ(atHome.slotCalls(), (std::vector<std::string>{"SetSlotsRequest"}));
  // (The response arrives while the request is still being handled.)
  EXPECT_EQ(atRelay.count("SetSlotsRequest"), 1u);
  EXPECT_EQ(atRelay.count("OnSetSlotResponse"), 1u);
  EXPECT_EQ(atRelay.count("OnSetSlotsEvent"), 0u);
  EXPECT_EQ(atClient.slotCalls(), (std::vector<std::string>{"OnSetSlotResponse"}));
  EXPECT_EQ(atNeighbour.slotCalls(), (std::vector<std::string>{"OnSetSlotsEvent"}));
  for (const SharedPropertyRMI* end : {static_cast<SharedPropertyRMI*>(ch.client.get()),
                                       static_cast<SharedPropertyRMI*>(ch.relay.get()),
                                       static_cast<SharedPropertyRMI*>(ch.home.get()),
                                       static_cast<SharedPropertyRMI*>(ch.neighbour.get())})
    EXPECT_EQ(end->getSlotAsString("k"), stored("v"));
  EXPECT_EQ(ch.client->pendingRequestCount(), 0u);
  EXPECT_EQ(ch.relay->pendingRequestCount(), 0u);

  // A change at the server itself reaches every end as an event.
  atClient.clear();
  atRelay.clear();
  ch.home->setSlot("h", std::string("w"));
  EXPECT_EQ(atRelay.slotCalls(), (std::vector<std::string>{"OnSetSlotsEvent"}));
  EXPECT_EQ(atClient.slotCalls(), (std::vector<std::string>{"OnSetSlotsEvent"}));
  EXPECT_EQ(ch.client->getSlotAsString("h"), stored("w"));

  // One map that sets a slot and removes another, in one step; a removal of
  // a slot nobody has travels and is ignored.
  atNeighbour.clear();
  SlotMap changes;
  changes["k"] = content(DataFormat::EMPTY, "");
  changes["n"] = content(DataFormat::STRING, "new");
  changes["none"] = content(DataFormat::EMPTY, "");
  ch.client->addSlots(changes);
  EXPECT_EQ(atNeighbour.slotCalls(), (std::vector<std::string>{"OnSetSlotsEvent"}));
  for (const SharedPropertyRMI* end : {static_cast<SharedPropertyRMI*>(ch.client.get()),
                                       static_cast<SharedPropertyRMI*>(ch.home.get()),
                                       static_cast<SharedPropertyRMI*>(ch.neighbour.get())}) {
    EXPECT_FALSE(end->hasSlot("k"));
    EXPECT_FALSE(end->hasSlot("none"));
    EXPECT_EQ(end->getSlotAsString("n"), "new");
  }
}

TEST(SharedProperty, TheClientHoldsItsChangeOnlyOnceTheResponseArrives)
{
  TestServer c("C");
  CapturePeer home(sl::CB_TRANSPORT_CHANNEL, "home");
  ASSERT_TRUE(sl::testing::join(*c.server, home));
  SmartPtr<SharedPropertyClientProxy> client = clientOn(c, "x");
  client->setSubscribtionState(S::ROOT | S::SUBSCRIBED, home.getId(), false, hx::NoError);
  home.clear();
  client->setSlot("k", std::string("v"));
  const auto sent = home.with("foo=\"SetSlotsRequest\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(client->hasSlot("k"));
  const std::string& xml = sent[0].xml;
  const std::size_t at = xml.find("val=\"", xml.find("foo=\"SetSlotsRequest\"")) + 5;
  const std::string id = xml.substr(at, xml.find('"', at) - at);
  home.inject("<Msg><Cmd ref=\"C/x\" foo=\"OnSetSlotResponse\"><Val type=\"xs:int\" val=\"" + id +
                  "\"/><Val type=\"xs:int\" val=\"0\"/></Cmd></Msg>",
              c->getId());
  EXPECT_TRUE(client->hasSlot("k"));
  EXPECT_EQ(client->getSlotAsString("k"), stored("v"));
}

TEST(SharedProperty, AProxyWithAnErrorResponseAppliesTheChangeSendsNoEventAndPassesTheErrorOn)
{
  Chain ch;
  ch.build<service::messaging::testing::RefusingServer>();
  ASSERT_TRUE(ch.joined);
  ASSERT_TRUE(ch.subscribed);
  // Another subscriber of the proxy, beside the client.
  TestServer q("Q");
  ASSERT_TRUE(joinGranted(*q.server, *ch.p.server));
  SmartPtr<SharedPropertyClientProxy> beside = clientOn(q, "z");
  ASSERT_EQ(beside->subscribe(std::string("P/S/props"), sl::LifeCycleCfg()), hx::NoError);
  ASSERT_EQ(ch.relay->getNumberSubscribers(), 2);
  CallLog atBeside(*beside);
  CallLog atClient(*ch.client);
  ch.client->setSlot("k", std::string("v"));
  EXPECT_TRUE(ch.relay->hasSlot("k"));
  EXPECT_TRUE(ch.client->hasSlot("k"));
  EXPECT_FALSE(ch.home->hasSlot("k"));
  EXPECT_EQ(atBeside.slotCalls(), std::vector<std::string>{});
  EXPECT_EQ(atClient.slotCalls(), (std::vector<std::string>{"OnSetSlotResponse"}));
}

TEST(SharedProperty, StrayResponsesAreLoggedExceptTheAllOnesSetResponse)
{
  TestServer c("C");
  SmartPtr<SharedPropertyClientProxy> client = clientOn(c, "x");
  LogCapture log;
  client->OnSetSlotResponse(SharedPropertyRMI::cNoTransaction, hx::NoError);
  EXPECT_TRUE(log.linesWith("transactionId").empty());
  client->OnSetSlotResponse(4711, hx::NoError);
  EXPECT_EQ(log.linesWith("received an unregistered  transactionId: 4711").size(), 1u);
  client->onIoResponse(4712, hx::hx_CouldNotOpenFile);
  EXPECT_EQ(log.linesWith("received an unregistered  transactionId: 4712").size(), 1u);
  EXPECT_EQ(client->getLastIoResult(), hx::hx_CouldNotOpenFile);
  EXPECT_FALSE(client->hasSlot("k"));
}

// A server with a capturing peer subscribed to it.
struct Watched {
  Watched()
  {
    joined = sl::testing::join(*s.server, peer);
    home = SmartPtr<SharedPropertyServer>(new SharedPropertyServer(std::string("props")));
    s->assignObject(home.get());
    subscribe(peer);
  }
  void subscribe(CapturePeer& who)
  {
    who.inject("<Msg><Cmd ref=\"props\" foo=\"SubscribeRequest\"><Val type=\"xs:boolean\" val=\"true\"/></Cmd></Msg>",
               s->getId());
  }
  TestServer s{"S"};
  CapturePeer peer;
  SmartPtr<SharedPropertyServer> home;
  bool joined = false;
};

TEST(SharedProperty, ClearingAnEmptyServerSendsNothing)
{
  Watched w;
  ASSERT_TRUE(w.joined);
  ASSERT_EQ(w.home->getNumberSubscribers(), 1);
  w.peer.clear();
  w.home->ClearRequest();
  EXPECT_TRUE(w.peer.with("OnClearEvent").empty());
  w.home->setSlot("a", std::string("1"));
  w.home->ClearRequest();
  EXPECT_EQ(w.peer.with("OnClearEvent").size(), 1u);
  EXPECT_FALSE(w.home->hasSlot("a"));

  // A plain client does nothing with it.
  TestServer c("C");
  SmartPtr<SharedPropertyClientProxy> client = clientOn(c, "x");
  client->insertSlots(SlotMap{{"b", content(DataFormat::STRING, "2")}});
  client->ClearRequest();
  EXPECT_TRUE(client->hasSlot("b"));
}

struct OwnerWatch : hx::delegate::CallBack {
  ~OwnerWatch() override { disconnect_all(); }
  void on(const sl::RPC_Server* server, SharedPropertyRMI* object, int channel, hx::ErrorID)
  {
    calls.push_back({server, object, channel});
  }
  struct Call {
    const sl::RPC_Server* server;
    SharedPropertyRMI* object;
    int channel;
  };
  std::vector<Call> calls;
};

TEST(SharedProperty, TheOwnerLeavingWithoutStayAliveDisconnectsTheOthers)
{
  Watched w;
  ASSERT_TRUE(w.joined);
  CapturePeer owner(sl::CB_TRANSPORT_CHANNEL, "owner");
  ASSERT_TRUE(sl::testing::join(*w.s.server, owner));
  w.subscribe(owner);
  ASSERT_EQ(w.home->getNumberSubscribers(), 2);
  w.peer.clear();
  owner.clear();
  owner.inject("<Msg><Cmd ref=\"props\" foo=\"configureLifeTimeRequest\"><Val type=\"xs:boolean\" val=\"false\"/></Cmd></Msg>",
               w.s->getId());
  EXPECT_FALSE(w.home->isStayingAliveAfterDisconnect());
  EXPECT_EQ(w.home->getOwnerChannel(), owner.getId());
  EXPECT_EQ(w.peer.with("onConfigureLifeTimeEvent").size(), 1u);
  EXPECT_TRUE(owner.with("onConfigureLifeTimeEvent").empty());

  OwnerWatch watch;
  SharedPropertyRMI::gSusbcribtionChanged.connect(&watch, &OwnerWatch::on);
  sl::SourceSinkConnector::disconnect(*w.s.server, owner);
  ASSERT_EQ(watch.calls.size(), 1u);
  EXPECT_EQ(watch.calls[0].server, w.s.server);
  EXPECT_EQ(watch.calls[0].object, w.home.get());
  EXPECT_EQ(watch.calls[0].channel, owner.getId());
  EXPECT_EQ(w.home->getNumberSubscribers(), 0);
  EXPECT_EQ(w.peer.with("OnUnsubscribeEvent").size(), 1u);
}

TEST(SharedProperty, AServerIsRecordedLikeAnySubscriberWouldSeeIt)
{
  Watched w;
  ASSERT_TRUE(w.joined);
  CapturePeer recorder(sl::CB_TRANSPORT_CHANNEL, "recorder");
  ASSERT_TRUE(sl::testing::join(*w.s.server, recorder));
  w.home->setSlot("a", std::string("1"));
  service::recording::RecordingStreamSourceLCI* source = nullptr;
  ASSERT_EQ(service::recording::RecordingStreamSourceHelperRMI::obtain(*w.home, source), hx::NoError);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->isStreamAvailable());
  recorder.clear();
  source->start(recorder.getId());
  w.home->setSlot("b", std::string("2"));
  ASSERT_EQ(recorder.with("foo=\"Copy\"").size(), 1u);
  EXPECT_EQ(recorder.with("foo=\"OnSetSlotsEvent\"").size(), 1u);
  EXPECT_TRUE(source->isRecording(recorder.getId()));

  // An unsubscribed client has nothing to deliver.
  TestServer c("C");
  SmartPtr<SharedPropertyClientProxy> client = clientOn(c, "x");
  ASSERT_EQ(service::recording::RecordingStreamSourceHelperRMI::obtain(*client, source), hx::NoError);
  EXPECT_FALSE(source->isStreamAvailable());
}

TEST(SharedProperty, TheSameLifeTimeAgainSendsNothingButTakesTheCallerAsOwner)
{
  Watched w;
  ASSERT_TRUE(w.joined);
  w.peer.clear();
  w.peer.inject("<Msg><Cmd ref=\"props\" foo=\"configureLifeTimeRequest\"><Val type=\"xs:boolean\" val=\"true\"/></Cmd></Msg>",
                w.s->getId());
  EXPECT_TRUE(w.home->isStayingAliveAfterDisconnect());
  EXPECT_EQ(w.home->getOwnerChannel(), -2);
  EXPECT_TRUE(w.peer.with("LifeTime").empty());
}

TEST(SharedProperty, AClientThatKeepsNothingAliveMakesItsChannelTheOwner)
{
  TestServer s("S");
  TestServer c("C");
  ASSERT_TRUE(joinGranted(*c.server, *s.server));
  SmartPtr<SharedPropertyServer> home(new SharedPropertyServer(std::string("props")));
  s->assignObject(home.get());
  SmartPtr<SharedPropertyClientProxy> client = clientOn(c, "x", 0, false);
  ASSERT_EQ(client->subscribe(std::string("S/props"), sl::LifeCycleCfg()), hx::NoError);
  EXPECT_FALSE(home->isStayingAliveAfterDisconnect());
  EXPECT_EQ(home->getOwnerChannel(), c->getId());
}

TEST(SharedProperty, SlotsReadAsTextAndAsObjects)
{
  TestServer s("S");
  SmartPtr<SharedPropertyServer> home(new SharedPropertyServer(std::string("props")));
  s->assignObject(home.get());
  home->setSlot("s", std::string("abc"));
  EXPECT_EQ(home->getSlotAsString("s"), std::string("abc\0", 4));
  EXPECT_EQ(home->getSlotContentType("s"), DataFormat::STRING);
  EXPECT_EQ(home->getSlotContentType("absent"), DataFormat::EMPTY);
  EXPECT_EQ(home->getSlotAsString("absent"), "");
  sl::ObjectCfg value;
  value.mUrpName = "untouched";
  EXPECT_FALSE(home->getSlot("s", &value));
  EXPECT_EQ(value.mUrpName, "untouched");

  sl::ObjectCfg cfg;
  cfg.mUrpName = "named";
  cfg.mLifeCycle_mReTryConnectDelay = 77;
  home->setSlot("cfg", &cfg);
  EXPECT_EQ(home->getSlotContentType("cfg"), DataFormat::URP_XML);
  sl::ObjectCfg filled;
  ASSERT_TRUE(home->getSlot("cfg", &filled));
  EXPECT_EQ(filled.mUrpName, "named");
  EXPECT_EQ(filled.mLifeCycle_mReTryConnectDelay, 77u);

  // The server's types know no "ObjectCfg".
  LogCapture log;
  EXPECT_EQ(home->getSlotAsURP("cfg"), nullptr);
  EXPECT_EQ(log.linesWith("cannot deserialize SharedProperty slot 'cfg' into unknown type 'ObjectCfg'").size(), 1u);
  s->getTypeRepository()->SetType(sl::ObjectCfg::getStaticTypeInfo(), sl::IS_DATA);
  std::unique_ptr<sl::ISerializable> made(home->getSlotAsURP("cfg"));
  auto* read = dynamic_cast<sl::ObjectCfg*>(made.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->mLifeCycle_mReTryConnectDelay, 77u);
  EXPECT_EQ(home->getSlotAsURP("s"), nullptr);
}

TEST(SharedProperty, AnAppliedClientConfigurationRestoresOnlyTheSlotsTheServerLacks)
{
  TestServer s("S", true);
  TestServer c("C");
  ASSERT_TRUE(joinGranted(*c.server, *s.server));
  SmartPtr<SharedPropertyServer> home(new SharedPropertyServer(std::string("props")));
  s->assignObject(home.get());
  home->setSlot("a", std::string("server"));

  SharedPropertyRMI::PersistedSharedProperty record;
  record.mUrpName = "props";
  record.mTypeName = "SharedProperty";
  record.mBehaviour = sl::IS_CLIENT;
  record.mContent["a"] = content(DataFormat::STRING, "stored-a");
  record.mContent["b"] = content(DataFormat::STRING, "stored-b");
  hx::smart_ptr::HoldAlive hold;
  hx::ErrorID error = hx::sl_GeneralException;
  sl::IPersistable* made = record.apply(c.server, hold, error);
  ASSERT_NE(made, nullptr) << error;
  auto* client = dynamic_cast<SharedPropertyClientProxy*>(made);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  EXPECT_EQ(home->getSlotAsString("a"), stored("server"));
  EXPECT_EQ(home->getSlotAsString("b"), "stored-b");
  EXPECT_EQ(client->getSlotAsString("b"), "stored-b");

  // The configuration taken from the client carries its slots.
  SmartPtr<sl::ObjectCfg> taken = client->getConfiguration();
  auto* again = dynamic_cast<SharedPropertyRMI::PersistedSharedProperty*>(taken.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->mContent.size(), 2u);
  EXPECT_TRUE(again->mIsStayingAliveAfterDisconnect);
}

}  // namespace
