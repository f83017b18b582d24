// The process-wide connection settings manager with the production
// detection against the local service's HTTPS side on port 443 and Debian's
// tinyproxy with a Basic login: the route it keeps goes through the proxy.
// Port 443 is fixed, so the case runs in the network-namespace test entry.
#include "transport/detection/ConnectionSettingsManager.h"

#include "SshdFixture.h"
#include "TestFolders.h"
#include "lifetime/Serialization.h"
#include "support/ServiceProcess.h"
#include "support/TestPki.h"
#include "support/TransportTesting.h"
#include "transport/CACertStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using Manager = sl::ConnectionSettingsManager;

constexpr char cProxyPort[] = "8888";
constexpr char cUser[] = "support";
constexpr char cPassword[] = "pr0xy-pw";

class ManagerThroughTinyproxy : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "the probes need the fixed port 443: runs in the netns test entry";
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    const std::string folder = norvale::testing::testFolder();
    pki = nsvc::test::makeTestPki(folder, "service", "localhost");
    sl::CACertStore::setServiceRootCAFile(pki.caFile);
    service = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--cert", pki.certificateFile, "--key", pki.privateKeyFile,
                                                      "--https-port", "443", "--http-port", "80"});
    ASSERT_EQ(service->port("https"), 443);
    std::ofstream(folder + "/tinyproxy.conf")
        << "Port " << cProxyPort << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\nAllow 127.0.0.1\n"
        << "ConnectPort 443\nLogLevel Info\nLogFile \"" << folder << "/tinyproxy.log\"\nBasicAuth " << cUser << " "
        << cPassword << "\n";
    proxy = std::make_unique<nsvc::test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", folder + "/tinyproxy.conf"});
    ASSERT_TRUE(sl::testing::waitFor([&] {
      std::ifstream log(folder + "/tinyproxy.log");
      return std::string(std::istreambuf_iterator<char>(log), {}).find("listening on fd") != std::string::npos;
    }));
    sl::InitializeSerialization();
  }
  void TearDown() override
  {
    // The creator thread still drops what the manager's calls to it held,
    // which uses its serialization context: it ends before that is released.
    creator.thread().FinishThread();
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
    sl::CACertStore::setServiceRootCAFile("");
  }

  // Runs one job of the process-wide manager from a thread with a queue.
  sl::Route identify(Manager::DETECTION_STRATEGY strategy, const sl::ProxyProperty* jobProxy, sl::CONNECTION_MODI modes,
                     hx::ErrorID& error)
  {
    std::mutex lock;
    std::optional<std::pair<sl::Routes2Server, hx::ErrorID>> outcome;
    EXPECT_TRUE(creator.run([&] {
      sl::globalConnectionSettingsManager()->identifyConnectionSettings(
          [&](const sl::Routes2Server& routes, hx::ErrorID& result) {
            std::lock_guard<std::mutex> hold(lock);
            outcome.emplace(routes, result);
          },
          "https://127.0.0.1:4443", strategy, jobProxy, modes);
    }));
    EXPECT_TRUE(sl::testing::waitFor(
        [&] {
          std::lock_guard<std::mutex> hold(lock);
          return outcome.has_value();
        },
        std::chrono::seconds(60)));
    std::lock_guard<std::mutex> hold(lock);
    if (!outcome) return sl::Route(hx::sl_TimeOut);
    error = outcome->second;
    return outcome->first.empty() ? sl::Route(error) : outcome->first.front();
  }

  nsvc::test::TestPki pki;
  std::unique_ptr<nsvc::test::ServiceProcess> service;
  std::unique_ptr<nsvc::test::ChildProcess> proxy;
  sl::testing::QueueThread creator{"job creator"};
};

TEST_F(ManagerThroughTinyproxy, TheJobProxyWithItsLoginGivesProxyHttpsWithBasic)
{
  sl::ProxyProperty jobProxy;
  jobProxy.mBehaviour = sl::HAS_PROXY;
  jobProxy.mAddress.mData = {"127.0.0.1", cProxyPort};
  jobProxy.mLogin.mData = sl::ProxyLogin(cUser, "", cPassword);
  hx::ErrorID error = hx::sl_GeneralException;
  const sl::Route route = identify(Manager::STRATEGY_JOB_PROXY, &jobProxy, sl::ALL_CONNECTION_MODI, error);
  EXPECT_EQ(error, hx::NoError);
  EXPECT_EQ(route.mMode, sl::PROXY_SSL);
  EXPECT_EQ(route.mProxy.mAuthType, sl::AUTH_BASIC);
  EXPECT_EQ(route.mProxy.mAddress.mData.mProxyPort, cProxyPort);
  // What worked is kept for the next jobs.
  const sl::ProxyProperty cached = sl::globalConnectionSettingsManager()->getCachedProxy();
  EXPECT_EQ(cached.mAuthType, sl::AUTH_BASIC);
  EXPECT_EQ(cached.mLogin.mData.mLogin, cUser);
}

TEST_F(ManagerThroughTinyproxy, TheUserPartOfTheEnvironmentsProxyGivesProxyHttpsWithBasic)
{
  ::setenv("http_proxy", (std::string("http://") + cUser + ":" + cPassword + "@127.0.0.1:" + cProxyPort).c_str(), 1);
  hx::ErrorID error = hx::sl_GeneralException;
  // Only the proxy mode: the service's port 443 is reachable directly too.
  const sl::Route route = identify(Manager::STRATEGY_NO_PROXY, nullptr, sl::PROXY_SSL, error);
  ::unsetenv("http_proxy");
  EXPECT_EQ(error, hx::NoError);
  EXPECT_EQ(route.mMode, sl::PROXY_SSL);
  EXPECT_EQ(route.mProxy.mAuthType, sl::AUTH_BASIC);
}

}  // namespace
