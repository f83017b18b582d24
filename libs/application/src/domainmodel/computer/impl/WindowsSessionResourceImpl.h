#pragma once
// application::dm::WindowsSessionResourceImpl: the one concrete log-on
// session resource, in two roles.
//
// - Owner: the program's process of a log-on session makes it once and
//   publishes it. On creation it binds the local services (VNC, or URP when
//   no VNC server service is registered; RDP when registered; the
//   operating-system, SFTP and process servers), fills the published facts
//   and addresses from them and follows their changes: each handler
//   compares the new values with the held ones, assigns them and notifies
//   once when any differed. It carries out the ten remote functions for
//   entitled callers (ResourceCallerCheck); any other caller gets
//   sl_WrongState, posted, and nothing starts.
// - Copy: made by the repository in every other process and filled from the
//   stored form. It binds nothing; its getters give what the form held.
//
// The application sharing pair is given, and stored, only when it is a
// valid address (both servers named, both ports above 0); else empty.
//
// Log lines of the resource name the function and the size of its
// arguments, never their text: the start options carry an account password
// and the published addresses carry helper passwords.
//
// Thread rule: the thread that creates it (the main thread); answers from
// the services' pool threads come back to it as queued calls. No locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "threading/ThreadInfo.h"

#include <boost/function.hpp>

#include <list>
#include <memory>
#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace service {
class ExecuteService;
class OS_AbstractionService;
class PsServerService;
class RdpServerService;
class SFTP_ServerService;
class UrpServerService;
class VncServerService;
}  // namespace service

namespace application::dm {

class Configuration;

class WindowsSessionResourceImpl : public WindowsSessionResource {
public:
  WindowsSessionResourceImpl();
  ~WindowsSessionResourceImpl() override;

  // Registration; on the owner also the binding of the services, each of
  // whose handlers runs once from the queue right after.
  void onCreationDone() override;
  // Stops the running gatherings, ends every observation, then the base's.
  void onShutdownBegin() override;

  void serialize(sl::Message& message) const override;
  using WindowsSessionResource::deserialize;
  // Fields 1 to 9 always; each later group when the stored version is not
  // lower than the group's, or is 0.0.0.0. Fields not read keep their values.
  void deserialize(sl::Message& message, const tirem::VersionInfo& version) override;

  void show() override {}

  void runAs(const std::string& caller, const ExecutableOptions& options, const unsigned int& waitMs,
             const Result& onResult, const Failure& onError) override;
  void runAsAttached(const std::string& caller, const ExecutableOptionsEx& options, const AttachOptions& attach,
                     const Result& onResult, const Failure& onError) override;
  void reboot(const std::string& caller, const std::string& text, const unsigned int& number,
              const Result& onResult, const Failure& onError) override;
  void logoff(const std::string& caller, const Result& onResult, const Failure& onError) override;
  void ctrlAltDel(const std::string& caller, const Result& onResult, const Failure& onError) override;
  void enableZUD_afterReboot(const std::string& caller, const Result& onResult, const Failure& onError) override;
  void enableZUD_forConsole(const std::string& caller, const Result& onResult, const Failure& onError) override;
  void resolvePathToFTP_Conform(const std::string& caller, const std::string& path, const Result& onResult,
                                const Failure& onError) override;
  void resolvePath(const std::string& caller, const std::string& path, const Result& onResult,
                   const Failure& onError) override;
  void gatherSystemInformation(const std::string& caller, const Result& onResult, const Failure& onError) override;

  void enableLog() override;
  void disableLog() override;
  bool isLoggingActive() override;
  std::string currentLoggingDirectory() const override;

