// The settings page "Verbindung" over the real configuration and the real
// connection wish (scripted server connection), offscreen with real input:
// what it shows for what is stored, which edits count as a change that needs
// a reconnect, that a login the proxy dialog stored survives the page's
// apply, how its status area follows the connection, and its links.
#include "presentation/UI/SettingsTabConnection.h"

#include "network/ProxySettings.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"
#include "time/LayerTimer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace application::testing;
using namespace application::dm;
using service::ProxySettings;

ProxySettings proxyAt(const std::string& host, std::uint16_t port, bool autodetect)
{
  ProxySettings settings;
  settings.mAddr.mHost = host;
  settings.mAddr.mPort = port;
  settings.mAutodetect = autodetect;
  return settings;
}

using ConnectionPage = PageUnderTest<SettingsTabConnection>;

TEST(SettingsTabConnection, ShowsWhatIsStored)
{
  struct Case {
    const char* what;
    bool store;
    ProxySettings stored;
    bool ticked;
    QString address, port;
    bool reportsChangeAfterApply;
    ProxySettings afterApply;
  };
  const Case cases[] = {
      {"nothing stored", false, ProxySettings(), false, "", "", false, ProxySettings()},
      {"detection on with an address", true, proxyAt("proxy.lan", 3128, true), false, "", "", false,
       proxyAt("", 0, true)},
      {"detection off with port 0", true, proxyAt("proxy.lan", 0, false), true, "proxy.lan", "", false,
       proxyAt("proxy.lan", 0, false)},
      {"detection off with a port", true, proxyAt("proxy.lan", 3128, false), true, "proxy.lan", "3128", false,
       proxyAt("proxy.lan", 3128, false)},
  };
  for (const Case& c : cases) {
    inProgram([&] {
      SCOPED_TRACE(c.what);
      SettingsWorld world;
      if (c.store) world.config->userNetworkSettings(c.stored);
      ConnectionPage p(world);
      EXPECT_EQ(p.get<QCheckBox>("checkBoxConfigureProxyManuel")->isChecked(), c.ticked);
      for (const char* name : {"label_37", "lineEditServerAdresse", "label_38", "lineEditPort"})
        EXPECT_EQ(p.get<QWidget>(name)->isEnabled(), c.ticked) << name;
      EXPECT_EQ(p.get<QLineEdit>("lineEditServerAdresse")->text(), c.address);
      EXPECT_EQ(p.get<QLineEdit>("lineEditPort")->text(), c.port);
      EXPECT_FALSE(p.get<QCheckBox>("checkBoxRugwiseModus")->isChecked());
      EXPECT_EQ(p.get<QComboBox>("comboBoxInternetBrowser")->currentText(), QStringLiteral("Internet Explorer 10.6"));
      EXPECT_FALSE(p.page.hasChangedDataWhichRequiresReconnect());
      p.page.overtake();
      EXPECT_EQ(p.page.hasChangedDataWhichRequiresReconnect(), c.reportsChangeAfterApply);
      EXPECT_EQ(world.config->networkSettings(), c.afterApply);
    });
  }
}

