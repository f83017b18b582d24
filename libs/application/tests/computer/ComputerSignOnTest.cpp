// Users signed on at a computer record through the store: the slot of each
// kind, the entry a second sign-on rewrites, the foreign sign-off that
// erases nothing, and the entries of a client whose connection ends, as
// another client of the same record sees them.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace application::dm;
using namespace application::testing;

const char* const cLock = "abcde-fghij";

class ComputerSignOn : public ::testing::Test {
protected:
  ComputerSignOn()
  {
    for (UserProcess* p : {&a, &b}) {
      p->facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
      p->facade->distributedDO_Repo()->creator().registerType<ConsoleUser>();
      p->facade->serverDO_Repo()->creator().registerType<Computer>();
      p->facade->localRepo()->creator().registerType<ProductRole>();
    }
    const SmartPtr<ProductRole> role = b.facade->createLocalSingleton<ProductRole>(tirem::remoteHost);
    b.facade->localRepo()->add(SmartPtr<DomainObject>(role.get()));
    recordA = created(a);
    recordB = found(b);
  }
  ~ComputerSignOn() override { main.drain(); }

  SmartPtr<Computer> created(UserProcess& p)
  {
    Answer answer;
    p.facade->serverDO_Repo()->create(Identity("Computer~pc1"), cLock, answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<Computer>();
  }
  SmartPtr<Computer> found(UserProcess& p)
  {
    Answer answer;
    p.facade->findOnServer(Identity("Computer~pc1"), cLock, answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<Computer>();
  }
  static std::set<std::string> userKeys(const Computer& record)
  {
    std::set<std::string> keys;
    for (const auto& [key, description] : record.allUserDescriptions()) keys.insert(key);
    return keys;
  }
  // The writes of one key that reached the store.
  std::size_t writesOf(const std::string& key) const
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.calls())
      if (call.key == "Computer~pc1" && call.fields.count(key)) ++n;
    return n;
  }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
  UserProcess b{shared, "home-b"};
  SmartPtr<Computer> recordA;
  SmartPtr<Computer> recordB;
};

TEST_F(ComputerSignOn, TheSameUserTwiceRewritesOneEntryAnotherUserStartsASecond)
{
  ASSERT_TRUE(recordA && recordB);
  const SmartPtr<LoggedOnUser> first = a.createUser<LoggedOnUser>();
  main.drain();
  recordA->signOn(first);
  main.drain();
  const std::set<std::string> once = userKeys(*recordA);
  ASSERT_EQ(once.size(), 1u);
  const std::string key = *once.begin();
  EXPECT_EQ(key.rfind("TemporaryUserDescription~", 0), 0u) << key;

  // The description of the second sign-on differs in its time stamp.
  a.rpc->serverTime = hx::time::DateTime(1893553445, 0);
  recordA->signOn(first);
  main.drain();
  EXPECT_EQ(userKeys(*recordA), once);
  EXPECT_EQ(writesOf(key), 2u) << "the second sign-on writes the same key again";
  EXPECT_EQ(recordB->tryRetrieveUserDescription(key)->creationTime().toISO8601_w_MS(), "2030-01-02T03:04:05:000Z");
  EXPECT_EQ(recordA->tryRetrieveUserDescription(key)->userIdentity(), first->userIdentity());
  EXPECT_EQ(recordA->tryRetrieveUserDescription(key)->userType(), "LoggedOnUser");
  EXPECT_EQ(recordA->tryRetrieveUserDescription(key)->componentRole(), tirem::roleUndefined) << "no product role";

  const SmartPtr<LoggedOnUser> second = a.createUser<LoggedOnUser>();
  main.drain();
  recordA->signOn(second);
  main.drain();
  const std::set<std::string> twice = userKeys(*recordA);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice.count(key), 1u) << "the first user's entry stays";
  EXPECT_EQ(userKeys(*recordB), twice) << "the other client sees both";
}

TEST_F(ComputerSignOn, OnlyTheSignedOnUserObjectSignsOffEachKindInItsOwnSlot)
{
  ASSERT_TRUE(recordA && recordB);
  const SmartPtr<LoggedOnUser> user = a.createUser<LoggedOnUser>();
  const SmartPtr<LoggedOnUser> stranger = a.createUser<LoggedOnUser>();
  const SmartPtr<ConsoleUser> console = a.createUser<ConsoleUser>();
  main.drain();
  recordA->signOn(user);
  recordA->signOn(console);
  main.drain();
  ASSERT_EQ(userKeys(*recordA).size(), 2u);
  EXPECT_EQ(recordA->loggedOnUsersIdentities(), std::deque<Identity>{user->userIdentity()});
  EXPECT_EQ(recordA->consoleUserIdentities(), std::deque<Identity>{console->userIdentity()});

  recordA->signOff(stranger);
  main.drain();
  EXPECT_EQ(userKeys(*recordA).size(), 2u) << "a foreign sign-off erased an entry";

  recordA->signOff(user);
  main.drain();
  EXPECT_TRUE(recordA->loggedOnUsersIdentities().empty());
  EXPECT_EQ(recordA->consoleUserIdentities(), std::deque<Identity>{console->userIdentity()});
  EXPECT_EQ(recordB->consoleUserIdentities(), std::deque<Identity>{console->userIdentity()});

  recordA->signOff(user);
  recordA->signOff(console);
  main.drain();
  EXPECT_TRUE(userKeys(*recordA).empty());
  EXPECT_TRUE(userKeys(*recordB).empty());
}

TEST_F(ComputerSignOn, TheEntriesOfAClientVanishWhenItsConnectionIsCut)
{
  ASSERT_TRUE(recordA && recordB);
  const SmartPtr<LoggedOnUser> mine = a.createUser<LoggedOnUser>();
  const SmartPtr<ConsoleUser> theirs = b.createUser<ConsoleUser>();
  main.drain();
  recordA->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
  recordA->signOn(mine);
  recordB->signOn(theirs);
  main.drain();
  ASSERT_EQ(recordA->allUserDescriptions().size(), 2u);
  EXPECT_TRUE(recordA->isRemoteHost()) << "the other process runs as remote host";
  EXPECT_TRUE(recordA->isForbidden());

  b.kvs->logOff();
  main.drain();
  EXPECT_EQ(recordA->allUsersIdentities(), std::deque<Identity>{mine->userIdentity()});
  EXPECT_FALSE(recordA->isRemoteHost());
  EXPECT_FALSE(recordA->isForbidden()) << "the stored policy stays but counts no more";
  EXPECT_EQ(recordA->get(cRemoteAccessPolicyKey), "1");
}

}  // namespace
