// Chats of two clients through the local service program, both client
// stacks (each its own registry, RPC service and endpoint) on one thread
// with a queue:
// - one posting from the writer's chat until the reader's chat holds it,
//   against a raw "kvs::combine" of the writer's key/value service until
//   the reader's own subscription delivers it, in the same run;
// - a burst of 100 postings: the store writes per posting (counter
//   "writes_per_posting", the writer's sent messages over the burst) and
//   the time until the last one has left the queue (one per interval).
#include "AwaitedAnswer.h"
#include "BenchHomes.h"
#include "LocalServiceRun.h"
#include "delegate/FunctorBox.h"
#include "domainmodel/session/ChatImpl.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/DomainObjectCreator.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using bench_support::service;
using namespace application::dm;

class Os : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "bench"; }
  long currentProcessId() override { return 3; }
};

struct Stack {
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcService> rpc;
  SmartPtr<service::KeyValueService> kvs;
  std::unique_ptr<application::service::ServerDO_Repository> repository;
  SmartPtr<ChatRecordOnServer> record;
  SmartPtr<CurrentPosting> current;
  SmartPtr<ChatImpl> chat;
};

class Clients : public hx::delegate::CallBack {
public:
  explicit Clients(unsigned short socks5Port) : mThread("bench chat clients", false, true)
  {
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      mNetwork->setSocks5(sl::Url("127.0.0.1", socks5Port));
      make(mWriter);
      make(mReader);
      mNetwork->setConnected(true);
    });
    bool connected = false;
    for (int i = 0; i < 5000 && !connected; ++i) {
      run([&] { connected = mWriter.rpc->isConnected() && mReader.rpc->isConnected(); });
      if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!connected) return;
    obtain(mWriter, true);
    obtain(mReader, false);
    start();
    run([&] {
      mWriter.kvs->combine(
          "BenchChat~raw", {{"post", "0"}}, [this] { finish(); }, [this](hx::ErrorID) { finish(); });
    });
    wait();
    start();
    run([&] {
      mReader.kvs->subscribe(
          "BenchChat~raw", [this](const service::KeyValueService::Fields& fields) { onRawValue(fields); },
          service::KeyValueService::ErrorCallback());
      finish();
    });
    wait();
    run([&] {
      for (Stack* stack : {&mWriter, &mReader}) {
        if (!stack->record || !stack->current) return;
        stack->chat = new ChatImpl();
        stack->chat->setIdentity("Chat~bench");
        stack->chat->setServiceRepository(stack->registry.get());
        stack->chat->set(stack->current);
        stack->chat->set(stack->record);
        stack->chat->onCreationDone();
      }
      mReader.chat->changeSignal().connect(this, &Clients::onReaderChange, hx::threading::currentThreadInfo());
      mReady = true;
    });
  }
  ~Clients()
  {
    run([&] {
      disconnect_all();
      for (Stack* stack : {&mWriter, &mReader}) {
        if (stack->chat) stack->chat->onShutdownBegin();
        stack->chat.reset();
        stack->record.reset();
        stack->current.reset();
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
  // Lets more than the sending interval pass since the writer's last
  // posting, so that a posting made now is sent at once.
  static void quiet() { std::this_thread::sleep_for(std::chrono::milliseconds(2 * ChatImpl::cSendingIntervalMs)); }

  void postUntilReaderHolds(const std::string& text)
  {
    start(text);
    run([&] { mWriter.chat->postChat("Bench", UserIdentity(), text); });
    wait();
  }
  void rawCombineUntilSubscriptionSees(const std::string& value)
  {
    start(value);
    run([&] {
      mWriter.kvs->combine("BenchChat~raw", {{"post", value}}, service::KeyValueService::Done(),
                           service::KeyValueService::ErrorCallback());
    });
    wait();
  }
  // Makes `count` postings at once; returns the writer's messages sent
  // until the reader held the last one.
  unsigned burst(unsigned count, unsigned round)
  {
    unsigned before = 0;
    run([&] { before = mWriter.rpc->sentMsgs(); });
    const std::string last = "burst " + std::to_string(round) + " " + std::to_string(count - 1);
    start(last);
    run([&] {
      for (unsigned i = 0; i < count; ++i)
        mWriter.chat->postChat("Bench", UserIdentity(), "burst " + std::to_string(round) + " " + std::to_string(i));
    });
    wait();
    unsigned after = 0;
    run([&] { after = mWriter.rpc->sentMsgs(); });
    return after - before;
  }

private:
  void make(Stack& stack)
  {
    stack.registry = bench_support::makeHomeRegistry<Os>(
        mNetwork, new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), mNetwork));
    stack.rpc = stack.registry->instance<service::RpcService>();
    stack.kvs = stack.registry->instance<service::KeyValueService>();
    stack.repository = std::make_unique<application::service::ServerDO_Repository>(nullptr, stack.registry.get());
    stack.repository->creator().registerType<ChatRecordOnServer>();
    stack.repository->creator().registerType<CurrentPosting>();
  }
  void obtain(Stack& stack, bool create)
  {
    for (const char* type : {ChatRecordOnServer::cTypeName, CurrentPosting::cTypeName}) {
      start();
      run([&] {
        const std::string identity = std::string(type) + "~bench";
        const auto keep = [this, &stack](const SmartPtr<DomainObject>& object) {
          if (auto* record = dynamic_cast<ChatRecordOnServer*>(object.get())) stack.record = record;
          if (auto* current = dynamic_cast<CurrentPosting*>(object.get())) stack.current = current;
          finish();
        };
        const auto failed = [this](hx::ErrorID) { finish(); };
        if (create)
          stack.repository->create(identity, "", keep, failed);
        else
          stack.repository->find(identity, keep, failed);
      });
      wait();
    }
  }
  void onReaderChange()
  {
    const std::string wanted = expected();
    for (const auto& entry : mReader.chat->getChatRecord())
      if (entry.second->text == wanted) return finish();
  }
  void onRawValue(const service::KeyValueService::Fields& fields)
  {
    const auto found = fields.find("post");
    if (found != fields.end() && found->second == expected()) finish();
  }
  void run(const std::function<void()>& fn) { bench_support::runOn(mThread, fn); }
  std::string expected() { return mAnswer.expected(); }
  void start(const std::string& expected = std::string()) { mAnswer.start(expected); }
  void finish() { mAnswer.finish(); }
  void wait() { mAnswer.wait(); }

  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  Stack mWriter, mReader;
  bool mReady = false;
  bench_support::AwaitedAnswer mAnswer;
};

Clients& clients()
{
  static Clients made(service().socks5Port());
  return made;
}

void BM_PostingUntilOtherClientsChatHoldsIt(benchmark::State& state)
{
  if (!clients().ready()) return state.SkipWithError("the local service cannot be reached");
  static unsigned round = 0;
  for (auto _ : state) {
    const std::string text = "zeile " + std::to_string(++round);
    state.PauseTiming();
    Clients::quiet();
    state.ResumeTiming();
    clients().postUntilReaderHolds(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawCombineUntilSubscriptionPush(benchmark::State& state)
{
  if (!clients().ready()) return state.SkipWithError("the local service cannot be reached");
  static unsigned round = 0;
  for (auto _ : state) clients().rawCombineUntilSubscriptionSees(std::to_string(++round));
  state.SetItemsProcessed(state.iterations());
}

void BM_BurstOf100Postings(benchmark::State& state)
{
  if (!clients().ready()) return state.SkipWithError("the local service cannot be reached");
  static unsigned round = 0;
  constexpr unsigned kCount = 100;
  unsigned writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Clients::quiet();
    state.ResumeTiming();
    writes += clients().burst(kCount, ++round);
  }
  state.counters["writes_per_posting"] =
      static_cast<double>(writes) / static_cast<double>(state.iterations() * kCount);
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_PostingUntilOtherClientsChatHoldsIt)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCombineUntilSubscriptionPush)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOf100Postings)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
