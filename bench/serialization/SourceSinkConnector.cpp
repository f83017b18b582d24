// One writer to 1, 4 and 16 receiving multiplexers on threads of their own,
// with 64 B and 64 KiB buffers, against posting the same buffer to the same
// threads with ThreadObj::post directly; and joining and separating two
// multiplexers again and again, with and without work threads.
#include "delegate/FunctorBox.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "transport/SourceSinkConnector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class Sink : public sl::SourceSinkConnector {
public:
  Sink(const SmartPtr<hx::threading::ThreadInfo>& work, std::atomic<long>* received)
      : SourceSinkConnector(sl::ChannelAttributes{sl::CB_TRANSPORT_CHANNEL, "bench", work}), mReceived(received)
  {
  }
  ~Sink() override { hx::delegate::CallBack::disconnect_all(); }
  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    benchmark::DoNotOptimize(message->mBinary.size());
    mReceived->fetch_add(1, std::memory_order_relaxed);
  }

private:
  std::atomic<long>* mReceived;
};

struct Threads {
  explicit Threads(int count)
  {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back(std::make_unique<hx::threading::ThreadObj>("receiver", false, true));
      threads.back()->Start();
    }
  }
  ~Threads()
  {
    for (auto& thread : threads) thread->FinishThread();
  }
  std::vector<std::unique_ptr<hx::threading::ThreadObj>> threads;
};

void waitFor(const std::atomic<long>& counter, long target)
{
  while (counter.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

constexpr int kBatch = 256;

SmartPtr<sl::SerialScatterGather> bufferOf(std::size_t bytes)
{
  SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
  message->mBinary.write(std::string(bytes, 'b'));
  return message;
}

void BM_MultiplexerFanOut(benchmark::State& state)
{
  const int receivers = static_cast<int>(state.range(0));
  const auto bytes = static_cast<std::size_t>(state.range(1));
  std::atomic<long> received{0};
  {
    Threads threads(receivers);
    SmartPtr<Sink> writer(new Sink(SmartPtr<hx::threading::ThreadInfo>(), &received));
    std::vector<SmartPtr<Sink>> sinks;
    for (auto& thread : threads.threads) {
      sinks.emplace_back(new Sink(thread->getHandle(), &received));
      sl::SourceSinkConnector::connect(*writer, *sinks.back());
    }
    while (writer->getNumberConnections() != receivers) std::this_thread::yield();
    SmartPtr<sl::SerialScatterGather> message = bufferOf(bytes);
    const sl::AddressLabel all(-1);
    long expected = 0;
    for (auto _ : state) {
      for (int i = 0; i < kBatch; ++i)
        (*writer->getWriteEvent())(all, message, sl::SourceSinkConnector::gEmptyEvent);
      expected += static_cast<long>(kBatch) * receivers;
      waitFor(received, expected);
    }
    writer->disconnectAll();
    for (auto& sink : sinks) sink->disconnectAll();
    for (auto& thread : threads.threads) {
      // Works off the departures before the threads end.
      SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
      thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<void (*)()>(+[] {}, nullptr, done)));
      hx::threading::WaitForObject(done, 5000);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch * receivers);
}

void BM_DirectPostFanOut(benchmark::State& state)
{
  const int receivers = static_cast<int>(state.range(0));
  const auto bytes = static_cast<std::size_t>(state.range(1));
  std::atomic<long> received{0};
  {
    Threads threads(receivers);
    SmartPtr<sl::SerialScatterGather> message = bufferOf(bytes);
    long expected = 0;
    for (auto _ : state) {
      for (int i = 0; i < kBatch; ++i) {
        for (auto& thread : threads.threads) {
          auto deliver = [message, &received] {
            benchmark::DoNotOptimize(message->mBinary.size());
            received.fetch_add(1, std::memory_order_relaxed);
          };
          thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
              new hx::delegate::FunctorBox<decltype(deliver)>(deliver, nullptr, nullptr)));
        }
      }
      expected += static_cast<long>(kBatch) * receivers;
      waitFor(received, expected);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch * receivers);
}

void fanOutArgs(benchmark::internal::Benchmark* b)
{
  for (int receivers : {1, 4, 16})
    for (int bytes : {64, 64 * 1024}) b->Args({receivers, bytes});
}

BENCHMARK(BM_MultiplexerFanOut)->Apply(fanOutArgs)->UseRealTime();
BENCHMARK(BM_DirectPostFanOut)->Apply(fanOutArgs)->UseRealTime();

void BM_JoinSeparateChurn(benchmark::State& state)
{
  const bool withThreads = state.range(0) != 0;
  std::atomic<long> received{0};
  Threads threads(withThreads ? 2 : 0);
  SmartPtr<hx::threading::ThreadInfo> none;
  SmartPtr<Sink> a(new Sink(withThreads ? threads.threads[0]->getHandle() : none, &received));
  SmartPtr<Sink> b(new Sink(withThreads ? threads.threads[1]->getHandle() : none, &received));
  for (auto _ : state) {
    sl::SourceSinkConnector::connect(*a, *b);
    sl::SourceSinkConnector::disconnect(*a, *b);
  }
  while (a->isProcessingChannelCommands() || b->isProcessingChannelCommands()) std::this_thread::yield();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_JoinSeparateChurn)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
