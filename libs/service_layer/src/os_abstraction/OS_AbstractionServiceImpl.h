#pragma once
// service::OS_AbstractionServiceImpl: the operating-system services on this
// machine.
//
// Answered by the machine: the log-on session and desktop bits (through the
// foundation's session layer), the executable ("/proc/self/exe"), the
// process id, user and host name, and the MAC address (the first interface
// that is not a loopback and has a hardware address with fewer than twelve
// "0"; "" and an error line when none is). Lock, log-out and restart run
// "loginctl lock-session <id>", "loginctl terminate-session <id>" (id: this
// log-in session's) and "systemctl reboot" through the installed command
// runner; status 0 is NoError, anything else is logged and gives
// hx_UnknownOsError. The done and error callbacks of log-out and restart
// are called before the call returns; unset ones are skipped.
//
// Fixed answers that choose the product's branches: not the service, no
// administrator, system or guest rights, no effects or Aero,
// userExistsWithRootRights never answers, injectCtrlAltDel is
// tirem_NotImplemented. The wallpaper flag only records what was asked.
//
// Thread rule: that of Service; every operation runs on the caller's thread.
#include "ProductEnums.h"
#include "os_abstraction/OS_AbstractionService.h"

namespace service {

class OS_AbstractionServiceImpl : public OS_AbstractionService {
public:
  OS_AbstractionServiceImpl();
  ~OS_AbstractionServiceImpl() override;

  // The registry's creation hook: stores the process privilege.
  static void configure(Service* created, norvale::PrivilegeOfProcess privilege);

  void onShutdownBegin() override;

  std::vector<WindowsSessionInfo> currentWindowsSessions() override;
  hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() override;
  unsigned activeDesktopsOf(hx::threading::LOGON_SESSION_ID session) override;
  std::string getCurrentProcessFileName() const override;
  long currentProcessId() override;
  hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() override;
  unsigned inputDesktopOfCurrentSession() override;
  std::string userName() const override;
  std::string hostName() const override;
  std::string macAddress() const override;
  bool adminRightsAreActive() const override;
  bool systemRightsAreActive() const override;
  bool isGuestGroupMember() const override;
  bool isAdminGroupMember() const override;
  bool isService() const override;
  void userExistsWithRootRights(const SystemAccount& account, const RootRightsAnswer& answer) override;
  void disableEffects() override;
  void enableEffects() override;
  bool areEffectsEnabled() const override;
  void disableWallpaper() override;
  void enableWallpaper() override;
  bool isWallpaperEnabled() const override;
  void disableAero() override;
  void enableAero() override;
  bool isAeroEnabled() const override;
  hx::ErrorID lockSession() override;
  hx::ErrorID logOffUser(const Done& done, const Error& error) override;
  hx::ErrorID rebootComputer(const std::string& message, unsigned timeOut, const Done& done,
                             const Error& error) override;
  hx::ErrorID injectCtrlAltDel(const Done& done, const Error& error) override;

  norvale::PrivilegeOfProcess processPrivilege() const { return mPrivilege; }

private:
  norvale::PrivilegeOfProcess mPrivilege = norvale::UNDEFINED_PRIVILEGE_MODE;
  bool mWallpaperDisabled = false;
};

// True when the interface's address text is not empty, holds fewer than 12
// "0" and its flags lack the loopback flag.
bool isInterfaceSuitable(const std::string& hardwareAddress, unsigned flags);

}  // namespace service
