#pragma once
// RH_SupportSessionState: the remote host's screen while a supporter has
// this computer's inquiry: the in-session view in the main window (a new
// window, shown, when the resting state had removed it), minimised when the
// session asks for it (UI_MINIMIZE), else brought to the front
// (UI_RESTORE). It follows the local computer's current read model: a
// supporter gone without a reservation for the same one sends the machine
// back to waiting (ENTER_WAIT_FOR_SUPPORTER_EVENT); an inquiry that is
// finished, erased or no longer the logged-on user's own has its summary
// built, and the first summary that completes leaves the state with it
// (LEAVE_SESSION_EVENT), once per visit.
//
// A summary still being built when the state is left is dropped: the
// callback is cut with the state's other connections on exit, so it can
// never end a later visit. Entered while the local computer has no current
// inquiry, it posts CANCEL_EVENT and makes no view. A state made without a
// main-window getter or maker is refused with an error line and makes no
// window.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class InRemoteAccessView;
class MainView;
class QEvent;

namespace application {
class AppStateMachine;
namespace dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace dm
}  // namespace application

class RH_SupportSessionState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;
  using MainViewMaker = boost::function<void()>;

  static RH_SupportSessionState* createAndAddTo(application::AppStateMachine& machine,
                                                application::service::DO_Repository& repository,
                                                const MainViewGetter& mainView, const MainViewMaker& newMainView);
  ~RH_SupportSessionState() override;

  void verifyInquiry();
  void createAndShowViews(const SmartPtr<application::dm::LoggedOnUser>& user,
                          const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  void leaveStateViaCancel();
  void leaveStateViaWaitForSupporterEvent();
  void leaveStateViaLeaveSessionEvent();
  void postLeaveSessionEvent(const SmartPtr<application::dm::InquiryAbstractValue>& summary);

  InRemoteAccessView* inSessionView() const { return mView.get(); }

protected:
  RH_SupportSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                         const MainViewGetter& mainView, const MainViewMaker& newMainView);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  bool refused() const { return mMainView.empty() || mNewMainView.empty(); }

  MainViewGetter mMainView;
  MainViewMaker mNewMainView;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mReadModel;
  boost::shared_ptr<InRemoteAccessView> mView;
};
