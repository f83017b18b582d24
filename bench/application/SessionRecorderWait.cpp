// The main thread while a session's close waits for a recorder that never
// stops (the whole bounded wait, 5 s, polling every millisecond with the
// queue running), against a plain QEventLoop running as long, in the same
// run under the same application object:
// - the CPU column: the main thread's CPU time over the wait;
// - "max_delay_ms" and "mean_delay_ms": how late the calls ran that
//   another thread posts to the main thread every 2 ms meanwhile.
// The session is the owner's, over the tests' stand-in store.
#include "delegate/FunctorBox.h"
#include "domainmodel/session/SessionImpl.h"
#include "support/ScratchFolders.h"
#include "support/SessionWorld.h"
// Qt's "emit" macro comes after the foundation's signals.
#include "private/TiremCoreApplication.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace dm = application::dm;
namespace testing = application::testing;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds cPostPeriod(2);

hx::TiremCoreApplication& app()
{
  static const bool ready = [] {
    testing::useScratchFolders("bench_SessionRecorderWait");
    return true;
  }();
  (void)ready;
  static hx::TiremCoreApplication instance("bench_SessionRecorderWait");
  return instance;
}

// Runs the main thread's queued calls until a few rounds find none.
void drain()
{
  for (int idle = 0; idle < 3;) {
    QCoreApplication::processEvents();
    idle = app().GetFuncQueueSize() == 0 ? idle + 1 : 0;
  }
}

// Another thread posting to the main thread every cPostPeriod; the calls
// note, on the main thread, how late they ran.
class Poster {
public:
  Poster() : mThread([this] { run(); }) {}
  ~Poster() { stop(); }
  // Ends the posting and runs what is still queued.
  void stop()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    drain();
  }
  double maxDelayMs() const { return mMaxUs / 1000.0; }
  double meanDelayMs() const { return mRuns ? mSumUs / 1000.0 / static_cast<double>(mRuns) : 0.0; }

private:
  struct Late {
    Poster* poster;
    Clock::time_point posted;
    void operator()() const
    {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
      poster->mMaxUs = std::max<std::int64_t>(poster->mMaxUs, us);
      poster->mSumUs += us;
      ++poster->mRuns;
    }
  };
  void run()
  {
    while (!mStop) {
      app().post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(Late{this, Clock::now()})));
      std::this_thread::sleep_for(cPostPeriod);
    }
  }

  std::atomic<bool> mStop{false};
  // Main thread only.
  std::int64_t mMaxUs = 0;
  std::int64_t mSumUs = 0;
  std::int64_t mRuns = 0;
  std::thread mThread;
};

// The owner's process of the tests' session world with its supporter and
// inquiry, on the application's thread; sessions as the factory makes them.
class Owner {
public:
  Owner() : mLogs(testing::scratchFolder("bench-recorderwait"))
  {
    mSupporter = mProcess.createUser<testing::SupporterKind>("pc-s");
    drain();
    mProcess.facade->createOnServer(
        dm::Identity("Inquiry~i1"),
        [this](const SmartPtr<dm::DomainObject>& object) {
          mInquiry = SmartPtr<dm::Inquiry>(dynamic_cast<dm::Inquiry*>(object.get()));
        },
        {});
    drain();
    if (mInquiry) mInquiry->overtakeInquiryBySupporter(SmartPtr<dm::Supporter>(mSupporter.get()));
    drain();
  }
  ~Owner()
  {
    for (dm::DomainObject* object : {static_cast<dm::DomainObject*>(mSession.get()),
                                     static_cast<dm::DomainObject*>(mMeter.get()),
                                     static_cast<dm::DomainObject*>(mInquiry.get()),
                                     static_cast<dm::DomainObject*>(mSupporter.get())})
      if (object) object->onShutdownBegin();
    mSession.reset();
    drain();
  }
  // An open session whose recorder never stops.
  dm::SessionImpl& open()
  {
    if (mSession) mSession->onShutdownBegin();
    if (mMeter) mMeter->onShutdownBegin();
    testing::RecorderDouble::stops = true;
    mMeter = mProcess.facade->createDistributed<dm::Taxameter>();
    const SmartPtr<dm::LogEventToChatService> logToChat(new dm::LogEventToChatService);
    const SmartPtr<dm::Chat> inquiryChat(new testing::PostingsChat("inquiry", mPostings));
    const SmartPtr<dm::Chat> sessionChat(new testing::PostingsChat("session", mPostings));
    logToChat->set(dm::LogEventToChatService::ChatPair(inquiryChat, sessionChat));
    const auto helper = dm::SessionCreationHelper::create(
        SmartPtr<dm::Supporter>(mSupporter.get()), mMeter, logToChat, mInquiry, testing::configuration(mLogs),
        SmartPtr<dm::Chat>(), dm::SessionNameIdentity("SessionName~" + std::to_string(10000000 + ++mOpened)), "lock",
        dm::SplashScreenUrlValue(), dm::DateTime());
    mSession = mProcess.facade->createDistributed<dm::SessionImpl>(helper,
                                                                   dm::SessionImpl::ChatPair(inquiryChat, sessionChat));
    drain();
    testing::RecorderDouble::stops = false;
    return *mSession;
  }
  bool ready() const { return mInquiry && mSession && mSession->isOpen(); }

private:
  std::string mLogs;
  testing::SharedStore mShared;
  testing::SessionProcess mProcess{mShared, "home-s"};
  SmartPtr<testing::SupporterKind> mSupporter;
  SmartPtr<dm::Inquiry> mInquiry;
  SmartPtr<dm::Taxameter> mMeter;
  SmartPtr<dm::SessionImpl> mSession;
  std::vector<std::string> mPostings;
  int mOpened = 0;
};

void report(benchmark::State& state, const Poster& poster)
{
  state.counters["max_delay_ms"] = poster.maxDelayMs();
  state.counters["mean_delay_ms"] = poster.meanDelayMs();
}

void BM_CloseWaitingForARecorderThatNeverStops(benchmark::State& state)
{
  app();
  Owner owner;
  for (auto _ : state) {
    state.PauseTiming();
    dm::SessionImpl& session = owner.open();
    if (!owner.ready()) {
      state.SkipWithError("no open session");
      break;
    }
    Poster poster;
    state.ResumeTiming();
    session.close(session.localCaller(), dm::SessionImpl::Result(), dm::SessionImpl::Failure());
    state.PauseTiming();
    poster.stop();
    report(state, poster);
    if (session.state() != dm::SESSION_STOPPING_RECORD) state.SkipWithError("the close did not reach its state");
    state.ResumeTiming();
  }
  testing::RecorderDouble::stops = true;
}
BENCHMARK(BM_CloseWaitingForARecorderThatNeverStops)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainEventLoopAsLong(benchmark::State& state)
{
  app();
  for (auto _ : state) {
    state.PauseTiming();
    Poster poster;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(dm::SessionImpl::cRecorderStopWaitMs), &loop, &QEventLoop::quit);
    state.ResumeTiming();
    loop.exec();
    state.PauseTiming();
    poster.stop();
    report(state, poster);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlainEventLoopAsLong)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
