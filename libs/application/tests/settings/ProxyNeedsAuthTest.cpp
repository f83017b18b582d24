// The proxy credentials dialog over the real configuration and the real
// connection wish (scripted server connection), offscreen with real input:
// its form and window kind, what it shows of the last used proxy, what OK
// stores and in which order, when the wish reconnects, the way into the
// connection settings and back, and where the password never shows.
#include "presentation/UI/ProxyNeedsAuth.h"

#include "FileTesting.h"
#include "LogCapture.h"
#include "network/ProxySettings.h"
#include "presentation/UI/SettingsConnection.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace application::testing;
using namespace application::dm;
using service::ProxySettings;

const char kProxyPassword[] = "Pw-7f3q!Zx";

ProxySettings usedProxy(const std::string& host, std::uint16_t port, bool needsDomain)
{
  ProxySettings used;
  used.mAddr.mHost = host;
  used.mAddr.mPort = port;
  used.mAutodetect = false;
  used.mLogin.mLogin = "bob";
  used.mLogin.mDomain = "CORP";
  used.mBehaviour.mAuthNeedsDomain = needsDomain;
  return used;
}

TEST(ProxyNeedsAuth, ShowsTheLastUsedProxyAndTheDomainOnlyWhenNeeded)
{
  struct Case {
    const char* what;
    std::string host;
    std::uint16_t port;
    bool needsDomain;
    const char* shown;
  };
  const Case cases[] = {
      {"blanks and line ends trimmed", " \n proxy.lan", 3128, true, "proxy.lan:3128"},
      {"no domain wanted", "proxy.lan", 8080, false, "proxy.lan:8080"},
      {"no proxy", "", 0, false, ":0"},
  };
  for (const Case& c : cases) {
    inProgram([&] {
      SCOPED_TRACE(c.what);
      SettingsWorld world({ONLINE});
      world.goOnline(true, usedProxy(c.host, c.port, c.needsDomain));
      const boost::shared_ptr<ProxyNeedsAuth> dialog =
          ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *world.facade);
      settle();
      ASSERT_TRUE(dialog->isVisible());
      EXPECT_EQ(dialog->size(), QSize(410, 255));
      EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Anmeldedaten erforderlich"));
      EXPECT_EQ(child<QLabel>(*dialog, "proxyDescriptionText")->text().toStdString(),
                std::string("Der Proxy-Server ") + c.shown + " benötigt einen Benutzernamen und ein Kennwort.");
      EXPECT_EQ(child<QLineEdit>(*dialog, "proxyUser")->text(), QStringLiteral("bob"));
      QLineEdit* password = child<QLineEdit>(*dialog, "proxyPassword");
      EXPECT_EQ(password->echoMode(), QLineEdit::Password);
      QLineEdit* domain = child<QLineEdit>(*dialog, "proxyDomain");
      EXPECT_EQ(domain->isVisibleTo(dialog.get()), c.needsDomain);
      EXPECT_EQ(domain->text(), c.needsDomain ? QStringLiteral("CORP") : QString());
      EXPECT_FALSE(child<QCheckBox>(*dialog, "useForAllUsers")->isChecked());
      // OK stores what the fields hold, the hidden domain as empty.
      QTest::mouseClick(child<QPushButton>(*dialog, "acceptButton"), Qt::LeftButton);
      EXPECT_FALSE(dialog->isVisible()) << "closed, not deleted";
      EXPECT_EQ(world.config->networkSettings().mLogin.mDomain, c.needsDomain ? "CORP" : "");
    });
  }
}

TEST(ProxyNeedsAuth, ModalWithAParentAndAToolWindowOnTopEitherWay)
{
  inProgram([] {
    SettingsWorld world;
    QWidget parent;
    parent.show();
    for (QWidget* given : {static_cast<QWidget*>(nullptr), &parent}) {
      const boost::shared_ptr<ProxyNeedsAuth> dialog =
          ProxyNeedsAuth::createAndShowQueryForActiveProxy(given, *world.facade);
      EXPECT_EQ(dialog->isModal(), given != nullptr);
      EXPECT_EQ(dialog->parentWidget(), given);
      EXPECT_EQ(dialog->windowType(), Qt::Tool);
      EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
      dialog->close();
    }
    // A parent that goes first leaves the holder's pointer harmless.
    auto* owner = new QWidget;
    boost::shared_ptr<ProxyNeedsAuth> held = ProxyNeedsAuth::createAndShowQueryForActiveProxy(owner, *world.facade);
    delete owner;
    held.reset();
  });
}

