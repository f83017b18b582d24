#include "applet/EndScreenState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#pragma pop_macro("emit")

#include "presentation/UI/EndScreen.h"

namespace {

// What the remote-access state leaves with: the case's summary.
using LeaveSessionEvent =
    application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>;

}  // namespace

EndScreenState* EndScreenState::createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository)
{
  return new EndScreenState(machine, repository);
}

EndScreenState::EndScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : application::AppState("EndScreenState", machine, repository)
{
}

EndScreenState::~EndScreenState()
{
  disconnect_all();
  mEndScreen.reset();
}

void EndScreenState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  setupView();
}

void EndScreenState::onExit(QEvent* event)
{
  mEndScreen.reset();
  application::AppState::onExit(event);
}

void EndScreenState::setupView()
{
  mEndScreen = boost::shared_ptr<EndScreen>(new EndScreen(*objects(), *eventBus()));
  mEndScreen->createAndShow(clientEndSplashScreen());
}

application::dm::SplashScreenUrlValue EndScreenState::clientEndSplashScreen() const
{
  const SmartPtr<application::dm::InquiryAbstractValue> summary = findLastInquiryAbstract();
  return summary ? summary->guestEndSplashScreenUrl : application::dm::SplashScreenUrlValue();
}

SmartPtr<application::dm::InquiryAbstractValue> EndScreenState::findLastInquiryAbstract() const
{
  // Another payload class of the same name carries no summary.
  const auto* leave = dynamic_cast<const LeaveSessionEvent*>(findProperEvent());
  return leave ? leave->value1 : SmartPtr<application::dm::InquiryAbstractValue>();
}

const QEvent* EndScreenState::findProperEvent() const { return findNewestOf(application::LEAVE_SESSION_EVENT); }
