// The SSH tunnel against the test binary's sshd: start, connect, its limits
// and endings. Forwardings are in SSH_TunnelForwardingTest.cpp.
#include "support/TunnelTesting.h"

#include "FileTesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

using sl::SSH_Tunnel;
using sl::testing::cConnectLimitMs;
using sl::testing::RawSocket;
using sl::testing::waitFor;

class SSH_TunnelTest : public sl::testing::TunnelTest {};

// A stand-in for ssh that sets nothing up and waits: a forwarding run that
// is still awaited when the connection ends.
void installWaitingSsh()
{
  const std::string helper = norvale::testing::inTestFolder("waiting-ssh");
  norvale::testing::writeFile(helper, "#!/bin/sh\nexec sleep 30\n", 0755);
  sl::SSHProcess::setExecutable(helper);
}

TEST_F(SSH_TunnelTest, InitFindsSshOrReportsItMissing)
{
  onTunnel([this](SSH_Tunnel& tunnel) { tunnel.init([this](hx::ErrorID e) { record("init", e); }); });
  ASSERT_TRUE(awaitEvent("init"));
  EXPECT_EQ(first("init").error, hx::NoError);
  EXPECT_TRUE(mLog.linesWith("Could not find ssh process!").empty());

  sl::SSHProcess::setExecutable(norvale::testing::inTestFolder("no/ssh"));
  onTunnel([this](SSH_Tunnel& tunnel) { tunnel.init([this](hx::ErrorID e) { record("init", e); }); });
  ASSERT_TRUE(awaitEvent("init", 2));
  EXPECT_EQ(events()[1].error, hx::hx_FileDoesNotExists);
  EXPECT_EQ(mLog.linesWith("Could not find ssh process!").size(), 1u);
}

TEST_F(SSH_TunnelTest, ConnectReachesConnectedAndDisconnectEndsItOnce)
{
  sl::ProxyProperty direct;
  direct.mBehaviour = sl::NO_PROXY;
  connect(mServer->port(), direct);
  ASSERT_TRUE(awaitEvent("connected")) << describe();
  EXPECT_EQ(state(), SSH_Tunnel::CONNECTED);
  EXPECT_EQ(sshProcesses().size(), 1u);

  onTunnel([](SSH_Tunnel& tunnel) { tunnel.disconnect(); });
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::sl_DisconnectByUser);
  EXPECT_EQ(state(), SSH_Tunnel::DISCONNECTED);
  EXPECT_EQ(lastError(), hx::sl_DisconnectByUser);
  // The key, known-hosts and socket files went with the master.
  EXPECT_TRUE(noneLeft());
  EXPECT_TRUE(std::filesystem::is_empty(norvale::testing::testFolder() + "/tmp"));
  EXPECT_EQ(count("end"), 1u);
}

TEST_F(SSH_TunnelTest, TheDefaultClientKeyComesFromAnOwnerOnlyDeploymentFile)
{
  const std::string keyFile = norvale::testing::inTestFolder("deployed/client_key.pem");
  norvale::testing::writeFile(keyFile, mServer->clientPrivateKey(), 0644);
  sl::SSHClientKey::setPath(keyFile);
  // Readable by others: refused, so ssh logs in without it and is turned away.
  connect(mServer->port(), sl::ProxyProperty(), cConnectLimitMs, false);
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::sl_WrongSSHTunnelCredentials) << describe();
  EXPECT_EQ(mLog.linesWith("Refusing the SSH client key file").size(), 1u);

  ::chmod(keyFile.c_str(), 0600);
  connect(mServer->port(), sl::ProxyProperty(), cConnectLimitMs, false);
  ASSERT_TRUE(awaitEvent("connected")) << describe();
  onTunnel([](SSH_Tunnel& tunnel) { tunnel.disconnect(); });
  ASSERT_TRUE(awaitEvent("end", 2));
}

TEST_F(SSH_TunnelTest, AListenerThatNeverSpeaksSshEndsInTimeOut)
{
  constexpr unsigned cShortLimitMs = 300;
  RawSocket silent = RawSocket::listenOn();
  connect(silent.port(), sl::ProxyProperty(), cShortLimitMs);
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::sl_TimeOut);
  EXPECT_EQ(count("connected"), 0u);
  EXPECT_EQ(lastError(), hx::sl_TimeOut);
  EXPECT_EQ(state(), SSH_Tunnel::DISCONNECTED);
}

TEST_F(SSH_TunnelTest, AFailedLoginEndsTheAttemptWithSshsReason)
{
  // Port 1: nobody listens there, so ssh reports the refusal.
  connect(1);
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::sl_ConnectionRefused);
  EXPECT_EQ(lastError(), hx::sl_ConnectionRefused);
}

TEST_F(SSH_TunnelTest, AKilledMasterIsSeenByTheLivenessCheck)
{
  connectAndWait();
  const std::vector<pid_t> ssh = sshProcesses();
  ASSERT_EQ(ssh.size(), 1u);
  ::kill(ssh[0], SIGKILL);
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::hx_UnknownOsNetworkError);
  EXPECT_EQ(lastError(), hx::hx_UnknownOsNetworkError);
  EXPECT_EQ(state(), SSH_Tunnel::DISCONNECTED);
  // Reported once: later checks and the disconnect report nothing more.
  onTunnel([](SSH_Tunnel& tunnel) { tunnel.disconnect(); });
  onTunnel([](SSH_Tunnel&) {});
  EXPECT_EQ(count("end"), 1u);
}

