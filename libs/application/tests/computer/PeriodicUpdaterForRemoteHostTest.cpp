// The remote host's unattended installer over the periodic updater (its
// search answered by the scripted update service) and a computer record
// the local computer double hands out: which privilege qualifies, the
// available version written with behaviour 1, the installation with
// behaviour 0 at the record's next change, one installation while the
// started setup runs (a real process), and a failed start that is logged
// and tried again.
#include "LogCapture.h"
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "log/FullLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using application::dm::Computer;
using application::dm::PeriodicUpdater;
using application::dm::PeriodicUpdaterForRemoteHost;
using namespace application::testing;

const PeriodicUpdater::Versions cRemoteHostRange{tirem::VersionInfo("15.100000.100000.100000"), tirem::VersionInfo("15.0.0.1")};

class PeriodicUpdaterForRemoteHostTest : public ::testing::Test {
protected:
  PeriodicUpdaterForRemoteHostTest()
  {
    world.a.facade->localRepo()->creator().registerType<PeriodicUpdaterForRemoteHost>();
    record->setIdentity("Computer~pc1");
    updater = world.a.facade->instanceOfPeriodicUpdater(cRemoteHostRange, tirem::remoteHostSetup);
    installer = world.a.facade->createLocalSingleton<PeriodicUpdaterForRemoteHost>(updater);
    world.main.drain();
  }
  ~PeriodicUpdaterForRemoteHostTest() override
  {
    installer->onShutdownBegin();
    updater->onShutdownBegin();
    record->onShutdownBegin();
    world.main.drain();
  }
  // The local computer learns its record.
  void recordKnown()
  {
    world.a.computer->pc = record;
    world.a.computer->notifyChange();
    world.main.drain();
  }
  // The updater's search reports these setups.
  void found(const std::vector<::service::IUpdateComponent::EntryPoint>& entries)
  {
    updater->searchNow({});
    world.updates->answerLast(hx::NoError, entries);
    world.main.drain();
  }
  std::size_t installs() const { return world.execute->count(); }

  UpdaterWorld world;
  SmartPtr<Computer> record{new Computer()};
  SmartPtr<PeriodicUpdater> updater;
  SmartPtr<PeriodicUpdaterForRemoteHost> installer;
};

TEST(PeriodicUpdaterForRemoteHostPrivilege, OnlyTheServicesInteractiveProcessQualifies)
{
  for (int privilege = -1; privilege <= 6; ++privilege)
    EXPECT_EQ(PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(static_cast<norvale::PrivilegeOfProcess>(privilege)),
              privilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE)
        << privilege;
}

TEST_F(PeriodicUpdaterForRemoteHostTest, BehaviourOneWritesTheAvailableVersionOnly)
{
  found({entryPoint("/r/rh/setup.sh", "15.2.0.3"), entryPoint("/r/rh/other.sh", "15.3.0.0")});
  EXPECT_TRUE(record->currentAvailableVersion().empty()) << "no record known yet";
  recordKnown();
  EXPECT_EQ(record->updateBehaviour(), Computer::NoAutomaticUpdate);
  EXPECT_EQ(record->currentAvailableVersion(), "15.2.0.3");
  found({entryPoint("/r/rh/any.sh", "*")});
  EXPECT_EQ(record->currentAvailableVersion(), "*");
  found({});
  EXPECT_EQ(record->currentAvailableVersion(), "*") << "nothing found leaves it";
  EXPECT_EQ(installs(), 0u);
}

TEST_F(PeriodicUpdaterForRemoteHostTest, BehaviourZeroInstallsOnceWhileTheSetupRuns)
{
  recordKnown();
  found({entryPoint("/r/rh/setup.sh", "15.2.0.3", "--rh")});
  EXPECT_EQ(installs(), 0u);
  record->updateBehaviour(Computer::UpdateAutomatically);
  world.main.drain();
  ASSERT_EQ(installs(), 1u);
  const RecordingExecute::Start start = world.execute->starts()[0];
  EXPECT_EQ(start.how, "runAsAdminIfPossible");
  EXPECT_EQ(start.path, "/r/rh/setup.sh");
  EXPECT_EQ(start.arguments, "--rh /S");
  EXPECT_TRUE(installer->isInstalling());

  // The setup process: a child that runs until the test ends it.
  const pid_t setup = ::fork();
  ASSERT_GE(setup, 0);
  if (setup == 0) {
    ::pause();
    ::_exit(0);
  }
  start.result(hx::NoError, setup);
  world.main.drain();
  for (int change = 0; change < 2; ++change) {
    record->currentAvailableVersion("x" + std::to_string(change));
    world.main.drain();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  world.main.drain();
  EXPECT_EQ(installs(), 1u) << "the setup still runs";
  EXPECT_TRUE(installer->isInstalling());

  ::kill(setup, SIGTERM);
  ::waitpid(setup, nullptr, 0);
  for (int i = 0; i < 200 && installer->isInstalling(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    world.main.drain();
  }
  EXPECT_FALSE(installer->isInstalling());
  record->currentAvailableVersion("y");
  world.main.drain();
  EXPECT_EQ(installs(), 2u) << "a later change may start it again";
}

TEST_F(PeriodicUpdaterForRemoteHostTest, AFailedStartIsLoggedAndTriedAgain)
{
  recordKnown();
  record->updateBehaviour(Computer::UpdateAutomatically);
  world.main.drain();
  EXPECT_EQ(installs(), 0u) << "nothing found yet";
  found({entryPoint("/r/rh/setup.sh", "15.2.0.3")});
  ASSERT_EQ(installs(), 1u);
  {
    norvale::testing::LogCapture log;
    world.execute->starts()[0].result(hx::hx_CouldNotExecuteProcess, -1);
    world.main.drain();
    const auto lines = log.linesWith("[UPDATE]Update could not be installed, due to hx_CouldNotExecuteProcess");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, hx::LogError);
  }
  EXPECT_FALSE(installer->isInstalling());
  record->currentAvailableVersion("again");
  world.main.drain();
  EXPECT_EQ(installs(), 2u);
}

}  // namespace
