// The remote host's tray over the real configuration and connection wish,
// the local computer and its inquiry tracker as doubles and a fake
// execution service, offscreen with QTest clicks on its menu and prompts:
// icon and tool tip by table, the error texts, the menu's entries and what
// they post, ask or start, the confirmation hook, and the Print key.
#pragma push_macro("emit")
#undef emit
#include "lifetime/ServiceLayer.h"
#include "process/ExecuteServiceImpl.h"
#include "remote_control/InputControlLCI.h"
#pragma pop_macro("emit")

#include "support/OtherAccount.h"
#include "support/TrayWorld.h"

#include "LogCapture.h"
#include "applet/CloseClientHelper.h"
#include "presentation/UI/ApplicationMenu.h"
#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/SettingsRH.h"
#include "support/RestartScript.h"
#include "TestFolders.h"

#include <QLineEdit>
#include <QPointer>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace client::testing;
using namespace application;
using ::service::remote_control::KeyboardAction;
using ::service::remote_control::InputControlLCI;
using ::service::remote_control::NOT_A_CHARACTER;

const QString kTitle = QStringLiteral("norvale 15.0 Daroza-Vevo");

QImage imageOf(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }

// The execution service as a fake: records the restarter's start and
// answers as the test says.
class FakeExecute : public ::service::ExecuteServiceImpl {
public:
  struct Start {
    std::string program, arguments;
    unsigned timeOutMs;
  };
  void runAsAdmin(const std::string& program, const std::string& arguments, const ::service::SystemAccount& account,
                  hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                  const StartResult& onResult, unsigned timeOutMs) override
  {
    starts.push_back({program, arguments, timeOutMs});
    if (forward) {
      // The real administrator start (direct, as root).
      ExecuteServiceImpl::runAsAdmin(program, arguments, account, session, flags, onResult, timeOutMs);
      return;
    }
    onResult(answer, answer == hx::NoError ? 4242 : -1);
  }
  std::vector<Start> starts;
  hx::ErrorID answer = hx::NoError;
  bool forward = false;
};

// The remote host's world: the tray over a computer whose inquiry tracker
// and logged-on user the test sets.
struct Host : TrayWorld {
  Host() : TrayWorld(tirem::remoteHost)
  {
    ::service::InitializeServiceLayer();
    services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    membership->myself = SmartPtr<dm::User>(user.get());
  }
  void makeTray()
  {
    tray = std::make_unique<RH_Tray>(*facade, bus);
    tray->show();
    settle();
  }
  QAction* row(RH_Tray::Row r) const { return tray->action(r); }
  void click(RH_Tray::Row r) { clickEntry(*tray->frame().menu(), row(r)); }
  QString toolTip() const { return tray->frame().icon()->toolTip(); }
  // The case with the session bound, as the tracker announces it.
  void withSession(const SmartPtr<TraySession>& session)
  {
    model->session = SmartPtr<dm::Session>(session.get());
    membership->current = SmartPtr<dm::InquiryRdModelProjection>(model.get());
    membership->notifyChange();
    settle();
  }

  SmartPtr<FakeExecute> execute{new FakeExecute};
  SmartPtr<FakeLocalComputerInquiry> membership{new FakeLocalComputerInquiry};
  std::unique_ptr<RH_Tray> tray;
};

const QString kWrongPassword = QStringLiteral(
    "<font color=#ff0000>Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.</font>");

TEST(RH_Tray, AtStartOfflineWithoutErrorShowsTheGeneralErrorAsTheWholeToolTip)
{
  inProgram([] {
    Host h;
    h.makeTray();
    EXPECT_EQ(h.tray->frame().viewPicture(), QStringLiteral(":/client/trayicon_16x16_achtung.png"));
    EXPECT_EQ(imageOf(h.tray->frame().icon()->icon()), imageOf(QIcon(QStringLiteral(":/client/trayicon_16x16_achtung.png"))));
    EXPECT_EQ(h.toolTip(), QStringLiteral("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich "
                                          "mit dem Fehlercode 0 an den norvale Support."));
    EXPECT_FALSE(h.row(RH_Tray::ProxyRow)->isVisible());
  });
}

