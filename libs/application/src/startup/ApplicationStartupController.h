#pragma once
// application::controller::ApplicationStartupController: the life of the
// program between the entry point and the process end.
//
// start starts the libraries in a fixed order (the process-wide command
// line, the foundation, serialization, the service layer, the shared UI
// elements, the application), lets the model choose the start template of
// the start mode and drives the template through pre-init, init and run,
// each step from the previous step's result; the first error wins. A failed
// pre-init ends the chain; a failed init still reaches run. The chain's
// result goes to the entry point's result function: at once for a pre-init
// failure and for a user cancellation in init, and at the end of run.
//
// stop waits (bounded) for the running activities, lets the template tear
// down, waits (bounded) for its report and releases the libraries in the
// reverse order. The waits keep the main thread's Qt events and queued
// calls flowing.
//
// Made once by the entry point and never deleted; start once, stop once
// after the event loop ended, both on the main thread, as every other
// operation. The init and run results are delivered on that thread.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "delegate/SyncStrands.h"
#include "startup/IStartupTemplate.h"

#include <string>

namespace hx {
class SingleThreadPolicy;
class commandLineInterface;
namespace threading {
class Process;
class ProcessOptions;
}  // namespace threading
}  // namespace hx

namespace application::controller {

class StartupModel;

// How long stop waits for the running activities to end, and then for the
// template's exit report, before it goes on regardless.
inline constexpr unsigned cPendingActivitiesWaitMs = 60000;
inline constexpr unsigned cTemplateExitWaitMs = 60000;

class ApplicationStartupController : public hx::delegate::CallBack {
public:
  ApplicationStartupController();
  ~ApplicationStartupController() override;
  ApplicationStartupController(const ApplicationStartupController&) = delete;
  ApplicationStartupController& operator=(const ApplicationStartupController&) = delete;

  // Starts the libraries and the chain; returns at once, the chain goes on
  // from the main thread's queue.
  void start(SmartPtr<StartupModel> model, OnResult onResult);
  // Ends the program's life (see above): the template's exit result, or
  // `result` when the template did not report in time (or there is none).
  hx::ErrorID stop(hx::ErrorID result);

  // Start and release of the libraries; the start is always NoError, and
  // the libraries' own results are not examined.
  hx::ErrorID initInfrastructure(SmartPtr<StartupModel> model);
  void releaseInfrastructure();
  // Makes `commandLine` the process-wide command line.
  void initGlobalCommandLine(hx::commandLineInterface& commandLine);
  void initMVC(SmartPtr<StartupModel> model);
  void initLeftover(OnResult onResult);

  // The receivers of the three step results.
  void onAppPreInitResult(hx::ErrorID result);
  void onAppInitResult(hx::ErrorID result);
  void onAppRunResult(hx::ErrorID result);
  // Merges `result` and reports it, as the run step's end does.
  void breakStart(hx::ErrorID result);

  // The first wait of stop: until no strand is active, at most
  // cPendingActivitiesWaitMs; the outcome is left in waitCompleted().
  void wait4allPendingActivities();
  void exit();

  // Runs a process under another account by relaunching this program in the
  // start mode AsRunAs with the options (without their password); does not
  // wait for it. hx_CouldNotExecuteProcess when it did not start. Installed
  // as hx::threading::Process::mTrampolineFoo; `process` is not used.
  static hx::ErrorID runWithTrampoline(hx::threading::Process& process,
                                       const hx::threading::ProcessOptions& options);

  // The running activities that stop waits for.
  hx::delegate::SyncStrands& strands() { return mStrands; }
  hx::ErrorID result() const { return mResult; }
  bool waitCompleted() const { return mWaitCompleted; }

  // Shortens the two waits of stop; for tests.
  static void setStopWaitsMs(unsigned pendingActivitiesMs, unsigned templateExitMs);

private:
  SmartPtr<IStartupTemplate> startupTemplate() const;
  void logStart() const;
  // Waits while `busy` holds, at most `limitMs`; sets mWaitCompleted.
  template <class Busy>
  void boundedWait(unsigned limitMs, Busy busy);

  hx::delegate::SyncStrands mStrands;
  SmartPtr<StartupModel> mModel;
  hx::SingleThreadPolicy* mPolicy = nullptr;
  hx::ErrorID mResult = hx::NoError;
  OnResult mOnResult;
  bool mWaitCompleted = false;
};

// Stores `value` into `target` and sets `done`, each only when not null:
// the receiver of the template's exit result in stop.
void onResult(hx::ErrorID value, hx::ErrorID* target, bool* done);

}  // namespace application::controller
