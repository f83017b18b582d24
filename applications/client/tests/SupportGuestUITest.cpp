// The client's UI controller: the edition its privilege selects, with all
// eighteen states in order; the first decision (another instance holds the
// right: no remote interface, no screen, hx_Quit; otherwise both methods
// registered and on to the start screen), without re-entering the machine
// during its waits; restoring on request and on activation; the main
// window's life; the two leave decisions and the end of the log-on
// session; summary windows open at quit closed before the model goes and
// kept unconfirmed.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "process/Autostart.h"
#pragma pop_macro("emit")
#include "support/ControllerWorld.h"
#include "support/EditionTables.h"
#include "support/IpcPeers.h"

#include "process/LockHolder.h"
#include "support/InquiryStateDoubles.h"

#include "UrlCapture.h"

#include "applet/unix/WorkspaceWatcherWrapper.h"
#include "presentation/UI/MainView.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtStateMachine/QFinalState>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;
using ::service::testing::LockHolder;

using ConnectTo = AppEvent<CONNECT_TO_EVENT, std::string>;

// The names of the machine's states in the order of their creation (the
// final state's as the tables name it).
std::vector<std::string> stateNames(AppStateMachine& machine)
{
  std::vector<std::string> names;
  for (QAbstractState* state : machine.findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly))
    names.push_back(state->objectName().toStdString());
  return names;
}

// The target of the state's transition on N; empty without one.
template <AppEventName N>
std::string targetOn(SupportGuestUI& ui, const std::string& from)
{
  auto* source = dynamic_cast<QState*>(ui.state(from));
  if (!source) return "<no state " + from + ">";
  for (QAbstractTransition* transition : source->transitions())
    if (dynamic_cast<AppTransition<N>*>(transition))
      return transition->targetState() ? transition->targetState()->objectName().toStdString() : "<none>";
  return std::string();
}