TEST_F(SSH_TunnelTest, AKnownProxyIsRefusedWithoutStartingSsh)
{
  sl::ProxyProperty proxy;
  proxy.mBehaviour = sl::HAS_PROXY;
  connect(mServer->port(), proxy);
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::sl_UnsupportedProxyAuthType);
  EXPECT_EQ(lastError(), hx::sl_UnsupportedProxyAuthType);
  EXPECT_TRUE(sshProcesses().empty());
  EXPECT_TRUE(std::filesystem::is_empty(norvale::testing::testFolder() + "/tmp"));
  EXPECT_EQ(state(), SSH_Tunnel::DISCONNECTED);

  // A proxy whose properties are unknown yet is no reason to refuse.
  proxy.mBehaviour = static_cast<sl::PROXY_PROPERTIES>(sl::HAS_PROXY | sl::UNKNOWN_PROPERTIES);
  connect(mServer->port(), proxy);
  ASSERT_TRUE(awaitEvent("connected")) << describe();
}

TEST_F(SSH_TunnelTest, ASecondConnectIsRefusedAndLeavesTheFirstAlone)
{
  connect(mServer->port());
  // Still waiting for the control socket.
  connect(mServer->port());
  ASSERT_TRUE(awaitEvent("end"));
  EXPECT_EQ(first("end").error, hx::sl_WrongState);
  EXPECT_EQ(mLog.linesWith("There is already one connection/something is connecting").size(), 1u);
  ASSERT_TRUE(awaitEvent("connected")) << describe();
  EXPECT_EQ(state(), SSH_Tunnel::CONNECTED);
  EXPECT_EQ(sshProcesses().size(), 1u);
  EXPECT_EQ(count("end"), 1u);
}

TEST_F(SSH_TunnelTest, ExitReportsTheEndBeforeItsOwnCallback)
{
  connectAndWait();
  onTunnel([this](SSH_Tunnel& tunnel) { tunnel.exit([this] { record("exit"); }); });
  ASSERT_TRUE(awaitEvent("exit"));
  const auto seen = events();
  ASSERT_EQ(seen.size(), 3u) << describe();
  EXPECT_EQ(seen[1].what, "end");
  EXPECT_EQ(seen[1].error, hx::sl_DisconnectByUser);
  EXPECT_EQ(seen[2].what, "exit");
  // exit does not keep its reason as the last error.
  EXPECT_EQ(lastError(), hx::NoError);
}

TEST_F(SSH_TunnelTest, ForwardingsWhileNotConnectedAreTheWrongState)
{
  const sl::Url target(std::string("127.0.0.1"), 7);
  auto local = forwardingCallbacks("local");
  auto remote = forwardingCallbacks("remote");
  auto dynamic = forwardingCallbacks("dynamic");
  onTunnel([&](SSH_Tunnel& tunnel) {
    tunnel.addLocalPortForwarding(target, local.listening, local.error);
    tunnel.addRemotePortForwarding(target, "127.0.0.1", remote.listening, remote.error, 3);
    tunnel.addDynamicPortForwarding(dynamic.listening, dynamic.error);
  });
  ASSERT_TRUE(awaitEvent("dynamic error"));
  for (const char* name : {"local error", "remote error", "dynamic error"}) {
    EXPECT_EQ(count(name), 1u) << name;
    EXPECT_EQ(first(name).error, hx::sl_WrongState) << name;
  }
  EXPECT_TRUE(sshProcesses().empty());
}

TEST_F(SSH_TunnelTest, DisconnectEndsPendingForwardingsOnce)
{
  connectAndWait();
  installWaitingSsh();
  const sl::Url target(std::string("127.0.0.1"), 7);
  auto local = forwardingCallbacks("local");
  auto remote = forwardingCallbacks("remote");
  onTunnel([&](SSH_Tunnel& tunnel) {
    tunnel.addLocalPortForwarding(target, local.listening, local.error);
    tunnel.addRemotePortForwarding(target, "127.0.0.1", remote.listening, remote.error, 3);
  });
  const std::string helper = norvale::testing::inTestFolder("waiting-ssh");
  ASSERT_TRUE(waitFor([&] { return norvale::testing::processesMentioning(helper).size() >= 2; }));
  onTunnel([](SSH_Tunnel& tunnel) { tunnel.disconnect(); });
  ASSERT_TRUE(awaitEvent("local error"));
  ASSERT_TRUE(awaitEvent("remote error"));
  EXPECT_EQ(first("end").error, hx::sl_DisconnectByUser);
  EXPECT_EQ(first("remote error").error, hx::sl_DisconnectByUser);
  // The awaited local run finds no master any more.
  EXPECT_EQ(first("local error").error, hx::sl_WrongState);
  // Nothing further reaches the callbacks once their runs are gone.
  EXPECT_TRUE(waitFor([&] { return norvale::testing::processesMentioning(helper).empty(); }));
  onTunnel([](SSH_Tunnel&) {});
  EXPECT_EQ(count("remote error"), 1u);
  EXPECT_EQ(count("local error"), 1u);
  EXPECT_EQ(count("local listening") + count("remote listening"), 0u);
}

}  // namespace
