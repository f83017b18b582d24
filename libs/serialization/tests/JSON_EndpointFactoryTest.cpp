#include "delegate/FunctorBox.h"
#include "support/FactoryPairFixture.h"
#include "support/TransportTesting.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/JSON_EndpointFactory.h"
#include "transport/TcpIpConnector.h"
#include "transport/TcpIpListener.h"
#include "transport/Url.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using sl::testing::QueueThread;
using sl::testing::RawSocket;
using sl::testing::waitFor;
using Adapter = sl::JSON2TransportLayerAdapter;
using Channel = SmartPtr<Adapter>;

// Everything one side was handed, guarded for the test thread.
struct Side {
  std::mutex lock;
  std::vector<Channel> channels;
  std::vector<std::string> texts;
  std::vector<hx::ErrorID> errors;
  std::vector<sl::Url> listening;

  sl::JSON_EndpointFactory::EstablishedCallback established()
  {
    return [this](const Channel& channel) {
      channel->registerReceiver([this](hx::ErrorID e, Adapter::Text text) {
        std::lock_guard<std::mutex> hold(lock);
        if (text)
          texts.push_back(*text);
        else
          errors.push_back(e);
      });
      std::lock_guard<std::mutex> hold(lock);
      channels.push_back(channel);
    };
  }
  boost::function<void(hx::ErrorID)> error()
  {
    return [this](hx::ErrorID e) {
      std::lock_guard<std::mutex> hold(lock);
      errors.push_back(e);
    };
  }
  template <class F>
  auto with(F f)
  {
    std::lock_guard<std::mutex> hold(lock);
    return f();
  }
};

// A listening and a connecting factory, each owned by a thread with a queue.
class JsonFactoriesTest : public sl::testing::FactoryPairFixture<Side> {
protected:
  int listen()
  {
    EXPECT_TRUE(owner.run([this] {
      server->listen(sl::Url(std::string("127.0.0.1"), 0u), &sl::JSON_EndpointFactory::createTcpIpStack,
                     serverSide.established(),
                     [this](const sl::Url& bound) {
                       serverSide.with([&] { serverSide.listening.push_back(bound); return 0; });
                     },
                     serverSide.error());
    }));
    EXPECT_TRUE(waitFor([this] { return serverSide.with([this] { return !serverSide.listening.empty(); }); }));
    return serverSide.with([this] { return serverSide.listening.empty() ? 0 : serverSide.listening[0].getPortAsInt(); });
  }

  void connect(int port)
  {
    client->connect(sl::Url(std::string("127.0.0.1"), static_cast<unsigned int>(port)),
                    &sl::JSON_EndpointFactory::createTcpIpStack, clientSide.established(), clientSide.error());
  }

};

TEST_F(JsonFactoriesTest, ListeningAndConnectingFactoriesExchangeTextsBothWays)
{
  const int port = listen();
  ASSERT_GT(port, 0);
  connect(port);
  ASSERT_TRUE(waitFor([this] { return clientSide.with([this] { return clientSide.channels.size(); }) == 1; }));
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.channels.size(); }) == 1; }));
  const Channel toServer = clientSide.with([this] { return clientSide.channels[0]; });
  const Channel toClient = serverSide.with([this] { return serverSide.channels[0]; });
  EXPECT_EQ(toServer->state(), sl::CONNECTED);

  toServer->writeJson(boost::make_shared<std::string>("{\"method\":\"a::b\",\"id\":[\"c\",1]}\n"));
  toServer->writeJson(boost::make_shared<std::string>("[1,2]\n"));
  toClient->writeJson(boost::make_shared<std::string>("{\"result\":[]}\n"));
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.texts.size(); }) == 2; }));
  ASSERT_TRUE(waitFor([this] { return clientSide.with([this] { return clientSide.texts.size(); }) == 1; }));
  EXPECT_EQ(serverSide.texts, (std::vector<std::string>{"{\"method\":\"a::b\",\"id\":[\"c\",1]}", "[1,2]"}));
  EXPECT_EQ(clientSide.texts, (std::vector<std::string>{"{\"result\":[]}"}));

  // One close notification on each side.
  toServer->close(hx::sl_DisconnectByUser);
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.errors.size(); }) == 1; }));
  ASSERT_TRUE(waitFor([this] { return clientSide.with([this] { return clientSide.errors.size(); }) == 1; }));
  EXPECT_EQ(clientSide.errors[0], hx::sl_DisconnectByUser);
  EXPECT_EQ(serverSide.errors[0], hx::sl_ConnectionClosed);
}

