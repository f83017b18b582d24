#include "Encrypt.h"
#include "FileTesting.h"
#include "log/FullLog.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace application::testing;
using norvale::testing::modeOf;
namespace dm = application::dm;
namespace fs = std::filesystem;

// Points the logging's folder at the test's own for as long as it lives.
class LogFolderForTest {
public:
  explicit LogFolderForTest(const std::string& folder) : mSaved(hx::FullLog::gLogDirectory)
  {
    hx::FullLog::gLogDirectory = folder;
  }
  ~LogFolderForTest() { hx::FullLog::gLogDirectory = mSaved; }

private:
  std::string mSaved;
};

TEST(FileLogging, SwitchedInTheSharedStoreWithAStickyFolder)
{
  const std::string folder = norvale::testing::inTestFolder("Logging/tirem/");
  LogFolderForTest logs(folder);
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  EXPECT_EQ(config.getLoggingFileOutputPath(), folder);
  EXPECT_FALSE(config.isLoggingToFileEnabled());
  config.setEnableLoggingOutputInFile(true);
  config.setEnableLoggingOutputInFile(true);
  EXPECT_EQ(config.requests, 1);
  config.sync();
  EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "enableLog"), " 2 32");
  EXPECT_EQ(modeOf(folder.substr(0, folder.size() - 1)), 01777);
  EXPECT_EQ(modeOf(norvale::testing::inTestFolder("Logging")), 0755);

  config.setEnableLoggingOutputInFile(false);
  EXPECT_FALSE(config.isLoggingToFileEnabled());
  config.sync();
  EXPECT_FALSE(ConfigurationWorld::fileHolds(ConfigurationWorld::allUsersFile(), "enableLog"));
  {
    QSettings other(QString::fromStdString(ConfigurationWorld::allUsersFile()), QSettings::IniFormat);
    other.setValue("enableLog", "-1 4");
  }
  config.sync();
  EXPECT_TRUE(config.isLoggingToFileEnabled()) << "any text switches it on";
}

TEST(FileLogging, WhatIsThereAlreadyIsLeftAlone)
{
  const std::string existing = norvale::testing::inTestFolder("existing");
  norvale::testing::makeFolder(existing, 0700);
  const std::string target = norvale::testing::inTestFolder("target");
  norvale::testing::makeFolder(target, 0700);
  const std::string link = norvale::testing::inTestFolder("linked");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& folder : {existing, link}) {
    LogFolderForTest logs(folder + "/");
    ConfigurationWorld world;
    world.make().createLoggingFolderIfNotExists();
  }
  EXPECT_EQ(modeOf(existing), 0700);
  EXPECT_EQ(modeOf(target), 0700);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

::service::ProxySettings proxyWithLogin(const std::string& host, const std::string& login, const std::string& password)
{
  ::service::ProxySettings settings;
  settings.mAddr.mHost = host;
  settings.mAddr.mPort = 8080;
  settings.mLogin.mLogin = login;
  settings.mLogin.mPassword = password;
  return settings;
}

