#pragma once
// One server's ends of binary channels to peer programs (PeerProcess): a
// channel factory and a URP hub on an owner thread of their own, joining
// every channel it opens to the server. For the tests that meet the peer
// program across a process boundary.
//
// Threads: connect and the readers may be called from any thread; the
// destructor (on the test's thread) closes the hub before the factory.
#include "support/PeerProcess.h"
#include "support/ThreadSupport.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sl::testing {

class PeerLink {
public:
  using Channel = SourceSinkChannelFactory::Adapter;
  using StackBuilder = SourceSinkChannelFactory::StackBuilder;

  explicit PeerLink(RPC_Server& server);
  ~PeerLink();
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  // Opens a channel to `url` with `builder`; its end joins the server.
  void connect(const Url& url, const StackBuilder& builder = &SourceSinkChannelFactory::createTcpIpStack);
  // Connects and waits until the server has granted the new channel,
  // reading the peer's output meanwhile; the channel, empty when that did
  // not happen within `ms`.
  Channel connectAndGrant(PeerProcess& peer, const Url& url,
                          const StackBuilder& builder = &SourceSinkChannelFactory::createTcpIpStack,
                          unsigned ms = cLimitMs);
  std::vector<Channel> channels() const;
  std::vector<hx::ErrorID> errors() const;

  // Polls `done`, keeping the peer's output read meanwhile.
  static bool until(PeerProcess& peer, const std::function<bool()>& done, unsigned ms = cLimitMs);
  // Two processes under sanitizers on a loaded machine get more time than
  // one.
  static constexpr unsigned cLimitMs = 3 * hx::testsupport::cLimitMs;

private:
  RPC_Server& mServer;
  QueueThread mOwner{"channel owner"};
  SmartPtr<SourceSinkChannelFactory> mFactory;
  std::unique_ptr<UrpHub> mHub;
  mutable std::mutex mLock;
  std::vector<Channel> mChannels;
  std::vector<hx::ErrorID> mErrors;
};

// A Url of 127.0.0.1 at `port`.
Url loopbackUrl(unsigned port);

}  // namespace sl::testing
