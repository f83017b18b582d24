#pragma once
// A rig of real RPC servers joined by the channel multiplexer, in which a
// relaying bitmap content receives from the sender harness on its server's
// thread and passes the picture on to bitmap contents of further servers
// that subscribed to it.
#include "BmpRelayTesting.h"

#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace service::testing {

// A subscriber's picture against the sender's, read under its lock.
inline bool showsPicture(const BmpContent& content, const TileSender& sender, std::string* difference = nullptr)
{
  hx::threading::ReadHold hold(content);
  return samePicture(content.mBitmap, sender.bitmap(), difference);
}

// What the relay keeps about one subscriber, row by row (for failure
// messages): "S" synchronous, "A" asynchronous, "-" neither; "p" pending;
// the block columns that owe it the palette (P) or DCT (D) layer.
inline std::string relayState(const BmpContent& relay, int channel)
{
  hx::threading::ReadHold hold(relay);
  std::string text;
  int r = 0;
  for (const auto& row : relay.mColumns) {
    text += std::to_string(r) + ":";
    text += relay.mSyncRows.test(unsigned(channel), unsigned(r)) ? "S" : "";
    text += relay.mAsyncRows.test(unsigned(channel), unsigned(r)) ? "A" : "";
    text += row.pending ? "p" : "";
    for (std::size_t c = 0; c < row.paletteClients.size(); ++c) {
      if (row.paletteClients[c].test(unsigned(channel), 0u)) text += " P" + std::to_string(c);
      if (row.dctClients[c].test(unsigned(channel), 0u)) text += " D" + std::to_string(c);
    }
    text += "; ";
    ++r;
  }
  return text;
}

// The channels that subscribe the object on its server.
inline std::vector<int> subscriberChannels(const sl::IExternizable& object)
{
  sl::StatBitArrayContext scope(256);
  std::vector<int> channels;
  const hx::StatBitArray* set = object.getSubscribers(scope);
  if (set == nullptr) return channels;
  for (hx::BitArray::iterator it(hx::Point(0, 0), set->bits()); !it.atEnd(); ++it) channels.push_back(it.x());
  return channels;
}

// Servers joined by the channel multiplexer: the relaying content on
// "relay", a server with a work thread of its own on which the content
// receives what the sender harness sends, and one bitmap content per
// further server subscribed to it. The subscribers join the relay's
// bookkeeping only when a test adds them.
class RelayRig {
public:
  struct Viewer {
    sl::RPC_Server* server = nullptr;
    SmartPtr<BmpContent> content;
    int channel = -1;
  };

  explicit RelayRig(int viewers) : relayHost("relay")
  {
    ready = hx::testsupport::runOn(relayHost.thread(), [&] {
      relay = SmartPtr<BmpContent>(new BmpContent(std::string("copy")));
      relay->setWorkBehaviour(sl::IS_SERVER);
      relayHost->assignObject(relay.get());
    });
    if (!ready) failure = "relay not made";
    for (int i = 0; i < viewers && ready; ++i) {
      Viewer viewer;
      viewer.server = sl::RPC_Server::Create("view" + std::to_string(i), false, false, false, {},
                                             sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
      viewer.content = SmartPtr<BmpContent>(new BmpContent(std::string("view")));
      viewer.content->setWorkBehaviour(sl::IS_CLIENT);
      viewer.server->assignObject(viewer.content.get());
      this->viewers.push_back(viewer);
      ready = sl::testing::join(*relayHost.get(), *viewer.server) && granted(*relayHost.get(), *viewer.server);
      if (!ready) {
        failure = "viewer " + std::to_string(i) + " not joined";
        break;
      }
      const std::vector<int> before = subscriberChannels(*relay);
      const hx::ErrorID subscribed = viewer.content->subscribe(std::string("relay/copy"), sl::LifeCycleCfg());
      ready = subscribed == hx::NoError &&
              sl::testing::eventually([&] { return relay->getNumberSubscribers() == i + 1; });
      for (int channel : subscriberChannels(*relay))
        if (std::find(before.begin(), before.end(), channel) == before.end()) this->viewers.back().channel = channel;
      if (!ready || this->viewers.back().channel < 0) {
        failure = "viewer " + std::to_string(i) + " not subscribed: " + std::to_string(subscribed);
        ready = false;
      }
    }
    int widest = 0;
    for (const Viewer& viewer : this->viewers) widest = std::max(widest, viewer.channel + 1);
    books = std::make_unique<Bookkeeping>(*relay, widest);
  }
  ~RelayRig()
  {
    books.reset();
    for (Viewer& viewer : viewers) {
      viewer.server->removeObject(viewer.content.get());
      viewer.content.reset();
    }
    hx::testsupport::runOn(relayHost.thread(), [&] {
      relayHost->removeObject(relay.get());
      relay.reset();
    });
    for (Viewer& viewer : viewers) sl::RPC_Server::Destroy(viewer.server);
    relayHost.destroy();
  }
  RelayRig(const RelayRig&) = delete;
  RelayRig& operator=(const RelayRig&) = delete;

  // The message, as the RPC layer delivers it, on the relay's thread;
  // returns without waiting for it.
  void post(const RegionMessage& m)
  {
    SmartPtr<BmpContent> target = relay;
    relayHost.thread().post(hx::testsupport::makeCall([target, m] { feed(*target, m); }));
  }
  // The same, waiting until the relay shows the sender's picture.
  bool send(const RegionMessage& m, const TileSender& sender)
  {
    return hx::testsupport::runOn(relayHost.thread(), [&] { feed(*relay, m); }) && showsPicture(*relay, sender);
  }
  // Refills the budgets and credits and broadcasts until every subscriber
  // in the bookkeeping shows the sender's picture. Many passes with the
  // subscribers' servers decoding in between: under ThreadSanitizer on a
  // busy machine that takes longer than one wait of the tests.
  bool settle(const TileSender& sender, std::string* difference = nullptr)
  {
    const auto allShow = [&] {
      books->refill(1 << 30, 1 << 30);
      books->flush();
      for (const Viewer& viewer : viewers)
        if (books->control->descriptor(viewer.channel) != nullptr &&
            !showsPicture(*viewer.content, sender, difference))
          return false;
      return true;
    };
    return sl::testing::eventually(allShow, 4 * hx::testsupport::cLimitMs);
  }

  sl::testing::ServerOnThread relayHost;
  bool ready = false;
  std::string failure;
  SmartPtr<BmpContent> relay;
  std::vector<Viewer> viewers;
  std::unique_ptr<Bookkeeping> books;

private:
  static bool granted(sl::RPC_Server& a, sl::RPC_Server& b)
  {
    return sl::testing::eventually([&] {
      return a.channelState(b.getId()) == sl::CONNECTOR_GRANTED && b.channelState(a.getId()) == sl::CONNECTOR_GRANTED;
    });
  }
};

}  // namespace service::testing
