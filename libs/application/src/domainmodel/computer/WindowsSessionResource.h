#pragma once
// application::dm::WindowsSessionResource ("WindowsSessionResource",
// "1.5"): what one log-on session of a computer offers the other processes
// of the system: the addresses of the servers the program's process in that
// session runs (system clipboard, application sharing, remote control,
// pointer mouse, SFTP, RDP, VNC, the attached processes), a few facts about
// the session, and ten remote functions (start programs, gather system
// information, reboot, log off, Ctrl+Alt+Del, the two ZUD steps, resolve
// paths). "Windows session" is the program's word for a log-on session of
// any operating system.
//
// The program's process in a log-on session owns exactly one and publishes
// it; every other process holds a copy filled from the stored form and calls
// the owner's functions through it (DistributedDO::invoke). Its only
// concrete class is impl/WindowsSessionResourceImpl, owner and copy alike.
//
// Every remote function receives the caller's endpoint name first and
// answers once through one of its two callbacks: the result text (the
// compact JSON array of its results, "[]" when there are none) or an error
// code. The owner serves only callers entitled to act on the computer;
// any other gets sl_WrongState, posted, and nothing starts.
//
// enableLog, disableLog, isLoggingActive and currentLoggingDirectory are
// local: they act on the configuration of the calling process, owner or
// copy.
//
// Thread rule: the thread that creates it (the main thread); no locks.
// Registered functions run on the thread that delivers the call.
#include "domainmodel/DistributedDO.h"
#include "domainmodel/computer/AttachOptions.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "domainmodel/computer/ExecutableOptionsEx.h"
#include "domainmodel/computer/PsUrls.h"
#include "domainmodel/values/LocalAndServerUrl.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "threading/LogonSession.h"

#include <string>

namespace application::dm {

class WindowsSessionResource : public DistributedDO {
public:
  static constexpr const char* cTypeName = "WindowsSessionResource";
  static constexpr const char* cVersion = "1.5";

  // The names of the remote functions, in the order they are registered.
  static constexpr const char* cRunAs = "runAs";
  static constexpr const char* cRunAsAttached = "runAsAttached";
  static constexpr const char* cGatherSystemInformation = "gatherSystemInformation";
  static constexpr const char* cReboot = "reboot";
  static constexpr const char* cLogoff = "logoff";
  static constexpr const char* cCtrlAltDel = "ctrlAltDel";
  static constexpr const char* cEnableZUD_afterReboot = "enableZUD_afterReboot";
  static constexpr const char* cEnableZUD_forConsole = "enableZUD_forConsole";
  static constexpr const char* cResolvePathToFTP_Conform = "resolvePathToFTP_Conform";
  static constexpr const char* cResolvePath = "resolvePath";

  ~WindowsSessionResource() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // The base's hook, then the ten functions, on the owner and on every copy
  // (a copy records the names only, so that invoke accepts them).
  void onCreationDone() override;

  virtual void show() = 0;

  // Remote functions: caller, arguments, result text, error.
  virtual void runAs(const std::string& caller, const ExecutableOptions& options, const unsigned int& waitMs,
                     const Result& onResult, const Failure& onError) = 0;
  virtual void runAsAttached(const std::string& caller, const ExecutableOptionsEx& options,
                             const AttachOptions& attach, const Result& onResult, const Failure& onError) = 0;
  virtual void reboot(const std::string& caller, const std::string& text, const unsigned int& number,
                      const Result& onResult, const Failure& onError) = 0;
  virtual void logoff(const std::string& caller, const Result& onResult, const Failure& onError) = 0;
  virtual void ctrlAltDel(const std::string& caller, const Result& onResult, const Failure& onError) = 0;
  virtual void enableZUD_afterReboot(const std::string& caller, const Result& onResult, const Failure& onError) = 0;
  virtual void enableZUD_forConsole(const std::string& caller, const Result& onResult, const Failure& onError) = 0;
  virtual void resolvePathToFTP_Conform(const std::string& caller, const std::string& path, const Result& onResult,
                                        const Failure& onError) = 0;
  virtual void resolvePath(const std::string& caller, const std::string& path, const Result& onResult,
                           const Failure& onError) = 0;

  // Local: the calling process's file logging.
  virtual void enableLog() = 0;
  virtual void disableLog() = 0;

  virtual void gatherSystemInformation(const std::string& caller, const Result& onResult,
                                       const Failure& onError) = 0;

  virtual bool isLoggingActive() = 0;
  virtual std::string currentLoggingDirectory() const = 0;

  // Published facts and addresses: what the last stored form held (on a
  // copy) or what the bound services gave (on the owner).
  virtual bool hasAdminPrivileges() const = 0;
  virtual bool hasSystemPrivileges() const = 0;
  virtual std::string desktopDirectory() const = 0;
  virtual std::string currentLogonName() const = 0;
  virtual hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const = 0;
  virtual long ownProcessId() const = 0;
  virtual LocalAndServerUrl systemClipboardUrl() const = 0;
  virtual LocalAndServerUrl appSharingUrl() const = 0;
  virtual LocalAndServerUrl remoteControlUrl() const = 0;
  virtual LocalAndServerUrl pointerMouseUrl() const = 0;
  virtual Url_w_SSH_Auth sftpServerUrl() const = 0;
  virtual LocalAndServerUrl rdpUrl() const = 0;
  virtual LocalAndServerUrl vncUrl() const = 0;
  virtual const PsUrls& processUrls() const = 0;
};

}  // namespace application::dm
