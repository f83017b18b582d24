// The distributed-object repository and its observers against the
// stand-in store shared by two processes, "home-a" and "home-b": what the
// owner writes (by the store's call log), how foreign copies follow their
// entries, finds of addresses and lists, removal and renewal. No answer
// runs inside its call.
#include "domainmodel/DistributedDO.h"
#include "service/ObserveForeign.h"
#include "service/ObserveLocal.h"
#include "support/DistributedClient.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using application::dm::Identity;
using application::service::DistributedDO_Repository;
using namespace application::testing;
using Fields = std::map<std::string, std::string>;
using Methods = std::vector<std::string>;

constexpr unsigned cExpiry = 259200;

class DistributedRepository : public ::testing::Test {
protected:
  ~DistributedRepository() override { main.drain(); }

  void seed(const std::string& key, const Fields& fields)
  {
    shared.deliver(shared.store().seed(key, fields, ""));
  }
  Fields entry(const std::string& key)
  {
    for (const auto& view : shared.store().entries())
      if (view.key == key) return view.fields;
    return {};
  }
  std::size_t subscriptionsOf(const std::string& client) const
  {
    const Methods methods = shared.methodsOf(client);
    return static_cast<std::size_t>(std::count(methods.begin(), methods.end(), "kvs::subscribe"));
  }
  void clearCalls()
  {
    main.drain();
    shared.calls().clear();
  }
  // A find whose answer must wait for the queue and come once.
  Answer find(DistributedClient& client, const std::string& address)
  {
    Answer answer;
    client.repository->find(address, answer.onObject(), answer.onError());
    EXPECT_EQ(answer.calls, 0) << "answered inside the call";
    main.drain();
    EXPECT_EQ(answer.calls, 1) << address;
    return answer;
  }
  SmartPtr<TestSession> copyOf(DistributedClient& client, const std::string& address)
  {
    return find(client, address).as<TestSession>();
  }

  MainThreadQueue main;
  SharedStore shared;
  DistributedClient a{shared, "home-a"};
  DistributedClient b{shared, "home-b"};
};

TEST_F(DistributedRepository, IdentitiesCountAcrossTypes)
{
  const SmartPtr<DomainObject> session = a.repository->create("Session");
  const SmartPtr<DomainObject> user = a.repository->create("ConsoleUser");
  ASSERT_TRUE(session && user);
  EXPECT_EQ(session->getIdentity(), "Session~1");
  EXPECT_EQ(user->getIdentity(), "ConsoleUser~2");
  EXPECT_FALSE(a.repository->create("Printer"));
  EXPECT_EQ(a.repository->create("Session")->getIdentity(), "Session~3");
  EXPECT_EQ(application::dm::checkedCast<DistributedDO_Base>(session)->syncState(), DistributedDO_Base::cInSync);
}

TEST_F(DistributedRepository, PublicationSendsTheLogoffRuleThenTheWholeEntry)
{
  const SmartPtr<TestSession> session = a.createSession("Hilfe");
  const auto calls = shared.callsOf("home-a");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "kvs::combine_and_rm_after_logoff");
  EXPECT_EQ(calls[0].key, "home-a/Session~1");
  EXPECT_EQ(calls[0].fields, (Fields{{"$home", "HOME_OFFLINE"}}));
  EXPECT_TRUE(calls[0].names.empty());
  EXPECT_EQ(calls[1].method, "kvs::combine_and_expire");
  EXPECT_EQ(calls[1].seconds, cExpiry);
  EXPECT_EQ(calls[1].fields, (Fields{{"$home", "HOME_ONLINE"},
                                     {"$type", "Session"},
                                     {"$value", "[\"Hilfe\",0]"},
                                     {"$version", "3.2"}}));
  main.drain();
  EXPECT_EQ(shared.callsOf("home-a").size(), 2u) << "the entry's own notifications send nothing";
  EXPECT_EQ(entry("home-a/Session~1").at("$value"), "[\"Hilfe\",0]");
}

TEST_F(DistributedRepository, NothingIsSentWhileTheLinkIsDownAndBothOnceItIsUp)
{
  a.kvs->setWorking(false);
  const SmartPtr<TestSession> session = a.createSession("offline");
  session->setTitle("still offline");
  main.drain();
  EXPECT_TRUE(shared.callsOf("home-a").empty());
  a.kvs->setWorking(true);
  main.drain();
  EXPECT_EQ(shared.methodsOf("home-a"), (Methods{"kvs::combine_and_rm_after_logoff", "kvs::combine_and_expire"}));
  EXPECT_EQ(entry("home-a/Session~1").at("$value"), "[\"still offline\",0]");
}

