#include "startup/Templates/AsPsExec.h"

#include "CooperativeSleep.h"
#include "ProductEnums.h"
#include "StringUtils.h"
#include "TextConversion.h"
#include "command_line/OptionQueries.h"
#include "command_line/cLArgEnum.h"
#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "delegate/SyncCallbacks.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "presentation/SerializationContext.h"
#include "private/TiremApplication.h"
#include "remote_process/PsAccessToken.h"
#include "remote_process/PsInfoNotifier.h"
#include "remote_process/QProcessRMI.h"
#include "service/ServiceRepository.h"
#include "startup/ProductInfo.h"
#include "startup/StartupModel.h"
#include "threading/AwaitProcess.h"
#include "threading/ProcessList.h"
#include "threading/SessionQueries.h"
#include "time/Clock.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace application::controller {

namespace {

constexpr const char* cFinish = "finish";
constexpr const char* cWorkingDirectory = "w";
constexpr const char* cCompanyId = "companyId";
constexpr const char* cUid = "uid";
constexpr const char* cCustom = "custom";

constexpr const char* cFinishHelp =
    "ByRequest - beendet sich, wenn per API die Aufforderung zum Beenden von cmd erfolgt und cmd in Folge beendet "
    "wird\n"
    "IfParentFinishes - beendet sich und cmd, wenn parent beendet wird\n"
    "IfCmdFinishes - beendet sich , wenn cmd beendet wird\n"
    "IfParentAndCmdFinishes - beendet sich , wenn parent und cmd beendet werden";
constexpr const char* cWorkingDirectoryHelp = "Working Directory, Pfaderweiterungen unterstützen??";
constexpr const char* cCompanyIdHelp = "Firmenkennung zur Zuordnung des Tools zu einem Eigentümer";
constexpr const char* cUidHelp =
    "uuid zur Identifizierung des angestarteten Prozesses in der Prozessliste in der Registry";
constexpr const char* cCustomHelp =
    "freies Argument, was über die PsInfo in der Registry wieder zurückgegeben wird.\n"
    "Der Aufrufer hat so die Möglichkeit einen eigenen State mitzugeben.";

// A name as the command-line text writes it: "-x" or "--name".
std::string dashed(const std::string& name)
{
  return (name.size() == 1 ? "-" : "--") + name;
}

// The command list of this mode's command: the removed options gone, names
// and values expanded, the first free-argument command (the program and its
// own words) in front. The parse moves the words after the last known
// option behind every other command, so without that the program would come
// after options meant for it ("-c", "--ProductID") and those would be run.
hx::CommandList commandList(hx::commandLineInterface& cmdLine)
{
  // The options of this mode may have been registered after the last parse;
  // a query parses again, which takes their values off the free words.
  cmdLine.getArgumentList(cFinish, 0);
  hx::CommandList list;
  cmdLine.ExtractToCommands(list);
  list.eraseBuildInCommands();
  for (const std::string& name : AsPsExec::removedOptions()) list.erase(name);
  auto& commands = list.commands();
  for (auto& command : commands) {
    command.first = tirem::ProductInfo::expandTiremPath(command.first);
    for (std::string& value : command.second) value = tirem::ProductInfo::expandTiremPath(value);
  }
  for (auto it = commands.begin(); it != commands.end(); ++it) {
    if (it->first.empty() && !it->second.empty()) {
      std::rotate(commands.begin(), it, it + 1);
      break;
    }
  }
  return list;
}

}  // namespace

struct AsPsExec::QuitTarget {
  std::mutex lock;
  AsPsExec* owner = nullptr;

  void quit()
  {
    std::lock_guard<std::mutex> guard(lock);
    if (owner) owner->quit();
  }
};

std::string endpointName()
{
  return "PsExec::" + std::to_string(hx::threading::getStartSession()) + "::" + std::to_string(::getpid());
}

const std::vector<std::string>& AsPsExec::removedOptions()
{
  static const std::vector<std::string> names{cFinish, cWorkingDirectory, cUid,          cCompanyId,    cCustom,
                                              norvale::START_MODE, "enableLog", "showConsole", "sessionLogPath"};
  return names;
}

unsigned int AsPsExec::implements()
{
  return norvale::AsPsExec;
}

SmartPtr<IStartupTemplate> AsPsExec::create()
{
  return SmartPtr<IStartupTemplate>(new AsPsExec());
}

AsPsExec::AsPsExec() : mQuitTarget(std::make_shared<QuitTarget>()), mStartedBy(static_cast<long>(::getppid()))
{
  mQuitTarget->owner = this;
}

