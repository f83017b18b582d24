#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/impl/ResourceCallerCheck.h"
#include "ftp/SFTP_ServerService.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"
#include "network/SystemInfoServerService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/ArgCoder.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "process/ExecuteService.h"
#include "remoteAccess/rdp/RdpServerService.h"
#include "remoteAccess/urp/UrpServerService.h"
#include "remoteAccess/vnc/unix/VncServerService.h"
#include "remote_process/PsServerService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/ProductInfo.h"
#include "startup/VersionInfo.h"
#include "threading/Post.h"
#include "transport/Url.h"

namespace application::dm {

namespace {

// Compares and assigns; true when the value differed.
bool take(LocalAndServerUrl& field, const LocalAndServerUrl& value)
{
  const bool differs = !field.equals(value);
  field = value;
  return differs;
}

// A later group of the stored form is read when the writer's version is not
// lower than the group's, or when it is "any".
bool holdsGroup(const tirem::VersionInfo& stored, const char* group)
{
  return stored.isAny() || !stored.less(tirem::VersionInfo(group));
}

}  // namespace

WindowsSessionResourceImpl::WindowsSessionResourceImpl()
    : mOwnerThread(hx::threading::currentThreadInfo()), mLife(std::make_shared<WindowsSessionResourceImpl*>(this))
{
}

WindowsSessionResourceImpl::~WindowsSessionResourceImpl() { *mLife = nullptr; }

// ---- life --------------------------------------------------------------------

void WindowsSessionResourceImpl::onCreationDone()
{
  WindowsSessionResource::onCreationDone();
  if (isForeign()) return;
  ::service::ServiceRepository* services = serviceRepository();
  if (!services) return;
  mVnc = services->instance<::service::VncServerService>();
  if (mVnc) {
    mVnc->onChangesNotify(this, &WindowsSessionResourceImpl::onVncServiceChanged);
  } else {
    mUrp = services->instance<::service::UrpServerService>();
    if (mUrp) {
      mUrp->startServing();
      mUrp->onChangesNotify(this, &WindowsSessionResourceImpl::onUrpServiceChanged);
    }
  }
  mRdp = services->instance<::service::RdpServerService>();
  if (mRdp) mRdp->onChangesNotify(this, &WindowsSessionResourceImpl::onRdpServiceChanged);
  bindOsAbstractionService();
  bindSFTP_Service();
  bindPsService();
}

void WindowsSessionResourceImpl::onShutdownBegin()
{
  stopRunningSysInfoGatherer();
  *mLife = nullptr;
  // DistributedDO's hook disconnects every connection whose receiver is
  // this object: the service observations end with it.
  WindowsSessionResource::onShutdownBegin();
}

void WindowsSessionResourceImpl::stopRunningSysInfoGatherer()
{
  std::list<boost::function<void()>> running;
  running.swap(mGatherings);
  for (const auto& stop : running)
    if (stop) stop();
}

// ---- the stored form -----------------------------------------------------------

void WindowsSessionResourceImpl::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  // Widened with its sign, so that -2 stays -2 for every reader.
  message.WriteUnsignedLong(static_cast<unsigned long>(static_cast<long>(ownWindowsSessionId())));
  message.WriteSignedInt(static_cast<int>(ownProcessId()));
  message.WriteString(mDesktopDirectory);
  systemClipboardUrl().serialize(message);
  appSharingUrl().serialize(message);
  remoteControlUrl().serialize(message);
  sftpServerUrl().serialize(message);
  message.WriteBool(mHasAdminPrivileges);
  message.WriteBool(mHasSystemPrivileges);
  message.WriteString(mCurrentLogonName);
  pointerMouseUrl().serialize(message);
  vncUrl().serialize(message);
  rdpUrl().serialize(message);
  message.WriteString(mRdpServerInfo);
  processUrls().serialize(message);
}

