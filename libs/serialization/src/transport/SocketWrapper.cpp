#include "transport/SocketWrapper.h"

#include "transport/SocketWaitSet.h"
#include "log/FullLog.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <map>
#include <vector>

namespace sl {

namespace {

// What select reports for each set, as the kernel maps poll events to it.
constexpr short cReadEvents = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
constexpr short cWriteEvents = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;
constexpr short cErrorEvents = POLLPRI;

struct Watched {
  SocketHandleSet* set;
  short asked;     // what poll is asked for
  short reported;  // what counts as ready for this set
};

int timeoutMs(const SocketTimeValue* timeout)
{
  if (timeout == nullptr) return -1;
  if (timeout->mSeconds < 0 || timeout->mMicroseconds < 0) return 0;
  // Rounded up, so that the wait is never shorter than asked.
  const long long ms = static_cast<long long>(timeout->mSeconds) * 1000 + (timeout->mMicroseconds + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

bool SocketWrapper::resolveDNSName(const std::string& name, std::string& address)
{
  // IPv4 only: the detection builds "scheme://address:port" texts and opens
  // IPv4 sockets, so an IPv6 answer first ("localhost" as "::1") would
  // break the route it finds.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  const int resolveError = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (resolveError != 0) {
    HX_LOG(hx::LogProfile) << "[ConnectionInfoLog] error resolving " << name << " err=" << resolveError;
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  const bool found = list != nullptr && list->ai_addr != nullptr && list->ai_family == AF_INET &&
                     inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr, text,
                               sizeof text) != nullptr;
  ::freeaddrinfo(list);
  if (!found) {
    HX_LOG(hx::LogProfile) << "[ConnectionInfoLog] invalid adress " << name;
    return false;
  }
  address = text;
  return true;
}

int SocketWrapper::connect(int socket, const sockaddr* address, socklen_t length)
{
  return ::connect(socket, address, length);
}

int SocketWrapper::select(int count, SocketHandleSet* readSet, SocketHandleSet* writeSet, SocketHandleSet* errorSet,
                          const SocketTimeValue* timeout)
{
  const Watched sets[] = {{readSet, POLLIN, cReadEvents},
                          {writeSet, POLLOUT, cWriteEvents},
                          {errorSet, POLLPRI, cErrorEvents}};
  std::vector<pollfd> polled;
  std::map<int, std::size_t> indexOf;
  for (const Watched& watched : sets) {
    if (watched.set == nullptr || watched.set->numSet() == 0) continue;
    for (int handle : watched.set->handles()) {
      if (handle >= count) continue;
      const auto [place, added] = indexOf.emplace(handle, polled.size());
      if (added) polled.push_back(pollfd{handle, 0, 0});
      polled[place->second].events |= watched.asked;
    }
  }
  const int result = ::poll(polled.data(), polled.size(), timeoutMs(timeout));
  if (result < 0) return result;
  for (const pollfd& entry : polled) {
    if ((entry.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return -1;
    }
  }
  int ready = 0;
  for (const Watched& watched : sets) {
    if (watched.set == nullptr || watched.set->numSet() == 0) continue;
    SocketHandleSet readyHandles;
    for (int handle : watched.set->handles()) {
      const auto place = indexOf.find(handle);
      if (place == indexOf.end()) continue;
      if ((polled[place->second].revents & watched.reported) != 0) readyHandles.set(handle);
    }
    ready += readyHandles.numSet();
    *watched.set = readyHandles;
  }
  return ready;
}

ssize_t SocketWrapper::send(int socket, const void* data, std::size_t length, int flags)
{
  return ::send(socket, data, length, flags);
}

ssize_t SocketWrapper::recv(int socket, void* buffer, std::size_t length, int flags)
{
  return ::recv(socket, buffer, length, flags);
}

SocketInterface::Pointer createSocketWrapper() { return SocketInterface::Pointer(new SocketWrapper()); }

}  // namespace sl
