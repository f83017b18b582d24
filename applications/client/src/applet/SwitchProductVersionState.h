#pragma once
// SwitchProductVersionState: entered in both editions when the user enters
// the session number of another product generation on the start screen
// (SWITCH_PRODUCT_GENERATION with the session's identity). It shows the
// switch view in the main window, makes sure that the customer module of
// the session's generation (the major version the number carries) is on
// this computer, downloading and running its setup behind a progress
// dialog when it is missing, and starts it with "--SessionId" and the
// number; then CLOSE_VIEW_EVENT. When that cannot be done it keeps the
// number for the next start ("connectTo"), opens the "startguest" page
// with the generation as "version" and posts CANCEL_EVENT; a cancelled
// download keeps the number and posts CANCEL_EVENT without a page.
//
// The number reaches another program's command line, and it comes from
// typed text, the command line or another process: an entry whose session
// name is not exactly eight digits, an entry event without a session
// identity, and a state made without a main-view getter end the stay at
// once with a LogError line and CANCEL_EVENT; nothing is then searched,
// downloaded, stored or started.
//
// The switcher's results are never examined; every step asks whether the
// switcher now knows a client (has) or a setup (hasSetup) of the
// generation. Each result belongs to the stay that asked for it: once the
// stay has ended (CLOSE_VIEW_EVENT or CANCEL_EVENT posted, the state left,
// or the state gone) it is dropped, so a download that finishes after a
// cancel changes nothing. The switch view and the progress dialog live
// only during the stay.
//
// Thread rule: the machine's (main) thread; results come back to it.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class DownloadAndUnpackSetupForProductSwitch;
class MainView;
class QEvent;
class SwitchVersionView;

namespace application {
class AbstractAppEvent;
class AppStateMachine;
namespace dm {
class Configuration;
class SwitchProductGeneration;
}  // namespace dm
}  // namespace application

class SwitchProductVersionState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;

  // An empty getter is logged here and refuses every entry (see above).
  static SwitchProductVersionState* createAndAddTo(application::AppStateMachine& machine,
                                                   application::service::DO_Repository& repository,
                                                   const MainViewGetter& mainView);
  ~SwitchProductVersionState() override;

  // The steps of the switch; `major` is the session's generation.
  void trySwitchToVersion(unsigned int major);
  void onSearchDone(hx::ErrorID result, unsigned int major);
  void setupDownloadWithProgressBar(unsigned int major);
  void onUpdateDone(hx::ErrorID result, unsigned int major);
  void onSetupStarted(hx::ErrorID result);
  void onSetupDone(hx::ErrorID result);
  void onSwitchToDone(hx::ErrorID result);
  void cancelDownload();
  void updateFinallyFailed();
  void openDownloadPageOfCorrectClient();
  void keepConnectionID_untilNextStart();
  void tryCloseProgressBar();

  // The generation a session number carries (0 for a name of another
  // length than eight).
  static unsigned int getMajorVersionFromSessionId(const application::dm::SessionNameIdentity& session);
  unsigned int majorVersion() const { return getMajorVersionFromSessionId(mSession); }
  std::string sessionName() const { return mSession.name(); }

  // For the tests' inspection: held during a stay.
  SwitchVersionView* view() const { return mView.get(); }
  DownloadAndUnpackSetupForProductSwitch* progress() const { return mProgress.get(); }

protected:
  SwitchProductVersionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                            const MainViewGetter& mainView);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  // A callback of this stay, delivered on this thread; dropped once the
  // stay has ended or the state is gone.
  template <class... Values, class Step>
  boost::function<void(Values...)> duringThisStay(const Step& step);
  bool stayGoesOn(std::uint32_t stay) const;
  // Posts the stay's last event; later results are dropped.
  void endStay(const boost::shared_ptr<application::AbstractAppEvent>& event);
  void refuseEntry(const char* why);
  SmartPtr<application::dm::SwitchProductGeneration> switcher() const;
  // switchTo of the held session, then onSwitchToDone.
  void startFoundClient(unsigned int major);

  MainViewGetter mMainView;
  SmartPtr<application::dm::Configuration> mConfig;
  application::dm::SessionNameIdentity mSession;
  boost::shared_ptr<SwitchVersionView> mView;
  boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> mProgress;
  bool mStayEnded = false;
};