void WindowsSessionResourceImpl::deserialize(sl::Message& message, const tirem::VersionInfo& version)
{
  sl::ReadComplexTypeScope scope(message);
  unsigned long session = 0;
  message.ReadUnsignedLong(session);
  mOwnWindowsSessionId = static_cast<hx::threading::LOGON_SESSION_ID>(static_cast<std::int32_t>(session));
  unsigned int processId = 0;
  message.ReadUnsignedInt(processId);
  mOwnProcessId = static_cast<long>(processId);
  message.ReadString(mDesktopDirectory);
  mSystemClipboardUrl.deserialize(message);
  mAppSharingUrl.deserialize(message);
  mRemoteControlUrl.deserialize(message);
  mSftpServerUrl.deserialize(message);
  message.ReadBool(mHasAdminPrivileges);
  message.ReadBool(mHasSystemPrivileges);
  if (holdsGroup(version, "1.1")) message.ReadString(mCurrentLogonName);
  if (holdsGroup(version, "1.2")) mPointerMouseUrl.deserialize(message);
  if (holdsGroup(version, "1.3")) {
    mVncUrl.deserialize(message);
    mRdpUrl.deserialize(message);
    message.ReadString(mRdpServerInfo);
  }
  if (holdsGroup(version, "1.4")) mProcessUrls.deserialize(message);
}

LocalAndServerUrl WindowsSessionResourceImpl::appSharingUrl() const
{
  return mAppSharingUrl.isValidAddress() ? mAppSharingUrl : LocalAndServerUrl();
}

// ---- the owner's services --------------------------------------------------------

void WindowsSessionResourceImpl::onVncServiceChanged()
{
  if (!mVnc) return;
  const LocalAndServerUrl pair(mVnc->localUrl(), mVnc->serverUrl());
  bool changed = take(mVncUrl, pair);
  changed = take(mAppSharingUrl, pair) || changed;
  changed = take(mRemoteControlUrl, pair) || changed;
  changed = take(mSystemClipboardUrl, pair) || changed;
  changed = take(mPointerMouseUrl, pair) || changed;
  if (changed) notifyChange();
}

void WindowsSessionResourceImpl::onUrpServiceChanged()
{
  if (!mUrp) return;
  bool changed =
      take(mSystemClipboardUrl, LocalAndServerUrl(mUrp->localSystemClipboardUrl(), mUrp->serverSystemClipboardUrl()));
  changed = take(mAppSharingUrl, LocalAndServerUrl(mUrp->localAppSharingUrl(), mUrp->serverAppSharingUrl())) || changed;
  changed =
      take(mRemoteControlUrl, LocalAndServerUrl(mUrp->localRemoteControlUrl(), mUrp->serverRemoteControlUrl())) ||
      changed;
  changed =
      take(mPointerMouseUrl, LocalAndServerUrl(mUrp->localPointerMouseUrl(), mUrp->serverPointerMouseUrl())) || changed;
  if (changed) notifyChange();
}

void WindowsSessionResourceImpl::onRdpServiceChanged()
{
  if (!mRdp) return;
  bool changed = take(mRdpUrl, LocalAndServerUrl(mRdp->localUrl(), mRdp->serverUrl()));
  const std::string info = mRdp->serverInfo();
  changed = info != mRdpServerInfo || changed;
  mRdpServerInfo = info;
  if (changed) notifyChange();
}

void WindowsSessionResourceImpl::onSFTPServiceChanged()
{
  if (!mSftp) return;
  Url_w_SSH_Auth value;
  static_cast<Url&>(value) = Url(mSftp->sftpServerUrl());
  value.setFirstSSHText(mSftp->fingerPrint());
  // Only the address counts as a change: a new fingerprint alone is taken
  // over silently.
  const bool changed = !static_cast<const sl::Url&>(mSftpServerUrl).equals(static_cast<const sl::Url&>(value));
  mSftpServerUrl = value;
  if (changed) notifyChange();
}

void WindowsSessionResourceImpl::onPsServiceChanged()
{
  if (!mPs) return;
  PsUrls list;
  for (const auto& [info, forwarded] : mPs->getPsConst())
    list.emplace_back(info.mLocalUrl, forwarded, info.mId, CompanyAccountIdentity(info.mCreator),
                      TextPairs(info.mCustom.begin(), info.mCustom.end()));
  const bool changed = !list.equals(mProcessUrls);
  mProcessUrls = list;
  if (changed) notifyChange();
}

