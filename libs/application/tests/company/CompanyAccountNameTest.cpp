// The company account's three identity types, and the name object that
// joins a company ID to its account, found through the repository facade
// from the key/value store.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/company/CompanyAccountSettingsIdentity.h"
#include "service/DO_Repository.h"
#include "support/FakeKeyValueService.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using application::dm::CompanyAccountIdentity;
using application::dm::CompanyAccountName;
using application::dm::CompanyAccountNameIdentity;
using application::dm::CompanyAccountSettingsIdentity;
using application::dm::Identity;
using application::service::DO_Repository;
using namespace application::testing;

TEST(CompanyIdentities, EachTypeAddsItsTypeOnlyToATextWithoutOne)
{
  struct Case {
    std::string text;
    std::string account, name, settings;
  };
  const Case cases[] = {
      {"4711", "CompanyAccount~4711", "CompanyAccountName~4711", "CompanyAccountSettings~4711"},
      // A typed text is never re-typed, whatever type it names.
      {"CompanyAccountName~4711", "CompanyAccountName~4711", "CompanyAccountName~4711", "CompanyAccountName~4711"},
      {"Inquiry~1", "Inquiry~1", "Inquiry~1", "Inquiry~1"},
      // A leading "~" is no type part; the name keeps its own "~" unescaped.
      {"~x", "CompanyAccount~~x", "CompanyAccountName~~x", "CompanyAccountSettings~~x"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(CompanyAccountIdentity(c.text)), c.account) << c.text;
    EXPECT_EQ(std::string(CompanyAccountIdentity(c.text.c_str())), c.account) << c.text;
    EXPECT_EQ(std::string(CompanyAccountNameIdentity(c.text)), c.name) << c.text;
    EXPECT_EQ(std::string(CompanyAccountSettingsIdentity(c.text)), c.settings) << c.text;
    EXPECT_EQ(std::string(CompanyAccountSettingsIdentity(c.text.c_str())), c.settings) << c.text;
  }
  EXPECT_EQ(CompanyAccountIdentity("4711").name(), "4711");
  EXPECT_EQ(CompanyAccountNameIdentity("4711").type(), "CompanyAccountName");
}

class CompanyName : public ::testing::Test {
protected:
  CompanyName()
  {
    services.registerType("KeyValueService", SmartPtr<service::Service>(kvs.get()));
    facade.reset(DO_Repository::createConnected_Repository(&services));
    facade->serverDO_Repo()->creator().registerType<CompanyAccountName>();
    facade->serverDO_Repo()->creator().registerType<Account>();
  }
  ~CompanyName() override
  {
    facade.reset();
    main.drain();
  }
  void seed(const std::string& key, const std::map<std::string, std::string>& fields)
  {
    shared.deliver(shared.store().seed(key, fields, ""));
  }
  // The typed find of the facade, as the customer's start view asks it.
  struct Found {
    SmartPtr<CompanyAccountName> object;
    hx::ErrorID error = hx::NoError;
    int calls = 0;
  };
  Found find(const Identity& identity)
  {
    Found found;
    facade->findOnServer<CompanyAccountName>(
        identity,
        [&found](const SmartPtr<CompanyAccountName>& object) {
          ++found.calls;
          found.object = object;
        },
        [&found](hx::ErrorID error) {
          ++found.calls;
          found.error = error;
        });
    main.drain();
    return found;
  }

  MainThreadQueue main;
  SharedStore shared;
  SmartPtr<FakeKeyValueService> kvs{new FakeKeyValueService(shared, "home-a")};
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> facade;
};

TEST_F(CompanyName, TheNameObjectAnswersTheStoredAccountIdentityAndEmptyWhileTheKeyIsAbsent)
{
  seed("CompanyAccountName~4711", {{"$type", "CompanyAccountName"}, {"CompanyAccountName", "CompanyAccount~0815"}});
  seed("CompanyAccountName~4712", {{"$type", "CompanyAccountName"}});
  const Found named = find(CompanyAccountNameIdentity("4711"));
  ASSERT_TRUE(named.object) << named.error;
  EXPECT_EQ(std::string(named.object->companyAccountIdentity()), "CompanyAccount~0815");
  const Found bare = find(CompanyAccountNameIdentity("4712"));
  ASSERT_TRUE(bare.object) << bare.error;
  EXPECT_EQ(std::string(bare.object->companyAccountIdentity()), "");
}