// Every transition of the controller's machine: source, event, target;
// sorted.
std::vector<ExpectedRow> transitionsOf(SupportGuestUI& ui)
{
  std::vector<ExpectedRow> rows;
  for (QState* state : ui.machine().findChildren<QState*>(QString(), Qt::FindDirectChildrenOnly))
    for (QAbstractTransition* transition : state->transitions())
      rows.emplace_back(state->objectName().toStdString(), eventOfTransition(transition),
                        transition->targetState() ? transition->targetState()->objectName().toStdString() : "");
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<ExpectedRow> sorted(std::vector<ExpectedRow> rows)
{
  std::sort(rows.begin(), rows.end());
  return rows;
}

int transitionCount(SupportGuestUI& ui)
{
  int count = 0;
  for (QState* state : ui.machine().findChildren<QState*>(QString(), Qt::FindDirectChildrenOnly))
    count += state->transitions().size();
  return count;
}

// The texts carried by the CONNECT_TO_EVENTs that reached the bus.
class ConnectCatch : public EventBusEndpoint {
public:
  explicit ConnectCatch(EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~ConnectCatch() override { disconnect_all(); }
  void onEventBus(const boost::shared_ptr<QEvent>& event) override
  {
    if (const auto* connect = dynamic_cast<const ConnectTo*>(event.get())) ids.push_back(connect->value1);
  }
  std::vector<std::string> ids;
};

// The lock file by which an instance of the tests' program of `privilege`
// in the tests' log-in session holds its right to run.
std::string runningLockOf(norvale::PrivilegeOfProcess privilege)
{
  return ::service::sessionMutexPath(TestLogInSession::cSession, ControllerWorld::cInstanceName, privilege);
}

std::vector<std::string>* recordEntries(AppStateMachine& machine);

TEST(SupportGuestUI, EachPrivilegeBuildsItsEditionWithAllEighteenStatesInOrder)
{
  const std::vector<std::string> order = {"CheckServerChangeState",
                                          "AdHoc_StartScreenState",
                                          "ShowNotConfirmedInquiryAbstractsState",
                                          "AdHoc_RemoteAccessState",
                                          "AdHoc_InquiryEndState",
                                          "RH_StartScreenState",
                                          "RH_SupportSessionState",
                                          "RH_InquiryEndState",
                                          "EndScreenState",
                                          "RH_AwaitSessionState",
                                          "SwitchProductVersionState",
                                          "AdHoc_WaitingState",
                                          "RH_WaitingState",
                                          "findInitialUI_State",
                                          "CheckForAndInstallUpdatesState",
                                          "decideToLeaveApplication",
                                          "stop_ZUD_Service",
                                          "final"};
  for (int p = norvale::STARTED_AS_SERVICE; p <= norvale::UNDEFINED_PRIVILEGE_MODE; ++p) {
    const auto privilege = static_cast<norvale::PrivilegeOfProcess>(p);
    SCOPED_TRACE(p);
    inGermanProgram([privilege, &order] {
      ControllerWorld w(privilege);
      w.make();
      SupportGuestUI& ui = *w.controller;
      const bool remoteHost = privilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE ||
                              privilege == norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
      EXPECT_EQ(ui.isRemoteHost(), remoteHost);
      EXPECT_EQ(stateNames(ui.machine()), order);
      EXPECT_EQ(ui.machine().initialState(), ui.state("findInitialUI_State"));
      EXPECT_NE(dynamic_cast<QFinalState*>(ui.state("final")), nullptr);
      EXPECT_EQ(targetOn<DECISION_NO>(ui, "findInitialUI_State"),
                remoteHost ? "ShowNotConfirmedInquiryAbstractsState" : "CheckServerChangeState");
      EXPECT_EQ(targetOn<DONE_EVENT>(ui, "ShowNotConfirmedInquiryAbstractsState"),
                remoteHost ? "RH_AwaitSessionState" : "AdHoc_StartScreenState");
      EXPECT_EQ(transitionCount(ui), remoteHost ? 25 : 32);
      EXPECT_EQ(transitionsOf(ui), sorted(remoteHost ? expectedRemoteHostRows() : expectedCustomerModuleRows()));
      EXPECT_FALSE(ui.machine().isRunning()) << "it runs only once started";
      EXPECT_TRUE(w.source.watched()) << "the activation watcher observes from the construction on";
    });
  }
}

TEST(SupportGuestUI, WithAnotherInstanceHoldingTheRightItHandsOverShowsNothingAndQuits)
{
  inGermanProgram([] {
    ControllerWorld w;
    // The running instance of the same session and privilege: another
    // process holding the lock; this one's start template is refused.
    const LockHolder running(runningLockOf(norvale::STARTED_BY_USER_AS_INTERACTIVE));
    ASSERT_TRUE(running.holds());
    EXPECT_NE(w.guard->tryEnforceMyRightToLife(ControllerWorld::Guard::OnRightLost()), hx::NoError);
    w.make();
    const std::unique_ptr<std::vector<std::string>> entered(recordEntries(w.controller->machine()));
    // While the hand-over waits for the running instance's link, events run
    // and the machine stays in its first decision.
    std::vector<std::string> duringTheWait;
    QTimer::singleShot(200, [&] {
      duringTheWait.push_back(w.current());
      w.seen->post(UI_RESTORE);
    });
    const auto began = std::chrono::steady_clock::now();
    w.controller->start();
    EXPECT_EQ(ControllerWorld::loopResult(), hx::hx_Quit);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(SupportGuestUI::cConnectWaitMs))
        << "the link to the running instance was waited for";
    EXPECT_EQ(duringTheWait, std::vector<std::string>{"findInitialUI_State"});
    // The decision was entered once, and its answer, given after the wait,
    // took the machine to its end.
    EXPECT_EQ(*entered, (std::vector<std::string>{"findInitialUI_State", "final"}));
    EXPECT_FALSE(w.controller->machine().isRunning());
    EXPECT_EQ(w.controller->mainView(), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << "no screen";
    EXPECT_EQ(w.callOwnReceiver(SupportGuestUI::cRestoreUI, "[]"),
              "error " + std::to_string(static_cast<int>(hx::sl_UnknownMethod)))
        << "no remote interface";
  });
}

TEST(SupportGuestUI, TheSecondStartHandsItsIdToTheRunningInstanceThenQuitsWithoutAScreen)
{
  inGermanProgram([] {
    // The running customer module: its lock held by another process, its
    // interface published by the IPC test program.
    const std::unique_ptr<IpcPeer> peer = ipcServerPeer(norvale::STARTED_BY_USER_AS_INTERACTIVE);
    ControllerWorld w;
    const LockHolder running(runningLockOf(norvale::STARTED_BY_USER_AS_INTERACTIVE));
    ASSERT_TRUE(running.holds());
    EXPECT_NE(w.guard->tryEnforceMyRightToLife(ControllerWorld::Guard::OnRightLost()), hx::NoError);
    w.config->setDefaultConnectId("12345678");
    w.make();
    const std::unique_ptr<std::vector<std::string>> entered(recordEntries(w.controller->machine()));
    const auto began = std::chrono::steady_clock::now();
    w.controller->start();
    EXPECT_EQ(ControllerWorld::loopResult(), hx::hx_Quit);
    EXPECT_LT(std::chrono::steady_clock::now() - began,
              std::chrono::milliseconds(SupportGuestUI::cConnectWaitMs + SupportGuestUI::cAnswerWaitMs))
        << "the quick peer's two answers ended the wait";
    EXPECT_EQ(callLog(*peer), (std::vector<std::string>{"call SupportGuestUI::enterConnectID [\"12345678\"]",
                                                         "call SupportGuestUI::restoreUI [\"12345678\"]"}));
    EXPECT_EQ(*entered, (std::vector<std::string>{"findInitialUI_State", "final"}));
    EXPECT_EQ(w.controller->mainView(), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << "no screen";
    EXPECT_EQ(w.callOwnReceiver(SupportGuestUI::cEnterConnectID, "[\"1\"]"),
              "error " + std::to_string(static_cast<int>(hx::sl_UnknownMethod)))
        << "no remote interface";
  });
}

TEST(SupportGuestUI, HoldingTheRightItRegistersBothMethodsAndGoesOnToTheStartScreen)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.takeTheRight();
    ASSERT_TRUE(w.startUntil("AdHoc_StartScreenState")) << w.current();
    EXPECT_EQ(w.seen->count(DONE_EVENT), 2) << "server change, then the summaries";
    ASSERT_NE(w.controller->mainView(), nullptr);
    // The start view presets the stored ID by an event of its own first.
    settle();
    ConnectCatch ids(w.controller->machine().eventBus());
    EXPECT_EQ(w.callOwnReceiver(SupportGuestUI::cEnterConnectID, "[\"12345678\"]"), "[]");
    EXPECT_EQ(ids.ids, std::vector<std::string>{"12345678"});
    const int restores = w.seen->count(UI_RESTORE);
    // The caller sends the connect ID along; it is not read.
    EXPECT_EQ(w.callOwnReceiver(SupportGuestUI::cRestoreUI, "[\"12345678\"]"), "[]");
    EXPECT_EQ(w.seen->count(UI_RESTORE), restores + 1);
    EXPECT_EQ(w.current(), "AdHoc_StartScreenState");
  });
}

