#include "Encrypt.h"
#include "support/ConfigurationWorld.h"

#include "io/Path.h"

#include <QFile>
#include <QRegion>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace application::testing;
namespace dm = application::dm;
using Config = dm::Configuration_w_Qt;

enum class Store { User, AllUsers, RemoteHost, RemoteHostSecret };

struct SettingRow {
  const char* key;
  Store store;
  std::function<std::string(Config&)> get;
  std::function<void(Config&)> setDefault;
  std::function<void(Config&)> setOther;
  std::string defaultValue;
  std::string otherValue;
};

std::string shown(bool b) { return b ? "true" : "false"; }
std::string shown(const hx::Region& r)
{
  const QRect box = hx::Region::asQRegion(r).boundingRect();
  return std::to_string(box.x()) + "," + std::to_string(box.y()) + "," + std::to_string(box.width()) + "x" +
         std::to_string(box.height());
}

hx::Region area()
{
  hx::Region region;
  region.AddRect(1, 2, 30, 40);
  return region;
}

#define TEXT_ROW(KEY, GET, SET, OTHER) \
  SettingRow { KEY, Store::User, [](Config& c) { return c.GET(); }, [](Config& c) { c.SET(""); }, \
        [](Config& c) { c.SET(OTHER); }, "", OTHER }
#define BOOL_ROW(KEY, STORE, GET, SET, DEFAULT) \
  SettingRow { KEY, STORE, [](Config& c) { return shown(c.GET()); }, [](Config& c) { c.SET(DEFAULT); }, \
        [](Config& c) { c.SET(!(DEFAULT)); }, shown(DEFAULT), shown(!(DEFAULT)) }
#define INT_ROW(KEY, GET, SET, DEFAULT, OTHER) \
  SettingRow { KEY, Store::User, [](Config& c) { return std::to_string(c.GET()); }, [](Config& c) { c.SET(DEFAULT); }, \
        [](Config& c) { c.SET(OTHER); }, std::to_string(DEFAULT), std::to_string(OTHER) }
