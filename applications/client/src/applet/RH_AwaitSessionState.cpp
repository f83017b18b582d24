#include "applet/RH_AwaitSessionState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "applet/LocalInquiryWatch.h"
#include "presentation/UI/RH_Tray.h"

RH_AwaitSessionState* RH_AwaitSessionState::createAndAddTo(application::AppStateMachine& machine,
                                                           application::service::DO_Repository& repository,
                                                           const MainViewRemover& destroyMainView)
{
  return new RH_AwaitSessionState(machine, repository, destroyMainView);
}

RH_AwaitSessionState::RH_AwaitSessionState(application::AppStateMachine& machine,
                                           application::service::DO_Repository& repository,
                                           const MainViewRemover& destroyMainView)
    : application::AppState("RH_AwaitSessionState", machine, repository), mDestroyMainView(destroyMainView)
{
  mTray.reset(new RH_Tray(*objects(), *eventBus()));
  if (mDestroyMainView.empty()) HX_LOG(hx::LogError) << "RH_AwaitSessionState was made without a main-window remover";
}

RH_AwaitSessionState::~RH_AwaitSessionState()
{
  disconnect_all();
  if (mTray) mTray->hide();
  mDestroyMainView.clear();
  mLocalInquiry.reset();
  mTray.reset();
}

void RH_AwaitSessionState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  if (mDestroyMainView) mDestroyMainView();
  mTray->show();
  LocalInquiryWatch::start(*this, *objects(), mLocalInquiry, &RH_AwaitSessionState::tryOpenInquiry);
}

void RH_AwaitSessionState::tryOpenInquiry()
{
  if (!isActive() || !mLocalInquiry) return;
  inquiry_events::User user;
  inquiry_events::ReadModel inquiry;
  if (!LocalInquiryWatch::activeInquiryOfLoggedOnUser(mLocalInquiry, user, inquiry)) return;
  post2EventBus(inquiry_events::InquiryEvent::create(user, inquiry));
}

void RH_AwaitSessionState::onExit(QEvent* event)
{
  if (mLocalInquiry) mLocalInquiry->changeSignal().disconnect(this);
  mLocalInquiry.reset();
  application::AppState::onExit(event);
}
