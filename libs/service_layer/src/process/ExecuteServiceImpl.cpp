#include "process/ExecuteServiceImpl.h"

#include "CooperativeSleep.h"
#include "delegate/FunctorBox.h"
#include "delegate/Signal.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "os_abstraction/SystemAccount.h"
#include "os_abstraction/unix/ProcessExecutable.h"
#include "presentation/ArgCoder.h"
#include "threading/Post.h"
#include "threading/Process.h"
#include "threading/ProcessExecution.h"
#include "threading/SessionQueries.h"
#include "threading/unix/SpawnOptions.h"
#include "time/Clock.h"

#include <csignal>
#include <sstream>

namespace service {

const char* const cObtainRootRightsOnceAfterRebootForConsoleSession =
    "ExecuteServiceImpl::obtainRootRightsOnceAfterRebootForConsoleSession";
const char* const cObtainRootRightsForConsoleSession = "ExecuteServiceImpl::obtainRootRightsForConsoleSession";
const char* const cObtainRootRightsForAllSessions = "ExecuteServiceImpl::obtainRootRightsForAllSessions";
const char* const cObtainRootRightsForSession = "ExecuteServiceImpl::obtainRootRightsForSession";
const char* const cStopObtainRootRights = "ExecuteServiceImpl::stopObtainRootRights";
const char* const cTerminateProcess = "ExecuteServiceImpl::terminateProcess";

namespace {

using hx::threading::ProcessOptions;

constexpr const char cDesktop[] = "WinSta0\\Default";
constexpr unsigned cPollMs = 1;
const hx::ErrorID cTerminateFailed = static_cast<hx::ErrorID>(-1);

std::string directoryOf(const std::string& path) { return hx::io::Path(path, true).GetDirectory(); }

std::string userOf(const SystemAccount& account)
{
  return account.userName.empty() ? std::string(hx::threading::cLOGON_USER) : account.userName;
}

void callResult(const ExecuteService::StartResult& onResult, hx::ErrorID result, long pid)
{
  if (onResult) onResult(result, pid);
}

bool isPartAVersion(const std::string& part)
{
  int dots = 0;
  for (const char c : part) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

// Waits for the process by the time-out; `zeroLooksOnce` gives the wait of
// runAs, where 0 means one look and sl_TimeOut.
hx::ErrorID awaitEnd(const hx::threading::Process& process, unsigned timeOutMs, bool zeroLooksOnce)
{
  if (timeOutMs == ExecuteService::cNoTimeOut) {
    while (process.isRunning()) ::performSleepEx(cPollMs);
    return hx::NoError;
  }
  if (timeOutMs == 0 && zeroLooksOnce) {
    (void)process.isRunning();
    ::performSleepEx(cPollMs);
    return hx::sl_TimeOut;
  }
  const std::uint64_t start = hx::time::time_ms();
  for (;;) {
    if (!process.isRunning()) return hx::NoError;
    ::performSleepEx(cPollMs);
    if (hx::time::time_ms() >= start + timeOutMs) return hx::sl_TimeOut;
  }
}

// The child's arguments: the program, then `first` when it is not empty,
// then the words of the caller's command line. Given one by one, so that
// the program does not see its own file name again as an argument.
std::vector<std::string> argumentsOf(const std::string& program, const std::string& first,
                                     const std::string& commandLine)
{
  std::vector<std::string> arguments{program};
  if (!first.empty()) arguments.push_back(first);
  for (std::string& word : hx::threading::posix::splitCommandLine(commandLine)) arguments.push_back(std::move(word));
  return arguments;
}

// run on a pool thread: start, answer, then collect the child.
void runAsync(ProcessOptions options, std::string commandLine, ExecuteService::StartResult onResult)
{
  options.setArguments(
      argumentsOf(options.mExecutable, ExecuteServiceImpl::versionOf(options.mWorkingDir), commandLine));
  hx::threading::Process process;
  if (process.executeProcess(options) != hx::NoError) {
    callResult(onResult, hx::hx_CouldNotExecuteProcess, -1);
    return;
  }
  callResult(onResult, hx::NoError, process.getProcessId());
  process.wait(true);
}

void runAsAsync(ProcessOptions options, ExecuteService::StartResult onResult, unsigned timeOutMs)
{
  hx::threading::Process process;
  const hx::ErrorID started = hx::threading::runAs(process, options);
  HX_LOG(hx::LogProfile) << "[obtainRootRights], user: " << options.mUser << " runAsAsync result: " << started;
  if (started != hx::NoError) {
    callResult(onResult, started, -1);
    return;
  }
  const hx::ErrorID result = awaitEnd(process, timeOutMs, true);
  HX_LOG(hx::LogProfile) << "[obtainRootRights] runAsAsync, result: " << result
                         << ", procID: " << process.getProcessId();
  callResult(onResult, result, process.getProcessId());
}

void runAsyncAsAdmin(ProcessOptions options, ExecuteService::StartResult onResult, unsigned timeOutMs)
{
  hx::threading::Process process;
  const hx::ErrorID started = process.executeAsAdmin(options);
  if (started != hx::NoError) {
    callResult(onResult, started, -1);
    return;
  }
  const hx::ErrorID result = awaitEnd(process, timeOutMs, false);
  HX_LOG(hx::LogProfile) << "[obtainRootRights] runAsyncAsAdmin result:" << result;
  callResult(onResult, result, process.getProcessId());
}

template <class F>
void toPool(F work)
{
  hx::threading::post2pool(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(std::move(work))));
}

}  // namespace

void postAnswer(const ExecuteService::Done& done, const ExecuteService::Error& error, int result)
{
  if (result == 0) {
    if (done) hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(done)));
    return;
  }
  if (!error) return;
  const auto code = static_cast<hx::ErrorID>(result);
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([error, code] { error(code); })));
}