void WindowsSessionResourceImpl::bindOsAbstractionService()
{
  mOs = serviceRepository()->instance<::service::OS_AbstractionService>();
  if (!mOs) return;
  const hx::threading::LOGON_SESSION_ID session = mOs->currentProcessWindowsSessionId();
  if (session != mOwnWindowsSessionId) {
    mOwnWindowsSessionId = session;
    notifyChange();
  }
  const long processId = mOs->currentProcessId();
  if (processId != mOwnProcessId) {
    mOwnProcessId = processId;
    notifyChange();
  }
  mHasAdminPrivileges = mOs->adminRightsAreActive();
  mHasSystemPrivileges = mOs->systemRightsAreActive();
  mCurrentLogonName = mOs->userName();
}

void WindowsSessionResourceImpl::bindSFTP_Service()
{
  mSftp = serviceRepository()->instance<::service::SFTP_ServerService>();
  if (!mSftp) return;
  mDesktopDirectory = mSftp->convertLocalInFTPPath(hx::io::Path::mDesktopDirectory);
  mSftp->onChangesNotify(this, &WindowsSessionResourceImpl::onSFTPServiceChanged);
}

void WindowsSessionResourceImpl::bindPsService()
{
  mPs = serviceRepository()->instance<::service::PsServerService>();
  if (mPs) mPs->onChangesNotify(this, &WindowsSessionResourceImpl::onPsServiceChanged);
}

bool WindowsSessionResourceImpl::withinConsoleSession() const
{
  return mOs && mOs->currentConsoleWindowsSessionId() == mOs->currentProcessWindowsSessionId();
}

// ---- the calling process's logging ---------------------------------------------------

SmartPtr<Configuration> WindowsSessionResourceImpl::configuration() const
{
  return repository() ? repository()->instance<Configuration>() : SmartPtr<Configuration>();
}

void WindowsSessionResourceImpl::enableLog()
{
  if (const SmartPtr<Configuration> config = configuration()) config->setEnableLoggingOutputInFile(true);
}

void WindowsSessionResourceImpl::disableLog()
{
  if (const SmartPtr<Configuration> config = configuration()) config->setEnableLoggingOutputInFile(false);
}

bool WindowsSessionResourceImpl::isLoggingActive()
{
  const SmartPtr<Configuration> config = configuration();
  return config && config->isLoggingToFileEnabled();
}

std::string WindowsSessionResourceImpl::currentLoggingDirectory() const
{
  const SmartPtr<Configuration> config = configuration();
  return config ? config->getLoggingFileOutputPath() : std::string();
}

// ---- helpers of the remote functions ----------------------------------------------------

bool WindowsSessionResourceImpl::admitted(const char* function, const std::string& caller,
                                          std::size_t argumentSize, const Failure& onError) const
{
  if (ResourceCallerCheck(*this).entitled(caller)) {
    HX_LOG(hx::LogVerbose) << "WindowsSessionResource::" << function << " with " << argumentSize
                         << " bytes of arguments";
    return true;
  }
  HX_LOG(hx::LogWarning) << "WindowsSessionResource::" << function << " refused for a caller not entitled to it";
  postFailure(onError, hx::sl_WrongState);
  return false;
}

WindowsSessionResourceImpl::OwnerQueue WindowsSessionResourceImpl::ownerQueue() const
{
  return OwnerQueue{mOwnerThread, mLife};
}

void WindowsSessionResourceImpl::OwnerQueue::post(const boost::function<void(WindowsSessionResourceImpl&)>& call) const
{
  const std::shared_ptr<WindowsSessionResourceImpl*> alive = life;
  hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                         boost::function<void()>([alive, call] {
                                           if (*alive) call(**alive);
                                         }))));
}

boost::function<void()> WindowsSessionResourceImpl::emptyAnswer(const Result& onResult)
{
  return [onResult] {
    if (onResult) onResult(sl::Args());
  };
}

