// The session's configuration value: its defaults, the mapping from the
// company account, the supporter and the local settings, and its stored
// form with the version groups a reader takes.
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "presentation/JsonMessage.h"
#include "support/SupporterProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace application::dm;
using namespace application::testing;
using Value = RemoteAccessConfigurationValue;

std::string configurationText(const Value& value)
{
  sl::JsonMessage message;
  value.serialize(message);
  return message.asCompactString();
}

void readInto(Value& value, const std::string& text)
{
  sl::JsonMessage message;
  message.reset(text);
  value.deserialize(message);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(RemoteAccessConfiguration, DefaultsAndKind)
{
  const Value::Ptr v = Value::createWithDefaults();
  EXPECT_EQ(v->getType(), "RemoteAccessConfigurationValue");
  EXPECT_EQ(v->getVersion(), "1.3");
  EXPECT_EQ(v->getBehaviour(), LocalObject);
  EXPECT_EQ(v->startedAs(), 0u);
  EXPECT_TRUE(v->isRecordingHidden());
  EXPECT_FALSE(v->isAutomaticRecordingStart());
  EXPECT_FALSE(v->askForSupportPermissionByGuest());
  EXPECT_EQ(v->ioDevicePolicy(), 1u);
  EXPECT_EQ(v->sessionEndPolicy(), 0u);
  EXPECT_TRUE(v->showTaxameter());
  EXPECT_FALSE(v->sessionStartComments());
  EXPECT_FALSE(v->sessionEndComments());
  EXPECT_FALSE(v->firstGuestEnterComments());
  EXPECT_EQ(v->sessionLogPath(), "");
  EXPECT_FALSE(v->generateReport());
  EXPECT_FALSE(v->automaticActivateZUD());
  EXPECT_TRUE(v->closeSessionIfLastClientHasLeft());
  EXPECT_TRUE(v->sessionComments().empty());
  EXPECT_FALSE(v->useSessionPassword());
  EXPECT_FALSE(v->minimizeClientModuleAtEnterSession());
  EXPECT_TRUE(v->minimizeRH_ModuleAtEnterSession());
}

// A supporter's process with its company account, the account's settings
// and the local configuration, set to one of two opposite sets of answers.
class RemoteAccessConfigurationSources : public ::testing::Test {
protected:
  RemoteAccessConfigurationSources()
  {
    account->setRepository(process.facade.get());
    account->setIdentity("CompanyAccount~acme");
    settings->setIdentity("CompanyAccountSettings~acme");
    account->set(settings);
    // A team supporter of another company: the comment flags and the
    // locked log folder are the account's.
    supporter = process.createSupporter();
    main.drain();
    process.auth->prepare("elsewhere", static_cast<std::uint32_t>(::service::supporter));
    supporter->loginAsTeamAdmin("anna", "pw", {});
    main.drain();
    EXPECT_TRUE(supporter->isLoggedIn());
    EXPECT_FALSE(CompanyAccount::isLocalAdmin(*supporter));
  }
  ~RemoteAccessConfigurationSources() override
  {
    supporter->onShutdownBegin();
    supporter.reset();
    account->onShutdownBegin();
    settings->onShutdownBegin();
    account.reset();
    settings.reset();
    main.drain();
  }

  // Every source away from its default.
  void allOn()
  {
    account->setHintGuestOnSessionRecording(true);
    account->turnOffMonitorAtDefault();
    account->turnOffWallpaperAtDefault();
    account->lockRemoteHostUserAtSessionEnd();
    account->setSessionRecordingStartAutomatically(true);
    account->showTaxameter();
    account->askForSupportPermissionByGuest(true);
    for (const char* key : {CompanyAccount::cSessionStartCommentKey, CompanyAccount::cSessionFinishCommentKey,
                            CompanyAccount::cFirstClientEnterCommentKey, CompanyAccount::cDocumentationLockedKey})
      account->setPersistantKey(key, "[true]");
    account->setPersistantKey(CompanyAccount::cSessionLogPathKey, "/logs/acme");
    account->generateReport();
    account->useSessionPassword(true);
    Comment ticket(7, "Ticket");
    ticket.timing = TIMING_SESSION_END;
    ticket.presetValue = "x";
    ticket.kind = 4;
    ticket.reserved = 9;
    process.config->setSessionComments(SessionComments{{7, ticket}});
    process.config->setAutomaticActivateZUD(true);
    process.config->setCloseSessionIfLastClientHasLeft(false);
    process.config->minimizeClientModuleAtEnterSession(true);
    process.config->minimizeRH_ModuleAtEnterSession(false);
  }
  // The opposite answers.
  void allOff()
  {
    account->setHintGuestOnSessionRecording(false);
    account->leaveMonitorOnAtDefault();
    account->turnOffLocalInputAtDefault();
    account->leaveWallpaperOnAtDefault();
    account->logoutRemoteHostUserAtSessionEnd();
    account->setSessionRecordingStartAutomatically(false);
    account->hideTaxameter();
    account->askForSupportPermissionByGuest(false);
    for (const char* key : {CompanyAccount::cSessionStartCommentKey, CompanyAccount::cSessionFinishCommentKey,
                            CompanyAccount::cFirstClientEnterCommentKey, CompanyAccount::cDocumentationLockedKey})
      account->setPersistantKey(key, "[false]");
    account->setPersistantKey(CompanyAccount::cSessionLogPathKey, "/logs/acme");
    process.config->setSessionLogLocation("/local/logs");
    process.config->setSessionComments(SessionComments{});
    account->dontGenerateReport();
    account->useSessionPassword(false);
    process.config->setAutomaticActivateZUD(false);
    process.config->setCloseSessionIfLastClientHasLeft(true);
    process.config->minimizeClientModuleAtEnterSession(false);
    process.config->minimizeRH_ModuleAtEnterSession(true);
  }
  Value::Ptr forRemoteAccess()
  {
    return Value::createForRemoteAccess(account, supporter, SmartPtr<Configuration>(process.config.get()));
  }
  Value::Ptr forPresentation()
  {
    return Value::createForPresentation(account, supporter, SmartPtr<Configuration>(process.config.get()));
  }

  MainThreadQueue main;
  SharedStore shared;
  SupporterProcess process{shared, "home-s"};
  SmartPtr<CompanyAccount> account{new CompanyAccount()};
  SmartPtr<CompanyAccountSettings> settings{new CompanyAccountSettings()};
  SmartPtr<Supporter> supporter;
};

TEST_F(RemoteAccessConfigurationSources, EveryMemberComesFromItsSource)
{
  allOn();
  const Value::Ptr on = forRemoteAccess();
  EXPECT_EQ(on->startedAs(), 0u);
  EXPECT_FALSE(on->isRecordingHidden()) << "the negated hint";
  EXPECT_EQ(on->ioDevicePolicy(), static_cast<std::uint32_t>(IODevicesDefault | Blackscreen_noInput | DisableWallpaper));
  EXPECT_EQ(on->sessionEndPolicy(), 1u);
  EXPECT_TRUE(on->isAutomaticRecordingStart());
  EXPECT_TRUE(on->showTaxameter());
  EXPECT_TRUE(on->askForSupportPermissionByGuest());
  EXPECT_TRUE(on->sessionStartComments());
  EXPECT_TRUE(on->sessionEndComments());
  EXPECT_TRUE(on->firstGuestEnterComments());
  EXPECT_EQ(on->sessionLogPath(), "/logs/acme");
  EXPECT_TRUE(on->automaticActivateZUD());
  EXPECT_FALSE(on->closeSessionIfLastClientHasLeft());
  EXPECT_TRUE(on->generateReport());
  ASSERT_EQ(on->sessionComments().size(), 1u);
  EXPECT_EQ(on->sessionComments().at(7).presetValue, "x");
  EXPECT_TRUE(on->useSessionPassword());
  EXPECT_TRUE(on->minimizeClientModuleAtEnterSession());
  EXPECT_FALSE(on->minimizeRH_ModuleAtEnterSession());

  allOff();
  const Value::Ptr off = forPresentation();
  EXPECT_EQ(off->startedAs(), 1u);
  EXPECT_TRUE(off->isRecordingHidden());
  EXPECT_EQ(off->ioDevicePolicy(), static_cast<std::uint32_t>(IODevicesDefault | Viewable_noInput));
  EXPECT_EQ(off->sessionEndPolicy(), 2u);
  EXPECT_FALSE(off->isAutomaticRecordingStart());
  EXPECT_FALSE(off->showTaxameter());
  EXPECT_FALSE(off->askForSupportPermissionByGuest());
  EXPECT_FALSE(off->sessionStartComments());
  EXPECT_FALSE(off->sessionEndComments());
  EXPECT_FALSE(off->firstGuestEnterComments());
  EXPECT_EQ(off->sessionLogPath(), process.config->getSessionLogLocation()) << "unlocked: the local folder";
  EXPECT_FALSE(off->automaticActivateZUD());
  EXPECT_TRUE(off->closeSessionIfLastClientHasLeft());
  EXPECT_FALSE(off->generateReport());
  EXPECT_TRUE(off->sessionComments().empty());
  EXPECT_FALSE(off->useSessionPassword());
  EXPECT_FALSE(off->minimizeClientModuleAtEnterSession());
  EXPECT_TRUE(off->minimizeRH_ModuleAtEnterSession());
}

TEST_F(RemoteAccessConfigurationSources, TheAssignedComputersPoliciesWinOverTheAccounts)
{
  allOn();
  const AssignedComputer::Ptr computer = AssignedComputer::create(ComputerIdentity("pc7"), nullptr, nullptr);
  computer->addAnIoDevicePolicy(Viewable_noInput);
  computer->postSessionPolicy(CompanyAccount::LogoutUserAtSessionEnd);
  const Value::Ptr v =
      Value::createForRemoteAccess(account, supporter, computer, SmartPtr<Configuration>(process.config.get()));
  EXPECT_EQ(v->startedAs(), 0u);
  EXPECT_EQ(v->ioDevicePolicy(), static_cast<std::uint32_t>(DisableWallpaper | Viewable_noInput));
  EXPECT_EQ(v->sessionEndPolicy(), 2u);
  EXPECT_EQ(configurationText(*v), replaced(configurationText(*forRemoteAccess()), ",21,1,", ",18,2,")) << "nothing else differs";
}

TEST_F(RemoteAccessConfigurationSources, MissingSourcesLeaveTheDefaults)
{
  allOn();
  const std::string defaults = configurationText(*Value::createWithDefaults());
  EXPECT_EQ(configurationText(*Value::createForRemoteAccess(SmartPtr<CompanyAccount>(), SmartPtr<Supporter>(),
                                                         SmartPtr<Configuration>())), defaults);
  const Value::Ptr noSupporter =
      Value::createForRemoteAccess(account, SmartPtr<Supporter>(), SmartPtr<Configuration>(process.config.get()));
  EXPECT_FALSE(noSupporter->sessionStartComments());
  EXPECT_EQ(noSupporter->sessionLogPath(), "");
  EXPECT_TRUE(noSupporter->generateReport());
  const Value::Ptr noComputer = Value::createForRemoteAccess(account, supporter, AssignedComputer::Ptr(),
                                                            SmartPtr<Configuration>(process.config.get()));
  EXPECT_EQ(noComputer->ioDevicePolicy(), 1u);
  EXPECT_EQ(noComputer->sessionEndPolicy(), 0u);
}

TEST_F(RemoteAccessConfigurationSources, TheStoredFormHoldsTheFieldsInOrderWithTheCommentsAsADictionary)
{
  allOn();
  EXPECT_EQ(configurationText(*forRemoteAccess()),
            R"([["1.3",0,false,21,1,true,true,true,true,true,"/logs/acme",true,true,)"
            R"([[7,7,3,"standard7","Ticket","","x",4,9]],true,false,true,false]])");
  EXPECT_EQ(configurationText(*Value::createWithDefaults()),
            R"([["1.3",0,true,1,0,true,false,false,false,false,"",false,false,[],false,true,false,true]])");
}

TEST_F(RemoteAccessConfigurationSources, AValueReadsBackEqualButForAutomaticRecording)
{
  allOn();
  const Value::Ptr written = forRemoteAccess();
  ASSERT_TRUE(written->isAutomaticRecordingStart());
  const Value::Ptr reader = Value::createWithDefaults();
  readInto(*reader, configurationText(*written));
  EXPECT_EQ(configurationText(*reader), configurationText(*written));
  EXPECT_EQ(reader->sessionComments(), written->sessionComments());
  EXPECT_FALSE(reader->isAutomaticRecordingStart()) << "the reader's own setting";

  allOff();
  const Value::Ptr other = forRemoteAccess();
  readInto(*written, configurationText(*other));
  EXPECT_EQ(configurationText(*written), configurationText(*other));
  EXPECT_TRUE(written->isAutomaticRecordingStart()) << "kept though the writer's was off";
}

TEST_F(RemoteAccessConfigurationSources, ACopyHasEveryFieldAndAGuestPermissionOfItsOwn)
{
  allOn();
  const Value::Ptr original = forRemoteAccess();
  const Value::Ptr copy = original->copy();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), original.get());
  EXPECT_EQ(configurationText(*copy), configurationText(*original));
  EXPECT_EQ(copy->sessionComments(), original->sessionComments());
  EXPECT_TRUE(copy->isAutomaticRecordingStart()) << "not stored, still copied";

  copy->setAskForSupportPermissionByGuest(false);
  EXPECT_FALSE(copy->askForSupportPermissionByGuest());
  EXPECT_TRUE(original->askForSupportPermissionByGuest());
  EXPECT_EQ(configurationText(*copy), replaced(configurationText(*original), ",21,1,true,true,", ",21,1,true,false,"))
      << "nothing else differs";
}