TEST_F(JsonFactoriesTest, EveryAcceptedClientGetsItsOwnAdapterAndConnectsReuseTheConnector)
{
  const int port = listen();
  connect(port);
  ASSERT_TRUE(waitFor([this] { return clientSide.with([this] { return clientSide.channels.size(); }) == 1; }));
  sl::TcpIpConnector* first = client->connector();
  connect(port);
  connect(port);
  EXPECT_EQ(client->connector(), first);
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.channels.size(); }) == 3; }));
  ASSERT_TRUE(waitFor([this] { return clientSide.with([this] { return clientSide.channels.size(); }) == 3; }));
  serverSide.with([this] {
    EXPECT_NE(serverSide.channels[0].get(), serverSide.channels[1].get());
    EXPECT_NE(serverSide.channels[1].get(), serverSide.channels[2].get());
    return 0;
  });
  for (int i = 0; i < 3; ++i) {
    const Channel channel = clientSide.with([&] { return clientSide.channels[i]; });
    channel->writeJson(boost::make_shared<std::string>("[" + std::to_string(i) + "]"));
  }
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.texts.size(); }) == 3; }));
}

TEST_F(JsonFactoriesTest, ARefusedConnectCallsTheErrorCallbackOnce)
{
  unsigned short port = 0;
  {
    RawSocket probe = RawSocket::listenOn();
    port = probe.port();
  }
  connect(port);
  ASSERT_TRUE(waitFor([this] { return clientSide.with([this] { return clientSide.errors.size(); }) == 1; }));
  ASSERT_TRUE(sl::testing::runOn(*client->networkThread(), [] {}));
  EXPECT_EQ(clientSide.errors, (std::vector<hx::ErrorID>{hx::sl_ConnectionRefused}));
  EXPECT_TRUE(clientSide.channels.empty());
}

TEST_F(JsonFactoriesTest, AfterAListenerFailureTheListenerIsGoneBeforeTheErrorCallback)
{
  listen();
  std::atomic<int> calls{0};
  std::atomic<bool> listenerGone{false};
  std::atomic<bool> onOwner{false};
  // A second listen follows only once the first listener has ended.
  ASSERT_TRUE(owner.run([this] { server->stopListen(); }));
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.errors.size(); }) == 1; }));
  EXPECT_EQ(serverSide.errors[0], hx::sl_ConnectionClosed);
  ASSERT_TRUE(owner.run([&] {
    EXPECT_EQ(server->listener(), nullptr);
    server->listen(sl::Url(std::string("127.0.0.1"), 0u), &sl::JSON_EndpointFactory::createTcpIpStack,
                   serverSide.established(), [](const sl::Url&) {},
                   [&](hx::ErrorID) {
                     listenerGone = server->listener() == nullptr;
                     onOwner = pthread_equal(pthread_self(), owner.thread().getNativeId());
                     // Counted last: the test reads the two flags once it sees the call.
                     ++calls;
                   });
  }));
  ASSERT_TRUE(owner.run([this] { server->stopListen(); }));
  ASSERT_TRUE(waitFor([&] { return calls.load() == 1; }));
  EXPECT_TRUE(listenerGone.load());
  EXPECT_TRUE(onOwner.load());
}

