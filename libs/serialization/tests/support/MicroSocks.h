#pragma once
// Debian's microsocks as the SOCKS5 port of a test (standing in for the SSH
// network's `ssh -D` port): on 127.0.0.1 at a free port chosen at run
// time, optionally with a user and password. The constructor returns once
// the port takes connections (ready()); the destructor stops it.
// The local service's child-process helper (found beside its ServiceProcess).
#include "support/ServiceProcess.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sl::testing {

class MicroSocks {
public:
  explicit MicroSocks(const std::string& user = "", const std::string& password = "");
  ~MicroSocks();
  MicroSocks(const MicroSocks&) = delete;
  MicroSocks& operator=(const MicroSocks&) = delete;

  bool ready() const { return mReady; }
  std::uint16_t port() const { return mPort; }

private:
  std::uint16_t mPort = 0;
  bool mReady = false;
  std::unique_ptr<nsvc::test::ChildProcess> mProcess;
};

}  // namespace sl::testing
