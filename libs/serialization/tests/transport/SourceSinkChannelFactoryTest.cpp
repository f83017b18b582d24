#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "support/Bytes.h"
#include "support/RouteLog.h"
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace {

using sl::SourceSinkChannelFactory;
using sl::testing::QueueThread;
using sl::testing::waitFor;
using Adapter = sl::SourceSink2TransportLayerAdapter;
using Channel = SmartPtr<Adapter>;

using sl::testing::bytesOf;

struct Message {
  std::string xml;
  std::string binary;
  int priority;
};

// A joined multiplexer keeping whole messages; writes into a channel.
class Endpoint : public sl::testing::CapturePeer {
public:
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& m) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    mMessages.push_back({bytesOf(m->mXml), bytesOf(m->mBinary), m->mPriorityLevel});
  }
  std::vector<Message> messages() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mMessages;
  }
  void forget()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mMessages.clear();
  }
  std::size_t count() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mMessages.size();
  }
  void send(int target, const Message& m)
  {
    SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
    message->mXml.write(m.xml);
    message->mBinary.write(m.binary);
    message->mPriorityLevel = m.priority;
    (*getWriteEvent())(sl::AddressLabel(target), message, gEmptyEvent);
  }

private:
  mutable std::mutex mLock;
  std::vector<Message> mMessages;
};

// A listening and a connecting binary channel factory, owned by one thread.
class ChannelFactoriesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] {
      server = new SourceSinkChannelFactory;
      client = new SourceSinkChannelFactory;
    }));
  }
  void TearDown() override
  {
    dropChannels();
    // A channel whose work thread has already ended waits up to the
    // multiplexer's drain time before it runs its commands itself, so the
    // factories may take that long to go.
    auto released = std::make_shared<std::atomic<bool>>(false);
    if (!owner.run([this, released] {
          server.reset();
          client.reset();
          *released = true;
        }))
      ASSERT_TRUE(sl::testing::eventually([released] { return released->load(); },
                                          static_cast<unsigned>(sl::SourceSinkConnector::cDrainWaitMs) + 5000));
  }
  void dropChannels()
  {
    for (Endpoint* e : {&serverEnd, &clientEnd}) {
      std::lock_guard<std::mutex> hold(lock);
      for (const Channel& c : channelsOf(e)) sl::SourceSinkConnector::disconnect(*c, *e);
    }
    sl::testing::eventually([this] { return serverEnd.getNumberConnections() == 0 && clientEnd.getNumberConnections() == 0; });
    // Channels go before their factories, on the owner thread.
    owner.run([this] {
      std::lock_guard<std::mutex> hold(lock);
      accepted.clear();
      connected.clear();
    });
  }
  std::vector<Channel>& channelsOf(Endpoint* e) { return e == &serverEnd ? accepted : connected; }

  int listen(const SourceSinkChannelFactory::StackBuilder& builder)
  {
    std::atomic<int> port{0};
    EXPECT_TRUE(owner.run([&, builder] {
      server->listen(
          sl::Url(std::string("127.0.0.1"), 0u), builder,
          [this](const Channel& c) {
            std::lock_guard<std::mutex> hold(lock);
            accepted.push_back(c);
          },
          [&port](const sl::Url& bound) { port = bound.getPortAsInt(); },
          [](hx::ErrorID) {});
    }));
    EXPECT_TRUE(waitFor([&] { return port.load() != 0; }));
    return port;
  }
  void connect(int port, const SourceSinkChannelFactory::StackBuilder& builder)
  {
    client->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port)), builder,
        [this](const Channel& c) {
          std::lock_guard<std::mutex> hold(lock);
          connected.push_back(c);
        },
        [this](hx::ErrorID e) {
          std::lock_guard<std::mutex> hold(lock);
          errors.push_back(e);
        });
  }
  // Both ends of one channel, each joined to its endpoint.
  bool pair(const SourceSinkChannelFactory::StackBuilder& builder)
  {
    const int port = listen(builder);
    connect(port, builder);
    if (!waitFor([this] {
          std::lock_guard<std::mutex> hold(lock);
          return accepted.size() == 1 && connected.size() == 1;
        }))
      return false;
    return sl::testing::join(*accepted[0], serverEnd) && sl::testing::join(*connected[0], clientEnd);
  }
  std::size_t errorCount()
  {
    std::lock_guard<std::mutex> hold(lock);
    return errors.size();
  }

  QueueThread owner{"channel factory owner"};
  SmartPtr<SourceSinkChannelFactory> server;
  SmartPtr<SourceSinkChannelFactory> client;
  std::mutex lock;
  std::vector<Channel> accepted;
  std::vector<Channel> connected;
  std::vector<hx::ErrorID> errors;
  Endpoint serverEnd;
  Endpoint clientEnd;
};

