#pragma once
// RH_InquiryEndState: the remote host's end of a support case. The summary
// carried by LEAVE_SESSION_EVENT, when it is to be shown at all (a
// remote-host access session without chat postings is not), is kept as
// unconfirmed and shown in a summary window of its own, entered in the
// machine's record of summary windows; then the state posts
// RH_SESSION_DONE_EVENT for a remote-host access session, else
// ADHOC_SESSION_DONE_EVENT (both back to waiting for sessions).
//
// Closing the window later confirms exactly its summary and moves nothing.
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

namespace application {
class AppStateMachine;
namespace dm {
class InquiryAbstractValue;
}
}  // namespace application

class RH_InquiryEndState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;
  static constexpr const char* cGeometryKey = "ClientMainView";

  static RH_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
                                            application::service::DO_Repository& repository,
                                            const MainViewGetter& mainView);
  ~RH_InquiryEndState() override;

  void tryShowAbstract(const SmartPtr<application::dm::InquiryAbstractValue>& summary);
  void createAndShowViews(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                          const boost::function<void()>& onClose);

protected:
  RH_InquiryEndState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                     const MainViewGetter& mainView);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  application::AppStateMachine& mMachine;
  // Part of every screen state's making; this state shows nothing in the
  // main window.
  MainViewGetter mMainView;
};
