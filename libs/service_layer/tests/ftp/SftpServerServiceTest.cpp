// The SFTP server service with the stand-in helper started through the
// real watchrun and a scripted port redirection: the URL it offers and when
// it notifies, its failures and their log lines, the path conversion, its
// shutdown, and the client service that does nothing. The server searches
// the ports 10002-19999, so these cases run in a network namespace of their
// own (service_layer.netns.SftpServer).
#include "ftp/SFTP_ServerServiceImpl.h"

#include "LogCapture.h"
#include "SshdFixture.h"
#include "TestFolders.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_Server.h"
#include "ftp/SftpHelperTree.h"
#include "threading/UnixTools.h"
#include "ftp/private/unix/DropbearProcess.h"
#include "support/RedirectedServiceFixture.h"
#include "transport/Url_w_SSH_Auth.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

using service::SFTP_ServerServiceImpl;
using service::testing::SftpHelperTree;
using sl::testing::waitFor;
using namespace std::chrono_literals;

std::string escapedUrlText(const sl::Url& url) { return url.equals(sl::Url()) ? std::string() : url.toEscapedString(); }

class SftpServerServiceTest
    : public service::testing::RedirectedServiceFixture<SFTP_ServerServiceImpl, service::SFTP_ServerService> {
public:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "searches the ports 10002-19999: runs in the ctest entry service_layer.netns.SftpServer";
    // A helper an earlier case ended may still hold the range's first port
    // for a moment after its kill; every case counts from that port.
    ASSERT_TRUE(waitFor([] { return !hx::threading::unix_tools::ipv4ListenerExists(service::ftp::SFTP_Server::cFirstPort); }));
    service::ftp::SFTP_Server::setListenDeadline(3000);
    hx::threading::ManagedProcessBase::setKillGracePeriod(300);
  }
  void TearDown() override
  {
    RedirectedServiceFixture::TearDown();
    service::ftp::SFTP_Server::setListenDeadline(service::ftp::SFTP_Server::cListenDeadlineMs);
    SFTP_ServerServiceImpl::setShutdownWait(0);
    hx::threading::ManagedProcessBase::setKillGracePeriod(0);
  }

  void start(bool working)
  {
    startService(working, [](service::ServiceRepository& r) { r.registerType<service::SFTP_ClientServiceImpl>(); });
  }
  bool serverRunning()
  {
    return waitFor([&] {
      return read([this] { return service->server() && service->server()->isActive(); });
    });
  }
  std::string remote() { return read([this] { return escapedUrlText(service->sftpServerUrl()); }); }
  int notified()
  {
    on([] {});
    return read([this] { return changes.count; });
  }
  hx::ErrorID lastError() { return read([this] { return service->lastError(); }); }
  // The server side's URL for request `i`: the local one at another address
  // and port, login and password kept.
  void succeed(std::size_t i, unsigned port = 40000) { RedirectedServiceFixture::succeed(i, "server.example", port); }
  std::string expectedRemote(unsigned port = 40000)
  {
    sl::Url local = read([this] { return service->server()->getUrl(); });
    local.setServer("server.example");
    local.setPort(port);
    return escapedUrlText(local);
  }
};