// Messages of every priority with sizes from 35 B to 1 MiB, shuffled.
std::vector<Message> mixedTraffic(unsigned seed)
{
  std::mt19937 random(seed);
  const std::size_t sizes[] = {35, 36, 100, 2100, 5000, 70'000, 1u << 20};
  std::vector<Message> all;
  int n = 0;
  for (int priority = 0; priority < 9; ++priority) {
    for (std::size_t size : sizes) {
      if (size == (1u << 20) && priority % 4 != 0) continue;  // a few large ones
      std::string xml = "<call n=\"" + std::to_string(n++) + "\" prio=\"" + std::to_string(priority) + "\">";
      xml.resize(std::max(size, xml.size()), 'x');
      std::string binary(size / 2, '\0');
      for (char& c : binary) c = static_cast<char>(random());
      all.push_back({xml, binary, priority});
    }
  }
  std::shuffle(all.begin(), all.end(), random);
  return all;
}

void expectSameInOrderPerPriority(const std::vector<Message>& sent, const std::vector<Message>& got)
{
  ASSERT_EQ(got.size(), sent.size());
  std::map<int, std::vector<const Message*>> sentBy, gotBy;
  for (const Message& m : sent) sentBy[m.priority].push_back(&m);
  for (const Message& m : got) gotBy[m.priority].push_back(&m);
  for (auto& [priority, list] : sentBy) {
    SCOPED_TRACE(priority);
    ASSERT_EQ(gotBy[priority].size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(gotBy[priority][i]->xml, list[i]->xml);
      EXPECT_TRUE(gotBy[priority][i]->binary == list[i]->binary);
    }
  }
}

TEST_F(ChannelFactoriesTest, CompressingChannelCarriesAllPrioritiesIntactAgainAfterReconnect)
{
  for (unsigned round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(pair(&SourceSinkChannelFactory::createTcpIpStack));
    const int toServer = connected[0]->getId();
    const int toClient = accepted[0]->getId();
    const std::vector<Message> up = mixedTraffic(round + 1);
    const std::vector<Message> down = mixedTraffic(round + 10);
    for (std::size_t i = 0; i < up.size(); ++i) {
      clientEnd.send(toServer, up[i]);
      serverEnd.send(toClient, down[i]);
    }
    ASSERT_TRUE(sl::testing::eventually(
        [&] { return serverEnd.messages().size() >= up.size() && clientEnd.messages().size() >= down.size(); },
        60000));
    expectSameInOrderPerPriority(up, serverEnd.messages());
    expectSameInOrderPerPriority(down, clientEnd.messages());
    // Every part was acknowledged: nothing stays pending.
    EXPECT_TRUE(sl::testing::eventually([&] {
      for (int p = 0; p < 9; ++p)
        if (connected[0]->getPendingBytes(p) != 0) return false;
      return true;
    }));
    connected[0]->close(hx::sl_DisconnectByUser);
    ASSERT_TRUE(sl::testing::eventually([&] { return accepted[0]->isClosed() && connected[0]->isClosed(); }));
    EXPECT_EQ(accepted[0]->mCloseError, hx::sl_ConnectionClosed);
    dropChannels();
    serverEnd.forget();
    clientEnd.forget();
    ASSERT_TRUE(owner.run([this] { server->stopListen(); }));
    // The listener is the factory's own: it is looked at on the owner.
    ASSERT_TRUE(waitFor([this] {
      bool gone = false;
      return owner.run([&] { gone = server->listener() == nullptr; }) && gone;
    }));
  }
}

TEST_F(ChannelFactoriesTest, Version0StackCarriesLargeMessages)
{
  ASSERT_TRUE(pair(&SourceSinkChannelFactory::createTcpIpStackwoCompression));
  EXPECT_EQ(connected[0]->protocolVersion(), Adapter::PROTOCOL_VERSION_0);
  EXPECT_TRUE(connected[0]->compressionDisabled());
  const Message big{std::string(5000, 'x'), std::string(1u << 20, 'b'), 3};
  clientEnd.send(connected[0]->getId(), big);
  ASSERT_TRUE(sl::testing::eventually([&] { return serverEnd.messages().size() == 1; }, 10000));
  EXPECT_EQ(serverEnd.messages()[0].xml, big.xml);
  EXPECT_TRUE(serverEnd.messages()[0].binary == big.binary);
}

// A version-0 header announces at most 0xFFFFFF payload bytes: a body of
// that size travels, one of 16 MiB closes the sender's stack rather than go
// out under a header that would garble the stream.
TEST_F(ChannelFactoriesTest, Version0BodyOf16MiBClosesTheSenderWithDataContentError)
{
  ASSERT_TRUE(pair(&SourceSinkChannelFactory::createTcpIpStackwoCompression));
  const std::string xml = "<big/>";
  const std::size_t largestBinary = 0xFFFFFF - 9 - xml.size();  // 9: the body's header
  clientEnd.send(connected[0]->getId(), {xml, std::string(largestBinary, 'b'), 2});
  ASSERT_TRUE(sl::testing::eventually([&] { return serverEnd.count() == 1; }, 30000));
  EXPECT_TRUE(serverEnd.messages()[0].binary == std::string(largestBinary, 'b'));
  EXPECT_TRUE(connected[0]->isConnected());

  clientEnd.send(connected[0]->getId(), {xml, std::string(largestBinary + 1, 'c'), 2});
  ASSERT_TRUE(sl::testing::eventually([&] { return connected[0]->isClosed(); }, 30000));
  EXPECT_EQ(connected[0]->mCloseError, hx::sl_DataContentError);
  // The receiver sees a clean end after everything sent before it, and
  // nothing of the refused message.
  ASSERT_TRUE(sl::testing::eventually([&] { return accepted[0]->isClosed(); }));
  EXPECT_EQ(accepted[0]->mCloseError, hx::sl_ConnectionClosed);
  EXPECT_EQ(serverEnd.count(), 1u);
}

TEST_F(ChannelFactoriesTest, NobodyListeningCallsOnErrorOnce)
{
  sl::testing::RawSocket placeholder = sl::testing::RawSocket::listenOn();
  const int port = placeholder.port();
  placeholder.close();
  connect(port, &SourceSinkChannelFactory::createTcpIpStack);
  ASSERT_TRUE(waitFor([this] { return errorCount() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(connected.empty());
}

TEST(SourceSinkChannelFactoryBuilders, StacksFromTheTopDown)
{
  QueueThread worker("builder worker");
  const sl::Url target(std::string("127.0.0.1"), 9u);
  struct Case {
    const char* name;
    SourceSinkChannelFactory::StackBuilder builder;
    std::vector<std::string> below;  // layer kinds beneath the adapter
    bool version0;
  };
  const std::vector<Case> cases = {
      {"plain", &SourceSinkChannelFactory::createTcpIpStack, {"tcp"}, false},
      {"uncompressed", &SourceSinkChannelFactory::createTcpIpStackwoCompression, {"tcp"}, true},
      {"token", boost::bind(&SourceSinkChannelFactory::createTcpIpStackWithSessionToken, boost::placeholders::_1,
                            boost::placeholders::_2, std::string("t")),
       {"token", "tcp"}, false},
      {"socks", boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5, boost::placeholders::_1,
                            boost::placeholders::_2, target, std::string("u"), std::string("p")),
       {"socks", "tcp"}, false},
      {"socks and token",
       boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken, boost::placeholders::_1,
                   boost::placeholders::_2, target, std::string("u"), std::string("p"), std::string("t")),
       {"token", "socks", "tcp"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(worker.run([&] {
      boost::asio::io_context io;
      auto* socket = new sl::TcpSocket(io);
      Channel adapter;
      c.builder(&adapter, socket);
      ASSERT_TRUE(adapter);
      EXPECT_EQ(adapter->getBehaviour(), sl::CB_TRANSPORT_CHANNEL);
      EXPECT_EQ(adapter->protocolVersion(), c.version0 ? Adapter::PROTOCOL_VERSION_0 : Adapter::PROTOCOL_VERSION_1);
      EXPECT_EQ(adapter->compressionDisabled(), c.version0);
      if (!c.version0) EXPECT_EQ(adapter->compressionLevel(), 7);
      std::vector<std::string> kinds;
      for (sl::TransportLayer* l = adapter->lower().get(); l != nullptr; l = l->lower().get()) {
        if (dynamic_cast<sl::SessionTokenCheckLayer*>(l))
          kinds.push_back("token");
        else if (dynamic_cast<sl::Socks5ClientLayer*>(l))
          kinds.push_back("socks");
        else if (dynamic_cast<sl::TcpIpLayer*>(l))
          kinds.push_back("tcp");
        else
          kinds.push_back("?");
      }
      EXPECT_EQ(kinds, c.below);
      adapter.reset();
    }));
  }
}

using sl::testing::RouteLog;

// Two RPC servers, each joined by a hub to its end of one binary channel.
class TwoServersOverChannel : public ChannelFactoriesTest {
protected:
  explicit TwoServersOverChannel(bool sendPings = false)
      : alpha("alpha", true, sendPings), beta("beta", false, sendPings)
  {
  }
  void TearDown() override
  {
    owner.run([this] {
      if (serverHub) serverHub->exit();
      if (clientHub) clientHub->exit();
      serverHub.reset();
      clientHub.reset();
    });
    ChannelFactoriesTest::TearDown();
  }
  bool start(const SourceSinkChannelFactory::StackBuilder& builder)
  {
    const int port = listen(builder);
    connect(port, builder);
    if (!waitFor([this] {
          std::lock_guard<std::mutex> hold(lock);
          return accepted.size() == 1 && connected.size() == 1;
        }))
      return false;
    alpha->getOnChangedRouteEvent().connect(&RouteLog::record);
    beta->getOnChangedRouteEvent().connect(&RouteLog::record);
    return owner.run([this] {
      serverHub = std::make_unique<sl::UrpHub>(*alpha.get());
      clientHub = std::make_unique<sl::UrpHub>(*beta.get());
      serverHub->add(SmartPtr<sl::SourceSinkConnector>(accepted[0].get()));
      clientHub->add(SmartPtr<sl::SourceSinkConnector>(connected[0].get()));
    });
  }
  bool granted()
  {
    return sl::testing::eventually([&] {
      return alpha->channelState(accepted[0]->getId()) == sl::CONNECTOR_GRANTED &&
             beta->channelState(connected[0]->getId()) == sl::CONNECTOR_GRANTED;
    });
  }
  sl::testing::ServerOnThread alpha;
  sl::testing::ServerOnThread beta;
  std::unique_ptr<sl::UrpHub> serverHub;
  std::unique_ptr<sl::UrpHub> clientHub;
};

class RpcOverChannelTest : public TwoServersOverChannel,
                           public ::testing::WithParamInterface<SourceSinkChannelFactory::StackBuilder> {
protected:
  bool start() { return TwoServersOverChannel::start(GetParam()); }
};

TEST_P(RpcOverChannelTest, ServersAreGrantedAcrossAndRemovedWhenThePeerGoes)
{
  ASSERT_TRUE(start());
  const int alphaSide = accepted[0]->getId();
  const int betaSide = connected[0]->getId();
  ASSERT_TRUE(granted());
  ASSERT_FALSE(RouteLog::get().of(alphaSide).empty());
  EXPECT_EQ(RouteLog::get().of(alphaSide).front(), sl::CONNECTOR_ADDED);
  // The names were exchanged across the channel.
  EXPECT_EQ(alpha->resolve(alphaSide), "beta/");
  EXPECT_EQ(beta->resolve(betaSide), "alpha/");

  // The peer goes away: its end of the socket closes under the channel.
  {
    std::lock_guard<std::mutex> hold(lock);
    connected[0]->close(hx::sl_DisconnectByUser);
  }
  ASSERT_TRUE(sl::testing::eventually([&] { return accepted[0]->isClosed(); }));
  EXPECT_EQ(accepted[0]->mCloseError, hx::sl_ConnectionClosed);
  ASSERT_TRUE(sl::testing::eventually([&] { return RouteLog::get().of(alphaSide).back() == sl::CONNECTOR_REMOVED; }));
  bool held = true;
  ASSERT_TRUE(sl::testing::eventually([&] {
    owner.run([&] { held = serverHub->holds(accepted[0].get()); });
    return !held;
  }));
}

INSTANTIATE_TEST_SUITE_P(Stacks, RpcOverChannelTest,
                         ::testing::Values(&SourceSinkChannelFactory::createTcpIpStack,
                                           &SourceSinkChannelFactory::createTcpIpStackwoCompression),
                         [](const ::testing::TestParamInfo<SourceSinkChannelFactory::StackBuilder>& info) {
                           return info.index == 0 ? std::string("Compressing") : std::string("Version0");
                         });

// Pings between the servers keep an idle channel open; a side that hears
// no whole message for 15 s on the driven clock closes with sl_TimeOut.
class PingingServersTest : public TwoServersOverChannel {
protected:
  PingingServersTest() : TwoServersOverChannel(true) {}
  // Moves the driven clock by `ms` in steps of a second, leaving the
  // servers' timers and the channels' checks real time to run.
  void idleFor(std::int64_t ms)
  {
    for (; ms > 0; ms -= 1000) {
      clock.advanceMs(ms < 1000 ? ms : 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  sl::testing::DrivenWallClock clock;
};

TEST_F(PingingServersTest, AnIdleChannelStaysOpenAndClosesWithTimeOutOnceTheOtherSideFallsSilent)
{
  ASSERT_TRUE(start(&SourceSinkChannelFactory::createTcpIpStack));
  ASSERT_TRUE(granted());
  idleFor(2 * Adapter::cTimeoutMs);
  EXPECT_TRUE(accepted[0]->isConnected());
  EXPECT_TRUE(connected[0]->isConnected());

  // Beta leaves its end: nothing but acknowledgements comes from there any
  // more. One last message marks the start of the silence.
  ASSERT_TRUE(owner.run([this] { clientHub->remove(connected[0].get()); }));
  ASSERT_TRUE(sl::testing::eventually([this] { return connected[0]->getNumberConnections() == 0; }));
  ASSERT_TRUE(sl::testing::join(*accepted[0], serverEnd));
  ASSERT_TRUE(sl::testing::join(*connected[0], clientEnd));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // pings under way land
  serverEnd.forget();
  clientEnd.send(connected[0]->getId(), {"<Msg/>", "", 0});
  ASSERT_TRUE(sl::testing::eventually([this] { return serverEnd.messages().size() == 1; }));

  clock.advanceMs(Adapter::cTimeoutMs - 500);
  std::this_thread::sleep_for(std::chrono::milliseconds(Adapter::cTimeoutCheckPeriodMs + 300));
  EXPECT_TRUE(accepted[0]->isConnected());
  clock.advanceMs(1000);
  ASSERT_TRUE(sl::testing::eventually([this] { return accepted[0]->isClosed(); }, 2 * Adapter::cTimeoutCheckPeriodMs + 500));
  EXPECT_EQ(accepted[0]->mCloseError, hx::sl_TimeOut);
  ASSERT_TRUE(sl::testing::eventually([this] { return connected[0]->isClosed(); }));
  EXPECT_EQ(connected[0]->mCloseError, hx::sl_ConnectionClosed);
}

}  // namespace
