#include "threading/ProcessList.h"

#include "log/FullLog.h"
#include "threading/unix/ProcFs.h"

#include <algorithm>
#include <set>
#include <unistd.h>

namespace hx::threading {
namespace {
constexpr std::size_t kAlternativeListLimit = 1024;

bool passes(long id, long filter) { return filter == -1 || id == filter; }

bool isAscii(const std::string& text)
{
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<long> candidateIds(long filter)
{
  if (filter != -1) return {filter};
  return posix::listProcessIds();
}

void collect(ProcessList& list, long filter, std::size_t limit)
{
  std::vector<long> ids = candidateIds(filter);
  std::sort(ids.begin(), ids.end());
  if (ids.size() > limit) ids.resize(limit);
  for (const long id : ids) {
    posix::ProcStat stat;
    if (id == 0 || !passes(id, filter) || !posix::readProcStat(id, stat)) continue;
    list.insert(ProcessInfo(stat.pid, stat.ppid, stat.comm, std::string()));
  }
}

void appendChildren(ProcessRelations& out, const ProcessList& all, long parent, std::set<long>& visited)
{
  for (const auto& info : all) {
    if (info.mParentId != parent || !visited.insert(info.mProcessId).second) continue;
    out.emplace_back(info.mProcessId, info.mFileName);
    appendChildren(out, all, info.mProcessId, visited);
  }
}
}  // namespace

bool GetProcessList(ProcessList& list, long processId)
{
  collect(list, processId, static_cast<std::size_t>(-1));
  return true;
}

void GetProcessListOfCurrentUser(ProcessList& list, long processId)
{
  const uid_t me = ::getuid();
  for (const long id : candidateIds(processId)) {
    uid_t owner = 0;
    posix::ProcStat stat;
    if (!passes(id, processId) || !posix::processOwner(id, owner) || owner != me) continue;
    const bool known = posix::readProcStat(id, stat);
    const std::string appName = known && isAscii(stat.comm) ? stat.comm : std::string();
    list.insert(ProcessInfo(id, known ? stat.ppid : -1, known ? stat.comm : "UnknownFilename", appName));
  }
}

void GetProcessListAlternative(ProcessList& list, long processId) { collect(list, processId, kAlternativeListLimit); }

ErrorID GetProcessCommand(long processId, std::string& command)
{
  posix::ProcStat stat;
  if (!posix::readProcStat(processId, stat)) {
    HX_LOG(LogError) << "Error getting command for PID " << processId;
    return sl_GeneralException;
  }
  command = stat.comm;
  return NoError;
}

long processID(const std::string&, int) { return -1; }

int GetModuleList(std::vector<std::string>&, long) { return 0; }

void getChildren(ProcessRelations& out, long processId)
{
  ProcessList all;
  GetProcessList(all, -1);
  std::set<long> visited{processId};
  appendChildren(out, all, processId, visited);
}

void getParents(ProcessRelations& out, long processId)
{
  std::set<long> visited;
  long id = processId;
  posix::ProcStat stat;
  // Ids of 0 and below are never listed, so the chain ends above the first process.
  while (id > 0 && visited.insert(id).second && posix::readProcStat(id, stat)) {
    out.emplace_back(stat.pid, stat.comm);
    id = stat.ppid;
  }
}

}  // namespace hx::threading
