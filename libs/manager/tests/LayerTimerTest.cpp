#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"
#include "threading/Semaphore.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::time::LayerTimer;
using namespace hx::testsupport;

TEST(LayerTimer, PeriodsRoundToTheNearestTickInWideArithmetic)
{
  DrivenLayerTimer timer(16);
  const struct {
    unsigned ms;
    unsigned ticks;
  } cases[] = {{1000, 63}, {16, 1}, {9, 1}, {7, 0}, {8, 1}, {129600000, 8100000}, {0xFFFFFFFF, 268435456}};
  for (const auto& c : cases) EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(c.ms), c.ticks) << c.ms;
  EXPECT_EQ(timer.resolutionQs(), 16000u);
  EXPECT_EQ(DrivenLayerTimer(1).resolutionQs(), 4000u);
  EXPECT_EQ(DrivenLayerTimer(4).resolutionQs(), 4000u);
  EXPECT_EQ(DrivenLayerTimer(5).resolutionQs(), 5000u);
}

TEST(LayerTimer, IdsCarryPositionKeyAndSequence)
{
  // As in a fresh process: the timer's own dump timer is the first one.
  LayerTimer::gTimerSequence = 0;
  DrivenLayerTimer timer;
  EXPECT_EQ(timer.dumpTimerId(), (1u << 30) | (0u << 18) | 1u);
  const struct {
    LayerTimer::QUEUE_POSITION position;
    unsigned key;
    unsigned keyBits;
  } cases[] = {
      {LayerTimer::QUEUE_FIRST, 99, 99},
      {LayerTimer::QUEUE_NORMAL, 16, 16},
      {LayerTimer::QUEUE_LAST, 0, 4095},
      {LayerTimer::QUEUE_LAST, 1, 4094},
      {LayerTimer::QUEUE_NORMAL, 4096 + 5, 5},
  };
  unsigned sequence = 1;
  for (const auto& c : cases) {
    const unsigned id = LayerTimer::GetNextIterator(c.position, c.key);
    EXPECT_EQ(id >> 30, static_cast<unsigned>(c.position));
    EXPECT_EQ((id >> 18) & 0xFFF, c.keyBits) << c.key;
    EXPECT_EQ(id & 0x3FFFF, ++sequence);
  }
}

TEST(LayerTimer, CallsDueTimersByPositionThenKeyThenRegistration)
{
  DrivenLayerTimer timer;
  std::vector<std::string> order;
  struct Named {
    Hook hook;
    LayerTimer::QUEUE_POSITION position;
    unsigned key;
    std::string name;
  } timers[] = {
      {{}, LayerTimer::QUEUE_NORMAL, 16, "normal16"}, {{}, LayerTimer::QUEUE_LAST, 0, "last0"},
      {{}, LayerTimer::QUEUE_FIRST, 99, "first99"},   {{}, LayerTimer::QUEUE_NORMAL, 0, "normal0a"},
      {{}, LayerTimer::QUEUE_LAST, 1, "last1"},       {{}, LayerTimer::QUEUE_NORMAL, 0, "normal0b"},
  };
  for (Named& t : timers) {
    t.hook.fn = [&order, &t](const std::uint64_t&) { order.push_back(t.name); };
    t.hook.on(timer, 1, t.name, t.position, t.key);
  }
  timer.serveTick();
  EXPECT_EQ(order, (std::vector<std::string>{"first99", "normal0a", "normal0b", "normal16", "last1", "last0"}));
  EXPECT_EQ(timer.activeCount(), 7u);
}

TEST(LayerTimer, FirstCallFollowsTheTickCountThenEveryPeriod)
{
  DrivenLayerTimer timer;
  for (unsigned phase : {0u, 3u}) {
    // Bring the tick count to phase modulo 5 for the tick that takes over.
    while ((timer.tickCount() + 1) % 5 != phase) timer.serveTick();
    std::vector<std::uint32_t> calledAt;
    Hook hook{[&](const std::uint64_t&) { calledAt.push_back(timer.tickCount()); }};
    unsigned id = hook.on(timer, 5);
    timer.serveTick();
    const std::uint32_t takeOver = timer.tickCount();
    timer.ticks(11);
    ASSERT_EQ(calledAt.size(), phase == 0 ? 3u : 2u);
    EXPECT_EQ(calledAt[0], takeOver + phase);
    EXPECT_EQ(calledAt[1], calledAt[0] + 5);
    timer.KillTimer(id);
    timer.serveTick();
  }
}

