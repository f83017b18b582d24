#include "startup/TiremStartModeConfig.h"

#include "Encrypt.h"
#include "StringUtils.h"
#include "command_line/OptionQueries.h"
#include "command_line/cLArgEnum.h"
#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "log/FullLog.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "remote_process/ProcessOptions.h"
#include "startup/ProductInfo.h"
#include "threading/ProcessOptions.h"
#include "threading/SessionQueries.h"
#include "unix/BasicService.h"

#include <algorithm>
#include <exception>
#include <locale>
#include <sstream>

namespace tirem {
namespace {

constexpr const char* kStartPrivilege = "startPrivilege";
constexpr const char* kDisplayName = "displayName";
constexpr const char* kAssetPath = "AssetPath";
constexpr const char* kSplashScreenProperty = "SplashScreenProperty";
constexpr const char* kFlashDllPath = "FlashDllPath";
constexpr const char* kFlashSwfFile = "FlashSwfFile";
constexpr const char* kShowConsole = "showConsole";
constexpr const char* kEnableLog = "enableLog";
constexpr const char* kSessionLogPath = "sessionLogPath";
constexpr const char* kSuppressAssert = "suppressAssert";

// The seed base of the run-as options text's scrambling; the hour of
// scrambling is added to it, and the seed travels with the text.
constexpr int kRunAsSeedBase = 0x4E52;
// Stands for a double quote inside the run-as options text.
constexpr char kQuoteStandIn = '\x08';

constexpr const char* kStartModeHelp =
    "Defines the tirem start mode.\n@param1: start mode.\n@param2: nur nötig, wenn als runAs gestartet wird. Sind "
    "dann die kodierten Argumente für runAs";
constexpr const char* kStartPrivilegeHelp =
    "Defines the tirem start privilege.\n@param1: privilege, eines aus PrivilegeOfProcess.\nWenn hier "
    "UNDEFINED_PRIVILEGE_MODE übergeben wird, dann versucht die Klasse den Mode\nselbst zu ermitteln. Hier werden "
    "aber vor allem die Service-Start Modi nicht sicher erkannt! \n";
constexpr const char* kDisplayNameHelp = "pre sets the display name of the LoggedOnuser.\n@param1: name to be used.";
constexpr const char* kUsageModeHelp =
    "Defines the tirem usage mode.\n@param1: usage mode (STANDARD|USB). Default: STANDARD";
constexpr const char* kUpdateInfoHelp =
    "Defines the location of the xml document, providing update information and the necessary type of the "
    "update.";
constexpr const char* kProductIdHelp =
    "Describes the product itself (company + product name).\nNote: several paths and registry keys are built from "
    "CompanyName + ProductName! So, if they are\nnot given not all tirm features might work. ";
constexpr const char* kAssetPathHelp =
    "Path to the assets directory. Here it expects all swf+html stuff for the\nstart process.";
constexpr const char* kSplashScreenPropertyHelp =
    "Name of an persistent SharedPorperty , that observes the lifecycle of the \nresponsible Start Up Html Screen "
    "and faces application.";
constexpr const char* kFlashDllPathHelp = "Path fo the flash player to use.";
constexpr const char* kShowConsoleHelp = "if given, it opens an output console window, independend from log config.";

// An enumeration argument of every name of the table, in ascending value.
hx::cLArgEnum enumerationOf(const hx::EnumNameTable& table, std::int64_t defaultValue)
{
  auto entry = table.begin();
  hx::cLArgEnum argument(defaultValue, entry->second.c_str(), entry->first);
  for (++entry; entry != table.end(); ++entry) argument.addEnum(entry->second.c_str(), entry->first);
  return argument;
}

const hx::commandLineArgument* valueOf(const hx::CL_CLUSTER* occurrence, std::size_t index)
{
  if (!occurrence || index >= occurrence->values.size()) return nullptr;
  return occurrence->values[index].get();
}

std::string textOf(const hx::CL_CLUSTER* occurrence, std::size_t index)
{
  const hx::commandLineArgument* value = valueOf(occurrence, index);
  return value ? value->text : std::string();
}

std::int64_t numberOf(const hx::CL_CLUSTER* occurrence, std::int64_t otherwise)
{
  const hx::commandLineArgument* value = valueOf(occurrence, 0);
  return value ? value->intValue : otherwise;
}

// The value between double quotes. The parser has no escape for a double
// quote inside a quoted word, so one there would end the value early and
// could hand the child options this process never rendered: it is dropped.
std::string quoted(const char* option, const std::string& value)
{
  std::string kept;
  kept.reserve(value.size());
  for (char c : value)
    if (c != '"') kept += c;
  if (kept.size() != value.size()) {
    HX_LOG(hx::LogWarning) << "double quotes dropped from the value of '" << option << "' for the child's command line";
  }
  return "\"" + kept + "\"";
}

}  // namespace

TiremStartModeConfig::TiremStartModeConfig() = default;

TiremStartModeConfig::~TiremStartModeConfig() = default;

void TiremStartModeConfig::initCommandLine(hx::commandLineInterface& parser)
{
  if (parser.hasArgument(norvale::START_MODE) && parser.hasArgument(norvale::UDPATE_INFO_URL) &&
      parser.hasArgument(norvale::PRODUCT_ID) && parser.hasArgument(kEnableLog) && parser.hasArgument(kShowConsole))
    return;
  const int once = hx::CL_KEEP_LAST;
  parser.addArgument(norvale::START_MODE, kStartModeHelp, once,
                     enumerationOf(norvale::TiremStartMode2String, norvale::DefaultStartMode), hx::cLArgString(""));
  parser.addArgument(kStartPrivilege, kStartPrivilegeHelp, once,
                     enumerationOf(norvale::PrivilegesOfProcess2String, norvale::UNDEFINED_PRIVILEGE_MODE));
  parser.addArgument(kDisplayName, kDisplayNameHelp, once, hx::cLArgString());
  parser.addArgument(norvale::USAGE_MODE, kUsageModeHelp, once, hx::cLArgEnum(0, "STANDARD", 0, "USB", 1));
  parser.addArgument(norvale::UDPATE_INFO_URL, kUpdateInfoHelp, once, hx::cLArgString());
  parser.addArgument(norvale::PRODUCT_ID, kProductIdHelp, once, hx::cLArgString(), hx::cLArgString());
  parser.addArgument(kAssetPath, kAssetPathHelp, once, hx::cLArgString());
  parser.addArgument(kSplashScreenProperty, kSplashScreenPropertyHelp, once, hx::cLArgString());
  parser.addArgument(kFlashDllPath, kFlashDllPathHelp, once, hx::cLArgString());
  parser.addArgument(kShowConsole, kShowConsoleHelp, once, hx::cLArgInteger(-1));
  // Registers the log's own options; the text is not needed here.
  hx::FullLog::getStartArgument(parser);
}

void TiremStartModeConfig::init(hx::commandLineInterface& parser, norvale::TiremStartMode mode)
{
  initCommandLine(parser);
  mPassedOptions.init(parser);

  const hx::CL_CLUSTER* console = parser.getArgumentList(kShowConsole, 0);
  mConsole = console ? static_cast<std::int32_t>(numberOf(console, -1)) : 0;

  const hx::CL_CLUSTER* startMode = parser.getArgumentList(norvale::START_MODE, 0);
  mStartMode = startMode ? static_cast<norvale::TiremStartMode>(numberOf(startMode, norvale::DefaultStartMode))
                         : norvale::AsApplication;
  if (mStartMode == norvale::AsRunAs) initProcessOptions(textOf(startMode, 1));
  mPassedOptions.erase(norvale::START_MODE);
  if (mode != cNoStartMode) mStartMode = mode;

  if (const hx::CL_CLUSTER* privilege = parser.getArgumentList(kStartPrivilege, 0)) {
    mStartPrivilege = static_cast<norvale::PrivilegeOfProcess>(numberOf(privilege, mStartPrivilege));
    mPassedOptions.erase(kStartPrivilege);
  }
  if (mStartPrivilege == norvale::UNDEFINED_PRIVILEGE_MODE) mStartPrivilege = currentPrivileges();

  if (const hx::CL_CLUSTER* usage = parser.getArgumentList(norvale::USAGE_MODE, 0)) {
    mUsageMode = static_cast<std::int32_t>(numberOf(usage, mUsageMode));
    mPassedOptions.erase(norvale::USAGE_MODE);
  }

  if (const hx::CL_CLUSTER* product = parser.getArgumentList(norvale::PRODUCT_ID, 0)) {
    mCompanyName = textOf(product, 0);
    mProductName = textOf(product, 1);
    mPassedOptions.erase(norvale::PRODUCT_ID);
  } else {
    mCompanyName = norvale::DefaultCompanyName;
    mProductName = norvale::DefaultProductName;
  }

  if (const hx::CL_CLUSTER* update = parser.getArgumentList(norvale::UDPATE_INFO_URL, 0)) {
    mUpdateInfo = textOf(update, 0);
    mPassedOptions.erase(norvale::UDPATE_INFO_URL);
  }

  mFlashMovie = hx::getFirstOptionString(parser, kFlashSwfFile, "");
  mPassedOptions.erase(kFlashSwfFile);
  mFlashPlayer = hx::getFirstOptionString(parser, kFlashDllPath, "");
  mPassedOptions.erase(kFlashDllPath);

  mLogArguments = hx::FullLog::getStartArgument(parser);
  for (const char* logOption : {kEnableLog, kSessionLogPath, kSuppressAssert}) mPassedOptions.erase(logOption);
}

void TiremStartModeConfig::init(norvale::TiremStartMode mode)
{
  if (hx::commandLineInterface* global = hx::commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr))
    init(*global, mode);
}

