// downloadArchive of a 200 MB body from the local service (its file server
// on the HTTP listener, reached through its SOCKS5 front as the tunnel's
// port), against curl -o of the same URL through the same front, in the same
// run. Throughput is the bytes per second; peak memory is the high-water
// mark of the resident set while one download runs (this process for
// downloadArchive, the curl child for curl), in MiB; for downloadArchive
// growth_MiB is how far that mark rose above the resident set at the
// download's start, what the download itself held.
#include "support/FakeNetwork.h"
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"
#include "transport/Url.h"
#include "update/private/UpdateBase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

extern char** environ;

namespace {

constexpr std::uint64_t cBodyBytes = 200ull * 1000 * 1000;

std::string scratchFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/update-download-bench-" +
                             std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/files");
  return folder;
}

struct Setup {
  int argc = 1;
  char name[16] = "bench";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  const std::string folder = scratchFolder();
  nsvc::test::ServiceProcess service{NORVALE_SERVICE_EXE, {"--fixture-folder", folder + "/files"}};
  SmartPtr<service::testing::FakeNetwork> network;
  service::ServiceRepository registry;
  service::UpdateBase updater;
  std::string url;
  bool ready = false;

  Setup()
  {
    if (!service.started()) return;
    const std::string set = R"({"cmd":"files.set","path":"/big.bin","generatedBytes":)" + std::to_string(cBodyBytes) + "}";
    if (service.command(set) != R"({"ok":true})") return;
    url = "http://127.0.0.1:" + std::to_string(service.port("http")) + "/big.bin";
    network = new service::testing::FakeNetwork;
    network->setSocks5(sl::Url("127.0.0.1", service.port("socks5")));
    registry.registerType(service::testing::FakeNetwork::cServiceName, SmartPtr<service::Service>(network.get()));
    registry.registerType<service::WebAccessService>();
    updater.set(&registry);
    ready = true;
  }
  ~Setup() { std::filesystem::remove_all(folder); }
};

Setup& setup()
{
  static Setup* instance = new Setup();
  return *instance;
}

// A field of this process's status in KiB ("VmHWM:", "VmRSS:").
long statusKiB(const std::string& field)
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

// The resident set's high-water mark of this process in KiB, after
// resetting it when `reset`.
long highWaterKiB(bool reset)
{
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  return statusKiB("VmHWM:");
}

void BM_DownloadArchive200MB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service did not start");
    return;
  }
  const std::string target = s.folder + "/ours";
  long peak = 0;
  long growth = 0;
  for (auto _ : state) {
    highWaterKiB(true);
    const long start = statusKiB("VmRSS:");
    QEventLoop loop;
    std::string written;
    s.updater.downloadArchive(
        target, s.url,
        [&](const std::string& path) {
          written = path;
          loop.quit();
        },
        [&](hx::ErrorID) { loop.quit(); }, {});
    loop.exec();
    const long high = highWaterKiB(false);
    peak = std::max(peak, high);
    growth = std::max(growth, high - start);
    std::error_code error;
    if (written.empty() || std::filesystem::file_size(written, error) != cBodyBytes)
      state.SkipWithError("download failed");
    std::filesystem::remove(written, error);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["growth_MiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_DownloadArchive200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlOutput200MB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service did not start");
    return;
  }
  const std::string output = s.folder + "/curl.bin";
  const std::string proxy = "127.0.0.1:" + std::to_string(s.service.port("socks5"));
  long peak = 0;
  for (auto _ : state) {
    std::string args[] = {"curl", "-s", "--socks5", proxy, "-o", output, s.url};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 || pid <= 0) {
      state.SkipWithError("curl did not start");
      return;
    }
    // The child's own high-water mark, read while it runs: the one wait4
    // reports starts from this process's, whose memory the spawn shared.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      std::ifstream child("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(child, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stol(line.substr(6)));
      ::usleep(5000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    std::error_code error;
    if (std::filesystem::file_size(output, error) != cBodyBytes) state.SkipWithError("curl wrote too little");
    std::filesystem::remove(output, error);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_CurlOutput200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