TEST_F(CompanyName, SetWritesTheIdentityAsAPersistentKeyThatReadsBack)
{
  seed("CompanyAccountName~4713", {{"$type", "CompanyAccountName"}});
  const Found found = find(CompanyAccountNameIdentity("4713"));
  ASSERT_TRUE(found.object) << found.error;
  found.object->set(CompanyAccountIdentity("0815"));
  EXPECT_EQ(found.object->get("CompanyAccountName"), "CompanyAccount~0815");
  EXPECT_EQ(found.object->changedKeys().count("CompanyAccountName"), 1u);
  EXPECT_EQ(found.object->lifecycles().at("CompanyAccountName"), application::dm::ServerDO::PERSISTANT_KEY);
  EXPECT_EQ(std::string(found.object->companyAccountIdentity()), "CompanyAccount~0815");
  main.drain();
  // The push reached the store.
  EXPECT_EQ(shared.store().get("CompanyAccountName~4713").fields.at("CompanyAccountName"), "CompanyAccount~0815");
}

TEST_F(CompanyName, ATypedTextOfAnotherClassReachesNoNameObject)
{
  seed("Inquiry~1", {{"$type", "Account"}, {"CompanyAccountName", "CompanyAccount~0815"}});
  const Found found = find(CompanyAccountNameIdentity("Inquiry~1"));
  EXPECT_EQ(found.calls, 1);
  EXPECT_FALSE(found.object);
  EXPECT_EQ(found.error, hx::sl_WrongType);
}

TEST_F(CompanyName, ACompanyIdLeadsThroughItsNameObjectToTheAccountOrToTheFirstError)
{
  facade->serverDO_Repo()->creator().registerType<application::dm::CompanyAccount>();
  seed("CompanyAccountName~111222333",
       {{"$type", "CompanyAccountName"}, {"CompanyAccountName", "CompanyAccount~0815"}});
  seed("CompanyAccount~0815", {{"$type", "CompanyAccount"},
                               {"UsrDefinedCompanyName", "Meier IT"},
                               {"CompanyEmail", "hilfe@meier.example"}});
  seed("CompanyAccountName~444555666", {{"$type", "Account"}, {"CompanyAccountName", "CompanyAccount~0815"}});
  seed("CompanyAccountName~777888999",
       {{"$type", "CompanyAccountName"}, {"CompanyAccountName", "CompanyAccountName~444555666"}});
  struct Case {
    const char* id;
    bool found;
    hx::ErrorID error;  // when not found; NoError: any error of the store
  };
  const Case cases[] = {
      {"111222333", true, hx::NoError},
      {"444555666", false, hx::sl_WrongType},  // the entry holds another class
      {"777888999", false, hx::sl_WrongType},  // it names an entry of another class
      {"123123123", false, hx::NoError},       // no such company
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SmartPtr<application::dm::DomainObject> account;
    std::vector<hx::ErrorID> errors;
    facade->findCompanyAccountFromCompanyAccountNameIdentity(
        CompanyAccountNameIdentity(c.id), [&](const SmartPtr<application::dm::DomainObject>& o) { account = o; },
        [&](hx::ErrorID e) { errors.push_back(e); });
    EXPECT_FALSE(account) << "never inside the call";
    EXPECT_TRUE(errors.empty()) << "never inside the call";
    for (int i = 0; i < 4; ++i) main.drain();
    if (c.found) {
      const SmartPtr<application::dm::CompanyAccount> typed =
          application::dm::checkedCast<application::dm::CompanyAccount>(account);
      ASSERT_TRUE(typed);
      EXPECT_EQ(typed->name(), "Meier IT");
      EXPECT_EQ(typed->email(), "hilfe@meier.example");
      EXPECT_TRUE(errors.empty());
    } else {
      EXPECT_FALSE(account);
      ASSERT_EQ(errors.size(), 1u);
      if (c.error != hx::NoError) EXPECT_EQ(errors.front(), c.error);
      EXPECT_NE(errors.front(), hx::NoError);
    }
  }
}

}  // namespace
