#include "LogCapture.h"
#include "delegate/FunctorBox.h"
#include "log/LogLevels.h"
#include "support/TransportTesting.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "transport/TcpIpConnector.h"
#include "transport/TcpIpListener.h"
#include "transport/TransportEndpointFactoryBase.h"
#include "transport/Url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using sl::testing::QueueThread;
using sl::testing::RawSocket;
using sl::testing::waitFor;
using Factory = sl::TransportEndpointFactoryBase;

SmartPtr<hx::delegate::Foo_w_ArgsBase> call(const std::function<void()>& fn)
{
  return SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(fn));
}

// What a listener or connector reported, in order.
struct Reports {
  std::mutex lock;
  std::vector<hx::ErrorID> errors;
  std::vector<sl::Url> listening;
  std::vector<sl::TcpSocket*> sockets;
  void error(hx::ErrorID e)
  {
    std::lock_guard<std::mutex> hold(lock);
    errors.push_back(e);
  }
  std::size_t count()
  {
    std::lock_guard<std::mutex> hold(lock);
    return errors.size() + listening.size() + sockets.size();
  }
};

TEST(TransportEndpointFactoryBase, StartsAndJoinsItsThreadAndCountsInstances)
{
  const int before = sl::gTransportEndpointFactoryBaseInstances.load();
  {
    SmartPtr<Factory> factory(new Factory);
    EXPECT_EQ(sl::gTransportEndpointFactoryBaseInstances.load(), before + 1);
    EXPECT_EQ(factory->networkThread()->getName(), "TransportEndpointFactoryBase");
    EXPECT_FALSE(factory->withinAsioThread());
  }
  EXPECT_EQ(sl::gTransportEndpointFactoryBaseInstances.load(), before);
}

TEST(TransportEndpointFactoryBase, PostedCallsRunOnTheNetworkThreadInOrder)
{
  SmartPtr<Factory> factory(new Factory);
  std::vector<int> order;
  std::atomic<bool> allWithin{true};
  for (int i = 0; i < 50; ++i) factory->post2AsioContext(call([&, i] {
      order.push_back(i);
      if (!factory->withinAsioThread()) allWithin = false;
    }));
  ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), [] {}));
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(allWithin.load());
}

TEST(TransportEndpointFactoryBase, ThrowingHandlersLeaveTheThreadRunning)
{
  SmartPtr<Factory> factory(new Factory);
  norvale::testing::LogCapture log;
  factory->post2AsioContext(call([] { boost::throw_exception(std::runtime_error("boost kind")); }));
  factory->post2AsioContext(call([] { throw std::logic_error("std kind"); }));
  std::atomic<bool> later{false};
  factory->post2AsioContext(call([&] { later = true; }));
  ASSERT_TRUE(waitFor([&] { return later.load(); }));
  const auto lines = log.linesWith("std kind");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  EXPECT_TRUE(log.linesWith("boost kind").empty());
}

TEST(TransportEndpointFactoryBase, CallsPostedOnceDestructionBeganNeverRun)
{
  Factory* factory = new Factory;
  SmartPtr<Factory> held(factory);
  sl::testing::RawSocket unused;
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  // Stands for a running connection attempt: the destructor waits for it.
  factory->post2AsioContext(call([&] {
    inside = true;
    while (!release.load()) std::this_thread::yield();
  }));
  ASSERT_TRUE(waitFor([&] { return inside.load(); }));
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    held.reset();
    destroyed = true;
  });
  ASSERT_TRUE(waitFor([&] { return factory->isStopping(); }));
  std::atomic<bool> ranLate{false};
  factory->post2AsioContext(call([&] { ranLate = true; }));
  EXPECT_FALSE(destroyed.load());
  release = true;
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_FALSE(ranLate.load());
}

// Counts its ends.
class Counted : public hx::smart_ptr::Obj {
public:
  explicit Counted(std::atomic<int>& ends) : mEnds(ends) {}
  ~Counted() override { ++mEnds; }

private:
  std::atomic<int>& mEnds;
};

TEST(TransportEndpointFactoryBase, AnObjectOfTheNetworkThreadReleasedElsewhereOnceDestructionBeganStillEnds)
{
  std::atomic<int> ends{0};
  Factory* factory = new Factory;
  SmartPtr<Factory> held(factory);
  std::atomic<bool> inside{false};
  factory->post2AsioContext(call([&] {
    // Owned by the network thread, as a stack built there is: its last
    // release on another thread queues the deletion here.
    SmartPtr<Counted> object(new Counted(ends));
    object->moveToThread(hx::threading::currentThreadInfo());
    inside = true;
    while (!factory->isStopping()) std::this_thread::yield();
    // The thread still takes the deletion, but runs nothing posted from now.
    std::thread([&object] { object.reset(); }).join();
  }));
  ASSERT_TRUE(waitFor([&] { return inside.load(); }));
  held.reset();
  EXPECT_EQ(ends.load(), 1);
}