TEST_F(SftpServerServiceTest, WithTheRedirectionWorkingTheRemoteUrlCarriesLoginAndPassword)
{
  SftpHelperTree tree;
  norvale::testing::LogCapture log;
  start(true);
  ASSERT_TRUE(serverRunning());
  ASSERT_TRUE(waitFor([&] { return requests() == 1; }));
  const sl::Url local = read([this] { return redirection->requests[0].local; });
  EXPECT_EQ(local.getServer(), "127.0.0.1");
  EXPECT_EQ(local.getPortAsInt(), 10002);
  EXPECT_EQ(local.getSchemeText(), "");
  EXPECT_EQ(local.getLogin(), ::getpwuid(::geteuid())->pw_name);
  EXPECT_EQ(local.getPassphrase().size(), 8u);
  EXPECT_EQ(remote(), "");
  EXPECT_EQ(notified(), 0);

  succeed(0);
  EXPECT_EQ(remote(), expectedRemote());
  EXPECT_EQ(read([this] { return service->sftpServerUrl().getPassphrase(); }), local.getPassphrase());
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(lastError(), hx::NoError);
  EXPECT_EQ(log.linesWith("[SFTP_Server] Initialization of ftp server successful").size(), 1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(local.getPassphrase()), std::string::npos) << line.text;

  // The same URL again after a notification of the redirection: none of
  // the service's own.
  setWorking(true);
  ASSERT_TRUE(waitFor([&] { return requests() == 2; }));
  succeed(1);
  EXPECT_EQ(remote(), expectedRemote());
  EXPECT_EQ(notified(), 1);
}

TEST_F(SftpServerServiceTest, ARedirectionThatWorksLaterGetsTheRequestThen)
{
  SftpHelperTree tree;
  start(false);
  ASSERT_TRUE(serverRunning());
  on([] {});
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(remote(), "");
  EXPECT_EQ(notified(), 0);

  setWorking(true);
  ASSERT_TRUE(waitFor([&] { return requests() == 1; }));
  succeed(0);
  EXPECT_EQ(remote(), expectedRemote());
  EXPECT_EQ(notified(), 1);

  // It stops working: the URL goes without a notification.
  setWorking(false);
  EXPECT_EQ(remote(), "");
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(lastError(), hx::NoError);
}

TEST_F(SftpServerServiceTest, AFailedForwardingGivesItsErrorOnceAndClearsTheUrl)
{
  SftpHelperTree tree;
  start(true);
  ASSERT_TRUE(waitFor([&] { return requests() == 1; }));
  succeed(0);
  ASSERT_EQ(notified(), 1);

  fail(0, hx::sl_ConnectionClosed);
  EXPECT_EQ(lastError(), hx::sl_ConnectionClosed);
  EXPECT_EQ(remote(), "");
  EXPECT_EQ(notified(), 2);
  // The same error again: nothing new to tell.
  setWorking(true);
  ASSERT_TRUE(waitFor([&] { return requests() == 2; }));
  fail(1, hx::sl_ConnectionClosed);
  EXPECT_EQ(notified(), 2);
  // Success after an error notifies, even with the URL of before.
  setWorking(true);
  ASSERT_TRUE(waitFor([&] { return requests() == 3; }));
  succeed(2);
  EXPECT_EQ(lastError(), hx::NoError);
  EXPECT_EQ(remote(), expectedRemote());
  EXPECT_EQ(notified(), 3);
}

struct StartFailure {
  const char* name;
  bool withHelper;
  const char* mode;
  unsigned deadlineMs;
  hx::ErrorID error;
  const char* logLine;
};
void PrintTo(const StartFailure& row, std::ostream* os) { *os << row.name; }

class SftpServerServiceStartFailures : public SftpServerServiceTest,
                                       public ::testing::WithParamInterface<StartFailure> {};

const StartFailure kStartFailures[] = {
    {"MissingHelper", false, "listen", 20000, hx::hx_ProcessDoesNotExists,
     "Cannot initialize SFTP_Server, dropbear process doesn't exist"},
    {"HelperEndsAtOnce", true, "exit", 20000, hx::hx_ProcessDoesNotExists,
     "[SFTP_Server] Initialization of ftp server failed due to hx_ProcessDoesNotExists"},
    {"HelperNeverListens", true, "never", 400, hx::sl_TimeOut,
     "[SFTP_Server] Initialization of ftp server failed due to sl_TimeOut"},
};