TEST(SafeStorage, SecretsOnlyScrambledAndOnlyForTheirOwner)
{
  LogFolderForTest logs(norvale::testing::inTestFolder("root/Logging/"));
  const std::vector<std::string> secrets = {"portal-pw-1",   "computer-secret-2", "access-pw-3", "settings-pw-4",
                                            "user-proxy-pw-5", "cached-proxy-pw-6", "anon-proxy-pw-7"};
  {
    ConfigurationWorld service;
    service.make({}, dm::NO_STORAGE).userNetworkSettings(proxyWithLogin("anon.lan", "anon-user", secrets[6]));
    service.config->sync();
  }
  ConfigurationWorld world;
  world.role(tirem::remoteHost);
  dm::Configuration_w_Qt& config = world.make();
  config.setPortalLogin("ada", secrets[0]);
  config.setComputerIdentity(dm::ComputerIdentity("pc-1"), secrets[1]);
  config.setComputerAccessPassword(secrets[2]);
  config.setSettingsAccessPassword(secrets[3]);
  config.userNetworkSettings(proxyWithLogin("user.lan", "proxy-user", secrets[4]));
  config.cachedNetworkSettings(proxyWithLogin("cache.lan", "cache-user", secrets[5]));
  config.sharedProxyLogin(proxyWithLogin("shared.lan", "shared-user", "shared-pw"));
  config.setEnableLoggingOutputInFile(true);
  config.sync();
  // Each reads back.
  EXPECT_EQ(config.getPortalPassword(), secrets[0]);
  EXPECT_EQ(config.getComputerSecret(), secrets[1]);
  EXPECT_EQ(config.getComputerAccessPassword(), secrets[2]);
  EXPECT_EQ(config.getSettingsAccessPassword(), secrets[3]);
  EXPECT_EQ(config.networkSettings().mLogin.mPassword, secrets[4]);
  EXPECT_EQ(config.cachedNetworkSettings().mLogin.mPassword, secrets[5]);

  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(norvale::testing::inTestFolder(""))) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    const std::string path = entry.path().string();
    if ((st.st_mode & S_IWOTH) != 0 && !S_ISLNK(st.st_mode)) {
      EXPECT_TRUE(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) << path << " is writable by everybody";
    }
    if (!S_ISREG(st.st_mode)) continue;
    ++files;
    const std::string contents = norvale::testing::readFile(path);
    for (const std::string& secret : secrets) EXPECT_EQ(contents.find(secret), std::string::npos) << path;
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0) continue;
    // Readable by others: none of the owner's secrets, scrambled or not.
    for (const char* key : {"PortalPassword", "computer-secret", "computerAccessPassword", "settingsAccessPassword"})
      EXPECT_EQ(contents.find(key), std::string::npos) << key << " in " << path;
    for (const char* key : {"anonymous_network", "cached_network", "network"}) {
      const std::string xml = ConfigurationWorld::fileValue(path, key);
      ::service::ProxySettings stored;
      if (!xml.empty() && stored.readXmlText(xml) == hx::NoError) {
        EXPECT_EQ(stored.mLogin, ::service::ProxySettings::Login()) << key << " in " << path;
      }
    }
  }
  EXPECT_GE(files, 5);
  EXPECT_EQ(modeOf(ConfigurationWorld::userFile()), 0600);
  EXPECT_EQ(modeOf(ConfigurationWorld::allUsersSecretsFile()), 0600);
  EXPECT_EQ(modeOf(ConfigurationWorld::allUsersFile()), 0644);
}

// Puts a link to `target` (a file holding `contents`) where a store's file
// belongs, in a folder of that mode.
bool plantLink(const std::string& file, mode_t folderMode, const std::string& target, const std::string& contents)
{
  norvale::testing::writeFile(target, contents, 0644);
  norvale::testing::makeFolder(QFileInfo(QString::fromStdString(file)).path().toStdString(), folderMode);
  return ::symlink(target.c_str(), file.c_str()) == 0;
}

TEST(SafeStorage, APlantedLinkAsPerUserStoreIsNotUsed)
{
  const std::string target = norvale::testing::inTestFolder("planted.ini");
  ASSERT_TRUE(plantLink(ConfigurationWorld::userFile(), 0700, target, "[General]\nUserAlias=planted\n"));
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_FALSE(config.hasUserStore());
  EXPECT_EQ(config.getUserAlias(), "");
  config.setPortalLogin("ada", "pw");
  config.sync();
  EXPECT_EQ(norvale::testing::readFile(target), "[General]\nUserAlias=planted\n");
}

