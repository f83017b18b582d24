// The customer module's remote access state over the local computer's
// current read model: an ended case leaves once with its summary however
// often the model changes meanwhile; a lost supporter keeps the state; a
// released inquiry goes back to waiting once; a summary still pending when
// the machine quits is dropped; root rights are asked only on the first
// entry of a user-started interactive process; without a current inquiry
// the machine goes back through waiting, without views.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "process/ExecuteServiceImpl.h"
#pragma pop_macro("emit")
#include "support/InquiryStateDoubles.h"

#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/AdHoc_WaitingState.h"
#include "presentation/UI/InRemoteAccessView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

// Records the rights requests and starts nothing; answers inside the call.
class RecordingRootRights : public ::service::ExecuteServiceImpl {
public:
  std::vector<unsigned> requests;
  void obtainRootRightsForCurrentSession(const ::service::SystemAccount&, unsigned timeOutMs,
                                         const StartResult& onResult) override
  {
    requests.push_back(timeOutMs);
    if (onResult) onResult(hx::NoError, 0);
  }
};

struct AccessWorld : ClientWorld {
  explicit AccessWorld(norvale::PrivilegeOfProcess privilege = norvale::STARTED_BY_USER_AS_INTERACTIVE)
  {
    services.registerType("ExecuteService", SmartPtr<::service::Service>(execute.get()));
    facade->instance<dm::ProductRole>()->set(privilege);
    model->client = SmartPtr<dm::User>(user.get());
    model->assigned = true;
    membership->current = ReadModel(model.get());
    computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    mainViews.createNewMainView();
    m.startIn("AdHoc_StartScreenState");
  }
  void enterSession() { m.post(InquiryEvent::create(User(user.get()), ReadModel(model.get()))); }
  void change()
  {
    model->notifyChange();
    settle();
  }
  AdHoc_RemoteAccessState* state() const { return m.real<AdHoc_RemoteAccessState>("AdHoc_RemoteAccessState"); }
  // The summary is built from the company and the meter; they answer late.
  bool left() { return within(3000, [this] { return m.current() == "AdHoc_InquiryEndState"; }); }

  SmartPtr<RecordingRootRights> execute{new RecordingRootRights};
  SmartPtr<dm::LoggedOnUser> user{new dm::LoggedOnUser};
  SmartPtr<ClientRdModel> model{new ClientRdModel};
  SmartPtr<FakeLocalComputerInquiry> membership{new FakeLocalComputerInquiry};
  MainViewHolder mainViews{*facade, bus, &commandLine};
  int trays = 0;
  TestMachine m{*facade, Edition::CustomerModule,
                {{"AdHoc_RemoteAccessState",
                  [this](AppStateMachine& machine, application::service::DO_Repository& r) {
                    return AdHoc_RemoteAccessState::createAndAddTo(
                        machine, r, mainViews.getter(), [this](QWidget*, const User&, const ReadModel&) {
                          ++trays;
                          return boost::shared_ptr<void>(new int(0));
                        });
                  }},
                 {"AdHoc_WaitingState", [this](AppStateMachine& machine, application::service::DO_Repository& r) {
                    return AdHoc_WaitingState::createAndAddTo(machine, r, mainViews.getter());
                  }}}};
  InquiryCatch caught{m.machine.eventBus()};
};

TEST(AdHoc_RemoteAccessState, AnEndedCaseLeavesOnceWithItsSummary)
{
  for (const char* how : {"finished", "erased", "no client"}) {
    SCOPED_TRACE(how);
    inGermanProgram([how] {
      AccessWorld w;
      w.enterSession();
      ASSERT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
      EXPECT_NE(w.state()->inSessionView(), nullptr);
      EXPECT_EQ(w.m.probe.count(UI_RESTORE), 1);
      const std::string reason = how;
      if (reason == "finished") w.model->finished = true;
      if (reason == "erased") w.model->erased = true;
      if (reason == "no client") w.model->client.reset();
      // Several changes while the summary is being built.
      w.model->notifyChange();
      w.model->notifyChange();
      w.model->notifyChange();
      ASSERT_TRUE(w.left()) << w.m.current();
      settle();
      EXPECT_EQ(w.m.probe.count(LEAVE_SESSION_EVENT), 1);
      ASSERT_EQ(w.caught.summaries.size(), 1u);
      EXPECT_TRUE(w.caught.summaries.front());
      EXPECT_EQ(w.state()->inSessionView(), nullptr);
      EXPECT_FALSE(w.state()->holdsTray());
    });
  }
}

TEST(AdHoc_RemoteAccessState, ALostSupporterKeepsTheStateAReleaseGoesBackToWaitingOnce)
{
  inGermanProgram([] {
    AccessWorld w;
    w.enterSession();
    w.model->assigned = false;
    w.model->lost = true;
    w.change();
    EXPECT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
    EXPECT_NE(w.state()->inSessionView(), nullptr) << "the views stay";

    w.model->lost = false;
    w.model->notifyChange();
    w.model->notifyChange();
    settle();
    EXPECT_EQ(w.m.current(), "AdHoc_WaitingState");
    EXPECT_EQ(w.m.probe.count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 1);

    // Taken again: back here, without a second request for root rights.
    w.model->assigned = true;
    w.change();
    EXPECT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
    EXPECT_EQ(w.state()->stateEntered(), 2u);
    EXPECT_EQ(w.execute->requests, std::vector<unsigned>{AdHoc_RemoteAccessState::cRootRightsTimeOutMs});
    EXPECT_EQ(w.trays, 2);
  });
}

TEST(AdHoc_RemoteAccessState, RootRightsOnlyForAUserStartedInteractiveProcess)
{
  for (auto privilege :
       {norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE}) {
    SCOPED_TRACE(static_cast<int>(privilege));
    inGermanProgram([privilege] {
      AccessWorld w(privilege);
      w.enterSession();
      EXPECT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
      EXPECT_TRUE(w.execute->requests.empty());
    });
  }
}

TEST(AdHoc_RemoteAccessState, ASummaryPendingAtQuitIsDropped)
{
  inGermanProgram([] {
    AccessWorld w;
    w.enterSession();
    // The quit is on its way when the case ends and the build starts.
    w.m.probe.post2EventBus(boost::shared_ptr<AbstractAppEvent>(new NamedEvent(QUIT_EVENT)));
    w.model->finished = true;
    w.model->notifyChange();
    settle();
    ASSERT_EQ(w.m.current(), "EndScreenState");
    // A summary that answers before the machine has left may still be
    // posted (the machine drops it); none may follow the exit.
    const int atExit = w.m.probe.count(LEAVE_SESSION_EVENT);
    within(500, [] { return false; });
    EXPECT_EQ(w.m.probe.count(LEAVE_SESSION_EVENT), atExit);
    EXPECT_TRUE(w.m.recording("AdHoc_InquiryEndState")->entries.empty());
  });
}

TEST(AdHoc_RemoteAccessState, WithoutACurrentInquiryItGoesBackToTheStartScreenThroughWaiting)
{
  inGermanProgram([] {
    AccessWorld w;
    w.membership->current.reset();
    w.enterSession();
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.m.probe.count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 1);
    EXPECT_EQ(w.m.probe.count(CANCEL_EVENT), 1);
    EXPECT_EQ(w.trays, 0) << "no views";
    EXPECT_EQ(w.m.probe.count(UI_RESTORE), 0);
  });
}

}  // namespace
