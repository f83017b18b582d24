// Logging set up from the command line: options, log folder and file name,
// the lazy start and the start arguments handed on to child processes.
#include "command_line/CommandList.h"
#include "command_line/OptionQueries.h"
#include "command_line/cLArgInteger.h"
#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "io/Attribute.h"
#include "io/Path.h"
#include "io/SettingsPersister.h"
#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "log/LogCleaner.h"
#include "log/LogContainer.h"
#include "log/LogManipulators.h"
#include "log/SessionLog.h"
#include "threading/Thread.h"

#include <algorithm>
#include <mutex>
#include <sstream>

namespace hx {

std::atomic<bool> FullLog::gSuppressAssert{false};
std::atomic<int> FullLog::gAssertLogType{LogError};
std::atomic<int> FullLog::gDevices{0};
std::string FullLog::gLogDirectory;
std::string FullLog::gLogFile;

namespace {

constexpr char cSuppressAssert[] = "suppressAssert";
constexpr char cEnableLog[] = "enableLog";
constexpr char cSessionLogPath[] = "sessionLogPath";
constexpr char cLogSubfolder[] = "norvale Software AG/tirem/Logging/";
constexpr char cSettingsApplication[] = "tirem";

// The password of "enableLog" of the running set-up: scrubbed from the
// command line that heads each log file. Never logged.
std::mutex gPasswordLock;
std::string gPassword;

struct EnableLog {
  bool given = false;
  int devices = 0;
  int level = 0;
  std::string file, user, domain, password;
};

std::string valueText(const CL_CLUSTER& option, std::size_t i)
{
  return i < option.values.size() && option.values[i] ? option.values[i]->text : std::string();
}

EnableLog readEnableLog(commandLineInterface& cl)
{
  EnableLog result;
  const CL_CLUSTER* option = cl.getArgumentList(cEnableLog, 0);
  if (option == nullptr || option->values.size() < 2 || !option->values[0] || !option->values[1]) return result;
  result.given = true;
  result.devices = static_cast<int>(option->values[0]->intValue);
  result.level = static_cast<int>(option->values[1]->intValue);
  result.file = valueText(*option, 2);
  result.user = valueText(*option, 3);
  result.domain = valueText(*option, 4);
  result.password = valueText(*option, 5);
  return result;
}

std::string joinPath(const std::string& folder, const std::string& file)
{
  if (folder.empty() || folder.back() == '/') return folder + file;
  return folder + '/' + file;
}

std::string defaultLogFileName()
{
  std::ostringstream name;
  name << "log " << sessionStartTime << ' ' << std::dec << threading::GetCurrentProcessID() << ".txt";
  return name.str();
}

// Adds the stored "enableLog" setting to `list` unless the process's own
// command line has the option.
void mergeStoredSetting(CommandList& list)
{
  auto settings = SettingsPersister::createAllUserSettings(cSettingsApplication);
  if (!settings) return;
  if (!settings->hasValue(cEnableLog)) return;
  commandLineInterface storedLine(std::string("--") + cEnableLog + settings->valueAsString(cEnableLog, ""));
  CommandList storedList;
  storedList.init(storedLine);
  for (const auto& [name, arguments] : storedList.commands())
    if (!name.empty() && !list.has(name)) list.add(name, arguments);
}

bool lazyStart()
{
  commandLineInterface* global = commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr);
  if (global == nullptr) return false;
  CommandList list;
  list.init(*global);
  mergeStoredSetting(list);
  commandLineInterface cl(list.getAsCmdLine());
  cl.parseArguments(false);
  return FullLog::init(cl, nullptr, nullptr);
}

std::string firstFileLine() { return FullLog::scrubCommandLine(io::Path::mCommandLine); }

void fileLogEnded() { SessionLog::reportStopSession(); }

}  // namespace

void FullLog::setupCommandLine(commandLineInterface& cl)
{
  cl.addArgument(cSuppressAssert,
                 "If this is given, asserts are redirected into current logging destinations. \n"
                 "If not, its using the standard assert schema.",
                 0);
  cl.addArgument(cEnableLog,
                 "destinations: bits of 1 debugger, 2 file, 4 console, 8 zip memory, 16 hooks;\n"
                 "level: 0 exceptions, 1 errors, 2 warnings, 4 profile, 8 infos, 16 plain, 32 verbose;\n"
                 "optionally the log file, and the user, domain and password to write it as.",
                 1, cLArgInteger(), cLArgInteger(), cLArgString(""), cLArgString(""), cLArgString(""),
                 cLArgString(""));
  cl.addArgument(cSessionLogPath, "defines standard log path", 1, cLArgString(""));
}