ExecuteServiceImpl::ExecuteServiceImpl() = default;

ExecuteServiceImpl::~ExecuteServiceImpl()
{
  disconnect_all();
  mIpcClient.reset();
}

void ExecuteServiceImpl::configure(Service* created, norvale::PrivilegeOfProcess privilege)
{
  if (auto* self = dynamic_cast<ExecuteServiceImpl*>(created)) self->mPrivilege = privilege;
}

void ExecuteServiceImpl::onCreationDone()
{
  ExecuteService::onCreationDone();
  setupIPC();
}

void ExecuteServiceImpl::onShutdownBegin()
{
  disconnect_all();
  ExecuteService::onShutdownBegin();
}

// ---- start options ---------------------------------------------------------------

ProcessOptions ExecuteServiceImpl::runOptions(const std::string& applicationPath, const std::string& commandLine,
                                              hx::threading::APPLICATION_CREATION_FLAGS flags)
{
  return ProcessOptions(applicationPath, commandLine, flags, hx::threading::CurrentSessionId, cDesktop,
                        directoryOf(applicationPath), "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0);
}

ProcessOptions ExecuteServiceImpl::runAsOptions(const std::string& applicationPath, const std::string& workingPath,
                                                const std::string& commandLine, const SystemAccount& account,
                                                hx::threading::LOGON_SESSION_ID session,
                                                hx::threading::APPLICATION_CREATION_FLAGS flags,
                                                hx::threading::VISTA_ELEVATION_TYPE elevation)
{
  std::string folder = directoryOf(workingPath.empty() ? applicationPath : workingPath);
  if (!folder.empty() && hx::io::Path::GetSeparatorChars().find(folder.back()) != std::string::npos)
    folder.pop_back();
  return ProcessOptions(applicationPath, commandLine, flags, session, cDesktop, folder, userOf(account),
                        account.domain, account.password, elevation, 0, 0, 0);
}

ProcessOptions ExecuteServiceImpl::runAsAdminOptions(const std::string& applicationPath,
                                                     const std::string& commandLine, const SystemAccount& account,
                                                     hx::threading::LOGON_SESSION_ID session,
                                                     hx::threading::APPLICATION_CREATION_FLAGS flags)
{
  return ProcessOptions(applicationPath, commandLine, flags, session, cDesktop, directoryOf(applicationPath),
                        userOf(account), account.domain, account.password, hx::threading::ElevationTypeDefault, 0,
                        0, 0);
}

ProcessOptions ExecuteServiceImpl::restartOptions()
{
  return ProcessOptions(hx::io::Path::mProcessPathWithName, "", hx::threading::CreationFlagsDefault,
                        hx::threading::CurrentSessionId, cDesktop, "", "", "", "",
                        hx::threading::ElevationTypeDefault, 0, 0, 0);
}

std::string ExecuteServiceImpl::versionOf(const std::string& workingDirectory)
{
  std::string version;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = workingDirectory.find('/', begin);
    const std::string part = workingDirectory.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (isPartAVersion(part)) version = part;
    if (end == std::string::npos) return version;
    begin = end + 1;
  }
}

