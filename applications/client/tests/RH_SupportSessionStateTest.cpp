// The remote host's support session state over the local computer's current
// read model: from the resting state a new window, shown, takes the
// session view; the session's wish to minimise the remote host gives
// UI_MINIMIZE, anything else UI_RESTORE; a lost supporter keeps the screen,
// a release goes back to waiting once; an ended case leaves once with its
// summary however often the model changes meanwhile; a summary held back
// past the state's exit and a new entry never ends the new visit; without
// a current inquiry CANCEL_EVENT and no view.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "domainmodel/session/SessionImpl.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"

#include "LogCapture.h"

#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/WaitingView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

struct HostSessionWorld : RemoteHostWorld {
  using RemoteHostWorld::RemoteHostWorld;
  // A supporter has the inquiry when the machine comes to rest.
  void enterSession()
  {
    model->assigned = true;
    joins();
    rest();
  }
  bool left() { return reaches("RH_AwaitSessionState") && m->probe.count(LEAVE_SESSION_EVENT) > 0; }
};

TEST(RH_SupportSessionState, FromTheRestingStateANewShownWindowTakesTheSessionView)
{
  inGermanProgram([] {
    HostSessionWorld w;
    w.enterSession();
    ASSERT_EQ(w.m->current(), "RH_SupportSessionState");
    const boost::shared_ptr<MainView> window = w.mainViews.mainView();
    ASSERT_NE(window, nullptr) << "made anew";
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(w.session()->inSessionView(), nullptr);
    EXPECT_EQ(w.session()->inSessionView()->window(), window.get());
    EXPECT_EQ(w.m->probe.count(UI_RESTORE), 1);
    EXPECT_EQ(w.m->probe.count(UI_MINIMIZE), 0);
  });
}

TEST(RH_SupportSessionState, MinimisedOnlyWhenTheActiveSessionAsksForIt)
{
  struct Case {
    bool session, remoteAccess;
    AppEventName shown;
  };
  for (const Case& c : {Case{true, true, UI_MINIMIZE}, Case{true, false, UI_RESTORE}, Case{false, true, UI_RESTORE}}) {
    SCOPED_TRACE(::testing::Message() << c.session << c.remoteAccess);
    inGermanProgram([&c] {
      HostSessionWorld w;
      // A session made with the defaults asks to minimise the remote host.
      SmartPtr<dm::SessionImpl> session(new dm::SessionImpl());
      ASSERT_TRUE(session->hasToMinimizeRH_Module());
      if (c.session) w.model->session = SmartPtr<dm::Session>(session.get());
      w.model->remoteAccess = c.remoteAccess;
      w.enterSession();
      ASSERT_EQ(w.m->current(), "RH_SupportSessionState");
      EXPECT_EQ(w.m->probe.count(c.shown), 1);
      EXPECT_EQ(w.m->probe.count(c.shown == UI_MINIMIZE ? UI_RESTORE : UI_MINIMIZE), 0);
      w.model->session.reset();
    });
  }
}

TEST(RH_SupportSessionState, ALostSupporterKeepsTheScreenAReleaseGoesBackToWaitingOnce)
{
  inGermanProgram([] {
    HostSessionWorld w;
    w.enterSession();
    w.model->assigned = false;
    w.model->lost = true;
    w.change();
    EXPECT_EQ(w.m->current(), "RH_SupportSessionState");
    EXPECT_NE(w.session()->inSessionView(), nullptr);

    w.model->lost = false;
    w.model->notifyChange();
    w.model->notifyChange();
    settle();
    EXPECT_EQ(w.m->current(), "RH_WaitingState");
    EXPECT_EQ(w.m->probe.count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 1);
    EXPECT_EQ(w.session()->inSessionView(), nullptr);
    ASSERT_NE(w.waiting()->waitingView(), nullptr);
    EXPECT_EQ(w.waiting()->waitingView()->window(), w.mainViews.mainView().get()) << "the waiting view replaces it";
  });
}