TEST(SupportGuestUI, RestoreUiPostsAtOnceAndAnswersOnlyWithAFunction)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.make();
    std::vector<std::string> answers;
    int errors = 0;
    w.controller->restoreUI([&](const std::string& text) { answers.push_back(text); },
                            [&](hx::ErrorID) { ++errors; });
    EXPECT_EQ(w.seen->count(UI_RESTORE), 1) << "emitted on the bus within the call";
    EXPECT_EQ(w.controller->machine().eventBus().findAllOf(UI_RESTORE).size(), 1u) << "and in its history";
    EXPECT_EQ(answers, std::vector<std::string>{"[]"});
    w.controller->restoreUI(SupportGuestUI::ResultText(), SupportGuestUI::ErrorCallback());
    settle();
    EXPECT_EQ(w.seen->count(UI_RESTORE), 2);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(errors, 0);
  });
}

TEST(SupportGuestUI, ActivationRestoresOnlyWhileNoWindowOfTheProgramIsActive)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.make();
    EXPECT_EQ(w.source.watches, 1);
    w.source.fire();
    EXPECT_EQ(w.seen->count(UI_RESTORE), 1);
    w.source.fire();
    EXPECT_EQ(w.seen->count(UI_RESTORE), 2) << "once per activation";
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    w.source.fire();
    EXPECT_EQ(w.seen->count(UI_RESTORE), 2) << "a window is active";
    window.hide();
    QApplication::setActiveWindow(nullptr);
    w.dropController();
    EXPECT_FALSE(w.source.watched()) << "the watcher goes with the controller";
    EXPECT_EQ(gWorkspaceWatcherWrapper, nullptr);
  });
}

