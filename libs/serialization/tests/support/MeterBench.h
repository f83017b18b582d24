#pragma once
// A server of the test thread that knows the Meter roles, for the tests of
// subscriptions and references: capturing peers join it, and a peer can
// register as a named neighbour, with root routes behind it, so that paths
// beginning with its name lead to it.
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/CallStack.h"
#include "support/MeterObjects.h"
#include "support/RpcServerTesting.h"

#include <string>
#include <utility>
#include <vector>

namespace sl::testing {

inline std::string xmlBody(const std::string& commands) { return "<Msg>" + commands + "</Msg>"; }

struct MeterBench {
  explicit MeterBench(const std::string& name = "srv", bool isRoot = false)
      : server(RPC_Server::Create(name, isRoot, false, false, meterTypes(),
                                  ChannelAttributes{CB_RPC_SERVER, RPC_Server::cChannelName, {}}))
  {
  }
  ~MeterBench() { RPC_Server::Destroy(server); }
  MeterBench(const MeterBench&) = delete;
  MeterBench& operator=(const MeterBench&) = delete;

  RPC_Server* operator->() const { return server; }
  bool add(CapturePeer& peer) { return join(*server, peer); }

  // The peer's half of the registration, written into the server as the
  // peer would send it; `routes` then arrive as the peer's route update.
  void registerAs(CapturePeer& peer, const std::string& name,
                  const std::vector<std::pair<std::string, bool>>& routes = {})
  {
    peer.inject(xmlBody("<Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"" +
                        name + "\"/><Val type=\"xs:boolean\" val=\"false\"/></Cmd>"),
                server->getId());
    peer.inject(xmlBody("<Cmd ref=\"NameResolution\" foo=\"OnRegistrationResponse\"><Val type=\"xs:string\" val=\"" +
                        server->getNetworkAddress() + "\"/><Val type=\"xs:int\" val=\"0\"/></Cmd>"),
                server->getId());
    if (routes.empty()) return;
    ChannelScope channel(peer.getId());
    server->getNameResolution()->OnUpdateRouteEvent(std::vector<std::string>(routes.size()), routes);
  }

  // A new object under `path` with that work behaviour, on the server.
  template <class T, class... Extra>
  SmartPtr<T> object(const std::string& path, unsigned behaviour, Extra&&... extra)
  {
    SmartPtr<T> made(new T(path, std::forward<Extra>(extra)...));
    made->setWorkBehaviour(static_cast<BehaviourTraitsConstants>(behaviour));
    server->assignObject(made.get());
    return made;
  }

  RPC_Server* server;
};

}  // namespace sl::testing
