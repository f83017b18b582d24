#pragma once
// A tunnel on a thread of its own, connected to the test binary's sshd, with
// every callback it gives recorded in order.
#include "LogCapture.h"
#include "SshTesting.h"
#include "support/EventRecord.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"
#include "transport/ProxyProperty.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/private/unix/SSH_Tunnel.h"
#include "unix/SSHProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace sl::testing {

// The connect limit of the tests: ample for loopback, never reached when right.
constexpr unsigned cConnectLimitMs = 8000;

class TunnelTest : public SshTest, protected EventRecord {
protected:
  void SetUp() override
  {
    SshTest::SetUp();
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    ASSERT_TRUE(mOwner.run([this] { mTunnel = std::make_unique<SSH_Tunnel>(); }));
  }
  void TearDown() override
  {
    if (mTunnel) {
      EXPECT_TRUE(mOwner.run([this] { mTunnel.reset(); }));
    }
    SSHProcess::setExecutable("");
    SSHClientKey::setPath("");
    SshTest::TearDown();
    EXPECT_TRUE(mLog.linesWith(firstKeyLine()).empty()) << "the client key reached the log";
  }

  // A line from the middle of the client key, never a part of any other text.
  std::string firstKeyLine() const
  {
    if (!mServer) return "\x01";
    const std::string& key = mServer->clientPrivateKey();
    const size_t start = key.find('\n') + 1;
    return key.substr(start, key.find('\r', start) - start);
  }

  Url_w_SSH_Auth serverUrl(unsigned port) const
  {
    Url url(std::string("127.0.0.1"), port);
    url.setLogin(mServer->user());
    return Url_w_SSH_Auth(url, "", mServer->knownHosts(), "");
  }

  // Runs `fn` with the tunnel on its thread.
  template <class F>
  void onTunnel(F fn)
  {
    ASSERT_TRUE(mOwner.run([this, fn] { fn(*mTunnel); }));
  }

  void connect(unsigned port, const ProxyProperty& proxy = ProxyProperty(), unsigned limitMs = cConnectLimitMs,
               bool withKey = true)
  {
    const Url_w_SSH_Auth url = serverUrl(port);
    const std::string key = withKey ? mServer->clientPrivateKey() : std::string();
    onTunnel([this, url, proxy, limitMs, key](SSH_Tunnel& tunnel) {
      tunnel.setPrivateKey(key);
      tunnel.connect(
          url, proxy, [this] { record("connected"); }, [this](hx::ErrorID e) { record("end", e); }, limitMs);
    });
  }
  // Connects to the shared server and waits until the connection stands.
  void connectAndWait()
  {
    const size_t before = count("connected");
    const size_t ends = count("end");
    connect(mServer->port());
    ASSERT_TRUE(
        waitFor([&] { return count("connected") > before || count("end") > ends; }, std::chrono::seconds(10)));
    ASSERT_EQ(count("connected"), before + 1) << describe();
  }

  struct ForwardingCallbacks {
    SSH_Tunnel::ListeningCallback listening;
    SSH_Tunnel::ErrorCallback error;
  };
  // Callbacks that record "<name> listening" with the URL, "<name> error".
  ForwardingCallbacks forwardingCallbacks(const std::string& name)
  {
    return {[this, name](const Url& url) { record(name + " listening", hx::NoError, url); },
            [this, name](hx::ErrorID e) { record(name + " error", e); }};
  }

  hx::ErrorID lastError()
  {
    hx::ErrorID error = hx::NoError;
    onTunnel([&error](SSH_Tunnel& tunnel) { error = tunnel.getLastError(); });
    return error;
  }
  SSH_Tunnel::CONNECTION_STATE state()
  {
    SSH_Tunnel::CONNECTION_STATE s = SSH_Tunnel::DISCONNECTED;
    onTunnel([&s](SSH_Tunnel& tunnel) { s = tunnel.getState(); });
    return s;
  }
  // The ssh processes of this test.
  std::vector<pid_t> sshProcesses()
  {
    std::vector<pid_t> found;
    for (pid_t pid : norvale::testing::processesMentioning(norvale::testing::testFolder()))
      if (norvale::testing::commandName(pid) == "ssh") found.push_back(pid);
    return found;
  }

  norvale::testing::LogCapture mLog;
  hx::time::LayerTimer mTimer{16};
  QueueThread mOwner{"tunnel owner"};
  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<SSH_Tunnel> mTunnel;
};

}  // namespace sl::testing
