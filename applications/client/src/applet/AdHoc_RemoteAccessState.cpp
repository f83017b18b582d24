#include "applet/AdHoc_RemoteAccessState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/DO_Binder.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "process/ExecuteService.h"
#include "os_abstraction/SystemAccount.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/SessionQueries.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_WaitingState.h"
#include "applet/InRemoteAccessSteps.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"

namespace {

using namespace inquiry_events;
using Summary = SmartPtr<application::dm::InquiryAbstractValue>;
using LeaveSessionEvent = application::AppEvent<application::LEAVE_SESSION_EVENT, Summary>;

}  // namespace

AdHoc_RemoteAccessState* AdHoc_RemoteAccessState::createAndAddTo(application::AppStateMachine& machine,
                                                                 application::service::DO_Repository& repository,
                                                                 const MainViewGetter& mainView,
                                                                 const AdHoc_TrayMaker& trayMaker)
{
  return new AdHoc_RemoteAccessState(machine, repository, mainView, trayMaker);
}

AdHoc_RemoteAccessState::AdHoc_RemoteAccessState(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView, const AdHoc_TrayMaker& trayMaker)
    : application::AppState("AdHoc_RemoteAccessState", machine, repository),
      mMainView(mainView),
      mTrayMaker(trayMaker)
{
  if (mMainView.empty()) HX_LOG(hx::LogError) << "AdHoc_RemoteAccessState was made without a main-window getter";
}

AdHoc_RemoteAccessState::~AdHoc_RemoteAccessState()
{
  disconnect_all();
  mTray.reset();
  mView.reset();
}

void AdHoc_RemoteAccessState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  if (stateEntered() == 1) trySilentObtainRootRights();
  const auto* entered = dynamic_cast<const InquiryEvent*>(event);
  mUser = entered ? entered->value1 : User();
  mReadModel = AdHoc_WaitingState::currentInquiry(*objects());
  if (!mReadModel) {
    // Nothing to watch and no summary to build: waiting finds the same and
    // returns to the start screen.
    leaveStateViaWaitForSupporterEvent();
    return;
  }
  mReadModel->changeSignal().connect(this, &AdHoc_RemoteAccessState::verifyInquiry,
                                     hx::threading::currentThreadInfo());
  mReadModel->notifyChange();
  createAndShowViews(mUser, entered ? entered->value2 : mReadModel);
}

void AdHoc_RemoteAccessState::trySilentObtainRootRights()
{
  if (!hx::threading::isElevated()) return;
  const SmartPtr<application::dm::ProductRole> role = objects()->instance<application::dm::ProductRole>();
  if (!role || role->privilege() != norvale::STARTED_BY_USER_AS_INTERACTIVE) return;
  ::service::ServiceRepository* registry = services();
  const SmartPtr<::service::ExecuteService> execute =
      registry ? registry->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
  if (execute)
    execute->obtainRootRightsForCurrentSession(::service::SystemAccount(), cRootRightsTimeOutMs,
                                               ::service::ExecuteService::StartResult());
}

void AdHoc_RemoteAccessState::createAndShowViews(const User& user, const ReadModel& inquiry)
{
  mView = boost::shared_ptr<InRemoteAccessView>(new InRemoteAccessView(*objects(), *eventBus(), user, inquiry));
  if (mMainView) {
    if (const boost::shared_ptr<MainView> window = mMainView()) window->addContentWidget(mView.get());
    if (const boost::shared_ptr<MainView> window = mMainView()) window->hideSettingsButton();
  }
  mTray.reset();
  if (mTrayMaker) mTray = mTrayMaker(mView.get(), user, inquiry);
  post2EventBus(InRemoteAccessSteps::frontEvent(inquiry, &application::dm::SessionImpl::hasToMinimizeAdHocModule));
}

void AdHoc_RemoteAccessState::verifyInquiry()
{
  if (!isActive()) return;
  InRemoteAccessSteps::followChange(
      mUser, mReadModel, [this] { leaveStateViaLeaveSessionEvent(); }, [this] { leaveStateViaWaitForSupporterEvent(); });
}

void AdHoc_RemoteAccessState::leaveStateViaWaitForSupporterEvent()
{
  post2EventBusIfLastEventNotOfType(WaitEvent::create(mUser, mReadModel));
}

void AdHoc_RemoteAccessState::leaveStateViaLeaveSessionEvent()
{
  InRemoteAccessSteps::buildSummary(*this, objects(), mReadModel,
                                    [this](const Summary& summary) { postLeaveSessionEvent(summary); });
}

void AdHoc_RemoteAccessState::postLeaveSessionEvent(const Summary& summary)
{
  post2EventBusIfLastEventNotOfType(LeaveSessionEvent::create(summary));
}

void AdHoc_RemoteAccessState::onExit(QEvent* event)
{
  disconnect_all();
  mView.reset();
  mTray.reset();
  application::dm::DO_Binder::exchangeAndSubscribeDO(ReadModel(), &mReadModel, this, &AdHoc_RemoteAccessState::ignore);
  application::AppState::onExit(event);
}
