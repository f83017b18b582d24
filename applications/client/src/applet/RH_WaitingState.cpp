#include "applet/RH_WaitingState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/DO_Binder.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_WaitingState.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/WaitingView.h"

namespace {

using namespace inquiry_events;

}  // namespace

RH_WaitingState* RH_WaitingState::createAndAddTo(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView)
{
  return new RH_WaitingState(machine, repository, mainView);
}

RH_WaitingState::RH_WaitingState(application::AppStateMachine& machine,
                                 application::service::DO_Repository& repository, const MainViewGetter& mainView)
    : application::AppState("RH_WaitingState", machine, repository), mMainView(mainView)
{
  if (mMainView.empty()) HX_LOG(hx::LogError) << "RH_WaitingState was made without a main-window getter";
}

RH_WaitingState::~RH_WaitingState()
{
  disconnect_all();
  mView.reset();
}

void RH_WaitingState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const auto* entered = dynamic_cast<const WaitEvent*>(event);
  mUser = entered ? entered->value1 : User();
  mReadModel = AdHoc_WaitingState::currentInquiry(*objects());
  if (!mReadModel) {
    // The poster saw an inquiry that has gone since; nothing to wait for.
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
    return;
  }
  mReadModel->changeSignal().connect(this, &RH_WaitingState::verifyInquiry, hx::threading::currentThreadInfo());
  mReadModel->notifyChange();
  createAndShowViews(mUser, entered && entered->value2 ? entered->value2 : mReadModel);
}

void RH_WaitingState::createAndShowViews(const User&, const ReadModel& inquiry)
{
  mView = boost::shared_ptr<WaitingView>(new WaitingView(*objects(), *eventBus(), inquiry));
  if (mMainView) {
    if (const boost::shared_ptr<MainView> window = mMainView()) {
      window->addContentWidget(mView.get());
      window->hideSettingsButton();
    }
  }
  post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_WaitingState::verifyInquiry()
{
  if (!isActive()) return;
  if (!AdHoc_WaitingState::isValidInquiry(mUser, mReadModel))
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
  else if (mReadModel->isAssigned())
    post2EventBus(InquiryEvent::create(mUser, mReadModel));
}

void RH_WaitingState::onExit(QEvent* event)
{
  disconnect_all();
  mView.reset();
  application::dm::DO_Binder::exchangeAndSubscribeDO(ReadModel(), &mReadModel, this, &RH_WaitingState::ignore);
  application::AppState::onExit(event);
}
