// The computer record on its own: the queries over its user entries in key
// order, the entries that are no user entries, the remote-access policy
// that only a remote host's users make count, the update behaviour and
// versions, the access password through the real SecurityService, the
// computer-changed signal and the names of the device policies.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "process/SecurityService.h"
#include "service/ServiceRepository.h"
#include "support/MainThreadQueue.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using application::dm::Computer;
using application::dm::Identity;
using application::dm::UAC_Level_State;
using namespace application::dm;
using application::testing::MainThreadQueue;

struct Entry {
  std::string uuid;
  std::string identity;
  std::string type;
  int session;
  UAC_Level_State level;
  std::string logon;
  std::string role = "guest";
};

// A description in the form the current writer stores.
std::string descriptionText(const Entry& e)
{
  return R"([["1.4",")" + e.identity + R"(","WindowsSessionResource~r",)" + std::to_string(e.level) + "," +
         std::to_string(e.session) + R"(,")" + e.type + R"(",")" + e.logon + R"(",")" + e.role +
         R"(",4242,"2024-03-07T09:05:07:042Z"]])";
}

std::string keyOf(const std::string& uuid)
{
  return "TemporaryUserDescription~" + uuid;
}

class ComputerRecord : public ::testing::Test {
protected:
  ComputerRecord() { record->setIdentity("Computer~pc1"); }
  ~ComputerRecord() override
  {
    record->onShutdownBegin();
    record.reset();
    main.drain();
  }
  // Written in the order given, which the queries must not follow.
  void enter(const std::vector<Entry>& entries)
  {
    for (const Entry& e : entries) record->setExpiringKey(keyOf(e.uuid), descriptionText(e));
  }

  MainThreadQueue main;
  SmartPtr<Computer> record{new Computer()};
};

// Keys "1" < "2" < ... : the system-rights user comes first in its session.
const std::vector<Entry> cTable{
    {"5", "home/LoggedOnUser~l3", "LoggedOnUser", 7, Levelable_by_Myself, "anna"},
    {"4", "home/ConsoleUser~c2", "ConsoleUser", 7, AdminRights_Active, "admin"},
    {"3", "home/LoggedOnUser~l1", "LoggedOnUser", 5, AdminRights_Active, "anna"},
    {"2", "home/ConsoleUser~c1", "ConsoleUser", 5, Levelable_by_Myself, "console"},
    {"1", "home/LoggedOnUser~sys", "LoggedOnUser", 5, SystemRights_Active, "root"},
};

