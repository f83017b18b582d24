// The settings object of a company account: its four switches with their
// defaults, the tool records under their escaped keys, and the versioned
// stored form of a tool record.
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/ToolConfig.h"
#include "presentation/AsJsonString.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using application::dm::CompanyAccountSettings;
using application::dm::ToolConfig;
using application::testing::MainThreadQueue;

class CompanyAccountSettingsObject : public ::testing::Test {
protected:
  CompanyAccountSettingsObject() { settings->setIdentity("CompanyAccountSettings~4711"); }
  ~CompanyAccountSettingsObject() override
  {
    settings->onShutdownBegin();
    settings.reset();
    main.drain();
  }

  MainThreadQueue main;
  SmartPtr<CompanyAccountSettings> settings{new CompanyAccountSettings()};
};

TEST_F(CompanyAccountSettingsObject, WithoutKeysTheSessionShowsTheMeterMakesAReportAsksTheGuestAndUsesNoPassword)
{
  EXPECT_TRUE(settings->shouldTaxameterBeShown());
  EXPECT_TRUE(settings->hasToGeneratedReport());
  EXPECT_TRUE(settings->askForSupportPermissionByGuest());
  EXPECT_FALSE(settings->useSessionPassword());
  EXPECT_FALSE(settings->toolConfiguration("ssh"));
  EXPECT_TRUE(settings->get().empty());
}

TEST_F(CompanyAccountSettingsObject, EachSwitchWritesItsKeyAsAJsonBoolAndReadsItBack)
{
  settings->hideTaxameter();
  EXPECT_EQ(settings->get("ShowTaxameter"), "[false]");
  EXPECT_FALSE(settings->shouldTaxameterBeShown());
  settings->showTaxameter();
  EXPECT_EQ(settings->get("ShowTaxameter"), "[true]");
  EXPECT_TRUE(settings->shouldTaxameterBeShown());

  settings->dontGenerateReport();
  EXPECT_EQ(settings->get("GenerateReport"), "[false]");
  EXPECT_FALSE(settings->hasToGeneratedReport());
  settings->generateReport();
  EXPECT_TRUE(settings->hasToGeneratedReport());

  settings->askForSupportPermissionByGuest(false);
  EXPECT_EQ(settings->get("AskForSupportPermissionByGuest"), "[false]");
  EXPECT_FALSE(settings->askForSupportPermissionByGuest());

  settings->useSessionPassword(true);
  EXPECT_EQ(settings->get("UseSessionPassword"), "[true]");
  EXPECT_TRUE(settings->useSessionPassword());
  EXPECT_EQ(settings->lifecycles().at("UseSessionPassword"), CompanyAccountSettings::PERSISTANT_KEY);
}

TEST_F(CompanyAccountSettingsObject, ValuesThatAreNoBoolsReadAsTheDefaults)
{
  for (const char* text : {"", "not json", "[]", "[\"yes\"]"}) {
    settings->setPersistantKey("ShowTaxameter", text);
    settings->setPersistantKey("UseSessionPassword", text);
    EXPECT_TRUE(settings->shouldTaxameterBeShown()) << text;
    EXPECT_FALSE(settings->useSessionPassword()) << text;
  }
}

TEST_F(CompanyAccountSettingsObject, AToolNameWithATildeIsStoredEscapedAndFoundAgain)
{
  const auto record = ToolConfig::create("a", "b", "c", "d", "e", "f", "h", true);
  settings->toolConfiguration("net~scan", record);
  EXPECT_EQ(settings->get(), (std::deque<std::string>{"ToolConfig~net{TILDE}scan"}));
  const auto found = settings->toolConfiguration("net~scan");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->isEqual(*record));
  EXPECT_TRUE(found->flag());
  EXPECT_FALSE(settings->toolConfiguration("net"));
  EXPECT_FALSE(settings->toolConfiguration("scan"));
}

TEST_F(CompanyAccountSettingsObject, AToolValueThatIsNoWholeRecordReadsAsNone)
{
  for (const char* text : {"not json", "[]", "[[\"1.2\",\"a\"]]", "[5]"}) {
    settings->setPersistantKey("ToolConfig~ssh", text);
    EXPECT_FALSE(settings->toolConfiguration("ssh")) << text;
  }
}

TEST(ToolConfigRecord, IsWrittenWithItsVersionAndTheFlagBeforeTextEight)
{
  EXPECT_EQ(sl::asJsonString(ToolConfig::create("1", "2", "3", "4", "5", "6", "8", true)),
            R"([["1.2","1","2","3","4","5","6",true,"8"]])");
}

TEST(ToolConfigRecord, AStoredRecordReadsTheFieldsItsVersionCarries)
{
  struct Case {
    const char* stored;
    bool flag;
    std::string text8;
  };
  const Case cases[] = {
      {R"([["1.0","1","2","3","4","5","6"]])", false, ""},
      {R"([["1.1","1","2","3","4","5","6",true]])", true, ""},
      {R"([["1.2","1","2","3","4","5","6",true,"8"]])", true, "8"},
      {R"([["*","1","2","3","4","5","6",true,"8"]])", true, "8"},
  };
  for (const Case& c : cases) {
    MainThreadQueue main;
    SmartPtr<CompanyAccountSettings> settings(new CompanyAccountSettings());
    settings->setPersistantKey("ToolConfig~t", c.stored);
    const auto read = settings->toolConfiguration("t");
    ASSERT_TRUE(read) << c.stored;
    EXPECT_EQ(read->texts(), (ToolConfig::Texts{"1", "2", "3", "4", "5", "6", c.text8})) << c.stored;
    EXPECT_EQ(read->flag(), c.flag) << c.stored;
    settings->onShutdownBegin();
  }
}

TEST(ToolConfigRecord, TheDefaultAndEqualityWithoutTheFlag)
{
  const auto made = ToolConfig::createDefault();
  EXPECT_EQ(made->texts(), (ToolConfig::Texts{"%current_tool_directory%", "", "%current_tool_directory%", "",
                                              "%current_tool_directory%", "%current_tool_directory%", "*"}));
  EXPECT_FALSE(made->flag());
  EXPECT_TRUE(made->isEqual(*ToolConfig::createDefault()));
  const ToolConfig::Texts& d = made->texts();
  EXPECT_TRUE(made->isEqual(*ToolConfig::create(d[0], d[1], d[2], d[3], d[4], d[5], d[6], true)));
  // Each text takes part, byte for byte.
  for (std::size_t i = 0; i < d.size(); ++i) {
    ToolConfig::Texts other = d;
    other[i] += "x";
    const auto changed =
        ToolConfig::create(other[0], other[1], other[2], other[3], other[4], other[5], other[6], false);
    EXPECT_FALSE(made->isEqual(*changed)) << i;
  }
}

}  // namespace