// The all-users store of another account (here: its file a planted link) is
// opened as a store that refuses every write. Each of its setters then keeps
// what the object held before, notifies nobody, touches no file and says
// why in one error line; only the account's own copy of the network
// settings still changes.
TEST(SafeStorage, ARefusingAllUsersStoreKeepsEverySettingAsItWas)
{
  const std::string target = norvale::testing::inTestFolder("planted-all-users.ini");
  ASSERT_TRUE(plantLink(ConfigurationWorld::allUsersFile(), 0755, target, ""));
  const std::string folder = norvale::testing::inTestFolder("Logging/tirem/");
  LogFolderForTest logs(folder);
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  ASSERT_TRUE(config.hasUserStore());

  ::service::ProxySettings proxy;
  proxy.mAddr.mHost = "proxy.example";
  proxy.mAddr.mPort = 3128;
  ::service::ProxySettings sharedLogin;
  sharedLogin.mLogin.mLogin = "bob";
  const struct {
    const char* what;
    std::function<std::string(dm::Configuration_w_Qt&)> get;
    std::function<void(dm::Configuration_w_Qt&)> set;
    bool ownCopyChanges;
  } setters[] = {
      {"the preferred company account", [](auto& c) { return c.getPreferedCompanyAccount(); },
       [](auto& c) { c.setPreferedCompanyAccount("acme"); }, false},
      {"the server address", [](auto& c) { return c.getServerAddress().toEscapedString(); },
       [](auto& c) { c.setServerAddress(dm::Url_w_SSH_Auth("relay.example", 443, "")); }, false},
      {"the server address", [](auto& c) { return c.getServerAddress().toEscapedString(); },
       [](auto& c) { c.selectWorkingServer(dm::Url_w_SSH_Auth("", 0, "")); }, false},
      {"the computer's identity", [](auto& c) { return c.getComputerIdentity().name() + "/" + c.getComputerSecret(); },
       [](auto& c) { c.setComputerIdentity(dm::ComputerIdentity("pc-7"), "s3cret"); }, false},
      {"the update address", [](auto& c) { return c.getGlobalUpdateAddress().toString(); },
       [](auto& c) { c.setGlobalUpdateAdress(dm::Url(sl::Url("updates.example:81/u.xml"))); }, false},
      {"the tool configuration address", [](auto& c) { return c.getGlobalToolConfigAddress().toString(); },
       [](auto& c) { c.setGlobalToolConfigAddress(dm::Url(sl::Url("tools.example:81/c.xml"))); }, false},
      // A missing time reads as now: a stored one would lie an hour ahead.
      {"the next update search",
       [](auto& c) {
         return std::string(c.getNextUpdateCheck().seconds() > hx::time::DateTime::Current().seconds() + 600
                                ? "ahead"
                                : "now");
       },
       [](auto& c) { c.setNextUpdateCheck(3600); }, false},
      {"the logging to files", [](auto& c) { return std::string(c.isLoggingToFileEnabled() ? "on" : "off"); },
       [](auto& c) { c.setEnableLoggingOutputInFile(true); }, false},
      {"the cached network settings", [](auto& c) { return c.cachedNetworkSettings().mAddr.mHost; },
       [&](auto& c) { c.cachedNetworkSettings(proxy); }, false},
      {"the shared proxy login", [](auto& c) { return c.networkSettings().mLogin.mLogin; },
       [&](auto& c) { c.sharedProxyLogin(sharedLogin); }, false},
      {"the network settings", [](auto& c) { return c.networkSettings().mAddr.mHost; },
       [&](auto& c) { c.userNetworkSettings(proxy); }, true},
  };
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.what);
    world.settle();
    const std::string before = setter.get(config);
    norvale::testing::LogCapture log;
    setter.set(config);
    const auto refusals = log.linesWith("refused " + std::string(setter.what));
    EXPECT_EQ(refusals.size(), 1u);
    for (const auto& line : log.lines()) {
      if (line.text.find("refused") == std::string::npos) continue;
      EXPECT_EQ(line.level, hx::LogError) << line.text;
      EXPECT_NE(line.text.find("the all-users settings store '"), std::string::npos) << line.text;
    }
    if (setter.ownCopyChanges) {
      EXPECT_EQ(setter.get(config), "proxy.example");
      EXPECT_EQ(config.requests, 1);
    } else {
      EXPECT_EQ(setter.get(config), before);
      EXPECT_EQ(config.requests, 0);
    }
  }
  config.sync();
  EXPECT_EQ(norvale::testing::readFile(target), "");
  EXPECT_FALSE(fs::exists(folder)) << "no logging folder for a refused switch";
}

TEST(StoredTexts, MalformedValuesGiveDefaults)
{
  {
    QSettings all(QString::fromStdString(ConfigurationWorld::allUsersFile()), QSettings::IniFormat);
    all.setValue("anonymous_network", "<ProxySettings><unclosed");
    all.setValue("cached_network", "not xml at all");
    all.setValue("shared_login", "<?xml version=\"1.0\"?><x/>");
    all.setValue("ServerAddress", "://::]]");
    all.setValue("nextSearchForUpdates", "yesterday at noon");
    all.setValue("UpdateAdress", "%%%");
    QSettings user(QString::fromStdString(ConfigurationWorld::userFile()), QSettings::IniFormat);
    user.setValue("network", "<ProxySettings>");
    user.setValue("IgnoredUpdateVersion", "vier.zwei");
    user.setValue("VisibleShowArea", "no region");
    user.setValue("LastViewTabIndex", "drei");
    user.setValue("UserAlias", "Zoe");
  }
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_EQ(config.networkSettings(), ::service::ProxySettings());
  EXPECT_EQ(config.cachedNetworkSettings(), ::service::ProxySettings());
  EXPECT_TRUE(config.getNextUpdateCheck().empty());
  EXPECT_TRUE(config.getVisibleShowArea().equals(hx::Region()));
  EXPECT_EQ(config.getIndexOfLastViewTab(), 0);
  EXPECT_FALSE(config.ignoredUpdateVersion().isValid());
  EXPECT_EQ(config.getUserAlias(), "Zoe") << "the same file was read";
  EXPECT_TRUE(config.hasUserStore());
  // Whatever the URL reader makes of them, they are read without harm.
  (void)config.getServerAddress();
  (void)config.getGlobalUpdateAddress();
}

}  // namespace
