// Both editions' trays in a real system tray (trayer, XEmbed) on the X
// server, with real input through xdotool: both icons docked and kept as a
// picture; each context menu opened by a right click at the icon, its
// entries read back whole and one clicked; a double click on each icon; the
// tool tip of a broken connection shown by hovering and checked in outline;
// the unread postings making an open dialog demand attention.
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"
#include "support/TrayScreen.h"
#include "support/TrayWorld.h"

#include "presentation/UI/About.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/RH_Tray.h"

#include "TextReading.h"
#include "TrayHost.h"
#include "WindowPicture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace client::testing;
using namespace application;
using norvale::testing::clickAt;
using norvale::testing::holdsText;
using norvale::testing::keepPicture;
using norvale::testing::readText;

using TrayScreen = TrayScreenFixture;

TEST_F(TrayScreen, BothIconsDockInTheTray)
{
  TrayWorld world(tirem::remoteHost);
  world.wish->report(dm::OFFLINE, hx::sl_NotConnectedToInternet);
  settle();
  AdHoc_Tray customer(*world.facade, world.bus);
  RH_Tray remoteHost(*world.facade, world.bus);
  customer.show();
  remoteHost.show();
  EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  const QRect first = docked(customer.frame());
  const QRect second = docked(remoteHost.frame());
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_FALSE(first.intersects(second));
  const QRect both = first.united(second).adjusted(-4, -4, 4, 4);
  const QImage tray = screenArea(both);
  keepPicture(tray, QStringLiteral("tray-both-icons"));
  // Each icon area shows its picture, not the tray's plain background. The
  // tray may still move an icon or paint it a moment after it first has a
  // place, so the place is read again until the picture is there.
  for (const TrayFrame* frame : {&customer.frame(), &remoteHost.frame()}) {
    QRect icon;
    int coloured = 0;
    (void)QTest::qWaitFor(
        [&] {
          settle();
          icon = frame->icon()->geometry();
          const QImage shown = screenArea(icon);
          coloured = 0;
          for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
              const QColor c = shown.pixelColor(x, y);
              coloured += std::abs(c.red() - c.green()) > 40 || std::abs(c.green() - c.blue()) > 40;
            }
          return coloured > 10;
        },
        10000);
    EXPECT_GT(coloured, 10) << "icon at " << icon.x() << "," << icon.y();
  }
}

TEST_F(TrayScreen, TheCustomerMenuOpensAtTheIconAndItsEntriesWork)
{
  TrayWorld world;
  AdHoc_Tray tray(*world.facade, world.bus);
  tray.show();
  const QRect icon = openMenuAtIcon(tray.frame());
  ASSERT_FALSE(icon.isEmpty());
  QMenu& menu = *tray.frame().menu();
  expectEntriesRead(menu,
                    {QStringLiteral("norvale Kunden-Modul zeigen"),
                     QStringLiteral("norvale Kunden-Modul im Hintergrund ausführen"), QStringLiteral("Beenden"),
                     QStringLiteral("Über Kunden-Modul ..."), QStringLiteral("Einstellungen...")},
                    "tray-customer-menu");
  clickEntryOnScreen(menu, tray.restoreAction());
  EXPECT_EQ(world.probe.count(UI_RESTORE), 1);
  EXPECT_TRUE(doubleClickPosts(icon, [&] { return world.probe.count(UI_RESTORE) == 2; })) << "a double click restores";
}

