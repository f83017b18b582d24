#include "time/TimeOutTimer.h"

#include "log/FullLog.h"
#include "time/Clock.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace hx::time {

TimeOutTimer::TimeOutList& TimeOutTimer::gTimeOutList = *new TimeOutTimer::TimeOutList;
std::int64_t TimeOutTimer::mNextId = 1;
unsigned TimeOutTimer::mHandle = LayerTimer::INVALID_HANDLE;
std::uint32_t TimeOutTimer::mRegistrations = 0;

namespace {

using Guard = std::lock_guard<const threading::Lockable>;

void run(const TimeOutTimer::TimeOutInfo& entry)
{
  if (entry.function.empty()) {
    HX_LOG(LogError) << "time-out '" << entry.name << "' has no function; skipped";
    return;
  }
  // The timer thread serves every timer of the process: a failing function
  // must not end it.
  try {
    entry.function();
  } catch (const std::exception& e) {
    HX_LOG(LogError) << "time-out '" << entry.name << "' threw: " << e.what();
  } catch (...) {
    HX_LOG(LogError) << "time-out '" << entry.name << "' threw an unknown exception";
  }
}

}  // namespace

long TimeOutTimer::start(int ms, const boost::function<void()>& function, const std::string& name)
{
  std::int64_t id = 0;
  {
    Guard lock(gTimeOutList);
    id = mNextId++;
    gTimeOutList.emplace(time_ms() + static_cast<std::uint64_t>(static_cast<unsigned>(ms)),
                         TimeOutInfo{id, name, function});
  }
  tryAddTimer();
  return static_cast<long>(id);
}

bool TimeOutTimer::stop(long id)
{
  bool found = false;
  {
    Guard lock(gTimeOutList);
    for (auto it = gTimeOutList.begin(); it != gTimeOutList.end(); ++it) {
      if (it->second.id != id) continue;
      gTimeOutList.erase(it);
      found = true;
      break;
    }
  }
  tryRemoveTimer();
  return found;
}

void TimeOutTimer::tryAddTimer()
{
  Guard lock(gTimeOutList);
  if (gTimeOutList.empty() || mHandle != LayerTimer::INVALID_HANDLE) return;
  LayerTimer* layer = LayerTimer::GetSingletonPtr();
  if (layer == nullptr) {
    HX_LOG(LogError) << "time-outs wait, but there is no layer timer to serve them";
    return;
  }
  char name[160];
  std::snprintf(name, sizeof name, "TimeOutTimer, (see hx::time::TimeOutTimer::gTimeOutList in debugger), instance %i",
                static_cast<int>(mRegistrations++));
  mHandle = layer->SetTimer(LayerTimer::QUEUE_NORMAL, 0, &timeOutCallback, nullptr, 1, nullptr, name);
}

void TimeOutTimer::tryRemoveTimer()
{
  unsigned handle = LayerTimer::INVALID_HANDLE;
  {
    Guard lock(gTimeOutList);
    if (!gTimeOutList.empty() || mHandle == LayerTimer::INVALID_HANDLE) return;
    handle = mHandle;
    mHandle = LayerTimer::INVALID_HANDLE;
  }
  // Not waited for: the callback has no context and only reads the list,
  // which lives to the process's end, so a last call after the kill finds
  // nothing due and does no harm; a stop from another thread (the end of
  // every connect limit) would otherwise wait for the next tick.
  if (LayerTimer* layer = LayerTimer::GetSingletonPtr()) layer->KillTimerUnconfirmed(handle);
}

void TimeOutTimer::timeOutCallback(void*, const std::uint64_t&)
{
  {
    Guard lock(gTimeOutList);
    const std::uint64_t now = time_ms();
    // Time-outs started by the functions below wait for the next tick, so a
    // function that starts itself anew cannot hold the thread here.
    const std::int64_t startedBefore = mNextId;
    for (auto it = gTimeOutList.begin(); it != gTimeOutList.end() && it->first <= now;) {
      if (it->second.id >= startedBefore) {
        ++it;
        continue;
      }
      const TimeOutInfo entry = it->second;
      gTimeOutList.erase(it);
      run(entry);
      // The function may have changed the list: look again from its start.
      it = gTimeOutList.begin();
    }
  }
  tryRemoveTimer();
}

}  // namespace hx::time