AsPsExec::~AsPsExec()
{
  tearDownServices();
}

hx::commandLineInterface& AsPsExec::commandLine() const
{
  return mModel->commandLine();
}

void AsPsExec::onAppInit(hx::ErrorID id, OnResult onResult)
{
  if (id == hx::NoError) {
    setUpServices();
    configureCmdLine(commandLine());
    setupIPC();
  }
  hx::ErrorID result = mResult.load();
  hx::merge(&result, id);
  mResult.store(result);
  if (result != hx::NoError) {
    HX_LOG(hx::LogError) << "got an error (" << id << ") , leave AsPsExec ... ";
  }
  if (onResult) onResult(result);
}

void AsPsExec::onAppRun(hx::ErrorID id, OnResult onResult)
{
  prepareProcessFromSettings(commandLine());
  // Known before any wait is armed, so that no quit reads a result that is
  // still changing.
  startPreparedProcess();
  const bool failed = mProcessRMI->error() == hx::hx_CouldNotExecuteProcess;
  if (failed) {
    hx::ErrorID result = mResult.load();
    hx::merge(&result, hx::hx_CouldNotExecuteProcess);
    mResult.store(result);
  }
  publishGlobalPsDescription();
  applyLifecycleConfiguration();
  if (onResult) onResult(failed ? hx::hx_CouldNotExecuteProcess : id);
}

void AsPsExec::onAppExit(hx::ErrorID id, OnResult onResult)
{
  removeGlobalPsDescription();
  tearDownServices();
  if (onResult) onResult(id);
}

void AsPsExec::quit()
{
  if (hx::TiremApplication* app = hx::TiremApplication::GetSingletonPtr()) app->exit(mResult.load());
}

void AsPsExec::setUpServices()
{
  mRepository = std::make_unique<service::ServiceRepository>();
  mRepository->registerType<service::IPC_ServerService>();
  mSettings = SettingsPersister::createAllUserSettings("tirem");
  mNotifier = service::PsInfoNotifier::createNotifier();
}

void AsPsExec::tearDownServices()
{
  // Nothing quits any more, and a finish request that never came counts as
  // answered, as a process wait ended by the shutdown does: the collector
  // then finishes and lets itself go once the pool's waits have reported.
  {
    std::lock_guard<std::mutex> guard(mQuitTarget->lock);
    mQuitTarget->owner = nullptr;
  }
  if (mProcessRMI && mProcessRMI->mFinishRequest) {
    const boost::function<void()> request = mProcessRMI->mFinishRequest;
    mProcessRMI->mFinishRequest.clear();
    request();
  }
  // The process object goes last with the remote object that holds it too;
  // its destruction ends a command that still runs.
  mProcess.reset();
  mProcessRMI.reset();
  mNotifier.reset();
  mSettings.reset();
  mRepository.reset();
}

void AsPsExec::configureCmdLine(hx::commandLineInterface& cmdLine)
{
  const std::string names[] = {
      hx::toString(service::ByRequest), hx::toString(service::IfParentFinishes),
      hx::toString(service::IfCmdFinishes), hx::toString(service::IfParentAndCmdFinishes)};
  cmdLine.addArgument(cFinish, cFinishHelp, hx::CL_KEEP_LAST,
                      hx::cLArgEnum(service::ByRequest, names[0].c_str(), service::ByRequest, names[1].c_str(),
                                    service::IfParentFinishes, names[2].c_str(), service::IfCmdFinishes,
                                    names[3].c_str(), service::IfParentAndCmdFinishes));
  cmdLine.addArgument(cWorkingDirectory, cWorkingDirectoryHelp, hx::CL_KEEP_LAST, hx::cLArgString(""));
  cmdLine.addArgument(cCompanyId, cCompanyIdHelp, hx::CL_KEEP_LAST, hx::cLArgString(""));
  cmdLine.addArgument(cUid, cUidHelp, hx::CL_KEEP_LAST, hx::cLArgString(""));
  cmdLine.addArgument(cCustom, cCustomHelp, hx::CL_KEEP_LAST, hx::cLArgString(""));
}

SmartPtr<service::IPC_ServerService> AsPsExec::ipcServerService()
{
  if (!mRepository) return SmartPtr<service::IPC_ServerService>();
  return mRepository->instance<service::IPC_ServerService>();
}

void AsPsExec::setupIPC()
{
  // Not published in the user's settings: the other processes learn the
  // address from the description, the token from the user's own file.
  if (const SmartPtr<service::IPC_ServerService> server = ipcServerService()) server->listen(&endpointName, false);
}

