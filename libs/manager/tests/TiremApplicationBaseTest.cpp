// The application object's main-thread queue, its result and its handler
// registry. Each test owns a fresh application in a forked child.
#include "private/TiremCoreApplication.h"

#include "delegate/Signal.h"
#include "log/FullLog.h"
#include "support/ApplicationChild.h"
#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using hx::TiremApplicationBase;
using hx::TiremCoreApplication;
using hx::testsupport::cLimitMs;
using hx::testsupport::makeCall;
using norvale::testing::expectChildPassed;
using norvale::testing::runWithApplication;

// Ends a loop that would otherwise never end with a result no test expects.
void armSafetyExit(TiremApplicationBase& app)
{
  QTimer::singleShot(static_cast<int>(cLimitMs), [&app] { app.exit(hx::sl_GeneralException); });
}

using hx::testsupport::sleepMs;

// Receives the leave-session event by running the test's function.
class LeaveSessionReceiver : public hx::delegate::CallBack {
public:
  explicit LeaveSessionReceiver(std::function<void()> onEvent) : mOnEvent(std::move(onEvent)) {}
  ~LeaveSessionReceiver() override { disconnect_all(); }
  void onLeaveSession() { mOnEvent(); }

private:
  std::function<void()> mOnEvent;
};

TEST(TiremApplicationBase, BecomesTheMainThreadAndSetsUpQt)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication& app) {
        EXPECT_EQ(TiremApplicationBase::mTiremApplicationBase.load(), &app);
        EXPECT_EQ(hx::threading::ThreadObj::currentThreadObj(), &app);
        EXPECT_TRUE(TiremApplicationBase::isApplicationThread());
        EXPECT_TRUE(pthread_equal(app.getCreatorThreadId(), pthread_self()));
        EXPECT_EQ(TiremCoreApplication::GetSingletonPtr(), &app);
        EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "tool");
        EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "norvale Software (tirem)");
        EXPECT_EQ(QCoreApplication::organizationDomain().toStdString(), hx::cOrganizationDomain);
        EXPECT_EQ(static_cast<TiremApplicationBase&>(app).qt_metacast("hx::threading::ThreadObj"),
                  static_cast<hx::threading::ThreadObj*>(&app));
        EXPECT_EQ(static_cast<TiremApplicationBase&>(app).qt_metacast("hx::delegate::CallBack"),
                  static_cast<hx::delegate::CallBack*>(&app));
        // Another thread is not the main thread.
        bool workerIsMain = true;
        std::thread([&] { workerIsMain = TiremApplicationBase::isApplicationThread(); }).join();
        EXPECT_FALSE(workerIsMain);
      },
      "tool"));
}

TEST(TiremApplicationBase, ReleasesTheMainThreadWhenDestroyed)
{
  const auto outcome = norvale::testing::runInChild([] {
    {
      TiremCoreApplication app("tool");
    }
    const bool released = TiremApplicationBase::mTiremApplicationBase.load() == nullptr &&
                          hx::threading::ThreadObj::currentThreadObj() == nullptr &&
                          TiremCoreApplication::GetSingletonPtr() == nullptr &&
                          !TiremApplicationBase::isApplicationThread();
    _exit(released ? 0 : 1);
  });
  expectChildPassed(outcome);
}

TEST(TiremApplicationBase, DestructionCutsItsSignalConnectionsFirst)
{
  const auto outcome = norvale::testing::runInChild([] {
    hx::delegate::signal0<> announced;
    norvale::testing::LogCapture log;
    bool connected = false;
    {
      TiremCoreApplication app("tool");
      TiremApplicationBase::setLeaveSessionWaitMs(0);
      connected = announced.connect(&app, &TiremApplicationBase::commitData) &&
                  announced.GetNumberConnectedSlots() == 1;
    }
    // Nothing of the application is called any more, and its own destructor
    // cut the connection (the receiver base would log having had to do it).
    const bool cut = announced.GetNumberConnectedSlots() == 0 && log.linesWith("disconnect_all").empty();
    announced();
    _exit(connected && cut && log.linesWith("sending leave session event").empty() ? 0 : 1);
  });
  expectChildPassed(outcome);
}

// Every post arms its own zero-delay timer; calls that take longer than a
// millisecond end a slot call early, so the later calls run only through
// the later timers, still in order, inside the event loop.
TEST(TiremApplicationBase, PostsFromAWorkerBeforeExecRunInOrderInsideTheLoop)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication& app) {
        constexpr int kCalls = 20;
        std::vector<int> order;
        bool allInLoop = true;
        std::thread poster([&] {
          for (int i = 0; i < kCalls; ++i) {
            EXPECT_TRUE(hx::threading::post2thread(app.getHandle(), makeCall([&, i] {
              if (QThread::currentThread()->loopLevel() < 1 || !pthread_equal(pthread_self(), app.getCreatorThreadId()))
                allInLoop = false;
              order.push_back(i);
              sleepMs(2);
              if (i == kCalls - 1) app.exit(hx::hx_Quit);
            })));
          }
        });
        poster.join();
        sleepMs(20);
        EXPECT_TRUE(order.empty()) << "ran before the loop";
        armSafetyExit(app);
        EXPECT_EQ(app.exec(), hx::hx_Quit);
        ASSERT_EQ(order.size(), static_cast<size_t>(kCalls));
        for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_TRUE(allInLoop);
        EXPECT_EQ(app.getState(), hx::threading::Thread::STATE_FINISHED);
      },
      "tool"));
}

