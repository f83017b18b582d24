#include "time/LayerTimer.h"

#include "log/FullLog.h"
#include "threading/InteractiveDesktopLCI.h"
#include "threading/Semaphore.h"
#include "time/Clock.h"
#include "time/MonitorCallDuration.h"
#include "time/StopWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <ostream>

namespace hx::time {
namespace {

constexpr unsigned cSequenceMask = 0x3FFFF;
constexpr const char* cDumpTimerName = "hx::time::LayerTimer::LayerTimer(ACE_UINT32)";

std::uint32_t resolutionOf(unsigned tickMs) { return tickMs > 4 ? tickMs * 1000u : 4000u; }

}  // namespace

std::atomic<std::uint32_t> LayerTimer::gTimerSequence{0};

unsigned LayerTimer::SleepPlan::nextSleepMs(std::int64_t cycleQs)
{
  const std::int64_t r = mResolution;
  const std::int64_t d = cycleQs <= 0 ? 0 : std::min(cycleQs, 10 * r);
  const std::int64_t err = std::clamp(d - r, -r, 10 * r);
  mCorrection = std::max(mCorrection + err, -(r / 2));
  if (mCorrection > r) {
    mCorrection -= r;
    return 0;
  }
  const std::int64_t s = r - mCorrection;
  return s < 4096 ? 4u : static_cast<unsigned>(s / 1024);
}

LayerTimer::LayerTimer(unsigned tickMs) : LayerTimer(tickMs, Ticking::OwnThread) {}

LayerTimer::LayerTimer(unsigned tickMs, Ticking ticking)
    : ThreadObj("LayerTimer", false, true),
      mResolution(resolutionOf(tickMs)),
      mDriven(ticking == Ticking::ByCaller),
      mLastTick(time_qs())
{
  if (mDriven) mTickThread.store(pthread_self());
  mDumpTimerId = SetTimer(QUEUE_NORMAL, 0, &DumpThreadTimings, this,
                          static_cast<int>(ticksFromPeriodMs(threading::cProfileThreadPeriodMs)), nullptr,
                          cDumpTimerName);
}

LayerTimer::~LayerTimer()
{
  KillTimer(mDumpTimerId);
  const State state = getState();
  if (!mDriven && (state == STATE_STARTING || state == STATE_RUNNING)) FinishThread();
  ProcessPendingCallbacks();
  mActive.clear();
  mActiveCount.store(0);
}

unsigned LayerTimer::ticksFromPeriodMs(unsigned ms) const
{
  return static_cast<unsigned>((static_cast<std::uint64_t>(ms) * 1000 + mResolution / 2) / mResolution);
}

unsigned LayerTimer::getTicksFromPeriodMs(unsigned ms)
{
  return GetDynamicSingletonPtr(16u)->ticksFromPeriodMs(ms);
}

unsigned LayerTimer::GetNextIterator(QUEUE_POSITION position, unsigned orderKey)
{
  const unsigned sequence = ++gTimerSequence;
  const unsigned key = (position == QUEUE_LAST ? 4095u - orderKey : orderKey) & 0xFFFu;
  return ((static_cast<unsigned>(position) & 3u) << 30) | (key << 18) | (sequence & cSequenceMask);
}

unsigned LayerTimer::SetTimer(QUEUE_POSITION position, unsigned orderKey, TimerFunction function, void* context,
                              int periodTicks, const threading::Lockable* lock, const std::string& name)
{
  std::lock_guard<const threading::Lockable> guard(mPendingLock);
  // After 2^18 registrations the sequence wraps; an id still in use is
  // skipped rather than issued twice.
  unsigned id = GetNextIterator(position, orderKey);
  while (id == INVALID_HANDLE || mIdsInUse.count(id) != 0) id = GetNextIterator(position, orderKey);
  CallBackInfo info;
  info.function = function;
  info.context = context;
  info.period = periodTicks > 0 ? periodTicks : 1;
  info.remaining = info.period;
  info.lock = lock != nullptr ? lock : &mDefaultLock;
  info.id = id;
  info.name = name.empty() ? "undefined" : name;
  mPending.push_back(std::move(info));
  mIdsInUse.insert(id);
  mHasPending.store(true);
  if (!mDriven && getState() == STATE_CREATED) Start();
  return id;
}

bool LayerTimer::onTimerThread() const { return pthread_equal(mTickThread.load(), pthread_self()) != 0; }

ErrorID LayerTimer::KillTimer(unsigned& id, const threading::Lockable*)
{
  if (id == INVALID_HANDLE) return sl_GeneralException;
  const unsigned victim = id;
  id = INVALID_HANDLE;
  const bool here = onTimerThread();
  SmartPtr<threading::Semaphore> confirmation;
  if (!here) confirmation = new threading::Semaphore;
  const auto entered = std::chrono::steady_clock::now();
  {
    std::lock_guard<const threading::Lockable> guard(mKills);
    mKills.emplace(victim, Kill{confirmation, SmartPtr<smart_ptr::Obj>()});
    mHasKills.store(true);
  }
  if (here) return NoError;
  const auto deadline = entered + std::chrono::milliseconds(cKillConfirmWaitMs);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return sl_TimeOut;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const auto step = std::min<long>(left.count(), cKillConfirmWaitMs);
    if (confirmation->Wait(static_cast<unsigned long>(step), false) &&
        confirmation->GetNextEvent() == cRemovedEvent)
      return NoError;
  }
}

