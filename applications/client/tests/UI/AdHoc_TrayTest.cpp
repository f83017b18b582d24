// The customer module's tray over the real configuration, connection wish
// and start at log-in, offscreen with QTest clicks on its menu: icon and
// tool tip by table, the badge, the start screen's form, the menu's entries
// and what they post or open, and the feedback tool's start.
#include "support/TrayWorld.h"

#include "LogCapture.h"

#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/unix/ApplicationMenu_unix.h"
#include "process/Autostart.h"
#include "process/unix/LaunchAgentFiles.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace client::testing;
using namespace application;
using Kind = AdHoc_Tray::StateForTrayIcon;

const QString kTitle = QStringLiteral("norvale 15.0 - Kunden-Modul");

QImage imageOf(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }

// The icon on the tray is the picture of the kind.
void expectIcon(const AdHoc_Tray& tray, Kind kind)
{
  EXPECT_EQ(tray.state(), kind);
  EXPECT_EQ(tray.frame().viewPicture(), AdHoc_Tray::picture(kind));
  EXPECT_EQ(imageOf(tray.frame().icon()->icon()), imageOf(QIcon(AdHoc_Tray::picture(kind))));
}

struct Full {
  explicit Full(TrayWorld& world)
      : tray(nullptr, *world.facade, world.bus, world.user, SmartPtr<dm::InquiryRdModelProjection>(world.model.get()))
  {
    settle();
  }
  AdHoc_Tray tray;
};

TEST(AdHoc_Tray, OnlineIconsByRemoteAccessShowingControlAndRecording)
{
  const struct {
    bool allowed, session, presents, controlled, recording, paused, hidden;
    Kind kind;
  } rows[] = {
      {true, false, false, false, false, false, false, AdHoc_Tray::OnlineAllowed},
      {false, false, false, false, false, false, false, AdHoc_Tray::OnlineNotAllowed},
      {true, true, true, false, false, false, false, AdHoc_Tray::Showing},
      {false, true, true, false, true, false, false, AdHoc_Tray::ShowingRecorded},
      {true, true, true, false, true, true, false, AdHoc_Tray::Showing},
      {true, true, true, true, false, false, false, AdHoc_Tray::Controlled},
      {true, true, true, true, true, false, false, AdHoc_Tray::ControlledRecorded},
      {true, true, true, true, true, true, false, AdHoc_Tray::Controlled},
      {true, true, true, true, true, false, true, AdHoc_Tray::Controlled},
      // The supporter presents and controls: no control of the customer.
      {true, true, false, true, true, false, false, AdHoc_Tray::OnlineAllowed},
      {false, true, false, true, false, false, false, AdHoc_Tray::OnlineNotAllowed},
  };
  inProgram([&] {
    TrayWorld world;
    Full f(world);
    world.wish->report(dm::ONLINE, hx::NoError);
    for (const auto& row : rows) {
      SCOPED_TRACE(static_cast<int>(row.kind));
      world.config->setAllowRemoteAccess(row.allowed);
      SmartPtr<TraySession> session;
      if (row.session) {
        session = world.session(row.presents, row.controlled);
        session->recording = row.recording;
        session->paused = row.paused;
        session->hidden = row.hidden;
      }
      world.model->session = SmartPtr<dm::Session>(session.get());
      world.model->sessionChanged();
      settle();
      expectIcon(f.tray, row.kind);
      EXPECT_EQ(f.tray.frame().icon()->toolTip(), kTitle);
      EXPECT_EQ(f.tray.remoteControlled(), row.presents && row.controlled);
    }
  });
}

TEST(AdHoc_Tray, BrokenConnectionsShowTheAttentionPictureWithTheirText)
{
  const struct {
    dm::CurrentOnlineState state;
    hx::ErrorID error;
    const char* text;
  } rows[] = {
      {dm::CONNECTING, hx::NoError, "Verbindungsaufbau ..."},
      {dm::CONNECTING, hx::sl_NotConnectedToInternet, "Verbindungsaufbau ..."},
      {dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials,
       "Die Login-Daten für den Proxy-Server sind nicht korrekt, bitte <a href=\"open proxy auth\" "
       "style=\"color:#ffaa00\">hier</a> eingeben!"},
      {dm::OFFLINE, hx::sl_UnknownNetworkProperties,
       "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt."},
      {dm::OFFLINE, hx::sl_NotConnectedToInternet,
       "Es wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung."},
      {dm::OFFLINE, hx::NoError,
       "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '0' an den "
       "norvale Support."},
      {dm::NEED_USER_INPUT, hx::sl_DisconnectByServer,
       "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '100204' an "
       "den norvale Support."},
  };
  inProgram([&] {
    TrayWorld world;
    Full f(world);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.text);
      world.wish->report(row.state, row.error);
      world.unread(0);
      expectIcon(f.tray, AdHoc_Tray::Attention);
      EXPECT_EQ(f.tray.frame().icon()->toolTip(), kTitle + QLatin1Char('\n') + QString::fromUtf8(row.text));
    }
  });
}

