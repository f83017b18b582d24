#pragma once
// The web access service against the local service program: a Qt
// application object on the test's thread, a registry with the web access
// service and a stand-in server connection whose SOCKS5 address is the
// local service's recording SOCKS5 front (which leads 127.0.0.1:8080 to the
// service's web documents), and downloads run to their end in the event
// loop.
#include "FakeNetwork.h"
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"
#include "support/WebDocumentsControl.h"
#include "transport/Url.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "EventLoopWaits.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace service::testing {

// What one download handed over: bytes, an error, and how often each came.
struct DownloadResult {
  std::optional<std::string> bytes;
  std::optional<hx::ErrorID> error;
  int dataCalls = 0;
  int errorCalls = 0;
  bool done() const { return dataCalls + errorCalls > 0; }
};

class WebAccessFixture : public ::testing::Test {
protected:
  static constexpr int cWaitMs = 10000;

  void SetUp() override
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
    network = new FakeNetwork;
    network->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    registry = std::make_unique<ServiceRepository>();
    registry->registerType(FakeNetwork::cServiceName, SmartPtr<Service>(network.get()));
    registry->registerType<WebAccessService>();
    web = registry->instance<WebAccessService>();
    ASSERT_TRUE(web);
  }
  void TearDown() override
  {
    web.reset();
    registry.reset();
    network.reset();
  }

  // Runs the event loop until `done` holds or the wait ends.
  static bool spinUntil(const std::function<bool()>& done, int limitMs = cWaitMs)
  {
    return service::testing::spinUntil(done, limitMs);
  }
  static void spinFor(int ms) { service::testing::spinFor(ms); }

  // Starts a download whose callbacks fill `result`.
  void start(const QUrl& url, unsigned long maxAgeSeconds, DownloadResult& result)
  {
    web->download(
        url, maxAgeSeconds,
        [&result](WebAccessService::ByteArrayPtr bytes) {
          ++result.dataCalls;
          result.bytes = bytes->toStdString();
        },
        [&result](hx::ErrorID error) {
          ++result.errorCalls;
          result.error = error;
        });
  }
  // A download run to its end.
  DownloadResult download(const QUrl& url, unsigned long maxAgeSeconds = 0)
  {
    DownloadResult result;
    start(url, maxAgeSeconds, result);
    EXPECT_TRUE(spinUntil([&] { return result.done(); })) << url.toString().toStdString();
    return result;
  }
  // The web documents as seen through the tunnel.
  static QUrl tunnelUrl(const std::string& path) { return QUrl(QString::fromStdString("http://127.0.0.1:8080" + path)); }

  // Scripts an answer of the web documents; true when the service took it.
  bool script(const std::string& fields)
  {
    return service->command(R"({"cmd":"web.set",)" + fields + "}") == R"({"ok":true})";
  }
  std::size_t fetches(const std::string& path) { return documentFetches(*service, path); }
  std::string socksSessions() { return service->command(R"({"cmd":"socks.sessions"})"); }

  int argc = 1;
  char name[16] = "web-access-test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  std::unique_ptr<nsvc::test::ServiceProcess> service;
  SmartPtr<FakeNetwork> network;
  std::unique_ptr<ServiceRepository> registry;
  SmartPtr<WebAccessService> web;
};

}  // namespace service::testing