  bool hasAdminPrivileges() const override { return mHasAdminPrivileges; }
  bool hasSystemPrivileges() const override { return mHasSystemPrivileges; }
  std::string desktopDirectory() const override { return mDesktopDirectory; }
  std::string currentLogonName() const override { return mCurrentLogonName; }
  hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override { return mOwnWindowsSessionId; }
  long ownProcessId() const override { return mOwnProcessId; }
  LocalAndServerUrl systemClipboardUrl() const override { return mSystemClipboardUrl; }
  LocalAndServerUrl appSharingUrl() const override;
  LocalAndServerUrl remoteControlUrl() const override { return mRemoteControlUrl; }
  LocalAndServerUrl pointerMouseUrl() const override { return mPointerMouseUrl; }
  Url_w_SSH_Auth sftpServerUrl() const override { return mSftpServerUrl; }
  LocalAndServerUrl rdpUrl() const override { return mRdpUrl; }
  LocalAndServerUrl vncUrl() const override { return mVncUrl; }
  const PsUrls& processUrls() const override { return mProcessUrls; }
  const std::string& rdpServerInfo() const { return mRdpServerInfo; }

  // The owner's bindings and change handlers.
  void bindOsAbstractionService();
  void bindSFTP_Service();
  void bindPsService();
  void onVncServiceChanged();
  void onUrpServiceChanged();
  void onRdpServiceChanged();
  void onSFTPServiceChanged();
  void onPsServiceChanged();

  // This process runs in the log-on session that owns the console.
  bool withinConsoleSession() const;
  // Calls every stop call that is set, in order, and forgets them.
  void stopRunningSysInfoGatherer();
  std::size_t runningGatherings() const { return mGatherings.size(); }

  // The answer handlers, on the owner thread.
  void onRunAsCallback(hx::ErrorID error, long processId, const Result& onResult, const Failure& onError);
  void onSystemInfoGathered(const hx::mem::MemoryAtomList& data, const Result& onResult, const Failure& onError);

private:
  // False, after posting sl_WrongState to the error callback, for a caller
  // not entitled to act on this computer.
  bool admitted(const char* function, const std::string& caller, std::size_t argumentSize,
                const Failure& onError) const;
  // The owner thread's queue for answers from any thread: a posted call
  // runs there later, while the object has not begun its shutdown.
  struct OwnerQueue {
    SmartPtr<hx::threading::ThreadInfo> thread;
    std::shared_ptr<WindowsSessionResourceImpl*> life;
    void post(const boost::function<void(WindowsSessionResourceImpl&)>& call) const;
  };
  OwnerQueue ownerQueue() const;
  // The success callback of the functions without a result: "[]".
  static boost::function<void()> emptyAnswer(const Result& onResult);
  SmartPtr<Configuration> configuration() const;

  hx::threading::LOGON_SESSION_ID mOwnWindowsSessionId = static_cast<hx::threading::LOGON_SESSION_ID>(0);
  long mOwnProcessId = 0;
  std::string mDesktopDirectory;
  std::string mCurrentLogonName;
  bool mHasAdminPrivileges = false;
  bool mHasSystemPrivileges = false;
  LocalAndServerUrl mSystemClipboardUrl;
  LocalAndServerUrl mAppSharingUrl;
  LocalAndServerUrl mRemoteControlUrl;
  LocalAndServerUrl mPointerMouseUrl;
  LocalAndServerUrl mRdpUrl;
  LocalAndServerUrl mVncUrl;
  std::string mRdpServerInfo;
  Url_w_SSH_Auth mSftpServerUrl;
  PsUrls mProcessUrls;

  SmartPtr<::service::UrpServerService> mUrp;
  SmartPtr<::service::VncServerService> mVnc;
  SmartPtr<::service::RdpServerService> mRdp;
  SmartPtr<::service::SFTP_ServerService> mSftp;
  SmartPtr<::service::PsServerService> mPs;
  SmartPtr<::service::OS_AbstractionService> mOs;
  std::list<boost::function<void()>> mGatherings;

  SmartPtr<hx::threading::ThreadInfo> mOwnerThread;
  // Cleared when the shutdown begins: queued answers then reach nothing.
  std::shared_ptr<WindowsSessionResourceImpl*> mLife;
};

}  // namespace application::dm
