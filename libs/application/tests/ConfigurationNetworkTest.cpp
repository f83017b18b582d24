#include "FileTesting.h"
#include "support/ConfigurationWorld.h"
#include "transport/SSHClientKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::testing;
namespace dm = application::dm;
using ::service::ProxySettings;
using Hosts = dm::Configuration_w_Qt::ServerHosts;

ProxySettings proxy(const std::string& host, const std::string& login = "", const std::string& password = "")
{
  ProxySettings settings;
  settings.mAddr.mHost = host;
  settings.mAddr.mPort = 3128;
  settings.mLogin.mLogin = login;
  settings.mLogin.mPassword = password;
  return settings;
}

// The deployment's hosts for the tests, restored afterwards.
class ServerHostsForTest {
public:
  ServerHostsForTest() : mSaved(dm::Configuration_w_Qt::serverHosts())
  {
    dm::Configuration_w_Qt::setServerHosts(Hosts{{"main-a.test", "main-b.test", "main-c.test"}, "second.test"});
  }
  ~ServerHostsForTest() { dm::Configuration_w_Qt::setServerHosts(mSaved); }

private:
  Hosts mSaved;
};

TEST(NetworkSettings, WhichStoreAndTheSharedLogin)
{
  {
    // A process without per-user store keeps its settings for all users.
    ConfigurationWorld service;
    dm::Configuration_w_Qt& config = service.make({}, dm::NO_STORAGE);
    EXPECT_EQ(config.networkSettings(), ProxySettings());
    config.userNetworkSettings(proxy("proxy.lan", "svc", "svc-pw"));
    EXPECT_EQ(config.networkSettings(), proxy("proxy.lan", "svc", "svc-pw"));
    config.sync();
  }
  ConfigurationWorld user;
  dm::Configuration_w_Qt& config = user.make();
  EXPECT_EQ(config.networkSettings(), ProxySettings()) << "a user's process never reads the anonymous settings";

  struct Case {
    ProxySettings own, shared, expected;
  };
  const std::vector<Case> cases = {
      {proxy("proxy.lan"), proxy("proxy.lan", "all", "all-pw"), proxy("proxy.lan", "all", "all-pw")},
      {proxy("proxy.lan", "me"), proxy("proxy.lan", "all", "all-pw"), proxy("proxy.lan", "me")},
      {proxy("proxy.lan", "", "only-pw"), proxy("proxy.lan", "all", "all-pw"), proxy("proxy.lan", "", "only-pw")},
      {proxy("other.lan"), proxy("proxy.lan", "all", "all-pw"), proxy("other.lan")},
  };
  for (const Case& c : cases) {
    config.userNetworkSettings(c.own);
    config.sharedProxyLogin(c.shared);
    EXPECT_EQ(config.networkSettings(), c.expected) << c.own << " / " << c.shared;
  }
}

TEST(NetworkSettings, CachedSettingsKeepTheirLoginApartAndGoWithAnEmptyHost)
{
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_EQ(config.cachedNetworkSettings(), ProxySettings());
  config.cachedNetworkSettings(proxy("cache.lan", "cached-user", "cached-pw"));
  EXPECT_EQ(world.config->requests, 0);
  EXPECT_EQ(config.cachedNetworkSettings(), proxy("cache.lan", "cached-user", "cached-pw"));
  config.sync();
  const std::string shared = norvale::testing::readFile(ConfigurationWorld::allUsersFile());
  EXPECT_NE(shared.find("cache.lan"), std::string::npos);
  ProxySettings inShared;
  ASSERT_EQ(inShared.readXmlText(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "cached_network")),
            hx::NoError);
  EXPECT_EQ(inShared.mLogin, ProxySettings::Login()) << "the login stays in the owner's companion";

  config.cachedNetworkSettings(proxy(""));
  EXPECT_EQ(config.cachedNetworkSettings(), ProxySettings());
  config.sync();
  EXPECT_FALSE(ConfigurationWorld::fileHolds(ConfigurationWorld::allUsersFile(), "cached_network"));
  EXPECT_FALSE(ConfigurationWorld::fileHolds(ConfigurationWorld::allUsersSecretsFile(), "cached_network"));
}