TEST(SupportGuestUI, ThePlatformsActivationIsQtsApplicationStateTurningActive)
{
  inGermanProgram([] {
    ControllerWorld w;
    // The platform's own source, not the test's.
    activationSource().replace(nullptr);
    w.make();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(w.seen->count(UI_RESTORE), 0) << "another program became active";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(w.seen->count(UI_RESTORE), 1);
    w.dropController();
    // The observation ended with the watcher.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  });
}

TEST(SupportGuestUI, TheMainViewIsEmptyUntilMadeAndAfterDestroyedAndLivesWhileHeld)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.make();
    EXPECT_EQ(w.controller->mainView(), nullptr);
    w.controller->createNewMainView();
    boost::shared_ptr<MainView> held = w.controller->mainView();
    ASSERT_NE(held, nullptr);
    const boost::weak_ptr<MainView> first = held;
    w.controller->createNewMainView();
    EXPECT_NE(w.controller->mainView(), held) << "a new one in place of the held one";
    EXPECT_FALSE(first.expired()) << "the holder keeps the old one";
    w.controller->destroyMainView();
    EXPECT_EQ(w.controller->mainView(), nullptr);
    held.reset();
    EXPECT_TRUE(first.expired());
  });
}

TEST(SupportGuestUI, TheLeaveDecisionStaysWithTheStartAtEveryLogInAndEndsWithout)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.make();
    const QString agent = QString::fromStdString(::service::Autostart::alwaysAgentFile());
    for (bool always : {true, false}) {
      SCOPED_TRACE(always);
      if (always) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(agent).path()));
        QFile file(agent);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      } else {
        ASSERT_TRUE(QFile::remove(agent));
      }
      std::vector<int> answers;
      w.controller->decideToLeaveApplication(
          [&](const boost::shared_ptr<AbstractAppEvent>& answer) { answers.push_back(answer->type()); });
      EXPECT_EQ(answers, std::vector<int>{always ? DECISION_NO : DECISION_YES}) << "answered before it returned";
    }
  });
}

// The program's execute service, noting in `order` what it reports for
// stopObtainRootRights before the caller's callbacks run.
class SupportGuestUI_ReportingExecute : public ::service::ExecuteServiceImpl {
public:
  explicit SupportGuestUI_ReportingExecute(std::vector<std::string>& order) : mOrder(order) {}
  void stopObtainRootRights(const Done& done, const Error& error) override
  {
    std::vector<std::string>& order = mOrder;
    ::service::ExecuteServiceImpl::stopObtainRootRights(
        [&order, done] {
          order.push_back("service: done");
          if (done) done();
        },
        [&order, error](hx::ErrorID code) {
          order.push_back("service: error " + std::to_string(static_cast<int>(code)));
          if (error) error(code);
        });
  }

private:
  std::vector<std::string>& mOrder;
};

TEST(SupportGuestUI, TheServiceStopAnswersDoneOnceAfterTheServiceReported)
{
  inGermanProgram([] {
    ControllerWorld w;
    std::vector<std::string> order;
    w.services.registerType("ExecuteService",
                            SmartPtr<::service::Service>(new SupportGuestUI_ReportingExecute(order)));
    w.make();
    std::vector<int> answers;
    w.controller->stop_ZUD_Service([&](const boost::shared_ptr<AbstractAppEvent>& answer) {
      answers.push_back(answer->type());
      order.push_back("answer " + std::to_string(answer->type()));
    });
    EXPECT_TRUE(answers.empty()) << "the service reports later, on this thread";
    settle();
    EXPECT_EQ(answers, std::vector<int>{DONE_EVENT});
    settle();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "service: error " + std::to_string(static_cast<int>(hx::tirem_NotImplemented)),
                         "answer " + std::to_string(DONE_EVENT)}));
  });
}

