#pragma once
// EndScreenState: the customer module's last screen before it ends. On
// entry it makes a new end screen, which opens the end page of the newest
// support session (the summary carried by the newest LEAVE_SESSION_EVENT
// of the state's own history) in the browser and posts CLOSE_VIEW_EVENT;
// the machine then goes on to stopping the service. Without such an event,
// or with one without a summary, the empty page value goes to the end
// screen, which opens nothing and still posts.
//
// The state's endpoint records the bus's events also while the state is
// not current (its history of 20), which is where the summary is found.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/shared_ptr.hpp>

class EndScreen;
class QEvent;

namespace application {
class AppStateMachine;
namespace dm {
class InquiryAbstractValue;
class SplashScreenUrlValue;
}  // namespace dm
}  // namespace application

class EndScreenState : public application::AppState {
public:
  static EndScreenState* createAndAddTo(application::AppStateMachine& machine,
                                        application::service::DO_Repository& repository);
  ~EndScreenState() override;

  // A new end screen in place of an earlier one, shown with the end page.
  void setupView();
  // The newest summary's end page; the empty value without one.
  application::dm::SplashScreenUrlValue clientEndSplashScreen() const;
  // The summary of the newest LEAVE_SESSION_EVENT in the history, or empty.
  SmartPtr<application::dm::InquiryAbstractValue> findLastInquiryAbstract() const;
  // The newest LEAVE_SESSION_EVENT in the history, or null (not owned).
  const QEvent* findProperEvent() const;

  // Held between entry and exit.
  EndScreen* endScreen() const { return mEndScreen.get(); }

protected:
  EndScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  boost::shared_ptr<EndScreen> mEndScreen;
};