TEST_F(ComputerRecord, QueriesAnswerTheFirstMatchingEntryInKeyOrder)
{
  enter(cTable);
  record->setPersistantKey(keyOf("0"), "not a description");
  record->setPersistantKey("Other~9", descriptionText(cTable[0]));

  const Computer::Descriptions all = record->allUserDescriptions();
  std::vector<std::string> keys;
  for (const auto& [key, description] : all) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{keyOf("1"), keyOf("2"), keyOf("3"), keyOf("4"), keyOf("5")}));

  struct Case {
    const char* query;
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {"findByType LoggedOnUser", record->findByType("LoggedOnUser"), "home/LoggedOnUser~sys"},
      {"findByType ConsoleUser admin", record->findByType("ConsoleUser", AdminRights_Active), "home/ConsoleUser~c2"},
      {"findByType LoggedOnUser admin", record->findByType("LoggedOnUser", AdminRights_Active),
       "home/LoggedOnUser~l1"},
      {"findByType no such level", record->findByType("LoggedOnUser", Missing_Privileges), ""},
      {"findByType no such type", record->findByType("Supporter"), ""},
      {"consoleUserIdentity prefers admin rights", record->consoleUserIdentity(), "home/ConsoleUser~c2"},
      {"findIndentityByLogon", record->findIndentityByLogon("anna"), "home/LoggedOnUser~l1"},
      {"find", record->find("root"), "home/LoggedOnUser~sys"},
      {"find skips console users", record->find("console"), ""},
      {"loggedOnUserOfWindowsSession skips system rights", record->loggedOnUserOfWindowsSession(5),
       "home/LoggedOnUser~l1"},
      {"loggedOnUserOfWindowsSession 7", record->loggedOnUserOfWindowsSession(7), "home/LoggedOnUser~l3"},
      {"loggedOnUserOfWindowsSession none", record->loggedOnUserOfWindowsSession(9), ""},
      {"userWithSystemRightsOfWindowsSession", record->userWithSystemRightsOfWindowsSession(5),
       "home/LoggedOnUser~sys"},
      {"userWithSystemRightsOfWindowsSession none", record->userWithSystemRightsOfWindowsSession(7), ""},
      {"userWithSystemRightsOfComputer", record->userWithSystemRightsOfComputer(), "home/LoggedOnUser~sys"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.query;

  EXPECT_EQ(record->loggedOnUsersIdentities(),
            (std::deque<Identity>{"home/LoggedOnUser~sys", "home/LoggedOnUser~l1", "home/LoggedOnUser~l3"}));
  EXPECT_EQ(record->consoleUserIdentities(), (std::deque<Identity>{"home/ConsoleUser~c1", "home/ConsoleUser~c2"}));
  EXPECT_EQ(record->allUsersIdentities(),
            (std::deque<Identity>{"home/LoggedOnUser~sys", "home/LoggedOnUser~l1", "home/LoggedOnUser~l3",
                                  "home/ConsoleUser~c1", "home/ConsoleUser~c2"}));
  EXPECT_FALSE(record->isRemoteHost());
  EXPECT_FALSE(record->isRemoteHostOnline());
}

TEST_F(ComputerRecord, TheConsoleUserWithSystemRightsWinsOverAnEarlierAdministrator)
{
  enter({{"1", "home/ConsoleUser~first", "ConsoleUser", 1, Levelable_by_Myself, "a"},
         {"2", "home/ConsoleUser~admin", "ConsoleUser", 1, AdminRights_Active, "b"},
         {"3", "home/ConsoleUser~system", "ConsoleUser", 1, SystemRights_Active, "c"}});
  EXPECT_EQ(record->consoleUserIdentity(), "home/ConsoleUser~system");
  record->signOff(keyOf("3"));
  EXPECT_EQ(record->consoleUserIdentity(), "home/ConsoleUser~admin");
  record->signOff(keyOf("2"));
  EXPECT_EQ(record->consoleUserIdentity(), "home/ConsoleUser~first");
  record->signOff(keyOf("1"));
  EXPECT_EQ(record->consoleUserIdentity(), "");
}

TEST_F(ComputerRecord, AUserEntryIsReadOnlyFromADescriptionUnderItsOwnKeyPart)
{
  record->setExpiringKey(keyOf("good"), descriptionText(cTable[0]));
  record->setExpiringKey(keyOf("bad"), R"([["1.4",)");
  record->setExpiringKey(keyOf("number"), "17");
  record->setPersistantKey("Other~good", descriptionText(cTable[0]));

  ASSERT_TRUE(record->tryRetrieveUserDescription(keyOf("good")));
  EXPECT_EQ(record->tryRetrieveUserDescription(keyOf("good"))->logonName(), "anna");
  EXPECT_FALSE(record->tryRetrieveUserDescription(keyOf("bad")));
  EXPECT_FALSE(record->tryRetrieveUserDescription(keyOf("number")));
  EXPECT_FALSE(record->tryRetrieveUserDescription(keyOf("missing")));
  EXPECT_FALSE(record->tryRetrieveUserDescription("Other~good"));
  EXPECT_EQ(record->allUserDescriptions().size(), 1u);
  EXPECT_EQ(record->allUsersIdentities(), std::deque<Identity>{"home/LoggedOnUser~l3"});
}

TEST_F(ComputerRecord, AStoredForbiddingPolicyCountsOnlyWhileARemoteHostHasUsersSignedOn)
{
  EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed);
  record->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
  EXPECT_EQ(record->get(cRemoteAccessPolicyKey), "1");
  EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed) << "no user entry at all";

  enter({{"1", "home/LoggedOnUser~u", "LoggedOnUser", 1, Levelable_by_Myself, "u"}});
  EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed) << "no entry of a remote host";
  EXPECT_FALSE(record->isForbidden());

  enter({{"2", "home/ConsoleUser~rh", "ConsoleUser", 0, SystemRights_Active, "root", "remoteHost"}});
  EXPECT_TRUE(record->isRemoteHost());
  EXPECT_TRUE(record->isRemoteHostOnline());
  EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessForbidden);
  EXPECT_TRUE(record->isForbidden());

  record->signOff(keyOf("1"));
  EXPECT_TRUE(record->isForbidden()) << "the remote host's own entry is a user entry";
  record->signOff(keyOf("2"));
  EXPECT_FALSE(record->isRemoteHost());
  EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed) << "the last entry went";

  enter({{"3", "home/ConsoleUser~rh", "ConsoleUser", 0, SystemRights_Active, "root", "remoteHost"}});
  record->setRemoteAccessPolicy(Computer::RemoteAccessAllowed);
  EXPECT_EQ(record->get(cRemoteAccessPolicyKey), "0");
  EXPECT_FALSE(record->isForbidden());
}

TEST_F(ComputerRecord, UpdateBehaviourAndVersionsReadTheirDefaultsUntilWritten)
{
  EXPECT_EQ(record->updateBehaviour(), Computer::NoAutomaticUpdate);
  EXPECT_EQ(record->currentVersion(), "");
  EXPECT_EQ(record->currentAvailableVersion(), "");

  record->set(Computer::UpdateAutomatically);
  EXPECT_EQ(record->get("UpdateBehaviour"), "[0]");
  EXPECT_EQ(record->updateBehaviour(), Computer::UpdateAutomatically);
  record->updateBehaviour(Computer::NoAutomaticUpdate);
  EXPECT_EQ(record->get("UpdateBehaviour"), "[1]");
  EXPECT_EQ(record->updateBehaviour(), Computer::NoAutomaticUpdate);

  record->currentVersion("15.2.0.7");
  record->currentAvailableVersion("16.0.0.1");
  EXPECT_EQ(record->get("CurrentVersion"), "15.2.0.7");
  EXPECT_EQ(record->get("CurrentAvailableVersion"), "16.0.0.1");
  EXPECT_EQ(record->currentVersion(), "15.2.0.7");
  EXPECT_EQ(record->currentAvailableVersion(), "16.0.0.1");
}

