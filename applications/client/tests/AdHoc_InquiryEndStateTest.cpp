// The customer module's end of a support case: the summary is kept as
// unconfirmed and shown in a window of its own while the machine returns to
// the start screen; closing the window confirms it and, on the start
// screen only, leads to the leave decision; a summary not to be shown is
// neither kept nor shown.
#include "support/SummaryWindowsWorld.h"

#pragma push_macro("emit")
#undef emit
#include "process/Autostart.h"
#pragma pop_macro("emit")

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace client::testing;
using namespace application;

using LeaveSessionEvent = AppEvent<LEAVE_SESSION_EVENT, SmartPtr<dm::InquiryAbstractValue>>;

struct EndWorld : SummaryWindowsWorld {
  EndWorld() { startIn("AdHoc_RemoteAccessState"); }
  // A case ends with the summary; the machine is back on the start screen.
  void caseEnds(const SmartPtr<dm::InquiryAbstractValue>& summary)
  {
    if (machine->current() != "AdHoc_RemoteAccessState") {
      machine->post(ENTER_INQUIRY_EVENT);
      ASSERT_EQ(machine->current(), "AdHoc_RemoteAccessState");
    }
    machine->post(LeaveSessionEvent::create(summary));
    EXPECT_EQ(machine->current(), "AdHoc_StartScreenState");
  }
  void closeWindow(std::size_t index)
  {
    ASSERT_GT(windows().size(), index);
    windows()[index]->close();
    settle();
  }
};

TEST(AdHoc_InquiryEndState, AShownSummaryIsKeptUntilItsWindowClosesOnTheStartScreen)
{
  inGermanProgram([] {
    EndWorld w;
    w.caseEnds(fullSummary());
    ASSERT_EQ(w.keeper->abtracts().size(), 1u);
    EXPECT_FALSE(w.keeper->abtracts().front().empty());
    EXPECT_TRUE(w.keeper->find(w.keeper->abtracts().front()));
    EXPECT_TRUE(::service::Autostart::isOnceEnabled()) << "the one-time start is armed";
    ASSERT_EQ(w.windows().size(), 1u);
    EXPECT_TRUE(w.windows().front()->isVisible());
    EXPECT_EQ(w.machine->probe.count(DONE_EVENT), 1);
    EXPECT_EQ(w.machine->probe.count(QUIT_IF_START_SCREEN_EVENT), 0);

    w.closeWindow(0);
    EXPECT_TRUE(w.keeper->abtracts().empty());
    EXPECT_FALSE(::service::Autostart::isOnceEnabled()) << "disarmed with the last summary";
    EXPECT_TRUE(w.config->hasGeometry("ClientMainView"));
    EXPECT_TRUE(w.windows().empty());
    EXPECT_EQ(w.machine->current(), "decideToLeaveApplication");
  });
}

TEST(AdHoc_InquiryEndState, ASummaryNotToBeShownGivesNoWindowAndNothingKept)
{
  inGermanProgram([] {
    EndWorld w;
    SmartPtr<dm::InquiryAbstractValue> untalked(new dm::InquiryAbstractValue());
    untalked->reasonOfCreation = dm::SessionForRemoteHostAccess;
    w.caseEnds(untalked);
    EXPECT_TRUE(w.keeper->abtracts().empty());
    EXPECT_TRUE(w.windows().empty());
    settle();
    EXPECT_EQ(w.machine->probe.count(QUIT_IF_START_SCREEN_EVENT), 0);
    EXPECT_EQ(w.machine->current(), "AdHoc_StartScreenState");
  });
}

TEST(AdHoc_InquiryEndState, ClosedLaterInAnotherStateItConfirmsAndTheMachineStays)
{
  inGermanProgram([] {
    EndWorld w;
    w.caseEnds(fullSummary());
    w.machine->post(ENTER_WAIT_FOR_SUPPORTER_EVENT);
    ASSERT_EQ(w.machine->current(), "AdHoc_WaitingState");
    w.closeWindow(0);
    EXPECT_TRUE(w.keeper->abtracts().empty());
    EXPECT_EQ(w.machine->probe.count(QUIT_IF_START_SCREEN_EVENT), 1);
    EXPECT_EQ(w.machine->current(), "AdHoc_WaitingState") << "dropped outside the start screen";
    EXPECT_TRUE(w.machine->recording("decideToLeaveApplication")->entries.empty());
  });
}

TEST(AdHoc_InquiryEndState, TwoCasesTwoWindowsEachConfirmingItsOwn)
{
  inGermanProgram([] {
    EndWorld w;
    w.caseEnds(fullSummary());
    const std::deque<dm::UUID> first = w.keeper->abtracts();
    ASSERT_EQ(first.size(), 1u);
    w.caseEnds(fullSummary());
    std::deque<dm::UUID> both = w.keeper->abtracts();
    ASSERT_EQ(both.size(), 2u);
    ASSERT_EQ(w.windows().size(), 2u);
    w.closeWindow(1);
    EXPECT_EQ(w.keeper->abtracts(), first) << "the second window confirms the second case";
    ASSERT_EQ(w.windows().size(), 1u);
    w.machine->post(DECISION_NO);  // stays, back on the start screen
    ASSERT_EQ(w.machine->current(), "AdHoc_StartScreenState");
    w.closeWindow(0);
    EXPECT_TRUE(w.keeper->abtracts().empty());
  });
}

TEST(AdHoc_InquiryEndState, AtQuitTheOpenWindowsCloseWithoutConfirming)
{
  inGermanProgram([] {
    EndWorld w;
    w.caseEnds(fullSummary());
    w.caseEnds(fullSummary());
    ASSERT_EQ(w.windows().size(), 2u);
    SummaryWindows::of(w.machine->machine).closeAll();
    settle();
    EXPECT_TRUE(w.windows().empty());
    EXPECT_EQ(w.keeper->abtracts().size(), 2u);
    EXPECT_TRUE(w.config->hasGeometry("ClientMainView"));
    EXPECT_EQ(w.machine->probe.count(QUIT_IF_START_SCREEN_EVENT), 0);
    EXPECT_EQ(w.machine->current(), "AdHoc_StartScreenState");
  });
}

}  // namespace