#define REQUEST_ROW(KEY, NAME) \
  SettingRow { KEY, Store::User, [](Config& c) { return shown(c.are##NAME##CommentsRequested()); }, \
        [](Config& c) { c.dontRequest##NAME##Comments(); }, [](Config& c) { c.request##NAME##Comments(); }, \
        "false", "true" }

const std::vector<SettingRow>& rows()
{
  static const std::vector<SettingRow> table = {
      TEXT_ROW("UserAlias", getUserAlias, setUserAlias, "Ada"),
      TEXT_ROW("SupporterEmail", getSupporterEmail, setSupporterEmail, "ada@example.org"),
      TEXT_ROW("SupporterPhoneNumber", getSupporterPhoneNumber, setSupporterPhoneNumber, "+49 30 1234"),
      SettingRow{"LocalFileTransferTarget", Store::User, [](Config& c) { return c.getLocalFileTransferTarget(); },
          [](Config& c) { c.setLocalFileTransferTarget(hx::io::Path::mDesktopDirectory); },
          [](Config& c) { c.setLocalFileTransferTarget("/srv/Empfang/"); }, hx::io::Path::mDesktopDirectory,
          "/srv/Empfang/"},
      INT_ROW("LastViewTabIndex", getIndexOfLastViewTab, setIndexOfLastViewTab, 0, 3),
      BOOL_ROW("synchronizeSessionViews", Store::User, synchronizeSessionViews, setSynchronizeSessionViews, true),
      BOOL_ROW("closeSessionIfLastClientHasLeft", Store::User, closeSessionIfLastClientHasLeft,
               setCloseSessionIfLastClientHasLeft, false),
      REQUEST_ROW("AreSessionStartCommentsRequested", SessionStart),
      REQUEST_ROW("AreSessionEndCommentsRequested", SessionEnd),
      REQUEST_ROW("AreFirstGuestEnterCommentsRequested", FirstGuestEnter),
      BOOL_ROW("suppressZUD_UsageChanges_nrv12_to_nrv15_Hint", Store::User,
               ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed, suppressZUD_UsageChanges_nrv12_to_nrv15_Hint, false),
      BOOL_ROW("suppressDiagnosisConfigDialogRequest", Store::User, diagnosisConfigDialogRequestIsSuppressed,
               suppressDiagnosisConfigDialogRequest, false),
      BOOL_ROW("suppressLoginAdvantagesHint", Store::User, loginAdvantagesHintIsSuppressed,
               suppressLoginAdvantagesHint, false),
      BOOL_ROW("AutomaticZUDActivation", Store::User, getAutomaticActivateZUD, setAutomaticActivateZUD, true),
      BOOL_ROW("MinimizeClientModuleAtEnterSession", Store::User, minimizeClientModuleAtEnterSession,
               minimizeClientModuleAtEnterSession, false),
      BOOL_ROW("MinimizeRH_ModuleAtEnterSession", Store::User, minimizeRH_ModuleAtEnterSession,
               minimizeRH_ModuleAtEnterSession, true),
      SettingRow{"inquiryTableSortedColumn", Store::User, [](Config& c) { return std::to_string(c.getWorkspaceSortedColumn(-1)); },
          [](Config& c) { c.setWorkspaceSortedColumn(-1); }, [](Config& c) { c.setWorkspaceSortedColumn(4); }, "-1",
          "4"},
      INT_ROW("inquiryTableSortOrder", sortOrder, sortOrder, 2, 1),
      SettingRow{"VisibleShowArea", Store::User, [](Config& c) { return shown(c.getVisibleShowArea()); },
          [](Config& c) { c.setVisibleShowArea(hx::Region()); }, [](Config& c) { c.setVisibleShowArea(area()); },
          shown(hx::Region()), shown(area())},
      SettingRow{"remotehost/preferedCompanyAccount", Store::AllUsers, [](Config& c) { return c.getPreferedCompanyAccount(); },
          [](Config& c) { c.setPreferedCompanyAccount(""); }, [](Config& c) { c.setPreferedCompanyAccount("acme"); },
          "", "acme"},
      SettingRow{"UpdateAdress", Store::AllUsers, [](Config& c) { return c.getGlobalUpdateAddress().toString(); },
          [](Config& c) { c.setGlobalUpdateAdress(dm::Url(sl::Url("http://127.0.0.1:8080/update/description.xml"))); },
          [](Config& c) { c.setGlobalUpdateAdress(dm::Url(sl::Url("updates.example:81/u.xml"))); },
          "http://127.0.0.1:8080/update/description.xml", sl::Url("updates.example:81/u.xml").toString()},
      SettingRow{"ToolConfigAddress", Store::AllUsers, [](Config& c) { return c.getGlobalToolConfigAddress().toString(); },
          [](Config& c) { c.setGlobalToolConfigAddress(dm::Url(sl::Url("http://127.0.0.1:8080/tool/config.xml"))); },
          [](Config& c) { c.setGlobalToolConfigAddress(dm::Url(sl::Url("tools.example:81/c.xml"))); },
          "http://127.0.0.1:8080/tool/config.xml", sl::Url("tools.example:81/c.xml").toString()},
      BOOL_ROW("remotehost/settingsPasswordRequested", Store::RemoteHost, passwordForSettingsDialogRequested,
               setEnablePasswordForSettingsDialog, false),
      BOOL_ROW("remotehost/allowRemoteAccess", Store::RemoteHost, getAllowRemoteAccess, setAllowRemoteAccess, true),
      BOOL_ROW("remotehost/usePrintKeyForSupportRequest", Store::RemoteHost, getPrintKeyForSupportRequest,
               setPrintKeyForSupportRequest, false),
      SettingRow{"remotehost/computerAccessPassword", Store::RemoteHostSecret,
          [](Config& c) { return c.getComputerAccessPassword(); }, [](Config& c) { c.setComputerAccessPassword(""); },
          [](Config& c) { c.setComputerAccessPassword("pa55-access"); }, "", "pa55-access"},
      SettingRow{"remotehost/settingsAccessPassword", Store::RemoteHostSecret,
          [](Config& c) { return c.getSettingsAccessPassword(); }, [](Config& c) { c.setSettingsAccessPassword(""); },
          [](Config& c) { c.setSettingsAccessPassword("pa55-settings"); }, "", "pa55-settings"},
  };
  return table;
}

std::string fileOf(Store store)
{
  switch (store) {
  case Store::User: return ConfigurationWorld::userFile();
  case Store::AllUsers: return ConfigurationWorld::allUsersFile();
  case Store::RemoteHost: return ConfigurationWorld::remoteHostFile();
  case Store::RemoteHostSecret: return ConfigurationWorld::remoteHostSecretsFile();
  }
  return {};
}

TEST(ConfigurationSettings, EverySimpleSetting)
{
  ConfigurationWorld world;
  world.role(tirem::remoteHost);
  CountingConfiguration& config = world.make();
  for (const SettingRow& row : rows()) {
    SCOPED_TRACE(row.key);
    const std::string file = fileOf(row.store);
    EXPECT_EQ(row.get(config), row.defaultValue) << "missing";
    world.settle();
    row.setDefault(config);
    config.sync();
    EXPECT_EQ(config.requests, 0) << "an equal value";
    EXPECT_FALSE(ConfigurationWorld::fileHolds(file, row.key)) << "an equal value is not written";

    row.setOther(config);
    row.setOther(config);
    EXPECT_EQ(config.requests, 1);
    world.main.drain();
    EXPECT_EQ(world.counter.deliveries, 1);
    EXPECT_EQ(row.get(config), row.otherValue);
    config.sync();
    EXPECT_TRUE(ConfigurationWorld::fileHolds(file, row.key));
    if (row.store == Store::RemoteHostSecret) {
      EXPECT_FALSE(ConfigurationWorld::fileHolds(ConfigurationWorld::remoteHostFile(), row.key));
      const std::string stored = ConfigurationWorld::fileValue(file, row.key);
      EXPECT_NE(stored, row.otherValue);
      EXPECT_EQ(hx::decrypt(stored), row.otherValue);
    }
    // Back to the first value: a change again.
    world.settle();
    row.setDefault(config);
    EXPECT_EQ(row.get(config), row.defaultValue);
    EXPECT_EQ(config.requests, 1);
  }
}

TEST(ConfigurationSettings, NothingWithoutTheStore)
{
  ConfigurationWorld world;
  world.role(tirem::host);
  CountingConfiguration& config = world.make({}, dm::NO_STORAGE);
  for (const SettingRow& row : rows()) {
    if (row.store == Store::AllUsers) continue;
    SCOPED_TRACE(row.key);
    row.setOther(config);
    const std::string expected = row.key == std::string("remotehost/allowRemoteAccess") ? "false" : row.defaultValue;
    EXPECT_EQ(row.get(config), expected);
    EXPECT_EQ(config.requests, 0);
  }
  config.sync();
  for (const Store store : {Store::User, Store::RemoteHost, Store::RemoteHostSecret})
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fileOf(store))));
}