ErrorID LayerTimer::KillTimerUnconfirmed(unsigned& id) { return KillTimerUnconfirmed(id, SmartPtr<smart_ptr::Obj>()); }

ErrorID LayerTimer::KillTimerUnconfirmed(unsigned& id, const SmartPtr<smart_ptr::Obj>& keepAlive)
{
  if (id == INVALID_HANDLE) return sl_GeneralException;
  const unsigned victim = id;
  id = INVALID_HANDLE;
  std::lock_guard<const threading::Lockable> guard(mKills);
  mKills.emplace(victim, Kill{SmartPtr<threading::Semaphore>(), keepAlive});
  mHasKills.store(true);
  return NoError;
}

void LayerTimer::ProcessPendingCallbacks()
{
  if (mHasPending.load()) {
    std::lock_guard<const threading::Lockable> guard(mPendingLock);
    const std::uint32_t ticks = mTickCount.load();
    for (CallBackInfo& info : mPending) {
      info.remaining = static_cast<std::int32_t>(ticks % static_cast<std::uint32_t>(info.period));
      const unsigned id = info.id;
      mActive.emplace(id, std::move(info));
      mActiveCount.fetch_add(1);
    }
    mPending.clear();
    mHasPending.store(false);
  }
  if (mHasKills.load()) {
    // The kept contexts go after the locks: their ends may run anything.
    std::map<unsigned, Kill> taken;
    {
      std::lock_guard<const threading::Lockable> kills(mKills);
      std::lock_guard<const threading::Lockable> pending(mPendingLock);
      for (auto& [id, kill] : mKills) {
        auto found = mActive.find(id);
        if (found == mActive.end()) continue;
        if (kill.confirmation) kill.confirmation->Release(cRemovedEvent);
        mActive.erase(found);
        mIdsInUse.erase(id);
        mActiveCount.fetch_sub(1);
      }
      taken.swap(mKills);
      mHasKills.store(false);
    }
  }
}

bool LayerTimer::isKilled(unsigned id) const
{
  if (!mHasKills.load()) return false;
  std::lock_guard<const threading::Lockable> guard(mKills);
  return mKills.count(id) != 0;
}

void LayerTimer::callDue(CallBackInfo& info)
{
  std::unique_lock<const threading::Lockable> hold(*info.lock, std::try_to_lock);
  if (!hold.owns_lock()) {
    info.retry = true;
    return;
  }
  MonitorCallDuration monitor(info.name, static_cast<std::uint32_t>(threading::cLeastFooDurationQs));
  StopWatch watch(info.counter, true);
  ++info.calls;
  // A failing callback must not end the timer thread, which every timer of
  // the process depends on.
  try {
    info.function(info.context, mTickTime);
  } catch (const std::exception& e) {
    HX_LOG(LogError) << "timer '" << info.name << "' threw: " << e.what();
  } catch (...) {
    HX_LOG(LogError) << "timer '" << info.name << "' threw an unknown exception";
  }
  info.retry = false;
}