TEST(ServerAddress, SelectingAWorkingServer)
{
  ServerHostsForTest hosts;
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_EQ(config.getServerAddress().getServer(), "");
  config.selectWorkingServer(dm::Url_w_SSH_Auth("https://customer.example:0"));
  dm::Url_w_SSH_Auth chosen = config.getServerAddress();
  EXPECT_EQ(chosen.getServer(), "main-a.test");
  EXPECT_EQ(chosen.getPortAsInt(), 443);
  EXPECT_EQ(chosen.getSchemeText(), "https");

  config.selectWorkingServer(dm::Url_w_SSH_Auth("https://customer.example:8443"));
  EXPECT_EQ(config.getServerAddress().getServer(), "customer.example");
  world.settle();
  config.selectWorkingServer(dm::Url_w_SSH_Auth(""));
  EXPECT_EQ(config.getServerAddress().getServer(), "customer.example") << "a valid stored server stays";
  EXPECT_EQ(world.config->requests, 0);
  config.setServerAddress(config.getServerAddress());
  EXPECT_EQ(world.config->requests, 0);
}

TEST(ServerAddress, WouldSwitchTests)
{
  ServerHostsForTest hosts;
  struct Case {
    std::string current, candidate;
    bool toSecond, fromSecond, toCustomer, fromCustomer;
  };
  const std::vector<Case> cases = {
      {"https://main-a.test:443", "https://second.test:443", true, false, false, false},
      {"https://second.test:443", "https://main-b.test:443", false, true, false, false},
      {"https://second.test:443", "https://own.example:443", false, true, true, false},
      {"https://main-a.test:443", "https://own.example:443", false, false, true, false},
      {"https://own.example:443", "https://main-c.test:443", false, false, false, true},
      {"https://own.example:443", "https://second.test:443", true, false, false, true},
      {"https://main-a.test:443", "https://main-b.test:443", false, false, false, false},
      {"https://own.example:443", "https://other.example:443", false, false, false, false},
      {"https://main-a.test:443", "https://second.test:0", false, false, false, false},
      {"https://MAIN-A.test:443", "https://main-b.test:443", false, false, false, true},
  };
  for (const Case& c : cases) {
    ConfigurationWorld world;
    dm::Configuration_w_Qt& config = world.make();
    config.setServerAddress(dm::Url_w_SSH_Auth(c.current));
    const dm::Url_w_SSH_Auth candidate(c.candidate);
    SCOPED_TRACE(c.current + " -> " + c.candidate);
    EXPECT_EQ(config.wouldSwitchToBrevantaServer(candidate), c.toSecond);
    EXPECT_EQ(config.wouldSwitchFromBrevantaServer(candidate), c.fromSecond);
    EXPECT_EQ(config.wouldSwitchToCustomerServer(candidate), c.toCustomer);
    EXPECT_EQ(config.wouldSwitchFromCustomerServer(candidate), c.fromCustomer);
  }
}

TEST(ServerAddress, TheGatewayOptionAndTheStoredServer)
{
  ServerHostsForTest hosts;
  {
    ConfigurationWorld world;
    dm::Configuration_w_Qt& config = world.make({"--gateway", "gw.customer.example"});
    config.presetConnectionServerAdress();
    EXPECT_EQ(config.getServerAddress().toString(), "https://gw.customer.example:443/");
  }
  {
    // Without the option the stored server becomes its gateway.
    ConfigurationWorld world;
    dm::Configuration_w_Qt& config = world.make();
    config.presetConnectionServerAdress();
    EXPECT_EQ(config.getServerAddress().getServer(), "gw.customer.example");
  }
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make({"--gateway", "   "});
  config.presetConnectionServerAdress();
  EXPECT_EQ(config.getServerAddress().getServer(), "main-a.test") << "no host given: the default server";
}