TEST(LayerTimer, CountsTheCallsOfEachLiveTimer)
{
  DrivenLayerTimer timer;
  int calls = 0;
  Hook every{[&](const std::uint64_t&) { ++calls; }};
  Hook third{[](const std::uint64_t&) {}};
  unsigned everyId = every.on(timer, 1);
  unsigned thirdId = third.on(timer, 3);
  EXPECT_EQ(timer.callsOf(everyId), 0u) << "not taken over yet";
  timer.ticks(9);
  EXPECT_EQ(timer.callsOf(everyId), static_cast<std::uint32_t>(calls));
  EXPECT_EQ(calls, 9);
  EXPECT_EQ(timer.callsOf(thirdId), 3u);
  const unsigned killed = everyId;
  timer.KillTimer(everyId);
  timer.serveTick();
  EXPECT_EQ(timer.callsOf(killed), 0u);
  EXPECT_EQ(timer.callsOf(LayerTimer::INVALID_HANDLE), 0u);
  timer.KillTimer(thirdId);
  timer.serveTick();
}

TEST(LayerTimer, BusyLockDelaysTheCallWithoutShiftingTheLaterOnes)
{
  DrivenLayerTimer timer;
  hx::threading::Lockable ownerLock;
  std::vector<std::uint32_t> calledAt;
  Hook hook{[&](const std::uint64_t&) { calledAt.push_back(timer.tickCount()); }};
  while ((timer.tickCount() + 1) % 5 != 0) timer.serveTick();
  hook.on(timer, 5, "locked", LayerTimer::QUEUE_NORMAL, 0, &ownerLock);
  timer.serveTick();
  ASSERT_EQ(calledAt.size(), 1u);
  const std::uint32_t firstCall = calledAt[0];
  timer.ticks(4);  // up to the tick before the next due one

  Gate locked, unlock, unlocked;
  std::thread holder([&] {
    ownerLock.lock();
    locked.open();
    unlock.wait();
    ownerLock.unlock();
    unlocked.open();
  });
  ASSERT_TRUE(locked.wait());
  timer.ticks(3);  // due, then two retries: all find the lock busy
  EXPECT_EQ(calledAt.size(), 1u);
  unlock.open();
  ASSERT_TRUE(unlocked.wait());
  holder.join();
  timer.serveTick();  // the fourth tick from the due one
  ASSERT_EQ(calledAt.size(), 2u);
  EXPECT_EQ(calledAt[1], firstCall + 5 + 3);
  timer.ticks(2);
  ASSERT_EQ(calledAt.size(), 3u);
  EXPECT_EQ(calledAt[2], firstCall + 10);
}