// ---- starts ----------------------------------------------------------------------

void ExecuteServiceImpl::run(const std::string& applicationPath, const std::string& commandLine,
                             hx::threading::APPLICATION_CREATION_FLAGS flags, const StartResult& onResult)
{
  ProcessOptions options = runOptions(applicationPath, commandLine, flags);
  toPool([options, commandLine, onResult] { runAsync(options, commandLine, onResult); });
}

void ExecuteServiceImpl::runAs(const std::string& applicationPath, const std::string& workingPath,
                               const std::string& commandLine, const SystemAccount& account,
                               hx::threading::LOGON_SESSION_ID session,
                               hx::threading::APPLICATION_CREATION_FLAGS flags,
                               hx::threading::VISTA_ELEVATION_TYPE elevation, const StartResult& onResult,
                               unsigned timeOutMs)
{
  ProcessOptions options = runAsOptions(applicationPath, workingPath, commandLine, account, session, flags, elevation);
  options.setArguments(argumentsOf(options.mExecutable, std::string(), commandLine));
  HX_LOG(hx::LogProfile) << "[obtainRootRights] runAs";
  toPool([options, onResult, timeOutMs] { runAsAsync(options, onResult, timeOutMs); });
}

void ExecuteServiceImpl::runAsAdmin(const std::string& applicationPath, const std::string& commandLine,
                                    const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
                                    hx::threading::APPLICATION_CREATION_FLAGS flags, const StartResult& onResult,
                                    unsigned timeOutMs)
{
  ProcessOptions options = runAsAdminOptions(applicationPath, commandLine, account, session, flags);
  // The job gets the words of the command line, not the line re-cut at
  // every blank: a leading or closing blank must not become an empty
  // argument of a program run with administrator rights.
  options.setArguments(argumentsOf(options.mExecutable, std::string(), commandLine));
  HX_LOG(hx::LogProfile) << "[obtainRootRights] runAsAdmin";
  toPool([options, onResult, timeOutMs] { runAsyncAsAdmin(options, onResult, timeOutMs); });
}

void ExecuteServiceImpl::runAsAdminIfPossible(const std::string& applicationPath, const std::string& commandLine,
                                              const StartResult& onResult)
{
  if (shouldRunProcessAsAdmin()) {
    runAsAdmin(applicationPath, commandLine, SystemAccount(), hx::threading::CurrentSessionId,
               hx::threading::CreationFlagsDefault, onResult, cAdminIfPossibleTimeOutMs);
    return;
  }
  run(applicationPath, commandLine, hx::threading::CreationFlagsDefault, onResult);
}

hx::ErrorID ExecuteServiceImpl::restartMyself()
{
  hx::threading::Process process;
  const hx::ErrorID result = process.executeProcess(restartOptions());
  if (result != hx::NoError) {
    HX_LOG(hx::LogError) << "restartMyself failed due to " << result;
  }
  return result;
}

