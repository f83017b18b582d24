#pragma once
// SupportGuestUI: the client's UI controller. It builds the one state
// machine of the process with every screen state of both editions and the
// transitions of the edition the process privilege selects (the remote
// host's for a process the remote-host service started, the customer
// module's for any other), owns that machine and the main window, makes
// the first decision of both machines, restores the window on request or
// when the application is activated, decides about leaving, and ends the
// event loop with hx_Quit when the machine reaches its final state.
//
// The first decision hands the start over when another instance of this
// log-on session and privilege holds the right to run: the connect ID goes
// to the running interactive instance (the remote host's user interface
// before a customer module), which is asked to restore its window, and the
// machine ends. The running instance serves both calls only through the
// IPC server of its process, whose peers must offer the session token, so
// no other local process (nor another user's) presets its start screen or
// raises its window. The hand-over waits at most cConnectWaitMs for the
// link and cAnswerWaitMs for both answers, in 1 ms steps that keep the
// main thread's events and queued calls running; the machine is not
// re-entered meanwhile (Qt's machine queues what arrives).
//
// Destruction closes every summary window still open first (geometry
// saved, no close handler run, so their summaries stay unconfirmed for the
// next start), then deletes the machine with its states, views and trays,
// then the activation watcher; the main window goes when its last holder
// drops it.
//
// Thread rule: made, used and destroyed on the main thread, which needs the
// program's application object for the leave-session signal and the end of
// the event loop.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "policies/SingleThreadPolicy.h"
#include "presentation/applet/DecisionState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

class MainView;
class QAbstractState;
class WorkspaceWatcherWrapper;
class QFinalState;

namespace hx {
class commandLineInterface;
}

namespace service {
class ProcessRightToLifeObserver;
}

namespace application {
class AbstractAppEvent;
class AppStateMachine;
namespace service {
class DO_Repository;
}
}  // namespace application

// Answers the service-stop decision: DONE_EVENT, whatever the error.
void forewardPostDecision(hx::ErrorID error, const application::DecisionState::Answer& answer);

class SupportGuestUI : public hx::delegate::CallBack, private hx::SingleThreadPolicy {
public:
  using Answer = application::DecisionState::Answer;
  using ResultText = boost::function<void(const std::string&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  // The methods of the remote interface that later instances call.
  static constexpr const char* cEnterConnectID = "SupportGuestUI::enterConnectID";
  static constexpr const char* cRestoreUI = "SupportGuestUI::restoreUI";
  // The hand-over's two waits.
  static constexpr unsigned cConnectWaitMs = 1000;
  static constexpr unsigned cAnswerWaitMs = 1000;

  // Builds the machine of the edition; it runs from start on.
  SupportGuestUI(application::service::DO_Repository* repository,
                 const boost::shared_ptr<service::ProcessRightToLifeObserver>& guard,
                 hx::commandLineInterface* commandLine);
  ~SupportGuestUI() override;
  SupportGuestUI(const SupportGuestUI&) = delete;
  SupportGuestUI& operator=(const SupportGuestUI&) = delete;

  // Starts the machine; it enters its first decision from the event loop.
  void start();

  // A copy of the main-window pointer; empty while there is none.
  boost::shared_ptr<MainView> mainView() const { return mMainView; }
  // A new main window in place of the held one (which goes when its last
  // holder drops it).
  void createNewMainView();
  void destroyMainView();

  // The deciders.
  void findInitialUI_State(const Answer& answer);
  void decideToLeaveApplication(const Answer& answer);
  void stop_ZUD_Service(const Answer& answer);

  // Ends the event loop with hx_Quit; the machine's finished() calls it.
  void onQuitRequestFromStateMachine();
  // Posts UI_RESTORE through the machine's bus at once, then answers "[]"
  // when a result function is set; never an error.
  void restoreUI(const ResultText& onResult, const ErrorCallback& onError);
  // restoreUI without answer, unless a window of the program is active.
  void applicationHasBeenActivated();
  // Posts LOST_RIGHT_TO_LIFE through the machine's bus.
  void onLeaveWindowsSession();

  // Registers the remote interface on the IPC server of the process.
  void createRemoteInterface();
  // Hands the connect ID to the running instance and asks it to restore
  // its window; blocking, about 2 s at most, reports nothing.
  void tryBringRunningInstanceToFront();
  // Posts CONNECT_TO_EVENT with the ID through the machine's bus, then
  // answers "[]" when a result function is set; never an error.
  void enterConnectID(const std::string& connectId, const ResultText& onResult, const ErrorCallback& onError);

  application::AppStateMachine& machine() { return *mMachine; }
  bool isRemoteHost() const { return mRemoteHost; }
  // The state of that name, or null.
  QAbstractState* state(const std::string& name) const;

private:
  void createStates();
  void createStateMachineForAdHocGuest();
  void createStateMachineForRemoteHost();
  void finishMachine();
  void post(const boost::shared_ptr<application::AbstractAppEvent>& event);
  // The remote interface's handlers, which also get the caller's name.
  void remoteEnterConnectID(const std::string& sender, const std::string& connectId, const ResultText& onResult,
                            const ErrorCallback& onError);
  void remoteRestoreUI(const std::string& sender, const ResultText& onResult, const ErrorCallback& onError);

  application::service::DO_Repository* mRepository;
  hx::commandLineInterface* mCommandLine;
  std::unique_ptr<application::AppStateMachine> mMachine;
  boost::shared_ptr<service::ProcessRightToLifeObserver> mGuard;
  bool mRemoteHost = false;

  // The handles of the states; the machine owns them.
  QAbstractState* mCheckServerChangeState = nullptr;
  QAbstractState* mAdHocStartScreenState = nullptr;
  QAbstractState* mShowNotConfirmedInquiryAbstractsState = nullptr;
  QAbstractState* mAdHocRemoteAccessState = nullptr;
  QAbstractState* mAdHocInquiryEndState = nullptr;
  QAbstractState* mRH_StartScreenState = nullptr;
  QAbstractState* mRH_SupportSessionState = nullptr;
  QAbstractState* mRH_InquiryEndState = nullptr;
  QAbstractState* mEndScreenState = nullptr;
  QAbstractState* mRH_AwaitSessionState = nullptr;
  QAbstractState* mSwitchProductVersionState = nullptr;
  QAbstractState* mAdHocWaitingState = nullptr;
  QAbstractState* mRH_WaitingState = nullptr;
  application::DecisionState* mFindInitialUI_State = nullptr;
  QAbstractState* mCheckForAndInstallUpdatesState = nullptr;
  application::DecisionState* mDecideToLeaveApplication = nullptr;
  application::DecisionState* mStop_ZUD_Service = nullptr;
  QFinalState* mFinalState = nullptr;

  boost::shared_ptr<MainView> mMainView;
  // The activation watcher, also reachable as gWorkspaceWatcherWrapper.
  std::unique_ptr<WorkspaceWatcherWrapper> mWatcher;
};