void TiremStartModeConfig::init(const hx::threading::ProcessOptions& options)
{
  mStartMode = norvale::AsRunAs;
  copyProcessOptions(options);
}

void TiremStartModeConfig::copyProcessOptions(const hx::threading::ProcessOptions& options)
{
  getProcessOptions() = options;
}

hx::threading::ProcessOptions& TiremStartModeConfig::getProcessOptions()
{
  if (!mProcessOptions) {
    mProcessOptions =
        std::make_unique<hx::threading::ProcessOptions>(service::remote_process::ProcessOptions::defaults());
  }
  return *mProcessOptions;
}

void TiremStartModeConfig::initProcessOptions(const std::string& text)
{
  std::string xml = hx::decrypt(text);
  std::replace(xml.begin(), xml.end(), kQuoteStandIn, '"');
  service::remote_process::ProcessOptions record;
  try {
    sl::asNative(record, xml.c_str(), nullptr, 0, {});
  } catch (const std::exception& e) {
    HX_LOG(hx::LogWarning) << "run-as options could not be read (" << e.what() << "); the default options are used";
    record.mOptions = service::remote_process::ProcessOptions::defaults();
  }
  getProcessOptions() = record.mOptions;
}

std::string TiremStartModeConfig::processOptionsAsBase64String() const
{
  const std::string text = processOptionsAsString(
      mProcessOptions ? *mProcessOptions : service::remote_process::ProcessOptions::defaults());
  return std::addQuotationMarks(hx::encrypt(text, kRunAsSeedBase));
}

