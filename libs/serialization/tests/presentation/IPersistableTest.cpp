#include "presentation/IPersistable.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectRepository.h"
#include "presentation/PropertyInfo.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "delegate/HoldAlive.h"
#include "support/Bytes.h"
#include "support/PersistentObjects.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"
#include "threading/InteractiveDesktopLCI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sl::testing {

// One that keeps the base's publication.
class Unpublished : public IPersistable {
  SL_EXTERNIZABLE_CLASS(Unpublished)

public:
  using SlBaseClass = IPersistable;
  using IPersistable::IPersistable;
  static void reflectClass(ClassRecipe<Unpublished>& recipe) { recipe.behaviour(IS_SERVER); }
  SmartPtr<ObjectCfg> getConfiguration() const override { return SmartPtr<ObjectCfg>(new ObjectCfg()); }
  using IPersistable::updateRootServerAddress;
};

}  // namespace sl::testing

namespace {

using sl::IPersistable;
using sl::ObjectCfg;
using sl::RPC_Server;
using sl::testing::CapturePeer;
using sl::testing::Stored;

using sl::testing::dropTimerThread;

// A desktop record whose answer the test sets.
class FakeDesktop : public hx::threading::InteractiveDesktopLCI {
public:
  bool switchToInputDesktop() override { return true; }
  const std::string& getCurrentDesktopName() const override { return mName; }
  bool isInputDesktopValid() const override { return true; }
  bool responsibleForInteractiveDesktop() const override { return mResponsible.load(); }
  bool responsibleForSecuredDesktops() const override { return false; }
  static FakeDesktop& instance()
  {
    static FakeDesktop desktop;
    return desktop;
  }
  static hx::threading::InteractiveDesktopLCI* get(pthread_t) { return &instance(); }
  std::atomic<bool> mResponsible{true};
  std::string mName = "Default";
};

std::atomic<int> gDesktopEvents{0};
void countDesktopEvent() { ++gDesktopEvents; }

// The polling timer on a driven layer timer, with the desktop answered by
// FakeDesktop.
struct Polled : ::testing::Test {
  bool timerFree = dropTimerThread();
  hx::testsupport::DrivenLayerTimer timer{16};
  hx::threading::InteractiveDesktopLCI* (*mSaved)(pthread_t) = hx::threading::InteractiveDesktopLCI::gGetSingletonFoo;

  void SetUp() override
  {
    ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &timer);
    ASSERT_EQ(IPersistable::mInstances.load(), 0u);
    hx::threading::InteractiveDesktopLCI::gGetSingletonFoo = &FakeDesktop::get;
    FakeDesktop::instance().mResponsible = true;
    IPersistable::gWithinInteractiveDesktop = false;
    gDesktopEvents = 0;
    IPersistable::gWithinInteractiveDesktopEvent.connect(&countDesktopEvent);
    // Kills from this thread confirm at once once it served a tick.
    timer.ticks(1);
  }
  void TearDown() override
  {
    IPersistable::gWithinInteractiveDesktopEvent.disconnect_all();
    hx::threading::InteractiveDesktopLCI::gGetSingletonFoo = mSaved;
  }
};

TEST_F(Polled, OneTimerForAllInstancesKilledByTheLastAndStartedAgainByALaterFirst)
{
  const std::uint32_t before = timer.activeCount();
  auto first = std::make_unique<Stored>(std::string("one"));
  const unsigned handle = IPersistable::mPollingTimer.load();
  EXPECT_NE(handle, hx::time::LayerTimer::INVALID_HANDLE);
  timer.ticks(1);
  EXPECT_EQ(timer.activeCount(), before + 1);
  auto second = std::make_unique<Stored>(std::string("two"));
  timer.ticks(1);
  EXPECT_EQ(IPersistable::mPollingTimer.load(), handle);
  EXPECT_EQ(timer.activeCount(), before + 1);
  EXPECT_EQ(IPersistable::mInstances.load(), 2u);
  first.reset();
  EXPECT_EQ(IPersistable::mPollingTimer.load(), handle);
  second.reset();
  EXPECT_EQ(IPersistable::mPollingTimer.load(), hx::time::LayerTimer::INVALID_HANDLE);
  timer.ticks(1);
  EXPECT_EQ(timer.activeCount(), before);
  auto later = std::make_unique<Stored>(std::string("three"));
  EXPECT_NE(IPersistable::mPollingTimer.load(), hx::time::LayerTimer::INVALID_HANDLE);
  timer.ticks(1);
  EXPECT_EQ(timer.activeCount(), before + 1);
}

