// The company-account factory against the local service's store behind the
// key/value stand-in: the login check, accounts and settings found or
// created, a new company with its name object and lists, taken numbers,
// failing lists, read-only flags, lookup errors that must not create a
// second company, a store that is down, the empty identity, and the facade
// that goes while a job runs.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "service/private/CompanyAccountFactory.h"
#include "support/StoreClient.h"
#include "support/SupporterProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using application::service::CompanyAccountFactory;
using namespace application::dm;
using namespace application::testing;

const char* const cCreate = "kvs::combine_and_rm_w_lockCode";
const char* const cLookup = "kvs::subscribe";
const char* const cAccount = "CompanyAccount~acme";

class CompanyAccountFactoryTest : public ::testing::Test {
protected:
  CompanyAccountFactoryTest() { process.auth->loggedIn = true; }
  ~CompanyAccountFactoryTest() override { main.drain(); }

  enum Job { LocalAdmin, TeamAdmin, WithoutSettings };

  // One job; the factory is let go by the caller at once. `inside` tells
  // whether an answer came before the call returned.
  Answer run(Job job, const std::string& account = cAccount, bool* inside = nullptr,
             SmartPtr<CompanyAccountFactory>* kept = nullptr)
  {
    Answer answer;
    {
      const SmartPtr<CompanyAccountFactory> factory = CompanyAccountFactory::create(process.facade.get());
      if (kept) *kept = factory;
      const CompanyAccountIdentity identity(account);
      if (job == LocalAdmin) factory->findOrCreateForLocalAdmin(identity, answer.onObject(), answer.onError());
      if (job == TeamAdmin)
        factory->findOrCreateForTeamAdmin(properties(), identity, answer.onObject(), answer.onError());
      if (job == WithoutSettings)
        factory->find_woCompanyAccountSettings(identity, answer.onObject(), answer.onError());
    }
    if (inside) *inside = answer.calls > 0;
    main.drain();
    return answer;
  }
  SmartPtr<::service::CompanyProperties> properties()
  {
    SmartPtr<::service::CompanyProperties> p(new ::service::CompanyProperties);
    p->mEmail = "office@acme.example";
    p->mCompanyName = "ACME";
    p->mRegisteredSupporters.push_back(SmartPtr<::service::SupporterDescriptionValue>(
        new ::service::SupporterDescriptionValue("Anna", "anna@acme.example", "1", ::service::supporter)));
    return p;
  }
  void seed(const std::string& key, const std::string& type, const std::string& lock = std::string(),
            nsvc::KeyValueStore::Fields more = {})
  {
    more["$type"] = type;
    more["$version"] = "1.0";
    shared.deliver(shared.store().seed(key, more, lock));
  }
  std::vector<StoreCall> callsOf(const std::string& method) const
  {
    std::vector<StoreCall> of;
    for (const StoreCall& call : shared.callsOf("home-s"))
      if (call.method == method) of.push_back(call);
    return of;
  }
  // The keys of the creations, in order.
  std::vector<std::string> created() const
  {
    std::vector<std::string> keys;
    for (const StoreCall& call : callsOf(cCreate))
      if (call.fields.count("$type")) keys.push_back(call.key);
    return keys;
  }
  std::vector<std::string> createdNames() const
  {
    std::vector<std::string> names;
    for (const std::string& key : created())
      if (key.rfind("CompanyAccountName~", 0) == 0) names.push_back(key);
    return names;
  }
  nsvc::KeyValueStore::EntryView entry(const std::string& key)
  {
    for (const auto& view : shared.store().entries())
      if (view.key == key) return view;
    return {};
  }

  MainThreadQueue main;
  SharedStore shared;
  SupporterProcess process{shared, "home-s"};
};

TEST_F(CompanyAccountFactoryTest, NotLoggedInIsRefusedInsideTheCallWithoutALookup)
{
  process.auth->loggedIn = false;
  for (const Job job : {LocalAdmin, TeamAdmin}) {
    bool inside = false;
    const Answer answer = run(job, cAccount, &inside);
    EXPECT_TRUE(inside);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.error, hx::sl_SessionNotAuthenticated);
  }
  EXPECT_TRUE(shared.callsOf("home-s").empty());
}

TEST_F(CompanyAccountFactoryTest, AnIdentityWithoutTypeAndNameIsRefusedBeforeAnyLookup)
{
  for (const Job job : {LocalAdmin, TeamAdmin, WithoutSettings}) {
    for (const std::string& identity : {std::string(), std::string("CompanyAccount~")}) {
      const Answer answer = run(job, identity);
      EXPECT_EQ(answer.calls, 1);
      EXPECT_EQ(answer.error, hx::hx_WrongParameter) << identity;
    }
  }
  EXPECT_TRUE(shared.callsOf("home-s").empty());
}

