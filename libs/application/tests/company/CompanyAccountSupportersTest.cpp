// The company account's supporter lists and documentation rules: which keys
// count as available supporters, the known supporters built from both
// lists, and the table of roles and lock that decides between the
// company-wide keys and the local configuration.
#include "domainmodel/Configuration.h"
#include "domainmodel/company/CompanyAccount.h"
#include "support/SupporterProcess.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::testing;

class CompanyAccountSupportersTest : public ::testing::Test {
protected:
  CompanyAccountSupportersTest()
  {
    account->setRepository(process.facade.get());
    account->setIdentity("CompanyAccount~acme");
  }
  ~CompanyAccountSupportersTest() override
  {
    for (const SmartPtr<Supporter>& s : made) s->onShutdownBegin();
    made.clear();
    account->onShutdownBegin();
    account.reset();
    main.drain();
  }

  // A supporter logged in (to another company) with these role bits; the
  // server's profile gives account name and e-mail `email`, a localAdmin's
  // alone the local configuration's.
  SmartPtr<Supporter> supporter(std::int32_t role, const std::string& email = "anna@acme")
  {
    const SmartPtr<Supporter> s = own();
    process.auth->prepare("elsewhere", static_cast<std::uint32_t>(role), email);
    s->loginAsTeamAdmin("anna", "pw", {});
    main.drain();
    EXPECT_TRUE(s->isLoggedIn());
    EXPECT_EQ(s->supporterRole(), role);
    return s;
  }
  SmartPtr<Supporter> own()
  {
    const SmartPtr<Supporter> s = process.createSupporter();
    made.push_back(s);
    main.drain();
    return s;
  }
  void registered(const std::vector<std::pair<std::string, std::string>>& accountsAndNames)
  {
    SmartPtr<::service::CompanyProperties> p(new ::service::CompanyProperties);
    for (const auto& [name, display] : accountsAndNames)
      p->mRegisteredSupporters.push_back(SmartPtr<::service::SupporterDescriptionValue>(
          new ::service::SupporterDescriptionValue(display, name, "", ::service::supporter)));
    account->set(p);
  }
  Configuration& config() { return *process.config; }

  MainThreadQueue main;
  SharedStore shared;
  SupporterProcess process{shared, "home-s"};
  SmartPtr<CompanyAccount> account{new CompanyAccount()};
  std::vector<SmartPtr<Supporter>> made;
};

TEST_F(CompanyAccountSupportersTest, OnlyKeysWhoseFirstPartIsExactlySupporterAreAvailable)
{
  EXPECT_TRUE(account->availableSupporterIdentities().empty());
  EXPECT_FALSE(account->atLeastOneSupporterAvailable());
  account->setPersistantKey("Supporters~x", "home-1/Supporter~1");
  account->setPersistantKey("supporter~y", "home-2/Supporter~1");
  account->setPersistantKey("SupporterX", "home-3/Supporter~1");
  EXPECT_TRUE(account->availableSupporterIdentities().empty());
  account->setPersistantKey("Supporter~b", "home-5/Supporter~1");
  account->setPersistantKey("Supporter~a", "home-4/Supporter~1");
  EXPECT_EQ(account->availableSupporterIdentities(),
            (std::deque<Identity>{Identity("home-4/Supporter~1"), Identity("home-5/Supporter~1")}))
      << "in key order";
  EXPECT_TRUE(account->atLeastOneSupporterAvailable());
}

TEST_F(CompanyAccountSupportersTest, RegisteredNamesAndTheFirstDisplayName)
{
  registered({{"anna@acme", "Anna 1"}, {"bob@acme", "Bob"}, {"anna@acme", "Anna 2"}});
  EXPECT_EQ(account->displayNameOfRegisteredSupporter("anna@acme"), "Anna 1");
  EXPECT_EQ(account->displayNameOfRegisteredSupporter("carl@acme"), "");
  const auto list = account->registeredSupporters();
  EXPECT_TRUE(CompanyAccount::isRegistered(*supporter(2, "anna@acme"), list));
  EXPECT_FALSE(CompanyAccount::isRegistered(*supporter(2, "Anna@acme"), list)) << "byte for byte";
  config().setSupporterEmail("bob@acme");
  main.drain();
  const SmartPtr<Supporter> local = supporter(1);
  EXPECT_NE(local->accountName(), "bob@acme");
  EXPECT_TRUE(CompanyAccount::isRegistered(*local, list)) << "by e-mail";
}

