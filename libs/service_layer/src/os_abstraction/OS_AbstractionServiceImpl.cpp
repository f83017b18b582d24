#include "os_abstraction/OS_AbstractionServiceImpl.h"

#include "StringUtils.h"
#include "log/FullLog.h"
#include "os_abstraction/SystemAccount.h"
#include "os_abstraction/WindowsSessionInfo.h"
#include "os_abstraction/unix/CommandRunner.h"
#include "os_abstraction/unix/NetworkInterfaces.h"
#include "os_abstraction/unix/ProcessExecutable.h"
#include "threading/SessionQueries.h"
#include "threading/Thread.h"
#include "threading/WindowsSessionInfo.h"
#include "threading/unix/SessionLayer.h"
#include "unix/BasicService.h"

#include <optional>
#include <sstream>

namespace service {

namespace {

// The log-in session the session commands act on; none for a process that
// no log-in started.
std::optional<std::uint32_t> ownLoginSession()
{
  hx::threading::posix::SessionLayer::SecuritySession session;
  if (!hx::threading::posix::sessionLayer().securitySession(session) || !session.userLoggedIn) return std::nullopt;
  return session.id;
}

std::string joined(const std::vector<std::string>& words)
{
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Runs the command: NoError for status 0, else the error line and
// hx_UnknownOsError.
hx::ErrorID runCommand(const std::vector<std::string>& command)
{
  const int status = platform::commandRunner().run(command);
  if (status == 0) return hx::NoError;
  HX_LOG(hx::LogError) << "system('" << joined(command) << "') failed due to:" << status;
  return hx::hx_UnknownOsError;
}

// A loginctl command on this log-in session.
hx::ErrorID runOnOwnSession(const char* verb)
{
  const std::optional<std::uint32_t> session = ownLoginSession();
  if (!session) {
    HX_LOG(hx::LogError) << "system('loginctl " << verb << "') failed due to: no log-in session";
    return hx::hx_UnknownOsError;
  }
  return runCommand({"loginctl", verb, std::to_string(*session)});
}

hx::ErrorID report(hx::ErrorID result, const OS_AbstractionService::Done& done,
                   const OS_AbstractionService::Error& error)
{
  if (result == hx::NoError) {
    if (done) done();
  } else if (error) {
    error(result);
  }
  return result;
}

}  // namespace

bool isInterfaceSuitable(const std::string& hardwareAddress, unsigned flags)
{
  if (hardwareAddress.empty()) return false;
  if (std::find_all_of(hardwareAddress, '0') >= 12) return false;
  return (flags & platform::NetworkInterfaces::cIsLoopBack) == 0;
}

OS_AbstractionServiceImpl::OS_AbstractionServiceImpl() = default;

OS_AbstractionServiceImpl::~OS_AbstractionServiceImpl() { disconnect_all(); }

void OS_AbstractionServiceImpl::configure(Service* created, norvale::PrivilegeOfProcess privilege)
{
  if (auto* self = dynamic_cast<OS_AbstractionServiceImpl*>(created)) self->mPrivilege = privilege;
}

void OS_AbstractionServiceImpl::onShutdownBegin()
{
  disconnect_all();
  OS_AbstractionService::onShutdownBegin();
}

std::vector<WindowsSessionInfo> OS_AbstractionServiceImpl::currentWindowsSessions()
{
  std::vector<hx::threading::WindowsSessionInfo> records;
  hx::threading::getCurrentWindowsSessionList(records);
  std::vector<WindowsSessionInfo> sessions;
  for (const auto& record : records) sessions.emplace_back(record);
  return sessions;
}

hx::threading::LOGON_SESSION_ID OS_AbstractionServiceImpl::currentConsoleWindowsSessionId()
{
  auto& layer = hx::threading::posix::sessionLayer();
  if (!layer.windowServerRunning()) return hx::threading::InvalidSessionId;
  std::string me;
  if (!layer.loginName(me) || me.empty()) return hx::threading::InvalidSessionId;
  if (layer.consoleUser() != me) return hx::threading::InvalidSessionId;
  return static_cast<hx::threading::LOGON_SESSION_ID>(hx::threading::getCurrentSessionId());
}

unsigned OS_AbstractionServiceImpl::activeDesktopsOf(hx::threading::LOGON_SESSION_ID session)
{
  if (session != hx::threading::getCurrentSessionId()) return 0;
  hx::threading::posix::SessionLayer::SecuritySession own;
  if (!hx::threading::posix::sessionLayer().securitySession(own)) return 0;
  if (!own.userLoggedIn) return hx::threading::isOnLoginWindow() ? cLogonDesktop : 0;
  return cLogonDesktop | cUserDesktop;
}

std::string OS_AbstractionServiceImpl::getCurrentProcessFileName() const { return platform::ownExecutable(); }

long OS_AbstractionServiceImpl::currentProcessId() { return hx::threading::GetCurrentProcessID(); }

hx::threading::LOGON_SESSION_ID OS_AbstractionServiceImpl::currentProcessWindowsSessionId()
{
  return static_cast<hx::threading::LOGON_SESSION_ID>(hx::threading::getCurrentSessionId());
}

unsigned OS_AbstractionServiceImpl::inputDesktopOfCurrentSession() { return cUserDesktop; }

std::string OS_AbstractionServiceImpl::userName() const { return hx::basic_service::GetUserName(); }

std::string OS_AbstractionServiceImpl::hostName() const { return hx::basic_service::GetHostName(); }

std::string OS_AbstractionServiceImpl::macAddress() const
{
  for (const platform::NetworkInterfaceEntry& entry : platform::networkInterfaces().allInterfaces()) {
    if (!isInterfaceSuitable(entry.hardwareAddress, entry.flags)) continue;
    std::ostringstream flags;
    flags << std::hex << entry.flags;
    HX_LOG(hx::LogProfile) << "found macadress: '" << entry.hardwareAddress << "', flags: 0x" << flags.str();
    return entry.hardwareAddress;
  }
  HX_LOG(hx::LogError) << "could not find valid mac addr!";
  return std::string();
}

bool OS_AbstractionServiceImpl::adminRightsAreActive() const { return false; }
bool OS_AbstractionServiceImpl::systemRightsAreActive() const { return false; }
bool OS_AbstractionServiceImpl::isGuestGroupMember() const { return false; }
bool OS_AbstractionServiceImpl::isAdminGroupMember() const { return false; }
bool OS_AbstractionServiceImpl::isService() const { return false; }

void OS_AbstractionServiceImpl::userExistsWithRootRights(const SystemAccount&, const RootRightsAnswer&) {}

void OS_AbstractionServiceImpl::disableEffects() {}
void OS_AbstractionServiceImpl::enableEffects() {}
bool OS_AbstractionServiceImpl::areEffectsEnabled() const { return false; }

void OS_AbstractionServiceImpl::disableWallpaper() { mWallpaperDisabled = true; }
void OS_AbstractionServiceImpl::enableWallpaper() { mWallpaperDisabled = false; }
bool OS_AbstractionServiceImpl::isWallpaperEnabled() const { return !mWallpaperDisabled; }

void OS_AbstractionServiceImpl::disableAero() {}
void OS_AbstractionServiceImpl::enableAero() {}
bool OS_AbstractionServiceImpl::isAeroEnabled() const { return false; }

hx::ErrorID OS_AbstractionServiceImpl::lockSession() { return runOnOwnSession("lock-session"); }

hx::ErrorID OS_AbstractionServiceImpl::logOffUser(const Done& done, const Error& error)
{
  return report(runOnOwnSession("terminate-session"), done, error);
}

hx::ErrorID OS_AbstractionServiceImpl::rebootComputer(const std::string&, unsigned, const Done& done,
                                                      const Error& error)
{
  return report(runCommand({"systemctl", "reboot"}), done, error);
}

hx::ErrorID OS_AbstractionServiceImpl::injectCtrlAltDel(const Done&, const Error& error)
{
  if (error) error(hx::tirem_NotImplemented);
  return hx::tirem_NotImplemented;
}

}  // namespace service
