// The remote host's unattended update end to end: the periodic updater
// reads the update description behind "UpdateAdress" from the local
// service, the update service downloads the signed setup archive, checks
// its signature with the test's trusted key and unpacks it, and the
// remote host's installer runs its entry script (which records its
// argument words) with " /S" because the computer record allows automatic
// updates. A tampered archive fails the search, and nothing runs.
#include "update/UpdatePackageFixture.h"
#include "process/ExecuteServiceImpl.h"
#include "update/UpdateServiceImpl.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "TestFolders.h"
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using application::dm::Computer;
using application::dm::PeriodicUpdater;
using application::dm::PeriodicUpdaterForRemoteHost;
using namespace application::testing;

class ProductUpdateEndToEnd : public ::service::testing::UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<::service::UpdateServiceImpl>();
    registry->registerType<::service::ExecuteServiceImpl>();
    process = std::make_unique<UserProcess>(shared, "home-a");
    for (const char* name : {::service::UpdateService::cServiceName, ::service::ExecuteService::cServiceName})
      process->services.registerType(name, registry->instance(name));
    application::service::LocalDO_Repository& local = *process->facade->localRepo();
    local.creator().registerType<PeriodicUpdater>();
    local.creator().registerType<PeriodicUpdaterForRemoteHost>();
    local.creator().registerType<application::dm::InstallRemoteHostService>();
    words = norvale::testing::testFolder() + "/setup-words";
    record->setIdentity("Computer~pc1");
    record->updateBehaviour(Computer::UpdateAutomatically);
    process->computer->pc = record;
    // The ticks stay quiet; the test searches itself.
    process->config->setNextUpdateCheck(3600);
  }
  void TearDown() override
  {
    for (application::dm::DomainObject* object : {static_cast<application::dm::DomainObject*>(installer.get()),
                                                  static_cast<application::dm::DomainObject*>(updater.get()),
                                                  static_cast<application::dm::DomainObject*>(record.get())})
      if (object) object->onShutdownBegin();
    main.drain();
    installer.reset();
    updater.reset();
    process.reset();
    main.drain();
    UpdatePackageFixture::TearDown();
  }
  // The description of the one remote-host setup, behind "UpdateAdress".
  void describeSetup()
  {
    const std::string description =
        describe("<package name=\"rh\" os=\"osLinux\" role=\"remoteHostSetup\" startParams=\"--rh\" version=\"15\">"
                 "<item local=\"$(localrepository)rh/$(version)/run.sh\" remote=\"" +
                     https("/rh.zip") + "\"/></package>",
                 "update/description.xml");
    process->config->setGlobalUpdateAdress(application::dm::Url(sl::Url(description)));
    // The packages' scripts carry their version on this line.
    std::string entry = recordingScriptText(words);
    entry.insert(entry.find('\n') + 1, "#version=15.0.0.7\n");
    ::service::testing::makeZip(files + "/rh.zip", {{"run.sh", entry, false, true}},
            "15.0.0.7");
  }
  void startInstaller()
  {
    updater = process->facade->instanceOfPeriodicUpdater(
        {tirem::VersionInfo("*"), tirem::VersionInfo("*")}, tirem::remoteHostSetup);
    ASSERT_TRUE(updater);
    installer = process->facade->createLocalSingleton<PeriodicUpdaterForRemoteHost>(updater);
    main.drain();
  }
  // Both queues run until `done`.
  bool until(const std::function<bool()>& done)
  {
    return spinUntil([&] {
      main.drain();
      return done();
    });
  }
  MainThreadQueue main;
  InstalledUpdaterFactory factory;
  SharedStore shared;
  std::unique_ptr<UserProcess> process;
  SmartPtr<Computer> record{new Computer()};
  SmartPtr<PeriodicUpdater> updater;
  SmartPtr<PeriodicUpdaterForRemoteHost> installer;
  std::string words;
};

TEST_F(ProductUpdateEndToEnd, ASignedSetupIsDownloadedAndRunSilently)
{
  describeSetup();
  startInstaller();
  std::vector<hx::ErrorID> searched;
  updater->searchNow([&](hx::ErrorID error) { searched.push_back(error); });
  ASSERT_TRUE(until([&] { return !searched.empty(); }));
  EXPECT_EQ(searched, std::vector<hx::ErrorID>{hx::NoError});
  ASSERT_EQ(updater->getUpdates().size(), 1u);
  EXPECT_EQ(updater->getUpdates()[0].mPath, repository + "rh/15.0.0.7/run.sh");
  EXPECT_TRUE(requested("/update/description.xml"));
  EXPECT_TRUE(requested("/rh.zip"));
  ASSERT_TRUE(until([&] { return fs::exists(words); })) << "the setup ran";
  // The execute service puts the version of the setup's folder first.
  EXPECT_EQ(recordedWords(words), (std::vector<std::string>{"15.0.0.7", "--rh", "/S"}));
  EXPECT_EQ(record->currentAvailableVersion(), "15.0.0.7");
}

TEST_F(ProductUpdateEndToEnd, ATamperedSetupFailsTheSearchAndNothingRuns)
{
  describeSetup();
  ASSERT_TRUE(script(R"("path":"/rh.zip","signature":"wrong")"));
  startInstaller();
  std::vector<hx::ErrorID> searched;
  updater->searchNow([&](hx::ErrorID error) { searched.push_back(error); });
  ASSERT_TRUE(until([&] { return !searched.empty(); }));
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_NE(searched[0], hx::NoError);
  EXPECT_TRUE(requested("/rh.zip"));
  EXPECT_FALSE(updater->hasUpdates());
  spinFor(300);
  main.drain();
  EXPECT_FALSE(fs::exists(words));
  EXPECT_FALSE(fs::exists(repository + "rh/15.0.0.7/run.sh"));
  EXPECT_FALSE(installer->isInstalling());
}

TEST_F(ProductUpdateEndToEnd, ACancelledInstallationAnswersOnceAndRunsNothing)
{
  describeSetup();
  ASSERT_TRUE(script(R"("path":"/rh.zip","bytesPerSecond":100)"));
  std::vector<std::string> answers;
  const SmartPtr<application::dm::InstallRemoteHostService> installation =
      process->facade->createLocalSingleton<application::dm::InstallRemoteHostService>(
          application::dm::InstallRemoteHostService::Progress(), std::string("/CompanyAccountId=Facme /InSessionInstall "));
  ASSERT_TRUE(installation);
  installation->start([&](const std::string& text) { answers.push_back(text); },
                      [&](hx::ErrorID error) { answers.push_back("result " + std::to_string(error)); });
  ASSERT_TRUE(until([&] { return requested("/rh.zip"); }));
  installation->cancelDownload();
  EXPECT_EQ(answers, std::vector<std::string>{"result " + std::to_string(hx::sl_ConnectionRefused)});
  // The update service ends the download as cancelled; nothing follows.
  spinFor(1500);
  main.drain();
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(process->log.events, std::vector<std::string>{"36 "});
  EXPECT_FALSE(fs::exists(words));
  installation->onShutdownBegin();
}

}  // namespace
