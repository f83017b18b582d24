#include "middleware/ipc/IPC_ServerFactory.h"
#include "remoteAccess/support/LoopbackForwarder.h"
#include "support/IpcFixture.h"
#include "threading/ThreadInfo.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Url_w_SSH_Auth.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using service::IPC_ServerFactory;
using service::LocalConnectionService;
using service::testing::IpcFixture;

// Counts the change notifications of what it observes, on the owner thread.
class NotificationCounter : public hx::delegate::CallBack {
public:
  void changed() { ++mCount; }
  int count() const { return mCount.load(); }

private:
  std::atomic<int> mCount{0};
};

class IpcFactoriesTest : public IpcFixture {
protected:
  // Lets every notification queued so far reach the counter.
  void settle()
  {
    for (int i = 0; i < 3; ++i) onOwner([] {});
  }
  // An IPC server endpoint of this process on a port of the system's
  // choosing, with "Peer::echo" registered; `factory` names its factory.
  SmartPtr<Endpoint> serverEndpoint(IPC_ServerFactory** factory, SmartPtr<LocalConnectionService>* connection)
  {
    SmartPtr<Endpoint> made;
    onOwner([&] {
      *factory = new IPC_ServerFactory(sl::Url("127.0.0.1", 0));
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> owned(*factory);
      *connection = new LocalConnectionService;
      made = new Endpoint(*connection, owned, 15000);
      made->onCreationDone();
      made->rcv().registerHandler("Peer::echo", [this](const std::string&, const std::string& params,
                                                       const service::middleware::RpcReceiver::ResultCallback& ok,
                                                       const service::middleware::RpcReceiver::ErrorCallback&) {
        ++mHandled;
        ok(params);
      });
      endpoints.push_back(made);
    });
    return made;
  }
  std::string listening(IPC_ServerFactory* factory)
  {
    std::string url;
    sl::testing::waitFor([&] {
      url = on([&] { return factory->listeningUrl().toString(); });
      return url != "/";
    });
    return url;
  }

  // A client endpoint to `url` whose local connection retries every
  // cRetryMs.
  SmartPtr<Endpoint> retryingClient(const std::string& url, const std::string& token,
                                    SmartPtr<LocalConnectionService>* connection)
  {
    SmartPtr<Endpoint> made;
    onOwner([&] {
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::IPC_ClientFactory(sl::Url(url), token));
      *connection = new LocalConnectionService(cRetryMs);
      made = new Endpoint(*connection, factory, 15000);
      made->onCreationDone();
      endpoints.push_back(made);
    });
    return made;
  }
  unsigned attempts(const SmartPtr<Endpoint>& endpoint)
  {
    return on([&] { return endpoint->connectAttempt(); });
  }
  // The attempts made by the end of many retry periods from now.
  unsigned attemptsAfterAWhile(const SmartPtr<Endpoint>& endpoint)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(8 * cRetryMs));
    return attempts(endpoint);
  }

  static constexpr unsigned cRetryMs = 40;
  std::atomic<int> mHandled{0};
};

TEST_F(IpcFactoriesTest, LocalConnectionServiceAnnouncesOnlyRealChanges)
{
  NotificationCounter counter;
  SmartPtr<LocalConnectionService> local;
  onOwner([&] {
    local = new LocalConnectionService;
    local->changeSignal().connect(&counter, &NotificationCounter::changed, hx::threading::currentThreadInfo());
  });
  const auto step = [&](const std::function<void()>& action) {
    onOwner(action);
    settle();
    return counter.count();
  };
  EXPECT_TRUE(on([&] { return local->isConnected() && !local->isClosed() && !local->isConnecting(); }));
  EXPECT_EQ(0, step([&] { local->connect(sl::Url_w_SSH_Auth(), {}, {}, {}, {}); }));
  EXPECT_EQ(1, step([&] { local->disconnect(); }));
  EXPECT_EQ(1, step([&] { local->disconnect(); }));
  EXPECT_TRUE(on([&] { return local->isClosed() && !local->isConnected(); }));
  bool called = false;
  EXPECT_EQ(2, step([&] {
              local->connect(sl::Url_w_SSH_Auth(), {}, {}, [&] { called = true; }, [&](hx::ErrorID) { called = true; });
              local->addLocalPortForwarding(sl::Url("127.0.0.1", 1), [&](const sl::Url&) { called = true; },
                                            [&](hx::ErrorID) { called = true; });
            }));
  EXPECT_FALSE(called);
  onOwner([&] {
    EXPECT_EQ("", local->getS3BucketName());
    for (const sl::Url& url : {local->localSocks5_IP(), local->getS3BucketUrl(), local->getPortalBaseUrl(),
                               local->getJumpLinkBaseUrl()}) {
      EXPECT_TRUE(url.getPort().empty());
      EXPECT_TRUE(url.getServer().empty());
    }
    EXPECT_EQ(hx::NoError, local->lastError());
    local->changeSignal().disconnect(&counter);
    local.reset();
  });
}

