// Distributed objects on their own: addresses of home and foreign copies,
// remote functions invoked locally, remotely and from the receiver, the
// sync state and home-state texts, the JSON text round trip, and server
// objects that name a distributed object.
#include "domainmodel/DistributedDO.h"
#include "domainmodel/HomeState.h"
#include "domainmodel/ServerDO.h"
#include "service/ServiceRepository.h"
#include "startup/VersionInfo.h"
#include "support/DistributedObjects.h"
#include "support/FakeRpcService.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using application::dm::HomeState;
using namespace application::testing;

class DistributedObject : public ::testing::Test {
protected:
  DistributedObject()
  {
    services.registerType("RpcService", SmartPtr<service::Service>(rpc.get()));
  }
  ~DistributedObject() override { main.drain(); }

  // A home copy as the repository makes it.
  SmartPtr<TestSession> home(const std::string& identity)
  {
    SmartPtr<TestSession> object(new TestSession);
    object->setServiceRepository(&services);
    object->setSyncState(DistributedDO_Base::cInSync);
    object->setHomeIdentity(identity);
    object->onCreationDone();
    return object;
  }
  SmartPtr<TestSession> foreign(const std::string& address, std::uint32_t state)
  {
    SmartPtr<TestSession> object(new TestSession);
    object->setServiceRepository(&services);
    object->setForeign(true);
    object->setObjAddr(address);
    object->setSyncState(state);
    object->onCreationDone();
    return object;
  }

  MainThreadQueue main;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("E")};
  service::ServiceRepository services;
};

// What one invoke answered.
struct InvokeOutcome {
  int calls = 0;
  std::string text;
  int number = 0;
  hx::ErrorID error = hx::NoError;
  boost::function<void(const std::string&)> onText()
  {
    return [this](const std::string& value) {
      ++calls;
      text = value;
    };
  }
  boost::function<void(const int&)> onNumber()
  {
    return [this](const int& value) {
      ++calls;
      number = value;
    };
  }
  boost::function<void(hx::ErrorID)> onError()
  {
    return [this](hx::ErrorID code) {
      ++calls;
      error = code;
    };
  }
};

TEST_F(DistributedObject, AHomeCopyIsAddressedUnderThisProcesssHomeName)
{
  const SmartPtr<TestSession> session = home("Session~3");
  EXPECT_EQ(session->getIdentity(), "Session~3");
  EXPECT_EQ(session->getAddr(), "E/Session~3");
  const service::middleware::Addr close = session->fooAddr("close");
  EXPECT_EQ(close.endpoint(), "E");
  EXPECT_EQ(close.obj(), "Session~3");
  EXPECT_EQ(close.foo(), "close");
  EXPECT_EQ(session->fooAddr(" close\t").addr(), "E/Session~3::close");
}

TEST_F(DistributedObject, AForeignCopyKeepsTheAddressItWasFoundUnder)
{
  const SmartPtr<TestSession> user = foreign("E2/User~5", 0);
  EXPECT_EQ(user->getIdentity(), "User~5");
  EXPECT_EQ(user->getAddr(), "E2/User~5");
  EXPECT_EQ(user->fooAddr("close").addr(), "E2/User~5::close");
}

TEST_F(DistributedObject, AnUnregisteredNameIsRefusedLaterOnEveryCopy)
{
  for (const SmartPtr<TestSession>& session : {home("Session~1"), foreign("E2/Session~1", 7)}) {
    InvokeOutcome outcome;
    session->invoke("reboot", &TestSession::close, std::string("now"), outcome.onText(), outcome.onError());
    EXPECT_EQ(outcome.calls, 0) << "answered inside the call";
    main.drain();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, hx::sl_UnknownMethod);
    EXPECT_TRUE(session->callers.empty());
  }
  EXPECT_TRUE(rpc->calls.empty());
}

TEST_F(DistributedObject, AHomeCopyRunsItsFunctionFromTheQueueAndDecodesTheResult)
{
  const SmartPtr<TestSession> session = home("Session~1");
  InvokeOutcome outcome;
  session->invoke("close", &TestSession::close, std::string("bye"), outcome.onText(), outcome.onError());
  EXPECT_TRUE(session->callers.empty()) << "ran inside the call";
  main.drain();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.text, "closed: bye");
  ASSERT_EQ(session->callers.size(), 1u);
  EXPECT_EQ(session->callers[0], "E");
  EXPECT_TRUE(rpc->calls.empty());
}

