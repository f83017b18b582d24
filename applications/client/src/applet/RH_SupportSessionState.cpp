#include "applet/RH_SupportSessionState.h"

#pragma push_macro("emit")
#undef emit
#include "delegate/ReceiverWatch.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_WaitingState.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"

#include <memory>

namespace {

using namespace inquiry_events;
using Summary = SmartPtr<application::dm::InquiryAbstractValue>;
using LeaveSessionEvent = application::AppEvent<application::LEAVE_SESSION_EVENT, Summary>;

}  // namespace

RH_SupportSessionState* RH_SupportSessionState::createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository,
                                                               const MainViewGetter& mainView,
                                                               const MainViewMaker& newMainView)
{
  return new RH_SupportSessionState(machine, repository, mainView, newMainView);
}

RH_SupportSessionState::RH_SupportSessionState(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               const MainViewGetter& mainView, const MainViewMaker& newMainView)
    : application::AppState("RH_SupportSessionState", machine, repository),
      mMainView(mainView),
      mNewMainView(newMainView)
{
  if (refused()) HX_LOG(hx::LogError) << "RH_SupportSessionState was made without a main-window getter or maker";
}

RH_SupportSessionState::~RH_SupportSessionState()
{
  disconnect_all();
  mView.reset();
}

void RH_SupportSessionState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const auto* entered = dynamic_cast<const InquiryEvent*>(event);
  mUser = entered ? entered->value1 : User();
  mReadModel = AdHoc_WaitingState::currentInquiry(*objects());
  if (!mReadModel) {
    leaveStateViaCancel();
    return;
  }
  mReadModel->changeSignal().connect(this, &RH_SupportSessionState::verifyInquiry,
                                     hx::threading::currentThreadInfo());
  mReadModel->notifyChange();
  createAndShowViews(mUser, entered && entered->value2 ? entered->value2 : mReadModel);
  // Postings of the entry do not count for the summary's "very first".
  resetSentEventCounter();
}

void RH_SupportSessionState::createAndShowViews(const User& user, const ReadModel& inquiry)
{
  mView = boost::shared_ptr<InRemoteAccessView>(new InRemoteAccessView(*objects(), *eventBus(), user, inquiry));
  if (!refused()) {
    boost::shared_ptr<MainView> window = mMainView();
    if (!window) {
      // The resting state removed the window of the last screen.
      mNewMainView();
      window = mMainView();
      if (window) window->show();
    }
    if (window) {
      window->addContentWidget(mView.get());
      window->hideSettingsButton();
    }
  }
  bool minimize = false;
  if (inquiry && inquiry->isWithActiveRemoteAccess()) {
    const auto* session = dynamic_cast<const application::dm::SessionImpl*>(inquiry->assignedSession().get());
    minimize = session && session->hasToMinimizeRH_Module();
  }
  if (minimize)
    post2EventBus(application::AppEvent<application::UI_MINIMIZE>::create());
  else
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_SupportSessionState::verifyInquiry()
{
  if (!isActive()) return;
  if (!AdHoc_WaitingState::isValidInquiry(mUser, mReadModel)) {
    leaveStateViaLeaveSessionEvent();
    return;
  }
  if (mReadModel->isAssigned() || mReadModel->lostAssignedSupporter()) return;
  leaveStateViaWaitForSupporterEvent();
}

void RH_SupportSessionState::leaveStateViaCancel()
{
  post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
}

void RH_SupportSessionState::leaveStateViaWaitForSupporterEvent()
{
  // Once for changes that come in a row before the machine has moved.
  post2EventBusIfLastEventNotOfType(WaitEvent::create(mUser, mReadModel));
}

void RH_SupportSessionState::leaveStateViaLeaveSessionEvent()
{
  // Cut by the exit's disconnect_all: a summary of this visit that completes
  // after it was left must not end the next one.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  RH_SupportSessionState* self = this;
  application::dm::InquiryAbstractValue::createFrom(
      [watch, self](const Summary& summary) {
        if (watch->isLive()) self->postLeaveSessionEvent(summary);
      },
      objects(), mReadModel);
}

void RH_SupportSessionState::postLeaveSessionEvent(const Summary& summary)
{
  post2EventBusIfVeryFirstEvent(LeaveSessionEvent::create(summary));
}

void RH_SupportSessionState::onExit(QEvent* event)
{
  disconnect_all();
  mView.reset();
  mReadModel.reset();
  application::AppState::onExit(event);
}
