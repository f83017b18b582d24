// The client's windows as the X server shows them, checked in outline
// (every text visible, inside its window, uncovered, whole, read back) at
// their sizes and kept as pictures: the main window with the welcome page,
// in a company's colours with its logo from the local service's picture
// store, dimmed, with the connection line and with the
// version switch view; the summary window on both tabs; the terms dialog;
// both About boxes.
#include "support/AvatarWorld.h"
#include "support/ClientWorld.h"
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"
#include "support/SummaryValues.h"

#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "presentation/UI/AGBs.h"
#include "presentation/UI/About.h"
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/UI/SwitchVersionView.h"

#include "WindowPicture.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

class ClientScreen : public ::testing::Test {
protected:
  ClientScreen() { separateQueue() = &queue; }
  ~ClientScreen() override { separateQueue() = nullptr; }
  void SetUp() override
  {
    addInterstateFonts();
    CurrentEventsView::graceMs = 100;
  }

  void goOnline(ClientWorld& world)
  {
    world.config->setDesiredOnlineState(dm::ONLINE);
    world.goOnline();
    QTest::qWait(250);
    settle();
  }

  MainThreadQueue queue;
};

const QSize kMainSize(340, 580);
const QStringList kFooter = {QStringLiteral("norvale Support 15.0"), QStringLiteral("15.0.3.7")};

TEST_F(ClientScreen, MainWindowWithTheWelcomePage)
{
  ClientWorld world;
  goOnline(world);
  MainView window(*world.facade, world.bus, &world.commandLine);
  window.show();
  QTest::qWait(250);
  settle();
  expectReadable(window, QStringList{QStringLiteral("Hilfe"), QStringLiteral("Willkommen im Kunden-Modul")} + kFooter,
                 "main-welcome", kMainSize);
}

TEST_F(ClientScreen, MainWindowInACompanysColoursWithItsLogo)
{
  ClientWorld world;
  AvatarWorld avatars;
  avatars.lendTo(*world.server, world.services);
  world.server->s3Bucket = AvatarWorld::cBucketHost;
  ASSERT_TRUE(avatars.seedStore("0123456789", "/pictures/red.png"));
  goOnline(world);
  {
    MainView window(*world.facade, world.bus, &world.commandLine);
    window.show();
    SmartPtr<dm::CompanyAccount> account(new dm::CompanyAccount());
    account->set(dm::CompanyAccountNameIdentity("0123456789"));
    account->namedByUser("Acme GmbH");
    account->guestModulColor("#1f4e79");
    account->guestModulTextColor("#ffffff");
    world.probe.post(AppEvent<CURRENT_COMPANY_ACCOUNT, SmartPtr<dm::CompanyAccount>>::create(account));
    auto* logo = window.findChild<Label_w_Gravatar*>(QStringLiteral("labelCompanyLogo"));
    ASSERT_NE(logo, nullptr);
    const bool arrived = QTest::qWaitFor(
        [&] {
          settle();
          const QImage picture = logo->picture().toImage();
          return !picture.isNull() && picture.pixel(picture.width() / 2, picture.height() / 2) == AvatarWorld::cRed;
        },
        10000);
    ASSERT_TRUE(arrived) << avatars.webLog();
    QTest::qWait(250);
    settle();
    expectReadable(window, QStringList{QStringLiteral("Acme GmbH"), QStringLiteral("Hilfe")} + kFooter,
                   "main-company", kMainSize);
    const QImage shown = norvale::testing::windowPicture(window);
    EXPECT_EQ(shown.pixelColor(6, 6), QColor(0x1f, 0x4e, 0x79));
    EXPECT_EQ(shown.pixelColor(6, 576), QColor(0x1f, 0x4e, 0x79));
    // The logo area shows the served picture, whole, on the X server.
    const QRect area(logo->mapTo(&window, QPoint(0, 0)), logo->size());
    EXPECT_EQ(area.size(), QSize(32, 32));
    int red = 0;
    for (int y = area.top() + 4; y <= area.bottom() - 4; ++y)
      for (int x = area.left() + 4; x <= area.right() - 4; ++x) red += shown.pixel(x, y) == AvatarWorld::cRed;
    EXPECT_EQ(red, (area.width() - 8) * (area.height() - 8)) << "the logo area";
    EXPECT_EQ(avatars.storeRequests(AvatarWorld::md5("0123456789")), 1u);
  }
  world.services.shutdownServices();
}