// ---- terminate -------------------------------------------------------------------

int ExecuteServiceImpl::terminateHere(long processId)
{
  // An id of 0 or below names a process group, or all processes.
  if (processId <= 0) return -1;
  const std::string own = platform::ownExecutable();
  // A process of another program, also one that took over a reused id, is
  // left alone.
  if (own.empty() || platform::executableOf(processId) != own) return -1;
  return ::kill(static_cast<pid_t>(processId), SIGKILL) == 0 ? 0 : -1;
}

void ExecuteServiceImpl::terminateProcess(long processId, const Done& done, const Error& error)
{
  const hx::threading::Process process(processId);
  if (isService() || !process.isRunning() || process.getProcessHandle() != 0) {
    postAnswer(done, error, terminateHere(processId));
    return;
  }
  tryExecuteRemote(cTerminateProcess, sl::Args(processId), done, error);
}

// ---- root rights -----------------------------------------------------------------

void ExecuteServiceImpl::obtainRootRightsForCurrentSession(const SystemAccount& account, unsigned timeOutMs,
                                                           const StartResult& onResult)
{
  const SmartPtr<OS_AbstractionService> os = osService();
  const std::string path = os ? os->getCurrentProcessFileName() : std::string();
  std::ostringstream command;
  command << "--" << norvale::START_MODE << " " << norvale::AsLiftRightsForClient;
  const std::string commandLine = command.str();
  HX_LOG(hx::LogProfile) << "[obtainRootRights] executablePath: '" << path << "' and commandLine: '" << commandLine
                         << "'";
  if (!hx::threading::isElevated() || hx::threading::isRunningAsService()) {
    if (!account.userName.empty() && account.userName != hx::threading::cLOGON_USER)
      runAs(path, "", commandLine, account, hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault,
            hx::threading::ElevationTypeDefault, onResult, timeOutMs);
    else
      runAsAdmin(path, commandLine, account, hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault,
                 onResult, timeOutMs);
    return;
  }
  callResult(onResult, hx::tirem_NotImplemented, -1);
}

void ExecuteServiceImpl::obtainRootRightsAfterRebootForConsoleSession(const Done& done, const Error& error)
{
  postAnswer(done, error, hx::tirem_NotImplemented);
}

void ExecuteServiceImpl::disableObtainRootRightsAfterReboot(const Done& done, const Error& error)
{
  postAnswer(done, error, hx::tirem_NotImplemented);
}

void ExecuteServiceImpl::obtainRootRightsForSession(hx::threading::LOGON_SESSION_ID, const Done& done,
                                                    const Error& error)
{
  postAnswer(done, error, hx::tirem_NotImplemented);
}

void ExecuteServiceImpl::obtainRootRightsForConsoleSession(const Done& done, const Error& error)
{
  postAnswer(done, error, hx::tirem_NotImplemented);
}

void ExecuteServiceImpl::obtainRootRightsForAllSessions(const Done& done, const Error& error)
{
  postAnswer(done, error, hx::tirem_NotImplemented);
}

void ExecuteServiceImpl::stopObtainRootRights(const Done& done, const Error& error)
{
  postAnswer(done, error, hx::tirem_NotImplemented);
}

// ---- fixed answers ---------------------------------------------------------------

bool ExecuteServiceImpl::actOnBehalfOfRemoteHost() const
{
  return mPrivilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE ||
         mPrivilege == norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
}

bool ExecuteServiceImpl::isManagingAnyChild() const { return false; }
int ExecuteServiceImpl::enableExecutePossibilites() { return 0; }
int ExecuteServiceImpl::disableExecutePossibilites() { return 0; }

SmartPtr<OS_AbstractionService> ExecuteServiceImpl::osService() const
{
  return const_cast<ExecuteServiceImpl*>(this)->instance<OS_AbstractionService>();
}