TEST_F(CompanyAccountFactoryTest, AnExistingAccountAndSettingsAreFoundAndTakeTheLoginsProperties)
{
  seed("CompanyAccountSettings~acme", "CompanyAccountSettings");
  seed(cAccount, "CompanyAccount", "", {{"UsrDefinedCompanyName", "Old name"}});
  const Answer answer = run(TeamAdmin);
  ASSERT_FALSE(answer.failed) << answer.error;
  const SmartPtr<CompanyAccount> account = answer.as<CompanyAccount>();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->getIdentity(), cAccount);
  ASSERT_TRUE(account->settings());
  EXPECT_EQ(account->settings()->getIdentity(), "CompanyAccountSettings~acme");
  EXPECT_EQ(account->name(), "ACME");
  EXPECT_EQ(account->email(), "office@acme.example");
  ASSERT_EQ(account->registeredSupporters().size(), 1u);
  EXPECT_EQ(account->registeredSupporters()[0]->mAccountName, "anna@acme.example");
  EXPECT_FALSE(account->isReadOnly()) << "the flag is not applied to an account that exists";
  EXPECT_TRUE(created().empty());
}

TEST_F(CompanyAccountFactoryTest, MissingSettingsAreCreatedForAnExistingAccount)
{
  seed(cAccount, "CompanyAccount");
  const Answer answer = run(LocalAdmin);
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(created(), std::vector<std::string>{"CompanyAccountSettings~acme"});
  EXPECT_EQ(entry("CompanyAccountSettings~acme").lockCode, "");
  ASSERT_TRUE(answer.as<CompanyAccount>()->settings());
  EXPECT_FALSE(answer.as<CompanyAccount>()->isReadOnly());
}

TEST_F(CompanyAccountFactoryTest, ANewCompanyGetsEveryObjectEachPointingToTheOther)
{
  const Answer answer = run(TeamAdmin);
  ASSERT_FALSE(answer.failed) << answer.error;
  const std::vector<std::string> keys = created();
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], "CompanyAccountSettings~acme");
  EXPECT_TRUE(std::regex_match(keys[1], std::regex("CompanyAccountName~[0-9]{10}"))) << keys[1];
  EXPECT_EQ(std::set<std::string>(keys.begin() + 2, keys.begin() + 5),
            (std::set<std::string>{"Inquiries~acme", "AssignedComputers~acme", "InquiriesArchive~acme"}));
  EXPECT_EQ(keys[5], cAccount);

  const auto name = entry(keys[1]);
  EXPECT_TRUE(std::regex_match(name.lockCode, std::regex("[0-9a-z]{16}"))) << name.lockCode;
  EXPECT_EQ(name.fields.at(CompanyAccountName::cAccountKey), cAccount);
  const SmartPtr<CompanyAccount> account = answer.as<CompanyAccount>();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->companyAccountNameIdentity(), keys[1]);
  EXPECT_EQ(entry(cAccount).fields.at(CompanyAccount::cNameIdentityKey), keys[1]);
  EXPECT_EQ(account->settings()->getIdentity(), "CompanyAccountSettings~acme");
  EXPECT_EQ(account->name(), "ACME");
  EXPECT_FALSE(account->isReadOnly());
  for (const std::string& key : {std::string("Inquiries~acme"), std::string("AssignedComputers~acme"),
                                 std::string("InquiriesArchive~acme"), std::string(cAccount)})
    EXPECT_EQ(entry(key).lockCode, "") << key;
}

TEST_F(CompanyAccountFactoryTest, ReadOnlyOnlyForALocalAdministratorsNewAccount)
{
  struct Row {
    Job job;
    const char* account;
    bool readOnly;
    bool settings;
  };
  for (const Row& row : {Row{LocalAdmin, "CompanyAccount~a1", true, true}, Row{TeamAdmin, "CompanyAccount~a2", false, true},
                         Row{WithoutSettings, "CompanyAccount~a3", false, false}}) {
    SCOPED_TRACE(row.account);
    const Answer answer = run(row.job, row.account);
    ASSERT_FALSE(answer.failed) << answer.error;
    const SmartPtr<CompanyAccount> account = answer.as<CompanyAccount>();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->isReadOnly(), row.readOnly);
    EXPECT_EQ(static_cast<bool>(account->settings()), row.settings);
    EXPECT_EQ(account->getIdentity(), row.account);
  }
  EXPECT_EQ(createdNames().size(), 3u) << "one name object per company";
}

TEST_F(CompanyAccountFactoryTest, ATakenNumberLeadsToAnotherAttempt)
{
  seed("CompanyAccountSettings~acme", "CompanyAccountSettings");
  // The store refuses the first name object as it refuses a number another
  // lock code holds.
  process.kvs->failNext(cCreate, hx::dl_WrongLockCode);
  SmartPtr<CompanyAccountFactory> factory;
  const Answer answer = run(TeamAdmin, cAccount, nullptr, &factory);
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(process.kvs->faultsLeft(cCreate), 0);
  EXPECT_EQ(factory->nameAttempts(), 2);
  ASSERT_EQ(createdNames().size(), 1u) << "the refused attempt reached no store";
  EXPECT_EQ(answer.as<CompanyAccount>()->companyAccountNameIdentity(), createdNames()[0]);
}

