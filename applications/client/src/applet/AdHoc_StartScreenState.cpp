#include "applet/AdHoc_StartScreenState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppStateMachine.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "applet/InquiryEvents.h"
#pragma pop_macro("emit")

#include "applet/LocalInquiryWatch.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/StartView.h"

namespace {

using namespace inquiry_events;

}  // namespace

AdHoc_StartScreenState* AdHoc_StartScreenState::createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository,
                                                               hx::commandLineInterface* commandLine,
                                                               const MainViewGetter& mainView,
                                                               const MainViewMaker& newMainView,
                                                               const AdHoc_TrayMaker& trayMaker)
{
  return new AdHoc_StartScreenState(machine, repository, commandLine, mainView, newMainView, trayMaker);
}

AdHoc_StartScreenState::AdHoc_StartScreenState(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                               const MainViewMaker& newMainView, const AdHoc_TrayMaker& trayMaker)
    : application::AppState("AdHoc_StartScreenState", machine, repository),
      mCommandLine(commandLine),
      mMainView(mainView),
      mNewMainView(newMainView),
      mTrayMaker(trayMaker)
{
  if (refused()) HX_LOG(hx::LogError) << "AdHoc_StartScreenState was made without a main-window getter or maker";
}

AdHoc_StartScreenState::~AdHoc_StartScreenState()
{
  disconnect_all();
  mTray.reset();
  mStartView.reset();
}

void AdHoc_StartScreenState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  setupView();
  evualateShowState(static_cast<application::AppEventName>(event ? static_cast<int>(event->type()) : 0));
  LocalInquiryWatch::start(*this, *objects(), mLocalInquiry, &AdHoc_StartScreenState::tryOpenInquiry);
}

void AdHoc_StartScreenState::setupView()
{
  if (refused()) return;
  if (const boost::shared_ptr<MainView> old = mMainView()) old->saveGeometryToConfiguration();
  mNewMainView();
  mStartView = boost::shared_ptr<StartView>(new StartView(*objects(), *eventBus(), mCommandLine));
  if (const boost::shared_ptr<MainView> window = mMainView()) window->addContentWidget(mStartView.get());
  mTray.reset();
  if (mTrayMaker) mTray = mTrayMaker(nullptr, User(), ReadModel());
}

void AdHoc_StartScreenState::evualateShowState(application::AppEventName entering)
{
  if (runInBackground(entering))
    post2EventBus(application::AppEvent<application::UI_HIDE_TO_TRAY>::create());
  else
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

bool AdHoc_StartScreenState::runInBackground(application::AppEventName entering) const
{
  if (entering == application::CANCEL_EVENT || entering == application::UI_RESTORE) return false;
  if (stateEntered() == 1) return ::service::Autostart::isAlwaysEnabled() || ::service::Autostart::isOnceEnabled();
  return stateEntered() >= 2;
}

void AdHoc_StartScreenState::tryOpenInquiry()
{
  if (!isActive() || !mLocalInquiry) return;
  User user;
  ReadModel inquiry;
  if (!LocalInquiryWatch::activeInquiryOfLoggedOnUser(mLocalInquiry, user, inquiry)) return;
  if (const boost::shared_ptr<application::AbstractAppEvent> move = LocalInquiryWatch::startScreenMove(user, inquiry))
    post2EventBus(move);
  else
    HX_LOG(hx::LogError) << "Mustn't happen!!";
}

void AdHoc_StartScreenState::onExit(QEvent* event)
{
  disconnect_all();
  if (mStartView) mStartView->hide();
  mStartView.reset();
  mTray.reset();
  mLocalInquiry.reset();
  if (event && static_cast<int>(event->type()) == application::CLOSE_VIEW_EVENT && mMainView)
    if (const boost::shared_ptr<MainView> window = mMainView()) window->hide();
  application::AppState::onExit(event);
}
