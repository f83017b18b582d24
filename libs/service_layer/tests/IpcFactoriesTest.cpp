#include "middleware/ipc/IPC_ServerFactory.h"
#include "remoteAccess/support/LoopbackForwarder.h"
#include "support/IpcFixture.h"
#include "threading/ThreadInfo.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Url_w_SSH_Auth.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The connections waiting in the accept queue of the listening socket on
// 127.0.0.1:port, as /proc/net/tcp shows it; -1 when nothing listens there.
int acceptQueue(int port)
{
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string slot, address, remote, state, queues;
    words >> slot >> address >> remote >> state >> queues;
    if (address == local && state == "0A")
      return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
  }
  return -1;
}

bool listensOn(int port) { return acceptQueue(port) >= 0; }

// Raw TCP connections of the test's own to a loopback port that never send
// a byte: a local process that does not know the token and holds what it
// gets.
class SilentConnections {
public:
  ~SilentConnections() { closeAll(); }
  // `count` more connections; with `waitEach` each is connected and taken
  // from the accept queue before the next starts (so the listener sees them
  // in this order, none waiting for a SYN to be sent again), otherwise all
  // are started at once and left to connect when the listener lets them.
  void open(int port, int count, bool waitEach)
  {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (waitEach ? 0 : SOCK_NONBLOCK), 0);
      ASSERT_GE(fd, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ASSERT_TRUE(rc == 0 || (!waitEach && errno == EINPROGRESS)) << std::strerror(errno);
      mFds.push_back(fd);
      if (waitEach) ASSERT_TRUE(sl::testing::waitFor([port] { return acceptQueue(port) == 0; }));
    }
  }
  // The listener's side has closed connection `i` (end of stream or reset).
  bool closedByPeer(std::size_t i) const
  {
    pollfd probe{mFds[i], POLLIN | POLLRDHUP, 0};
    if (::poll(&probe, 1, 0) <= 0) return false;
    char byte = 0;
    const ssize_t got = ::recv(mFds[i], &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  std::size_t size() const { return mFds.size(); }
  void closeAll()
  {
    for (const int fd : mFds) ::close(fd);
    mFds.clear();
  }

private:
  std::vector<int> mFds;
};

// Looks for the listening socket every few milliseconds until it ends.
class ListenerWatch {
public:
  explicit ListenerWatch(int port)
      : mThread([this, port] {
          while (!mStop) {
            ++mSamples;
            if (!listensOn(port)) ++mAbsent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        })
  {
  }
  ~ListenerWatch() { stop(); }
  void stop()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }
  int samples() const { return mSamples; }
  int absent() const { return mAbsent; }

private:
  std::atomic<bool> mStop{false};
  std::atomic<int> mSamples{0};
  std::atomic<int> mAbsent{0};
  std::thread mThread;
};

// The descriptors process `pid` holds open.
int openDescriptors(pid_t pid)
{
  DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (folder == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(folder);
  return count;
}

class IpcFactoriesTest : public IpcFixture {
protected:
  // The last lines a peer has written to its standard error so far.
  static std::string lastErrors(Peer& peer)
  {
    const std::vector<std::string> lines = peer.lines(Peer::Errors, 1000, std::chrono::milliseconds(500));
    std::string text;
    for (std::size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }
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

  // A new client endpoint of this process with `token` calls "Peer::echo"
  // at `url`: true when the answer comes within `limit`; the time taken
  // goes into the test's record under `tag`.
  bool echoAnswered(const std::string& url, const std::string& token, const std::string& tag,
                    std::chrono::milliseconds limit)
  {
    const auto begin = std::chrono::steady_clock::now();
    const SmartPtr<Endpoint> client = connectEndpoint(url, token);
    const std::size_t before = record.size();
    if (!sl::testing::waitFor([&] { return on([&] { return client->isConnected(); }); }, limit)) return false;
    const std::string text = "[\"" + tag + "\"]";
    onOwner([&] { client->rpc(service::middleware::Addr("Peer::echo"), text, record.onResult(tag), record.onError(tag)); });
    if (!sl::testing::waitFor([&] { return record.size() > before; }, limit)) return false;
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    RecordProperty(tag + "_ms", static_cast<int>(taken.count()));
    onOwner([&] { client->onShutdownBegin(); });
    const auto answer = record.events()[before];
    return answer.ok && answer.result == text;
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

TEST_F(IpcFactoriesTest, ConnectionsWaitingForTheTokenAreCappedOldestFirstAndEndAfterTheirTime)
{
  IPC_ServerFactory* factory = nullptr;
  SmartPtr<LocalConnectionService> connection;
  const SmartPtr<Endpoint> server = serverEndpoint(&factory, &connection);
  const std::string url = listening(factory);
  const std::string token = on([&] { return factory->token(); });
  const int port = sl::Url(url).getPortAsInt();
  constexpr std::size_t cOver = 8;
  const std::size_t cap = IPC_ServerFactory::cMaxWaitingForToken;

  SilentConnections silent;
  const auto opened = std::chrono::steady_clock::now();
  silent.open(port, static_cast<int>(cap + cOver), true);
  ASSERT_FALSE(HasFatalFailure());
  // The oldest go first, as soon as the newest take their places.
  EXPECT_TRUE(sl::testing::waitFor([&] {
    for (std::size_t i = 0; i < cOver; ++i)
      if (!silent.closedByPeer(i)) return false;
    return true;
  }));
  ASSERT_LT(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(IPC_ServerFactory::cTokenWaitMs));
  for (std::size_t i = cOver; i < silent.size(); ++i) EXPECT_FALSE(silent.closedByPeer(i)) << i;

  // A caller with the token is answered while they wait.
  EXPECT_TRUE(echoAnswered(url, token, "while_waiting", std::chrono::milliseconds(5000)));

  // The rest end when their time is up, not before.
  EXPECT_TRUE(sl::testing::waitFor(
      [&] {
        for (std::size_t i = cOver; i < silent.size(); ++i)
          if (!silent.closedByPeer(i)) return false;
        return true;
      },
      std::chrono::milliseconds(IPC_ServerFactory::cTokenWaitMs * 2)));
  const auto waited = std::chrono::steady_clock::now() - opened;
  EXPECT_GE(waited, std::chrono::milliseconds(IPC_ServerFactory::cTokenWaitMs));
  RecordProperty("waiting_closed_after_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
}

TEST_F(IpcFactoriesTest, AHogToTheDescriptorLimitLeavesTheListenerStandingAndHonestCallersAnswered)
{
  const auto server = startPeer({"server"});
  const std::string url = listeningUrl(*server);
  ASSERT_TRUE(waitForPublished(url));
  const std::string token = publishedToken();
  const int port = sl::Url(url).getPortAsInt();
  const int held = openDescriptors(server->pid());
  ASSERT_GT(held, 0);
  ASSERT_TRUE(listensOn(port));
  // The sanitizers' runtime checks a type the first time it meets one with
  // a pipe of its own, which a process out of descriptors cannot make: the
  // paths the hog drives (an honest call, a refused token, a connection
  // dropped for a newer one) run once before the limit comes down.
  EXPECT_TRUE(echoAnswered(url, token, "warm_up", std::chrono::milliseconds(5000)));
  {
    std::unique_ptr<service::IPC_ClientFactory> refused;
    std::atomic<bool> ended{false};
    onOwner([&] {
      refused = std::make_unique<service::IPC_ClientFactory>(sl::Url(url), service::IPC_ServerFactory::makeToken());
      (*refused)([&](const SmartPtr<sl::JSON2TransportLayerAdapter>&) { ended = true; },
                 [&](hx::ErrorID) { ended = true; });
    });
    EXPECT_TRUE(sl::testing::waitFor([&] { return ended.load(); }));
    onOwner([&] { refused.reset(); });
    SilentConnections crowd;
    crowd.open(port, static_cast<int>(IPC_ServerFactory::cMaxWaitingForToken) + 1, true);
    EXPECT_TRUE(sl::testing::waitFor([&] { return crowd.closedByPeer(0); }));
  }
  // The listener's process gets a few descriptors above what it holds, far
  // fewer than the hog's connections (and than the connections allowed to
  // wait for their token), so it runs out.
  constexpr int cSpare = 8;
  ASSERT_TRUE(sl::testing::waitFor([&] { return openDescriptors(server->pid()) <= held; }));
  const rlimit limit{static_cast<rlim_t>(held + cSpare), static_cast<rlim_t>(held + cSpare)};
  ASSERT_EQ(0, ::prlimit(server->pid(), RLIMIT_NOFILE, &limit, nullptr)) << std::strerror(errno);

  ListenerWatch watch(port);
  SilentConnections hog;
  hog.open(port, 300, false);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(sl::testing::waitFor([&] { return openDescriptors(server->pid()) >= held + cSpare - 1; }))
      << openDescriptors(server->pid()) << " of " << held + cSpare;
  ASSERT_TRUE(listensOn(port)) << "the listener is gone; the peer wrote: " << lastErrors(*server);

  EXPECT_TRUE(echoAnswered(url, token, "while_held", std::chrono::milliseconds(20000)));
  hog.closeAll();
  EXPECT_TRUE(echoAnswered(url, token, "after_let_go", std::chrono::milliseconds(20000)))
      << "the peer wrote: " << lastErrors(*server);
  watch.stop();
  RecordProperty("listener_looks", watch.samples());
  EXPECT_GT(watch.samples(), 0);
  EXPECT_EQ(0, watch.absent()) << "of " << watch.samples() << " looks";
  EXPECT_EQ("/", quit(*server));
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