TEST(ServerAddress, TheClientKeyComesFromTheDeploymentFile)
{
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----\r\nMIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu\r\n"
                          "-----END RSA PRIVATE KEY-----\r\n";
  const std::string file = norvale::testing::inTestFolder("deploy/ssh_client_key.pem");
  norvale::testing::writeFile(file, key, 0600);
  sl::SSHClientKey::setPath(file);
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  config.setServerAddress(dm::Url_w_SSH_Auth("https://own.example:443"));
  EXPECT_EQ(config.getServerAddress().clientPrivateKey(), key);
  config.sync();
  for (const std::string& f : {ConfigurationWorld::allUsersFile(), ConfigurationWorld::userFile()})
    EXPECT_EQ(norvale::testing::readFile(f).find("PRIVATE KEY"), std::string::npos) << f;
  sl::SSHClientKey::setPath("");
}

TEST(Updates, TheOptionOverridesTheStoredAddress)
{
  {
    ConfigurationWorld world;
    world.make().setGlobalUpdateAdress(dm::Url(sl::Url("stored.example:80/d.xml")));
    world.config->sync();
  }
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make({"--updateInfo", "https://override.example/u/description.xml"});
  EXPECT_EQ(config.getGlobalUpdateAddress().getServer(), "override.example");
  EXPECT_EQ(config.getGlobalUpdateAddress().getPath(), "u/description.xml");
}

TEST(Updates, NextCheckAlsoBeyondFortyNineDays)
{
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  const dm::DateTime before = dm::DateTime::Current();
  EXPECT_GE(config.getNextUpdateCheck().totalMs(), before.totalMs()) << "missing: due now";
  for (const unsigned seconds : {0u, 60u * 24 * 3600, 4294968u}) {
    const std::int64_t start = dm::DateTime::Current().totalMs();
    config.setNextUpdateCheck(seconds);
    const std::int64_t end = dm::DateTime::Current().totalMs();
    const std::int64_t next = config.getNextUpdateCheck().totalMs();
    EXPECT_GE(next, start + std::int64_t{seconds} * 1000) << seconds;
    EXPECT_LE(next, end + std::int64_t{seconds} * 1000) << seconds;
  }
}

TEST(Updates, TheIgnoredVersion)
{
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  EXPECT_EQ(config.ignoredUpdateVersion().asString(), "-1.0.0.0");
  struct Step {
    const char* given;
    const char* after;
    int requests;
  };
  const std::vector<Step> steps = {
      {"15.2", "15.2.0.0", 1},     {"15.2.0.0", "15.2.0.0", 0}, {"*", "15.2.0.0", 0},
      {"15.1.7", "15.1.7.0", 1},   {"16", "16.0.0.0", 1},
  };
  for (const Step& s : steps) {
    config.requests = 0;
    config.ignoredUpdateVersion(tirem::VersionInfo::createMinVersion(s.given));
    EXPECT_EQ(config.ignoredUpdateVersion().asString(), s.after) << s.given;
    EXPECT_EQ(config.requests, s.requests) << s.given;
  }
}

TEST(ComputerIdentity, NameInTheSharedStoreSecretInTheOwnersCompanion)
{
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  EXPECT_EQ(config.getComputerIdentity(), dm::ComputerIdentity());
  config.setComputerIdentity(dm::ComputerIdentity("pc-17"), "s3cr3t-of-pc");
  EXPECT_EQ(config.requests, 1);
  config.setComputerIdentity(dm::ComputerIdentity("pc-17"), "s3cr3t-of-pc");
  EXPECT_EQ(config.requests, 1);
  EXPECT_EQ(config.getComputerIdentity(), "Computer~pc-17");
  EXPECT_EQ(config.getComputerSecret(), "s3cr3t-of-pc");
  EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "computer"), "pc-17");
  EXPECT_FALSE(ConfigurationWorld::fileHolds(ConfigurationWorld::allUsersFile(), "computer-secret"));
  EXPECT_EQ(norvale::testing::readFile(ConfigurationWorld::allUsersSecretsFile()).find("s3cr3t"), std::string::npos);
  ConfigurationWorld other;
  EXPECT_EQ(other.make().getComputerSecret(), "s3cr3t-of-pc");
}

}  // namespace
