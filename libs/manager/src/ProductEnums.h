#pragma once
// How a process of the product was started and what it may do: the start
// mode (which of the program's roles this process plays), the usage mode and
// the privilege of the process, each printed and parsed by name, plus the
// names of the product's command-line options and a few defaults.
//
// A process started in a role receives the option "StartMode" with the
// mode's name (CreateStartArgument). The name tables are filled before main
// runs and read-only afterwards; everything here is safe from any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace norvale {

// Single bits; only single values have names.
enum TiremStartMode : std::int32_t {
  AsApplication = 0x1,
  AsMockupForSupport = 0x2,
  AsMockupForHost = 0x4,
  AsClient = 0x8,
  AsLiftRightsForClient = 0x10,
  AsHost = 0x20,
  AsSupportJournal = 0x40,
  AsService = 0x80,
  AsRemoteProclDllSetup = 0x100,
  AsRemoteHostConfigurator = 0x2000,
  AsHostConfigurator = 0x4000,
  AsRunAs = 0x10000,
  AsPsExec = 0x20000,
  AsBrowserSupport = 0x100000,
  AsServiceRestarter = 0x400000,
};

enum UsageMode : std::int32_t {
  UndefinedUsagemode = 0,
  FromMemStick = 1,
  FromInternet = 2,
  Incognito = 3,
};

enum PrivilegeOfProcess : std::int32_t {
  STARTED_AS_SERVICE = 0,                         // the remote-host service itself
  SHUTDOWN_ALL_INSTANCES = 1,                     // to end all running instances
  STARTED_BY_SERVICE_AS_INTERACTIVE = 2,          // by the service, in the user's session
  STARTED_BY_SERVICE_AS_NON_INTERACTIVE = 3,      // by the service, without a session
  STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE = 4,  // by the user with raised rights, without a session
  STARTED_BY_USER_AS_INTERACTIVE = 5,             // by the user in the interactive session
  UNDEFINED_PRIVILEGE_MODE = 6,                   // not set
};

extern const hx::EnumNameTable TiremStartMode2String;
extern const hx::EnumNameTable UsageMode2String;
extern const hx::EnumNameTable PrivilegesOfProcess2String;

// The name, or "unknown <type> id (<number>)" (for a start mode also any
// combination of several bits).
std::ostream& operator<<(std::ostream& os, TiremStartMode mode);
std::ostream& operator<<(std::ostream& os, UsageMode mode);
std::ostream& operator<<(std::ostream& os, PrivilegeOfProcess privilege);
// Reads one word and takes it by its exact name; any other word sets the
// fail state and leaves the value unchanged.
std::istream& operator>>(std::istream& is, TiremStartMode& mode);
std::istream& operator>>(std::istream& is, UsageMode& mode);
std::istream& operator>>(std::istream& is, PrivilegeOfProcess& privilege);

// True for the processes the remote-host service started.
bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege);

// The command-line tail for a child process that is to run in `mode`:
// " --StartMode <name> <furtherArguments>" followed by the logging options
// the process hands on to its children (each beginning with a blank).
std::string CreateStartArgument(TiremStartMode mode, const std::string& furtherArguments);

// Option names.
inline constexpr const char* START_MODE = "StartMode";
inline constexpr const char* USAGE_MODE = "UsageMode";
inline constexpr const char* UDPATE_INFO_URL = "updateInfo";
inline constexpr const char* PRODUCT_ID = "ProductID";
inline constexpr const char* JOIN_GROUP = "joinGroup";
inline constexpr const char* LEAVE_GROUP = "leaveGroup";
inline constexpr const char* GATEWAY_SERVER = "gateway";
inline constexpr const char* HTTP_SERVER = "httpServer";
inline constexpr const char* HTTPS_SERVER = "httpsServer";
inline constexpr const char* OVERWRITE_ARGS = "overwriteArgs";
inline constexpr const char* REMOVE_ARGS = "removeArgs";
inline constexpr const char* cAccessPassword = "setAccessPassword";
inline constexpr const char* cSettingsDialogPassword = "setSettingsDialogPassword";
inline constexpr const char* cEnablePasswordForSettingsDialog = "enableUsePasswordForSettingsDialog";
inline constexpr const char* cDisablePasswordForSettingsDialog = "disableUsePasswordForSettingsDialog";
inline constexpr const char* cUseAccessPasswordForSettingsDialog = "useAccessPasswordForSettingsDialog";
inline constexpr const char* cDont_useAccessPasswordForSettingsDialog = "dont_useAccessPasswordForSettingsDialog";
inline constexpr const char* cAskBeforeRemoteControled = "askBeforeRemoteControled";
inline constexpr const char* cAskNever = "askNeverBeforeRemoteControled";
inline constexpr const char* cRequestSupportMail = "requestSupportMail";
inline constexpr const char* cShowRegionUpdates = "showRegionUpdates";

// Defaults.
inline constexpr const char* DefaultProcessGroup = "";
inline constexpr TiremStartMode DefaultStartMode = AsApplication;
inline constexpr const char* DefaultCompanyName = "norvale software ag";
inline constexpr const char* DefaultProductName = "com.norvale.client";
// Path variables that the product description expands.
inline constexpr const char* CurrentToolDirectory = "%current_tool_directory%";
inline constexpr const char* ToolDirectory = "%tool_directory%";

}  // namespace norvale