void AsPsExec::prepareProcessFromSettings(hx::commandLineInterface& cmdLine)
{
  auto process = boost::shared_ptr<QProcess>(new QProcess);
  if (cmdLine.getArgumentList(cWorkingDirectory, 0)) {
    const std::string folder = hx::getFirstOptionString(cmdLine, cWorkingDirectory, "");
    process->setWorkingDirectory(QString::fromUtf8(tirem::ProductInfo::expandTiremPath(folder)));
  }
  mProcess = process;
  mProcessRMI = boost::shared_ptr<service::QProcessRMI>(
      new service::QProcessRMI(ipcServerService(), mProcess, psInfo(), service::QProcessRMI::cDefaultOutputLimit));
}

void AsPsExec::startPreparedProcess()
{
  const std::vector<std::string> words = getCmdWords(commandLine());
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromUtf8(words[i]);
  // Without a program Qt reports the failed start like a missing one.
  mProcess->start(words.empty() ? QString() : QString::fromUtf8(words.front()), arguments, QIODevice::ReadWrite);
  mProcess->waitForStarted(cStartWaitMs);
}

void AsPsExec::publishGlobalPsDescription()
{
  const SmartPtr<service::IPC_ServerService> server = ipcServerService();
  const std::uint64_t start = hx::time::time_ms();
  while (server && !server->isListening() && hx::time::time_ms() - start < cListenWaitMs) performSleepEx(1);
  if (!server || !server->isListening()) {
    HX_LOG(hx::LogError) << "failed to etablish local server";
  }
  const service::PsInfo info = psInfo();
  // The token admits a client to the command; only this user may read it.
  if (server && server->isListening()) service::PsAccessToken::write(info.mId, server->listenToken());
  info.writeAndNotify(mSettings, mNotifier);
}

void AsPsExec::removeGlobalPsDescription()
{
  if (!mModel || !mSettings) return;
  const service::PsInfo info = psInfo();
  info.removeAndNotify(mSettings, mNotifier);
  service::PsAccessToken::remove(info.mId);
}

void AsPsExec::applyLifecycleConfiguration()
{
  const std::shared_ptr<QuitTarget> target = mQuitTarget;
  SmartPtr<hx::delegate::SyncCallbacks> collector(new hx::delegate::SyncCallbacks(
      boost::function<void()>([target] { target->quit(); }), boost::function<void(hx::ErrorID)>()));
  const service::PsFinishMode mode = finishMode();
  const bool waitForParent = mode == service::IfParentFinishes || mode == service::IfParentAndCmdFinishes;
  const bool waitForCommand = mode != service::IfParentFinishes;
  // Every answer is bound before the first wait is armed: a wait answers at
  // once when its process has already gone (a parent that ended as soon as
  // the record appeared), and the collector takes an answer with nothing
  // else bound yet for the last one and quits, leaving the command behind.
  const long parentPid = waitForParent ? parentToAwait() : -1;
  const long commandPid = waitForCommand ? children() : -1;
  const boost::function<void()> parentDone = parentPid != -1 ? collector->bindSuccessOnly() : boost::function<void()>();
  const boost::function<void()> commandDone =
      commandPid != -1 ? collector->bindSuccessOnly() : boost::function<void()>();
  if (mode == service::ByRequest) awaitFinishRequest(collector);
  if (waitForParent) armWait(parentPid, parentDone, collector);
  if (waitForCommand) armWait(commandPid, commandDone, collector);
  collector->triggerUpdate();
}

void AsPsExec::awaitPs(long pid, const SmartPtr<hx::delegate::SyncCallbacks>& collector)
{
  armWait(pid, pid != -1 ? collector->bindSuccessOnly() : boost::function<void()>(), collector);
}

void AsPsExec::armWait(long pid, const boost::function<void()>& done,
                       const SmartPtr<hx::delegate::SyncCallbacks>& collector)
{
  if (pid == -1) {
    hx::FullLog(hx::LogError).stream() << "could nout found client process";
    return;
  }
  hx::threading::awaitPsStop(hx::NoError, pid, -1, boost::function<void(hx::ErrorID)>([pid, done, collector](
                                                                                        hx::ErrorID error) {
    onQuitRequest(error, pid, done, collector);
  }));
}

void AsPsExec::awaitFinishRequest(const SmartPtr<hx::delegate::SyncCallbacks>& collector)
{
  const boost::function<void()> done = collector->bindSuccessOnly();
  mProcessRMI->mFinishRequest = [done, collector] { onQuitRequest(hx::NoError, 0, done, collector); };
}

