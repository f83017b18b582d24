#include "domainmodel/computer/impl/LocalComputerImpl.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerIODevices.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/computer/impl/unix/ProcessLiveness.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/User.h"
#include "ftp/SFTP_ServerService.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "remote_process/PsServerService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ComputerFactory.h"
#include "threading/LogonSession.h"
#include "TextConversion.h"
#include "time/Clock.h"

#include <algorithm>
#include <memory>

namespace application::dm {

LocalComputerImpl::LocalComputerImpl() = default;

LocalComputerImpl::~LocalComputerImpl()
{
  mTimer.stopTimer();
  disconnect_all();
}

// ---- life cycle ----------------------------------------------------------------

void LocalComputerImpl::onCreationDone()
{
  LocalComputer::onCreationDone();
  service::DO_Repository* objects = repository();
  if (objects) {
    objects->changedConnectionEvent().connect(this, &LocalComputerImpl::onNetworkConnectionChanged, getThreadInfo());
    onNetworkConnectionChanged();
  }
  if (const SmartPtr<Configuration> config = configuration())
    config->onChangesNotify(this, &LocalComputerImpl::onAccessPswdShouldBeSynced);
  onChangesNotify(this, &LocalComputerImpl::onAccessPswdShouldBeSynced);
  onAccessPswdShouldBeSynced();
  onChangesNotify(this, &LocalComputerImpl::updateUser);
  mTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                   hx::delegate::bind_w_args(this, &LocalComputerImpl::onTimer, getThreadInfo(), nullptr)),
               cTickMs, "LocalComputerImpl::onCreationDone", hx::time::LayerTimer::QUEUE_NORMAL);
  configureLogging();
  exchangeAndSubscribeDO(configuration(), &mConfiguration, this, &LocalComputerImpl::onConfigurationChanged);
  if (!objects) return;
  mLocalComputerInquiry = objects->createLocalSingleton<LocalComputerInquiry>(SmartPtr<LocalComputer>(this));
  if (!mLocalComputerInquiry) return;
  objects->localRepo()->add(SmartPtr<DomainObject>(mLocalComputerInquiry.get()));
  mLocalComputerInquiry->onChangesNotify(this, &LocalComputerImpl::onInquiriesChanged);
}

void LocalComputerImpl::onShutdownBegin()
{
  mTimer.stopTimer();
  disconnect_all();
  // The inquiry object holds this one; letting go of it ends the cycle.
  mLocalComputerInquiry.reset();
  LocalComputer::onShutdownBegin();
}

// ---- what the program reads --------------------------------------------------

std::string LocalComputerImpl::displayName() const
{
  return mComputer ? Identity(mComputer->getIdentity()).name() : std::string();
}

SmartPtr<Configuration> LocalComputerImpl::configuration() const
{
  service::DO_Repository* objects = repository();
  return objects ? objects->instance<Configuration>() : SmartPtr<Configuration>();
}

SmartPtr<::service::OS_AbstractionService> LocalComputerImpl::osApi() const
{
  ::service::ServiceRepository* services = serviceRepository();
  return services ? services->instance<::service::OS_AbstractionService>()
                  : SmartPtr<::service::OS_AbstractionService>();
}

bool LocalComputerImpl::hasLoggedOnUser() const
{
  const auto os = osApi();
  return os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) &
                ::service::OS_AbstractionService::cUserDesktop) != 0;
}

bool LocalComputerImpl::withinConsoleSession() const
{
  const auto os = osApi();
  if (!os) return false;
  const hx::threading::LOGON_SESSION_ID own = os->currentProcessWindowsSessionId();
  return own == os->currentConsoleWindowsSessionId() &&
         (os->activeDesktopsOf(own) & ::service::OS_AbstractionService::cLogonDesktop) != 0;
}

bool LocalComputerImpl::userIsSignedOn(const UserIdentity& user) const
{
  if (!mComputer) return false;
  const auto all = mComputer->allUsersIdentities();
  return std::find(all.begin(), all.end(), Identity(user)) != all.end();
}

std::string LocalComputerImpl::validDisplayName() const
{
  if (mLoggedOnUser) return mLoggedOnUser->displayName();
  if (mConsoleUser) return mConsoleUser->displayName();
  return " - ";
}

// ---- the users -----------------------------------------------------------------

void LocalComputerImpl::updateUser()
{
  updateLoggedOnUser();
  updateConsoleOnUser();
}

void LocalComputerImpl::updateLoggedOnUser() { updateSignedOn(mLoggedOnUser, mOwnLoggedOnUser, hasLoggedOnUser()); }

void LocalComputerImpl::updateConsoleOnUser()
{
  updateSignedOn(mConsoleUser, mOwnConsoleUser, withinConsoleSession());
}