// ---- the remote functions ---------------------------------------------------------------

void WindowsSessionResourceImpl::runAs(const std::string& caller, const ExecutableOptions& options,
                                       const unsigned int& waitMs, const Result& onResult, const Failure& onError)
{
  if (!admitted(cRunAs, caller, options.executable.size() + options.arguments.size(), onError)) return;
  const SmartPtr<::service::ExecuteService> execute = serviceRepository()->instance<::service::ExecuteService>();
  if (!execute) return postFailure(onError, hx::sl_WrongState);
  const OwnerQueue owner = ownerQueue();
  // The execute service answers on a pool thread; the answer handler runs
  // on the owner thread.
  const ::service::ExecuteService::StartResult answer = [owner, onResult, onError](hx::ErrorID error,
                                                                                    long processId) {
    owner.post([=](WindowsSessionResourceImpl& self) { self.onRunAsCallback(error, processId, onResult, onError); });
  };
  execute->runAs(options.executable, options.workingDirectory, options.arguments, options.account,
                 options.logonSessionId, options.creationFlags, options.elevationType, answer, waitMs);
}

void WindowsSessionResourceImpl::onRunAsCallback(hx::ErrorID error, long processId, const Result& onResult,
                                                 const Failure& onError)
{
  if (error != hx::NoError) {
    if (onError) onError(error);
    return;
  }
  if (onResult) onResult(sl::Args(processId));
}

void WindowsSessionResourceImpl::runAsAttached(const std::string& caller, const ExecutableOptionsEx& options,
                                               const AttachOptions& attach, const Result& onResult,
                                               const Failure& onError)
{
  if (!admitted(cRunAsAttached, caller, options.executable.size() + options.arguments.size(), onError)) return;
  if (!mPs) return postFailure(onError, hx::sl_WrongState);
  const ::service::PsInfo::Custom custom(attach.custom.begin(), attach.custom.end());
  // The UID is answered once the process server knows whether the instance
  // started: a handle for a process that never comes would wait for nothing.
  const auto uid = std::make_shared<std::string>();
  const std::shared_ptr<WindowsSessionResourceImpl*> life = mLife;
  *uid = mPs->runAs(options.executable, options.workingDirectory, options.arguments, options.account,
                    options.logonSessionId, options.creationFlags, options.elevationType, attach.finishMode,
                    attach.company, custom, [life, uid, onResult, onError](hx::ErrorID error) {
                      if (!*life) return;
                      if (error != hx::NoError) {
                        if (onError) onError(error);
                      } else if (onResult) {
                        onResult(sl::Args(*uid));
                      }
                    });
}

void WindowsSessionResourceImpl::gatherSystemInformation(const std::string& caller, const Result& onResult,
                                                         const Failure& onError)
{
  if (!admitted(cGatherSystemInformation, caller, 0, onError)) return;
  const SmartPtr<::service::SystemInfoServerService> info =
      serviceRepository()->instance<::service::SystemInfoServerService>();
  if (!info) return postFailure(onError, hx::sl_WrongState);
  const OwnerQueue owner = ownerQueue();
  const boost::function<void(const hx::mem::MemoryAtomList&)> onData =
      [owner, onResult, onError](const hx::mem::MemoryAtomList& data) {
        owner.post([=](WindowsSessionResourceImpl& self) { self.onSystemInfoGathered(data, onResult, onError); });
      };
  mGatherings.push_back(info->gatherSystemInformation(onData, onError));
}

void WindowsSessionResourceImpl::onSystemInfoGathered(const hx::mem::MemoryAtomList& data, const Result& onResult,
                                                      const Failure& onError)
{
  if (onResult) onResult(sl::Args(data));
  if (onError) onError(hx::NoError);
}

