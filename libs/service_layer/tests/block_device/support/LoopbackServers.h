#pragma once
// Two RPC servers on threads of their own ("home", the root, and "client"),
// joined by URP hubs over a loopback TCP binary channel made by the
// program's channel factories: the road remote objects take between two
// computers, inside one test process.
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
#include <vector>

namespace service::block_device::testing {

class LoopbackServers {
public:
  using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

  explicit LoopbackServers(const SmartPtr<sl::TypeRepository>& types = SmartPtr<sl::TypeRepository>())
      : home("home", true, false, types), client("client", false, false, types)
  {
  }
  ~LoopbackServers() { disconnect(); }
  LoopbackServers(const LoopbackServers&) = delete;
  LoopbackServers& operator=(const LoopbackServers&) = delete;

  // Listens, connects and hands both ends to the hubs; true once the
  // client's side of the channel is granted.
  bool connect()
  {
    using sl::testing::eventually;
    if (!owner.run([this] {
          listening = new sl::SourceSinkChannelFactory;
          connecting = new sl::SourceSinkChannelFactory;
        }))
      return false;
    std::atomic<int> port{0};
    if (!owner.run([&] {
          listening->listen(
              sl::Url(std::string("127.0.0.1"), 0u), &sl::SourceSinkChannelFactory::createTcpIpStack,
              [this](const Channel& c) {
                std::lock_guard<std::mutex> hold(lock);
                accepted.push_back(c);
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
          connected.push_back(c);
        },
        [](hx::ErrorID) {});
    if (!eventually([this] {
          std::lock_guard<std::mutex> hold(lock);
          return accepted.size() == 1 && connected.size() == 1;
        }))
      return false;
    if (!owner.run([this] {
          homeHub = std::make_unique<sl::UrpHub>(*home.get());
          clientHub = std::make_unique<sl::UrpHub>(*client.get());
          homeHub->add(SmartPtr<sl::SourceSinkConnector>(accepted[0].get()));
          clientHub->add(SmartPtr<sl::SourceSinkConnector>(connected[0].get()));
        }))
      return false;
    const int clientSide = connected[0]->getId();
    return eventually([&] { return client->channelState(clientSide) == sl::CONNECTOR_GRANTED; });
  }
  // Ends the hubs, the channels and the factories; the servers end with the
  // object. Objects of the servers are to be dropped first.
  void disconnect()
  {
    owner.run([this] {
      if (homeHub) homeHub->exit();
      if (clientHub) clientHub->exit();
      homeHub.reset();
      clientHub.reset();
    });
    {
      std::lock_guard<std::mutex> hold(lock);
      accepted.clear();
      connected.clear();
    }
    owner.run([this] {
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
  std::mutex lock;
  std::vector<Channel> accepted;
  std::vector<Channel> connected;
  std::unique_ptr<sl::UrpHub> homeHub;
  std::unique_ptr<sl::UrpHub> clientHub;
};

}  // namespace service::block_device::testing
