#pragma once
// RH_WaitingState: the remote host's screen while this computer's inquiry
// has no supporter yet: the waiting view in the main window that the start
// screen or the support session made, brought to the front (UI_RESTORE).
// It follows the read model that was the local computer's current one at
// entry: an assigned supporter leads to the support session
// (ENTER_INQUIRY_EVENT with the held user and read model); an inquiry that
// is finished, erased or no longer the logged-on user's own gives
// CANCEL_EVENT (back to the start screen); unclaimed or reserved keeps
// waiting.
//
// Entered while the local computer has no current inquiry, it posts
// CANCEL_EVENT and makes no view. A state made without a main-window getter
// is refused with an error line and puts no view into a window.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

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

class RH_WaitingState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;

  static RH_WaitingState* createAndAddTo(application::AppStateMachine& machine,
                                         application::service::DO_Repository& repository,
                                         const MainViewGetter& mainView);
  ~RH_WaitingState() override;

  void createAndShowViews(const SmartPtr<application::dm::LoggedOnUser>& user,
                          const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  void verifyInquiry();
  void ignore() {}

  WaitingView* waitingView() const { return mView.get(); }
  const SmartPtr<application::dm::InquiryRdModelProjection>& readModel() const { return mReadModel; }

protected:
  RH_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                  const MainViewGetter& mainView);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  boost::shared_ptr<WaitingView> mView;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mReadModel;
  MainViewGetter mMainView;
};
