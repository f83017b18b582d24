#include "ftp/SFTP_ServerServiceImpl.h"

#include "CooperativeSleep.h"
#include "ftp/SFTP_Server.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "network/PortRedirectionService.h"
#include "service/GuardedCallback.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace service {
namespace {

std::atomic<unsigned> gShutdownWaitMs{SFTP_ServerServiceImpl::cShutdownWaitMs};

bool isEmpty(const sl::Url& url) { return url.equals(sl::Url()); }

}  // namespace

void SFTP_ServerServiceImpl::setShutdownWait(unsigned ms) { gShutdownWaitMs = ms == 0 ? cShutdownWaitMs : ms; }

SFTP_ServerServiceImpl::SFTP_ServerServiceImpl() : mSelf(std::make_shared<SFTP_ServerServiceImpl*>(this)) {}

SFTP_ServerServiceImpl::~SFTP_ServerServiceImpl()
{
  *mSelf = nullptr;
  disconnect_all();
  mPortRedirection.reset();
  mServer.reset();
}

void SFTP_ServerServiceImpl::onCreationDone()
{
  SFTP_ServerService::onCreationDone();
  mPortRedirection = instance<PortRedirectionService>();
  // Connected without the announcement onChangesNotify makes: the first
  // request follows the server's start.
  if (mPortRedirection)
    mPortRedirection->changeSignal().connect(this, &SFTP_ServerServiceImpl::onNetworkConnectionChanged,
                                             getThreadInfo());
  mCreated = true;
  setupSFTPServer();
}

void SFTP_ServerServiceImpl::onShutdownBegin()
{
  mShuttingDown = true;
  disconnect_all();
  *mSelf = nullptr;
  if (mServer) {
    if (mServer->isInitialized()) {
      auto done = std::make_shared<bool>(false);
      mServer->exit([done] { *done = true; });
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(gShutdownWaitMs.load());
      while (!*done && std::chrono::steady_clock::now() < end) performSleepEx(1);
    }
    mServer.reset();
  }
  SFTP_ServerService::onShutdownBegin();
}

void SFTP_ServerServiceImpl::setupSFTPServer()
{
  mServer = SmartPtr<ftp::SFTP_Server>(new ftp::SFTP_Server);
  mServer->init(guarded<hx::ErrorID>(mSelf, [](SFTP_ServerServiceImpl& self, hx::ErrorID error) {
    self.onSFTPServerInitialized(error);
  }));
}

void SFTP_ServerServiceImpl::setLastError(hx::ErrorID error)
{
  const bool changed = error != mLastError;
  mLastError = error;
  if (changed) notifyChange();
}

void SFTP_ServerServiceImpl::onSFTPServerInitialized(hx::ErrorID error)
{
  setLastError(error);
  if (error != hx::NoError || !mServer) return;
  mServer->start(guarded<hx::ErrorID>(mSelf, [](SFTP_ServerServiceImpl& self, hx::ErrorID result) {
    self.onSFTPServerStartedResult(result);
  }));
}

void SFTP_ServerServiceImpl::onSFTPServerStartedResult(hx::ErrorID error)
{
  setLastError(error);
  if (error != hx::NoError) {
    HX_LOG(hx::LogError) << "[SFTP_Server] Initialization of ftp server failed due to " << error;
    return;
  }
  HX_LOG(hx::LogProfile) << "[SFTP_Server] Initialization of ftp server successful";
  if (!mServer) return;
  mLocalUrl = mServer->getUrl();
  tryListenOnServer();
}

void SFTP_ServerServiceImpl::tryListenOnServer()
{
  if (!mCreated || mShuttingDown || mLocalUrl.getServer().empty() || mLocalUrl.getPortAsInt() <= 0 ||
      !mPortRedirection || !mPortRedirection->isWorking())
    return;
  mPortRedirection->addRemotePortForwarding(
      mLocalUrl,
      guarded<const sl::Url&>(mSelf, [](SFTP_ServerServiceImpl& self, const sl::Url& remote) {
        self.onStartServerRemoteListen(remote);
      }),
      guarded<hx::ErrorID>(mSelf, [](SFTP_ServerServiceImpl& self, hx::ErrorID error) {
        self.onServerRemoteListenFailed(error);
      }));
}

void SFTP_ServerServiceImpl::onStartServerRemoteListen(const sl::Url& remote)
{
  const bool changed = mLastError != hx::NoError || !remote.equals(mRemoteUrl);
  mRemoteUrl = remote;
  mLastError = hx::NoError;
  if (changed) notifyChange();
}

void SFTP_ServerServiceImpl::onServerRemoteListenFailed(hx::ErrorID error)
{
  setLastError(error);
  mRemoteUrl = sl::Url();
}

void SFTP_ServerServiceImpl::onNetworkConnectionChanged()
{
  tryListenOnServer();
  if (!mPortRedirection || !mPortRedirection->isWorking()) mRemoteUrl = sl::Url();
}

std::string SFTP_ServerServiceImpl::fingerPrint() const { return mServer ? mServer->getServerKeyFingerPrint() : std::string(); }

std::string SFTP_ServerServiceImpl::convertLocalInFTPPath(const std::string& localPath) const
{
  const std::string expanded = hx::io::expandEnvironmentStrings(localPath);
  if (expanded.empty() || !mServer || !mServer->isInitialized()) return {};
  std::size_t cut = expanded.find('\\');
  if (cut == std::string::npos) cut = expanded.find('/');
  if (cut == std::string::npos) return {};
  const std::string prefix = expanded.substr(0, cut + 1);
  const std::map<std::string, std::string> paths = mServer->getFTP2LocalPathsMap();
  auto entry = std::find_if(paths.begin(), paths.end(), [&](const auto& e) { return e.second == prefix; });
  if (entry == paths.end()) {
    std::string backslashed = prefix;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    entry = std::find_if(paths.begin(), paths.end(), [&](const auto& e) { return e.second == backslashed; });
  }
  if (entry == paths.end()) return {};
  std::string result = "/" + entry->first + expanded.substr(cut);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

hx::delegate::signal1<const std::string&>& SFTP_ServerServiceImpl::downloadSignal() const
{
  return mServer ? mServer->getDownloadSignal() : mNoDownloads;
}

hx::delegate::signal1<const std::string&>& SFTP_ServerServiceImpl::uploadSignal() const
{
  return mServer ? mServer->getUploadSignal() : mNoUploads;
}

hx::delegate::signal2<const std::string&, hx::ErrorID>& SFTP_ServerServiceImpl::fileTransferFinishedSignal() const
{
  return mServer ? mServer->getTransferFinishedSignal() : mNoTransfers;
}

}  // namespace service