TEST(ProxyNeedsAuth, OkStoresTheUsersSettingsOrFirstTheSharedLoginAndReconnectsOnlyAfterAChange)
{
  struct Case {
    const char* what;
    bool forAll;
    const char* password;  // typed; null: nothing typed
    std::vector<std::string> writes;
    int disconnects;
  };
  const Case cases[] = {
      {"unchanged", false, nullptr, {"user"}, 0},
      {"new password for this user", false, kProxyPassword, {"user"}, 1},
      {"new password for all users", true, kProxyPassword, {"shared", "user"}, 1},
  };
  for (const Case& c : cases) {
    inProgram([&] {
      SCOPED_TRACE(c.what);
      SettingsWorld world({ONLINE});
      ProxySettings configured = usedProxy("proxy.lan", 3128, false);
      configured.mLogin.mDomain.clear();
      world.config->userNetworkSettings(configured);
      world.wish->reconnectIfSettingsChanged();
      settle();
      world.goOnline(true, configured);
      world.config->networkWrites.clear();
      const std::size_t connects = world.server->connects.size();
      const int disconnects = world.server->disconnects;
      const boost::shared_ptr<ProxyNeedsAuth> dialog =
          ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *world.facade);
      settle();
      if (c.password) QTest::keyClicks(child<QLineEdit>(*dialog, "proxyPassword"), c.password);
      if (c.forAll) clickBox(child<QCheckBox>(*dialog, "useForAllUsers"));
      QTest::mouseClick(child<QPushButton>(*dialog, "acceptButton"), Qt::LeftButton);
      settle();
      EXPECT_EQ(world.config->networkWrites, c.writes);
      EXPECT_EQ(world.config->networkSettings().mLogin.mPassword, c.password ? c.password : "");
      EXPECT_EQ(world.server->disconnects - disconnects, c.disconnects);
      EXPECT_EQ(world.server->connects.size(), connects + static_cast<std::size_t>(c.disconnects));
      world.config->sync();
      EXPECT_EQ(ConfigurationWorld::fileHolds(ConfigurationWorld::allUsersFile(), "shared_login"), c.forAll);
    });
  }
}

// Every file below the test's folder that holds `secret` in clear; and
// every file that others may read holding a proxy value with `secret` as
// its password, but the shared login.
std::vector<std::string> filesShowing(const std::string& secret)
{
  std::vector<std::string> found;
  QDirIterator files(QString::fromStdString(norvale::testing::testFolder()), QDir::Files | QDir::Hidden,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const std::string path = files.next().toStdString();
    if (norvale::testing::readFile(path).find(secret) != std::string::npos) found.push_back(path + " (clear)");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 044) == 0) continue;
    QSettings store(QString::fromStdString(path), QSettings::IniFormat);
    for (const QString& key : store.allKeys()) {
      if (key.endsWith(QLatin1String("shared_login"))) continue;
      ProxySettings value;
      if (value.readXmlText(store.value(key).toString().toStdString()) == hx::NoError &&
          value.mLogin.mPassword == secret)
        found.push_back(path + " " + key.toStdString());
    }
  }
  return found;
}

TEST(ProxyNeedsAuth, ThePasswordShowsInNoLogLineAndInNoStoreOthersCanRead)
{
  inProgram([] {
    norvale::testing::LogCapture log;
    SettingsWorld world({ONLINE});
    world.goOnline(true, usedProxy("proxy.lan", 3128, false));
    const boost::shared_ptr<ProxyNeedsAuth> dialog =
        ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *world.facade);
    QTest::keyClicks(child<QLineEdit>(*dialog, "proxyPassword"), kProxyPassword);
    QTest::mouseClick(child<QPushButton>(*dialog, "acceptButton"), Qt::LeftButton);
    settle();
    world.config->sync();
    ASSERT_EQ(world.config->networkSettings().mLogin.mPassword, kProxyPassword);
    EXPECT_TRUE(log.linesWith(kProxyPassword).empty());
    EXPECT_EQ(filesShowing(kProxyPassword), std::vector<std::string>{});
    EXPECT_FALSE(log.lines().empty()) << "the capture saw the reconnect's lines";
  });
}

TEST(ProxyNeedsAuth, TheConnectionSettingsReconnectAndCloseItOnlyAfterARelevantChange)
{
  for (const bool change : {true, false}) {
    inProgram([&] {
      SCOPED_TRACE(change);
      SettingsWorld world({ONLINE});
      world.goOnline();
      const boost::shared_ptr<ProxyNeedsAuth> dialog =
          ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *world.facade);
      QTest::mouseClick(child<QPushButton>(*dialog, "openNetworkSettings"), Qt::LeftButton);
      settle();
      SettingsConnection* settings = dialog->findChild<SettingsConnection*>();
      ASSERT_NE(settings, nullptr);
      ASSERT_TRUE(settings->isVisible());
      EXPECT_TRUE(dialog->isVisible()) << "the proxy dialog stays open meanwhile";
      if (change) clickBox(child<QCheckBox>(*settings, "checkBoxRugwiseModus"));
      QTest::mouseClick(child<QPushButton>(*settings, "pushButtonOkay"), Qt::LeftButton);
      EXPECT_EQ(world.server->disconnects, 0) << "not inside OK";
      settle();
      EXPECT_EQ(dialog->isVisible(), !change);
      EXPECT_EQ(world.server->disconnects, change ? 1 : 0);
      EXPECT_EQ(world.config->networkSettings().mBehaviour.mRugwise, change);
    });
  }
}

}  // namespace
