#include "threading/unix/ProcFs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::threading::posix {
namespace {
std::string procPath(long pid, const char* entry)
{
  std::string path = "/proc/" + std::to_string(pid);
  if (entry) path += entry;
  return path;
}

bool readSmallFile(const std::string& path, std::string& out)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  out.clear();
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    // The fields read here sit at the start; the rest of the line is not needed.
    if (out.size() >= 4096) break;
  }
  ::close(fd);
  return !out.empty();
}

bool parseLong(const std::string& text, std::size_t& pos, long& out)
{
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  if (pos < text.size() && text[pos] == '-') ++pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  if (pos == start || (pos == start + 1 && text[start] == '-')) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str() + start, &end, 10);
  if (errno != 0) return false;
  out = value;
  return true;
}
}  // namespace

bool parseProcStat(const std::string& line, ProcStat& out)
{
  std::size_t pos = 0;
  long pid = 0;
  if (!parseLong(line, pos, pid)) return false;
  if (line.compare(pos, 2, " (") != 0) return false;
  const std::size_t open = pos + 2;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close < open) return false;
  std::size_t rest = close + 1;
  if (rest + 2 > line.size() || line[rest] != ' ' || line[rest + 1] == ' ') return false;
  const char state = line[rest + 1];
  rest += 2;
  long ppid = 0;
  if (!parseLong(line, rest, ppid)) return false;
  out.pid = pid;
  out.comm = line.substr(open, close - open);
  out.state = state;
  out.ppid = ppid;
  return true;
}

bool readProcStat(long pid, ProcStat& out)
{
  if (pid <= 0) return false;
  std::string line;
  return readSmallFile(procPath(pid, "/stat"), line) && parseProcStat(line, out) && out.pid == pid;
}

bool readProcEntry(long pid, const char* name, std::string& out)
{
  out.clear();
  if (pid <= 0 || !name) return false;
  return readSmallFile(procPath(pid, (std::string("/") + name).c_str()), out);
}

std::vector<long> listProcessIds()
{
  std::vector<long> ids;
  DIR* dir = ::opendir("/proc");
  if (!dir) return ids;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    char* end = nullptr;
    const long id = std::strtol(name, &end, 10);
    if (*end == '\0') ids.push_back(id);
  }
  ::closedir(dir);
  return ids;
}

bool processOwner(long pid, uid_t& owner)
{
  if (pid <= 0) return false;
  struct stat info{};
  if (::stat(procPath(pid, nullptr).c_str(), &info) != 0) return false;
  owner = info.st_uid;
  return true;
}

bool isProcessAlive(long pid)
{
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  ProcStat stat;
  // Gone between the two looks: it has ended.
  if (!readProcStat(pid, stat)) return false;
  return stat.state != 'Z' && stat.state != 'X';
}

}  // namespace hx::threading::posix
