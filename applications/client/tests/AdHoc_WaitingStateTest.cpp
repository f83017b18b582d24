// The customer module's waiting state over the local computer's current
// read model: assigned at entry gives the views, UI_RESTORE and then
// ENTER_INQUIRY_EVENT with the state's own read model; an inquiry that is
// no longer the customer's open one gives CANCEL_EVENT only; reserved keeps
// waiting until a change; the customer's withdrawal clicked in the waiting
// view ends the wait through the same watch; a state made without a
// main-window getter says so and does not throw.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#pragma pop_macro("emit")
#include "support/InquiryStateDoubles.h"

#include "LogCapture.h"

#include "applet/AdHoc_WaitingState.h"
#include "presentation/UI/WaitingView.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;


struct WaitWorld : ClientWorld {
  explicit WaitWorld(bool withGetter = true) : withGetter(withGetter)
  {
    model->client = SmartPtr<dm::User>(user.get());
    membership->current = ReadModel(model.get());
    computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    mainViews.createNewMainView();
    m.startIn("AdHoc_StartScreenState");
  }
  // The start screen sends the machine to waiting with a read model of its
  // own (not the one the state must use).
  void enterWaiting()
  {
    m.post(WaitEvent::create(User(user.get()), ReadModel(otherModel.get())));
  }
  AdHoc_WaitingState* state() const { return m.real<AdHoc_WaitingState>("AdHoc_WaitingState"); }
  std::vector<int> machineEvents() const
  {
    std::vector<int> mine;
    for (int type : m.probe.seen)
      if (type == UI_RESTORE || type == ENTER_INQUIRY_EVENT || type == CANCEL_EVENT) mine.push_back(type);
    return mine;
  }

  bool withGetter;
  SmartPtr<dm::LoggedOnUser> user{new dm::LoggedOnUser};
  SmartPtr<ClientRdModel> model{new ClientRdModel};
  SmartPtr<ClientRdModel> otherModel{new ClientRdModel};
  SmartPtr<FakeLocalComputerInquiry> membership{new FakeLocalComputerInquiry};
  MainViewHolder mainViews{*facade, bus, &commandLine};
  std::vector<QWidget*> trayViews;
  TestMachine m{*facade, Edition::CustomerModule,
                {{"AdHoc_WaitingState", [this](AppStateMachine& machine, application::service::DO_Repository& r) {
                    return AdHoc_WaitingState::createAndAddTo(
                        machine, r, this->withGetter ? mainViews.getter() : AdHoc_WaitingState::MainViewGetter(),
                        [this](QWidget* view, const User&, const ReadModel&) {
                          trayViews.push_back(view);
                          return boost::shared_ptr<void>(new int(0));
                        });
                  }}}};
  InquiryCatch caught{m.machine.eventBus()};
};

TEST(AdHoc_WaitingState, AssignedAtEntryShowsTheViewsRestoresThenEntersTheInquiryWithItsOwnReadModel)
{
  inGermanProgram([] {
    WaitWorld w;
    w.model->assigned = true;
    w.enterWaiting();
    EXPECT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
    EXPECT_EQ(w.machineEvents(), (std::vector<int>{UI_RESTORE, ENTER_INQUIRY_EVENT}));
    ASSERT_EQ(w.caught.carried.size(), 1u);
    EXPECT_EQ(w.caught.carried.front().get(), w.model.get()) << "the local computer's read model";
    ASSERT_EQ(w.trayViews.size(), 1u);
    EXPECT_NE(w.trayViews.front(), nullptr) << "the tray over the waiting view";
    EXPECT_EQ(w.state()->waitingView(), nullptr) << "released on exit";
    EXPECT_FALSE(w.state()->holdsTray());
  });
}

