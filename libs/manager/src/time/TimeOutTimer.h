#pragma once
// hx::time::TimeOutTimer: runs a function once, a number of milliseconds
// from now (on the time_ms() clock), unless it is stopped before. All
// time-outs share one list ordered by due time and one layer timer entry
// that checks it every tick while the list is not empty; the functions run
// on the layer timer thread, in due order, equal due times in start order,
// while the list's re-entrant lock is held: a function may start and stop
// time-outs; one that needs its owner's thread posts itself there.
//
// A time-out fires in the first tick that has reached its due time; one
// started from inside a time-out function fires at the earliest in the next
// tick. An empty function is skipped and logged; a function that throws is
// logged, and the time-outs after it still fire.
//
// The layer timer must exist before the first start (the foundation's
// initialisation makes it).
#include "threading/CreateLockableType.h"
#include "time/LayerTimer.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace hx::time {

class TimeOutTimer {
public:
  struct TimeOutInfo {
    std::int64_t id = 0;
    std::string name;
    boost::function<void()> function;
  };
  using TimeOutList = threading::CreateLockableType<std::multimap<std::uint64_t, TimeOutInfo>>;

  // Queues `function` for `ms` from now (0: the next tick); returns its id.
  static long start(int ms, const boost::function<void()>& function, const std::string& name);
  // Removes a pending time-out; false for an unknown, fired or stopped id
  // (after a concurrent firing the function has finished by then).
  static bool stop(long id);

  // Registers the serving layer timer entry when time-outs wait and none
  // exists.
  static void tryAddTimer();
  // Kills the serving entry when nothing waits.
  static void tryRemoveTimer();
  static void timeOutCallback(void* context, const std::uint64_t& tickTimeQs);

  // Never destroyed, so the timer thread may use it to the process's end.
  static TimeOutList& gTimeOutList;
  static std::int64_t mNextId;
  static unsigned mHandle;
  static std::uint32_t mRegistrations;
};

}  // namespace hx::time
