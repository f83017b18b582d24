#include "ProductEnums.h"

#include "TextConversion.h"
#include "command_line/commandLineInterface.h"
#include "log/FullLog.h"

#include <istream>
#include <ostream>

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
  return hx::parseEnumValueOf(is, TiremStartMode2String, gStartModeNames, mode);
}

std::istream& operator>>(std::istream& is, UsageMode& mode)
{
  return hx::parseEnumValueOf(is, UsageMode2String, gUsageModeNames, mode);
}

std::istream& operator>>(std::istream& is, PrivilegeOfProcess& privilege)
{
  return hx::parseEnumValueOf(is, PrivilegesOfProcess2String, gPrivilegeNames, privilege);
}

bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege)
{
  return privilege == STARTED_BY_SERVICE_AS_INTERACTIVE || privilege == STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
}

namespace {
// The logging options of the process-wide command line, for the child.
std::string loggingStartArgument()
{
  hx::commandLineInterface* cl = hx::commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr);
  return cl ? hx::FullLog::getStartArgument(*cl) : std::string();
}
}  // namespace

std::string CreateStartArgument(TiremStartMode mode, const std::string& furtherArguments)
{
  return std::string(" --") + START_MODE + " " + hx::toString(mode) + " " + furtherArguments +
         loggingStartArgument();
}

}  // namespace norvale