TEST_F(JsonFactoriesTest, FramingOverARealSocketAndNoDeliveryAfterReset)
{
  const int port = listen();
  RawSocket peer = RawSocket::connectTo(static_cast<unsigned short>(port));
  ASSERT_TRUE(peer.valid());
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.channels.size(); }) == 1; }));
  peer.writeAll("\n}]{\"s\":\"}{\\\"\"}12 \"{\" [1,{\"x\":[]}]\n");
  ASSERT_TRUE(waitFor([this] { return serverSide.with([this] { return serverSide.texts.size(); }) == 2; }));
  EXPECT_EQ(serverSide.texts, (std::vector<std::string>{"{\"s\":\"}{\\\"\"}", "[1,{\"x\":[]}]"}));

  // A receiver swapped from another thread while texts stream in: none
  // reaches the old one once resetReceiver has returned.
  const Channel channel = serverSide.with([this] { return serverSide.channels[0]; });
  std::atomic<bool> reset{false};
  std::atomic<int> late{0};
  std::atomic<int> delivered{0};
  channel->registerReceiver([&](hx::ErrorID, Adapter::Text text) {
    if (!text) return;
    if (reset.load()) ++late;
    ++delivered;
  });
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) peer.writeAll("[" + std::to_string(i) + "]");
  });
  ASSERT_TRUE(waitFor([&] { return delivered.load() > 10; }));
  channel->resetReceiver();
  reset = true;
  writer.join();
  std::atomic<int> after{0};
  channel->registerReceiver([&after](hx::ErrorID, Adapter::Text text) {
    if (text) ++after;
  });
  ASSERT_TRUE(waitFor([&] {
    return delivered.load() + after.load() == 2000;
  }));
  EXPECT_EQ(late.load(), 0);
  channel->resetReceiver();
}

}  // namespace

namespace {

// A stack whose opening or closing cannot finish before its factory's
// network thread ends holds itself (a pending handshake's success callback
// holds the top; a close under way keeps the top until the close comes
// back). The factory abandons such stacks as its thread ends: they are
// freed, and their sockets closed.
class AbandonedStacksTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    listener = RawSocket::listenOn(0);
    ASSERT_TRUE(listener.valid());
    before = sl::gTransportLayerInstances.load();
    ASSERT_TRUE(owner.run([this] { factory = new sl::JSON_EndpointFactory; }));
  }
  void connect(const sl::JSON_EndpointFactory::StackBuilder& builder)
  {
    ASSERT_TRUE(owner.run([&] {
      factory->connect(sl::Url(std::string("127.0.0.1"), listener.port()), builder, side.established(), side.error());
    }));
    peer = listener.acceptOne();
    ASSERT_TRUE(peer.valid());
  }

  RawSocket listener;
  RawSocket peer;
  int before = 0;
  QueueThread owner{"factory owner"};
  SmartPtr<sl::JSON_EndpointFactory> factory;
  Side side;
};

TEST_F(AbandonedStacksTest, HandshakeStillWaitingWhenTheFactoryGoes)
{
  connect([](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
    sl::JSON_EndpointFactory::createTcpIpStackWithSessionToken(adapter, socket, "t0ken");
  });
  // The token is offered; the peer never answers.
  EXPECT_EQ("STOKEN t0ken\n", peer.readExactly(13));
  EXPECT_EQ(before + 3, sl::gTransportLayerInstances.load());
  ASSERT_TRUE(owner.run([this] { factory.reset(); }));
  EXPECT_EQ(before, sl::gTransportLayerInstances.load());
  EXPECT_TRUE(peer.waitForEnd());
  EXPECT_TRUE(side.with([this] { return side.channels.empty(); }));
}

