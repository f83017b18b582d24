// A cross-thread post of an empty call and its run on the receiving thread:
// our queue (ThreadObj::post) against boost::asio::io_context::post and a
// queued QMetaObject::invokeMethod to a QObject living in a QThread.
//
// Batch: 1000 posts, then wait until the last has run (throughput).
// PingPong: one post, then wait until it has run (latency with wake-up).
// Every variant waits by spinning on the same atomic counter.
#include "delegate/FunctorBox.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

constexpr int kBatch = 1000;

void awaitCount(const std::atomic<long>& counter, long target)
{
  while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

struct CountCall {
  std::atomic<long>* counter;
  void operator()() const { counter->fetch_add(1, std::memory_order_release); }
};

// --- our queue ------------------------------------------------------------

class OurQueue {
public:
  OurQueue() : mThread("bench", false, true) { mThread.Start(); }
  ~OurQueue() { mThread.FinishThread(); }
  void post(std::atomic<long>& counter)
  {
    mThread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(CountCall{&counter})));
  }

private:
  hx::threading::ThreadObj mThread;
};

// --- boost.asio -----------------------------------------------------------

class AsioQueue {
public:
  AsioQueue() : mGuard(mContext.get_executor()), mRunner([this] { mContext.run(); }) {}
  ~AsioQueue()
  {
    mGuard.reset();
    mRunner.join();
  }
  void post(std::atomic<long>& counter) { mContext.post(CountCall{&counter}); }

private:
  boost::asio::io_context mContext;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mGuard;
  std::thread mRunner;
};

// --- Qt queued invocation -------------------------------------------------

QCoreApplication& qtApplication()
{
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

class QtQueue {
public:
  QtQueue()
  {
    qtApplication();
    mReceiver.moveToThread(&mThread);
    mThread.start();
  }
  ~QtQueue()
  {
    mThread.quit();
    mThread.wait();
  }
  void post(std::atomic<long>& counter)
  {
    QMetaObject::invokeMethod(&mReceiver, CountCall{&counter}, Qt::QueuedConnection);
  }

private:
  QThread mThread;
  QObject mReceiver;
};

template <class Queue>
void Batch(benchmark::State& state)
{
  Queue queue;
  std::atomic<long> counter{0};
  long expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.post(counter);
    expected += kBatch;
    awaitCount(counter, expected);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

template <class Queue>
void PingPong(benchmark::State& state)
{
  Queue queue;
  std::atomic<long> counter{0};
  long expected = 0;
  for (auto _ : state) {
    queue.post(counter);
    awaitCount(counter, ++expected);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(Batch, OurQueue)->UseRealTime();
BENCHMARK_TEMPLATE(Batch, AsioQueue)->UseRealTime();
BENCHMARK_TEMPLATE(Batch, QtQueue)->UseRealTime();
BENCHMARK_TEMPLATE(PingPong, OurQueue)->UseRealTime();
BENCHMARK_TEMPLATE(PingPong, AsioQueue)->UseRealTime();
BENCHMARK_TEMPLATE(PingPong, QtQueue)->UseRealTime();

}  // namespace