// exit stores its result (the last one wins) and ends the loop, from the
// main thread, before the loop has started, and from a worker (once there:
// a second result could come after the loop has ended).
TEST(TiremApplicationBase, ExecReturnsTheLastResultGivenToExit)
{
  enum class From { MainThread, BeforeExec, Worker };
  for (From from : {From::MainThread, From::BeforeExec, From::Worker}) {
    SCOPED_TRACE(static_cast<int>(from));
    expectChildPassed(runWithApplication<TiremCoreApplication>(
        [from](TiremCoreApplication& app) {
          auto twice = [&app] {
            app.exit(hx::hx_UserCanceldAction);
            app.exit(hx::hx_Quit);
          };
          std::thread worker;
          if (from == From::MainThread) app.post(makeCall(twice));
          if (from == From::BeforeExec) twice();
          if (from == From::Worker)
            app.post(makeCall([&] { worker = std::thread([&app] { app.exit(hx::hx_Quit); }); }));
          armSafetyExit(app);
          EXPECT_EQ(app.exec(), hx::hx_Quit);
          if (worker.joinable()) worker.join();
        },
        "tool"));
  }
}

TEST(TiremApplicationBase, AQtQuitWithoutExitGivesNoError)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication& app) {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        armSafetyExit(app);
        EXPECT_EQ(app.exec(), hx::NoError);
      },
      "tool"));
}

TEST(TiremApplicationBase, HandlersAreCountedByHandleAndRemovedOnce)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication& app) {
        const TiremApplicationBase::Handler handler = [](int const&, bool) {};
        EXPECT_EQ(app.registerHandler(7, handler), 1u);
        EXPECT_EQ(app.registerHandler(7, handler), 2u);
        EXPECT_EQ(app.registerHandler({8, 9, 8}, handler), (std::list<unsigned>{3, 4, 5}));
        EXPECT_EQ(app.handlerCount(7), 2u);
        EXPECT_EQ(app.handlerCount(8), 2u);

        app.unregisterHandler(0);
        app.unregisterHandler(99);
        EXPECT_EQ(app.handlerCount(7) + app.handlerCount(8) + app.handlerCount(9), 5u);

        app.unregisterHandler(1);
        app.unregisterHandler(1);  // already gone: the other handler of 7 stays
        EXPECT_EQ(app.handlerCount(7), 1u);
        app.unregisterHandler(std::list<unsigned>{3, 4, 42});
        EXPECT_EQ(app.handlerCount(8), 1u);
        EXPECT_EQ(app.handlerCount(9), 0u);
        EXPECT_EQ(app.registerHandler(9, handler), 6u);  // handles are never reused
      },
      "tool"));
}

TEST(TiremApplicationBase, RegistrationFromAnotherThreadHappensOnTheMainThread)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication& app) {
        const TiremApplicationBase::Handler handler = [](int const&, bool) {};
        app.registerHandlerAsync(5, handler);  // creator thread: at once
        EXPECT_EQ(app.handlerCount(5), 1u);

        std::thread([&] { app.registerHandlerAsync(6, handler); }).join();
        EXPECT_EQ(app.handlerCount(6), 0u) << "registered off the main thread";
        hx::threading::SleepEx(20);  // runs the main thread's queue
        EXPECT_EQ(app.handlerCount(6), 1u);
        EXPECT_EQ(app.registerHandler(7, handler), 3u);
      },
      "tool"));
}

TEST(TiremApplicationBase, CommitDataAnnouncesTheEndOfTheSessionAfterItsWait)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication& app) {
        constexpr unsigned kWaitMs = 150;
        TiremApplicationBase::setLeaveSessionWaitMs(kWaitMs);
        norvale::testing::LogCapture log;
        bool queuedCallRan = false;
        bool ranBeforeEvent = false;
        int events = 0;
        auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration eventAfter{};
        LeaveSessionReceiver receiver([&] {
          ++events;
          eventAfter = std::chrono::steady_clock::now() - start;
          ranBeforeEvent = queuedCallRan;
          EXPECT_TRUE(pthread_equal(pthread_self(), app.getCreatorThreadId()));
        });
        app.getLeaveSessionEvent().connect(&receiver, &LeaveSessionReceiver::onLeaveSession);
        std::thread worker([&] {
          sleepMs(30);
          app.post(makeCall([&] { queuedCallRan = true; }));
        });
        start = std::chrono::steady_clock::now();
        app.commitData();
        worker.join();

        EXPECT_EQ(events, 1);
        // The wait counts whole milliseconds of the foundation's clock.
        EXPECT_GE(eventAfter, std::chrono::milliseconds(kWaitMs - 1));
        EXPECT_TRUE(ranBeforeEvent) << "the wait did not run the main thread's queue";
        const auto lines = log.linesWith("sending leave session event");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, hx::LogProfile);
      },
      "tool"));
}

TEST(TiremApplicationBase, QtCriticalMessagesBecomeErrorLines)
{
  expectChildPassed(runWithApplication<TiremCoreApplication>(
      [](TiremCoreApplication&) {
        norvale::testing::LogCapture log;
        qWarning("just a warning");
        qCritical("broken pipe");
        EXPECT_TRUE(log.linesWith("just a warning").empty());
        const auto lines = log.linesWith("Qt: broken pipe\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, hx::LogError);
      },
      "tool"));
}

}  // namespace