TEST_F(AbandonedStacksTest, CloseStillUnderWayWhenTheFactoryGoes)
{
  connect(&sl::JSON_EndpointFactory::createTcpIpStack);
  ASSERT_TRUE(waitFor([this] { return side.with([this] { return !side.channels.empty(); }); }));
  ASSERT_TRUE(owner.run([this] {
    Channel channel = side.with([this] {
      Channel taken = side.channels[0];
      side.channels.clear();
      return taken;
    });
    channel->resetReceiver();
    channel->close(hx::sl_DisconnectByUser);
    channel.reset();
    factory.reset();
  }));
  EXPECT_EQ(before, sl::gTransportLayerInstances.load());
  EXPECT_TRUE(peer.waitForEnd());
}

TEST_F(AbandonedStacksTest, ChannelStillHeldStaysUsableAsClosedObject)
{
  connect(&sl::JSON_EndpointFactory::createTcpIpStack);
  ASSERT_TRUE(waitFor([this] { return side.with([this] { return !side.channels.empty(); }); }));
  Channel held = side.with([this] { return side.channels[0]; });
  ASSERT_TRUE(owner.run([this] { factory.reset(); }));
  EXPECT_EQ(sl::CLOSED, held->state());
  EXPECT_TRUE(peer.waitForEnd());
  side.with([this] {
    side.channels.clear();
    return 0;
  });
  held->resetReceiver();
  held.reset();
  EXPECT_EQ(before, sl::gTransportLayerInstances.load());
}

// A connect that completes while the factory is being destroyed calls back
// into the factory on the network thread; it must still find the whole
// object there (the sanitizer build catches a call into one whose own part
// is already gone), and it hands out no channel.
TEST(JsonFactoryDestructionTest, AConnectCompletingDuringDestructionFindsTheFactoryWhole)
{
  RawSocket peer = RawSocket::listenOn();
  std::atomic<int> built{0};
  std::atomic<int> reported{0};
  SmartPtr<sl::JSON_EndpointFactory> factory(new sl::JSON_EndpointFactory);
  sl::JSON_EndpointFactory* raw = factory.get();
  // The network thread is held until destruction has begun, so the connect
  // queued behind it completes only then.
  raw->post2AsioContext(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::wrap([raw] { EXPECT_TRUE(waitFor([raw] { return raw->isStopping(); })); })));
  raw->connect(sl::Url(std::string("127.0.0.1"), static_cast<unsigned int>(peer.port())),
               [&built](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
                 ++built;
                 sl::JSON_EndpointFactory::createTcpIpStack(adapter, socket);
               },
               [&reported](const Channel&) { ++reported; }, [&reported](hx::ErrorID) { ++reported; });
  factory.reset();
  EXPECT_EQ(0, built.load());
  EXPECT_EQ(0, reported.load());
}

// A bounded listen on a port that is taken queues its retry on another
// port on the calling thread; the factory can go before that call comes up.
// The call then does nothing, and letting it go must not reach into the
// gone factory (the sanitizer build catches the stacks' timer destroyed
// after the factory's network context).
TEST(JsonFactoryDestructionTest, AListenRetryStillQueuedWhenTheFactoryGoesLeavesNothingBehind)
{
  RawSocket taken = RawSocket::listenOn();
  ASSERT_TRUE(taken.valid());
  std::atomic<int> reported{0};
  QueueThread caller("listen caller");
  ASSERT_TRUE(caller.run([&] {
    SmartPtr<sl::JSON_EndpointFactory> factory(new sl::JSON_EndpointFactory);
    factory->listen(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned int>(taken.port())),
        [](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
          sl::JSON_EndpointFactory::createTcpIpStack(adapter, socket);
        },
        [&reported](const Channel&) { ++reported; }, [&reported](const sl::Url&) { ++reported; },
        [&reported](hx::ErrorID) { ++reported; }, sl::JSON_EndpointFactory::OpeningBounds(4, 1000));
    factory.reset();
  }));
  // The retry queued behind the call above has come up and gone.
  ASSERT_TRUE(caller.run([] {}));
  EXPECT_EQ(0, reported.load());
}

}  // namespace
