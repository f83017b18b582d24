// Distributed objects through the local service program, two homes (each
// its own registry, RPC service and direct endpoint) on one thread with a
// queue:
// - from a property change of the owner's object until the visitor's
//   foreign copy notifies with the new state, against a raw "kvs::combine"
//   of the owner's key/value service until the visitor's own subscription
//   delivers it, through the same endpoints in the same run;
// - one foreign find made by a home that publishes 1, 10 and 100 objects:
//   the find makes every published object write its entry again; the time
//   until the store has answered all of those writes, and the store calls
//   sent per find ("store_calls").
#include "AwaitedAnswer.h"
#include "BenchHomes.h"
#include "LocalServiceRun.h"
#include "delegate/FunctorBox.h"
#include "domainmodel/DistributedDO.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "presentation/Message.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_support::service;

class Os : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "bench"; }
  long currentProcessId() override { return 3; }
};

class Meter : public application::dm::DistributedDO {
public:
  static constexpr const char* cTypeName = "BenchMeter";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void serialize(sl::Message& message) const override { message.WriteString(value); }
  void deserialize(sl::Message& message) override { message.ReadString(value); }
  void setValue(const std::string& text)
  {
    value = text;
    notifyChange();
  }
  std::string value;
};

struct Home {
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcService> rpc;
  SmartPtr<service::KeyValueService> kvs;
  std::unique_ptr<application::service::DistributedDO_Repository> repository;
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
      make(mPublisher, rpcPort);
      mNetwork->setConnected(true);
    });
    if (!bench_support::waitUntilConnected(mThread, [&] {
          return mOwner.rpc->isConnected() && mVisitor.rpc->isConnected() && mPublisher.rpc->isConnected();
        }))
      return;
    start();
    run([&] {
      mMeter = mOwner.repository->create<Meter>();
      mRawKey = mOwner.kvs->home() + "/raw";
      mOwner.kvs->combine(
          mRawKey, {{"v", "0"}}, [this] { finish(); }, [this](hx::ErrorID) { finish(); });
    });
    wait();
    start();
    run([&] {
      mVisitor.repository->find(
          mMeter->getAddr(),
          [this](const SmartPtr<application::dm::DomainObject>& found) {
            mCopy = SmartPtr<Meter>(dynamic_cast<Meter*>(found.get()));
            if (mCopy) mCopy->changeSignal().connect(this, &Homes::onCopyChange, hx::threading::currentThreadInfo());
            finish();
          },
          [this](hx::ErrorID) { finish(); });
      mVisitor.kvs->subscribe(
          mRawKey, [this](const service::KeyValueService::Fields& fields) { onRawValue(fields); },
          service::KeyValueService::ErrorCallback());
    });
    wait();
    mReady = static_cast<bool>(mCopy);
  }
  ~Homes()
  {
    run([&] {
      disconnect_all();
      mMeter.reset();
      mCopy.reset();
      mPublished.clear();
      for (Home* home : {&mOwner, &mVisitor, &mPublisher}) {
        home->repository.reset();
        home->kvs.reset();
        home->rpc.reset();
        home->registry.reset();
      }
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool ready() const { return mReady; }

  void changeUntilCopySees(const std::string& value)
  {
    start(value);
    run([&] { mMeter->setValue(value); });
    wait();
  }
  void rawCombineUntilSubscriptionSees(const std::string& value)
  {
    start(value);
    run([&] {
      mOwner.kvs->combine(mRawKey, {{"v", value}}, service::KeyValueService::Done(),
                          service::KeyValueService::ErrorCallback());
    });
    wait();
  }
  // The publishing home holds `count` objects, all written.
  void publish(std::size_t count)
  {
    run([&] {
      while (mPublished.size() < count) mPublished.push_back(mPublisher.repository->create<Meter>());
    });
    awaitAnswers();
  }
  // An entry of its own for the next find: a find whose subscription
  // stays runs no subscription again on later finds' notifications.
  void prepareFind(unsigned round)
  {
    start();
    run([&] {
      mOwner.kvs->combine(
          findKey(round), {{"v", "1"}}, [this] { finish(); }, [this](hx::ErrorID) { finish(); });
    });
    wait();
  }
  // One find of that entry; waits until the store has answered the find
  // and every write it caused. The store calls sent.
  unsigned findMeetingPublished(unsigned round)
  {
    unsigned sent = 0;
    run([&] { sent = mPublisher.rpc->sentMsgs(); });
    run([&] { mPublisher.repository->find(findKey(round), {}, {}); });
    awaitAnswers();
    unsigned after = 0;
    run([&] { after = mPublisher.rpc->sentMsgs(); });
    return after - sent;
  }

private:
  std::string findKey(unsigned round) const { return mRawKey + "~" + std::to_string(round); }
  void make(Home& home, unsigned short rpcPort)
  {
    home.registry = bench_support::makeHomeRegistry<Os>(mNetwork, rpcPort);
    home.rpc = home.registry->instance<service::RpcService>();
    home.kvs = home.registry->instance<service::KeyValueService>();
    home.repository = std::make_unique<application::service::DistributedDO_Repository>(nullptr, home.registry.get());
    home.repository->creator().registerType<Meter>();
  }
  // Until every request the publishing home sent has its answer.
  void awaitAnswers()
  {
    for (int i = 0; i < 200000; ++i) {
      bool settled = false;
      run([&] { settled = mPublisher.rpc->recMsgs() >= mPublisher.rpc->sentMsgs(); });
      if (settled) return;
      std::this_thread::yield();
    }
  }
  void onCopyChange()
  {
    if (mCopy && mCopy->value == expected()) finish();
  }
  void onRawValue(const service::KeyValueService::Fields& fields)
  {
    const auto found = fields.find("v");
    if (found != fields.end() && found->second == expected()) finish();
  }
  void run(const std::function<void()>& fn) { bench_support::runOn(mThread, fn); }
  std::string expected() { return mAnswer.expected(); }
  void start(const std::string& expected = std::string()) { mAnswer.start(expected); }
  void finish() { mAnswer.finish(); }
  void wait() { mAnswer.wait(); }

  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  Home mOwner, mVisitor, mPublisher;
  SmartPtr<Meter> mMeter, mCopy;
  std::vector<SmartPtr<Meter>> mPublished;
  std::string mRawKey;
  bool mReady = false;
  bench_support::AwaitedAnswer mAnswer;
};

Homes& homes()
{
  static Homes made(service().rpcPort());
  return made;
}

void BM_PropertyChangeUntilForeignCopyNotifies(benchmark::State& state)
{
  if (!homes().ready()) return state.SkipWithError("the local service cannot be reached");
  // A value set again unchanged would send nothing, and the wait would run
  // into its limit.
  static unsigned round = 0;
  for (auto _ : state) homes().changeUntilCopySees(std::to_string(++round));
  state.SetItemsProcessed(state.iterations());
}

void BM_RawCombineUntilSubscriptionPush(benchmark::State& state)
{
  if (!homes().ready()) return state.SkipWithError("the local service cannot be reached");
  static unsigned round = 0;
  for (auto _ : state) homes().rawCombineUntilSubscriptionSees(std::to_string(++round));
  state.SetItemsProcessed(state.iterations());
}

void BM_ForeignFindMeetsPublished(benchmark::State& state)
{
  if (!homes().ready()) return state.SkipWithError("the local service cannot be reached");
  homes().publish(static_cast<std::size_t>(state.range(0)));
  static unsigned round = 0;
  unsigned calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    homes().prepareFind(++round);
    state.ResumeTiming();
    calls = homes().findMeetingPublished(round);
  }
  state.counters["store_calls"] = calls;
}

BENCHMARK(BM_PropertyChangeUntilForeignCopyNotifies)->UseRealTime();
BENCHMARK(BM_RawCombineUntilSubscriptionPush)->UseRealTime();
BENCHMARK(BM_ForeignFindMeetsPublished)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

}  // namespace
