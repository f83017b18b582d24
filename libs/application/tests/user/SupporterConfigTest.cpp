// The supporter's profile: the server's read-only description and the
// local administrator's values in the configuration, their change
// announcements, and the factory's choice by the whole role value.
#include "domainmodel/user/SupporterConfigCloud.h"
#include "domainmodel/user/SupporterConfigLocal.h"
#include "service/private/SupporterConfigFactory.h"
#include "support/SupporterProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::SupporterConfig;
using application::dm::SupporterConfigCloud;
using application::dm::SupporterConfigLocal;
using application::service::SupporterConfigFactory;
using namespace application::testing;
using ::service::SupporterDescriptionValue;
using ::service::SupporterRole;

SmartPtr<SupporterDescriptionValue> description(std::uint32_t roles)
{
  return SmartPtr<SupporterDescriptionValue>(
      new SupporterDescriptionValue("Anna A.", "anna@firm.example", "+49 30 1", static_cast<SupporterRole>(roles)));
}

struct ConfigChanges : hx::delegate::CallBack {
  int count = 0;
  ~ConfigChanges() override { disconnect_all(); }
  void changed() { ++count; }
};

class SupporterConfigTest : public ::testing::Test {
protected:
  ~SupporterConfigTest() override
  {
    if (supporter) supporter->onShutdownBegin();
    supporter.reset();
    main.drain();
  }

  MainThreadQueue main;
  SharedStore shared;
  SupporterProcess process{shared, "home-s"};
  SmartPtr<application::dm::Supporter> supporter = process.createSupporter();
};

TEST_F(SupporterConfigTest, TheServerProfileReadsTheDescriptionAndNeverChanges)
{
  for (const std::uint32_t roles : {2u, 4u, 6u, 3u}) {
    SCOPED_TRACE(roles);
    const SmartPtr<SupporterConfig> cloud(new SupporterConfigCloud(description(roles)));
    ConfigChanges heard;
    cloud->changeSignal().connect(&heard, &ConfigChanges::changed);
    cloud->email("other@firm.example");
    cloud->name("Other");
    cloud->phone("0");
    main.drain();
    EXPECT_EQ(heard.count, 0);
    EXPECT_EQ(cloud->accountName(), "anna@firm.example");
    EXPECT_EQ(cloud->email(), "anna@firm.example");
    EXPECT_EQ(cloud->name(), "Anna A.");
    EXPECT_EQ(cloud->phone(), "+49 30 1");
    EXPECT_EQ(static_cast<std::uint32_t>(cloud->authRole()), roles) << "a combined role is kept whole";
    EXPECT_FALSE(cloud->isLocalAdmin());
  }
}

TEST_F(SupporterConfigTest, TheLocalProfileWritesTheConfigurationAndAnnouncesEachChange)
{
  const SmartPtr<SupporterConfigLocal> local(new SupporterConfigLocal(*process.facade, "any/account"));
  ConfigChanges heard;
  local->changeSignal().connect(&heard, &ConfigChanges::changed);
  main.drain();
  EXPECT_EQ(heard.count, 1) << "observers hear once soon after construction";
  EXPECT_EQ(local->authRole(), ::service::localAdmin);
  EXPECT_TRUE(local->isLocalAdmin());
  EXPECT_EQ(local->accountName(), "any/account");

  struct Write {
    const char* what;
    void (SupporterConfig::*set)(const std::string&) const;
    std::string (SupporterConfig::*get)() const;
    std::string (application::dm::Configuration::*stored)() const;
  };
  const std::vector<Write> writes{
      {"email", &SupporterConfig::email, &SupporterConfig::email, &application::dm::Configuration::getSupporterEmail},
      {"name", &SupporterConfig::name, &SupporterConfig::name, &application::dm::Configuration::getUserAlias},
      {"phone", &SupporterConfig::phone, &SupporterConfig::phone,
       &application::dm::Configuration::getSupporterPhoneNumber},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.what);
    heard.count = 0;
    const std::string value = std::string("new ") + write.what;
    ((*local).*write.set)(value);
    main.drain();
    EXPECT_EQ(((*process.config).*write.stored)(), value);
    EXPECT_EQ(((*local).*write.get)(), value);
    EXPECT_EQ(heard.count, 1);
  }
}

TEST_F(SupporterConfigTest, AConfigurationChangeMadeElsewhereIsAnnouncedByEveryLocalProfile)
{
  const SmartPtr<SupporterConfigLocal> first(new SupporterConfigLocal(*process.facade, "a"));
  const SmartPtr<SupporterConfigLocal> second(new SupporterConfigLocal(*process.facade, "b"));
  ConfigChanges one, two;
  first->changeSignal().connect(&one, &ConfigChanges::changed);
  second->changeSignal().connect(&two, &ConfigChanges::changed);
  main.drain();
  one.count = two.count = 0;
  process.config->setUserAlias("From the settings dialog");
  main.drain();
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(two.count, 1);
  EXPECT_EQ(first->name(), "From the settings dialog");
}

TEST_F(SupporterConfigTest, TheFactoryGivesTheLocalProfileOnlyForExactlyLocalAdminOrNoDescription)
{
  ASSERT_TRUE(supporter);
  struct Case {
    const char* what;
    SmartPtr<SupporterDescriptionValue> given;
    bool local;
  };
  const std::vector<Case> cases{
      {"supporter", description(2), false},       {"supporterAdmin", description(4), false},
      {"localAdmin and supporter", description(3), false}, {"localAdmin", description(1), true},
      {"no description", SmartPtr<SupporterDescriptionValue>(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SmartPtr<SupporterConfig> made =
        SupporterConfigFactory::create(*process.facade)->createSupporterConfig(c.given, *supporter);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->isLocalAdmin(), c.local);
    if (c.local) {
      EXPECT_TRUE(dynamic_cast<SupporterConfigLocal*>(made.get()));
      EXPECT_EQ(made->accountName(), supporter->logonPath()) << "the description's texts are not used";
      EXPECT_EQ(made->authRole(), ::service::localAdmin);
    } else {
      EXPECT_TRUE(dynamic_cast<SupporterConfigCloud*>(made.get()));
      EXPECT_EQ(made->accountName(), "anna@firm.example");
    }
  }
}

}  // namespace
