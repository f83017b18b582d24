#include "startup/Templates/AsServiceRestarter.h"

#include "ProductEnums.h"
#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "startup/Templates/unix/OwnInstances.h"
#include "startup/Templates/unix/ProgramRun.h"
#include "threading/ProcessList.h"

#include <QByteArray>

#include <csignal>

#include <unistd.h>

namespace application::controller {
namespace {

bool named(const hx::threading::ProcessInfo& entry, const char* upperName)
{
  return QByteArray(entry.mFileName).toUpper() == upperName;
}

void killProcess(long pid)
{
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return;
  // A process that has ended meanwhile is simply not there any more.
  ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

AsServiceRestarter::AsServiceRestarter() = default;

AsServiceRestarter::~AsServiceRestarter() = default;

unsigned int AsServiceRestarter::implements()
{
  return norvale::AsServiceRestarter;
}

SmartPtr<IStartupTemplate> AsServiceRestarter::create()
{
  return SmartPtr<IStartupTemplate>(new AsServiceRestarter);
}

void AsServiceRestarter::onAppInit(hx::ErrorID result, OnResult onResult)
{
  hx::merge(&mResult, result);
  if (onResult) onResult(mResult);
}

void AsServiceRestarter::onAppRun(hx::ErrorID, OnResult onResult)
{
  hx::ErrorID restart = startInstalledRemoteHost();
  hx::merge(&restart, hx::hx_Quit);
  if (onResult) onResult(restart);
}

std::string AsServiceRestarter::startScriptPath()
{
  return hx::platform::resolveFolder(cStartScript);
}

hx::ErrorID AsServiceRestarter::startInstalledRemoteHost()
{
  const std::string script = startScriptPath();
  const int status = unix_layer::runToEnd(script, {cRestartArgument});
  if (status == 0) return hx::NoError;
  HX_LOG(hx::LogError) << "the remote host's start script '" << script << "' "
                   << (status < 0 ? std::string("could not run") : "ended with " + std::to_string(status));
  return hx::hx_CouldNotStartService;
}

hx::ErrorID AsServiceRestarter::terminateRunningRemoteHosts()
{
  hx::threading::ProcessList processes;
  hx::threading::GetProcessList(processes, -1);
  const long self = static_cast<long>(::getpid());
  const std::string executable = unix_layer::ownExecutable();
  for (const hx::threading::ProcessInfo& entry : processes) {
    const long pid = entry.mProcessId;
    if (pid <= 0 || pid == self || !named(entry, cRemoteHostName)) continue;
    if (!unix_layer::isOwnInstance(pid, executable)) continue;
    terminateChildren(pid);
    killProcess(pid);
  }
  return hx::NoError;
}

void AsServiceRestarter::terminateChildren(long pid)
{
  if (pid <= 0) return;
  hx::threading::ProcessList processes;
  hx::threading::GetProcessList(processes, -1);
  for (const hx::threading::ProcessInfo& entry : processes) {
    if (entry.mParentId != pid || entry.mProcessId <= 0) continue;
    terminateChildren(entry.mProcessId);
    killProcess(entry.mProcessId);
  }
}

}  // namespace application::controller
