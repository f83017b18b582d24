// A whole detection of a route whose direct HTTPS works, against one bare
// libcurl request of the same "detect.cgi" page, in the same run, both
// towards the local service on 127.0.0.1:443 with a throw-away authority in
// the CA bundle. The detection's probes go to the fixed port 443, so the
// program moves into a network namespace of its own first (root only;
// otherwise both benchmarks are skipped).
#include "transport/CACertStore.h"
#include "transport/Route.h"
#include "transport/detection/CurlInit.h"
#include "transport/detection/DetectInternetSettings.h"

#include "OwnNetworkNamespace.h"
#include "support/ServiceProcess.h"
#include "support/TestPki.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const std::string gNamespaceError = benchnetns::enterOwnNetworkNamespace();

// The service and the bundle of the whole run.
class Environment {
public:
  static Environment& get()
  {
    static Environment environment;
    return environment;
  }
  const std::string& error() const { return mError; }
  const std::string& bundle() const { return mBundle; }

private:
  Environment()
  {
    if (!gNamespaceError.empty()) {
      mError = gNamespaceError;
      return;
    }
    char folder[] = "/tmp/norvale-bench-detect-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      mError = "no temporary folder";
      return;
    }
    mFolder = folder;
    const auto pki = nsvc::test::makeTestPki(mFolder);
    mService = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--cert", pki.certificateFile, "--key", pki.privateKeyFile,
                                                      "--https-port", "443", "--http-port", "80"});
    if (mService->port("https") != 443) {
      mError = "the service did not listen on 443";
      return;
    }
    sl::curlInit();
    sl::CACertStore::setServiceRootCAFile(pki.caFile);
    if (!sl::CACertStore::getCAFileName(mBundle)) mError = "no CA bundle";
  }
  ~Environment()
  {
    mService.reset();
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
    if (!mFolder.empty()) std::system(("rm -rf '" + mFolder + "'").c_str());
  }

  std::string mError;
  std::string mFolder;
  std::string mBundle;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body)
{
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void DetectWholeRouteDirectHttps(benchmark::State& state)
{
  Environment& environment = Environment::get();
  if (!environment.error().empty()) {
    state.SkipWithError(environment.error().c_str());
    return;
  }
  sl::Route route;
  route.mUrl.set("https://127.0.0.1:4443");
  route.mMode = sl::ALL_CONNECTION_MODI;
  route.mProxy.mBehaviour = sl::UNKNOWN_PROPERTIES;
  for (auto _ : state) {
    // One detection per job, as the connection settings manager makes it.
    const auto detection = sl::DetectionInterface::createDetection();
    const sl::Route found = detection->detect(route);
    if (found.mLastError != hx::NoError || found.mMode != sl::DIRECT_SSL) {
      state.SkipWithError("the detection did not find direct HTTPS");
      return;
    }
  }
}

void BareCurlDetectCgi(benchmark::State& state)
{
  Environment& environment = Environment::get();
  if (!environment.error().empty()) {
    state.SkipWithError(environment.error().c_str());
    return;
  }
  for (auto _ : state) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, "https://127.0.0.1:443/detect.cgi");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CAINFO, environment.bundle().c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || status != 200 || body.find("OK") == std::string::npos) {
      state.SkipWithError("the bare request failed");
      return;
    }
  }
}

}  // namespace

BENCHMARK(DetectWholeRouteDirectHttps)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCurlDetectCgi)->Unit(benchmark::kMillisecond);