norvale::PrivilegeOfProcess TiremStartModeConfig::currentPrivileges()
{
  if (hx::basic_service::IsAtLeastWinNT_Vista() && hx::threading::isElevated() && hx::threading::isRunningAsService())
    return norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE;
  return norvale::STARTED_BY_USER_AS_INTERACTIVE;
}

std::string TiremStartModeConfig::getApplicationName() const
{
  return ProductInfo::createApplicationName(mCompanyName, mProductName);
}

std::string TiremStartModeConfig::getAsCmdLine_Excluding(int segments, const std::vector<std::string>& excluded) const
{
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line << " --" << norvale::START_MODE << " " << mStartMode << " ";
  if (mStartMode & norvale::AsRunAs) line << processOptionsAsBase64String();
  line << " --" << norvale::USAGE_MODE << " " << mUsageMode;
  if (!mUpdateInfo.empty())
    line << " --" << norvale::UDPATE_INFO_URL << " " << quoted(norvale::UDPATE_INFO_URL, mUpdateInfo) << " ";
  line << " --" << norvale::PRODUCT_ID << " " << quoted(norvale::PRODUCT_ID, mCompanyName) << " "
       << quoted(norvale::PRODUCT_ID, mProductName);
  if (!(segments & ExcludeFlashPaths)) {
    if (!mFlashPlayer.empty()) line << " --" << kFlashDllPath << " " << quoted(kFlashDllPath, mFlashPlayer);
    if (!mFlashMovie.empty()) line << " --" << kFlashSwfFile << " " << quoted(kFlashSwfFile, mFlashMovie);
  }
  if (!(segments & ExcludeStartPrivilege)) line << " --" << kStartPrivilege << " " << mStartPrivilege;
  if (mConsole != 0) line << " --" << kShowConsole << " " << mConsole;
  if (!mLogArguments.empty()) line << " " << mLogArguments;
  if (!(segments & ExcludePassedOptions)) {
    hx::CommandList passed(mPassedOptions);
    if (segments & ExcludeBuiltInCommands) passed.eraseBuildInCommands();
    for (const std::string& name : excluded) passed.erase(name);
    line << passed.getAsCmdLine();
  }
  return line.str();
}

std::string TiremStartModeConfig::getAsCmdLine() const
{
  return getAsCmdLine_Excluding(0, {});
}

std::string processOptionsAsString(const hx::threading::ProcessOptions& options)
{
  service::remote_process::ProcessOptions record(options);
  record.mOptions.mPassword.clear();
  std::string text;
  sl::asUrpXml(record)->mXml.peek(text);
  std::replace(text.begin(), text.end(), '"', kQuoteStandIn);
  return text;
}

}  // namespace tirem
