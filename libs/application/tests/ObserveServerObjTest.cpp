// The server-object observer against the local service's store class,
// read through the stand-in store's call log: the creation record and the
// configured fields, the store format's own fields, the store call of each
// push, pushes racing their acknowledgement, failed pushes, reconnections,
// removed keys, objects that do not follow the store, and unknown types.
#include "service/ObserveServerObj.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::ServerDO;
using application::service::ObserveServerObj;
using namespace application::testing;
using Fields = std::map<std::string, std::string>;
using Methods = std::vector<std::string>;

constexpr const char* kKey = "Account~acme";

class ServerObserver : public ::testing::Test {
protected:
  ~ServerObserver() override { main.drain(); }

  // The store's fields of a key; empty when it has no entry.
  Fields entry(const std::string& key)
  {
    const auto result = shared.store().get(key);
    return result.error == 0 ? result.fields : Fields();
  }
  void seed(const std::string& key, const Fields& fields, const std::string& lockCode = "")
  {
    shared.deliver(shared.store().seed(key, fields, lockCode));
  }
  // A live object of the key, found through the client's repository.
  SmartPtr<Account> found(StoreClient& client, const std::string& key = kKey, const std::string& lockCode = "")
  {
    Answer answer;
    client.repository->find_w_lockCode(key, lockCode, answer.onObject(), answer.onError());
    main.drain();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<Account>();
  }
  Methods methodsSince(std::size_t from) const
  {
    const Methods all = shared.methodsOf("");
    return Methods(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
  const StoreCall& lastCall(const std::string& method) const
  {
    for (auto it = shared.calls().rbegin(); it != shared.calls().rend(); ++it)
      if (it->method == method) return *it;
    static const StoreCall none;
    return none;
  }
  SmartPtr<ObserveServerObj> observerOf(StoreClient& client, const std::string& key = kKey)
  {
    return client.repository->cache().find(key);
  }

  MainThreadQueue main;
  SharedStore shared;
  StoreClient client{shared, "client-a"};
};

TEST_F(ServerObserver, ACreationWritesTheRecordAndPushesTheConfiguredFieldsBeforeTheWaitersHear)
{
  Fields storedWhenAnswered;
  std::vector<std::string> configured;
  Answer first, second;
  client.repository->create(
      kKey, "lock-1",
      [&](const SmartPtr<ServerDO>& object) {
        configured.push_back("first");
        object->setPersistantKey("name", "ACME");
      },
      [&](const SmartPtr<application::dm::DomainObject>& object) {
        storedWhenAnswered = entry(kKey);
        first.onObject()(object);
      },
      first.onError());
  client.repository->create(
      kKey, "lock-1", [&](const SmartPtr<ServerDO>&) { configured.push_back("second"); }, second.onObject(),
      second.onError());
  EXPECT_EQ(first.calls + second.calls, 0);
  main.drain();
  ASSERT_EQ(first.calls, 1);
  ASSERT_EQ(second.calls, 1);
  ASSERT_TRUE(first.object);
  EXPECT_EQ(first.object, second.object);
  EXPECT_EQ(configured, std::vector<std::string>{"first"});
  EXPECT_EQ(storedWhenAnswered, (Fields{{"$type", "Account"}, {"$version", "2.1"}, {"name", "ACME"}}));
  // Each create writes the record; one subscription serves both.
  ASSERT_EQ(shared.methodsOf(""), (Methods{"kvs::combine_and_rm_w_lockCode", "kvs::subscribe_w_lockCode",
                                           "kvs::combine_and_rm_w_lockCode", "kvs::combine_and_rm_w_lockCode"}));
  const Fields record{{"$type", "Account"}, {"$version", "2.1"}};
  EXPECT_EQ(shared.calls()[0].fields, record);
  EXPECT_EQ(shared.calls()[0].lockCode, "lock-1");
  EXPECT_EQ(shared.calls()[2].fields, record);
  EXPECT_EQ(shared.calls()[3].fields, (Fields{{"name", "ACME"}}));
  EXPECT_EQ(shared.calls()[3].lockCode, "lock-1");
  EXPECT_EQ(first.as<Account>()->syncState(), ServerDO::ALIVE_ON_SERVER | ServerDO::CONNECTED_TO_SERVER);
}

TEST_F(ServerObserver, StoreFormatFieldsNeverReachTheObjectAndTheVersionIsPassedApart)
{
  seed(kKey, {{"$type", "Account"}, {"$version", "7.3"}, {"$home", "x"}, {"city", "Bern"}, {"zip", "3000"}});
  const SmartPtr<Account> object = found(client);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->get(), (std::deque<std::string>{"city", "zip"}));
  EXPECT_EQ(object->versions, std::vector<std::string>{"7.3"});
  EXPECT_EQ(object->getIdentity(), kKey);
  EXPECT_TRUE(object->isCreationDone());
}

TEST_F(ServerObserver, EachPushUsesTheStoreCallThatFitsItsChanges)
{
  struct Case {
    const char* name;
    std::string lockCode;
    std::function<void(ServerDO&)> change;
    Methods methods;
  };
  const Case cases[] = {
      {"a value without lock code", "", [](ServerDO& o) { o.setPersistantKey("a", "1"); }, {"kvs::combine"}},
      {"a value with a lock code", "lc", [](ServerDO& o) { o.setPersistantKey("a", "1"); },
       {"kvs::combine_and_rm_w_lockCode"}},
      {"an erasure without lock code", "", [](ServerDO& o) { o.eraseKey("old"); }, {"kvs::combine_and_rm_w_lockCode"}},
      {"an expiring key", "",
       [](ServerDO& o) {
         o.setExpiringKey("online", "1");
         o.setPersistantKey("a", "1");
       },
       {"kvs::combine_and_rm_after_logoff", "kvs::combine"}},
      {"many changes at once", "lc",
       [](ServerDO& o) {
         for (int i = 0; i < 50; ++i) o.setExpiringKey("k" + std::to_string(i), "v");
         o.eraseKey("old");
       },
       {"kvs::combine_and_rm_after_logoff", "kvs::combine_and_rm_w_lockCode"}},
      {"an expiring key turned persistent", "",
       [](ServerDO& o) { o.setPersistantKey("gone", "1"); }, {"kvs::combine_and_rm_after_logoff"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = "Account~case" + std::to_string(++n);
    seed(key, {{"$type", "Account"}, {"old", "x"}}, c.lockCode);
    const SmartPtr<Account> object = found(client, key, c.lockCode);
    ASSERT_TRUE(object);
    object->setExpiringKey("gone", "1");
    main.drain();
    const std::size_t before = shared.calls().size();
    c.change(*object);
    main.drain();
    EXPECT_EQ(methodsSince(before), c.methods);
    EXPECT_TRUE(object->changedKeys().empty());
    EXPECT_TRUE(object->erasedKeys().empty());
    for (const auto& [field, value] : object->getPersistantValues()) EXPECT_EQ(entry(key)[field], value) << field;
  }
  // The last case: the store no longer removes the key at log-off.
  EXPECT_TRUE(lastCall("kvs::combine_and_rm_after_logoff").names.empty());
}

TEST_F(ServerObserver, AChangeMadeWhileAPushIsOnItsWaySurvivesItsAcknowledgement)
{
  seed(kKey, {{"$type", "Account"}});
  const SmartPtr<Account> object = found(client);
  ASSERT_TRUE(object);
  const std::size_t before = shared.calls().size();
  object->setPersistantKey("a", "1");
  while (shared.calls().size() == before && main.runOne()) {
  }
  ASSERT_EQ(shared.calls().size(), before + 1);
  // The acknowledgement of "a" is queued now; "b" comes before it runs.
  object->setPersistantKey("b", "2");
  main.drain();
  EXPECT_EQ(entry(kKey), (Fields{{"$type", "Account"}, {"a", "1"}, {"b", "2"}}));
  EXPECT_FALSE(object->changesNotYetSent());
  EXPECT_TRUE(object->changedKeys().empty());
}

TEST_F(ServerObserver, AFailedPushGoesAgainWithTheNextChangeOrTheReconnection)
{
  seed(kKey, {{"$type", "Account"}});
  const SmartPtr<Account> object = found(client);
  ASSERT_TRUE(object);
  client.kvs->failNext("kvs::combine", hx::sl_TimeOut);
  object->setPersistantKey("a", "1");
  main.drain();
  EXPECT_TRUE(object->changesNotYetSent());
  object->setPersistantKey("b", "2");
  main.drain();
  EXPECT_EQ(lastCall("kvs::combine").fields, (Fields{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(entry(kKey), (Fields{{"$type", "Account"}, {"a", "1"}, {"b", "2"}}));

  client.kvs->failNext("kvs::combine", hx::sl_TimeOut);
  object->setPersistantKey("c", "3");
  main.drain();
  EXPECT_EQ(entry(kKey).count("c"), 0u);
  client.kvs->setWorking(false);
  main.drain();
  client.kvs->setWorking(true);
  main.drain();
  EXPECT_EQ(entry(kKey)["c"], "3");
  EXPECT_FALSE(object->changesNotYetSent());
}

TEST_F(ServerObserver, AReconnectionSendsThePendingChangesEveryExpiringKeyAndSubscribesAgain)
{
  seed(kKey, {{"$type", "Account"}});
  const SmartPtr<Account> object = found(client);
  ASSERT_TRUE(object);
  object->setExpiringKey("online", "yes");
  object->setPersistantKey("name", "ACME");
  main.drain();
  client.kvs->setWorking(false);
  main.drain();
  // The session ended: the store applied the log-off rule.
  EXPECT_EQ(entry(kKey), (Fields{{"$type", "Account"}, {"name", "ACME"}}));
  EXPECT_EQ(object->syncState(), unsigned(ServerDO::ALIVE_ON_SERVER));
  const std::size_t before = shared.calls().size();
  object->setPersistantKey("city", "Bern");
  main.drain();
  EXPECT_EQ(shared.calls().size(), before);
  client.kvs->setWorking(true);
  main.drain();
  EXPECT_EQ(methodsSince(before), (Methods{"kvs::combine_and_rm_after_logoff", "kvs::combine", "kvs::subscribe"}));
  EXPECT_EQ(lastCall("kvs::combine_and_rm_after_logoff").names, (std::deque<std::string>{"online"}));
  EXPECT_EQ(lastCall("kvs::combine").fields, (Fields{{"city", "Bern"}, {"online", "yes"}}));
  EXPECT_EQ(entry(kKey), (Fields{{"$type", "Account"}, {"city", "Bern"}, {"name", "ACME"}, {"online", "yes"}}));
  EXPECT_EQ(object->syncState(), ServerDO::ALIVE_ON_SERVER | ServerDO::CONNECTED_TO_SERVER);
  // Followed again: another client's write arrives.
  StoreClient other(shared, "client-b");
  other.kvs->combine(kKey, {{"zip", "3000"}}, {}, {});
  main.drain();
  EXPECT_EQ(object->get("zip"), "3000");
}

TEST_F(ServerObserver, ARemovedKeyStopsEveryPushAndFailsLaterSubscriptions)
{
  seed(kKey, {{"$type", "Account"}});
  const SmartPtr<Account> object = found(client);
  ASSERT_TRUE(object);
  shared.deliver(shared.store().remove({kKey}).pushes);
  main.drain();
  EXPECT_EQ(object->syncState(), 0u);
  const std::size_t before = shared.calls().size();
  object->setPersistantKey("a", "1");
  main.drain();
  client.kvs->setWorking(false);
  client.kvs->setWorking(true);
  main.drain();
  EXPECT_EQ(shared.calls().size(), before);
  const SmartPtr<ObserveServerObj> observer = observerOf(client);
  ASSERT_TRUE(observer);
  Answer later;
  observer->awaitFindResult(later.onObject(), later.onError());
  observer->resubscribeServerObjChanges();
  EXPECT_EQ(later.calls, 0);
  main.drain();
  EXPECT_EQ(later.error, hx::dl_KeyRemoved);
  EXPECT_EQ(shared.calls().size(), before);
}

TEST_F(ServerObserver, AnObjectThatDoesNotFollowIsReadOnceAndAgainAfterEachReconnection)
{
  const std::string key = "Archive~2026";
  seed(key, {{"$type", "Archive"}, {"cases", "1"}});
  Answer answer;
  client.repository->find(key, answer.onObject(), answer.onError());
  main.drain();
  const SmartPtr<Archive> archive = answer.as<Archive>();
  ASSERT_TRUE(archive);
  EXPECT_EQ(shared.methodsOf(""), (Methods{"kvs::subscribe", "kvs::unsubscribe"}));
  seed(key, {{"$type", "Archive"}, {"cases", "2"}});
  main.drain();
  EXPECT_EQ(archive->get("cases"), "1");
  client.kvs->setWorking(false);
  main.drain();
  client.kvs->setWorking(true);
  main.drain();
  EXPECT_EQ(archive->get("cases"), "2");
  EXPECT_EQ(shared.methodsOf(""),
            (Methods{"kvs::subscribe", "kvs::unsubscribe", "kvs::subscribe", "kvs::unsubscribe"}));
}

TEST_F(ServerObserver, AValueWithoutARegisteredTypeFailsTheWaitersAndALaterOneBuildsTheObject)
{
  const std::pair<const char*, Fields> cases[] = {
      {"no type", {{"a", "1"}}},
      {"an unregistered type", {{"$type", "Ghost"}, {"a", "1"}}},
  };
  int n = 0;
  for (const auto& [name, fields] : cases) {
    SCOPED_TRACE(name);
    const std::string key = "Account~unknown" + std::to_string(++n);
    seed(key, fields);
    Answer answer;
    client.repository->find(key, answer.onObject(), answer.onError());
    main.drain();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.error, hx::sl_UnknownType);
    EXPECT_FALSE(client.repository->withinCache(key));
    const SmartPtr<ObserveServerObj> observer = client.repository->observers().front();
    EXPECT_FALSE(observer->object());
    seed(key, {{"$type", "Account"}, {"a", "2"}});
    main.drain();
    ASSERT_TRUE(observer->object());
    EXPECT_EQ(observer->object()->get("a"), "2");
  }
}

}  // namespace
