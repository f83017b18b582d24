#pragma once
// RH_AwaitSessionState: the remote host's resting state. No main window,
// only the tray, which this state makes once and keeps for its whole life:
// shown on every entry, left visible while the other screens run, hidden
// only when the state goes. It watches the local computer's inquiry link
// and sends the machine to the support session (ENTER_INQUIRY_EVENT) as
// soon as the logged-on user takes part in an active inquiry that names
// that user as its client. The tray's requests (UI_RESTORE,
// CONNECT_TO_EVENT) move the machine to the start screen.
//
// A state made without a main-window remover is refused with an error line
// and removes nothing; tray and watch still run.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class QEvent;
class RH_Tray;

namespace application {
class AppStateMachine;
namespace dm {
class LocalComputerInquiry;
}
}  // namespace application

class RH_AwaitSessionState : public application::AppState {
public:
  using MainViewRemover = boost::function<void()>;

  static RH_AwaitSessionState* createAndAddTo(application::AppStateMachine& machine,
                                              application::service::DO_Repository& repository,
                                              const MainViewRemover& destroyMainView);
  ~RH_AwaitSessionState() override;

  void tryOpenInquiry();

  RH_Tray* tray() const { return mTray.get(); }

protected:
  RH_AwaitSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                       const MainViewRemover& destroyMainView);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  boost::shared_ptr<RH_Tray> mTray;
  SmartPtr<application::dm::LocalComputerInquiry> mLocalInquiry;
  MainViewRemover mDestroyMainView;
};
