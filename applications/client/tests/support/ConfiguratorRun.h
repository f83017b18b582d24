#pragma once
// The remote-host configurator run as a child program (start_mode_probe)
// in the test's folder as working folder, with the test's NORVALE_ROOT,
// HOME and TMPDIR, its waits shortened, logging at every level to standard
// output; and the settings it wrote, as another process of the remote host
// reads them. Main thread of the test.
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/product/ProductRole.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/TiremEnums.h"
#include "support/MainThreadQueue.h"
#include "TestFolders.h"
// Brings the service program's child-process class (nsvc::test::ChildProcess).
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace client::testing {

class ConfiguratorRun {
public:
  // The waits of a run unless the test says otherwise.
  static constexpr const char* cShortWaits = "online=1500,search=4000,computer=4000,echo=2000";

  void enter()
  {
    ASSERT_NE(::getcwd(mBefore, sizeof mBefore), nullptr);
    ASSERT_EQ(::chdir(norvale::testing::testFolder().c_str()), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("START_MODE_PROBE_WAITS", cShortWaits, 1);
  }
  void leave()
  {
    unsetenv("START_MODE_PROBE_WAITS");
    ASSERT_EQ(::chdir(mBefore), 0);
  }
  // Runs the mode with the options to its end: its exit code and all it wrote.
  static int run(const std::vector<std::string>& options, std::string* output,
                 std::chrono::milliseconds limit = nsvc::test::ChildProcess::cDefaultWait)
  {
    std::vector<std::string> words{START_MODE_PROBE_EXE, "--StartMode", "AsRemoteHostConfigurator",
                                   "--enableLog", "4", "32"};
    words.insert(words.end(), options.begin(), options.end());
    nsvc::test::ChildProcess probe(words);
    const int status = probe.wait(limit);
    *output = probe.text(nsvc::test::ChildProcess::Output) + probe.text(nsvc::test::ChildProcess::Errors);
    return nsvc::test::ChildProcess::exitCode(status);
  }
  // None of the secrets in the output, nor in any file under the test's
  // folder (logs, crash reports, settings).
  static void expectNoSecret(const std::string& output, const std::vector<std::string>& secrets)
  {
    for (const std::string& secret : secrets) EXPECT_EQ(output.find(secret), std::string::npos) << secret << "\n" << output;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(norvale::testing::testFolder())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const std::string& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << entry.path();
    }
  }

private:
  char mBefore[4096] = {};
};

// The settings as the remote host's next process reads them from the files.
class StoredRemoteHostSettings {
public:
  StoredRemoteHostSettings()
  {
    QCoreApplication::setOrganizationName("norvale Software (tirem)");
    QCoreApplication::setApplicationName("norvale client");
    facade.reset(application::service::DO_Repository::createIsolated_Repository(&services));
    application::service::LocalDO_Repository& local = *facade->localRepo();
    local.creator().registerType<application::dm::ProductRole>();
    local.creator().registerType<application::dm::Configuration_w_Qt>();
    local.add(SmartPtr<application::dm::DomainObject>(
        facade
            ->createLocalSingleton<application::dm::ProductRole>(tirem::remoteHostSetup,
                                                                  norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE)
            .get()));
    config = facade->createLocalSingleton<application::dm::Configuration_w_Qt>(
        &commandLine, application::dm::UserStorage::create(application::dm::STORAGE_IN_REGISTRY),
        application::dm::GlobalStorage::create(application::dm::STORAGE_IN_REGISTRY));
    local.add(SmartPtr<application::dm::DomainObject>(config.get()));
    main.drain();
  }
  ~StoredRemoteHostSettings()
  {
    if (config) config->onShutdownBegin();
    config.reset();
    facade.reset();
    main.drain();
  }

  application::testing::MainThreadQueue main;
  ::service::ServiceRepository services;
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<application::service::DO_Repository> facade;
  SmartPtr<application::dm::Configuration_w_Qt> config;
};

}  // namespace client::testing
