// The settings page "Service" over the real configuration and the real
// connection wish, offscreen with real input: the server address and what
// counts as its change, the logging switch with its folder, the computer
// name's group and its reset, and the status line.
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "presentation/UI/ProxyNeedsAuth.h"

#include "LogCapture.h"
#include "UrlCapture.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"
#include "time/LayerTimer.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace application::testing;
using namespace application::dm;

struct SupportInRHPage : PageUnderTest<SettingsTabSupportInRH> {
  using PageUnderTest::PageUnderTest;
  void enter(const char* text)
  {
    QLineEdit* field = get<QLineEdit>("lineEditNorvaleServerAddress");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
};

std::string defaultServer()
{
  const auto hosts = Configuration_w_Qt::serverHosts();
  return "https://" + (hosts.main.empty() ? std::string() : hosts.main.front()) + ":443/";
}

TEST(SettingsTabSupportInRH, TheServerAddressComparesByHostAndIsStoredAsHttpsOn443)
{
  struct Case {
    const char* what;
    const char* stored;
    const char* entered;
    bool changed;
    std::string afterApply;  // empty: nothing written
  };
  const Case cases[] = {
      {"same host, other scheme and port", "http://gw.example:8443", "ftp://gw.example:21", false,
       "https://gw.example:443/"},
      {"another host", "https://gw.example:443", "relay.example", true, "https://relay.example:443/"},
      {"empty field", "https://gw.example:443", "", true, defaultServer()},
      // The empty entry names no host, unlike the stored default: a change
      // by the host rule, though nothing is written.
      {"empty field, default stored", "", "", true, ""},
  };
  for (const Case& c : cases) {
    inProgram([&] {
      SCOPED_TRACE(c.what);
      SettingsWorld world({OFFLINE, tirem::guest, c.stored});
      if (std::string(c.stored).empty()) world.config->setServerToDefaultAddress();
      settle();
      SupportInRHPage p(world);
      EXPECT_EQ(p.get<QLineEdit>("lineEditNorvaleServerAddress")->text().toStdString(),
                world.config->getServerAddress().getServer())
          << "the host only";
      p.enter(c.entered);
      EXPECT_EQ(p.page.hasChangedDataWhichRequiresReconnect(), c.changed);
      const std::string before = world.config->getServerAddress().toString();
      world.config->requests = 0;
      p.page.overtake();
      const std::string after = world.config->getServerAddress().toString();
      if (c.afterApply.empty()) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(world.config->requests, 0) << "nothing written";
      } else {
        EXPECT_EQ(after, c.afterApply);
      }
      EXPECT_EQ(p.page.hasChangedDataWhichRequiresReconnect(), c.changed) << "the mark stays after the apply";
      p.page.overtake();
      EXPECT_EQ(p.page.hasChangedDataWhichRequiresReconnect(), c.changed);
    });
  }
}

TEST(SettingsTabSupportInRH, TheLoggingSwitchWritesItsKeyAndMakesTheFolder)
{
  inProgram([] {
    SettingsWorld world;
    SupportInRHPage p(world);
    QCheckBox* logging = p.get<QCheckBox>("checkBoxLoggingActivated");
    QPushButton* open = p.get<QPushButton>("openLogDirectory");
    EXPECT_FALSE(logging->isChecked());
    EXPECT_FALSE(open->isEnabled());
    clickBox(logging);
    EXPECT_TRUE(open->isEnabled()) << "usable with the switch, before any apply";
    EXPECT_TRUE(p.page.hasChangedDataWhichRequiresReconnect());
    p.page.overtake();
    world.config->sync();
    EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "enableLog"), " 2 32");
    const std::string folder = world.config->getLoggingFileOutputPath();
    EXPECT_EQ(folder.rfind(norvale::testing::testFolder(), 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 01777u);

    clickBox(logging);
    EXPECT_FALSE(open->isEnabled());
    p.page.overtake();
    world.config->sync();
    EXPECT_FALSE(ConfigurationWorld::fileHolds(ConfigurationWorld::allUsersFile(), "enableLog"));
    EXPECT_TRUE(p.page.hasChangedDataWhichRequiresReconnect());
  });
}

TEST(SettingsTabSupportInRH, OpeningTheLogFolderShowsItOrLogsOneLine)
{
  inProgram([] {
    SettingsWorld world;
    world.config->setEnableLoggingOutputInFile(true);
    ::rmdir(world.config->getLoggingFileOutputPath().c_str());
    SupportInRHPage p(world);
    QPushButton* open = p.get<QPushButton>("openLogDirectory");
    ASSERT_TRUE(open->isEnabled());
    {
      norvale::testing::UrlCapture capture;
      QTest::mouseClick(open, Qt::LeftButton);
      ASSERT_EQ(capture.urls().size(), 1);
      const QString folder = QString::fromStdString(world.config->getLoggingFileOutputPath());
      EXPECT_EQ(capture.urls().front(), QUrl(QStringLiteral("file:///") + folder, QUrl::TolerantMode));
      EXPECT_EQ(QDir::cleanPath(capture.urls().front().toLocalFile()), QDir::cleanPath(folder));
      EXPECT_TRUE(QDir(QString::fromStdString(world.config->getLoggingFileOutputPath())).exists()) << "made first";
    }
    // Without a handler the offscreen platform opens nothing.
    norvale::testing::LogCapture log;
    QTest::mouseClick(open, Qt::LeftButton);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, hx::LogError);
    EXPECT_NE(lines.front().text.find("Could not open logging folder"), std::string::npos);
  });
}

