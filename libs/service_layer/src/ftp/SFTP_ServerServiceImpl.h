#pragma once
// service::SFTP_ServerServiceImpl: makes and starts the SFTP server right
// after its creation and, once it listens, asks the "PortRedirectionService"
// for a server port forwarded to it: at once when that service works, and
// again on each of its change notifications (a repeated request is answered
// from the forwarding it already has). A failed start is final (no retry);
// a failed or lost forwarding clears the URL until the next notification.
//
// Notifications: when the last error changes, and when a forwarding
// succeeds with another URL or after an error; clearing the URL alone
// notifies nobody.
//
// Shutdown asks the server to exit and waits for its callback (at most the
// shutdown wait), the thread's events running meanwhile; releasing the
// server ends the helper and deletes its key file. Log lines never carry
// the password (URLs are logged through sl::Url::toString).
//
// The transfer signals are the server's; after shutdown, signals that are
// never emitted either.
//
// Thread rule: that of Service (the owning thread). No lock.
#include "ftp/SFTP_ServerService.h"
#include "transport/Url.h"

#include <memory>

namespace service {

class PortRedirectionService;

namespace ftp {
class SFTP_Server;
}

class SFTP_ServerServiceImpl : public SFTP_ServerService {
public:
  static constexpr unsigned cShutdownWaitMs = 20000;
  // Tests shorten the wait; 0 restores cShutdownWaitMs.
  static void setShutdownWait(unsigned ms);

  SFTP_ServerServiceImpl();
  ~SFTP_ServerServiceImpl() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  sl::Url sftpServerUrl() const override { return mRemoteUrl; }
  std::string fingerPrint() const override;
  hx::ErrorID lastError() const override { return mLastError; }
  std::string convertLocalInFTPPath(const std::string& localPath) const override;
  hx::delegate::signal1<const std::string&>& downloadSignal() const override;
  hx::delegate::signal1<const std::string&>& uploadSignal() const override;
  hx::delegate::signal2<const std::string&, hx::ErrorID>& fileTransferFinishedSignal() const override;
  bool isAlive() const { return mCreated && !mShuttingDown; }

  // The server, for inspection; null after shutdown.
  ftp::SFTP_Server* server() const { return mServer.get(); }

private:
  void setupSFTPServer();
  void onSFTPServerInitialized(hx::ErrorID error);
  void onSFTPServerStartedResult(hx::ErrorID error);
  void tryListenOnServer();
  void onStartServerRemoteListen(const sl::Url& remote);
  void onServerRemoteListenFailed(hx::ErrorID error);
  void onNetworkConnectionChanged();
  void setLastError(hx::ErrorID error);

  SmartPtr<PortRedirectionService> mPortRedirection;
  SmartPtr<ftp::SFTP_Server> mServer;
  sl::Url mLocalUrl;
  sl::Url mRemoteUrl;
  bool mCreated = false;
  bool mShuttingDown = false;
  hx::ErrorID mLastError = hx::NoError;
  // What the transfer signals are without a server (after shutdown):
  // never emitted, as the server's own.
  mutable hx::delegate::signal1<const std::string&> mNoDownloads;
  mutable hx::delegate::signal1<const std::string&> mNoUploads;
  mutable hx::delegate::signal2<const std::string&, hx::ErrorID> mNoTransfers;
  // Cleared at shutdown: late answers find nobody.
  std::shared_ptr<SFTP_ServerServiceImpl*> mSelf;
};

}  // namespace service
