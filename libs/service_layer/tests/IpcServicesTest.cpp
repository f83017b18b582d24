#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerFactory.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "support/IpcFixture.h"
#include "SshdFixture.h"
#include "time/TimeOutTimer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include <mutex>

namespace {

using service::IPC_ClientService;
using service::middleware::Addr;
using service::testing::IpcFixture;

class IpcServicesTest : public IpcFixture {
protected:
  void SetUp() override
  {
    IpcFixture::SetUp();
    onOwner([this] {
      client = new IPC_ClientService;
      client->setRetryPeriodMs(cShortRetryMs);
      client->onCreationDone();
    });
  }
  void TearDown() override
  {
    onOwner([this] {
      client->onShutdownBegin();
      client.reset();
    });
    IpcFixture::TearDown();
  }
  bool clientConnected(norvale::PrivilegeOfProcess privilege = cUser)
  {
    return sl::testing::waitFor([&] { return on([&] { return client->isConnected(privilege); }); });
  }
  void restoreUI(const std::string& tag)
  {
    onOwner([&] { client->rpc(cUser, Addr("SupportGuestUI::restoreUI"), "[]", record.onResult(tag), record.onError(tag)); });
  }
  // The passes of the client service still waiting on the timer.
  static int pendingPasses()
  {
    std::lock_guard<const hx::threading::Lockable> hold(hx::time::TimeOutTimer::gTimeOutList);
    int count = 0;
    for (const auto& entry : hx::time::TimeOutTimer::gTimeOutList)
      if (entry.second.name == "IPC_ClientService::tryReConnect") ++count;
    return count;
  }