bool ExecuteServiceImpl::shouldRunProcessAsAdmin() const
{
  const SmartPtr<OS_AbstractionService> os = osService();
  return os && !os->adminRightsAreActive() && os->isAdminGroupMember();
}

bool ExecuteServiceImpl::isService() const
{
  const SmartPtr<OS_AbstractionService> os = osService();
  return os && os->isService();
}

// ---- IPC -------------------------------------------------------------------------

void ExecuteServiceImpl::setupIPC()
{
  if (!isService()) {
    mIpcClient = instance<IPC_ClientService>();
    return;
  }
  const SmartPtr<IPC_ServerService> server = instance<IPC_ServerService>();
  middleware::RpcReceiver* receiver = server ? server->rcv() : nullptr;
  if (!receiver) {
    HX_LOG(hx::LogError) << "ExecuteService: no IPC server, the service's methods are not offered";
    return;
  }
  const SmartPtr<hx::threading::ThreadInfo> here = getThreadInfo();
  receiver->registerReceiver(
      cObtainRootRightsOnceAfterRebootForConsoleSession,
      hx::delegate::bind(this, &ExecuteServiceImpl::remoteObtainRootRightsOnceAfterRebootForConsoleSession, here));
  receiver->registerReceiver(
      cObtainRootRightsForConsoleSession,
      hx::delegate::bind(this, &ExecuteServiceImpl::remoteObtainRootRightsForConsoleSession, here));
  receiver->registerReceiver(cObtainRootRightsForAllSessions,
                             hx::delegate::bind(this, &ExecuteServiceImpl::remoteObtainRootRightsForAllSessions, here));
  receiver->registerReceiver(cStopObtainRootRights,
                             hx::delegate::bind(this, &ExecuteServiceImpl::remoteStopObtainRootRights, here));
  receiver->registerReceiver(cTerminateProcess,
                             hx::delegate::bind(this, &ExecuteServiceImpl::remoteTerminateProcess, here));
}

void ExecuteServiceImpl::tryExecuteRemote(const std::string& method, const std::string& arguments, const Done& done,
                                          const Error& error)
{
  if (!mIpcClient) {
    postAnswer(done, error, hx::sl_NotConnectedToServer);
    return;
  }
  mIpcClient->rpc2Service(
      middleware::Addr(method), arguments,
      [done](const std::string&) {
        if (done) done();
      },
      error);
}

namespace {
ExecuteService::Done answersEmptyArgs(const ExecuteService::ResultText& onResult)
{
  return [onResult] {
    if (onResult) onResult(sl::Args());
  };
}
}  // namespace

void ExecuteServiceImpl::remoteObtainRootRightsOnceAfterRebootForConsoleSession(const std::string&,
                                                                               const ResultText& onResult,
                                                                               const Error& onError)
{
  obtainRootRightsAfterRebootForConsoleSession(answersEmptyArgs(onResult), onError);
}

void ExecuteServiceImpl::remoteObtainRootRightsForConsoleSession(const std::string&, const ResultText& onResult,
                                                                 const Error& onError)
{
  obtainRootRightsForConsoleSession(answersEmptyArgs(onResult), onError);
}

void ExecuteServiceImpl::remoteObtainRootRightsForAllSessions(const std::string&, const ResultText& onResult,
                                                              const Error& onError)
{
  obtainRootRightsForAllSessions(answersEmptyArgs(onResult), onError);
}

void ExecuteServiceImpl::remoteStopObtainRootRights(const std::string&, const ResultText& onResult,
                                                    const Error& onError)
{
  stopObtainRootRights(answersEmptyArgs(onResult), onError);
}

void ExecuteServiceImpl::remoteTerminateProcess(const std::string&, long processId, const ResultText& onResult,
                                                const Error& onError)
{
  terminateProcess(processId, answersEmptyArgs(onResult), onError);
}

}  // namespace service