TEST_F(CompanyAccountFactoryTest, EveryAttemptDrawsANewNumber)
{
  std::set<std::string> numbers;
  for (int i = 0; i < 50; ++i) {
    const std::string number = CompanyAccountFactory::generateCompanyAccountName();
    EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]{10}"))) << number;
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), 50u);
}

TEST_F(CompanyAccountFactoryTest, TakenNumbersEndTheJobAtTheBound)
{
  seed("CompanyAccountSettings~acme", "CompanyAccountSettings");
  process.kvs->failNext(cCreate, hx::dl_WrongLockCode, CompanyAccountFactory::cMaxNameAttempts + 5);
  SmartPtr<CompanyAccountFactory> factory;
  const Answer answer = run(TeamAdmin, cAccount, nullptr, &factory);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::dl_WrongLockCode);
  EXPECT_EQ(factory->nameAttempts(), CompanyAccountFactory::cMaxNameAttempts);
  EXPECT_EQ(process.kvs->faultsLeft(cCreate), 5);
  EXPECT_FALSE(factory->isRunning());
}

TEST_F(CompanyAccountFactoryTest, AStoreThatGoesDownInTheNameStepEndsTheJobAtOnce)
{
  seed("CompanyAccountSettings~acme", "CompanyAccountSettings");
  process.kvs->failNext(cCreate, hx::sl_ConnectionClosed, 1000);
  SmartPtr<CompanyAccountFactory> factory;
  const Answer answer = run(TeamAdmin, cAccount, nullptr, &factory);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::sl_ConnectionClosed);
  EXPECT_EQ(factory->nameAttempts(), 1) << "no retry while the store is down";
  EXPECT_EQ(process.kvs->faultsLeft(cCreate), 999);
}

TEST_F(CompanyAccountFactoryTest, AFailingListGivesOneErrorAfterAllThreeAnsweredAndNoAccount)
{
  seed("CompanyAccountSettings~acme", "CompanyAccountSettings");
  seed("AssignedComputers~acme", "AssignedComputers", "someone-elses");
  const Answer answer = run(TeamAdmin);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, hx::dl_WrongLockCode);
  const std::vector<std::string> keys = created();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), std::string(cAccount)), 0);
  EXPECT_EQ(std::set<std::string>(keys.begin() + 1, keys.end()),
            (std::set<std::string>{"Inquiries~acme", "AssignedComputers~acme", "InquiriesArchive~acme"}))
      << "all three were asked";
}

TEST_F(CompanyAccountFactoryTest, ALookupThatFailsOtherwiseThanNotFoundIsReportedAndCreatesNothing)
{
  seed("CompanyAccountSettings~acme", "CompanyAccountSettings");
  seed(cAccount, "CompanyAccount");
  for (const Job job : {TeamAdmin, WithoutSettings}) {
    for (const hx::ErrorID error : {hx::sl_TimeOut, hx::sl_ConnectionClosed}) {
      SCOPED_TRACE(std::to_string(job) + " " + std::to_string(static_cast<int>(error)));
      process.facade->serverDO_Repo()->shutDownCache();
      process.kvs->failNext(cLookup, error);
      const Answer answer = run(job);
      EXPECT_EQ(answer.calls, 1);
      EXPECT_EQ(answer.error, error);
      EXPECT_EQ(process.kvs->faultsLeft(cLookup), 0);
    }
  }
  EXPECT_TRUE(created().empty()) << "an existing company got new objects";
}

TEST_F(CompanyAccountFactoryTest, AnUnknownIdentityWithoutSettingsGetsTheWholeAccount)
{
  const Answer answer = run(WithoutSettings);
  ASSERT_FALSE(answer.failed) << answer.error;
  const std::vector<std::string> keys = created();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys.front().rfind("CompanyAccountName~", 0), 0u);
  EXPECT_EQ(keys.back(), cAccount);
  EXPECT_FALSE(answer.as<CompanyAccount>()->settings());
}

TEST_F(CompanyAccountFactoryTest, TheFacadeGoingMidJobCallsNeitherCallback)
{
  for (int steps = 0; steps < 4; ++steps) {
    SCOPED_TRACE(steps);
    SupporterProcess other{shared, "home-g" + std::to_string(steps)};
    other.auth->loggedIn = true;
    Answer answer;
    CompanyAccountFactory::create(other.facade.get())
        ->findOrCreateForTeamAdmin(properties(), CompanyAccountIdentity("gone" + std::to_string(steps)),
                                   answer.onObject(), answer.onError());
    for (int i = 0; i < steps; ++i) main.runOne();
    other.facade.reset();
    main.drain();
    EXPECT_EQ(answer.calls, 0);
  }
}

}  // namespace
