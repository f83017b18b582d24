// The step strip over the real connection wish (scripted server
// connection), offscreen with a real loop and a shortened grace: which page
// each announcement selects, the welcome page after set-up, the connection
// line at once on a bad report, and the grace after a good one.
#include "support/ClientWorld.h"

#include "presentation/UI/CurrentEventsView.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

constexpr int kGraceMs = 400;

struct Strip {
  explicit Strip(ClientWorld& world) : view(nullptr)
  {
    CurrentEventsView::graceMs = kGraceMs;
    view.setup(*world.facade, world.bus);
    view.show();
    settle();
  }
  // Waits until the grace is over.
  void waitOutGrace() { ASSERT_TRUE(settleUntil([this] { return !view.graceRuns(); })); }
  CurrentEventsView view;
};

void goOnline(ClientWorld& world)
{
  world.config->setDesiredOnlineState(dm::ONLINE);
  world.server->succeed();
  settle();
}

TEST(CurrentEventsView, EachAnnouncementSelectsItsPageAndOtherEventsNone)
{
  const struct {
    AppEventName event;
    int page;
    const char* text;
  } rows[] = {
      {ENTER_SHOW_INPUT_SUPPORT_REQUEST, 2, "Ihre Support-Anfrage"},
      {SWITCH_PRODUCT_GENERATION, 7, "Versionswechsel"},
      {ENTER_SHOW_START_REMOTE_SUPPORT, 0, "Willkommen im Kunden-Modul"},
      {ENTER_SHOW_WAITING_SCREEN, 5, "Warten auf Supporter"},
      {ENTER_SHOW_START_REQUEST_SUPPORT, 0, "Willkommen im Kunden-Modul"},
      {ENTER_SHOW_IN_REMOTE_ACCESS, 3, "Ihre Fernwartung"},
      {ENTER_SHOW_CHAT, 4, "Chat"},
      {ENTER_SHOW_SUPPORTER_DISCONNECT, 6, "Ihr Supporter hat die Verbindung verloren."},
  };
  inProgram([&] {
    ClientWorld world;
    goOnline(world);
    Strip s(world);
    s.waitOutGrace();
    auto* pages = child<QStackedWidget>(s.view, "stackedWidget");
    for (const auto& row : rows) {
      SCOPED_TRACE(row.text);
      world.probe.post(row.event);
      EXPECT_EQ(s.view.currentPage(), row.page);
      const QList<QLabel*> labels = pages->currentWidget()->findChildren<QLabel*>();
      bool named = false;
      for (QLabel* label : labels) named = named || label->text() == QString::fromUtf8(row.text);
      EXPECT_TRUE(named);
      for (AppEventName other : {CLOSE_VIEW_EVENT, DONE_EVENT, CONNECTION_SUCCESS, UI_RESTORE, ENTER_SHOW_SUPPORTCENTER_VIEW}) {
        world.probe.post(other);
        EXPECT_EQ(s.view.wantedPage(), row.page) << other;
        EXPECT_EQ(s.view.currentPage(), row.page) << other;
      }
    }
  });
}

TEST(CurrentEventsView, StartsOnTheWelcomePageAndShowsTheLineAtOnceWhileNotOnline)
{
  inProgram([] {
    ClientWorld world;
    CurrentEventsView::graceMs = kGraceMs;
    CurrentEventsView view(nullptr);
    view.setup(*world.facade, world.bus);
    EXPECT_EQ(view.currentPage(), CurrentEventsView::WelcomePage) << "although the form ends on page 2";
    for (QLabel* label : view.findChildren<QLabel*>())
      if (!label->text().isEmpty() && label->objectName() != QLatin1String("labelOnlineStatusText"))
        EXPECT_EQ(label->font().pixelSize(), 14) << label->objectName().toStdString();
    settle();
    EXPECT_EQ(view.currentPage(), CurrentEventsView::ConnectionPage) << "offline at the first report";
    world.probe.post(ENTER_SHOW_WAITING_SCREEN);
    EXPECT_EQ(view.currentPage(), CurrentEventsView::ConnectionPage) << "only noted";
    goOnline(world);
    EXPECT_TRUE(view.graceRuns());
    EXPECT_EQ(view.currentPage(), CurrentEventsView::ConnectionPage);
    ASSERT_TRUE(settleUntil([&] { return !view.graceRuns(); }));
    EXPECT_EQ(view.currentPage(), CurrentEventsView::WaitingPage);
    world.server->fail(hx::sl_TimeOut);
    settle();
    EXPECT_EQ(view.currentPage(), CurrentEventsView::ConnectionPage) << "an error shows the line at once";
  });
}