TEST_F(Polled, AConstantDesktopIsReportedOnceAndAChangeAgain)
{
  hx::testsupport::RunningThread owner("desk-owner");
  SmartPtr<Stored> object(new Stored(std::string("desk"), &owner.thread));
  EXPECT_EQ(gDesktopEvents.load(), 1) << "the first poll finds the desktop";
  // The first report is made while the object is still being made, so it
  // must not reach it; once the owner thread has run what was posted to it
  // before, the object has heard nothing.
  ASSERT_TRUE(hx::testsupport::runOn(owner.thread, [] {}));
  EXPECT_EQ(object->mDesktopChanges.load(), 0);
  const int heardFirst = 0;
  EXPECT_TRUE(IPersistable::gWithinInteractiveDesktop.load());
  timer.ticks(100);
  EXPECT_EQ(gDesktopEvents.load(), 1);
  FakeDesktop::instance().mResponsible = false;
  timer.ticks(10);
  EXPECT_EQ(gDesktopEvents.load(), 2);
  EXPECT_TRUE(sl::testing::eventually([&] { return object->mDesktopChanges.load() > heardFirst; }));
  EXPECT_FALSE(IPersistable::gWithinInteractiveDesktop.load());
  IPersistable::triggerInteractiveDesktopEvent();
  EXPECT_EQ(gDesktopEvents.load(), 3);
  object.reset();
}

// A server of the test thread that knows the test classes, with a peer.
struct Hosted {
  explicit Hosted(const std::string& name) : types(new sl::TypeRepository())
  {
    types->SetType(Stored::getStaticTypeInfo());
    server = RPC_Server::Create(name, false, false, false, types,
                                sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
    joined = sl::testing::join(*server, peer);
  }
  ~Hosted() { RPC_Server::Destroy(server); }
  SmartPtr<sl::TypeRepository> types;
  CapturePeer peer;
  RPC_Server* server = nullptr;
  bool joined = false;
};

TEST(PersistableSettings, OnlyAChangeIsStoredAndAnswered)
{
  Hosted host("cfg");
  ASSERT_TRUE(host.joined);
  SmartPtr<Stored> object(new Stored(std::string("p")));
  ASSERT_TRUE(host.server->assignObject(object.get()));

  EXPECT_FALSE(object->configureCfgPersistence(false, "", {}));
  EXPECT_TRUE(object->configureCfgPersistence(true, "", {}));
  EXPECT_TRUE(object->configureCfgPersistence(true, "loc", {}));
  EXPECT_TRUE(object->configureCfgPersistence(true, "loc", {"k"}));
  EXPECT_FALSE(object->configureCfgPersistence(true, "loc", {"k"}));

  auto request = [](const char* persistence, const char* location, const std::string& key) {
    return std::string("<Msg><Cmd ref=\"p\" foo=\"setCfgPersistenceRequest\"><Val type=\"xs:boolean\" val=\"") +
           persistence + "\"/><Val type=\"xs:string\" val=\"" + location +
           "\"/><Val type=\"sl:array[xs:string]\" arraySize=\"1\">" + key + "</Val></Cmd></Msg>";
  };
  host.peer.clear();
  host.peer.inject(request("true", "loc", "k"), host.server->getId());
  EXPECT_TRUE(host.peer.with("onCfgPersistenceResponse").empty()) << "nothing changed";
  host.peer.inject(request("true", "loc", "k2"), host.server->getId());
  const auto answers = host.peer.with("onCfgPersistenceResponse");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].xml.find("val=\"true\""), std::string::npos) << answers[0].xml;
  EXPECT_NE(answers[0].xml.find("val=\"loc\""), std::string::npos) << answers[0].xml;
  EXPECT_NE(answers[0].xml.find(">k2<"), std::string::npos) << answers[0].xml;
  EXPECT_EQ(object->getAutoPublishKey(), std::vector<std::string>{"k2"});
}