TEST_F(ComputerRecord, TheAccessPasswordIsStoredAsSaltedHashThatTheRealServiceVerifies)
{
  ::service::ServiceRepository services;
  services.registerType<::service::SecurityService>();
  record->setServiceRepository(&services);

  EXPECT_EQ(record->accessPassword(), Computer::HashAndSalt());
  EXPECT_FALSE(record->isCorrectPassword(""));
  EXPECT_FALSE(record->isCorrectPassword("secret"));
  EXPECT_FALSE(record->isCorrectPassword(Computer::HashAndSalt())) << "no stored hash matches nothing";

  record->accessPassword("secret");
  const Computer::HashAndSalt stored = record->accessPassword();
  EXPECT_EQ(stored.first.size(), 32u);
  EXPECT_EQ(stored.second.size(), 8u);
  const boost::json::value written = boost::json::parse(record->get(cAccessPassword));
  EXPECT_EQ(written, (boost::json::array{boost::json::array{boost::json::array{
                         boost::json::string(stored.first), boost::json::string(stored.second)}}}))
      << record->get(cAccessPassword);
  EXPECT_EQ(::service::SecurityService::encryptPswd("secret", stored.second), stored) << "MD5 of password and salt";
  EXPECT_TRUE(record->isCorrectPassword("secret"));
  EXPECT_FALSE(record->isCorrectPassword("Secret"));
  EXPECT_FALSE(record->isCorrectPassword(""));
  EXPECT_TRUE(record->isCorrectPassword(stored));
  EXPECT_FALSE(record->isCorrectPassword(Computer::HashAndSalt(stored.first, "other")));

  record->accessPassword("secret");
  EXPECT_NE(record->accessPassword().second, stored.second) << "a new salt for every password";
  record->setServiceRepository(nullptr);
}

struct ComputerChanges : hx::delegate::CallBack {
  std::vector<SmartPtr<Computer>> heard;
  ~ComputerChanges() override { disconnect_all(); }
  void onChanged(const SmartPtr<Computer>& computer) { heard.push_back(computer); }
};

TEST_F(ComputerRecord, TheChangedSignalIsQueuedOnlyWhileSomeoneListens)
{
  main.drain();
  record->notifyChange();
  const std::size_t unheard = main.pending();
  main.drain();

  ComputerChanges listener;
  record->computerChangedEvent().connect(&listener, &ComputerChanges::onChanged);
  record->notifyChange();
  EXPECT_EQ(main.pending(), unheard + 1);
  EXPECT_TRUE(listener.heard.empty()) << "emitted inside the call";
  main.drain();
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].get(), record.get());

  record->computerChangedEvent().disconnect(&listener);
  record->notifyChange();
  EXPECT_EQ(main.pending(), unheard);
  main.drain();
  EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(ComputerRecord, IdentitiesNameTheComputerAndItsInquiryList)
{
  EXPECT_EQ(record->getType(), "Computer");
  EXPECT_EQ(record->getVersion(), "1.0");
  EXPECT_EQ(record->computerIdentity(), ComputerIdentity("pc1"));
  EXPECT_EQ(record->computerIdentity(), "Computer~pc1");
  EXPECT_EQ(record->computerInquriesIdentity(), "Inquiries~pc1");
}

TEST(ComputerIODevicesPolicy, PrintsAndReadsTheNamesOfSingleValuesOnly)
{
  const std::pair<ComputerIODevicesPolicy, const char*> names[] = {
      {IODevicesDefault, "IODevicesDefault"},       {Viewable_noInput, "Viewable_noInput"},
      {Blackscreen_noInput, "Blackscreen_noInput"}, {DisableWallpaper, "DisableWallpaper"},
      {DisableEffects, "DisableEffects"},
  };
  for (const auto& [value, name] : names) {
    std::ostringstream out;
    out << value;
    EXPECT_EQ(out.str(), name);
    std::istringstream in(name);
    ComputerIODevicesPolicy read = DisableEffects;
    in >> read;
    EXPECT_FALSE(in.fail()) << name;
    EXPECT_EQ(read, value) << name;
  }
  for (int unnamed : {6, 8, 0}) {
    std::ostringstream out;
    out << static_cast<ComputerIODevicesPolicy>(unnamed);
    EXPECT_EQ(out.str(), "unknown ComputerIODevicesPolicy id (" + std::to_string(unnamed) + ")");
  }
  for (const char* word : {"viewable_noInput", "VIEWABLE_NOINPUT", "Viewable", "2"}) {
    std::istringstream in(word);
    ComputerIODevicesPolicy read = Blackscreen_noInput;
    in >> read;
    EXPECT_TRUE(in.fail()) << word;
    EXPECT_EQ(read, Blackscreen_noInput) << word;
  }
}

}  // namespace
