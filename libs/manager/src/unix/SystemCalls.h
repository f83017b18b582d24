#pragma once
// The operating-system calls behind the platform queries (host and user
// names, the kernel's version, name resolution, the open-file limit). Every
// query of hx::basic_service and hx::FixFileLimit goes through the object
// installed here and through nothing else, so a test can stand in for the
// machine: derive from SystemCalls, override the calls to fake and install the
// object with setSystemCalls. The base class makes the real calls.
//
// The installed object is read from any thread; install and restore it only
// while no other thread queries the platform.
#include <netdb.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>

namespace hx::platform {

class SystemCalls {
public:
  SystemCalls() = default;
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;
  virtual ~SystemCalls();

  // The computer's host name as the kernel keeps it (gethostname); empty when
  // it cannot be read.
  virtual std::string hostName();
  // The login name of the process's real user from the password database;
  // empty when the user has no entry.
  virtual std::string realUserName();
  // The kernel's name and release (uname: "Linux", "6.1.0-18-amd64"); false
  // when the kernel does not answer, and the texts stay unchanged.
  virtual bool kernelVersion(std::string& system, std::string& release);

  // getaddrinfo, freeaddrinfo and getnameinfo with their usual contracts.
  virtual int getAddressInfo(const char* name, const addrinfo* hints, addrinfo** result);
  virtual void freeAddressInfo(addrinfo* list);
  virtual int getNameInfo(const sockaddr* address, socklen_t addressLength, char* host, socklen_t hostLength,
                          int flags);

  // The limit of open file descriptors (RLIMIT_NOFILE): 0 on success, -1 with
  // errno set on failure.
  virtual int getFileLimit(rlimit& limit);
  virtual int setFileLimit(const rlimit& limit);
};

// The installed calls (the real ones unless a test installed others).
SystemCalls& systemCalls();
// Installs `calls` and returns the previous object; nullptr restores the real
// calls. The caller keeps ownership and keeps the object alive while installed.
SystemCalls* setSystemCalls(SystemCalls* calls);

}  // namespace hx::platform
