#include "domainmodel/computer/impl/unix/ProcessLiveness.h"

#include "threading/unix/ProcFs.h"
#include "unix/Replaceable.h"

#include <cerrno>
#include <limits>

#include <signal.h>
#include <sys/types.h>

namespace application::dm::platform {

namespace {
hx::platform::Replaceable<ProcessLiveness> gLayer;
}  // namespace

ProcessLiveness::~ProcessLiveness() = default;

bool ProcessLiveness::isRunning(long pid)
{
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  hx::threading::posix::ProcStat stat;
  // Not shown (hidepid) or gone between the two looks: the kernel said it
  // exists, and a wrong "running" only leaves an entry to expire.
  if (!hx::threading::posix::readProcStat(pid, stat)) return true;
  return stat.state != 'Z' && stat.state != 'X';
}

ProcessLiveness& processLiveness() { return gLayer.get(); }

ProcessLiveness* setProcessLiveness(ProcessLiveness* layer) { return gLayer.replace(layer); }

}  // namespace application::dm::platform