TEST(RH_Tray, ConnectingAfterAFailureNamesItThenConnectingShowsTheAttempt)
{
  inProgram([] {
    Host h;
    h.makeTray();
    // The first attempt fails for want of the internet.
    h.wish->report(dm::CONNECTING, hx::NoError);
    settle();
    h.wish->report(dm::OFFLINE, hx::sl_NotConnectedToInternet);
    settle();
    EXPECT_EQ(h.toolTip(), QStringLiteral("Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung."));
    h.wish->report(dm::CONNECTING, hx::NoError);
    settle();
    EXPECT_EQ(h.toolTip(),
              kTitle + QStringLiteral("\nKeine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung."));
    EXPECT_EQ(h.tray->frame().viewPicture(), QStringLiteral(":/client/trayicon_16x16_achtung.png"));
    h.wish->report(dm::ONLINE, hx::NoError);
    settle();
    h.wish->report(dm::CONNECTING, hx::NoError);
    settle();
    EXPECT_EQ(h.toolTip(), kTitle + QStringLiteral("\nVerbindungsaufbau..."));
    // The same state again moves nothing.
    h.unread(0);
    EXPECT_EQ(h.tray->lastOnlineState().previousState, dm::ONLINE);
    EXPECT_EQ(h.toolTip(), kTitle + QStringLiteral("\nVerbindungsaufbau..."));
  });
}

TEST(RH_Tray, TheSevenErrorTexts)
{
  const struct {
    hx::ErrorID error;
    const char* text;
  } rows[] = {
      {hx::sl_DisconnectByServer, "Verbindung zum Server wurde getrennt."},
      {hx::sl_NotConnectedToInternet, "Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung."},
      {hx::sl_UnknownNetworkProperties,
       "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt."},
      {hx::sl_WrongProxyCredentials,
       "Die Login-Daten fürden Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten in den Einstellungen ein."},
      {hx::sl_ServerOverload,
       "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an."},
      {hx::sl_WrongSSHTunnelCredentials, "Fehler beim Anmelden am Server."},
      {hx::sl_TimeOut, "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                       "Fehlercode 100021 an den norvale Support."},
  };
  inProgram([&] {
    for (const auto& row : rows) {
      const QString text = QString::fromUtf8(row.text).replace(QStringLiteral("100021"),
                                                              QString::number(static_cast<int>(row.error)));
      EXPECT_EQ(RH_Tray::formatError(row.error), text);
    }
  });
}

TEST(RH_Tray, TheProxyEntryShowsOnlyForWrongProxyCredentials)
{
  inProgram([] {
    Host h;
    h.makeTray();
    const struct {
      dm::CurrentOnlineState state;
      hx::ErrorID error;
      bool shown;
    } steps[] = {
        {dm::NEED_USER_INPUT, hx::sl_UnknownNetworkProperties, false},
        {dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials, true},
        {dm::ONLINE, hx::NoError, false},
        {dm::OFFLINE, hx::sl_WrongProxyCredentials, true},
        {dm::CONNECTING, hx::sl_WrongProxyCredentials, true},
        {dm::ONLINE, hx::NoError, false},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(static_cast<int>(step.error));
      h.wish->report(step.state, step.error);
      settle();
      EXPECT_EQ(h.row(RH_Tray::ProxyRow)->isVisible(), step.shown);
    }
    h.wish->report(dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    settle();
    h.click(RH_Tray::ProxyRow);
    const boost::shared_ptr<ProxyNeedsAuth> first = h.tray->proxyDialog();
    ASSERT_TRUE(first);
    h.click(RH_Tray::ProxyRow);
    EXPECT_TRUE(h.tray->proxyDialog());
    EXPECT_NE(h.tray->proxyDialog(), first) << "a second query replaces the dialog";
  });
}

TEST(RH_Tray, OnlineToolTipsAndPicturesBySession)
{
  const struct {
    bool allowed, presents, controlled, recording, paused, hidden;
    const char* picture;
    const char* lines;
  } rows[] = {
      {true, false, false, false, false, false, ":/client/trayicon_16x16_haken.png", "\nFernzugriff aktiviert."},
      {false, false, false, false, false, false, ":/client/tray_icon_grau.png", "\nFernzugriff deaktiviert."},
      {true, true, true, true, false, false, ":/client/tray_icon_controling_recording.png",
       "\nFernzugriff aktiviert.\nSie zeigen Ihren Bildschirm.\nDie Aufzeichnung der Fernwartung läuft."
       "\nIhr Computer wird ferngesteuert.\nDie Aufzeichnung der Fernwartung läuft"},
      {true, true, false, true, true, false, ":/client/tray_icon_show.png",
       "\nFernzugriff aktiviert.\nSie zeigen Ihren Bildschirm."},
      {false, true, true, true, false, true, ":/client/trayicon_16x16_hand.png",
       "\nFernzugriff deaktiviert.\nSie zeigen Ihren Bildschirm.\nIhr Computer wird ferngesteuert."},
      {true, true, false, true, false, false, ":/client/tray_icon_show_recording.png",
       "\nFernzugriff aktiviert.\nSie zeigen Ihren Bildschirm.\nDie Aufzeichnung der Fernwartung läuft."},
      // The supporter presents: the local user shows nothing but is
      // controlled.
      {true, false, true, false, false, false, ":/client/trayicon_16x16_hand.png",
       "\nFernzugriff aktiviert.\nIhr Computer wird ferngesteuert."},
  };
  inProgram([&] {
    Host h;
    h.makeTray();
    h.wish->report(dm::ONLINE, hx::NoError);
    settle();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.lines);
      h.config->setAllowRemoteAccess(row.allowed);
      const SmartPtr<TraySession> session = h.session(row.presents, row.controlled);
      session->recording = row.recording;
      session->paused = row.paused;
      session->hidden = row.hidden;
      h.withSession(session);
      EXPECT_EQ(h.toolTip(), kTitle + QString::fromUtf8(row.lines));
      EXPECT_EQ(h.tray->frame().viewPicture(), QString::fromUtf8(row.picture));
      EXPECT_EQ(imageOf(h.tray->frame().icon()->icon()), imageOf(QIcon(QString::fromUtf8(row.picture))));
      EXPECT_EQ(h.row(RH_Tray::RemoteAccessRow)->isChecked(), row.allowed);
    }
  });
}

