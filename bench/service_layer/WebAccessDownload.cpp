// A download of a 1 MiB document through the web access service (its
// manager, memory cache and proxy factory, the local service's SOCKS5 front
// as the tunnel's port), against a bare QNetworkAccessManager GET of the
// same document through the same front. The difference is what the service
// adds: the factory's query of the connection, the cache's copy of the
// answer and the one-piece hand-over of the bytes.
#include "support/FakeNetwork.h"
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"
#include "transport/Url.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr std::size_t cBodyBytes = 1024 * 1024;

struct Setup {
  int argc = 1;
  char name[16] = "bench";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  nsvc::test::ServiceProcess service{NORVALE_SERVICE_EXE};
  SmartPtr<service::testing::FakeNetwork> network;
  service::ServiceRepository registry;
  SmartPtr<service::WebAccessService> web;
  const QUrl url{"http://127.0.0.1:8080/big"};
  bool ready = false;

  Setup()
  {
    if (!service.started()) return;
    const std::string set =
        R"({"cmd":"web.set","path":"/big","status":200,"body":")" + std::string(cBodyBytes, 'b') + R"("})";
    if (service.command(set) != R"({"ok":true})") return;
    network = new service::testing::FakeNetwork;
    network->setSocks5(sl::Url("127.0.0.1", service.port("socks5")));
    registry.registerType(service::testing::FakeNetwork::cServiceName, SmartPtr<service::Service>(network.get()));
    registry.registerType<service::WebAccessService>();
    web = registry.instance<service::WebAccessService>();
    ready = static_cast<bool>(web);
  }
};

Setup& setup()
{
  static Setup* instance = new Setup();
  return *instance;
}

void BM_WebAccessDownload1MiB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service did not start");
    return;
  }
  for (auto _ : state) {
    QEventLoop loop;
    std::size_t received = 0;
    s.web->download(
        s.url, 0,
        [&](service::WebAccessService::ByteArrayPtr bytes) {
          received = bytes->size();
          loop.quit();
        },
        [&](hx::ErrorID) { loop.quit(); });
    loop.exec();
    if (received != cBodyBytes) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
}
BENCHMARK(BM_WebAccessDownload1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQtGet1MiB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service did not start");
    return;
  }
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", s.service.port("socks5")));
  for (auto _ : state) {
    QEventLoop loop;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(s.url)));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || static_cast<std::size_t>(body.size()) != cBodyBytes)
      state.SkipWithError("GET failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
}
BENCHMARK(BM_BareQtGet1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