void AsPsExec::onQuitRequest(hx::ErrorID, long, const boost::function<void()>& done,
                             const SmartPtr<hx::delegate::SyncCallbacks>&)
{
  if (done) done();
}

long AsPsExec::parent()
{
  hx::threading::ProcessRelations chain;
  hx::threading::getParents(chain, static_cast<long>(::getpid()));
  return chain.size() > 1 ? chain[1].first : -1;
}

long AsPsExec::parentToAwait() const
{
  const long now = parent();
  // A caller may end as soon as the description is there, before this look.
  // This process then belongs to init or a subreaper, whose end never comes:
  // the mode would outlive its parent, and in IfParentFinishes keep its
  // command running, for good.
  if (now != -1 && mStartedBy > 0 && now != mStartedBy) return mStartedBy;
  return now;
}

long AsPsExec::children()
{
  hx::threading::ProcessRelations descendants;
  hx::threading::getChildren(descendants, static_cast<long>(::getpid()));
  return descendants.empty() ? -1 : descendants.front().first;
}

service::PsFinishMode AsPsExec::finishMode() const
{
  const std::int64_t value = hx::getOptionInt(commandLine(), cFinish, service::ByRequest);
  switch (value) {
    case service::IfParentFinishes:
    case service::IfCmdFinishes:
    case service::IfParentAndCmdFinishes:
      return static_cast<service::PsFinishMode>(value);
    default:
      return service::ByRequest;
  }
}

std::vector<std::string> AsPsExec::getCmdWords(hx::commandLineInterface& cmdLine)
{
  const hx::CommandList list = commandList(cmdLine);
  std::vector<std::string> words;
  if (list.empty() || !list.commands().front().first.empty()) return words;
  for (const hx::CommandList::Command& command : list.commands()) {
    if (!command.first.empty()) words.push_back(dashed(command.first));
    words.insert(words.end(), command.second.begin(), command.second.end());
  }
  return words;
}

std::string AsPsExec::getCmdWithArgs(hx::commandLineInterface& cmdLine)
{
  return commandList(cmdLine).getAsCmdLine();
}

std::string AsPsExec::getCmd(hx::commandLineInterface& cmdLine)
{
  const std::vector<std::string> words = getCmdWords(cmdLine);
  return words.empty() ? std::string() : words.front();
}

service::PsInfo::Custom AsPsExec::custom() const
{
  service::PsInfo::Custom pairs;
  if (!commandLine().getArgumentList(cCustom, 0)) return pairs;
  std::string xml;
  std::makeStringFromXMLConformToNormal(xml, hx::getFirstOptionString(commandLine(), cCustom, ""));
  std::string refusal;
  try {
    sl::asNative(pairs, xml.c_str(), nullptr, 0, {});
  } catch (const std::exception& error) {
    pairs.clear();
    refusal = error.what();
  }
  // The reading may also give nothing without complaint; only the empty
  // list's own form (or no text) means no pairs.
  if (refusal.empty() && pairs.empty() && !xml.empty() && xml != sl::asXmlString(service::PsInfo::Custom()))
    refusal = "not the value of a list of pairs";
  if (!refusal.empty() && !mCustomRefusalLogged) {
    mCustomRefusalLogged = true;
    HX_LOG(hx::LogError) << "the custom value is no list of pairs: " << refusal;
  }
  return pairs;
}

service::PsInfo AsPsExec::psInfo() const
{
  hx::commandLineInterface& cmdLine = commandLine();
  const std::string host =
      hx::io::Path::mProcessPathWithName.empty() ? hx::io::getProcessPathWithName() : hx::io::Path::mProcessPathWithName;
  const SmartPtr<service::IPC_ServerService> server =
      mRepository ? const_cast<AsPsExec*>(this)->ipcServerService() : SmartPtr<service::IPC_ServerService>();
  // The address alone: whoever may reach the command takes the token from
  // the user's own settings.
  sl::Url address = server ? server->listenAddr() : sl::Url();
  address.setLogin(std::string());
  address.setPassphrase(std::string());
  return service::PsInfo::create(hx::getFirstOptionString(cmdLine, cUid, ""), static_cast<std::int64_t>(::getpid()),
                                 getCmd(cmdLine), host, address, finishMode(),
                                 hx::getFirstOptionString(cmdLine, cCompanyId, ""), custom());
}

}  // namespace application::controller