TEST(AdHoc_Tray, UnreadPostingsShowTheBadgeAndAlertTheDialogsUntilTheCountIsZero)
{
  inProgram([] {
    TrayWorld world;
    Full f(world);
    world.wish->report(dm::ONLINE, hx::NoError);
    world.config->setAllowRemoteAccess(true);
    world.unread(0);
    expectIcon(f.tray, AdHoc_Tray::OnlineAllowed);
    for (int count : {3, 120}) {
      world.unread(count);
      EXPECT_EQ(f.tray.frame().unreadCount(), count);
      EXPECT_EQ(f.tray.frame().icon()->icon().pixmap(QSize(30, 30)).toImage(),
                TrayFrame::badge(count).pixmap(QSize(30, 30)).toImage());
      EXPECT_NE(imageOf(f.tray.frame().icon()->icon()), imageOf(QIcon(AdHoc_Tray::picture(AdHoc_Tray::OnlineAllowed))));
    }
    EXPECT_NE(TrayFrame::badge(3).pixmap(QSize(30, 30)).toImage(), TrayFrame::badge(120).pixmap(QSize(30, 30)).toImage());
    world.unread(0);
    expectIcon(f.tray, AdHoc_Tray::OnlineAllowed);
  });
}

TEST(AdHoc_Tray, TheStartScreensFormKeepsTheStartPictureUntilTheConnectionChanges)
{
  inProgram([] {
    TrayWorld world;
    world.wish->report(dm::ONLINE, hx::NoError);
    settle();
    norvale::testing::LogCapture log;
    AdHoc_Tray tray(*world.facade, world.bus);
    settle();
    // No tray on the offscreen desktop: one line says so, all else is made.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(log.linesWith("no system tray on this desktop").size(), 1u);
    EXPECT_EQ(imageOf(tray.frame().icon()->icon()), imageOf(QIcon(QString::fromLatin1(TrayFrame::cStartPicture))));
    EXPECT_TRUE(tray.frame().icon()->toolTip().isEmpty());
    world.wish->report(dm::CONNECTING, hx::NoError);
    settle();
    expectIcon(tray, AdHoc_Tray::Attention);
    EXPECT_EQ(tray.frame().icon()->toolTip(), kTitle + QStringLiteral("\nVerbindungsaufbau ..."));
  });
}

TEST(AdHoc_Tray, ARemoteAccessChangeElsewhereShowsOnlyAtTheNextRefresh)
{
  inProgram([] {
    TrayWorld world;
    Full f(world);
    world.config->setAllowRemoteAccess(true);
    world.wish->report(dm::ONLINE, hx::NoError);
    settle();
    expectIcon(f.tray, AdHoc_Tray::OnlineAllowed);
    world.config->setAllowRemoteAccess(false);
    settle();
    expectIcon(f.tray, AdHoc_Tray::OnlineAllowed);
    world.unread(0);
    expectIcon(f.tray, AdHoc_Tray::OnlineNotAllowed);
  });
}

TEST(AdHoc_Tray, RestoreAndADoubleClickPostTheRestoreOtherActivationsNothing)
{
  inProgram([] {
    TrayWorld world;
    AdHoc_Tray tray(*world.facade, world.bus);
    tray.show();
    settle();
    QMenu& menu = *tray.frame().menu();
    clickEntry(menu, tray.restoreAction());
    EXPECT_EQ(world.probe.count(UI_RESTORE), 1);
    tray.frame().icon()->activated(QSystemTrayIcon::Trigger);
    tray.frame().icon()->activated(QSystemTrayIcon::Context);
    settle();
    EXPECT_EQ(world.probe.count(UI_RESTORE), 1);
    tray.frame().icon()->activated(QSystemTrayIcon::DoubleClick);
    settle();
    EXPECT_EQ(world.probe.count(UI_RESTORE), 2);
    EXPECT_EQ(world.probe.count(QUIT_EVENT), 0);
  });
}

TEST(AdHoc_Tray, TheBackgroundEntryWritesAndRemovesTheLaunchAgentAndItsAutostartEntry)
{
  inProgram([] {
    TrayWorld world;
    AdHoc_Tray tray(*world.facade, world.bus);
    tray.show();
    settle();
    const std::string agent = ::service::Autostart::alwaysAgentFile();
    const std::string entry = ::service::unix_layer::LaunchAgentFiles::desktopEntryPath(agent);
    EXPECT_EQ(agent.rfind(std::getenv("HOME"), 0), 0u) << agent;
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(agent)));
    QAction* background = tray.autostartAction();
    EXPECT_TRUE(background->isCheckable());
    EXPECT_FALSE(background->isChecked());
    QMenu& menu = *tray.frame().menu();
    clickEntry(menu, background);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(agent)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(entry))) << entry;
    EXPECT_TRUE(background->isChecked());
    clickEntry(menu, background);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(agent)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(entry)));
    EXPECT_FALSE(background->isChecked());
    // The check mark of a new tray follows the agent as it is.
    ::service::Autostart::enableAlways(world.services, tirem::guest, "https://updates.example/u.xml");
    AdHoc_Tray second(*world.facade, world.bus);
    EXPECT_TRUE(second.autostartAction()->isChecked());
  });
}

