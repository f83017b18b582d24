// The server-object repository against the stand-in store: cached and
// stale objects, failed finds and creates, lists of identities, removal,
// shut-down, class checks of what the store names, and the creation record
// of an observer first made for a find. No answer runs inside its call.
#include "service/ObserveServerObj.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::ServerDO;
using application::service::ServerDO_Repository;
using namespace application::testing;
using Fields = std::map<std::string, std::string>;
using Identities = std::deque<Identity>;

class ServerRepository : public ::testing::Test {
protected:
  ~ServerRepository() override { main.drain(); }

  void seed(const std::string& key, const Fields& fields, const std::string& lockCode = "")
  {
    shared.deliver(shared.store().seed(key, fields, lockCode));
  }
  // Runs a request; its answer must wait for the queue and come once.
  void ask(const std::function<void()>& request, const Answer& answer)
  {
    request();
    EXPECT_EQ(answer.calls, 0) << "answered inside the call";
    main.drain();
    EXPECT_EQ(answer.calls, 1);
  }
  SmartPtr<DomainObject> live(const std::string& key)
  {
    seed(key, {{"$type", "Account"}, {"name", key}});
    Answer answer;
    ask([&] { repo().find(key, answer.onObject(), answer.onError()); }, answer);
    EXPECT_TRUE(answer.object) << answer.error;
    return answer.object;
  }
  ServerDO_Repository& repo() { return *client.repository; }

  MainThreadQueue main;
  SharedStore shared;
  StoreClient client{shared, "client-a"};
};

TEST_F(ServerRepository, ACachedObjectIsAnsweredFromTheQueueWithoutStoreTraffic)
{
  const SmartPtr<DomainObject> object = live("Account~acme");
  const std::size_t calls = shared.calls().size();
  Answer plain, locked, created;
  ask([&] { repo().find("Account", "acme", plain.onObject(), plain.onError()); }, plain);
  ask([&] { repo().find_w_lockCode("Account~acme", "lc", locked.onObject(), locked.onError()); }, locked);
  bool configured = false;
  ask([&] {
        repo().create(
            "Account~acme", "lc", [&](const SmartPtr<ServerDO>&) { configured = true; }, created.onObject(),
            created.onError());
      },
      created);
  EXPECT_EQ(plain.object, object);
  EXPECT_EQ(locked.object, object);
  EXPECT_EQ(created.object, object);
  EXPECT_FALSE(configured);
  EXPECT_EQ(shared.calls().size(), calls);
}

TEST_F(ServerRepository, AStaleObjectIsDroppedAndFoundAfresh)
{
  const SmartPtr<DomainObject> old = live("Account~acme");
  shared.deliver(shared.store().remove({"Account~acme"}).pushes);
  main.drain();
  const SmartPtr<DomainObject> fresh = live("Account~acme");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(repo().findWithinCache("Account~acme"), SmartPtr<ServerDO>(static_cast<ServerDO*>(fresh.get())));
  EXPECT_EQ(repo().observers().size(), 2u);
}

TEST_F(ServerRepository, AFailedFindLeavesNoEntryAndAFailedCreateKeepsItsObserver)
{
  Answer missing, wrongName;
  ask([&] { repo().find("Account~none", missing.onObject(), missing.onError()); }, missing);
  EXPECT_EQ(missing.error, hx::hx_DoesNotExists);
  EXPECT_EQ(repo().cache().count("Account~none"), 0u);
  ask([&] { repo().find("", wrongName.onObject(), wrongName.onError()); }, wrongName);
  EXPECT_EQ(wrongName.error, hx::hx_WrongName);

  seed("Account~held", {{"$type", "Account"}}, "theirs");
  Answer refused;
  ask([&] { repo().create("Account~held", "mine", refused.onObject(), refused.onError()); }, refused);
  EXPECT_EQ(refused.error, hx::dl_WrongLockCode);
  const auto observer = repo().cache().find("Account~held");
  ASSERT_TRUE(observer);
  EXPECT_FALSE(observer->object());
  // The create's subscription under the wrong lock code failed as well; a
  // later find waits on the same observer and subscribes again.
  Answer later;
  ask([&] { repo().find_w_lockCode("Account~held", "theirs", later.onObject(), later.onError()); }, later);
  EXPECT_TRUE(later.object);
  EXPECT_EQ(repo().cache().find("Account~held"), observer);
  EXPECT_EQ(repo().observers().size(), 2u);
}

