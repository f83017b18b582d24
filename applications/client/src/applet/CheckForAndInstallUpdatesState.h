#pragma once
// CheckForAndInstallUpdatesState: the customer module passes through it
// when the start screen is closed. If the periodic update search has found
// an update of this program, the installer of the first one found is
// started (further ones are left alone), and once that installer has ended
// the start entries at log-in are renewed, so that they name the freshly
// installed program. The state never waits for any of it: DONE_EVENT is
// posted during the entry.
//
// The installer is a process of its own and outlives the client. Its end is
// awaited on a pool thread for at most installerWaitMs (cInstallerWaitMs);
// one still running then gets no renewal. A start that failed reports a
// process id that names no running process (0 or below included, which is
// never signalled), so the renewal follows at once. No callback checks
// isActive: the state object lives as long as the machine, and its
// destructor cuts every callback still under way.
//
// Thread rule: the machine's (main) thread; only the wait runs on a pool
// thread and hands the renewal back to the main thread.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>

class QEvent;

namespace application {
class AppStateMachine;
}

class CheckForAndInstallUpdatesState : public application::AppState {
public:
  // How long the end of the installer is awaited.
  static constexpr long cInstallerWaitMs = 15000;

  static CheckForAndInstallUpdatesState* createAndAddTo(application::AppStateMachine& machine,
                                                        application::service::DO_Repository& repository);
  ~CheckForAndInstallUpdatesState() override;

  // The periodic updater holds at least one found update.
  bool hasMinorUpdates() const;
  // Starts the installer of the first found update.
  void installUpdates();
  // The installer's start: the result is not looked at.
  void onUpdateInstalling(hx::ErrorID result, long processId);
  // Hands the wait for the process to the thread pool; `done` runs there
  // once the process has ended within the wait.
  void awaitUpdateDone(long processId, const boost::function<void()>& done);
  // Rewrites the enabled start entries at log-in (the one-time and the
  // permanent one), each pointed at this role's component of the running
  // major version that the update address offers.
  void refreshAutostartLinks();

  // Shortens the wait (tests).
  void setInstallerWaitMs(long ms) { mInstallerWaitMs = ms; }

protected:
  CheckForAndInstallUpdatesState(application::AppStateMachine& machine,
                                 application::service::DO_Repository& repository);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  long mInstallerWaitMs = cInstallerWaitMs;
};