TEST(LayerTimer, KillsFromTheTimerThreadAndBeforeTheTakeOver)
{
  DrivenLayerTimer timer;
  int calls = 0;
  unsigned id = LayerTimer::INVALID_HANDLE;
  Hook self{[&](const std::uint64_t&) {
    ++calls;
    EXPECT_EQ(timer.KillTimer(id), hx::NoError);
    EXPECT_EQ(id, LayerTimer::INVALID_HANDLE);
  }};
  id = self.on(timer, 1);
  timer.ticks(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(timer.KillTimer(id), hx::sl_GeneralException);

  int neverCalls = 0;
  Hook never{[&](const std::uint64_t&) { ++neverCalls; }};
  unsigned early = never.on(timer, 1);
  EXPECT_EQ(timer.KillTimer(early), hx::NoError);
  timer.ticks(2);
  EXPECT_EQ(neverCalls, 0);
  EXPECT_EQ(timer.activeCount(), 1u);  // its own dump timer
}

TEST(LayerTimer, KillFromAnotherThreadReturnsOnlyOnceTheCallbackHasStopped)
{
  LayerTimer timer(4);
  Gate running, release;
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
  Hook hook{[&](const std::uint64_t&) {
    inside = true;
    ++calls;
    running.open();
    release.wait();
    inside = false;
  }};
  unsigned id = hook.on(timer, 1);
  ASSERT_TRUE(running.wait());
  std::atomic<bool> returned{false};
  std::atomic<bool> insideAtReturn{true};
  hx::ErrorID result = hx::sl_GeneralException;
  std::thread killer([&] {
    result = timer.KillTimer(id);
    insideAtReturn = inside.load();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  release.open();
  killer.join();
  EXPECT_EQ(result, hx::NoError);
  EXPECT_FALSE(insideAtReturn);
  const int callsAtReturn = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(calls, callsAtReturn);
}

TEST(LayerTimer, UnconfirmedKillTimesOut)
{
  DrivenLayerTimer timer;  // nobody ticks it
  Hook hook{[](const std::uint64_t&) {}};
  unsigned id = hook.on(timer, 1);
  hx::ErrorID result = hx::NoError;
  const auto start = std::chrono::steady_clock::now();
  std::thread([&] { result = timer.KillTimer(id); }).join();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, hx::sl_TimeOut);
  EXPECT_EQ(id, LayerTimer::INVALID_HANDLE);
  EXPECT_GE(waited, std::chrono::milliseconds(LayerTimer::cKillConfirmWaitMs));
  timer.serveTick();
  EXPECT_EQ(timer.activeCount(), 1u);
}

// The context of a callback that an unconfirmed kill stops: the timer
// thread holds it until it has dropped the timer, so the last reference
// may go with the kill without waiting for a tick.
TEST(LayerTimer, UnconfirmedKillKeepsTheContextAliveUntilTheTakeOver)
{
  struct Context : hx::smart_ptr::Obj {
    explicit Context(std::atomic<bool>& ended) : mEnded(ended) {}
    ~Context() override { mEnded = true; }
    static void call(void* context, const std::uint64_t&) { ++static_cast<Context*>(context)->mCalls; }
    std::atomic<bool>& mEnded;
    std::atomic<int> mCalls{0};
  };
  DrivenLayerTimer timer;  // ticked by this thread only
  std::atomic<bool> ended{false};
  SmartPtr<Context> context(new Context(ended));
  unsigned id = timer.SetTimer(LayerTimer::QUEUE_NORMAL, 0, &Context::call, context.get(), 1, nullptr, "kept");
  timer.ticks(1);
  ASSERT_EQ(context->mCalls.load(), 1);
  hx::ErrorID result = hx::sl_GeneralException;
  // Nobody ticks meanwhile: a kill waiting for the timer thread would time out.
  std::thread([&] { result = timer.KillTimerUnconfirmed(id, SmartPtr<hx::smart_ptr::Obj>(context.get())); }).join();
  EXPECT_EQ(result, hx::NoError);
  EXPECT_EQ(id, LayerTimer::INVALID_HANDLE);
  Context* const raw = context.get();
  context = nullptr;
  EXPECT_FALSE(ended) << "the timer still knows the context";
  EXPECT_EQ(raw->mCalls.load(), 1);
  timer.serveTick();
  EXPECT_TRUE(ended);
  EXPECT_EQ(timer.activeCount(), 1u);  // its own dump timer
  EXPECT_EQ(timer.KillTimerUnconfirmed(id, SmartPtr<hx::smart_ptr::Obj>()), hx::sl_GeneralException);
}

TEST(LayerTimer, FailingCallbacksAreLoggedAndTheOthersStillRun)
{
  norvale::testing::LogCapture log;
  DrivenLayerTimer timer;
  int calls = 0;
  Hook failing{[](const std::uint64_t&) { throw std::runtime_error("broken"); }};
  Hook odd{[](const std::uint64_t&) { throw 42; }};
  Hook fine{[&](const std::uint64_t&) { ++calls; }};
  failing.on(timer, 1, "failing");
  odd.on(timer, 1, "odd");
  fine.on(timer, 1, "fine");
  timer.ticks(2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(log.linesWith("timer 'failing' threw: broken").size(), 2u);
  EXPECT_EQ(log.linesWith("timer 'odd' threw an unknown exception").size(), 2u);
}

TEST(LayerTimer, TimerThreadOutlivesAThrowingCallback)
{
  norvale::testing::LogCapture log;
  LayerTimer timer(4);
  Hook failing{[](const std::uint64_t&) { throw std::runtime_error("once"); }};
  unsigned id = failing.on(timer, 1, "throws");
  std::atomic<int> later{0};
  Hook after{[&](const std::uint64_t&) { ++later; }};
  unsigned laterId = after.on(timer, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cLimitMs);
  while (later < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(later, 5);
  EXPECT_EQ(timer.getState(), hx::threading::Thread::STATE_RUNNING);
  EXPECT_EQ(timer.KillTimer(id), hx::NoError);
  EXPECT_EQ(timer.KillTimer(laterId), hx::NoError);
}

TEST(LayerTimer, SlowCallbacksAreLoggedAndListedInTheTimingDump)
{
  norvale::testing::LogCapture log;
  DrivenLayerTimer timer;
  Hook slow{[](const std::uint64_t&) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }};
  slow.on(timer, 1, "slow one");
  timer.serveTick();
  EXPECT_EQ(log.linesWith("call too 'slow one' lasts for more than").size(), 1u);
  std::ostringstream dump;
  timer.dumpTiming(dump);
  EXPECT_NE(dump.str().find("within 'slow one' (calls: 1, max. duration: "), std::string::npos) << dump.str();
  timer.restartTimingPeriod();
  std::ostringstream after;
  timer.dumpTiming(after);
  EXPECT_EQ(after.str().find("slow one"), std::string::npos);
}

TEST(LayerTimer, SleepsCompensateTheDriftSoTicksAverageTheResolution)
{
  LayerTimer::SleepPlan plan(16000);
  // A cycle that took no time: the correction starts at its floor.
  EXPECT_EQ(plan.nextSleepMs(0), 23u);
  std::uint64_t total = 23000;
  unsigned cycles = 1;
  unsigned last = 23;
  for (; cycles < 2000; ++cycles) {
    // Each sleep lasts what was asked, the tick work takes 50 µs.
    const unsigned next = plan.nextSleepMs(static_cast<std::int64_t>(last) * 1000 + 50);
    EXPECT_TRUE(next == 15 || next == 16) << next;
    total += static_cast<std::uint64_t>(last) * 1000 + 50;
    last = next;
  }
  EXPECT_NEAR(static_cast<double>(total) / cycles, 16000.0, 30.0);
  // A long stall is made good with sleeps of 0 until the loop caught up.
  LayerTimer::SleepPlan stalled(16000);
  EXPECT_EQ(stalled.nextSleepMs(16000 * 5), 0u);
}

TEST(LayerTimer, RealTicksAverageSixteenMilliseconds)
{
  LayerTimer timer(16);
  std::mutex lock;
  std::vector<std::uint64_t> times;
  Hook hook{[&](const std::uint64_t& tick) {
    std::lock_guard<std::mutex> guard(lock);
    times.push_back(tick);
  }};
  unsigned id = hook.on(timer, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_EQ(timer.KillTimer(id), hx::NoError);
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_GE(times.size(), 40u);
  const double average = static_cast<double>(times.back() - times.front()) / static_cast<double>(times.size() - 1);
  EXPECT_GT(average, 14500.0);
  EXPECT_LT(average, 18000.0);
}

TEST(LayerTimer, WrappedSequenceSkipsIdsStillInUse)
{
  LayerTimer::gTimerSequence = 0;
  DrivenLayerTimer timer;  // its dump timer holds sequence 1
  Hook hook{[](const std::uint64_t&) {}};
  const unsigned second = hook.on(timer, 1);
  ASSERT_EQ(second & 0x3FFFF, 2u);
  // The next sequence number wraps onto 1, then 2: both still in use.
  LayerTimer::gTimerSequence = 0x40000;
  const unsigned id = hook.on(timer, 1);
  EXPECT_EQ(id & 0x3FFFF, 3u);
  EXPECT_NE(id, second);
  EXPECT_NE(id, timer.dumpTimerId());
  // A removed id is free again.
  unsigned victim = second;
  timer.KillTimer(victim);
  timer.serveTick();
  LayerTimer::gTimerSequence = 0x40001;
  EXPECT_EQ(hook.on(timer, 1), second);
}

TEST(LayerTimer, DestructionDropsTimersWithoutCallingThem)
{
  int calls = 0;
  Hook hook{[&](const std::uint64_t&) { ++calls; }};
  {
    DrivenLayerTimer timer;
    hook.on(timer, 1);
    hook.on(timer, 1);
  }
  {
    LayerTimer timer(16);
    EXPECT_EQ(timer.getName(), "LayerTimer");
  }
  EXPECT_EQ(calls, 0);
}

TEST(LayerTimer, StatisticsLine)
{
  DrivenLayerTimer timer;
  EXPECT_GE(timer.tickCount(), 1u);
  hx::time::time_qs();  // the clock's first reading (0) would not count as a previous tick
  DrivenLayerTimer counted;
  counted.ticks(3);
  EXPECT_EQ(counted.tickCount(), 4u);
  timer.ticks(3);
  std::ostringstream line;
  line << timer;
  const std::string text = line.str();
  const std::string head = "layer timer rised " + std::to_string(timer.tickCount()) +
                           " events, herby a average variation of: " +
                           std::to_string(timer.deviationSumQs() / timer.tickCount()) + "qs, max. variation: ";
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_NE(text.find("qs, currently 1 active timer(s)."), std::string::npos) << text;
}

}  // namespace
