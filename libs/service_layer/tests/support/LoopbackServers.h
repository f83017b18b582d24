#pragma once
// Two RPC servers on work threads of their own ("home", the root, and
// "client"), joined by URP hubs over a loopback TCP binary channel made by
// the program's channel factories (LoopbackLink): the road remote objects
// take between two computers, inside one test process. connect() builds the
// channel; disconnect() (also run by the destructor) ends the hubs, the
// channels and the factories, after which connect() may build a new
// channel. The servers end with the object; objects assigned to them are to
// be dropped first.
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/LoopbackLink.h"
#include "support/RpcServerTesting.h"

#include <functional>
#include <string>

namespace service::testing {

class LoopbackServers {
public:
  using Channel = LoopbackLink::Channel;

  explicit LoopbackServers(const SmartPtr<sl::TypeRepository>& types = SmartPtr<sl::TypeRepository>(),
                           const std::string& homeName = "home", const std::string& clientName = "client")
      : home(homeName, true, false, types), client(clientName, false, false, types)
  {
  }
  ~LoopbackServers() { disconnect(); }
  LoopbackServers(const LoopbackServers&) = delete;
  LoopbackServers& operator=(const LoopbackServers&) = delete;

  // Listens, connects and hands both ends to the hubs; true once both
  // servers see their side of the channel granted. `via`, when given, maps
  // the listening port to the port the client connects to (a relay in
  // between).
  bool connect(const std::function<unsigned(unsigned)>& via = {}) { return link.connect(via); }
  void disconnect() { link.disconnect(); }

  sl::testing::QueueThread owner{"channel owner"};
  sl::testing::ServerOnThread home;
  sl::testing::ServerOnThread client;

private:
  LoopbackLink link{owner, home, client};
};

}  // namespace service::testing