TEST(RH_Tray, TheLocalUserAsControllerIsNoRemoteControl)
{
  inProgram([] {
    Host h;
    h.makeTray();
    h.wish->report(dm::ONLINE, hx::NoError);
    h.config->setAllowRemoteAccess(true);
    SmartPtr<TraySession> session = h.session(true, false);
    session->controller = h.user->userIdentity();
    h.withSession(session);
    EXPECT_TRUE(h.tray->isShowing());
    EXPECT_FALSE(h.tray->isRemoteControled());
    EXPECT_EQ(h.toolTip(), kTitle + QStringLiteral("\nFernzugriff aktiviert.\nSie zeigen Ihren Bildschirm."));
  });
}

TEST(RH_Tray, UnreadPostingsShowTheBadgeAndZeroBringsThePictureBack)
{
  inProgram([] {
    Host h;
    h.makeTray();
    h.wish->report(dm::ONLINE, hx::NoError);
    h.config->setAllowRemoteAccess(true);
    settle();
    h.unread(7);
    EXPECT_EQ(h.tray->frame().icon()->icon().pixmap(QSize(30, 30)).toImage(),
              TrayFrame::badge(7).pixmap(QSize(30, 30)).toImage());
    h.unread(0);
    EXPECT_EQ(imageOf(h.tray->frame().icon()->icon()), imageOf(QIcon(QStringLiteral(":/client/trayicon_16x16_haken.png"))));
  });
}

