// The settings dialogs and the proxy credentials dialog as a person sees
// them on a real X server: every text shown whole, inside its window,
// uncovered and readable, and the windows at their sizes.
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"

#include "OutlineCheck.h"
#include "WindowPicture.h"
#include "network/ProxySettings.h"
#include "support/MainThreadQueue.h"
#include "support/SettingsWorld.h"
#include "ProgramFonts.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace application::testing;
using namespace application::dm;
using norvale::testing::checkOutline;

using norvale::testing::addFonts;

class SettingsScreen : public ::testing::Test {
protected:
  SettingsScreen() { separateQueue() = &queue; }
  ~SettingsScreen() override { separateQueue() = nullptr; }
  void SetUp() override { addFonts(); }

  template <class D>
  D* shown()
  {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  void expectReadable(QWidget& window, const QStringList& texts, const char* name, QSize size)
  {
    window.move(120, 80);
    settle();
    const auto report = checkOutline(window, texts, QString::fromLatin1(name));
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(norvale::testing::serverWindowSize(window), size);
  }

  MainThreadQueue queue;
};

const QStringList kConnectionPage = {QStringLiteral("Proxy manuell konfigurieren"), QStringLiteral("Server-Adresse:"),
                                     QStringLiteral("Port:"), QStringLiteral("Rugwise-Modus"),
                                     QStringLiteral("User-Agent:"), QStringLiteral("OK")};

TEST_F(SettingsScreen, ProxyDialogWithAndWithoutTheDomain)
{
  for (const bool domain : {true, false}) {
    SettingsWorld world({ONLINE});
    service::ProxySettings used;
    used.mAddr = {"proxy.lan", 3128};
    used.mLogin.mLogin = "bob.meier";
    used.mLogin.mDomain = "CORP";
    used.mBehaviour.mAuthNeedsDomain = domain;
    world.goOnline(true, used);
    const boost::shared_ptr<ProxyNeedsAuth> dialog =
        ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *world.facade);
    QStringList texts = {QStringLiteral("Der Proxy-Server proxy.lan:3128 benötigt einen Benutzernamen und ein Kennwort."),
                         QStringLiteral("bob.meier"), QStringLiteral("für alle Benutzer verwenden"), QStringLiteral("Ok"),
                         QStringLiteral("Abbrechen"), QStringLiteral("Verbindungseinstellungen öffnen")};
    if (domain) texts << QStringLiteral("CORP");
    expectReadable(*dialog, texts, domain ? "proxy-with-domain" : "proxy-without-domain", QSize(410, 255));
  }
}

TEST_F(SettingsScreen, CustomerModuleDialogOfflineBusyAndSuccessful)
{
  SettingsWorld world;
  SettingsAdHoc::createAndShow(*world.facade, nullptr);
  settle();
  SettingsAdHoc* dialog = shown<SettingsAdHoc>();
  ASSERT_NE(dialog, nullptr);
  expectReadable(*dialog, kConnectionPage + QStringList{QStringLiteral("Verbindungsaufbau ..."), QStringLiteral("Übernehmen")},
                 "adhoc-offline", QSize(692, 429));
  world.config->setDesiredOnlineState(ONLINE);
  world.server->succeed();
  settle();
  expectReadable(*dialog, {QStringLiteral("Registrieren am Server ..."), QStringLiteral("Übernehmen")}, "adhoc-busy",
                 QSize(692, 429));
  world.rpc->setConnected(true);
  settle();
  expectReadable(*dialog, {QStringLiteral("Verbindungstest erfolgreich"), QStringLiteral("Übernehmen")},
                 "adhoc-success", QSize(692, 429));
}

TEST_F(SettingsScreen, CustomerModuleDialogOnTheServicePage)
{
  SettingsWorld world;
  // With logging on the folder button is usable (disabled, its text fades).
  world.config->setEnableLoggingOutputInFile(true);
  SettingsAdHoc::createAndShow(*world.facade, nullptr);
  settle();
  SettingsAdHoc* dialog = shown<SettingsAdHoc>();
  ASSERT_NE(dialog, nullptr);
  QListWidget* list = dialog->findChild<QListWidget*>(QStringLiteral("listViewOptions"));
  list->setCurrentRow(1);
  expectReadable(*dialog,
                 {QStringLiteral("Geben Sie die Daten ein, die Ihnen der norvale Support mitteilt:"),
                  QStringLiteral("Server-Adresse:"), QStringLiteral("gw.example"),
                  QStringLiteral("Logausgabe in Datei aktivieren"), QStringLiteral("Verzeichnis öffnen ..."),
                  QStringLiteral("Verbindungsaufbau ..."), QStringLiteral("Übernehmen")},
                 "adhoc-service", QSize(692, 429));
}

TEST_F(SettingsScreen, ConnectionSettingsDialogOnTheConnectionPage)
{
  SettingsWorld world;
  SettingsConnection* dialog = SettingsConnection::createAndShow(*world.facade, nullptr, [] {});
  expectReadable(*dialog, kConnectionPage, "connection-settings", QSize(692, 429));
}

}  // namespace
