#pragma once
// Moves the benchmark program into a network namespace of its own with the
// loopback interface up, so that it may take fixed ports (root only).
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace benchnetns {

// Before main, while the process has one thread: a namespace move applies
// to the calling thread and what it starts later.
inline std::string enterOwnNetworkNamespace()
{
  if (::geteuid() != 0) return "needs root for a network namespace of its own";
  if (::unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = socket >= 0 && ::ioctl(socket, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ::ioctl(socket, SIOCSIFFLAGS, &request) == 0);
  if (socket >= 0) ::close(socket);
  return up ? std::string() : "the loopback interface cannot be brought up";
}

}  // namespace benchnetns