void WindowsSessionResourceImpl::reboot(const std::string& caller, const std::string& text,
                                        const unsigned int& number, const Result& onResult, const Failure& onError)
{
  if (!admitted(cReboot, caller, text.size(), onError)) return;
  const SmartPtr<::service::ExecuteService> execute = serviceRepository()->instance<::service::ExecuteService>();
  if (!withinConsoleSession() || !execute) return postFailure(onError, hx::sl_WrongState);
  const SmartPtr<::service::OS_AbstractionService> os = mOs;
  const boost::function<void()> done = emptyAnswer(onResult);
  if (execute->actOnBehalfOfRemoteHost()) {
    os->rebootComputer(text, number, done, onError);
    return;
  }
  // The reboot follows the root rights, on the owner thread, and only on
  // their success.
  const OwnerQueue owner = ownerQueue();
  execute->obtainRootRightsAfterRebootForConsoleSession(
      [owner, os, text, number, done, onError] {
        owner.post([=](WindowsSessionResourceImpl&) { os->rebootComputer(text, number, done, onError); });
      },
      onError);
}

void WindowsSessionResourceImpl::logoff(const std::string& caller, const Result& onResult, const Failure& onError)
{
  if (!admitted(cLogoff, caller, 0, onError)) return;
  const SmartPtr<::service::ExecuteService> execute = serviceRepository()->instance<::service::ExecuteService>();
  if (!withinConsoleSession() || !execute) return postFailure(onError, hx::sl_WrongState);
  const SmartPtr<::service::OS_AbstractionService> os = mOs;
  const boost::function<void()> done = emptyAnswer(onResult);
  if (execute->actOnBehalfOfRemoteHost()) {
    os->logOffUser(done, onError);
    return;
  }
  const OwnerQueue owner = ownerQueue();
  execute->obtainRootRightsForConsoleSession(
      [owner, os, done, onError] {
        owner.post([=](WindowsSessionResourceImpl&) { os->logOffUser(done, onError); });
      },
      onError);
}

void WindowsSessionResourceImpl::ctrlAltDel(const std::string& caller, const Result& onResult,
                                            const Failure& onError)
{
  if (!admitted(cCtrlAltDel, caller, 0, onError)) return;
  if (!withinConsoleSession()) return postFailure(onError, hx::sl_WrongState);
  mOs->injectCtrlAltDel(emptyAnswer(onResult), onError);
}

void WindowsSessionResourceImpl::enableZUD_afterReboot(const std::string& caller, const Result& onResult,
                                                       const Failure& onError)
{
  if (!admitted(cEnableZUD_afterReboot, caller, 0, onError)) return;
  const SmartPtr<::service::ExecuteService> execute = serviceRepository()->instance<::service::ExecuteService>();
  if (!execute) return postFailure(onError, hx::sl_WrongState);
  execute->obtainRootRightsAfterRebootForConsoleSession(emptyAnswer(onResult), onError);
}

void WindowsSessionResourceImpl::enableZUD_forConsole(const std::string& caller, const Result& onResult,
                                                      const Failure& onError)
{
  if (!admitted(cEnableZUD_forConsole, caller, 0, onError)) return;
  const SmartPtr<::service::ExecuteService> execute = serviceRepository()->instance<::service::ExecuteService>();
  if (!execute) return postFailure(onError, hx::sl_WrongState);
  execute->obtainRootRightsForConsoleSession(emptyAnswer(onResult), onError);
}

void WindowsSessionResourceImpl::resolvePath(const std::string& caller, const std::string& path,
                                             const Result& onResult, const Failure& onError)
{
  if (!admitted(cResolvePath, caller, path.size(), onError)) return;
  if (onResult) onResult(sl::Args(tirem::ProductInfo::expandTiremPath(path)));
}

void WindowsSessionResourceImpl::resolvePathToFTP_Conform(const std::string& caller, const std::string& path,
                                                          const Result& onResult, const Failure& onError)
{
  if (!admitted(cResolvePathToFTP_Conform, caller, path.size(), onError)) return;
  const std::string expanded = tirem::ProductInfo::expandTiremPath(path);
  const std::string shown = mSftp ? mSftp->convertLocalInFTPPath(expanded) : std::string();
  if (onResult) onResult(sl::Args(shown));
}

}  // namespace application::dm