TEST_F(ServerRepository, AListAnswersOnceWithEveryObjectFoundOnce)
{
  const SmartPtr<DomainObject> a = live("Account~a");
  seed("Account~b", {{"$type", "Account"}});
  struct Case {
    const char* name;
    Identities identities;
    std::vector<std::string> found;  // identities, in answer order
  };
  const Case cases[] = {
      {"an empty list", {}, {}},
      {"duplicates", {"Account~b", "Account~a", "Account~b", "Account~a"}, {"Account~a", "Account~b"}},
      {"all failing", {"Account~x", "Account~y"}, {}},
      {"an empty text fails alone", {"", "Account~a", "Account~z"}, {"Account~a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int answers = 0;
    std::vector<std::string> found;
    repo().find(c.identities, [&](const SmartPtr<ServerDO_Repository::ObjectList>& list) {
      ++answers;
      for (const auto& object : *list) found.push_back(object->getIdentity());
    });
    EXPECT_EQ(answers, 0);
    main.drain();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(ServerRepository, RemovalMakesEntriesStaleAndPassesTheStoresResultOn)
{
  const SmartPtr<DomainObject> object = live("Account~acme");
  int removed = 0;
  Answer removal;
  repo().remove({"Account~acme", "Account~other"}, [&] { ++removed; }, removal.onError());
  EXPECT_EQ(removed, 0);
  main.drain();
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(removal.failed);
  EXPECT_EQ(static_cast<ServerDO*>(object.get())->syncState(), 0u);
  EXPECT_TRUE(repo().cache().find("Account~acme")->isRemoved());
  EXPECT_NE(shared.store().get("Account~acme").error, 0u);
  Answer again;
  ask([&] { repo().find("Account~acme", again.onObject(), again.onError()); }, again);
  EXPECT_EQ(again.error, hx::hx_DoesNotExists);

  client.kvs->failNext("kvs::remove", hx::sl_TimeOut);
  Answer failed;
  ask([&] { repo().remove({"Account~x"}, {}, failed.onError()); }, failed);
  EXPECT_EQ(failed.error, hx::sl_TimeOut);
}

TEST_F(ServerRepository, DestructionShutsDownTheObjectOfEveryObserverAlsoThoseThatLeftTheCache)
{
  const SmartPtr<DomainObject> old = live("Account~acme");
  shared.deliver(shared.store().remove({"Account~acme"}).pushes);
  main.drain();
  const SmartPtr<DomainObject> fresh = live("Account~acme");
  const SmartPtr<DomainObject> other = live("Account~other");
  client.repository.reset();
  for (const auto& object : {old, fresh, other}) EXPECT_EQ(static_cast<Account*>(object.get())->shutdowns, 1);
}

TEST_F(ServerRepository, AForeignTypeUnderAKeyIsNeverHandedOutAsTheAskedClass)
{
  using Typed = boost::function<void(const SmartPtr<Account>&)>;
  int typedCalls = 0;
  const Typed count = [&](const SmartPtr<Account>&) { ++typedCalls; };
  seed("Account~forged", {{"$type", "Archive"}, {"a", "1"}});
  Answer found;
  repo().findAs<Account>("Account~forged", count, found.onError());
  main.drain();
  EXPECT_EQ(found.error, hx::sl_WrongType);
  // Now cached as what the store named: a create answers from the cache.
  int configured = 0;
  Answer created;
  repo().createAs<Account>(
      "Account~forged", "", Typed([&](const SmartPtr<Account>&) { ++configured; }), count, created.onError());
  main.drain();
  EXPECT_EQ(created.error, hx::sl_WrongType);
  EXPECT_EQ(configured, 0);
  EXPECT_EQ(typedCalls, 0);

  // A create joining a find whose first value names another class: the
  // create waiter is refused and its configure never runs; the find waiter
  // gets what the store holds.
  seed("Account~third", {{"$type", "Archive"}});
  Answer untypedFind, untypedCreate;
  bool untypedConfigured = false;
  repo().find("Account~third", untypedFind.onObject(), untypedFind.onError());
  repo().create(
      "Account~third", "", [&](const SmartPtr<ServerDO>&) { untypedConfigured = true; }, untypedCreate.onObject(),
      untypedCreate.onError());
  main.drain();
  EXPECT_FALSE(untypedConfigured);
  EXPECT_EQ(untypedCreate.error, hx::sl_WrongType);
  EXPECT_TRUE(untypedFind.as<Archive>());
  EXPECT_EQ(untypedFind.calls + untypedCreate.calls, 2);
}

TEST_F(ServerRepository, ACreateOnAnObserverMadeForAFindWritesTheCreationsTypeAndVersion)
{
  Answer find, create;
  repo().find("Account~new", find.onObject(), find.onError());
  repo().create("Account~new", "lc", create.onObject(), create.onError());
  main.drain();
  ASSERT_GE(shared.calls().size(), 2u);
  EXPECT_EQ(shared.calls()[1].method, "kvs::combine_and_rm_w_lockCode");
  EXPECT_EQ(shared.calls()[1].fields, (Fields{{"$type", "Account"}, {"$version", "2.1"}}));
  EXPECT_EQ(shared.store().get("Account~new").fields, (Fields{{"$type", "Account"}, {"$version", "2.1"}}));
}

}  // namespace
