#pragma once
// application::dm::InstallRemoteHostService, "InstallRemoteHostService":
// installs the remote host on a supporter's request during a session: it
// downloads the newest remote-host setup through the update service,
// reports the download's progress, runs the setup with administrator
// rights and reports the outcome to its caller and as session log events
// (36 cancelled, 38 not downloaded, 39 not run).
//
// The setup arguments are accepted only in the one form the session view
// builds: "/CompanyAccountId=F" + account name + " /InSessionInstall ",
// the name made of letters, digits, "-", "_" and "." (or empty). Anything
// else could smuggle further arguments into a program run as
// administrator: start then logs event 39 and answers hx_WrongParameter
// (posted) without downloading anything.
//
// One start, one answer: a download result gives progress 100, closes the
// progress display (the stop-progress callback, once) and either runs the
// setup or answers sl_ConnectionClosed (event 38 unless the download ended
// as cancelled). cancelDownload during the download logs event 36, cancels
// the update service's work, closes the progress display and answers
// sl_ConnectionRefused; after it nothing follows: a download result that
// still arrives runs no setup and answers and logs nothing. A cancel at any
// other time does nothing. Progress is DownloadProgress::percent truncated
// to an int (0 while the total is unknown).
//
// Thread rule: the main thread, where the update service reports; the
// setup's result is brought back to it. No locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/LogID.h"
#include "update/IUpdateComponent.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace service {
class UpdateService;
}

namespace application::dm {

class LogEventService;

class InstallRemoteHostService : public DomainObjectTraits<LocalObject>,
                                 public hx::delegate::CallBack,
                                 public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InstallRemoteHostService";
  static constexpr const char* cVersion = "1.0";
  // How long the setup may run.
  static constexpr unsigned cSetupTimeOutMs = 600000;

  using Progress = boost::function<void(int)>;
  using StopProgress = boost::function<void()>;
  using TextResult = boost::function<void(const std::string&)>;
  using Result = boost::function<void(hx::ErrorID)>;
  using EntryPoints = std::vector<::service::IUpdateComponent::EntryPoint>;

  InstallRemoteHostService();
  ~InstallRemoteHostService() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Marks the object created, takes the update service and the log-event
  // service.
  void onCreationDone() override;
  void onShutdownBegin() override;

  void set(const Progress& progress) { mProgress = progress; }
  void set(const std::string& setupArguments) { mSetupArguments = setupArguments; }
  void setStopProgressCallback(const StopProgress& stop) { mStopProgress = stop; }
  void start(const TextResult& textResult, const Result& result);
  void cancelDownload();

  // The one accepted form of the setup arguments.
  static bool isWellFormedSetupArguments(const std::string& arguments);

private:
  enum class Stage { Idle, Downloading, RunningSetup, Done, Cancelled };

  void onDownloadProgress(long long received, long long total);
  void onSetupDownloadResult(hx::ErrorID error, const EntryPoints& found);
  void onSetupResult(hx::ErrorID error, long processId);
  void logEvent(LogID id) const;
  void stopProgress();
  void answer(hx::ErrorID error);

  SmartPtr<::service::UpdateService> mUpdateService;
  SmartPtr<LogEventService> mLogEvents;
  Progress mProgress;
  StopProgress mStopProgress;
  TextResult mTextResult;
  Result mResult;
  std::string mSetupArguments;
  Stage mStage = Stage::Idle;
  bool mProgressStopped = false;
};

}  // namespace application::dm
