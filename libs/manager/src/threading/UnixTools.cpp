#include "threading/UnixTools.h"

#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace hx::threading::unix_tools {
namespace {

constexpr int cLowestPort = 1;
constexpr int cHighestPort = 65535;

// A descriptor closed when it goes.
class Descriptor {
public:
  explicit Descriptor(int fd) : mFd(fd) {}
  ~Descriptor()
  {
    if (mFd >= 0) ::close(mFd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return mFd; }
  // Closes now; false when the close reported an error.
  bool close()
  {
    const int fd = mFd;
    mFd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int mFd;
};

// mkstemp that is not inherited by child processes; the mode is set on the
// open file, so it is 0600 whatever the umask. On failure the pattern is
// given back as it was (mkstemp may leave a name it tried) and logged.
int createExclusively(char* pattern, const char* failureText)
{
  const std::string original = pattern ? pattern : "";
  int fd = pattern ? ::mkostemp(pattern, O_CLOEXEC) : -1;
  if (fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    ::close(fd);
    ::unlink(pattern);
    fd = -1;
  }
  if (fd < 0) {
    if (pattern) original.copy(pattern, original.size());
    HX_LOG(LogError) << failureText << original;
  }
  return fd;
}

bool writeAll(int fd, const char* data, unsigned long length)
{
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<unsigned long>(written);
  }
  return true;
}

sockaddr_in loopback(int port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool isCallingThread(const ThreadInfo& thread) { return ::pthread_equal(thread.getNativeId(), ::pthread_self()); }

void postResult(const SmartPtr<ThreadInfo>& thread, const boost::function<void(ErrorID)>& result, ErrorID status)
{
  post2thread(thread, SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap([result, status] {
                if (!result.empty()) result(status);
              })));
}

}  // namespace

ErrorID generateTemporaryWithGivenContent(char* pattern, const char* data, unsigned long length)
{
  Descriptor file(createExclusively(pattern, "Could not generate file with pattern "));
  if (file.get() < 0) return hx_CouldNotCreateFile;
  // A key file cut short would be used as if it were whole: it goes again.
  const bool written = (length == 0 || (data && writeAll(file.get(), data, length)));
  if (!file.close() || !written) {
    ::unlink(pattern);
    HX_LOG(LogError) << "Could not write file " << pattern;
    return hx_CouldNotWriteFile;
  }
  return NoError;
}

ErrorID randomFilename(char* pattern)
{
  Descriptor file(createExclusively(pattern, "Could not generate temporary file with pattern "));
  if (file.get() < 0) return hx_CouldNotCreateFile;
  file.close();
  if (::unlink(pattern) != 0) {
    HX_LOG(LogError) << "Could not delete temporary file";
  }
  return NoError;
}

int findNextIpv4ListeningPort(int first, int end)
{
  if (first < cLowestPort) first = cLowestPort;
  if (end > cHighestPort + 1) end = cHighestPort + 1;
  if (first >= end) return -1;
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return -1;
  for (int port = first; port < end; ++port) {
    const sockaddr_in address = loopback(port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return port;
  }
  return -1;
}

bool socketExists(const std::string& path)
{
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool ipv4ListenerExists(int port)
{
  if (port < cLowestPort || port > cHighestPort) return false;
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return false;
  const sockaddr_in address = loopback(port);
  int connected;
  do {
    connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  return connected == 0;
}

void waitUntilNotAsync(const SmartPtr<ThreadInfo>& givenThread, const boost::function<void(ErrorID*)>& probe,
                       ErrorID pending, unsigned long deadlineMs, const boost::function<void(ErrorID)>& result)
{
  // Without a thread the caller's own is meant; a thread without a queue
  // cannot take the probes.
  const SmartPtr<ThreadInfo> thread = givenThread ? givenThread : currentThreadInfo();
  if (!thread) {
    HX_LOG(LogError) << "waitUntilNotAsync on a thread without a queue";
    return;
  }
  if (!isCallingThread(*thread)) {
    post2thread(thread, SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap([=] {
                  waitUntilNotAsync(thread, probe, pending, deadlineMs, result);
                })));
    return;
  }

  ErrorID status = hx_Quit;
  if (!probe.empty()) probe(&status);
  if (status != pending) {
    postResult(thread, result, status);
    return;
  }
  if (time::time_ms() < deadlineMs) {
    time::TimeOutTimer::start(
        cProbeIntervalMs, [=] { waitUntilNotAsync(thread, probe, pending, deadlineMs, result); }, std::string());
    return;
  }
  postResult(thread, result, sl_TimeOut);
}

}  // namespace hx::threading::unix_tools