TEST(ConfigurationSettings, SettersThatDoNotCompare)
{
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  // Login and password each notify.
  config.setPortalLogin("ada", "secret-1");
  EXPECT_EQ(config.requests, 2);
  config.setPortalLogin("ada", "secret-1");
  EXPECT_EQ(config.requests, 2);
  config.setPortalLogin("ada", "secret-2");
  EXPECT_EQ(config.requests, 3);
  EXPECT_EQ(config.getPortalLogin(), "ada");
  EXPECT_EQ(config.getPortalPassword(), "secret-2");
  config.sync();
  EXPECT_NE(ConfigurationWorld::fileValue(ConfigurationWorld::userFile(), "PortalPassword"), "secret-2");

  world.settle();
  const QByteArray geometry("\x01\x02\x00\x7f", 4);
  EXPECT_FALSE(config.hasGeometry("ClientMainView"));
  config.setGeometry("ClientMainView", geometry);
  config.setGeometry("ClientMainView", geometry);
  EXPECT_EQ(config.getGeometry("ClientMainView"), geometry);
  EXPECT_TRUE(config.hasGeometry("ClientMainView"));
  config.setDefaultConnectId("123");
  EXPECT_EQ(config.getDefaultConnectId(), "123");
  EXPECT_EQ(config.requests, 0) << "geometry and connect ID never notify";

  ::service::ProxySettings proxy;
  proxy.mAddr.mHost = "proxy.example";
  proxy.mAddr.mPort = 3128;
  config.userNetworkSettings(proxy);
  config.userNetworkSettings(proxy);
  config.sharedProxyLogin(proxy);
  config.sharedProxyLogin(proxy);
  config.setNextUpdateCheck(10);
  config.setNextUpdateCheck(10);
  EXPECT_EQ(config.requests, 6);
  world.main.drain();
  EXPECT_EQ(world.counter.deliveries, 1) << "one delivery for the whole piece of work";

  world.settle();
  config.setDesiredOnlineState(dm::ONLINE);
  config.setDesiredOnlineState(dm::ONLINE);
  EXPECT_EQ(config.getDesiredOnlineState(), dm::ONLINE);
  EXPECT_EQ(config.requests, 1);
}

}  // namespace

#undef TEXT_ROW
#undef BOOL_ROW
#undef INT_ROW
#undef REQUEST_ROW
