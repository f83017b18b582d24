// The pages of a settings dialog as one collection: applying all pages and
// reconnecting once after them, asking for a reconnect and for confirmed
// passwords in order, against pages that record what they were asked and a
// connection wish that counts its reconnects.
#include "presentation/UI/SettingsTabs.h"

#include "domainmodel/online/DesiredConnection.h"
#include "support/ConfigurationWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::testing;

std::vector<std::string>& journal()
{
  static std::vector<std::string> calls;
  return calls;
}

class CountingWish : public application::dm::DesiredConnection {
public:
  bool reconnectIfSettingsChanged() override
  {
    journal().push_back("reconnect");
    return true;
  }
  void connect() override {}
  void disconnect() override {}
};

class RecordingPage : public SettingsTab {
public:
  RecordingPage(std::string name, bool reconnect, bool passwords)
      : mName(std::move(name)), mReconnect(reconnect), mPasswords(passwords)
  {
  }
  void overtake() override
  {
    journal().push_back(mName + ".overtake");
    mApplied = true;
  }
  bool hasChangedDataWhichRequiresReconnect() const override
  {
    journal().push_back(mName + ".changed");
    return mReconnect;
  }
  bool passwordConfirmed() override
  {
    journal().push_back(mName + ".passwords");
    return mPasswords;
  }
  QWidget* widget() override { return nullptr; }
  bool mApplied = false;

private:
  std::string mName;
  bool mReconnect, mPasswords;
};

class SettingsTabsTest : public ::testing::Test {
protected:
  SettingsTabsTest()
  {
    journal().clear();
    world.facade->localRepo()->creator().registerType<CountingWish>();
  }
  ConfigurationWorld world;
};

TEST_F(SettingsTabsTest, WithoutPagesNothingHappens)
{
  SettingsTabs tabs(*world.facade);
  tabs.overtake();
  EXPECT_FALSE(tabs.needReconnect());
  EXPECT_TRUE(tabs.passwordConfirmed());
  EXPECT_TRUE(journal().empty());
  EXPECT_FALSE(world.facade->findLocal<application::dm::DesiredConnection>()) << "the wish was not even fetched";
}

TEST_F(SettingsTabsTest, TwoPagesNeedingAReconnectCauseOneAfterBothWereApplied)
{
  RecordingPage a("a", true, true), b("b", true, true);
  SettingsTabs tabs(*world.facade);
  tabs.push_back(&a);
  tabs.push_back(&b);
  tabs.overtake();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.overtake", "b.overtake", "a.changed", "reconnect"}));
}

TEST_F(SettingsTabsTest, NoReconnectWhenNoPageAsksForOne)
{
  RecordingPage a("a", false, true), b("b", false, true);
  SettingsTabs tabs(*world.facade);
  tabs.push_back(&a);
  tabs.push_back(&b);
  tabs.overtake();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.overtake", "b.overtake", "a.changed", "b.changed"}));
  EXPECT_TRUE(a.mApplied && b.mApplied);
}

TEST_F(SettingsTabsTest, TheFirstRefusedPasswordLeavesTheLaterPagesUnasked)
{
  RecordingPage a("a", false, false), b("b", true, true);
  SettingsTabs tabs(*world.facade);
  tabs.push_back(&a);
  tabs.push_back(&b);
  EXPECT_FALSE(tabs.passwordConfirmed());
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.passwords"}));
  journal().clear();
  EXPECT_TRUE(tabs.needReconnect());
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.changed", "b.changed"}));
}

}  // namespace
