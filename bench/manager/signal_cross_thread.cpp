// A signal emitted to a receiver on another thread (a queued call with a
// copied argument, run by that thread's work queue), against the two usual
// ways of handing work to another thread: boost::asio::io_context::post and
// a queued QMetaObject::invokeMethod to a QObject living in a QThread.
//
// Each iteration hands over a batch of calls and waits until the receiving
// thread has run all of them, so the figures are end-to-end throughput
// (items/s), wake-ups included.
#include "delegate/Signal.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

constexpr int kBatch = 1000;

void awaitCount(const std::atomic<std::int64_t>& processed, std::int64_t target)
{
  while (processed.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

struct Receiver : hx::delegate::CallBack {
  ~Receiver() override { disconnect_all(); }
  void hit(int value)
  {
    benchmark::DoNotOptimize(value);
    processed.fetch_add(1, std::memory_order_release);
  }
  std::atomic<std::int64_t> processed{0};
};

void BM_SignalEmitToOtherThread(benchmark::State& state)
{
  hx::threading::ThreadObj worker("receiver", false, true);
  worker.Start();
  Receiver receiver;
  hx::delegate::signal<void(int)> signal;
  signal.connect(&receiver, &Receiver::hit, worker.getHandle());
  std::int64_t target = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) signal(i);
    target += kBatch;
    awaitCount(receiver.processed, target);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  receiver.disconnect_all();
  worker.FinishThread();
}
BENCHMARK(BM_SignalEmitToOtherThread)->UseRealTime();

void BM_AsioPostToOtherThread(benchmark::State& state)
{
  boost::asio::io_context context;
  auto work = boost::asio::make_work_guard(context);
  std::thread runner([&] { context.run(); });
  std::atomic<std::int64_t> processed{0};
  std::int64_t target = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      boost::asio::post(context, [&processed, i] {
        benchmark::DoNotOptimize(i);
        processed.fetch_add(1, std::memory_order_release);
      });
    target += kBatch;
    awaitCount(processed, target);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  work.reset();
  runner.join();
}
BENCHMARK(BM_AsioPostToOtherThread)->UseRealTime();

void BM_QtQueuedInvokeToOtherThread(benchmark::State& state)
{
  static int argc = 1;
  static char name[] = "bench_signal_cross_thread";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  QThread thread;
  QObject target;
  target.moveToThread(&thread);
  thread.start();
  std::atomic<std::int64_t> processed{0};
  std::int64_t expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      QMetaObject::invokeMethod(
          &target,
          [&processed, i] {
            benchmark::DoNotOptimize(i);
            processed.fetch_add(1, std::memory_order_release);
          },
          Qt::QueuedConnection);
    expected += kBatch;
    awaitCount(processed, expected);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  thread.quit();
  thread.wait();
}
BENCHMARK(BM_QtQueuedInvokeToOtherThread)->UseRealTime();

}  // namespace
