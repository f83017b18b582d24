// An HTTPRequest GET of 16 MiB through a SOCKS5 port (Debian's microsocks)
// from the local service's web listener, against a bare libcurl transfer of
// the same document through the same port into memory. The difference is
// what the request adds: the download buffer, the one-piece hand-over and
// the progress and stall watch.
#include "support/MicroSocks.h"
#include "support/ServiceProcess.h"
#include "transport/CurlWrapper.h"
#include "transport/HTTPRequest.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr std::size_t cBodyBytes = 16 * 1024 * 1024;

struct Setup {
  nsvc::test::ServiceProcess service{NORVALE_SERVICE_EXE};
  sl::testing::MicroSocks socks;
  std::string url;
  bool ready = false;

  Setup()
  {
    curl_global_init(CURL_GLOBAL_ALL);
    sl::CurlInterface::pushCreateCurlWrapperMethod(sl::CurlInterface::ALL_CURL_TYPES, &sl::createCurlWrapper);
    if (!service.started() || !socks.ready()) return;
    const std::string set = R"({"cmd":"web.set","path":"/big","status":200,"body":")" + std::string(cBodyBytes, 'b') +
                            R"("})";
    ready = service.command(set) == R"({"ok":true})";
    url = "http://127.0.0.1:" + std::to_string(service.port("web")) + "/big";
  }
};

Setup& setup()
{
  static Setup* instance = new Setup();
  return *instance;
}

std::size_t countBytes(const char*, std::size_t size, std::size_t count, void* user)
{
  *static_cast<std::size_t*>(user) += size * count;
  return size * count;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
{
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_HTTPRequestGet16MiB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service or microsocks did not start");
    return;
  }
  sl::HTTPRequest request("bench", sl::CurlInterface::CURL_HTTP_REQUEST, sl::Url("127.0.0.1", s.socks.port()));
  request.setURL(s.url);
  std::size_t received = 0;
  request.setWriteCallback(&countBytes);
  request.setWriteUser(&received);
  for (auto _ : state) {
    received = 0;
    if (request.doRequest() != hx::NoError || received != cBodyBytes) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
}
BENCHMARK(BM_HTTPRequestGet16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurlGet16MiB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service or microsocks did not start");
    return;
  }
  const std::string proxy = "127.0.0.1:" + std::to_string(s.socks.port());
  std::string body;
  for (auto _ : state) {
    body.clear();
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != cBodyBytes) state.SkipWithError("transfer failed");
    curl_easy_cleanup(curl);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
}
BENCHMARK(BM_BareCurlGet16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
