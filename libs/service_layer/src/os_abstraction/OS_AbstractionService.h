#pragma once
// service::OS_AbstractionService, "OS_AbstractionService": the one place
// where the program asks the operating system who and where it is (log-on
// sessions, desktops, user and host name, MAC address, rights) and asks it
// to act (lock the screen, log the user off, restart, Ctrl-Alt-Del). The
// interface keeps notions of other platforms that the domain model shares;
// OS_AbstractionServiceImpl says what each does here.
//
// The created service is the process-wide instance
// (gOS_AbstractionServiceInstance, no reference held) from onCreationDone
// until onShutdownBegin; tryInjectCtrlAltDel reaches it from any thread.
//
// Thread rule: that of Service (the owning thread only), except
// tryInjectCtrlAltDel.
#include "ErrorID.h"
#include "service/Service.h"
#include "threading/LogonSession.h"

#include <boost/function.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace service {

class SystemAccount;
class WindowsSessionInfo;

class OS_AbstractionService : public Service {
public:
  static constexpr const char cServiceName[] = "OS_AbstractionService";
  // Bits of the desktop answers.
  static constexpr unsigned cLogonDesktop = 1;
  static constexpr unsigned cUserDesktop = 2;

  using Done = boost::function<void()>;
  using Error = boost::function<void(hx::ErrorID)>;
  using RootRightsAnswer = boost::function<void(const std::string&, bool, bool)>;

  // A service that goes without its shutdown stops being the instance too.
  ~OS_AbstractionService() override;

  // Makes this service the process-wide instance.
  void onCreationDone() override;
  // The process-wide instance goes (tryInjectCtrlAltDel: hx_NotInitialized).
  void onShutdownBegin() override;

  virtual std::vector<WindowsSessionInfo> currentWindowsSessions() = 0;
  virtual hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() = 0;
  virtual unsigned activeDesktopsOf(hx::threading::LOGON_SESSION_ID session) = 0;
  virtual std::string getCurrentProcessFileName() const = 0;
  virtual long currentProcessId() = 0;
  virtual hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() = 0;
  virtual unsigned inputDesktopOfCurrentSession() = 0;
  virtual std::string userName() const = 0;
  virtual std::string hostName() const = 0;
  virtual std::string macAddress() const = 0;
  virtual bool adminRightsAreActive() const = 0;
  virtual bool systemRightsAreActive() const = 0;
  virtual bool isGuestGroupMember() const = 0;
  virtual bool isAdminGroupMember() const = 0;
  virtual bool isService() const = 0;
  virtual void userExistsWithRootRights(const SystemAccount& account, const RootRightsAnswer& answer) = 0;
  virtual void disableEffects() = 0;
  virtual void enableEffects() = 0;
  virtual bool areEffectsEnabled() const = 0;
  virtual void disableWallpaper() = 0;
  virtual void enableWallpaper() = 0;
  virtual bool isWallpaperEnabled() const = 0;
  virtual void disableAero() = 0;
  virtual void enableAero() = 0;
  virtual bool isAeroEnabled() const = 0;
  virtual hx::ErrorID lockSession() = 0;
  virtual hx::ErrorID logOffUser(const Done& done, const Error& error) = 0;
  virtual hx::ErrorID rebootComputer(const std::string& message, unsigned timeOut, const Done& done,
                                     const Error& error) = 0;
  virtual hx::ErrorID injectCtrlAltDel(const Done& done, const Error& error) = 0;

  // For callers without a reference: hx_NotInitialized without a created
  // service; on its thread injectCtrlAltDel's result; from any other thread
  // the call is posted there and hx_AsyncExec comes back at once (the posted
  // call's result is dropped).
  static hx::ErrorID tryInjectCtrlAltDel();
};

extern std::atomic<OS_AbstractionService*> gOS_AbstractionServiceInstance;

}  // namespace service
