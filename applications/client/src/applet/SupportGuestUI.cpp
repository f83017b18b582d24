#include "applet/SupportGuestUI.h"

#pragma push_macro("emit")
#undef emit
#include "CooperativeSleep.h"
#include "ProductEnums.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/product/ProductRole.h"
#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "private/TiremApplicationBase.h"
#include "process/Autostart.h"
#include "process/ExecuteService.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/LogonSession.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_InquiryEndState.h"
#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/AdHoc_StartScreenState.h"
#include "applet/AdHoc_WaitingState.h"
#include "applet/CheckForAndInstallUpdatesState.h"
#include "applet/CheckServerChangeState.h"
#include "applet/EditionTransitions.h"
#include "applet/EndScreenState.h"
#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_InquiryEndState.h"
#include "applet/RH_StartScreenState.h"
#include "applet/RH_SupportSessionState.h"
#include "applet/RH_WaitingState.h"
#include "applet/ShowNotConfirmedInquiryAbstractsState.h"
#include "applet/SummaryWindows.h"
#include "applet/SwitchProductVersionState.h"
#include "applet/unix/WorkspaceWatcherWrapper.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/MainView.h"

#include <QApplication>
#include <QtStateMachine/QFinalState>

#include <functional>
#include <map>

using namespace application;
using DO_Repository = application::service::DO_Repository;

namespace {

using ConnectToEvent = AppEvent<CONNECT_TO_EVENT, std::string>;

// The compact text of a message into which nothing was written.
std::string emptyJsonResult() { return sl::JsonMessage().asCompactString(); }

// The answers of the hand-over's two calls while it waits; closed when it
// returns, so that later answers count nowhere.
struct AnswerCount {
  bool open = true;
  int successes = 0;
  int failures = 0;
  hx::ErrorID lastError = hx::NoError;
};

// The customer module's tray of one screen visit: the start screen's form
// without user and inquiry, the full one with them.
AdHoc_TrayMaker adHocTrayMaker(DO_Repository& repository, EventBus& bus)
{
  return [&repository, &bus](QWidget* view, const SmartPtr<dm::LoggedOnUser>& user,
                             const SmartPtr<dm::InquiryRdModelProjection>& inquiry) -> boost::shared_ptr<void> {
    boost::shared_ptr<AdHoc_Tray> tray(user || inquiry ? new AdHoc_Tray(view, repository, bus, user, inquiry)
                                                       : new AdHoc_Tray(repository, bus));
    tray->show();
    return tray;
  };
}

}  // namespace

void forewardPostDecision(hx::ErrorID, const application::DecisionState::Answer& answer)
{
  if (answer) answer(AppEvent<DONE_EVENT>::create());
}

SupportGuestUI::SupportGuestUI(DO_Repository* repository,
                               const boost::shared_ptr<::service::ProcessRightToLifeObserver>& guard,
                               hx::commandLineInterface* commandLine)
    : mRepository(repository), mCommandLine(commandLine), mMachine(new AppStateMachine), mGuard(guard)
{
  const SmartPtr<dm::ProductRole> role =
      mRepository ? mRepository->findLocal<dm::ProductRole>() : SmartPtr<dm::ProductRole>();
  mRemoteHost = role && norvale::hasRemoteHostPrivilege(role->privilege());
  if (mRemoteHost)
    createStateMachineForRemoteHost();
  else
    createStateMachineForAdHocGuest();
  if (hx::TiremApplicationBase* application = hx::TiremApplicationBase::mTiremApplicationBase.load())
    application->getLeaveSessionEvent().connect(this, &SupportGuestUI::onLeaveWindowsSession, getThreadInfo());
  mWatcher = std::make_unique<WorkspaceWatcherWrapper>(this);
  gWorkspaceWatcherWrapper = mWatcher.get();
}

SupportGuestUI::~SupportGuestUI()
{
  disconnect_all();
  // Before the machine and the model go: a summary window left open would
  // outlive the repository it reads.
  SummaryWindows::of(*mMachine).closeAll();
  mMachine.reset();
  if (gWorkspaceWatcherWrapper == mWatcher.get()) gWorkspaceWatcherWrapper = nullptr;
  mWatcher.reset();
  mMainView.reset();
  mGuard.reset();
}

