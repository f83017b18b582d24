#pragma once
// AdHoc_RemoteAccessState: the customer module's screen while a supporter
// has the support request: the in-session view in the main window and the
// tray. It follows the local computer's current read model: an inquiry
// that is no longer the customer's open one has its summary built and the
// state leaves with it (LEAVE_SESSION_EVENT, once); one released without a
// lost supporter goes back to waiting (once in a row); otherwise it stays.
// The first entry of a run by a user-started interactive process asks for
// root rights, without waiting for the answer.
//
// Entered when the local computer has no current inquiry any more, it
// makes no views and goes back to waiting, which returns to the start
// screen. A state made without a main-window getter is refused with an
// error line and puts no view into a window.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_TrayMaker.h"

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

class AdHoc_RemoteAccessState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;
  // How long the request for root rights may take.
  static constexpr unsigned cRootRightsTimeOutMs = 15000;

  static AdHoc_RemoteAccessState* createAndAddTo(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView,
                                                 const AdHoc_TrayMaker& trayMaker = AdHoc_TrayMaker());
  ~AdHoc_RemoteAccessState() override;

  void trySilentObtainRootRights();
  void createAndShowViews(const SmartPtr<application::dm::LoggedOnUser>& user,
                          const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  void verifyInquiry();
  void leaveStateViaWaitForSupporterEvent();
  void leaveStateViaLeaveSessionEvent();
  void postLeaveSessionEvent(const SmartPtr<application::dm::InquiryAbstractValue>& summary);
  void ignore() {}

  InRemoteAccessView* inSessionView() const { return mView.get(); }
  bool holdsTray() const { return bool(mTray); }

protected:
  AdHoc_RemoteAccessState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                          const MainViewGetter& mainView, const AdHoc_TrayMaker& trayMaker);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  boost::shared_ptr<InRemoteAccessView> mView;
  boost::shared_ptr<void> mTray;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mReadModel;
  MainViewGetter mMainView;
  AdHoc_TrayMaker mTrayMaker;
};
