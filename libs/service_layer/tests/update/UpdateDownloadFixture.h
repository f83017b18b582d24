#pragma once
// An updater's base against the local service: the service with a fixture
// folder of files on its HTTP and HTTPS listeners (certificate of a test
// authority that the program's CA setting names), a registry with the web
// access service behind a stand-in server connection whose SOCKS5 address
// is the service's SOCKS5 front, and the updater under test. Results are
// collected per operation and the event loop runs until they come.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "support/ServiceProcess.h"
#include "support/TestPki.h"
#include "TestFolders.h"
#include "transport/CACertStore.h"
#include "transport/Url.h"
#include "update/private/UpdateBase.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/EventLoopWaits.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace service::testing {

// The base with its bookkeeping in view.
class TestUpdater : public UpdateBase {
public:
  using UpdateBase::mFinished;
  using UpdateBase::mRunningReplies;
  using UpdateBase::mStarted;
};

// What one operation handed over.
struct Outcome {
  std::vector<std::string> results;  // paths written, or documents fetched
  std::vector<hx::ErrorID> errors;
  std::vector<std::pair<long long, long long>> progress;
  std::size_t reports() const { return results.size() + errors.size(); }
};

class UpdateDownloadFixture : public ::testing::Test {
protected:
  static constexpr int cWaitMs = 15000;

  void SetUp() override
  {
    const std::string root = norvale::testing::testFolder();
    files = root + "/files";
    target = root + "/target";
    std::filesystem::create_directories(files);
    const nsvc::test::TestPki pki = nsvc::test::makeTestPki(root);
    sl::CACertStore::setServiceRootCAFile(pki.caFile);
    std::vector<std::string> arguments{"--fixture-folder", files, "--cert", pki.certificateFile,
                                       "--key", pki.privateKeyFile};
    for (const std::string& argument : serviceArguments(root)) arguments.push_back(argument);
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE, arguments);
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
    ASSERT_NE(service->port("https"), 0);
    network = new FakeNetwork;
    network->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    registry = std::make_unique<ServiceRepository>();
    registry->registerType(FakeNetwork::cServiceName, SmartPtr<Service>(network.get()));
    registry->registerType<WebAccessService>();
    updater = std::make_unique<TestUpdater>();
    updater->set(registry.get());
  }
  void TearDown() override
  {
    updater.reset();
    registry.reset();
    network.reset();
  }

  // Further arguments of the service, given the test's folder.
  virtual std::vector<std::string> serviceArguments(const std::string&) { return {}; }

  static bool spinUntil(const std::function<bool()>& done, int limitMs = cWaitMs)
  {
    return service::testing::spinUntil(done, limitMs);
  }
  static void spinFor(int ms) { service::testing::spinFor(ms); }

  std::string http(const std::string& path) const
  {
    return "http://127.0.0.1:" + std::to_string(service->port("http")) + path;
  }
  std::string https(const std::string& path) const
  {
    return "https://127.0.0.1:" + std::to_string(service->port("https")) + path;
  }
  void putFile(const std::string& name, const std::string& bytes) const
  {
    const std::filesystem::path path = std::filesystem::path(files) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string readFile(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in a folder.
  static std::vector<std::string> entries(const std::string& folder)
  {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Scripts the answer for a path; true when the service took it.
  bool script(const std::string& fields)
  {
    return service->command(R"({"cmd":"files.set",)" + fields + "}") == R"({"ok":true})";
  }
  // The targets requested so far, with whether they came over HTTPS.
  std::vector<std::pair<std::string, bool>> requests()
  {
    std::vector<std::pair<std::string, bool>> found;
    boost::system::error_code error;
    const boost::json::value answer = boost::json::parse(service->command(R"({"cmd":"files.requests"})"), error);
    if (error || !answer.is_object() || !answer.as_object().contains("requests")) return found;
    for (const boost::json::value& request : answer.at("requests").as_array())
      found.emplace_back(std::string(request.at("target").as_string()), request.at("secure").as_bool());
    return found;
  }

  void startDownload(const std::string& folder, const std::string& location, Outcome& outcome)
  {
    updater->downloadArchive(
        folder, location, [&outcome](const std::string& path) { outcome.results.push_back(path); },
        [&outcome](hx::ErrorID error) { outcome.errors.push_back(error); },
        [&outcome](long long received, long long total) { outcome.progress.emplace_back(received, total); });
  }
  Outcome download(const std::string& location, const std::string& folder = std::string())
  {
    Outcome outcome;
    startDownload(folder.empty() ? target : folder, location, outcome);
    EXPECT_TRUE(spinUntil([&] { return outcome.reports() > 0; })) << location;
    return outcome;
  }
  void startFetch(const std::string& location, Outcome& outcome)
  {
    updater->getUpdateInfoDoc(
        location, [&outcome](const std::string& text) { outcome.results.push_back(text); },
        [&outcome](hx::ErrorID error) { outcome.errors.push_back(error); });
  }
  Outcome fetch(const std::string& location)
  {
    Outcome outcome;
    startFetch(location, outcome);
    EXPECT_TRUE(spinUntil([&] { return outcome.reports() > 0; })) << location;
    return outcome;
  }

  int argc = 1;
  char name[16] = "update-test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  std::string files;
  std::string target;
  std::unique_ptr<nsvc::test::ServiceProcess> service;
  SmartPtr<FakeNetwork> network;
  std::unique_ptr<ServiceRepository> registry;
  std::unique_ptr<TestUpdater> updater;
};

}  // namespace service::testing