TEST_F(ClientScreen, MainWindowWithTheVersionSwitchViewAndDimmedWhileTheConnectionIsBroken)
{
  ClientWorld world;
  goOnline(world);
  MainView window(*world.facade, world.bus, &world.commandLine);
  SwitchVersionView view(*world.facade, world.bus);
  window.addContentWidget(&view);
  window.show();
  world.probe.post(SWITCH_PRODUCT_GENERATION);
  QTest::qWait(250);
  settle();
  const QStringList texts = {QStringLiteral("Versionswechsel"),
                             QStringLiteral("Die korrekte Version des norvale Kunden-Moduls wird vorbereitet ..."),
                             QStringLiteral("Bitte haben Sie ein wenig Geduld."),
                             QStringLiteral("Das Kunden-Modul bitte nicht schließen.")};
  expectReadable(window, texts + kFooter, "main-switch-version", kMainSize);

  // The darkest pixel of the content, a text's, is lighter while dimmed.
  QWidget* area = window.findChild<QWidget*>(QStringLiteral("MainStackedWidget"));
  const QRect content(area->mapTo(&window, QPoint(0, 0)), area->size());
  const auto darkest = [&] {
    const QImage shown = norvale::testing::windowPicture(window).copy(content);
    int least = 255;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) least = std::min(least, qGray(shown.pixel(x, y)));
    return least;
  };
  const int plain = darkest();
  world.probe.post(CONNECTION_ERROR);
  QTest::qWait(100);
  const int dimmed = darkest();
  EXPECT_GT(dimmed, plain + 40) << plain << " " << dimmed;
  norvale::testing::keepPicture(norvale::testing::windowPicture(window), QStringLiteral("main-dimmed"));
  world.probe.post(CONNECTION_SUCCESS);
  QTest::qWait(100);
  EXPECT_EQ(darkest(), plain);
  window.addContentWidget(nullptr);
}

TEST_F(ClientScreen, MainWindowWithTheConnectionLine)
{
  ClientWorld world;
  MainView window(*world.facade, world.bus, &world.commandLine);
  window.show();
  QTest::qWait(100);
  settle();
  expectReadable(window, QStringList{QStringLiteral("Verbindungsaufbau..."), QStringLiteral("Hilfe")} + kFooter,
                 "main-connection-line", kMainSize);
}

// Whether the X server maps the window (the window manager's answer, not
// only Qt's flag).
bool mapped(QWidget& window)
{
  return !norvale::testing::serverWindowSize(window).isEmpty() && window.isVisible() &&
         !(window.windowState() & Qt::WindowMinimized);
}

TEST_F(ClientScreen, MainWindowMinimisesHidesAndComesBackUnderTheWindowManager)
{
  ClientWorld world;
  MainView window(*world.facade, world.bus, &world.commandLine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window manager takes the window over after it is mapped.
  QTest::qWait(500);
  world.probe.post(UI_MINIMIZE);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, 3000))
      << "minimised; state " << int(window.windowState()) << " visible " << window.isVisible();
  world.probe.post(UI_RESTORE);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 3000));
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(mapped(window));
  world.probe.post(UI_HIDE_TO_TRAY);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
  world.probe.post(UI_RESTORE);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 3000)) << "back from the tray";
  EXPECT_TRUE(mapped(window));
}

TEST_F(ClientScreen, SummaryWindowWithSupporterDurationAndBothTabs)
{
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  ClientWorld world;
  application::EventBus own{50};
  SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
  summary->companyName = "Acme GmbH";
  auto* window = new SingleEndView(*world.facade, own, summary, "ClientSingleEndView", {});
  window->show();
  QTest::qWait(150);
  settle();
  const QStringList frame = {QStringLiteral("Acme GmbH"), QStringLiteral("Hilfe"),
                             QStringLiteral("Zusammenfassung vom 05.03.2014 10:30"), QStringLiteral("Ihr Supporter:"),
                             QStringLiteral("Anna Support"), QStringLiteral("Dauer: 00:12:34"),
                             QStringLiteral("+49 30 1234"), QStringLiteral("Fernzugriff beendet")};
  expectReadable(*window, frame + QStringList{QStringLiteral("Chat"), QStringLiteral("Verlauf")} + kFooter,
                 "summary-chat", kMainSize);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pushButtonHistory")), Qt::LeftButton);
  settle();
  expectReadable(*window, frame + QStringList{QStringLiteral("Chat"), QStringLiteral("Verlauf")}, "summary-history",
                 kMainSize);
  delete window;
}

TEST_F(ClientScreen, TermsDialog)
{
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  SmartPtr<dm::CompanyAccount> account(new dm::CompanyAccount());
  account->companyAGBs("<p>Allgemeine Gesch\xe4" "ftsbedingungen der Acme GmbH f\xfc" "r den Fernsupport.</p>");
  boost::shared_ptr<AGBs> dialog = AGBs::createViewWidgetForCompanyAGBs(&parent, account);
  dialog->show();
  settle();
  expectReadable(*dialog, {QStringLiteral("OK")}, "terms", QSize(400, 300));
}

TEST_F(ClientScreen, BothAboutBoxes)
{
  ClientWorld world;
  const QString lineBreak = QTextDocumentFragment::fromHtml(QStringLiteral("<br>")).toPlainText();
  About::showAdhoc(nullptr, *world.facade);
  settle();
  NRVbasicDialog* box = theDialog();
  ASSERT_NE(box, nullptr);
  expectReadable(*box, {QStringLiteral("norvale Kunden-Modul") + lineBreak + QStringLiteral("Version 15.0.3.7"),
                        QStringLiteral("OK")},
                 "about-customer-module", box->size());
  delete box;
  About::show(nullptr, *world.facade);
  settle();
  box = theDialog();
  ASSERT_NE(box, nullptr);
  expectReadable(*box, {QStringLiteral("norvale Daroza-Vevo") + lineBreak + QStringLiteral("Version 15.0.3.7"),
                        QStringLiteral("OK")},
                 "about-remote-host", box->size());
  delete box;
}

}  // namespace
