// The SSH network's connect until CONNECTED, against the same ssh master
// command line run directly to the same sshd (the tests' fixture), in the
// same run:
//  - directly: ConnectMain, the ssh through watchrun, CONNECTED;
//  - through the HTTPS tunnel: the direct ssh refused, the route search
//    for the HTTPS gateway (the local service on 443, its destination
//    127.0.0.1:443 mapped to the sshd), the in-process tunnel client, and
//    ssh through the tunnel's entry until CONNECTED.
// The tunnel's entry port 16000 and the probes' port 443 are fixed, so the
// program moves into a network namespace of its own first (root only;
// otherwise the tunnel benchmark is skipped).
#include "OwnNetworkNamespace.h"
#include "SshBenchSupport.h"

#include "delegate/FunctorBox.h"
#include "lifetime/Serialization.h"
#include "support/ServiceProcess.h"
#include "support/TestPki.h"
#include "threading/ThreadObj.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"
#include "transport/CACertStore.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/SSH_Network.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/detection/ConnectionSettingsManager.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sshbench;

const std::string gNamespaceError = benchnetns::enterOwnNetworkNamespace();

// A port nobody listens on: the direct ssh is refused there.
constexpr unsigned cClosedPort = 9;

// The serialization library, the service as detection peer and gateway, and
// a network on a thread of its own, for the whole run.
class NetworkOnThread {
public:
  static NetworkOnThread& get()
  {
    static NetworkOnThread instance;
    return instance;
  }
  const std::string& tunnelError() const { return mTunnelError; }

  // Connects and waits for the outcome; false with the reason in `why`.
  bool connect(const norvale::testing::Sshd& server, unsigned port, std::string* why)
  {
    sl::Url url(std::string("127.0.0.1"), port);
    url.setLogin(server.user());
    const sl::Url_w_SSH_Auth auth(url, "", server.knownHosts(), "");
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto once = std::make_shared<std::once_flag>();
    auto finish = [outcome, once](const std::string& reason) {
      std::call_once(*once, [&] { outcome->set_value(reason); });
    };
    std::future<std::string> result = outcome->get_future();
    post([this, auth, finish] {
      mNetwork->connect(
          auth, sl::Url("http://127.0.0.1:80"), sl::Url("https://127.0.0.1:443"), [finish] { finish(""); },
          [finish](hx::ErrorID e) { finish("connect failed: " + std::to_string(e)); }, 120000);
    });
    if (result.wait_for(cWaitLimit) != std::future_status::ready) {
      *why = "no outcome in time";
      return false;
    }
    *why = result.get();
    return why->empty();
  }

  // Ends the connection and waits until the network and its ssh are down.
  bool disconnect()
  {
    run([this] { mNetwork->disconnect(); });
    const auto end = Clock::now() + cWaitLimit;
    while (Clock::now() < end) {
      bool down = false;
      run([&] { down = mNetwork->isDisconnected() && !mNetwork->isSSH_TunnelConnected(); });
      if (down) return Environment::get().noneLeft();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

private:
  NetworkOnThread()
  {
    sl::InitializeSerialization();
    mManager = std::make_unique<sl::ConnectionSettingsManager>();
    norvale::testing::Sshd* server = Environment::get().server();
    if (!gNamespaceError.empty()) {
      mTunnelError = gNamespaceError;
    } else if (server) {
      char folder[] = "/tmp/norvale-bench-network-XXXXXX";
      if (::mkdtemp(folder) != nullptr) {
        mFolder = folder;
        const auto pki = nsvc::test::makeTestPki(mFolder, "service", "localhost");
        sl::CACertStore::setServiceRootCAFile(pki.caFile);
        mService = std::make_unique<nsvc::test::ServiceProcess>(
            NORVALE_SERVICE_EXE,
            std::vector<std::string>{"--cert", pki.certificateFile, "--key", pki.privateKeyFile, "--https-port", "443",
                                     "--http-port", "80", "--map-destination",
                                     std::string(sl::SSH_Network::cTunnelDestination) +
                                         "=127.0.0.1:" + std::to_string(server->port())});
        if (mService->port("https") != 443) mTunnelError = "the service did not listen on 443";
      } else {
        mTunnelError = "no temporary folder";
      }
    }
    const std::string key = server ? server->clientPrivateKey() : std::string();
    run([this, key] {
      auto ssh = std::make_unique<sl::SSH_Tunnel>();
      ssh->setPrivateKey(key);
      mNetwork = std::make_unique<sl::SSH_Network>(std::move(ssh), std::make_unique<sl::HTTP_Tunnel>());
      mNetwork->init(*mManager, [](unsigned) {}, [](hx::ErrorID) {});
    });
  }
  ~NetworkOnThread()
  {
    std::promise<void> exited;
    post([this, &exited] { mNetwork->exit([&exited] { exited.set_value(); }); });
    exited.get_future().wait_for(cWaitLimit);
    run([this] { mNetwork.reset(); });
    mOwner.finish();
    mManager.reset();
    sl::ReleaseSerialization();
    mService.reset();
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
  }

  void post(const std::function<void()>& fn) { mOwner.post(fn); }
  void run(const std::function<void()>& fn) { mOwner.run(fn); }

  OwnerThread mOwner{"bench network owner"};
  std::unique_ptr<sl::ConnectionSettingsManager> mManager;
  std::string mTunnelError;
  std::string mFolder;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
  std::unique_ptr<sl::SSH_Network> mNetwork;
};

void measureConnects(benchmark::State& state, unsigned port)
{
  norvale::testing::Sshd* server = serverOrSkip(state);
  if (!server) return;
  NetworkOnThread& network = NetworkOnThread::get();
  for (auto _ : state) {
    std::string why;
    const auto start = Clock::now();
    const bool connected = network.connect(*server, port, &why);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!connected) {
      state.SkipWithError(why.c_str());
      break;
    }
    if (!network.disconnect()) {
      state.SkipWithError("the connection did not end");
      break;
    }
  }
}

void SshNetworkConnectDirect(benchmark::State& state)
{
  norvale::testing::Sshd* server = serverOrSkip(state);
  if (server) measureConnects(state, static_cast<unsigned>(server->port()));
}

void SshNetworkConnectThroughHttpsTunnel(benchmark::State& state)
{
  if (!NetworkOnThread::get().tunnelError().empty()) {
    state.SkipWithError(NetworkOnThread::get().tunnelError().c_str());
    return;
  }
  measureConnects(state, cClosedPort);
}

void DirectSshMasterCommand(benchmark::State& state)
{
  norvale::testing::Sshd* server = serverOrSkip(state);
  if (!server) return;
  for (auto _ : state) {
    DirectMaster direct;
    std::string why;
    const auto start = Clock::now();
    const bool connected = direct.connect(*server, &why);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    direct.end();
    if (!connected) {
      state.SkipWithError(why.c_str());
      break;
    }
    if (!Environment::get().noneLeft()) {
      state.SkipWithError("the connection did not end");
      break;
    }
  }
}

// Each connect costs real SSH handshakes (and through the tunnel a route
// search and HTTPS requests): a few dozen iterations suffice.
BENCHMARK(SshNetworkConnectDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SshNetworkConnectThroughHttpsTunnel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(DirectSshMasterCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