TEST(SupportGuestUI, TheEndOfTheLogOnSessionEndsTheMachineFromTheStartScreen)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.takeTheRight();
    ASSERT_TRUE(w.startUntil("AdHoc_StartScreenState")) << w.current();
    hx::TiremApplicationBase::mTiremApplicationBase.load()->getLeaveSessionEvent()();
    EXPECT_EQ(ControllerWorld::loopResult(), hx::hx_Quit);
    EXPECT_FALSE(w.controller->machine().isRunning());
    EXPECT_EQ(w.seen->count(LOST_RIGHT_TO_LIFE), 1);
  });
}

// The deployment's hosts for the server-change question, restored afterwards.
struct KnownServers {
  KnownServers() : saved(dm::Configuration_w_Qt::serverHosts())
  {
    dm::Configuration_w_Qt::setServerHosts({{"main-a.test", "main-b.test", "main-c.test"}, "second.test"});
  }
  ~KnownServers() { dm::Configuration_w_Qt::setServerHosts(saved); }
  dm::Configuration_w_Qt::ServerHosts saved;
};

TEST(SupportGuestUI, TheEndOfTheLogOnSessionChangesNothingWhileTheServerChangeQuestionIsOpen)
{
  inGermanProgram([] {
    KnownServers hosts;
    ClientWorld::Options stored;
    stored.server = "https://main-a.test:443";
    ControllerWorld w(norvale::STARTED_BY_USER_AS_INTERACTIVE, stored, {"client", "--gateway", "own.example"});
    w.takeTheRight();
    ASSERT_TRUE(w.startUntil("CheckServerChangeState")) << w.current();
    ASSERT_TRUE(within(2000, [] { return openWindow<QDialog>() != nullptr; })) << "the question is open";
    hx::TiremApplicationBase::mTiremApplicationBase.load()->getLeaveSessionEvent()();
    settle();
    EXPECT_EQ(w.seen->count(LOST_RIGHT_TO_LIFE), 1);
    EXPECT_EQ(w.current(), "CheckServerChangeState");
    EXPECT_TRUE(w.controller->machine().isRunning());
    EXPECT_NE(openWindow<QDialog>(), nullptr);
  });
}

TEST(SupportGuestUI, SummaryWindowsOpenAtQuitCloseBeforeTheModelGoesAndStayUnconfirmed)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.keeper->add(fullSummary());
    w.keeper->add(fullSummary());
    w.takeTheRight();
    ASSERT_TRUE(w.startUntil("AdHoc_StartScreenState")) << w.current();
    ASSERT_EQ(w.summaryWindows().size(), 2u);
    std::vector<QPointer<SingleEndView>> windows;
    for (SingleEndView* window : w.summaryWindows()) windows.emplace_back(window);
    EXPECT_FALSE(w.config->hasGeometry("ClientSingleEndView"));
    w.dropController();
    // The model is still there; the windows are not.
    for (const QPointer<SingleEndView>& window : windows) EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(w.config->hasGeometry("ClientSingleEndView")) << "their geometry was saved";
    EXPECT_EQ(w.keeper->abtracts().size(), 2u) << "no close handler confirmed them";

    // The next start shows both again.
    w.make();
    w.controller->start();
    EXPECT_TRUE(within(5000, [&] { return w.summaryWindows().size() == 2u; }));
  });
}

// Starts nothing when asked for root rights; the rest is the service's own.
class NoRootRights : public ::service::ExecuteServiceImpl {
public:
  void obtainRootRightsForCurrentSession(const ::service::SystemAccount&, unsigned,
                                         const StartResult& onResult) override
  {
    if (onResult) onResult(hx::NoError, 0);
  }
};

// Notes every state the machine enters, in order.
std::vector<std::string>* recordEntries(AppStateMachine& machine)
{
  auto* entered = new std::vector<std::string>;
  for (QAbstractState* state : machine.findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly))
    QObject::connect(state, &QAbstractState::entered, &machine,
                     [entered, state] { entered->push_back(state->objectName().toStdString()); });
  return entered;
}