TEST(TcpIpConnector, ClosedPortIsRefusedOnceWithOneVerboseLine)
{
  unsigned short port = 0;
  {
    RawSocket probe = RawSocket::listenOn();
    port = probe.port();
  }
  SmartPtr<Factory> factory(new Factory);
  factory->tryCreateTcpIpConnector();
  sl::TcpIpConnector* first = factory->connector();
  factory->tryCreateTcpIpConnector();
  EXPECT_EQ(factory->connector(), first);
  norvale::testing::LogCapture log;
  Reports reports;
  std::atomic<int> connected{0};
  factory->connector()->connect(sl::Url(std::string("127.0.0.1"), port), [&](sl::TcpSocket* s) {
    delete s;
    ++connected;
  }, [&](hx::ErrorID e) { reports.error(e); });
  ASSERT_TRUE(waitFor([&] { return reports.count() == 1; }));
  ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), [] {}));
  EXPECT_EQ(reports.errors, (std::vector<hx::ErrorID>{hx::sl_ConnectionRefused}));
  EXPECT_EQ(connected.load(), 0);
  const auto lines = log.linesWith("connection establishment failed , error system:111");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogVerbose);

  // A name is never resolved: it fails the same way, and the thread goes on.
  factory->connector()->connect(sl::Url("http://localhost:1"), [&](sl::TcpSocket* s) {
    delete s;
    ++connected;
  }, [&](hx::ErrorID e) { reports.error(e); });
  ASSERT_TRUE(waitFor([&] { return reports.count() == 2; }));
  EXPECT_EQ(reports.errors[1], hx::sl_ConnectionRefused);
}

class TcpIpListenerTest : public ::testing::Test {
protected:
  void TearDown() override { factory.reset(); }

  // listen on the caller thread with a queue, reporting into `reports`.
  void listen(const sl::Url& url)
  {
    ASSERT_TRUE(caller.run([&] {
      factory->createTcpIpListener();
      factory->listen(
          url,
          [this](sl::TcpSocket* s) {
            std::lock_guard<std::mutex> hold(reports.lock);
            reports.sockets.push_back(s);
          },
          [this](const sl::Url& bound) {
            std::lock_guard<std::mutex> hold(reports.lock);
            reports.listening.push_back(bound);
          },
          [this](hx::ErrorID e) { reports.error(e); });
    }));
  }

  sl::Url boundUrl()
  {
    EXPECT_TRUE(waitFor([this] { return reports.count() >= 1; }));
    std::lock_guard<std::mutex> hold(reports.lock);
    return reports.listening.empty() ? sl::Url() : reports.listening[0];
  }

  QueueThread caller{"listen caller"};
  SmartPtr<Factory> factory{new Factory};
  Reports reports;
};

TEST_F(TcpIpListenerTest, PortZeroReportsTheBoundPortAndAcceptsEveryClient)
{
  listen(sl::Url(std::string("127.0.0.1"), 0u));
  const sl::Url bound = boundUrl();
  const int port = bound.getPortAsInt();
  ASSERT_GT(port, 0);
  EXPECT_EQ(factory->listener()->state(), sl::TcpIpListener::RUNNING);
  RawSocket a = RawSocket::connectTo(static_cast<unsigned short>(port));
  RawSocket b = RawSocket::connectTo(static_cast<unsigned short>(port));
  ASSERT_TRUE(a.valid() && b.valid());
  ASSERT_TRUE(waitFor([this] { return reports.count() == 3; }));
  ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), [this] {
    for (sl::TcpSocket* s : reports.sockets) {
      EXPECT_TRUE(s->is_open());
      delete s;
    }
  }));
}

TEST_F(TcpIpListenerTest, AHeldPortMovesToAnotherPort)
{
  RawSocket holder = RawSocket::listenOn();
  ASSERT_TRUE(holder.valid());
  listen(sl::Url(std::string("127.0.0.1"), holder.port()));
  const int port = boundUrl().getPortAsInt();
  EXPECT_NE(port, holder.port());
  EXPECT_GE(port, 1024);
  EXPECT_LE(port, 65534);
  EXPECT_TRUE(reports.errors.empty());
}

TEST_F(TcpIpListenerTest, CloseOnARunningListenerReportsOnceAndOnAnIdleOneNothing)
{
  listen(sl::Url(std::string("127.0.0.1"), 0u));
  boundUrl();
  factory->stopListen();
  ASSERT_TRUE(waitFor([this] { return reports.count() == 2; }));
  ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), [] {}));
  EXPECT_EQ(reports.errors, (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
  EXPECT_EQ(factory->listener()->state(), sl::TcpIpListener::IDLE);
  factory->stopListen();
  ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), [] {}));
  ASSERT_TRUE(caller.run([] {}));
  EXPECT_EQ(reports.count(), 2u);
}

TEST_F(TcpIpListenerTest, ADestroyedListenerCallsNothing)
{
  listen(sl::Url(std::string("127.0.0.1"), 0u));
  const int port = boundUrl().getPortAsInt();
  factory.reset();
  RawSocket late = RawSocket::connectTo(static_cast<unsigned short>(port));
  EXPECT_FALSE(late.valid());
  ASSERT_TRUE(caller.run([] {}));
  EXPECT_EQ(reports.count(), 1u);
}

TEST_F(TcpIpListenerTest, AnAddressTheMachineLacksEndsInAddrInUse)
{
  norvale::testing::LogCapture log;
  listen(sl::Url(std::string("192.0.2.1"), 7u));
  ASSERT_TRUE(waitFor([this] { return reports.count() == 1; }));
  EXPECT_EQ(reports.errors, (std::vector<hx::ErrorID>{hx::sl_AddrInUse}));
  EXPECT_TRUE(reports.listening.empty());
}

TEST_F(TcpIpListenerTest, ATextThatIsNoIPv4AddressThrowsToTheCaller)
{
  bool threw = false;
  ASSERT_TRUE(caller.run([&] {
    factory->createTcpIpListener();
    try {
      factory->listen(sl::Url("http://localhost:0"), {}, {}, {});
    } catch (const boost::system::system_error&) {
      threw = true;
    }
  }));
  EXPECT_TRUE(threw);
}

}  // namespace