template <class U>
void LocalComputerImpl::updateSignedOn(SmartPtr<U>& current, SmartPtr<U>& own, bool present)
{
  if (!mComputer) return;
  SmartPtr<U> user = current;
  if (present) {
    if (!user) {
      if (!own && repository()) own = repository()->createDistributed<U>(mComputer->computerIdentity());
      user = own;
      if (user) mComputer->signOn(user);
    } else if (!userIsSignedOn(user->userIdentity())) {
      // Its entry expired or was removed on the server.
      mComputer->signOn(user);
    }
  } else if (user) {
    mComputer->signOff(user);
    user.reset();
  }
  if (user == current) return;
  current = user;
  notifyChange();
}

void LocalComputerImpl::onTimer()
{
  updateLoggedOnUser();
  updateConsoleOnUser();
  tryToApplySecurityPolicy();
}

// ---- the record ----------------------------------------------------------------

void LocalComputerImpl::onNetworkConnectionChanged()
{
  service::DO_Repository* objects = repository();
  if (mComputer || !objects || !objects->isConnectedToServer()) {
    const bool counted = mActiveFileTransfers != 0;
    mActiveFileTransfers = 0;
    if (counted) notifyChange();
    return;
  }
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  const SmartPtr<service::ComputerFactory> factory = service::ComputerFactory::create(objects);
  factory->createOrFindComputer(
      [this, watch](const SmartPtr<DomainObject>& found) {
        if (watch->isLive()) onComputerFound(found);
      },
      [this, watch](hx::ErrorID error) {
        if (watch->isLive()) onOpenComputerFailed(error);
      },
      factory);
}

void LocalComputerImpl::onComputerFound(const SmartPtr<DomainObject>& found)
{
  const SmartPtr<Computer> computer = checkedCast<Computer>(found);
  if (computer != mComputer) {
    mComputer = computer;
    notifyChange();
  }
  if (computer) cleanupUsersOfComputer(computer);
}

void LocalComputerImpl::onOpenComputerFailed(hx::ErrorID error)
{
  HX_LOG(hx::LogError) << "stop retryAproveComputerName due to: " << error;
}

void LocalComputerImpl::cleanupUsersOfComputer(const SmartPtr<Computer>& computer)
{
  platform::ProcessLiveness& liveness = platform::processLiveness();
  for (const auto& [key, description] : computer->allUserDescriptions())
    if (!liveness.isRunning(static_cast<long>(description->processId()))) computer->signOff(key);
}

void LocalComputerImpl::onAccessPswdShouldBeSynced()
{
  if (!mComputer) return;
  const SmartPtr<Configuration> config = configuration();
  if (!config) return;
  const std::string password = config->getComputerAccessPassword();
  if (!mComputer->isCorrectPassword(password)) mComputer->accessPassword(password);
}

void LocalComputerImpl::onConfigurationChanged()
{
  if (!mComputer || !mConfiguration) return;
  mComputer->setRemoteAccessPolicy(mConfiguration->getAllowRemoteAccess() ? Computer::RemoteAccessAllowed
                                                                          : Computer::RemoteAccessForbidden);
}

// ---- the inquiry and its session -----------------------------------------------

void LocalComputerImpl::onInquiriesChanged()
{
  if (!mLocalComputerInquiry) return;
  const SmartPtr<InquiryRdModelProjection> now = mLocalComputerInquiry->currentInquiry();
  const bool left = mCurrentInquiry && mCurrentInquiry != now;
  const bool joined = now && now != mCurrentInquiry;
  if (left) {
    mCurrentInquiry->sessionChangedEvent().disconnect(this);
    mCurrentInquiry->inquiryModelChangedEvent().disconnect(this);
    applyPostInquiryPolicies();
  }
  if (joined) {
    mCurrentInquiry = now;
    if (now->sessionChangedEvent().connect(this, &LocalComputerImpl::onSessionChanged, getThreadInfo())) {
      tryApplySessionPolicies(now->assignedSession());
      verifySessionState(now->assignedSession());
    }
    now->subscribeInquiryModelChange(this, &LocalComputerImpl::onInquiryChanged);
  }
  if (left && !joined) {
    mCurrentInquiry.reset();
    tryApplySessionPolicies(SmartPtr<Session>());
    mEndPolicyApplied = false;
    mEndPolicyPending = false;
  }
}

void LocalComputerImpl::onSessionChanged(const SmartPtr<Session>& session)
{
  tryApplySessionPolicies(session);
  verifySessionState(session);
}

void LocalComputerImpl::onInquiryChanged(const SmartPtr<InquiryRdModelProjection>& model)
{
  tryApplySessionPolicies(model ? model->assignedSession() : SmartPtr<Session>());
}

void LocalComputerImpl::tryApplySessionPolicies(const SmartPtr<Session>& session)
{
  if (mPolicySession && !session) {
    applyPostSessionPolicies();
    mPolicySession.reset();
    // The end policy belongs to the session he presented; a later session
    // that he does not present must not lock him or log him off by it.
    mSessionEndPolicy = NothingAfterSession;
  }
  if (!session || !mLocalComputerInquiry) return;
  if (!session->isCurrentPresentingParticipant(mLocalComputerInquiry->myselfWithinInquiry())) return;
  const SmartPtr<Inquiry> inquiry = mCurrentInquiry ? mCurrentInquiry->inquiry() : SmartPtr<Inquiry>();
  if (!inquiry) return;
  mPolicySession = session;
  if (const SmartPtr<ComputerIODevices> devices = repository()->instance<ComputerIODevices>())
    devices->apply(static_cast<ComputerIODevicesPolicy>(inquiry->computerIoDevicePolicyOfShowingUser()));
  mSessionEndPolicy = static_cast<PostSessionBehaviorPolicy>(inquiry->sessionEndPolicyOfShowingUser());
}

