// The company account: the defaults of absent keys, the values another
// client stored, the remote-host device policy, which setters write only on
// a change (counted in the store's call log), the creation defaults with
// the Latin-1 terms text, the company properties of a log-in, the settings
// relay and the forwarding without settings, and the linked identities.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/ToolConfig.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "network/CompanyProperties.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

using application::dm::CompanyAccount;
using application::dm::CompanyAccountNameIdentity;
using application::dm::CompanyAccountSettings;
using application::dm::Identity;
using application::dm::ServerDO;
using application::dm::SplashScreenUrlValue;
using namespace application::testing;

std::string flagText(bool value)
{
  return value ? "1" : "0";
}

// A bare account: the keys the test puts in, no store behind it.
class CompanyAccountRecord : public ::testing::Test {
protected:
  CompanyAccountRecord() { account->setIdentity("CompanyAccount~4711"); }
  ~CompanyAccountRecord() override
  {
    account->onShutdownBegin();
    account.reset();
    main.drain();
  }

  MainThreadQueue main;
  SmartPtr<CompanyAccount> account{new CompanyAccount()};
};

TEST_F(CompanyAccountRecord, EveryGetterAnswersItsOwnDefaultWhileItsKeyIsAbsent)
{
  const CompanyAccount& a = *account;
  const std::map<std::string, std::string> got{
      {"name", a.name()},
      {"email", a.email()},
      {"companyAccountNameIdentity", a.companyAccountNameIdentity()},
      {"AGBsAreActive", flagText(a.AGBsAreActive())},
      {"companyAGBs", a.companyAGBs()},
      {"guestFinishSplashScreen empty", flagText(a.guestFinishSplashScreen().equals(SplashScreenUrlValue()))},
      {"showCustomAdScreenAtClient", flagText(a.showCustomAdScreenAtClient())},
      {"guestModulColor", a.guestModulColor()},
      {"guestModulTextColor", a.guestModulTextColor()},
      {"isToTurnOffMonitorAtDefault", flagText(a.isToTurnOffMonitorAtDefault())},
      {"isToTurnOffLocalInputAtDefault", flagText(a.isToTurnOffLocalInputAtDefault())},
      {"isToTurnWallpaperAtDefault", flagText(a.isToTurnWallpaperAtDefault())},
      {"isRHAccessByPasswordDefault", flagText(a.isRHAccessByPasswordDefault())},
      {"ioDevicePolicy", std::to_string(a.ioDevicePolicy())},
      {"sessionEndPolicy", std::to_string(a.sessionEndPolicy())},
      {"isRemoteHostUserIsLockedAtSessionEnd", flagText(a.isRemoteHostUserIsLockedAtSessionEnd())},
      {"isRemoteHostUserIsLoggedOutAtSessionEnd", flagText(a.isRemoteHostUserIsLoggedOutAtSessionEnd())},
      {"getHintGuestOnSessionRecording", flagText(a.getHintGuestOnSessionRecording())},
      {"isAutomaticRecordingStart", flagText(a.isAutomaticRecordingStart())},
      {"forcedMinVersion", a.forcedMinVersion()},
      {"isReadOnly", flagText(a.isReadOnly())},
  };
  const std::map<std::string, std::string> expected{
      {"name", ""},
      {"email", ""},
      {"companyAccountNameIdentity", ""},
      {"AGBsAreActive", "0"},
      {"companyAGBs", ""},
      {"guestFinishSplashScreen empty", "1"},
      {"showCustomAdScreenAtClient", "0"},
      {"guestModulColor", "#393a42"},
      {"guestModulTextColor", "#eaeaea"},
      {"isToTurnOffMonitorAtDefault", "0"},
      {"isToTurnOffLocalInputAtDefault", "0"},
      {"isToTurnWallpaperAtDefault", "1"},
      {"isRHAccessByPasswordDefault", "1"},
      {"ioDevicePolicy", "17"},
      {"sessionEndPolicy", "0"},
      {"isRemoteHostUserIsLockedAtSessionEnd", "0"},
      {"isRemoteHostUserIsLoggedOutAtSessionEnd", "0"},
      {"getHintGuestOnSessionRecording", "1"},
      {"isAutomaticRecordingStart", "0"},
      {"forcedMinVersion", ""},
      {"isReadOnly", "0"},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(CompanyAccountRecord, StoredValuesReadInTheirFormsAndUnreadableOnesAsTheDefault)
{
  struct Case {
    std::string key, value;
    std::function<std::string()> read;
    std::string expected;
  };
  const CompanyAccount& a = *account;
  const auto flag = [](bool value) { return flagText(value); };
  const Case cases[] = {
      {"CompanyAGBs~isActive", "1", [&] { return flag(a.AGBsAreActive()); }, "1"},
      {"CompanyAGBs~isActive", "", [&] { return flag(a.AGBsAreActive()); }, "0"},
      {"CompanyAGBs~isActive", "true", [&] { return flag(a.AGBsAreActive()); }, "0"},
      {"RemoteHostDefault~AccessPolicy", "[0]", [&] { return flag(a.isRHAccessByPasswordDefault()); }, "0"},
      {"RemoteHostDefault~AccessPolicy", "[2]", [&] { return flag(a.isRHAccessByPasswordDefault()); }, "0"},
      {"RemoteHostDefault~AccessPolicy", "[1]", [&] { return flag(a.isRHAccessByPasswordDefault()); }, "1"},
      {"RemoteHostDefault~AccessPolicy", "no json", [&] { return flag(a.isRHAccessByPasswordDefault()); }, "1"},
      {"PostSessionPolicy", "[1]", [&] { return flag(a.isRemoteHostUserIsLockedAtSessionEnd()); }, "1"},
      {"PostSessionPolicy", "[2]", [&] { return flag(a.isRemoteHostUserIsLoggedOutAtSessionEnd()); }, "1"},
      {"PostSessionPolicy", "[]", [&] { return std::to_string(a.sessionEndPolicy()); }, "0"},
      {"RemoteHostDefault~TurnOffWallpaper", "[false]", [&] { return flag(a.isToTurnWallpaperAtDefault()); }, "0"},
      {"RemoteHostDefault~TurnOffWallpaper", "{", [&] { return flag(a.isToTurnWallpaperAtDefault()); }, "1"},
      {"HintGuestOnSessionRecording", "[false]", [&] { return flag(a.getHintGuestOnSessionRecording()); }, "0"},
      {"AutomaticRecordingStart", "[true]", [&] { return flag(a.isAutomaticRecordingStart()); }, "1"},
      {"GuestEndSplashScreenActivation", "[true]", [&] { return flag(a.showCustomAdScreenAtClient()); }, "1"},
      {"GuestModulColor", "#010203", [&] { return a.guestModulColor(); }, "#010203"},
      {"UsrDefinedCompanyName", "Müller AG", [&] { return a.name(); }, "Müller AG"},
      {"CompanyAccountNameIdentity", "CompanyAccountName~0815",
       [&] { return std::string(a.companyAccountNameIdentity()); }, "CompanyAccountName~0815"},
      {"GuestEndSplashScreen", "[[5]]", [&] { return flag(a.guestFinishSplashScreen().equals(SplashScreenUrlValue())); },
       "1"},
      {"CompanyAGBs~CompressedAGB_Content", "not compressed", [&] { return a.companyAGBs(); }, ""},
  };
  for (const Case& c : cases) {
    account->setPersistantKey(c.key, c.value);
    EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.value;
    account->eraseKey(c.key);
  }
}

TEST_F(CompanyAccountRecord, TheDevicePolicyFollowsMonitorThenLocalInputAndAddsTheWallpaperBit)
{
  struct Case {
    bool monitorOff, inputOff, wallpaperOff;
    int policy;
  };
  const Case cases[] = {
      {false, false, false, 1}, {false, true, false, 3}, {true, false, false, 5}, {true, true, false, 5},
      {false, false, true, 17}, {false, true, true, 19}, {true, false, true, 21}, {true, true, true, 21},
  };
  for (const Case& c : cases) {
    c.monitorOff ? account->turnOffMonitorAtDefault() : account->leaveMonitorOnAtDefault();
    c.inputOff ? account->turnOffLocalInputAtDefault() : account->leaveLocalInputOnAtDefault();
    c.wallpaperOff ? account->turnOffWallpaperAtDefault() : account->leaveWallpaperOnAtDefault();
    EXPECT_EQ(account->ioDevicePolicy(), c.policy) << c.monitorOff << c.inputOff << c.wallpaperOff;
  }
}

TEST_F(CompanyAccountRecord, SettersWriteTheirKeysInTheirForms)
{
  account->AGBsAreActive(true);
  account->guestFinishSplashScreen(SplashScreenUrlValue());
  account->lockRemoteHostUserAtSessionEnd();
  account->accessRHBySupportPermissionDefault();
  account->turnOffMonitorAtDefault();
  account->setSessionRecordingStartAutomatically(true);
  account->set(CompanyAccountNameIdentity("0815"));
  account->companyAGBs("<b>Bedingungen</b>");
  EXPECT_EQ(account->get("CompanyAGBs~isActive"), "1");
  EXPECT_EQ(account->get("PostSessionPolicy"), "[1]");
  EXPECT_EQ(account->get("RemoteHostDefault~AccessPolicy"), "[0]");
  EXPECT_EQ(account->get("RemoteHostDefault~TurnOffMonitor"), "[true]");
  EXPECT_EQ(account->get("AutomaticRecordingStart"), "[true]");
  EXPECT_EQ(account->get("CompanyAccountNameIdentity"), "CompanyAccountName~0815");
  EXPECT_TRUE(account->guestFinishSplashScreen().equals(SplashScreenUrlValue()));
  EXPECT_FALSE(account->get("GuestEndSplashScreen").empty());
  EXPECT_EQ(account->companyAGBs(), "<b>Bedingungen</b>");
  EXPECT_NE(account->get("CompanyAGBs~CompressedAGB_Content").find('"'), std::string::npos);
  EXPECT_EQ(account->get("CompanyAGBs~CompressedAGB_Content").find("Bedingungen"), std::string::npos);
  account->logoutRemoteHostUserAtSessionEnd();
  EXPECT_EQ(account->sessionEndPolicy(), 2u);
  account->resetSessionEndState();
  EXPECT_EQ(account->get("PostSessionPolicy"), "[0]");
  for (const std::string& key : account->get())
    EXPECT_EQ(account->lifecycles().at(key), ServerDO::PERSISTANT_KEY) << key;
}

TEST_F(CompanyAccountRecord, TheLinkedIdentitiesCarryTheEscapedAccountName)
{
  EXPECT_EQ(account->inquiriesIdentity(), "Inquiries~4711");
  EXPECT_EQ(account->inquiriesArchiveIdentity(), "InquiriesArchive~4711");
  EXPECT_EQ(account->assignedComputersIdentity(), "AssignedComputers~4711");
  account->setIdentity("CompanyAccount~a~b");
  EXPECT_EQ(account->inquiriesIdentity(), "Inquiries~a{TILDE}b");
  EXPECT_EQ(account->assignedComputersIdentity(), "AssignedComputers~a{TILDE}b");
}

TEST_F(CompanyAccountRecord, ConnectedToTheServerOnlyWithBothSynchronisationFlags)
{
  const std::pair<std::uint32_t, bool> cases[] = {
      {0, false}, {ServerDO::ALIVE_ON_SERVER, false}, {ServerDO::CONNECTED_TO_SERVER, false},
      {ServerDO::ALIVE_ON_SERVER | ServerDO::CONNECTED_TO_SERVER, true}};
  for (const auto& [state, connected] : cases) {
    account->setSyncState(state);
    EXPECT_EQ(account->isConnectedToServer(), connected) << state;
  }
}

TEST_F(CompanyAccountRecord, WithoutSettingsTheForwardsAnswerFixedValuesAndChangeNothing)
{
  account->showTaxameter();
  account->generateReport();
  account->useSessionPassword(true);
  account->askForSupportPermissionByGuest(false);
  account->toolConfiguration("ssh", application::dm::ToolConfig::createDefault());
  EXPECT_FALSE(account->shouldTaxameterBeShown());
  EXPECT_FALSE(account->hasToGeneratedReport());
  EXPECT_FALSE(account->useSessionPassword());
  EXPECT_TRUE(account->askForSupportPermissionByGuest());
  EXPECT_FALSE(account->toolConfiguration("ssh"));
  EXPECT_TRUE(account->get().empty());
}

// Counts the account's change notifications.
class AccountChanges : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  ~AccountChanges() override { disconnect_all(); }
  void changed() { ++count; }
  int count = 0;
};

TEST_F(CompanyAccountRecord, TheSettingsObjectNotifiesOnceWhenSetAndEachOfItsChangesIsOneOfTheAccount)
{
  SmartPtr<CompanyAccountSettings> settings(new CompanyAccountSettings());
  settings->setIdentity("CompanyAccountSettings~4711");
  AccountChanges watcher;
  account->onChangesNotify(&watcher, &AccountChanges::changed);
  main.drain();
  watcher.count = 0;

  account->set(settings);
  main.drain();
  EXPECT_EQ(watcher.count, 1);
  // A settings object without the key answers true.
  EXPECT_TRUE(account->hasToGeneratedReport());

  account->hideTaxameter();
  main.drain();
  EXPECT_EQ(watcher.count, 2);
  EXPECT_EQ(settings->get("ShowTaxameter"), "[false]");
  settings->useSessionPassword(true);
  main.drain();
  EXPECT_EQ(watcher.count, 3);
  EXPECT_TRUE(account->useSessionPassword());
  // Writing what the key holds is no change.
  settings->useSessionPassword(true);
  main.drain();
  EXPECT_EQ(watcher.count, 3);
  EXPECT_TRUE(account->get().empty());

  // After the shutdown step the relay is gone.
  account->onShutdownBegin();
  settings->hideTaxameter();
  settings->dontGenerateReport();
  main.drain();
  EXPECT_EQ(watcher.count, 3);
  settings->onShutdownBegin();
}

// The account in the stand-in store, to count what reaches the store.
class CompanyAccountInStore : public ::testing::Test {
protected:
  CompanyAccountInStore()
  {
    client.repository->creator().registerType<CompanyAccount>();
  }
  ~CompanyAccountInStore() override
  {
    client.repository.reset();
    main.drain();
  }
  SmartPtr<CompanyAccount> create(const std::string& name)
  {
    Answer answer;
    client.repository->create(Identity("CompanyAccount~" + name), "", answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<CompanyAccount>();
  }
  SmartPtr<CompanyAccount> find(const std::string& name)
  {
    Answer answer;
    client.repository->find(Identity("CompanyAccount~" + name), answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<CompanyAccount>();
  }
  // The fields of the writes that reached the store since `from`.
  std::set<std::string> writtenSince(std::size_t from) const
  {
    std::set<std::string> fields;
    for (std::size_t i = from; i < shared.calls().size(); ++i)
      for (const auto& [field, value] : shared.calls()[i].fields) fields.insert(field);
    return fields;
  }
  // The store's fields of the entry that are properties of the object.
  std::map<std::string, std::string> stored(const std::string& key)
  {
    std::map<std::string, std::string> properties;
    for (const auto& [field, value] : shared.store().get(key).fields)
      if (!field.empty() && field[0] != '$') properties[field] = value;
    return properties;
  }

  MainThreadQueue main;
  SharedStore shared;
  StoreClient client{shared, "home-a"};
};

TEST_F(CompanyAccountInStore, ANewAccountGainsExactlyTheTwoTermsKeysWithTheTermsInLatin1)
{
  const SmartPtr<CompanyAccount> account = create("4711");
  ASSERT_TRUE(account);
  const auto properties = stored("CompanyAccount~4711");
  std::set<std::string> keys;
  for (const auto& [field, value] : properties) keys.insert(field);
  EXPECT_EQ(keys, (std::set<std::string>{"CompanyAGBs~CompressedAGB_Content", "CompanyAGBs~isActive"}));
  EXPECT_EQ(properties.at("CompanyAGBs~isActive"), "0");
  const std::string terms = account->companyAGBs();
  EXPECT_NE(terms.find("erkl\xE4ren"), std::string::npos);
  EXPECT_NE(terms.find("pers\xF6nlichen"), std::string::npos);
  EXPECT_EQ(terms.find("\xC3"), std::string::npos);
  EXPECT_EQ(terms.size(), std::string(CompanyAccount::cDefaultTerms).size() - 2);
  EXPECT_EQ(terms.rfind("Mit der Zustimmung zum Online-Support", 0), 0u);
  EXPECT_EQ(account->ioDevicePolicy(), 17);
}

TEST_F(CompanyAccountInStore, AnAccountThatHasItsTermsGainsNothingAtCreation)
{
  shared.deliver(shared.store().seed("CompanyAccount~4712",
                                     {{"$type", "CompanyAccount"},
                                      {"CompanyAGBs~isActive", "1"},
                                      {"CompanyAGBs~CompressedAGB_Content", "kept as it is"}},
                                     ""));
  const std::size_t before = shared.calls().size();
  const SmartPtr<CompanyAccount> account = find("4712");
  ASSERT_TRUE(account);
  EXPECT_EQ(writtenSince(before), std::set<std::string>{});
  EXPECT_TRUE(account->AGBsAreActive());
  EXPECT_EQ(stored("CompanyAccount~4712").at("CompanyAGBs~CompressedAGB_Content"), "kept as it is");
}

TEST_F(CompanyAccountInStore, ChangeOnlySettersWriteNothingWhenTheKeyAlreadyReadsSoTheOthersWriteEveryTime)
{
  const SmartPtr<CompanyAccount> account = create("4713");
  ASSERT_TRUE(account);
  struct Case {
    const char* setter;
    std::function<void()> call;
    std::string key;
    bool writes;
  };
  CompanyAccount& a = *account;
  // Every key is absent and reads as the value the setter would write.
  const Case absent[] = {
      {"leaveMonitorOnAtDefault", [&] { a.leaveMonitorOnAtDefault(); }, "RemoteHostDefault~TurnOffMonitor", false},
      {"leaveLocalInputOnAtDefault", [&] { a.leaveLocalInputOnAtDefault(); }, "RemoteHostDefault~TurnOffLocalInput",
       false},
      {"accessRHByPasswordDefault", [&] { a.accessRHByPasswordDefault(); }, "RemoteHostDefault~AccessPolicy", false},
      {"turnOffWallpaperAtDefault", [&] { a.turnOffWallpaperAtDefault(); }, "RemoteHostDefault~TurnOffWallpaper",
       true},
      {"resetSessionEndState", [&] { a.resetSessionEndState(); }, "PostSessionPolicy", true},
      {"setHintGuestOnSessionRecording", [&] { a.setHintGuestOnSessionRecording(true); },
       "HintGuestOnSessionRecording", true},
      {"guestModulColor", [&] { a.guestModulColor("#393a42"); }, "GuestModulColor", true},
      {"setSessionRecordingStartAutomatically", [&] { a.setSessionRecordingStartAutomatically(false); },
       "AutomaticRecordingStart", true},
      // A second turn: the key now holds what was written.
      {"turnOffMonitorAtDefault", [&] { a.turnOffMonitorAtDefault(); }, "RemoteHostDefault~TurnOffMonitor", true},
      {"turnOffMonitorAtDefault again", [&] { a.turnOffMonitorAtDefault(); }, "RemoteHostDefault~TurnOffMonitor",
       false},
      {"accessRHBySupportPermissionDefault", [&] { a.accessRHBySupportPermissionDefault(); },
       "RemoteHostDefault~AccessPolicy", true},
      {"accessRHBySupportPermissionDefault again", [&] { a.accessRHBySupportPermissionDefault(); },
       "RemoteHostDefault~AccessPolicy", false},
      {"accessRHByPasswordDefault from 0", [&] { a.accessRHByPasswordDefault(); }, "RemoteHostDefault~AccessPolicy",
       true},
  };
  for (const Case& c : absent) {
    const std::size_t before = shared.calls().size();
    c.call();
    main.drain();
    EXPECT_EQ(writtenSince(before).count(c.key), c.writes ? 1u : 0u) << c.setter;
  }
  const auto properties = stored("CompanyAccount~4713");
  EXPECT_EQ(properties.at("RemoteHostDefault~TurnOffMonitor"), "[true]");
  EXPECT_EQ(properties.at("RemoteHostDefault~AccessPolicy"), "[1]");
  EXPECT_EQ(properties.count("RemoteHostDefault~TurnOffLocalInput"), 0u);
}

TEST_F(CompanyAccountInStore, CompanyPropertiesWithoutEmailAndNameRewriteOnlyTheSupporters)
{
  const SmartPtr<CompanyAccount> account = create("4714");
  ASSERT_TRUE(account);
  account->namedByUser("ACME");
  account->email("info@acme.example");
  main.drain();

  SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
  SmartPtr<service::SupporterDescriptionValue> alice(new service::SupporterDescriptionValue());
  alice->mAccountName = "alice";
  properties->mRegisteredSupporters.push_back(alice);
  std::size_t before = shared.calls().size();
  account->set(properties);
  main.drain();
  EXPECT_EQ(writtenSince(before), std::set<std::string>{"RegisteredSupporters"});
  EXPECT_EQ(account->name(), "ACME");
  EXPECT_EQ(account->email(), "info@acme.example");
  const boost::json::value supporters = boost::json::parse(account->get("RegisteredSupporters"));
  ASSERT_TRUE(supporters.is_array());
  EXPECT_NE(account->get("RegisteredSupporters").find("\"alice\""), std::string::npos);

  // An empty list is written too; a name and an address replace the old.
  properties->mRegisteredSupporters.clear();
  properties->mEmail = "desk@acme.example";
  properties->mCompanyName = "ACME Support";
  before = shared.calls().size();
  account->set(properties);
  main.drain();
  EXPECT_EQ(writtenSince(before),
            (std::set<std::string>{"RegisteredSupporters", "CompanyEmail", "UsrDefinedCompanyName"}));
  EXPECT_EQ(stored("CompanyAccount~4714").at("UsrDefinedCompanyName"), "ACME Support");
  EXPECT_EQ(account->email(), "desk@acme.example");
  EXPECT_EQ(boost::json::parse(account->get("RegisteredSupporters")).at(0).as_array().size(), 0u);

  before = shared.calls().size();
  account->set(SmartPtr<service::CompanyProperties>());
  main.drain();
  EXPECT_EQ(writtenSince(before), std::set<std::string>{});
}

}  // namespace