TEST(SupportGuestUI, TheCustomerModulesRoadFromTheStartThroughASessionToTheEnd)
{
  inGermanProgram([] {
    ControllerWorld w;
    w.services.registerType("ExecuteService", SmartPtr<::service::Service>(new NoRootRights));
    norvale::testing::UrlCapture pages;
    // The customer's own open support request, waiting for a supporter.
    SmartPtr<dm::LoggedOnUser> user(new dm::LoggedOnUser);
    SmartPtr<ClientRdModel> model(new ClientRdModel);
    SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    model->client = SmartPtr<dm::User>(user.get());
    model->unclaimed = true;
    membership->current = ReadModel(model.get());
    membership->myself = SmartPtr<dm::User>(user.get());
    w.computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    w.takeTheRight();
    w.make();
    const std::unique_ptr<std::vector<std::string>> entered(recordEntries(w.controller->machine()));
    ASSERT_TRUE(w.startUntil("AdHoc_WaitingState")) << w.current();

    // A supporter takes it: the session.
    model->unclaimed = false;
    model->assigned = true;
    model->notifyChange();
    ASSERT_TRUE(within(3000, [&] { return w.current() == "AdHoc_RemoteAccessState"; })) << w.current();

    // The case ends: its summary, and back on the start screen.
    model->finished = true;
    membership->current.reset();
    model->notifyChange();
    ASSERT_TRUE(within(5000, [&] { return w.current() == "AdHoc_StartScreenState"; })) << w.current();
    EXPECT_EQ(w.summaryWindows().size(), 1u);
    EXPECT_EQ(w.keeper->abtracts().size(), 1u);

    // The customer closes the window: the program ends.
    w.seen->post(CLOSE_VIEW_EVENT);
    EXPECT_EQ(ControllerWorld::loopResult(), hx::hx_Quit);
    EXPECT_EQ(*entered, (std::vector<std::string>{"findInitialUI_State", "CheckServerChangeState",
                                                  "ShowNotConfirmedInquiryAbstractsState", "AdHoc_StartScreenState",
                                                  "AdHoc_WaitingState", "AdHoc_RemoteAccessState",
                                                  "AdHoc_InquiryEndState", "AdHoc_StartScreenState",
                                                  "CheckForAndInstallUpdatesState", "decideToLeaveApplication",
                                                  "EndScreenState", "stop_ZUD_Service", "final"}));
  });
}

TEST(SupportGuestUI, TheRemoteHostsRoadFromTheStartThroughASessionBackToRestAndOut)
{
  inGermanProgram([] {
    ClientWorld::Options remoteHost;
    remoteHost.role = tirem::remoteHost;
    ControllerWorld w(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, remoteHost);
    w.keeper->add(fullSummary());
    // A supporter has this computer's inquiry when the machine comes to rest.
    SmartPtr<dm::LoggedOnUser> user(new dm::LoggedOnUser);
    SmartPtr<ClientRdModel> model(new ClientRdModel);
    SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    model->client = SmartPtr<dm::User>(user.get());
    model->assigned = true;
    membership->current = ReadModel(model.get());
    membership->myself = SmartPtr<dm::User>(user.get());
    w.computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    w.computer->loggedOn = user;
    w.takeTheRight();
    w.make();
    const std::unique_ptr<std::vector<std::string>> entered(recordEntries(w.controller->machine()));
    ASSERT_TRUE(w.startUntil("RH_SupportSessionState")) << w.current();
    EXPECT_EQ(w.summaryWindows().size(), 1u) << "the earlier summary";

    // The case ends: its summary, and back to rest.
    model->finished = true;
    membership->current.reset();
    model->notifyChange();
    ASSERT_TRUE(within(5000, [&] { return w.current() == "RH_AwaitSessionState" && entered->size() > 4; }))
        << w.current();

    hx::TiremApplicationBase::mTiremApplicationBase.load()->getLeaveSessionEvent()();
    EXPECT_EQ(ControllerWorld::loopResult(), hx::hx_Quit);
    EXPECT_EQ(*entered, (std::vector<std::string>{"findInitialUI_State", "ShowNotConfirmedInquiryAbstractsState",
                                                  "RH_AwaitSessionState", "RH_SupportSessionState",
                                                  "RH_InquiryEndState", "RH_AwaitSessionState", "final"}));
  });
}

}  // namespace
