#pragma once
// The HTML window's road to its pages in the tests: the local service
// program serving the fixture pages (tests/fixtures/pages) on its HTTP
// listener, a service registry whose web access service reaches it through
// the service's recording SOCKS5 front, and the application object of the
// program on the offscreen platform, whose main thread runs the queued
// calls inside the Qt event loop.
#include "network/WebAccessService.h"
#include "private/TiremApplication.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "support/ServiceProcess.h"
#include "transport/Url.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/EventLoopWaits.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app_elements::testing {

class PageServiceFixture : public ::testing::Test {
protected:
  static constexpr int cWaitMs = 10000;

  void SetUp() override
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--fixture-folder", NORVALE_HTML_PAGES});
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
    ASSERT_NE(service->port("http"), 0);
    network = new service::testing::FakeNetwork;
    network->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    registry = std::make_unique<service::ServiceRepository>();
    registry->registerType(service::testing::FakeNetwork::cServiceName, SmartPtr<service::Service>(network.get()));
    registry->registerType<service::WebAccessService>();
  }
  void TearDown() override
  {
    registry.reset();
    network.reset();
  }

  static bool spinUntil(const std::function<bool()>& done, int limitMs = cWaitMs)
  {
    return service::testing::spinUntil(done, limitMs);
  }
  static void spinFor(int ms) { service::testing::spinFor(ms); }

  // A fixture page on the service's HTTP listener.
  std::string page(const std::string& name) const
  {
    return "http://127.0.0.1:" + std::to_string(service->port("http")) + "/" + name;
  }
  // How often the web server was asked for the path.
  std::size_t requestsOf(const std::string& path)
  {
    const std::string log = service->command(R"({"cmd":"files.requests"})");
    const std::string needle = "\"target\":\"" + path + "\"";
    std::size_t count = 0;
    for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }
  // Makes the SOCKS5 front refuse a destination ("127.0.0.1:port") with a
  // reply code; true when the service took it.
  bool refuse(const std::string& destination, int code)
  {
    return service->command(R"({"cmd":"socks.refuse","destination":")" + destination + R"(","code":)" +
                            std::to_string(code) + "}") == R"({"ok":true})";
  }

  // An address the SOCKS5 front refuses (connection refused), and the error
  // the web access service itself reports for it; none when the service
  // took no refusal or the download did not end.
  static constexpr const char* cRefusedPage = "http://127.0.0.1:10/splash.html";
  std::optional<hx::ErrorID> refusedPageError()
  {
    if (!refuse("127.0.0.1:10", 5)) return std::nullopt;
    std::optional<hx::ErrorID> error;
    registry->instance<service::WebAccessService>()->download(
        QUrl(QString::fromLatin1(cRefusedPage)), 0, [](service::WebAccessService::ByteArrayPtr) {},
        [&error](hx::ErrorID e) { error = e; });
    spinUntil([&] { return error.has_value(); });
    return error;
  }

  hx::TiremApplication app{"html_control_tests"};
  std::unique_ptr<nsvc::test::ServiceProcess> service;
  SmartPtr<service::testing::FakeNetwork> network;
  std::unique_ptr<service::ServiceRepository> registry;
};

}  // namespace app_elements::testing
