#include "applet/AdHoc_WaitingState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/DO_Binder.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "presentation/UI/MainView.h"
#include "presentation/UI/WaitingView.h"

namespace {

using namespace inquiry_events;

}  // namespace

AdHoc_WaitingState* AdHoc_WaitingState::createAndAddTo(application::AppStateMachine& machine,
                                                       application::service::DO_Repository& repository,
                                                       const MainViewGetter& mainView,
                                                       const AdHoc_TrayMaker& trayMaker)
{
  return new AdHoc_WaitingState(machine, repository, mainView, trayMaker);
}

AdHoc_WaitingState::AdHoc_WaitingState(application::AppStateMachine& machine,
                                       application::service::DO_Repository& repository,
                                       const MainViewGetter& mainView, const AdHoc_TrayMaker& trayMaker)
    : application::AppState("AdHoc_WaitingState", machine, repository), mMainView(mainView), mTrayMaker(trayMaker)
{
  if (mMainView.empty()) HX_LOG(hx::LogError) << "AdHoc_WaitingState was made without a main-window getter";
}

AdHoc_WaitingState::~AdHoc_WaitingState()
{
  disconnect_all();
  mTray.reset();
  mView.reset();
}

bool AdHoc_WaitingState::isValidInquiry(const User& user, const ReadModel& inquiry)
{
  return inquiry && !inquiry->isFinished() && !inquiry->isErased() &&
         inquiry->isClientOfInquiry(SmartPtr<application::dm::User>(user.get())) && user && user->isLoggedOnUser();
}

ReadModel AdHoc_WaitingState::currentInquiry(application::service::DO_Repository& repository)
{
  const SmartPtr<application::dm::LocalComputer> computer = repository.instance<application::dm::LocalComputer>();
  const SmartPtr<application::dm::LocalComputerInquiry> membership =
      computer ? computer->localComputerInquiry() : SmartPtr<application::dm::LocalComputerInquiry>();
  return membership ? membership->currentInquiry() : ReadModel();
}

bool AdHoc_WaitingState::isValidInquiry() const { return isValidInquiry(mUser, mReadModel); }

void AdHoc_WaitingState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const auto* entered = dynamic_cast<const WaitEvent*>(event);
  mUser = entered ? entered->value1 : User();
  mReadModel = currentInquiry(*objects());
  if (!isValidInquiry()) {
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
    return;
  }
  createAndShowViews(mUser, entered ? entered->value2 : mReadModel);
  mReadModel->changeSignal().connect(this, &AdHoc_WaitingState::verifyInquiry, hx::threading::currentThreadInfo());
  mReadModel->notifyChange();
}

void AdHoc_WaitingState::createAndShowViews(const User& user, const ReadModel& inquiry)
{
  mView = boost::shared_ptr<WaitingView>(new WaitingView(*objects(), *eventBus(), inquiry));
  if (mMainView) {
    if (const boost::shared_ptr<MainView> window = mMainView()) window->addContentWidget(mView.get());
    if (const boost::shared_ptr<MainView> window = mMainView()) window->hideSettingsButton();
  }
  mTray.reset();
  if (mTrayMaker) mTray = mTrayMaker(mView.get(), user, inquiry);
  post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void AdHoc_WaitingState::verifyInquiry()
{
  if (!isActive()) return;
  if (!isValidInquiry()) {
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
    return;
  }
  if (mReadModel->isAssigned()) post2EventBus(InquiryEvent::create(mUser, mReadModel));
}

void AdHoc_WaitingState::onExit(QEvent* event)
{
  disconnect_all();
  mView.reset();
  mTray.reset();
  application::dm::DO_Binder::exchangeAndSubscribeDO(ReadModel(), &mReadModel, this, &AdHoc_WaitingState::ignore);
  application::AppState::onExit(event);
}
