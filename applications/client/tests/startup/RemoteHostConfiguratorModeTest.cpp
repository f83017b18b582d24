// The remote-host configurator start mode as a child program
// (start_mode_probe: the entry point over the client's real templates) with
// the test's folders and shortened waits, logging at every level to
// standard output: the options it writes, as another process of the remote
// host reads them, and a registration that cannot be made. Its registration
// over the local service runs in RemoteHostConfiguratorOverServiceTest.
#include "support/ConfiguratorRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using client::testing::ConfiguratorRun;
using client::testing::StoredRemoteHostSettings;

class RemoteHostConfiguratorMode : public ::testing::Test, public ConfiguratorRun {
protected:
  void SetUp() override { enter(); }
  void TearDown() override { leave(); }
};

TEST_F(RemoteHostConfiguratorMode, TheOptionsAreWrittenInTheirOrderAndThePasswordsArriveUnchanged)
{
  const std::string settingsPassword = "Qx7ü€", accessPassword = "Zy9 ü€";
  std::string output;
  EXPECT_EQ(run({"--gateway", "relay.example", "--disableUsePasswordForSettingsDialog",
                 "--enableUsePasswordForSettingsDialog", "--setSettingsDialogPassword", settingsPassword,
                 "--preferedCompanyAccount", "F987654321", "--setAccessPassword", "\"" + accessPassword + "\""},
                &output),
            0)
      << output;
  {
    StoredRemoteHostSettings stored;
    EXPECT_EQ(stored.config->getServerAddress().getServer(), "relay.example");
    EXPECT_EQ(stored.config->getServerAddress().getPortAsInt(), 443);
    EXPECT_TRUE(stored.config->passwordForSettingsDialogRequested()) << "the enable option wins";
    EXPECT_EQ(stored.config->getSettingsAccessPassword(), settingsPassword);
    EXPECT_EQ(stored.config->getComputerAccessPassword(), accessPassword);
    EXPECT_EQ(stored.config->getPreferedCompanyAccount(), "F987654321") << "taken unchanged";
  }
  EXPECT_NE(output.find("got an error (hx_Quit) , leave application ... "), std::string::npos) << output;
  expectNoSecret(output, {settingsPassword, "Zy9", "ü€"});
  EXPECT_EQ(output.find("remote hosts of"), std::string::npos) << "no registration was asked for";

  // The disable option alone.
  EXPECT_EQ(run({"--disableUsePasswordForSettingsDialog"}, &output), 0) << output;
  StoredRemoteHostSettings stored;
  EXPECT_FALSE(stored.config->passwordForSettingsDialogRequested());
  EXPECT_EQ(stored.config->getServerAddress().getServer(), "relay.example") << "an empty gateway keeps the server";
}

TEST_F(RemoteHostConfiguratorMode, ACompanyIdItRefusesRegistersNothingAndKeepsThePreferredAccount)
{
  std::string output;
  EXPECT_EQ(run({"--preferedCompanyAccount", "111222333", "--registerAtCompanyAccount", "12345678",
                 "--setAccessPassword", "Sec4ret"},
                &output),
            0)
      << output;
  EXPECT_NE(output.find("failed to add this computer to the remote hosts of '' due to: tirem_InvalidParameter"),
            std::string::npos)
      << output;
  StoredRemoteHostSettings stored;
  EXPECT_EQ(stored.config->getPreferedCompanyAccount(), "111222333");
  expectNoSecret(output, {"Sec4ret"});
}

TEST_F(RemoteHostConfiguratorMode, OfflineTheRegistrationIsNotTriedAndFailsWithTheConnectionsError)
{
  // Nothing listens at the gateway's port here.
  std::string output;
  EXPECT_EQ(run({"--gateway", "127.0.0.1", "--registerAtCompanyAccount", "F123456789", "--setSettingsDialogPassword",
                 "Off9line"},
                &output),
            0)
      << output;
  const std::string head = "failed to add this computer to the remote hosts of 'CompanyAccountName~123456789' due to: ";
  const std::size_t at = output.find(head);
  ASSERT_NE(at, std::string::npos) << output;
  const std::string reason = output.substr(at + head.size(), output.find('\n', at) - at - head.size());
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason, "NoError");
  StoredRemoteHostSettings stored;
  EXPECT_EQ(stored.config->getPreferedCompanyAccount(), "123456789") << "set whatever the registration gave";
  expectNoSecret(output, {"Off9line"});
}

}  // namespace