TEST(RH_Tray, TheMenuInOrderWithTheSessionEntryOnlyWhileASessionIsBound)
{
  inProgram([] {
    Host h;
    h.makeTray();
    const QStringList always = {QStringLiteral("norvale Kunden-Modul zeigen"),
                                QStringLiteral("Support anfordern ..."),
                                QStringLiteral("-"),
                                QStringLiteral("Einstellungen ..."),
                                QStringLiteral("Fernzugriff erlauben"),
                                QStringLiteral("Daroza-Vevo neu starten"),
                                QStringLiteral("-")};
    QMenu& menu = *h.tray->frame().menu();
    const QStringList withoutSession = always + QStringList{QStringLiteral("Über Daroza-Vevo ...")};
    EXPECT_EQ(entries(menu), withoutSession) << "nothing appended";
    EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isCheckable());
    EXPECT_FALSE(h.tray->withinSession());
    h.withSession(h.session(true, true));
    EXPECT_TRUE(h.tray->withinSession());
    const QStringList withSession =
        always + QStringList{QStringLiteral("Fernwartung beenden"), QStringLiteral("Über Daroza-Vevo ...")};
    EXPECT_EQ(entries(menu), withSession);
    h.model->session.reset();
    h.membership->notifyChange();
    settle();
    EXPECT_FALSE(h.row(RH_Tray::LeaveSessionRow)->isVisible());
    // The application menu's two entries exist, with their roles.
    ASSERT_TRUE(h.tray->isMenuBarInitialized());
    EXPECT_EQ(h.tray->frame().applicationMenu()->about()->text(), QStringLiteral("Über Daroza-Vevo ..."));
    EXPECT_EQ(h.tray->frame().applicationMenu()->about()->menuRole(), QAction::AboutRole);
    EXPECT_EQ(h.tray->frame().applicationMenu()->settings()->text(), QStringLiteral("Einstellungen ..."));
    EXPECT_EQ(h.tray->frame().applicationMenu()->settings()->menuRole(), QAction::PreferencesRole);
  });
}

TEST(RH_Tray, SupportRequestPostsTheFormattedCompanyIdThenRestore)
{
  const struct {
    const char* stored;
    const char* posted;
  } rows[] = {{"123456789", "F 123 456 789"}, {"12345", ""}};
  for (const auto& row : rows) {
    inProgram([&] {
      Host h;
      h.config->setPreferedCompanyAccount(row.stored);
      h.makeTray();
      std::vector<std::string> posted;
      h.probe.seen.clear();
      struct Ids : EventBusEndpoint {
        explicit Ids(EventBus& bus, std::vector<std::string>& out) : EventBusEndpoint(bus, 20), out(out) {}
        ~Ids() override { disconnect_all(); }
        void onEventBus(const boost::shared_ptr<QEvent>& event) override
        {
          if (const auto* e = dynamic_cast<const AppEvent<CONNECT_TO_EVENT, std::string>*>(event.get()))
            out.push_back(e->value1);
        }
        std::vector<std::string>& out;
      } ids(h.bus, posted);
      h.click(RH_Tray::ConnectToRow);
      h.tray->frame().icon()->activated(QSystemTrayIcon::DoubleClick);
      h.tray->frame().icon()->activated(QSystemTrayIcon::Trigger);
      settle();
      EXPECT_EQ(posted, (std::vector<std::string>{row.posted, row.posted}));
      EXPECT_EQ(h.probe.seen, (std::vector<int>{CONNECT_TO_EVENT, UI_RESTORE, CONNECT_TO_EVENT, UI_RESTORE}));
      EXPECT_TRUE(openDialogs().empty());
    });
  }
}

TEST(RH_Tray, WithoutACompanyTheInfoAppearsAndItsOkPostsOnlyTheRestore)
{
  inProgram([] {
    Host h;
    h.makeTray();
    h.probe.seen.clear();
    h.click(RH_Tray::ConnectToRow);
    NRVbasicDialog* info = theDialog();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), QStringLiteral("norvale Support-Anfrage"));
    EXPECT_EQ(info->textLine()->text(),
              QStringLiteral("Eine Support-Anfrage ist ohne Firmen-ID nicht möglich. Bitte hinterlegen Sie die Firmen-ID "
                             "Ihres Supporters in den Einstellungen Ihres Remote-Hosts."));
    EXPECT_TRUE(h.probe.seen.empty()) << "nothing before the OK";
    ASSERT_TRUE(click(info, QStringLiteral("OK")));
    letRun();
    settle();
    EXPECT_EQ(h.probe.seen, (std::vector<int>{UI_RESTORE}));
    h.click(RH_Tray::RestoreRow);
    EXPECT_EQ(h.probe.count(UI_RESTORE), 2);
  });
}