TEST(PersistablePublication, OnlyWithLocationKeyAndRootAndOnlyForServers)
{
  Hosted host("pub");
  SmartPtr<Stored> server(new Stored(std::string("srv")));
  server->setWorkBehaviour(sl::IS_SERVER);
  SmartPtr<Stored> client(new Stored(std::string("cli")));
  client->setWorkBehaviour(sl::IS_CLIENT);
  for (Stored* o : {server.get(), client.get()}) {
    o->configureCfgPersistence(true, "registry", {"a", "b"});
    ASSERT_TRUE(host.server->assignObject(o));
  }
  // Added to a server that knows no root: the root is asked, nothing goes.
  EXPECT_EQ(server->mRootReports.load(), 1);
  EXPECT_TRUE(server->getRootServerAddress().empty());
  EXPECT_EQ(server->mPublications.load(), 0);
  EXPECT_EQ(server->tryPublishWeakReference(), hx::sl_CannotResolveRoute);

  // A root reported later publishes, for server objects only.
  server->updateRootServerAddress("root/");
  client->updateRootServerAddress("root/");
  EXPECT_EQ(server->mPublications.load(), 1);
  EXPECT_EQ(client->mPublications.load(), 0);
  EXPECT_EQ(client->tryPublishWeakReference(), hx::sl_WrongBehaviour);
  EXPECT_EQ(server->tryPublishWeakReference(), hx::NoError);
  EXPECT_EQ(server->mPublications.load(), 2);

  // The server's root-change signal reaches the object while it is there.
  sl::NameResolution* naming = host.server->getNameResolution();
  naming->getRootChangedSignal()(naming);
  EXPECT_EQ(server->mRootReports.load(), 2);
  ASSERT_TRUE(host.server->removeObject(server.get()));
  EXPECT_TRUE(server->getRootServerAddress().empty());
  naming->getRootChangedSignal()(naming);
  EXPECT_EQ(server->mRootReports.load(), 2);

  struct Case {
    const char* location;
    std::vector<std::string> key;
    const char* root;
  };
  const Case unmet[] = {{"", {"k"}, "root/"}, {"loc", {}, "root/"}, {"loc", {"k"}, ""}};
  for (const Case& c : unmet) {
    SmartPtr<Stored> o(new Stored(std::string("x")));
    o->setWorkBehaviour(sl::IS_SERVER);
    o->configureCfgPersistence(false, c.location, c.key);
    o->updateRootServerAddress(c.root);
    EXPECT_EQ(o->tryPublishWeakReference(), hx::sl_CannotResolveRoute) << c.location << "|" << c.root;
    EXPECT_EQ(o->mPublications.load(), 0);
  }

  SmartPtr<sl::testing::Unpublished> plain(new sl::testing::Unpublished(std::string("plain")));
  plain->configureCfgPersistence(false, "loc", {"k"});
  plain->updateRootServerAddress("root/");
  EXPECT_EQ(plain->tryPublishWeakReference(), static_cast<hx::ErrorID>(2));
  host.server->removeObject(client.get());
}

TEST(PersistablePublication, TheServersRootArrivingAndLeavingReachesTheObject)
{
  Hosted host("A");
  SmartPtr<Stored> stored(new Stored(std::string("srv")));
  stored->setWorkBehaviour(sl::IS_SERVER);
  stored->configureCfgPersistence(true, "registry", {"a"});
  ASSERT_TRUE(host.server->assignObject(stored.get()));
  ASSERT_EQ(stored->mPublications.load(), 0);

  RPC_Server::Holder root("R", true, false);
  ASSERT_TRUE(sl::testing::join(*host.server, *root.get()));
  ASSERT_TRUE(sl::testing::eventually([&] { return stored->getRootServerAddress() == "R/"; }));
  EXPECT_EQ(stored->mPublications.load(), 1);

  // The root gone, the address goes with it and nothing is published.
  sl::SourceSinkConnector::disconnect(*host.server, *root.get());
  EXPECT_TRUE(sl::testing::eventually([&] { return stored->getRootServerAddress().empty(); }));
  EXPECT_EQ(stored->mPublications.load(), 1);
  // A root joining again publishes again.
  ASSERT_TRUE(sl::testing::join(*host.server, *root.get()));
  EXPECT_TRUE(sl::testing::eventually([&] { return stored->mPublications.load() == 2; }));
  EXPECT_EQ(stored->getRootServerAddress(), "R/");
  host.server->removeObject(stored.get());
}

