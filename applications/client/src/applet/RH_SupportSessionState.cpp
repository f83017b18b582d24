#include "applet/RH_SupportSessionState.h"

#pragma push_macro("emit")
#undef emit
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
#include "applet/InRemoteAccessSteps.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"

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
  post2EventBus(InRemoteAccessSteps::frontEvent(inquiry, &application::dm::SessionImpl::hasToMinimizeRH_Module));
}

void RH_SupportSessionState::verifyInquiry()
{
  if (!isActive()) return;
  InRemoteAccessSteps::followChange(
      mUser, mReadModel, [this] { leaveStateViaLeaveSessionEvent(); }, [this] { leaveStateViaWaitForSupporterEvent(); });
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
  InRemoteAccessSteps::buildSummary(*this, objects(), mReadModel,
                                    [this](const Summary& summary) { postLeaveSessionEvent(summary); });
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