TEST_F(DistributedRepository, OnlyAChangedJsonTextIsSentAndOnlyItsValue)
{
  const SmartPtr<TestSession> session = a.createSession("one");
  clearCalls();
  session->notifyChange();
  main.drain();
  EXPECT_TRUE(shared.calls().empty()) << "an unchanged text went out";
  session->setTitle("two");
  main.drain();
  ASSERT_EQ(shared.calls().size(), 1u);
  EXPECT_EQ(shared.calls()[0].method, "kvs::combine");
  EXPECT_EQ(shared.calls()[0].key, "home-a/Session~1");
  EXPECT_EQ(shared.calls()[0].fields, (Fields{{"$value", "[\"two\",0]"}}));
}

TEST_F(DistributedRepository, AfterAFailedUpdateTheNextChangeSendsAgain)
{
  const SmartPtr<TestSession> session = a.createSession("one");
  clearCalls();
  a.kvs->failNext("kvs::combine", hx::sl_TimeOut);
  session->setTitle("two");
  main.drain();
  EXPECT_TRUE(shared.calls().empty());
  session->notifyChange();
  main.drain();
  ASSERT_EQ(shared.calls().size(), 1u) << "the failed text was taken as written";
  EXPECT_EQ(shared.calls()[0].fields, (Fields{{"$value", "[\"two\",0]"}}));
}

TEST_F(DistributedRepository, AfterRemovalNothingMoreIsWritten)
{
  const SmartPtr<TestSession> session = a.createSession("one");
  clearCalls();
  Answer removed;
  bool done = false;
  a.repository->remove(SmartPtr<DistributedDO_Base>(session.get()), [&] { done = true; }, removed.onError());
  EXPECT_FALSE(done) << "answered inside the call";
  ASSERT_EQ(shared.calls().size(), 1u);
  EXPECT_EQ(shared.calls()[0].method, "kvs::remove");
  EXPECT_EQ(shared.calls()[0].names, (std::deque<std::string>{"home-a/Session~1"}));
  main.drain();
  EXPECT_TRUE(done);
  EXPECT_EQ(session->syncState() & DistributedDO_Base::ENTRY_ALIVE, 0u);
  session->setTitle("two");
  a.kvs->setWorking(false);
  a.kvs->setWorking(true);
  main.drain();
  EXPECT_EQ(shared.calls().size(), 1u) << "written after removal";
  const Answer again = find(a, "home-a/Session~1");
  EXPECT_EQ(again.object.get(), session.get()) << "the removed object is still found";
}

TEST_F(DistributedRepository, RemovingAForeignCopyIsRefused)
{
  const SmartPtr<TestSession> owned = a.createSession("x");
  const SmartPtr<TestSession> copy = copyOf(b, "home-a/Session~1");
  ASSERT_TRUE(copy);
  clearCalls();
  for (const SmartPtr<TestSession>& object : {copy, SmartPtr<TestSession>()}) {
    Answer refused;
    b.repository->remove(SmartPtr<DistributedDO_Base>(object.get()), [] {}, refused.onError());
    EXPECT_EQ(refused.calls, 0);
    main.drain();
    EXPECT_EQ(refused.error, hx::sl_ObjectIsNotLocal);
  }
  EXPECT_TRUE(shared.calls().empty());
}

TEST_F(DistributedRepository, ARenewalExpiresTheAliveEntriesAlsoWhenThereAreNone)
{
  b.repository->renewExpirationTime();
  const SmartPtr<TestSession> first = a.createSession("1");
  const SmartPtr<TestSession> second = a.createSession("2");
  main.drain();
  a.repository->remove(SmartPtr<DistributedDO_Base>(first.get()), {}, {});
  a.repository->renewExpirationTime();
  main.drain();
  std::vector<StoreCall> expiries;
  for (const StoreCall& call : shared.calls())
    if (call.method == "kvs::expire") expiries.push_back(call);
  ASSERT_EQ(expiries.size(), 2u);
  EXPECT_EQ(expiries[0].client, "home-b");
  EXPECT_TRUE(expiries[0].names.empty());
  EXPECT_EQ(expiries[0].seconds, cExpiry);
  EXPECT_EQ(expiries[1].names, (std::deque<std::string>{"home-a/Session~2"}));
  EXPECT_EQ(expiries[1].seconds, cExpiry);
}

