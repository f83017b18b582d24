#pragma once
// AdHoc_WaitingState: the customer module's screen for a support request no
// supporter has taken yet: the waiting view in the main window and the
// tray. It follows the local computer's current read model: an assigned
// supporter leads on to the remote access state (ENTER_INQUIRY_EVENT with
// the held user and read model), an inquiry that is no longer the local
// customer's open one back to the start screen (CANCEL_EVENT); unclaimed
// or reserved keeps waiting.
//
// A state made without a main-window getter is refused with an error line
// and shows no view; the watch of the inquiry still runs.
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

class MainView;
class QEvent;
class WaitingView;

namespace application {
class AppStateMachine;
namespace dm {
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace dm
}  // namespace application

class AdHoc_WaitingState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;

  static AdHoc_WaitingState* createAndAddTo(application::AppStateMachine& machine,
                                            application::service::DO_Repository& repository,
                                            const MainViewGetter& mainView,
                                            const AdHoc_TrayMaker& trayMaker = AdHoc_TrayMaker());
  ~AdHoc_WaitingState() override;

  // The inquiry is still the local customer's open inquiry.
  bool isValidInquiry() const;
  // The same test for another user and read model (the start screen asks
  // it before it sends the machine here).
  static bool isValidInquiry(const SmartPtr<application::dm::LoggedOnUser>& user,
                             const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);

  // The local computer's current read model; empty without one.
  static SmartPtr<application::dm::InquiryRdModelProjection> currentInquiry(
      application::service::DO_Repository& repository);

  void createAndShowViews(const SmartPtr<application::dm::LoggedOnUser>& user,
                          const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  void verifyInquiry();
  void ignore() {}

  WaitingView* waitingView() const { return mView.get(); }
  bool holdsTray() const { return bool(mTray); }

protected:
  AdHoc_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                     const MainViewGetter& mainView, const AdHoc_TrayMaker& trayMaker);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  boost::shared_ptr<WaitingView> mView;
  boost::shared_ptr<void> mTray;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mReadModel;
  MainViewGetter mMainView;
  AdHoc_TrayMaker mTrayMaker;
};
