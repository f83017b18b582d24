// The remote host's resting state: the tray made once with the state, shown
// on every entry and left visible through the other screens; every entry
// removes the main window; an active inquiry of the logged-on user at entry
// enters the session during the entry, anything else keeps waiting; the
// tray's entries open the start screen; a logged-on user the inquiry does
// not name as its client makes no await, session, end round.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "domainmodel/user/ConsoleUser.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"
#include "support/TrayWorld.h"

#include "LogCapture.h"

#include "presentation/UI/RH_Tray.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

bool trayShown(const RemoteHostWorld& w) { return w.await()->tray()->frame().icon()->isVisible(); }

TEST(RH_AwaitSessionState, TheTrayIsMadeOnceWithTheStateAndStaysVisibleThroughTheOtherScreens)
{
  inGermanProgram([] {
    RemoteHostWorld w;
    RH_Tray* const tray = w.await()->tray();
    ASSERT_NE(tray, nullptr) << "made with the state";
    EXPECT_FALSE(trayShown(w)) << "shown on the first entry";
    w.mainViews.createNewMainView();
    w.rest();
    ASSERT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_TRUE(trayShown(w));
    EXPECT_EQ(w.mainViews.mainView(), nullptr) << "the window of the screen before goes";

    w.m->post(UI_RESTORE);
    ASSERT_EQ(w.m->current(), "RH_StartScreenState");
    EXPECT_TRUE(trayShown(w));
    // A support request no supporter has taken, and then one taken.
    w.model->unclaimed = true;
    w.joins();
    w.membership->notifyChange();
    settle();
    ASSERT_EQ(w.m->current(), "RH_WaitingState");
    EXPECT_TRUE(trayShown(w));
    w.model->unclaimed = false;
    w.model->assigned = true;
    w.change();
    ASSERT_EQ(w.m->current(), "RH_SupportSessionState");
    EXPECT_TRUE(trayShown(w));
    // The case has gone from the computer when the session gives up.
    w.membership->current.reset();
    w.m->post(CANCEL_EVENT);
    ASSERT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_EQ(w.await()->tray(), tray) << "no second tray";
    EXPECT_TRUE(trayShown(w));
    EXPECT_EQ(w.mainViews.mainView(), nullptr);
    EXPECT_EQ(w.await()->stateEntered(), 2u);
    // The icon leaves the tray with the state object, not before.
    const QPointer<QSystemTrayIcon> icon(tray->frame().icon());
    w.caught.reset();
    w.m.reset();
    EXPECT_TRUE(icon.isNull()) << "the tray goes with the state object";
  });
}

TEST(RH_AwaitSessionState, TheTraysEntriesOpenTheStartScreen)
{
  for (RH_Tray::Row row : {RH_Tray::RestoreRow, RH_Tray::ConnectToRow}) {
    SCOPED_TRACE(row);
    inGermanProgram([row] {
      RemoteHostWorld w;
      w.config->setPreferedCompanyAccount("123456789");
      w.rest();
      const std::size_t mark = w.m->probe.seen.size();
      RH_Tray* tray = w.await()->tray();
      clickEntry(*tray->frame().menu(), tray->action(row));
      settle();
      EXPECT_EQ(w.m->current(), "RH_StartScreenState");
      EXPECT_EQ(w.start()->stateEntered(), 1u) << "the restore after the request finds no transition";
      ASSERT_NE(w.mainViews.mainView(), nullptr);
      ASSERT_GT(w.m->probe.seen.size(), mark);
      EXPECT_EQ(w.m->probe.seen[mark], row == RH_Tray::ConnectToRow ? CONNECT_TO_EVENT : UI_RESTORE)
          << "what entered the start screen";
      // Closing the window rests again, with the tray.
      w.m->post(CLOSE_VIEW_EVENT);
      EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
      EXPECT_EQ(w.mainViews.mainView(), nullptr);
      EXPECT_TRUE(trayShown(w));
    });
  }
}

TEST(RH_AwaitSessionState, AnActiveInquiryOfTheLoggedOnUserAtEntryEntersTheSession)
{
  inGermanProgram([] {
    RemoteHostWorld w;
    // Not yet claimed: the session state sends it on to waiting.
    w.model->unclaimed = true;
    w.joins();
    w.rest();
    ASSERT_EQ(w.m->probe.count(ENTER_INQUIRY_EVENT), 1) << "posted during the entry";
    ASSERT_EQ(w.caught->carried.size(), 1u);
    EXPECT_EQ(w.caught->carried.front().get(), w.model.get());
    EXPECT_EQ(w.session()->stateEntered(), 1u);
    EXPECT_EQ(w.m->current(), "RH_WaitingState");
  });
}

TEST(RH_AwaitSessionState, AnotherUserOrAnEndedInquiryKeepsWaiting)
{
  for (const char* why : {"console user", "finished", "erased", "no inquiry"}) {
    SCOPED_TRACE(why);
    inGermanProgram([why] {
      RemoteHostWorld w;
      w.model->assigned = true;
      const std::string reason = why;
      if (reason == "console user")
        w.joins(SmartPtr<dm::User>(new dm::ConsoleUser));
      else if (reason != "no inquiry")
        w.joins();
      if (reason == "finished") w.model->finished = true;
      if (reason == "erased") w.model->erased = true;
      w.rest();
      w.membership->notifyChange();
      settle();
      EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
      EXPECT_EQ(w.m->probe.count(ENTER_INQUIRY_EVENT), 0);
    });
  }
}

TEST(RH_AwaitSessionState, ALoggedOnUserTheInquiryDoesNotNameMakesNoRound)
{
  inGermanProgram([] {
    RemoteHostWorld w;
    // The link says the logged-on user takes part; the read model no longer
    // names the user as its client. The session would leave at once with a
    // summary and the end state would come back here.
    w.model->assigned = true;
    w.model->client.reset();
    w.joins();
    w.rest();
    for (int i = 0; i < 4; ++i) {
      w.membership->notifyChange();
      within(100, [] { return false; });
    }
    EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_EQ(w.session()->stateEntered(), 0u);
    EXPECT_TRUE(w.keeper->abtracts().empty()) << "no summary stored";
    EXPECT_TRUE(w.windows().empty()) << "no summary window";
  });
}

TEST(RH_AwaitSessionState, WithoutARemoverItSaysSoAndStillRestsWithTheTray)
{
  inGermanProgram([] {
    norvale::testing::LogCapture log;
    RemoteHostWorld::Makers given;
    given.remover = false;
    RemoteHostWorld w(given);
    EXPECT_EQ(log.linesWith("RH_AwaitSessionState was made without a main-window remover").size(), 1u);
    w.mainViews.createNewMainView();
    w.rest();
    EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_TRUE(trayShown(w));
    EXPECT_NE(w.mainViews.mainView(), nullptr) << "nothing to remove it with";
  });
}

}  // namespace
