#include "domainmodel/computer/InstallRemoteHostService.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/impl/DownloadProgress.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/user/OnOwnThread.h"
#include "os_abstraction/SystemAccount.h"
#include "presentation/JsonMessage.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "threading/Post.h"
#include "update/UpdateService.h"

#include <memory>

namespace application::dm {
namespace {

const std::string cAccountPrefix = "/CompanyAccountId=F";
const std::string cInSessionSuffix = " /InSessionInstall ";

bool isNameCharacter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

}  // namespace

InstallRemoteHostService::InstallRemoteHostService() = default;

InstallRemoteHostService::~InstallRemoteHostService()
{
  disconnect_all();
  mProgress.clear();
  mStopProgress.clear();
  mTextResult.clear();
  mResult.clear();
  mSetupArguments.clear();
}

void InstallRemoteHostService::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  if (serviceRepository()) mUpdateService = serviceRepository()->instance<::service::UpdateService>();
  if (repository()) mLogEvents = repository()->instance<LogEventService>();
}

void InstallRemoteHostService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

bool InstallRemoteHostService::isWellFormedSetupArguments(const std::string& arguments)
{
  if (arguments.size() < cAccountPrefix.size() + cInSessionSuffix.size()) return false;
  if (arguments.compare(0, cAccountPrefix.size(), cAccountPrefix) != 0) return false;
  if (arguments.compare(arguments.size() - cInSessionSuffix.size(), cInSessionSuffix.size(), cInSessionSuffix) != 0)
    return false;
  const std::string name =
      arguments.substr(cAccountPrefix.size(), arguments.size() - cAccountPrefix.size() - cInSessionSuffix.size());
  for (const char c : name)
    if (!isNameCharacter(c)) return false;
  return true;
}

void InstallRemoteHostService::start(const TextResult& textResult, const Result& result)
{
  mTextResult = textResult;
  mResult = result;
  if (!isWellFormedSetupArguments(mSetupArguments)) {
    logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN);
    mStage = Stage::Done;
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        boost::function<void()>([result] { if (result) result(hx::hx_WrongParameter); }))));
    return;
  }
  const SmartPtr<Configuration> configuration =
      repository() ? repository()->instance<Configuration>() : SmartPtr<Configuration>();
  if (!mUpdateService || !configuration) {
    mStage = Stage::Done;
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        boost::function<void()>([result] { if (result) result(hx::sl_WrongState); }))));
    return;
  }
  mStage = Stage::Downloading;
  mProgressStopped = false;
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  InstallRemoteHostService* self = this;
  mUpdateService->updateApps(
      tirem::remoteHostSetup, {tirem::VersionInfo("*"), tirem::VersionInfo("*")},
      configuration->getGlobalUpdateAddress(),
      [self, watch](hx::ErrorID error, const EntryPoints& found) {
        if (watch->isLive()) self->onSetupDownloadResult(error, found);
      },
      [self, watch](long long received, long long total) {
        if (watch->isLive()) self->onDownloadProgress(received, total);
      });
}

void InstallRemoteHostService::onDownloadProgress(long long received, long long total)
{
  if (mStage != Stage::Downloading) return;
  if (mProgress) mProgress(static_cast<int>(static_cast<float>(DownloadProgress::percent(received, total))));
}

void InstallRemoteHostService::onSetupDownloadResult(hx::ErrorID error, const EntryPoints& found)
{
  // Cancelled: the requester was answered already and wants no setup.
  if (mStage != Stage::Downloading) return;
  if (mProgress) mProgress(100);
  stopProgress();
  if (error != hx::NoError || found.empty()) {
    if (error != hx::hx_UserCanceldAction) logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD);
    mStage = Stage::Done;
    answer(hx::sl_ConnectionClosed);
    return;
  }
  const SmartPtr<::service::ExecuteService> execute =
      serviceRepository() ? serviceRepository()->instance<::service::ExecuteService>()
                          : SmartPtr<::service::ExecuteService>();
  if (!execute) {
    onSetupResult(hx::hx_CouldNotExecuteProcess, -1);
    return;
  }
  mStage = Stage::RunningSetup;
  const ::service::IUpdateComponent::EntryPoint& setup = found.front();
  execute->runAsAdmin(setup.mPath, setup.mStartParams + " " + mSetupArguments, ::service::SystemAccount(),
                      hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault,
                      onOwnThread<hx::ErrorID, long>(
                          this, [this](hx::ErrorID result, long processId) { onSetupResult(result, processId); }),
                      cSetupTimeOutMs);
}

void InstallRemoteHostService::onSetupResult(hx::ErrorID error, long)
{
  mStage = Stage::Done;
  if (error != hx::NoError) {
    logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN);
    answer(hx::hx_CouldNotStartService);
    return;
  }
  if (mTextResult) mTextResult(sl::JsonMessage().asCompactString());
  answer(hx::NoError);
}

void InstallRemoteHostService::cancelDownload()
{
  if (mStage != Stage::Downloading) return;
  mStage = Stage::Cancelled;
  logEvent(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER);
  if (mUpdateService) mUpdateService->cancelUpdates();
  stopProgress();
  answer(hx::sl_ConnectionRefused);
}

void InstallRemoteHostService::answer(hx::ErrorID error)
{
  if (mResult) mResult(error);
}

void InstallRemoteHostService::stopProgress()
{
  if (mProgressStopped) return;
  mProgressStopped = true;
  if (mStopProgress) mStopProgress();
}

void InstallRemoteHostService::logEvent(LogID id) const
{
  if (!mLogEvents) return;
  LogEvent event;
  event.id = id;
  mLogEvents->mLogEvent(event);
}

}  // namespace application::dm