TEST_F(RemoteAccessConfigurationSources, AReaderTakesTheGroupsItsStoredVersionCarries)
{
  allOn();
  const std::string full = configurationText(*forPresentation());
  struct Case {
    std::string version;
    bool v11, v12, v13;
  };
  const Case cases[] = {
      {"1.0", false, false, false}, {"1.1", true, false, false}, {"1.2", true, true, false},
      {"1.3", true, true, true},    {"2.0", true, true, true},   {"0.0.0.0", true, true, true},
      {"*", true, true, true},      {"", false, false, false},   {"garbage", false, false, false},
  };
  for (const Case& c : cases) {
    const Value::Ptr v = Value::createWithDefaults();
    readInto(*v, replaced(full, R"("1.3")", "\"" + c.version + "\""));
    EXPECT_EQ(v->startedAs(), 1u) << c.version;
    EXPECT_FALSE(v->isRecordingHidden()) << c.version;
    EXPECT_EQ(v->ioDevicePolicy(), 21u) << c.version;
    EXPECT_EQ(v->sessionEndPolicy(), 1u) << c.version;
    EXPECT_TRUE(v->askForSupportPermissionByGuest()) << c.version;
    EXPECT_EQ(v->sessionStartComments(), c.v11) << c.version;
    EXPECT_EQ(v->sessionLogPath(), c.v11 ? "/logs/acme" : "") << c.version;
    EXPECT_EQ(v->sessionComments().size(), c.v11 ? 1u : 0u) << c.version;
    EXPECT_EQ(v->useSessionPassword(), c.v11) << c.version;
    EXPECT_EQ(v->closeSessionIfLastClientHasLeft(), !c.v12) << c.version;
    EXPECT_EQ(v->minimizeClientModuleAtEnterSession(), c.v13) << c.version;
    EXPECT_EQ(v->minimizeRH_ModuleAtEnterSession(), !c.v13) << c.version;
  }
}