TEST_F(DistributedObject, AForeignCopyWithoutItsEntryIsNotCalled)
{
  struct Case {
    std::uint32_t state;
    bool calls;
  };
  for (const Case& c : {Case{6, false}, Case{0, false}, Case{1, true}, Case{7, true}}) {
    rpc->calls.clear();
    const SmartPtr<TestSession> session = foreign("E2/Session~4", c.state);
    InvokeOutcome outcome;
    session->invoke("close", &TestSession::close, std::string("bye"), outcome.onText(), outcome.onError());
    main.drain();
    if (!c.calls) {
      EXPECT_EQ(outcome.error, hx::sl_ObjectWasRemoved) << c.state;
      EXPECT_TRUE(rpc->calls.empty()) << c.state;
      continue;
    }
    ASSERT_EQ(rpc->calls.size(), 1u) << c.state;
    EXPECT_EQ(rpc->calls[0].addr, "E2/Session~4::close");
    EXPECT_EQ(rpc->calls[0].params, "[\"bye\"]");
    EXPECT_FALSE(rpc->calls[0].subscription);
    EXPECT_EQ(outcome.calls, 0);
  }
}

TEST_F(DistributedObject, AForeignCallHandsTheDecodedResultOnAndASubscriptionEveryResult)
{
  const SmartPtr<TestSession> session = foreign("E2/Session~4", 1);
  InvokeOutcome once, every;
  session->invoke("add", &TestSession::add, 2, 3, once.onNumber(), once.onError());
  session->invokeSubscribe("add", &TestSession::add, 4, 5, every.onNumber(), every.onError());
  ASSERT_EQ(rpc->calls.size(), 2u);
  EXPECT_EQ(rpc->calls[0].params, "[2,3]");
  EXPECT_FALSE(rpc->calls[0].subscription);
  EXPECT_TRUE(rpc->calls[1].subscription);
  rpc->calls[0].onResult("[5]");
  EXPECT_EQ(once.number, 5);
  rpc->calls[1].onResult("[9]");
  rpc->calls[1].onResult("[18]");
  EXPECT_EQ(every.calls, 2);
  EXPECT_EQ(every.number, 18);
  rpc->calls[0].onError(hx::sl_TimeOut);
  EXPECT_EQ(once.error, hx::sl_TimeOut);
}

TEST_F(DistributedObject, TheReceiverHandsTheCallerToTheFunctionUntilShutdown)
{
  const SmartPtr<TestSession> session = home("Session~2");
  InvokeOutcome first;
  rpc->rcv()->invoke("Session~2::close", "E9", "[\"stop\"]", first.onText(), first.onError());
  ASSERT_EQ(session->callers.size(), 1u);
  EXPECT_EQ(session->callers[0], "E9");
  EXPECT_EQ(session->closeReasons[0], "stop");
  EXPECT_EQ(first.text, "[\"closed: stop\"]");

  InvokeOutcome unreadable;
  rpc->rcv()->invoke("Session~2::close", "E9", "[17]", unreadable.onText(), unreadable.onError());
  EXPECT_EQ(unreadable.error, hx::sl_DataContentError);
  EXPECT_EQ(session->callers.size(), 1u);

  session->onShutdownBegin();
  InvokeOutcome late, local;
  rpc->rcv()->invoke("Session~2::close", "E9", "[\"again\"]", late.onText(), late.onError());
  session->invoke("close", &TestSession::close, std::string("local"), local.onText(), local.onError());
  main.drain();
  EXPECT_EQ(session->callers.size(), 1u) << "a call reached the object after its shutdown";
  EXPECT_EQ(late.error, hx::sl_ObjectWasRemoved);
  EXPECT_EQ(local.error, hx::sl_ObjectWasRemoved);
}

TEST_F(DistributedObject, AForeignCopyRegistersNoHandler)
{
  const SmartPtr<TestSession> session = foreign("E2/Session~8", 7);
  EXPECT_TRUE(session->isRegistered("close"));
  InvokeOutcome outcome;
  rpc->rcv()->invoke("Session~8::close", "E9", "[\"x\"]", outcome.onText(), outcome.onError());
  EXPECT_EQ(outcome.error, hx::sl_UnknownMethod);
  EXPECT_TRUE(session->callers.empty());
}

TEST_F(DistributedObject, InSyncNeedsAllThreeFlags)
{
  EXPECT_FALSE(application::dm::inSync(SmartPtr<DistributedDO_Base>()));
  for (const auto& [state, expected] : std::vector<std::pair<std::uint32_t, bool>>{
           {0, false}, {3, false}, {5, false}, {6, false}, {7, true}}) {
    const SmartPtr<TestSession> session = foreign("E2/Session~1", state);
    EXPECT_EQ(application::dm::inSync(SmartPtr<DistributedDO_Base>(session.get())), expected) << state;
  }
}

TEST_F(DistributedObject, AChangedSyncStateNotifiesOnce)
{
  const SmartPtr<TestSession> session = foreign("E2/Session~1", 0);
  main.drain();
  int notified = 0;
  struct Counter : hx::delegate::CallBack {
    int* count;
    void onChange() { ++*count; }
  } counter;
  counter.count = &notified;
  session->changeSignal().connect(&counter, &Counter::onChange);
  session->addState(DistributedDO_Base::ENTRY_ALIVE);
  session->addState(DistributedDO_Base::ENTRY_ALIVE);
  main.drain();
  EXPECT_EQ(notified, 1);
  session->removeState(DistributedDO_Base::HOME_ALIVE);
  main.drain();
  EXPECT_EQ(notified, 1) << "a flag that was not set changed nothing";
  counter.disconnect_all();
}