TEST(AdHoc_WaitingState, AnInquiryNoLongerTheCustomersGivesCancelOnly)
{
  for (const char* why : {"finished", "erased", "not a client", "no current inquiry", "no user"}) {
    SCOPED_TRACE(why);
    inGermanProgram([why] {
      WaitWorld w;
      w.model->assigned = true;
      const std::string reason = why;
      if (reason == "finished") w.model->finished = true;
      if (reason == "erased") w.model->erased = true;
      if (reason == "not a client") w.model->client.reset();
      if (reason == "no current inquiry") w.membership->current.reset();
      if (reason == "no user")
        w.m.post(WaitEvent::create(User(), ReadModel(w.model.get())));
      else
        w.enterWaiting();
      EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
      EXPECT_EQ(w.machineEvents(), std::vector<int>{CANCEL_EVENT});
      EXPECT_TRUE(w.trayViews.empty());
      EXPECT_EQ(w.state()->stateEntered(), 1u);
    });
  }
}

TEST(AdHoc_WaitingState, ReservedKeepsWaitingUntilAssignedOrEnded)
{
  inGermanProgram([] {
    WaitWorld w;
    w.enterWaiting();
    EXPECT_EQ(w.m.current(), "AdHoc_WaitingState");
    EXPECT_EQ(w.machineEvents(), std::vector<int>{UI_RESTORE});
    ASSERT_NE(w.state()->waitingView(), nullptr);
    EXPECT_TRUE(w.state()->holdsTray());
    w.model->notifyChange();
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_WaitingState") << "reserved, not taken";

    w.model->assigned = true;
    w.model->notifyChange();
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_RemoteAccessState");

    // Back again, and this time the customer leaves the inquiry.
    w.model->assigned = false;
    w.m.post(WaitEvent::create(User(w.user.get()), ReadModel(w.model.get())));
    ASSERT_EQ(w.m.current(), "AdHoc_WaitingState");
    w.model->client.reset();
    w.model->notifyChange();
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.trayViews.size(), 2u) << "a new tray each visit";
  });
}

// The inquiry the customer withdraws from: the leave ends the membership
// and the read model announces the change, as the live one does.
class WithdrawnInquiry : public FakeInquiry {
public:
  ClientRdModel* model = nullptr;
  void leaveByClientItself(const SmartPtr<dm::User>& user, const Done& success, const Failure& failure) override
  {
    FakeInquiry::leaveByClientItself(user, success, failure);
    if (!model) return;
    model->client.reset();
    model->notifyChange();
  }
};

TEST(AdHoc_WaitingState, TheWithdrawalClickedInTheWaitingViewReturnsToTheStartScreen)
{
  inGermanProgram([] {
    WaitWorld w;
    SmartPtr<WithdrawnInquiry> inquiry(new WithdrawnInquiry);
    inquiry->model = w.model.get();
    w.model->live = SmartPtr<dm::Inquiry>(inquiry.get());
    w.m.post(WaitEvent::create(User(w.user.get()), ReadModel(w.model.get())));
    ASSERT_EQ(w.m.current(), "AdHoc_WaitingState");
    w.mainViews.mainView()->show();
    settle();
    ASSERT_NE(w.state()->waitingView(), nullptr);
    auto* abort = w.state()->waitingView()->findChild<QPushButton*>(QStringLiteral("pushButtonAbortSupportRequest"));
    ASSERT_NE(abort, nullptr);

    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_TRUE(click(theDialog(), QStringLiteral("Nein")));
    letRun();
    settle();
    EXPECT_TRUE(inquiry->calls.empty());
    EXPECT_EQ(w.m.current(), "AdHoc_WaitingState") << "no withdrawal, no move";

    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_TRUE(click(theDialog(), QStringLiteral("Ja")));
    letRun();
    settle();
    EXPECT_EQ(inquiry->calls.size(), 1u);
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.machineEvents(), (std::vector<int>{UI_RESTORE, CANCEL_EVENT}));
    EXPECT_EQ(w.state()->waitingView(), nullptr);
    w.model->live.reset();
  });
}

TEST(AdHoc_WaitingState, WithoutAMainWindowGetterItSaysSoAndStillFollowsTheInquiry)
{
  inGermanProgram([] {
    norvale::testing::LogCapture log;
    WaitWorld w(false);
    EXPECT_EQ(log.linesWith("without a main-window getter").size(), 1u);
    w.model->assigned = true;
    w.enterWaiting();
    EXPECT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
  });
}

}  // namespace
