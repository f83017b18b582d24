#pragma once
// AdHoc_InquiryEndState: the customer module's end of a support case. It
// keeps the summary carried by LEAVE_SESSION_EVENT as unconfirmed, opens a
// summary window for it and posts DONE_EVENT at once (back to the start
// screen). A summary that is not to be shown is neither kept nor shown.
//
// Closing the window later, in whatever state the machine is, confirms the
// summary and posts QUIT_IF_START_SCREEN_EVENT, which only the start screen
// takes (to the leave decision). The close handlers stay valid while the
// state lives, across its exits.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "domainmodel/values/UUID.h"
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

class AdHoc_InquiryEndState : public application::AppState {
public:
  static constexpr const char* cGeometryKey = "ClientMainView";

  // The main-window getter is part of every screen state's making; this
  // state shows nothing in the main window.
  static AdHoc_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               const boost::function<boost::shared_ptr<MainView>()>& mainView);
  ~AdHoc_InquiryEndState() override;

  void createAndShowViews(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                          const boost::function<void()>& onClose);
  void onClose(const application::dm::UUID& id);

protected:
  AdHoc_InquiryEndState(application::AppStateMachine& machine, application::service::DO_Repository& repository);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  application::AppStateMachine& mMachine;
};
