// The remote host's waiting state over the read model that was the local
// computer's current one at entry: its view in the start screen's window and
// one UI_RESTORE per entry; taken meanwhile, it enters the session during
// the entry; reserved keeps waiting; closed, erased or no longer the user's
// gives CANCEL_EVENT and the start screen; a newer current inquiry does not
// replace the held one; without a current inquiry CANCEL_EVENT and no view.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"

#include "LogCapture.h"

#include "presentation/UI/WaitingView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

struct HostWaitingWorld : RemoteHostWorld {
  using RemoteHostWorld::RemoteHostWorld;
  // On the start screen, with the computer in the inquiry.
  void onStartScreen()
  {
    rest();
    m->post(UI_RESTORE);
    ASSERT_EQ(m->current(), "RH_StartScreenState");
    membership->current = ReadModel(model.get());
  }
  // The start screen's event, carrying a read model of its own (not the
  // one the state must follow).
  void enterWaiting()
  {
    mark = m->probe.seen.size();
    m->post(WaitEvent::create(User(user.get()), ReadModel(otherModel.get())));
  }
  std::vector<int> since() const
  {
    std::vector<int> mine;
    for (std::size_t i = mark; i < m->probe.seen.size(); ++i) {
      const int type = m->probe.seen[i];
      if (type == UI_RESTORE || type == ENTER_INQUIRY_EVENT || type == CANCEL_EVENT) mine.push_back(type);
    }
    return mine;
  }
  SmartPtr<HostRdModel> otherModel{new HostRdModel};
  std::size_t mark = 0;
};

TEST(RH_WaitingState, ReservedKeepsWaitingWithItsViewInTheWindowAndOneRestore)
{
  inGermanProgram([] {
    HostWaitingWorld w;
    w.onStartScreen();
    w.model->reserved = true;
    w.enterWaiting();
    ASSERT_EQ(w.m->current(), "RH_WaitingState");
    EXPECT_EQ(w.since(), std::vector<int>{UI_RESTORE});
    ASSERT_NE(w.waiting()->waitingView(), nullptr);
    EXPECT_EQ(w.waiting()->waitingView()->window(), w.mainViews.mainView().get());
    w.change();
    w.change();
    EXPECT_EQ(w.m->current(), "RH_WaitingState");
    EXPECT_EQ(w.since(), std::vector<int>{UI_RESTORE});
  });
}

TEST(RH_WaitingState, TakenMeanwhileEntersTheSessionDuringTheEntryWithTheHeldReadModel)
{
  inGermanProgram([] {
    HostWaitingWorld w;
    w.onStartScreen();
    w.model->assigned = true;
    w.enterWaiting();
    EXPECT_EQ(w.m->current(), "RH_SupportSessionState");
    // The session state restores the window once more.
    const std::vector<int> events = w.since();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<int>(events.begin(), events.begin() + 2), (std::vector<int>{UI_RESTORE, ENTER_INQUIRY_EVENT}));
    ASSERT_EQ(w.caught->carried.size(), 1u);
    EXPECT_EQ(w.caught->carried.front().get(), w.model.get()) << "the local computer's read model";
    EXPECT_EQ(w.waiting()->waitingView(), nullptr) << "released on exit";
    EXPECT_FALSE(w.waiting()->readModel());
  });
}

TEST(RH_WaitingState, AnInquiryNoLongerTheUsersCancelsToTheStartScreen)
{
  for (const char* why : {"finished", "erased", "not a client"}) {
    SCOPED_TRACE(why);
    inGermanProgram([why] {
      HostWaitingWorld w;
      w.onStartScreen();
      w.enterWaiting();
      ASSERT_EQ(w.m->current(), "RH_WaitingState");
      const std::string reason = why;
      if (reason == "finished") w.model->finished = true;
      if (reason == "erased") w.model->erased = true;
      if (reason == "not a client") w.model->client.reset();
      w.change();
      EXPECT_EQ(w.m->current(), "RH_StartScreenState");
      EXPECT_EQ(w.m->probe.count(CANCEL_EVENT), 1);
      EXPECT_EQ(w.start()->stateEntered(), 2u) << "and it stays there";
    });
  }
}

TEST(RH_WaitingState, ANewerCurrentInquiryDoesNotReplaceTheHeldOne)
{
  inGermanProgram([] {
    HostWaitingWorld w;
    w.onStartScreen();
    w.enterWaiting();
    ASSERT_EQ(w.m->current(), "RH_WaitingState");
    SmartPtr<HostRdModel> newer(new HostRdModel);
    newer->client = SmartPtr<dm::User>(w.user.get());
    newer->assigned = true;
    w.membership->current = ReadModel(newer.get());
    newer->notifyChange();
    w.change();
    EXPECT_EQ(w.m->current(), "RH_WaitingState");
    EXPECT_EQ(w.waiting()->readModel().get(), w.model.get());
    w.model->assigned = true;
    w.change();
    EXPECT_EQ(w.m->current(), "RH_SupportSessionState");
    ASSERT_EQ(w.caught->carried.size(), 1u);
    EXPECT_EQ(w.caught->carried.front().get(), w.model.get());
  });
}

TEST(RH_WaitingState, WithoutACurrentInquiryItCancelsAndMakesNoView)
{
  inGermanProgram([] {
    HostWaitingWorld w;
    w.onStartScreen();
    w.membership->current.reset();
    w.enterWaiting();
    EXPECT_EQ(w.m->current(), "RH_StartScreenState");
    EXPECT_EQ(w.waiting()->stateEntered(), 1u);
    EXPECT_EQ(w.since().front(), CANCEL_EVENT);
    EXPECT_EQ(w.since().size(), 2u) << "the cancel and the start screen's restore";
    EXPECT_EQ(w.waiting()->waitingView(), nullptr);
  });
}

TEST(RH_WaitingState, WithoutAGetterItSaysSoAndStillFollowsTheInquiry)
{
  inGermanProgram([] {
    norvale::testing::LogCapture log;
    RemoteHostWorld::Makers given;
    given.getter = false;
    HostWaitingWorld w(given);
    EXPECT_EQ(log.linesWith("RH_WaitingState was made without a main-window getter").size(), 1u);
    w.rest();
    w.membership->current = ReadModel(w.model.get());
    w.m->post(UI_RESTORE);
    w.enterWaiting();
    ASSERT_EQ(w.m->current(), "RH_WaitingState");
    w.model->assigned = true;
    w.change();
    EXPECT_EQ(w.m->current(), "RH_SupportSessionState");
  });
}

}  // namespace