  static constexpr unsigned int cShortRetryMs = 50;
  SmartPtr<IPC_ClientService> client;
};

TEST_F(IpcServicesTest, PublishedServerAnswersAClientAndUnpublishesAtShutdown)
{
  const auto server = startPeer({"server"});
  EXPECT_EQ("/", waitFor(*server, "^published-at-listen (.*)$"));
  const std::string url = listeningUrl(*server);
  ASSERT_TRUE(std::regex_match(url, std::regex("127\\.0\\.0\\.1:[0-9]+/"))) << url;
  ASSERT_TRUE(waitForPublished(url));
  EXPECT_EQ(service::IPC_ServerFactory::cTokenLength, publishedToken().size());
  // The token is readable by its owner only.
  struct stat info {};
  ASSERT_EQ(0, ::stat(SettingsPersister::createUserSettingsInRegistry()->fileName().toStdString().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);

  onOwner([&] { client->connect(cUser); });
  ASSERT_TRUE(clientConnected());
  restoreUI("restore");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_TRUE(record.events()[0].ok);
  EXPECT_EQ("[]", record.events()[0].result);
  EXPECT_EQ(std::vector<std::string>{"call SupportGuestUI::restoreUI []"}, callLog(*server));

  // The client is still connected: the shutdown closes it and waits for it.
  EXPECT_EQ("/", quit(*server));
  EXPECT_EQ("/", published());
  EXPECT_EQ("<none>", publishedToken());
}

TEST_F(IpcServicesTest, UnpublishedServerNeverWritesTheSettings)
{
  const auto server = startPeer({"server", "--no-publish"});
  EXPECT_EQ("<none>", waitFor(*server, "^published-at-listen (.*)$"));
  EXPECT_NE(std::string::npos, listeningUrl(*server).find("127.0.0.1:"));
  EXPECT_EQ("<none>", quit(*server));
  EXPECT_EQ("<none>", published());
  EXPECT_FALSE(QFileInfo::exists(SettingsPersister::createUserSettingsInRegistry()->fileName()));
}

TEST_F(IpcServicesTest, TakenPortsLeadToThePortReallyHeld)
{
  // Every IPC server of the parallel tests starts in the same ten ports, so
  // only a port space of its own lets this test hold them all.
  if (!norvale::testing::inOwnNetworkNamespace())
    GTEST_SKIP() << "holds the fixed ports: runs in the ctest entry service_layer.netns.Ipc.TakenPorts";
  std::vector<sl::testing::RawSocket> held;
  for (unsigned short port = 18700; port <= 18709; ++port) {
    held.push_back(sl::testing::RawSocket::listenOn(port));
    ASSERT_TRUE(held.back().valid()) << port;
  }
  const auto server = startPeer({"server"});
  const std::string url = listeningUrl(*server);
  const int port = sl::Url(url).getPortAsInt();
  EXPECT_TRUE(port < 18700 || port > 18709) << url;
  EXPECT_TRUE(waitForPublished(url));
  onOwner([&] { client->connect(cUser); });
  EXPECT_TRUE(clientConnected());
}

TEST_F(IpcServicesTest, ClientFollowsAServerRestartedOnAnotherPort)
{
  auto server = startPeer({"server"});
  const std::string first = listeningUrl(*server);
  ASSERT_TRUE(waitForPublished(first));
  onOwner([&] { client->connect(cUser); });
  ASSERT_TRUE(clientConnected());
  const SmartPtr<service::middleware::RpcEndpoint> old = on([&] { return client->endpoint(cUser); });
  quit(*server);
  // Its port stays taken, so the next server listens elsewhere.
  const sl::testing::RawSocket blocker = sl::testing::RawSocket::listenOn(sl::Url(first).getPortAsInt());
  server = startPeer({"server"});
  const std::string second = listeningUrl(*server);
  ASSERT_NE(first, second);
  ASSERT_TRUE(sl::testing::waitFor([&] {
    return on([&] { return client->endpoint(cUser) != old && client->isConnected(cUser); });
  }));
  restoreUI("restore");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_TRUE(record.events()[0].ok);
  EXPECT_EQ(std::vector<std::string>{"call SupportGuestUI::restoreUI []"}, callLog(*server));
}

TEST_F(IpcServicesTest, CallsWithoutAnEndpointFailAfterTheyReturned)
{
  const std::vector<int> privileges{0, 3, 4, 5, 6};
  for (std::size_t i = 0; i < privileges.size(); ++i) {
    const std::string tag = std::to_string(privileges[i]);
    onOwner([&] {
      client->rpc(static_cast<norvale::PrivilegeOfProcess>(privileges[i]), Addr("SupportGuestUI::restoreUI"), "[]",
                  record.onResult(tag), record.onError(tag));
      EXPECT_EQ(i, record.size()) << "reported inside the call";
    });
    ASSERT_TRUE(waitForEvents(i + 1));
    EXPECT_FALSE(record.events()[i].ok);
    EXPECT_EQ(hx::sl_NotConnectedToServer, record.events()[i].error) << tag;
  }
  onOwner([&] { client->rpc2Service(Addr("ExecuteServiceImpl::terminateProcess"), "[]", record.onResult("service"), record.onError("service")); });
  ASSERT_TRUE(waitForEvents(privileges.size() + 1));
  EXPECT_EQ(hx::sl_NotConnectedToServer, record.events().back().error);
}

TEST_F(IpcServicesTest, OnlyThePublishingPrivilegesAreLookedUp)
{
  const struct {
    int privilege;
    bool lookedUp;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}, {5, true}, {6, false}, {7, true}, {42, true}};
  for (const auto& c : cases)
    EXPECT_EQ(c.lookedUp, IPC_ClientService::isLookedUp(static_cast<norvale::PrivilegeOfProcess>(c.privilege)))
        << c.privilege;
}

TEST_F(IpcServicesTest, PublishedValuesWithoutALoopbackAddressGiveNoEndpoint)
{
  for (const char* value : {"/", "", "127.0.0.1/", "127.0.0.1:0/", "10.1.2.3:18700/", "localhost:18700/"}) {
    publish(value);
    onOwner([&] {
      client->tryReConnect(sl::Url(), cUser);
      EXPECT_FALSE(client->hasEndpoint(cUser)) << value;
    });
  }
  // The passes go on: a value published later is found.
  const auto server = startPeer({"server"});
  ASSERT_TRUE(waitForPublished(listeningUrl(*server)));
  EXPECT_TRUE(clientConnected());
}

TEST_F(IpcServicesTest, ShutdownStopsEveryPass)
{
  onOwner([&] {
    // Passes that never come due while they are counted.
    client->setRetryPeriodMs(60000);
    client->connect(cUser);
    client->connect(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
    client->connect(static_cast<norvale::PrivilegeOfProcess>(9));
  });
  EXPECT_EQ(3, pendingPasses());
  onOwner([&] { client->onShutdownBegin(); });
  EXPECT_EQ(0, pendingPasses());
  // A server that publishes now is never looked for.
  const auto server = startPeer({"server"});
  ASSERT_TRUE(waitForPublished(listeningUrl(*server)));
  onOwner([&] { EXPECT_FALSE(client->hasEndpoint(cUser)); });
  EXPECT_EQ(0, pendingPasses());
}

TEST_F(IpcServicesTest, ConnectionsWithoutTheTokenAreClosedBeforeAnyHandler)
{
  const auto server = startPeer({"server"});
  const std::string url = listeningUrl(*server);
  ASSERT_TRUE(waitForPublished(url));
  const unsigned short port = static_cast<unsigned short>(sl::Url(url).getPortAsInt());

  // A peer that speaks JSON-RPC at once, without a token line.
  sl::testing::RawSocket raw = sl::testing::RawSocket::connectTo(port);
  raw.writeAll("{\"id\":\"x/1\",\"method\":\"SupportGuestUI::restoreUI\",\"params\":[]}\n");
  EXPECT_TRUE(raw.waitForEnd());
  // One with a wrong token.
  sl::testing::RawSocket wrong = sl::testing::RawSocket::connectTo(port);
  wrong.writeAll("STOKEN " + service::IPC_ServerFactory::makeToken() +
                 "\n{\"id\":\"x/2\",\"method\":\"SupportGuestUI::restoreUI\",\"params\":[]}\n");
  EXPECT_EQ("CHECK INVALID\n", wrong.readExactly(14));
  EXPECT_TRUE(wrong.waitForEnd());
  // The real client, to know that the server has handled everything before.
  onOwner([&] { client->connect(cUser); });
  ASSERT_TRUE(clientConnected());
  onOwner([&] { client->rpc(cUser, Addr("Peer::echo"), "[7]", record.onResult("echo"), record.onError("echo")); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ("[7]", record.events()[0].result);
  EXPECT_TRUE(callLog(*server).empty());
}

TEST_F(IpcServicesTest, AnotherUserCannotReadTheTokenAndIsRefused)
{
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  const auto server = startPeer({"server"});
  const std::string url = listeningUrl(*server);
  ASSERT_TRUE(waitForPublished(url));
  const auto other = startPeer({"client", "5", "--as-user", "nobody", "--url", url});
  EXPECT_EQ("none", waitFor(*other, "^token (.*)$"));
  EXPECT_EQ("sl_ConnectionRefused", waitFor(*other, "^failed (.*)$"));
  EXPECT_EQ(0, nsvc::test::ChildProcess::exitCode(other->wait()));
  EXPECT_TRUE(callLog(*server).empty());
}

}  // namespace