TEST(SettingsTabSupportInRH, TheComputerNameShowsOnlyInTheRemoteHostAndItsResetAppliesTheDialog)
{
  inProgram([] {
    SettingsWorld guest;
    SupportInRHPage customer(guest);
    EXPECT_FALSE(customer.get<QGroupBox>("computerNameGroup")->isVisibleTo(&customer.page));
  });
  inProgram([] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    world.config->setComputerIdentity(ComputerIdentity("mac-1"), "secret-1");
    SupportInRHPage p(world);
    ASSERT_TRUE(p.get<QGroupBox>("computerNameGroup")->isVisibleTo(&p.page));
    QLabel* name = p.get<QLabel>("computerName");
    EXPECT_EQ(name->text(), QStringLiteral("mac-1"));
    EXPECT_EQ(name->toolTip(), QStringLiteral("Der Name ihres Computers, um diesen aus der Ferne ereichen zu können. "));
    EXPECT_FALSE(p.page.hasChangedDataWhichRequiresReconnect());
    QTest::mouseClick(p.get<QPushButton>("reestimateComputerName"), Qt::LeftButton);
    EXPECT_EQ(world.config->getComputerIdentity().name(), "");
    EXPECT_EQ(world.config->getComputerSecret(), "");
    EXPECT_EQ(name->text(), QStringLiteral("noch festzulegen"));
    EXPECT_EQ(name->toolTip(), QStringLiteral("Der Name wird beim nächsten Start des Moduls neu bestimmt."));
    EXPECT_EQ(p.applies, 1);
    EXPECT_TRUE(p.page.hasChangedDataWhichRequiresReconnect());
  });
}

TEST(SettingsTabSupportInRH, TheStatusLineFollowsTheConnectionAlsoWhenHidden)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world({ONLINE});
    SupportInRHPage shown(world);
    SupportInRHPage hidden(world, true);
    for (const char* name : {"onlineStatusIcon", "onlineStatusText", "pushButtonTakeOver"}) {
      EXPECT_TRUE(shown.get<QWidget>(name)->isVisibleTo(&shown.page)) << name;
      EXPECT_FALSE(hidden.get<QWidget>(name)->isVisibleTo(&hidden.page)) << name;
    }
    world.server->fail(hx::sl_TimeOut);
    settle();
    for (SupportInRHPage* p : {&shown, &hidden}) {
      EXPECT_EQ(statusPicture(*p->get<QLabel>("onlineStatusIcon")), "offline");
      EXPECT_TRUE(p->get<QLabel>("onlineStatusText")->text().contains(QStringLiteral("'100001'")));
    }
    world.goOnline();
    for (SupportInRHPage* p : {&shown, &hidden}) {
      EXPECT_EQ(statusPicture(*p->get<QLabel>("onlineStatusIcon")), "online");
      EXPECT_EQ(p->get<QLabel>("onlineStatusText")->text(), QStringLiteral("Verbindungstest erfolgreich"));
    }
    QTest::mouseClick(shown.get<QPushButton>("pushButtonTakeOver"), Qt::LeftButton);
    EXPECT_EQ(shown.applies, 1);
  });
}

TEST(SettingsTabSupportInRH, TheProxyLinkOpensTheProxyDialogAndOtherTargetsDoNothing)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world({ONLINE});
    world.server->fail(hx::sl_WrongProxyCredentials);
    settle();
    SupportInRHPage p(world);
    const auto dialogs = [] {
      int n = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ProxyNeedsAuth*>(w) && w->isVisible()) ++n;
      return n;
    };
    p.page.onUrlWithinLabelClicked(QStringLiteral("OPEN PROXY AUTH"));
    p.page.onUrlWithinLabelClicked(QStringLiteral("open config"));
    settle();
    EXPECT_EQ(dialogs(), 0);
    ASSERT_EQ(clickLinkIn(*p.get<QLabel>("onlineStatusText")), QStringLiteral("open proxy auth"));
    settle();
    EXPECT_EQ(dialogs(), 1);
  });
}

TEST(SettingsTabSupportInRH, AnOverloadedServerLinksToTheMaintenancePage)
{
  inProgram([] { expectTheMaintenanceLinkOpensItsPage<SettingsTabSupportInRH>(); });
}

}  // namespace
