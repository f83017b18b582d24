// The customer module's start screen: which entries bring the window to
// the front and which stay in the tray, a new main window each entry, an
// active inquiry of the logged-on user sends the machine on during the
// entry (unclaimed before remote access), another user sends nothing, and
// a read model that waiting would refuse sends nothing either, so the two
// states cannot bounce (also over the real inquiry and read model once the
// customer has left); closing the window hides it.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryReasons.h"
#include "domainmodel/user/ConsoleUser.h"
#include "process/Autostart.h"
#pragma pop_macro("emit")
#include "support/InquiryStateDoubles.h"

#include "applet/AdHoc_StartScreenState.h"
#include "applet/AdHoc_WaitingState.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace client::testing;
using namespace application;

struct StartWorld : ClientWorld {
  StartWorld()
  {
    model->client = SmartPtr<dm::User>(user.get());
    computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    m.startIn("ShowNotConfirmedInquiryAbstractsState");
  }
  // The local computer takes part in the inquiry as `member`.
  void joins(const SmartPtr<dm::User>& member)
  {
    membership->current = ReadModel(model.get());
    membership->myself = member;
  }
  AdHoc_StartScreenState* state() const { return m.real<AdHoc_StartScreenState>("AdHoc_StartScreenState"); }
  std::vector<int> shows() const
  {
    std::vector<int> seen;
    for (int type : m.probe.seen)
      if (type == UI_RESTORE || type == UI_HIDE_TO_TRAY || type == ENTER_WAIT_FOR_SUPPORTER_EVENT ||
          type == ENTER_INQUIRY_EVENT)
        seen.push_back(type);
    return seen;
  }

  SmartPtr<dm::LoggedOnUser> user{new dm::LoggedOnUser};
  SmartPtr<ClientRdModel> model{new ClientRdModel};
  SmartPtr<FakeLocalComputerInquiry> membership{new FakeLocalComputerInquiry};
  MainViewHolder mainViews{*facade, bus, &commandLine};
  int trays = 0;
  TestMachine m{*facade, Edition::CustomerModule,
                {{"AdHoc_StartScreenState",
                  [this](AppStateMachine& machine, application::service::DO_Repository& r) {
                    return AdHoc_StartScreenState::createAndAddTo(
                        machine, r, &commandLine, mainViews.getter(), mainViews.maker(),
                        [this](QWidget*, const User&, const ReadModel&) {
                          ++trays;
                          return boost::shared_ptr<void>(new int(0));
                        });
                  }},
                 {"AdHoc_WaitingState", [this](AppStateMachine& machine, application::service::DO_Repository& r) {
                    return AdHoc_WaitingState::createAndAddTo(machine, r, mainViews.getter());
                  }}}};
};

TEST(AdHoc_StartScreenState, WhichEntriesRestoreAndWhichStayInTheTrayEachWithANewWindow)
{
  inGermanProgram([] {
    StartWorld w;
    w.m.post(DONE_EVENT);
    ASSERT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.shows(), std::vector<int>{UI_RESTORE}) << "first start, no start at log-in";
    EXPECT_FALSE(w.config->hasGeometry("ClientMainView")) << "no old window to save";
    struct Reentry {
      AppEventName via;
      int expected;
    };
    // Each round leaves the start screen and comes back by `via`.
    for (const Reentry& r : {Reentry{CANCEL_EVENT, UI_RESTORE}, Reentry{DECISION_NO, UI_HIDE_TO_TRAY},
                             Reentry{UI_RESTORE, UI_RESTORE}, Reentry{DONE_EVENT, UI_HIDE_TO_TRAY}}) {
      SCOPED_TRACE(r.via);
      const MainView* before = w.mainViews.mainView().get();
      ASSERT_NE(before, nullptr);
      if (r.via == CANCEL_EVENT) w.m.post(WaitEvent::create(User(), ReadModel()));  // waiting cancels at once
      if (r.via == DECISION_NO) {
        w.m.post(QUIT_IF_START_SCREEN_EVENT);
        w.m.post(DECISION_NO);
      }
      if (r.via == UI_RESTORE) {
        w.m.post(QUIT_EVENT);
        w.m.post(UI_RESTORE);
      }
      if (r.via == DONE_EVENT) {
        w.m.post(ENTER_INQUIRY_EVENT);
        w.m.post(LeaveSessionEvent::create(SmartPtr<dm::InquiryAbstractValue>()));
        w.m.post(DONE_EVENT);
      }
      ASSERT_EQ(w.m.current(), "AdHoc_StartScreenState");
      EXPECT_EQ(w.shows().back(), r.expected);
      EXPECT_NE(w.mainViews.mainView().get(), before) << "a new main window";
      EXPECT_TRUE(w.config->hasGeometry("ClientMainView")) << "the old one saved its place";
    }
    EXPECT_EQ(w.state()->stateEntered(), 5u);
    EXPECT_EQ(w.trays, 5);
  });
}

TEST(AdHoc_StartScreenState, WithAStartAtLogInTheFirstEntryStaysInTheTray)
{
  for (bool always : {true, false}) {
    SCOPED_TRACE(always ? "every log-in" : "once");
    inGermanProgram([always] {
      StartWorld w;
      if (always)
        ::service::Autostart::enableAlways(w.services, tirem::guest, "https://updates.example/u.xml");
      else
        ::service::Autostart::enableOnce(w.services, tirem::guest, "https://updates.example/u.xml");
      w.m.post(DONE_EVENT);
      EXPECT_EQ(w.shows(), std::vector<int>{UI_HIDE_TO_TRAY});
      w.m.post(WaitEvent::create(User(), ReadModel()));
      EXPECT_EQ(w.shows().back(), UI_RESTORE) << "after a cancelled wait";
    });
  }
}

