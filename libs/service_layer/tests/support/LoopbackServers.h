#pragma once
// Two RPC servers on work threads of their own ("home", the root, and
// "client"), joined by URP hubs over a loopback TCP binary channel made by
// the program's channel factories: the road remote objects take between two
// computers, inside one test process. connect() builds the channel;
// disconnect() (also run by the destructor) ends the hubs, the channels and
// the factories, after which connect() may build a new channel. The servers
// end with the object; objects assigned to them are to be dropped first.
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace service::testing {

class LoopbackServers {
public:
  using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

  explicit LoopbackServers(const SmartPtr<sl::TypeRepository>& types = SmartPtr<sl::TypeRepository>(),
                           const std::string& homeName = "home", const std::string& clientName = "client")
      : home(homeName, true, false, types), client(clientName, false, false, types)
  {
  }
  ~LoopbackServers() { disconnect(); }
  LoopbackServers(const LoopbackServers&) = delete;
  LoopbackServers& operator=(const LoopbackServers&) = delete;

  // Listens, connects and hands both ends to the hubs; true once both
  // servers see their side of the channel granted.
  bool connect()
  {
    using sl::testing::eventually;
    std::atomic<int> port{0};
    if (!owner.run([&] {
          listening = new sl::SourceSinkChannelFactory;
          connecting = new sl::SourceSinkChannelFactory;
          listening->listen(
              sl::Url(std::string("127.0.0.1"), 0u), &sl::SourceSinkChannelFactory::createTcpIpStack,
              [this](const Channel& c) {
                std::lock_guard<std::mutex> hold(lock);
                if (!accepted) accepted = c;
              },
              [&port](const sl::Url& bound) { port = bound.getPortAsInt(); }, [](hx::ErrorID) {});
        }))
      return false;
    if (!eventually([&] { return port.load() != 0; })) return false;
    connecting->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port.load())),
        &sl::SourceSinkChannelFactory::createTcpIpStack,
        [this](const Channel& c) {
          std::lock_guard<std::mutex> hold(lock);
          if (!connected) connected = c;
        },
        [](hx::ErrorID) {});
    if (!eventually([this] {
          std::lock_guard<std::mutex> hold(lock);
          return accepted && connected;
        }))
      return false;
    if (!owner.run([this] {
          homeHub = std::make_unique<sl::UrpHub>(*home.get());
          clientHub = std::make_unique<sl::UrpHub>(*client.get());
          homeHub->add(SmartPtr<sl::SourceSinkConnector>(accepted.get()));
          clientHub->add(SmartPtr<sl::SourceSinkConnector>(connected.get()));
        }))
      return false;
    const int homeSide = accepted->getId();
    const int clientSide = connected->getId();
    return eventually([&] {
      return home->channelState(homeSide) == sl::CONNECTOR_GRANTED &&
             client->channelState(clientSide) == sl::CONNECTOR_GRANTED;
    });
  }

  void disconnect()
  {
    owner.run([this] {
      if (homeHub) homeHub->exit();
      if (clientHub) clientHub->exit();
      homeHub.reset();
      clientHub.reset();
    });
    Channel homeEnd;
    Channel clientEnd;
    {
      std::lock_guard<std::mutex> hold(lock);
      homeEnd.swap(accepted);
      clientEnd.swap(connected);
    }
    // Closed before they go, so that neither socket outlives the test.
    for (sl::SourceSinkConnector* end : {static_cast<sl::SourceSinkConnector*>(homeEnd.get()),
                                         static_cast<sl::SourceSinkConnector*>(clientEnd.get())})
      if (end != nullptr) end->close(hx::sl_DisconnectByUser);
    owner.run([&] {
      homeEnd.reset();
      clientEnd.reset();
      listening.reset();
      connecting.reset();
    });
  }

  sl::testing::QueueThread owner{"channel owner"};
  sl::testing::ServerOnThread home;
  sl::testing::ServerOnThread client;

private:
  SmartPtr<sl::SourceSinkChannelFactory> listening;
  SmartPtr<sl::SourceSinkChannelFactory> connecting;
  std::unique_ptr<sl::UrpHub> homeHub;
  std::unique_ptr<sl::UrpHub> clientHub;
  std::mutex lock;
  Channel accepted;
  Channel connected;
};

}  // namespace service::testing
