#include "threading/Process.h"

#include "log/FullLog.h"
#include "threading/ProcessExecution.h"
#include "threading/ProcessOptions.h"
#include "threading/unix/AdminAuthorizer.h"
#include "threading/unix/JobSubmitter.h"

#include <csignal>
#include <limits>

namespace hx::threading {

Process::TrampolineFoo Process::mTrampolineFoo = nullptr;

Process::Process() = default;

Process::Process(long processId)
{
  const bool representable =
      processId >= std::numeric_limits<pid_t>::min() && processId <= std::numeric_limits<pid_t>::max();
  setChildId(representable ? static_cast<pid_t>(processId) : -1);
}

Process::~Process() { disconnect_all(); }

boost::shared_ptr<Process> Process::createProcessObj() { return boost::shared_ptr<Process>(new Process()); }

ErrorID Process::executeProcess(const ProcessOptions& options)
{
  return spawn(options) > 0 ? NoError : hx_CouldNotExecuteProcess;
}

ErrorID Process::executeAsAdmin(const ProcessOptions& options)
{
  const auto authorization = askForAdminRights(options);
  if (!authorization) return hx_CouldNotExecuteProcess;
  const PlistPtr job = buildPlistFile(options);
  auto& submitter = posix::jobSubmitter();
  submitter.removeJob(plistLabel, *authorization);
  if (!submitter.submitJob(job.get(), *authorization)) {
    HX_LOG(LogError) << "Execute as admin failed due to " << hx_CouldNotExecuteProcess;
    return hx_CouldNotExecuteProcess;
  }
  return NoError;
}

ErrorID Process::executeAs(const ProcessOptions& options)
{
  const ProcessOptions copy(options);
  return executeProcess(copy);
}

ErrorID Process::executeAsService(const char*, const char*, const char*, const ProcessOptions&)
{
  HX_LOG(LogError) << "Not supported";
  return hx_NotSupportedFeature;
}

void Process::setProcessHandle(unsigned int) {}

void Process::setProcessId(long) {}

void Process::resetProcess() { setProcessHandle(0); }

int Process::terminate()
{
  // kill() with 0 or a negative id would reach whole process groups.
  if (getpid() <= 0 || collected()) return -1;
  return ::kill(getpid(), SIGKILL) == 0 ? 0 : -1;
}

unsigned int Process::getProcessHandle() const { return static_cast<unsigned int>(getpid()); }

long Process::getProcessId() const { return static_cast<long>(getpid()); }

bool Process::isRunning() const { return running(); }

int Process::getReturnValue() const { return (exitStatus() >> 8) & 0xff; }

std::string Process::getCreationDate() const { return std::string(); }

}  // namespace hx::threading