INSTANTIATE_TEST_SUITE_P(Table, SftpServerServiceStartFailures, ::testing::ValuesIn(kStartFailures),
                         [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

TEST_P(SftpServerServiceStartFailures, AreKeptLoggedAndNotRetried)
{
  service::ftp::SFTP_Server::setListenDeadline(GetParam().deadlineMs);
  SftpHelperTree tree(GetParam().withHelper, GetParam().mode);
  norvale::testing::LogCapture log;
  start(true);
  ASSERT_TRUE(waitFor([&] { return lastError() != hx::NoError; }, 30s));
  EXPECT_EQ(lastError(), GetParam().error);
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(log.linesWith(GetParam().logLine).size(), 1u);
  // A notification of the redirection brings no request and no retry.
  setWorking(true);
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(remote(), "");
  if (GetParam().withHelper) {
    EXPECT_TRUE(tree.waitForRecord("pid"));
  }
  EXPECT_EQ(tree.recorded("pid").size(), GetParam().withHelper ? 1u : 0u);
}

TEST_F(SftpServerServiceTest, LocalPathsBecomeSftpPathsOnceTheServerIsInitialised)
{
  {
    SftpHelperTree missing(false);
    start(true);
    ASSERT_TRUE(waitFor([&] { return lastError() != hx::NoError; }));
    EXPECT_EQ(read([this] { return service->convertLocalInFTPPath("/Users/anna/Desktop"); }), "");
    shutdown();
    ASSERT_TRUE(owner.run([this] {
      service.reset();
      registry.reset();
    }));
  }
  SftpHelperTree tree;
  start(true);
  ASSERT_TRUE(serverRunning());
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"relative/path", ""},
      {"file", ""},
      {"/Users/anna/Desktop", "///Users/anna/Desktop"},
      {"/", "///"},
      {"/a\\b", ""},
  };
  for (const auto& [local, sftp] : cases)
    EXPECT_EQ(read([&, local = local] { return service->convertLocalInFTPPath(local); }), sftp) << local;
}

TEST_F(SftpServerServiceTest, ShutdownEndsTheHelperAndDeletesItsKeyFileWellWithinTheWait)
{
  SftpHelperTree tree;
  start(true);
  ASSERT_TRUE(serverRunning());
  ASSERT_TRUE(tree.waitForRecord("pid"));
  const std::string key = read([this] { return service->server()->process()->keyFile(); });
  ASSERT_EQ(::access(key.c_str(), F_OK), 0);
  const auto began = std::chrono::steady_clock::now();
  shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_FALSE(read([this] { return service->isAlive(); }));
  EXPECT_EQ(read([this] { return service->server(); }), nullptr);
  EXPECT_NE(::access(key.c_str(), F_OK), 0);
  EXPECT_TRUE(service::testing::waitForProcessEnd(tree.recordedPid("pid")));
  EXPECT_TRUE(service::testing::waitForProcessEnd(tree.recordedPid("ppid")));
  ASSERT_TRUE(owner.run([this] {
    service.reset();
    registry.reset();
  }));
}

TEST(SftpClientService, DoesNothing)
{
  service::SFTP_ClientServiceImpl client;
  const sl::Url_w_SSH_Auth server(sl::Url("sftp://127.0.0.1:10002"), "", "", "");
  const std::string config = norvale::testing::testFolder() + "/sftp.conf";
  EXPECT_EQ(client.createConfigFile(server, config, norvale::testing::testFolder() + "/id"), 0);
  EXPECT_NE(::access(config.c_str(), F_OK), 0);
  EXPECT_TRUE(client.preparePutFile(server, "/remote", {"/local/a"}).empty());
  EXPECT_TRUE(client.prepareGetFile(server, "/local", {"/remote/a"}).empty());
  EXPECT_TRUE(client.prepareSyncRemoteToLocalDirectory(server, "/remote", "/local", "").empty());
  EXPECT_TRUE(client.prepareSyncLocalToRemoteDirectory(server, "/local", "/remote", "").empty());
}

}  // namespace