TEST(RemoteAccessConfiguration, ReadingReplacesTheCommentMapAndABrokenTextChangesNothing)
{
  const Value::Ptr v = Value::createWithDefaults();
  readInto(*v, R"([["1.1",0,true,1,0,true,false,false,false,false,"",false,false,)"
               R"([[3,3,1,"a","A","","",2,0],[3,4,2,"b","B","","",2,0],[1,1,3,"c","C","v","p",0,5]],false]])");
  ASSERT_EQ(v->sessionComments().size(), 2u);
  EXPECT_EQ(v->sessionComments().at(3).name, "a") << "the first of two entries under one key stays";
  EXPECT_EQ(v->sessionComments().at(1).reserved, 5);
  readInto(*v, R"([["1.1",0,true,1,0,true,false,false,false,false,"",false,false,[],false]])");
  EXPECT_TRUE(v->sessionComments().empty());

  const std::string before = configurationText(*v);
  for (const std::string broken : {R"([["1.3",1,"no bool"]])", R"([["1.3",1,false,5]])", R"([])",
                                   R"([["1.1",1,false,5,0,true,true,true,true,true,"p",true,true,[[1,"x"]]]])"}) {
    EXPECT_ANY_THROW(readInto(*v, broken)) << broken;
    EXPECT_EQ(configurationText(*v), before) << broken;
  }
}

}  // namespace