void SupportGuestUI::createStates()
{
  AppStateMachine& m = *mMachine;
  DO_Repository& r = *mRepository;
  const boost::function<boost::shared_ptr<MainView>()> getter = [this] { return mainView(); };
  const boost::function<void()> maker = [this] { createNewMainView(); };
  const boost::function<void()> destroyer = [this] { destroyMainView(); };
  const AdHoc_TrayMaker tray = adHocTrayMaker(r, m.eventBus());
  using DecisionState = application::DecisionState;

  mCheckServerChangeState = CheckServerChangeState::createAndAddTo(m, r, mCommandLine);
  mAdHocStartScreenState = AdHoc_StartScreenState::createAndAddTo(m, r, mCommandLine, getter, maker, tray);
  mShowNotConfirmedInquiryAbstractsState = ShowNotConfirmedInquiryAbstractsState::createAndAddTo(m, r);
  mAdHocRemoteAccessState = AdHoc_RemoteAccessState::createAndAddTo(m, r, getter, tray);
  mAdHocInquiryEndState = AdHoc_InquiryEndState::createAndAddTo(m, r, getter);
  mRH_StartScreenState = RH_StartScreenState::createAndAddTo(m, r, mCommandLine, getter, maker);
  mRH_SupportSessionState = RH_SupportSessionState::createAndAddTo(m, r, getter, maker);
  mRH_InquiryEndState = RH_InquiryEndState::createAndAddTo(m, r, getter);
  mEndScreenState = EndScreenState::createAndAddTo(m, r);
  mRH_AwaitSessionState = RH_AwaitSessionState::createAndAddTo(m, r, destroyer);
  mSwitchProductVersionState = SwitchProductVersionState::createAndAddTo(m, r, getter);
  mAdHocWaitingState = AdHoc_WaitingState::createAndAddTo(m, r, getter, tray);
  mRH_WaitingState = RH_WaitingState::createAndAddTo(m, r, getter);
  mFindInitialUI_State = DecisionState::createAndAddTo(
      "findInitialUI_State", m, [this](const Answer& answer) { findInitialUI_State(answer); });
  mCheckForAndInstallUpdatesState = CheckForAndInstallUpdatesState::createAndAddTo(m, r);
  mDecideToLeaveApplication = DecisionState::createAndAddTo(
      "decideToLeaveApplication", m, [this](const Answer& answer) { decideToLeaveApplication(answer); });
  mStop_ZUD_Service =
      DecisionState::createAndAddTo("stop_ZUD_Service", m, [this](const Answer& answer) { stop_ZUD_Service(answer); });
  mFinalState = new QFinalState();
  mFinalState->setObjectName(QString::fromLatin1(EditionTransitions::cFinal));
  m.addState(mFinalState);
}

QAbstractState* SupportGuestUI::state(const std::string& name) const
{
  if (name == EditionTransitions::cFinal) return mFinalState;
  for (QAbstractState* candidate : mMachine->findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly))
    if (candidate->objectName().toStdString() == name) return candidate;
  return nullptr;
}

void SupportGuestUI::createStateMachineForAdHocGuest()
{
  createStates();
  EditionTransitions::addTo(EditionTransitions::customerModule(),
                            [this](const std::string& name) { return state(name); });
  finishMachine();
}

void SupportGuestUI::createStateMachineForRemoteHost()
{
  createStates();
  EditionTransitions::addTo(EditionTransitions::remoteHost(), [this](const std::string& name) { return state(name); });
  finishMachine();
}

void SupportGuestUI::finishMachine()
{
  mMachine->setInitialState(mFindInitialUI_State);
  QObject::connect(mMachine.get(), &QStateMachine::finished, mMachine.get(),
                   [this] { onQuitRequestFromStateMachine(); });
}

void SupportGuestUI::start() { mMachine->start(); }

void SupportGuestUI::createNewMainView()
{
  mMainView.reset(new MainView(*mRepository, mMachine->eventBus(), mCommandLine));
}

void SupportGuestUI::destroyMainView() { mMainView.reset(); }

void SupportGuestUI::post(const boost::shared_ptr<AbstractAppEvent>& event) { mMachine->eventBus()(event); }

void SupportGuestUI::findInitialUI_State(const Answer& answer)
{
  hx::ErrorID right = hx::NoError;
  if (mGuard)
    right = mGuard->hasRightToLife();
  else
    HX_LOG(hx::LogError) << "SupportGuestUI: no single-instance guard; this instance goes on";
  if (right != hx::NoError) {
    tryBringRunningInstanceToFront();
    answer(AppEvent<LOST_RIGHT_TO_LIFE>::create());
    return;
  }
  createRemoteInterface();
  answer(AppEvent<DECISION_NO>::create());
}

void SupportGuestUI::onQuitRequestFromStateMachine()
{
  if (hx::TiremApplicationBase* application = hx::TiremApplicationBase::mTiremApplicationBase.load())
    application->exit(hx::hx_Quit);
}

void SupportGuestUI::restoreUI(const ResultText& onResult, const ErrorCallback&)
{
  post(AppEvent<UI_RESTORE>::create());
  if (onResult) onResult(emptyJsonResult());
}

void SupportGuestUI::applicationHasBeenActivated()
{
  if (!QApplication::activeWindow()) restoreUI(ResultText(), ErrorCallback());
}

void SupportGuestUI::decideToLeaveApplication(const Answer& answer)
{
  if (::service::Autostart::isAlwaysEnabled())
    answer(AppEvent<DECISION_NO>::create());
  else
    answer(AppEvent<DECISION_YES>::create());
}

