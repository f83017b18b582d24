// The customer module's remote access state over the local computer's
// current read model: an ended case leaves once with its summary however
// often the model changes meanwhile; a lost supporter keeps the state; a
// released inquiry goes back to waiting once, whose view then replaces the
// in-session view in the same main window; the main window is minimised
// only when the inquiry's real session asks for it; a summary still
// pending when the machine quits is dropped; root rights are asked only on
// the first entry of a user-started interactive process; without a current
// inquiry the machine goes back through waiting, without views.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "support/SessionEndWorld.h"
#pragma pop_macro("emit")
#include "support/InquiryStateDoubles.h"

#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/AdHoc_WaitingState.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/WaitingView.h"

#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;

// Holds the company look-up of each summary build while the test says so,
// so that a summary can be made to arrive after the state was left; passes
// it on otherwise.
class LateCompanyRepository : public application::service::DO_Repository {
public:
  explicit LateCompanyRepository(::service::ServiceRepository* services) : DO_Repository(services, ISOLATED_SETUP) {}
  void findCompanyAccountFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                        const Success& success, const Failure& failure) override
  {
    if (holding)
      held.push_back(failure);
    else
      DO_Repository::findCompanyAccountFromCompanyAccountNameIdentity(name, success, failure);
  }
  // The held look-ups answer that the company is not found; the summaries
  // are made without it.
  void answerHeld()
  {
    std::vector<Failure> answering;
    answering.swap(held);
    for (const Failure& failure : answering)
      if (failure) failure(hx::hx_DoesNotExists);
  }
  bool holding = false;
  std::vector<Failure> held;
};

// A read model whose session is the test's.
class SessionRdModel : public ClientRdModel {
public:
  SmartPtr<dm::Session> session;
  SmartPtr<dm::Session> assignedSession() const override { return session; }
  bool hasAssignedSession() const override { return bool(session); }
};

struct AccessWorld : ClientWorld {
  explicit AccessWorld(norvale::PrivilegeOfProcess privilege = norvale::STARTED_BY_USER_AS_INTERACTIVE)
      : ClientWorld(withLateCompanies())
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
  static Options withLateCompanies()
  {
    Options options;
    options.makeFacade = [](::service::ServiceRepository* services) { return new LateCompanyRepository(services); };
    return options;
  }
  LateCompanyRepository& companies() { return dynamic_cast<LateCompanyRepository&>(*facade); }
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
  SmartPtr<SessionRdModel> model{new SessionRdModel};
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
    w.companies().holding = true;
    w.enterSession();
    w.model->finished = true;
    w.change();
    ASSERT_EQ(w.m.current(), "AdHoc_RemoteAccessState") << "the summary is still being made";
    ASSERT_FALSE(w.companies().held.empty());
    w.m.post(QUIT_EVENT);
    ASSERT_EQ(w.m.current(), "EndScreenState");

    // The summary arrives after the exit: nothing may follow it.
    w.companies().answerHeld();
    settle();
    EXPECT_EQ(w.m.probe.count(LEAVE_SESSION_EVENT), 0);
    EXPECT_TRUE(w.caught.summaries.empty());
    EXPECT_TRUE(w.m.recording("AdHoc_InquiryEndState")->entries.empty());
  });
}

TEST(AdHoc_RemoteAccessState, OnlyTheRealSessionsRuleMinimisesTheMainWindowAtEntry)
{
  struct Case {
    bool remoteAccess, minimize;
    int expected;
  };
  for (const Case& c : {Case{true, true, UI_MINIMIZE}, Case{true, false, UI_RESTORE}, Case{false, true, UI_RESTORE}}) {
    SCOPED_TRACE(std::string(c.remoteAccess ? "remote access" : "no remote access") +
                 (c.minimize ? ", minimise" : ", keep"));
    inGermanProgram([&c] {
      AccessWorld w;
      application::testing::SessionSettings settings;
      settings.minimizeClient = c.minimize;
      SmartPtr<dm::SessionImpl> session(new dm::SessionImpl());
      session->set(dm::SessionCreationHelper::create(
          SmartPtr<dm::Supporter>(), SmartPtr<dm::Taxameter>(), SmartPtr<dm::LogEventToChatService>(),
          SmartPtr<dm::Inquiry>(), application::testing::configurationOf(settings, ""), SmartPtr<dm::Chat>(),
          dm::SessionNameIdentity(), "", dm::SplashScreenUrlValue(), dm::DateTime()));
      ASSERT_EQ(session->hasToMinimizeAdHocModule(), c.minimize);
      w.model->session = SmartPtr<dm::Session>(session.get());
      w.model->remoteAccess = c.remoteAccess;
      w.enterSession();
      ASSERT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
      const int other = c.expected == UI_MINIMIZE ? UI_RESTORE : UI_MINIMIZE;
      EXPECT_EQ(w.m.probe.count(static_cast<AppEventName>(c.expected)), 1);
      EXPECT_EQ(w.m.probe.count(static_cast<AppEventName>(other)), 0);
      w.model->session.reset();
    });
  }
}

TEST(AdHoc_RemoteAccessState, BackToWaitingTheWaitingViewReplacesTheInSessionViewInTheSameWindow)
{
  inGermanProgram([] {
    AccessWorld w;
    w.enterSession();
    ASSERT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
    const boost::shared_ptr<MainView> window = w.mainViews.mainView();
    auto* area = window->findChild<QStackedWidget*>(QStringLiteral("MainStackedWidget"));
    ASSERT_NE(area, nullptr);
    QPointer<InRemoteAccessView> inSession(w.state()->inSessionView());
    ASSERT_TRUE(inSession);
    EXPECT_EQ(area->currentWidget(), inSession.data());

    // The supporter gives the inquiry up without being lost.
    w.model->assigned = false;
    w.change();
    ASSERT_EQ(w.m.current(), "AdHoc_WaitingState");
    EXPECT_EQ(w.mainViews.mainView(), window) << "the same main window";
    const auto* waiting = w.m.real<AdHoc_WaitingState>("AdHoc_WaitingState");
    ASSERT_NE(waiting->waitingView(), nullptr);
    EXPECT_EQ(area->currentWidget(), waiting->waitingView());
    EXPECT_EQ(area->count(), 1) << "the only content";
    EXPECT_FALSE(inSession) << "the in-session view is gone";
    EXPECT_EQ(w.m.probe.count(UI_RESTORE), 2) << "the window comes to the front again";

    // Taken again: the in-session view is back in the same window.
    w.model->assigned = true;
    w.change();
    ASSERT_EQ(w.m.current(), "AdHoc_RemoteAccessState");
    EXPECT_EQ(w.mainViews.mainView(), window);
    EXPECT_EQ(area->currentWidget(), w.state()->inSessionView());
    EXPECT_EQ(area->count(), 1);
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
