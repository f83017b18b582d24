// Server-stored objects through the local service program, two client
// stacks (each its own registry, RPC service and endpoint) on one thread
// with a queue:
// - from setPersistantKey on the writer's object until the reader's object
//   of the same key notifies with the new value, against a raw
//   "kvs::combine" of the writer's key/value service until the reader's
//   own subscription delivers it, through the same endpoints in the same
//   run;
// - one push of 1, 10 and 100 changed keys, from the writes until the
//   store's acknowledgement has cleared them.
#include "AwaitedAnswer.h"
#include "BenchHomes.h"
#include "LocalServiceRun.h"
#include "delegate/FunctorBox.h"
#include "domainmodel/ServerDO.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/DomainObjectCreator.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using bench_support::service;

class Os : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "bench"; }
  long currentProcessId() override { return 2; }
};

class Entry : public application::dm::ServerDO {
public:
  static constexpr const char* cTypeName = "BenchEntry";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
};

struct Stack {
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcService> rpc;
  SmartPtr<service::KeyValueService> kvs;
  std::unique_ptr<application::service::ServerDO_Repository> repository;
  SmartPtr<Entry> object;
};

// Both stacks on one thread, with the signalling the measurements wait on.
class Clients : public hx::delegate::CallBack {
public:
  explicit Clients(unsigned short socks5Port) : mThread("bench clients", false, true)
  {
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      mNetwork->setSocks5(sl::Url("127.0.0.1", socks5Port));
      make(mWriter);
      make(mReader);
      mNetwork->setConnected(true);
    });
    for (int i = 0; i < 5000 && !mConnected; ++i) {
      run([&] { mConnected = mWriter.rpc->isConnected() && mReader.rpc->isConnected(); });
      if (!mConnected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!mConnected) return;
    start();
    run([&] {
      mWriter.repository->create(
          "BenchEntry~sync", "",
          [this](const SmartPtr<application::dm::DomainObject>& made) {
            mWriter.object = SmartPtr<Entry>(dynamic_cast<Entry*>(made.get()));
            finish();
          },
          [this](hx::ErrorID) { finish(); });
    });
    wait();
    // The raw entry exists before the reader subscribes to it.
    start();
    run([&] {
      mWriter.kvs->combine(
          "BenchEntry~raw", {{"v", "0"}}, [this] { finish(); }, [this](hx::ErrorID) { finish(); });
    });
    wait();
    start();
    run([&] {
      mReader.repository->find(
          "BenchEntry~sync",
          [this](const SmartPtr<application::dm::DomainObject>& found) {
            mReader.object = SmartPtr<Entry>(dynamic_cast<Entry*>(found.get()));
            if (mReader.object)
              mReader.object->changeSignal().connect(this, &Clients::onReaderChange, hx::threading::currentThreadInfo());
            finish();
          },
          [this](hx::ErrorID) { finish(); });
      mReader.kvs->subscribe(
          "BenchEntry~raw", [this](const service::KeyValueService::Fields& fields) { onRawValue(fields); },
          service::KeyValueService::ErrorCallback());
    });
    wait();
    mReady = mWriter.object && mReader.object;
  }
  ~Clients()
  {
    run([&] {
      disconnect_all();
      for (Stack* stack : {&mWriter, &mReader}) {
        stack->object.reset();
        stack->repository.reset();
        stack->kvs.reset();
        stack->rpc.reset();
        stack->registry.reset();
      }
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool ready() const { return mReady; }

  void setUntilReaderSees(const std::string& value)
  {
    start(value);
    run([&] { mWriter.object->setPersistantKey("v", value); });
    wait();
  }
  void rawCombineUntilSubscriptionSees(const std::string& value)
  {
    start(value);
    run([&] {
      mWriter.kvs->combine("BenchEntry~raw", {{"v", value}}, service::KeyValueService::Done(),
                           service::KeyValueService::ErrorCallback());
    });
    wait();
  }
  // Sets `count` keys in one piece of work; waits for the acknowledgement.
  void pushKeys(unsigned count, unsigned round)
  {
    start();
    run([&] {
      for (unsigned i = 0; i < count; ++i)
        mWriter.object->setPersistantKey("k" + std::to_string(i), std::to_string(round));
      pollAcknowledged();
    });
    wait();
  }

private:
  void make(Stack& stack)
  {
    stack.registry = bench_support::makeHomeRegistry<Os>(
        mNetwork, new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), mNetwork));
    stack.rpc = stack.registry->instance<service::RpcService>();
    stack.kvs = stack.registry->instance<service::KeyValueService>();
    stack.repository = std::make_unique<application::service::ServerDO_Repository>(nullptr, stack.registry.get());
    stack.repository->creator().registerType<Entry>();
  }
  void onReaderChange()
  {
    if (mReader.object && mReader.object->get("v") == expected()) finish();
  }
  void onRawValue(const service::KeyValueService::Fields& fields)
  {
    const auto found = fields.find("v");
    if (found != fields.end() && found->second == expected()) finish();
  }
  // Re-queues itself until the writer's pending changes are acknowledged.
  void pollAcknowledged()
  {
    if (mWriter.object->changedKeys().empty()) return finish();
    mThread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([this] { pollAcknowledged(); })));
  }
  void run(const std::function<void()>& fn)
  {
    bench_support::runOn(mThread, fn);
  }
  std::string expected() { return mAnswer.expected(); }
  void start(const std::string& expected = std::string()) { mAnswer.start(expected); }
  void finish() { mAnswer.finish(); }
  void wait() { mAnswer.wait(); }

  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  Stack mWriter, mReader;
  bool mConnected = false;
  bool mReady = false;
  bench_support::AwaitedAnswer mAnswer;
};

Clients& clients()
{
  static Clients made(service().socks5Port());
  return made;
}

void BM_SetKeyUntilOtherClientNotifies(benchmark::State& state)
{
  if (!clients().ready()) return state.SkipWithError("the local service cannot be reached");
  // The library calls this function several times; a value set again
  // unchanged would notify nobody, and the wait would run into its limit.
  static unsigned round = 0;
  for (auto _ : state) clients().setUntilReaderSees(std::to_string(++round));
  state.SetItemsProcessed(state.iterations());
}

void BM_RawCombineUntilSubscriptionPush(benchmark::State& state)
{
  if (!clients().ready()) return state.SkipWithError("the local service cannot be reached");
  static unsigned round = 0;
  for (auto _ : state) clients().rawCombineUntilSubscriptionSees(std::to_string(++round));
  state.SetItemsProcessed(state.iterations());
}

void BM_PushChangedKeys(benchmark::State& state)
{
  if (!clients().ready()) return state.SkipWithError("the local service cannot be reached");
  const auto count = static_cast<unsigned>(state.range(0));
  static unsigned round = 0;
  for (auto _ : state) clients().pushKeys(count, ++round);
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_SetKeyUntilOtherClientNotifies)->UseRealTime();
BENCHMARK(BM_RawCombineUntilSubscriptionPush)->UseRealTime();
BENCHMARK(BM_PushChangedKeys)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

}  // namespace