TEST(SettingsTabConnection, TheListOffersSixteenBrowsersWithTheirUserAgents)
{
  const std::pair<const char*, const char*> rows[] = {
      {"Internet Explorer 10.6",
       "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
       ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0"},
      {"Internet Explorer 10", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)"},
      {"Internet Explorer 9.0", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
      {"Internet Explorer 8.0", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)"},
      {"Firefox 25.01", "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"},
      {"Firefox 24.0", "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:24.0) Gecko/20100101 Firefox/24.0"},
      {"Firefox 23.0", "Mozilla/5.0 (Windows NT 6.2; rv:22.0) Gecko/20130405 Firefox/23.0"},
      {"Chrome 32.0.1667.0",
       "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1667.0 "
       "Safari/537.36"},
      {"Chrome 31.0.1650.16",
       "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/31.0.1650.16 Safari/537.36"},
      {"Chrome 30.0.1599.17",
       "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.17 "
       "Safari/537.36"},
      {"Opera 12.00", "Opera/9.80 (Windows NT 6.1; U; es-ES) Presto/2.9.181 Version/12.00"},
      {"Opera 11.10", "Opera/9.80 (Windows NT 6.0; U; en) Presto/2.8.99 Version/11.10"},
      {"Opera 8.51", "Mozilla/5.0 (Windows NT 5.1; U) Opera 8.51"},
      {"Safari 6.0",
       "Mozilla/5.0 (iPad; CPU OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) Version/6.0 "
       "Mobile/10A5355d Safari/8536.25"},
      {"Mozilla 2.2", "Mozilla/5.0 (Windows; U; Windows NT 6.1; rv:2.2) Gecko/20110201"},
      {"Netscape 9.1.0285", "Mozilla/5.0 (Windows; U; Win 9x 4.90; SG; rv:1.9.2.4) Gecko/20101104 Netscape/9.1.0285"},
  };
  inProgram([&] {
    SettingsWorld world;
    ConnectionPage p(world);
    QComboBox* list = p.get<QComboBox>("comboBoxInternetBrowser");
    ASSERT_EQ(list->count(), 16);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(list->itemText(i).toStdString(), rows[i].first);
      EXPECT_EQ(list->itemData(i, Qt::UserRole).toString().toStdString(), rows[i].second);
    }
    // A stored agent of no row leaves the list without selection; applying
    // stores the empty agent.
    ProxySettings odd;
    odd.mBehaviour.mAgent = "curl/8.0";
    world.config->userNetworkSettings(odd);
    ConnectionPage q(world);
    EXPECT_EQ(q.get<QComboBox>("comboBoxInternetBrowser")->currentIndex(), -1);
    EXPECT_TRUE(q.page.hasChangedDataWhichRequiresReconnect());
    q.page.overtake();
    EXPECT_EQ(world.config->networkSettings().mBehaviour.mAgent, "");
  });
}

TEST(SettingsTabConnection, EachEditNeedsAReconnectUntilASecondApply)
{
  enum Edit { Agent, Rugwise, ManualProxy };
  for (const Edit edit : {Agent, Rugwise, ManualProxy}) {
    inProgram([&] {
      SCOPED_TRACE(edit);
      SettingsWorld world;
      ConnectionPage p(world);
      switch (edit) {
      case Agent: {
        QComboBox* list = p.get<QComboBox>("comboBoxInternetBrowser");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentText(), QStringLiteral("Internet Explorer 10"));
        break;
      }
      case Rugwise:
        clickBox(p.get<QCheckBox>("checkBoxRugwiseModus"));
        break;
      case ManualProxy:
        clickBox(p.get<QCheckBox>("checkBoxConfigureProxyManuel"));
        EXPECT_TRUE(p.get<QLineEdit>("lineEditServerAdresse")->isEnabled());
        QTest::keyClicks(p.get<QLineEdit>("lineEditServerAdresse"), "proxy.lan");
        QTest::keyClicks(p.get<QLineEdit>("lineEditPort"), "8x080");
        EXPECT_EQ(p.get<QLineEdit>("lineEditPort")->text(), QStringLiteral("8080")) << "digits only";
        break;
      }
      EXPECT_TRUE(p.page.hasChangedDataWhichRequiresReconnect());
      p.page.overtake();
      EXPECT_TRUE(p.page.hasChangedDataWhichRequiresReconnect());
      const ProxySettings stored = world.config->networkSettings();
      EXPECT_EQ(stored.mBehaviour.mAgent, edit == Agent ? "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)"
                                                        : ProxySettings::Behaviour::cDefaultAgent);
      EXPECT_EQ(stored.mBehaviour.mRugwise, edit == Rugwise);
      EXPECT_EQ(stored.mAutodetect, edit != ManualProxy);
      if (edit == ManualProxy) {
        EXPECT_EQ(stored.mAddr, (ProxySettings::Addr{"proxy.lan", 8080}));
      }
      p.page.overtake();
      EXPECT_FALSE(p.page.hasChangedDataWhichRequiresReconnect());
    });
  }
}

TEST(SettingsTabConnection, ALoginTheProxyDialogStoredSurvivesThePagesApply)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world({ONLINE});
    world.config->userNetworkSettings(proxyAt("proxy.lan", 3128, false));
    world.server->fail(hx::sl_WrongProxyCredentials);
    settle();
    ConnectionPage p(world);
    QLabel* text = p.get<QLabel>("onlineStatusText");
    ASSERT_EQ(clickLinkIn(*text), QStringLiteral("open proxy auth")) << text->text().toStdString();
    settle();
    ProxyNeedsAuth* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ProxyNeedsAuth*>(w); d && d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(child<QLineEdit>(*dialog, "proxyUser"), "alice");
    QTest::keyClicks(child<QLineEdit>(*dialog, "proxyPassword"), "s3cret");
    QTest::mouseClick(child<QPushButton>(*dialog, "acceptButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(world.config->networkSettings().mLogin.mLogin, "alice");

    clickBox(p.get<QCheckBox>("checkBoxRugwiseModus"));
    QTest::mouseClick(p.get<QPushButton>("pushButtonTakeOver"), Qt::LeftButton);
    EXPECT_EQ(p.applies, 1) << "Übernehmen runs the dialog's apply";
    p.page.overtake();
    const ProxySettings stored = world.config->networkSettings();
    EXPECT_EQ(stored.mLogin.mLogin, "alice");
    EXPECT_EQ(stored.mLogin.mPassword, "s3cret");
    EXPECT_TRUE(stored.mBehaviour.mRugwise);
    EXPECT_EQ(stored.mAddr, (ProxySettings::Addr{"proxy.lan", 3128}));
  });
}