TEST(CurrentEventsView, DuringTheGraceTheLastAnnouncementWinsABadReportEndsItAndAGoodOneKeepsIt)
{
  inProgram([] {
    ClientWorld world;
    goOnline(world);
    Strip s(world);
    ASSERT_TRUE(s.view.graceRuns()) << "online at the first report: the welcome stays for the grace";
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::WelcomePage);
    world.probe.post(ENTER_SHOW_CHAT);
    world.probe.post(ENTER_SHOW_IN_REMOTE_ACCESS);
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::WelcomePage);
    ASSERT_TRUE(settleUntil([&] { return !s.view.graceRuns(); }));
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::InRemoteAccessPage) << "only the last one";

    // A bad report in the grace shows the line at once; the next good one
    // starts a fresh grace.
    world.server->fail(hx::sl_TimeOut);
    settle();
    world.server->succeed();
    settle();
    ASSERT_TRUE(s.view.graceRuns());
    world.probe.post(ENTER_SHOW_WAITING_SCREEN);
    QTest::qWait(kGraceMs / 2);
    const int left = s.view.graceRemainingMs();
    world.server->fail(hx::sl_TimeOut);
    settle();
    EXPECT_FALSE(s.view.graceRuns());
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::ConnectionPage);
    world.server->succeed();
    settle();
    EXPECT_GT(s.view.graceRemainingMs(), left) << "a fresh grace, not the rest of the old";
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::ConnectionPage);
    ASSERT_TRUE(settleUntil([&] { return !s.view.graceRuns(); }));
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::WaitingPage);

    // A good report during the grace does not restart it.
    world.server->fail(hx::sl_TimeOut);
    settle();
    world.server->succeed();
    settle();
    QTest::qWait(kGraceMs / 2);
    const int before = s.view.graceRemainingMs();
    ASSERT_GT(before, 0);
    world.wish->notifyChange();
    settle();
    ASSERT_TRUE(s.view.graceRuns());
    EXPECT_LE(s.view.graceRemainingMs(), before);
    ASSERT_TRUE(settleUntil([&] { return !s.view.graceRuns(); }));
    EXPECT_EQ(s.view.currentPage(), CurrentEventsView::WaitingPage);
  });
}

TEST(CurrentEventsView, EveryBadReportShowsTheLineAtOnceAlsoDuringTheGrace)
{
  // Online with an error counts as bad as much as not being online.
  const struct {
    dm::CurrentOnlineState state;
    hx::ErrorID error;
    const char* name;
  } rows[] = {
      {dm::ONLINE, hx::sl_TimeOut, "online with an error"},
      {dm::CONNECTING, hx::NoError, "connecting"},
      {dm::NEED_USER_INPUT, hx::sl_TimeOut, "needs input"},
      {dm::OFFLINE, hx::NoError, "offline"},
  };
  inProgram([&] {
    ClientWorld world;
    goOnline(world);
    Strip s(world);
    s.waitOutGrace();
    // A shorter grace keeps the table quick.
    constexpr int graceMs = 120;
    CurrentEventsView::graceMs = graceMs;
    world.probe.post(ENTER_SHOW_CHAT);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      ASSERT_EQ(s.view.currentPage(), CurrentEventsView::InChatPage);
      world.wish->report(row.state, row.error);
      settle();
      EXPECT_EQ(s.view.currentPage(), CurrentEventsView::ConnectionPage) << "at once from the step";
      EXPECT_FALSE(s.view.graceRuns());

      world.wish->report(dm::ONLINE, hx::NoError);
      settle();
      ASSERT_TRUE(s.view.graceRuns());
      world.wish->report(row.state, row.error);
      settle();
      EXPECT_FALSE(s.view.graceRuns()) << "the grace is dropped";
      EXPECT_EQ(s.view.currentPage(), CurrentEventsView::ConnectionPage) << "at once during the grace";
      QTest::qWait(graceMs + 50);
      EXPECT_EQ(s.view.currentPage(), CurrentEventsView::ConnectionPage) << "and it stays";

      world.wish->report(dm::ONLINE, hx::NoError);
      settle();
      s.waitOutGrace();
    }
  });
}

TEST(CurrentEventsView, CloseViewPostsDone)
{
  inProgram([] {
    ClientWorld world;
    Strip s(world);
    s.view.onCloseView();
    EXPECT_EQ(world.probe.count(DONE_EVENT), 0) << "queued, not inside the call";
    settle();
    EXPECT_EQ(world.probe.count(DONE_EVENT), 1);
  });
}

}  // namespace
