#include "FileTesting.h"
#include "io/Path.h"
#include "support/ConfigurationWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace application::testing;
namespace dm = application::dm;

std::string canonical(const std::string& folder) { return hx::io::Path(folder, false).GetCanonicalPath(); }

TEST(SessionLogFolder, StoredTextDefaultAndBlanks)
{
  const std::string fallback = canonical(hx::io::Path::mApplicationStorageDirectory + "norvale Data/Session History");
  struct Case {
    std::string stored;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" \n\r  \r\n", fallback},
      {"", fallback},
      {"  /data/logs \r\n", canonical("/data/logs")},
      {"/data/../srv/logs/", canonical("/srv/logs")},
  };
  for (const Case& c : cases) {
    ConfigurationWorld world;
    dm::Configuration_w_Qt& config = world.make();
    EXPECT_EQ(config.getSessionLogLocation(), fallback) << "nothing stored";
    {
      QSettings file(QString::fromStdString(ConfigurationWorld::userFile()), QSettings::IniFormat);
      file.setValue("SessionLogLocation", QString::fromStdString(c.stored));
    }
    config.sync();
    EXPECT_EQ(config.getSessionLogLocation(), c.expected) << "'" << c.stored << "'";
    config.clearUserSettings();
  }
}

TEST(SessionLogFolder, TheMobileRewrite)
{
  struct Case {
    std::string path, applicationFolder, expected;
  };
  const std::vector<Case> cases = {
      {"e:\\Daten\\Log", "E:\\norvale\\", "%AppStartDrive%Daten\\Log"},
      {"E:\\Log", "e:\\app\\", "%AppStartDrive%Log"},
      {"D:\\Log", "E:\\app\\", "D:\\Log"},
      {"E;\\Log", "E:\\app\\", "E;\\Log"},
      {"E:", "E:\\app\\", "E:"},
      {"E", "E", "E"},
      {"", "E:\\", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dm::Configuration_w_Qt::modifyPathForMobileApp(c.path, c.applicationFolder), c.expected) << c.path;
}

TEST(SessionLogFolder, StoredInMobileFormInUSBMode)
{
  const std::string saved = hx::io::Path::mApplicationDirectory;
  hx::io::Path::mApplicationDirectory = norvale::testing::inTestFolder("bundle/MacOS/");
  const std::string app = hx::io::Path::mApplicationDirectory;
  std::string sameDrive = app + "logs/";
  sameDrive[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(sameDrive[1])) == sameDrive[1]
                                       ? std::tolower(static_cast<unsigned char>(sameDrive[1]))
                                       : std::toupper(static_cast<unsigned char>(sameDrive[1])));
  std::string otherDrive = app + "logs/";
  otherDrive[1] = otherDrive[1] == 'q' ? 'r' : 'q';

  ConfigurationWorld world;
  world.role(tirem::host, norvale::FromMemStick);
  CountingConfiguration& config = world.make();
  config.setSessionLogLocation(sameDrive);
  EXPECT_EQ(config.requests, 1);
  config.sync();
  EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::userFile(), "SessionLogLocation"),
            "%AppStartDrive%" + sameDrive.substr(3));
  config.setSessionLogLocation(sameDrive);
  EXPECT_EQ(config.requests, 1) << "the same folder again";
  config.setSessionLogLocation(otherDrive);
  config.sync();
  EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::userFile(), "SessionLogLocation"), otherDrive);
  hx::io::Path::mApplicationDirectory = saved;
}

TEST(InterfaceHints, AlwaysSuppressedInWebMode)
{
  for (const bool web : {false, true}) {
    ConfigurationWorld world;
    world.role(tirem::guest, web ? norvale::FromInternet : norvale::UndefinedUsagemode);
    dm::Configuration_w_Qt& config = world.make();
    EXPECT_EQ(config.ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed(), web);
    EXPECT_EQ(config.loginAdvantagesHintIsSuppressed(), web);
    EXPECT_FALSE(config.diagnosisConfigDialogRequestIsSuppressed());
  }
}

TEST(InterfaceState, GeometryAndRegionReachTheNextProcess)
{
  const QByteArray geometry = QByteArray::fromHex("01d9d0cb000300000000012c000000c8");
  hx::Region area;
  area.AddRect(0, 0, 1920, 1080);
  area.AddRect(1920, 200, 1280, 1024);
  {
    ConfigurationWorld world;
    dm::Configuration_w_Qt& config = world.make();
    config.setGeometry("ClientMainView", geometry);
    config.setVisibleShowArea(area);
    config.sync();
  }
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_EQ(config.getGeometry("ClientMainView"), geometry);
  EXPECT_FALSE(config.hasGeometry("OtherView"));
  EXPECT_TRUE(config.getVisibleShowArea().equals(area));
}

TEST(InquiryAbstracts, SavedTwiceListedAndOneRemoved)
{
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  const std::string json = R"({"$type":"InquiryAbstractValue","Description":"Drucker"})";
  const dm::UUID first = config.saveInquiryAbstractJson(json);
  const dm::UUID second = config.saveInquiryAbstractJson(json);
  EXPECT_NE(first, second);
  EXPECT_EQ(config.requests, 2);
  std::deque<dm::UUID> listed = config.inquiryAbstracts();
  std::sort(listed.begin(), listed.end());
  std::deque<dm::UUID> expected{first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(config.loadInquiryAbstractJson(second), json);
  EXPECT_EQ(config.loadInquiryAbstractJson(dm::UUID("no-such-entry")), "");

  config.removeInquiryAbstract(first);
  EXPECT_EQ(config.requests, 2) << "removing does not notify";
  EXPECT_EQ(config.inquiryAbstracts(), std::deque<dm::UUID>{second});
  // The group is closed again: other keys stay at the top level.
  config.setUserAlias("Ada");
  config.sync();
  EXPECT_TRUE(ConfigurationWorld::fileHolds(ConfigurationWorld::userFile(), "UserAlias"));
  EXPECT_TRUE(ConfigurationWorld::fileHolds(ConfigurationWorld::userFile(), "supportCaseAbstracts/" + second));
}

}  // namespace