TEST(HomeStateText, PrintsAndParsesByName)
{
  std::ostringstream offline, unknown;
  offline << application::dm::HOME_OFFLINE;
  unknown << static_cast<HomeState>(5);
  EXPECT_EQ(offline.str(), "HOME_OFFLINE");
  EXPECT_EQ(unknown.str(), "unknown HomeState id (5)");

  HomeState read = application::dm::HOME_OFFLINE;
  std::istringstream online("HOME_ONLINE");
  EXPECT_TRUE(online >> read);
  EXPECT_EQ(read, application::dm::HOME_ONLINE);
  std::istringstream word("OFFLINE");
  EXPECT_FALSE(word >> read);
  EXPECT_EQ(read, application::dm::HOME_ONLINE);
}

TEST_F(DistributedObject, TheJsonTextRestoresTheStateAndABadTextLeavesIt)
{
  const SmartPtr<TestSession> written = home("Session~1");
  written->title = "Fernwartung";
  written->count = 42;
  const std::string text = written->asJsonString();
  EXPECT_EQ(text, "[\"Fernwartung\",42]");

  const SmartPtr<TestSession> read = foreign("E/Session~1", 0);
  EXPECT_TRUE(read->fromJsonString(text, "3.2"));
  EXPECT_EQ(read->title, "Fernwartung");
  EXPECT_EQ(read->count, 42);
  EXPECT_EQ(read->versions.back(), "3.2.0.0");
  for (const std::string bad : {"", "not json", "[1,2]", "{\"a\":1}", "[\"only\"]"}) {
    EXPECT_FALSE(read->fromJsonString(bad, "")) << bad;
    EXPECT_EQ(read->title, "Fernwartung") << bad;
    EXPECT_EQ(read->count, 42) << bad;
  }
}

// A session with a reader of its own that takes a text or leaves it, as
// told, and notes what it was given.
class OwnReaderSession : public TestSession {
public:
  bool takes = false;
  std::vector<std::string> offered;
  bool readWrittenForm(std::string_view json, const tirem::VersionInfo& version) override
  {
    offered.push_back(std::string(json) + " as of " + version.asString());
    if (takes) title = "taken";
    return takes;
  }
};

TEST_F(DistributedObject, AnObjectsOwnReaderComesFirstAndTheMessageReadsWhatItLeaves)
{
  const SmartPtr<OwnReaderSession> read(new OwnReaderSession);
  read->takes = true;
  EXPECT_TRUE(read->fromJsonString("[\"Fernwartung\",42]", "1.5"));
  EXPECT_EQ(read->offered, std::vector<std::string>{"[\"Fernwartung\",42] as of 1.5.0.0"});
  EXPECT_TRUE(read->versions.empty()) << "a text the object took is not read again";
  EXPECT_EQ(read->title, "taken");

  read->takes = false;
  read->offered.clear();
  EXPECT_TRUE(read->fromJsonString("[\"Fernwartung\",42]", "3.2"));
  EXPECT_EQ(read->offered, std::vector<std::string>{"[\"Fernwartung\",42] as of 3.2.0.0"});
  EXPECT_EQ(read->versions, std::vector<std::string>{"3.2.0.0"});
  EXPECT_EQ(read->title, "Fernwartung");
  EXPECT_EQ(read->count, 42);
  EXPECT_FALSE(read->fromJsonString("[\"only\"]", "3.2")) << "what the message refuses stays refused";
  EXPECT_EQ(read->count, 42);
}

TEST_F(DistributedObject, AServerObjectStoresTheAddressOfADistributedObject)
{
  const SmartPtr<TestSession> session = home("Session~6");
  Account account;
  account.setPersistantKey("session", SmartPtr<DistributedDO_Base>(session.get()));
  account.setExpiringKey("present", SmartPtr<DistributedDO_Base>(session.get()));
  account.setKey("plain", SmartPtr<DistributedDO_Base>(session.get()));
  EXPECT_EQ(account.get("session"), "E/Session~6");
  EXPECT_EQ(account.get("present"), "E/Session~6");
  EXPECT_EQ(account.get("plain"), "E/Session~6");
  EXPECT_EQ(account.getPersistantValues().count("present"), 0u) << "the expiring form keeps its life cycle";
  const std::uint32_t before = account.currentTransaction();
  account.setPersistantKey("session", SmartPtr<DistributedDO_Base>());
  EXPECT_EQ(account.currentTransaction(), before);
  EXPECT_EQ(account.get("session"), "E/Session~6");
  main.drain();
}

}  // namespace