void LocalComputerImpl::verifySessionState(const SmartPtr<Session>& session)
{
  if (session && !inSync(SmartPtr<DistributedDO_Base>(session.get()))) {
    if (mEndPolicyPending) return;
    mEndPolicyTimerStartMs = hx::time::time_ms();
    mEndPolicyDelayMs = cEndPolicyDelayMs;
    mEndPolicyApplied = false;
    mEndPolicyPending = true;
    return;
  }
  mEndPolicyApplied = false;
  mEndPolicyPending = false;
}

void LocalComputerImpl::tryToApplySecurityPolicy()
{
  if (!mEndPolicyPending) return;
  // The process clock: a wall-clock step neither hastens nor stops it.
  const std::int64_t elapsed = static_cast<std::int64_t>(hx::time::time_ms() - mEndPolicyTimerStartMs);
  if (mEndPolicyDelayMs - elapsed > 0 || mEndPolicyApplied) return;
  applySecurityPoliciy();
  mEndPolicyApplied = true;
}

void LocalComputerImpl::applySecurityPoliciy()
{
  const auto os = osApi();
  if (!os) return;
  switch (mSessionEndPolicy) {
  case LockAfterSession:
    os->lockSession();
    break;
  case LogOffAfterSession:
    os->logOffUser(::service::OS_AbstractionService::Done(), ::service::OS_AbstractionService::Error());
    break;
  default:
    break;
  }
}

void LocalComputerImpl::restoreIO_DevicePolicy()
{
  if (!repository()) return;
  if (const SmartPtr<ComputerIODevices> devices = repository()->instance<ComputerIODevices>()) devices->tryRestore();
}

void LocalComputerImpl::applyPostSessionPolicies()
{
  restoreIO_DevicePolicy();
  applySecurityPoliciy();
}

void LocalComputerImpl::killPsInstancesFromInquiry()
{
  ::service::ServiceRepository* services = serviceRepository();
  if (!services) return;
  if (const auto ps = services->instance<::service::PsServerService>())
    ps->terminateAllPsOf(hx::threading::CurrentSessionId);
}

void LocalComputerImpl::applyPostInquiryPolicies() { killPsInstancesFromInquiry(); }

// ---- file transfers of the SFTP server ---------------------------------------

void LocalComputerImpl::configureLogging()
{
  if (service::DO_Repository* objects = repository()) mLogEventService = objects->instance<LogEventService>();
  ::service::ServiceRepository* services = serviceRepository();
  const auto sftp = services ? services->instance<::service::SFTP_ServerService>()
                             : SmartPtr<::service::SFTP_ServerService>();
  if (!sftp) return;
  sftp->downloadSignal().connect(this, &LocalComputerImpl::onDownloadStart, getThreadInfo());
  sftp->uploadSignal().connect(this, &LocalComputerImpl::onUploadStart, getThreadInfo());
  sftp->fileTransferFinishedSignal().connect(this, &LocalComputerImpl::onTransferFinished, getThreadInfo());
}

void LocalComputerImpl::onDownloadStart(const std::string& path)
{
  if (mLogEventService) mLogEventService->mLogEvent(LogEvent(LOG_FILE_TRANSFER_UPLOAD_START, {path, validDisplayName()}));
  countTransfers(+1);
}

void LocalComputerImpl::onUploadStart(const std::string& path)
{
  if (mLogEventService)
    mLogEventService->mLogEvent(LogEvent(LOG_FILE_TRANSFER_DOWNLOAD_START, {path, validDisplayName()}));
  countTransfers(+1);
}

void LocalComputerImpl::onTransferFinished(const std::string& path, hx::ErrorID error)
{
  if (error == hx::sl_ConnectionClosed) {
    // The peer is gone: no transfer of it runs on.
    countTransfers(-mActiveFileTransfers);
    return;
  }
  if (mLogEventService) {
    if (error == hx::NoError)
      mLogEventService->mLogEvent(LogEvent(LOG_FILE_TRANSFER_FINISHED, {path, validDisplayName()}));
    else
      mLogEventService->mLogEvent(
          LogEvent(LOG_FILE_TRANSFER_FINISHED_W_ERROR, {path, hx::toString(error), validDisplayName()}));
  }
  countTransfers(-1);
}

void LocalComputerImpl::countTransfers(int change)
{
  const int count = std::max(0, mActiveFileTransfers + change);
  if (count == mActiveFileTransfers) return;
  mActiveFileTransfers = count;
  notifyChange();
}

}  // namespace application::dm