TEST(ObjectConfiguration, LeachThenApplyOnAnotherServer)
{
  Hosted from("from");
  Hosted to("to");
  SmartPtr<Stored> original(new Stored(std::string("obj")));
  original->configure("obj", sl::IS_SERVER, true, 1500, 250);
  original->configureCfgPersistence(true, "registry", {"x", "y"});
  ASSERT_TRUE(from.server->assignObject(original.get()));

  SmartPtr<ObjectCfg> cfg = original->getConfiguration();
  EXPECT_EQ(cfg->mUrpName, "obj");
  EXPECT_EQ(cfg->mTypeName, Stored::getStaticTypeInfo()->mXmlName);
  EXPECT_TRUE(cfg->mIsUsingAutoLifeCycle);
  EXPECT_EQ(cfg->mBehaviour, sl::IS_SERVER);
  EXPECT_TRUE(cfg->mPersistence);
  EXPECT_EQ(cfg->mAutoPublishLocationUrpName, "registry");
  EXPECT_EQ(cfg->mAutoPublishLocationKey, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(cfg->mLifeCycle_mShutDownDelayAfterClientDisconnectMs, 1500u);
  EXPECT_EQ(cfg->mLifeCycle_mReTryConnectDelay, 250u);

  hx::smart_ptr::HoldAlive hold;
  hx::ErrorID error = hx::sl_GeneralException;
  IPersistable* made = cfg->apply(to.server, hold, error);
  ASSERT_NE(made, nullptr);
  const SmartPtr<IPersistable> keepMade(made);
  EXPECT_EQ(error, hx::NoError);
  EXPECT_EQ(made->getUrpPath(), "obj") << "a server object under its bare name";
  EXPECT_NE(made, original.get());
  EXPECT_NE(dynamic_cast<Stored*>(made), nullptr);
  EXPECT_TRUE(made->getPersistence());
  EXPECT_EQ(made->getAutoPublishLocation(), "registry");
  EXPECT_EQ(made->getAutoPublishKey(), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(to.server->hasObject("obj"));

  hx::smart_ptr::HoldAlive again;
  EXPECT_EQ(cfg->apply(to.server, again, error), made) << "a second apply finds the object";

  // Any other object goes under the root server's address, which this
  // server does not know yet: under its bare name then.
  cfg->mUrpName = "cliobj";
  cfg->mBehaviour = sl::IS_CLIENT;
  hx::smart_ptr::HoldAlive third;
  IPersistable* client = cfg->apply(to.server, third, error);
  ASSERT_NE(client, nullptr);
  const SmartPtr<IPersistable> keepClient(client);
  EXPECT_EQ(client->getUrpPath(), to.server->getRootRpcServerNetworkAddress() + "cliobj");
  to.server->removeObject(client);
  to.server->removeObject(made);
  // Objects with the automatic life cycle hold themselves until released.
  made->resetAutoLifeCyclePointer();
  client->resetAutoLifeCyclePointer();
  from.server->removeObject(original.get());
  original->resetAutoLifeCyclePointer();
}

TEST(ObjectConfiguration, AConfigurationSentAsACallArgumentIsAppliedThere)
{
  Hosted from("from");
  Hosted to("to");
  ASSERT_TRUE(to.joined);
  SmartPtr<Stored> original(new Stored(std::string("lamp")));
  original->setWorkBehaviour(sl::IS_SERVER);
  original->configureCfgPersistence(true, "registry", {"lamps", "1"});
  ASSERT_TRUE(from.server->assignObject(original.get()));
  SmartPtr<sl::testing::Applier> applier(new sl::testing::Applier(std::string("applier")));
  ASSERT_TRUE(to.server->assignObject(applier.get()));

  std::string value = sl::testing::bytesOf(sl::asUrpXml(*original->getConfiguration())->mXml);
  value = value.substr(value.find("<Val"), value.rfind("</Msg>") - value.find("<Val"));
  to.peer.inject("<Msg><Cmd ref=\"applier\" foo=\"ApplyRequest\">" + value + "</Cmd></Msg>", to.server->getId());
  EXPECT_EQ(applier->mError, hx::NoError);
  ASSERT_TRUE(applier->mMade);
  auto* made = dynamic_cast<Stored*>(applier->mMade.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getUrpPath(), "lamp");
  EXPECT_EQ(made->getAutoPublishKey(), (std::vector<std::string>{"lamps", "1"}));
  // It publishes once its server reports a root, and only then.
  EXPECT_EQ(made->mPublications.load(), 0);
  made->updateRootServerAddress("root/");
  EXPECT_EQ(made->mPublications.load(), 1);
  to.server->removeObject(made);
  from.server->removeObject(original.get());
}

TEST(ObjectConfiguration, NoNameOrAnUnknownTypeCreatesNothing)
{
  Hosted host("none");
  const std::size_t before = host.server->getObjectRepository().size();
  struct Case {
    const char* name;
    const char* type;
    hx::ErrorID error;
  };
  const Case cases[] = {{"", "Stored", hx::sl_UnknownObject}, {"ghost", "NoSuchTypeServer", hx::sl_UnknownType}};
  for (const Case& c : cases) {
    ObjectCfg cfg;
    cfg.mUrpName = c.name;
    cfg.mTypeName = c.type;
    cfg.mBehaviour = sl::IS_SERVER;
    cfg.mAutoPublishLocationUrpName = "loc";
    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error = hx::NoError;
    EXPECT_EQ(cfg.apply(host.server, hold, error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(host.server->getObjectRepository().size(), before) << c.name;
  }
}

TEST(ObjectConfiguration, RoundTripsThroughXmlWithItsNinePropertiesInOrder)
{
  const sl::TypeInfo* record = ObjectCfg::getStaticTypeInfo();
  std::vector<std::string> names;
  for (const sl::PropertyInfo* p : record->mProperties) names.push_back(p->mName);
  EXPECT_EQ(names, (std::vector<std::string>{"mUrpName", "mTypeName", "mIsUsingAutoLifeCycle", "mBehaviour",
                                             "mPersistence", "mAutoPublishLocationUrpName", "mAutoPublishLocationKey",
                                             "mLifeCycle_mShutDownDelayAfterClientDisconnectMs",
                                             "mLifeCycle_mReTryConnectDelay"}));
  EXPECT_EQ(record->mBaseClass, sl::IProperty::getStaticTypeInfo());

  ObjectCfg cfg;
  cfg.mUrpName = "a<b";
  cfg.mTypeName = "StoredServer";
  cfg.mIsUsingAutoLifeCycle = true;
  cfg.mBehaviour = sl::IS_PROXY;
  cfg.mPersistence = true;
  cfg.mAutoPublishLocationUrpName = "loc/";
  cfg.mAutoPublishLocationKey = {"k1", "k#2", ""};
  cfg.mLifeCycle_mShutDownDelayAfterClientDisconnectMs = 4000000000u;
  cfg.mLifeCycle_mReTryConnectDelay = 7;
  SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(cfg);
  ObjectCfg back;
  sl::asNative(back, package->mXml, package->mBinary, {});
  EXPECT_EQ(back.mUrpName, cfg.mUrpName);
  EXPECT_EQ(back.mTypeName, cfg.mTypeName);
  EXPECT_TRUE(back.mIsUsingAutoLifeCycle);
  EXPECT_EQ(back.mBehaviour, sl::IS_PROXY);
  EXPECT_TRUE(back.mPersistence);
  EXPECT_EQ(back.mAutoPublishLocationUrpName, "loc/");
  EXPECT_EQ(back.mAutoPublishLocationKey, cfg.mAutoPublishLocationKey);
  EXPECT_EQ(back.mLifeCycle_mShutDownDelayAfterClientDisconnectMs, 4000000000u);
  EXPECT_EQ(back.mLifeCycle_mReTryConnectDelay, 7u);
  EXPECT_TRUE(back.equals(cfg));
}

TEST(ObjectConfiguration, ABehaviourWithoutANameIsKeptAndApplied)
{
  // A peer's configuration may carry any number as its behaviour: combined
  // bits, bits no role has, or all of them.
  Hosted host("odd");
  const std::uint32_t behaviours[] = {sl::IS_SERVER | sl::IS_CLIENT, 200u, 0x80u, 0xFFFFFFFFu};
  for (const std::uint32_t behaviour : behaviours) {
    SCOPED_TRACE(behaviour);
    ObjectCfg cfg;
    cfg.mUrpName = "ghost";
    cfg.mTypeName = "NoSuchTypeServer";
    cfg.mBehaviour = static_cast<sl::BehaviourTraitsConstants>(behaviour);
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(cfg);
    ObjectCfg back;
    sl::asNative(back, package->mXml, package->mBinary, {});
    EXPECT_EQ(static_cast<std::uint32_t>(back.mBehaviour), behaviour);
    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error = hx::NoError;
    EXPECT_EQ(back.apply(host.server, hold, error), nullptr);
    EXPECT_EQ(error, hx::sl_UnknownType);
  }
}

TEST(PersistableRecord, MethodsAndRole)
{
  const sl::TypeInfo* record = IPersistable::getStaticTypeInfo();
  EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationLine), "98");
  EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 2);
  EXPECT_EQ(record->mCreator, nullptr);
  ASSERT_EQ(record->mMethods.size(), 2u);
  EXPECT_EQ(record->mMethods[0]->mName, "setCfgPersistenceRequest");
  EXPECT_EQ(record->mMethods[0]->mAttributes, sl::METHOD_REQUEST | sl::METHOD_ANY_THREAD);
  EXPECT_EQ(record->mMethods[1]->mName, "onCfgPersistenceResponse");
  EXPECT_EQ(record->mMethods[1]->mAttributes, sl::METHOD_RESPONSE);
}

}  // namespace