TEST_F(CompanyAccountSupportersTest, KnownSupportersAppendAnAvailableSupporterOnceAndNotWhenRegistered)
{
  const SmartPtr<Supporter> s = supporter(2, "anna@acme");
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> list;
    std::size_t expected;
  };
  const std::vector<Row> rows{
      {"not registered, two keys", {{"bob@acme", "Bob"}}, 2},
      {"registered by account name", {{"bob@acme", "Bob"}, {s->accountName(), "A"}}, 2},
  };
  account->addAvailableSupporter(*s);
  account->setPersistantKey("Supporter~second-key", s->getAddr());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    registered(row.list);
    std::vector<std::string> names;
    int calls = 0;
    account->knownSupporters([&](const CompanyAccount::SupporterDescriptions& known) {
      ++calls;
      for (const auto& d : known) names.push_back(d->mAccountName + "|" + d->mDisplayName);
    });
    EXPECT_EQ(calls, 0) << "the result comes later";
    main.drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(names.size(), row.expected);
    EXPECT_EQ(names.front(), "bob@acme|Bob");
    if (row.list.size() == 1) EXPECT_EQ(names.back(), s->accountName() + "|" + s->displayName());
  }
  account->removedAvailableSupporter(*s);
  EXPECT_EQ(account->availableSupporterIdentities().size(), 1u) << "only the supporter's own key goes";
}

TEST_F(CompanyAccountSupportersTest, RolesAndLockDecideWhereCommentSettingsGo)
{
  struct Row {
    const char* what;
    std::int32_t role;
    bool locked;
    bool writesCompany;  // requestSessionEndComments
    bool readsLocal;     // areSessionEndCommentsRequested
  };
  const std::vector<Row> rows{
      {"supporter, unlocked", 2, false, true, false},
      {"supporter, locked", 2, true, false, false},
      {"localAdmin and supporter", 3, true, true, true},
      {"localAdmin alone", 1, false, false, true},
      {"supporterAdmin, locked", 4, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    account->eraseKey(CompanyAccount::cSessionFinishCommentKey);
    account->setPersistantKey(CompanyAccount::cDocumentationLockedKey, row.locked ? "[true]" : "[false]");
    config().dontRequestSessionEndComments();
    main.drain();
    const SmartPtr<Supporter> s = supporter(row.role);
    account->requestSessionEndComments(*s);
    EXPECT_EQ(account->get(CompanyAccount::cSessionFinishCommentKey), row.writesCompany ? "[true]" : "");
    EXPECT_EQ(config().areSessionEndCommentsRequested(), !row.writesCompany);
    // Read back: the company key says true only where it was written; the
    // local configuration says the opposite.
    EXPECT_EQ(account->areSessionEndCommentsRequested(*s), row.readsLocal ? !row.writesCompany : row.writesCompany);
  }
}

TEST_F(CompanyAccountSupportersTest, TheLockIsChangedOnlyBySupporterAdmins)
{
  for (const std::int32_t role : {1, 2, 3}) {
    account->lockDocumentationSettingsForSupporter(*supporter(role));
    EXPECT_FALSE(account->documentationSettingsAreSetToLocked()) << role;
  }
  account->lockDocumentationSettingsForSupporter(*supporter(4));
  EXPECT_TRUE(account->documentationSettingsAreSetToLocked());
  EXPECT_TRUE(account->documentationSettingsLockedForSupporter(*supporter(2)));
  EXPECT_FALSE(account->documentationSettingsLockedForSupporter(*supporter(1)));
  EXPECT_FALSE(account->documentationSettingsLockedForSupporter(*supporter(6)));
  EXPECT_FALSE(account->isAllowedToSetSettingsForTeam(*supporter(2)));
  EXPECT_FALSE(account->isAllowedToSetSettingsForTeam(*supporter(1)));
  EXPECT_TRUE(account->isAllowedToSetSettingsForTeam(*supporter(4)));
  account->unlockDocumentationSettingsForSupporter(*supporter(4));
  EXPECT_FALSE(account->documentationSettingsAreSetToLocked());
}

TEST_F(CompanyAccountSupportersTest, TheSessionLogFolderFollowsLockAndRole)
{
  config().setSessionLogLocation("/local/logs");
  main.drain();
  const std::string local = config().getSessionLogLocation();
  ASSERT_EQ(local.rfind("/local/logs", 0), 0u);
  EXPECT_EQ(account->sessionLogPathForSupporter(*supporter(2)), local) << "unlocked";
  account->setSessionlogPath("/company/logs", *supporter(4));
  EXPECT_EQ(account->get(CompanyAccount::cSessionLogPathKey), "") << "an admin while unlocked writes locally";
  EXPECT_EQ(config().getSessionLogLocation().rfind("/company/logs", 0), 0u);

  config().setSessionLogLocation("/local/logs");
  account->lockDocumentationSettingsForSupporter(*supporter(4));
  EXPECT_EQ(account->sessionLogPathForSupporter(*supporter(2)), local) << "locked, key absent";
  account->setSessionlogPath("/company/logs", *supporter(4));
  EXPECT_EQ(account->get(CompanyAccount::cSessionLogPathKey), "/company/logs");
  EXPECT_EQ(account->sessionLogPathForSupporter(*supporter(2)), "/company/logs");
  EXPECT_EQ(account->sessionLogPathForSupporter(*supporter(3)), local) << "a localAdmin reads locally";
  account->setSessionlogPath("/elsewhere", *supporter(2));
  EXPECT_EQ(config().getSessionLogLocation().rfind("/elsewhere", 0), 0u);
}

}  // namespace