TEST(SettingsTabConnection, TheStatusAreaFollowsTheConnection)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world;
    ConnectionPage p(world);
    QLabel* icon = p.get<QLabel>("onlineStatusIcon");
    QLabel* text = p.get<QLabel>("onlineStatusText");
    const auto shows = [&](const char* picture, const QString& wanted) {
      settle();
      EXPECT_EQ(statusPicture(*icon), picture);
      EXPECT_EQ(text->text().toStdString(), wanted.toStdString());
    };
    const QString timeOut = QStringLiteral(
        "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '100001' an "
        "den norvale Support.");
    shows("offline", QStringLiteral("Verbindungsaufbau ..."));
    world.config->setDesiredOnlineState(ONLINE);
    shows("busy", QStringLiteral("Verbindungsaufbau ..."));
    world.server->fail(hx::sl_TimeOut);
    shows("offline", timeOut);
    world.server->connecting(hx::sl_ServerOverload);
    shows("offline", timeOut);
    world.server->succeed();
    shows("busy", QStringLiteral("Registrieren am Server ..."));
    world.rpc->setConnected(true);
    shows("online", QStringLiteral("Verbindungstest erfolgreich"));
    world.server->connecting();
    shows("busy", QStringLiteral("Verbindungsaufbau ...")) ;

    // Opened while the connection is up: success at once.
    world.server->succeed();
    settle();
    ConnectionPage up(world);
    EXPECT_EQ(statusPicture(*up.get<QLabel>("onlineStatusIcon")), "online");
    EXPECT_EQ(up.get<QLabel>("onlineStatusText")->text(), QStringLiteral("Verbindungstest erfolgreich"));
  });
}

TEST(SettingsTabConnection, HiddenStatusAreaStillFollowsAndLinksAreExact)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world({ONLINE});
    ConnectionPage hidden(world, true);
    for (const char* name : {"onlineStatusIcon", "onlineStatusText", "pushButtonTakeOver"})
      EXPECT_FALSE(hidden.get<QWidget>(name)->isVisibleTo(&hidden.page)) << name;
    world.server->fail(hx::sl_WrongProxyCredentials);
    settle();
    EXPECT_EQ(statusPicture(*hidden.get<QLabel>("onlineStatusIcon")), "offline");
    EXPECT_TRUE(hidden.get<QLabel>("onlineStatusText")->text().contains(QStringLiteral("open proxy auth")));

    ConnectionPage p(world);
    const auto openDialogs = [] {
      int n = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ProxyNeedsAuth*>(w)) ++n;
      return n;
    };
    p.page.onUrlWithinLabelClicked(QStringLiteral("Open Proxy Auth"));
    p.page.onUrlWithinLabelClicked(QStringLiteral("open proxy auth "));
    settle();
    EXPECT_EQ(openDialogs(), 0);
    ASSERT_EQ(clickLinkIn(*p.get<QLabel>("onlineStatusText")), QStringLiteral("open proxy auth"));
    settle();
    ASSERT_EQ(openDialogs(), 1);
    QPointer<QWidget> first;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ProxyNeedsAuth*>(w)) first = w;
    first->close();
    ASSERT_EQ(clickLinkIn(*p.get<QLabel>("onlineStatusText")), QStringLiteral("open proxy auth"));
    settle();
    EXPECT_TRUE(first.isNull()) << "the older dialog was released";
    EXPECT_EQ(openDialogs(), 1);
  });
}

TEST(SettingsTabConnection, AnOverloadedServerLinksToTheMaintenancePage)
{
  inProgram([] { expectTheMaintenanceLinkOpensItsPage<SettingsTabConnection>(); });
}

}  // namespace