void SupportGuestUI::stop_ZUD_Service(const Answer& answer)
{
  ::service::ServiceRepository* registry = mRepository ? mRepository->serviceRepo() : nullptr;
  const SmartPtr<::service::ExecuteService> execute =
      registry ? registry->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
  if (!execute) {
    HX_LOG(hx::LogError) << "SupportGuestUI: no execute service; the program ends without stopping it";
    forewardPostDecision(hx::tirem_NotImplemented, answer);
    return;
  }
  // The service reports once, by one of the two callbacks; the decision
  // answers once however it reports.
  const auto answered = std::make_shared<bool>(false);
  const auto forward = [answered, answer](hx::ErrorID error) {
    if (*answered) return;
    *answered = true;
    forewardPostDecision(error, answer);
  };
  execute->stopObtainRootRights([forward] { forward(hx::NoError); }, forward);
}

void SupportGuestUI::onLeaveWindowsSession()
{
  HX_LOG(hx::LogProfile) << "onLeaveWindowsSession";
  post(AppEvent<LOST_RIGHT_TO_LIFE>::create());
}

void SupportGuestUI::createRemoteInterface()
{
  ::service::ServiceRepository* registry = mRepository ? mRepository->serviceRepo() : nullptr;
  const SmartPtr<::service::IPC_ServerService> server =
      registry ? registry->instance<::service::IPC_ServerService>() : SmartPtr<::service::IPC_ServerService>();
  ::service::middleware::RpcReceiver* receiver = server ? server->rcv() : nullptr;
  if (!receiver) {
    HX_LOG(hx::LogError) << "SupportGuestUI: no IPC server; later instances cannot hand over to this one";
    return;
  }
  const SmartPtr<hx::threading::ThreadInfo> here = getThreadInfo();
  receiver->registerReceiver(cEnterConnectID, hx::delegate::bind(this, &SupportGuestUI::remoteEnterConnectID, here));
  receiver->registerReceiver(cRestoreUI, hx::delegate::bind(this, &SupportGuestUI::remoteRestoreUI, here));
}

void SupportGuestUI::remoteEnterConnectID(const std::string&, const std::string& connectId,
                                          const ResultText& onResult, const ErrorCallback& onError)
{
  enterConnectID(connectId, onResult, onError);
}

void SupportGuestUI::remoteRestoreUI(const std::string&, const ResultText& onResult, const ErrorCallback& onError)
{
  restoreUI(onResult, onError);
}

void SupportGuestUI::enterConnectID(const std::string& connectId, const ResultText& onResult, const ErrorCallback&)
{
  post(ConnectToEvent::create(connectId));
  if (onResult) onResult(emptyJsonResult());
}

void SupportGuestUI::tryBringRunningInstanceToFront()
{
  ::service::RunningInstances running;
  if (mGuard) running = mGuard->runningInstances(hx::threading::CurrentSessionId);
  norvale::PrivilegeOfProcess target = norvale::UNDEFINED_PRIVILEGE_MODE;
  if (running.count(norvale::STARTED_BY_USER_AS_INTERACTIVE)) target = norvale::STARTED_BY_USER_AS_INTERACTIVE;
  if (running.count(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE)) target = norvale::STARTED_BY_SERVICE_AS_INTERACTIVE;

  ::service::ServiceRepository* registry = mRepository ? mRepository->serviceRepo() : nullptr;
  const SmartPtr<::service::IPC_ClientService> client =
      registry ? registry->instance<::service::IPC_ClientService>() : SmartPtr<::service::IPC_ClientService>();
  if (!client) {
    HX_LOG(hx::LogError) << "SupportGuestUI: no IPC client; the start is not handed over";
    return;
  }
  if (target != norvale::UNDEFINED_PRIVILEGE_MODE) {
    client->connect(target);
    performSleepUntil(cConnectWaitMs, [&] { return client->isConnected(target); });
  }
  if (!client->isConnected(target)) return;

  const SmartPtr<dm::Configuration> configuration = mRepository->instance<dm::Configuration>();
  const std::string connectId = configuration ? configuration->getDefaultConnectId() : std::string();
  const std::string params = sl::Args(connectId);
  const auto count = std::make_shared<AnswerCount>();
  const ResultText onSuccess = [count](const std::string&) {
    if (count->open) ++count->successes;
  };
  const ErrorCallback onFailure = [count](hx::ErrorID error) {
    if (!count->open) return;
    ++count->failures;
    count->lastError = error;
  };
  using ::service::middleware::Addr;
  client->rpc(target, Addr(cEnterConnectID), params, onSuccess, onFailure);
  client->rpc(target, Addr(cRestoreUI), params, onSuccess, onFailure);
  performSleepUntil(cAnswerWaitMs, [&] { return count->successes + count->failures == 2; });
  count->open = false;
}