TEST_F(IpcFactoriesTest, ACutChannelIsAskedForAgainUntilItStandsAndNotAfterShutdown)
{
  IPC_ServerFactory* factory = nullptr;
  SmartPtr<LocalConnectionService> serverConnection;
  const SmartPtr<Endpoint> server = serverEndpoint(&factory, &serverConnection);
  const sl::Url direct(listening(factory));
  const std::string token = on([&] { return factory->token(); });
  service::testing::LoopbackForwarder relay;
  const int port = relay.forward(direct.getServer(), direct.getPortAsInt());
  ASSERT_GT(port, 0);
  SmartPtr<LocalConnectionService> connection;
  const SmartPtr<Endpoint> client =
      retryingClient("127.0.0.1:" + std::to_string(port) + "/", token, &connection);
  ASSERT_TRUE(connected(client));
  EXPECT_EQ(1u, attempts(client));

  relay.cutConnections();
  ASSERT_TRUE(sl::testing::waitFor([&] { return attempts(client) > 1u; }));
  ASSERT_TRUE(connected(client));
  onOwner([&] { client->rpc(service::middleware::Addr("Peer::echo"), "[2]", record.onResult("echo"), record.onError("echo")); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ("[2]", record.events()[0].result);
  // Standing again, it stops; the listening side never went down.
  const unsigned standing = attempts(client);
  EXPECT_EQ(standing, attemptsAfterAWhile(client));
  EXPECT_FALSE(on([&] { return connection->isRetrying(); }));
  EXPECT_FALSE(on([&] { return serverConnection->isRetrying(); }));
  EXPECT_EQ(1u, on([&] { return factory->connectAttempts(); }));

}

TEST_F(IpcFactoriesTest, AChannelThatNeverStoodIsNotAskedForAgain)
{
  // Nothing listens on port 1.
  SmartPtr<LocalConnectionService> connection;
  const SmartPtr<Endpoint> client = retryingClient("127.0.0.1:1/", "token", &connection);
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return !client->isConnecting(); }); }));
  EXPECT_EQ(1u, attemptsAfterAWhile(client));
  EXPECT_FALSE(on([&] { return connection->isRetrying(); }));
}

TEST_F(IpcFactoriesTest, RetriesGoOnWhileNothingAnswersAndEndWithTheEndpointOrTheService)
{
  const struct {
    const char* name;
    std::function<void(Endpoint&, LocalConnectionService&)> stop;
  } stops[] = {{"endpoint shut down", [](Endpoint& endpoint, LocalConnectionService&) { endpoint.onShutdownBegin(); }},
               {"service shut down", [](Endpoint&, LocalConnectionService& service) { service.onShutdownBegin(); }}};
  IPC_ServerFactory* factory = nullptr;
  SmartPtr<LocalConnectionService> serverConnection;
  const SmartPtr<Endpoint> server = serverEndpoint(&factory, &serverConnection);
  const sl::Url direct(listening(factory));
  const std::string token = on([&] { return factory->token(); });
  for (const auto& c : stops) {
    SCOPED_TRACE(c.name);
    service::testing::LoopbackForwarder relay;
    const int port = relay.forward(direct.getServer(), direct.getPortAsInt());
    ASSERT_GT(port, 0);
    SmartPtr<LocalConnectionService> connection;
    const SmartPtr<Endpoint> client = retryingClient("127.0.0.1:" + std::to_string(port) + "/", token, &connection);
    ASSERT_TRUE(connected(client));
    relay.closeAll();
    ASSERT_TRUE(sl::testing::waitFor([&] { return attempts(client) >= 4u; }));
    EXPECT_FALSE(on([&] { return client->isConnected(); }));
    onOwner([&] { c.stop(*client, *connection); });
    const unsigned stopped = attempts(client);
    EXPECT_FALSE(on([&] { return connection->isRetrying(); }));
    EXPECT_EQ(stopped, attemptsAfterAWhile(client));
  }
}

TEST_F(IpcFactoriesTest, ServerFactoryAnnouncesEveryAttemptAndEveryNewListeningUrl)
{
  NotificationCounter counter;
  IPC_ServerFactory* factory = nullptr;
  onOwner([&] {
    factory = new IPC_ServerFactory(sl::Url("127.0.0.1", 0));
    factory->changeSignal().connect(&counter, &NotificationCounter::changed, hx::threading::currentThreadInfo());
  });
  const auto step = [&](const std::function<void()>& action) {
    onOwner(action);
    settle();
    return counter.count();
  };
  EXPECT_EQ(1, step([&] { factory->onStartListen(sl::Url("127.0.0.1", 18701)); }));
  EXPECT_EQ(1, step([&] { factory->onStartListen(sl::Url("127.0.0.1", 18701)); }));
  EXPECT_EQ(2, step([&] { factory->onStartListen(sl::Url("127.0.0.1", 18702)); }));
  EXPECT_EQ("127.0.0.1:18702/", on([&] { return factory->listeningUrl().toString(); }));

  // The attempt's notification, then the one of the port the listener
  // reports.
  onOwner([&] { (*factory)({}, {}); });
  EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return factory->listeningUrl().getPortAsInt(); }) != 18702; }));
  settle();
  EXPECT_EQ(4, counter.count());
  EXPECT_EQ(1u, on([&] { return factory->connectAttempts(); }));
  EXPECT_EQ(5, step([&] { (*factory)({}, {}); }));
  EXPECT_EQ(2u, on([&] { return factory->connectAttempts(); }));
  onOwner([&] { delete factory; });
}