bool FullLog::init(commandLineInterface& cl, char*, const char*)
{
  if (isInitialized()) return false;
  setupCommandLine(cl);
  gSuppressAssert = cl.getArgumentList(cSuppressAssert, 0) != nullptr;
  const EnableLog enableLog = readEnableLog(cl);
  const int devices = enableLog.given ? enableLog.devices : LogToDebugger;
  const int level = enableLog.given ? enableLog.level : LogError;
  gDevices = enableLog.given ? enableLog.devices : 0;
  gLogDirectory = getLogDirectory(cl);
  const bool toFile = enableLog.given && (devices & LogToFile) != 0;
  std::string path;
  if (toFile) {
    gLogFile = getLogFile(cl);
    prepareLogDirectory(gLogDirectory);
    path = joinPath(gLogDirectory, gLogFile);
  } else {
    gLogFile.clear();
  }
  {
    std::lock_guard<std::mutex> guard(gPasswordLock);
    gPassword = enableLog.password;
  }
  if (!init(devices, level, path, enableLog.user, enableLog.domain, enableLog.password)) return false;
  if (toFile) {
    // The session line names the file really written, which is a numbered
    // alternative when the name was taken.
    const std::string opened = getLogFileName();
    if (!opened.empty()) gLogFile = io::Path(opened, true).GetFile();
    SessionLog::reportStartSession();
  }
  return true;
}

std::string FullLog::getLogDirectory(commandLineInterface& cl)
{
  setupCommandLine(cl);
  std::string folder;
  const EnableLog enableLog = readEnableLog(cl);
  if (enableLog.given && (enableLog.devices & LogToFile) != 0 && !enableLog.file.empty())
    folder = io::Path(enableLog.file, true).GetDirectory();
  if (folder.empty()) folder = getFirstOptionString(cl, cSessionLogPath, "");
  return mergeDefaultDirectory(folder);
}

std::string FullLog::getLogFile(commandLineInterface& cl)
{
  setupCommandLine(cl);
  const EnableLog enableLog = readEnableLog(cl);
  if (!enableLog.given) return {};
  return getLogFile(enableLog.file);
}

std::string FullLog::getLogFile(const std::string& path)
{
  std::string name = path.empty() ? std::string() : io::Path(path, true).GetFile();
  if (name.empty()) name = defaultLogFileName();
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  std::replace(name.begin(), name.end(), ':', '_');
  return name;
}

std::string FullLog::mergeDefaultDirectory(const std::string& folder)
{
  if (!folder.empty()) return folder;
  std::string shared = io::Path::mCommonApplicationStorageDirectory;
  if (shared.empty()) shared = platform::resolveFolder("/Users/Shared/");
  if (shared.back() != '/') shared += '/';
  return shared + cLogSubfolder;
}

void FullLog::prepareLogDirectory(const std::string& folder)
{
  io::Path path(folder, false);
  if ((path.getAttributes() & (io::ATTR_FILE | io::ATTR_DIRECTORY)) == 0) {
    path.CreatePathWithNetConnect();
    path.invalidateCache();
  }
  io::allowRdWrAccessByEverybody(folder, false);
}

std::string FullLog::getStartArgument(commandLineInterface& cl)
{
  setupCommandLine(cl);
  std::string fragment;
  if (cl.getArgumentList(cSuppressAssert, 0) != nullptr) fragment += " --suppressAssert";
  const EnableLog enableLog = readEnableLog(cl);
  if (enableLog.given && enableLog.devices != 0) {
    fragment += " --enableLog " + std::to_string(enableLog.devices) + ' ' + std::to_string(enableLog.level) + ' ';
    if ((enableLog.devices & LogToFile) != 0) fragment += " --sessionLogPath \"" + getLogDirectory(cl) + '"';
  }
  return fragment;
}

void FullLog::installSetup()
{
  log_detail::SetupHooks hooks;
  hooks.lazyStart = &lazyStart;
  hooks.firstFileLine = &firstFileLine;
  hooks.fileLogEnded = &fileLogEnded;
  log_detail::setSetupHooks(hooks);
}

std::string FullLog::scrubCommandLine(const std::string& text)
{
  std::string line = LogCleaner::cleanLogLine(text);
  std::string password;
  {
    std::lock_guard<std::mutex> guard(gPasswordLock);
    password = gPassword;
  }
  if (password.empty()) return line;
  // Every occurrence, whatever quoting or separators surround it: a line
  // that shows a little less is better than one that shows the password.
  for (std::size_t at = line.find(password); at != std::string::npos;
       at = line.find(password, at + sizeof cReplacement - 1))
    line.replace(at, password.size(), cReplacement);
  return line;
}

}  // namespace hx
