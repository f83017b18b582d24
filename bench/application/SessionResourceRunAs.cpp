// "runAs" of /bin/true on a log-on session resource: from a foreign copy in
// another home through the local service program to its answer (the pid),
// against the same start through the execute service in the owner's own
// process, in the same run. The visitor home is the controller of an open
// session that shows the owner's user, so its calls are served.
#include "AwaitedAnswer.h"
#include "BenchHomes.h"
#include "LocalServiceRun.h"
#include "computer/support/SessionDoubles.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "ftp/SFTP_ServerService.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteServiceImpl.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using bench_support::service;
namespace dm = application::dm;

class Os : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "bench"; }
};

struct Home {
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcService> rpc;
  std::unique_ptr<application::service::DO_Repository> facade;
};

class Homes : public hx::delegate::CallBack {
public:
  explicit Homes(unsigned short rpcPort) : mThread("bench homes", false, true)
  {
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      make(mOwner, rpcPort);
      make(mVisitor, rpcPort);
      mOwner.registry->registerType<service::ExecuteServiceImpl>();
      mNetwork->setConnected(true);
    });
    if (!bench_support::waitUntilConnected(
            mThread, [&] { return mOwner.rpc->isConnected() && mVisitor.rpc->isConnected(); }))
      return;
    start();
    run([&] {
      entitleVisitor();
      mResource = mOwner.facade->createDistributed<dm::WindowsSessionResourceImpl>();
      mVisitor.facade->distributedDO_Repo()->find(
          mResource->getAddr(),
          [this](const SmartPtr<dm::DomainObject>& found) {
            mCopy = SmartPtr<dm::WindowsSessionResourceImpl>(dynamic_cast<dm::WindowsSessionResourceImpl*>(found.get()));
            finish();
          },
          [this](hx::ErrorID) { finish(); });
      mExecute = mOwner.registry->instance<service::ExecuteService>();
    });
    wait();
    mReady = static_cast<bool>(mCopy) && static_cast<bool>(mExecute);
  }
  ~Homes()
  {
    run([&] {
      mResource.reset();
      mCopy.reset();
      mExecute.reset();
      mComputer.reset();
      for (Home* home : {&mOwner, &mVisitor}) {
        home->facade.reset();
        home->rpc.reset();
        home->registry.reset();
      }
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool ready() const { return mReady; }

  // One call from the copy until its answer; false when it failed.
  bool runAsFromCopy()
  {
    start();
    bool ok = false;
    run([&] {
      dm::ExecutableOptions options;
      options.executable = "/bin/true";
      mCopy->invoke(dm::WindowsSessionResource::cRunAs, &dm::WindowsSessionResource::runAs, options,
                    service::ExecuteService::cNoTimeOut, boost::function<void(const long&)>([this](const long& pid) {
                      mOk = pid > 0;
                      finish();
                    }),
                    boost::function<void(hx::ErrorID)>([this](hx::ErrorID) {
                      mOk = false;
                      finish();
                    }));
    });
    wait();
    run([&] { ok = mOk; });
    return ok;
  }
  // The same start through the owner's execute service.
  bool runAsDirect()
  {
    start();
    bool ok = false;
    run([&] {
      mExecute->runAs("/bin/true", "", "", service::SystemAccount(), hx::threading::CurrentSessionId,
                      hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault,
                      [this](hx::ErrorID error, long pid) {
                        mDirectOk = error == hx::NoError && pid > 0;
                        finish();
                      },
                      service::ExecuteService::cNoTimeOut);
    });
    wait();
    ok = mDirectOk;
    return ok;
  }

private:
  void make(Home& home, unsigned short rpcPort)
  {
    home.registry = bench_support::makeHomeRegistry<Os>(mNetwork, rpcPort);
    home.rpc = home.registry->instance<service::RpcService>();
    home.facade.reset(application::service::DO_Repository::createConnected_Repository(home.registry.get()));
    home.facade->distributedDO_Repo()->creator().registerType<dm::WindowsSessionResourceImpl>();
  }
  void entitleVisitor()
  {
    mOwner.facade->localRepo()->creator().registerType<application::testing::FakeLocalComputer>();
    mComputer = SmartPtr<application::testing::FakeLocalComputer>(
        dynamic_cast<application::testing::FakeLocalComputer*>(mOwner.facade->instance<dm::LocalComputer>().get()));
    if (mComputer)
      application::testing::attendSession(*mComputer, mVisitor.rpc->home() + "/Session~1",
                                          mOwner.rpc->home() + "/LoggedOnUser~1",
                                          mVisitor.rpc->home() + "/Supporter~2");
  }
  void run(const std::function<void()>& fn) { bench_support::runOn(mThread, fn); }
  void start() { mAnswer.start(); }
  void finish() { mAnswer.finish(); }
  void wait() { mAnswer.wait(); }

  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  Home mOwner, mVisitor;
  SmartPtr<dm::WindowsSessionResourceImpl> mResource, mCopy;
  SmartPtr<service::ExecuteService> mExecute;
  SmartPtr<application::testing::FakeLocalComputer> mComputer;
  bool mOk = false;
  std::atomic<bool> mDirectOk{false};
  bool mReady = false;
  bench_support::AwaitedAnswer mAnswer;
};

Homes& homes()
{
  static Homes made(service().rpcPort());
  return made;
}

void BM_RunAsFromCopyThroughService(benchmark::State& state)
{
  if (!homes().ready()) return state.SkipWithError("the local service cannot be reached");
  for (auto _ : state)
    if (!homes().runAsFromCopy()) return state.SkipWithError("the start was not answered with a pid");
  state.SetItemsProcessed(state.iterations());
}

void BM_RunAsInOwnersExecuteService(benchmark::State& state)
{
  if (!homes().ready()) return state.SkipWithError("the local service cannot be reached");
  for (auto _ : state)
    if (!homes().runAsDirect()) return state.SkipWithError("the start was not answered with a pid");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RunAsFromCopyThroughService)->UseRealTime();
BENCHMARK(BM_RunAsInOwnersExecuteService)->UseRealTime();

}  // namespace
