// The remote host's settings dialog, its restart question and the step
// strip's status line as a person sees them on a real X server: every
// text shown whole, inside its window, uncovered and readable, and the
// windows at their sizes.
#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/SettingsRH.h"
#include "presentation/UI/SettingsTabAccessOnRH.h"

#include "OutlineCheck.h"
#include "WindowPicture.h"
#include "domainmodel/ComputerIdentity.h"
#include "presentation/applet/EventBus.h"
#include "support/MainThreadQueue.h"
#include "support/SettingsWorld.h"
#include "ProgramFonts.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using namespace application::testing;
using namespace application::dm;
using norvale::testing::checkOutline;

class RemoteHostScreen : public ::testing::Test {
protected:
  RemoteHostScreen() { separateQueue() = &queue; }
  ~RemoteHostScreen() override { separateQueue() = nullptr; }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(norvale::testing::addFonts()); }

  SettingsRH* open(SettingsWorld& world)
  {
    SettingsRH::createAndShow(*world.facade, nullptr);
    settle();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<SettingsRH*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  NRVbasicDialog* topDialog()
  {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<NRVbasicDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  // Each window is placed once by its test: moving a framed window again
  // makes some window managers shift it by their frame while the picture is
  // taken.
  void expectReadable(QWidget& window, const QStringList& texts, const char* name, QSize size)
  {
    settle();
    const auto report = checkOutline(window, texts, QString::fromLatin1(name));
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(norvale::testing::serverWindowSize(window), size);
  }

  MainThreadQueue queue;
};

TEST_F(RemoteHostScreen, TheDialogOnEachPage)
{
  SettingsWorld world({OFFLINE, tirem::remoteHost});
  world.config->setComputerIdentity(ComputerIdentity("mac-mini-7"), "secret-7");
  world.config->setPreferedCompanyAccount("123456789");
  SettingsRH* dialog = open(world);
  ASSERT_NE(dialog, nullptr);
  dialog->move(120, 80);
  QListWidget* list = dialog->findChild<QListWidget*>(QStringLiteral("listViewOptions"));
  ASSERT_EQ(list->count(), 4);
  const struct {
    const char* name;
    QStringList texts;
  } pages[] = {
      {"remote-host-access",
       {QStringLiteral("Computerkennung:"),
        QStringLiteral("mac-mini-7"), QStringLiteral("Passwort:"), QStringLiteral("Passwort bestätigen:"),
        QStringLiteral("Fernzugriff auf diesen Daroza-Vevo erlauben"),
        QStringLiteral("Dieses Passwort schützt die Einstellungen vor unbefugten Änderungen"),
        QStringLiteral("Einstellungspasswort aktivieren")}},
      {"remote-host-connection", {QStringLiteral("Proxy manuell konfigurieren"), QStringLiteral("User-Agent:")}},
      {"remote-host-service", {QStringLiteral("Server-Adresse:"), QStringLiteral("gw.example"),
                               QStringLiteral("mac-mini-7"), QStringLiteral("Zurücksetzen")}},
      {"remote-host-extended",
       {QStringLiteral("Firmen-ID"),
        QStringLiteral("F 123 456 789"), QStringLiteral("Firmenname"), QStringLiteral("Firmen E-Mail"),
        QStringLiteral("\"Druck\"-Taste erstellt Problembericht")}},
  };
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(pages[row].name);
    list->setCurrentRow(row);
    expectReadable(*dialog, pages[row].texts + QStringList{QStringLiteral("OK")}, pages[row].name, QSize(692, 429));
  }
}

TEST_F(RemoteHostScreen, TheAccessPageAfterAFailedCheckWithItsMessage)
{
  SettingsWorld world({OFFLINE, tirem::remoteHost});
  SettingsRH* dialog = open(world);
  ASSERT_NE(dialog, nullptr);
  dialog->move(120, 80);
  dialog->findChild<QLineEdit*>(QStringLiteral("lineEditPasswordAccess"))->setText(QStringLiteral("neu"));
  dialog->findChild<QPushButton*>(QStringLiteral("pushButtonOkay"))->click();
  settle();
  NRVbasicDialog* info = topDialog();
  ASSERT_NE(info, nullptr);
  // Where the message stands over the page is the window manager's choice,
  // so only the message itself is read here; the page's refused fields are
  // read by pixels in the page's own tests.
  expectReadable(*info,
                 {QStringLiteral("Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch."),
                  QStringLiteral("OK")},
                 "remote-host-access-message", info->size());
}

TEST_F(RemoteHostScreen, TheRestartQuestion)
{
  SettingsWorld world({OFFLINE, tirem::remoteHost});
  SettingsRH* dialog = open(world);
  ASSERT_NE(dialog, nullptr);
  dialog->move(120, 80);
  dialog->findChild<QListWidget*>(QStringLiteral("listViewOptions"))->setCurrentRow(2);
  dialog->findChild<QLineEdit*>(QStringLiteral("lineEditNorvaleServerAddress"))->setText(QStringLiteral("relay.example"));
  dialog->findChild<QPushButton*>(QStringLiteral("pushButtonOkay"))->click();
  settle();
  NRVbasicDialog* question = topDialog();
  ASSERT_NE(question, nullptr);
  expectReadable(*question,
                 {QTextDocumentFragment::fromHtml(QStringLiteral("Um die geänderten Einstellungen zu übernehmen, muss "
                                                                 "der Daroza-Vevo neu gestartet werden.<br>Jetzt neu "
                                                                 "starten?"))
                      .toPlainText(),
                  QStringLiteral("Ja"), QStringLiteral("Nein")},
                 "remote-host-restart-question", question->size());
}

TEST_F(RemoteHostScreen, TheStatusLineOnlineBusyOfflineWithAMessageAndWithALink)
{
  SettingsWorld world;
  application::EventBus bus{20};
  ConnectionStateView strip(nullptr);
  strip.setup(*world.facade, bus);
  strip.resize(340, 42);
  strip.move(120, 80);
  strip.show();
  const QSize size(340, 42);
  expectReadable(strip, {QStringLiteral("Verbindungsaufbau...")}, "status-line-offline", size);
  world.config->setDesiredOnlineState(ONLINE);
  world.server->succeed();
  settle();
  expectReadable(strip, {QStringLiteral("Registrieren am Server ...")}, "status-line-busy", size);
  world.rpc->setConnected(true);
  settle();
  expectReadable(strip, {QStringLiteral("Verbindungstest erfolgreich")}, "status-line-online", size);
  world.server->fail(hx::sl_TimeOut);
  settle();
  expectReadable(strip,
                 {QStringLiteral("Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode "
                                 "'sl_TimeOut' an den norvale Support.")},
                 "status-line-support-message", size);
  world.server->fail(hx::sl_UnknownNetworkProperties);
  settle();
  expectReadable(strip, {QStringLiteral("Verbindungsaufbau fehlgeschlagen. Manuelle Einstellungen")},
                 "status-line-with-link", size);
}

}  // namespace
