// The remote host's screens as the X server shows them, driven through its
// machine with the real screen states, the tray docked in a real system
// tray (trayer) and clicked through xdotool: the resting tray and its menu,
// the start screen opened from it, waiting, the session screen with the
// tray icon of the shown screen, and the summary window; each checked in
// outline (quoted texts read, nothing clipped) and kept as a picture.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"
#include "support/TrayScreen.h"
#include "support/TrayWorld.h"

#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/SingleEndView.h"

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

const QSize kMainSize(340, 580);

class RemoteHostScreen : public TrayScreenFixture {
protected:
  // Runs the machine's hops until it is in `state`.
  static bool reaches(RemoteHostWorld& w, const char* state)
  {
    return QTest::qWaitFor(
        [&] {
          settle();
          return w.m->current() == state;
        },
        5000);
  }
  static void shown(QWidget& window)
  {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(250);
    settle();
  }
};

TEST_F(RemoteHostScreen, TheRestingTrayAndTheStartScreenOpenedFromIt)
{
  RemoteHostWorld w;
  w.rest();
  RH_Tray& tray = *w.await()->tray();
  const QRect icon = docked(tray.frame());
  ASSERT_FALSE(icon.isEmpty());
  keepPicture(screenArea(icon.adjusted(-4, -4, 4, 4)), QStringLiteral("rh-resting-tray"));
  EXPECT_EQ(w.mainViews.mainView(), nullptr) << "only the tray";

  ASSERT_FALSE(openMenuAtIcon(tray.frame()).isEmpty());
  QMenu& menu = *tray.frame().menu();
  expectEntriesRead(menu, {QStringLiteral("norvale Kunden-Modul zeigen"), QStringLiteral("Support anfordern ...")},
                    "rh-resting-tray-menu");
  clickEntryOnScreen(menu, tray.action(RH_Tray::RestoreRow));
  ASSERT_TRUE(reaches(w, "RH_StartScreenState")) << w.m->current();
  ASSERT_NE(w.mainViews.mainView(), nullptr);
  MainView& window = *w.mainViews.mainView();
  shown(window);
  expectReadable(window,
                 {QStringLiteral("Fernwartung"), QStringLiteral("Support-Anfrage"), QStringLiteral("Fernwartungs-ID")},
                 "rh-start-screen", kMainSize);
  EXPECT_TRUE(tray.frame().icon()->isVisible());
}

TEST_F(RemoteHostScreen, WaitingTheSessionScreenWithItsTrayIconAndTheSummaryWindow)
{
  RemoteHostWorld w;
  w.user->setIdentity("LoggedOnUser~kunde");
  w.config->setAllowRemoteAccess(true);
  w.wish->report(dm::ONLINE, hx::NoError);
  w.rest();
  RH_Tray& tray = *w.await()->tray();
  ASSERT_FALSE(docked(tray.frame()).isEmpty());
  w.m->post(UI_RESTORE);
  ASSERT_EQ(w.m->current(), "RH_StartScreenState");

  // The user's support request waits for a supporter.
  w.model->unclaimed = true;
  w.joins();
  w.membership->notifyChange();
  ASSERT_TRUE(reaches(w, "RH_WaitingState")) << w.m->current();
  MainView& waiting = *w.mainViews.mainView();
  shown(waiting);
  expectReadable(waiting,
                 {QStringLiteral("Support-Anfrage"),
                  QStringLiteral("Ihre Support-Anfrage wurde erfolgreich versendet."),
                  QStringLiteral("Support-Anfrage zurückziehen")},
                 "rh-waiting", kMainSize);

  // A supporter takes it and the user shows the screen.
  SmartPtr<TraySession> session(new TraySession);
  session->presenter = w.user->userIdentity();
  w.model->session = SmartPtr<dm::Session>(session.get());
  w.model->unclaimed = false;
  w.model->remoteAccess = true;
  w.model->assigned = true;
  w.change();
  w.membership->notifyChange();
  ASSERT_TRUE(reaches(w, "RH_SupportSessionState")) << w.m->current();
  MainView& inSession = *w.mainViews.mainView();
  shown(inSession);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        settle();
        return tray.frame().viewPicture() == QStringLiteral(":/client/tray_icon_show.png");
      },
      3000))
      << tray.frame().viewPicture().toStdString();
  const QRect icon = docked(tray.frame());
  keepPicture(screenArea(icon.adjusted(-4, -4, 4, 4)), QStringLiteral("rh-session-tray-icon"));
  // The reader takes the orange of the shown tab for background.
  expectReadable(inSession,
                 {QStringLiteral("Ihr Supporter:"), QStringLiteral("NOT-AUS"), QStringLiteral("Verlauf")},
                 "rh-session", kMainSize);

  // The supporter ends the case: the summary window opens and the machine
  // rests again.
  w.model->finished = true;
  w.change();
  ASSERT_TRUE(reaches(w, "RH_AwaitSessionState")) << w.m->current();
  ASSERT_EQ(w.windows().size(), 1u);
  SingleEndView& summary = *w.windows().front();
  shown(summary);
  expectReadable(summary,
                 {QStringLiteral("Hilfe"), QStringLiteral("Ihr Supporter:"), QStringLiteral("Fernzugriff beendet"),
                  QStringLiteral("Chat"), QStringLiteral("Verlauf")},
                 "rh-summary-window", kMainSize);
  EXPECT_TRUE(tray.frame().icon()->isVisible());
  w.model->session.reset();
}

}  // namespace