TEST_F(DistributedRepository, TheRenewalTimerSendsOnItsOwnButNotRightAfterTheStart)
{
  const SmartPtr<TestSession> session = a.createSession("1");
  a.repository->onRenewalTick();
  main.drain();
  EXPECT_EQ(shared.methodsOf("home-a").size(), 2u) << "a tick of the shared grid right after the start renewed";
  a.repository->setRenewalPeriodMs(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto renewed = [&] {
    for (const StoreCall& call : shared.calls())
      if (call.method == "kvs::expire") return true;
    return false;
  };
  while (!renewed() && std::chrono::steady_clock::now() < deadline) {
    main.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(renewed());
}

TEST_F(DistributedRepository, AForeignCopyFollowsTheOwnersEntry)
{
  const SmartPtr<TestSession> owned = a.createSession("Hilfe");
  owned->count = 7;
  owned->notifyChange();
  main.drain();
  const SmartPtr<TestSession> copy = copyOf(b, "home-a/Session~1");
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isForeign());
  EXPECT_EQ(copy->getIdentity(), "Session~1");
  EXPECT_EQ(copy->getAddr(), "home-a/Session~1");
  EXPECT_EQ(copy->title, "Hilfe");
  EXPECT_EQ(copy->count, 7);
  EXPECT_EQ(copy->versions.back(), "3.2.0.0");
  EXPECT_TRUE(application::dm::inSync(SmartPtr<DistributedDO_Base>(copy.get())));
  owned->setTitle("Neu");
  main.drain();
  EXPECT_EQ(copy->title, "Neu");
}

TEST_F(DistributedRepository, TwoFindsBeforeTheFirstAnswerShareOneSubscription)
{
  const SmartPtr<TestSession> owned = a.createSession("x");
  clearCalls();
  std::vector<std::string> order;
  SmartPtr<DomainObject> first, second;
  b.repository->find(
      "home-a/Session~1",
      [&](const SmartPtr<DomainObject>& object) {
        order.push_back("first");
        first = object;
      },
      {});
  b.repository->find(
      "home-a/Session~1",
      [&](const SmartPtr<DomainObject>& object) {
        order.push_back("second");
        second = object;
      },
      {});
  main.drain();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(first && first.get() == second.get());
  EXPECT_EQ(subscriptionsOf("home-b"), 1u);
  clearCalls();
  const Answer third = find(b, "home-a/Session~1");
  EXPECT_EQ(third.object.get(), first.get());
  EXPECT_TRUE(shared.callsOf("home-b").empty()) << "a held copy needs no store";
}

TEST_F(DistributedRepository, AnOfflineHomeGivesACopyThatIsDeliveredButNotInSync)
{
  seed("home-c/Session~4",
       {{"$type", "Session"}, {"$version", "3.2"}, {"$value", "[\"alt\",1]"}, {"$home", "HOME_OFFLINE"}});
  const SmartPtr<TestSession> copy = copyOf(b, "home-c/Session~4");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->syncState(), DistributedDO_Base::ENTRY_ALIVE | DistributedDO_Base::UP_TO_DATE);
  EXPECT_FALSE(application::dm::inSync(SmartPtr<DistributedDO_Base>(copy.get())));
  EXPECT_EQ(copy->title, "alt");
}

TEST_F(DistributedRepository, ARemovedEntryKeepsTheCopysContents)
{
  const SmartPtr<TestSession> owned = a.createSession("bleibt");
  const SmartPtr<TestSession> copy = copyOf(b, "home-a/Session~1");
  ASSERT_TRUE(copy);
  a.repository->remove(SmartPtr<DistributedDO_Base>(owned.get()), {}, {});
  main.drain();
  EXPECT_EQ(copy->title, "bleibt");
  EXPECT_EQ(copy->syncState(), DistributedDO_Base::HOME_ALIVE);
  EXPECT_EQ(copy->disconnects, (std::vector<hx::ErrorID>{hx::dl_KeyRemoved}));
  EXPECT_EQ(find(b, "home-a/Session~1").object.get(), copy.get());
}

TEST_F(DistributedRepository, ADownLinkFailsTheWaitersAndAMissingEntryGivesTheStoresCode)
{
  const Answer missing = find(b, "home-a/Session~9");
  EXPECT_EQ(missing.error, hx::hx_DoesNotExists);
  b.kvs->setWorking(false);
  main.drain();
  const Answer closed = find(b, "home-a/Session~1");
  EXPECT_EQ(closed.error, hx::sl_ConnectionClosed);
}

TEST_F(DistributedRepository, AnUnknownTypeFailsUntilALaterValueBuildsTheCopy)
{
  seed("home-c/Printer~1", {{"$type", "Printer"}, {"$home", "HOME_ONLINE"}});
  EXPECT_EQ(find(b, "home-c/Printer~1").error, hx::sl_UnknownType);
  Answer later;
  b.repository->find("home-c/Printer~1", later.onObject(), later.onError());
  main.drain();
  EXPECT_EQ(later.calls, 0) << "the waiter wants the next value";
  seed("home-c/Printer~1", {{"$type", "ConsoleUser"}, {"$value", "[\"root\"]"}, {"$home", "HOME_ONLINE"}});
  main.drain();
  ASSERT_EQ(later.calls, 1);
  const SmartPtr<TestConsoleUser> user = later.as<TestConsoleUser>();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "root");
}

