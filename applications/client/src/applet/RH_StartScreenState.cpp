#include "applet/RH_StartScreenState.h"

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
#include "presentation/UI/MainView.h"
#include "presentation/UI/StartView.h"

#include <string>

namespace {

using namespace inquiry_events;
using ConnectToEvent = application::AppEvent<application::CONNECT_TO_EVENT, std::string>;

}  // namespace

RH_StartScreenState* RH_StartScreenState::createAndAddTo(application::AppStateMachine& machine,
                                                         application::service::DO_Repository& repository,
                                                         hx::commandLineInterface* commandLine,
                                                         const MainViewGetter& mainView,
                                                         const MainViewMaker& newMainView)
{
  return new RH_StartScreenState(machine, repository, commandLine, mainView, newMainView);
}

RH_StartScreenState::RH_StartScreenState(application::AppStateMachine& machine,
                                         application::service::DO_Repository& repository,
                                         hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                         const MainViewMaker& newMainView)
    : application::AppState("RH_StartScreenState", machine, repository),
      mCommandLine(commandLine),
      mMainView(mainView),
      mNewMainView(newMainView)
{
  if (refused()) HX_LOG(hx::LogError) << "RH_StartScreenState was made without a main-window getter or maker";
}

RH_StartScreenState::~RH_StartScreenState()
{
  disconnect_all();
  mStartView.reset();
}

void RH_StartScreenState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  setupView();
  if (const auto* connectTo = dynamic_cast<const ConnectToEvent*>(event); connectTo && mStartView)
    mStartView->tryPresetConnectionID(connectTo->value1);
  LocalInquiryWatch::start(*this, *objects(), mLocalInquiry, &RH_StartScreenState::tryOpenInquiry);
}

void RH_StartScreenState::setupView()
{
  if (!refused()) {
    mNewMainView();
    mStartView = boost::shared_ptr<StartView>(new StartView(*objects(), *eventBus(), mCommandLine));
    if (const boost::shared_ptr<MainView> window = mMainView()) window->addContentWidget(mStartView.get());
  }
  post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_StartScreenState::tryOpenInquiry()
{
  if (!isActive() || !mLocalInquiry) return;
  User user;
  ReadModel inquiry;
  if (!LocalInquiryWatch::activeInquiryOfLoggedOnUser(mLocalInquiry, user, inquiry)) return;
  if (const boost::shared_ptr<application::AbstractAppEvent> move = LocalInquiryWatch::startScreenMove(user, inquiry))
    post2EventBus(move);
}

void RH_StartScreenState::onExit(QEvent* event)
{
  disconnect_all();
  mStartView.reset();
  application::AppState::onExit(event);
}