TEST(AdHoc_Tray, QuitPostsTheQuitWithoutACaseAndOnlyAsksThroughTheLeavingHelperWithOne)
{
  inProgram([] {
    TrayWorld world;
    {
      AdHoc_Tray tray(*world.facade, world.bus);
      tray.show();
      clickEntry(*tray.frame().menu(), tray.closeAction());
      EXPECT_EQ(world.probe.count(QUIT_EVENT), 1);
    }
    Full f(world);
    f.tray.show();
    clickEntry(*f.tray.frame().menu(), f.tray.closeAction());
    EXPECT_EQ(world.probe.count(QUIT_EVENT), 1) << "nothing posted by the tray";
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Supportfall abschließen"));
  });
}

TEST(AdHoc_Tray, AboutAndSettingsAreAppendedToTheContextMenuAndOpenTheirWindows)
{
  inProgram([] {
    TrayWorld world;
    // The settings password is the remote host's: the customer module
    // never asks it.
    world.config->setEnablePasswordForSettingsDialog(true);
    world.config->setSettingsAccessPassword("geheim");
    AdHoc_Tray tray(*world.facade, world.bus);
    QMenu& menu = *tray.frame().menu();
    const QStringList own = {QStringLiteral("norvale Kunden-Modul zeigen"), QStringLiteral("-"),
                             QStringLiteral("norvale Kunden-Modul im Hintergrund ausführen"), QStringLiteral("Beenden")};
    EXPECT_EQ(entries(menu), own);
    EXPECT_FALSE(tray.isMenuBarInitialized());
    tray.hideMenuBarEntries();
    tray.show();
    ASSERT_TRUE(tray.isMenuBarInitialized());
    const QStringList appended = {QStringLiteral("-"), QStringLiteral("Über Kunden-Modul ..."),
                                  QStringLiteral("Einstellungen...")};
    EXPECT_EQ(entries(menu), own + appended);
    // The menu bar is made as on a desktop with an application menu, but
    // never shown.
    auto* layer = dynamic_cast<ApplicationMenu_unix*>(tray.frame().applicationMenu());
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->menuBar()->isVisible());
    ASSERT_EQ(layer->menuBar()->actions().size(), 1);
    QMenu* defaultMac = layer->menuBar()->actions().front()->menu();
    ASSERT_NE(defaultMac, nullptr);
    EXPECT_EQ(defaultMac->title(), QStringLiteral("defaultMac"));
    ASSERT_EQ(defaultMac->actions().size(), 2);
    EXPECT_EQ(defaultMac->actions()[0]->menuRole(), QAction::AboutRole);
    EXPECT_EQ(defaultMac->actions()[1]->menuRole(), QAction::PreferencesRole);

    tray.hide();
    const QStringList withoutSettings = own + QStringList{QStringLiteral("-"), QStringLiteral("Über Kunden-Modul ...")};
    EXPECT_EQ(entries(menu), withoutSettings);
    tray.show();
    EXPECT_EQ(tray.frame().applicationMenu(), layer) << "made once";
    EXPECT_EQ(entries(menu), own + appended);

    clickEntry(menu, layer->settings());
    EXPECT_TRUE(openDialogs().empty()) << "no password prompt";
    SettingsAdHoc* settings = openWindow<SettingsAdHoc>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->parentWidget(), &menu);
    delete settings;
    settle();

    clickEntry(menu, layer->about());
    NRVbasicDialog* about = theDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Über norvale"));

    // A tray whose menu bar counts as made makes none on its show.
    AdHoc_Tray marked(*world.facade, world.bus);
    marked.setMenuBarInitialized();
    marked.show();
    EXPECT_TRUE(marked.isMenuBarInitialized());
    EXPECT_EQ(marked.frame().applicationMenu(), nullptr);
    EXPECT_EQ(entries(*marked.frame().menu()), own);
  });
}

TEST(AdHoc_Tray, TheFeedbackToolGetsThreeArgumentsFromTheProgramsFolder)
{
  inProgram([] {
    TrayWorld world;
    FakeFeedbackTool tool;
    world.config->setPreferedCompanyAccount("12\"3 45");
    AdHoc_Tray tray(*world.facade, world.bus);
    tray.createAndShowBrevanta();
    EXPECT_EQ(tool.recorded(), (QStringList{QStringLiteral("3"), QStringLiteral("--feedbackOnly"),
                                            QStringLiteral("--mailaddr"), QStringLiteral("12\"3 45")}));
  });
}

}  // namespace