TEST_F(TrayScreen, TheRemoteHostMenuOpensAtTheIconAndItsEntriesWork)
{
  TrayWorld world(tirem::remoteHost);
  world.config->setPreferedCompanyAccount("123456789");
  SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
  world.computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
  world.model->session = SmartPtr<dm::Session>(world.session(true, true).get());
  membership->current = SmartPtr<dm::InquiryRdModelProjection>(world.model.get());
  world.wish->report(dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
  settle();
  RH_Tray tray(*world.facade, world.bus);
  tray.show();
  const QRect icon = openMenuAtIcon(tray.frame());
  ASSERT_FALSE(icon.isEmpty());
  QMenu& menu = *tray.frame().menu();
  expectEntriesRead(menu,
                    {QStringLiteral("norvale Kunden-Modul zeigen"), QStringLiteral("Support anfordern ..."),
                     QStringLiteral("Einstellungen ..."), QStringLiteral("Proxy Login Daten eingeben ..."),
                     QStringLiteral("Fernzugriff erlauben"), QStringLiteral("Daroza-Vevo neu starten"),
                     QStringLiteral("Fernwartung beenden"), QStringLiteral("Über Daroza-Vevo ...")},
                    "tray-remote-host-menu");
  clickEntryOnScreen(menu, tray.action(RH_Tray::ConnectToRow));
  EXPECT_EQ(world.probe.count(CONNECT_TO_EVENT), 1);
  EXPECT_EQ(world.probe.count(UI_RESTORE), 1);
  EXPECT_TRUE(doubleClickPosts(icon, [&] { return world.probe.count(CONNECT_TO_EVENT) == 2; }))
      << "a double click asks for support";
}

TEST_F(TrayScreen, HoveringTheIconShowsTheConnectionsErrorText)
{
  TrayWorld world(tirem::remoteHost);
  world.wish->report(dm::OFFLINE, hx::sl_NotConnectedToInternet);
  settle();
  RH_Tray tray(*world.facade, world.bus);
  tray.show();
  const QRect icon = docked(tray.frame());
  ASSERT_FALSE(icon.isEmpty());
  const QString text = QStringLiteral("Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung.");
  ASSERT_EQ(tray.frame().icon()->toolTip(), text);
  QLabel* tip = nullptr;
  // Hovered again as a person would when no tip came: on a loaded machine
  // the pointer's arrival can come before the icon's window takes input.
  for (int attempt = 0; attempt < 3 && tip == nullptr; ++attempt) {
    if (attempt > 0) ASSERT_TRUE(norvale::testing::moveTo(QGuiApplication::primaryScreen()->geometry().center()));
    ASSERT_TRUE(norvale::testing::moveTo(icon.center() + QPoint(1, 0)));
    ASSERT_TRUE(norvale::testing::moveTo(icon.center()));
    (void)QTest::qWaitFor(
        [&] {
          settle();
          for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) tip = qobject_cast<QLabel*>(widget);
          return tip != nullptr;
        },
        5000);
  }
  ASSERT_NE(tip, nullptr) << "the tool tip shows";
  EXPECT_EQ(tip->text(), text);
  // The tip is a label window of its own: its picture as the server shows
  // it, whole on the screen, wide enough for its line, and read back.
  QTest::qWait(200);
  settle();
  ASSERT_TRUE(tip->isVisible());
  const QRect area = tip->geometry();
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(area));
  EXPECT_GE(tip->width(), tip->sizeHint().width()) << "nothing cut";
  EXPECT_GE(tip->contentsRect().width(), tip->fontMetrics().horizontalAdvance(text)) << "nothing cut";
  const QImage picture = screenArea(area);
  keepPicture(picture, QStringLiteral("tray-tooltip-error"));
  const norvale::testing::Reading reading = readText(picture, norvale::testing::TextLayout::Line);
  ASSERT_TRUE(reading.ok) << reading.error.toStdString();
  EXPECT_TRUE(holdsText(reading.text, text)) << reading.text.toStdString();
}

TEST_F(TrayScreen, UnreadPostingsMakeAnOpenDialogDemandAttention)
{
  TrayWorld world;
  AdHoc_Tray tray(*world.facade, world.bus);
  tray.show();
  About::showAdhoc(nullptr, *world.facade);
  settle();
  std::vector<NRVbasicDialog*> shown = openDialogs();
  ASSERT_EQ(shown.size(), 1u);
  NRVbasicDialog* first = shown.front();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  // A second box takes the focus, so that the first one is not active.
  About::showAdhoc(nullptr, *world.facade);
  settle();
  ASSERT_EQ(openDialogs().size(), 2u);
  (void)QTest::qWaitFor(
      [&] {
        settle();
        return !first->isActiveWindow();
      },
      5000);
  ASSERT_FALSE(first->isActiveWindow());
  EXPECT_FALSE(norvale::testing::demandsAttention(first->winId()));
  world.unread(3);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        settle();
        return norvale::testing::demandsAttention(first->winId());
      },
      5000));
}

}  // namespace