TEST(RH_Tray, WithoutThePasswordFlagSettingsOpenAndTheSwitchTogglesAtOnce)
{
  inProgram([] {
    Host h;
    h.config->setAllowRemoteAccess(true);
    h.makeTray();
    EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isChecked());
    h.click(RH_Tray::RemoteAccessRow);
    EXPECT_FALSE(h.config->getAllowRemoteAccess());
    EXPECT_FALSE(h.row(RH_Tray::RemoteAccessRow)->isChecked());
    h.click(RH_Tray::RemoteAccessRow);
    EXPECT_TRUE(h.config->getAllowRemoteAccess());
    EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isChecked());
    h.click(RH_Tray::SettingsRow);
    EXPECT_TRUE(openDialogs().empty());
    SettingsRH* settings = openWindow<SettingsRH>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->parentWidget(), h.tray->frame().menu());
  });
}

TEST(RH_Tray, ThePasswordGuardsTheSettingsAndTheSwitchCheckedByTheConfiguration)
{
  inProgram([] {
    Host h;
    h.config->setAllowRemoteAccess(true);
    h.config->setEnablePasswordForSettingsDialog(true);
    h.config->setSettingsAccessPassword("geheim");
    h.makeTray();

    h.click(RH_Tray::SettingsRow);
    NRVbasicDialog* prompt = theDialog();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Passwortabfrage"));
    EXPECT_EQ(prompt->textLine()->text(), QStringLiteral("Bitte geben Sie das Einstellungspasswort ein."));
    EXPECT_EQ(prompt->checkBox(), nullptr);
    for (const char* wrong : {"falsch", "GEHEIM", ""}) {
      ASSERT_TRUE(enterPassword(prompt, QString::fromUtf8(wrong))) << wrong;
      EXPECT_EQ(prompt->textLine()->text(), kWrongPassword);
      EXPECT_EQ(openWindow<SettingsRH>(), nullptr);
    }
    EXPECT_FALSE(enterPassword(prompt, QStringLiteral("geheim")));
    SettingsRH* settings = openWindow<SettingsRH>();
    ASSERT_NE(settings, nullptr);
    delete settings;
    settle();

    // The switch: the mark stays until the password is confirmed.
    h.click(RH_Tray::RemoteAccessRow);
    EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isChecked());
    prompt = theDialog();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(enterPassword(prompt, QStringLiteral("falsch")));
    EXPECT_TRUE(h.config->getAllowRemoteAccess());
    ASSERT_TRUE(click(prompt, QStringLiteral("Abbrechen")));
    letRun();
    settle();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_TRUE(h.config->getAllowRemoteAccess()) << "cancel keeps the stored value";
    EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isChecked());

    h.click(RH_Tray::RemoteAccessRow);
    prompt = theDialog();
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(enterPassword(prompt, QStringLiteral("geheim")));
    settle();
    EXPECT_FALSE(h.config->getAllowRemoteAccess());
    EXPECT_FALSE(h.row(RH_Tray::RemoteAccessRow)->isChecked());
  });
}

TEST(RH_Tray, AnEmptyStoredPasswordTakesOnlyAnEmptyEntry)
{
  inProgram([] {
    Host h;
    h.config->setEnablePasswordForSettingsDialog(true);
    h.makeTray();
    h.click(RH_Tray::SettingsRow);
    NRVbasicDialog* prompt = theDialog();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(enterPassword(prompt, QStringLiteral(" ")));
    EXPECT_TRUE(enterPassword(prompt, QStringLiteral("x")));
    EXPECT_FALSE(enterPassword(prompt, QString()));
    EXPECT_NE(openWindow<SettingsRH>(), nullptr);
  });
}