TEST_F(DistributedRepository, AMalformedValueNeitherCrashesNorThrows)
{
  for (const std::string value : {"", "[", "{\"x\":[1]}", "[1,\"two\"]", "[\"t\",1e999]", "\xff\xfe"}) {
    const std::string key = "home-c/Session~" + std::to_string(value.size()) + "x" + std::to_string(value[0]);
    seed(key, {{"$type", "Session"}, {"$value", value}, {"$version", "x.y"}, {"$home", "HOME_ONLINE"}});
    const SmartPtr<TestSession> copy = copyOf(b, key);
    ASSERT_TRUE(copy) << value;
    EXPECT_EQ(copy->title, "") << value;
  }
}

TEST_F(DistributedRepository, ANewForeignObserverMakesEveryPublishedEntryBeWrittenAgain)
{
  const SmartPtr<TestSession> first = a.createSession("1");
  const SmartPtr<TestSession> second = a.createSession("2");
  clearCalls();
  a.repository->find("home-z/Session~1", {}, {});
  main.drain();
  EXPECT_EQ(shared.methodsOf("home-a"),
            (Methods{"kvs::subscribe", "kvs::combine_and_rm_after_logoff", "kvs::combine_and_expire",
                     "kvs::combine_and_rm_after_logoff", "kvs::combine_and_expire"}));
}

TEST_F(DistributedRepository, FindsOfOwnAddressesAnswerTheObjectItself)
{
  const SmartPtr<TestSession> owned = a.createSession("x");
  clearCalls();
  EXPECT_EQ(find(a, "home-a/Session~1").object.get(), owned.get());
  EXPECT_EQ(find(a, "Session~1").object.get(), owned.get());
  EXPECT_TRUE(shared.calls().empty());
  EXPECT_EQ(a.repository->localName("home-b/Session~1"), DistributedDO_Repository::cNotLocal);
}

TEST_F(DistributedRepository, AnEmptyAddressIsAWrongName)
{
  EXPECT_EQ(find(b, "").error, hx::hx_WrongName);
  EXPECT_TRUE(shared.calls().empty());
}

TEST_F(DistributedRepository, AListFindAnswersOnce)
{
  int answers = 0;
  SmartPtr<DistributedDO_Repository::ObjectList> got;
  const auto onList = [&](const SmartPtr<DistributedDO_Repository::ObjectList>& list) {
    ++answers;
    got = list;
  };
  b.repository->find(std::deque<Identity>{}, onList);
  EXPECT_EQ(answers, 0);
  main.drain();
  ASSERT_EQ(answers, 1);
  EXPECT_TRUE(got->empty());

  const SmartPtr<TestSession> one = a.createSession("A");
  const SmartPtr<TestSession> two = a.createSession("B");
  clearCalls();
  answers = 0;
  b.repository->find(std::deque<Identity>{"home-a/Session~2", "home-a/Session~1", "home-a/Session~2", "home-a/No~1"},
                     onList);
  main.drain();
  ASSERT_EQ(answers, 1);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(subscriptionsOf("home-b"), 3u);
}

TEST_F(DistributedRepository, ATypedFindOfAnotherClassIsAWrongType)
{
  const SmartPtr<TestSession> owned = a.createSession("x");
  main.drain();
  Answer typed;
  b.repository->findAs<TestConsoleUser>(
      "home-a/Session~1", [&](const SmartPtr<TestConsoleUser>&) { ++typed.calls; }, typed.onError());
  main.drain();
  EXPECT_EQ(typed.calls, 1);
  EXPECT_EQ(typed.error, hx::sl_WrongType);
}

TEST_F(DistributedRepository, TheEndShutsObjectsDownAndLeavesWaitersUnanswered)
{
  const SmartPtr<TestSession> owned = a.createSession("x");
  const SmartPtr<TestSession> copy = copyOf(b, "home-a/Session~1");
  Answer waiting;
  b.repository->find("home-a/Session~7", waiting.onObject(), waiting.onError());
  b.repository.reset();
  main.drain();
  EXPECT_EQ(waiting.calls, 0);
  EXPECT_TRUE(copy->isShutdownBegun());
  EXPECT_FALSE(owned->isShutdownBegun());
  a.repository.reset();
  EXPECT_TRUE(owned->isShutdownBegun());
  EXPECT_TRUE(entry("home-a/Session~1").size() > 0) << "the owner's end removes nothing";
}

}  // namespace
