#pragma once
// Two RPC servers, each on a work thread of its own, joined over the
// loopback binary channel: a TCP channel of the binary channel factory
// between 127.0.0.1 listeners, each end handed to its server's URP hub.
// Everything ends with the object.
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

  LoopbackServers(const std::string& first, const std::string& second) : alpha(first, true), beta(second)
  {
    if (!owner.run([&] {
          listening = new sl::SourceSinkChannelFactory;
          connecting = new sl::SourceSinkChannelFactory;
          listening->listen(
              sl::Url(std::string("127.0.0.1"), 0u), &sl::SourceSinkChannelFactory::createTcpIpStack,
              [&](const Channel& c) {
                std::lock_guard<std::mutex> hold(lock);
                accepted = c;
              },
              [&](const sl::Url& bound) { port = bound.getPortAsInt(); }, [](hx::ErrorID) {});
        }))
      return;
    if (!sl::testing::eventually([&] { return port.load() != 0; })) return;
    connecting->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port.load())),
        &sl::SourceSinkChannelFactory::createTcpIpStack,
        [&](const Channel& c) {
          std::lock_guard<std::mutex> hold(lock);
          connected = c;
        },
        [](hx::ErrorID) {});
    if (!sl::testing::eventually([&] {
          std::lock_guard<std::mutex> hold(lock);
          return accepted && connected;
        }))
      return;
    owner.run([&] {
      alphaHub = std::make_unique<sl::UrpHub>(*alpha.get());
      betaHub = std::make_unique<sl::UrpHub>(*beta.get());
      alphaHub->add(SmartPtr<sl::SourceSinkConnector>(accepted.get()));
      betaHub->add(SmartPtr<sl::SourceSinkConnector>(connected.get()));
    });
    granted = sl::testing::eventually([&] {
      return alpha->channelState(accepted->getId()) == sl::CONNECTOR_GRANTED &&
             beta->channelState(connected->getId()) == sl::CONNECTOR_GRANTED;
    });
  }
  ~LoopbackServers()
  {
    owner.run([&] {
      if (alphaHub) alphaHub->exit();
      if (betaHub) betaHub->exit();
      alphaHub.reset();
      betaHub.reset();
    });
    for (sl::SourceSinkConnector* c : {static_cast<sl::SourceSinkConnector*>(accepted.get()),
                                       static_cast<sl::SourceSinkConnector*>(connected.get())})
      if (c != nullptr) c->close(hx::sl_DisconnectByUser);
    owner.run([&] {
      std::lock_guard<std::mutex> hold(lock);
      accepted.reset();
      connected.reset();
      listening.reset();
      connecting.reset();
    });
  }
  LoopbackServers(const LoopbackServers&) = delete;
  LoopbackServers& operator=(const LoopbackServers&) = delete;

  sl::testing::ServerOnThread alpha;
  sl::testing::ServerOnThread beta;
  bool granted = false;

private:
  sl::testing::QueueThread owner{"channel owner"};
  SmartPtr<sl::SourceSinkChannelFactory> listening;
  SmartPtr<sl::SourceSinkChannelFactory> connecting;
  std::unique_ptr<sl::UrpHub> alphaHub;
  std::unique_ptr<sl::UrpHub> betaHub;
  std::mutex lock;
  Channel accepted;
  Channel connected;
  std::atomic<int> port{0};
};

}  // namespace service::testing