TEST(RH_Tray, RestartStartsTheRestarterOnYesAndOnlyLogsAnError)
{
  inProgram([] {
    Host h;
    h.makeTray();
    h.click(RH_Tray::RestartRow);
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Daroza-Vevo-Neustart"));
    EXPECT_EQ(question->textLine()->text(), QStringLiteral("Wollen Sie den norvale Daroza-Vevo wirklich neu starten?"));
    ASSERT_TRUE(click(question, QStringLiteral("Nein")));
    letRun();
    settle();
    EXPECT_TRUE(h.execute->starts.empty());

    norvale::testing::LogCapture log;
    h.execute->answer = hx::sl_TimeOut;
    h.click(RH_Tray::RestartRow);
    ASSERT_TRUE(click(theDialog(), QStringLiteral("Ja")));
    letRun();
    settle();
    ASSERT_EQ(h.execute->starts.size(), 1u);
    EXPECT_EQ(h.execute->starts[0].program, hx::io::Path::mProcessPathWithName);
    EXPECT_EQ(h.execute->starts[0].arguments, "--StartMode AsServiceRestarter");
    EXPECT_EQ(h.execute->starts[0].timeOutMs, 600000u);
    const auto lines = log.linesWith("ServiceRestart Problem - ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, hx::LogError);
    EXPECT_NE(lines[0].text.find("ServiceRestart Problem - sl_TimeOut"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[0].text.rfind("applications/client/src/presentation/UI/RH_Tray", 0), 0u) << lines[0].text;
    EXPECT_TRUE(openDialogs().empty()) << "nothing shown";

    h.execute->answer = hx::NoError;
    h.click(RH_Tray::RestartRow);
    ASSERT_TRUE(click(theDialog(), QStringLiteral("Ja")));
    letRun();
    settle();
    EXPECT_EQ(h.execute->starts.size(), 2u);
    EXPECT_EQ(log.linesWith("ServiceRestart Problem - ").size(), 1u);
  });
}

TEST(RH_Tray, TheRestartRunsTheRestarterModeWhichRunsTheStartScriptOnce)
{
  inProgram([] {
    Host h;
    h.makeTray();
    const client::testing::RestartScript script(norvale::testing::testFolder() + "/restarted.txt");
    // The program the restart starts: the client's entry point over its
    // real templates.
    hx::io::Path::mProcessPathWithName = START_MODE_PROBE_EXE;
    h.execute->forward = true;
    h.click(RH_Tray::RestartRow);
    ASSERT_TRUE(click(theDialog(), QStringLiteral("Ja")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !script.runs().empty(); }, 60000));
    letRun(500);
    EXPECT_EQ(script.runs(), "[-restart]\n");
    ASSERT_EQ(h.execute->starts.size(), 1u);
    EXPECT_EQ(h.execute->starts[0].arguments, "--StartMode AsServiceRestarter");
  });
}

TEST(RH_Tray, ASecondLeaveReplacesTheLeavingHelper)
{
  inProgram([] {
    Host h;
    h.computer->loggedOn = h.user;
    h.makeTray();
    h.withSession(h.session(true, true));
    h.click(RH_Tray::LeaveSessionRow);
    const SmartPtr<CloseClientHelper> first = h.tray->closeHelper();
    ASSERT_TRUE(first);
    EXPECT_FALSE(openDialogs().empty()) << "the helper asks";
    for (NRVbasicDialog* d : openDialogs()) click(d, QStringLiteral("Nein"));
    letRun();
    settle();
    h.click(RH_Tray::LeaveSessionRow);
    EXPECT_TRUE(h.tray->closeHelper());
    EXPECT_NE(h.tray->closeHelper(), first);
  });
}

TEST(RH_Tray, TheConfirmationHandlerIsHookedWhileALoggedOnUserExists)
{
  inProgram([] {
    Host h;
    SmartPtr<dm::LoggedOnUser> second(new dm::LoggedOnUser);
    h.makeTray();
    EXPECT_FALSE(h.tray->hookedUser());
    h.computer->loggedOn = h.user;
    h.computer->notifyChange();
    settle();
    EXPECT_EQ(h.tray->hookedUser(), h.user);
    EXPECT_FALSE(h.user->currentGeneralConfirmationCallback().empty());
    // Another user without an empty moment keeps the first one hooked.
    h.computer->loggedOn = second;
    h.computer->notifyChange();
    settle();
    EXPECT_EQ(h.tray->hookedUser(), h.user);
    EXPECT_TRUE(second->currentGeneralConfirmationCallback().empty());
    h.computer->loggedOn.reset();
    h.computer->notifyChange();
    settle();
    EXPECT_FALSE(h.tray->hookedUser());
    EXPECT_TRUE(h.user->currentGeneralConfirmationCallback().empty());
  });
}

TEST(RH_Tray, ThePrintKeysReleaseFromAnotherThreadStartsTheFeedbackTool)
{
  inProgram([] {
    Host h;
    FakeFeedbackTool tool;
    h.config->setPreferedCompanyAccount("12\"3 45");
    h.makeTray();
    InputControlLCI* input = InputControlLCI::getSingleton();
    ASSERT_NE(input, nullptr);
    const auto send = [&](const KeyboardAction& action) {
      std::thread([&] { input->mSystemKeyEvent(action); }).join();
      letRun();
      settle();
    };
    // The setting off: nothing.
    send(KeyboardAction(RH_Tray::cPrintKey, NOT_A_CHARACTER, false, false));
    h.config->setPrintKeyForSupportRequest(true);
    settle();
    // Pressed, or another key: nothing.
    send(KeyboardAction(RH_Tray::cPrintKey, NOT_A_CHARACTER, true, false));
    send(KeyboardAction(0xFF62, NOT_A_CHARACTER, false, false));
    EXPECT_TRUE(tool.recorded(300).isEmpty());
    send(KeyboardAction(RH_Tray::cPrintKey, NOT_A_CHARACTER, false, false));
    EXPECT_EQ(tool.recorded(), (QStringList{QStringLiteral("3"), QStringLiteral("--feedbackOnly"),
                                            QStringLiteral("--mailaddr"), QStringLiteral("12\"3 45")}));
  });
}

// The remote-host stores as the computer's owner left them, met by an
// account that may read but not write them and cannot read their secrets:
// "nobody", started through setpriv as a new process of this test program
// that runs only the second case below, with the owner's store root and
// whether the settings password is asked in these variables.
constexpr char kOwnersRoot[] = "NORVALE_TEST_OWNERS_ROOT";
constexpr char kPasswordAsked[] = "NORVALE_TEST_PASSWORD_ASKED";

TEST(RH_TrayAsAnotherUser, AnUnreadablePasswordLetsNobodyInAndARefusedSwitchKeepsTheStoredMark)
{
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave stores that another account may not write";
  const std::string owner = norvale::testing::testFolder() + "/owner";
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "password asked" : "no password asked");
    inProgramIn(owner, [asked] {
      Host h;
      h.config->setAllowRemoteAccess(true);
      h.config->setEnablePasswordForSettingsDialog(asked);
      h.config->setSettingsAccessPassword("geheim");
      h.config->sync();
    });
    const OtherAccountRun run = runAsTheOtherAccount(
        "RH_TrayAsAnotherUser.DISABLED_AsTheOtherAccount",
        {{kOwnersRoot, owner + "/NORVALE_ROOT"}, {kPasswordAsked, asked ? "1" : "0"}});
    EXPECT_TRUE(run.passed) << run.report;
  }
}