TEST_F(IpcFactoriesTest, TokensAreFreshHexFromTheSystemSource)
{
  const std::string first = IPC_ServerFactory::makeToken();
  const std::string second = IPC_ServerFactory::makeToken();
  EXPECT_EQ(IPC_ServerFactory::cTokenLength, first.size());
  EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef"));
  EXPECT_NE(first, second);
}

TEST_F(IpcFactoriesTest, OnlyAClientWithTheServersTokenGetsAChannel)
{
  IPC_ServerFactory* factory = nullptr;
  SmartPtr<LocalConnectionService> connection;
  const SmartPtr<Endpoint> server = serverEndpoint(&factory, &connection);
  const std::string url = listening(factory);
  const std::string token = on([&] { return factory->token(); });

  const struct {
    const char* name;
    std::string token;
  } refused[] = {{"no token", ""}, {"another token", service::IPC_ServerFactory::makeToken()},
                 {"a prefix", token.substr(0, 31)}};
  for (const auto& c : refused) {
    std::atomic<int> outcome{0};
    std::unique_ptr<service::IPC_ClientFactory> client;
    onOwner([&] {
      client = std::make_unique<service::IPC_ClientFactory>(sl::Url(url), c.token);
      (*client)([&](const SmartPtr<sl::JSON2TransportLayerAdapter>&) { outcome = 1; },
                [&](hx::ErrorID code) { outcome = code == hx::sl_ConnectionRefused ? 2 : 3; });
    });
    EXPECT_TRUE(sl::testing::waitFor([&] { return outcome != 0; })) << c.name;
    EXPECT_EQ(2, outcome.load()) << c.name;
    onOwner([&] { client.reset(); });
  }
  EXPECT_FALSE(on([&] { return server->isConnected(); }));

  const SmartPtr<Endpoint> client = connectEndpoint(url, token);
  ASSERT_TRUE(connected(client));
  onOwner([&] { client->rpc(service::middleware::Addr("Peer::echo"), "[\"x\"]", record.onResult("echo"), record.onError("echo")); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ("[\"x\"]", record.events()[0].result);
  EXPECT_EQ(1, mHandled.load());
}

TEST_F(IpcFactoriesTest, ServerKeepsItsListenerWhenItsConnectionGoesDownAndUp)
{
  IPC_ServerFactory* factory = nullptr;
  SmartPtr<LocalConnectionService> connection;
  const SmartPtr<Endpoint> server = serverEndpoint(&factory, &connection);
  const std::string url = listening(factory);
  const std::string token = on([&] { return factory->token(); });
  const SmartPtr<Endpoint> first = connectEndpoint(url, token);
  ASSERT_TRUE(connected(first));

  onOwner([&] { connection->disconnect(); });
  EXPECT_TRUE(sl::testing::waitFor([&] { return !on([&] { return server->isConnected(); }); }));
  onOwner([&] { connection->connect(sl::Url_w_SSH_Auth(), {}, {}, {}, {}); });
  EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return factory->connectAttempts(); }) == 2u; }));

  const SmartPtr<Endpoint> second = connectEndpoint(url, token);
  ASSERT_TRUE(connected(second));
  onOwner([&] { second->rpc(service::middleware::Addr("Peer::echo"), "[1]", record.onResult("echo"), record.onError("echo")); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_TRUE(record.events()[0].ok);
  EXPECT_EQ(url, on([&] { return factory->listeningUrl().toString(); }));
}

TEST_F(IpcFactoriesTest, ClientFactoryNeverConnectsOutsideLoopback)
{
  std::atomic<int> code{0};
  service::IPC_ClientFactory* factory = nullptr;
  onOwner([&] {
    factory = new service::IPC_ClientFactory(sl::Url("10.1.2.3:18700/"), "token");
    (*factory)([&](const SmartPtr<sl::JSON2TransportLayerAdapter>&) { code = -1; },
               [&](hx::ErrorID error) { code = static_cast<int>(error); });
  });
  EXPECT_EQ(static_cast<int>(hx::sl_InvalidServerAddress), code.load());
  EXPECT_EQ(1u, on([&] { return factory->connectAttempts(); }));
  onOwner([&] { delete factory; });
}

}  // namespace