TEST(AdHoc_StartScreenState, AnActiveInquiryAtEntryPostsAfterTheShowDecisionUnclaimedFirst)
{
  struct Case {
    bool unclaimed, reserved, remoteAccess, assigned;
    const char* next;
  };
  const std::vector<Case> cases = {
      {true, false, true, false, "AdHoc_WaitingState"},
      {false, true, false, false, "AdHoc_WaitingState"},
      {false, false, true, false, "AdHoc_RemoteAccessState"},
      {false, false, false, true, "AdHoc_RemoteAccessState"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    inGermanProgram([&c] {
      StartWorld w;
      w.model->unclaimed = c.unclaimed;
      w.model->reserved = c.reserved;
      w.model->remoteAccess = c.remoteAccess;
      w.model->assigned = c.assigned;
      w.joins(SmartPtr<dm::User>(w.user.get()));
      w.m.post(DONE_EVENT);
      EXPECT_EQ(w.m.current(), c.next);
      ASSERT_GE(w.shows().size(), 2u);
      EXPECT_EQ(w.shows()[0], UI_RESTORE);
      EXPECT_EQ(w.shows()[1], std::string(c.next) == "AdHoc_WaitingState" ? ENTER_WAIT_FOR_SUPPORTER_EVENT
                                                                             : ENTER_INQUIRY_EVENT);
      EXPECT_FALSE(w.state()->holdsTray()) << "released on exit";
    });
  }
}

TEST(AdHoc_StartScreenState, NothingForAnotherUserAndALogLineWhenNoConditionHolds)
{
  inGermanProgram([] {
    StartWorld w;
    w.joins(SmartPtr<dm::User>(new dm::ConsoleUser));
    w.model->unclaimed = true;
    w.m.post(DONE_EVENT);
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.shows(), std::vector<int>{UI_RESTORE});

    norvale::testing::LogCapture log;
    w.model->unclaimed = false;
    w.joins(SmartPtr<dm::User>(w.user.get()));
    w.membership->notifyChange();
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(log.linesWith("Mustn't happen!!").size(), 1u);
  });
}

TEST(AdHoc_StartScreenState, AMembershipTheReadModelDeniesMakesNoRoundTrip)
{
  inGermanProgram([] {
    StartWorld w;
    // The link says the user takes part; the read model no longer names the
    // user as its client (the customer left or was removed).
    w.model->unclaimed = true;
    w.model->client.reset();
    w.joins(SmartPtr<dm::User>(w.user.get()));
    w.m.post(DONE_EVENT);
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.m.probe.count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 0);
    EXPECT_LE(w.state()->stateEntered(), 2u) << "at most one round";
  });
}

TEST(AdHoc_StartScreenState, OverTheRealInquiryACustomerWhoLeftMakesAtMostOneRound)
{
  inGermanProgram([] {
    StartWorld w;
    SmartPtr<dm::Inquiry> inquiry(new dm::Inquiry);
    inquiry->setIdentity("Inquiry~i1");
    SmartPtr<dm::LoggedOnUser> customer(new dm::LoggedOnUser);
    customer->setIdentity("LoggedOnUser~kunde");
    customer->setObjAddr("home-a/LoggedOnUser~kunde");
    const SmartPtr<dm::ClientInInquiryDescription> entry =
        dm::ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(customer.get()));
    inquiry->updateUserDescription(entry);
    inquiry->updateUserIdentity(entry);
    inquiry->notifyChange();
    SmartPtr<dm::InquiryRdModelProjectionActive> model(new dm::InquiryRdModelProjectionActive);
    model->set(inquiry);
    ASSERT_TRUE(model->isClientOfInquiry(SmartPtr<dm::User>(customer.get())));
    ASSERT_TRUE(model->isUnclaimed());
    w.membership->current = ReadModel(model.get());
    w.membership->myself = SmartPtr<dm::User>(customer.get());
    w.m.post(DONE_EVENT);
    settle();
    ASSERT_EQ(w.m.current(), "AdHoc_WaitingState") << "a customer in the inquiry waits";

    // The customer leaves; the computer's link still names the inquiry.
    entry->leaveReason(dm::LeavedByUser);
    inquiry->updateUserDescription(entry);
    inquiry->notifyChange();
    ASSERT_FALSE(model->isClientOfInquiry(SmartPtr<dm::User>(customer.get())));
    settle();
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.state()->stateEntered(), 2u) << "one round, no more";
    EXPECT_EQ(w.m.probe.count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 1);
    EXPECT_EQ(w.m.probe.count(CANCEL_EVENT), 1);
    w.membership->current.reset();
  });
}

TEST(AdHoc_StartScreenState, ClosingTheWindowHidesItOtherExitsKeepIt)
{
  inGermanProgram([] {
    StartWorld w;
    w.m.post(DONE_EVENT);
    // The window is shown as the controller's restore would.
    w.mainViews.mainView()->show();
    w.m.post(SWITCH_PRODUCT_GENERATION);
    EXPECT_TRUE(w.mainViews.mainView()->isVisible()) << "kept for the next state";
    w.m.post(CANCEL_EVENT);
    w.mainViews.mainView()->show();
    w.m.post(CLOSE_VIEW_EVENT);
    EXPECT_EQ(w.m.current(), "CheckForAndInstallUpdatesState");
    EXPECT_FALSE(w.mainViews.mainView()->isVisible());
  });
}

}  // namespace