TEST(RH_SupportSessionState, AnEndedCaseLeavesOnceWithItsSummary)
{
  for (const char* how : {"finished", "erased", "no client"}) {
    SCOPED_TRACE(how);
    inGermanProgram([how] {
      HostSessionWorld w;
      w.enterSession();
      ASSERT_EQ(w.m->current(), "RH_SupportSessionState");
      const std::string reason = how;
      if (reason == "finished") w.model->finished = true;
      if (reason == "erased") w.model->erased = true;
      if (reason == "no client") w.model->client.reset();
      // Several changes while the summary is being built.
      w.model->notifyChange();
      w.model->notifyChange();
      w.model->notifyChange();
      ASSERT_TRUE(w.left()) << w.m->current();
      within(300, [] { return false; });
      EXPECT_EQ(w.m->probe.count(LEAVE_SESSION_EVENT), 1);
      ASSERT_EQ(w.caught->summaries.size(), 1u);
      EXPECT_TRUE(w.caught->summaries.front());
      EXPECT_EQ(w.m->real<RH_InquiryEndState>("RH_InquiryEndState")->stateEntered(), 1u);
      EXPECT_EQ(w.session()->inSessionView(), nullptr);
      EXPECT_EQ(w.m->current(), "RH_AwaitSessionState") << "and it rests";
    });
  }
}

TEST(RH_SupportSessionState, ASummaryHeldBackPastTheExitNeverEndsTheNextVisit)
{
  inGermanProgram([] {
    HostSessionWorld w;
    w.enterSession();
    ASSERT_EQ(w.m->current(), "RH_SupportSessionState");
    // The case ends; its summary waits for the company.
    w.lookups().holding = true;
    w.model->finished = true;
    w.change();
    ASSERT_FALSE(w.lookups().held.empty());
    // The session is given up before the summary is ready, and a new case
    // of the same computer begins.
    w.membership->current.reset();
    w.m->post(CANCEL_EVENT);
    ASSERT_EQ(w.m->current(), "RH_AwaitSessionState");
    w.model->finished = false;
    w.joins();
    w.membership->notifyChange();
    settle();
    ASSERT_EQ(w.m->current(), "RH_SupportSessionState");
    ASSERT_EQ(w.session()->stateEntered(), 2u);

    w.lookups().holding = false;
    w.lookups().releaseAll();
    within(300, [] { return false; });
    EXPECT_EQ(w.m->probe.count(LEAVE_SESSION_EVENT), 0) << "the old summary is dropped";
    EXPECT_EQ(w.m->current(), "RH_SupportSessionState");

    // The new case ends with its own summary.
    w.model->finished = true;
    w.change();
    EXPECT_TRUE(w.left()) << w.m->current();
    EXPECT_EQ(w.m->probe.count(LEAVE_SESSION_EVENT), 1);
  });
}

TEST(RH_SupportSessionState, WithoutACurrentInquiryItCancelsWithoutAView)
{
  inGermanProgram([] {
    HostSessionWorld w;
    w.rest();
    w.m->post(InquiryEvent::create(User(w.user.get()), ReadModel(w.model.get())));
    EXPECT_EQ(w.m->current(), "RH_AwaitSessionState");
    EXPECT_EQ(w.session()->stateEntered(), 1u);
    EXPECT_EQ(w.m->probe.count(CANCEL_EVENT), 1);
    EXPECT_EQ(w.m->probe.count(UI_RESTORE), 0);
    EXPECT_EQ(w.mainViews.mainView(), nullptr) << "no window made";
  });
}

TEST(RH_SupportSessionState, WithoutAMakerItSaysSoAndPutsTheViewIntoNoWindow)
{
  inGermanProgram([] {
    norvale::testing::LogCapture log;
    RemoteHostWorld::Makers given;
    given.maker = false;
    HostSessionWorld w(given);
    EXPECT_EQ(log.linesWith("RH_SupportSessionState was made without a main-window getter or maker").size(), 1u);
    w.enterSession();
    EXPECT_EQ(w.m->current(), "RH_SupportSessionState");
    EXPECT_EQ(w.mainViews.mainView(), nullptr);
    w.model->finished = true;
    w.change();
    EXPECT_TRUE(w.left()) << w.m->current();
  });
}

}  // namespace
