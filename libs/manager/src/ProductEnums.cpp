#include "ProductEnums.h"

#include "TextConversion.h"
#include "command_line/OptionQueries.h"
#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "io/Path.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <unistd.h>

namespace norvale {

const hx::EnumNameTable TiremStartMode2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(AsApplication),
    HX_ENUM_NAME(AsMockupForSupport),
    HX_ENUM_NAME(AsMockupForHost),
    HX_ENUM_NAME(AsClient),
    HX_ENUM_NAME(AsLiftRightsForClient),
    HX_ENUM_NAME(AsHost),
    HX_ENUM_NAME(AsSupportJournal),
    HX_ENUM_NAME(AsService),
    HX_ENUM_NAME(AsRemoteProclDllSetup),
    HX_ENUM_NAME(AsRemoteHostConfigurator),
    HX_ENUM_NAME(AsHostConfigurator),
    HX_ENUM_NAME(AsRunAs),
    HX_ENUM_NAME(AsPsExec),
    HX_ENUM_NAME(AsBrowserSupport),
    HX_ENUM_NAME(AsServiceRestarter),
});

const hx::EnumNameTable UsageMode2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(UndefinedUsagemode),
    HX_ENUM_NAME(FromMemStick),
    HX_ENUM_NAME(FromInternet),
    HX_ENUM_NAME(Incognito),
});

const hx::EnumNameTable PrivilegesOfProcess2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(STARTED_AS_SERVICE),
    HX_ENUM_NAME(SHUTDOWN_ALL_INSTANCES),
    HX_ENUM_NAME(STARTED_BY_SERVICE_AS_INTERACTIVE),
    HX_ENUM_NAME(STARTED_BY_SERVICE_AS_NON_INTERACTIVE),
    HX_ENUM_NAME(STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE),
    HX_ENUM_NAME(STARTED_BY_USER_AS_INTERACTIVE),
    HX_ENUM_NAME(UNDEFINED_PRIVILEGE_MODE),
});

namespace {

constinit hx::EnumReverseTable gStartModeNames;
constinit hx::EnumReverseTable gUsageModeNames;
constinit hx::EnumReverseTable gPrivilegeNames;

template <typename E>
std::istream& parseInto(std::istream& is, const hx::EnumNameTable& table, hx::EnumReverseTable& reverse, E& value)
{
  int number = static_cast<int>(value);
  hx::parseEnumValue(is, table, reverse, number);
  value = static_cast<E>(number);
  return is;
}

// The logging options handed on to child processes, read from the
// process-wide command line: " --suppressAssert" when given; with logging
// on, " --enableLog <destinations> <level> " and, when logging to a file,
// " --sessionLogPath "<folder>"" so that the child logs into the same
// folder. (Stand-in for the logging set-up's own start argument.)
namespace logging {

std::string defaultFolder()
{
  // Where "/Users/Shared/" lies on this machine. (Stand-in for the
  // well-known folders of the file layer.)
  std::string root;
  if (const char* own = std::getenv("NORVALE_ROOT"); own && *own) {
    root = own;
  } else if (::geteuid() == 0) {
    root = "/var/lib/norvale";
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    root = std::string(data) + "/norvale";
  } else {
    const char* home = std::getenv("HOME");
    root = std::string(home ? home : "") + "/.local/share/norvale";
  }
  return root + "/Users/Shared/" + "norvale Software AG/tirem/Logging/";
}

void registerOptions(hx::commandLineInterface& cl)
{
  cl.addArgument("suppressAssert",
                 "If this is given, asserts are redirected into current logging destinations. \n"
                 "If not, its using the standard assert schema.",
                 0);
  cl.addArgument("enableLog",
                 "destinations (1 debugger, 2 file, 4 console, 8 memory, 16 hooks), level (0 to 32),\n"
                 "and optionally the log file, user, domain and password.",
                 1, hx::cLArgInteger(), hx::cLArgInteger(), hx::cLArgString(""), hx::cLArgString(""),
                 hx::cLArgString(""), hx::cLArgString(""));
  cl.addArgument("sessionLogPath", "defines standard log path", 1, hx::cLArgString(""));
}

std::string logFolder(hx::commandLineInterface& cl, const hx::CL_CLUSTER* enableLog)
{
  std::string folder;
  if (enableLog && enableLog->values.size() >= 3 && (enableLog->values[0]->intValue & 2))
    folder = hx::io::Path(enableLog->values[2]->text, true).GetDirectory();
  if (folder.empty()) folder = hx::getFirstOptionString(cl, "sessionLogPath", "");
  return folder.empty() ? defaultFolder() : folder;
}

std::string startArgument()
{
  hx::commandLineInterface* cl = hx::commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr);
  if (!cl) return {};
  registerOptions(*cl);
  std::string fragment;
  if (cl->getArgumentList("suppressAssert", 0)) fragment += " --suppressAssert";
  const hx::CL_CLUSTER* enableLog = cl->getArgumentList("enableLog", 0);
  if (enableLog && enableLog->values.size() >= 2 && enableLog->values[0]->intValue != 0) {
    const std::int64_t destinations = enableLog->values[0]->intValue;
    fragment += " --enableLog " + std::to_string(destinations) + " " + std::to_string(enableLog->values[1]->intValue) +
                " ";
    if (destinations & 2) fragment += " --sessionLogPath \"" + logFolder(*cl, enableLog) + "\"";
  }
  return fragment;
}

}  // namespace logging
}  // namespace

std::ostream& operator<<(std::ostream& os, TiremStartMode mode)
{
  return hx::printEnumValue(os, TiremStartMode2String, "TiremStartMode", mode);
}

std::ostream& operator<<(std::ostream& os, UsageMode mode)
{
  return hx::printEnumValue(os, UsageMode2String, "UsageMode", mode);
}

std::ostream& operator<<(std::ostream& os, PrivilegeOfProcess privilege)
{
  return hx::printEnumValue(os, PrivilegesOfProcess2String, "PrivilegeOfProcess", privilege);
}

std::istream& operator>>(std::istream& is, TiremStartMode& mode)
{
  return parseInto(is, TiremStartMode2String, gStartModeNames, mode);
}

std::istream& operator>>(std::istream& is, UsageMode& mode) { return parseInto(is, UsageMode2String, gUsageModeNames, mode); }

std::istream& operator>>(std::istream& is, PrivilegeOfProcess& privilege)
{
  return parseInto(is, PrivilegesOfProcess2String, gPrivilegeNames, privilege);
}

bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege)
{
  return privilege == STARTED_BY_SERVICE_AS_INTERACTIVE || privilege == STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
}

std::string CreateStartArgument(TiremStartMode mode, const std::string& furtherArguments)
{
  return std::string(" --") + START_MODE + " " + hx::toString(mode) + " " + furtherArguments +
         logging::startArgument();
}

}  // namespace norvale