std::uint32_t LayerTimer::callsOf(unsigned id) const
{
  const auto found = mActive.find(id);
  return found != mActive.end() ? found->second.calls : 0;
}

void LayerTimer::serveTick()
{
  if (mDesktop != nullptr) mDesktop->switchToInputDesktop();
  mTickTime = time_qs();
  if (mLastTick != 0) {
    const std::int64_t off = static_cast<std::int64_t>(mTickTime) - static_cast<std::int64_t>(mLastTick + mResolution);
    const auto deviation = static_cast<std::uint32_t>(off < 0 ? -off : off);
    mDeviationSum.fetch_add(deviation);
    if (deviation > mDeviationMax.load()) mDeviationMax.store(deviation);
    mTickCount.fetch_add(1);
  }
  mLastTick = mTickTime;
  if (mRestartCounters.exchange(false)) zeroCounters();
  ProcessPendingCallbacks();
  for (auto& [id, info] : mActive) {
    if (info.remaining != 0 && !info.retry) {
      --info.remaining;
      continue;
    }
    if (isKilled(id)) {
      --info.remaining;
      continue;
    }
    callDue(info);
    if (info.remaining == 0) info.remaining = info.period;
    --info.remaining;
  }
}

ErrorID LayerTimer::OnBeginThread()
{
  mTickThread.store(pthread_self());
  std::uint64_t loopStart = time_qs();
  mDesktop = threading::InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
  SleepPlan plan(mResolution);
  for (;;) {
    serveTick();
    const unsigned sleepMs = plan.nextSleepMs(static_cast<std::int64_t>(time_qs() - loopStart));
    loopStart = time_qs();
    threading::SleepEx(sleepMs);
    if (receivedFinishAndEmptyQueue()) return NoError;
  }
}

void LayerTimer::DumpThreadTimings(void*, const std::uint64_t&) { threading::Thread::dumpAllThreadTimings(); }

void LayerTimer::zeroCounters()
{
  for (auto& entry : mActive) entry.second.counter = {};
}

void LayerTimer::restartTimingPeriod()
{
  ThreadObj::restartTimingPeriod();
  // The active timers belong to the timer thread; elsewhere the next tick
  // zeroes their counters.
  if (onTimerThread())
    zeroCounters();
  else
    mRestartCounters.store(true);
}

std::ostream& LayerTimer::dumpTiming(std::ostream& os)
{
  ThreadObj::dumpTiming(os);
  if (!onTimerThread()) return os;
  std::multimap<std::uint64_t, std::string, std::greater<>> busy;
  for (const auto& entry : mActive) {
    const StopWatchCounter& c = entry.second.counter;
    if (cpuUsageInPercent(static_cast<long>(c.total)) * 6 < threading::cLeastUsagePercentage &&
        c.longest < static_cast<std::uint64_t>(threading::cLeastFooDurationQs))
      continue;
    char text[500];
    std::snprintf(text, sizeof text, "'%s' (calls: %u, max. duration: %uqs)", entry.second.name.c_str(), c.count,
                  static_cast<unsigned>(c.longest));
    busy.emplace(c.total, text);
  }
  for (const auto& [total, text] : busy)
    os << "\n    " << cpuUsageInPercent(static_cast<long>(total)) << "% (" << total << "qs) within " << text;
  return os;
}

std::ostream& operator<<(std::ostream& os, const LayerTimer& timer)
{
  const std::uint32_t ticks = timer.tickCount();
  return os << "layer timer rised " << ticks << " events, herby a average variation of: "
            << (ticks != 0 ? timer.deviationSumQs() / ticks : 0) << "qs, max. variation: " << timer.deviationMaxQs()
            << "qs, currently " << timer.activeCount() << " active timer(s).";
}

}  // namespace hx::time
