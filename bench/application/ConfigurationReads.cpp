// What a read of the configuration costs, so that the tray and the views
// know whether to keep a value themselves: a getter that first takes in
// other processes' changes (getAllowRemoteAccess syncs every store), a plain
// getter of the per-user store (getUserAlias), and a bare QSettings::value of
// the same key on the same file, in the same run. The stores live in a
// temporary folder of the run.
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/product/ProductRole.h"
#include "io/SettingsPersister.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ScratchFolders.h"
#include "threading/ThreadObj.h"

#include <QSettings>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

namespace dm = application::dm;

// One configuration of the remote host over stores of its own.
class World {
public:
  World() : mThread("main", false, true)
  {
    mThread.AssignCurrentForeignThread();
    application::testing::useScratchFolders("tirem_bench");
    mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
    mFacade->localRepo()->creator().registerType<dm::ProductRole>();
    mFacade->localRepo()->creator().registerType<dm::Configuration_w_Qt>();
    const SmartPtr<dm::ProductRole> role = mFacade->createLocalSingleton<dm::ProductRole>(tirem::remoteHost);
    mFacade->localRepo()->add(SmartPtr<dm::DomainObject>(role.get()));
    config = mFacade->createLocalSingleton<dm::Configuration_w_Qt>(
        &mCommandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    config->setUserAlias("Ada Lovelace");
    config->setAllowRemoteAccess(false);
    config->sync();
  }
  ~World()
  {
    config->onShutdownBegin();
    config.reset();
    mFacade.reset();
    while (SmartPtr<hx::delegate::Foo_w_ArgsBase> call = mThread.popNextFunc()) mThread.exec(call);
    mThread.EndForAssignedThread();
  }

  SmartPtr<dm::Configuration_w_Qt> config;

private:
  hx::threading::ThreadObj mThread;
  ::service::ServiceRepository mServices;
  std::unique_ptr<application::service::DO_Repository> mFacade;
  hx::commandLineInterface mCommandLine{std::vector<std::string>{"bench"}};
};

World& world()
{
  static World instance;
  return instance;
}

void BM_SyncingGetter(benchmark::State& state)
{
  dm::Configuration_w_Qt& config = *world().config;
  for (auto _ : state) benchmark::DoNotOptimize(config.getAllowRemoteAccess());
}

void BM_PlainGetter(benchmark::State& state)
{
  dm::Configuration_w_Qt& config = *world().config;
  for (auto _ : state) benchmark::DoNotOptimize(config.getUserAlias());
}

void BM_BareQSettingsValue(benchmark::State& state)
{
  world();
  QSettings store(QString::fromStdString(SettingsPersister::userSettingsInRegistryFile()), QSettings::IniFormat);
  const QString key = QStringLiteral("UserAlias");
  for (auto _ : state) benchmark::DoNotOptimize(store.value(key));
}

}  // namespace

BENCHMARK(BM_SyncingGetter);
BENCHMARK(BM_PlainGetter);
BENCHMARK(BM_BareQSettingsValue);
