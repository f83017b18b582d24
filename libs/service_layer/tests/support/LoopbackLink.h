#pragma once
// One loopback TCP binary channel made by the program's channel factories
// between two RPC servers on work threads of their own, joined to each by a
// URP hub: "home" listens, "client" connects. connect() builds the channel;
// disconnect() (also run by the destructor) ends the hubs, the channels and
// the factories, after which connect() may build a new channel. The
// servers and the owner thread, on which the factories and hubs live, are
// the caller's and outlive the link; one server may take part in several
// links.
#include "presentation/RPC_Server.h"
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace service::testing {

class LoopbackLink {
public:
  using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

  LoopbackLink(sl::testing::QueueThread& owner, sl::testing::ServerOnThread& home,
               sl::testing::ServerOnThread& client)
      : owner(&owner), home(&home), client(&client)
  {
  }
  ~LoopbackLink() { disconnect(); }
  LoopbackLink(const LoopbackLink&) = delete;
  LoopbackLink& operator=(const LoopbackLink&) = delete;

  // Listens, connects and hands both ends to the hubs; true once both
  // servers see their side of the channel granted. `via`, when given, maps
  // the listening port to the port the client connects to (a relay in
  // between).
  bool connect(const std::function<unsigned(unsigned)>& via = {})
  {
    using sl::testing::eventually;
    std::atomic<int> port{0};
    if (!owner->run([&] {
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
    const unsigned target = via ? via(static_cast<unsigned>(port.load())) : static_cast<unsigned>(port.load());
    if (target == 0) return false;
    connecting->connect(
        sl::Url(std::string("127.0.0.1"), target),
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
    if (!owner->run([this] {
          homeHub = std::make_unique<sl::UrpHub>(*home->get());
          clientHub = std::make_unique<sl::UrpHub>(*client->get());
          homeHub->add(SmartPtr<sl::SourceSinkConnector>(accepted.get()));
          clientHub->add(SmartPtr<sl::SourceSinkConnector>(connected.get()));
        }))
      return false;
    const int homeSide = accepted->getId();
    const int clientSide = connected->getId();
    return eventually([&] {
      return (*home)->channelState(homeSide) == sl::CONNECTOR_GRANTED &&
             (*client)->channelState(clientSide) == sl::CONNECTOR_GRANTED;
    });
  }

  void disconnect()
  {
    owner->run([this] {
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
    // The close ends on the network thread; factories let go before it has
    // leave the stack's own references standing.
    sl::testing::eventually([&] {
      return (!homeEnd || homeEnd->isClosed()) && (!clientEnd || clientEnd->isClosed());
    });
    owner->run([&] {
      homeEnd.reset();
      clientEnd.reset();
      listening.reset();
      connecting.reset();
    });
  }

private:
  sl::testing::QueueThread* owner;
  sl::testing::ServerOnThread* home;
  sl::testing::ServerOnThread* client;
  SmartPtr<sl::SourceSinkChannelFactory> listening;
  SmartPtr<sl::SourceSinkChannelFactory> connecting;
  std::unique_ptr<sl::UrpHub> homeHub;
  std::unique_ptr<sl::UrpHub> clientHub;
  std::mutex lock;
  Channel accepted;
  Channel connected;
};

}  // namespace service::testing
