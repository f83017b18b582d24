#pragma once
// application::controller::AsPsExec: the start template of the remote-process
// start mode. The process becomes a small supervisor of one command that a
// remote supporter asked for: it starts the command as its own child, serves
// it as the remote process object (service::QProcessRMI) on an IPC server of
// its own, describes it in the all-users store ("active_tools/<uid>/") with
// the server's address (never its token: that goes, per uid, into the user's
// own owner-only settings) and ends as the option "finish" says:
//
//   ByRequest               a remote terminate or kill has come (once) and the
//                           command has ended
//   IfParentFinishes        the process that started this one has ended
//   IfCmdFinishes           the command has ended
//   IfParentAndCmdFinishes  both have ended
//
// At exit the description and the token go and the command, when it still
// runs, is ended with the process object.
//
// The command is the rest of the command line without this mode's own
// options; it is started from its words (program first), never from a text
// split again.
//
// Threads: the four steps run on the main thread, which is the IPC server's
// and the process object's thread. The waits end on pool threads and the
// finish request on the server's thread; they meet in a collector that
// counts under its own lock, so the last one quits exactly once. quit may
// thus run on a pool thread; it only asks the event loop to end.
#include "ErrorID.h"
#include "remote_process/PsFinishMode.h"
#include "remote_process/PsInfo.h"
#include "startup/StartupTemplateBase.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QProcess;
class SettingsPersister;

namespace hx {
class commandLineInterface;
namespace delegate {
class SyncCallbacks;
}
}  // namespace hx

namespace service {
class IPC_ServerService;
class PsInfoNotifier;
class QProcessRMI;
class ServiceRepository;
}  // namespace service

namespace application::controller {

// "PsExec::<start session>::<pid of this process>".
std::string endpointName();

class AsPsExec : public StartupTemplateBase {
public:
  // How long the description step waits for the IPC server to listen.
  static constexpr unsigned cListenWaitMs = 15000;
  // How long the start of the command may take.
  static constexpr int cStartWaitMs = 30000;

  // The options this mode takes away from the command, besides the
  // parser's built-in commands.
  static const std::vector<std::string>& removedOptions();

  static unsigned int implements();
  static SmartPtr<IStartupTemplate> create();

  AsPsExec();
  ~AsPsExec() override;

  // Sets up services, options and the IPC server; reports directly.
  void onAppInit(hx::ErrorID id, OnResult onResult) override;
  // Starts the command, publishes it and arms the finish mode's waits;
  // reports hx_CouldNotExecuteProcess when the command did not start,
  // otherwise `id`, directly.
  void onAppRun(hx::ErrorID id, OnResult onResult) override;
  // Removes the description and releases everything (a running command is
  // ended); reports `id` directly.
  void onAppExit(hx::ErrorID id, OnResult onResult) override;

  // Ends the event loop with the merged result. Any thread.
  void quit();

  void setUpServices();
  void tearDownServices();
  // Registers "finish", "w", "companyId", "uid" and "custom".
  static void configureCmdLine(hx::commandLineInterface& cmdLine);
  void setupIPC();
  void prepareProcessFromSettings(hx::commandLineInterface& cmdLine);
  void startPreparedProcess();
  void publishGlobalPsDescription();
  void removeGlobalPsDescription();
  void applyLifecycleConfiguration();
  void awaitPs(long pid, const SmartPtr<hx::delegate::SyncCallbacks>& collector);
  // Waits for the end of `pid` and then calls `done`, bound beforehand.
  void armWait(long pid, const boost::function<void()>& done, const SmartPtr<hx::delegate::SyncCallbacks>& collector);
  void awaitFinishRequest(const SmartPtr<hx::delegate::SyncCallbacks>& collector);
  // Calls `done`; the error and the pid do not matter (an ended wait counts
  // however it ended).
  static void onQuitRequest(hx::ErrorID error, long pid, const boost::function<void()>& done,
                            const SmartPtr<hx::delegate::SyncCallbacks>& collector);

  // The pid of the process that started this one; -1 when it is unknown.
  static long parent();
  // The process the parent wait watches: `parent()`, unless the process that
  // started this one has ended since this template was made; then that one
  // (whose wait answers at once), not whoever adopted this process.
  long parentToAwait() const;
  // The pid of this process's first child; -1 when there is none.
  static long children();
  // The "finish" value; ByRequest when it is absent or names no mode.
  ::service::PsFinishMode finishMode() const;

  // The command's words: the program (the first free argument, the command
  // the starter quoted), then its own words, then the other options kept,
  // in the parsed order, each name and value with the product path
  // variables expanded. Empty without a free argument.
  static std::vector<std::string> getCmdWords(hx::commandLineInterface& cmdLine);
  // The same words as one command-line text (one blank first).
  static std::string getCmdWithArgs(hx::commandLineInterface& cmdLine);
  // The program; empty without one.
  static std::string getCmd(hx::commandLineInterface& cmdLine);

  // The description, built anew on every call.
  ::service::PsInfo psInfo() const;

  SmartPtr<::service::IPC_ServerService> ipcServerService();
  const boost::shared_ptr<QProcess>& ps() const { return mProcess; }
  const boost::shared_ptr<SettingsPersister>& settings() const { return mSettings; }
  ::service::ServiceRepository* serviceRepository() const { return mRepository.get(); }
  const boost::shared_ptr<::service::QProcessRMI>& processRMI() const { return mProcessRMI; }

private:
  // What the pool threads' quit reaches: this template while it exists.
  struct QuitTarget;

  hx::commandLineInterface& commandLine() const;
  ::service::PsInfo::Custom custom() const;

  std::unique_ptr<::service::ServiceRepository> mRepository;
  boost::shared_ptr<SettingsPersister> mSettings;
  boost::shared_ptr<::service::PsInfoNotifier> mNotifier;
  boost::shared_ptr<QProcess> mProcess;
  boost::shared_ptr<::service::QProcessRMI> mProcessRMI;
  std::atomic<hx::ErrorID> mResult{hx::NoError};
  std::shared_ptr<QuitTarget> mQuitTarget;
  // The parent at the template's making, long before the description that
  // callers wait for is written.
  const long mStartedBy;
  // A custom text that is no pair list is logged once, not on every build
  // of the description.
  mutable bool mCustomRefusalLogged = false;
};

}  // namespace application::controller