// Run only by the case above, as the other account.
TEST(RH_TrayAsAnotherUser, DISABLED_AsTheOtherAccount)
{
  const char* const owners = std::getenv(kOwnersRoot);
  const char* const asked = std::getenv(kPasswordAsked);
  if (!owners || !asked) GTEST_SKIP() << "started by AnUnreadablePasswordLetsNobodyInAndARefusedSwitchKeepsTheStoredMark";
  ASSERT_NE(::geteuid(), 0u);
  const std::string root = owners;
  const bool passwordAsked = std::string(asked) == "1";
  inProgram([&] {
    ::setenv("NORVALE_ROOT", root.c_str(), 1);
    Host h;
    h.makeTray();
    EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isChecked());
    if (passwordAsked) {
      h.click(RH_Tray::SettingsRow);
      NRVbasicDialog* prompt = theDialog();
      ASSERT_NE(prompt, nullptr);
      // Neither the stored password nor the empty text of a secret that
      // cannot be read opens the settings.
      for (const char* entry : {"", "geheim"}) {
        EXPECT_TRUE(enterPassword(prompt, QString::fromUtf8(entry))) << "'" << entry << "'";
        EXPECT_EQ(prompt->textLine()->text(), kWrongPassword);
      }
      EXPECT_EQ(openWindow<SettingsRH>(), nullptr);
    } else {
      h.click(RH_Tray::RemoteAccessRow);
      EXPECT_TRUE(h.config->getAllowRemoteAccess());
      EXPECT_TRUE(h.row(RH_Tray::RemoteAccessRow)->isChecked()) << "the refused write leaves the stored value shown";
    }
  });
}

}  // namespace
